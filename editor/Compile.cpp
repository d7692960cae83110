// The Compile command and the error list's navigation.
#include "editor/Compile.h"

#include <cstring>

#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "builder/blScript.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "editor/ErrorBar.h"
#include "editor/SrceditApp.h"
#include "editor/SrceditDoc.h"
#include "editor/SrceditView.h"
#include "platform/mfc/DocTemplate.h"
#include "platform/mfc/FrameWnd.h"
#include "platform/win/Files.h"

namespace {

constexpr const char* kErrorPrefix = "error:";
constexpr const char* kWarningPrefix = "warning:";
// The largest line number a message may give: nine digits.
constexpr size_t kLineDigits = 9;

// The filter extension decides, compared exactly; a null template or one without that string does
// not count.
bool IsScriptTemplate(CDocTemplate* t) {
  std::string ext;
  return t && t->GetDocString(ext, CDocTemplate::filterExt) && (ext == ".tav" || ext == ".ksc");
}

}  // namespace

bool ParseCompilerMessage(const char* text, CompilerMessageRef* out) {
  if (!text || !out) return false;
  size_t prefix = 0;
  if (std::strncmp(text, kErrorPrefix, std::strlen(kErrorPrefix)) == 0)
    prefix = std::strlen(kErrorPrefix);
  else if (std::strncmp(text, kWarningPrefix, std::strlen(kWarningPrefix)) == 0)
    prefix = std::strlen(kWarningPrefix);
  else
    return false;
  const std::string_view line(text);
  const size_t open = line.find('(');
  const size_t close = line.find(')');
  // The name starts at the second character after the colon.
  const size_t start = prefix + 1;
  // An open at or before start would leave no name. Past this check start lies inside the line,
  // which substr needs, as it throws for a position beyond the end.
  if (open == std::string_view::npos || close == std::string_view::npos || open <= start || close < open)
    return false;
  const std::string_view name = line.substr(start, open - start);
  if (name.size() >= kMessageFileSize) return false;
  const std::string_view number = line.substr(open + 1, close - open - 1);
  // Nine digits give at most 999999999, so value cannot overflow below and GoToError can cast it
  // to int32_t.
  if (number.empty() || number.size() > kLineDigits) return false;
  uint32_t value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  out->file.assign(name);
  out->line = value;
  return true;
}

// Takes the script templates in order: for each one its open documents first, then an opening of
// the file through it. When that opening fails, the next script template gets its turn.
CDocument* FindScriptDocument(CSrceditApp* app, const std::string& path) {
  if (!app || path.empty()) return nullptr;
  for (CDocTemplate* t : app->GetDocTemplates()) {
    if (!IsScriptTemplate(t)) continue;
    for (POSITION pos = t->GetFirstDocPosition(); pos;) {
      CDocument* doc = t->GetNextDoc(pos);
      if (doc && doc->GetPathName() == path) return doc;
    }
    // Only a regular file is opened: a folder, a device or a FIFO named by
    // a message is not.
    platform::FileStamp stamp;
    if (!platform::GetFileStamp(path.c_str(), &stamp)) continue;
    if (CDocument* doc = t->OpenDocumentFile(path.c_str(), TRUE)) return doc;
  }
  return nullptr;
}

// False at any step tells the loops of GoToNextError and GoToPreviousError to move on to another
// item.
bool GoToError(CSrceditApp* app, const char* text) {
  CompilerMessageRef ref;
  if (!ParseCompilerMessage(text, &ref)) return false;
  CDocument* doc = FindScriptDocument(app, ref.file);
  if (!doc) return false;
  POSITION pos = doc->GetFirstViewPosition();
  auto* view = pos ? dynamic_cast<CSrceditView*>(doc->GetNextView(pos)) : nullptr;
  if (!view) return false;
  if (CFrameWnd* frame = view->GetParentFrame()) {
    frame->ActivateFrame(-1);
    frame->SetActiveView(view);
  }
  return view->GoToSavedLine(static_cast<int32_t>(ref.line)) != FALSE;
}

void GoToNextError(CSrceditApp* app, CErrorBar& bar) {
  const int32_t n = bar.GetMessageCount();
  if (n == 0) return;
  const int32_t selected = bar.GetSelectedMessage();
  // With nothing selected the start is the last item, so the first step wraps to item 0. The test
  // against s comes after the try, so the starting item is tried too, as the last one: with 3
  // items and item 1 selected the order is 2, 0, 1.
  const int32_t s = selected < 0 ? n - 1 : selected;
  int32_t i = s;
  do {
    i = i + 1 >= n ? 0 : i + 1;
    bar.SelectMessage(i);
  } while (!GoToError(app, bar.GetMessageText(i).c_str()) && i != s);
}

void GoToPreviousError(CSrceditApp* app, CErrorBar& bar) {
  const int32_t n = bar.GetMessageCount();
  if (n == 0) return;
  const int32_t selected = bar.GetSelectedMessage();
  // The mirror of GoToNextError: with nothing selected the start is item 0, and the first step
  // wraps to n - 1. With 3 items the order is then 2, 1, 0.
  const int32_t s = selected < 0 ? 0 : selected;
  int32_t i = s;
  do {
    if (i <= 0) i = n;
    i = i - 1;
    bar.SelectMessage(i);
  } while (!GoToError(app, bar.GetMessageText(i).c_str()) && i != s);
}

// The cast relies on CompileScriptFile registering a CErrorBar pointer as the user data; a pointer
// of another type, even a base class, would break it.
int32_t ErrorBarMessageCallback(void* bar, const char* text) {
  if (bar) static_cast<CErrorBar*>(bar)->AddMessage(text);
  return 0;
}

void CompileScriptView(BuilderHost* toolset, CSrceditView* view, CErrorBar& bar) {
  if (!toolset || !view) return;
  CSrceditDoc* doc = view->GetDocument();
  if (!doc) return;
  // A document never saved has no file to compile: the standard Save As
  // gives it one, and a cancelled one compiles nothing.
  if (doc->GetPathName().empty() && !doc->DoSave(nullptr)) return;
  // Read only after the Save As, which gives a new document its path. A document without changes
  // is not written again, but its line numbers are still stamped for a later GoToSavedLine.
  const std::string path = doc->GetPathName();
  // A failed save is reported by the document; the compile goes on with
  // the file as it stands on disk.
  if (doc->IsModified())
    doc->OnSaveDocument(path.c_str());
  else
    doc->StampLineNumbers();
  CompileScriptFile(toolset, path, bar);
}

// The list is cleared and the callback set before the project is made, so the messages of this run
// land in an empty list. A missing project or main package makes the later steps fall through, and
// the list is still repainted.
void CompileScriptFile(BuilderHost* toolset, const std::string& path, CErrorBar& bar) {
  if (!toolset) return;
  exTRY {
    bar.ClearMessages();
    toolset->Ops()->SetMessageCallback(toolset, ErrorBarMessageCallback, &bar);
    blDoc* project = toolset->Ops()->NewProject(toolset);
    blPackage* main = project ? project->DocOps()->FindMainPackage(project) : nullptr;
    spClass* scriptClass = blScriptClass();
    auto* script =
        main ? static_cast<blObject*>(scriptClass->vtbl->New(scriptClass, PoolOf(project))) : nullptr;
    if (script) main->PkgOps()->UIAddFile(main, script, path.c_str(), nullptr);
    if (project) project->DocOps()->CloseKep(project);
    if (HWND list = bar.GetList()) {
      ::InvalidateRect(list, nullptr, TRUE);
      ::UpdateWindow(list);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
}

// The Locate File prompt and its batch: the program-wide batch depth and
// skip-all answer, the dialog's four buttons, and the application's file
// batch, which is a locate batch.
#include "revuriz/LocateFileDialog.h"

#include <cstdio>
#include <cstring>

#include "builder/blDoc.h"
#include "builder/blObject.h"
#include "core/files/fiSys.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/spInstance.h"
#include "framework/frWidget.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/EditorProgram.h"
#include "revuriz/ProjectDialogs.h"
#include "revuriz/project/ConflictDialog.h"

namespace {

// Program-wide: the depth of locate batches and whether the user skipped
// every further file of the outermost one.
INT32 g_locateBatchDepth = 0;
BOOL g_locateSkipAll = FALSE;

spInstance* LocateHost() {
  frApp* app = frApp::Current();
  return app ? app->GetHost() : nullptr;
}

// The last component of the path (after the last backslash or colon).
void LocateLastComponent(const CHAR* path, CHAR* name) {
  name[0] = 0;
  if (!path) return;
  spInstance* host = LocateHost();
  if (fiSys* files = host ? host->GetFiSys() : nullptr) {
    CHAR folder[fiMaxPath + 1];
    fiSys::SplitPath(files, path, folder, name);
  }
}

}  // namespace

LocateFileDialog::LocateFileDialog(INT32 count, const UINT32* fileTypes, const CHAR* message,
                                   const CHAR* missingPath, spStdFileResult* resultRecord)
    : frDialog(kLocateFileDialogId, TRUE, 0),
      typeCount(count),
      types(fileTypes),
      path(missingPath),
      result(resultRecord) {
  if (frWindow* skipAll = FindChild(kLocateSkipAllItem)) skipAll->Enable(g_locateBatchDepth > 0);
  if (frWindow* text = FindChild(kLocateMessageItem)) text->SetText(message ? message : "");
}

void LocateFileDialog::OnItem(frEvent* event) {
  frTag* sender = FromLowWord<frTag>(event->value);
  if (!sender || !sender->IsKindOf(kTagWidg)) return;
  switch (static_cast<frWidget*>(sender)->controlId) {
    case kLocateFindItem: {
      CHAR name[fiMaxPath + 1];
      LocateLastComponent(path, name);
      CHAR title[fiMaxPath + 32];
      spInstance* host = LocateHost();
      spStdFile* files = host ? host->GetStdFile() : nullptr;
      if (!files || !result) return;
      BOOL chosen = FALSE;
      if (typeCount > 0) {
        std::snprintf(title, sizeof title, "Locate file %s", name);
        chosen = files->Ops()->OpenFile(files, typeCount, types, title, path, result, nullptr) != 0;
      } else {
        std::snprintf(title, sizeof title, "Locate folder %s", name);
        chosen = files->Ops()->ChooseFolder(files, title, result->path, nullptr);
        if (chosen) LocateLastComponent(result->path, result->title);
      }
      // A file dialog given up leaves the prompt open.
      if (chosen) EndModal(kLocateFound);
      return;
    }
    case kLocateSkipItem:
      EndModal(kLocateSkip);
      return;
    case kLocateSkipAllItem:
      EndModal(kLocateSkipAll);
      return;
    case kLocateCancelItem:
      EndModal(kLocateCancel);
      return;
    default:
      return;
  }
}

INT32 AskLocateFile(INT32 typeCount, const UINT32* types, const CHAR* message, const CHAR* path,
                    spStdFileResult* result) {
  BuilderApp* app = BuilderApp::Current();
  if (g_locateSkipAll || (app && app->batch)) return kLocateSkipAll;
  auto* dialog = new LocateFileDialog(typeCount, types, message, path, result);
  const INT32 answer = dialog->RunModal(nullptr);
  delete dialog;
  if (answer == kLocateSkipAll) g_locateSkipAll = TRUE;
  return answer;
}

void BeginLocateBatch() { ++g_locateBatchDepth; }

void EndLocateBatch() {
  if (--g_locateBatchDepth > 0) return;
  g_locateBatchDepth = 0;
  g_locateSkipAll = FALSE;
}

INT32 LocateBatchDepth() { return g_locateBatchDepth; }
BOOL LocateSkipAll() { return g_locateSkipAll; }

INT32 LocateFileForBuilder(const CHAR* text, const CHAR* types, CHAR* path) {
  BuilderApp* app = BuilderApp::Current();
  if (!app) return kLocateSkip;
  // At most 8 extensions of four characters each (".mdl"), as the items
  // name them.
  UINT32 codes[8];
  INT32 count = 0;
  for (const CHAR* t = types ? types : ""; *t && count < 8;) {
    while (*t == ' ') ++t;
    const CHAR* end = t;
    while (*end && *end != ' ') ++end;
    if (end - t == 4) {
      const char ext[5] = {t[0], t[1], t[2], t[3], 0};
      codes[count++] = StdFileType(ext);
    }
    t = end;
  }
  spStdFileResult result{};
  const INT32 answer = app->AskLocateFile(count, codes, text, path, &result);
  if (answer == kLocateFound) std::snprintf(path, blPathSize, "%s", result.path);
  return answer;
}

// The builder's notices to the current application.
static void NotifyBuilderApp(INT32 notice, void* data) {
  BuilderApp* app = BuilderApp::Current();
  if (app && notice == blNoticeProjectClosing) app->ProjectClosing(static_cast<blDoc*>(data));
  // A model an item shows (the Geometry folder's double click): its
  // document brought forward, or opened.
  if (app && notice == blNoticeOpenModel && data) {
    auto* model = static_cast<frObject*>(data);
    frWindow* doc = app->FindModelDocument(model);
    if (!doc) doc = app->OpenModelDocument(model);
    if (doc) doc->Show(TRUE);
  }
}

// A file an item opens in the tool's window of its type: the program set
// for the type gets it (a running one by hand-over).
static void OpenInEditorForBuilder(UINT32 windowType, const CHAR* path) {
  BuilderApp* app = BuilderApp::Current();
  EditorProgramList* programs = app ? EditorProgramsOf(app->GetHost()) : nullptr;
  if (programs && path) programs->OpenWith(windowType, path);
}

// The phoneme set the user chooses among the project's (dialog 363); none
// without a user.
static blObject* ChoosePhonemeForBuilder(blDoc*) {
  BuilderApp* app = BuilderApp::Current();
  if (!app || app->batch) return nullptr;
  return static_cast<blObject*>(app->ChoosePhonemeTemplate());
}

void InstallBuilderAppAccess() {
  static const blAppAccess access{LocateFileForBuilder, AskNameConflictForBuilder, NotifyBuilderApp};
  SetBuilderAppAccess(&access);
  static const blAppBuildAccess build{nullptr, nullptr, ChoosePhonemeForBuilder, OpenInEditorForBuilder,
                                      AskStreamWarning};
  blDoc::SetAppBuildAccess(&build);
}

// The application's file batch is a locate batch.
void BuilderApp::BeginFileBatch() {
  ++fileBatchDepth;
  BeginLocateBatch();
}

void BuilderApp::EndFileBatch() {
  if (fileBatchDepth > 0) --fileBatchDepth;
  EndLocateBatch();
}

INT32 BuilderApp::AskLocateFile(INT32 typeCount, const UINT32* types, const CHAR* message, const CHAR* path,
                                spStdFileResult* result) {
  return ::AskLocateFile(typeCount, types, message, path, result);
}

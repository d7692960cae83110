// WebPagePublisher: the preview page of a project's web files, written from
// the template in the program's folder, and the programs that show it.
#include "builder/WebPagePublisher.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builder/HtmlText.h"
#include "builder/blBehavior.h"
#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/exSys.h"
#include "core/kernel/osWinSvc.h"
#include "core/kernel/spInstance.h"
#include "core/prefs/BuilderPrefs.h"
#include "core/text/spString.h"
#include "frame/auBehavior.h"
#include "platform/Presenter.h"
#include "platform/win/Folders.h"
#include "platform/win/Registry.h"
#include "platform/win/ShellExecute.h"

// File-local helpers, named apart from other files of a unity batch.
namespace webpage {

// The placeholders in the order they are replaced.
enum Placeholder : INT32 {
  phFileTitle,  // title
  phBehavior,   // behaviorNames[current]
  phObject,     // objectNames[current]
  phButtons,    // the behaviour links, written to the output; the line becomes a line break
  phWidth,      // the project's windowWidth, "%d"
  phHeight,     // the project's windowHeight, "%d"
  phPackage,    // packageArgs[current]
  phTransTime,  // transTimes[current], "%.2f"
  phHeading,    // "yes" or "no" of headings[current]
  phBgColor,    // the project's bgColor, "#rrggbb"
  phFgColor,    // its complement, "#rrggbb"
  phHardware,   // "1" or "0" of the project's hardware flag
  phFileName,   // escapedName
  phCount,
};

constexpr const CHAR* kPlaceholders[phCount] = {
    "{PLAYER_FILE_TITLE}", "{BEHAVIOR}",  "{OBJECT}",  "{BEHAVIOR_BUTTONS}", "{WIDTH}",   "{HEIGHT}",
    "{PACKAGE}",           "{TRANSTIME}", "{HEADING}", "{BGCOLOR}",          "{FGCOLOR}", "{HARDWARE}",
    "{PLAYER_FILE_NAME}",
};

// One behaviour link, written once per entry with its placeholders replaced.
constexpr const CHAR* kBehaviorLink =
    "\t<a href=\"#\" \n\tonclick=\"DoCmd('play obj={OBJECT} {PACKAGE} transition={TRANSTIME} "
    "heading={HEADING} behave={BEHAVIOR}');return false;\">[{OBJECT}:{BEHAVIOR}]</a>&nbsp; \n\n";

// The page command call whose string the link's texts stand in.
constexpr const CHAR* kScriptCall = "DoCmd(";

constexpr const CHAR* kPageName = "default.html";
constexpr const CHAR* kTemplateName = "template.htt";
constexpr const CHAR* kTemplateFolders[] = {"web", "Kemra"};
constexpr const CHAR* kWebFolder = "web";
// The script debugger, in the program's folder.
constexpr const CHAR* kDebuggerName = "rarir";

constexpr const CHAR* kNoTemplate = "Unable to open web template file";
constexpr const CHAR* kNoOutput = "Unable to create output html file";
constexpr const CHAR* kReadFailed = "Error reading web template file";
constexpr const CHAR* kWriteFailed = "Error writing output html file";

// The class of ".htm" pages and the command below a class's key.
constexpr const CHAR* kPageExtension = ".htm";
constexpr const CHAR* kOpenCommand = "\\shell\\open\\command";
constexpr UINT32 kClassNameBytes = 260;  // at most 259 characters

void Raise(INT32 code, const CHAR* message) {
  exSetErrorMessage(message);
  exTHROW(code);
}

// A text as it may stand inside a quoted script string: the backslash and
// both quotes escaped; control characters, markup characters and
// parentheses as "\xNN" escapes, so the string can neither end early nor
// close the call it stands in.
std::string ScriptText(const std::string& text) {
  static const CHAR kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (CHAR ch : text) {
    const UINT8 c = static_cast<UINT8>(ch);
    if (c == '\\' || c == '\'' || c == '"') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&' || c == '(' || c == ')') {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

// Whether position `at` of the line lies inside the argument of a DoCmd(...)
// call: after its opening and before any closing parenthesis.
bool InsideScriptCall(const std::string& line, size_t at) {
  const size_t call = line.rfind(kScriptCall, at);
  if (call == std::string::npos) return false;
  const size_t open = call + std::strlen(kScriptCall);
  if (open > at) return false;
  return line.find(')', open) >= at;
}

std::string Colour(const ctColor& c, bool complement) {
  const UINT32 r = complement ? 255u - c.red : c.red;
  const UINT32 g = complement ? 255u - c.green : c.green;
  const UINT32 b = complement ? 255u - c.blue : c.blue;
  CHAR text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
  return text;
}

// Closes a stream, also when the close raises; FALSE when it did (written
// bytes were lost).
BOOL CloseStream(fiFile*& stream) {
  if (!stream) return TRUE;
  fiFile* s = stream;
  stream = nullptr;
  BOOL closed = TRUE;
  exTRY {
    s->vtbl->Release(s);
    exPopTry(FALSE);
  }
  exCATCH {
    closed = FALSE;
    exPopTry(FALSE);
  }
  exEND
  return closed;
}

// One template line without its terminator ("\n", "\r\n" or a lone "\r");
// `ended` tells whether a terminator followed it. FALSE when nothing was read.
BOOL ReadTemplateLine(fiFile* in, std::string& line, BOOL* ended) {
  line.clear();
  *ended = FALSE;
  BOOL any = FALSE;
  CHAR c;
  while (in->vtbl->Read(in, &c, 1, nullptr)) {
    any = TRUE;
    if (c == '\n') {
      *ended = TRUE;
      break;
    }
    if (c == '\r') {
      *ended = TRUE;
      CHAR next;
      if (in->vtbl->Read(in, &next, 1, nullptr) && next != '\n') in->vtbl->Seek(in, in->vtbl->Tell(in) - 1);
      break;
    }
    line += c;
  }
  return any;
}

// Every builder item below scope, depth first in tree order.
template <class F>
void ForEachItem(frObject* scope, F&& visit) {
  for (frObject* o = scope->Ops()->GetDownObj(scope); o; o = o->Ops()->GetRightObj(o)) {
    if (!blObject::IsItem(o)) continue;
    visit(static_cast<blObject*>(o));
    ForEachItem(o, visit);
  }
}

// "pkg=<name>.kws" or ".kwc" for a behaviour outside the main package; empty
// inside it or without a package.
std::string PackageArgument(blObject* item) {
  blPackage* package = item->BlOps()->GetBlPackage(item);
  if (!package || (package->pkgFlags & blPkgfMain)) return std::string();
  const CHAR* url = package->PkgOps()->GetURL(package);
  CHAR name[blNameSize];
  if (!url || !url[0]) {
    package->Ops()->GetName(package, name);
    url = name;
  }
  return std::string("pkg=") + url + ((package->pkgFlags & blPkgfStream) ? ".kws" : ".kwc");
}

// The folder `name` inside `folder` as it is written on disk, found without
// regard to case; `name` itself when there is none.
std::string FolderNamed(const CHAR* folder, const CHAR* name) {
  std::string pattern = std::string(folder) + "\\" + name;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return name;
  std::string real = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? found.cFileName : name;
  FindClose(search);
  return real;
}

// The unnamed value of a key under HKEY_CLASSES_ROOT, into at most `size`
// bytes; FALSE when the key or a text value is missing or does not fit.
BOOL ReadClassesText(const std::string& key, std::string* out, UINT32 size) {
  HKEY opened = 0;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return FALSE;
  UINT32 type = 0;
  UINT32 needed = 0;
  BOOL read = FALSE;
  if (RegQueryValueExA(opened, nullptr, nullptr, &type, nullptr, &needed) == ERROR_SUCCESS &&
      type == REG_SZ && (size == 0 || needed <= size)) {
    std::vector<CHAR> text(needed + 1, 0);
    UINT32 got = needed;
    if (RegQueryValueExA(opened, nullptr, nullptr, &type, reinterpret_cast<UINT8*>(text.data()), &got) ==
        ERROR_SUCCESS) {
      *out = text.data();
      read = TRUE;
    }
  }
  RegCloseKey(opened);
  return read;
}

}  // namespace webpage

WebPagePublisher::WebPagePublisher(spInstance* owner)
    : host(owner),
      project(nullptr),
      count(0),
      current(-1),
      widthText{},
      heightText{},
      colorText{},
      templateFile(nullptr),
      output(nullptr) {}

WebPagePublisher::~WebPagePublisher() {
  webpage::CloseStream(templateFile);
  webpage::CloseStream(output);
}

void WebPagePublisher::WriteText(const std::string& text) {
  if (!output) return;
  if (!output->vtbl->Write(output, text.data(), static_cast<INT32>(text.size()), nullptr))
    webpage::Raise(exErrWriteFailed, webpage::kWriteFailed);
}

void WebPagePublisher::WriteWebPage(blDoc* doc, const CHAR* webFilePath) {
  BuilderPrefs* prefs = Authoring().BuilderPrefsOf(host);
  if (prefs && !prefs->generateDefaultHtml) return;
  templateFile = nullptr;
  output = nullptr;
  INT32 code = exErrNone;
  CHAR message[256] = "";
  exTRY {
    project = doc;
    fiSys* files = host ? host->GetFiSys() : nullptr;
    if (!files) webpage::Raise(exErrFileNotFound, webpage::kNoTemplate);
    FILENAME folder, name;
    files->Ops()->SplitPath(files, webFilePath ? webFilePath : "", folder, name);
    title.assign(name, std::strcspn(name, "."));
    const INT32 escapedSize = static_cast<INT32>(std::strlen(name)) * 3 + 1;
    std::vector<CHAR> escaped(static_cast<size_t>(escapedSize), 0);
    EscapeUrl(name, escaped.data(), escapedSize, FALSE);
    escapedName = escaped.data();

    FILENAME programFolder;
    files->Ops()->GetProgramFolder(files, programFolder);
    for (const CHAR* sub : webpage::kTemplateFolders) {
      CHAR relative[64];
      std::snprintf(relative, sizeof relative, "%s%c%s", sub, '\\', webpage::kTemplateName);
      FILENAME candidate;
      files->Ops()->JoinPath(files, candidate, programFolder, relative);
      if (candidate[0]) templateFile = files->Ops()->OpenFile(files, candidate, fiModeReadText, 0);
      if (templateFile) break;
    }
    if (!templateFile) webpage::Raise(exErrFileNotFound, webpage::kNoTemplate);
    FILENAME page;
    files->Ops()->JoinPath(files, page, folder, webpage::kPageName);
    if (page[0]) output = files->Ops()->OpenFile(files, page, fiModeWriteText, 0);
    if (!output) webpage::Raise(exErrOpenFailed, webpage::kNoOutput);

    std::string line;
    BOOL ended = FALSE;
    if (!webpage::ReadTemplateLine(templateFile, line, &ended))
      webpage::Raise(exErrReadFailed, webpage::kReadFailed);
    while (ended) {
      Substitute(line);
      WriteText(line);
      WriteText("\n");
      webpage::ReadTemplateLine(templateFile, line, &ended);
    }
    Substitute(line);
    WriteText(line);
    exPopTry(FALSE);
  }
  exCATCH {
    code = exCaught_;
    exGetErrorMessage(message, sizeof message);
    exPopTry(FALSE);
  }
  exEND
  webpage::CloseStream(templateFile);
  // Lines the close could not write out are a failed write like any other.
  if (!webpage::CloseStream(output) && code == exErrNone) {
    code = exErrWriteFailed;
    std::snprintf(message, sizeof message, "%s", webpage::kWriteFailed);
  }
  project = nullptr;
  if (code != exErrNone) {
    exSetErrorMessage(message);
    exThrow(code, exKeepWhere);
  }
}

void WebPagePublisher::Substitute(std::string& line) {
  using namespace webpage;
  for (INT32 p = 0; p < phCount; ++p) {
    const std::string placeholder = kPlaceholders[p];
    size_t from = 0;
    for (size_t at; (at = line.find(placeholder, from)) != std::string::npos;) {
      if (p == phButtons) {
        // Links inside a link cannot happen: the texts put in escape their
        // braces; the guard keeps it so.
        if (!buildingButtons) BuildBehaviorButtons();
        line = "\n";
        break;
      }
      const bool entry = current >= 0 && static_cast<size_t>(current) < behaviorNames.size();
      const bool script = InsideScriptCall(line, at);
      auto text = [script](const std::string& value) {
        return script ? HtmlText(ScriptText(value)) : HtmlText(value);
      };
      std::string value;
      CHAR number[32];
      switch (p) {
        case phFileTitle:
          value = text(title);
          break;
        case phBehavior:
          value = entry ? text(behaviorNames[current]) : std::string();
          break;
        case phObject:
          value = entry ? text(objectNames[current]) : std::string();
          break;
        case phWidth:
          std::snprintf(widthText, sizeof widthText, "%d", project ? project->windowWidth : 0);
          value = widthText;
          break;
        case phHeight:
          std::snprintf(heightText, sizeof heightText, "%d", project ? project->windowHeight : 0);
          value = heightText;
          break;
        case phPackage:
          value = entry ? text(packageArgs[current]) : std::string();
          break;
        case phTransTime:
          std::snprintf(number, sizeof number, "%.2f",
                        entry ? static_cast<double>(transTimes[current]) : 0.0);
          value = number;
          break;
        case phHeading:
          value = entry && headings[current] ? "yes" : "no";
          break;
        case phBgColor:
        case phFgColor:
          std::snprintf(colorText, sizeof colorText, "%s",
                        Colour(project ? project->bgColor : ctColor{}, p == phFgColor).c_str());
          value = colorText;
          break;
        case phHardware:
          value = project && project->hardware ? "1" : "0";
          break;
        case phFileName:
          value = text(escapedName);
          break;
        default:
          break;
      }
      line.replace(at, placeholder.size(), value);
      // The search goes on after the text put in, which is never searched.
      from = at + value.size();
    }
  }
}

void WebPagePublisher::BuildBehaviorButtons() {
  buildingButtons = TRUE;
  struct Reset {
    BOOL* flag;
    ~Reset() { *flag = FALSE; }
  } reset{&buildingButtons};
  CollectBehaviors();
  for (INT32 i = 0; i < count; ++i) {
    current = i;
    std::string link = webpage::kBehaviorLink;
    Substitute(link);
    WriteText(link);
  }
}

void WebPagePublisher::CollectBehaviors() {
  count = 0;
  if (!project) return;
  webpage::ForEachItem(project, [this](blObject* item) {
    if (!blBehavior::IsBehaviorItem(item)) return;
    auto* behavior = static_cast<blBehavior*>(item);
    if (!item->BlOps()->LoadChunk(item)) return;
    auObject* object = item->BlOps()->GetAuObject(item);
    if (object && auBehavior::IsBehavior(object) && behavior->makeButton && !item->excludeWeb) {
      auto* unit = static_cast<auBehavior*>(object);
      CHAR rootName[auBehaviorNameSize] = "";
      CHAR geomName[auBehaviorNameSize] = "";
      unit->BeOps()->GetRootName(unit, rootName);
      unit->BeOps()->GetGeomName(unit, geomName);
      const size_t i = static_cast<size_t>(count);
      if (behaviorNames.size() <= i) {
        behaviorNames.resize(i + 1);
        objectNames.resize(i + 1);
        packageArgs.resize(i + 1);
        transTimes.resize(i + 1);
        headings.resize(i + 1);
      }
      behaviorNames[i] = rootName;
      objectNames[i] = geomName;
      transTimes[i] = unit->transTime;
      headings[i] = unit->heading;
      packageArgs[i] = webpage::PackageArgument(item);
      ++count;
    }
    item->BlOps()->UnloadChunk(item);
  });
}

void WebPagePublisher::OpenWithBrowser(blDoc* doc, INT32 inDebugger) {
  if (!doc) return;
  CHAR page[blPathSize] = "";
  doc->DocOps()->GetHTMLFile(doc, page);
  fiSys* files = host ? host->GetFiSys() : nullptr;
  if (!page[0]) {
    CHAR stored[blPathSize] = "";
    doc->DocOps()->GetStoredFilename(doc, stored);
    FILENAME folder = "";
    if (files) files->Ops()->SplitPath(files, stored, folder, nullptr);
    // The web folder as it is written on disk ("Web" as the save makes it).
    const std::string web = webpage::FolderNamed(folder, webpage::kWebFolder);
    std::snprintf(page, sizeof page, "%s%c%s%c%s", folder, '\\', web.c_str(), '\\', webpage::kPageName);
  }
  osWinSvc* windows = host ? host->GetOsWin() : nullptr;
  if (inDebugger == 1 && windows) {
    FILENAME programFolder = "", program = "";
    if (files) {
      files->Ops()->GetProgramFolder(files, programFolder);
      files->Ops()->JoinPath(files, program, programFolder, webpage::kDebuggerName);
      files->Ops()->ResolveIfLink(files, program);
    }
    // The page is the debugger's one argument, whole whatever it holds. A
    // tool whose windows show on the display starts the debugger showing
    // its own there too: without the window option it would run unseen
    // (its session waiting at its first stop for a user who cannot reach it).
    std::vector<std::string> arguments;
    if (platform::PresenterRunning()) arguments.push_back("--window");
    arguments.push_back(page);
    platform::ShellStart(program, arguments, nullptr);
    return;
  }
  LaunchBrowser(page, SW_SHOW);
}

void WebPagePublisher::LaunchBrowser(const CHAR* path, INT32 show) {
  const std::string quoted = std::string("\"") + (path ? path : "") + "\"";
  std::string pageClass, command;
  if (webpage::ReadClassesText(webpage::kPageExtension, &pageClass, webpage::kClassNameBytes) &&
      webpage::ReadClassesText(pageClass + webpage::kOpenCommand, &command, 0)) {
    size_t cut = command.find("\"%1\"");
    if (cut == std::string::npos) cut = command.find("%1");
    if (cut != std::string::npos) command.erase(cut);
    command += " " + quoted;
    if (WinExec(command.c_str(), static_cast<UINT32>(show)) > 32) return;
  }
  ShellExecuteA(0, "open", quoted.c_str(), nullptr, nullptr, show);
}

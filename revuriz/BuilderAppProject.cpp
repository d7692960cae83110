// BuilderApp: projects, files and folders handed to the tool, the recent
// lists, the exit check, the build log and the host's messages.
//
// Opening a project shows the wait cursor, opens and builds it under a
// handler frame, and in a batch run saves it, reports a failure and ends the
// tool with an exit code. The build log "build.err" lives in the program
// folder (in the user's data folder when the program folder cannot be
// written) and is opened in the script editor after a build that reported
// errors or warnings.
//
// Mended: a failed batch open lowered the busy count both in its handler
// and after it; it is lowered once. A batch run whose command line named no
// project (or only other files) waited for a user forever: it ends with 1.
#include "revuriz/BuilderAppProject.h"

#include <cstdio>
#include <cstring>

#include "authoring/host/BuilderHost.h"
#include "builder/RecentMenuList.h"
#include "builder/blDoc.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/HostOutput.h"
#include "core/kernel/exSys.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spStdFile.h"
#include "core/prefs/BuilderPrefs.h"
#include "framework/frFrameWindow.h"
#include "platform/win/ShFolder.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/EditorProgram.h"
#include "revuriz/ProjectDialogs.h"
#include "revuriz/project/FileBrowserPanel.h"
#include "revuriz/project/ProjectPanel.h"

namespace {

constexpr INT32 kProjectPathSize = 256;
constexpr const CHAR* kBuildLogFile = "build.err";
// The folder below the user's data folder that takes the build log when the
// program folder cannot be written.
constexpr const CHAR* kUserBuildLogFolder = "Kemra Revuriz";
constexpr const CHAR* kUntitledProject = "untitled.bld";
constexpr const CHAR* kChooseProjectTitle = "Choose a project file";
constexpr const CHAR* kBrowseFolderTitle = "Select a folder to browse";
constexpr INT32 kCursorWait = 4;
constexpr INT32 kFileBrowserFlags = 3;
constexpr INT32 kNoticeProjectOpened = 5;

// The project panel and the file browser panel's rectangles (frame client
// coordinates): the project panel is shorter on a narrow work area.
constexpr frRect kProjectPanelWide{41, 24, 241, 324};
constexpr frRect kProjectPanelNarrow{41, 24, 241, 208};
constexpr frRect kFileBrowserRect{41, 24, 241, 324};
constexpr INT32 kWideWorkArea = 800;
constexpr const CHAR* kNoBatchProject = "No project to build";

fiSys* FilesOf(BuilderApp* app) { return app->GetHost() ? app->GetHost()->GetFiSys() : nullptr; }

BuilderPrefs* ProjectPrefsOf(BuilderApp* app) {
  BuilderHost* bh = AsBuilderHost(app->GetHost());
  return bh ? bh->builderPrefs : nullptr;
}

// The input service's busy count keeps the wait cursor while above 0.
void RaiseBusy(osSupSvc* sup) {
  if (!sup) return;
  sup->Ops()->SetCursorShape(sup, kCursorWait);
  ++sup->cursorLock;
}
void LowerBusy(osSupSvc* sup) {
  if (!sup) return;
  if (sup->cursorLock > 0) --sup->cursorLock;
  sup->Ops()->SetCursorShape(sup, kCursorArrow);
}

BOOL HasExtension(const CHAR* path, const CHAR* extension) {
  const CHAR* dot = std::strrchr(path, '.');
  const CHAR* slash = std::strrchr(path, '\\');
  if (!dot || (slash && dot < slash)) return FALSE;
  return strcasecmp(dot, extension) == 0;
}

// The program folder's file `name`; the folder's text ends in its separator.
void ProgramFile(BuilderApp* app, const CHAR* name, CHAR* out) {
  out[0] = 0;
  fiSys* fi = FilesOf(app);
  if (!fi) return;
  CHAR folder[kProjectPathSize] = "";
  fi->Ops()->GetProgramFolder(fi, folder);
  fi->Ops()->JoinPath(fi, out, folder, name);
}

// The build log in the user's data folder, its folder made; false when the
// data folder cannot be had.
BOOL UserBuildLogPath(BuilderApp* app, CHAR* out) {
  fiSys* fi = FilesOf(app);
  auto folderPath = reinterpret_cast<SHGetFolderPathAProc>(platform::ShFolderExport("SHGetFolderPathA"));
  if (!fi || !folderPath) return FALSE;
  CHAR data[kProjectPathSize] = "";
  if (folderPath(0, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, 0, 0, data) != 0) return FALSE;
  CHAR folder[kProjectPathSize] = "";
  fi->Ops()->JoinPath(fi, folder, data, kUserBuildLogFolder);
  if (!fi->Ops()->IsFolder(fi, folder) && !fi->Ops()->CreateFolders(fi, folder)) return FALSE;
  fi->Ops()->JoinPath(fi, out, folder, kBuildLogFile);
  return TRUE;
}

// Opens a file for writing without raising; null when it cannot be made.
fiFile* OpenBuildLogFile(fiSys* fi, const CHAR* path) {
  fiFile* file = nullptr;
  exTRY {
    file = fi->Ops()->OpenFile(fi, path, fiModeWriteText, 0);
    exPopTry(FALSE);
  }
  exCATCH {
    file = nullptr;
    exPopTry(FALSE);
  }
  exEND
  return file;
}

// Delivers the Exit command to the frame's focus window, or to the frame
// object when there is none.
void DeliverExit(BuilderApp* app) {
  auto* frame = static_cast<frFrameWindow*>(app->GetFrameWindow());
  frEvent event{};
  event.type = frMENU;
  event.value = kCmdExit;
  frEventNode* target = frame ? static_cast<frEventNode*>(frame->GetFocusWindow()) : nullptr;
  if (!target) target = frame;
  if (target) {
    target->SendEvent(&event);
  } else {
    app->OnEvent(&event);
  }
}

}  // namespace

blDoc* BuilderApp::GetProject() {
  ProjectPanel* panel = FindProjectPanel(this);
  return panel ? panel->GetDocument() : nullptr;
}

void* BuilderApp::AddFileToProject(void* fileRecord) {
  ProjectPanel* panel = FindProjectPanel(this);
  return panel ? panel->AddFile(static_cast<const CHAR*>(fileRecord)) : nullptr;
}

// Closes every project panel, asking to save each; FALSE at the first refusal.
static BOOL CloseProjects(BuilderApp* app) {
  while (ProjectPanel* panel = FindProjectPanel(app)) {
    if (!panel->CloseProject()) return FALSE;
  }
  return TRUE;
}

void BuilderApp::NewProject() {
  if (!CloseProjects(this)) return;
  CHAR path[kProjectPathSize];
  ProgramFile(this, kUntitledProject, path);
  OpenProject(path, FALSE);
}

void BuilderApp::OpenProjectDialog(const CHAR* given) {
  if (!CloseProjects(this)) return;
  UpdateTitle(nullptr);
  CHAR path[kProjectPathSize] = "";
  if (given) {
    std::snprintf(path, sizeof path, "%s", given);
  } else {
    spStdFile* files = GetHost() ? GetHost()->GetStdFile() : nullptr;
    if (!files) return;
    const UINT32 types[] = {StdFileType(".bld")};
    spStdFileResult result{};
    if (!files->Ops()->OpenFile(files, 1, types, kChooseProjectTitle, nullptr, &result, nullptr)) return;
    std::snprintf(path, sizeof path, "%s", result.path);
  }
  OpenProject(path, TRUE);
}

blDoc* BuilderApp::OpenProject(const CHAR* path, BOOL fromFile) {
  BuilderHost* bh = AsBuilderHost(GetHost());
  if (!bh || !path) return nullptr;
  osWinSvcFull* svc = GetService();
  INT32 work[4] = {0, 0, 0, 0};
  if (svc) svc->Ops()->GetWorkArea(svc, work);
  const frRect rect = work[2] > kWideWorkArea ? kProjectPanelWide : kProjectPanelNarrow;
  // The path may be a recent list's entry, which the steps below change.
  CHAR projectPath[kProjectPathSize];
  std::snprintf(projectPath, sizeof projectPath, "%s", path);
  osSupSvc* sup = GetHost()->GetOsSup();
  RaiseBusy(sup);
  BeginFileBatch();
  BeginBuildLog();
  blDoc* document = nullptr;
  ProjectPanel* panel = nullptr;
  BOOL captured = FALSE;
  BOOL busyLowered = FALSE;
  exTRY {
    document = bh->Ops()->OpenProject(bh, projectPath, fromFile);
    panel = new ProjectPanel(this, document, rect);
    panel->UpdateNow();
    if (fromFile) {
      bh->Ops()->BuildProject(bh, !batch);
      panel->Refresh();
      panel->Show(TRUE);
      if (batch) blDoc::SaveProject(document, nullptr, 0);
    } else {
      panel->NewGeometry();
    }
    CHAR filename[kProjectPathSize] = "";
    document->Ops()->GetFilename(document, filename);
    UpdateTitle(filename);
    if (fromFile) {
      if (BuilderPrefs* prefs = ProjectPrefsOf(this); prefs && prefs->recentmenu)
        prefs->recentmenu->Add(projectPath, 1);
    }
    blDoc::ClearSelect(document);
    blDoc::SelectBuildObject(document, document);
    exPopTry(FALSE);
  }
  exCATCH {
    if (batch) captured = CaptureLastError() != 0;
    // The panel owns the document; a document without one goes alone.
    if (panel) {
      // The failed project goes unasked: the panel's own close would ask to
      // save it.
      panel->frDock::Close();
    } else if (document) {
      if (bh->project == document) bh->project = nullptr;
      blDoc::Release(document);
    }
    document = nullptr;
    LowerBusy(sup);
    busyLowered = TRUE;
    if (!batch) {
      fiSys* fi = FilesOf(this);
      if (fi && !fi->Ops()->IsFile(fi, projectPath)) {
        BuilderPrefs* prefs = ProjectPrefsOf(this);
        if (prefs && prefs->recentmenu) prefs->recentmenu->Remove(projectPath);
      }
      EndBuildLog();
      EndFileBatch();
      exRethrow();
      return nullptr;
    }
    exPopTry(FALSE);
  }
  exEND
  EndBuildLog();
  EndFileBatch();
  if (!busyLowered) LowerBusy(sup);
  if (batch) {
    exitCode = document ? 0 : (captured && LastError().code != exErrNone ? LastError().code : 1);
    if (captured) ReportError();
    DeliverExit(this);
  } else {
    AppStateNotice notice{kNoticeProjectOpened, 0};
    Broadcast(nullptr, kNotifyAppState, &notice);
  }
  return document;
}

blDoc* BuilderApp::OpenFile(const CHAR* path) {
  if (!path || !path[0]) return nullptr;
  CHAR target[kProjectPathSize];
  std::snprintf(target, sizeof target, "%s", path);
  if (HasExtension(target, ".bld")) {
    if (!CloseProjects(this)) return nullptr;
    return OpenProject(target, TRUE);
  }
  fiSys* fi = FilesOf(this);
  if (fi && fi->Ops()->IsFolder(fi, target)) {
    BrowseFolder(target, FALSE);
  } else if (ProjectPanel* panel = FindProjectPanel(this)) {
    panel->AddFile(target);
  }
  return GetProject();
}

void BuilderApp::BrowseFolder(const CHAR* given, BOOL scriptFolder) {
  CHAR folder[kProjectPathSize] = "";
  if (given) {
    std::snprintf(folder, sizeof folder, "%s", given);
  } else {
    spStdFile* files = GetHost() ? GetHost()->GetStdFile() : nullptr;
    if (!files || !files->Ops()->ChooseFolder(files, kBrowseFolderTitle, folder, nullptr)) return;
  }
  frWindow* open = FindFrameWindow([&](frWindow* w) {
    return w->IsKindOf(kTagFileBrowserPanel) &&
           strcasecmp(static_cast<FileBrowserPanel*>(w)->Folder(), folder) == 0;
  });
  if (open) {
    open->Show(TRUE);
    open->Activate();
    return;
  }
  if (BuilderPrefs* prefs = ProjectPrefsOf(this); prefs && prefs->browseRecent)
    prefs->browseRecent->Add(folder, 1);
  // The script folder's browser opens on its "Script" tab.
  new FileBrowserPanel(GetFrameWindow(), kFileBrowserRect, kFileBrowserFlags, folder,
                       scriptFolder ? kFileBrowserScriptTab : 0);
}

blDoc* BuilderApp::OpenRecent(UINT32 commandId) {
  BuilderPrefs* prefs = ProjectPrefsOf(this);
  if (!prefs) return nullptr;
  if (prefs->recentmenu && prefs->recentmenu->OnMenuCommand(commandId)) return GetProject();
  if (prefs->browseRecent) prefs->browseRecent->OnMenuCommand(commandId);
  return GetProject();
}

BOOL BuilderApp::CanExit() {
  BuilderHost* bh = AsBuilderHost(GetHost());
  BuilderPrefs* prefs = ProjectPrefsOf(this);
  ProjectPanel* panel = FindProjectPanel(this);
  if (!panel) {
    if (prefs) prefs->SetDocument("");
    return TRUE;
  }
  if (bh && bh->building) {
    running = FALSE;
    exSetErrorMessage("");
    exTHROW(exErrCancelled);
    return FALSE;
  }
  if (prefs && panel->GetDocument()) {
    CHAR root[kProjectPathSize] = "";
    blDoc::GetBuildFileRoot(panel->GetDocument(), root);
    CHAR document[kProjectPathSize + 8];
    std::snprintf(document, sizeof document, "%s.bld", root);
    prefs->SetDocument(document);
  }
  return panel->CloseProject();
}

BOOL BuilderApp::AskSaveOverOldProject(const CHAR*) {
  // A batch run has nobody to ask: it saves.
  if (batch) return TRUE;
  BOOL noMoreWarnings = FALSE;
  const BOOL yes = RunSaveOverOldProjectDialog(&noMoreWarnings);
  if (yes) {
    if (BuilderPrefs* prefs = ProjectPrefsOf(this)) prefs->warnSaveNewVersion = !noMoreWarnings;
  }
  return yes;
}

void BuilderApp::BeginBuildLog() {
  if (batch) return;
  if (++buildLogDepth != 1) return;
  BuilderHost* bh = AsBuilderHost(GetHost());
  fiSys* fi = FilesOf(this);
  if (bh) bh->errorCount = bh->warningCount = 0;
  buildLogFile = nullptr;
  buildLogPath[0] = 0;
  if (!fi) return;
  ProgramFile(this, kBuildLogFile, buildLogPath);
  buildLogFile = OpenBuildLogFile(fi, buildLogPath);
  if (!buildLogFile && UserBuildLogPath(this, buildLogPath))
    buildLogFile = OpenBuildLogFile(fi, buildLogPath);
  if (!buildLogFile) buildLogPath[0] = 0;
}

void BuilderApp::EndBuildLog() {
  if (batch || buildLogDepth <= 0) return;
  if (--buildLogDepth != 0) return;
  fiFile* file = buildLogFile;
  buildLogFile = nullptr;
  if (!file) return;  // nothing was written: nothing to show
  file->vtbl->Release(file);
  BuilderHost* bh = AsBuilderHost(GetHost());
  if (!bh || (bh->errorCount == 0 && bh->warningCount == 0)) return;
  if (EditorProgramList* programs = EditorProgramsOf(GetHost()))
    programs->OpenWith(kEditorKindScript, buildLogPath);
}

INT32 BuilderApp::OnHostMessage(void* app, const CHAR* text) {
  auto* self = static_cast<BuilderApp*>(app);
  if (!self || !text) return 0;
  ShowHostMessage(self, text);
  const size_t n = std::strlen(text);
  const BOOL ends = n > 0 && text[n - 1] == '\n';
  if (fiFile* log = self->buildLogFile) {
    log->vtbl->WriteString(log, text);
    if (!ends) log->vtbl->WriteString(log, "\n");
  }
  if (self->batch) {
    // A batch run has no window to show them: each message is a line of
    // the standard output.
    std::fputs(text, stdout);
    if (!ends) std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  return 0;
}

namespace {

void OpenRecentPath(const CHAR* path) {
  if (BuilderApp* app = BuilderApp::Current()) app->OpenFile(path);
}

BOOL SaveOverOldProject(const CHAR* path) {
  BuilderApp* app = BuilderApp::Current();
  if (!app) return TRUE;
  return app->AskSaveOverOldProject(path);
}

}  // namespace

void RunBatchCommandLine(BuilderApp* app) {
  osWinSvcFull* svc = app->GetService();
  if (!app->batch || !svc || svc->commandLineDone || !svc->frameObject) return;
  svc->commandLineDone = TRUE;
  osWinSvcProcessCommandLine(svc);
  if (!app->running) return;  // the project's run delivered Exit
  // No project was opened: a batch run has nobody to wait for.
  app->exitCode = 1;
  OutputPrintf(app->GetHost(), "%s", kNoBatchProject);
  DeliverExit(app);
}

void InstallProjectHooks() {
  RecentMenuList::SetOpenPath(OpenRecentPath);
  blDoc::SetSaveOverOldQuery(SaveOverOldProject);
}

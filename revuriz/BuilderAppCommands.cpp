// BuilderApp: the tool-wide commands and keys. One table maps each command
// of menu 101 that the application handles to its action, one table says
// which of them the enable query turns on; the keys x, y, z toggle the axis
// tool's buttons and Tab switches between the pan and the move tool. The
// project operations the commands call are seams with empty bodies here.
#include <cstdio>
#include <cstring>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/osSupSvc.h"
#include "core/prefs/BuilderPrefs.h"
#include "core/prefs/DigiPrefs.h"
#include "core/prefs/PrefsFile.h"
#include "framework/frDialog.h"
#include "framework/frMenuItem.h"
#include "framework/frToolButton.h"
#include "revuriz/AboutBox.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/EditorProgramsDialog.h"
#include "revuriz/KeyboardDialog.h"
#include "revuriz/PreferencesDialog.h"
#include "revuriz/project/BuilderPrefsDialog.h"

namespace {

void RunDialogCommand(BuilderApp* app, UINT32 dialogId) {
  frDialog* dialog = app->CreateDialog(dialogId, kWinSystemMenu);
  if (!dialog) return;
  dialog->RunModal(nullptr);
  delete dialog;
}

void CmdAbout(BuilderApp* app, UINT32) { RunDialogCommand(app, kDlgAbout); }
void CmdNew(BuilderApp* app, UINT32) {
  app->NewProject();
  if (UndoHistory* undo = app->GetUndoHistory()) undo->Clear();
}
void CmdOpen(BuilderApp* app, UINT32) { app->OpenProjectDialog(); }
void CmdConsumed(BuilderApp*, UINT32) {}
void CmdExit(BuilderApp* app, UINT32) {
  if (app->CanExit()) app->running = FALSE;
}
// On OK the digitizer follows its box: ticked opens it, unticked closes it.
void CmdRevurizPrefs(BuilderApp* app, UINT32) {
  frDialog* dialog = app->CreateDialog(kDlgRevurizPrefs, kWinSystemMenu);
  if (!dialog) return;
  const INT32 result = dialog->RunModal(nullptr);
  delete dialog;
  BuilderHost* bh = AsBuilderHost(app->GetHost());
  if (result == 1 && bh && bh->digiPrefs) app->SetDigitizer(bh->digiPrefs->digitizer);
}
void CmdSetEditors(BuilderApp* app, UINT32) { RunDialogCommand(app, kDlgEditorPrograms); }
void CmdBuildPrefs(BuilderApp* app, UINT32) { RunDialogCommand(app, kDlgBuildPrefs); }
void CmdKeyboard(BuilderApp* app, UINT32) { RunDialogCommand(app, kDlgKeyboard); }
void CmdRegisterFileTypes(BuilderApp* app, UINT32) { app->RegisterFileTypes(); }
void CmdBrowseScriptFolder(BuilderApp* app, UINT32) {
  CHAR folder[256] = "";
  BuilderHost* bh = AsBuilderHost(app->GetHost());
  if (bh && bh->builderPrefs) bh->builderPrefs->GetScriptPath(folder);
  if (!folder[0]) {
    prefs::ProgramFolderPath(app->GetHost(), "", folder);
    // The program folder itself, without the separator the join left.
    const size_t n = std::strlen(folder);
    if (n > 0 && folder[n - 1] == '\\') folder[n - 1] = 0;
  }
  app->BrowseFolder(folder, TRUE);
}
void CmdBrowseFolder(BuilderApp* app, UINT32) { app->BrowseFolder(nullptr); }
void CmdRecent(BuilderApp* app, UINT32 id) { app->OpenRecent(id); }
void CmdWebSite(BuilderApp* app, UINT32) { app->OpenWebLink(kStrWebSite); }
void CmdDeveloperResources(BuilderApp* app, UINT32) { app->OpenWebLink(kStrDeveloperResources); }
void CmdDocumentation(BuilderApp* app, UINT32) { app->ShowDocumentation(); }
void CmdCheckForUpdate(BuilderApp* app, UINT32) { app->CheckForUpdate(TRUE); }
void CmdAxis(BuilderApp* app, UINT32 id) { app->ToggleAxis(static_cast<INT32>(id - kCmdAxisX)); }
void CmdSelectTool(BuilderApp* app, UINT32 id) {
  if (frToolButton* button = app->FindToolButton(id)) button->Select();
}
// Paint, decal and eyedropper work on a 3D view: without one they do nothing.
void CmdSelectViewTool(BuilderApp* app, UINT32 id) {
  if (app->FindAnyViewWindow()) CmdSelectTool(app, id);
}

struct AppCommandRow {
  UINT32 first, last;  // the ids the row handles
  void (*action)(BuilderApp* app, UINT32 id);
  INT32 enable;  // the enable query: 1 on, 2 on while a 3D view is open, 0 the base's
};
// clang-format off
const AppCommandRow kAppCommands[] = {
    // ids               action                   enable
    {40000, 40000,       CmdAbout,                1},
    {40001, 40001,       CmdNew,                  1},
    {40002, 40002,       CmdOpen,                 1},
    {40009, 40011,       CmdConsumed,             0},  // Toggle Undo, Undo, Redo: the base's query
    {40017, 40017,       CmdExit,                 0},  // Exit: the base's query
    {40114, 40114,       CmdRevurizPrefs,         1},
    {40127, 40127,       CmdSetEditors,           1},
    {40277, 40277,       CmdBuildPrefs,           1},
    {40367, 40367,       CmdKeyboard,             1},
    {40373, 40373,       CmdRegisterFileTypes,    1},
    {40443, 40443,       CmdBrowseScriptFolder,   1},
    {40450, 40450,       CmdBrowseFolder,         1},
    {40462, 40462,       CmdWebSite,              1},
    {40463, 40463,       CmdDeveloperResources,   1},
    {40471, 40471,       CmdDocumentation,        1},
    {40476, 40476,       CmdCheckForUpdate,       1},
    {40479, 40481,       CmdAxis,                 1},  // X, Y, Z
    {40482, 40484,       CmdSelectTool,           1},  // pan, scale, rotate object
    {40485, 40487,       CmdSelectViewTool,       2},  // paint, decal, eyedropper
    {40488, 40495,       CmdSelectTool,           1},  // rectangle ... action box
    {40497, 40499,       CmdSelectTool,           1},  // zoom, rotate view, move object
    {kCmdRecentFirst, kCmdRecentLast, CmdRecent,  0},  // the recent lists' entries
};
// clang-format on

const AppCommandRow* FindAppCommand(UINT32 id) {
  for (const AppCommandRow& row : kAppCommands)
    if (id >= row.first && id <= row.last) return &row;
  return nullptr;
}

}  // namespace

INT32 BuilderApp::OnEvent(frEvent* event) {
  if (!event) return 0;
  switch (event->type) {
    case frKEY:
      switch (event->value) {
        case 'x':
        case 'X':
          ToggleAxis(0);
          return 1;
        case 'y':
        case 'Y':
          ToggleAxis(1);
          return 1;
        case 'z':
        case 'Z':
          ToggleAxis(2);
          return 1;
        case K_TAB:
          ToggleTool();
          return 1;
        default:
          return 0;
      }
    case frMENU:
      if (const AppCommandRow* row = FindAppCommand(event->value)) {
        row->action(this, event->value);
        return 1;
      }
      break;
    case frMENUINIT: {
      auto* item = FromLowWord<frMenuItem>(event->value);
      if (!item) return 0;
      const UINT32 id = static_cast<UINT32>(item->id);
      if (id >= kCmdRecentFirst && id <= kCmdRecentLast) {
        // Enabled, and left to the recent lists' own handlers.
        item->Enable(TRUE);
        return 0;
      }
      const AppCommandRow* row = FindAppCommand(id);
      if (!row || row->enable == 0) break;
      item->Enable(row->enable == 1 || FindAnyViewWindow() != nullptr);
      return 1;
    }
    case frOPENDOCUMENT:
      OpenFile(FromLowWord<CHAR>(event->value));
      return 1;
    case frRESUME: {
      if (BuilderHost* bh = AsBuilderHost(GetHost())) bh->Ops()->ScanScriptPath(bh);
      AppStateNotice notice{kNoticeResumed, 0};
      Broadcast(nullptr, kNotifyAppState, &notice);
      return 0;
    }
    default:
      break;
  }
  return AuthApp::OnEvent(event);
}

frDialog* BuilderApp::CreateDialog(UINT32 resourceId, UINT32 flags) {
  // The Builder Preferences dialog has its class; the others are plain
  // dialogs of their templates until theirs come.
  if (resourceId == kDlgBuildPrefs) return new BuilderPrefsDialog();
  if (resourceId == kDlgEditorPrograms) return new EditorProgramsDialog(editorPrograms);
  if (resourceId == kDlgKeyboard) return new KeyboardDialog();
  if (resourceId == kDlgRevurizPrefs) return new PreferencesDialog();
  if (resourceId == kDlgAbout) return new AboutBox(resourceId, FALSE);
  return new frDialog(resourceId, TRUE, flags);
}

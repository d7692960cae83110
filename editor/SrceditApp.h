// The script editor's application: it starts the source-editor component
// (its options, the script words and the colour table), registers the
// script document template (resource 129), makes the main frame (resource
// 128) and the toolset, the authoring host through which scripts are
// coloured and compiled, and opens what the command line names: nothing, a
// document, or an error file (a path holding ".err") into the error list.
#pragma once

#include <cstdint>

#include "authoring/host/BuilderHost.h"
#include "platform/mfc/WinApp.h"

class CErrorBar;
class CMainFrame;
class CSourceViewMfc;

// The settings key below the user's software key.
constexpr const CHAR* kEditorRegistryKey = "Kemra Entertainment\\KemraEdit";
// The toolset's failure message (string 133) and its box's caption.
constexpr UINT kStrToolsetFailed = 133;
constexpr const CHAR* kToolsetFailedCaption = "KemraEdit";
// The About box's version.
constexpr const CHAR* kEditorVersion = "5.0.1.3749";
constexpr UINT kAboutDialog = 100;
constexpr int32_t kAboutVersionItem = 1026;
// The Options menu's commands.
constexpr UINT kCmdEditorOptions = 32771;
constexpr UINT kCmdColors = 32776;

// Makes the toolset: CreateBuilderHost's shape.
typedef INT32 (*ToolsetMaker)(const BuilderHostParams* params, BuilderHost** out);

class CSrceditApp : public CWinApp {
 public:
  CSrceditApp();
  BOOL InitInstance() override;

  // The main frame's error bar, null before the frame exists.
  CErrorBar* GetErrorBar();
  CMainFrame* GetMainFrame();
  // The active child frame's source view, null when none.
  CSourceViewMfc* ActiveSourceView();

  // The toolset made at start-up; kept for the life of the process.
  BuilderHost* toolset = nullptr;
  // What makes the toolset (CreateBuilderHost; tests put a failing one in).
  static ToolsetMaker& MakeToolset();

 protected:
  afx_msg void OnAppAbout();
  afx_msg void OnEditorOptions();
  afx_msg void OnColors();
  // Auto Format on the active view, offered while there is one.
  afx_msg void OnAutoFormat();
  afx_msg void OnUpdateAutoFormat(CCmdUI* pCmdUI);
  DECLARE_MESSAGE_MAP()
};

// The process's application, null when it is none.
CSrceditApp* TheSrceditApp();

// The About box (dialog 100): "Version %s Build %s %s" in control 1026 with
// the version and the program's build date and time; OK closes it.
class CEditorAboutDlg {
 public:
  intptr_t DoModal(HWND owner);
  std::string versionText;

 private:
  static intptr_t Proc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam);
};

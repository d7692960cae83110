// The script editor's application and its start-up.
#include "editor/SrceditApp.h"

#include <cstdio>

#include "editor/AutoFormat.h"
#include "editor/ChildFrm.h"
#include "editor/ColorTable.h"
#include "editor/ColorsDialog.h"
#include "editor/EditorOptionsDialog.h"
#include "editor/ErrorBar.h"
#include "editor/MainFrm.h"
#include "editor/ScriptLanguage.h"
#include "editor/SrceditDoc.h"
#include "editor/SrceditView.h"
#include "editor/component/SourceViewMfc.h"
#include "platform/mfc/MultiDocTemplate.h"
#include "platform/mfc/PrintInfo.h"
#include "platform/win/DefDlgProc.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Resources.h"

// File New, Open and Print Setup go to handlers CWinApp supplies; MFC runs these only when the
// derived class's map names them, as here.
BEGIN_MESSAGE_MAP(CSrceditApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePrintSetup)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(kCmdEditorOptions, OnEditorOptions)
ON_COMMAND(kCmdColors, OnColors)
ON_COMMAND(kCmdAutoFormat, OnAutoFormat)
ON_UPDATE_COMMAND_UI(kCmdAutoFormat, OnUpdateAutoFormat)
END_MESSAGE_MAP()

namespace {

constexpr UINT kMainFrameResource = 128;
constexpr UINT kScriptTemplate = 129;

// The component's options the editor starts with, in the order it switches
// them on; the word is not kept between runs.
constexpr uint32_t kStartOptions[] = {16, 4, 1, 32, 8, 64};

CSrceditApp* theApp = nullptr;

}  // namespace

CSrceditApp* TheSrceditApp() { return theApp; }

ToolsetMaker& CSrceditApp::MakeToolset() {
  // The maker is returned by reference, so assigning to the result replaces it for later calls.
  // InitInstance reads it in step 6, so a replacement must be in place before then.
  static ToolsetMaker maker = CreateBuilderHost;
  return maker;
}

CSrceditApp::CSrceditApp() : CWinApp(nullptr) { theApp = this; }

BOOL CSrceditApp::InitInstance() {
  // 1. Controls, settings with four recent files, OLE.
  Enable3dControls();
  // The key comes before LoadStdProfileSettings, which reads the recent files from wherever the
  // settings are kept at that moment; without a key MFC uses an INI file.
  SetRegistryKey(kEditorRegistryKey);
  LoadStdProfileSettings(4);
  AfxOleInit();
  // 2. The component's options.
  for (uint32_t bit : kStartOptions) CSourceViewMfc::Options() |= bit;
  // 3. The script words and the colour table with the editor's own classes.
  ScriptLanguage().FillReservedWords();
  LoadColourTable(*this);
  GiveFirstRunColours();
  // 4. The script documents.
  AddDocTemplate(new CMultiDocTemplate(kScriptTemplate, RUNTIME_CLASS(CSrceditDoc),
                                       RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CSrceditView)));
  // 5. The main frame.
  auto* frame = new CMainFrame;
  if (!frame->LoadFrame(kMainFrameResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
    delete frame;
    return FALSE;
  }
  // Set before the toolset and the command line are handled: GetMainFrame and GetErrorBar look
  // here, and a view opened by the command line finds the status bar through AfxGetMainWnd, which
  // answers with this window.
  m_pMainWnd = frame;
  // 6. The toolset.
  BuilderHostParams params{sizeof(BuilderHostParams), m_hInstance, 0};
  const INT32 status = MakeToolset()(&params, &toolset);
  if (status != kBuilderHostOk) {
    // The frame is shown and painted before the message, so that the box has a visible owner.
    // Returning FALSE afterwards ends the program without entering the message loop.
    m_pMainWnd->ShowWindow(m_nCmdShow);
    m_pMainWnd->UpdateWindow();
    std::string format;
    AfxLoadString(kStrToolsetFailed, format);
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), static_cast<unsigned>(status));
    ::MessageBoxA(m_pMainWnd->m_hWnd, text, kToolsetFailedCaption, MB_OK | MB_ICONHAND);
    return FALSE;
  }
  // The script colouring finds the engine's type names through it.
  ScriptLanguage().SetToolset(toolset);
  // 7. The command line: nothing opens without a file; an error file goes
  // to the error list.
  CCommandLineInfo cmdInfo;
  ParseCommandLine(cmdInfo);
  // CCommandLineInfo starts out as FileNew, so a command line without a file would otherwise open
  // an empty document.
  if (cmdInfo.m_nShellCommand == CCommandLineInfo::FileNew)
    cmdInfo.m_nShellCommand = CCommandLineInfo::FileNothing;
  // The search looks anywhere in the path and minds letter case: "out\build.err" goes to the error
  // list, while "build.tav" goes on to ProcessShellCommand and opens as a document.
  if (cmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen &&
      cmdInfo.m_strFileName.find(".err") != std::string::npos) {
    frame->ErrorBar().LoadMessages(cmdInfo.m_strFileName.c_str());
  } else if (!ProcessShellCommand(cmdInfo)) {
    return FALSE;
  }
  // 8. Shown.
  m_pMainWnd->ShowWindow(m_nCmdShow);
  m_pMainWnd->UpdateWindow();
  return TRUE;
}

CMainFrame* CSrceditApp::GetMainFrame() {
  // The class is checked before the cast, so a main window of another class gives null, just as a
  // missing one does.
  return m_pMainWnd && m_pMainWnd->IsKindOf(RUNTIME_CLASS(CMainFrame)) ? static_cast<CMainFrame*>(m_pMainWnd)
                                                                       : nullptr;
}

CErrorBar* CSrceditApp::GetErrorBar() {
  CMainFrame* frame = GetMainFrame();
  return frame ? &frame->ErrorBar() : nullptr;
}

void CSrceditApp::OnEditorOptions() {
  CEditorOptionsDialog dialog(*this);
  dialog.DoModal(m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : 0);
}

void CSrceditApp::OnColors() {
  CColorsDialog dialog(*this);
  dialog.DoModal(m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : 0);
}

CSourceViewMfc* CSrceditApp::ActiveSourceView() {
  // Each step passes a null on, so no frame, no open child, no view or a view of another class all
  // end in null. The Auto Format command and its menu state both rest on this answer.
  CMainFrame* frame = GetMainFrame();
  CMDIChildWnd* child = frame ? frame->MDIGetActive() : nullptr;
  CView* view = child ? child->GetActiveView() : nullptr;
  return view != nullptr && view->IsKindOf(RUNTIME_CLASS(CSourceViewMfc)) ? static_cast<CSourceViewMfc*>(view)
                                                                          : nullptr;
}

void CSrceditApp::OnAutoFormat() {
  if (CSourceViewMfc* view = ActiveSourceView()) AutoFormatSelection(*view);
}

void CSrceditApp::OnUpdateAutoFormat(CCmdUI* pCmdUI) { pCmdUI->Enable(ActiveSourceView() != nullptr); }

void CSrceditApp::OnAppAbout() {
  CEditorAboutDlg about;
  about.DoModal(m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : 0);
}

intptr_t CEditorAboutDlg::DoModal(HWND owner) {
  // The call returns only when the dialog has closed, so the object whose address goes along as
  // the parameter, a local in OnAppAbout, lives as long as Proc can use it.
  return DialogBoxParamA(0, MAKEINTRESOURCEA(kAboutDialog), owner, Proc, reinterpret_cast<LPARAM>(this));
}

intptr_t CEditorAboutDlg::Proc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    auto* self = reinterpret_cast<CEditorAboutDlg*>(lParam);
    // The text is about 45 characters: 10 for the version, 11 for the date, 8 for the time and the
    // fixed words. The date and time are those of this source file's compilation.
    char text[128];
    std::snprintf(text, sizeof text, "Version %s Build %s %s", kEditorVersion, __DATE__, __TIME__);
    if (self) self->versionText = text;
    SetDlgItemTextA(dialog, kAboutVersionItem, text);
    // A nonzero answer to WM_INITDIALOG lets Windows give the focus to the first control that can
    // take it.
    return 1;
  }
  // The low word of wParam is the control's number. Esc and the close box arrive as IDCANCEL, so
  // they end the dialog too.
  if (message == WM_COMMAND && ((wParam & 0xFFFF) == IDOK || (wParam & 0xFFFF) == IDCANCEL)) {
    EndDialog(dialog, static_cast<intptr_t>(wParam & 0xFFFF));
    return 1;
  }
  return 0;
}

// The debugger's application.
#include "rarir/RarirApp.h"

#include <string>

#include "platform/mfc/DocTemplate.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Library.h"
#include "platform/win/Module.h"
#include "platform/win/Registry.h"
#include "rarir/DebugSession.h"
#include "rarir/MainFrm.h"
#include "rarir/RarirDialogs.h"
#include "rarir/RarirDoc.h"
#include "rarir/RarirSrc.h"

// Starts the debugger and turns an opened page or document into a running session. InitInstance
// prepares OLE, settings and the player control, registers the document template, lets the command
// line open or create a document, and only then gives the session the main window. File Open and
// the command line meet in OpenDocumentFile, which renames the document and posts Go for the
// message loop to run later.
BEGIN_MESSAGE_MAP(CRarirApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
END_MESSAGE_MAP()

namespace {

constexpr UINT kRarirResources = 128;
constexpr const CHAR* kRegistryKey = "Kemra Script Debugger";

// The control's library in the build's layout: lib\AxKemra5.dll beside the
// program's bin folder.
std::string PlayerControlLibrary() {
  CHAR program[260] = "";
  GetModuleFileNameA(0, program, sizeof(program));
  std::string folder = program;
  // Two cuts drop the program's name and then its folder: "C:\Kemra\bin\x.exe" becomes
  // "C:\Kemra\bin", then "C:\Kemra". A path that runs out of slashes becomes empty.
  for (int up = 0; up < 2; ++up) {
    const size_t slash = folder.find_last_of("\\/");
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
  }
  return folder + "\\lib\\AxKemra5.dll";
}

}  // namespace

std::string ScpPathOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? path : path.substr(0, dot) + ".scp";
}

BOOL RegisterPlayerControlWhenMissing() {
  HKEY key = 0;
  const std::string server = std::string("CLSID\\") + kPlayerControlClass + "\\InprocServer32";
  // An existing InprocServer32 key is enough; the library path stored in it is not compared with
  // this program's.
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, server.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    RegCloseKey(key);
    return TRUE;
  }
  const HMODULE library = LoadLibraryA(PlayerControlLibrary().c_str());
  if (!library) return FALSE;
  typedef HRESULT (*RegisterProc)();
  const auto reg = reinterpret_cast<RegisterProc>(GetProcAddress(library, "DllRegisterServer"));
  // The library stays loaded: the page's browser makes the control from it,
  // and its registration leaves per-thread state whose clean-up at the
  // thread's end runs the library's code.
  return reg && reg() == S_OK;
}

CRarirApp::CRarirApp() : CWinApp(nullptr) {}

BOOL CRarirApp::InitInstance() {
  AfxOleInit();
  AfxEnableControlContainer();
  Enable3dControls();
  SetRegistryKey(kRegistryKey);
  // Reads the recent files, at most four, from the store that SetRegistryKey has just chosen, so
  // it must follow that call.
  LoadStdProfileSettings(4);
  // The result is ignored, so the debugger starts even when the control cannot be registered.
  RegisterPlayerControlWhenMissing();
  // The template must be in place before ProcessShellCommand, which opens or creates the first
  // document through it.
  AddDocTemplate(new CSingleDocTemplate(kRarirResources, RUNTIME_CLASS(CRarirDoc), RUNTIME_CLASS(CMainFrame),
                                        RUNTIME_CLASS(CRarirSrc)));
  CCommandLineInfo cmdInfo;
  ParseCommandLine(cmdInfo);
  if (!ProcessShellCommand(cmdInfo)) return FALSE;
  DebugSession& session = TheDebugSession();
  session.Lock();
  session.SetMainWindow(m_pMainWnd->m_hWnd);
  session.Unlock();
  m_pMainWnd->ShowWindow(SW_SHOW);
  m_pMainWnd->UpdateWindow();
  return TRUE;
}

CDocument* CRarirApp::OpenDocumentFile(LPCTSTR lpszFileName) {
  CDocument* doc = CWinApp::OpenDocumentFile(lpszFileName);
  // A failed open, or one without a file name, gets neither a new path nor a Go.
  if (!doc || !lpszFileName) return doc;
  doc->SetPathName(ScpPathOf(lpszFileName).c_str(), FALSE);
  // Posted, not sent: for a file from the command line, Go then waits for the message loop and
  // runs after InitInstance has given the session its main window.
  if (m_pMainWnd) m_pMainWnd->PostMessage(WM_COMMAND, kCommandGo);
  return doc;
}

// Help > About: the debugger's version box over the main frame.
void CRarirApp::OnAppAbout() {
  DebuggerAboutDialog about;
  about.DoModal(m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : 0);
}

void CRarirApp::OnFileOpen() {
  std::string title, all;
  AfxLoadString(AFX_IDS_OPENFILE, title);
  AfxLoadString(AFX_IDS_ALLFILTER, all);
  // The filter is pairs of label and pattern, each ended by a NUL. The NULs are appended singly
  // because one inside a literal would end it, and the terminator of c_str() adds the second NUL
  // that closes the list.
  std::string filter = "HTML Files (*.htm,*.html)";
  filter += '\0';
  filter += "*.htm;*.html";
  filter += '\0';
  filter += "Rarir Files (*.scp)";
  filter += '\0';
  filter += "*.scp";
  filter += '\0';
  filter += all;
  filter += '\0';
  filter += "*.*";
  filter += '\0';
  CHAR file[260] = "";
  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = m_pMainWnd ? m_pMainWnd->m_hWnd : 0;
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = file;
  dialog.nMaxFile = sizeof(file);
  dialog.lpstrTitle = title.c_str();
  dialog.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
  if (GetOpenFileNameA(&dialog)) OpenDocumentFile(file);
}

// The tiny program of the class library's tests.
#include "tests/mfc/TestProgram.h"

#include <filesystem>

#include "platform/Paths.h"

namespace mfctest {

// A static inside the function is built at its first use, so handlers can record at any time. It
// is shared by the tests of the process, which is why Start empties it.
std::vector<std::string>& Ran() {
  static std::vector<std::string> ran;
  return ran;
}

std::vector<LPARAM>& Hints() {
  static std::vector<LPARAM> hints;
  return hints;
}

IMPLEMENT_DYNCREATE(CTestDoc, CDocument)
BEGIN_MESSAGE_MAP(CTestDoc, CDocument)
ON_COMMAND(kDocCommand, OnDoc)
ON_COMMAND(kViewAndDocCommand, OnViewAndDoc)
ON_COMMAND(kDisabledCommand, OnDisabled)
ON_UPDATE_COMMAND_UI(kDisabledCommand, OnUpdateDisabled)
ON_COMMAND(kCheckedCommand, OnChecked)
ON_UPDATE_COMMAND_UI(kCheckedCommand, OnUpdateChecked)
ON_UPDATE_COMMAND_UI(kRenamedCommand, OnUpdateRenamed)
END_MESSAGE_MAP()

void CTestDoc::Serialize(CArchive& ar) {
  // Both branches must keep the same order, text and then number; the test of a file cut short
  // relies on the number being last.
  if (ar.IsStoring()) {
    ar << text << number;
  } else {
    ar >> text >> number;
  }
}

// The class library calls this before a document is made new or read again. A member left out here
// would carry its old value into the next document.
void CTestDoc::DeleteContents() {
  text.clear();
  number = 0;
}

IMPLEMENT_DYNCREATE(CTestView, CView)
BEGIN_MESSAGE_MAP(CTestView, CView)
ON_COMMAND(kViewCommand, OnView)
ON_COMMAND(kViewAndDocCommand, OnViewAndDoc)
END_MESSAGE_MAP()

IMPLEMENT_DYNCREATE(CTestFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
ON_COMMAND(kFrameCommand, OnFrame)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
ON_COMMAND(kAppCommand, OnApp)
END_MESSAGE_MAP()

BOOL CTestApp::InitInstance() {
  // The order matters: the registry key comes before the settings read under it, and the template
  // before the shell command that makes or opens a document with it. That command also sets the
  // main window used below, hence the return when it fails.
  AfxOleInit();
  AfxEnableControlContainer();
  Enable3dControls();
  SetRegistryKey("Kemra Test Program");
  LoadStdProfileSettings(4);
  AddDocTemplate(new CSingleDocTemplate(128, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestFrame),
                                        RUNTIME_CLASS(CTestView)));
  CCommandLineInfo info;
  ParseCommandLine(info);
  if (!ProcessShellCommand(info)) return FALSE;
  m_pMainWnd->ShowWindow(SW_SHOW);
  m_pMainWnd->UpdateWindow();
  return TRUE;
}

BOOL TestProgram::Start(const char* commandLine) {
  // Emptied first, so the records hold what this start brings about.
  Ran().clear();
  Hints().clear();
  platform::ClearMessageBoxes();
  app = std::make_unique<CTestApp>();
  AfxWinInit(0, commandLine, SW_SHOWNORMAL);
  const BOOL started = app->InitInstance();
  Pump();
  return started;
}

void TestProgram::Pump() {
  MSG msg;
  while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
    // Quitting is noted and the loop goes on, so messages behind it are still dispatched.
    if (msg.message == WM_QUIT) {
      quit = true;
      continue;
    }
    if (!app->PreTranslateMessage(&msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

void TestProgram::TearDown() {
  // Tests may call this themselves; the null application makes the second call do nothing.
  if (!app) return;
  app->CloseAllDocuments(TRUE);
  if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
  Pump();
  app->ExitInstance();
  app.reset();
  AfxClearTempMaps();
  platform::ClearMessageBoxes();
}

// The folder is made when needed, but a file left by an earlier run stays.
std::string TestProgram::PathOf(const std::string& name) const {
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "mfc";
  std::filesystem::create_directories(folder);
  return platform::EnginePath((folder / name).c_str());
}

}  // namespace mfctest

// A tiny document, view and frame program on the class library, and a
// fixture that starts it as a program's InitInstance does: its commands
// 40001 to 40009 record which target ran them, its document keeps a text
// and a number it serialises.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/AfxWin.h"

namespace mfctest {

constexpr UINT kViewCommand = 40001;
constexpr UINT kDocCommand = 40002;
constexpr UINT kAppCommand = 40003;
constexpr UINT kFrameCommand = 40004;
constexpr UINT kViewAndDocCommand = 40005;
constexpr UINT kDisabledCommand = 40006;  // its update handler disables it; the document handles it
constexpr UINT kCheckedCommand = 40007;
constexpr UINT kNoHandlerCommand = 40008;
constexpr UINT kRenamedCommand = 40009;

// The targets that ran commands, in order, and the hints the view got.
std::vector<std::string>& Ran();
std::vector<LPARAM>& Hints();

class CTestDoc : public CDocument {
  DECLARE_DYNCREATE(CTestDoc)
 public:
  std::string text;
  int32_t number = 0;
  void Serialize(CArchive& ar) override;
  void DeleteContents() override;
  afx_msg void OnDoc() { Ran().push_back("document"); }
  afx_msg void OnViewAndDoc() { Ran().push_back("document"); }
  afx_msg void OnDisabled() { Ran().push_back("document"); }
  afx_msg void OnUpdateDisabled(CCmdUI* ui) { ui->Enable(FALSE); }
  afx_msg void OnChecked() { Ran().push_back("document"); }
  afx_msg void OnUpdateChecked(CCmdUI* ui) { ui->SetCheck(1); }
  afx_msg void OnUpdateRenamed(CCmdUI* ui) { ui->SetText("New text"); }
  DECLARE_MESSAGE_MAP()
};

class CTestView : public CView {
  DECLARE_DYNCREATE(CTestView)
 public:
  void OnDraw(CDC*) override {}
  void OnUpdate(CView*, LPARAM lHint, CObject*) override { Hints().push_back(lHint); }
  CTestDoc* GetDocument() const { return static_cast<CTestDoc*>(m_pDocument); }
  afx_msg void OnView() { Ran().push_back("view"); }
  afx_msg void OnViewAndDoc() { Ran().push_back("view"); }
  DECLARE_MESSAGE_MAP()
};

class CTestFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CTestFrame)
 public:
  afx_msg void OnFrame() { Ran().push_back("frame"); }
  DECLARE_MESSAGE_MAP()
};

class CTestApp : public CWinApp {
 public:
  BOOL InitInstance() override;
  afx_msg void OnApp() { Ran().push_back("application"); }
  DECLARE_MESSAGE_MAP()
};

// Starts the program with a command line, runs its messages and ends it.
class TestProgram : public testing::Test {
 protected:
  void TearDown() override;
  // The application's InitInstance with the command-line text; its answer.
  BOOL Start(const char* commandLine = "");
  // Dispatches the calling thread's messages until none is left.
  void Pump();
  CTestFrame* Frame() const { return static_cast<CTestFrame*>(app->m_pMainWnd); }
  CTestDoc* Doc() const { return static_cast<CTestDoc*>(Frame()->GetActiveDocument()); }
  // An engine path of a new file in the test's folder.
  std::string PathOf(const std::string& name) const;

  std::unique_ptr<CTestApp> app;
  bool quit = false;
};

}  // namespace mfctest

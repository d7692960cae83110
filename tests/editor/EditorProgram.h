// The script editor started in this process as its program starts it: the
// application's InitInstance with a command line, its messages pumped, and
// one toolset shared by every start (made once, as a start would make it).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/kernel/exSys.h"
#include "editor/ErrorBar.h"
#include "editor/MainFrm.h"
#include "editor/ScriptLanguage.h"
#include "editor/SrceditApp.h"
#include "editor/component/SourceViewMfc.h"
#include "platform/Paths.h"
#include "platform/mfc/DocTemplate.h"
#include "platform/mfc/Document.h"
#include "platform/win/User.h"

class EditorProgram : public testing::Test {
 protected:
  void SetUp() override {
    // The component's process-wide state the start changes, given back at the end.
    options_ = CSourceViewMfc::Options();
    colours_ = CSourceViewMfc::ColourTable();
    toolset_ = ScriptLanguage().GetToolset();
    CSrceditApp::MakeToolset() = SharedToolset;
    // Each run of a test starts with an empty folder.
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
    platform::ClearMessageBoxes();
  }
  void TearDown() override {
    if (app) {
      app->CloseAllDocuments(TRUE);
      if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
      Pump();
      app->ExitInstance();
      app.reset();
    }
    AfxClearTempMaps();
    platform::ClearMessageBoxes();
    CSrceditApp::MakeToolset() = CreateBuilderHost;
    CSourceViewMfc::Options() = options_;
    CSourceViewMfc::ColourTable() = colours_;
    CSourceViewMfc::Overwrite() = FALSE;
    CSourceViewMfc::DeleteScreenFonts();
    ScriptLanguage().SetToolset(toolset_);
  }

  // The start with a command-line text (paths in drive form); its answer.
  BOOL Start(const std::string& commandLine = "") {
    app = std::make_unique<CSrceditApp>();
    AfxWinInit(0, commandLine.c_str(), SW_SHOWNORMAL);
    const BOOL started = app->InitInstance();
    Pump();
    return started;
  }
  // Dispatches the thread's messages and runs the idle updates.
  void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) continue;
      if (!app->PreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
    app->OnIdle(0);
  }
  CMainFrame* Frame() const { return app ? app->GetMainFrame() : nullptr; }

  // The open documents' paths, in template order.
  std::vector<std::string> Documents() const {
    std::vector<std::string> paths;
    for (CDocTemplate* t : app->GetDocTemplates())
      for (POSITION pos = t->GetFirstDocPosition(); pos;) paths.push_back(t->GetNextDoc(pos)->GetPathName());
    return paths;
  }
  // The active child's document's path, "" for none.
  std::string ActivePath() const {
    CDocument* doc = Frame() ? Frame()->GetActiveDocument() : nullptr;
    return doc ? doc->GetPathName() : std::string();
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    CErrorBar& bar = Frame()->ErrorBar();
    for (int32_t i = 0; i < bar.GetMessageCount(); ++i) texts.push_back(bar.GetMessageText(i));
    return texts;
  }

  // A file of the test's folder with the bytes; its path in drive form.
  static std::string MakeFile(const std::string& name, const std::string& bytes) {
    const std::filesystem::path host = Folder() / name;
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << bytes;
    return platform::EnginePath(host.c_str());
  }
  static std::filesystem::path Folder() {
    return std::filesystem::path(testing::TempDir()) / "kemraedit" /
           testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  std::unique_ptr<CSrceditApp> app;

 private:
  uint32_t options_ = 0;
  std::vector<CSourceColour> colours_;
  BuilderHost* toolset_ = nullptr;
  // One toolset for every start of the test program.
  static INT32 SharedToolset(const BuilderHostParams* params, BuilderHost** out) {
    static BuilderHost* host = nullptr;
    static INT32 status = CreateBuilderHost(params, &host);
    // Another fixture's host, made and closed since, took the error
    // service's binding with it: each start binds the shared one again, as
    // the program's own start binds its only toolset.
    if (host) exBindInstance(host);
    *out = host;
    return status;
  }
};

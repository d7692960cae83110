// The control as a browser meets it: "AxKemra5.dll" registered by its own
// DllRegisterServer, created by class identifier through the registration
// on the browser host harness, its PARAMs from the page, activated in
// place, ticked by its frame pump under the fake clock, drawn, driven by
// Invoke, linked to a debugger, closed.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "ax/AxCoreWorld.h"
#include "ax/AxTestPage.h"
#include "platform/Paths.h"
#include "platform/win/Library.h"
#include "shell/DebugTarget.h"
#include "shell/ShellTestKit.h"
#include "shell/ax/AxKemraInterfaces.h"
#include "support/BrowserHost.h"
#include "support/LoopbackHttpServer.h"

namespace {

using namespace shelltest;

using axtest::ContentFile;

class AxHarness : public ShellWorld {
 protected:
  void SetUp() override {
    ShellWorld::SetUp();
    fs::create_directories(Shared() / "core");
    fs::copy_file(fs::path(KEMRA_AX_CORE_DIR) / "rudo224.dll", Shared() / "core" / "rudo224.dll");
    WriteFileBytes(User() / "shell.prf", {8, 0, 0, 0, 1, 0, 0, 0});
    log_ = root_ / "core.log";
    Remember("KEMRA_AX_CORE_LOG");
    setenv("KEMRA_AX_CORE_LOG", log_.c_str(), 1);
    server_ = std::make_unique<LoopbackHttpServer>(
        std::map<std::string, LoopbackHttpServer::Response>{
            {"/pages/main.kwc", LoopbackHttpServer::Response::Ok(ContentFile(224))},
            {"/pages/next.kwc", LoopbackHttpServer::Response::Ok(ContentFile(223))},
        },
        32, 60000);
    // The library registers itself.
    ASSERT_NO_FATAL_FAILURE(axtest::LoadRegisteredControl(&module_));
  }
  void TearDown() override {
    axtest::UnloadControl(module_);
    server_.reset();
    ShellWorld::TearDown();
  }
  BrowserPage Page(bool windowless) {
    BrowserPage page;
    page.classId = CLSID_AxKemra;
    page.eventInterface = DIID_IAxKemraEvent;
    page.pageUrl = server_->Url("/pages/index.html");
    page.params = {{"URL", "main.kwc"}, {"FrameRate", "20"}};
    page.windowless = windowless;
    page.left = 10, page.top = 20, page.width = 160, page.height = 120;
    return page;
  }
  std::vector<std::string> Log() {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  int Count(const std::string& prefix) {
    int n = 0;
    for (const std::string& l : Log()) n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  void ClearLog() { fs::remove(log_); }

  HMODULE module_ = 0;
  std::unique_ptr<LoopbackHttpServer> server_;
  fs::path log_;
};

}  // namespace

TEST_F(AxHarness, APagePlaysThroughTheControl) {
  BrowserHost host(Page(true));
  ASSERT_EQ(host.Create(), S_OK);
  EXPECT_EQ(Count("Start size 80"), 0) << "the PARAMs alone start nothing";
  ASSERT_EQ(host.Activate(), S_OK);
  EXPECT_TRUE(host.WindowlessActive());
  EXPECT_EQ(Count("Start size 80"), 1);
  ASSERT_EQ(host.EventTexts(), std::vector<std::string>{"Load Main"});
  const HostEvent& event = host.Events()[0];
  EXPECT_EQ(event.id, 1);
  EXPECT_EQ(event.flags, DISPATCH_METHOD);
  EXPECT_EQ(event.locale, 1024u);
  EXPECT_EQ(event.argumentCount, 1u);
  EXPECT_EQ(event.argumentType, VT_BSTR);
  EXPECT_FALSE(event.wantedResult);
  // A page command through Invoke reaches the core.
  EXPECT_EQ(host.Invoke(axDispDo, DISPATCH_METHOD, {platform::VariantAnsi("cmd=ShowPerf")}, nullptr), S_OK);
  EXPECT_EQ(Count("Do cmd=ShowPerf"), 1);
  // The pump ticks at 20 frames a second: each windowless tick hands the
  // clip rectangle and a 36-byte place block before the frame.
  ClearLog();
  host.AdvanceClock(500);
  const int idles = Count("Idle");
  EXPECT_GE(idles, 5);
  EXPECT_EQ(Count("SetRect "), idles);
  EXPECT_EQ(Count("SetWindow size 36"), idles);
  // Drawn on the screen by the core.
  ClearLog();
  EXPECT_EQ(host.DrawToScreen(), S_OK);
  EXPECT_EQ(Count("Paint size 32"), 1);
  // A new URL while playing: the core stops and the new content starts.
  ClearLog();
  EXPECT_EQ(host.PutProperty(axDispUrl, platform::VariantAnsi("next.kwc")), S_OK);
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "Stop");
  EXPECT_EQ(log[1], "Release 0");
  EXPECT_EQ(Count("Start content " + server_->Url("/pages/next.kwc")), 1);
  EXPECT_EQ(host.GetText(axDispVersion), "5.0.1.3749");
  host.Close();
  EXPECT_GE(Count("Stop"), 2);
}

TEST_F(AxHarness, AWindowedControlTakesItsMessages) {
  BrowserHost host(Page(false));
  ASSERT_EQ(host.Create(), S_OK);
  ASSERT_EQ(host.Activate(), S_OK);
  EXPECT_FALSE(host.WindowlessActive());
  ClearLog();
  bool handled = false;
  host.SendMessageToControl(0x100, 65, 0, &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(Count("WindowMessage size 28 0x100 65"), 1);
  host.AdvanceClock(200);
  EXPECT_GE(Count("Idle"), 2);
  EXPECT_EQ(Count("SetWindow"), 0) << "a windowed control's core draws into its own window";
  host.Close();
}

// The library unregisters its window classes as it unloads: a window of
// their names made afterwards (by the next copy of the library, or anyone)
// never calls into the code that went.
TEST_F(AxHarness, TheLibrarysWindowClassesGoWithIt) {
  for (int round = 0; round < 2; ++round) {
    {
      BrowserHost host(Page(false));
      ASSERT_EQ(host.Create(), S_OK);
      ASSERT_EQ(host.Activate(), S_OK) << "round " << round;
      EXPECT_FALSE(host.WindowlessActive());
      host.AdvanceClock(100);
      host.Close();
    }
    axtest::UnloadControl(module_);
    module_ = 0;
    for (const char* name : {"KemraMessage", "KemraAxWindow"}) {
      HWND window = CreateWindowExA(0, name, name, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
      if (window) DestroyWindow(window);
    }
    ASSERT_NO_FATAL_FAILURE(axtest::LoadRegisteredControl(&module_));
  }
}

TEST_F(AxHarness, TheDebuggersPage) {
  BrowserPage page = Page(true);
  page.external = BrowserPage::External::DebugControl;
  BrowserHost host(page);
  ASSERT_EQ(host.Create(), S_OK);
  ASSERT_EQ(host.Activate(), S_OK);
  FakeDebugControl* debug = host.DebugControl();
  ASSERT_NE(debug, nullptr);
  EXPECT_EQ(debug->connectVersions, std::vector<std::string>{"5.0.1.3749"});
  ASSERT_NE(debug->target, nullptr);
  const std::vector<std::string> lookups = host.ExternalCalls();
  ASSERT_FALSE(lookups.empty());
  EXPECT_EQ(lookups[0].rfind("GetDispID KemraDebugControl", 0), 0u) << lookups[0];
  EXPECT_EQ(Count("SetDebugControl 1"), 1);
  ClearLog();
  EXPECT_EQ(debug->SwitchSingleStep(1), S_OK);
  EXPECT_EQ(Count("SetSingleStep 1"), 1);
  host.Close();
  EXPECT_EQ(debug->disconnects, 1);
  EXPECT_EQ(debug->target, nullptr);
}

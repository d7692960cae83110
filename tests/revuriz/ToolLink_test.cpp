// The hand-over between tools: a tool's window found by its class or its
// "KemraType" property, typed messages served by the tool link's handlers
// with their replies taken back, kind 1 opening a path and raising the tool,
// a setting reaching 'OCtx', and replies that nobody waits for, or that come
// from a process the message did not go to, dropped.
//
// Across processes the peers are this test program again (ChildProcess) on
// a desktop of the test's own, each the tool application with its frame
// and a tool window ("ToolPeer" below); the test process is a tool too, its
// frame marked with the type 'bHom'.
#include "revuriz/ToolLink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "platform/win/Atoms.h"
#include "platform/win/Desktop.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/RevurizFixture.h"
#include "tests/revuriz/ToolMessageLog.h"
#include "tests/support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;

constexpr UINT32 kHomeType = FourCC("bHom");

// ---- What a tool of the tests does -----------------------------------------

// The tool process's state, for the handlers (plain functions).
struct LinkTool {
  spInstance* host = nullptr;
  osWinSvcFull* svc = nullptr;
  AuthApp* app = nullptr;
  HWND window = 0;  // the tool window found by class
  int echoes = 0;
  bool quit = false;
  std::string setting;  // the last 'OCtx' data
};
LinkTool gLinkTool;

// A reply text: a 'Str ' block of the pool holding exactly the bytes.
void* LinkReply(const std::string& text) {
  Pool* pool = gLinkTool.host->pool.get();
  auto* block = static_cast<CHAR*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(text.size()), kStrTag));
  if (block && !text.empty()) std::memcpy(block, text.data(), text.size());
  return block;
}

void* LinkEcho(UINT32, const void* data, UINT32 length) {
  return LinkReply("echo" + std::to_string(++gLinkTool.echoes) + ":" +
                   std::string(static_cast<const char*>(data), length));
}
void* LinkNull(UINT32, const void*, UINT32) { return nullptr; }
void* LinkEmpty(UINT32, const void*, UINT32) { return LinkReply(""); }
void* LinkQuit(UINT32, const void*, UINT32) {
  gLinkTool.quit = true;
  return nullptr;
}
// Whether the tool window is in front, and the documents opened so far.
void* LinkState(UINT32, const void*, UINT32) {
  std::string opened;
  for (const RecordedEvent& e : gLinkTool.app->events)
    if (e.type == frOPENDOCUMENT) opened += e.path + ";";
  return LinkReply("fg=" + std::to_string(GetForegroundWindow() == gLinkTool.window) + " open=" + opened);
}
void* LinkTakeSetting(UINT32, const void* data, UINT32 length) {
  gLinkTool.setting.assign(static_cast<const char*>(data), length);
  return nullptr;
}
void* LinkSetting(UINT32, const void*, UINT32) { return LinkReply(gLinkTool.setting); }
// Sends a reply of its own to the tool of type 'bHom', which waits for
// another process: a stray reply.
void* LinkStray(UINT32, const void*, UINT32) {
  if (HWND home = FindToolWindow(kHomeType)) {
    std::string text = "stray";
    COPYDATASTRUCT cds{kToolKindReply, static_cast<uint32_t>(text.size()), text.data()};
    SendMessageA(home, WM_COPYDATA, gLinkTool.svc->frameWindow, reinterpret_cast<LPARAM>(&cds));
  }
  return nullptr;
}
// Has the tool 'bTsB' send the stray reply while the sender waits for this one.
void* LinkRelay(UINT32, const void*, UINT32) {
  SendToTool(FourCC("bTsB"), FourCC("Stry"), nullptr, 0, FALSE);
  return nullptr;
}

// The tool window's procedure: its WM_COPYDATA is the frame's.
LRESULT LinkToolWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA)
    return osWinSvcOnCopyData(gLinkTool.svc, wParam, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeLinkToolWindow(const char* className) {
  WNDCLASSA c{};
  c.lpfnWndProc = LinkToolWindowProc;
  c.lpszClassName = className;
  RegisterClassA(&c);
  return CreateWindowExA(0, className, "Tool", WS_VISIBLE, 0, 0, 64, 48, 0, 0, 0, nullptr);
}

// The handlers a tool of the tests registers.
void RegisterLinkHandlers(ToolLink* link) {
  link->AddHandler(FourCC("Echo"), LinkEcho);
  link->AddHandler(FourCC("Null"), LinkNull);
  link->AddHandler(FourCC("Empt"), LinkEmpty);
  link->AddHandler(FourCC("Quit"), LinkQuit);
  link->AddHandler(FourCC("Stat"), LinkState);
  link->AddHandler(kToolKindSetting, LinkTakeSetting);
  link->AddHandler(FourCC("Set?"), LinkSetting);
  link->AddHandler(FourCC("Stry"), LinkStray);
  link->AddHandler(FourCC("Rlay"), LinkRelay);
}

class LinkToolTest : public RevurizFixture {
 protected:
  void SetUp() override {
    // A desktop of the test's own; a peer is on the one it is started on.
    if (!std::getenv("KEMRA_DESKTOP")) {
      static int serial = 0;
      desktop_ = "toollink-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
      ASSERT_TRUE(platform::SetDesktopName(desktop_.c_str()));
    }
    RevurizFixture::SetUp();
    gLinkTool = LinkTool{};
    gLinkTool.host = host;
    gLinkTool.svc = svc;
    gLinkTool.app = app;
    RegisterLinkHandlers(app->GetToolLink());
  }
  void TearDown() override {
    if (gLinkTool.window) DestroyWindow(gLinkTool.window);
    gLinkTool = LinkTool{};
    RevurizFixture::TearDown();
    if (desktop_.empty()) return;
    platform::SetDesktopName(nullptr);
    std::string folder;
    std::error_code ignored;
    if (platform::DesktopFolderOf(desktop_.c_str(), &folder)) fs::remove_all(folder, ignored);
  }
  // The reply text of a send, its block checked and freed; "<null>" for none.
  static std::string Ask(UINT32 type, const char* kind, const std::string& data = "") {
    UINT32 code;
    std::memcpy(&code, kind, 4);
    CHAR* reply = SendToTool(type, code, data.data(), static_cast<UINT32>(data.size()), TRUE);
    if (!reply) return "<null>";
    const mmBlockHeader* h = BlockHeader(reply);
    EXPECT_EQ(h->tag, kStrTag);
    std::string text(reply, h->size);
    PoolOf(reply)->vtbl->ReleaseBlock(PoolOf(reply), reply);
    return text;
  }
  std::string desktop_;
};

// ---- In one process ---------------------------------------------------------

TEST_F(LinkToolTest, HandlersAreOnePerKind) {
  ToolLink link;
  link.AddHandler(FourCC("Echo"), LinkNull);
  link.AddHandler(FourCC("Quit"), LinkQuit);
  link.AddHandler(FourCC("Echo"), LinkEcho);
  EXPECT_EQ(link.HandlerCount(), 2u);
  EXPECT_EQ(link.FindHandler(FourCC("Echo")), &LinkEcho);
  EXPECT_EQ(link.FindHandler(FourCC("Nope")), nullptr);
}

TEST_F(LinkToolTest, OwnToolIsFoundAndServed) {
  gLinkTool.window = MakeLinkToolWindow("bTsL");
  SetPropA(frame, kToolTypeProperty, FourCC("bPrL"));
  const platform::DesktopCounts before = platform::GetDesktopCounts();
  EXPECT_EQ(FindToolWindow(FourCC("bTsL")), gLinkTool.window);
  EXPECT_EQ(platform::GetDesktopCounts().enumerations, before.enumerations) << "found by class alone";
  EXPECT_EQ(FindToolWindow(FourCC("bPrL")), frame);
  EXPECT_EQ(platform::GetDesktopCounts().enumerations, before.enumerations + 1);
  EXPECT_EQ(FindToolWindow(FourCC("bNon")), 0u);
  EXPECT_EQ(FindToolWindow(0), 0u) << "no type: windows without the property do not match";

  struct Case {
    UINT32 type;
    const char* kind;
    std::string data;
    std::string reply;
  };
  const Case kCases[] = {
      {FourCC("bTsL"), "Echo", "a", "echo1:a"},
      {FourCC("bPrL"), "Echo", std::string("b\0c", 3), std::string("echo2:b\0c", 9)},
      {FourCC("bTsL"), "Null", "x", "<null>"},
      {FourCC("bTsL"), "Empt", "", ""},
      {FourCC("bTsL"), "Nope", "x", "<null>"},
      {FourCC("bNon"), "Echo", "x", "<null>"},
  };
  for (const Case& c : kCases) {
    const ToolReplyCounts counts = GetToolReplyCounts();
    EXPECT_EQ(Ask(c.type, c.kind, c.data), c.reply) << c.kind;
    EXPECT_EQ(GetToolReplyCounts().taken, counts.taken + (c.reply != "<null>")) << c.kind;
    EXPECT_EQ(GetToolReplyCounts().dropped, counts.dropped) << c.kind;
  }
  // A reply not wanted is still taken, and freed.
  const ToolReplyCounts counts = GetToolReplyCounts();
  EXPECT_EQ(SendToTool(FourCC("bTsL"), FourCC("Echo"), "z", 1, FALSE), nullptr);
  EXPECT_EQ(GetToolReplyCounts().taken, counts.taken + 1);
  EXPECT_EQ(gLinkTool.echoes, 3);
}

// A reply arriving when no SendToTool waits is dropped and answers nothing
// later.
TEST_F(LinkToolTest, ReplyNobodyWaitsForIsDropped) {
  gLinkTool.window = MakeLinkToolWindow("bTsL");
  const ToolReplyCounts counts = GetToolReplyCounts();
  COPYDATASTRUCT cds{FourCC("Echo"), 1, const_cast<char*>("q")};
  EXPECT_EQ(SendMessageA(gLinkTool.window, WM_COPYDATA, frame, reinterpret_cast<LPARAM>(&cds)), 1);
  EXPECT_EQ(GetToolReplyCounts().dropped, counts.dropped + 1);
  EXPECT_EQ(Ask(FourCC("bTsL"), "Null"), "<null>");
  EXPECT_EQ(GetToolReplyCounts().taken, counts.taken);
}

// Outside data is checked before use: a kind beyond 32 bits, a length
// without data.
TEST_F(LinkToolTest, MalformedMessagesAreIgnored) {
  RecordToolMessages(app->GetToolLink(), FourCC("Echo"));
  COPYDATASTRUCT wide{(uintptr_t{1} << 32) | FourCC("Echo"), 1, const_cast<char*>("q")};
  EXPECT_EQ(SendMessageA(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&wide)), 0);
  COPYDATASTRUCT missing{FourCC("Echo"), 5, nullptr};
  EXPECT_EQ(SendMessageA(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&missing)), 0);
  COPYDATASTRUCT missingLine{1, 5, nullptr};
  EXPECT_EQ(SendMessageA(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&missingLine)), 0);
  EXPECT_TRUE(ToolMessageLog().empty());
  COPYDATASTRUCT empty{FourCC("Echo"), 0, nullptr};
  EXPECT_EQ(SendMessageA(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty)), 1);
  EXPECT_EQ(ToolMessageLog().size(), 1u);
  EXPECT_EQ(SendToTool(FourCC("bHom"), FourCC("Echo"), nullptr, 3, TRUE), nullptr);
}

// The tool's own application is of the AuthApp class too: settings and
// typed messages reach its tool link, and its replies are taken.
using ToolLinkOfTheTool = BuilderAppFixture;

TEST_F(ToolLinkOfTheTool, MessagesReachItsLink) {
  RecordToolMessages(app->GetToolLink(), kToolKindSetting);
  const HWND frame = svc->frameWindow;
  const std::string line = "a=b";
  COPYDATASTRUCT setting{kToolKindCommandLine, 4, const_cast<char*>(line.c_str())};
  EXPECT_EQ(SendMessageA(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&setting)), 1);
  ASSERT_EQ(ToolMessageLog().size(), 1u);
  EXPECT_EQ(ToolMessageLog()[0].data, std::string("a\0b", 4));

  gLinkTool = LinkTool{};
  gLinkTool.host = host;
  gLinkTool.svc = svc;
  app->GetToolLink()->AddHandler(FourCC("Echo"), LinkEcho);
  SetPropA(frame, kToolTypeProperty, FourCC("bPrT"));
  CHAR* reply = SendToTool(FourCC("bPrT"), FourCC("Echo"), "t", 1, TRUE);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(std::string(reply, BlockHeader(reply)->size), "echo1:t");
  PoolOf(reply)->vtbl->ReleaseBlock(PoolOf(reply), reply);
  gLinkTool = LinkTool{};
}

// ---- Across processes -------------------------------------------------------

// A peer tool: the tool window of class TOOLLINK_CLASS, the frame marked
// with TOOLLINK_TYPE (when given), serving until told to quit (at most 30 s).
TEST_F(LinkToolTest, DISABLED_ToolPeer) {
  const char* className = std::getenv("TOOLLINK_CLASS");
  const char* type = std::getenv("TOOLLINK_TYPE");
  ASSERT_TRUE(className && std::strlen(className) == 4);
  gLinkTool.window = MakeLinkToolWindow(className);
  ASSERT_NE(gLinkTool.window, 0u);
  if (type && std::strlen(type) == 4) {
    UINT32 code;
    std::memcpy(&code, type, 4);
    SetPropA(frame, kToolTypeProperty, code);
  }
  ASSERT_TRUE(platform::PublishDesktopWindows());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!gLinkTool.quit && std::chrono::steady_clock::now() < until) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(gLinkTool.quit);
}

class ToolHandOver : public LinkToolTest {
 protected:
  void SetUp() override {
    LinkToolTest::SetUp();
    SetPropA(frame, kToolTypeProperty, kHomeType);
    ASSERT_TRUE(platform::PublishDesktopWindows());
  }
  ChildProcess StartPeer(const char* className, const char* type) {
    return ChildProcess(
        "LinkToolTest.DISABLED_ToolPeer",
        {{"KEMRA_DESKTOP", desktop_}, {"TOOLLINK_CLASS", className}, {"TOOLLINK_TYPE", type}});
  }
  // The peer's window of the class, waited for up to a minute: a peer is
  // a whole test program starting, which a loaded machine may take many
  // seconds to bring up.
  static HWND WaitForPeer(const char* className) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      HWND w = FindWindowA(className, nullptr);
      if (w && platform::IsRemoteWindow(w)) return w;
      if (std::chrono::steady_clock::now() > until) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
};

TEST_F(ToolHandOver, PeerIsFoundAndServed) {
  ChildProcess peer = StartPeer("bTsA", "bPrA");
  ASSERT_TRUE(peer.Started());
  const HWND tool = WaitForPeer("bTsA");
  ASSERT_NE(tool, 0u);

  // By class without enumerating; by property; none: null and nothing sent.
  platform::DesktopCounts before = platform::GetDesktopCounts();
  EXPECT_EQ(FindToolWindow(FourCC("bTsA")), tool);
  EXPECT_EQ(platform::GetDesktopCounts().enumerations, before.enumerations);
  const HWND peerFrame = FindToolWindow(FourCC("bPrA"));
  EXPECT_NE(peerFrame, 0u);
  EXPECT_NE(peerFrame, tool);
  EXPECT_EQ(platform::WindowProcess(peerFrame), platform::WindowProcess(tool));
  EXPECT_EQ(platform::GetDesktopCounts().enumerations, before.enumerations + 1);
  before = platform::GetDesktopCounts();
  EXPECT_EQ(SendToTool(FourCC("bNon"), FourCC("Echo"), "x", 1, TRUE), nullptr);
  EXPECT_EQ(platform::GetDesktopCounts().copyDataSent, before.copyDataSent) << "nothing sent";

  // Two typed messages: one reply each, in a 'Str ' block of exactly its bytes.
  for (const char* expected : {"echo1:one", "echo2:one"}) {
    const ToolReplyCounts counts = GetToolReplyCounts();
    EXPECT_EQ(Ask(FourCC("bTsA"), "Echo", "one"), expected);
    EXPECT_EQ(GetToolReplyCounts().taken, counts.taken + 1);
    EXPECT_EQ(GetToolReplyCounts().dropped, counts.dropped);
  }
  // No handler, or a handler answering null: null.
  EXPECT_EQ(Ask(FourCC("bTsA"), "Nope", "x"), "<null>");
  EXPECT_EQ(Ask(FourCC("bTsA"), "Null", "x"), "<null>");
  EXPECT_EQ(Ask(FourCC("bTsA"), "Empt"), "") << "an empty reply is a reply";

  // Kind 1 opens the path in the peer and raises its tool window; the
  // state asked through the frame's type comes back before that frame is
  // raised in turn.
  Ask(FourCC("bPrA"), "Stat");
  EXPECT_EQ(Ask(FourCC("bPrA"), "Stat"), "fg=0 open=");
  const std::string path = "Z:\\tmp\\handed over.ksc";
  const std::string quoted = "\"" + path + "\"";
  EXPECT_EQ(SendToTool(FourCC("bTsA"), kToolKindCommandLine, quoted.c_str(),
                       static_cast<UINT32>(quoted.size() + 1), FALSE),
            nullptr);
  EXPECT_EQ(Ask(FourCC("bPrA"), "Stat").substr(0, 4), "fg=1");
  // The opening is an event the peer's loop delivers after the message.
  std::string state;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (state.find(';') == std::string::npos && std::chrono::steady_clock::now() < until) {
    state = Ask(FourCC("bTsA"), "Stat");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(state.substr(state.find(' ')), " open=" + path + ";");

  // A "name=value" line reaches the peer's 'OCtx' handler as name, NUL, value.
  const std::string line = "name=value";
  SendToTool(FourCC("bTsA"), kToolKindCommandLine, line.c_str(), static_cast<UINT32>(line.size() + 1), FALSE);
  EXPECT_EQ(Ask(FourCC("bTsA"), "Set?"), std::string("name\0value", 11));

  EXPECT_EQ(Ask(FourCC("bTsA"), "Quit"), "<null>");
  EXPECT_EQ(peer.Wait(), 0);
}

// Replies are taken only from the process asked while a SendToTool waits.
TEST_F(ToolHandOver, StrayRepliesAreDropped) {
  ChildProcess peerA = StartPeer("bTsA", "");
  ChildProcess peerB = StartPeer("bTsB", "");
  ASSERT_TRUE(peerA.Started() && peerB.Started());
  const HWND toolA = WaitForPeer("bTsA");
  ASSERT_NE(toolA, 0u);
  ASSERT_NE(WaitForPeer("bTsB"), 0u);

  // A reply while nobody waits (a message sent past SendToTool): dropped,
  // and the next send, whose handler answers null, answers null.
  ToolReplyCounts counts = GetToolReplyCounts();
  COPYDATASTRUCT cds{FourCC("Echo"), 1, const_cast<char*>("q")};
  EXPECT_EQ(SendMessageA(toolA, WM_COPYDATA, frame, reinterpret_cast<LPARAM>(&cds)), 1);
  EXPECT_EQ(GetToolReplyCounts().dropped, counts.dropped + 1);
  EXPECT_EQ(Ask(FourCC("bTsA"), "Null"), "<null>");
  EXPECT_EQ(GetToolReplyCounts().taken, counts.taken);

  // While this process waits for A, B sends it a reply: dropped.
  counts = GetToolReplyCounts();
  EXPECT_EQ(Ask(FourCC("bTsA"), "Rlay"), "<null>");
  EXPECT_EQ(GetToolReplyCounts().dropped, counts.dropped + 1);
  EXPECT_EQ(GetToolReplyCounts().taken, counts.taken);
  // And A's own replies still come through.
  EXPECT_EQ(Ask(FourCC("bTsA"), "Echo", "z"), "echo2:z");

  EXPECT_EQ(Ask(FourCC("bTsA"), "Quit"), "<null>");
  EXPECT_EQ(Ask(FourCC("bTsB"), "Quit"), "<null>");
  EXPECT_EQ(peerA.Wait(), 0);
  EXPECT_EQ(peerB.Wait(), 0);
}

}  // namespace

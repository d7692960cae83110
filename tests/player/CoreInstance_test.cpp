// The core instance and player instance run inside the test program: block
// cases as one table, errors reported to the site, the context menu both
// ways, the per-thread current instance, stream words from the host, and
// the player's rules as tables (hardware, centring, application types,
// content kinds and refusals, the throttle, deferred loads).
#include "player/CoreInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "../package/KepTestKit.h"
#include "PlayerTestKit.h"
#include "core/files/Package.h"
#include "core/kernel/exSys.h"
#include "core/kernel/frEvent.h"
#include "core/net/InetStream.h"
#include "core/net/inet.h"
#include "core/render/cvRender.h"
#include "platform/Clock.h"
#include "platform/LowMemory.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Input.h"
#include "platform/win/Menus.h"
#include "platform/win/PopupMenus.h"
#include "platform/win/User.h"
#include "platform/win/WindowTree.h"
#include "player/PlayerDialogs.h"
#include "player/PlayerInstance.h"
#include "player/PlayerStreams.h"
#include "player/PlayerWindow.h"
#include "support/TestShellSite.h"

namespace {

// The trailing underscore keeps these apart from the Windows names WM_RBUTTONDOWN and
// WM_MOUSEMOVE, whose values they carry.
constexpr UINT32 WM_RBUTTONDOWN_ = 0x204;
constexpr UINT32 WM_MOUSEMOVE_ = 0x200;

// Gives each test a fresh core instance and a recording site, with the core created but not yet
// started. Tests that need the player's services call StartedWithoutContent first: that start
// fails with 11, yet leaves the engine built and one error event on the site. Tests that call a
// service or the player directly bind the player themselves, because such calls do not pass
// through a core method that would do it.
class CoreInstanceTest : public ::testing::Test {
 protected:
  // The module is attached before the first instance is created. A failed ASSERT here skips the
  // test body but not TearDown, which is why TearDown checks core_ for null.
  void SetUp() override {
    CoreModuleAttach(0);
    site_ = TestShellSite::Create();
    ASSERT_EQ(CoreCreateInstance(&core_), 0);
    ASSERT_NE(core_, nullptr);
  }
  // The core goes first because its player may still hold a counted reference to the site, which
  // has to be alive to be released. The binding is cleared next, so the following test does not
  // begin with this test's player as the current one.
  void TearDown() override {
    if (core_) core_->vtbl->Release(core_);
    CoreBindInstance(nullptr);
    TestShellSite::Destroy(site_);
  }

  // A start block of `size` bytes for a content file that is not there.
  CoreStartBlock Block(INT32 size) {
    CoreStartBlock b = site_->StartBlock(missing_);
    // Changes only the size word. The structure behind it is always the full 80 bytes, so a
    // smaller value tests how much Start reads, not how much memory there is.
    b.size = size;
    // A nonzero value, so that ContentFileOpensAndTheViewIsAttached can see Start clear it to 0.
    b.hardware = 2;
    return b;
  }
  // Starts on a missing content file: the engine exists afterwards.
  void StartedWithoutContent() {
    CoreStartBlock b = Block(80);
    // An ASSERT in a helper leaves only the helper, so a test continues after a failure here.
    ASSERT_EQ(core_->vtbl->Start(core_, &b), 11);
  }
  PlayerInstance* player() { return core_->player; }

  TestShellSite* site_ = nullptr;
  CoreInstance* core_ = nullptr;
  const char* missing_ = "/nonexistent/folder/main.kwc";
};

TEST_F(CoreInstanceTest, CreateAnswersVersionFiveAndUnknownOnly) {
  EXPECT_EQ(core_->refCount, 1);
  EXPECT_EQ(player()->coreObject.get(), core_);
  EXPECT_EQ(core_->vtbl->GetVersion(core_), 5);
  // Primed with a non-null value so that the null seen after the failed query proves the out
  // pointer was written.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(core_->vtbl->QueryInterface(core_, &IID_IShellSite, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(core_->vtbl->QueryInterface(core_, &IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, core_);
  // Pairs with the successful QueryInterface. An answer of 1 shows that the query had added a
  // reference and that the creator's own is still held.
  EXPECT_EQ(core_->vtbl->Release(core_), 1u);
  StartedWithoutContent();
  EXPECT_EQ(core_->vtbl->GetVersion(core_), 5);
}

// Each block states its own size, and each entry has a smallest size it accepts. The cases sit one
// byte below a limit and then at or above it, with the words primed so that "left alone" and
// "written" look different.
TEST_F(CoreInstanceTest, BlockCases) {
  // Start blocks: below 68 refused before anything; 68 and 76 never read the
  // content data words (a word that names nothing is left alone); a missing
  // file is 11 with its name.
  {
    CoreStartBlock b = Block(67);
    EXPECT_EQ(core_->vtbl->Start(core_, &b), 21);
    EXPECT_EQ(core_->site.get(), nullptr);
    // The one reference is the test's own, so the refused start neither stored nor counted the
    // site.
    EXPECT_EQ(site_->refCount, 1);
    EXPECT_EQ(player()->numServices, 0);
  }
  // By the offsets in the layout test, contentData starts at 72 and contentLength at 76. A 68-byte
  // block therefore ends before both, and a 76-byte block ends just before the length. The address
  // 0x10 would fault if it were read.
  for (INT32 size : {68, 76}) {
    CoreStartBlock b = Block(size);
    b.contentData = reinterpret_cast<const void*>(uintptr_t{0x10});
    b.contentLength = 1000;
    EXPECT_EQ(core_->vtbl->Start(core_, &b), 11) << size;
  }
  // Two events for the sizes 68 and 76. The 67-byte block added none, as it was refused before its
  // site was taken.
  ASSERT_EQ(site_->events.size(), 2u);
  EXPECT_EQ(site_->events[0], std::string("Error 11 ") + missing_);
  // 80 bytes with the content in memory (the plug-in's way): corrupt bytes
  // are 11 too.
  {
    static const UINT8 junk[64] = {'n', 'o', 't', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'};
    CoreStartBlock b = Block(80);
    // With no file name the content can come only from the memory words, which an 80-byte block is
    // long enough to include.
    b.contentFile = nullptr;
    b.contentData = site_->Bytes(junk, sizeof junk);
    b.contentLength = sizeof junk;
    EXPECT_EQ(core_->vtbl->Start(core_, &b), 11);
  }
  // Stream data: below 48 nothing at all; 48 marks finished; a word that
  // names no stream of this instance does nothing and answers -1.
  {
    StreamDataBlock s{};
    s.size = 47;
    // Neither 0 nor 1, so that a write of either value to a block that is too short would show.
    s.finished = 7;
    EXPECT_EQ(core_->vtbl->StreamData(core_, &s), -1);
    EXPECT_EQ(s.finished, 7);
    s.size = 48;
    // A stream word of 0 answers 0, while a nonzero word that matches no stream answers -1 below.
    // Both set finished to 1.
    EXPECT_EQ(core_->vtbl->StreamData(core_, &s), 0);
    EXPECT_EQ(s.finished, 1);
    s.finished = 0;
    s.stream = 0x1000;
    EXPECT_EQ(core_->vtbl->StreamData(core_, &s), -1);
    EXPECT_EQ(s.finished, 1);
  }
  // Input below 36 bytes: 4. A frame lock below 24: 0; without a view: 0.
  {
    frEvent e{};
    e.size = 35;
    EXPECT_EQ(core_->vtbl->InputEvent(core_, &e), 4);
    FrameLockBlock f{};
    f.size = 23;
    EXPECT_EQ(core_->vtbl->LockFrame(core_, &f), 0);
    // The size is now acceptable, so the second 0 comes from the missing view: the content never
    // opened.
    f.size = 28;
    EXPECT_EQ(core_->vtbl->LockFrame(core_, &f), 0);
    EXPECT_EQ(f.pixels.get(), nullptr);
  }
}

TEST_F(CoreInstanceTest, PageHooksReachTheSite) {
  StartedWithoutContent();
  // The calls below go straight to the net service, so the test binds the player that a core
  // method would otherwise have bound.
  CoreBindInstance(player());
  inet* net = player()->GetInet();
  ASSERT_NE(net, nullptr);
  net->Ops()->FireEvent(net, site_->Text("Load Main"));
  net->Ops()->Navigate(net, site_->Text("http://example.test/next.html"), nullptr);
  net->Ops()->Navigate(net, site_->Text("http://example.test/new.html"), site_->Text("_new"));
  net->Ops()->SetStatusText(net, site_->Text("Loading"));
  // back() is used because the failed start already put an error event on the list.
  EXPECT_EQ(site_->events.back(), "Load Main");
  // A null target reaches the site as _self, while a given target passes through unchanged.
  EXPECT_EQ(site_->navigations, (std::vector<std::string>{"http://example.test/next.html|_self",
                                                          "http://example.test/new.html|_new"}));
  EXPECT_EQ(site_->status, std::vector<std::string>{"Loading"});
}

// One failed start is reported twice: to the error sink as number and text, and to the page as an
// event with "Error " in front. The sink is switched on before the start so that it sees that
// first error.
TEST_F(CoreInstanceTest, ReportedErrorsReachTheSinkAndThePage) {
  site_->answerErrorSink = true;
  StartedWithoutContent();
  ASSERT_EQ(site_->errors.size(), 1u);
  EXPECT_EQ(site_->errors[0], std::string("11 ") + missing_);
  ASSERT_EQ(site_->events.size(), 1u);
  // A message at its 255-character limit is cut to fit the 256-byte report.
  std::string longText(255, 'x');
  CoreBindInstance(player());
  PlayerInstance::ReportError(player(), 12345, longText.c_str());
  ASSERT_EQ(site_->events.size(), 2u);
  // The prefix "Error 12345 " takes 12 characters, which leaves 243 of the 255 x's. With the
  // terminating zero the report fills its 256 bytes exactly.
  EXPECT_EQ(site_->events[1].size(), 255u);
  EXPECT_EQ(site_->events[1].substr(0, 12), "Error 12345 ");
  EXPECT_EQ(site_->refCount, 2) << "the player keeps one counted reference; the sink's were given back";
}

// Follows one right click along two routes, chosen by whether the site offers a menu, and then a
// modified click through InputEvent. The message packs the point as (20 << 16) | 10, with y in the
// high half and x in the low. Its handled and result words start at 9, so values still at 9
// afterwards show that the window service was not involved.
TEST_F(CoreInstanceTest, ContextMenuThroughTheHostOrItsOwnPopup) {
  StartedWithoutContent();
  // With IHostMenu: the host's menu gets the three items.
  site_->answerMenu = true;
  WindowMessageBlock m{28, 9, 0, WM_RBUTTONDOWN_, 0, (20u << 16) | 10u, 9};
  EXPECT_EQ(core_->vtbl->WindowMessage(core_, &m), 0);
  EXPECT_EQ(m.handled, 9) << "the right button never reaches the window service";
  EXPECT_EQ(m.result, 9);
  const std::vector<std::string> expected = {"Begin", "Item 1 Settings...", "Item 2 Credits...",
                                             "Item 3 About Kemra Player...", "Show"};
  EXPECT_EQ(site_->menu, expected);
  // Without it: the own popup at the point; Escape clears menu-open.
  site_->answerMenu = false;
  // A baseline, because the fixture does not reset the count. The checks below look only at the
  // difference.
  uint32_t tracks = platform::PopupMenuTracks();
  // Queued before the message is sent, since the popup opens and is answered inside the
  // WindowMessage call. 0 means that no item was chosen.
  platform::QueuePopupMenuAnswer(0);
  EXPECT_EQ(core_->vtbl->WindowMessage(core_, &m), 0);
  ASSERT_EQ(platform::PopupMenuTracks(), tracks + 1);
  platform::PopupMenuShown shown = platform::LastPopupMenu();
  EXPECT_EQ(shown.x, 10);
  EXPECT_EQ(shown.y, 20);
  EXPECT_EQ(shown.items, (std::vector<std::string>{"Settings...", "Credits...", "About Kemra Player..."}));
  EXPECT_EQ(player()->menuOpen, 0);
  // A command-modified click opens it; only one of the two bits goes to the view.
  frEvent e{};
  e.size = 36;
  e.type = 5;
  // Two bits, 0x40000000 and 0x8. Together they open the menu; the later case sends 0x8 alone and
  // the track count stays where it was.
  e.modifiers = 0x40000008;
  e.mouseX = 3;
  e.mouseY = 4;
  // Empties the record so that the count of one below belongs to this choice.
  platform::ClearDialogs();
  // 2 is the command of the second item, Credits.
  platform::QueuePopupMenuAnswer(2);
  EXPECT_EQ(core_->vtbl->InputEvent(core_, &e), 0);
  EXPECT_EQ(platform::PopupMenuTracks(), tracks + 2);
  ASSERT_EQ(platform::DialogsShown().size(), 1u) << "Credits... opens its dialog";
  EXPECT_EQ(platform::DialogsShown()[0].templateId, kPlayerCreditsDialog);
  EXPECT_EQ(player()->menuOpen, 0) << "the chosen dialog ended";
  e.modifiers = 0x8;
  EXPECT_EQ(core_->vtbl->InputEvent(core_, &e), 0);
  EXPECT_EQ(platform::PopupMenuTracks(), tracks + 2);
  // Other messages go to the window service, which makes a rollover of a
  // mouse move and leaves the message result 0.
  WindowMessageBlock move{28, 9, 0, WM_MOUSEMOVE_, 0, 0, 9};
  EXPECT_EQ(core_->vtbl->WindowMessage(core_, &move), 0);
  EXPECT_EQ(move.handled, 1);
  EXPECT_EQ(move.result, 0);
  // Menu command 0 does nothing; any other unknown item clears menu-open.
  player()->menuOpen = 1;
  // menuOpen is set by hand here. Command 0 leaves it at 1, while 9, which is none of the three
  // items, still resets it to 0.
  core_->vtbl->MenuCommand(core_, 0);
  EXPECT_EQ(player()->menuOpen, 1);
  core_->vtbl->MenuCommand(core_, 9);
  EXPECT_EQ(player()->menuOpen, 0);
}

// Runs the popup with injected keys instead of a queued answer. The callback runs while the menu
// is up, takes a picture of it and then presses Escape, which ends the menu so that WindowMessage
// can return. It has to be registered before the message is sent.
TEST_F(CoreInstanceTest, TheOwnPopupShowsItsItemsAtThePointAndEscapeClearsMenuOpen) {
  StartedWithoutContent();
  site_->answerMenu = false;
  platform::MenuShown shown;
  bool open = false;
  platform::WhilePopupMenuOpen([&] {
    open = platform::OpenMenuShown(&shown);
    platform::InjectKey(VK_ESCAPE, true);
    platform::InjectKey(VK_ESCAPE, false);
  });
  WindowMessageBlock m{28, 9, 0, WM_RBUTTONDOWN_, 0, (20u << 16) | 10u, 9};
  EXPECT_EQ(core_->vtbl->WindowMessage(core_, &m), 0);
  // Shows that the callback ran and found a menu; otherwise the picture examined below would be
  // empty.
  ASSERT_TRUE(open);
  ASSERT_EQ(shown.items.size(), 3u);
  const char* texts[] = {"Settings...", "Credits...", "About Kemra Player..."};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(shown.items[i].text, texts[i]);
    // Commands count from 1, so 0 stays free to mean that nothing was chosen. These are the same
    // numbers the host's menu receives.
    EXPECT_EQ(shown.items[i].data, i + 1) << "each item keeps its command";
    EXPECT_TRUE(shown.items[i].enabled);
  }
  EXPECT_EQ(shown.highlighted, -1) << "nothing preselected";
  EXPECT_EQ(player()->menuOpen, 0);
  EXPECT_FALSE(platform::OpenMenuShown(nullptr));
}

// Two instances share one thread, so the current player, and exGetSys with it, must follow
// whichever instance was entered last. Alternating Idle calls show the switch in both directions.
// A method that did not rebind would work with the other instance's services.
TEST_F(CoreInstanceTest, EveryEntryRebindsItsInstance) {
  CoreInstance* other = nullptr;
  ASSERT_EQ(CoreCreateInstance(&other), 0);
  StartedWithoutContent();
  CoreStartBlock b = Block(80);
  EXPECT_EQ(other->vtbl->Start(other, &b), 11);
  EXPECT_EQ(CurrentPlayerInstance(), other->player.get());
  EXPECT_EQ(core_->vtbl->Idle(core_), 0);
  EXPECT_EQ(CurrentPlayerInstance(), player());
  EXPECT_EQ(exGetSys(), player()->GetExSys());
  EXPECT_EQ(other->vtbl->Idle(other), 0);
  EXPECT_EQ(CurrentPlayerInstance(), other->player.get());
  EXPECT_EQ(exGetSys(), other->player->GetExSys());
  // A stream object of the other instance is no stream of this one.
  CoreBindInstance(other->player);
  spClass* cls = InetStreamClass();
  auto* stream = static_cast<InetStream*>(cls->vtbl->New(cls, other->player->pool));
  ASSERT_NE(stream, nullptr);
  StreamDataBlock s{};
  s.size = 48;
  s.stream = LowWord(stream);
  s.failed = 1;
  EXPECT_EQ(core_->vtbl->StreamData(core_, &s), -1);
  // The refused block did not take the stream's reference, so the test still has to release it.
  stream->vtbl->Release(stream);
  EXPECT_EQ(other->vtbl->Release(other), 0u);
  // The slot becomes null and does not fall back to core_'s player, although that one is still
  // alive. The next core method has to bind again.
  EXPECT_EQ(CurrentPlayerInstance(), nullptr) << "the last release clears the slot";
}

// Replaces the function that feeds a stream. Its state is static because the hook is a plain
// function pointer with no place for a context, so a test must reset calls and answer before use.
struct FeedLog {
  static inline int calls = 0;
  static inline IShellStream* reader = nullptr;
  static inline BOOL answer = TRUE;
  static BOOL Feed(InetStream*, INT32, IShellStream* r, BOOL, BOOL) {
    ++calls;
    reader = r;
    return answer;
  }
};

// Follows a block from StreamData to the feed, which is called at once, and to the start request
// that waits for Idle. The count of feed calls tells the routes apart: one for each block, one for
// the request still queued, and one for the failing block at the end.
TEST_F(CoreInstanceTest, StreamDataFeedsOwnStreamsAndQueuesStartRequests) {
  StartedWithoutContent();
  CoreBindInstance(player());
  // The replaced feed is kept and put back at the end; otherwise later tests would run with this
  // one.
  PlayerStreamFeed old = SetPlayerStreamFeed(&FeedLog::Feed);
  FeedLog::calls = 0;
  FeedLog::answer = TRUE;
  spClass* cls = InetStreamClass();
  auto* stream = static_cast<InetStream*>(cls->vtbl->New(cls, player()->pool));
  stream->pull = TRUE;
  stream->stalled = TRUE;
  TestShellStream* reader = TestShellStream::Create({1, 2, 3});
  StreamDataBlock b{};
  b.size = 48;
  b.stream = LowWord(stream);
  b.reader = reader;
  b.length = 3;
  b.first = 1;
  b.totalLength = 99;
  b.bufferTime = 250;
  b.url = site_->Text("http://example.test/page/a.kws");
  EXPECT_EQ(core_->vtbl->StreamData(core_, &b), 0);
  EXPECT_EQ(FeedLog::calls, 1);
  EXPECT_EQ(FeedLog::reader, reader);
  // A block that was fed keeps finished at 0, in contrast to the 1 written when the word names no
  // stream.
  EXPECT_EQ(b.finished, 0);
  EXPECT_EQ(stream->totalLength, 99);
  EXPECT_EQ(stream->prebufferTime, 250);
  EXPECT_EQ(reader->copies, 1) << "the start request keeps a copy of the reader";
  // A second block before the tick supersedes the request that has not run.
  b.first = 0;
  EXPECT_EQ(core_->vtbl->StreamData(core_, &b), 0);
  EXPECT_EQ(reader->copies, 2);
  // Two direct feeds plus one queued request make 3. Had the second block added a request instead
  // of replacing the first, the count would be 4.
  EXPECT_EQ(core_->vtbl->Idle(core_), 0);
  EXPECT_EQ(FeedLog::calls, 3) << "two blocks, then the one request that is left";
  // A failing feed drops the host's reference: the word names nothing after.
  EXPECT_EQ(core_->vtbl->Stop(core_), 0);
  FeedLog::answer = FALSE;
  EXPECT_EQ(core_->vtbl->StreamData(core_, &b), -1);
  // The lookup uses only the word kept in the block. The stream pointer must not be touched any
  // more, since the reference it stood for is gone, and that is why this test never releases the
  // stream.
  EXPECT_EQ(PlayerFindStream(player(), b.stream), nullptr);
  EXPECT_EQ(core_->vtbl->StreamData(core_, &b), -1);
  // Only the first failing block reached the feed, 3 + 1. The second found no stream and stopped
  // before it.
  EXPECT_EQ(FeedLog::calls, 4);
  SetPlayerStreamFeed(old);
  reader->vtbl->Release(reader);
}

struct HookLog {
  static inline int calls = 0;
  static inline UINT32 data = 0;
  static void Hook(INT32, frEvent*, UINT32 d) {
    ++calls;
    data = d;
  }
};

// The hook is registered first, because SetEventHook takes the registry's word for a function and
// not its address. The 77 comes back as the hook's last argument. With menuOpen set the event
// still answers 0 but skips the hook, so the call count stays at 1.
TEST_F(CoreInstanceTest, InputGoesToTheHookUnlessAMenuIsOpen) {
  StartedWithoutContent();
  HookLog::calls = 0;
  player()->Ops()->SetEventHook(player(), spCallbackRegistry::Register(&HookLog::Hook), 77);
  frEvent e{};
  e.size = 36;
  e.type = 1;
  EXPECT_EQ(core_->vtbl->InputEvent(core_, &e), 0);
  EXPECT_EQ(HookLog::calls, 1);
  EXPECT_EQ(HookLog::data, 77u);
  player()->menuOpen = 1;
  EXPECT_EQ(core_->vtbl->InputEvent(core_, &e), 0);
  EXPECT_EQ(HookLog::calls, 1);
  player()->menuOpen = 0;
  player()->Ops()->SetEventHook(player(), 0, 0);
}

LRESULT PlainProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

// Builds a chain of three windows and starts on the innermost one. The service must climb past the
// middle window to the top, and a climb of one level would give the wrong frame.
TEST_F(CoreInstanceTest, TheWindowServiceTakesTheHostWindowsTopLevelAncestor) {
  WNDCLASSA c{};
  c.lpfnWndProc = PlainProc;
  c.lpszClassName = "CoreHostWindow";
  ASSERT_NE(RegisterClassA(&c), 0);
  HWND top = CreateWindowExA(0, "CoreHostWindow", "page", 0, 0, 0, 400, 300, 0, 0, 0, nullptr);
  HWND middle = CreateWindowExA(0, "CoreHostWindow", "frame", 0, 0, 0, 400, 300, top, 0, 0, nullptr);
  HWND child = CreateWindowExA(0, "CoreHostWindow", "plugin", 0, 0, 0, 320, 240, middle, 0, 0, nullptr);
  CoreStartBlock b = Block(80);
  b.window = child;
  EXPECT_EQ(core_->vtbl->Start(core_, &b), 11);
  auto* win = static_cast<PlayerWinSvc*>(player()->GetOsWin());
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->frameWindow, top);
  EXPECT_EQ(win->moduleInstance, CoreModuleHandle());
  // After the size, an unused 0 and the window come the point {5, 6} and then the rectangle {1, 2,
  // 3, 4}. The checks read the last word of each, point[1] as 6 and rect[3] as 4.
  WindowPlaceBlock place{36, 0, child, 5, 6, 1, 2, 3, 4};
  core_->vtbl->SetWindow(core_, &place);
  EXPECT_EQ(win->window, child);
  EXPECT_EQ(win->point[1], 6);
  EXPECT_EQ(win->rect[3], 4);
  // Inner windows go before their parents, and the class goes last, since Windows does not
  // unregister a class while windows of it exist.
  DestroyWindow(child);
  DestroyWindow(middle);
  DestroyWindow(top);
  UnregisterClassA("CoreHostWindow", 0);
}

// Covers starting while already started, starting after a Stop, and a final release with no Stop
// before it. The service count is compared with itself and not with a fixed number, so adding a
// service does not break the test.
TEST_F(CoreInstanceTest, StartAgainAndReleaseWithoutStop) {
  StartedWithoutContent();
  INT32 services = player()->numServices;
  StartedWithoutContent();
  EXPECT_EQ(player()->numServices, services) << "the engine is made once";
  EXPECT_EQ(core_->vtbl->Stop(core_), 0);
  StartedWithoutContent();
  EXPECT_EQ(core_->vtbl->Release(core_), 0u);
  // The last reference is gone, and null keeps TearDown from releasing the instance a second time.
  core_ = nullptr;
  EXPECT_EQ(site_->refCount, 1) << "the player gave its site back";
}

// Uses a real package file without a master record, so Start gets far enough to make the view and
// fails only when the view opens the content. Stop must then remove that view even though the
// start had failed.
TEST_F(CoreInstanceTest, ContentFileOpensAndTheViewIsAttached) {
  pkgtest::TempDir dir;
  const std::string file = playertest::WriteEmptyPackage(dir, /*master=*/false);
  CoreStartBlock b = Block(80);
  b.contentFile = site_->Text(file.c_str());
  b.command = site_->Text("Play");
  INT32 code = core_->vtbl->Start(core_, &b);
  EXPECT_EQ(b.hardware, 0) << "no window: the host's hardware word is cleared";
  // The view is made, but the package carries no master record (its pool
  // has no fifth root): the player view does not open it, 11 with the name.
  ASSERT_NE(player()->GetView(), nullptr);
  EXPECT_EQ(player()->GetView()->openFile.get(), nullptr);
  EXPECT_EQ(code, exErrOpenFailed);
  ASSERT_FALSE(site_->events.empty());
  EXPECT_EQ(site_->events.back(), "Error 11 " + file);
  EXPECT_EQ(core_->vtbl->Stop(core_), 0);
  EXPECT_EQ(player()->GetView(), nullptr);
}

// Tries the security settings against the content's host. Setting 1 compares hosts only: /form and
// /content/main.kwc differ in path but share example.test, so that post goes on. Whether a post
// went on is read from the document, where the request appears as a package named "form", the last
// part of the URL without its query.
TEST_F(CoreInstanceTest, PostsGoOnlyToTheContentsSiteAndAsTheSecuritySettingSays) {
  pkgtest::TempDir dir;
  const std::string file = playertest::WriteEmptyPackage(dir);
  StartedWithoutContent();
  playertest::ViewOverPackage view(player(), file, "http://example.test/content/main.kwc");
  const CHAR* other = site_->Text("http://elsewhere.test/form");
  const CHAR* same = site_->Text("http://example.test/form?x=1");
  const CHAR* body = site_->Text("a=1");
  CoreBindInstance(player());
  const struct {
    INT32 security;
    const CHAR* url;
    bool goesOn;
  } kCases[] = {
      {1, other, false},  // another host: none, without a prompt
      {2, same, false},   // never
      {0, same, false},   // the permission dialog answers No for now
      {1, same, true},    // the content's own site: the request goes out
  };
  // A request that goes on names a package of the document after the URL
  // (its load itself waits for the URL service's player requests).
  Document* doc = view.file->document;
  // The rows share one document, so the row that goes on stands last. A package it leaves behind
  // would otherwise be found by a later row that expects none.
  for (const auto& c : kCases) {
    player()->settings->Security = c.security;
    player()->Ops()->PostUrl(player(), c.url, body, nullptr, 0, 0);
    EXPECT_EQ(doc->Ops()->FindPackageName(doc, "form") != nullptr, c.goesOn) << c.security << " " << c.url;
  }
  EXPECT_TRUE(site_->calls.end() ==
              std::find(site_->calls.begin(), site_->calls.end(), std::string("ShowMessage")));
}

// Checks that the extension decides the package flags, in either letter case, and that the file
// name without its extension becomes the package name. The content's address supplies the base for
// the relative URLs.
TEST_F(CoreInstanceTest, ContentUrlsBecomePackagesByKind) {
  pkgtest::TempDir dir;
  const std::string file = playertest::WriteEmptyPackage(dir);
  StartedWithoutContent();
  playertest::ViewOverPackage view(player(), file, "http://example.test/content/main.kwc");
  Document* doc = view.file->document;
  const struct {
    const char* url;
    const char* name;  // the package the request names, or null when refused
    UINT32 flags;      // pkgfStream, pkgfComponent
  } kCases[] = {
      {"scene.kwc", "scene", 0},
      {"music.MP3", "music", pkgfStream},
      {"movie.kws", "movie", pkgfStream},
      {"part.kwn", "part", pkgfComponent},
      {"picture.jpg", "picture", 0},
      {"query.kwc?x=1", nullptr, 0},
      {"file:///home/user/disk.kwc", nullptr, 0},
  };
  for (const auto& c : kCases) {
    CoreBindInstance(player());
    player()->Ops()->OpenUrl(player(), site_->Text(c.url), nullptr, 0, 0);
    // A refused row has no name to look up. The two names such rows could have left behind are
    // checked after the loop.
    if (!c.name) continue;
    Package* p = doc->Ops()->FindPackageName(doc, c.name);
    ASSERT_NE(p, nullptr) << c.url;
    EXPECT_EQ(p->pkgFlags & (pkgfStream | pkgfComponent), c.flags) << c.url;
  }
  EXPECT_EQ(doc->Ops()->FindPackageName(doc, "query"), nullptr);
  EXPECT_EQ(doc->Ops()->FindPackageName(doc, "disk"), nullptr);
}

// In these rows setting 1 gives hardware and setting 3 refuses it, whatever else is asked. Under
// setting 2 the request decides: 0 is no, 1 is yes, and 2 follows the header, so {2, 2, 0} gives 0
// and {2, 2, 1} gives 1.
TEST(PlayerRulesTest, HardwareDecision) {
  const struct {
    INT32 setting, request;
    UINT32 header;
    INT32 expected;
  } kCases[] = {
      // setting request header  hardware
      {1, 0, 0, 1}, {1, 1, 0, 1}, {1, 2, 0, 1}, {1, 2, 1, 1}, {2, 0, 1, 0}, {2, 1, 0, 1},
      {2, 2, 0, 0}, {2, 2, 1, 1}, {3, 0, 0, 0}, {3, 1, 0, 0}, {3, 2, 1, 0}, {0, 1, 0, 1},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(PlayerHardwareDecision(c.setting, c.request, c.header), c.expected)
        << c.setting << " " << c.request << " " << c.header;
}

// The origin is half the spare space, rounded down to a multiple of 8, and the size is then added
// unchanged. For 300 by 200 on a 400 by 300 screen, 50 becomes 48 and the far corner is 348, 248.
// For 310 by 210 on 300 by 200, -5 becomes -8 and the far corner is 302, 202.
TEST(PlayerRulesTest, DisplayCentring) {
  const struct {
    INT32 screen[4];
    INT32 width, height;
    INT32 expected[4];
  } kCases[] = {
      {{0, 0, 400, 300}, 300, 200, {48, 48, 348, 248}},
      {{0, 0, 300, 200}, 300, 200, {0, 0, 300, 200}},
      {{0, 0, 300, 200}, 310, 210, {-8, -8, 302, 202}},  // -5 truncates, then rounds down
  };
  for (const auto& c : kCases) {
    INT32 display[4];
    PlayerCentreDisplay(c.screen, c.width, c.height, display);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(display[i], c.expected[i]) << c.width << " " << i;
  }
}

TEST_F(CoreInstanceTest, AppTypeFollowsTheSiteKind) {
  const struct {
    INT32 kind;
    INT32 expected;
  } kCases[] = {{1, appAXPlayer3}, {2, appNSPlayer3}, {3, appQTPlayer4}, {4, appRealPlayer4}, {7, appPlayer}};
  EXPECT_EQ(player()->vtbl->GetAppType(player()), appPlayer) << "no site";
  // SetSite is enough here and no Start is needed. The loop changes the kind after the site is
  // set, so the answer has to be asked of the site each time and not remembered. Kind 7 gets the
  // same answer as no site.
  core_->vtbl->SetSite(core_, site_);
  for (const auto& c : kCases) {
    site_->kind = c.kind;
    EXPECT_EQ(player()->vtbl->GetAppType(player()), c.expected) << c.kind;
  }
}

// The two kinds with 0x10000000 set, .kws and .mp3, are those that open with pkgfStream in
// ContentUrlsBecomePackagesByKind, and kind 4 is the one with pkgfComponent. Unknown and empty
// extensions give 0. The second table takes page, URL, post data and flags together, because the
// same file URL can be allowed from a disk page and refused from a web page.
TEST(PlayerRulesTest, ContentKindsAndRefusals) {
  const struct {
    const char* extension;
    UINT32 kind;
  } kKinds[] = {{".kwc", 1}, {".KWS", 0x10000002}, {".kwn", 4}, {".Mp3", 0x10000003}, {".jpg", 0}, {"", 0}};
  for (const auto& k : kKinds) EXPECT_EQ(PlayerContentKind(k.extension), k.kind) << k.extension;

  const char* web = "http://example.test/page/";
  const char* disk = "file:///home/user/page/";
  static const char post[] = "a=1";
  const struct {
    const char* page;
    const char* url;
    const void* post;
    UINT32 flags;
    BOOL refused;
  } kCases[] = {
      {web, "scene.kwc?x=1", nullptr, 0, TRUE},  // a query without bit 15
      {web, "scene.kwc?x=1", nullptr, 0x8000, FALSE},
      {web, "scene.kwc", post, 0, TRUE},  // post data without bit 15
      {web, "scene.kwc", nullptr, 0, FALSE},
      {disk, "file:///home/user/pic.bmp", nullptr, 0, TRUE},   // not an extension the player opens
      {disk, "file:///home/user/PIC.JPG", nullptr, 0, FALSE},  // raw, the test ignores case
      {disk, "file:///home/user/a.kws#t=1", nullptr, 0, FALSE},
      {web, "file:///home/user/PIC.JPG", nullptr, 0, TRUE},  // a web page never reads the disk
      {nullptr, "file:///x/scene.kwc", nullptr, 0, TRUE},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(PlayerRefusesUrl(c.page, c.url, c.post, c.flags), c.refused)
        << c.url << " on " << (c.page ? c.page : "");
}

// The rate is 5600 a second, and two registered streams share it, so each may take 2800. Every
// request is for 100000, so the grants are bounded by the allowance and not by demand. Ten steps
// of 100 ms make one second, and the equal sums over three rounds show that the allowance renews
// without carrying anything over.
TEST_F(CoreInstanceTest, ThrottleSplitsTheBandwidthBetweenStreams) {
  StartedWithoutContent();
  platform::SetFakeClock(1000);
  CoreBindInstance(player());
  player()->throttle->rate = 56000 / 10;
  PlayerInstance::ThrottleAddStream(player());
  PlayerInstance::ThrottleAddStream(player());
  for (int second = 0; second < 3; ++second) {
    // Each stream asks for all it has at every tick, as the reader does.
    INT32 a = 0, b = 0;
    for (int step = 0; step < 10; ++step) {
      a += PlayerInstance::ThrottleGrant(player(), 100000);
      b += PlayerInstance::ThrottleGrant(player(), 100000);
      platform::AdvanceFakeClock(100);
    }
    EXPECT_EQ(a, 2800) << second;
    EXPECT_EQ(b, 2800) << second;
  }
  // One removal for each ThrottleAddStream, since the number of streams is what divides the rate.
  PlayerInstance::ThrottleRemoveStream(player());
  PlayerInstance::ThrottleRemoveStream(player());
  player()->throttle->rate = 0;
  EXPECT_EQ(PlayerInstance::ThrottleGrant(player(), 12345), 12345) << "no limit";
  // Returns to the real clock; a clock left frozen would affect later tests in the same program.
  platform::ClearFakeClock();
}

// Queues the same package twice before a tick. The second call adds no entry and does not change
// the first, so the value stays 3 and next is null. Idle then empties the list.
TEST_F(CoreInstanceTest, TwoQueuedReferencesLoadOnce) {
  StartedWithoutContent();
  CoreBindInstance(player());
  spClass* cls = PackageClass();
  auto* package = static_cast<Package*>(cls->vtbl->New(cls, player()->pool));
  ASSERT_NE(package, nullptr);
  PlayerInstance::QueueReferenceLoad(player(), package, 3);
  PlayerInstance::QueueReferenceLoad(player(), package, 4);
  ASSERT_NE(player()->pendingLoads.get(), nullptr);
  EXPECT_EQ(player()->pendingLoads->next.get(), nullptr);
  EXPECT_EQ(player()->pendingLoads->value, 3u);
  EXPECT_EQ(core_->vtbl->Idle(core_), 0);
  EXPECT_EQ(player()->pendingLoads.get(), nullptr);
  package->vtbl->Release(package);
}

}  // namespace

// The player's window service: forwarded messages as engine events (one
// table), key events to the window object under "WindowRef", the pump with
// an error kept for it, drawing from each source of a device context, the
// service's slots and the "WindowRef" atom shared by two instances.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PlayerTestKit.h"
#include "core/kernel/exSys.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/osWindow.h"
#include "core/render/GdiDrawDevice.h"
#include "platform/LowMemory.h"
#include "platform/win/Atoms.h"
#include "platform/win/ClipBoxes.h"
#include "platform/win/Gdi.h"
#include "platform/win/Input.h"
#include "platform/win/Palettes.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"
#include "player/PlayerWindow.h"
#include "support/TestShellSite.h"

namespace {

// One event as the hook saw it. The frEvent is copied by value, so a test can read it after the
// hook has returned.
struct Delivered {
  INT32 value;
  frEvent event;
};
// The record is one static vector for the whole program, so events of an earlier test or row stay
// in it until somebody clears it. SetUp does so, and the tests clear it again before a step whose
// events they count.
std::vector<Delivered>& Events() {
  static std::vector<Delivered> events;
  return events;
}
void RecordEvent(INT32 value, frEvent* event, UINT32) { Events().push_back({value, *event}); }

// Null except between the end of SetUp and the start of TearDown, so messages sent while the host
// windows are made or destroyed reach no player.
PlayerInstance* g_forwardTo = nullptr;
// Window procedure of the host class. It hands a message to the player as a plug-in host would,
// drops both the handled flag and the result, and answers 0.
LRESULT ForwardingProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  INT32 result = 0;
  if (g_forwardTo)
    PlayerHandleWindowMessage(g_forwardTo, window, message, static_cast<UINT32>(wParam),
                              static_cast<UINT32>(lParam), &result);
  return 0;
}

// Gives each test a started core instance whose events go to RecordEvent, and a child window
// inside a top-level one, both of a class that forwards to the player.
class PlayerWinSvcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoreModuleAttach(0);
    platform::InputReset();
    site_ = TestShellSite::Create();
    ASSERT_EQ(CoreCreateInstance(&core_), 0);
    CoreStartBlock b = site_->StartBlock("/nonexistent/folder/main.kwc");
    // The path names no real file; these tests need a started player, not a loaded one. The hook
    // below is set through p(), which needs core_ to exist.
    ASSERT_EQ(core_->vtbl->Start(core_, &b), 11);
    p()->Ops()->SetEventHook(p(), spCallbackRegistry::Register(&RecordEvent), 0);
    WNDCLASSA c{};
    c.lpfnWndProc = ForwardingProc;
    c.lpszClassName = "PlayerWinSvcHost";
    RegisterClassA(&c);
    top_ = CreateWindowExA(0, "PlayerWinSvcHost", "page", 0, 0, 0, 64, 48, 0, 0, 0, nullptr);
    window_ = CreateWindowExA(0, "PlayerWinSvcHost", "plugin", 0, 0, 0, 64, 48, top_, 0, 0, nullptr);
    // Forwarding is switched on after both windows exist, and the record is emptied last, so a
    // test starts with no events from the set-up.
    g_forwardTo = p();
    Events().clear();
  }
  // Forwarding stops before the windows go, so their closing messages cannot reach the player. The
  // class is unregistered after its windows are destroyed, and the bound instance is reset once
  // the core is released.
  void TearDown() override {
    g_forwardTo = nullptr;
    DestroyWindow(window_);
    DestroyWindow(top_);
    UnregisterClassA("PlayerWinSvcHost", 0);
    // TearDown also runs when an ASSERT in SetUp failed, in which case there may be no instance to
    // release.
    if (core_) core_->vtbl->Release(core_);
    CoreBindInstance(nullptr);
    TestShellSite::Destroy(site_);
    platform::InputReset();
  }
  PlayerInstance* p() { return core_->player; }
  PlayerWinSvc* svc() { return static_cast<PlayerWinSvc*>(p()->GetOsWin()); }
  const PlayerWinSvcMethods* ops() { return PlayerWinSvcOps(svc()); }
  // Calls the service's message slot directly, without the window procedure or the pump. The
  // fixture's instance is bound first because a test may have bound another one.
  BOOL Forward(HWND window, UINT32 message, UINT32 wParam, UINT32 lParam) {
    CoreBindInstance(p());
    // Starts at 7 so that a handler which leaves the result alone fails the check below, for
    // unhandled messages too.
    INT32 result = 7;
    const BOOL handled = ops()->HandleMessage(svc(), window, message, wParam, lParam, &result);
    EXPECT_EQ(result, 0) << "the message result is cleared and left 0";
    return handled;
  }
  // Runs the pump; the code and text of an error it raised.
  std::pair<INT32, std::string> RunPump() {
    CoreBindInstance(p());
    INT32 code = 0;
    // Filled in by the catch branch alone; the zeroes make the returned text empty when the pump
    // raises nothing.
    CHAR text[256] = {};
    exTRY {
      ops()->Run(svc());
      exPopTry(FALSE);
    }
    // The code and the text are fetched while the error is still current, before the frame is
    // popped. Both branches pop the frame themselves.
    exCATCH {
      code = exGetErrorCode();
      exGetErrorMessage(text, sizeof text);
      exPopTry(FALSE);
    }
    exEND
    return {code, text};
  }

  TestShellSite* site_ = nullptr;
  CoreInstance* core_ = nullptr;
  HWND top_ = 0;
  HWND window_ = 0;
};

// Sends one message per row and compares the single event it should give. No window object is
// attached to window_ here, so the target stays 0 for keys and menu commands as well.
TEST_F(PlayerWinSvcTest, MessagesBecomeEvents) {
  // As an INT32 type this is -1, which marks the rows where the message must be refused and no
  // event delivered.
  constexpr UINT32 kNone = 0xFFFFFFFF;  // no event
  // Alt has its own column because wParam of a mouse message carries shift and control flags but
  // none for Alt. A right button shows up as M_COMMAND, without M_LBUTTON. A letter's key-down
  // gives nothing, since its event comes with WM_CHAR, while its key-up gives the lower-case
  // character.
  const struct {
    const char* name;
    UINT32 message, wParam;
    INT32 x, y;
    bool alt;
    INT32 type;
    UINT32 value, modifiers;
  } kCases[] = {
      {"move with the left button", WM_MOUSEMOVE, MK_LBUTTON, 3, 4, false, frDRAG, 0, M_LBUTTON},
      {"move without", WM_MOUSEMOVE, 0, 3, 4, false, frROLLOVER, 0, 0},
      {"left click, shift", WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 10, 20, false, frCLICK, 0,
       M_SHIFT | M_LBUTTON},
      {"right click", WM_RBUTTONDOWN, MK_RBUTTON, 10, 20, false, frCLICK, 0, M_COMMAND},
      {"left up, control", WM_LBUTTONUP, MK_CONTROL, -5, -7, false, frUNCLICK, 0, M_CONTROL},
      {"right up", WM_RBUTTONUP, 0, 0, 0, false, frUNCLICK, 0, M_COMMAND},
      {"left double, alt", WM_LBUTTONDBLCLK, 0, 1, 2, true, frDOUBLE, 0, M_OPTION},
      {"right double", WM_RBUTTONDBLCLK, 0, 1, 2, false, frDOUBLE, 0, M_COMMAND},
      {"arrow down", WM_KEYDOWN, VK_LEFT, 0, 0, false, frKEY, K_LEFT, 0},
      {"return down (sys)", WM_SYSKEYDOWN, VK_RETURN, 0, 0, false, frKEY, K_RETURN, 0},
      {"letter down", WM_KEYDOWN, 'A', 0, 0, false, static_cast<INT32>(kNone), 0, 0},
      {"letter up", WM_KEYUP, 'A', 0, 0, false, frKEYUP, 'a', 0},
      {"arrow up (sys)", WM_SYSKEYUP, VK_UP, 0, 0, false, frKEYUP, K_UP, 0},
      {"character", WM_CHAR, 'a', 0, 0, false, frKEY, 'a', 0},
      {"menu command", WM_COMMAND, 3, 0, 0, false, frMENU, 3, 0},
      {"unknown", WM_USER + 9, 1, 0, 0, false, static_cast<INT32>(kNone), 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Events().clear();
    platform::InputSetKey(VK_MENU, c.alt);
    // Each coordinate is cut to 16 bits. The row with -5 and -7 packs to 0xFFF9FFFB, and the event
    // must still report -5 and -7, so the halves have to be read back as signed.
    const UINT32 lParam = static_cast<UINT32>(MAKELPARAM(c.x, c.y));
    const BOOL handled = Forward(window_, c.message, c.wParam, lParam);
    // Released before the checks, so neither the continue nor a failed ASSERT leaves Alt down for
    // what follows.
    platform::InputSetKey(VK_MENU, false);
    if (c.type == static_cast<INT32>(kNone)) {
      EXPECT_FALSE(handled);
      EXPECT_TRUE(Events().empty());
      continue;
    }
    EXPECT_TRUE(handled);
    ASSERT_EQ(Events().size(), 1u);
    const frEvent& e = Events()[0].event;
    EXPECT_EQ(Events()[0].value, 0) << "no window object: no target";
    EXPECT_EQ(e.type, c.type);
    EXPECT_EQ(e.value, c.value);
    EXPECT_EQ(e.modifiers, c.modifiers);
    // The message numbers from WM_MOUSEMOVE to WM_RBUTTONDBLCLK are consecutive and take in the
    // moves, presses, releases and double clicks of the left and right buttons. Outside that range
    // the event's position must be 0.
    const bool mouse = c.message >= WM_MOUSEMOVE && c.message <= WM_RBUTTONDBLCLK;
    EXPECT_EQ(e.mouseX, mouse ? c.x : 0);
    EXPECT_EQ(e.mouseY, mouse ? c.y : 0);
    // The event also carries the raw message: window, message number, wParam and lParam, in that
    // order.
    EXPECT_EQ(e.osEvent[0], window_);
    EXPECT_EQ(e.osEvent[1], c.message);
    EXPECT_EQ(e.osEvent[2], c.wParam);
    EXPECT_EQ(e.osEvent[3], lParam);
  }
}

// The window property holds a plain 32-bit word, which the service must match against its own live
// window objects before using it as a target. The test tries words that look plausible and are not
// such an object.
TEST_F(PlayerWinSvcTest, KeyEventsGoToTheWindowObjectUnderWindowRef) {
  osWindow* object = PlayerCreateWindowObject(p(), 0, window_, 0);
  ASSERT_NE(object, nullptr);
  const UINT32 word = LowWord(object);
  // A word that names no window object of this service: a text block, an
  // address outside the heap, and a window object of another instance.
  auto* text = static_cast<CHAR*>(p()->pool->vtbl->Alloc(p()->pool, 72, kOsWindowTag - 1));
  // The second instance exists to own a genuine window object that belongs to a different service.
  CoreInstance* other = nullptr;
  ASSERT_EQ(CoreCreateInstance(&other), 0);
  CoreStartBlock b = site_->StartBlock("/nonexistent/folder/other.kwc");
  ASSERT_EQ(other->vtbl->Start(other, &b), 11);
  osWindow* foreign = PlayerCreateWindowObject(other->player, 0, window_, 0);
  // Back to the fixture's instance after the work done for the other one.
  CoreBindInstance(p());
  // A matching word comes back unchanged as the event's target; the others give target 0. The word
  // + 4 row shows that an address within a live object is not enough: it must be the object's
  // start.
  const struct {
    const char* name;
    UINT32 property;
    INT32 target;
  } kCases[] = {
      {"this service's object", word, static_cast<INT32>(word)},
      {"none", 0, 0},
      {"a text block", LowWord(text), 0},
      {"outside the heap", 0x1000, 0},
      {"inside an object", word + 4, 0},
      {"another instance's object", LowWord(foreign), 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Events().clear();
    SetPropA(window_, kWindowRefProperty, c.property);
    // A property that names no object costs the event its target, not its delivery: both messages
    // are still handled. WM_COMMAND looks up its target in the same way as the keys.
    EXPECT_TRUE(Forward(window_, WM_CHAR, 'x', 0));
    EXPECT_TRUE(Forward(window_, WM_COMMAND, 9, 0));
    ASSERT_EQ(Events().size(), 2u);
    EXPECT_EQ(Events()[0].value, c.target);
    EXPECT_EQ(Events()[1].value, c.target);
  }
  // Mouse events have no target.
  SetPropA(window_, kWindowRefProperty, word);
  Events().clear();
  // The property names a valid object at this point, so the 0 below is due to the kind of message
  // and not to a failed lookup.
  EXPECT_TRUE(Forward(window_, WM_LBUTTONDOWN, MK_LBUTTON, 0));
  EXPECT_EQ(Events().at(0).value, 0);
  // Released, the object is no target any more.
  object->vtbl->Release(object);
  // The property still holds the old word, so the lookup has to notice that the object is gone.
  Events().clear();
  EXPECT_TRUE(Forward(window_, WM_CHAR, 'x', 0));
  EXPECT_EQ(Events().at(0).value, 0);
  RemovePropA(window_, kWindowRefProperty);
  p()->pool->vtbl->ReleaseBlock(p()->pool, text);
  // The foreign object is released with its own instance bound, and before that instance goes.
  CoreBindInstance(other->player);
  foreign->vtbl->Release(foreign);
  other->vtbl->Release(other);
}

// A support-service table whose key code raises, as a failing engine call would.
UINT32 RaisingKeyCode(osSupSvc*, INT32) {
  // The text is set before the throw so that it travels with the code; the return after the throw
  // is not reached.
  exSetErrorMessage("key trouble");
  exThrow(exErrBadHandle, exNoWhere);
  return 0;
}

TEST_F(PlayerWinSvcTest, ThePumpTranslatesKeysAndRaisesAKeptError) {
  // A letter types its character; an arrow is a key event at once.
  platform::PostKeyMessage(window_, 'A', true);
  // Both keys are queued before the pump runs. The key-down of 'A' gives no event, and its
  // translated character is queued behind the arrow, so K_LEFT is recorded first and 'a' second.
  platform::PostKeyMessage(window_, VK_LEFT, true);
  EXPECT_EQ(RunPump().first, 0);
  ASSERT_EQ(Events().size(), 2u);
  EXPECT_EQ(Events()[0].event.type, frKEY);
  EXPECT_EQ(Events()[0].event.value, K_LEFT) << "the arrow's key-down comes first";
  EXPECT_EQ(Events()[1].event.type, frKEY);
  EXPECT_EQ(Events()[1].event.value, static_cast<UINT32>('a')) << "the letter's WM_CHAR follows its key-down";
  EXPECT_EQ(Events()[1].event.osEvent[1], WM_CHAR);

  // An error while a forwarded message is handled stays in the window
  // procedure and comes back from the pump.
  osSupSvc* sup = p()->GetOsSup();
  const osSupSvcMethods* original = sup->vtbl.get();
  auto* raising = static_cast<osSupSvcMethods*>(platform::LowAlloc(sizeof(osSupSvcMethods)));
  *raising = *original;
  // The other slots stay as copied, so the key code lookup is the one call that fails.
  raising->KeyCode = RaisingKeyCode;
  sup->vtbl = raising;
  Events().clear();
  // A key-up is posted because a letter's key-up is turned into a character through the key code,
  // which leads to the raising slot.
  platform::PostKeyMessage(window_, 'B', false);
  const auto raised = RunPump();
  // The original table goes back before the copy is freed and before any check, since the service
  // is used again by the next pump and by TearDown.
  sup->vtbl = original;
  platform::LowFree(raising);
  EXPECT_EQ(raised.first, exErrBadHandle);
  EXPECT_EQ(raised.second, "key trouble");
  // The error struck while the event was being built, so nothing was delivered. Raising it also
  // clears the kept code, and the next run returns 0.
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(svc()->pendingCode, exErrNone);
  EXPECT_EQ(RunPump().first, 0) << "raised once";
}

// Checks which source BeginDraw picks, how it prepares the context, and that EndDraw undoes it.
TEST_F(PlayerWinSvcTest, DrawingFromEachSourceOfAContext) {
  HWND view = CreateWindowExA(0, "PlayerWinSvcHost", "view", 0, 0, 0, 32, 32, 0, 0, 0, nullptr);
  HDC hostDc = CreateCompatibleDC(0);
  HDC ownDc = CreateCompatibleDC(0);
  osDevice* kept = CreateGdiDrawDevice(p()->pool, CreateCompatibleDC(0));
  // Remembered apart from the device because the context is deleted at the end, after the device
  // has been released.
  const HDC keptDc = kept->dc;
  PlayerKeepViewPort(p(), view, kept);
  LOGPALETTE palette{0x300, 1, {{1, 2, 3, 0}}};
  // The rows run in order of preference, each leaving out the source that won before it. The
  // host's context wins although the other sources are set too; the object's own context is used
  // when nothing else is there. The fourth row uses top_ because view has a kept port, which would
  // win.
  const struct {
    const char* name;
    HDC hostDc;
    HWND hostWindow, objectWindow;
    HDC objectDc;
    bool clipped, withPalette;
    const char* source;  // "host", "host window", "kept", "own window", "own", "none"
  } kCases[] = {
      {"the host's context", hostDc, window_, view, ownDc, true, true, "host"},
      {"the host window's", 0, window_, view, ownDc, false, true, "host window"},
      {"the view window's kept port", 0, 0, view, ownDc, true, true, "kept"},
      {"the object's window", 0, 0, top_, ownDc, true, false, "own window"},
      {"the object's context", 0, 0, 0, ownDc, false, true, "own"},
      {"nothing at all", 0, 0, 0, 0, true, true, "none"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CoreBindInstance(p());
    const HPALETTE pal = c.withPalette ? CreatePalette(&palette) : 0;
    // The service holds the palette from here until PlayerDeletePalette at the end of the row. Its
    // module instance and frame window are passed back unchanged.
    PlayerSetWindowService(p(), svc()->moduleInstance, pal, svc()->frameWindow);
    svc()->dc = c.hostDc;
    svc()->window = c.hostWindow;
    osWindow* object = PlayerCreateWindowObject(p(), 0, c.objectWindow, c.objectDc);
    if (c.clipped) object->vtbl->SetClipRect(object, 1, 2, 30, 40);
    // Counted with the palette and the window object already made, and both still exist at the
    // second count. The port created below is released before that count, so the two numbers must
    // agree.
    const uint32_t live = platform::GdiLiveObjects();
    // Empties the log so that the calls checked below come from BeginDraw.
    platform::ClearPaletteCalls();
    osDevice* before = CreateGdiDrawDevice(p()->pool, ownDc);
    // A port that is current beforehand lets the test see BeginDraw hand it out through saved and
    // EndDraw put it back.
    svc()->port = before;
    osDevice* saved = nullptr;
    osDevice* device = object->vtbl->BeginDraw(object, &saved);
    EXPECT_EQ(saved, before);
    const std::string source = c.source;
    // A clip rectangle and a palette are set in this row but there is no context to put them in.
    // EndDraw is still called below, with a null device.
    if (source == "none") {
      EXPECT_EQ(device, nullptr);
      EXPECT_EQ(svc()->port.get(), before) << "the current port is unchanged";
    } else {
      ASSERT_NE(device, nullptr);
      const HDC dc = device->dc;
      if (source == "host") {
        EXPECT_EQ(dc, hostDc);
      }
      if (source == "own") {
        EXPECT_EQ(dc, ownDc);
      }
      if (source == "kept") {
        EXPECT_EQ(device, kept);
        EXPECT_EQ(dc, keptDc);
      }
      // The context comes from the window, so its handle is not known in advance; the test can
      // tell it from the two it made itself.
      if (source == "host window" || source == "own window") {
        EXPECT_NE(dc, hostDc);
        EXPECT_NE(dc, ownDc);
      }
      if (source != "kept") {
        EXPECT_EQ(svc()->port.get(), device);
        RECT box{};
        // SetClipRect was given 1, 2, 30, 40 as left, top, right and bottom, hence a right edge of
        // 30. Without a clip rectangle the box must be empty.
        EXPECT_EQ(GetClipBox(dc, &box), c.clipped ? SIMPLEREGION : NULLREGION);
        if (c.clipped) {
          EXPECT_EQ(box.right, 30);
        }
        const auto calls = platform::PaletteCalls();
        if (c.withPalette) {
          // The palette is first selected as a background palette and then realized. The order
          // matters, as realizing acts on the palette selected at that time.
          ASSERT_EQ(calls.size(), 2u);
          EXPECT_FALSE(calls[0].realize);
          EXPECT_TRUE(calls[0].background);
          EXPECT_EQ(calls[0].palette, pal);
          EXPECT_TRUE(calls[1].realize);
        } else {
          EXPECT_TRUE(calls.empty());
        }
      }
      // Drawing selects objects of its own into the context.
      ctColor red{255, 0, 0, 0};
      INT32 box[4] = {0, 0, 4, 4};
      device->vtbl->PaintRect(device, box, &red);
      device->vtbl->TextFont(device, 2, 1, 14);
    }
    object->vtbl->EndDraw(object, device, saved);
    EXPECT_EQ(svc()->port.get(), before);
    before->vtbl->Release(before);
    svc()->port = nullptr;
    if (source == "host" || source == "own" || source == "kept") {
      // Contexts the service did not get are left to their owners with
      // what is selected in them; put the stock objects back here.
      const HDC dc = source == "host" ? hostDc : source == "own" ? ownDc : keptDc;
      // SelectObject returns what was selected before, so the drawing's brush, font and pen are
      // taken out and then deleted; GDI does not delete an object that is still selected. Contexts
      // obtained from a window get no such help and must balance through EndDraw alone.
      DeleteObject(SelectObject(dc, GetStockObject(WHITE_BRUSH)));
      DeleteObject(SelectObject(dc, GetStockObject(SYSTEM_FONT)));
      DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
    }
    EXPECT_EQ(platform::GdiLiveObjects(), live) << "end drawing leaves the GDI objects as they were";
    object->vtbl->Release(object);
    PlayerDeletePalette(p());
    EXPECT_EQ(platform::LivePalettes(), 0u);
  }
  // The player lets go of the kept port before the device is released, and the device goes before
  // its context.
  PlayerKeepViewPort(p(), 0, nullptr);
  kept->vtbl->Release(kept);
  DeleteDC(keptDc);
  DeleteDC(hostDc);
  DeleteDC(ownDc);
  DestroyWindow(view);
}

// Goes through the service's simple slots, then the foreground test, then how a window object
// places its window and converts points.
TEST_F(PlayerWinSvcTest, ServiceSlotsAndWindowPlaces) {
  osWinSvc* base = svc();
  EXPECT_EQ(ops()->CreateFrameWindow(base), 0u);
  EXPECT_EQ(base->Ops()->GetInstance(base), base->moduleInstance);
  EXPECT_EQ(ops()->GetModuleHandle(base), base->moduleInstance);
  svc()->frameWindow = top_;
  EXPECT_EQ(base->Ops()->GetFrameWindow(base), top_);
  EXPECT_EQ(ops()->GetTopLevelWindow(base), top_);
  platform::SetScreenSize(800, 600);
  // Filled with -1 so that an entry the call does not write would show.
  INT32 bounds[4] = {-1, -1, -1, -1};
  ops()->GetScreenBounds(base, bounds);
  EXPECT_EQ((std::vector<INT32>(bounds, bounds + 4)), (std::vector<INT32>{0, 0, 800, 600}));
  // The screen size belongs to the platform layer and not to the fixture, so it is set again for
  // the tests that follow.
  platform::SetScreenSize(1024, 768);
  // The foreground test follows the top-level window's parents.
  SetForegroundWindow(top_);
  EXPECT_TRUE(osWinSvcIsForeground(p()));
  SetForegroundWindow(window_);
  EXPECT_FALSE(osWinSvcIsForeground(p())) << "a child of the top-level window is not its parent";
  // With the child as frame window, the walk upwards from window_ reaches top_, so the answer is
  // yes. The case before ran the other way round and found nothing above top_.
  svc()->frameWindow = window_;
  SetForegroundWindow(top_);
  EXPECT_TRUE(osWinSvcIsForeground(p()));
  // Without a frame window the answer is no, even though top_ is still in the foreground.
  svc()->frameWindow = 0;
  EXPECT_FALSE(ops()->IsForeground(base));
  // Only a window object of kind 6 moves its window, by its framed rectangle.
  platform::SetWindowFrameStyle(top_, WS_CAPTION);
  osWindow* object = ops()->CreateWindowObject(base, 0, top_, 0, nullptr);
  const INT32 place[4] = {100, 50, 300, 250};
  object->vtbl->SetBounds(object, place);
  // The object does not have kind 6 yet, so setting its bounds must not move the window.
  EXPECT_EQ(platform::WindowPosCalls(top_, nullptr), 0);
  object->kind = 6;
  object->vtbl->SetBounds(object, place);
  uint32_t flags = 0;
  EXPECT_EQ(platform::WindowPosCalls(top_, &flags), 1);
  EXPECT_EQ(flags, SWP_NOZORDER);
  RECT frame{};
  GetWindowRect(top_, &frame);
  // The bounds 100, 50, 300, 250 describe the client area. A frame of 4 on each side and a caption
  // of 18 give 96, 28, 304, 254 for the whole window.
  EXPECT_EQ(frame.left, 96);
  EXPECT_EQ(frame.top, 50 - 18 - 4);
  EXPECT_EQ(frame.right, 304);
  EXPECT_EQ(frame.bottom, 254);
  INT32 point[2] = {10, 10};
  // The client area starts at 100, 50, so the point 10, 10 becomes 110, 60, and the way back
  // restores it.
  object->vtbl->ClientToScreen(object, point);
  EXPECT_EQ(point[0], 110);
  EXPECT_EQ(point[1], 60);
  object->vtbl->ScreenToClient(object, point);
  EXPECT_EQ(point[0], 10);
  EXPECT_EQ(point[1], 10);
  object->vtbl->Release(object);
  // Kind 6 but no window: SetBounds has nothing to move, and a point passes through the conversion
  // unchanged.
  osWindow* windowless = ops()->CreateWindowObject(base, 0, 0, 0, nullptr);
  windowless->kind = 6;
  windowless->vtbl->SetBounds(windowless, place);
  INT32 unchanged[2] = {10, 10};
  windowless->vtbl->ClientToScreen(windowless, unchanged);
  EXPECT_EQ(unchanged[0], 10);
  windowless->vtbl->Release(windowless);
}

// Does without the fixture, whose own instance would already have added the atom before the first
// check.
TEST(PlayerWindowRef, TwoInstancesShareTheAtomUntilTheSecondIsReleased) {
  CoreModuleAttach(0);
  ASSERT_EQ(GlobalFindAtomA(kWindowRefProperty), 0);
  TestShellSite* site = TestShellSite::Create();
  CoreInstance* cores[2] = {};
  for (CoreInstance*& core : cores) {
    ASSERT_EQ(CoreCreateInstance(&core), 0);
    CoreStartBlock b = site->StartBlock("/nonexistent/folder/main.kwc");
    ASSERT_EQ(core->vtbl->Start(core, &b), 11);
  }
  const ATOM atom = GlobalFindAtomA(kWindowRefProperty);
  EXPECT_NE(atom, 0);
  EXPECT_EQ(platform::GlobalAtomCount(atom), 1) << "added once, by the first service";
  // The instance that added the atom goes first, yet the atom must stay for the other one; it
  // disappears with the last release.
  cores[0]->vtbl->Release(cores[0]);
  EXPECT_EQ(GlobalFindAtomA(kWindowRefProperty), atom);
  cores[1]->vtbl->Release(cores[1]);
  EXPECT_EQ(GlobalFindAtomA(kWindowRefProperty), 0);
  CoreBindInstance(nullptr);
  TestShellSite::Destroy(site);
}

}  // namespace

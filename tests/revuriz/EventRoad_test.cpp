// The event road through the driver and the fake clock: a frame holding a
// document with two nested views; presses, drags and releases, double
// clicks, keys, menus and their enable queries, the listener lists, tips,
// the framework's drag and drop, the application's activation, the hit
// test, combo-box lists, a handler's error and the event serial.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/kernel/exSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/sound/wave.h"
#include "framework/frWindow.h"
#include "platform/Clock.h"
#include "platform/win/ComboBox.h"
#include "platform/win/Input.h"
#include "platform/win/Menus.h"
#include "platform/win/PopupMenus.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"
#include "tests/revuriz/RecordingWindow.h"
#include "tests/revuriz/RevurizFixture.h"

namespace {

using Trail = std::vector<std::string>;

// One handled event as a LogWindow saw it. The window is kept by name, so a record stays readable
// after that window has been destroyed.
struct Seen {
  std::string window;
  INT32 type;
  UINT32 value;
  UINT32 modifiers;
  INT32 x, y;
};
// These logs and the two window pointers are globals because the captureless lambdas of kCalls
// must reach them without a fixture pointer. SetUp clears them, so nothing carries over from one
// test to the next.
std::vector<Seen> g_seen;
std::vector<std::string> g_dragEnds;
std::vector<std::string> g_notified;
std::vector<std::string> g_destroyed;
frWindow* g_active = nullptr;
frWindow* g_focus = nullptr;

// A window that logs what it gets and handles the types it is told to;
// Activate makes it the frame's active window, as window classes do.
struct LogWindow : RecordingWindow {
  // The tag can be chosen because the routing of control commands depends on it: the test of
  // WM_COMMAND makes one owner with kTagWidg and one with another tag.
  LogWindow(frLink* parent, const frRect& bounds, std::string name, UINT32 tag = MakeTag("tWin"))
      : RecordingWindow(parent, bounds, tag), name(std::move(name)) {}
  // Clearing the two globals here keeps kCalls from handing out a pointer to a destroyed window
  // when the frame's active or focus window ends first.
  ~LogWindow() override {
    g_destroyed.push_back(name);
    if (g_active == this) g_active = nullptr;
    if (g_focus == this) g_focus = nullptr;
  }
  // Each event is logged before anything else, so windows that refuse it or throw on it still
  // appear in the trail. An unhandled type goes to frWindow::HandleEvent, which is how one key or
  // command comes to be logged by B, then A, then doc.
  INT32 HandleEvent(frEvent* e) override {
    g_seen.push_back(Seen{name, e->type, e->value, e->modifiers, e->mouseX, e->mouseY});
    if (e->type == frKEY && raises) exThrow(raises, exNoWhere);
    if (handles.count(e->type)) return 1;
    return frWindow::HandleEvent(e);
  }
  void Activate() override {
    RecordingWindow::Activate();
    g_active = this;
  }
  std::string name;
  // Mouse, tip and drop types are answered by default, so those events stop at the first window.
  // Keys, menu commands, suspend and resume are absent and therefore climb through the parents; a
  // test that needs another trail replaces this set.
  std::set<INT32> handles{frCLICK,     frUNCLICK, frDRAG,      frDOUBLE,      frROLLOVER,   frTIP,
                          frDROP_DRAG, frDROP,    frDROP_EXIT, frDRAG_WINDOW, frDROP_WINDOW};
  // Error code thrown on frKEY; 0 means that nothing is thrown.
  INT32 raises = 0;
};

// The cast is unchecked: any view that can become a drag source in these tests has to be a
// LogWindow. Null gives "-".
std::string NameOf(frView* v) { return v ? static_cast<LogWindow*>(v)->name : "-"; }

// The entries are positional, so their order must match the members of osWindowCalls. The first
// three read the active window, read the focus and set the focus; the next two log a drag's end
// and a control's notification. No entry sets the active window, which is done by
// LogWindow::Activate.
const osWindowCalls kCalls{
    [](frWindow*) { return g_active; },
    [](frWindow*) { return g_focus; },
    [](frWindow*, frWindow* w) { g_focus = w; },
    [](frView* source, INT32 kind) { g_dragEnds.push_back(NameOf(source) + " " + std::to_string(kind)); },
    [](frWindow* w) { g_notified.push_back(static_cast<LogWindow*>(w)->name); },
    nullptr,
    nullptr,
};

class EventRoad : public RevurizFixture {
 protected:
  void SetUp() override {
    RevurizFixture::SetUp();
    platform::InputReset();
    g_seen.clear();
    g_dragEnds.clear();
    g_notified.clear();
    g_destroyed.clear();
    g_active = g_focus = nullptr;
    // The previous calls are saved before kCalls replaces them, because TearDown puts this copy
    // back.
    savedCalls = osWinSvcWindowCalls();
    osWinSvcSetWindowCalls(&kCalls);
    // The document: 300 x 200 at (10, 10) of the MDI client; view A at
    // (20, 20) in it, view B at (40, 40) in A, so B covers (60, 60) to
    // (140, 140) of the document's client area.
    doc = new LogWindow(app->frameWindow, frRect{0, 0, 300, 200}, "doc");
    // Edges rather than a size: left, top, right, bottom, so 10 + 300 = 310 and 10 + 200 = 210.
    const INT32 docRect[4] = {10, 10, 310, 210};
    docRecord =
        svc->Ops()->CreatePlatformWindow(svc, doc, svc->frameRecord, docRect, osKindDocument, 0, "Doc");
    ASSERT_NE(docRecord->window, 0u);
    docWindow = docRecord->window;
    viewA = new LogWindow(doc, frRect{20, 20, 220, 170}, "A");
    const INT32 rectA[4] = {20, 20, 220, 170};
    svc->Ops()->CreatePlatformWindow(svc, viewA, docRecord, rectA, osKindAttached, 0, nullptr);
    // The bounds given to the view are relative to A, while rectB is relative to the document,
    // whose record is the parent of both views. A's origin (20, 20) is therefore added: 20 + 40 =
    // 60 and 20 + 120 = 140.
    viewB = new LogWindow(viewA, frRect{40, 40, 120, 120}, "B");
    const INT32 rectB[4] = {60, 60, 140, 140};
    svc->Ops()->CreatePlatformWindow(svc, viewB, docRecord, rectB, osKindAttached, 0, nullptr);
    // Building the windows and taking the focus may itself cause events and callbacks. The globals
    // are reset and the queue is pumped dry before g_seen is cleared, so a test's log begins with
    // its own input.
    SetFocus(docWindow);
    g_active = g_focus = nullptr;
    Pump();
    g_seen.clear();
  }
  // The document is destroyed while kCalls is still installed, and the saved calls return before
  // the base fixture is taken down.
  void TearDown() override {
    if (doc) doc->Destroy(1);
    osWinSvcSetWindowCalls(&savedCalls);
    RevurizFixture::TearDown();
    platform::InputReset();
  }
  // A point of the document's client area on the screen.
  POINT Screen(INT32 x, INT32 y, HWND window = 0) const {
    POINT p{x, y};
    ClientToScreen(window ? window : docWindow, &p);
    return p;
  }
  // Takes document client coordinates, which may lie outside the document, and injects the
  // matching screen point. The windows see the result when the test calls Pump.
  void Mouse(UINT32 message, INT32 x, INT32 y, UINT32 keys) {
    const POINT p = Screen(x, y);
    platform::InjectMouse(message, p.x, p.y, keys);
  }
  void Key(INT32 key, bool down) { platform::InjectKey(key, down); }
  // The events the windows saw, "window type" each.
  std::vector<std::string> Events() const {
    std::vector<std::string> out;
    for (const Seen& s : g_seen) out.push_back(s.window + " " + std::to_string(s.type));
    return out;
  }
  // The windows that saw one type, in order of arrival. Other events in between do not disturb the
  // comparison.
  std::vector<std::string> TrailOf(INT32 type) const {
    std::vector<std::string> out;
    for (const Seen& s : g_seen)
      if (s.type == type) out.push_back(s.window);
    return out;
  }

  LogWindow* doc = nullptr;
  LogWindow* viewA = nullptr;
  LogWindow* viewB = nullptr;
  osPlatformWindow* docRecord = nullptr;
  HWND docWindow = 0;
  osWindowCalls savedCalls{};
};

// Must build the same text as Events, for instance "B 22" for type 22 in window B.
std::string T(const char* window, INT32 type) { return std::string(window) + " " + std::to_string(type); }

TEST_F(EventRoad, PressDragAndReleaseOutsideGoToThePressedView) {
  // (80, 80) lies inside B, which spans 60 to 140 both ways. The press ties the following drag and
  // release to B, even though the release point is beyond the document's 300 x 200 area.
  Mouse(WM_LBUTTONDOWN, 80, 80, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, 90, 85, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 500, 400, 0);  // far outside the document
  EXPECT_EQ(Pump(), exErrNone);
  EXPECT_EQ(Events(), (Trail{T("B", frCLICK), T("B", frDRAG), T("B", frUNCLICK)}));
  ASSERT_EQ(g_seen.size(), 3u);
  // The point is in the document's client area, not in the view's: relative to B it would have
  // been 90 - 60 = 30.
  EXPECT_EQ(g_seen[1].x, 90);
  EXPECT_EQ(g_seen[1].y, 85);
  EXPECT_EQ(viewB->activations, 1);
  // Both the platform's capture and the service's own note of it must be gone after the release,
  // or later mouse events would still go to the old window.
  EXPECT_EQ(GetCapture(), 0u);
  EXPECT_EQ(svc->captureWindow, 0u);
}

TEST_F(EventRoad, ReleaseWithoutPressAndRolloverTargets) {
  Mouse(WM_LBUTTONUP, 80, 80, 0);
  EXPECT_EQ(Pump(), exErrNone);
  EXPECT_TRUE(g_seen.empty());
  // A move without a button is a rollover of the deepest view under it.
  Mouse(WM_MOUSEMOVE, 30, 30, 0);
  // The first move, to (30, 30), is inside A, which starts at 20, but short of B, which starts at
  // 60. (5, 5) is outside both views, so the document itself gets the rollover.
  Mouse(WM_MOUSEMOVE, 5, 5, 0);
  EXPECT_EQ(Pump(), exErrNone);
  EXPECT_EQ(Events(), (Trail{T("A", frROLLOVER), T("doc", frROLLOVER)}));
}

TEST_F(EventRoad, DoubleClickAndItsReleaseGoToOneWindow) {
  Mouse(WM_LBUTTONDOWN, 80, 80, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 80, 80, 0);
  // The second press comes 100 ms later and one pixel away, close enough to count as a double
  // click. It arrives as frDOUBLE in place of a second frCLICK.
  platform::AdvanceFakeClock(100);
  Mouse(WM_LBUTTONDOWN, 81, 81, MK_LBUTTON);
  // This release is over A, yet it belongs to B, which took the double click.
  Mouse(WM_LBUTTONUP, 30, 30, 0);
  EXPECT_EQ(Pump(), exErrNone);
  EXPECT_EQ(Events(), (Trail{T("B", frCLICK), T("B", frUNCLICK), T("B", frDOUBLE), T("B", frUNCLICK)}));
}

TEST_F(EventRoad, ButtonsAndModifiersOfMouseEvents) {
  struct Case {
    UINT32 down, up, keys;
    // Alt has no MK_ bit in a mouse message, so it is set through the key state instead of through
    // keys.
    bool alt;
    UINT32 modifiers;
  };
  const Case kCases[] = {
      {WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, false, 0},
      {WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, false, M_COMMAND},
      {WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON | MK_SHIFT, false, M_SHIFT},
      {WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON | MK_CONTROL, false, M_CONTROL},
      {WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, true, M_OPTION},
  };
  for (const Case& c : kCases) {
    g_seen.clear();
    if (c.alt) platform::InputSetKey(VK_MENU, true);
    Mouse(c.down, 80, 80, c.keys);
    EXPECT_EQ(Pump(), exErrNone);
    // The button's own bit is dropped because the button is up by then, while Shift and Control
    // stay held. Alt is let go after this release has been pumped, so the release carries M_OPTION
    // too.
    Mouse(c.up, 80, 80, c.keys & (MK_SHIFT | MK_CONTROL));
    EXPECT_EQ(Pump(), exErrNone);
    if (c.alt) platform::InputSetKey(VK_MENU, false);
    platform::AdvanceFakeClock(1000);  // no double click
    ASSERT_EQ(g_seen.size(), 2u) << c.down;
    EXPECT_EQ(g_seen[0].type, frCLICK);
    EXPECT_EQ(g_seen[0].modifiers, c.modifiers) << c.down;
    EXPECT_EQ(g_seen[1].type, frUNCLICK);
    // The right button's release carries M_COMMAND from its message.
    EXPECT_EQ(g_seen[1].modifiers, c.modifiers) << c.up;
  }
}

TEST_F(EventRoad, KeysBecomeKeyValues) {
  // Keys go to the frame's focus window; key releases, like every type but
  // keys, commands, documents, suspend and resume, to its active window.
  g_focus = viewB;
  g_active = viewA;
  struct Case {
    INT32 key;
    bool shift;
    UINT32 value;
    UINT32 modifiers;
  };
  // Shift does not change the value of a letter: 'A' gives 0x61, the lower-case letter, and the
  // shift shows in the modifiers alone.
  const Case kCases[] = {
      {'A', true, 0x61, M_SHIFT},
      {0x74, false, K_F5, 0},              // VK_F5
      {0x65, false, K_VIRTUAL | 0x65, 0},  // keypad 5
      {0x25, false, K_LEFT, 0},            // VK_LEFT
      {'7', false, 0x37, 0},
  };
  for (const Case& c : kCases) {
    g_seen.clear();
    if (c.shift) Key(VK_SHIFT, true);
    Key(c.key, true);
    Key(c.key, false);
    if (c.shift) Key(VK_SHIFT, false);
    EXPECT_EQ(Pump(), exErrNone);
    std::vector<std::string> first;  // the first window each event reached
    // B does not handle keys, so a press is also logged by A and doc. The filter keeps B's press
    // and A's release, drops what reached doc, and drops the Shift key's own events by their
    // value. What remains is "B 1" for the press and "A 22" for the release.
    for (const Seen& s : g_seen)
      if (s.value == c.value && (s.window == "B" || s.type == frKEYUP) && (s.window != "doc"))
        first.push_back(s.window + " " + std::to_string(s.type) + " " + std::to_string(s.modifiers));
    EXPECT_EQ(first, (Trail{"B 1 " + std::to_string(c.modifiers), "A 22 " + std::to_string(c.modifiers)}))
        << c.key;
  }
}

TEST_F(EventRoad, MenusAreGreyUntilSomeoneEnablesThem) {
  const HMENU popup = CreatePopupMenu();
  AppendMenuA(popup, MF_STRING, 40001, "&New");
  // Starts out checked, to show that the query clears the mark: nobody answers for 40012, so it
  // ends grey and unchecked.
  AppendMenuA(popup, MF_STRING | MF_CHECKED, 40012, "Cu&t");
  AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(popup, MF_STRING, 40099, "Nobody's");
  const HMENU sub = CreatePopupMenu();
  AppendMenuA(sub, MF_STRING, 40002, "&Open");
  AppendMenuA(popup, MF_POPUP, sub, "More");
  // With the application's own set emptied, the answers come from the asker below.
  app->enabledCommands.clear();
  std::vector<UINT32> asked;
  // Answers the enable query for 40001 and 40002 and lets the other items pass on unanswered.
  struct Asker : LogWindow {
    using LogWindow::LogWindow;
    INT32 HandleEvent(frEvent* e) override {
      if (e->type == frMENUINIT) {
        // The event's 32-bit value stands for a frMenuItem; FromLowWord turns it back into the
        // pointer.
        auto* item = FromLowWord<frMenuItem>(e->value);
        // item->position counts from one, while MF_BYPOSITION counts from zero, hence the
        // subtraction in the check below.
        seen->push_back(static_cast<UINT32>(item->id));
        // Every item is grey and unchecked when it is asked about.
        greyWhenAsked &= (GetMenuState(item->menu, item->position - 1, MF_BYPOSITION) &
                          (MF_GRAYED | MF_CHECKED)) == MF_GRAYED;
        if (item->id == 40001 || item->id == 40002) {
          item->Enable(TRUE);
          if (item->id == 40002) item->Check(TRUE);
          return 1;
        }
      }
      return LogWindow::HandleEvent(e);
    }
    std::vector<UINT32>* seen = nullptr;
    bool greyWhenAsked = true;
  };
  // The asker has no platform window of its own. The query finds it because it is set as the
  // frame's focus window.
  auto* asker = new Asker(viewA, frRect{0, 0, 10, 10}, "asker");
  asker->seen = &asked;
  g_focus = asker;
  SendMessageA(frame, WM_INITMENUPOPUP, popup, 0);
  // The items are asked about in menu order, with the submenu's item in its parent's place at the
  // end. The separator causes no query.
  EXPECT_EQ(asked, (std::vector<UINT32>{40001, 40012, 40099, 40002}));
  EXPECT_TRUE(asker->greyWhenAsked);
  EXPECT_EQ(GetMenuState(popup, 40001, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_NE(GetMenuState(popup, 40012, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_EQ(GetMenuState(popup, 40012, MF_BYCOMMAND) & MF_CHECKED, 0u);
  EXPECT_NE(GetMenuState(popup, 40099, MF_BYCOMMAND) & MF_GRAYED, 0u);
  // Comparing both bits with MF_CHECKED tests two things at once: the item is checked, and it is
  // no longer grey.
  EXPECT_EQ(GetMenuState(sub, 40002, MF_BYCOMMAND) & (MF_GRAYED | MF_CHECKED), MF_CHECKED);
  // A system menu is asked about without greying first.
  const HMENU system = CreatePopupMenu();
  AppendMenuA(system, MF_STRING, 61536, "&Close");
  asked.clear();
  // A nonzero high word of lParam is how Windows marks the window menu in WM_INITMENUPOPUP.
  SendMessageA(frame, WM_INITMENUPOPUP, system, MAKELPARAM(0, 1));
  EXPECT_EQ(asked, (std::vector<UINT32>{61536}));
  // The asker does not answer for 61536, so this item is still enabled simply because it was not
  // greyed beforehand.
  EXPECT_EQ(GetMenuState(system, 61536, MF_BYCOMMAND) & MF_GRAYED, 0u);
  // Destroying the popup destroys its submenu with it, so sub needs no call of its own.
  DestroyMenu(popup);
  DestroyMenu(system);
}

TEST_F(EventRoad, UnhandledCommandsAndKeysWalkTheListenerLists) {
  auto* first = new LogWindow(doc, frRect{0, 0, 1, 1}, "L1");
  auto* second = new LogWindow(doc, frRect{0, 0, 1, 1}, "L2");
  // With empty sets neither listener accepts anything, so a walk runs to its end unless a handler
  // is added back.
  for (LogWindow* w : {first, second}) w->handles = {};
  g_focus = viewB;
  viewB->handles = {};
  // Prepended: L1 is asked first; the target itself is skipped.
  app->AddCommandListener(second);
  app->AddCommandListener(first);
  app->AddCommandListener(viewB);
  app->AddKeyListener(second);
  app->AddKeyListener(first);
  app->AddKeyListener(viewB);
  struct Case {
    UINT32 command;
    Trail trail;
  };
  // The target's own chain B, A, doc comes first in each trail. For 40001 each listener then
  // refuses and passes the command to its parent, which is why doc follows both L1 and L2. B heads
  // the list but was the target, so it does not appear again.
  const Case kCases[] = {
      {40012, {"B", "A", "doc"}},                            // Cut: the focused window's alone
      {40106, {"B", "A", "doc"}},                            // Duplicate
      {40001, {"B", "A", "doc", "L1", "doc", "L2", "doc"}},  // New: offered to the listeners
  };
  for (const Case& c : kCases) {
    g_seen.clear();
    SendMessageA(frame, WM_COMMAND, c.command, 0);
    EXPECT_EQ(TrailOf(frMENU), c.trail) << c.command;
  }
  // A key listener answering 1 ends the walk.
  first->handles = {frKEY};
  g_seen.clear();
  Key('K', true);
  EXPECT_EQ(Pump(), exErrNone);
  // L1 accepts the key, so neither its parent nor L2 is asked.
  EXPECT_EQ(TrailOf(frKEY), (Trail{"B", "A", "doc", "L1"}));
  // The lists are emptied of these windows before TearDown destroys the document that is their
  // parent.
  app->RemoveCommandListener(first);
  app->RemoveCommandListener(second);
  app->RemoveCommandListener(viewB);
  app->RemoveKeyListener(first);
  app->RemoveKeyListener(second);
  app->RemoveKeyListener(viewB);
}

TEST_F(EventRoad, TipsComeAfterTheMouseRests) {
  Mouse(WM_MOUSEMOVE, 80, 80, 0);
  EXPECT_EQ(Pump(), exErrNone);
  // The limit is strict: after exactly 750 ms there is no tip, and one more millisecond brings it.
  platform::AdvanceFakeClock(750);
  EXPECT_EQ(Pump(), exErrNone);
  EXPECT_TRUE(TrailOf(frTIP).empty());
  platform::AdvanceFakeClock(1);
  EXPECT_EQ(Pump(), exErrNone);
  ASSERT_EQ(TrailOf(frTIP), (Trail{"B"}));
  EXPECT_EQ(g_seen.back().x, 80);
  EXPECT_EQ(g_seen.back().y, 80);
  // Disarmed until the mouse moves again.
  platform::AdvanceFakeClock(2000);
  EXPECT_EQ(Pump(), exErrNone);
  EXPECT_EQ(TrailOf(frTIP).size(), 1u);
  // None while a button is down.
  g_seen.clear();
  Mouse(WM_LBUTTONDOWN, 30, 30, MK_LBUTTON);
  // The held button is put into the key state as well as into the message, and it is taken out
  // again together with the release.
  platform::InputSetKey(VK_LBUTTON, true);
  EXPECT_EQ(Pump(), exErrNone);
  platform::AdvanceFakeClock(2000);
  EXPECT_EQ(Pump(), exErrNone);
  EXPECT_TRUE(TrailOf(frTIP).empty());
  Mouse(WM_LBUTTONUP, 30, 30, 0);
  platform::InputSetKey(VK_LBUTTON, false);
  EXPECT_EQ(Pump(), exErrNone);
  // 800 ms of rest after the release is past the limit again. The point (30, 30) is in A, so A
  // gets the tip this time.
  platform::AdvanceFakeClock(800);
  EXPECT_EQ(Pump(), exErrNone);
  EXPECT_EQ(TrailOf(frTIP), (Trail{"A"}));
}

TEST_F(EventRoad, AKeyOrAMoveOutsideTheBoxRemovesTheTip) {
  struct Case {
    bool key;
    INT32 x;  // the move's x when not a key
    bool removed;
  };
  // Measured from the resting place at x = 80, a move to 83 is 3 pixels and leaves the tip alone,
  // while 86 is 6 pixels and removes it. Any x would do for the key case.
  const Case kCases[] = {{true, 0, true}, {false, 83, false}, {false, 86, true}};
  for (const Case& c : kCases) {
    // The mouse rests at (80, 80); then a tip window is shown.
    Mouse(WM_MOUSEMOVE, 80, 80, 0);
    EXPECT_EQ(Pump(), exErrNone);
    auto* tip = new LogWindow(nullptr, frRect{0, 0, 50, 20}, "tip");
    const INT32 rect[4] = {400, 400, 450, 420};
    svc->Ops()->CreatePlatformWindow(svc, tip, nullptr, rect, osKindTip, 0, "tip");
    ASSERT_EQ(svc->tipWindow, tip->platformWindow->window);
    // Cleared after the tip is made, so that what is logged from here on was destroyed by the key
    // or the move.
    g_destroyed.clear();
    if (c.key) {
      Key('K', true);
    } else {
      Mouse(WM_MOUSEMOVE, c.x, 80, 0);
    }
    EXPECT_EQ(Pump(), exErrNone);
    EXPECT_EQ(g_destroyed == Trail{"tip"}, c.removed) << c.key << " " << c.x;
    EXPECT_EQ(svc->tipWindow == 0, c.removed);
    // A removed tip has already been deleted, so the pointer may be used only in the other case.
    // Deleting the window must also clear the service's tipWindow, as the next check requires.
    if (!c.removed) frLink::DeleteChain(tip);
    EXPECT_EQ(svc->tipWindow, 0u);
  }
}

TEST_F(EventRoad, FrameworkDragAcrossTwoViewsAndDrop) {
  Mouse(WM_LBUTTONDOWN, 30, 30, MK_LBUTTON);  // on A, outside B
  EXPECT_EQ(Pump(), exErrNone);
  // Starts the drag from A with kind 7, a number chosen by the caller that comes back in each drop
  // event and in the end notice.
  osPlatformWindowBeginDragDrop(viewA->platformWindow, 7);
  g_seen.clear();
  Mouse(WM_MOUSEMOVE, 35, 30, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, 80, 80, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 82, 80, 0);
  EXPECT_EQ(Pump(), exErrNone);
  // A sees the first move. The second enters B, so A is told of the exit before B hears of the
  // drag, and the release at (82, 80) drops on B.
  EXPECT_EQ(Events(), (Trail{T("A", frDROP_DRAG), T("A", frDROP_EXIT), T("B", frDROP_DRAG), T("B", frDROP)}));
  for (const Seen& s : g_seen) EXPECT_EQ(s.value, 7u);
  // The source is told of the end through the window calls, not through an event, so this does not
  // show in Events.
  EXPECT_EQ(g_dragEnds, (Trail{"A 7"}));
  EXPECT_EQ(svc->dragKind, 0);
  EXPECT_EQ(svc->dropTarget.get(), nullptr);
  EXPECT_EQ(svc->dragSource.get(), nullptr);
}

TEST_F(EventRoad, APressCancelsTheDrag) {
  osPlatformWindowBeginDragDrop(viewA->platformWindow, 3);
  Mouse(WM_LBUTTONDOWN, 80, 80, MK_LBUTTON);
  EXPECT_EQ(Pump(), exErrNone);
  // The source hears that its drag of kind 3 ended, and the press still arrives as an ordinary
  // click. No view had been entered, so no frDROP_EXIT is sent.
  EXPECT_EQ(g_dragEnds, (Trail{"A 3"}));
  EXPECT_EQ(Events(), (Trail{T("B", frCLICK)}));
  EXPECT_EQ(svc->dragKind, 0);
  EXPECT_EQ(svc->dropTarget.get(), nullptr);
}

TEST_F(EventRoad, WindowDragsCarryScreenPoints) {
  Mouse(WM_LBUTTONDOWN, 80, 80, MK_LBUTTON);
  EXPECT_EQ(Pump(), exErrNone);
  // Set by hand with no framework drag begun. In this state moves and the release go to the target
  // as window-drag events, although the press was made in B.
  svc->dropTarget = doc;  // a window being dragged
  g_seen.clear();
  Mouse(WM_MOUSEMOVE, 90, 95, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 90, 95, 0);
  EXPECT_EQ(Pump(), exErrNone);
  EXPECT_EQ(Events(), (Trail{T("doc", frDRAG_WINDOW), T("doc", frDROP_WINDOW)}));
  const POINT p = Screen(90, 95);
  // The window being dragged may itself move, so its events carry screen coordinates instead of
  // client ones.
  EXPECT_EQ(g_seen[0].x, p.x);
  EXPECT_EQ(g_seen[0].y, p.y);
  EXPECT_EQ(svc->dropTarget.get(), nullptr);
}

TEST_F(EventRoad, MovedBeyondClick) {
  // Fixes the double-click box at 4 by 4, so the cases without a box of their own do not depend on
  // the machine's settings.
  platform::InputSetDoubleClick(4, 4, 500);
  struct Case {
    float time;
    INT32 a[2], b[2];
    bool box;
    bool moved;
  };
  // Distances count in both directions and the limit itself is still inside: from (10, 10) to (14,
  // 6) is 4 each way and passes, 5 on either axis does not. Time alone can also decide, as 1.001
  // does with no movement at all.
  const Case kCases[] = {
      {0.5f, {10, 10}, {14, 6}, false, false},    // on the box's edge
      {0.5f, {10, 10}, {15, 10}, false, true},    // one pixel beyond across
      {0.5f, {10, 10}, {10, 5}, false, true},     // and up
      {1.0f, {10, 10}, {10, 10}, false, false},   // the time limit itself
      {1.001f, {10, 10}, {10, 10}, false, true},  // beyond it
      {0.5f, {10, 10}, {18, 18}, true, false},    // inside a given box of 8
      {0.5f, {10, 10}, {19, 10}, true, true},
  };
  // A given box replaces the system's size: 18 - 10 = 8 is inside, 19 - 10 = 9 is beyond.
  const INT32 box[2] = {8, 8};
  for (const Case& c : kCases)
    EXPECT_EQ(svc->Ops()->MovedBeyondClick(svc, c.time, c.a, c.b, c.box ? box : nullptr) != 0, c.moved)
        << c.time << " " << c.b[0] << "," << c.b[1];
}

TEST_F(EventRoad, ActivateAppSuspendsAndResumes) {
  wave* w = host->GetWave();
  ASSERT_NE(w, nullptr);
  // B has the focus and refuses both types, so each event climbs from B through A to doc.
  g_focus = viewB;
  SendMessageA(frame, WM_ACTIVATEAPP, FALSE, 0);
  EXPECT_EQ(svc->appActive, FALSE);
  EXPECT_TRUE(w->suspended);  // wave code 5
  SendMessageA(frame, WM_ACTIVATEAPP, TRUE, 0);
  EXPECT_EQ(svc->appActive, TRUE);
  EXPECT_FALSE(w->suspended);  // wave code 4
  EXPECT_EQ(Events(), (Trail{T("B", frSUSPEND), T("A", frSUSPEND), T("doc", frSUSPEND), T("B", frRESUME),
                             T("A", frRESUME), T("doc", frRESUME)}));
}

TEST_F(EventRoad, FindWindowAtRefusesScrollBarsUnlessAsked) {
  auto* scrolled = new LogWindow(doc, frRect{150, 10, 290, 190}, "S");
  const INT32 rect[4] = {150, 10, 290, 190};
  osPlatformWindow* record = svc->Ops()->CreatePlatformWindow(svc, scrolled, docRecord, rect, osKindAttached,
                                                              osFlagVScroll, nullptr);
  ASSERT_NE(record->vScroll, 0u);
  svc->Ops()->ClearActivation(svc);
  RECT bar{};
  GetWindowRect(record->vScroll, &bar);
  ShowWindow(record->vScroll, SW_SHOW);
  // A point 2 pixels in and 20 down from the bar's corner, taken on the screen and converted to
  // the document, since FindWindowAt expects it relative to the record it starts from.
  POINT p{bar.left + 2, bar.top + 20};
  ScreenToClient(docWindow, &p);
  INT32 point[2] = {p.x, p.y};
  EXPECT_EQ(svc->Ops()->FindWindowAt(svc, docRecord, point, FALSE), nullptr);
  EXPECT_EQ(svc->Ops()->FindWindowAt(svc, docRecord, point, TRUE), record);
  EXPECT_EQ(point[0], p.x);  // the point stays relative to the record's window
  // Elsewhere the document's record, the point in its window; outside it none.
  INT32 inside[2] = {80, 80};
  POINT frameP = Screen(80, 80);
  ScreenToClient(frame, &frameP);
  // The point is both input and output: it goes in relative to the frame and comes back relative
  // to the window found, here (80, 80). Views A and B cover that spot, yet the answer is the
  // document's record.
  INT32 fromFrame[2] = {frameP.x, frameP.y};
  EXPECT_EQ(svc->Ops()->FindWindowAt(svc, svc->frameRecord, fromFrame, FALSE), docRecord);
  EXPECT_EQ(fromFrame[0], 80);
  EXPECT_EQ(fromFrame[1], 80);
  INT32 outside[2] = {-40, -40};
  EXPECT_EQ(svc->Ops()->FindWindowAt(svc, docRecord, outside, FALSE), nullptr);
  EXPECT_EQ(svc->Ops()->FindWindowAt(svc, docRecord, inside, FALSE), docRecord);
}

TEST_F(EventRoad, APressClosesAnotherWindowsComboList) {
  WNDCLASSA wc{};
  // A class with the default procedure gives child windows that the service knows nothing about.
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "TestPlain";
  RegisterClassA(&wc);
  // A drop-down list box of the system's class at (200, 150) of the document.
  const HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 200, 150,
                                     80, 100, docWindow, 0, 0, nullptr);
  SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
  SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two"));
  // A child of the document without a record, covering (0, 150) to (100, 200).
  const HWND plain =
      CreateWindowExA(0, "TestPlain", "", WS_CHILD | WS_VISIBLE, 0, 150, 100, 50, docWindow, 0, 0, nullptr);
  const auto dropped = [&] { return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; };
  // A press in the combo box itself opens its list, which stays open.
  SetFocus(combo);
  const POINT inCombo = Screen(5, 5, combo);
  // Injected directly, because Mouse would read the point as one in the document.
  platform::InjectMouse(WM_LBUTTONDOWN, inCombo.x, inCombo.y, MK_LBUTTON);
  platform::InjectMouse(WM_LBUTTONUP, inCombo.x, inCombo.y, 0);
  EXPECT_EQ(Pump(), exErrNone);
  EXPECT_TRUE(dropped());
  // A press in a view of the document closes it; the document gets the
  // focus and becomes the frame's focus window.
  g_focus = nullptr;
  Mouse(WM_LBUTTONDOWN, 80, 80, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 80, 80, 0);
  EXPECT_EQ(Pump(), exErrNone);
  EXPECT_FALSE(dropped());
  EXPECT_EQ(GetFocus(), docWindow);
  EXPECT_EQ(g_focus, doc);
  // A press in a window without a record only closes the list.
  SetFocus(combo);
  SendMessageA(combo, CB_SHOWDROPDOWN, 1, 0);
  ASSERT_TRUE(dropped());
  // Set to a known window, so that the check below can tell that the call left the frame's focus
  // alone.
  g_focus = viewB;
  // Called directly with the pressed window: plain takes the platform focus, but without a record
  // it names no frWindow to become the frame's focus.
  osWinSvcCloseDropDowns(svc, plain);
  EXPECT_FALSE(dropped());
  EXPECT_EQ(GetFocus(), plain);
  EXPECT_EQ(g_focus, viewB);
  // -1 is CB_ERR, meaning no item is selected. Closing the list must not pick one.
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), -1);  // closed unchanged every time
  // Both children go before the class, since Windows refuses to unregister a class that still has
  // windows.
  DestroyWindow(combo);
  DestroyWindow(plain);
  UnregisterClassA("TestPlain", 0);
}

TEST_F(EventRoad, CommandsOfControlsReachOnlyWidgetOwners) {
  // The two owners differ in their tag, and that decides who is notified: the one with kTagWidg
  // is, the one tagged Edit is not.
  auto* button = new LogWindow(doc, frRect{0, 0, 40, 20}, "button", kTagWidg);
  auto* edit = new LogWindow(doc, frRect{0, 30, 40, 50}, "edit", MakeTag("Edit"));
  const INT32 r1[4] = {0, 0, 40, 20};
  const INT32 r2[4] = {0, 30, 40, 50};
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "TestPlain";
  RegisterClassA(&wc);
  osPlatformWindow* b = svc->Ops()->CreateChildControl(svc, button, doc, r1, "Go", "TestPlain", 0);
  osPlatformWindow* e = svc->Ops()->CreateChildControl(svc, edit, doc, r2, "", "TestPlain", 0);
  ASSERT_NE(b->window, 0u);
  ASSERT_NE(e->window, 0u);
  const HWND plain = CreateWindowExA(0, "TestPlain", "", WS_CHILD, 0, 0, 10, 10, docWindow, 0, 0, nullptr);
  const HWND kNoSuchWindow = 0x7FFFFF00;  // names no window of this process
  // Four senders in turn: a widget's control, a control with another owner, a window without a
  // record and a handle that names nothing. The last two must be passed over quietly.
  for (HWND from : {b->window, e->window, plain, kNoSuchWindow})
    SendMessageA(docWindow, WM_COMMAND, WPARAM{5}, static_cast<LPARAM>(from));
  EXPECT_EQ(g_notified, (Trail{"button"}));
  EXPECT_TRUE(TrailOf(frMENU).empty());
  // A menu command (lParam 0) becomes frMENU with the low word.
  g_focus = viewB;
  // The high word is 1, as for an accelerator, making 105537 in all. It must be cut off so that
  // the command is still 40001.
  SendMessageA(docWindow, WM_COMMAND, WPARAM{40001 | (1u << 16)}, 0);
  EXPECT_EQ(TrailOf(frMENU), (Trail{"B", "A", "doc"}));
  DestroyWindow(plain);
  UnregisterClassA("TestPlain", 0);
}

TEST_F(EventRoad, AHandlersErrorComesBackFromTheLoop) {
  g_focus = viewB;
  viewB->raises = 77;
  Key('K', true);
  // The error thrown in B's handler leaves the loop as Pump's return value instead of as an
  // exception.
  EXPECT_EQ(Pump(), 77);
}

TEST_F(EventRoad, TheSerialGrowsByOnePerDelivery) {
  const UINT32 before = svc->Ops()->GetEventSerial(svc);
  frEvent e{};
  e.type = frNOTIFY;
  // B does not handle frNOTIFY, so 0 comes back, and the delivery still counts as one.
  EXPECT_EQ(svc->Ops()->DeliverEvent(svc, viewB, &e), 0);
  EXPECT_EQ(svc->Ops()->GetEventSerial(svc), before + 1);
  // A press: one delivery.
  Mouse(WM_LBUTTONDOWN, 80, 80, MK_LBUTTON);
  EXPECT_EQ(Pump(), exErrNone);
  EXPECT_EQ(svc->Ops()->GetEventSerial(svc), before + 2);
}

TEST_F(EventRoad, TheDoubleClickTargetIsForgottenWhenItsWindowEnds) {
  auto* other = new LogWindow(app->frameWindow, frRect{0, 0, 100, 100}, "other");
  // Placed to the right of the document, which ends at 310, so the presses cannot land on a view
  // of it.
  const INT32 rect[4] = {350, 10, 450, 110};
  osPlatformWindow* record =
      svc->Ops()->CreatePlatformWindow(svc, other, svc->frameRecord, rect, osKindDocument, 0, "Other");
  const HWND otherWindow = record->window;
  POINT p{20, 20};
  ClientToScreen(otherWindow, &p);
  platform::InjectMouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
  platform::InjectMouse(WM_LBUTTONUP, p.x, p.y, 0);
  // The clock is not advanced, so this press makes a double click. Its release is left out on
  // purpose, which keeps "other" as the window waiting for it.
  platform::InjectMouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
  EXPECT_EQ(Pump(), exErrNone);
  ASSERT_EQ(TrailOf(frDOUBLE), (Trail{"other"}));
  other->Destroy(1);  // the window ends before the release
  g_seen.clear();
  // If the service still held the destroyed window as the target, this release would be delivered
  // to it. The names in g_seen are copies, so the check needs no access to the window.
  Mouse(WM_LBUTTONUP, 80, 80, 0);
  EXPECT_EQ(Pump(), exErrNone);
  for (const Seen& s : g_seen) EXPECT_NE(s.window, "other");
}

}  // namespace

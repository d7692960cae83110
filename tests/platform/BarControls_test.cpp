// The bar controls: the toolbar's buttons and states, its hit test, the
// click that sends the command, the hot item with its notices and tip, and
// its drawing; the status bar's parts, texts, simple mode, place at the
// parent's bottom and drawing.
#include "platform/win/BarControls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win/Input.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "support/InjectedClicks.h"
#include "support/TestPictures.h"

namespace {

// One WM_NOTIFY as the parent heard it. BarParentProc leaves idOld, idNew and flags at 0 for every
// code except TBN_HOTITEMCHANGE, so a tip question compares as zeros in those fields.
struct BarNotice {
  uint32_t code;
  uintptr_t id;
  int32_t idOld, idNew;
  uint32_t flags;
};
// These are globals because a window procedure is a plain function with no fixture to write to.
// The fixture's constructor resets them, so no test sees what an earlier one recorded.
std::vector<BarNotice> g_barNotices;
std::vector<std::pair<WPARAM, LPARAM>> g_barCommands;
std::string g_tipAnswer;  // what the parent answers TTN_NEEDTEXTA with

// Stands in for an application's main window: it records notices and commands in order of arrival
// for the tests to compare. Answering 0 to TBN_HOTITEMCHANGE lets the hot item change; a nonzero
// answer would refuse it.
LRESULT BarParentProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    const auto* h = reinterpret_cast<const NMHDR*>(lParam);
    BarNotice n{h->code, h->idFrom, 0, 0, 0};
    if (h->code == TBN_HOTITEMCHANGE) {
      const auto* hot = reinterpret_cast<const NMTBHOTITEM*>(lParam);
      n.idOld = hot->idOld;
      n.idNew = hot->idNew;
      n.flags = hot->dwFlags;
    }
    if (h->code == TTN_NEEDTEXTA) {
      // Not const, unlike the casts above, because the answer is written back into the sender's
      // structure.
      auto* ask = reinterpret_cast<NMTTDISPINFOA*>(lParam);
      // The id is appended so that a test can tell which button was asked about: "Tip " and 101
      // give "Tip 101". strncpy fills the rest of its range with zeros, which ends a short text.
      std::strncpy(ask->szText, (g_tipAnswer + std::to_string(h->idFrom)).c_str(), sizeof ask->szText - 1);
      // Without this an empty g_tipAnswer would still answer with the bare id, such as "101", and
      // the case of no tip could not be tested.
      if (g_tipAnswer.empty()) ask->szText[0] = 0;
    }
    g_barNotices.push_back(n);
    return 0;
  }
  if (message == WM_COMMAND) {
    g_barCommands.push_back({wParam, lParam});
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Sends the colour through the same pixel conversion the platform uses, since a COLORREF keeps red
// in its low byte and a 32-bit pixel keeps it in the third. The top byte is masked off here and in
// BarViewPixel, so the two results compare directly.
uint32_t BarPixel(COLORREF c) { return platform::GdiPixelTo32(platform::GdiPixelOf(c, 32), 32) & 0xFFFFFF; }
uint32_t BarSysPixel(int32_t index) { return BarPixel(GetSysColor(index)); }

// Rows are rowBytes apart, which need not equal width * 4. The coordinates are relative to the
// view and are not checked, so callers must stay inside it.
uint32_t BarViewPixel(const platform::WindowPixelsView& v, int32_t x, int32_t y) {
  return *reinterpret_cast<const uint32_t*>(v.bits + y * v.rowBytes + x * 4) & 0xFFFFFF;
}

// Three 16 x 15 cells on light grey, each with a square of its colour at
// (4, 4) to (12, 11).
constexpr uint32_t kCellColours[3] = {0xD02020, 0x20A020, 0x2020D0};
// Builds a packed DIB in memory, a 40-byte header followed directly by 48 * 15 four-byte pixels,
// and makes a bitmap of it. The caller owns the handle and must delete it.
HBITMAP MakeBarStrip() {
  std::vector<uint8_t> dib(40 + 48 * 15 * 4);
  // The negative height makes the rows run top-down, so row y of the loop below is row y of the
  // picture.
  const BITMAPINFOHEADER header{40, 48, -15, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::memcpy(dib.data(), &header, 40);
  auto* pixels = reinterpret_cast<uint32_t*>(dib.data() + 40);
  for (int32_t y = 0; y < 15; ++y)
    for (int32_t x = 0; x < 48; ++x) {
      const int32_t cx = x % 16;
      // Column 20, for example, is cell 1 with cx 4, the first column of the green square. The
      // grey around the squares is what the drawing test expects to see replaced by the button
      // face.
      pixels[y * 48 + x] = (cx >= 4 && cx < 12 && y >= 4 && y < 11) ? kCellColours[x / 16] : 0xC0C0C0;
    }
  return platform::GdiBitmapFromDib(dib.data(), dib.size());
}

// Fields not set here stay zero. For a separator the image number means its width, and the layout
// test shows that 0 gives the default of 8 pixels.
TBBUTTON BarButton(int32_t image, int32_t id, uint8_t state = TBSTATE_ENABLED,
                   uint8_t style = TBSTYLE_BUTTON) {
  TBBUTTON b{};
  b.iBitmap = image;
  b.idCommand = id;
  b.fsState = state;
  b.fsStyle = style;
  return b;
}

class BarControlsTest : public testing::Test {
 protected:
  BarControlsTest() {
    const INITCOMMONCONTROLSEX request{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
    // Must come before any bar is created, since it registers the toolbar and status bar window
    // classes.
    EXPECT_EQ(InitCommonControlsEx(&request), 1);
    WNDCLASSA c{};
    c.lpfnWndProc = BarParentProc;
    c.lpszClassName = "BarControlsTestParent";
    c.hbrBackground = COLOR_WINDOW + 1;
    RegisterClassA(&c);
    // Cleared before the parent exists, because creating a window already sends messages to its
    // procedure.
    g_barNotices.clear();
    g_barCommands.clear();
    g_tipAnswer = "Tip ";
    // A frameless shown parent whose client area starts at screen (100, 100).
    parent_ = CreateWindowExA(0, "BarControlsTestParent", "parent", WS_POPUP | WS_VISIBLE, 100, 100, 320, 200,
                              0, 0, 0, nullptr);
  }
  ~BarControlsTest() override {
    // The window has to go before its class, which cannot be unregistered while a window of it
    // exists. Destroying the parent destroys its child bars too, so the tests never do so
    // themselves.
    DestroyWindow(parent_);
    UnregisterClassA("BarControlsTestParent", 0);
    platform::InputReset();
  }
  // A toolbar across the parent's top: Open (image 0), a separator, Go
  // (image 1, disabled), Check (image 2, a check button).
  HWND MakeToolbar(uint32_t style = TBSTYLE_TOOLTIPS) {
    // The size is given as zero because CCS_TOP makes the bar place itself across the parent. The
    // id 0xE800 is what later arrives as idFrom in the bar's own notices.
    const HWND bar = CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | CCS_TOP | style, 0, 0,
                                     0, 0, parent_, 0xE800, 0, nullptr);
    EXPECT_NE(bar, 0u);
    HBITMAP strip = MakeBarStrip();
    // With a zero instance the second field is a bitmap handle, not a resource id.
    TBADDBITMAP add{0, static_cast<uintptr_t>(strip)};
    // The answer is the index of the first image added, which is 0 for a bar that had none.
    EXPECT_EQ(SendMessageA(bar, TB_ADDBITMAP, 3, reinterpret_cast<LPARAM>(&add)), 0);
    DeleteObject(strip);  // the cells are the toolbar's own copy
    // Go gets state 0, so it is disabled only by lacking TBSTATE_ENABLED. The separator takes an
    // index like any button, which puts Go at 2 and Check at 3.
    const TBBUTTON buttons[] = {BarButton(0, 101), BarButton(0, 0, 0, TBSTYLE_SEP), BarButton(1, 102, 0),
                                BarButton(2, 103, TBSTATE_ENABLED, TBSTYLE_CHECK)};
    EXPECT_EQ(SendMessageA(bar, TB_ADDBUTTONSA, 4, reinterpret_cast<LPARAM>(buttons)), 1);
    return bar;
  }
  // The index counts separators. The rectangle is in screen coordinates, as the injected mouse
  // input needs, while TB_GETITEMRECT answers in the bar's own.
  static RECT ScreenRectOf(HWND bar, int32_t index) {
    platform::ToolbarView view;
    EXPECT_TRUE(platform::ReadToolbar(bar, &view));
    return view.items.at(static_cast<size_t>(index)).screenRect;
  }
  static POINT MiddleOf(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  HWND parent_ = 0;
};

// The row's layout and the messages that read and change buttons.
TEST_F(BarControlsTest, ToolbarButtonsStatesAndPlaces) {
  const HWND bar = MakeToolbar();
  RECT r{};
  GetWindowRect(bar, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 100);
  EXPECT_EQ(r.right, 420);
  EXPECT_EQ(r.bottom, 100 + 22 + 4);  // across the parent's top
  EXPECT_EQ(SendMessageA(bar, TB_BUTTONCOUNT, 0, 0), 4);
  struct Place {
    int32_t index;
    RECT rect;
  };
  // The items lie edge to edge from x = 4: a button is 24 wide (the 16-pixel image and 8 more),
  // the separator 8, so the left edges are 4, 28, 36 and 60.
  for (const Place& p : {Place{0, {4, 2, 28, 24}}, Place{1, {28, 2, 36, 24}}, Place{2, {36, 2, 60, 24}},
                         Place{3, {60, 2, 84, 24}}}) {
    SCOPED_TRACE(p.index);
    ASSERT_EQ(SendMessageA(bar, TB_GETITEMRECT, static_cast<WPARAM>(p.index), reinterpret_cast<LPARAM>(&r)),
              1);
    EXPECT_EQ(std::vector<int32_t>({r.left, r.top, r.right, r.bottom}),
              std::vector<int32_t>({p.rect.left, p.rect.top, p.rect.right, p.rect.bottom}));
  }
  struct Hit {
    POINT at;
    LRESULT index;
  };
  // A button answers its index; a separator answers -(index + 1), so index 1 gives -2. A point
  // outside every item answers as if for index 4, the count, giving -5. Right and bottom edges are
  // exclusive: (59, 23) is still in item 2, but x = 84 and y = 24 are outside. The disabled Go is
  // hit like any other button.
  for (const Hit& h :
       {Hit{{5, 5}, 0}, Hit{{30, 5}, -2}, Hit{{59, 23}, 2}, Hit{{84, 5}, -5}, Hit{{10, 24}, -5}}) {
    SCOPED_TRACE(h.at.x);
    EXPECT_EQ(SendMessageA(bar, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&h.at)), h.index);
  }
  struct Step {
    const char* name;
    uint32_t message;
    WPARAM id;
    LPARAM on;
    LRESULT answer;
    uint8_t state101, state102;
  };
  // The rows build on each other: each expects the states left by the rows before it, so their
  // order matters. Checking 101 while it is disabled leaves TBSTATE_CHECKED alone, and TB_SETSTATE
  // then replaces the whole state, which drops the check. The last two rows must fail and change
  // nothing.
  const Step steps[] = {
      {"enable", TB_ENABLEBUTTON, 102, 1, 1, TBSTATE_ENABLED, TBSTATE_ENABLED},
      {"disable", TB_ENABLEBUTTON, 101, 0, 1, 0, TBSTATE_ENABLED},
      {"check", TB_CHECKBUTTON, 101, 1, 1, TBSTATE_CHECKED, TBSTATE_ENABLED},
      {"press", TB_PRESSBUTTON, 102, 1, 1, TBSTATE_CHECKED, TBSTATE_ENABLED | TBSTATE_PRESSED},
      {"set state", TB_SETSTATE, 101, TBSTATE_ENABLED, 1, TBSTATE_ENABLED, TBSTATE_ENABLED | TBSTATE_PRESSED},
      {"unknown id", TB_ENABLEBUTTON, 999, 0, 0, TBSTATE_ENABLED, TBSTATE_ENABLED | TBSTATE_PRESSED},
      {"separators have no id", TB_HIDEBUTTON, 0, 1, 0, TBSTATE_ENABLED, TBSTATE_ENABLED | TBSTATE_PRESSED},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(SendMessageA(bar, s.message, s.id, s.on), s.answer);
    EXPECT_EQ(SendMessageA(bar, TB_GETSTATE, 101, 0), s.state101);
    EXPECT_EQ(SendMessageA(bar, TB_GETSTATE, 102, 0), s.state102);
    EXPECT_EQ(SendMessageA(bar, TB_ISBUTTONCHECKED, 101, 0), (s.state101 & TBSTATE_CHECKED) ? 1 : 0);
    EXPECT_EQ(SendMessageA(bar, TB_ISBUTTONENABLED, 102, 0), (s.state102 & TBSTATE_ENABLED) ? 1 : 0);
  }
  // An unknown id answers -1, since 0 is a real state: a disabled button with nothing else set.
  EXPECT_EQ(SendMessageA(bar, TB_GETSTATE, 999, 0), -1);
  EXPECT_EQ(SendMessageA(bar, TB_COMMANDTOINDEX, 103, 0), 3);
  // A hidden button takes no room and has no rectangle.
  EXPECT_EQ(SendMessageA(bar, TB_HIDEBUTTON, 101, 1), 1);
  EXPECT_EQ(SendMessageA(bar, TB_GETRECT, 101, reinterpret_cast<LPARAM>(&r)), 0);
  ASSERT_EQ(SendMessageA(bar, TB_GETRECT, 103, reinterpret_cast<LPARAM>(&r)), 1);
  // With Open hidden the separator moves to 4, Go to 12 and Check to 36.
  EXPECT_EQ(r.left, 36);
  TBBUTTON got{};
  // Deletes by index, not by id. The hidden Open still holds index 0, so it is the one removed;
  // the separator becomes index 0, index 3 falls past the end, and Check moves from 3 to 2.
  EXPECT_EQ(SendMessageA(bar, TB_DELETEBUTTON, 0, 0), 1);
  ASSERT_EQ(SendMessageA(bar, TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&got)), 1);
  EXPECT_EQ(got.fsStyle, TBSTYLE_SEP);
  EXPECT_EQ(SendMessageA(bar, TB_GETBUTTON, 3, reinterpret_cast<LPARAM>(&got)), 0);
  EXPECT_EQ(SendMessageA(bar, TB_COMMANDTOINDEX, 103, 0), 2);
}

// A release over the pressed button sends its command; a disabled button,
// or a release after the pointer moved off, sends nothing; a check button
// toggles its check.
TEST_F(BarControlsTest, ToolbarClickSendsTheCommand) {
  const HWND bar = MakeToolbar();
  const POINT open = MiddleOf(ScreenRectOf(bar, 0)), go = MiddleOf(ScreenRectOf(bar, 2)),
              check = MiddleOf(ScreenRectOf(bar, 3));
  // Press and release are injected separately here so that the state between them can be read.
  platform::InjectMouse(WM_LBUTTONDOWN, open.x, open.y, MK_LBUTTON);
  DrainMessages();
  EXPECT_EQ(SendMessageA(bar, TB_GETSTATE, 101, 0), TBSTATE_ENABLED | TBSTATE_PRESSED);
  // The capture is what brings the release to the bar even when the pointer has left it.
  EXPECT_EQ(GetCapture(), bar);
  platform::InjectMouse(WM_LBUTTONUP, open.x, open.y, 0);
  DrainMessages();
  ASSERT_EQ(g_barCommands.size(), 1u);
  // The whole wParam is compared, so the notification code in its high word must be 0 as well.
  EXPECT_EQ(g_barCommands[0].first, 101u);
  EXPECT_EQ(g_barCommands[0].second, static_cast<LPARAM>(bar));
  EXPECT_EQ(SendMessageA(bar, TB_GETSTATE, 101, 0), TBSTATE_ENABLED);
  EXPECT_EQ(GetCapture(), 0u);

  InjectClickAt(POINT{0, 0}, go.x, go.y);
  // The pointer moves to 40 below the button's middle, y = 153, well past the bar's bottom at 126,
  // before the release. The button must come up without a command.
  InjectClickAt(POINT{0, 0}, open.x, open.y, {POINT{open.x, open.y + 40}});
  EXPECT_EQ(g_barCommands.size(), 1u);
  EXPECT_EQ(SendMessageA(bar, TB_GETSTATE, 101, 0), TBSTATE_ENABLED);

  InjectClickAt(POINT{0, 0}, check.x, check.y);
  EXPECT_EQ(SendMessageA(bar, TB_ISBUTTONCHECKED, 103, 0), 1);
  InjectClickAt(POINT{0, 0}, check.x, check.y);
  EXPECT_EQ(SendMessageA(bar, TB_ISBUTTONCHECKED, 103, 0), 0);
  // Open's one command and two from the check button, which sends its command both when it goes
  // down and when it comes up.
  ASSERT_EQ(g_barCommands.size(), 3u);
  EXPECT_EQ(g_barCommands[2].first, 103u);
}

// The pointer over a button (disabled ones too) tells the hot item and
// shows the parent's tip; a separator or the pointer gone ends them.
TEST_F(BarControlsTest, ToolbarHotItemAndTip) {
  const HWND bar = MakeToolbar();
  const POINT open = MiddleOf(ScreenRectOf(bar, 0)), sep = MiddleOf(ScreenRectOf(bar, 1)),
              go = MiddleOf(ScreenRectOf(bar, 2));
  // Draining after each move lets the bar handle it, and send its notices, before the next move
  // begins.
  auto move = [](POINT p) {
    platform::InjectMouse(WM_MOUSEMOVE, p.x, p.y, 0);
    DrainMessages();
  };
  move(open);
  platform::ToolbarView view;
  ASSERT_TRUE(platform::ReadToolbar(bar, &view));
  // The view gives the hot item as an index, with -1 for none, whereas the notices below carry
  // command ids, with 0 for none.
  EXPECT_EQ(view.hot, 0);
  EXPECT_EQ(view.tip, "Tip 101");
  const HWND tip = static_cast<HWND>(SendMessageA(bar, TB_GETTOOLTIPS, 0, 0));
  ASSERT_NE(tip, 0u);
  RECT r{};
  GetWindowRect(tip, &r);
  EXPECT_EQ(r.left, open.x);
  // The tip appears at the pointer's x and 20 pixels below it, not at the button's edge.
  EXPECT_EQ(r.top, open.y + 20);
  move(go);
  move(sep);
  ASSERT_TRUE(platform::ReadToolbar(bar, &view));
  EXPECT_EQ(view.hot, -1);
  EXPECT_EQ(view.tip, "");
  struct Heard {
    uint32_t code;
    uintptr_t id;
    int32_t idOld, idNew;
    uint32_t flags;
  };
  // The order is part of the check: the hot item changes first, then the tip text is asked for.
  // The first kind of notice carries the bar's id, the second the button's. Moving from Open to Go
  // is one notice with both ids, and moving on to the separator reports leaving and asks for no
  // text.
  const Heard heard[] = {
      {TBN_HOTITEMCHANGE, 0xE800, 0, 101, HICF_MOUSE},
      {TTN_NEEDTEXTA, 101, 0, 0, 0},
      {TBN_HOTITEMCHANGE, 0xE800, 101, 102, HICF_MOUSE},
      {TTN_NEEDTEXTA, 102, 0, 0, 0},
      {TBN_HOTITEMCHANGE, 0xE800, 102, 0, HICF_MOUSE | HICF_LEAVING},
  };
  ASSERT_EQ(g_barNotices.size(), std::size(heard));
  for (size_t i = 0; i < std::size(heard); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_barNotices[i].code, heard[i].code);
    EXPECT_EQ(g_barNotices[i].id, heard[i].id);
    EXPECT_EQ(g_barNotices[i].idOld, heard[i].idOld);
    EXPECT_EQ(g_barNotices[i].idNew, heard[i].idNew);
    EXPECT_EQ(g_barNotices[i].flags, heard[i].flags);
  }
  // Leaving the window sends no message to it: the leave check finds the
  // pointer elsewhere. An empty answer shows no tip.
  g_tipAnswer.clear();
  move(open);
  ASSERT_TRUE(platform::ReadToolbar(bar, &view));
  EXPECT_EQ(view.hot, 0);
  EXPECT_EQ(view.tip, "");
  // Moves the cursor below the bar without a mouse message to it. The timer message sent next by
  // hand runs the leave check at once, so the test need not wait for a real timer.
  platform::InputMoveCursor(open.x, open.y + 100);
  SendMessageA(bar, WM_TIMER, 1, 0);
  ASSERT_TRUE(platform::ReadToolbar(bar, &view));
  EXPECT_EQ(view.hot, -1);
  EXPECT_EQ(g_barNotices.back().flags, HICF_MOUSE | HICF_LEAVING);
}

// Enabled, disabled, checked and pressed buttons and a separator, drawn.
TEST_F(BarControlsTest, ToolbarDrawnInItsPlainStyle) {
  const HWND bar = MakeToolbar(0);
  SendMessageA(bar, TB_CHECKBUTTON, 103, 1);
  // A fifth button, placed after Check at x = 84. It shares Open's image, so the two differ only
  // in how a pressed button is drawn.
  const TBBUTTON pressed = BarButton(0, 104, TBSTATE_ENABLED | TBSTATE_PRESSED);
  SendMessageA(bar, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&pressed));
  // Paints now, so the pixels read next show the changes just made.
  UpdateWindow(bar);
  platform::WindowPixelsView v{};
  ASSERT_TRUE(WindowPixels(bar, &v));
  // Each button: its top-left frame pixel, a transparent image pixel (the
  // image's origin at (left + 4, 5), one more when sunk) and its square.
  struct Look {
    const char* name;
    int32_t left;
    uint32_t frame, face, square;
    int32_t sunk;
  };
  // Sunken buttons have the dark frame colour at the top left and their image one pixel further
  // right and down. A disabled button shows its square in the grey text colour, and a checked one
  // is filled with the highlight colour.
  const Look looks[] = {
      {"enabled", 4, BarSysPixel(COLOR_BTNHIGHLIGHT), BarSysPixel(COLOR_BTNFACE), kCellColours[0], 0},
      {"disabled", 36, BarSysPixel(COLOR_BTNHIGHLIGHT), BarSysPixel(COLOR_BTNFACE),
       BarSysPixel(COLOR_GRAYTEXT), 0},
      {"checked", 60, BarSysPixel(COLOR_BTNSHADOW), BarSysPixel(COLOR_BTNHIGHLIGHT), kCellColours[2], 1},
      {"pressed", 84, BarSysPixel(COLOR_BTNSHADOW), BarSysPixel(COLOR_BTNFACE), kCellColours[0], 1},
  };
  for (const Look& l : looks) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(BarViewPixel(v, l.left, 2), l.frame);
    // Image pixel (1, 1) is the strip's grey, so it must show the button's face instead.
    EXPECT_EQ(BarViewPixel(v, l.left + 4 + l.sunk + 1, 5 + l.sunk + 1), l.face);
    // This and the next two lines test image pixels (4, 4) and (11, 10), the square's first and
    // last, and (12, 10), just past its right edge. An image shifted sideways by one pixel would
    // fail here.
    EXPECT_EQ(BarViewPixel(v, l.left + 4 + l.sunk + 4, 5 + l.sunk + 4), l.square);
    EXPECT_EQ(BarViewPixel(v, l.left + 4 + l.sunk + 11, 5 + l.sunk + 10), l.square);
    EXPECT_EQ(BarViewPixel(v, l.left + 4 + l.sunk + 12, 5 + l.sunk + 10), l.face);
  }
  // The separator covers x = 28 to 36, so its line is in the middle at 32.
  EXPECT_EQ(BarViewPixel(v, 32, 10), BarSysPixel(COLOR_BTNSHADOW));  // the separator's line
  EXPECT_EQ(BarViewPixel(v, 31, 10), BarSysPixel(COLOR_BTNFACE));
  EXPECT_EQ(BarViewPixel(v, 200, 10), BarSysPixel(COLOR_BTNFACE));
  // Copied pixel by pixel so that the saved picture has no row padding and no top bytes.
  std::vector<uint32_t> picture(static_cast<size_t>(v.width) * v.height);
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x)
      picture[static_cast<size_t>(y) * v.width + x] = BarViewPixel(v, x, y);
  SaveTestPicture("bar_controls", "toolbar", v.width, v.height, picture);
}

// Parts, texts and simple mode, each step read back through the messages.
TEST_F(BarControlsTest, StatusBarPartsAndTexts) {
  const HWND bar = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent_,
                                   0xE801, 0, nullptr);
  ASSERT_NE(bar, 0u);
  EXPECT_EQ(SendMessageA(bar, SB_GETPARTS, 0, 0), 1);
  // Each number is a part's right edge in the bar's coordinates; -1 means up to the bar's own
  // right end.
  const int32_t edges[] = {100, 160, -1};
  EXPECT_EQ(SendMessageA(bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges)), 1);
  // Zero parts and more than 256 are both refused. The read below shows that a refused call leaves
  // the three parts as they were.
  EXPECT_EQ(SendMessageA(bar, SB_SETPARTS, 0, reinterpret_cast<LPARAM>(edges)), 0);
  EXPECT_EQ(SendMessageA(bar, SB_SETPARTS, 257, reinterpret_cast<LPARAM>(edges)), 0);
  int32_t got[4] = {};
  // There is room for four edges, but the answer is the number of parts. The -1 comes back as it
  // was given, not turned into a position.
  EXPECT_EQ(SendMessageA(bar, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(got)), 3);
  EXPECT_EQ(std::vector<int32_t>(got, got + 3), std::vector<int32_t>({100, 160, -1}));
  struct Text {
    WPARAM part;
    const char* text;
    LRESULT answer;
  };
  // The part is in the low byte of wParam, with drawing flags above it. Part 3 does not exist and
  // is refused, while SB_SIMPLEID stores the simple mode's text apart from the parts.
  for (const Text& t : {Text{0, "Ready", 1}, Text{1 | SBT_NOBORDERS, "Line 12", 1}, Text{2, "CAP", 1},
                        Text{3, "none", 0}, Text{SB_SIMPLEID, "Menu prompt", 1}}) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(SendMessageA(bar, SB_SETTEXTA, t.part, reinterpret_cast<LPARAM>(t.text)), t.answer);
  }
  EXPECT_EQ(SendMessageA(bar, SB_GETTEXTLENGTHA, 1, 0), 7 | static_cast<LRESULT>(SBT_NOBORDERS) << 16);
  char text[16] = {};
  // The message carries no buffer size, so the buffer must be large enough for the stored text.
  EXPECT_EQ(SendMessageA(bar, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text)), 5);
  EXPECT_STREQ(text, "Ready");
  EXPECT_EQ(SendMessageA(bar, SB_GETTEXTA, 7, reinterpret_cast<LPARAM>(text)), 0);
  RECT r{};
  ASSERT_EQ(SendMessageA(bar, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&r)), 1);
  // Part 1 starts 2 pixels after the first part's edge at 100, which leaves the gap between
  // frames.
  EXPECT_EQ(std::vector<int32_t>({r.left, r.top, r.right}), std::vector<int32_t>({102, 2, 160}));
  ASSERT_EQ(SendMessageA(bar, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&r)), 1);
  // Here the -1 edge is resolved to the bar's width.
  EXPECT_EQ(r.right, 320);
  platform::StatusBarView view;
  ASSERT_TRUE(platform::ReadStatusBar(bar, &view));
  EXPECT_EQ(view.texts, std::vector<std::string>({"Ready", "Line 12", "CAP"}));
  SendMessageA(bar, SB_SIMPLE, 1, 0);
  EXPECT_EQ(SendMessageA(bar, SB_ISSIMPLE, 0, 0), 1);
  ASSERT_TRUE(platform::ReadStatusBar(bar, &view));
  EXPECT_EQ(view.texts, std::vector<std::string>({"Menu prompt"}));
  EXPECT_EQ(view.screenRects[0].right - view.screenRects[0].left, 320);
  SendMessageA(bar, SB_SIMPLE, 0, 0);
  ASSERT_TRUE(platform::ReadStatusBar(bar, &view));
  EXPECT_EQ(view.texts, std::vector<std::string>({"Ready", "Line 12", "CAP"}));  // kept through simple mode
}

// The bar lies across the parent's bottom, and follows it when the parent
// hands on its WM_SIZE; parts are framed and their texts drawn inside.
TEST_F(BarControlsTest, StatusBarPlaceAndDrawing) {
  const HWND bar = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent_,
                                   0xE801, 0, nullptr);
  RECT r{};
  GetWindowRect(bar, &r);
  const int32_t height = r.bottom - r.top;
  // Also ensures that the ink search below, which leaves out the frame rows, has rows to look at.
  EXPECT_GT(height, 8);
  EXPECT_EQ(r.bottom, 300);
  EXPECT_EQ(r.right - r.left, 320);
  SetWindowPos(parent_, 0, 100, 100, 400, 240, SWP_NOZORDER);
  // BarParentProc does not pass WM_SIZE on, so the test does. The zero parameters show that the
  // bar takes its new size from the parent: bottom 100 + 240 = 340, width 400.
  SendMessageA(bar, WM_SIZE, 0, 0);
  GetWindowRect(bar, &r);
  EXPECT_EQ(r.bottom, 340);
  EXPECT_EQ(r.right - r.left, 400);
  const int32_t edges[] = {150, -1};
  SendMessageA(bar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
  SendMessageA(bar, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>("Ready"));
  // Tabs divide the text: before the first is left-aligned, here empty, after the first is
  // centred, and after the second is right-aligned.
  SendMessageA(bar, SB_SETTEXTA, 1 | SBT_POPOUT, reinterpret_cast<LPARAM>("\tmiddle\tNUM"));
  UpdateWindow(bar);
  platform::WindowPixelsView v{};
  ASSERT_TRUE(WindowPixels(bar, &v));
  EXPECT_EQ(BarViewPixel(v, 10, 2), BarSysPixel(COLOR_BTNSHADOW));  // sunken: dark on top
  EXPECT_EQ(BarViewPixel(v, 10, height - 1), BarSysPixel(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(BarViewPixel(v, 200, 2), BarSysPixel(COLOR_BTNHIGHLIGHT));  // raised
  EXPECT_EQ(BarViewPixel(v, 151, 10), BarSysPixel(COLOR_BTNFACE));      // the gap
  // Text ink: the first part's near its left, the second's in its middle
  // and at its right, none elsewhere.
  auto inkIn = [&](int32_t left, int32_t right) {
    int32_t ink = 0;
    for (int32_t y = 3; y < height - 1; ++y)
      for (int32_t x = left; x < right; ++x) ink += BarViewPixel(v, x, y) == BarSysPixel(COLOR_BTNTEXT);
    return ink;
  };
  EXPECT_GT(inkIn(3, 50), 0);
  EXPECT_EQ(inkIn(60, 148), 0);
  // The second part runs from 152 to 400, so its middle is 276, inside this range. The empty
  // stretch from 160 to 220 shows that nothing was drawn at its left.
  EXPECT_GT(inkIn(240, 320), 0);
  EXPECT_GT(inkIn(360, 397), 0);
  EXPECT_EQ(inkIn(160, 220), 0);
  std::vector<uint32_t> picture(static_cast<size_t>(v.width) * v.height);
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x)
      picture[static_cast<size_t>(y) * v.width + x] = BarViewPixel(v, x, y);
  SaveTestPicture("bar_controls", "status_bar", v.width, v.height, picture);
}

}  // namespace

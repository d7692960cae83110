// The common controls: InitCommonControlsEx's checks, the tab strip's
// messages (insert, delete, the current tab, texts cut to the caller's
// buffer), its clicks and arrow keys with the WM_NOTIFY its parent hears,
// the progress bar's range and clamped position, and both drawn.
#include "platform/win/CommonControls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/Input.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "support/InjectedClicks.h"
#include "support/TestPictures.h"

namespace {

// One WM_NOTIFY as the parent received it. The fields are copied because the header behind lParam
// belongs to the sender and can be relied on only while the message is being handled.
struct NoticeHeard {
  HWND from;
  uintptr_t id;
  uint32_t code;
  WPARAM wParam;
};
// Global because a window procedure is a plain function with no way to the fixture; the fixture's
// constructor empties it so that each test counts from zero.
std::vector<NoticeHeard> g_notices;

// Records notifications and leaves other messages to the default handling, so the parent has no
// influence on what the controls do.
LRESULT CommonControlsParentProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    const auto* h = reinterpret_cast<const NMHDR*>(lParam);
    g_notices.push_back({h->hwndFrom, h->idFrom, h->code, wParam});
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Takes a colour through the same 32-bit pixel form the window pixels use, so both sides of a
// comparison have the same byte order. The top byte carries no colour and is masked off here and
// in CcViewPixel.
uint32_t CcPixel(COLORREF c) { return platform::GdiPixelTo32(platform::GdiPixelOf(c, 32), 32) & 0xFFFFFF; }

// Rows are rowBytes apart and pixels four bytes wide. Nothing checks the bounds, so x and y must
// lie inside the view.
uint32_t CcViewPixel(const platform::WindowPixelsView& v, int32_t x, int32_t y) {
  return *reinterpret_cast<const uint32_t*>(v.bits + y * v.rowBytes + x * 4) & 0xFFFFFF;
}

class CommonControlsTest : public testing::Test {
 protected:
  // The control classes must be registered before Make can create a window of them, so
  // InitCommonControlsEx comes first.
  CommonControlsTest() {
    const INITCOMMONCONTROLSEX request{sizeof(INITCOMMONCONTROLSEX), ICC_TAB_CLASSES | ICC_PROGRESS_CLASS};
    EXPECT_EQ(InitCommonControlsEx(&request), 1);
    WNDCLASSA c{};
    c.lpfnWndProc = CommonControlsParentProc;
    c.lpszClassName = "CommonControlsTestParent";
    // A system colour index plus one stands for that colour's brush in a window class, so no brush
    // has to be created or deleted.
    c.hbrBackground = COLOR_BTNFACE + 1;
    RegisterClassA(&c);
    g_notices.clear();
    // A frameless shown parent whose client area starts at screen (100, 100).
    parent_ = CreateWindowExA(0, "CommonControlsTestParent", "parent", WS_POPUP | WS_VISIBLE, 100, 100, 320,
                              200, 0, 0, 0, nullptr);
  }
  ~CommonControlsTest() override {
    // The parent goes first, taking its child controls with it, because a class can't be
    // unregistered while a window of it exists. Unregistering lets the next test register the same
    // name again.
    DestroyWindow(parent_);
    UnregisterClassA("CommonControlsTestParent", 0);
    platform::InputReset();
  }
  // For a child window the menu argument carries the control's id, which the parent later sees as
  // idFrom and as wParam in WM_NOTIFY.
  HWND Make(const char* className, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    return CreateWindowExA(0, className, "", WS_CHILD | WS_VISIBLE, x, y, w, h, parent_,
                           static_cast<uint32_t>(id), 0, nullptr);
  }
  // Answers the place the tab really took, which may differ from the index asked for. The cast is
  // needed because the same record also serves for reading text back, so its pointer isn't const.
  static LRESULT Insert(HWND tabs, int32_t index, const char* text, LPARAM data) {
    TCITEMA item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = const_cast<char*>(text);
    item.lParam = data;
    return SendMessageA(tabs, TCM_INSERTITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  }
  static std::vector<std::string> Texts(HWND tabs) {
    platform::TabControlView view;
    // EXPECT is used because ASSERT returns without a value and so works only in functions
    // returning void, as ClickTab does.
    EXPECT_TRUE(platform::ReadTabControl(tabs, &view));
    return view.texts;
  }
  // A click in the middle of the tab, as the driver reads its place.
  static void ClickTab(HWND tabs, int32_t index) {
    platform::TabControlView view;
    ASSERT_TRUE(platform::ReadTabControl(tabs, &view));
    // The rectangles are in screen coordinates, which is why the click is given an origin of (0,
    // 0). The index must name an existing tab.
    const RECT r = view.screenRects[static_cast<size_t>(index)];
    InjectClickAt(POINT{0, 0}, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  HWND parent_ = 0;
};

TEST_F(CommonControlsTest, InitChecksTheRecord) {
  EXPECT_EQ(InitCommonControlsEx(nullptr), 0);
  // The first field is the record's size; 4 is less than the structure's real size, so the call is
  // refused.
  const INITCOMMONCONTROLSEX shortRecord{4, ICC_TAB_CLASSES};
  EXPECT_EQ(InitCommonControlsEx(&shortRecord), 0);
  // Asking again is harmless.
  const INITCOMMONCONTROLSEX again{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  EXPECT_EQ(InitCommonControlsEx(&again), 1);
}

// Each step's answer, then the tabs and the current tab after it.
TEST_F(CommonControlsTest, TabMessagesKeepTextsDataAndTheCurrentTab) {
  const HWND tabs = Make(WC_TABCONTROLA, 5, 10, 10, 300, 80);
  ASSERT_NE(tabs, 0u);
  // With no tabs there is no current one, which is told as -1.
  EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), -1);
  struct Step {
    const char* name;
    char op;  // 'i' insert, 'd' delete, 'a' delete all, 's' set current
    int32_t index;
    const char* text;
    LRESULT answer;
    std::vector<std::string> texts;
    int32_t current;
  };
  // The rows build on each other, so their order matters. Inserting never chooses a tab. Index 9
  // with one tab present lands at 1. With tab 1 current, an insert at 0 moves the current index to
  // 2 and deleting tab 0 brings it back to 1; deleting the current tab itself leaves none, not a
  // neighbour. TCM_SETCURSEL answers -1 both for a bad index and when nothing was chosen before,
  // so only the last column tells those apart.
  const Step steps[] = {
      {"first", 'i', 0, "Alpha", 0, {"Alpha"}, -1},
      {"past the end appends", 'i', 9, "Gamma", 1, {"Alpha", "Gamma"}, -1},
      {"between", 'i', 1, "Beta", 1, {"Alpha", "Beta", "Gamma"}, -1},
      {"choose from none", 's', 2, nullptr, -1, {"Alpha", "Beta", "Gamma"}, 2},
      {"answers the tab before", 's', 1, nullptr, 2, {"Alpha", "Beta", "Gamma"}, 1},
      {"out of range changes nothing", 's', 3, nullptr, -1, {"Alpha", "Beta", "Gamma"}, 1},
      {"negative changes nothing", 's', -1, nullptr, -1, {"Alpha", "Beta", "Gamma"}, 1},
      {"insert before shifts it", 'i', 0, "Zero", 0, {"Zero", "Alpha", "Beta", "Gamma"}, 2},
      {"delete before shifts it", 'd', 0, nullptr, 1, {"Alpha", "Beta", "Gamma"}, 1},
      {"delete after leaves it", 'd', 2, nullptr, 1, {"Alpha", "Beta"}, 1},
      {"bad delete", 'd', 5, nullptr, 0, {"Alpha", "Beta"}, 1},
      {"delete the current", 'd', 1, nullptr, 1, {"Alpha"}, -1},
      {"delete all", 'a', 0, nullptr, 1, {}, -1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    LRESULT answer = 0;
    if (s.op == 'i') answer = Insert(tabs, s.index, s.text, 100 + s.index);
    if (s.op == 'd') answer = SendMessageA(tabs, TCM_DELETEITEM, static_cast<WPARAM>(s.index), 0);
    if (s.op == 'a') answer = SendMessageA(tabs, TCM_DELETEALLITEMS, 0, 0);
    // An index of -1 travels as a WPARAM with all bits set, and has to be turned down just like
    // the 3 that is one past the end.
    if (s.op == 's') answer = SendMessageA(tabs, TCM_SETCURSEL, static_cast<WPARAM>(s.index), 0);
    EXPECT_EQ(answer, s.answer);
    EXPECT_EQ(Texts(tabs), s.texts);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), static_cast<LRESULT>(s.texts.size()));
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), s.current);
  }
  EXPECT_TRUE(g_notices.empty());  // nothing done in code is told
}

TEST_F(CommonControlsTest, TabItemTextIsCutToTheBufferAndDataKept) {
  const HWND tabs = Make(WC_TABCONTROLA, 5, 10, 10, 300, 80);
  Insert(tabs, 0, "Nineteen letters ab", 7);
  // The filling shows how far the control writes: with cchTextMax of 4 it may store three letters
  // and the zero, so the x at index 4 must survive.
  char buffer[8] = "xxxxxxx";
  TCITEMA item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = buffer;
  item.cchTextMax = 4;
  ASSERT_EQ(SendMessageA(tabs, TCM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)), 1);
  EXPECT_STREQ(buffer, "Nin");
  EXPECT_EQ(buffer[4], 'x');
  EXPECT_EQ(item.lParam, 7);
  // With the text bit gone from the mask, the item's data is set without the text pointer being
  // used.
  item.mask = TCIF_PARAM;
  item.lParam = 42;
  EXPECT_EQ(SendMessageA(tabs, TCM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item)), 1);
  // Zeroed so that the 42 read next can only have come from the control.
  item.lParam = 0;
  SendMessageA(tabs, TCM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(item.lParam, 42);
  // The strip has one tab, so index 1 is just past the end; both reading and setting answer 0
  // there.
  EXPECT_EQ(SendMessageA(tabs, TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&item)), 0);
  EXPECT_EQ(SendMessageA(tabs, TCM_SETITEMA, 1, reinterpret_cast<LPARAM>(&item)), 0);
}

// Clicks and arrows: a change is told once through WM_NOTIFY; a click on
// the current tab, or an arrow past the ends, tells nothing; a disabled
// strip takes no clicks.
TEST_F(CommonControlsTest, ClicksAndArrowsChooseAndTellTheParent) {
  const HWND tabs = Make(WC_TABCONTROLA, 5, 10, 10, 300, 80);
  // Index 9 is past the end each time, so the tabs are appended in the order listed.
  for (const char* t : {"One", "Two", "Three"}) Insert(tabs, 9, t, 0);
  struct Step {
    const char* name;
    int32_t click;  // a tab clicked, or -1
    int32_t key;    // else a key pressed
    int32_t current;
    size_t notices;  // heard so far
  };
  // Each row starts from the tab the last one left, and the notice count runs on. The first row
  // has to be a click, since it gives the strip the focus that the arrow keys need. From tab 1,
  // right moves to 2 and is told; right again stays at 2 and the count stays at 2.
  const Step steps[] = {
      {"click the second", 1, 0, 1, 1},
      {"click it again", 1, 0, 1, 1},
      {"right", -1, VK_RIGHT, 2, 2},
      {"right at the end", -1, VK_RIGHT, 2, 2},
      {"left", -1, VK_LEFT, 1, 3},
      {"click the first", 0, 0, 0, 4},
      {"left at the start", -1, VK_LEFT, 0, 4},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.click >= 0) {
      ClickTab(tabs, s.click);
      EXPECT_EQ(GetFocus(), tabs);
    } else {
      platform::InjectKey(s.key, true);
      platform::InjectKey(s.key, false);
      // Injected keys wait in the queue, so they must be handled before the current tab is read.
      DrainMessages();
    }
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), s.current);
    EXPECT_EQ(g_notices.size(), s.notices);
  }
  for (const NoticeHeard& n : g_notices) {
    EXPECT_EQ(n.from, tabs);
    EXPECT_EQ(n.id, 5u);
    // The control's id arrives twice, in the header and as wParam, and the two must agree.
    EXPECT_EQ(n.wParam, 5u);
    EXPECT_EQ(n.code, TCN_SELCHANGE);
  }
  EnableWindow(tabs, 0);
  // The third tab is clicked while the first is current, so a strip that still took clicks would
  // show both a new index and a fifth notice.
  ClickTab(tabs, 2);
  EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(g_notices.size(), 4u);
}

// The range and the position always inside it.
TEST_F(CommonControlsTest, ProgressPositionStaysInItsRange) {
  const HWND bar = Make(PROGRESS_CLASSA, 6, 10, 100, 202, 12);
  ASSERT_NE(bar, 0u);
  // For PBM_GETRANGE a non-zero wParam asks for the low end and zero for the high end. A new bar
  // runs from 0 to 100.
  EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, 1, 0), 0);
  EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, 0, 0), 100);
  struct Step {
    const char* name;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT answer;
    int32_t low, high, position;
  };
  // Each row starts from the state the last one left, and the answer is the old value. Position
  // messages answer the old position. Range messages answer the old range with its low end in the
  // low word: 0 to 100 gives 100 << 16, and -50 to -10 gives 0xFFCE below 0xFFF6. Adding
  // 0x7FFFFFFF to 30 doesn't fit in 32 signed bits, yet must end at 100 without wrapping round.
  // PBM_SETRANGE packs both ends into lParam, while PBM_SETRANGE32 takes one in each parameter.
  const Step steps[] = {
      {"set inside", PBM_SETPOS, 40, 0, 0, 0, 100, 40},
      {"past the high end", PBM_SETPOS, 150, 0, 40, 0, 100, 100},
      {"below the low end", PBM_SETPOS, static_cast<WPARAM>(-5), 0, 100, 0, 100, 0},
      {"delta", PBM_DELTAPOS, 30, 0, 0, 0, 100, 30},
      {"delta past the end", PBM_DELTAPOS, 0x7FFFFFFF, 0, 30, 0, 100, 100},
      {"range pulls the position in", PBM_SETRANGE32, 10, 20, 100 << 16, 10, 20, 20},
      {"negative range", PBM_SETRANGE32, static_cast<WPARAM>(-50), -10, 10 | 20 << 16, -50, -10, -10},
      {"negative position", PBM_SETPOS, static_cast<WPARAM>(-30), 0, -10, -50, -10, -30},
      {"16-bit range", PBM_SETRANGE, 0, 5 | 60 << 16, static_cast<LRESULT>(0xFFF6FFCEu), 5, 60, 5},
      {"reversed range holds its low end", PBM_SETRANGE32, 20, 10, 5 | 60 << 16, 20, 10, 20},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(SendMessageA(bar, s.message, s.wParam, s.lParam), s.answer);
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, 1, 0), s.low);
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, 0, 0), s.high);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), s.position);
  }
}

// The current tab's face is the window colour, the others the face
// colour; the bar fills (position - low) / (high - low) of its inside.
TEST_F(CommonControlsTest, DrawnInTheirPlainStyle) {
  const HWND tabs = Make(WC_TABCONTROLA, 5, 10, 10, 300, 80);
  for (const char* t : {"One", "Two", "Three"}) Insert(tabs, 9, t, 0);
  SendMessageA(tabs, TCM_SETCURSEL, 1, 0);
  const HWND bar = Make(PROGRESS_CLASSA, 6, 10, 100, 202, 12);
  SendMessageA(bar, PBM_SETPOS, 25, 0);
  // Painting normally waits for the message loop; UpdateWindow has it done now, so the pixels read
  // below are the drawn ones.
  UpdateWindow(tabs);
  UpdateWindow(bar);
  RECT one{}, two{};
  SendMessageA(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&one));
  SendMessageA(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&two));
  // Neighbouring tabs share an edge, with no gap or overlap. The samples below are taken two
  // pixels inside the left edge and one below the top.
  EXPECT_EQ(one.right, two.left);
  platform::WindowPixelsView v{};
  ASSERT_TRUE(WindowPixels(tabs, &v));
  EXPECT_EQ(CcViewPixel(v, two.left + 2, two.top + 1), CcPixel(GetSysColor(COLOR_WINDOW)));
  EXPECT_EQ(CcViewPixel(v, one.left + 2, one.top + 1), CcPixel(GetSysColor(COLOR_BTNFACE)));
  EXPECT_EQ(CcViewPixel(v, 150, 60), CcPixel(GetSysColor(COLOR_BTNFACE)));
  ASSERT_TRUE(WindowPixels(bar, &v));
  // Inside is 200 pixels wide: 50 of them filled.
  EXPECT_EQ(CcViewPixel(v, 1, 5), CcPixel(GetSysColor(COLOR_HIGHLIGHT)));
  // At 25 of 0 to 100 the fill is 200 * 25 / 100 = 50 pixels. Column 0 is the border, so the fill
  // covers columns 1 to 50 and column 51 is the first left empty.
  EXPECT_EQ(CcViewPixel(v, 50, 5), CcPixel(GetSysColor(COLOR_HIGHLIGHT)));
  EXPECT_EQ(CcViewPixel(v, 51, 5), CcPixel(GetSysColor(COLOR_BTNFACE)));
  EXPECT_EQ(CcViewPixel(v, 0, 5), CcPixel(GetSysColor(COLOR_BTNSHADOW)));
  // The picture has the parent's client size and starts in its background colour, so the controls
  // appear in their places on it.
  std::vector<uint32_t> picture(320 * 200, CcPixel(GetSysColor(COLOR_BTNFACE)));
  for (HWND w : {tabs, bar}) {
    RECT r{};
    GetWindowRect(w, &r);
    ASSERT_TRUE(WindowPixels(w, &v));
    // Subtracting the parent's origin of 100 turns screen places into picture places: the bar at
    // screen (110, 200) begins in row 100, column 10. Nothing is clipped, so both controls must
    // lie wholly inside the 320 by 200 area, as they do here.
    for (int32_t y = 0; y < v.height; ++y)
      for (int32_t x = 0; x < v.width; ++x)
        picture[static_cast<size_t>(r.top - 100 + y) * 320 + (r.left - 100 + x)] = CcViewPixel(v, x, y);
  }
  SaveTestPicture("common_controls", "tabs_and_progress", 320, 200, picture);
}

}  // namespace

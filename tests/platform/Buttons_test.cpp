// The "BUTTON" and "STATIC" controls: each button kind clicked with the
// mouse, with Space and with BM_CLICK, and set with BM_SETCHECK (the check
// state after each step and the BN_CLICKED the parent heard), radio groups
// bounded by WS_GROUP, presses dragged off, disabled buttons, the dialog
// codes, the colour questions a static asks its parent and its clicks, and
// the controls drawn (looked at as a PNG).
#include "platform/win/Buttons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/ComboBox.h"
#include "platform/win/Input.h"
#include "platform/win/ListBox.h"
#include "platform/win/Resources.h"
#include "platform/win/Statics.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "support/InjectedClicks.h"
#include "support/TestPictures.h"

namespace {

struct CommandHeard {
  int32_t id;
  uint32_t code;
  HWND control;
  bool operator==(const CommandHeard&) const = default;
};
std::vector<CommandHeard> g_buttonCommands;
std::vector<std::pair<uint32_t, HWND>> g_colourAsks;  // message, control
int32_t g_parentPresses = 0;
HBRUSH g_staticBrush = 0;  // the parent's answer to WM_CTLCOLORSTATIC (0: none)
COLORREF g_staticText = 0;

LRESULT ButtonsParentProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      g_buttonCommands.push_back({static_cast<int32_t>(wParam & 0xFFFF), static_cast<uint32_t>(wParam >> 16),
                                  static_cast<HWND>(lParam)});
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      g_colourAsks.push_back({message, static_cast<HWND>(lParam)});
      if (message == WM_CTLCOLORSTATIC && g_staticBrush) {
        SetTextColor(static_cast<HDC>(wParam), g_staticText);
        return static_cast<LRESULT>(g_staticBrush);
      }
      return 0;
    case WM_LBUTTONDOWN:
      ++g_parentPresses;
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

class ButtonsTest : public testing::Test {
 protected:
  ButtonsTest() {
    WNDCLASSA c{};
    c.lpfnWndProc = ButtonsParentProc;
    c.lpszClassName = "ButtonsTestParent";
    c.hbrBackground = COLOR_BTNFACE + 1;
    RegisterClassA(&c);
    g_buttonCommands.clear();
    g_colourAsks.clear();
    g_parentPresses = 0;
    g_staticBrush = 0;
    // A frameless shown parent whose client area starts at screen (100, 100).
    parent_ = CreateWindowExA(0, "ButtonsTestParent", "parent", WS_POPUP | WS_VISIBLE, 100, 100, 320, 240, 0,
                              0, 0, nullptr);
  }
  ~ButtonsTest() override {
    DestroyWindow(parent_);
    UnregisterClassA("ButtonsTestParent", 0);
    if (g_staticBrush) DeleteObject(g_staticBrush);
    platform::InputReset();
  }
  HWND Make(const char* className, uint32_t style, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h,
            const char* text = "Text") {
    return CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                           static_cast<uint32_t>(id), 0, nullptr);
  }
  static void Drain() { DrainMessages(); }
  // Presses and releases at a point of the parent's client area (its
  // top-left corner is screen (100, 100)), with moves in between.
  static void Press(int32_t x, int32_t y, const std::vector<POINT>& moves = {}) {
    InjectClickAt(POINT{100, 100}, x, y, moves);
  }
  static void Space() {
    platform::InjectKey(VK_SPACE, true);
    Drain();
    platform::InjectKey(VK_SPACE, false);
    Drain();
  }
  int32_t Clicks() const {
    int32_t n = 0;
    for (const CommandHeard& c : g_buttonCommands) n += c.code == BN_CLICKED;
    return n;
  }
  HWND parent_ = 0;
};

// Steps: 'c' a mouse click, 's' Space, 'b' BM_CLICK, '0' '1' '2' BM_SETCHECK.
struct KindCase {
  const char* name;
  uint32_t kind;
  const char* steps;
  std::vector<uint32_t> checks;  // BM_GETCHECK after each step
  int32_t clicks;                // BN_CLICKED heard in all
};

TEST_F(ButtonsTest, EachKindByClickSpaceAndSetCheck) {
  const KindCase cases[] = {
      {"push", BS_PUSHBUTTON, "csb1", {0, 0, 0, 0}, 3},
      {"default push", BS_DEFPUSHBUTTON, "cs", {0, 0}, 2},
      {"check box", BS_CHECKBOX, "cc1cs0", {0, 0, 1, 1, 1, 0}, 4},
      {"auto check box", BS_AUTOCHECKBOX, "csb2c", {1, 0, 1, 1, 0}, 4},
      {"three-state", BS_3STATE, "c2c0", {0, 2, 2, 0}, 2},
      {"auto three-state", BS_AUTO3STATE, "cccsb", {1, 2, 0, 1, 2}, 5},
      {"radio", BS_RADIOBUTTON, "c1c2", {0, 1, 1, 1}, 2},
      {"auto radio", BS_AUTORADIOBUTTON, "cc0sb", {1, 1, 0, 1, 1}, 4},
      {"group box", BS_GROUPBOX, "cs1b", {0, 0, 0, 0}, 0},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_buttonCommands.clear();
    HWND b = Make("BUTTON", c.kind, 7, 10, 10, 100, 24);
    ASSERT_NE(b, 0u);
    SetFocus(b);
    for (size_t i = 0; c.steps[i]; ++i) {
      const char step = c.steps[i];
      if (step == 'c') Press(20, 20);
      if (step == 's') Space();
      if (step == 'b') SendMessageA(b, BM_CLICK, 0, 0);
      if (step >= '0' && step <= '2') SendMessageA(b, BM_SETCHECK, static_cast<WPARAM>(step - '0'), 0);
      EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(c.checks[i])) << "step " << i;
    }
    EXPECT_EQ(Clicks(), c.clicks);
    for (const CommandHeard& heard : g_buttonCommands) EXPECT_EQ(heard, (CommandHeard{7, BN_CLICKED, b}));
    // The group box lets the mouse through to the parent.
    if (c.kind == BS_GROUPBOX) {
      EXPECT_GT(g_parentPresses, 0);
    }
    DestroyWindow(b);
  }
}

TEST_F(ButtonsTest, AutoRadioButtonsUncheckTheirGroupOnly) {
  const HWND r1 = Make("BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 1, 10, 10, 100, 20);
  const HWND r2 = Make("BUTTON", BS_AUTORADIOBUTTON, 2, 10, 40, 100, 20);
  const HWND r3 = Make("BUTTON", BS_RADIOBUTTON, 3, 10, 70, 100, 20);  // not automatic: left as it is
  const HWND r4 = Make("BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 4, 10, 100, 100, 20);
  const HWND r5 = Make("BUTTON", BS_AUTORADIOBUTTON, 5, 10, 130, 100, 20);
  const HWND radios[] = {r1, r2, r3, r4, r5};
  auto checks = [&] {
    std::vector<LRESULT> out;
    for (HWND r : radios) out.push_back(SendMessageA(r, BM_GETCHECK, 0, 0));
    return out;
  };
  SendMessageA(r3, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageA(r4, BM_SETCHECK, BST_CHECKED, 0);
  Press(20, 45);  // r2
  EXPECT_EQ(checks(), (std::vector<LRESULT>{0, 1, 1, 1, 0}));
  Press(20, 135);  // r5
  EXPECT_EQ(checks(), (std::vector<LRESULT>{0, 1, 1, 0, 1}));
  Press(20, 15);  // r1
  EXPECT_EQ(checks(), (std::vector<LRESULT>{1, 0, 1, 0, 1}));
  SetFocus(r4);
  Space();
  EXPECT_EQ(checks(), (std::vector<LRESULT>{1, 0, 1, 1, 0}));
  EXPECT_EQ(g_buttonCommands,
            (std::vector<CommandHeard>{
                {2, BN_CLICKED, r2}, {5, BN_CLICKED, r5}, {1, BN_CLICKED, r1}, {4, BN_CLICKED, r4}}));
  // CheckRadioButton sets one of a range of ids and clears the others.
  EXPECT_EQ(CheckRadioButton(parent_, 1, 3, 3), 1);
  EXPECT_EQ(checks(), (std::vector<LRESULT>{0, 0, 1, 1, 0}));
  EXPECT_EQ(CheckRadioButton(parent_, 1, 3, 9), 0);
}

TEST_F(ButtonsTest, APressDraggedOffClicksNothing) {
  const HWND b = Make("BUTTON", BS_AUTOCHECKBOX, 3, 10, 10, 100, 24);
  platform::InjectMouse(WM_LBUTTONDOWN, 100 + 20, 100 + 20, MK_LBUTTON);
  Drain();
  EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0), static_cast<LRESULT>(BST_PUSHED | BST_FOCUS));
  EXPECT_EQ(GetFocus(), b);
  platform::InjectMouse(WM_MOUSEMOVE, 100 + 200, 100 + 100, MK_LBUTTON);
  Drain();
  EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0), static_cast<LRESULT>(BST_FOCUS));  // no longer pushed
  platform::InjectMouse(WM_LBUTTONUP, 100 + 200, 100 + 100, 0);
  Drain();
  EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
  EXPECT_TRUE(g_buttonCommands.empty());
  EXPECT_EQ(GetCapture(), 0u);
  // Dragged off and back on, the release clicks.
  Press(20, 20, {{200, 100}, {30, 15}});
  EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
  EXPECT_EQ(Clicks(), 1);
  // BM_SETSTATE pushes without a click.
  SendMessageA(b, BM_SETSTATE, 1, 0);
  EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0), static_cast<LRESULT>(BST_CHECKED | BST_PUSHED | BST_FOCUS));
  SendMessageA(b, BM_SETSTATE, 0, 0);
  EXPECT_EQ(Clicks(), 1);
}

TEST_F(ButtonsTest, ADisabledButtonIgnoresClicksAndKeys) {
  for (uint32_t kind : {BS_PUSHBUTTON, BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON}) {
    g_buttonCommands.clear();
    const HWND b = Make("BUTTON", kind, 4, 10, 10, 100, 24);
    SetFocus(b);
    EnableWindow(b, 0);
    Press(20, 20);
    Space();
    SendMessageA(b, BM_CLICK, 0, 0);
    // Even messages handed to it straight.
    SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(b, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    SendMessageA(b, WM_KEYDOWN, VK_SPACE, 0);
    SendMessageA(b, WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED)) << kind;
    EXPECT_TRUE(g_buttonCommands.empty()) << kind;
    // Enabled again, it clicks.
    EnableWindow(b, 1);
    Press(20, 20);
    EXPECT_EQ(Clicks(), 1) << kind;
    DestroyWindow(b);
  }
}

TEST_F(ButtonsTest, DialogCodes) {
  const struct {
    const char* className;
    uint32_t style;
    LRESULT code;
  } cases[] = {
      {"BUTTON", BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
      {"BUTTON", BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
      {"BUTTON", BS_AUTOCHECKBOX, DLGC_BUTTON},
      {"BUTTON", BS_3STATE, DLGC_BUTTON},
      {"BUTTON", BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
      {"BUTTON", BS_GROUPBOX, DLGC_STATIC},
      {"STATIC", SS_LEFT, DLGC_STATIC},
      {"STATIC", SS_NOTIFY, DLGC_STATIC},
  };
  for (const auto& c : cases) {
    const HWND w = Make(c.className, c.style, 9, 0, 0, 50, 20);
    EXPECT_EQ(SendMessageA(w, WM_GETDLGCODE, 0, 0), c.code) << c.className << " " << c.style;
    DestroyWindow(w);
  }
  // BM_SETSTYLE makes a push button the default one.
  const HWND b = Make("BUTTON", BS_PUSHBUTTON, 9, 0, 0, 50, 20);
  SendMessageA(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
  EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), static_cast<LRESULT>(DLGC_BUTTON | DLGC_DEFPUSHBUTTON));
}

uint32_t ColourPixel(COLORREF c) {
  return platform::GdiPixelTo32(platform::GdiPixelOf(c, 32), 32) & 0xFFFFFF;
}

uint32_t ViewPixel(const platform::WindowPixelsView& v, int32_t x, int32_t y) {
  return reinterpret_cast<const uint32_t*>(v.bits + y * v.rowBytes)[x] & 0xFFFFFF;
}

TEST_F(ButtonsTest, AStaticAsksItsParentForColoursAndNotifiesClicks) {
  g_staticBrush = CreateSolidBrush(RGB(200, 0, 0));
  g_staticText = RGB(0, 0, 255);
  const HWND label = Make("STATIC", SS_LEFT, 11, 10, 10, 120, 20, "Label");
  const HWND notifying = Make("STATIC", SS_CENTER | SS_NOTIFY, 12, 10, 50, 120, 20, "Notify");
  UpdateWindow(label);
  ASSERT_FALSE(g_colourAsks.empty());
  EXPECT_EQ(g_colourAsks.back(), (std::pair<uint32_t, HWND>{WM_CTLCOLORSTATIC, label}));
  // The parent's brush fills the background and its text colour writes.
  platform::WindowPixelsView v{};
  ASSERT_TRUE(WindowPixels(label, &v));
  EXPECT_EQ(ViewPixel(v, 119, 19), ColourPixel(RGB(200, 0, 0)));
  int32_t ink = 0;
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x) ink += ViewPixel(v, x, y) == ColourPixel(RGB(0, 0, 255));
  EXPECT_GT(ink, 20);
  // A parent answering 0 leaves the face colour.
  DeleteObject(g_staticBrush);
  g_staticBrush = 0;
  InvalidateRect(label, nullptr, 1);
  UpdateWindow(label);
  ASSERT_TRUE(WindowPixels(label, &v));
  EXPECT_EQ(ViewPixel(v, 119, 19), ColourPixel(GetSysColor(COLOR_BTNFACE)));
  // Clicks: a plain label lets them through to the parent; SS_NOTIFY tells.
  Press(20, 15);
  EXPECT_EQ(g_parentPresses, 1);
  EXPECT_TRUE(g_buttonCommands.empty());
  Press(20, 55);
  EXPECT_EQ(g_buttonCommands, (std::vector<CommandHeard>{{12, STN_CLICKED, notifying}}));
  EXPECT_EQ(g_parentPresses, 1);
}

// The widths and line height of the system font, which a static without
// WM_SETFONT draws in, as a memory context measures them.
struct SystemFontMeasure {
  SystemFontMeasure() : dc(CreateCompatibleDC(0)) { SelectObject(dc, GetStockObject(SYSTEM_FONT)); }
  ~SystemFontMeasure() { DeleteDC(dc); }
  int32_t Width(const char* text) const {
    SIZE s{};
    GetTextExtentPoint32A(dc, text, static_cast<int32_t>(std::strlen(text)), &s);
    return s.cx;
  }
  int32_t LineHeight() const {
    TEXTMETRICA m{};
    GetTextMetricsA(dc, &m);
    return m.tmHeight;
  }
  HDC dc;
};

// A static's text: each line break starts a line, a line too long for the
// control wraps between its words (a lone word too long between its
// characters), lines follow by the font's height, and each line is placed
// by the control's alignment. The ink is looked for band by band, a band
// being one line's height.
TEST_F(ButtonsTest, AStaticShowsEveryLineWrappedToItsWidth) {
  const SystemFontMeasure font;
  const int32_t lh = font.LineHeight();
  ASSERT_GT(lh, 0);
  const int32_t twoWords = font.Width("alpha beta") + 2;
  const int32_t tenLetters = font.Width("abcdefghij") + 1;
  const int32_t narrow = font.Width("W") - 2;
  struct StaticCase {
    const char* what;
    uint32_t style;
    const char* text;
    int32_t width;
    int32_t lines;                   // the control's height in lines
    std::vector<bool> inked;         // ink in each band
    std::vector<const char*> shown;  // each line's text, for its width
  };
  // clang-format off
  const StaticCase cases[] = {
      {"CR LF", SS_LEFT, "Can't find material\r\nK:\\pics\\brick001.bmp", 200, 4, {1, 1, 0, 0},
       {"Can't find material", "K:\\pics\\brick001.bmp"}},
      {"LF and CR alone", SS_LEFT, "One\nTwo\rThree", 200, 4, {1, 1, 1, 0}, {"One", "Two", "Three"}},
      {"an empty line", SS_LEFT, "Top\r\n\r\nBottom", 200, 4, {1, 0, 1, 0}, {"Top", "", "Bottom"}},
      {"wrapped between words", SS_LEFT, "alpha beta alpha beta", twoWords, 4, {1, 1, 0, 0},
       {"alpha beta", "alpha beta"}},
      {"a word too long", SS_LEFT, "abcdefghijabcdefghij", tenLetters, 4, {1, 1, 0, 0},
       {"abcdefghij", "abcdefghij"}},
      {"centred", SS_CENTER, "ab\r\nalpha beta alpha beta", twoWords, 4, {1, 1, 1, 0},
       {"ab", "alpha beta", "alpha beta"}},
      {"right", SS_RIGHT, "ab\r\nalpha beta alpha beta", twoWords, 4, {1, 1, 1, 0},
       {"ab", "alpha beta", "alpha beta"}},
      {"narrower than a letter", SS_LEFT, "WW", narrow, 3, {1, 1, 0}, {}},
      {"cut at the bottom", SS_LEFT, "One\r\nTwo\r\nThree\r\nFour", 200, 2, {1, 1}, {"One", "Two"}},
  };
  // clang-format on
  const uint32_t face = ColourPixel(GetSysColor(COLOR_BTNFACE));
  std::vector<uint32_t> picture;  // each case under the one before, 200 wide
  for (const StaticCase& c : cases) {
    SCOPED_TRACE(c.what);
    const HWND label = Make("STATIC", c.style, 20, 10, 10, c.width, c.lines * lh, c.text);
    ASSERT_NE(label, 0u);
    UpdateWindow(label);
    platform::WindowPixelsView v{};
    ASSERT_TRUE(WindowPixels(label, &v));
    ASSERT_EQ(v.height, c.lines * lh);
    for (int32_t band = 0; band < c.lines; ++band) {
      int32_t left = v.width, right = -1;  // the band's ink columns
      for (int32_t y = band * lh; y < (band + 1) * lh; ++y)
        for (int32_t x = 0; x < v.width; ++x)
          if (ViewPixel(v, x, y) != face) left = std::min(left, x), right = std::max(right, x);
      EXPECT_EQ(right >= 0, c.inked[static_cast<size_t>(band)]) << "band " << band;
      if (right < 0 || static_cast<size_t>(band) >= c.shown.size()) continue;
      // The ink lies within the line's cell, placed by the alignment.
      const int32_t w = font.Width(c.shown[static_cast<size_t>(band)]);
      const int32_t cell = c.style == SS_CENTER ? (c.width - w) / 2 : c.style == SS_RIGHT ? c.width - w : 0;
      EXPECT_GE(left, cell) << "band " << band;
      EXPECT_LE(left, cell + 3) << "band " << band;
      EXPECT_LE(right, cell + w) << "band " << band;
      EXPECT_GE(right, cell + w - 4) << "band " << band;
    }
    for (int32_t y = 0; y < v.height + 4; ++y)
      for (int32_t x = 0; x < 200; ++x)
        picture.push_back(y < v.height && x < v.width ? ViewPixel(v, x, y) : 0xFFFFFF);
    DestroyWindow(label);
  }
  SaveTestPicture("buttons", "static_lines", 200, static_cast<int32_t>(picture.size() / 200), picture);
}

TEST_F(ButtonsTest, ControlsAreDrawn) {
  const HWND push = Make("BUTTON", BS_PUSHBUTTON, 1, 10, 10, 90, 24, "&Push");
  const HWND def = Make("BUTTON", BS_DEFPUSHBUTTON, 2, 110, 10, 90, 24, "OK");
  const HWND check = Make("BUTTON", BS_AUTOCHECKBOX, 3, 10, 50, 120, 20, "Checked");
  const HWND unchecked = Make("BUTTON", BS_AUTOCHECKBOX, 4, 10, 75, 120, 20, "Unchecked");
  const HWND third = Make("BUTTON", BS_AUTO3STATE, 5, 10, 100, 120, 20, "Indeterminate");
  const HWND radio = Make("BUTTON", BS_AUTORADIOBUTTON, 6, 150, 50, 120, 20, "Radio");
  const HWND group = Make("BUTTON", BS_GROUPBOX, 7, 140, 80, 170, 80, "Group");
  const HWND label = Make("STATIC", SS_RIGHT, 8, 10, 180, 280, 20, "Right-aligned label");
  SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageA(third, BM_SETCHECK, BST_INDETERMINATE, 0);
  SendMessageA(radio, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageA(push, BM_SETSTATE, 1, 0);
  const HWND all[] = {push, def, check, unchecked, third, radio, group, label};
  for (HWND w : all) UpdateWindow(w);
  // Push buttons ask WM_CTLCOLORBTN, the others WM_CTLCOLORSTATIC.
  for (const auto& [message, control] : g_colourAsks)
    EXPECT_EQ(message, control == push || control == def ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
  platform::WindowPixelsView v{};
  const uint32_t text = ColourPixel(GetSysColor(COLOR_WINDOWTEXT)),
                 window = ColourPixel(GetSysColor(COLOR_WINDOW));
  // The checked box (13 x 13 at the left, centred in 20 rows: top 3) holds
  // the tick; the unchecked one is the window colour inside.
  ASSERT_TRUE(WindowPixels(check, &v));
  EXPECT_EQ(ViewPixel(v, 5, 3 + 8), text);
  ASSERT_TRUE(WindowPixels(unchecked, &v));
  EXPECT_EQ(ViewPixel(v, 5, 3 + 8), window);
  // The radio's dot, the default button's black frame, the pushed face's
  // dark top-left edge.
  ASSERT_TRUE(WindowPixels(radio, &v));
  EXPECT_EQ(ViewPixel(v, 6, 4 + 6), text);
  ASSERT_TRUE(WindowPixels(def, &v));
  EXPECT_EQ(ViewPixel(v, 0, 12), ColourPixel(0));
  ASSERT_TRUE(WindowPixels(push, &v));
  EXPECT_EQ(ViewPixel(v, 0, 12), ColourPixel(GetSysColor(COLOR_BTNSHADOW)));
  // The whole parent for a person to look at.
  std::vector<uint32_t> picture(320 * 240, ColourPixel(GetSysColor(COLOR_BTNFACE)));
  for (HWND w : all) {
    RECT r{};
    GetWindowRect(w, &r);
    ASSERT_TRUE(WindowPixels(w, &v));
    for (int32_t y = 0; y < v.height; ++y)
      for (int32_t x = 0; x < v.width; ++x)
        picture[static_cast<size_t>(r.top - 100 + y) * 320 + (r.left - 100 + x)] = ViewPixel(v, x, y);
  }
  SaveTestPicture("buttons", "controls", 320, 240, picture);
}

}  // namespace

namespace {

intptr_t EndChoicesOnOk(HWND dialog, uint32_t message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && (wParam & 0xFFFF) == IDOK) EndDialog(dialog, IDOK);
  if (message == WM_COMMAND && (wParam & 0xFFFF) == IDCANCEL) EndDialog(dialog, IDCANCEL);
  return 0;
}

// A modal dialog's buttons and texts are these controls: the test script's
// clicks go through them and a procedure may ask them directly.
TEST(ButtonsDialogTest, DialogItemsAreTheSystemsControls) {
  platform::ClearDialogs();
  std::vector<std::string> classes;
  std::vector<LRESULT> asked;
  platform::DialogAnswer answer{302, IDOK, {}};
  answer.clicks = {11, 13, 12, 14};
  answer.whileOpen = [&](HWND dialog) {
    for (int32_t id : {10, 65535, 14, 1, 16, 17}) {
      char name[16] = {};
      GetClassNameA(GetDlgItem(dialog, id), name, sizeof name);
      classes.push_back(name);
    }
    // The list and the combo box take entries as their controls do.
    SendMessageA(GetDlgItem(dialog, 16), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
    SendMessageA(GetDlgItem(dialog, 17), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two"));
    asked.push_back(SendMessageA(GetDlgItem(dialog, 16), LB_GETCOUNT, 0, 0));
    asked.push_back(SendMessageA(GetDlgItem(dialog, 17), CB_GETCOUNT, 0, 0));
    SendMessageA(GetDlgItem(dialog, 10), BM_SETCHECK, BST_CHECKED, 0);
    asked.push_back(static_cast<LRESULT>(IsDlgButtonChecked(dialog, 10)));
  };
  platform::QueueDialogAnswer(answer);
  EXPECT_EQ(DialogBoxParamA(0, MAKEINTRESOURCEA(302), 0, EndChoicesOnOk, 0), IDOK);
  EXPECT_EQ(classes,
            (std::vector<std::string>{"BUTTON", "STATIC", "BUTTON", "BUTTON", "LISTBOX", "COMBOBOX"}));
  EXPECT_EQ(asked, (std::vector<LRESULT>{1, 1, BST_CHECKED}));
  // The two runs of radio buttons stay apart: B, then D then C.
  const platform::DialogShown& shown = platform::DialogsShown().back();
  std::vector<uint32_t> checks;
  for (const platform::DialogItemShown& item : shown.items) checks.push_back(item.checked);
  EXPECT_EQ(checks, (std::vector<uint32_t>{0, 1, 0, 1, 0, 1, 0, 0, 0, 0}));
  platform::ClearDialogs();
}

}  // namespace

// The "EDIT" control: typing, selection by keys and by the mouse, Return in
// one line and in many, the limit, read-only, cut, copy, paste and clear
// through the clipboard, one-step undo, the notifications the parent hears,
// WM_GETDLGCODE, scrolling and wrapping, and what it draws (looked at as a
// PNG). A monospaced font makes every column a character's advance.
#include "platform/win/EditControl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win/Clipboard.h"
#include "platform/win/Gdi.h"
#include "platform/win/Input.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"
#include "support/TestPictures.h"

namespace {

constexpr int32_t kEditTestId = 7;
// The text's origin inside the client area: the control's margins.
constexpr int32_t kEditTestMarginX = 2;
constexpr int32_t kEditTestMarginY = 1;

std::vector<uint16_t> g_editCodes;  // the notification codes the parent heard, in order

LRESULT EditParentProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && (wParam & 0xFFFF) == kEditTestId)
    g_editCodes.push_back(static_cast<uint16_t>(wParam >> 16));
  return DefWindowProcA(window, message, wParam, lParam);
}

class EditControlTest : public testing::Test {
 protected:
  EditControlTest() {
    WNDCLASSA c{};
    c.lpfnWndProc = EditParentProc;
    c.lpszClassName = "EditControlTest";
    c.hbrBackground = COLOR_BTNFACE + 1;
    RegisterClassA(&c);
    platform::ClipboardReset();
    g_editCodes.clear();
    parent_ = CreateWindowExA(0, "EditControlTest", "parent", WS_POPUP | WS_VISIBLE, 100, 100, 320, 200, 0, 0,
                              0, nullptr);
    font_ = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Courier");
    HDC dc = CreateCompatibleDC(0);
    HGDIOBJ old = SelectObject(dc, font_);
    SIZE one{};
    GetTextExtentPoint32A(dc, "m", 1, &one);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    advance_ = one.cx;
    lineHeight_ = tm.tmHeight;
  }
  ~EditControlTest() override {
    DestroyWindow(parent_);
    DeleteObject(font_);
    UnregisterClassA("EditControlTest", 0);
    platform::ClipboardReset();
    platform::InputReset();
  }
  // An edit control at (10, 10) of the parent, 200 x 100 unless told, with
  // the font, focused, its creation's notifications forgotten.
  HWND MakeEdit(uint32_t style, const char* text = "", int32_t width = 200, int32_t height = 100) {
    edit_ = CreateWindowExA(0, "EDIT", text, WS_CHILD | WS_VISIBLE | style, 10, 10, width, height, parent_,
                            kEditTestId, 0, nullptr);
    SendMessageA(edit_, WM_SETFONT, static_cast<WPARAM>(font_), 0);
    SetFocus(edit_);
    Drain();
    g_editCodes.clear();
    return edit_;
  }
  static void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  std::string Text() const {
    char buffer[512] = {};
    GetWindowTextA(edit_, buffer, sizeof(buffer));
    return buffer;
  }
  std::pair<uint32_t, uint32_t> Sel() const {
    uint32_t from = 99, to = 99;
    SendMessageA(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return {from, to};
  }
  void SetSel(int32_t from, int32_t to) const {
    SendMessageA(edit_, EM_SETSEL, static_cast<WPARAM>(from), static_cast<LPARAM>(to));
  }
  // A key pressed and let go, with modifiers held around it.
  // Each message is taken as it comes, as a loop would.
  static void Key(int32_t key, bool shift = false, bool ctrl = false) {
    const auto press = [](int32_t k, bool down) {
      platform::InjectKey(k, down);
      Drain();
    };
    if (shift) press(VK_SHIFT, true);
    if (ctrl) press(VK_CONTROL, true);
    press(key, true);
    press(key, false);
    if (ctrl) press(VK_CONTROL, false);
    if (shift) press(VK_SHIFT, false);
  }
  static void Type(const char* text) {
    platform::InjectText(text);
    Drain();
  }
  int Count(uint16_t code) const {
    int n = 0;
    for (uint16_t c : g_editCodes) n += c == code;
    return n;
  }
  // The screen point of a character boundary: column and line of the text.
  POINT At(int32_t column, int32_t line) const {
    POINT p{kEditTestMarginX + column * advance_, kEditTestMarginY + line * lineHeight_ + lineHeight_ / 2};
    ClientToScreen(edit_, &p);
    return p;
  }
  static void Mouse(uint32_t message, POINT p, uint32_t keys) {
    platform::InjectMouse(message, p.x, p.y, keys);
    Drain();
  }
  HWND parent_ = 0;
  HWND edit_ = 0;
  HFONT font_ = 0;
  int32_t advance_ = 0;
  int32_t lineHeight_ = 0;
};

TEST_F(EditControlTest, TypingInsertsAtTheCaretAndNotifiesEachChange) {
  MakeEdit(WS_BORDER | ES_AUTOHSCROLL);
  Type("hello");
  EXPECT_EQ(Text(), "hello");
  EXPECT_EQ(Sel(), std::make_pair(5u, 5u));
  EXPECT_EQ(Count(EN_CHANGE), 5);
  EXPECT_EQ(GetWindowTextLengthA(edit_), 5);
  // Backspace and Delete; typing over a selection replaces it.
  Key(VK_BACK);
  Key(VK_HOME);
  Key(VK_DELETE);
  EXPECT_EQ(Text(), "ell");
  SetSel(0, 2);
  Type("X");
  EXPECT_EQ(Text(), "Xl");
  EXPECT_EQ(SendMessageA(edit_, EM_GETMODIFY, 0, 0), 1);
  // WM_SETTEXT sets the text, puts the caret first, clears the modified
  // flag and the undo step, and tells the parent.
  g_editCodes.clear();
  EXPECT_EQ(SetWindowTextA(edit_, "new"), 1);
  EXPECT_EQ(Text(), "new");
  EXPECT_EQ(Sel(), std::make_pair(0u, 0u));
  EXPECT_EQ(g_editCodes, std::vector<uint16_t>{EN_CHANGE});
  EXPECT_EQ(SendMessageA(edit_, EM_GETMODIFY, 0, 0), 0);
  EXPECT_EQ(SendMessageA(edit_, EM_CANUNDO, 0, 0), 0);
}

TEST_F(EditControlTest, KeysMoveTheCaretAndShiftSelects) {
  // Two lines: "one two" (0 to 7), CR LF, "three" (9 to 14).
  struct Case {
    const char* what;
    int32_t caret;
    int32_t key;
    bool shift, ctrl;
    uint32_t from, to;
  };
  const Case cases[] = {
      {"Right over CR LF", 7, VK_RIGHT, false, false, 9, 9},
      {"Left over CR LF", 9, VK_LEFT, false, false, 7, 7},
      {"Ctrl+Right to the next word", 0, VK_RIGHT, false, true, 4, 4},
      {"Ctrl+Left to the word's start", 6, VK_LEFT, false, true, 4, 4},
      {"Shift+End selects to the line's end", 4, VK_END, true, false, 4, 7},
      {"Home", 12, VK_HOME, false, false, 9, 9},
      {"Down keeps the column", 2, VK_DOWN, false, false, 11, 11},
      {"Up keeps the column", 13, VK_UP, false, false, 4, 4},
      {"Up on the first line stays", 2, VK_UP, false, false, 2, 2},
      {"Ctrl+Shift+Home selects to the start", 12, VK_HOME, true, true, 0, 12},
      {"Ctrl+End", 0, VK_END, false, true, 14, 14},
      {"Ctrl+A selects all", 3, 'A', false, true, 0, 14},
  };
  MakeEdit(WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL, "one two\r\nthree");
  for (const Case& c : cases) {
    SetSel(c.caret, c.caret);
    Key(c.key, c.shift, c.ctrl);
    EXPECT_EQ(Sel(), std::make_pair(c.from, c.to)) << c.what;
  }
  EXPECT_EQ(Text(), "one two\r\nthree");
  EXPECT_TRUE(g_editCodes.empty());
  // Left with a selection and no Shift collapses it at its start.
  SetSel(2, 6);
  Key(VK_LEFT);
  EXPECT_EQ(Sel(), std::make_pair(2u, 2u));
  // Shift+Right twice then Shift+Left: the caret end moves, the anchor stays.
  Key(VK_RIGHT, true);
  Key(VK_RIGHT, true);
  Key(VK_LEFT, true);
  EXPECT_EQ(Sel(), std::make_pair(2u, 3u));
}

TEST_F(EditControlTest, TheMouseSelectsByPressDragShiftClickAndDoubleClick) {
  MakeEdit(WS_BORDER | ES_MULTILINE | ES_AUTOHSCROLL, "alpha beta\r\ngamma");
  SetFocus(parent_);
  // A press takes the focus and puts the caret at the nearest boundary.
  Mouse(WM_LBUTTONDOWN, At(3, 0), MK_LBUTTON);
  EXPECT_EQ(GetFocus(), edit_);
  EXPECT_EQ(Sel(), std::make_pair(3u, 3u));
  // A little past half a character rounds up.
  POINT p = At(1, 1);
  p.x += advance_ / 2 + 1;
  Mouse(WM_MOUSEMOVE, p, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, p, 0);
  EXPECT_EQ(Sel(), std::make_pair(3u, 14u));
  // Shift+click extends from the anchor.
  Mouse(WM_LBUTTONDOWN, At(8, 0), MK_LBUTTON | MK_SHIFT);
  Mouse(WM_LBUTTONUP, At(8, 0), MK_SHIFT);
  EXPECT_EQ(Sel(), std::make_pair(3u, 8u));
  // A point right of a line's end takes its end; one below the text the last line.
  Mouse(WM_LBUTTONDOWN, At(20, 0), MK_LBUTTON);
  Mouse(WM_LBUTTONUP, At(20, 0), 0);
  EXPECT_EQ(Sel(), std::make_pair(10u, 10u));
  // A double click selects the word and the blanks after it.
  platform::InputSetDoubleClick(4, 4, 500);
  Mouse(WM_LBUTTONDOWN, At(2, 0), MK_LBUTTON);
  Mouse(WM_LBUTTONUP, At(2, 0), 0);
  Mouse(WM_LBUTTONDOWN, At(2, 0), MK_LBUTTON);
  Mouse(WM_LBUTTONUP, At(2, 0), 0);
  EXPECT_EQ(Sel(), std::make_pair(0u, 6u));
  EXPECT_EQ(Text(), "alpha beta\r\ngamma");
}

TEST_F(EditControlTest, ReturnBreaksTheLineOnlyInAMultiLineControl) {
  struct Case {
    uint32_t style;
    const char* after;
  };
  const Case cases[] = {
      {WS_BORDER | ES_AUTOHSCROLL, "ab"},
      {WS_BORDER | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_AUTOHSCROLL, "a\r\nb"},
      {WS_BORDER | ES_MULTILINE | WS_VSCROLL | ES_WANTRETURN, "a\r\nb"},
  };
  for (const Case& c : cases) {
    MakeEdit(c.style, "ab");
    SetSel(1, 1);
    Key(VK_RETURN);
    EXPECT_EQ(Text(), c.after) << std::hex << c.style;
    EXPECT_EQ(Count(EN_CHANGE), std::string(c.after) == "ab" ? 0 : 1);
    DestroyWindow(edit_);
  }
}

TEST_F(EditControlTest, DialogCodesSayWhatKeysTheControlWants) {
  MSG ret{};
  ret.message = WM_KEYDOWN;
  ret.wParam = VK_RETURN;
  struct Case {
    uint32_t style;
    const MSG* msg;
    LRESULT code;
  };
  const LRESULT base = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  const Case cases[] = {
      {ES_AUTOHSCROLL, nullptr, base},
      {ES_AUTOHSCROLL, &ret, base},
      {ES_MULTILINE, nullptr, base | DLGC_WANTALLKEYS},
      {ES_MULTILINE, &ret, base},  // Return is the dialog's
      {ES_MULTILINE | ES_WANTRETURN, &ret, base | DLGC_WANTALLKEYS},
  };
  for (const Case& c : cases) {
    MakeEdit(c.style);
    EXPECT_EQ(SendMessageA(edit_, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(c.msg)), c.code)
        << std::hex << c.style;
    DestroyWindow(edit_);
  }
}

// Escape in a multi-line control, which wants all keys, still closes the
// dialog it is in: the control posts WM_CLOSE to its parent once the dialog
// keys have asked it (a message in WM_GETDLGCODE), and only then.
TEST_F(EditControlTest, EscapeInAMultiLineControlOfADialogClosesTheDialog) {
  MSG escape{};
  escape.message = WM_KEYDOWN;
  escape.wParam = VK_ESCAPE;
  struct Case {
    uint32_t style;
    bool asked;  // the dialog keys asked first
    bool closes;
  };
  const Case cases[] = {
      {ES_MULTILINE, true, true},
      {ES_MULTILINE | ES_READONLY, true, true},
      {ES_MULTILINE, false, false},
      {ES_AUTOHSCROLL, true, false},
  };
  for (const Case& c : cases) {
    MakeEdit(c.style, "text");
    if (c.asked) SendMessageA(edit_, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(&escape));
    SendMessageA(edit_, WM_KEYDOWN, VK_ESCAPE, 0);
    MSG posted{};
    EXPECT_EQ(PeekMessageA(&posted, parent_, WM_CLOSE, WM_CLOSE, PM_REMOVE) != 0, c.closes)
        << std::hex << c.style << " " << c.asked;
    EXPECT_EQ(Text(), "text");
    DestroyWindow(edit_);
  }
}

TEST_F(EditControlTest, TheLimitCutsTypingAndPasting) {
  MakeEdit(WS_BORDER | ES_AUTOHSCROLL);
  // A new control takes 32,767 bytes; 0 asks for the largest limit.
  EXPECT_EQ(SendMessageA(edit_, EM_GETLIMITTEXT, 0, 0), 32767);
  SendMessageA(edit_, EM_LIMITTEXT, 0, 0);
  EXPECT_EQ(SendMessageA(edit_, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
  SendMessageA(edit_, EM_LIMITTEXT, 5, 0);
  EXPECT_EQ(SendMessageA(edit_, EM_GETLIMITTEXT, 0, 0), 5);
  Type("abcdefg");
  EXPECT_EQ(Text(), "abcde");
  EXPECT_EQ(Count(EN_CHANGE), 5);
  EXPECT_EQ(Count(EN_MAXTEXT), 2);
  // Pasting over two selected characters takes two of the clipboard's.
  ASSERT_TRUE(platform::ClipboardPutText(0, "XYZ"));
  SetSel(1, 3);
  SendMessageA(edit_, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(), "aXYde");
  SetSel(0, 0);
  SendMessageA(edit_, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(), "aXYde");
  // WM_SETTEXT is not bound by it.
  SetWindowTextA(edit_, "0123456789");
  EXPECT_EQ(Text(), "0123456789");
  // A single-line control without ES_AUTOHSCROLL stops at its width: 40
  // pixels less the margins hold (40 - 4) / advance characters.
  DestroyWindow(edit_);
  MakeEdit(0, "", 40, 20);
  Type("abcdefghijklmnop");
  EXPECT_EQ(Text().size(), static_cast<size_t>((40 - 2 * kEditTestMarginX) / advance_));
  EXPECT_GT(Count(EN_MAXTEXT), 0);
}

TEST_F(EditControlTest, ReadOnlyRefusesChangesButSelectsAndCopies) {
  MakeEdit(WS_BORDER | ES_AUTOHSCROLL | ES_READONLY, "fixed");
  ASSERT_TRUE(platform::ClipboardPutText(0, "pasted"));
  Type("xy");
  Key(VK_BACK);
  Key(VK_DELETE);
  SendMessageA(edit_, WM_PASTE, 0, 0);
  SendMessageA(edit_, WM_CLEAR, 0, 0);
  EXPECT_EQ(Text(), "fixed");
  Key('A', false, true);
  EXPECT_EQ(Sel(), std::make_pair(0u, 5u));
  SendMessageA(edit_, WM_CUT, 0, 0);  // cuts nothing, copies nothing
  std::string clip;
  ASSERT_TRUE(platform::ClipboardGetText(0, &clip));
  EXPECT_EQ(clip, "pasted");
  SendMessageA(edit_, WM_COPY, 0, 0);
  ASSERT_TRUE(platform::ClipboardGetText(0, &clip));
  EXPECT_EQ(clip, "fixed");
  EXPECT_EQ(Text(), "fixed");
  EXPECT_EQ(SendMessageA(edit_, EM_CANUNDO, 0, 0), 0);
  EXPECT_TRUE(g_editCodes.empty());
  // Made writable again, it takes typing.
  SendMessageA(edit_, EM_SETREADONLY, 0, 0);
  SetSel(5, 5);
  Type("!");
  EXPECT_EQ(Text(), "fixed!");
}

TEST_F(EditControlTest, CutCopyPasteAndClearGoThroughTheClipboard) {
  MakeEdit(WS_BORDER | ES_AUTOHSCROLL, "hello world");
  SetSel(6, 11);
  SendMessageA(edit_, WM_CUT, 0, 0);
  EXPECT_EQ(Text(), "hello ");
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  SetSel(0, 0);
  SendMessageA(edit_, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(), "worldhello ");
  EXPECT_EQ(Sel(), std::make_pair(5u, 5u));
  SetSel(0, 5);
  SendMessageA(edit_, WM_COPY, 0, 0);
  SendMessageA(edit_, WM_CLEAR, 0, 0);
  EXPECT_EQ(Text(), "hello ");
  // Copy and cut without a selection leave the clipboard as it was.
  SendMessageA(edit_, WM_COPY, 0, 0);
  SendMessageA(edit_, WM_CUT, 0, 0);
  std::string clip;
  ASSERT_TRUE(platform::ClipboardGetText(0, &clip));
  EXPECT_EQ(clip, "world");
  // The keys: Ctrl+X, Ctrl+V; Shift+Delete cuts, Shift+Insert pastes.
  SetSel(0, 5);
  Key('X', false, true);
  EXPECT_EQ(Text(), " ");
  Key('V', false, true);
  EXPECT_EQ(Text(), "hello ");
  SetSel(5, 6);
  Key(VK_DELETE, true);
  Key(VK_INSERT, true);
  Key(VK_INSERT, true);
  EXPECT_EQ(Text(), "hello  ");
  EXPECT_EQ(Count(EN_CHANGE), 8);
  // A single-line control pastes the first line of a text of several.
  ASSERT_TRUE(platform::ClipboardPutText(0, "one\r\ntwo"));
  SetWindowTextA(edit_, "");
  SendMessageA(edit_, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(), "one");
}

TEST_F(EditControlTest, UndoTakesBackTheLastChangeAndAgainRedoesIt) {
  MakeEdit(WS_BORDER | ES_AUTOHSCROLL, "base");
  EXPECT_EQ(SendMessageA(edit_, EM_CANUNDO, 0, 0), 0);
  EXPECT_EQ(SendMessageA(edit_, EM_UNDO, 0, 0), 0);
  SetSel(4, 4);
  Type("abc");  // one run of typing: one step
  EXPECT_EQ(SendMessageA(edit_, EM_CANUNDO, 0, 0), 1);
  g_editCodes.clear();
  EXPECT_EQ(SendMessageA(edit_, EM_UNDO, 0, 0), 1);
  EXPECT_EQ(Text(), "base");
  EXPECT_EQ(g_editCodes, std::vector<uint16_t>{EN_CHANGE});
  EXPECT_EQ(SendMessageA(edit_, WM_UNDO, 0, 0), 1);
  EXPECT_EQ(Text(), "baseabc");
  // Moving the caret ends the run: only the later typing goes back.
  SetSel(0, 0);
  Type("x");
  Key(VK_END);
  Type("y");
  Key('Z', false, true);
  EXPECT_EQ(Text(), "xbaseabc");
  // Paste and clear are steps of their own.
  ASSERT_TRUE(platform::ClipboardPutText(0, "P"));
  SendMessageA(edit_, WM_PASTE, 0, 0);
  SetSel(0, 1);
  SendMessageA(edit_, WM_CLEAR, 0, 0);
  EXPECT_EQ(Text(), "baseabcP");
  SendMessageA(edit_, EM_UNDO, 0, 0);
  EXPECT_EQ(Text(), "xbaseabcP");
  // EM_REPLACESEL with undo set makes a step, without it none.
  SendMessageA(edit_, EM_REPLACESEL, 1, reinterpret_cast<LPARAM>("!"));
  SendMessageA(edit_, EM_UNDO, 0, 0);
  EXPECT_EQ(Text(), "xbaseabcP");
  SendMessageA(edit_, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("?"));
  EXPECT_EQ(SendMessageA(edit_, EM_CANUNDO, 0, 0), 0);
  SendMessageA(edit_, EM_EMPTYUNDOBUFFER, 0, 0);
  SetWindowTextA(edit_, "reset");
  EXPECT_EQ(SendMessageA(edit_, EM_CANUNDO, 0, 0), 0);
}

TEST_F(EditControlTest, FocusIsToldToTheParent) {
  MakeEdit(WS_BORDER | ES_AUTOHSCROLL);
  SetFocus(parent_);
  SetFocus(edit_);
  EXPECT_EQ(g_editCodes, (std::vector<uint16_t>{EN_KILLFOCUS, EN_SETFOCUS}));
}

TEST_F(EditControlTest, TheTextScrollsToKeepTheCaretInViewAndWrapsWithoutSidewaysScrolling) {
  // Three lines fit: typing a fifth scrolls two down.
  const int32_t height = 3 * lineHeight_ + 2 * kEditTestMarginY;
  MakeEdit(ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN, "", 200, height);
  for (const char* line : {"1", "2", "3", "4"}) {
    Type(line);
    Key(VK_RETURN);
  }
  Type("5");
  EXPECT_EQ(SendMessageA(edit_, EM_GETLINECOUNT, 0, 0), 5);
  EXPECT_EQ(SendMessageA(edit_, EM_GETFIRSTVISIBLELINE, 0, 0), 2);
  Key(VK_HOME, false, true);
  EXPECT_EQ(SendMessageA(edit_, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  EXPECT_EQ(SendMessageA(edit_, EM_LINEINDEX, 4, 0), 12);
  EXPECT_EQ(SendMessageA(edit_, EM_LINEFROMCHAR, 12, 0), 4);
  EXPECT_EQ(SendMessageA(edit_, EM_LINELENGTH, 12, 0), 1);
  // Dragging below the control scrolls down a line at a time.
  POINT below = At(0, 3);
  below.y += 2;
  Mouse(WM_LBUTTONDOWN, At(0, 0), MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, below, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, below, 0);
  EXPECT_EQ(SendMessageA(edit_, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
  EXPECT_EQ(Sel(), std::make_pair(0u, 9u));  // to the start of line 3 ("4")
  DestroyWindow(edit_);
  // A vertical bar scrolls the lines; the caret stays where it was.
  MakeEdit(ES_MULTILINE | WS_VSCROLL, "a\r\nb\r\nc\r\nd\r\ne", 200, height);
  SendMessageA(edit_, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(SendMessageA(edit_, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(edit_, SB_VERT, &info));
  EXPECT_EQ(info.nMax, 4);
  EXPECT_EQ(info.nPage, 3u);
  EXPECT_EQ(info.nPos, 1);
  SendMessageA(edit_, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(SendMessageA(edit_, EM_GETFIRSTVISIBLELINE, 0, 0), 2);
  SendMessageA(edit_, WM_VSCROLL, SB_THUMBPOSITION | (0 << 16), 0);
  EXPECT_EQ(SendMessageA(edit_, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  EXPECT_EQ(Sel(), std::make_pair(0u, 0u));
  DestroyWindow(edit_);
  // One line scrolls sideways to keep the caret inside, and back for Home.
  MakeEdit(ES_AUTOHSCROLL, "", 60, 20);
  Type("abcdefghijklmnopqrst");
  const auto xOf = [&](int32_t pos) {
    return static_cast<int16_t>(SendMessageA(edit_, EM_POSFROMCHAR, static_cast<WPARAM>(pos), 0) & 0xFFFF);
  };
  EXPECT_LT(xOf(0), 0);
  EXPECT_GE(xOf(19), 0);
  EXPECT_LE(xOf(19) + advance_, 60);
  EXPECT_EQ(SendMessageA(edit_, EM_POSFROMCHAR, 20, 0), -1);
  Key(VK_HOME);
  EXPECT_EQ(xOf(0), kEditTestMarginX);
  DestroyWindow(edit_);
  // Without ES_AUTOHSCROLL a multi-line control wraps after the last blank
  // that fits: 8 columns hold "aaa bbb " and "ccc" goes on the next line; a
  // word longer than a line breaks where the line is full.
  MakeEdit(ES_MULTILINE, "aaa bbb ccc", 8 * advance_ + 2 * kEditTestMarginX, 100);
  EXPECT_EQ(SendMessageA(edit_, EM_GETLINECOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageA(edit_, EM_LINEINDEX, 1, 0), 8);
  SetWindowTextA(edit_, "abcdefghijkl");
  EXPECT_EQ(SendMessageA(edit_, EM_GETLINECOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageA(edit_, EM_LINEINDEX, 1, 0), 8);
}

TEST_F(EditControlTest, ItDrawsTextSelectionAndCaret) {
  MakeEdit(WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL, "Kemra edit\r\nsecond line");
  SetSel(6, 10);  // "edit" selected, the caret after it
  UpdateWindow(edit_);
  platform::WindowPixelsView view{};
  ASSERT_TRUE(platform::WindowPixels(edit_, &view));
  const auto at = [&](int32_t x, int32_t y) {
    return *reinterpret_cast<const uint32_t*>(view.bits + static_cast<size_t>(y) * view.rowBytes + 4 * x) &
           0xFFFFFF;
  };
  const uint32_t white = 0xFFFFFF, navy = 0x000080, black = 0;
  // The background, the selection box of columns 6 to 10 on line 0, and the
  // caret: a line of text colour at column 10, as tall as a line.
  EXPECT_EQ(at(150, 50), white);
  const int32_t selLeft = kEditTestMarginX + 6 * advance_, selRight = kEditTestMarginX + 10 * advance_;
  EXPECT_EQ(at(selLeft, kEditTestMarginY), navy);
  EXPECT_EQ(at(selRight - 1, kEditTestMarginY + lineHeight_ - 1), navy);
  EXPECT_EQ(at(selRight, kEditTestMarginY + lineHeight_ / 2), black);
  EXPECT_EQ(at(selRight, kEditTestMarginY + lineHeight_ + 1), white);
  // Ink of "Kemra" and of the second line.
  int inkFirst = 0, inkSecond = 0, inkSelected = 0;
  for (int32_t y = kEditTestMarginY; y < kEditTestMarginY + lineHeight_; ++y)
    for (int32_t x = kEditTestMarginX; x < selLeft; ++x) inkFirst += at(x, y) == black;
  for (int32_t y = kEditTestMarginY + lineHeight_; y < kEditTestMarginY + 2 * lineHeight_; ++y)
    for (int32_t x = kEditTestMarginX; x < kEditTestMarginX + 11 * advance_; ++x)
      inkSecond += at(x, y) == black;
  for (int32_t y = kEditTestMarginY; y < kEditTestMarginY + lineHeight_; ++y)
    for (int32_t x = selLeft; x < selRight; ++x) inkSelected += at(x, y) == white;
  EXPECT_GT(inkFirst, 20);
  EXPECT_GT(inkSecond, 20);
  EXPECT_GT(inkSelected, 10);
  // Without the focus neither selection nor caret shows.
  SetFocus(parent_);
  UpdateWindow(edit_);
  ASSERT_TRUE(platform::WindowPixels(edit_, &view));
  EXPECT_NE(at(selLeft, kEditTestMarginY), navy);
  EXPECT_EQ(at(selRight, kEditTestMarginY + lineHeight_ - 1), white);
  SetFocus(edit_);
  UpdateWindow(edit_);
  platform::WindowPixelsView frame{};
  ASSERT_TRUE(platform::WindowFramePixels(edit_, &frame));
  std::vector<uint32_t> picture(static_cast<size_t>(frame.width) * frame.height);
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x)
      picture[static_cast<size_t>(y) * frame.width + x] =
          *reinterpret_cast<const uint32_t*>(frame.bits + static_cast<size_t>(y) * frame.rowBytes + 4 * x) &
          0xFFFFFF;
  SaveTestPicture("editcontrol", "edit", frame.width, frame.height, picture);
}

// The clipboard itself: one opener at a time, blocks owned and freed,
// formats kept in the order they were set.
TEST(ClipboardTest, HoldsBlocksByFormatForTheThreadThatOpenedIt) {
  platform::ClipboardReset();
  const auto block = [](const char* text) {
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
    std::memcpy(GlobalLock(h), text, std::strlen(text) + 1);
    GlobalUnlock(h);
    return h;
  };
  const HGLOBAL a = block("a");
  EXPECT_EQ(SetClipboardData(CF_TEXT, a), 0u);  // not open
  EXPECT_EQ(EmptyClipboard(), 0);
  EXPECT_EQ(CloseClipboard(), 0);
  ASSERT_EQ(OpenClipboard(0), 1);
  EXPECT_EQ(OpenClipboard(0), 1);  // the same thread again
  EXPECT_EQ(EmptyClipboard(), 1);
  EXPECT_EQ(SetClipboardData(0, a), 0u);
  EXPECT_EQ(SetClipboardData(CF_TEXT, 0), 0u);
  EXPECT_EQ(SetClipboardData(CF_TEXT, a), a);
  const HGLOBAL dib = block("dib"), own = block("own");
  EXPECT_EQ(SetClipboardData(CF_DIB, dib), dib);
  EXPECT_EQ(SetClipboardData(0xC123, own), own);  // a registered number
  // Another thread can neither open it nor read it meanwhile, but sees what it holds.
  int32_t otherOpen = -1, otherAvailable = -1;
  HGLOBAL otherData = 1;
  std::thread([&] {
    otherOpen = OpenClipboard(0);
    otherData = GetClipboardData(CF_TEXT);
    otherAvailable = IsClipboardFormatAvailable(CF_DIB);
  }).join();
  EXPECT_EQ(otherOpen, 0);
  EXPECT_EQ(otherData, 0u);
  EXPECT_EQ(otherAvailable, 1);
  EXPECT_EQ(CountClipboardFormats(), 3);
  EXPECT_EQ(EnumClipboardFormats(0), CF_TEXT);
  EXPECT_EQ(EnumClipboardFormats(CF_TEXT), CF_DIB);
  EXPECT_EQ(EnumClipboardFormats(CF_DIB), 0xC123u);
  EXPECT_EQ(EnumClipboardFormats(0xC123), 0u);
  // Setting a format again frees the block it held.
  const HGLOBAL b = block("b");
  EXPECT_EQ(SetClipboardData(CF_TEXT, b), b);
  EXPECT_EQ(GlobalSize(a), 0u);
  EXPECT_EQ(GetClipboardData(CF_TEXT), b);
  EXPECT_EQ(GetClipboardData(CF_BITMAP), 0u);
  EXPECT_EQ(CloseClipboard(), 1);
  EXPECT_EQ(GetClipboardData(CF_TEXT), 0u);  // closed
  std::string text;
  ASSERT_TRUE(platform::ClipboardGetText(0, &text));
  EXPECT_EQ(text, "b");
  // Emptying frees every block.
  ASSERT_EQ(OpenClipboard(0), 1);
  EXPECT_EQ(EmptyClipboard(), 1);
  EXPECT_EQ(CloseClipboard(), 1);
  EXPECT_EQ(GlobalSize(b), 0u);
  EXPECT_EQ(GlobalSize(own), 0u);
  EXPECT_EQ(IsClipboardFormatAvailable(CF_TEXT), 0);
  EXPECT_FALSE(platform::ClipboardGetText(0, &text));
  // A text block without its zero reads to the block's end.
  const HGLOBAL raw = GlobalAlloc(GMEM_MOVEABLE, 3);
  std::memcpy(GlobalLock(raw), "xyz", 3);
  GlobalUnlock(raw);
  ASSERT_EQ(OpenClipboard(0), 1);
  SetClipboardData(CF_TEXT, raw);
  CloseClipboard();
  ASSERT_TRUE(platform::ClipboardGetText(0, &text));
  EXPECT_EQ(text.substr(0, 3), "xyz");
  EXPECT_LE(text.size(), GlobalSize(raw));
  platform::ClipboardReset();
}

}  // namespace

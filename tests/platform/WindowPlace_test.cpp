// Window places and frames, atoms and window properties, recorded palettes
// and clip boxes, and the characters TranslateMessage types.
#include "platform/win/WindowPlace.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/win/Atoms.h"
#include "platform/win/ClipBoxes.h"
#include "platform/win/Input.h"
#include "platform/win/Palettes.h"
#include "platform/win/WindowMessages.h"

namespace {

// Answers 0 to every message, so WM_CREATE does not refuse the creation, and it never calls
// DefWindowProcA. The tests below therefore check what the platform keeps about a window, not what
// a procedure does.
LRESULT QuietProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

// Gives each test a frameless top-level window of 200 by 100 at the origin and a child of 50 by 40
// inside it. Both handles belong to the fixture; a test that makes another window destroys it
// itself.
class WindowPlaceTest : public ::testing::Test {
 protected:
  // The order matters: the class must exist before a window names it, and the child needs its
  // parent's handle.
  void SetUp() override {
    WNDCLASSA c{};
    c.lpfnWndProc = QuietProc;
    c.lpszClassName = "WindowPlaceTest";
    RegisterClassA(&c);
    parent_ = CreateWindowExA(0, "WindowPlaceTest", "parent", 0, 0, 0, 200, 100, 0, 0, 0, nullptr);
    child_ = CreateWindowExA(0, "WindowPlaceTest", "child", WS_CHILD, 0, 0, 50, 40, parent_, 0, 0, nullptr);
    platform::InputReset();
  }
  // Undoes SetUp from the inside out: child, parent, then the class, which cannot be unregistered
  // while a window of it lives.
  void TearDown() override {
    DestroyWindow(child_);
    DestroyWindow(parent_);
    UnregisterClassA("WindowPlaceTest", 0);
    platform::InputReset();
  }
  HWND parent_ = 0;
  HWND child_ = 0;
};

TEST(AdjustWindowRect, FramesByStyle) {
  // Each row starts from {10, 20, 110, 70}. WS_BORDER adds 1 on each side and WS_DLGFRAME 3;
  // WS_CAPTION holds both bits, so 4, and 18 more on top: 20 - 4 - 18 = -2. WS_THICKFRAME adds
  // another 4 around, and a menu another 20 on top: -2 - 20 = -22.
  const struct {
    uint32_t style;
    int32_t menu;
    RECT out;
  } kCases[] = {
      {0, 0, {10, 20, 110, 70}},
      {WS_BORDER, 0, {9, 19, 111, 71}},
      {WS_DLGFRAME, 0, {7, 17, 113, 73}},
      {WS_CAPTION, 0, {6, -2, 114, 74}},
      {WS_CAPTION | WS_THICKFRAME, 0, {2, -6, 118, 78}},
      {WS_CAPTION, 1, {6, -22, 114, 74}},
  };
  for (const auto& c : kCases) {
    // Made anew for each row, because AdjustWindowRect changes the rectangle in place.
    RECT r{10, 20, 110, 70};
    EXPECT_NE(AdjustWindowRect(&r, c.style, c.menu), 0);
    EXPECT_EQ(r.left, c.out.left) << c.style;
    EXPECT_EQ(r.top, c.out.top) << c.style;
    EXPECT_EQ(r.right, c.out.right) << c.style;
    EXPECT_EQ(r.bottom, c.out.bottom) << c.style;
  }
}

TEST_F(WindowPlaceTest, PlacesAndPointsThroughTheParentChain) {
  RECT r{};
  ASSERT_NE(GetWindowRect(child_, &r), 0);
  EXPECT_EQ(r.right, 50) << "placed where it was made";
  // The border is set before the child is measured again, because a child's place counts from its
  // parent's client area, which starts inside the frame.
  platform::SetWindowFrameStyle(parent_, WS_BORDER);
  EXPECT_EQ(GetWindowLongA(parent_, GWL_STYLE), static_cast<int32_t>(WS_BORDER));
  EXPECT_NE(SetWindowPos(parent_, 0, 100, 200, 300, 150, SWP_NOZORDER), 0);
  // SWP_NOSIZE makes the call ignore the 0 by 0 size given here; without the flag the child would
  // lose its 50 by 40.
  EXPECT_NE(SetWindowPos(child_, 0, 5, 6, 0, 0, SWP_NOSIZE), 0);
  ASSERT_NE(GetWindowRect(child_, &r), 0);
  EXPECT_EQ(r.left, 106);  // parent frame 100, its border 1, then 5
  EXPECT_EQ(r.top, 207);
  EXPECT_EQ(r.right - r.left, 50) << "the size is kept";
  // The child has no frame, so its client area starts at its own corner, (106, 207), and (1, 2)
  // becomes (107, 209). ScreenToClient then takes the same way back.
  POINT p{1, 2};
  EXPECT_NE(ClientToScreen(child_, &p), 0);
  EXPECT_EQ(p.x, 107);
  EXPECT_EQ(p.y, 209);
  EXPECT_NE(ScreenToClient(child_, &p), 0);
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 2);
  uint32_t flags = 0;
  // One call only: neither the creation nor the parent's SetWindowPos counts for the child.
  EXPECT_EQ(platform::WindowPosCalls(child_, &flags), 1);
  EXPECT_EQ(flags, SWP_NOSIZE);
  EXPECT_EQ(SetWindowPos(0x1234, 0, 0, 0, 1, 1, 0), 0);
  EXPECT_EQ(ClientToScreen(0x1234, &p), 0);
  // The foreground window and the screen size.
  EXPECT_NE(SetForegroundWindow(child_), 0);
  EXPECT_EQ(GetForegroundWindow(), parent_) << "a child brings its top-level window forward";
  platform::SetScreenSize(640, 480);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
  // Destroying the fixture's windows would not undo the screen size, so the test does not leave
  // 640 by 480 behind.
  platform::SetScreenSize(1024, 768);
}

TEST_F(WindowPlaceTest, AtomsCountAndPropertiesFollowThem) {
  const ATOM atom = GlobalAddAtomA("PlaceTestName");
  ASSERT_NE(atom, 0);
  // A second add of the same text returns the same atom and raises its count to 2, so it takes two
  // deletes to remove it. The first spelling stays the stored one, as the name read back shows.
  EXPECT_EQ(GlobalAddAtomA("placetestNAME"), atom) << "the text compares without case";
  EXPECT_EQ(platform::GlobalAtomCount(atom), 2);
  char name[32] = {};
  EXPECT_EQ(GlobalGetAtomNameA(atom, name, sizeof name), 13u);
  EXPECT_STREQ(name, "PlaceTestName");
  EXPECT_NE(SetPropA(child_, MAKEINTATOM(atom), 77), 0);
  EXPECT_EQ(GetPropA(child_, "PLACETESTNAME"), 77u) << "the atom and its text name one property";
  EXPECT_EQ(GetPropA(parent_, "PlaceTestName"), 0u);
  // GlobalDeleteAtom answers 0 both times, whether or not the atom survives, so the
  // GlobalFindAtomA after each delete tells the two apart.
  EXPECT_EQ(GlobalDeleteAtom(atom), 0);
  EXPECT_EQ(GlobalFindAtomA("PlaceTestName"), atom);
  EXPECT_EQ(GlobalDeleteAtom(atom), 0);
  EXPECT_EQ(GlobalFindAtomA("PlaceTestName"), 0) << "gone with its last count";
  EXPECT_EQ(SetPropA(child_, MAKEINTATOM(atom), 1), 0) << "an atom that names nothing";
  // The property outlives its atom: it is still found by its text, with the 77 stored through the
  // atom.
  EXPECT_EQ(RemovePropA(child_, "PlaceTestName"), 77u);
  EXPECT_EQ(GetPropA(child_, "PlaceTestName"), 0u);
  EXPECT_EQ(SetPropA(0x1234, "x", 1), 0);
}

// Window procedures read their property by atom on every message: each
// read after a change answers the change, however often it was read before.
TEST_F(WindowPlaceTest, PropertyReadsByAtomFollowEveryChange) {
  const ATOM atom = GlobalAddAtomA("PlaceTestRead");
  ASSERT_NE(atom, 0);
  // MAKEINTATOM puts the atom's number in the pointer itself, so byAtom points to no text and must
  // not be read as a string.
  const char* byAtom = MAKEINTATOM(atom);
  EXPECT_NE(SetPropA(child_, byAtom, 5), 0);
  EXPECT_EQ(GetPropA(child_, byAtom), 5u);
  EXPECT_EQ(GetPropA(child_, byAtom), 5u);
  // The write goes by text after two reads by atom, so a value remembered for the atom must not
  // hide the 9.
  EXPECT_NE(SetPropA(child_, "placetestread", 9), 0) << "the text names the same property";
  EXPECT_EQ(GetPropA(child_, byAtom), 9u);
  EXPECT_NE(SetPropA(parent_, byAtom, 4), 0);
  EXPECT_EQ(GetPropA(parent_, byAtom), 4u);
  EXPECT_EQ(GetPropA(child_, byAtom), 9u) << "each window keeps its own";
  EXPECT_EQ(RemovePropA(child_, byAtom), 9u);
  EXPECT_EQ(GetPropA(child_, byAtom), 0u);
  EXPECT_NE(SetPropA(child_, byAtom, 3), 0);
  EXPECT_EQ(GetPropA(child_, byAtom), 3u);
  // A destroyed window has no properties.
  const HWND other = CreateWindowExA(0, "WindowPlaceTest", "other", 0, 0, 0, 20, 20, 0, 0, 0, nullptr);
  ASSERT_NE(other, 0u);
  EXPECT_NE(SetPropA(other, byAtom, 8), 0);
  EXPECT_EQ(GetPropA(other, byAtom), 8u);
  EXPECT_NE(DestroyWindow(other), 0);
  EXPECT_EQ(GetPropA(other, byAtom), 0u);
  // An atom that names nothing any more finds nothing.
  EXPECT_EQ(GetPropA(child_, byAtom), 3u);
  // The atom was added once, so this delete is its last. The read just before it found 3, and the
  // same read must now find nothing although the property is still there.
  EXPECT_EQ(GlobalDeleteAtom(atom), 0);
  EXPECT_EQ(GetPropA(child_, byAtom), 0u);
  EXPECT_EQ(GetPropA(child_, "PlaceTestRead"), 3u) << "the text still names it";
  EXPECT_EQ(RemovePropA(child_, "PlaceTestRead"), 3u);
  EXPECT_EQ(RemovePropA(parent_, "PlaceTestRead"), 4u);
}

TEST_F(WindowPlaceTest, TranslateMessageTypesCharacters) {
  const struct {
    int32_t key;
    bool shift;
    int32_t ch;  // 0: none
  } kCases[] = {
      {'A', false, 'a'},        {'A', true, 'A'},    {'7', false, '7'},   {VK_SPACE, false, ' '},
      {VK_RETURN, false, '\r'}, {VK_LEFT, false, 0}, {VK_SHIFT, true, 0},
  };
  for (const auto& c : kCases) {
    platform::InputSetKey(VK_SHIFT, c.shift);
    MSG key{child_, WM_KEYDOWN, static_cast<WPARAM>(c.key), 1, 0, {0, 0}};
    // TranslateMessage answers nonzero only when the key types a character, so the arrow and Shift
    // itself answer 0 and leave no WM_CHAR.
    EXPECT_EQ(TranslateMessage(&key) != 0, c.ch != 0) << c.key;
    MSG out{};
    const bool posted = PeekMessageA(&out, child_, WM_CHAR, WM_CHAR, PM_REMOVE) != 0;
    EXPECT_EQ(posted, c.ch != 0) << c.key;
    if (posted) {
      EXPECT_EQ(out.wParam, static_cast<WPARAM>(c.ch)) << c.key;
    }
  }
  platform::InputSetKey(VK_SHIFT, false);
  // Ctrl with a letter types its control character, as the keyboard was
  // when the key was taken; with Alt too (AltGr) the letter.
  for (const bool altGr : {false, true}) {
    // PostKeyMessage changes the key state as well as queuing the message. Ctrl is already up
    // again before 'V' is taken, so the live state alone would give a plain letter.
    platform::PostKeyMessage(child_, VK_CONTROL, true);
    if (altGr) platform::PostKeyMessage(child_, VK_MENU, true);
    platform::PostKeyMessage(child_, 'V', true);
    platform::PostKeyMessage(child_, VK_CONTROL, false);  // already up when the character is typed
    platform::PostKeyMessage(child_, VK_MENU, false);
    MSG taken{};
    // Drops the key-down messages ahead of 'V'. The filter leaves the key-up messages queued.
    while (PeekMessageA(&taken, child_, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE) && taken.wParam != 'V') {
    }
    ASSERT_EQ(taken.wParam, static_cast<WPARAM>('V'));
    EXPECT_NE(TranslateMessage(&taken), 0);
    MSG out{};
    ASSERT_NE(PeekMessageA(&out, child_, WM_CHAR, WM_CHAR, PM_REMOVE), 0);
    // Ctrl keeps the low five bits of the letter: 'V' is 0x56, and 0x56 & 0x1F is 0x16.
    EXPECT_EQ(out.wParam, static_cast<WPARAM>(altGr ? 'v' : 0x16)) << altGr;
    // Empties the child's queue, so that leftover key-up messages reach neither the next pass nor
    // the unfiltered reads below.
    while (PeekMessageA(&out, child_, 0, 0, PM_REMOVE)) {
    }
  }
  MSG up{child_, WM_KEYUP, 'A', 0, 0, {0, 0}};
  EXPECT_EQ(TranslateMessage(&up), 0);
  // The driver's messages wait in the queue, and WaitMessage returns at once.
  ASSERT_NE(platform::PostKeyMessage(child_, 'Q', true), 0);
  EXPECT_NE(WaitMessage(), 0);
  MSG got{};
  ASSERT_NE(PeekMessageA(&got, child_, 0, 0, PM_REMOVE), 0);
  EXPECT_EQ(got.message, WM_KEYDOWN);
  EXPECT_NE(GetAsyncKeyState('Q') & 0x8000, 0) << "the driver pressed the key";
  ASSERT_NE(platform::PostMouseMessage(child_, WM_LBUTTONDOWN, -3, 4, MK_LBUTTON), 0);
  ASSERT_NE(PeekMessageA(&got, child_, 0, 0, PM_REMOVE), 0);
  // Each coordinate is a signed 16-bit half of lParam, x low and y high. Without the cast -3 would
  // read as 65533.
  EXPECT_EQ(static_cast<int16_t>(got.lParam & 0xFFFF), -3);
  EXPECT_EQ(static_cast<int16_t>((got.lParam >> 16) & 0xFFFF), 4);
}

TEST(PalettesAndClipBoxes, AreRecorded) {
  // The record of calls is shared, so it is cleared for the count of 2 below to hold; live
  // palettes are compared with a starting count instead.
  platform::ClearPaletteCalls();
  const uint32_t live = platform::LivePalettes();
  LOGPALETTE one{0x300, 1, {{9, 8, 7, 0}}};
  HPALETTE palette = CreatePalette(&one);
  ASSERT_NE(palette, 0u);
  HDC dc = CreateCompatibleDC(0);
  EXPECT_EQ(SelectPalette(dc, palette, 1), 0u);
  EXPECT_EQ(RealizePalette(dc), 1u);
  const auto calls = platform::PaletteCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[0].background);
  EXPECT_TRUE(calls[1].realize);
  EXPECT_EQ(platform::LivePalettes(), live + 1);
  EXPECT_NE(DeleteObject(palette), 0);
  EXPECT_EQ(platform::LivePalettes(), live);
  EXPECT_EQ(SelectPalette(dc, palette, 0), 0u) << "a deleted palette names nothing";
  LOGPALETTE none{0x300, 0, {{0, 0, 0, 0}}};
  EXPECT_EQ(CreatePalette(&none), 0u);

  RECT box{};
  EXPECT_EQ(GetClipBox(dc, &box), NULLREGION);
  // The first rectangle becomes the clip box as it is, although the context answered NULLREGION
  // before. The second cuts it to the overlap, (5, 5, 10, 10), and the third starts at 50, beyond
  // the right edge at 10, so nothing remains.
  EXPECT_EQ(IntersectClipRect(dc, 0, 0, 10, 10), SIMPLEREGION);
  EXPECT_EQ(IntersectClipRect(dc, 5, 5, 20, 20), SIMPLEREGION);
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.right, 10);
  EXPECT_EQ(IntersectClipRect(dc, 50, 50, 60, 60), NULLREGION);
  DeleteDC(dc);
}

}  // namespace

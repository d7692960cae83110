// The input side of the window system: the virtual keyboard and mouse, the
// double-click metrics, cursors shown, bitmap resources and system sounds.
#include "platform/win/Input.h"

#include <gtest/gtest.h>

#include "platform/win/Bitmaps.h"
#include "platform/win/Cursors.h"
#include "platform/win/PlaySound.h"

namespace {

// Puts state in through the platform hooks, such as InputSetKey and InputSetDoubleClick, and reads
// it back through the Win32 calls a program would make. That state outlives a single test, so the
// fixture resets the keys and metrics, the shown cursor and the recorded sounds before and after
// each one. Expectations such as the default metrics, a first SetCursor answering 0 and exactly
// two recorded sounds hold only from that clean start.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::InputReset();
    platform::CursorReset();
    platform::ClearSoundsPlayed();
  }
  void TearDown() override { SetUp(); }
};

TEST_F(InputTest, KeysAreDownWhileHeldAndToggleOnEachPress) {
  struct Step {
    bool down;
    uint8_t state;  // GetKeyboardState's byte after the step
  };
  // Bit 0x80 is "down", bit 0x01 the toggle. The first press gives 0x81; the second true is a
  // repeat of a held key and must not flip the toggle; the release leaves 0x01; the next press
  // flips it off, 0x80; the last release gives 0x00.
  const Step steps[] = {{true, 0x81}, {true, 0x81}, {false, 0x01}, {true, 0x80}, {false, 0x00}};
  for (const Step& s : steps) {
    platform::InputSetKey('A', s.down);
    uint8_t keys[256];
    ASSERT_TRUE(GetKeyboardState(keys));
    EXPECT_EQ(keys['A'], s.state);
    // Compared whole, so the toggle bit must not leak into this answer: after the third step the
    // table holds 0x01 but this is 0.
    EXPECT_EQ(GetAsyncKeyState('A'), s.down ? static_cast<int16_t>(0x8000) : 0);
  }
  // One past the last of the 256 keys.
  platform::InputSetKey(256, true);  // ignored
  EXPECT_EQ(GetAsyncKeyState(256), 0);
  EXPECT_EQ(GetAsyncKeyState(-1), 0);

  platform::InputFailNextKeyboardState();
  uint8_t keys[256];
  EXPECT_FALSE(GetKeyboardState(keys));
  EXPECT_TRUE(GetKeyboardState(keys)) << "only the next one fails";
}

TEST_F(InputTest, MetricsCursorAndTheirDefaults) {
  EXPECT_EQ(GetSystemMetrics(SM_CXDOUBLECLK), 4);
  EXPECT_EQ(GetSystemMetrics(SM_CYDOUBLECLK), 4);
  EXPECT_EQ(GetDoubleClickTime(), 500u);
  EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 0);
  EXPECT_EQ(GetSystemMetrics(99), 0);

  platform::InputSetDoubleClick(6, 8, 700);
  platform::InputSwapButtons(true);
  platform::InputMoveCursor(3, -4);
  POINT p{};
  ASSERT_TRUE(GetCursorPos(&p));
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, -4);
  EXPECT_EQ(GetSystemMetrics(SM_CXDOUBLECLK), 6);
  EXPECT_EQ(GetSystemMetrics(SM_CYDOUBLECLK), 8);
  EXPECT_EQ(GetDoubleClickTime(), 700u);
  EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 1);
}

TEST_F(InputTest, CursorsLoadOnceAndTheShownOneIsRecorded) {
  HCURSOR arrow = LoadCursorA(0, IDC_ARROW);
  ASSERT_NE(arrow, 0u);
  EXPECT_EQ(LoadCursorA(0, IDC_ARROW), arrow);
  HCURSOR own = LoadCursorA(0, MAKEINTRESOURCEA(147));
  ASSERT_NE(own, 0u);
  EXPECT_EQ(LoadCursorA(0, MAKEINTRESOURCEA(147)), own);
  EXPECT_EQ(LoadCursorA(0, MAKEINTRESOURCEA(148)), 0u) << "the program has no cursor 148";

  // SetCursor answers the cursor shown before, and the reset left none.
  EXPECT_EQ(SetCursor(own), 0u);
  platform::CursorShown shown = platform::ShownCursor();
  EXPECT_EQ(shown.cursor, own);
  EXPECT_FALSE(shown.system);
  EXPECT_EQ(shown.id, 147u);
  EXPECT_EQ(SetCursor(arrow), own);
  EXPECT_TRUE(platform::ShownCursor().system);
  EXPECT_EQ(platform::ShownCursor().id, IDC_ARROW_ID);
  SetCursor(12345);  // names no cursor
  EXPECT_EQ(platform::ShownCursor().cursor, 0u);
}

TEST_F(InputTest, BitmapsAreGdiBitmapsOfTheResources) {
  EXPECT_EQ(LoadBitmapA(0, MAKEINTRESOURCEA(3)), 0u) << "too short for a header";
  EXPECT_EQ(LoadBitmapA(0, MAKEINTRESOURCEA(4)), 0u) << "no such bitmap";

  BITMAPINFO info{};
  // A negative height asks for top-down rows; GetObjectA still reports 3. Five pixels of 4 bytes
  // make the 20-byte row, already a multiple of 4, so no padding is added.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 5, -3, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits, 0, 0);
  ASSERT_NE(dib, 0u);
  BITMAP b{};
  ASSERT_EQ(GetObjectA(dib, sizeof b, &b), static_cast<int32_t>(sizeof b));
  EXPECT_EQ(b.bmWidth, 5);
  EXPECT_EQ(b.bmHeight, 3);
  EXPECT_EQ(b.bmWidthBytes, 20);
  EXPECT_EQ(b.bmBitsPixel, 32);
  EXPECT_EQ(b.bmBits, bits);
  // One byte short of the structure is refused outright, not filled in part.
  EXPECT_EQ(GetObjectA(dib, sizeof b - 1, &b), 0);
  EXPECT_EQ(GetObjectA(GetStockObject(WHITE_BRUSH), sizeof b, &b), 0) << "neither a bitmap nor a pen";
  DeleteObject(dib);
}

TEST_F(InputTest, SystemSoundsAreRecorded) {
  EXPECT_TRUE(sndPlaySoundA("", SND_SYNC));
  EXPECT_TRUE(sndPlaySoundA(nullptr, SND_ASYNC));
  auto played = platform::SoundsPlayed();
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0].name, "");
  EXPECT_EQ(played[0].flags, SND_SYNC);
  EXPECT_EQ(played[1].flags, SND_ASYNC);
}

}  // namespace

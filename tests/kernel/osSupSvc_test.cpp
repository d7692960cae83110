// The support service: key snapshots in the engine's key codes, the key
// table, the mouse buttons and double click, the cursor shapes, and the
// program's strings and bitmap sizes (resources of osSupSvc_test.krc).
#include "core/kernel/osSupSvc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/kernel/spInstance.h"
#include "platform/win/Cursors.h"
#include "platform/win/Gdi.h"
#include "platform/win/Input.h"
#include "platform/win/PlaySound.h"

namespace {

// KeyCode gives a special key's code with its K_KEY bits, but the special word of a snapshot is
// expected without them. The expected codes are therefore masked before they are compared with
// what GetKeys writes.
constexpr UINT32 kSpecialBits = ~static_cast<UINT32>(K_KEY);  // a special code as the snapshot holds it
// The same for the modifier word: M_SHIFT and the like lose their K_MODIFIER bits in a snapshot.
constexpr UINT32 kModifierBits = ~static_cast<UINT32>(K_MODIFIER);

// The simulated keyboard, cursor and sound log are reached through free functions and outlive a
// fixture, so they are reset both before and after each test. Each test gets a new host and a new
// service, hence a service whose snapshots are still empty.
class OsSupSvcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::InputReset();
    platform::CursorReset();
    platform::ClearSoundsPlayed();
    host_ = spInstance::Create();
    // After a fatal failure in SetUp the test body is skipped but TearDown still runs. TearDown
    // uses host_ and not svc_, so a failed Init or CreateOsSupSvc can still be cleaned up.
    ASSERT_TRUE(host_->Init());
    void* out = nullptr;
    ASSERT_EQ(CreateOsSupSvc(host_, &out), 0);
    // The host takes over the reference that CreateOsSupSvc handed out. The count stays 1, and the
    // fixture must not release svc_ itself.
    host_->SetService(spSvcOSSUP, out);  // the host releases it
    svc_ = static_cast<osSupSvc*>(out);
  }
  void TearDown() override {
    // The service goes with its host, so svc_ must not be used after this.
    host_->vtbl->Release(host_);
    platform::InputReset();
    platform::CursorReset();
    platform::ClearSoundsPlayed();
  }
  // The service is called through a table of functions, and each call has to pass svc_ again as
  // its first argument.
  const osSupSvcMethods* Ops() const { return svc_->Ops(); }
  // Holds exactly the keys given, then takes a snapshot.
  void Hold(std::initializer_list<INT32> keys) {
    // Resetting first lets go of keys held by an earlier call. It changes the simulated keyboard
    // only: the service keeps its last snapshot, which ReadKeyState then turns into the previous
    // one.
    platform::InputReset();
    for (INT32 k : keys) platform::InputSetKey(k, true);
    Ops()->ReadKeyState(svc_);
  }

  // Owned by the fixture and released in TearDown; svc_ is only borrowed from it.
  spInstance* host_ = nullptr;
  osSupSvc* svc_ = nullptr;
};

TEST_F(OsSupSvcTest, StartsEmptyAsService5) {
  EXPECT_EQ(host_->GetService(spSvcOSSUP), svc_);
  EXPECT_EQ(svc_->refCount, 1u);
  // Both words start at 1, so a GetKeys that left them unwritten would fail the checks for 0.
  UINT32 special = 1, modifier = 1;
  EXPECT_EQ(Ops()->GetKeys(svc_, &special, &modifier), 0u);
  EXPECT_EQ(special, 0u);
  EXPECT_EQ(modifier, 0u);
  EXPECT_FALSE(Ops()->WasCursorSet(svc_));
  EXPECT_EQ(svc_->cursorShape, 0);
  EXPECT_EQ(svc_->cursorLock, 0);
}

// Each snapshot's words, and the one before it as the previous snapshot.
TEST_F(OsSupSvcTest, HeldKeysMakeSpecialModifierAndKeyWords) {
  // Special and modifier codes are combined with OR, so 37 and 112 together give K_LEFT | K_F1,
  // but the key word holds a single key. Where two held keys have a character, the one with the
  // higher number is expected: 'Z' over 'A', and '5' (53) over the space (32). Mouse buttons and
  // key 200 add nothing to the words.
  struct Case {
    std::vector<INT32> held;
    UINT32 special, modifier, key;
  };
  // clang-format off
  const Case cases[] = {
      // held keys               special                         modifier                                key
      {{VK_SHIFT, 'A'},          0,                              M_SHIFT & kModifierBits,                'a'},
      {{37, 112},                (K_LEFT | K_F1) & kSpecialBits, 0,                                      0},
      {{'A', 'Z'},               0,                              0,                                      'z'},
      {{101},                    0,                              0,                                      K_VIRTUAL | 101},
      {{VK_CONTROL, VK_MENU, 8}, K_BACK & kSpecialBits,          (M_CONTROL | M_OPTION) & kModifierBits, 0},
      {{'5', ' '},               0,                              0,                                      '5'},
      {{VK_LBUTTON, 200},        0,                              0,                                      0},
      {{},                       0,                              0,                                      0},
  };
  // clang-format on
  UINT32 lastSpecial = 0, lastModifier = 0, lastKey = 0;
  // The order of the rows matters: each row's words are expected again as the previous snapshot of
  // the row after it. The first row expects zeros there, because the service has taken no snapshot
  // before.
  for (const Case& c : cases) {
    platform::InputReset();
    for (INT32 k : c.held) platform::InputSetKey(k, true);
    Ops()->ReadKeyState(svc_);
    UINT32 special = 0, modifier = 0;
    EXPECT_EQ(Ops()->GetKeys(svc_, &special, &modifier), c.key) << c.held.size() << " keys";
    EXPECT_EQ(special, c.special);
    EXPECT_EQ(modifier, c.modifier);
    // The state bytes are asked here, not the words, so a key without a code, such as 200, must
    // still be reported as held.
    for (INT32 k : c.held) EXPECT_TRUE(Ops()->IsKeyDown(svc_, k)) << k;
    EXPECT_EQ(Ops()->GetPreviousKeys(svc_, &special, &modifier), lastKey);
    EXPECT_EQ(special, lastSpecial);
    EXPECT_EQ(modifier, lastModifier);
    lastSpecial = c.special, lastModifier = c.modifier, lastKey = c.key;
  }
  EXPECT_EQ(Ops()->GetKeys(svc_, nullptr, nullptr), 0u);  // the words are optional
}

TEST_F(OsSupSvcTest, AnUnreadableKeyboardLeavesTheSnapshotClear) {
  Hold({VK_SHIFT, 'Q'});
  // The failed read still counts as a snapshot: the current words become 0, while 'q' and Shift
  // move on to the previous ones instead of being lost.
  platform::InputFailNextKeyboardState();
  Ops()->ReadKeyState(svc_);
  UINT32 special = 1, modifier = 1;
  EXPECT_EQ(Ops()->GetKeys(svc_, &special, &modifier), 0u);
  EXPECT_EQ(modifier, 0u);
  EXPECT_EQ(Ops()->GetPreviousKeys(svc_, &special, &modifier), static_cast<UINT32>('q'));
  EXPECT_EQ(modifier, M_SHIFT & kModifierBits);
}

// PressKey and IsKeyDown take key numbers modulo 256: nothing reaches past
// the 256 state bytes or the 128 codes.
TEST_F(OsSupSvcTest, PressKeyMergesIntoTheSnapshot) {
  Hold({VK_SHIFT});
  Ops()->PressKey(svc_, 'A');
  // 37 + 256 is 293, which modulo 256 is 37 again, the left arrow; K_LEFT is expected below.
  Ops()->PressKey(svc_, 37 + 256);
  UINT32 special = 0, modifier = 0;
  EXPECT_EQ(Ops()->GetKeys(svc_, &special, &modifier), static_cast<UINT32>('a'));
  EXPECT_EQ(special, K_LEFT & kSpecialBits);
  // Shift comes from the snapshot taken by Hold: PressKey adds to the words and leaves what is
  // already there.
  EXPECT_EQ(modifier, M_SHIFT & kModifierBits);
  EXPECT_TRUE(Ops()->IsKeyDown(svc_, 37));
  EXPECT_TRUE(Ops()->IsKeyDown(svc_, 'A' + 256));
  EXPECT_FALSE(Ops()->IsKeyDown(svc_, 'B'));
  EXPECT_FALSE(Ops()->IsKeyDownNow(svc_, 'A')) << "pressed in the snapshot only";

  Ops()->PressKey(svc_, 200);  // no code: the key word stays
  Ops()->PressKey(svc_, -1);   // key 255
  EXPECT_EQ(Ops()->GetKeys(svc_, nullptr, nullptr), static_cast<UINT32>('a'));
  EXPECT_TRUE(Ops()->IsKeyDown(svc_, 200));
  EXPECT_TRUE(Ops()->IsKeyDown(svc_, 255));
}

TEST_F(OsSupSvcTest, KeyCodesAndTheirVirtualKeys) {
  struct Case {
    INT32 key;
    UINT32 code;
  };
  // Letters give their lower-case character. Key 108 gives 0 although its neighbours on the
  // numeric pad have codes, and 128, 200 and -1 lie outside the 128 codes and must give 0 as well.
  const Case codes[] = {
      {0, 0},
      {8, K_BACK},
      {13, K_RETURN},
      {16, M_SHIFT},
      {18, M_OPTION},
      {32, ' '},
      {33, K_PREV},
      {40, K_DOWN},
      {46, K_DELETE},
      {'0', '0'},
      {'A', 'a'},
      {'Q', 'q'},
      {96, K_VIRTUAL | 96},
      {108, 0},
      {111, K_VIRTUAL | 111},
      {112, K_F1},
      {123, K_F12},
      {127, 0},
      {128, 0},
      {200, 0},
      {-1, 0},
  };
  for (const Case& c : codes) EXPECT_EQ(Ops()->KeyCode(svc_, c.key), c.code) << c.key;

  // Only the code's low byte is compared: special keys find none, and a
  // numeric-pad code finds the letter of its low byte.
  const Case keys[] = {
      {81, 'q'}, {32, ' '}, {48, '0'}, {0, K_F1}, {0, K_BACK}, {0, M_SHIFT}, {69, K_VIRTUAL | 101},
  };
  // This is no full inverse of KeyCode. K_VIRTUAL | 101 has the low byte 101, which is 'e', so the
  // answer is key 69, the letter E, and not the pad key 101.
  for (const Case& c : keys) EXPECT_EQ(Ops()->VirtualKeyOf(svc_, c.code), c.key) << std::hex << c.code;
}

TEST_F(OsSupSvcTest, KeysNowReadTheKeyboardAtTheMoment) {
  struct Case {
    INT32 key;
    BOOL (*query)(osSupSvc*);
  };
  const Case cases[] = {
      {VK_SHIFT, Ops()->IsShiftDown}, {VK_CONTROL, Ops()->IsControlDown}, {VK_MENU, Ops()->IsAltDown}};
  for (const Case& c : cases) {
    EXPECT_FALSE(c.query(svc_)) << c.key;
    platform::InputSetKey(c.key, true);
    EXPECT_TRUE(c.query(svc_)) << c.key;
    EXPECT_TRUE(Ops()->IsKeyDownNow(svc_, c.key));
    // ReadKeyState is not called in this test, so the snapshot stays empty while the direct
    // queries see the key.
    EXPECT_FALSE(Ops()->IsKeyDown(svc_, c.key)) << "no snapshot taken";
    platform::InputSetKey(c.key, false);
  }
}

// IsMouseButtonDown answers the secondary button, as it always has.
TEST_F(OsSupSvcTest, ButtonsFollowTheSwapSetting) {
  // The left and right columns are the physical buttons. With the swap on, holding the left one
  // must answer as the secondary button, and the right one as the primary.
  struct Case {
    bool swapped, left, right;
    BOOL primary, secondary;
  };
  // clang-format off
  const Case cases[] = {
      // swapped left   right  primary secondary
      {false,  true,  false, TRUE,   FALSE},
      {false,  false, true,  FALSE,  TRUE},
      {true,   true,  false, FALSE,  TRUE},
      {true,   false, true,  TRUE,   FALSE},
      {true,   false, false, FALSE,  FALSE},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Lets go of the buttons held by the row before.
    platform::InputReset();
    platform::InputSwapButtons(c.swapped);
    platform::InputSetKey(VK_LBUTTON, c.left);
    platform::InputSetKey(VK_RBUTTON, c.right);
    EXPECT_EQ(Ops()->IsPrimaryButtonDown(svc_), c.primary) << c.swapped << c.left << c.right;
    EXPECT_EQ(Ops()->IsSecondaryButtonDown(svc_), c.secondary) << c.swapped << c.left << c.right;
    EXPECT_EQ(Ops()->IsMouseButtonDown(svc_), c.secondary) << c.swapped << c.left << c.right;
  }
}

TEST_F(OsSupSvcTest, CursorPositionInScreenCoordinates) {
  // A negative x is a valid screen position, left of the primary screen's origin, and must keep
  // its sign.
  platform::InputMoveCursor(-12, 345);
  INT32 point[2] = {0, 0};
  Ops()->GetCursorPosition(svc_, point);
  EXPECT_EQ(point[0], -12);
  EXPECT_EQ(point[1], 345);
}

// Against the system's defaults: 4 x 4 pixels, 500 ms.
TEST_F(OsSupSvcTest, DoubleClickWithinTheSystemsWidthHeightAndTime) {
  // Times are in seconds, while the system's limit is in milliseconds, so 0.501 is just too late.
  // The distance counts to either side and includes the limit: {14, 6} is 4 away on both axes and
  // passes, 5 on one axis fails. In the last row INT32_MIN - INT32_MAX would wrap to 1 in 32 bits
  // and look close, so the difference must not be taken that way.
  struct Case {
    REAL t, t0;
    INT32 p[2], p0[2];
    BOOL is;
  };
  // clang-format off
  const Case cases[] = {
      // t     t0    point          previous        double
      {0.2f,   0.0f, {12, 10},       {10, 10},       TRUE},
      {10.0f,  0.0f, {10, 10},       {10, 10},       FALSE},
      {3.5f,   3.0f, {14, 6},        {10, 10},       TRUE},
      {0.501f, 0.0f, {10, 10},       {10, 10},       FALSE},
      {0.5f,   0.0f, {15, 10},       {10, 10},       FALSE},
      {0.5f,   0.0f, {10, 5},        {10, 10},       FALSE},
      {0.1f,   0.0f, {INT32_MIN, 0}, {INT32_MAX, 0}, FALSE},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(Ops()->IsDoubleClick(svc_, c.t, c.t0, c.p, c.p0), c.is)
        << c.t << " " << c.p[0] << "," << c.p[1];

  // Changed after the service was created, so the limits have to be read at the call. Distances of
  // 8 and 8 pixels and 900 ms fit the new limits and would fail the defaults.
  platform::InputSetDoubleClick(10, 10, 1000);
  const INT32 p[2] = {18, 2}, p0[2] = {10, 10};
  EXPECT_TRUE(Ops()->IsDoubleClick(svc_, 0.9f, 0.0f, p, p0));
}

// Cursor 2003 is no resource of the program: it shows none.
TEST_F(OsSupSvcTest, CursorShapes) {
  // Where system is set, id names one of the system's cursors, otherwise a cursor resource of the
  // program. Shape 10 is the row that shows none. The 2003 further down is passed as a shape, and
  // like the other numbers without a cursor of their own it falls back to the arrow.
  struct Case {
    INT32 shape;
    bool shown, system;
    UINT32 id;
  };
  // clang-format off
  const Case cases[] = {
      // shape shown system id
      {2,    true,  true,  IDC_CROSS_ID},
      {3,    true,  true,  IDC_IBEAM_ID},
      {4,    true,  true,  IDC_WAIT_ID},
      {5,    true,  false, 147},
      {6,    true,  false, 148},
      {7,    true,  false, 442},
      {8,    true,  true,  IDC_SIZENS_ID},
      {9,    true,  true,  IDC_SIZEWE_ID},
      {10,   false, false, 0},
      {11,   true,  false, 339},
      {12,   true,  false, 340},
      {13,   true,  false, 441},
      {14,   true,  false, 600},
      {0,    true,  true,  IDC_ARROW_ID},
      {1,    true,  true,  IDC_ARROW_ID},
      {15,   true,  true,  IDC_ARROW_ID},
      {2003, true,  true,  IDC_ARROW_ID},
      {-1,   true,  true,  IDC_ARROW_ID},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The flag stays set from the row before, so it is cleared to show that this row's call sets
    // it.
    Ops()->ClearCursorSet(svc_);
    EXPECT_FALSE(Ops()->WasCursorSet(svc_));
    Ops()->SetCursorShape(svc_, c.shape);
    EXPECT_TRUE(Ops()->WasCursorSet(svc_)) << c.shape;
    // The number asked for is recorded as given, even when the arrow stands in for it, as with -1.
    EXPECT_EQ(svc_->cursorShape, c.shape);
    platform::CursorShown shown = platform::ShownCursor();
    EXPECT_EQ(shown.cursor != 0, c.shown) << c.shape;
    EXPECT_EQ(shown.system, c.system) << c.shape;
    EXPECT_EQ(shown.id, c.id) << c.shape;
  }
}

TEST_F(OsSupSvcTest, ALockedCursorKeepsItsShape) {
  Ops()->SetCursorShape(svc_, 4);
  svc_->cursorLock = 1;
  Ops()->ClearCursorSet(svc_);
  Ops()->SetCursorShape(svc_, 2);
  EXPECT_EQ(svc_->cursorShape, 4);
  // The refused request still counts as one: the shape stays 4, but the flag cleared above is set
  // again.
  EXPECT_TRUE(Ops()->WasCursorSet(svc_));
  EXPECT_EQ(platform::ShownCursor().id, IDC_WAIT_ID);
  // Takes the wait cursor off the simulated screen, so that finding it afterwards proves the
  // locked call showed it anew.
  platform::CursorReset();
  Ops()->SetDragCursor(svc_, TRUE, nullptr);
  EXPECT_EQ(platform::ShownCursor().id, IDC_WAIT_ID) << "shown again at once";

  svc_->cursorLock = 0;
  Ops()->SetCursorShape(svc_, 2);
  EXPECT_EQ(svc_->cursorShape, 2);
  EXPECT_EQ(platform::ShownCursor().id, IDC_CROSS_ID);
}

TEST_F(OsSupSvcTest, DragCursors) {
  struct Case {
    BOOL copy;
    // For a copy the two words are compared: equal ones, {7, 7}, give shape 6 and different ones,
    // {7, 8}, give shape 7. The row without copy gives shape 5.
    UINT32 pair[2];
    INT32 shape;
    UINT32 cursor;
  };
  const Case cases[] = {{FALSE, {1, 1}, 5, 147}, {TRUE, {7, 7}, 6, 148}, {TRUE, {7, 8}, 7, 442}};
  for (const Case& c : cases) {
    Ops()->SetDragCursor(svc_, c.copy, c.pair);
    EXPECT_EQ(svc_->cursorShape, c.shape);
    EXPECT_EQ(platform::ShownCursor().id, c.cursor);
  }
  Ops()->SetDragCursor(svc_, TRUE, nullptr);  // a copy without its pair
  EXPECT_EQ(svc_->cursorShape, 7);
}

TEST_F(OsSupSvcTest, LoadStringAlwaysEndsWithinItsLength) {
  struct Case {
    UINT32 id;
    INT32 length;
    INT32 loaded;
    const CHAR* text;
  };
  // The length counts the terminating zero, while the result does not: with 4 bytes, "first" is
  // cut to "fir" and 3 is returned, and 6 is the smallest length that holds it whole. With 1 there
  // is room for the zero alone. An id without a string, 38, gives 0 and an empty text.
  const Case cases[] = {
      {37, 4, 3, "fir"}, {37, 6, 5, "first"}, {37, 64, 5, "first"}, {37, 1, 0, ""}, {38, 64, 0, ""}};
  for (const Case& c : cases) {
    CHAR buffer[64];
    // Filled with 'x' so that a missing terminating zero shows up in the comparison.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(Ops()->LoadString(svc_, c.id, buffer, c.length), c.loaded) << c.id << "/" << c.length;
    EXPECT_STREQ(buffer, c.text);
  }
  CHAR untouched = 'x';
  // A length of 0 leaves no room even for the terminating zero, so nothing may be written.
  EXPECT_EQ(Ops()->LoadString(svc_, 37, &untouched, 0), 0);
  EXPECT_EQ(untouched, 'x');
}

TEST_F(OsSupSvcTest, BitmapSizes) {
  // Counted before the first call, so the check at the end covers the bitmap that is found as well
  // as the two that are missing.
  const UINT32 live = platform::GdiLiveObjects();
  INT32 rect[4] = {9, 9, 9, 9};
  Ops()->GetBitmapSize(svc_, 5, rect);
  EXPECT_EQ(rect[0], 0);
  EXPECT_EQ(rect[1], 0);
  EXPECT_EQ(rect[2], 3);
  EXPECT_EQ(rect[3], 2);
  // 70000 does not fit the 16 bits of a resource number; cut down it would be 4464. It must answer
  // like a missing bitmap, with all four values overwritten by 0.
  for (UINT32 missing : {6u, 70000u}) {
    std::fill(std::begin(rect), std::end(rect), 9);
    Ops()->GetBitmapSize(svc_, missing, rect);
    for (INT32 v : rect) EXPECT_EQ(v, 0) << missing;
  }
  EXPECT_EQ(platform::GdiLiveObjects(), live) << "the bitmap is freed";
}

TEST_F(OsSupSvcTest, DefaultSoundPlaysSynchronously) {
  Ops()->PlayDefaultSound(svc_);
  auto played = platform::SoundsPlayed();
  // Fatal, because the lines below read the first entry. Exactly one sound can be expected since
  // SetUp emptied the log.
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].name, "");
  EXPECT_EQ(played[0].flags, SND_SYNC);
}

}  // namespace

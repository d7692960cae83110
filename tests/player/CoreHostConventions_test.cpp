// The host conventions as binding layouts: every parameter block's size and
// the offsets hosts write, the records of the player instance, and the slot
// order of both method tables (the core instance's 30, the player
// instance's 29), each as one table.
#include <gtest/gtest.h>

#include <cstddef>

#include "player/CoreInstance.h"
#include "player/PlayerInstance.h"
#include "player/PlayerStreams.h"
#include "shell/HostInterfaces.h"
#include "shell/ShellSite.h"
#include "shell/ShellStream.h"

// Derived tables and records place their members by the base's layout.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

// Pins binary layout by comparing sizeof, offsetof and slot numbers with literals, so any change
// to a shared declaration fails as one named row. The literals are the contract and are not
// computed from the types, so a failing row means the declaration moved. Some totals are also what
// a caller writes into a block's size word, such as 80 for a start block, 48 for stream data and
// 36 for a placement. Rows written as 36 * 8 count method slots of eight bytes, 288 bytes in that
// case.
TEST(CoreHostConventionsTest, BlocksAndRecordsKeepTheirSizes) {
  const struct {
    const char* name;
    size_t size;
    size_t expected;
  } kCases[] = {
      {"CoreStartBlock", sizeof(CoreStartBlock), 80},
      {"StreamDataBlock", sizeof(StreamDataBlock), 48},
      {"WindowMessageBlock", sizeof(WindowMessageBlock), 28},
      {"WindowPlaceBlock", sizeof(WindowPlaceBlock), 36},
      {"FrameLockBlock", sizeof(FrameLockBlock), 28},
      {"PaintBlock", sizeof(PaintBlock), 28},
      {"LoadStateBlock", sizeof(LoadStateBlock), 12},
      {"StreamSeekBlock", sizeof(StreamSeekBlock), 12},
      {"ProfileSettings", sizeof(ProfileSettings), 20},
      {"BandwidthThrottle", sizeof(BandwidthThrottle), 20},
      {"StartRecord", sizeof(StartRecord), 44},
      {"PendingLoad", sizeof(PendingLoad), 12},
      {"StartRequest", sizeof(StartRequest), 24},
      {"CoreInstance", sizeof(CoreInstance), 16},
      {"PlayerInstance", sizeof(PlayerInstance), 124},
      {"IShellSiteMethods", sizeof(IShellSiteMethods), 36 * 8},
      {"IShellStreamMethods", sizeof(IShellStreamMethods), 7 * 8},
  };
  // EXPECT rather than ASSERT lets the loop run on, so one change shows each row it disturbs. The
  // name is printed because two bare numbers would not tell which type failed.
  for (const auto& c : kCases) EXPECT_EQ(c.size, c.expected) << c.name;
}

// Catches what the size table cannot: two members of equal width that trade places leave sizeof
// unchanged but move an offset. The last words also tie in with the sizes, for instance
// contentLength at 76 plus four bytes ends the 80-byte start block, and the stream total at 44
// ends the 48-byte one. contentData at 72 with contentLength at 76 shows that a pointer held in a
// block takes four bytes, unlike a method slot, which takes eight.
TEST(CoreHostConventionsTest, StartAndStreamBlocksPlaceEveryWord) {
  const struct {
    const char* name;
    size_t offset;
    size_t expected;
  } kCases[] = {
      {"start palette", offsetof(CoreStartBlock, palette), 8},
      {"start window", offsetof(CoreStartBlock, window), 12},
      {"start dc", offsetof(CoreStartBlock, dc), 16},
      {"start site", offsetof(CoreStartBlock, site), 20},
      {"start left", offsetof(CoreStartBlock, left), 24},
      {"start bottom", offsetof(CoreStartBlock, bottom), 36},
      {"start background", offsetof(CoreStartBlock, background), 40},
      {"start page URL", offsetof(CoreStartBlock, pageUrl), 44},
      {"start content file", offsetof(CoreStartBlock, contentFile), 48},
      {"start content URL", offsetof(CoreStartBlock, contentUrl), 56},
      {"start command", offsetof(CoreStartBlock, command), 60},
      {"start hardware", offsetof(CoreStartBlock, hardware), 64},
      {"start content data", offsetof(CoreStartBlock, contentData), 72},
      {"start content length", offsetof(CoreStartBlock, contentLength), 76},
      {"stream reader", offsetof(StreamDataBlock, reader), 8},
      {"stream first", offsetof(StreamDataBlock, first), 20},
      {"stream failed", offsetof(StreamDataBlock, failed), 28},
      {"stream buffer time", offsetof(StreamDataBlock, bufferTime), 32},
      {"stream finished", offsetof(StreamDataBlock, finished), 40},
      {"stream total", offsetof(StreamDataBlock, totalLength), 44},
      {"message result", offsetof(WindowMessageBlock, result), 24},
      {"paint window", offsetof(PaintBlock, window), 24},
      {"lock pixels", offsetof(FrameLockBlock, pixels), 20},
      {"lock port", offsetof(FrameLockBlock, port), 24},
      {"player site", offsetof(PlayerInstance, site), 72},
      {"player core object", offsetof(PlayerInstance, coreObject), 88},
      {"player debug control", offsetof(PlayerInstance, debugControl), 108},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.offset, c.expected) << c.name;
}

// Turns a member's byte offset into its index in a method table, so offset 120 is slot 15. This
// holds for tables made of eight-byte function pointers. The division drops a remainder, so an
// offset of 124 would give 15 as well.
#define SLOT(T, member) (offsetof(T, member) / 8)

// The position of a name in the array is the slot it must have, so the order of these lines is
// itself the expectation. A caller that knows the table by position would reach the wrong method
// if two declarations changed places; here both entries would fail.
TEST(CoreHostConventionsTest, CoreInstanceTableInSlotOrder) {
  const size_t kSlots[] = {
      SLOT(CoreInstanceMethods, QueryInterface),
      SLOT(CoreInstanceMethods, AddRef),
      SLOT(CoreInstanceMethods, Release),
      SLOT(CoreInstanceMethods, GetVersion),
      SLOT(CoreInstanceMethods, Start),
      SLOT(CoreInstanceMethods, Stop),
      SLOT(CoreInstanceMethods, Idle),
      SLOT(CoreInstanceMethods, WindowMessage),
      SLOT(CoreInstanceMethods, Paint),
      SLOT(CoreInstanceMethods, Do),
      SLOT(CoreInstanceMethods, GetLoadState),
      SLOT(CoreInstanceMethods, StreamData),
      SLOT(CoreInstanceMethods, ReleaseStream),
      SLOT(CoreInstanceMethods, NoOp),
      SLOT(CoreInstanceMethods, SetDisplayBounds),
      SLOT(CoreInstanceMethods, SetBounds),
      SLOT(CoreInstanceMethods, SetRect),
      SLOT(CoreInstanceMethods, SetWindow),
      SLOT(CoreInstanceMethods, LockFrame),
      SLOT(CoreInstanceMethods, UnlockFrame),
      SLOT(CoreInstanceMethods, GetDebugControl),
      SLOT(CoreInstanceMethods, SetDebugControl),
      SLOT(CoreInstanceMethods, GetSingleStep),
      SLOT(CoreInstanceMethods, SetSingleStep),
      SLOT(CoreInstanceMethods, SetSite),
      SLOT(CoreInstanceMethods, InputEvent),
      SLOT(CoreInstanceMethods, MenuCommand),
      SLOT(CoreInstanceMethods, PauseSound),
      SLOT(CoreInstanceMethods, ResumeSound),
      SLOT(CoreInstanceMethods, SeekStream),
  };
  // Counts the names listed here, not the members of the struct. A method appended to the struct
  // needs its own line above, and then both this 30 and the bound of the null check below must
  // grow.
  ASSERT_EQ(std::size(kSlots), 30u);
  for (size_t i = 0; i < std::size(kSlots); ++i) EXPECT_EQ(kSlots[i], i);
  // The table the library hands out is this one, every slot filled.
  const CoreInstanceMethods* m = CoreInstance::Methods();
  // Views the table as a plain array of pointers so that slots can be walked by number without
  // naming each method. It relies on function and data pointers having the same size, the same
  // eight bytes that SLOT divides by.
  const void* const* slots = reinterpret_cast<const void* const*>(m);
  // The printed index leads back to the list above: a failure that prints 18 means LockFrame has
  // no function.
  for (size_t i = 0; i < 30; ++i) EXPECT_NE(slots[i], nullptr) << i;
}

// The same check for the player's table, whose first four slots match those of the core's table.
// Unused1 and Unused2 hold slots 5 and 6 and must stay: without them GetAppType would slide from 7
// to 5, and each method after it would move by two.
TEST(CoreHostConventionsTest, PlayerInstanceTableInSlotOrder) {
  const size_t kSlots[] = {
      SLOT(PlayerInstanceMethods, QueryInterface),
      SLOT(PlayerInstanceMethods, AddRef),
      SLOT(PlayerInstanceMethods, Release),
      SLOT(PlayerInstanceMethods, GetVersion),
      SLOT(PlayerInstanceMethods, GetAppVersion),
      SLOT(PlayerInstanceMethods, Unused1),
      SLOT(PlayerInstanceMethods, Unused2),
      SLOT(PlayerInstanceMethods, GetAppType),
      SLOT(PlayerInstanceMethods, GetPool),
      SLOT(PlayerInstanceMethods, AttachView),
      SLOT(PlayerInstanceMethods, Refresh),
      SLOT(PlayerInstanceMethods, Stop),
      SLOT(PlayerInstanceMethods, Start),
      SLOT(PlayerInstanceMethods, CloseContent),
      SLOT(PlayerInstanceMethods, OpenPackage),
      SLOT(PlayerInstanceMethods, ReleasePackageFile),
      SLOT(PlayerInstanceMethods, HandleInput),
      SLOT(PlayerInstanceMethods, SetEventHook),
      SLOT(PlayerInstanceMethods, Do),
      SLOT(PlayerInstanceMethods, OpenUrl),
      SLOT(PlayerInstanceMethods, ShowSettings),
      SLOT(PlayerInstanceMethods, ShowAbout),
      SLOT(PlayerInstanceMethods, ShowCredits),
      SLOT(PlayerInstanceMethods, SetSite),
      SLOT(PlayerInstanceMethods, ReadCoreProfile),
      SLOT(PlayerInstanceMethods, WriteCoreProfile),
      SLOT(PlayerInstanceMethods, MenuCommand),
      SLOT(PlayerInstanceMethods, CloseDialogs),
      SLOT(PlayerInstanceMethods, PostUrl),
  };
  ASSERT_EQ(std::size(kSlots), 29u);
  for (size_t i = 0; i < std::size(kSlots); ++i) EXPECT_EQ(kSlots[i], i);
  const void* const* slots = reinterpret_cast<const void* const*>(PlayerInstance::Methods());
  // The two unused slots are covered as well, so they need a real function behind them and cannot
  // be left null.
  for (size_t i = 0; i < 29; ++i) EXPECT_NE(slots[i], nullptr) << i;
}

// Checks chosen slots instead of whole tables, so each row carries its expected number. A method
// inserted ahead of a listed one raises that slot by one and fails the row. PostUrl at 35 is the
// last of the 36 slots that the size table gives the site interface, which fixes the end of that
// table too.
TEST(CoreHostConventionsTest, SiteInterfacesInSlotOrder) {
  const struct {
    const char* name;
    size_t slot;
    size_t expected;
  } kCases[] = {
      {"SaveShellProfile", SLOT(IShellSiteMethods, SaveShellProfile), 9},
      {"GetSharedFolder", SLOT(IShellSiteMethods, GetSharedFolder), 12},
      {"GetSiteVersion", SLOT(IShellSiteMethods, GetSiteVersion), 14},
      {"RequestUrl", SLOT(IShellSiteMethods, RequestUrl), 15},
      {"FireEvent", SLOT(IShellSiteMethods, FireEvent), 16},
      {"GetSiteKind", SLOT(IShellSiteMethods, GetSiteKind), 23},
      {"GetUserFolder", SLOT(IShellSiteMethods, GetUserFolder), 29},
      {"Destroy", SLOT(IShellSiteMethods, Destroy), 31},
      {"PostUrl", SLOT(IShellSiteMethods, PostUrl), 35},
      {"stream Copy", SLOT(IShellStreamMethods, Copy), 4},
      {"stream Abort", SLOT(IShellStreamMethods, Abort), 5},
      {"sink Report", SLOT(IHostErrorSinkMethods, Report), 4},
      {"menu BeginMenu", SLOT(IHostMenuMethods, BeginMenu), 4},
      {"menu AddItem", SLOT(IHostMenuMethods, AddItem), 5},
      {"menu ShowMenu", SLOT(IHostMenuMethods, ShowMenu), 7},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.slot, c.expected) << c.name;
}

}  // namespace

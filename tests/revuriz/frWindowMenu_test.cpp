// Context menus: every item greyed and unchecked, then offered to the
// target as an enable query (nested sub-menus too); the choice the driver
// answers reaches the target as frMENU; an error raised by a query leaves
// no popup behind and goes on to the caller.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/kernel/exSys.h"
#include "framework/frMenuItem.h"
#include "platform/win/Menus.h"
#include "platform/win/PopupMenus.h"
#include "tests/revuriz/WindowOpsFixture.h"

namespace {

// Sub-menu 0 of menu 9401 (tests/revuriz/frWindowOps_test.krc): 41001,
// a sub-menu with 41002 and 41003, a separator, 41004.
constexpr INT32 kContextMenu = 9401;

// A target that enables the commands it is given, checks one, records the
// state each item had when it was asked, and the commands it gets; it can
// raise an error from the query of one command.
struct MenuTarget : frWindow {
  explicit MenuTarget(frLink* parent) : frWindow(parent, frRect{0, 0, 50, 50}, 0) {}
  INT32 HandleEvent(frEvent* event) override {
    if (event->type == frMENUINIT) {
      auto* item = FromLowWord<frMenuItem>(event->value);
      stateWhenAsked[item->id] =
          GetMenuState(item->menu, static_cast<UINT32>(item->position - 1), MF_BYPOSITION);
      menus.insert(item->menu);
      if (item->id == failOn) exTHROW(exErrSyntax);
      if (enabled.count(item->id)) item->Enable(TRUE);
      if (item->id == checked) item->Check(TRUE);
      return 1;
    }
    if (event->type == frMENU) {
      commands.push_back(static_cast<INT32>(event->value));
      return 1;
    }
    return frWindow::HandleEvent(event);
  }
  std::set<INT32> enabled;
  INT32 checked = 0;
  INT32 failOn = 0;
  std::map<INT32, UINT32> stateWhenAsked;
  std::set<HMENU> menus;
  std::vector<INT32> commands;
};

class frWindowMenuTest : public WindowOpsFixture {
 protected:
  void SetUp() override {
    WindowOpsFixture::SetUp();
    target = new MenuTarget(dock);
  }
  // TrackContextMenu under a frame: the code it raised, or 0.
  INT32 Track(frPoint at) {
    INT32 code = 0;
    exTRY {
      dock->TrackContextMenu(target, at, kContextMenu, 0);
      exPopTry(FALSE);
    }
    exCATCH {
      code = exGetErrorCode();
      exPopTry(FALSE);
    }
    exEND
    return code;
  }
  MenuTarget* target = nullptr;
};

TEST_F(frWindowMenuTest, EveryItemIsGreyedAndUncheckedThenAskedAndTheChoiceArrives) {
  target->enabled = {41001, 41003};
  target->checked = 41001;
  // Greyed and unchecked before the first query; a later track finds the
  // state the last one left and greys it again.
  for (INT32 round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    target->stateWhenAsked.clear();
    target->menus.clear();
    platform::QueuePopupMenuAnswer(41003);
    const UINT32 tracks = platform::PopupMenuTracks();
    EXPECT_EQ(Track(frPoint{5, 6}), exErrNone);
    EXPECT_EQ(platform::PopupMenuTracks(), tracks + 1);
    ASSERT_EQ(target->stateWhenAsked.size(), 4u);
    for (const auto& [id, state] : target->stateWhenAsked) {
      EXPECT_NE(state & MF_GRAYED, 0u) << id;
      EXPECT_EQ(state & MF_CHECKED, 0u) << id;
    }
    EXPECT_EQ(target->menus.size(), 2u);  // the popup and its sub-menu
    ASSERT_FALSE(target->commands.empty());
    EXPECT_EQ(target->commands.back(), 41003);
  }
  const platform::PopupMenuShown shown = platform::LastPopupMenu();
  EXPECT_EQ(shown.items.size(), 4u);
}

TEST_F(frWindowMenuTest, AChoiceTheTargetDidNotEnableOrNoChoiceSendsNothing) {
  target->enabled = {41001};
  platform::QueuePopupMenuAnswer(41004);
  EXPECT_EQ(Track(frPoint{5, 6}), exErrNone);
  platform::QueuePopupMenuAnswer(0);
  EXPECT_EQ(Track(frPoint{5, 6}), exErrNone);
  EXPECT_TRUE(target->commands.empty());
}

TEST_F(frWindowMenuTest, AnErrorInAQueryLeavesNoPopupAndGoesOutward) {
  target->enabled = {41001, 41002, 41003, 41004};
  target->failOn = 41002;
  platform::QueuePopupMenuAnswer(41001);
  const UINT32 tracks = platform::PopupMenuTracks();
  EXPECT_EQ(Track(frPoint{5, 6}), exErrSyntax);
  EXPECT_EQ(platform::PopupMenuTracks(), tracks);
  EXPECT_TRUE(target->commands.empty());
  // Both menus it was building are gone.
  for (HMENU m : target->menus) EXPECT_FALSE(IsMenu(m));
  // The queued answer is still there for the next track that shows.
  target->failOn = 0;
  EXPECT_EQ(Track(frPoint{5, 6}), exErrNone);
  ASSERT_EQ(target->commands.size(), 1u);
  EXPECT_EQ(target->commands[0], 41001);
}

TEST_F(frWindowMenuTest, AMissingMenuShowsNothing) {
  const UINT32 tracks = platform::PopupMenuTracks();
  INT32 code = 0;
  exTRY {
    dock->TrackContextMenu(target, frPoint{0, 0}, 9499, 0);
    dock->TrackContextMenu(target, frPoint{0, 0}, kContextMenu, 7);
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  EXPECT_EQ(code, exErrNone);
  EXPECT_EQ(platform::PopupMenuTracks(), tracks);
  EXPECT_TRUE(target->stateWhenAsked.empty());
}

}  // namespace

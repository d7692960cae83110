// The radio group: the group's value sets and clears its member buttons,
// and a click on a member chooses it and reaches the group's owner.
#include "framework/frRadioGroup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/frPushButton.h"
#include "tests/revuriz/PanelInput.h"

namespace {

void* ValueOf(intptr_t v) { return reinterpret_cast<void*>(v); }

class frRadioGroupTest : public PanelInputFixture {
 protected:
  // A group at (10, 10) of 100 x 30 with three latch buttons, values 10, 20
  // and 30, at group points (5 + 30 i, 5).
  void SetUp() override {
    PanelInputFixture::SetUp();
    group = new frRadioGroup(panel, frRect{10, 10, 110, 40});
    for (INT32 i = 0; i < 3; ++i) {
      const frRect r{5 + 30 * i, 5, 21 + 30 * i, 21};
      members[i] = new frPushButton(group, r, kNormalBitmap, kPressedBitmap, kPushLatch);
      members[i]->SetChild(ValueOf(10 * (i + 1)));
    }
  }
  std::vector<INT32> Values() {
    std::vector<INT32> out;
    for (frPushButton* b : members) out.push_back(b->GetValue());
    return out;
  }
  // The panel point on member i.
  static INT32 MemberX(INT32 i) { return 10 + 5 + 30 * i + 8; }
  static constexpr INT32 kMemberY = 10 + 5 + 8;

  frRadioGroup* group = nullptr;
  frPushButton* members[3] = {};
};

TEST_F(frRadioGroupTest, IsMadeDisabledWithNoChosenButton) {
  EXPECT_FALSE(group->IsEnabled());
  EXPECT_EQ(group->chosen, nullptr);
  EXPECT_TRUE(group->IsKindOf(kTagRadioGroup));
  EXPECT_TRUE(group->IsKindOf(kTagWidg));
}

TEST_F(frRadioGroupTest, TheGroupValueSetsItsMembers) {
  struct Case {
    intptr_t value;
    std::vector<INT32> values;
    INT32 chosen;  // member index, -1 for none
  };
  const Case cases[] = {
      {20, {0, 1, 0}, 1},
      {30, {0, 0, 1}, 2},
      {99, {0, 0, 0}, -1},  // no member has it: all cleared, the value kept
      {10, {1, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    group->SetChild(ValueOf(c.value));
    EXPECT_EQ(Values(), c.values);
    EXPECT_EQ(group->GetChild(), ValueOf(c.value));
    EXPECT_EQ(group->chosen, c.chosen < 0 ? nullptr : members[c.chosen]);
  }
}

TEST_F(frRadioGroupTest, SelectButtonChoosesOneAndNoneKeepsTheValue) {
  group->SelectButton(members[2]);
  EXPECT_EQ(Values(), (std::vector<INT32>{0, 0, 1}));
  EXPECT_EQ(group->GetChild(), ValueOf(30));
  group->SelectButton(nullptr);
  EXPECT_EQ(Values(), (std::vector<INT32>{0, 0, 0}));
  EXPECT_EQ(group->chosen, nullptr);
  EXPECT_EQ(group->GetChild(), ValueOf(30));
}

TEST_F(frRadioGroupTest, AClickOnAMemberChoosesItAndTellsTheOwner) {
  group->SetChild(ValueOf(10));
  panel->events.clear();
  Click(MemberX(1), kMemberY);
  EXPECT_EQ(Values(), (std::vector<INT32>{0, 1, 0}));
  EXPECT_EQ(group->chosen, members[1]);
  EXPECT_EQ(group->GetChild(), ValueOf(20));
  // The member's notice went on through the group to its owner.
  EXPECT_EQ(panel->Notices(), std::vector<UINT32>{LowWord(members[1])});

  Click(MemberX(2), kMemberY);
  EXPECT_EQ(Values(), (std::vector<INT32>{0, 0, 1}));
  EXPECT_EQ(group->GetChild(), ValueOf(30));
  EXPECT_EQ(panel->Notices().size(), 2u);
}

}  // namespace

// MDI children: the tile and cascade placing rules as tables.
#include "platform/win/Mdi.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const std::vector<RECT>& rects) {
  std::string s;
  for (const RECT& r : rects) {
    s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
  }
  return s;
}

TEST(MdiPlacementTest, TileTable) {
  const RECT area{0, 0, 300, 200};
  struct Case {
    int32_t count;
    RECT area;
    uint32_t flags;
    std::vector<RECT> rects;  // top window first
  };
  const Case cases[] = {
      {0, area, MDITILE_VERTICAL, {}},
      {1, area, MDITILE_VERTICAL, {{0, 0, 300, 200}}},
      {2, area, MDITILE_VERTICAL, {{0, 0, 150, 200}, {150, 0, 300, 200}}},
      {2, area, MDITILE_HORIZONTAL, {{0, 0, 300, 100}, {0, 100, 300, 200}}},
      // Three: one column of one, the last column of two.
      {3, area, MDITILE_VERTICAL, {{0, 0, 150, 200}, {150, 0, 300, 100}, {150, 100, 300, 200}}},
      {3, area, MDITILE_HORIZONTAL, {{0, 0, 300, 100}, {0, 100, 150, 200}, {150, 100, 300, 200}}},
      {4,
       area,
       MDITILE_VERTICAL,
       {{0, 0, 150, 100}, {0, 100, 150, 200}, {150, 0, 300, 100}, {150, 100, 300, 200}}},
      {5,
       area,
       MDITILE_VERTICAL | MDITILE_SKIPDISABLED,
       {{0, 0, 100, 200},
        {100, 0, 200, 100},
        {100, 100, 200, 200},
        {200, 0, 300, 100},
        {200, 100, 300, 200}}},
      // Odd sizes: the parts add up to the whole, the area's corner is kept.
      {2, {10, 20, 111, 121}, MDITILE_VERTICAL, {{10, 20, 60, 121}, {60, 20, 111, 121}}},
      {3, {0, 0, 100, 100}, MDITILE_HORIZONTAL, {{0, 0, 100, 50}, {0, 50, 50, 100}, {50, 50, 100, 100}}},
  };
  for (const Case& c : cases) {
    const std::vector<RECT> got = platform::MdiTileRects(c.count, c.area, c.flags);
    EXPECT_EQ(Show(got), Show(c.rects)) << c.count << " windows, flags " << c.flags;
  }
  // Nine and ten: three and four columns, every window inside the area.
  EXPECT_EQ(platform::MdiTileRects(9, area, 0).size(), 9u);
  const std::vector<RECT> ten = platform::MdiTileRects(10, area, 0);
  ASSERT_EQ(ten.size(), 10u);
  EXPECT_TRUE(ten[0] == (RECT{0, 0, 75, 100}));
  EXPECT_TRUE(ten[9] == (RECT{225, 133, 300, 200}));
}

TEST(MdiPlacementTest, CascadeTable) {
  const RECT area{0, 0, 300, 200};
  struct Case {
    int32_t count;
    int32_t step;
    std::vector<RECT> rects;  // top window first
  };
  const Case cases[] = {
      {0, 20, {}},
      {1, 20, {{0, 0, 300, 200}}},
      // The top window stands farthest in; the last place ends at the corner.
      {3, 20, {{40, 40, 300, 200}, {20, 20, 280, 180}, {0, 0, 260, 160}}},
      // Six places fit (1 + 200 / 40): the seventh and eighth start again.
      {8,
       20,
       {{20, 20, 220, 120},
        {0, 0, 200, 100},
        {100, 100, 300, 200},
        {80, 80, 280, 180},
        {60, 60, 260, 160},
        {40, 40, 240, 140},
        {20, 20, 220, 120},
        {0, 0, 200, 100}}},
      // A step of 0 is taken as 1.
      {2, 0, {{1, 1, 300, 200}, {0, 0, 299, 199}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Show(platform::MdiCascadeRects(c.count, area, c.step)), Show(c.rects)) << c.count;
  }
  // Away from the origin.
  EXPECT_EQ(Show(platform::MdiCascadeRects(2, {5, 7, 105, 57}, 10)), "(15,17,105,57)(5,7,95,47)");
}

}  // namespace

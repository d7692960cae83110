// Dropped files: the drop block's bytes, its queries (count, lengths,
// names cut to the buffer) and the point.
#include "platform/win/FileDrops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(FileDropsTest, BlockHoldsTheHeaderThenTheNamesInOrder) {
  const HDROP drop = platform::MakeDropBlock({"C:\\a.bld", "", "Z:\\home\\u\\b c.mdl"}, {7, -3}, true);
  ASSERT_NE(drop, 0u);
  const auto* bytes = static_cast<const uint8_t*>(GlobalLock(drop));
  // pFiles 20, pt (7, -3), fNC 1, fWide 0, little-endian words.
  const uint8_t head[20] = {20, 0, 0, 0, 7, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, head, sizeof head), 0);
  // The empty name is left out: it would end the list.
  const char names[] = "C:\\a.bld\0Z:\\home\\u\\b c.mdl\0";
  ASSERT_EQ(GlobalSize(drop), 20 + sizeof names);
  EXPECT_EQ(std::memcmp(bytes + 20, names, sizeof names), 0);
  GlobalUnlock(drop);
  DragFinish(drop);
}

TEST(FileDropsTest, QueriesAnswerCountLengthsAndCutNames) {
  const HDROP drop = platform::MakeDropBlock({"first", "second.bld", "x"}, {12, 34}, false);
  ASSERT_NE(drop, 0u);
  EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 3u);
  struct Case {
    uint32_t index;
    uint32_t size;  // 0: no buffer
    uint32_t answer;
    const char* text;  // what the buffer holds after, or null when untouched
  };
  const Case cases[] = {
      {0, 0, 5, nullptr},         // length without the NUL
      {1, 0, 10, nullptr},        //
      {1, 64, 10, "second.bld"},  // whole
      {1, 11, 10, "second.bld"},  // exactly room for the NUL
      {1, 10, 9, "second.bl"},    // cut one short, still ended
      {1, 1, 0, ""},              // room for the NUL only
      {2, 2, 1, "x"},             //
      {3, 64, 0, nullptr},        // past the last name
      {0xFFFFFFFEu, 64, 0, nullptr},
  };
  for (const Case& c : cases) {
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    const uint32_t answer = DragQueryFileA(drop, c.index, c.size ? buffer : nullptr, c.size);
    EXPECT_EQ(answer, c.answer) << c.index << " " << c.size;
    if (c.text) {
      EXPECT_STREQ(buffer, c.text) << c.index << " " << c.size;
      if (c.size < sizeof buffer) {
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer";
      }
    } else if (c.size) {
      EXPECT_EQ(buffer[0], '#');
    }
  }
  char one = '#';
  EXPECT_EQ(DragQueryFileA(drop, 0, &one, 0), 0u);  // a buffer of no bytes stays untouched
  EXPECT_EQ(one, '#');
  POINT at{0, 0};
  EXPECT_EQ(DragQueryPoint(drop, &at), 1);
  EXPECT_EQ(at.x, 12);
  EXPECT_EQ(at.y, 34);
  DragFinish(drop);
  // A freed or foreign handle answers nothing.
  EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 0u);
  EXPECT_EQ(DragQueryPoint(drop, &at), 0);
}

TEST(FileDropsTest, QueriesStayInsideABlockTheyDidNotBuild) {
  // A name without its NUL at the end of the block, and a bad offset.
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 24);
  auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
  DROPFILES head{20, {1, 2}, 0, 0};
  std::memcpy(bytes, &head, sizeof head);
  std::memcpy(bytes + 20, "abcd", 4);
  GlobalUnlock(block);
  EXPECT_EQ(DragQueryFileA(block, 0xFFFFFFFFu, nullptr, 0), 1u);
  EXPECT_EQ(DragQueryFileA(block, 0, nullptr, 0), 4u);
  bytes = static_cast<uint8_t*>(GlobalLock(block));
  head.pFiles = 25;
  std::memcpy(bytes, &head, sizeof head);
  GlobalUnlock(block);
  EXPECT_EQ(DragQueryFileA(block, 0xFFFFFFFFu, nullptr, 0), 0u);
  const HGLOBAL small = GlobalAlloc(GMEM_MOVEABLE, 8);
  EXPECT_EQ(DragQueryFileA(small, 0xFFFFFFFFu, nullptr, 0), 0u);
  GlobalFree(small);
  GlobalFree(block);
}

}  // namespace

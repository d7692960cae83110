// Dropped files: the drop block's bytes, its queries (count, lengths,
// names cut to the buffer) and the point.
#include "platform/win/FileDrops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win/WindowTree.h"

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

// What one window heard of a drop: the names in order, the point and
// whether it lay in the client area.
struct DropHeard {
  HWND window;
  std::vector<std::string> names;
  POINT point;
  int32_t inClient;
};
std::vector<DropHeard> g_dropHeard;

LRESULT DropTestProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_DROPFILES) return DefWindowProcA(window, message, wParam, lParam);
  const HDROP drop = static_cast<HDROP>(wParam);
  DropHeard h{window, {}, {0, 0}, 0};
  const uint32_t count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
  for (uint32_t i = 0; i < count; ++i) {
    std::string name(DragQueryFileA(drop, i, nullptr, 0) + 1, '#');
    DragQueryFileA(drop, i, name.data(), static_cast<uint32_t>(name.size()));
    name.pop_back();
    h.names.push_back(name);
  }
  h.inClient = DragQueryPoint(drop, &h.point);
  DragFinish(drop);
  g_dropHeard.push_back(h);
  return 0;
}

class DropTest : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA c{};
    c.lpfnWndProc = DropTestProc;
    c.lpszClassName = "DropTestWindow";
    RegisterClassA(&c);
    g_dropHeard.clear();
    // Below: one that takes files with a child that does not; above it and
    // overlapping its right part: one that does not.
    below_ = CreateWindowExA(0, "DropTestWindow", "below", WS_CAPTION | WS_VISIBLE, 100, 100, 300, 200, 0, 0,
                             0, nullptr);
    child_ = CreateWindowExA(0, "DropTestWindow", "child", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, below_, 1,
                             0, nullptr);
    above_ = CreateWindowExA(0, "DropTestWindow", "above", WS_CAPTION | WS_VISIBLE, 300, 100, 200, 200, 0, 0,
                             0, nullptr);
    SetWindowPos(above_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    DragAcceptFiles(below_, 1);
  }
  void TearDown() override {
    DestroyWindow(above_);
    DestroyWindow(below_);
  }
  static void Pump() {
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  // The screen point of a client point of the window.
  static POINT Screen(HWND w, int32_t x, int32_t y) {
    POINT p{x, y};
    ClientToScreen(w, &p);
    return p;
  }

  HWND below_ = 0;
  HWND child_ = 0;
  HWND above_ = 0;
};

TEST_F(DropTest, TheWindowUnderThePointThatTakesFilesGetsTheNamesInOrder) {
  const std::vector<std::string> paths = {"C:\\one.bld", "Z:\\home\\u\\two words.mdl", "c"};
  EXPECT_TRUE(static_cast<uint32_t>(GetWindowLongA(below_, GWL_EXSTYLE)) & WS_EX_ACCEPTFILES);
  struct Case {
    POINT at;
    HWND target;
    POINT point;  // in the target's client coordinates
    int32_t inClient;
  };
  const Case cases[] = {
      {Screen(below_, 100, 120), below_, {100, 120}, 1},  // its client area
      {Screen(below_, 20, 30), below_, {20, 30}, 1},      // its child, which does not take files
      {Screen(below_, 100, -5), below_, {100, -5}, 0},    // its caption
      {Screen(above_, 10, 10), 0, {0, 0}, 0},             // the window above does not, over the one below
  };
  for (const Case& c : cases) {
    g_dropHeard.clear();
    EXPECT_EQ(platform::DropFiles(paths, c.at), c.target) << c.at.x << "," << c.at.y;
    Pump();
    if (!c.target) {
      EXPECT_TRUE(g_dropHeard.empty());
      continue;
    }
    ASSERT_EQ(g_dropHeard.size(), 1u);
    EXPECT_EQ(g_dropHeard[0].window, c.target);
    EXPECT_EQ(g_dropHeard[0].names, paths);
    EXPECT_EQ(g_dropHeard[0].point.x, c.point.x);
    EXPECT_EQ(g_dropHeard[0].point.y, c.point.y);
    EXPECT_EQ(g_dropHeard[0].inClient, c.inClient);
  }
}

TEST_F(DropTest, NothingArrivesWhereNoWindowTakesFiles) {
  const POINT inside = Screen(below_, 100, 120);
  EXPECT_EQ(platform::DropFiles({}, inside), 0u);
  EXPECT_EQ(platform::DropFiles({"", ""}, inside), 0u);
  EXPECT_EQ(platform::DropFiles({"a"}, {5000, 5000}), 0u);
  EnableWindow(below_, 0);  // a modal dialog is up
  EXPECT_EQ(platform::DropFiles({"a"}, inside), 0u);
  EnableWindow(below_, 1);
  DragAcceptFiles(below_, 0);
  EXPECT_FALSE(static_cast<uint32_t>(GetWindowLongA(below_, GWL_EXSTYLE)) & WS_EX_ACCEPTFILES);
  EXPECT_EQ(platform::DropFiles({"a"}, inside), 0u);
  Pump();
  EXPECT_TRUE(g_dropHeard.empty());
}

}  // namespace

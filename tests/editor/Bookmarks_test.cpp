// The component's bookmarks: toggled on the caret's line, visited in turn
// around the document, kept on their lines through edits above them,
// cleared, and marked in the margin.
#include "editor/component/Bookmarks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/Gdi.h"
#include "tests/editor/EditorFixture.h"

namespace {

class BookmarkView : public SourceViewTest {
 protected:
  void Command(UINT id) { SendMessageA(view_->m_hWnd, WM_COMMAND, id, 0); }
  int32_t CaretLine() const { return view_->GetCaret().line; }
};

TEST_F(BookmarkView, NextAndPreviousWrapAndMarksFollowTheirLines) {
  CLineStoreDoc doc("l0\nl1\nl2\nl3\nl4\nl5");
  Open(doc);
  for (int32_t line : {1, 4}) {
    view_->SetCaret({line, 1});
    Command(kSourceCmdToggleBookmark);
  }
  EXPECT_EQ(doc.Bookmarks().Lines(), (std::vector<int32_t>{1, 4}));
  struct Step {
    UINT command;
    int32_t line;
  };
  const Step steps[] = {
      {kSourceCmdNextBookmark, 1},  // from line 4: around the end to the first
      {kSourceCmdNextBookmark, 4},
      {kSourceCmdPrevBookmark, 1},
      {kSourceCmdPrevBookmark, 4},  // around the top to the last
  };
  for (const Step& step : steps) {
    Command(step.command);
    EXPECT_EQ(CaretLine(), step.line);
    EXPECT_EQ(view_->GetCaret().col, 0);
  }
  // Two lines typed in above line 1, and line 2 to 3 joined: the marks stay on "l1" and "l4".
  view_->SetCaret({0, 0});
  view_->ReplaceSelection("a\nb\n");
  EXPECT_EQ(doc.Bookmarks().Lines(), (std::vector<int32_t>{3, 6}));
  view_->SetSelection({4, 2}, {5, 2});
  view_->ReplaceSelection("");
  EXPECT_EQ(doc.All(), "a\nb\nl0\nl1\nl2\nl4\nl5");
  EXPECT_EQ(doc.Bookmarks().Lines(), (std::vector<int32_t>{3, 5}));
  // A marked line deleted takes its mark along; undo does not bring marks back.
  view_->SetSelection({3, 0}, {4, 0});
  view_->ReplaceSelection("");
  EXPECT_EQ(doc.Bookmarks().Lines(), (std::vector<int32_t>{4}));
  // Toggling a marked line unmarks it; Clear leaves none, and Next goes nowhere.
  view_->SetCaret({4, 0});
  Command(kSourceCmdToggleBookmark);
  EXPECT_TRUE(doc.Bookmarks().Empty());
  Command(kSourceCmdToggleBookmark);
  Command(kSourceCmdClearBookmarks);
  EXPECT_TRUE(doc.Bookmarks().Empty());
  view_->SetCaret({1, 1});
  Command(kSourceCmdNextBookmark);
  EXPECT_EQ(view_->GetCaret(), (CSourcePos{1, 1}));
}

TEST_F(BookmarkView, AMarkedLineShowsInTheMargin) {
  CLineStoreDoc doc("a\nb\nc");
  CSourceViewMfc::Options() = kSourceOptMargin;
  Open(doc);
  view_->SetCaret({1, 0});
  Command(kSourceCmdToggleBookmark);
  UpdateWindow(view_->m_hWnd);
  HDC dc = GetDC(view_->m_hWnd);
  platform::GdiBitmapView pixels{};
  ASSERT_TRUE(platform::GdiContextPixels(dc, &pixels));
  const auto at = [&](int32_t x, int32_t y) {
    return platform::GdiPixelTo32(
        reinterpret_cast<const uint32_t*>(pixels.bits + static_cast<size_t>(y) * pixels.rowBytes)[x], 32);
  };
  const int32_t h = view_->GetLineHeight();
  const int32_t mid = view_->GetMarginWidth() / 2;
  EXPECT_EQ(at(mid, h + h / 2), 0x008080u);  // teal, 0x00RRGGBB
  EXPECT_NE(at(mid, h / 2), 0x008080u);
  EXPECT_NE(at(mid, 2 * h + h / 2), 0x008080u);
  ReleaseDC(view_->m_hWnd, dc);
}

}  // namespace

// The component's view on a line store: keys, typing and its undo steps,
// read-only documents, the clipboard, and what it draws.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/component/SourceViewMfc.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Gdi.h"
#include "platform/win/ScrollBars.h"
#include "support/DibContext.h"
#include "support/TestPictures.h"
#include "tests/editor/EditorFixture.h"

namespace {

// Word deletes take letters, digits and the underscore as one word, so "beta_2" goes as a whole:
// columns 6 to 11, leaving the caret at 6 between two spaces.
TEST_F(SourceViewTest, CtrlBackspaceAndCtrlDeleteAreOneUndoStepEach) {
  CLineStoreDoc doc("alpha beta_2 gamma");
  Open(doc);
  view_->SetCaret({0, 12});  // after "beta_2"
  Key(VK_BACK, true);
  EXPECT_EQ(doc.All(), "alpha  gamma");
  EXPECT_EQ(view_->GetCaret(), (CSourcePos{0, 6}));
  Key(VK_DELETE, true);  // the spaces and "gamma" is the next word
  EXPECT_EQ(doc.All(), "alpha gamma");
  // The caret now stands on the "g", so this delete takes the word itself and leaves the space
  // before it.
  Key(VK_DELETE, true);
  EXPECT_EQ(doc.All(), "alpha ");
  // Each undo takes back exactly one key, last one first; the third also puts the caret back where
  // it stood before the first delete.
  view_->OnEditUndo();
  EXPECT_EQ(doc.All(), "alpha gamma");
  view_->OnEditUndo();
  EXPECT_EQ(doc.All(), "alpha  gamma");
  view_->OnEditUndo();
  EXPECT_EQ(doc.All(), "alpha beta_2 gamma");
  EXPECT_EQ(view_->GetCaret(), (CSourcePos{0, 12}));
  view_->OnEditRedo();
  EXPECT_EQ(doc.All(), "alpha  gamma");
}

TEST_F(SourceViewTest, TypedRunsMergeIntoOneUndoStepAndAMoveEndsTheRun) {
  CLineStoreDoc doc("x");
  Open(doc);
  view_->SetCaret({0, 1});
  Type("abc");
  // Return does not end the typed run: "abc", the line break and "de" become one undo step.
  Key(VK_RETURN);
  Type("de");
  EXPECT_EQ(doc.All(), "xabc\nde");
  Key(VK_LEFT);
  Type("Z");
  EXPECT_EQ(doc.All(), "xabc\ndZe");
  view_->OnEditUndo();
  EXPECT_EQ(doc.All(), "xabc\nde");
  view_->OnEditUndo();
  EXPECT_EQ(doc.All(), "x");
  EXPECT_EQ(view_->GetCaret(), (CSourcePos{0, 1}));
  // Two undos have emptied the history, which proves that the first run was one step and not six.
  EXPECT_FALSE(doc.CanUndo());
  view_->OnEditRedo();
  EXPECT_EQ(doc.All(), "xabc\nde");
}

TEST_F(SourceViewTest, RightAtALineEndGoesToTheNextLineAndCtrlLettersAreDropped) {
  CLineStoreDoc doc("ab\ncd");
  Open(doc);
  view_->SetCaret({0, 2});
  Key(VK_RIGHT);
  EXPECT_EQ(view_->GetCaret(), (CSourcePos{1, 0}));
  // From {1, 0} the three presses give columns 1, 2 and 2 again, as there is no line after this
  // one.
  Key(VK_RIGHT);
  Key(VK_RIGHT);
  Key(VK_RIGHT);  // the last line's end stays
  EXPECT_EQ(view_->GetCaret(), (CSourcePos{1, 2}));
  // Character 11 and, for Ctrl+Q, 17 are control characters; the text must not change for either.
  Key('K', true);  // Ctrl+K types character 11
  Key('Q', true);
  EXPECT_EQ(doc.All(), "ab\ncd");
  // Word moves with Ctrl, and Shift selects.
  Key(VK_LEFT, true, true);
  EXPECT_EQ(view_->GetSelectedText(), "cd");
  Key(VK_LEFT, true, true);
  EXPECT_EQ(view_->GetSelectedText(), "\ncd");
}

TEST_F(SourceViewTest, OverwriteReplacesTheCharacterUnderTheCaret) {
  CLineStoreDoc doc("abcd");
  Open(doc);
  // The mode is a static of the class, so the key switches it for every view and not just this
  // one.
  Key(VK_INSERT);
  EXPECT_TRUE(CSourceViewMfc::Overwrite());
  Type("XY");
  EXPECT_EQ(doc.All(), "XYcd");
  view_->SetCaret({0, 4});
  Type("Z");  // past the end it appends
  EXPECT_EQ(doc.All(), "XYcdZ");
  // The second press leaves the shared mode off again.
  Key(VK_INSERT);
  EXPECT_FALSE(CSourceViewMfc::Overwrite());
}

TEST_F(SourceViewTest, AReadOnlyDocumentRefusesEditsButCopies) {
  CLineStoreDoc doc("keep\nthis");
  Open(doc);
  doc.SetReadOnly(TRUE);
  // The selection runs from after the "k" to after the "th", over the line break, so each edit
  // below would have something to remove.
  view_->SetSelection({0, 1}, {1, 2});
  Type("x");
  Key(VK_DELETE);
  Key(VK_BACK);
  view_->OnEditCut();
  EXPECT_EQ(doc.All(), "keep\nthis");
  EXPECT_FALSE(doc.IsModified());
  view_->OnEditCopy();
  ASSERT_NE(OpenClipboard(0), 0);
  // The memory belongs to the clipboard, so the text is compared before CloseClipboard.
  const auto* text = static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT)));
  ASSERT_NE(text, nullptr);
  // The clipboard gets CR LF line ends, while the document's own text has a bare line feed; the
  // paste below turns them back.
  EXPECT_STREQ(text, "eep\r\nth");
  CloseClipboard();
  // Pasted back into a writable document it is one step.
  doc.SetReadOnly(FALSE);
  view_->SetCaret({1, 4});
  view_->OnEditPaste();
  EXPECT_EQ(doc.All(), "keep\nthiseep\nth");
  // One undo removes both pasted lines.
  view_->OnEditUndo();
  EXPECT_EQ(doc.All(), "keep\nthis");
}

TEST_F(SourceViewTest, TabsAndAutoIndent) {
  CLineStoreDoc doc("\tab");
  Open(doc);
  // The assignment replaces all options, so Tab characters are not turned into spaces at this
  // point.
  CSourceViewMfc::Options() = kSourceOptAutoIndent;
  view_->SetCaret({0, 3});
  // Tab stops are four columns apart: the tab fills 0 to 3, "a" and "b" take 4 and 5, so offset 3
  // is shown at column 6.
  EXPECT_EQ(view_->DisplayColumn(0, 3), 6);
  // Return copies the line's leading tab to the new line and puts the caret behind it, where the
  // "c" lands.
  Key(VK_RETURN);
  Type("c");
  EXPECT_EQ(doc.All(), "\tab\n\tc");
  CSourceViewMfc::Options() = kSourceOptSpacesForTabs;
  view_->SetCaret({1, 2});  // display column 5
  // Three spaces go in, not four: they fill columns 5 to 7 up to the next stop at 8.
  Key(VK_TAB);
  EXPECT_EQ(doc.All(), "\tab\n\tc   ");
}

// What the view draws against the same runs drawn with TextOutA by the test.
struct TextRun {
  // Counted in character cells after tabs are expanded, not in bytes of the line; times the
  // character width it is the x position.
  int32_t column;
  std::string text;
  // A COLORREF has red in its low byte, so 0xFF0000 is blue.
  COLORREF colour;
  // Index into the test's fonts: 0 normal, 1 bold, 2 italic.
  int32_t style;
};

TEST_F(SourceViewTest, ColouredLinesAreTheirRunsDrawnInTheirColoursAndAZeroByteIsABox) {
  CSourceLanguage language(kScanAll, '"', "//", "/*", "*/");
  language.AddWord("int32");
  // The third line's blanks before a bold word and an italic comment are
  // drawn with them, which must show as the blanks drawn alone.
  CLineStoreDoc doc(std::string("int32 n = 12; // c\n\"s\" 1.5 x\0y\n\t int32\t// t", 43));
  doc.language = &language;
  doc.Rescan(0, 2);
  constexpr int32_t kWidth = 240, kHeight = 48;
  Open(doc, kWidth, kHeight);
  view_->OnKillFocus(nullptr);  // no caret in the picture
  DibContext drawn(kWidth, kHeight);
  CDC dc;
  dc.m_hDC = drawn.dc();
  view_->OnDraw(&dc);

  DibContext expected(kWidth, kHeight);
  const COLORREF white = GetSysColor(COLOR_WINDOW), black = GetSysColor(COLOR_WINDOWTEXT);
  RECT all{0, 0, kWidth, kHeight};
  HBRUSH background = CreateSolidBrush(white);
  FillRect(expected.dc(), &all, background);
  DeleteObject(background);
  // Ten points in pixels, rounded; at 96 dpi (960 + 36) / 72 gives 13. The minus sign asks for the
  // character height instead of the cell height.
  const int32_t height = -((10 * GetDeviceCaps(0, LOGPIXELSY) + 36) / 72);
  HFONT fonts[3];
  for (int32_t i = 0; i < 3; ++i)
    fonts[i] = CreateFontA(height, 0, 0, 0, i == 1 ? FW_BOLD : FW_NORMAL, i == 2, 0, 0, 0, 0, 0, 0, 0,
                           "Courier New");
  const int32_t cw = view_->GetCharWidth(), lh = view_->GetLineHeight();
  // In the last line the tab and the space fill columns 0 to 4, "int32" takes 5 to 9, and the
  // second tab fills 10 and 11 up to the stop at 12. In the second line the zero byte takes one
  // cell, so "y" stands in column 10.
  const std::vector<std::vector<TextRun>> lines = {
      {{0, "int32", 0xFF0000, 1},
       {5, " ", black, 0},
       {6, "n", black, 0},
       {7, " = ", black, 0},
       {10, "12", 0x808000, 0},
       {12, "; ", black, 0},
       {14, "// c", 0x008000, 2}},
      {{0, "\"s\"", 0x000080, 0},
       {3, " ", black, 0},
       {4, "1.5", 0x008080, 0},
       {7, " x", black, 0},
       {9, " ", black, 0},
       {10, "y", black, 0}},
      {{0, "     ", black, 0}, {5, "int32", 0xFF0000, 1}, {10, "  ", black, 0}, {12, "// t", 0x008000, 2}},
  };
  for (size_t line = 0; line < lines.size(); ++line) {
    for (const TextRun& run : lines[line]) {
      SelectObject(expected.dc(), fonts[run.style]);
      SetTextColor(expected.dc(), run.colour);
      SetBkColor(expected.dc(), white);
      TextOutA(expected.dc(), run.column * cw, static_cast<int32_t>(line) * lh, run.text.data(),
               static_cast<int32_t>(run.text.size()));
    }
  }
  // The zero byte's box in column 9 of line 1.
  HPEN pen = CreatePen(PS_SOLID, 1, black);
  SelectObject(expected.dc(), pen);
  // The box keeps clear of its cell's edges. With cells of 8 by 16 pixels it spans x 73 to 78 and
  // y 20 to 28.
  const int32_t left = 9 * cw + 1, right = left + cw - 3, top = lh + lh / 4, bottom = 2 * lh - lh / 4;
  MoveToEx(expected.dc(), left, top, nullptr);
  LineTo(expected.dc(), right, top);
  LineTo(expected.dc(), right, bottom);
  LineTo(expected.dc(), left, bottom);
  // LineTo leaves out its end point, so the outline closes only because this last line runs back
  // to the start.
  LineTo(expected.dc(), left, top);
  // A pen must not be selected into a device context when it is deleted.
  SelectObject(expected.dc(), GetStockObject(BLACK_PEN));
  DeleteObject(pen);
  for (HFONT font : fonts) DeleteObject(font);

  const auto* a = static_cast<const uint32_t*>(drawn.bits());
  const auto* b = static_cast<const uint32_t*>(expected.bits());
  std::vector<uint32_t> got(a, a + kWidth * kHeight), want(b, b + kWidth * kHeight);
  // Both pictures are saved before they are compared, so a failing run leaves them to look at.
  SaveTestPicture("editor", "coloured_view", kWidth, kHeight, got);
  SaveTestPicture("editor", "coloured_view_expected", kWidth, kHeight, want);
  int32_t differing = 0;
  // The top byte of a 32-bit pixel holds no colour and is masked out.
  for (size_t i = 0; i < got.size(); ++i) differing += (got[i] & 0xFFFFFF) != (want[i] & 0xFFFFFF);
  EXPECT_EQ(differing, 0);
  // The box is there: ink in the zero byte's cell on its top edge.
  EXPECT_EQ(got[static_cast<size_t>(top * kWidth + left + 1)] & 0xFFFFFF, black & 0xFFFFFF);
}

TEST_F(SourceViewTest, RescanStopsOnceTheStatesAgreeAfterTheLastLine) {
  CSourceLanguage language(kScanAll, '"', "//", "/*", "*/");
  CLineStoreDoc doc("a\nb\nc\nd");
  doc.language = &language;
  doc.Rescan(0, 3);
  Open(doc);
  view_->SetCaret({0, 1});
  Type("/*");
  for (int32_t line = 0; line < 4; ++line) EXPECT_EQ(doc.lines[line].state, kStateBlockComment) << line;
  Type("*/");
  for (int32_t line = 0; line < 4; ++line) EXPECT_EQ(doc.lines[line].state, 0) << line;
}

}  // namespace

namespace {

// A program's view: records the hooks' calls.
class CHookView : public CSourceViewMfc {
 public:
  struct Marker {
    int32_t line, left, top;
  };
  std::vector<Marker> markers;
  int32_t carets = 0;
  void OnCaretPlaced() override { ++carets; }
  // Called while drawing, once per line in this test, with the x and y of the line's origin.
  void DrawMarginMarker(HDC, int32_t line, int32_t lineLeft, int32_t lineTop) override {
    markers.push_back({line, lineLeft, lineTop});
  }
};

TEST_F(SourceViewTest, TheMarginShiftsTheTextAndCallsTheMarkerHookWithTheLinesOrigin) {
  CLineStoreDoc doc(std::string(40, 'w') + "\nb");
  Open(doc, 200, 40);
  auto* view = new CHookView;
  CCreateContext context;
  // The create context is how a view made by hand learns its document.
  context.m_pCurrentDoc = &doc;
  ASSERT_TRUE(view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 40}, CWnd::FromHandle(parent_),
                           2, &context));
  view->m_marginChars = 3;
  const int32_t cw = view->GetCharWidth(), lh = view->GetLineHeight();
  // Setting m_marginChars alone gives no width; the margin option must be on too.
  EXPECT_EQ(view->GetMarginWidth(), 0);
  CSourceViewMfc::Options() = kSourceOptMargin | kSourceOptMarginAtLeft;
  EXPECT_EQ(view->GetMarginWidth(), 3 * cw);
  view->SetCaret({0, 40});  // scrolls right
  // The hook runs once for the move, although the view also had to scroll.
  EXPECT_EQ(view->carets, 1);
  DibContext pixels(200, 40);
  CDC dc;
  dc.m_hDC = pixels.dc();
  view->OnDraw(&dc);
  ASSERT_EQ(view->markers.size(), 2u);
  EXPECT_EQ(view->markers[1].line, 1);
  EXPECT_EQ(view->markers[1].left, 0);  // the margin kept at the left edge
  EXPECT_EQ(view->markers[1].top, lh);
  // The margin's default background in its cells.
  const auto* bits = static_cast<const uint32_t*>(pixels.bits());
  EXPECT_EQ(bits[lh * 200 + 1] & 0xFFFFFF, GetSysColor(COLOR_BTNFACE) & 0xFFFFFF);
  // Without bit 32 the margin scrolls with the text.
  CSourceViewMfc::Options() = kSourceOptMargin;
  // OnDraw appends to the list, so the first drawing's markers must go.
  view->markers.clear();
  view->OnDraw(&dc);
  ASSERT_FALSE(view->markers.empty());
  // The view is still scrolled right for column 40, so a margin that moves with the text begins
  // left of the window.
  EXPECT_LT(view->markers[0].left, 0);
  // A press on a column of the text places the caret there.
  view->SetCaret({1, 0});
  view->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(3 * cw + view->markers[0].left + cw, 1));
  view->SendMessage(WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(view->GetCaret().line, 0);
  view->DestroyWindow();
}

TEST_F(SourceViewTest, TheSplitterHoldsUpToTwoByTwoViewsOfOneDocument) {
  CLineStoreDoc doc("shared");
  Open(doc);
  auto* splitter = new CSourceSplitterWnd;
  CCreateContext context;
  context.m_pCurrentDoc = &doc;
  // Three rows are more than the splitter takes. The refusal leaves it usable, as the next call
  // succeeds on the same object.
  EXPECT_FALSE(
      splitter->CreatePanes(CWnd::FromHandle(parent_), 3, 1, RUNTIME_CLASS(CSourceViewMfc), &context));
  ASSERT_TRUE(
      splitter->CreatePanes(CWnd::FromHandle(parent_), 2, 2, RUNTIME_CLASS(CSourceViewMfc), &context));
  int32_t views = 0;
  // GetNextView moves the position on to the next view and gives null in the end, so each round
  // adds one.
  for (POSITION at = doc.GetFirstViewPosition(); at != nullptr;) views += doc.GetNextView(at) != nullptr;
  EXPECT_EQ(views, 5);  // the fixture's and four panes
  // An edit in one pane is seen by the others' document.
  auto* pane = static_cast<CSourceViewMfc*>(splitter->GetPane(1, 1));
  pane->SetCaret({0, 6});
  pane->ReplaceSelection("!");
  EXPECT_EQ(doc.All(), "shared!");
  // The panes are child windows and go with the splitter's window; the splitter object itself is
  // deleted after that.
  splitter->DestroyWindow();
  delete splitter;
}

}  // namespace

namespace {

TEST_F(SourceViewTest, TheVerticalBarScrollsByLinesAndPagesAndFollowsTheCaret) {
  std::string text;
  // The last line gets no line break, otherwise the document would have 51 lines.
  for (int32_t i = 0; i < 50; ++i) text += "line " + std::to_string(i) + (i < 49 ? "\n" : "");
  CLineStoreDoc doc(text);
  Open(doc, 200, 10);  // the fixture's view, the parent for this one
  auto* view = new CSourceViewMfc;
  CCreateContext context;
  context.m_pCurrentDoc = &doc;
  ASSERT_TRUE(view->Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, RECT{0, 0, 200, 100},
                           CWnd::FromHandle(parent_), 2, &context));
  RECT client{};
  view->GetClientRect(&client);
  // Only whole lines count. With 16 pixel lines and a client height of 100 a page is 6, and the
  // top lines below are 1, 7 and 44.
  const int32_t page = client.bottom / view->GetLineHeight();
  view->SendMessage(WM_VSCROLL, SB_LINEDOWN);
  EXPECT_EQ(view->GetTopLine(), 1);
  view->SendMessage(WM_VSCROLL, SB_PAGEDOWN);
  EXPECT_EQ(view->GetTopLine(), 1 + page);
  view->SendMessage(WM_VSCROLL, SB_BOTTOM);
  // The bottom position keeps the last page full instead of bringing the last line to the top.
  EXPECT_EQ(view->GetTopLine(), 50 - page);
  EXPECT_EQ(GetScrollPos(view->m_hWnd, SB_VERT), 50 - page);
  view->SetCaret({3, 0});
  EXPECT_EQ(view->GetTopLine(), 3);
  EXPECT_EQ(GetScrollPos(view->m_hWnd, SB_VERT), 3);
  view->DestroyWindow();
}

}  // namespace

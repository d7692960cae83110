// KemraEdit's view: the caret's line and column in the main frame's status
// pane, GoToSavedLine after edits, the editor's keys, and the error line's
// mark drawn against a picture composed with Polygon and TextOutA.
#include "editor/SrceditView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/WinThread.h"
#include "platform/win/Gdi.h"
#include "support/DibContext.h"
#include "support/TestPictures.h"
#include "tests/editor/EditorFixture.h"

namespace {

// The main frame's status pane as the view sets it.
class CStatusFrame : public CWnd, public ISrceditLineColumn {
 public:
  struct Call {
    int32_t column, line;
    BOOL show;
    friend bool operator==(const Call&, const Call&) = default;
  };
  std::vector<Call> calls;
  void SetLineColumn(int32_t column, int32_t line, BOOL show) override {
    calls.push_back({column, line, show});
  }
};

class SrceditViewTest : public SourceViewTest {
 protected:
  SrceditViewTest() {
    // The screen fonts the pictures are composed with (a program's start
    // may have made them for another resolution).
    CSourceViewMfc::CreateScreenFonts(10, GetDeviceCaps(0, LOGPIXELSY));
    previous_ = AfxGetThread();
    thread_.m_pMainWnd = &frame_;
    AfxSetThread(&thread_);
  }
  ~SrceditViewTest() override {
    thread_.m_pMainWnd = nullptr;
    AfxSetThread(previous_);
  }
  // The document's text as a file's, saved line numbers stamped, in a view.
  void OpenText(CSrceditDoc& doc, const std::string& text, int32_t width = 320, int32_t height = 120) {
    doc.m_bAutoDelete = FALSE;
    CArchive ar(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    doc.Serialize(ar);
    doc.StampLineNumbers();
    WNDCLASSA c{};
    c.lpfnWndProc = DefWindowProcA;
    c.lpszClassName = "SourceViewTest";
    RegisterClassA(&c);
    parent_ = CreateWindowExA(0, "SourceViewTest", "parent", WS_POPUP | WS_VISIBLE, 0, 0, width, height, 0, 0,
                              0, nullptr);
    view_ = new CSrceditView;
    CCreateContext context;
    context.m_pCurrentDoc = &doc;
    ASSERT_TRUE(view_->Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, width, height},
                              CWnd::FromHandle(parent_), 1, &context));
    view_->SetFocus();
    Drain();
    frame_.calls.clear();
  }
  CSrceditView* view() const { return static_cast<CSrceditView*>(view_); }
  std::string Text(CSrceditDoc& doc) {
    std::string out;
    for (int32_t i = 0; i < doc.GetLineCount(); ++i) out += (i ? "\n" : "") + doc.GetLine(i);
    return out;
  }

  CStatusFrame frame_;
  CWinThread thread_;
  CWinThread* previous_ = nullptr;
};

TEST_F(SrceditViewTest, TheCaretsLineAndColumnGoToTheStatusPaneWithTabsToTheNextStop) {
  CSrceditDoc doc;
  OpenText(doc, "x\n\tab\nab\tc");
  EXPECT_EQ(view()->m_marginChars, 3);
  struct Case {
    CSourcePos caret;
    CStatusFrame::Call shown;
  };
  const Case cases[] = {
      {{0, 0}, {1, 1, TRUE}},
      {{1, 1}, {5, 2, TRUE}},  // after the tab: display column 4
      {{1, 2}, {6, 2, TRUE}},
      {{2, 3}, {5, 3, TRUE}},  // "ab" and a tab reach column 4
  };
  for (const Case& c : cases) {
    frame_.calls.clear();
    view()->SetCaret(c.caret);
    ASSERT_FALSE(frame_.calls.empty());
    EXPECT_EQ(frame_.calls.back(), c.shown);
  }
  Key(VK_HOME);
  EXPECT_EQ(frame_.calls.back(), (CStatusFrame::Call{1, 3, TRUE}));
  view()->OnActivateView(FALSE, nullptr, view());
  EXPECT_EQ(frame_.calls.back().show, FALSE);
  view()->OnActivateView(TRUE, view(), nullptr);
  EXPECT_EQ(frame_.calls.back(), (CStatusFrame::Call{1, 3, TRUE}));
}

TEST_F(SrceditViewTest, GoToSavedLineFindsTheLineAfterLinesWereInsertedAboveIt) {
  std::string text;
  for (int32_t i = 0; i < 12; ++i) text += "line " + std::to_string(i) + (i < 11 ? "\n" : "");
  CSrceditDoc doc;
  OpenText(doc, text);
  // Two lines opened at the start of line 10 go in above it.
  view()->SetCaret({10, 0});
  Key(VK_RETURN);
  Key(VK_RETURN);
  view()->SetCaret({10, 0});
  Type("inserted");
  ASSERT_EQ(doc.GetLineCount(), 14);
  EXPECT_EQ(doc.GetSavedLine(10), -1);
  EXPECT_EQ(doc.GetSavedLine(11), -1);
  view()->SetSelection({0, 1}, {1, 2});
  EXPECT_TRUE(view()->GoToSavedLine(11));
  EXPECT_EQ(view()->GetCaret(), (CSourcePos{12, 0}));
  EXPECT_FALSE(view()->HasSelection());
  EXPECT_EQ(view()->GetErrorLine(), 12);
  EXPECT_EQ(doc.GetLine(12), "line 10");
  // A number matching no line moves nothing; 0 goes to the first line.
  EXPECT_FALSE(view()->GoToSavedLine(13));
  EXPECT_EQ(view()->GetCaret(), (CSourcePos{12, 0}));
  EXPECT_EQ(view()->GetErrorLine(), 12);
  EXPECT_TRUE(view()->GoToSavedLine(0));
  EXPECT_EQ(view()->GetCaret(), (CSourcePos{0, 0}));
  // Undone, the line is back in its place under its number.
  view()->OnEditUndo();
  view()->OnEditUndo();
  ASSERT_EQ(doc.GetLineCount(), 12);
  EXPECT_TRUE(view()->GoToSavedLine(11));
  EXPECT_EQ(view()->GetCaret(), (CSourcePos{10, 0}));
  EXPECT_EQ(doc.GetLine(10), "line 10");
}

TEST_F(SrceditViewTest, TheEditorsKeys) {
  CSrceditDoc doc;
  OpenText(doc, "alpha beta_2 gamma\nnext");
  view()->SetCaret({0, 12});
  Key(VK_BACK, true);
  Key(VK_DELETE, true);
  EXPECT_EQ(Text(doc), "alpha gamma\nnext");
  view()->OnEditUndo();
  EXPECT_EQ(Text(doc), "alpha  gamma\nnext");
  view()->OnEditUndo();
  EXPECT_EQ(Text(doc), "alpha beta_2 gamma\nnext");
  // Right at a line's end goes to the next line's start, a selection or not.
  view()->SetSelection({0, 10}, {0, 18});
  Key(VK_RIGHT);
  EXPECT_EQ(view()->GetCaret(), (CSourcePos{1, 0}));
  EXPECT_FALSE(view()->HasSelection());
  view()->SetCaret({1, 4});
  Key(VK_RIGHT);  // the last line's end stays, and the document does not grow
  EXPECT_EQ(view()->GetCaret(), (CSourcePos{1, 4}));
  EXPECT_EQ(doc.GetLineCount(), 2);
  // A character typed with Ctrl held is dropped; without it, typed.
  platform::InjectKey(VK_CONTROL, true);
  Drain();
  view()->SendMessage(WM_CHAR, 'a', 1);
  view()->SendMessage(WM_CHAR, '[', 1);
  platform::InjectKey(VK_CONTROL, false);
  Drain();
  view()->SendMessage(WM_CHAR, 'a', 1);
  EXPECT_EQ(Text(doc), "alpha beta_2 gamma\nnexta");
}

// The error line of a three-line document without colouring drawn with the
// margin on (a red diamond) or off (the line white on red), against the
// same picture composed by the test.
std::vector<uint32_t> Pixels(const DibContext& dib, int32_t width, int32_t height) {
  const auto* bits = static_cast<const uint32_t*>(dib.bits());
  std::vector<uint32_t> out(bits, bits + width * height);
  for (uint32_t& p : out) p &= 0xFFFFFF;
  return out;
}

TEST_F(SrceditViewTest, TheErrorLineIsADiamondInTheMarginOrWhiteOnRed) {
  constexpr int32_t kWidth = 160, kHeight = 64;
  const std::vector<std::string> lines = {"first", "error here", "third"};
  CSrceditDoc doc;
  OpenText(doc, "first\nerror here\nthird", kWidth, kHeight);
  ASSERT_TRUE(view()->GoToSavedLine(2));
  view()->OnKillFocus(nullptr);  // no caret in the picture
  const int32_t cw = view()->GetCharWidth(), lh = view()->GetLineHeight();
  const int32_t height = -((10 * GetDeviceCaps(0, LOGPIXELSY) + 36) / 72);
  HFONT font = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Courier New");
  const COLORREF white = GetSysColor(COLOR_WINDOW), black = GetSysColor(COLOR_WINDOWTEXT);

  for (const bool margin : {true, false}) {
    CSourceViewMfc::Options() = margin ? kSourceOptMargin | kSourceOptMarginAtLeft : 0;
    const int32_t marginWidth = margin ? 3 * cw : 0;
    EXPECT_EQ(view()->GetMarginWidth(), marginWidth);
    DibContext drawn(kWidth, kHeight);
    CDC dc;
    dc.m_hDC = drawn.dc();
    view()->OnDraw(&dc);

    DibContext expected(kWidth, kHeight);
    HDC e = expected.dc();
    const RECT all{0, 0, kWidth, kHeight};
    HBRUSH window = CreateSolidBrush(white);
    FillRect(e, &all, window);
    DeleteObject(window);
    SelectObject(e, font);
    for (size_t i = 0; i < lines.size(); ++i) {
      const auto y = static_cast<int32_t>(i) * lh;
      const bool error = i == 1 && !margin;
      if (error) {
        const RECT row{0, y, kWidth, y + lh};
        HBRUSH red = CreateSolidBrush(0x0000FF);
        FillRect(e, &row, red);
        DeleteObject(red);
      }
      SetTextColor(e, error ? 0xFFFFFF : black);
      SetBkColor(e, error ? 0x0000FF : white);
      TextOutA(e, marginWidth, y, lines[i].data(), static_cast<int32_t>(lines[i].size()));
    }
    if (margin) {
      HBRUSH scroll = CreateSolidBrush(GetSysColor(COLOR_SCROLLBAR));
      for (int32_t y = 0; y < kHeight; y += lh) {
        const RECT cell{0, y, marginWidth, y + lh};
        FillRect(e, &cell, scroll);
      }
      DeleteObject(scroll);
      const int32_t q = lh / 4, x0 = marginWidth / 2, y0 = lh;
      const POINT corners[4] = {{x0 - q, y0 + 2 * q}, {x0, y0 + q}, {x0 + q, y0 + 2 * q}, {x0, y0 + 3 * q}};
      HBRUSH red = CreateSolidBrush(0x0000FF);
      HPEN pen = CreatePen(PS_SOLID, 1, 0x0000FF);
      HGDIOBJ oldBrush = SelectObject(e, red);
      HGDIOBJ oldPen = SelectObject(e, pen);
      Polygon(e, corners, 4);
      SelectObject(e, oldBrush);
      SelectObject(e, oldPen);
      DeleteObject(red);
      DeleteObject(pen);
    }
    const std::vector<uint32_t> got = Pixels(drawn, kWidth, kHeight),
                                want = Pixels(expected, kWidth, kHeight);
    const std::string name = margin ? "error_diamond" : "error_line";
    SaveTestPicture("editor", name, kWidth, kHeight, got);
    SaveTestPicture("editor", name + "_expected", kWidth, kHeight, want);
    int32_t differing = 0;
    for (size_t i = 0; i < got.size(); ++i) differing += got[i] != want[i];
    EXPECT_EQ(differing, 0) << name;
    // The mark is there: red at the diamond's centre, or behind the line.
    const int32_t x = margin ? marginWidth / 2 : kWidth - 2, y = margin ? lh + 2 * (lh / 4) : lh + 1;
    EXPECT_EQ(got[static_cast<size_t>(y * kWidth + x)], 0xFF0000u) << name;  // red in the DIB's order
  }
  DeleteObject(font);
}

}  // namespace

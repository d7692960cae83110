// Print, Print Preview and Print Setup of KemraEdit: the pages the printer
// stand-in writes as PNG files, read back and measured (a band of ink per
// printed line), set against ImageMagick's rendering of the same lines in
// the same face; the print dialog's range, the setup's orientation and the
// preview's pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/picture/PngWriter.h"
#include "editor/SrceditView.h"
#include "platform/mfc/PrintInfo.h"
#include "platform/win/Dialogs.h"
#include "platform/win/User.h"
#include "support/PngReader.h"
#include "tests/editor/EditorProgram.h"

namespace {

// A printed line's ink: its rows and columns.
struct Band {
  int32_t top, bottom, left, right;  // inclusive
};

bool Ink(const PngImage& image, int32_t x, int32_t y) {
  const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
  return p[0] + p[1] + p[2] < 3 * 160;
}

// The runs of rows with ink, each with the columns its ink spans.
std::vector<Band> Bands(const PngImage& image) {
  std::vector<Band> bands;
  bool open = false;
  for (int32_t y = 0; y < image.height; ++y) {
    int32_t left = -1, right = -1;
    for (int32_t x = 0; x < image.width; ++x)
      if (Ink(image, x, y)) {
        if (left < 0) left = x;
        right = x;
      }
    if (left < 0) {
      open = false;
      continue;
    }
    if (!open) bands.push_back({y, y, left, right});
    Band& band = bands.back();
    band.bottom = y;
    band.left = std::min(band.left, left);
    band.right = std::max(band.right, right);
    open = true;
  }
  return bands;
}

// A picture copied where a person looks at what tests drew ($KEMRA_PNG_DIR,
// else "printing" in the tests' temporary folder).
void KeepForAPerson(const std::string& path, const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path dir = PngFolder((fs::path(testing::TempDir()) / "printing").string());
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  fs::copy_file(path, dir / (name + ".png"), fs::copy_options::overwrite_existing, ignored);
}

class EditorPrinting : public EditorProgram {
 protected:
  void SetUp() override {
    EditorProgram::SetUp();
    pages_ = Folder() / "printed";
    platform::SetPrintFolder(pages_.c_str());
    Clear();
  }
  void TearDown() override {
    EditorProgram::TearDown();
    platform::SetPrintFolder(nullptr);
    Clear();
  }
  static void Clear() {
    platform::ClearPrintDialogs();
    platform::ClearPrintedPages();
    platform::ClearDialogs();
  }
  // A script of n lines "v = <number>": digits and letters without
  // descenders, so every line is a band of its own.
  void OpenLines(int32_t n) {
    std::string text;
    // No line end after the last: the document holds n lines.
    for (int32_t i = 1; i <= n; ++i) text += (i > 1 ? "\r\n" : "") + ("v = " + std::to_string(i));
    ASSERT_TRUE(Start("\"" + MakeFile("lines.ksc", text) + "\""));
    ASSERT_NE(View(), nullptr);
  }
  CSrceditView* View() const {
    CMDIChildWnd* child = Frame()->MDIGetActive();
    return child ? dynamic_cast<CSrceditView*>(child->GetActiveView()) : nullptr;
  }
  void Command(UINT id) {
    SendMessageA(Frame()->m_hWnd, WM_COMMAND, id, 0);
    Pump();
  }
  static PngImage Page(size_t index) {
    PngImage image;
    EXPECT_TRUE(ReadPng(platform::PrintedPages().at(index).path, &image));
    return image;
  }

  std::filesystem::path pages_;
};

TEST_F(EditorPrinting, APageHoldsTheLinesItsHeightSaysAndNumbersThemWhenAsked) {
  OpenLines(130);
  struct Case {
    bool numbered;
    int32_t firstInkColumn;  // in characters from the margin: "  1 v = 1" or "v = 1"
  };
  for (const Case c : {Case{true, 2}, Case{false, 0}}) {
    SCOPED_TRACE(c.numbered ? "numbered" : "plain");
    platform::ClearPrintedPages();
    if (c.numbered)
      CSourceViewMfc::Options() |= kSourceOptPrintLineNumbers;
    else
      CSourceViewMfc::Options() &= ~kSourceOptPrintLineNumbers;
    platform::QueuePrintDialogAnswer({true});
    Command(ID_FILE_PRINT);
    ASSERT_EQ(platform::PrintDialogsShown().back().result, 1);
    const auto& printed = platform::PrintedPages();
    ASSERT_FALSE(printed.empty());
    // The line pitch and the margin as the first page shows them.
    const PngImage first = Page(0);
    EXPECT_EQ(first.width, 1275);  // Letter at 150 pixels an inch
    EXPECT_EQ(first.height, 1650);
    const std::vector<Band> bands = Bands(first);
    ASSERT_GE(bands.size(), 2u);
    const int32_t pitch = bands[1].top - bands[0].top;
    const int32_t margin = 75;  // half an inch
    const int32_t perPage = (first.height - 2 * margin) / pitch;
    EXPECT_EQ(View()->GetPrintLineHeight(), pitch);
    EXPECT_EQ(static_cast<int32_t>(printed.size()), (130 + perPage - 1) / perPage);
    // Every page holds its share of the 130 lines, the last the rest.
    int32_t lines = 0;
    for (size_t page = 0; page < printed.size(); ++page) {
      const std::vector<Band> pageBands = Bands(Page(page));
      const int32_t expected =
          page + 1 < printed.size() ? perPage : 130 - perPage * static_cast<int32_t>(page);
      EXPECT_EQ(static_cast<int32_t>(pageBands.size()), expected) << "page " << page + 1;
      lines += static_cast<int32_t>(pageBands.size());
      for (const Band& band : pageBands) EXPECT_GE(band.left, margin);
    }
    EXPECT_EQ(lines, 130);
    // The text starts at the margin, after the number's column when numbered.
    const int32_t charWidth = (bands[0].right - bands[0].left + 1) / (c.numbered ? 7 : 5);
    EXPECT_NEAR(bands[0].left, margin + c.firstInkColumn * charWidth, charWidth / 2 + 1);
  }
}

// ImageMagick draws the first lines of page 1 in DejaVu Sans Mono at the
// print font's pixel size (10 points at 150 pixels an inch): each line's
// ink lies where the printer stand-in put it.
TEST_F(EditorPrinting, TheFirstPageMatchesAnIndependentRendering) {
  OpenLines(12);
  CSourceViewMfc::Options() |= kSourceOptPrintLineNumbers;
  platform::QueuePrintDialogAnswer({true});
  Command(ID_FILE_PRINT);
  ASSERT_EQ(platform::PrintedPages().size(), 1u);
  const PngImage page = Page(0);
  const std::vector<Band> bands = Bands(page);
  ASSERT_EQ(bands.size(), 12u);
  const int32_t pitch = View()->GetPrintLineHeight();
  // The reference: the same texts, each line's cell top at 75 + i x pitch.
  const std::filesystem::path reference = Folder() / "reference.png";
  std::string command =
      "convert -size 1275x1650 xc:white -fill black -font "
      "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf -density 72 -pointsize 21 "
      "-gravity NorthWest";
  // ImageMagick drops a text's leading blank: a one-digit number starts a
  // cell further right (DejaVu Sans Mono advances 1233/2048 of its em).
  const int32_t advance = (21 * 1233 + 1024) / 2048;
  for (int32_t i = 0; i < 12; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, " -annotate +%d+%d '%d v = %d'", 75 + (i < 9 ? advance : 0),
                  75 + i * pitch, i + 1, i + 1);
    command += line;
  }
  command += " '" + reference.string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  PngImage drawn;
  ASSERT_TRUE(ReadPng(reference.string(), &drawn));
  KeepForAPerson(platform::PrintedPages()[0].path, "printed-page");
  KeepForAPerson(reference.string(), "printed-page-reference");
  const std::vector<Band> expected = Bands(drawn);
  ASSERT_EQ(expected.size(), 12u);
  for (size_t i = 0; i < 12; ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    EXPECT_NEAR(bands[i].top, expected[i].top, 2);
    EXPECT_NEAR(bands[i].bottom, expected[i].bottom, 2);
    EXPECT_NEAR(bands[i].left, expected[i].left, 2);
    EXPECT_NEAR(bands[i].right, expected[i].right, 6);  // advances rounded to whole pixels here
  }
}

TEST_F(EditorPrinting, RangeSetupAndCancel) {
  OpenLines(130);
  CSourceViewMfc::Options() &= ~kSourceOptPrintLineNumbers;
  // Cancelled: nothing printed.
  Command(ID_FILE_PRINT);
  ASSERT_EQ(platform::PrintDialogsShown().size(), 1u);
  EXPECT_EQ(platform::PrintDialogsShown()[0].result, 0);
  EXPECT_TRUE(platform::PrintedPages().empty());
  // Page 2 alone: its first line is the one after page 1's last.
  platform::QueuePrintDialogAnswer({true, PD_PAGENUMS, 2, 2});
  Command(ID_FILE_PRINT);
  ASSERT_EQ(platform::PrintedPages().size(), 1u);
  EXPECT_EQ(platform::PrintDialogsShown()[1].minPage, 1);
  const int32_t perPage = View()->GetPrintLinesPerPage();
  EXPECT_EQ(platform::PrintDialogsShown()[1].maxPage, 0xFFFF);  // not known before the job
  EXPECT_EQ(static_cast<int32_t>(Bands(Page(0)).size()), perPage);
  EXPECT_EQ(platform::PrintedPages()[0].document, View()->GetDocument()->GetTitle());
  // Print Setup turns the sheet: the next job's pages are landscape, fewer lines each.
  platform::QueuePrintDialogAnswer({true, PD_ALLPAGES, 0, 0, DMORIENT_LANDSCAPE});
  Command(ID_FILE_PRINT_SETUP);
  EXPECT_NE(platform::PrintDialogsShown().back().flags & PD_PRINTSETUP, 0u);
  platform::ClearPrintedPages();
  platform::QueuePrintDialogAnswer({true});
  Command(ID_FILE_PRINT);
  ASSERT_FALSE(platform::PrintedPages().empty());
  EXPECT_EQ(platform::PrintedPages()[0].width, 1650);
  EXPECT_EQ(platform::PrintedPages()[0].height, 1275);
  const int32_t landscapePerPage = View()->GetPrintLinesPerPage();
  EXPECT_LT(landscapePerPage, perPage);
  EXPECT_EQ(static_cast<int32_t>(platform::PrintedPages().size()),
            (130 + landscapePerPage - 1) / landscapePerPage);
}

TEST_F(EditorPrinting, APageThatCannotBeWrittenEndsTheJobAndSaysSo) {
  OpenLines(3);
  // The print folder's place is taken by a file.
  const std::filesystem::path blocked = Folder() / "blocked";
  std::ofstream(blocked) << "x";
  platform::SetPrintFolder(blocked.c_str());
  platform::ClearMessageBoxes();
  platform::QueuePrintDialogAnswer({true});
  Command(ID_FILE_PRINT);
  EXPECT_TRUE(platform::PrintedPages().empty());
  ASSERT_EQ(platform::MessageBoxesShown().size(), 1u);
  EXPECT_EQ(platform::MessageBoxesShown()[0].text, "Failed to start print job.");
  // The next job starts afresh.
  platform::SetPrintFolder(pages_.c_str());
  platform::QueuePrintDialogAnswer({true});
  Command(ID_FILE_PRINT);
  EXPECT_EQ(platform::PrintedPages().size(), 1u);
}

TEST_F(EditorPrinting, PreviewWalksThePagesAndPrintsFromThere) {
  OpenLines(130);
  // Next twice, Prev once: page 2; then Print, which asks the print dialog.
  platform::QueueDialogAnswer({static_cast<int32_t>(AFX_IDD_PREVIEW_TOOLBAR),
                               AFX_ID_PREVIEW_PRINT,
                               {},
                               {},
                               {AFX_ID_PREVIEW_NEXT, AFX_ID_PREVIEW_NEXT, AFX_ID_PREVIEW_PREV}});
  platform::QueuePrintDialogAnswer({true});
  Command(ID_FILE_PRINT_PREVIEW);
  ASSERT_EQ(platform::DialogsShown().size(), 1u);
  const platform::DialogShown& preview = platform::DialogsShown()[0];
  EXPECT_EQ(preview.caption, "Print Preview");
  const auto item = [&](int32_t id) {
    return *std::find_if(preview.items.begin(), preview.items.end(),
                         [&](const auto& i) { return i.id == id; });
  };
  EXPECT_EQ(item(AFX_ID_PREVIEW_NUMPAGE).endText, "Page 2");
  EXPECT_TRUE(item(AFX_ID_PREVIEW_PREV).enabled);
  // The preview used the default printer without a dialog; Print asked once.
  ASSERT_EQ(platform::PrintDialogsShown().size(), 1u);
  EXPECT_EQ(platform::PrintedPages().size(), 3u);
  // Close at the first page: Prev is not offered.
  platform::QueueDialogAnswer({static_cast<int32_t>(AFX_IDD_PREVIEW_TOOLBAR), AFX_ID_PREVIEW_CLOSE, {}, {}});
  Command(ID_FILE_PRINT_PREVIEW);
  EXPECT_EQ(platform::DialogsShown().back().result, IDCANCEL);
  EXPECT_EQ(platform::PrintedPages().size(), 3u);
}

}  // namespace

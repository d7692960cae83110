// The output view: lines built from pieces, the ring keeping the newest
// text at line boundaries (checked against tests/tools/outview_ring.py), the
// cut of overlong lines, the ring's ends, paging, saving beside the chosen
// file, and the pixels: a golden picture of known prints (written by
// tests/tools/outview_ref.py) and a scrolling print equal to a full repaint.
#include "framework/frOutputView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/kernel/exSys.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Files.h"
#include "platform/win/Handles.h"
#include "tests/revuriz/OutputViewLines.h"
#include "tests/revuriz/PixelFiles.h"
#include "tests/revuriz/PlatformWindowFixture.h"
#include "tests/revuriz/WindowOpsFixture.h"
#include "tests/support/PngReader.h"
#include "tests/support/TestPictures.h"

namespace {

namespace fs = std::filesystem;

// What the view should hold after the prints, worked out line by line
// rather than byte by byte: the 200 empty lines, a line continued while
// open (cut to 511 characters), a new line cut to half the ring.
struct OutvPrintedLines {
  std::vector<std::string> lines = std::vector<std::string>(kOutputViewStartLines);
  bool open = false;
  void Print(std::string text) {
    const bool complete = !text.empty() && (text.back() == '\n' || text.back() == '\r');
    if (complete) text.pop_back();
    if (open)
      lines.back() = (lines.back() + text).substr(0, kOutputViewJoinedChars);
    else
      lines.push_back(text.substr(0, kOutputViewLongestLine - 1));
    open = !complete;
  }
};

// The kept lines of the ring model for the prints; false without python3.
bool OutvModelLines(const std::vector<std::string>& prints, std::vector<std::string>* kept) {
  if (!PythonAvailable()) return false;
  const std::string dir = ::testing::TempDir();
  {
    std::ofstream out(dir + "outview_prints.json", std::ios::binary);
    out << '[';
    for (size_t i = 0; i < prints.size(); ++i) {
      out << (i ? "," : "") << '"';
      for (char c : prints[i]) {
        if (c == '\n')
          out << "\\n";
        else if (c == '\r')
          out << "\\r";
        else
          out << c;
      }
      out << '"';
    }
    out << ']';
  }
  const std::string command = "python3 " KEMRA_REVURIZ_TESTS "/tools/outview_ring.py " + dir +
                              "outview_prints.json " + dir + "outview_kept.txt";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(dir + "outview_kept.txt", std::ios::binary);
  kept->clear();
  for (std::string line; std::getline(in, line);) kept->push_back(line);
  return true;
}

std::string OutvReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class frOutputViewTest : public WindowOpsFixture {
 protected:
  void SetUp() override {
    WindowOpsFixture::SetUp();
    platform::ClearFileDialogs();
  }
  void TearDown() override {
    platform::ClearFileDialogs();
    WindowOpsFixture::TearDown();
  }
  frOutputView* MakeView(const frRect& bounds, INT32 flags) { return new frOutputView(dock, bounds, flags); }
  // The pixels of the view's text area: its rectangle in the dock's window
  // less the shown bars.
  std::vector<UINT32> TextPixels(frOutputView* view, INT32* width, INT32* height) {
    INT32 w = 0, h = 0;
    const std::vector<UINT32> image = WindowImage(DockWindow(), &w, &h, 0xFFFFFF);
    INT32 area[4];
    osPlatformWindowPixelRect(view->platformWindow, 0, area);
    std::vector<UINT32> out;
    for (INT32 y = area[1]; y < area[3]; ++y)
      for (INT32 x = area[0]; x < area[2]; ++x) out.push_back(image[static_cast<size_t>(y * w + x)]);
    *width = area[2] - area[0];
    *height = area[3] - area[1];
    return out;
  }
  // Saves through the save dialog answered with the path (replacing a file
  // that is there when the dialog asks); the error code raised, 0 for none.
  INT32 Save(frOutputView* view, const std::string& path) {
    if (fs::exists(path)) platform::QueueMessageBoxAnswer(IDYES);
    platform::QueueFileDialogAnswer({true, path});
    INT32 code = 0;
    exTRY {
      view->SaveAsText("suggested.txt");
      exPopTry(FALSE);
    }
    exCATCH {
      code = exGetErrorCode();
      exPopTry(FALSE);
    }
    exEND
    return code;
  }
  std::string Folder(const std::string& name) {
    const fs::path dir = fs::path(::testing::TempDir()) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
  }
};

TEST_F(frOutputViewTest, OnePrintWithoutAndOneWithALineEndGiveASingleLine) {
  frOutputView* view = MakeView(frRect{0, 0, 300, 200}, 0x18);
  EXPECT_EQ(view->LineCount(), kOutputViewStartLines);
  EXPECT_EQ(view->GetContentSize().y, 200);
  struct {
    const char* first;
    const char* second;
    const char* line;
  } cases[] = {
      {"compiling ", "done\n", "compiling done"},
      {"a", "b\r", "ab"},
      {"", "\n", ""},
  };
  INT32 count = kOutputViewStartLines;
  for (const auto& c : cases) {
    view->Print(c.first);
    view->Print(c.second);
    ++count;
    EXPECT_EQ(view->LineCount(), count) << c.line;
    EXPECT_STREQ(view->NewestLine(), c.line);
  }
  EXPECT_EQ(view->GetContentSize().y, count * view->RowHeight());
  EXPECT_EQ(view->GetOrigin().y, view->GetContentSize().y - view->VisibleHeight());
}

// The index of the first line where two lists differ, or their common
// length when one is the other's start (so failures stay short).
size_t OutvFirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

// Random prints, some left open, some long, pass the ring's size many times
// over; after each batch the view holds exactly the model's lines, and they
// are the newest printed lines, the oldest of them whole.
TEST_F(frOutputViewTest, TheRingKeepsTheNewestLinesFromALineBoundary) {
  struct Case {
    const char* name;
    INT32 prints;
    INT32 longest;      // most prints are at most 120 characters; one in 40 up to this
    INT32 openPercent;  // prints without a line end
  } cases[] = {
      {"short lines", 2000, 400, 0},
      {"pieces", 3000, 600, 30},
      {"long lines", 400, 9000, 10},
  };
  for (const Case& c : cases) {
    frOutputView* view = MakeView(frRect{0, 0, 300, 200}, 0x18);
    std::mt19937 random(7);
    OutvPrintedLines printed;
    std::vector<std::string> prints;
    INT32 bytes = 0;
    for (INT32 i = 0; i < c.prints; ++i) {
      const INT32 length = static_cast<INT32>(random() % 40 == 0 ? random() % c.longest : random() % 120);
      std::string text;
      for (INT32 k = 0; k < length; ++k) text += static_cast<char>('a' + (i + k) % 26);
      if (static_cast<INT32>(random() % 100) >= c.openPercent) text += '\n';
      view->Print(text.c_str());
      printed.Print(text);
      prints.push_back(text);
      bytes += length + 1;
    }
    ASSERT_GT(bytes, 3 * kOutputViewBytes) << c.name;
    const std::vector<std::string> kept = OutputViewLines(view);
    EXPECT_EQ(static_cast<INT32>(kept.size()), view->LineCount()) << c.name;
    ASSERT_LT(kept.size(), printed.lines.size()) << c.name;
    const std::vector<std::string> newest(printed.lines.end() - static_cast<std::ptrdiff_t>(kept.size()),
                                          printed.lines.end());
    EXPECT_EQ(OutvFirstDifference(kept, newest), kept.size()) << c.name;
    // Everything kept fits in the ring, terminators counted.
    size_t held = 0;
    for (const std::string& line : kept) held += line.size() + 1;
    EXPECT_LE(held, static_cast<size_t>(kOutputViewBytes)) << c.name;
    std::vector<std::string> model;
    if (OutvModelLines(prints, &model)) {
      EXPECT_EQ(kept.size(), model.size()) << c.name;
      EXPECT_EQ(OutvFirstDifference(kept, model), kept.size()) << c.name;
    }
    view->Destroy(1);
  }
}

TEST_F(frOutputViewTest, ALineLongerThanHalfTheRingIsCutToHalf) {
  frOutputView* view = MakeView(frRect{0, 0, 300, 200}, 0x18);
  struct {
    size_t length, kept;
  } cases[] = {
      {kOutputViewLongestLine - 1, kOutputViewLongestLine - 1},  // stays whole
      {kOutputViewLongestLine, kOutputViewLongestLine - 1},
      {3 * kOutputViewBytes, kOutputViewLongestLine - 1},
      {10, 10},
  };
  for (const auto& c : cases) {
    const std::string text = std::string(c.length, 'q') + "\n";
    view->Print(text.c_str());
    EXPECT_EQ(std::strlen(view->NewestLine()), c.kept) << c.length;
    EXPECT_LE(view->NewestLine() + c.kept + 1, view->buffer + kOutputViewBytes);
  }
  // The ring still walks: the last two lines and nothing else of the long
  // ones but what fits.
  const std::vector<std::string> kept = OutputViewLines(view);
  ASSERT_GE(kept.size(), 2u);
  EXPECT_EQ(kept.back(), std::string(10, 'q'));
  EXPECT_EQ(kept[kept.size() - 2], std::string(kOutputViewLongestLine - 1, 'q'));
}

TEST_F(frOutputViewTest, NeighboursStopAtTheEndsOfTheRing) {
  frOutputView* view = MakeView(frRect{0, 0, 300, 200}, 0x18);
  for (INT32 i = 0; i < 400; ++i) view->Print(("line " + std::to_string(i) + "\n").c_str());
  const CHAR* first = view->FirstLine();
  const CHAR* newest = view->NewestLine();
  EXPECT_EQ(view->PreviousLine(first), first);
  EXPECT_EQ(view->NextLine(newest), newest);
  EXPECT_STREQ(newest, "line 399");
  // Walking back from the newest line meets every line the forward walk met.
  const std::vector<std::string> forward = OutputViewLines(view);
  std::vector<std::string> backward;
  for (const CHAR* line = newest;; line = view->PreviousLine(line)) {
    backward.insert(backward.begin(), line);
    if (line == first) break;
  }
  EXPECT_EQ(backward, forward);
  EXPECT_EQ(static_cast<INT32>(forward.size()), view->LineCount());
}

TEST_F(frOutputViewTest, PageDownAtTheEndStaysAndPageUpMovesAPageLessARow) {
  frOutputView* view = MakeView(frRect{0, 0, 300, 200}, 0x18);
  for (INT32 i = 0; i < 100; ++i) view->Print("text\n");
  const INT32 end = view->GetContentSize().y - view->VisibleHeight();
  const INT32 page = view->VisibleHeight() - view->RowHeight();
  EXPECT_EQ(view->GetOrigin().y, end);
  view->ScrollPages(1);
  EXPECT_EQ(view->GetOrigin().y, end);
  view->ScrollPages(-1);
  EXPECT_EQ(view->GetOrigin().y, end - page);
  view->ScrollPages(-2);
  EXPECT_EQ(view->GetOrigin().y, end - 3 * page);
  view->ScrollPages(-1000);
  EXPECT_EQ(view->GetOrigin().y, 0);
  view->ScrollPages(1000);
  EXPECT_EQ(view->GetOrigin().y, end);
  // A print scrolls back to the bottom.
  view->ScrollPages(-1);
  view->Print("more\n");
  EXPECT_EQ(view->GetOrigin().y, view->GetContentSize().y - view->VisibleHeight());
}

TEST_F(frOutputViewTest, SavingRightAfterStartWritesAnEmptyFile) {
  frOutputView* view = MakeView(frRect{0, 0, 300, 200}, 0x18);
  const std::string path = Folder("outview_empty") + "/log.txt";
  EXPECT_EQ(Save(view, path), exErrNone);
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  // The dialog offered the suggested name with "txt" as the extension.
  ASSERT_EQ(platform::FileDialogsShown().size(), 1u);
  EXPECT_EQ(platform::FileDialogsShown()[0].initialName, "suggested.txt");
  EXPECT_EQ(platform::FileDialogsShown()[0].defaultExtension, "txt");
  // A cancelled dialog writes nothing.
  const std::string other = Folder("outview_cancel") + "/log.txt";
  platform::QueueFileDialogAnswer({false, other});
  view->SaveAsText("x.txt");
  EXPECT_FALSE(fs::exists(other));
}

// The text goes to a temporary file beside the chosen one that replaces it
// only when whole: a save over a file replaces it and leaves nothing else;
// a save whose last step fails (the chosen file is held open) leaves it as
// it was and removes the temporary file.
TEST_F(frOutputViewTest, SavingReplacesTheChosenFileOnlyWhenTheTextIsWhole) {
  frOutputView* view = MakeView(frRect{0, 0, 300, 200}, 0x18);
  view->Print("\n");
  view->Print("first\n");
  view->Print("second");
  const std::string dir = Folder("outview_replace");
  const std::string path = dir + "/log.txt";
  std::ofstream(path, std::ios::binary) << "old text";
  EXPECT_EQ(Save(view, path), exErrNone);
  EXPECT_EQ(OutvReadFile(path), "first\r\nsecond\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  std::ofstream(path, std::ios::binary) << "kept";
  HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_NE(Save(view, path), exErrNone);
  CloseHandle(held);
  EXPECT_EQ(OutvReadFile(path), "kept");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// Known prints against the picture outview_ref.py draws from the glyph
// reference: Courier 9 black on white, the newest baseline 2 pixels and the
// descent above the content's bottom, x = 2.
TEST_F(frOutputViewTest, KnownPrintsDrawAsTheGoldenPicture) {
  frOutputView* view = MakeView(frRect{0, 0, 240, 120}, 0);
  view->Print("Build started\n");
  view->Print("Compiling Main.ksc ");
  view->Print("... ok\n");
  view->Print("Warning: gap (3, 4) {x}\n");
  view->Print("0 errors, 1 warning");
  Pump();
  INT32 w = 0, h = 0;
  const std::vector<UINT32> pixels = TextPixels(view, &w, &h);
  SaveTestPicture("outview", "known_prints", w, h, pixels);
  PngImage golden;
  ASSERT_TRUE(ReadPng(KEMRA_TEST_DATA "/revuriz/outview_known_prints.png", &golden));
  ASSERT_EQ(golden.width, w);
  ASSERT_EQ(golden.height, h);
  INT32 differ = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    const UINT32 want = UINT32{golden.rgb[3 * i]} << 16 | golden.rgb[3 * i + 1] << 8 | golden.rgb[3 * i + 2];
    if (pixels[i] != want && differ++ < 5)
      ADD_FAILURE() << "pixel " << i % static_cast<size_t>(w) << ", " << i / static_cast<size_t>(w) << ": "
                    << std::hex << pixels[i] << " not " << want;
  }
  EXPECT_EQ(differ, 0);
}

// After each print (a new line scrolls the pixels, a piece repaints its
// row) the view's pixels equal those of a full repaint.
TEST_F(frOutputViewTest, PixelsAfterAScrollingPrintEqualAFullRepaint) {
  for (INT32 flags : {0, 0x18}) {
    frOutputView* view = MakeView(frRect{0, 0, 260, 150}, flags);
    Pump();
    const char* prints[] = {"alpha\n",  "beta gamma\n", "open ", "piece ",
                            "closed\n", "Hg|yj_\n",     "",      "last line\n"};
    for (const char* text : prints) {
      view->Print(text);
      INT32 w = 0, h = 0;
      const std::vector<UINT32> printed = TextPixels(view, &w, &h);
      view->Refresh();
      Pump();
      const std::vector<UINT32> repainted = TextPixels(view, &w, &h);
      ASSERT_EQ(printed, repainted) << "flags " << flags << " after \"" << text << "\"";
      if (flags == 0x18 && text == prints[7]) SaveTestPicture("outview", "after_scrolling", w, h, printed);
    }
    view->Destroy(1);
  }
}

}  // namespace

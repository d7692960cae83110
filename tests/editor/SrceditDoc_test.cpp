// KemraEdit's document: files opened and saved with their own line ends and
// bytes (fixtures made by dos2unix's unix2dos and unix2mac), the standard
// failure for a file it cannot read or hold, the line array's growth, and
// the saved line numbers.
#include "editor/SrceditDoc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/FileTestHost.h"
#include "support/MessageBoxTexts.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF and zero bytes as they are on disk, which every comparison below depends
// on. A file that does not open reads as an empty string.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is closed at the end of the statement, so the bytes are on disk before a
// document opens the path. An existing file is replaced, which lets loops reuse one name.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The index stays below GetLineCount because asking for a line past the end would grow the
// document being examined.
std::vector<std::string> Lines(CSrceditDoc& doc) {
  std::vector<std::string> lines;
  for (int32_t i = 0; i < doc.GetLineCount(); ++i) lines.push_back(doc.GetLine(i));
  return lines;
}

class SrceditDocTest : public testing::Test {
 protected:
  SrceditDocTest() {
    dir_ = NewTempFolder("srcedit-");
    platform::ClearMessageBoxes();
  }
  ~SrceditDocTest() override {
    platform::ClearMessageBoxes();
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

TEST_F(SrceditDocTest, FilesKeepTheirBytesAndAreSavedWithTheirOwnLineEnd) {
  // The last entry is empty because the fixtures end with a line end. The explicit length 9 (4 + 1
  // + 4) carries the zero byte; without it the string would stop at "zero".
  const std::vector<std::string> fixture = {"class Lines",
                                            "{",
                                            "\tint32 n; // a\xe9",
                                            "\tstring s = \"x\\\"y\";",
                                            "}",
                                            std::string("zero\0byte", 9),
                                            ""};
  struct Case {
    std::string file;
    std::string lineEnd;
  };
  for (const Case& c :
       {Case{"lines_crlf.ksc", "\r\n"}, Case{"lines_lf.ksc", "\n"}, Case{"lines_cr.ksc", "\r"}}) {
    const fs::path source = fs::path(KEMRA_EDITOR_DATA) / c.file;
    CSrceditDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(source.c_str())) << c.file;
    EXPECT_EQ(Lines(doc), fixture) << c.file;
    EXPECT_EQ(doc.GetLineEnd(), c.lineEnd) << c.file;
    EXPECT_FALSE(doc.IsModified());
    const fs::path copy = dir_ / c.file;
    ASSERT_TRUE(doc.OnSaveDocument(copy.c_str()));
    EXPECT_EQ(ReadBytes(copy), ReadBytes(source)) << c.file;
  }
  // A file of mixed line ends is saved with its first; one without any, and
  // a new document, with CR LF.
  struct Mixed {
    std::string bytes;
    std::vector<std::string> lines;
    std::string saved;
  };
  // In the second row the first CR is followed by another CR, so it ends a line alone, and the CR
  // LF after it counts as one end: three lines, saved with CR, the first end met.
  const std::vector<Mixed> mixed = {
      {"a\nb\r\nc\rd", {"a", "b", "c", "d"}, "a\nb\nc\nd"},
      {"a\r\r\nb", {"a", "", "b"}, "a\r\rb"},
      {"single", {"single"}, "single"},
      {"", {""}, ""},
  };
  for (const Mixed& m : mixed) {
    WriteBytes(dir_ / "in.ksc", m.bytes);
    CSrceditDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument((dir_ / "in.ksc").c_str()));
    EXPECT_EQ(Lines(doc), m.lines);
    ASSERT_TRUE(doc.OnSaveDocument((dir_ / "out.ksc").c_str()));
    EXPECT_EQ(ReadBytes(dir_ / "out.ksc"), m.saved);
  }
  CSrceditDoc fresh;
  // The action keeps its default positions and only inserts; its "\n" splits the line in memory
  // and becomes CR LF on saving.
  CSourceAction typed;
  typed.inserted = "a\nb";
  ASSERT_TRUE(fresh.ExecuteAction(typed));
  ASSERT_TRUE(fresh.OnSaveDocument((dir_ / "new.ksc").c_str()));
  EXPECT_EQ(ReadBytes(dir_ / "new.ksc"), "a\r\nb");
  EXPECT_TRUE(MessageBoxTexts().empty());
}

TEST_F(SrceditDocTest, ALineReadFromAFileIsWrittenWithoutTouchingTheOthers) {
  WriteBytes(dir_ / "three.ksc", "ab\r\ncd\r\nef");
  CSrceditDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument((dir_ / "three.ksc").c_str()));
  // Grown: the new characters are zero bytes until written.
  char* buffer = doc.GetLineBuffer(1, 4);
  // Five bytes are compared: "cd", the two added characters, and the terminator after the new
  // length of 4.
  EXPECT_EQ(std::string(buffer, 5), std::string("cd\0\0\0", 5));
  std::memcpy(buffer, "wxyz", 4);
  doc.ReleaseLineBuffer(1, 4);
  // Cut at a zero byte written into it.
  doc.GetLineBuffer(0, 0)[1] = '\0';
  // A length of -1 takes the text up to the first zero byte, so "ab" turned into "a\0" becomes
  // "a".
  doc.ReleaseLineBuffer(0, -1);
  // Shortened without a write.
  doc.ReleaseLineBuffer(2, 1);
  EXPECT_EQ(Lines(doc), (std::vector<std::string>{"a", "wxyz", "e"}));
  EXPECT_STREQ(doc.GetLineText(2), "e");
  ASSERT_TRUE(doc.OnSaveDocument((dir_ / "three.ksc").c_str()));
  EXPECT_EQ(ReadBytes(dir_ / "three.ksc"), "a\r\nwxyz\r\ne");
}

TEST_F(SrceditDocTest, AFileThatCannotBeReadOrHeldFailsWithTheStandardMessage) {
  // One line more than a document holds.
  WriteBytes(dir_ / "tall.ksc", std::string(static_cast<size_t>(kMostDocumentLines), '\n'));
  fs::create_directories(dir_ / "folder.ksc");
  for (const fs::path& path : {dir_ / "missing.ksc", dir_ / "folder.ksc", dir_ / "tall.ksc"}) {
    // Cleared on each pass, so the check below proves exactly one message per failed open.
    platform::ClearMessageBoxes();
    CSrceditDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(path.c_str())) << path;
    EXPECT_EQ(MessageBoxTexts(), std::vector<std::string>{"Failed to open document."}) << path;
    // After a failed open the document holds a single empty line, with nothing left of a partly
    // read file.
    EXPECT_EQ(Lines(doc), std::vector<std::string>{""}) << path;
  }
}

TEST_F(SrceditDocTest, TheLineArrayGrowsByAnEighthBetweenFourAnd1024Entries) {
  struct Case {
    int32_t lines;
    size_t capacity;  // after one more line is inserted
  };
  // Opening leaves no spare room, so one insertion forces growth. An eighth of 1 is 0, raised to
  // 4: 1 + 4 = 5. For 100 it is 12, giving 112. For 20000 it is 2500, held to 1024, giving 21024.
  for (const Case& c : {Case{1, 5}, Case{100, 112}, Case{20000, 21024}}) {
    // One line end fewer than the lines wanted, since the text after the last one counts as a
    // line.
    WriteBytes(dir_ / "grow.ksc", std::string(static_cast<size_t>(c.lines - 1), '\n'));
    CSrceditDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument((dir_ / "grow.ksc").c_str()));
    ASSERT_EQ(doc.GetLineCount(), c.lines);
    doc.InsertLine(0);
    EXPECT_EQ(doc.GetLineCapacity(), c.capacity) << c.lines;
  }
  // A query past the end grows the document with empty lines.
  CSrceditDoc doc;
  EXPECT_EQ(doc.GetLineLength(5), 0);
  EXPECT_EQ(doc.GetLineCount(), 6);
}

TEST_F(SrceditDocTest, SavedLineNumbersFollowTheirLinesPast65535) {
  std::string text;
  // Each of the 70000 lines is ended, so the document has 70001, the last one empty, with saved
  // numbers 0 to 70000.
  for (int32_t i = 0; i < 70000; ++i) text += "l" + std::to_string(i) + "\n";
  WriteBytes(dir_ / "long.ksc", text);
  CSrceditDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument((dir_ / "long.ksc").c_str()));
  CSourceAction insert;
  insert.start = {1, 0};
  insert.removedEnd = {1, 0};
  insert.inserted = "new\n";
  ASSERT_TRUE(doc.ExecuteAction(insert));
  EXPECT_EQ(doc.GetSavedLine(1), -1);
  // Number 69999 now sits one line lower. Kept in 16 bits it would wrap to 4463.
  EXPECT_EQ(doc.FindSavedLine(69999), 70000);
  EXPECT_EQ(doc.GetLine(70000), "l69999");
  EXPECT_EQ(doc.FindSavedLine(70001), -1);
  // Saving numbers the lines again.
  ASSERT_TRUE(doc.OnSaveDocument((dir_ / "long.ksc").c_str()));
  // The inserted line, which had no number before, now has its own.
  EXPECT_EQ(doc.FindSavedLine(1), 1);
  EXPECT_EQ(doc.FindSavedLine(70000), 70000);
}

}  // namespace

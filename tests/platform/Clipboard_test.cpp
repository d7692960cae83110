// The clipboard beyond text: registered format names and their numbers,
// one window at a time, the blocks it takes and frees (counted), and
// another program's side as the test driver plays it.
#include "platform/win/Clipboard.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/WindowTree.h"

namespace {

HGLOBAL ClipTestBlock(const char* text) {
  const size_t size = std::strlen(text) + 1;
  const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(h), text, size);
  GlobalUnlock(h);
  return h;
}

class ClipboardFormatsTest : public testing::Test {
 protected:
  ClipboardFormatsTest() {
    platform::ClipboardReset();
    first_ = CreateWindowExA(0, "STATIC", "first", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    second_ = CreateWindowExA(0, "STATIC", "second", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  }
  ~ClipboardFormatsTest() override {
    platform::ClipboardReset();
    DestroyWindow(first_);
    DestroyWindow(second_);
  }
  HWND first_ = 0, second_ = 0;
};

// Names are numbered 0xC000 upward in the order they come; a name asked
// again in any case keeps its number, and the first spelling is its name.
TEST_F(ClipboardFormatsTest, RegisteredNamesKeepTheirNumbers) {
  // Names of this run alone: the numbers stay for the life of the process,
  // and a repeated run must find new names new.
  static int run = 0;
  const std::string tag = std::to_string(++run);
  const std::string nameA = "KemraTestFormatA" + tag, nameB = "KemraTestFormatB" + tag;
  const uint32_t a = RegisterClipboardFormatA(nameA.c_str());
  const uint32_t b = RegisterClipboardFormatA(nameB.c_str());
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(b, 0xFFFFu);
  EXPECT_EQ(b, a + 1);
  std::string lower = nameA, upper = nameB;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(RegisterClipboardFormatA(lower.c_str()), a);
  EXPECT_EQ(RegisterClipboardFormatA(upper.c_str()), b);
  EXPECT_EQ(RegisterClipboardFormatA(("KemraTestFormatC" + tag).c_str()), b + 1);
  EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
  EXPECT_EQ(RegisterClipboardFormatA(nullptr), 0u);
  char name[64] = {};
  EXPECT_EQ(GetClipboardFormatNameA(a, name, sizeof name), static_cast<int32_t>(nameA.size()));
  EXPECT_EQ(name, nameA);                             // the first spelling
  EXPECT_EQ(GetClipboardFormatNameA(a, name, 6), 5);  // cut to the buffer, with its zero
  EXPECT_STREQ(name, "Kemra");
  EXPECT_EQ(GetClipboardFormatNameA(CF_TEXT, name, sizeof name), 0);
  EXPECT_EQ(GetClipboardFormatNameA(b + 2, name, sizeof name), 0);  // not registered yet
}

// One window holds it at a time; the blocks set are the clipboard's, freed
// when it is emptied (live moveable blocks counted before and after).
TEST_F(ClipboardFormatsTest, AnotherWindowWaitsAndEmptyingFreesTheBlocks) {
  const platform::GlobalBlockCounts before = platform::LiveGlobalBlocks();
  const uint32_t opens = platform::ClipboardOpenCount();
  const uint32_t sequence = GetClipboardSequenceNumber();
  ASSERT_EQ(OpenClipboard(first_), 1);
  EXPECT_EQ(OpenClipboard(first_), 1);  // the same window again
  EXPECT_EQ(OpenClipboard(second_), 0);
  EXPECT_EQ(OpenClipboard(0), 0);
  EXPECT_EQ(GetOpenClipboardWindow(), first_);
  EXPECT_EQ(EmptyClipboard(), 1);
  EXPECT_EQ(GetClipboardOwner(), first_);
  const uint32_t format = RegisterClipboardFormatA("KemraTestPrivate");
  EXPECT_NE(SetClipboardData(CF_DIB, ClipTestBlock("bits")), 0u);
  EXPECT_NE(SetClipboardData(format, ClipTestBlock("private")), 0u);
  EXPECT_EQ(platform::LiveGlobalBlocks().moveable, before.moveable + 2);
  EXPECT_EQ(platform::ClipboardFormatList(), (std::vector<uint32_t>{CF_DIB, format}));
  EXPECT_EQ(IsClipboardFormatAvailable(format), 1);
  EXPECT_EQ(IsClipboardFormatAvailable(CF_TEXT), 0);
  EXPECT_EQ(CloseClipboard(), 1);
  EXPECT_GT(GetClipboardSequenceNumber(), sequence);
  // The second window now opens it, and emptying frees both blocks.
  ASSERT_EQ(OpenClipboard(second_), 1);
  EXPECT_EQ(EmptyClipboard(), 1);
  EXPECT_EQ(CloseClipboard(), 1);
  EXPECT_EQ(platform::LiveGlobalBlocks().moveable, before.moveable);
  EXPECT_TRUE(platform::ClipboardFormatList().empty());
  EXPECT_EQ(platform::ClipboardOpenCount(), opens + 3);  // the refused opens do not count
}

// The driver's other program: its copy replaces what was there (freeing
// it) and owns the clipboard with no window of ours; while it holds the
// clipboard open nobody here opens it, and its copy waits for ours.
TEST_F(ClipboardFormatsTest, AnotherProgramCopiesAndHolds) {
  const platform::GlobalBlockCounts before = platform::LiveGlobalBlocks();
  ASSERT_TRUE(platform::ClipboardPutText(first_, "ours"));
  const char dib[] = "\x28\0\0\0 a bitmap header and bits";
  ASSERT_TRUE(platform::ClipboardPutFromOtherProgram(CF_DIB, dib, sizeof dib));
  EXPECT_EQ(platform::ClipboardFormatList(), std::vector<uint32_t>{CF_DIB});
  EXPECT_EQ(GetClipboardOwner(), 0u);
  EXPECT_EQ(platform::LiveGlobalBlocks().moveable, before.moveable + 1);
  ASSERT_EQ(OpenClipboard(first_), 1);
  const HGLOBAL block = GetClipboardData(CF_DIB);
  ASSERT_NE(block, 0u);
  EXPECT_EQ(GlobalSize(block), sizeof dib);
  EXPECT_EQ(std::memcmp(GlobalLock(block), dib, sizeof dib), 0);
  GlobalUnlock(block);
  // Held here: the other program can neither copy nor hold it.
  EXPECT_FALSE(platform::ClipboardPutFromOtherProgram(CF_TEXT, "x", 2));
  EXPECT_FALSE(platform::ClipboardHoldByOtherProgram());
  EXPECT_EQ(CloseClipboard(), 1);
  // Held there: no window here opens it, and the blocks stay as they were.
  ASSERT_TRUE(platform::ClipboardHoldByOtherProgram());
  EXPECT_EQ(OpenClipboard(first_), 0);
  EXPECT_EQ(OpenClipboard(0), 0);
  EXPECT_FALSE(platform::ClipboardPutText(first_, "refused"));
  EXPECT_EQ(platform::LiveGlobalBlocks().moveable, before.moveable + 1);
  platform::ClipboardReleaseByOtherProgram();
  EXPECT_EQ(OpenClipboard(first_), 1);
  EXPECT_EQ(CloseClipboard(), 1);
  platform::ClipboardReset();
  EXPECT_EQ(platform::LiveGlobalBlocks().moveable, before.moveable);
}

// Text between the clipboard's code page 1252 with CR LF and the desktop's
// UTF-8 with line feeds, both ways, as a table.
TEST(ClipboardDesktopText, ConvertsCodePageAndLineEnds) {
  struct Case {
    const char* cp1252;
    const char* utf8;
  };
  const Case both[] = {
      {"plain", "plain"},
      {"caf\xE9 \x80 \x96", "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x93"},  // é, euro, en dash
      {"one\r\ntwo\r\n", "one\ntwo\n"},
      {"\xFF\xA0", "\xC3\xBF\xC2\xA0"},
      {"", ""},
  };
  for (const Case& c : both) {
    EXPECT_EQ(platform::DesktopTextOfClipboardText(c.cp1252), c.utf8) << c.cp1252;
    EXPECT_EQ(platform::ClipboardTextOfDesktopText(c.utf8), c.cp1252) << c.utf8;
  }
  const Case in[] = {
      {"a\r\nb", "a\nb"},                   // a lone line feed becomes CR LF
      {"a\r\nb", "a\r\nb"},                 // one already after CR stays one
      {"?", "\xE4\xB8\xAD"},                // a character 1252 lacks
      {"???", "\xF0\x9F\x98\x80\xC0\xAF"},  // beyond 16 bits; an overlong form, byte by byte
      {"?x", "\xE2\x82x"},                  // cut short
      {"?", "\xED\xA0\x80"},                // a surrogate
  };
  for (const Case& c : in) EXPECT_EQ(platform::ClipboardTextOfDesktopText(c.utf8), c.cp1252) << c.utf8;
  EXPECT_EQ(platform::DesktopTextOfClipboardText(std::string("a\0b", 3)), "a");  // to the first zero
  EXPECT_EQ(platform::DesktopTextOfClipboardText("cr\r"), "cr\r");               // a lone CR stays
}

// The desktop link: asked before each use, told of each opening that
// changed the contents once it closes, with the text or none.
std::vector<std::string> g_clipTestPublished;
int g_clipTestFetches = 0;

TEST_F(ClipboardFormatsTest, TheDesktopLinkHearsChangesWhenTheClipboardCloses) {
  g_clipTestPublished.clear();
  g_clipTestFetches = 0;
  platform::SetClipboardDesktopLink(
      {[] { ++g_clipTestFetches; },
       [](const std::string* text) { g_clipTestPublished.push_back(text ? *text : "(none)"); }});
  ASSERT_TRUE(platform::ClipboardPutText(first_, "sent"));
  EXPECT_EQ(g_clipTestFetches, 1);
  std::string text;
  ASSERT_TRUE(platform::ClipboardGetText(first_, &text));  // reading changes nothing
  EXPECT_EQ(IsClipboardFormatAvailable(CF_TEXT), 1);
  EXPECT_EQ(g_clipTestFetches, 3);
  ASSERT_EQ(OpenClipboard(first_), 1);
  EXPECT_EQ(EmptyClipboard(), 1);
  EXPECT_NE(SetClipboardData(RegisterClipboardFormatA("KemraTestPrivate"), ClipTestBlock("p")), 0u);
  EXPECT_EQ(OpenClipboard(first_), 1);  // the same opening: one close ends it
  EXPECT_EQ(CloseClipboard(), 1);
  EXPECT_EQ(g_clipTestPublished, (std::vector<std::string>{"sent", "(none)"}));
  EXPECT_EQ(CloseClipboard(), 0);
  // Another program's copy is not told back.
  ASSERT_TRUE(platform::ClipboardPutFromOtherProgram(CF_TEXT, "in", 3));
  platform::SetClipboardDesktopLink({nullptr, nullptr});
  EXPECT_EQ(g_clipTestPublished.size(), 2u);
}

}  // namespace

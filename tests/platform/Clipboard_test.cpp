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
  const uint32_t a = RegisterClipboardFormatA("KemraTestFormatA");
  const uint32_t b = RegisterClipboardFormatA("KemraTestFormatB");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(b, 0xFFFFu);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(RegisterClipboardFormatA("kemratestformata"), a);
  EXPECT_EQ(RegisterClipboardFormatA("KEMRATESTFORMATB"), b);
  EXPECT_EQ(RegisterClipboardFormatA("KemraTestFormatC"), b + 1);
  EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
  EXPECT_EQ(RegisterClipboardFormatA(nullptr), 0u);
  char name[64] = {};
  EXPECT_EQ(GetClipboardFormatNameA(a, name, sizeof name), 16);
  EXPECT_STREQ(name, "KemraTestFormatA");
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

}  // namespace

// The window layout records: the 'wifo' block written byte for byte and read
// back, the reading rules (keys, left-out values, replaced records, faults
// that keep the records before them), and the lists' own operations.
#include "revuriz/WindowLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/TextFileTestKit.h"
#include "core/kernel/exSys.h"
#include "core/text/trText.h"

namespace {

constexpr UINT32 kPalette = MakeTag("tlwn");
constexpr UINT32 kDocument = MakeTag("docw");

class WindowLayoutStreamTest : public TextFileFixture {
 protected:
  // Reads text as a bare 'wifo' block into list; the error code, or 0.
  INT32 Read(WindowLayoutList* list, const std::string& text) {
    const std::string name = Memory(text);
    trText in(host());
    INT32 code = 0;
    // clang-format off
    exTRY
      in.OpenRead(name.c_str());
      list->Read(&in);
      exPopTry(FALSE);
    exCATCH
      code = exCaught_;
      exPopTry(FALSE);
    exEND
    // clang-format on
    return code;
  }

  // The bytes the list writes as a bare block.
  std::string Written(WindowLayoutList* list) {
    {
      trText out(host());
      out.OpenWrite("K:\\wifo.txt", 0);
      list->Write(&out);
    }
    std::vector<UINT8> b = Bytes(dir_ / "wifo.txt");
    return std::string(b.begin(), b.end());
  }
};

// The block of the given records' bodies, as the writer lays it out.
std::string Block(const std::string& records) { return "wifo I0\r\n{\r\n" + records + "\r\n};"; }

// The golden file, typed from the block's documented example.
std::string Golden() {
  std::ifstream in(KEMRA_TEST_DATA "/revuriz/wifo_tlwn.txt", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A kind from its four characters.
UINT32 KindOf(const char* text) {
  UINT32 kind = 0;
  std::memcpy(&kind, text, 4);
  return kind;
}

TEST_F(WindowLayoutStreamTest, ThePaletteRecordIsWrittenAsTheExampleAndReadBack) {
  WindowLayoutList list;
  const INT32 bounds[4] = {10, 20, 310, 220};
  ASSERT_NE(list.Set(kPalette, 0, bounds, FALSE, TRUE), nullptr);
  ASSERT_TRUE(list.SetUser2(kPalette, 0, 1));
  const std::string golden = Golden();
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(Written(&list), golden);

  WindowLayoutList back;
  ASSERT_EQ(Read(&back, golden), 0);
  ASSERT_EQ(back.Count(), 1);
  const WindowLayout* r = back.Find(kPalette, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->bounds[0], 10);
  EXPECT_EQ(r->bounds[1], 20);
  EXPECT_EQ(r->bounds[2], 310);
  EXPECT_EQ(r->bounds[3], 220);
  EXPECT_EQ(r->visible, 1);
  EXPECT_EQ(r->resizeable, 0);
  EXPECT_EQ(r->user1, 0);
  EXPECT_EQ(r->user2, 1);
}

TEST_F(WindowLayoutStreamTest, ZeroUserValuesAreLeftOutAndReadBackAsZero) {
  WindowLayoutList list;
  const INT32 bounds[4] = {-5, 0, 100, 2147483647};
  list.Set(kDocument, 107, bounds, TRUE, FALSE);
  list.Set(kPalette, -3, bounds, FALSE, TRUE);
  list.SetUser1(kPalette, -3, -7);
  const std::string text = Written(&list);
  EXPECT_EQ(text, Block("\tdocw I107\r\n\t{\r\n\t\tBounds { -5, 0, 100, 2147483647} ;\r\n\t\tVisible FALSE;\r\n"
                        "\t\tResizeable TRUE;\r\n\t};\r\n"
                        "\ttlwn \"I-3\"\r\n\t{\r\n\t\tBounds { -5, 0, 100, 2147483647} ;\r\n\t\tVisible TRUE;\r\n"
                        "\t\tResizeable FALSE;\r\n\t\tUser1 -7;\r\n\t};"));
  WindowLayoutList back;
  ASSERT_EQ(Read(&back, text), 0);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.At(0)->kind, kDocument);
  EXPECT_EQ(back.GetUser1(kDocument, 107), 0);
  EXPECT_EQ(back.GetUser2(kDocument, 107), 0);
  EXPECT_EQ(back.GetUser1(kPalette, -3), -7);
  EXPECT_EQ(back.Find(kDocument, 107)->bounds[3], 2147483647);
}

// One record block with its kind, value and body.
std::string Record(const std::string& kind, const std::string& value, const std::string& body) {
  return kind + " " + value + "\r\n{\r\n" + body + "};\r\n";
}
const char* const kBody = "Bounds { 1, 2, 3, 4} ;\r\nVisible TRUE;\r\nResizeable TRUE;\r\n";

TEST_F(WindowLayoutStreamTest, ReadingRules) {
  struct Expect {
    const char* kind;
    INT32 key;
    INT32 left;  // bounds[0]
    INT32 user2;
  };
  struct Case {
    const char* name;
    std::string text;
    INT32 code;
    std::vector<Expect> records;  // the list after reading, in order
  } cases[] = {
      {"I107 is key 107", Block(Record("docw", "I107", kBody)), 0, {{"docw", 107, 1, 0}}},
      {"X5 is key 0", Block(Record("docw", "X5", kBody)), 0, {{"docw", 0, 1, 0}}},
      {"a quoted negative key", Block(Record("docw", "\"I-12\"", kBody)), 0, {{"docw", -12, 1, 0}}},
      {"every statement may be left out", Block(Record("docw", "I0", "")), 0, {{"docw", 0, 0, 0}}},
      {"a later record of the same kind and key replaces the earlier",
       Block(Record("docw", "I1", kBody) + Record("tlwn", "I1", kBody) +
             Record("docw", "I1", "Bounds { 9, 2, 3, 4} ;\r\nUser2 1;\r\n")),
       0,
       {{"docw", 1, 9, 1}, {"tlwn", 1, 1, 0}}},
      {"a statement out of order",
       Block(Record("docw", "I1", kBody) + Record("tlwn", "I0", "Visible TRUE;\r\nBounds { 1, 2, 3, 4} ;\r\n")),
       9,
       {{"docw", 1, 1, 0}}},
      {"a statement of another name",
       Block(Record("docw", "I1", kBody) + Record("tlwn", "I0", "Shown TRUE;\r\n")),
       9,
       {{"docw", 1, 1, 0}}},
      {"a malformed value",
       Block(Record("docw", "I1", kBody) + Record("tlwn", "I0", "Bounds { 1, 2, x, 4} ;\r\n")),
       9,
       {{"docw", 1, 1, 0}}},
      {"a key beyond 32 bits",
       Block(Record("docw", "I1", kBody) + Record("tlwn", "I4294967297", kBody)),
       9,
       {{"docw", 1, 1, 0}}},
      {"a key just beyond the lowest", Block(Record("tlwn", "\"I-2147483649\"", kBody)), 9, {}},
      {"the lowest key", Block(Record("tlwn", "\"I-2147483648\"", kBody)), 0, {{"tlwn", INT32_MIN, 1, 0}}},
      {"a kind of three characters", Block(Record("docw", "I1", kBody) + Record("tlw", "I0", kBody)), 9,
       {{"docw", 1, 1, 0}}},
      {"a kind of five characters", Block(Record("tlwnx", "I0", kBody)), 9, {}},
      {"a kind that is a number", Block(Record("1234", "I0", kBody)), 9, {}},
      {"the block's end missing", "wifo I0\r\n{\r\n" + Record("docw", "I1", kBody), 9, {{"docw", 1, 1, 0}}},
      {"another block", "wifx I0\r\n{\r\n};", 9, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowLayoutList list;
    list.Set(MakeTag("old_"), 0, nullptr, FALSE, FALSE);  // reading clears the list first
    EXPECT_EQ(Read(&list, c.text), c.code);
    ASSERT_EQ(list.Count(), static_cast<INT32>(c.records.size()));
    for (size_t i = 0; i < c.records.size(); ++i) {
      const WindowLayout* r = list.At(static_cast<INT32>(i));
      const Expect& e = c.records[i];
      EXPECT_EQ(r->kind, KindOf(e.kind));
      EXPECT_EQ(r->key, e.key);
      EXPECT_EQ(r->bounds[0], e.left);
      EXPECT_EQ(r->user2, e.user2);
    }
  }
}

TEST(WindowLayoutListTest, SettersAnswerFalseForAMissingRecord) {
  WindowLayoutList list;
  const INT32 bounds[4] = {1, 2, 3, 4};
  EXPECT_FALSE(list.SetBounds(kDocument, 0, bounds));
  EXPECT_FALSE(list.SetVisible(kDocument, 0, TRUE));
  EXPECT_FALSE(list.SetUser1(kDocument, 0, 5));
  EXPECT_FALSE(list.SetUser2(kDocument, 0, 5));
  EXPECT_EQ(list.Count(), 0) << "setters never make records";
  EXPECT_TRUE(list.GetVisible(kDocument, 0, TRUE));
  EXPECT_FALSE(list.GetVisible(kDocument, 0, FALSE));
  EXPECT_EQ(list.GetUser1(kDocument, 0), 0);

  list.Set(kDocument, 0, nullptr, TRUE, FALSE);
  EXPECT_FALSE(list.SetUser1(kDocument, 1, 5)) << "another key";
  EXPECT_FALSE(list.SetUser1(kPalette, 0, 5)) << "another kind";
  EXPECT_TRUE(list.SetBounds(kDocument, 0, bounds));
  EXPECT_TRUE(list.SetVisible(kDocument, 0, TRUE));
  EXPECT_TRUE(list.SetUser1(kDocument, 0, 5));
  EXPECT_TRUE(list.SetUser2(kDocument, 0, 6));
  const WindowLayout* r = list.Find(kDocument, 0);
  EXPECT_EQ(r->bounds[3], 4);
  EXPECT_TRUE(list.GetVisible(kDocument, 0, FALSE));
  EXPECT_EQ(list.GetUser1(kDocument, 0), 5);
  EXPECT_EQ(list.GetUser2(kDocument, 0), 6);
  // Set makes a fresh record: the user values go back to 0.
  list.Set(kDocument, 0, bounds, TRUE, TRUE);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetUser1(kDocument, 0), 0);
}

TEST(WindowLayoutListTest, MergeKeepsTheOthersOwnRecordsAndCopyClearsFirst) {
  WindowLayoutList a, b;
  const INT32 one[4] = {1, 1, 1, 1}, two[4] = {2, 2, 2, 2};
  a.Set(kDocument, 0, one, TRUE, TRUE);
  a.Set(kPalette, 0, one, TRUE, TRUE);
  b.Set(kDocument, 0, two, TRUE, FALSE);
  b.Set(kDocument, 5, two, TRUE, FALSE);

  a.MergeInto(&b);
  ASSERT_EQ(b.Count(), 3);
  EXPECT_EQ(b.Find(kDocument, 0)->bounds[0], 1) << "replaced by the merged record";
  EXPECT_EQ(b.Find(kDocument, 5)->bounds[0], 2) << "its own record stays";
  EXPECT_EQ(b.At(2)->kind, kPalette) << "new records are appended";

  a.CopyTo(&b);
  ASSERT_EQ(b.Count(), 2);
  EXPECT_EQ(b.Find(kDocument, 5), nullptr);
  EXPECT_EQ(a.Count(), 2) << "the source is untouched";
}

TEST(WindowLayoutKeyTest, KeysFromValues) {
  struct Case {
    const char* value;
    BOOL fits;
    INT32 key;
  } cases[] = {
      {"I0", TRUE, 0},          {"I107", TRUE, 107},          {"X5", TRUE, 0},
      {"i5", TRUE, 0},          {"I", TRUE, 0},               {"I2147483647", TRUE, 2147483647},
      {"I2147483648", FALSE, 0}, {"I-2147483648", TRUE, INT32_MIN}, {"I99999999999999999999", FALSE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    INT32 key = -1;
    EXPECT_EQ(WindowLayoutKeyFromValue(c.value, &key), c.fits);
    if (c.fits) EXPECT_EQ(key, c.key);
  }
}

}  // namespace

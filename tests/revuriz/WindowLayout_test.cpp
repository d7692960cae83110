// The window layout records: the 'wifo' block written byte for byte and read
// back, the reading rules (keys, left-out values, replaced records, faults
// that keep the records before them), and the lists' own operations.
#include "framework/WindowLayout.h"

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

// Checks WindowLayoutList both as a store in memory and as text. The stream tests go through the
// fixture's two helpers, one turning a list into the bytes of a block and the other filling a list
// from text and handing a raised error back as a code. The builder functions below compose the
// expected or malformed text, so one layout of the block's frame serves writing and reading. The
// later tests use lists with no file at all, and the last one checks the conversion of a record's
// value to its key by itself. A record is identified by its kind and key together.
constexpr UINT32 kLayoutPalette = MakeTag("tlwn");
constexpr UINT32 kLayoutDocument = MakeTag("docw");

// Read turns a raised error into a plain return value, so a test can still look at what the list
// holds after a failed read.
class WindowLayoutStreamTest : public TextFileFixture {
 protected:
  // Reads text as a bare 'wifo' block into list; the error code, or 0.
  INT32 Read(WindowLayoutList* list, const std::string& text) {
    const std::string name = Memory(text);
    trText in(host());
    // Stays 0 when nothing is raised, which the tests compare with exErrNone.
    INT32 code = 0;
    exTRY {
      in.OpenRead(name.c_str());
      list->Read(&in);
      exPopTry(FALSE);
    }
    // A fault ends the reading here but leaves the list as it stood, and ReadingRules relies on
    // this to count the records read before the fault. Both branches call exPopTry themselves.
    exCATCH {
      code = exCaught_;
      exPopTry(FALSE);
    }
    exEND
    return code;
  }

  // The bytes the list writes as a bare block.
  std::string Written(WindowLayoutList* list) {
    {
      // The inner scope destroys the writer before the file is read back. The K: path is the same
      // file as wifo.txt in dir_, which is read below.
      trText out(host());
      out.OpenWrite("K:\\wifo.txt", 0);
      list->Write(&out);
    }
    std::vector<UINT8> b = Bytes(dir_ / "wifo.txt");
    return std::string(b.begin(), b.end());
  }
};

// The block of the given records' bodies, as the writer lays it out.
std::string WifoBlock(const std::string& records) { return "wifo I0\r\n{\r\n" + records + "\r\n};"; }

// The golden file, typed from the block's documented example.
std::string WifoGolden() {
  // Binary mode keeps the CR LF pairs intact for the byte comparison. A file that cannot be opened
  // gives an empty string, so the caller checks for that first.
  std::ifstream in(KEMRA_TEST_DATA "/revuriz/wifo_tlwn.txt", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A kind from its four characters.
UINT32 WifoKind(const char* text) {
  // Copies the characters in memory order, the form in which the tests compare kinds with
  // MakeTag's values. The text must have at least four characters; later ones are ignored.
  UINT32 kind = 0;
  std::memcpy(&kind, text, 4);
  return kind;
}

TEST_F(WindowLayoutStreamTest, ThePaletteRecordIsWrittenAsTheExampleAndReadBack) {
  WindowLayoutList list;
  const INT32 bounds[4] = {10, 20, 310, 220};
  // The two flags are resizeable, then visible: FALSE, TRUE here reads back below as resizeable 0
  // and visible 1.
  ASSERT_NE(list.Set(kLayoutPalette, 0, bounds, FALSE, TRUE), nullptr);
  ASSERT_TRUE(list.SetUser2(kLayoutPalette, 0, 1));
  const std::string golden = WifoGolden();
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(Written(&list), golden);

  WindowLayoutList back;
  // Reads the golden text and not the list's own output, so the reader is still tested against the
  // file when the writer's comparison above fails.
  ASSERT_EQ(Read(&back, golden), exErrNone);
  ASSERT_EQ(back.Count(), 1);
  const WindowLayout* r = back.Find(kLayoutPalette, 0);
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
  // A negative, a zero and the largest INT32 show that the bounds keep sign and full range.
  const INT32 bounds[4] = {-5, 0, 100, 2147483647};
  list.Set(kLayoutDocument, 107, bounds, TRUE, FALSE);
  list.Set(kLayoutPalette, -3, bounds, FALSE, TRUE);
  // Must follow Set, which puts the user values back to 0. Only User1 is non-zero here, so the
  // expected text has a User1 line and no User2 line.
  list.SetUser1(kLayoutPalette, -3, -7);
  const std::string text = Written(&list);
  // Records come out in the order they were set. Key 107 is written bare as I107, while the
  // negative key is quoted, "I-3".
  EXPECT_EQ(
      text,
      WifoBlock("\tdocw I107\r\n\t{\r\n\t\tBounds { -5, 0, 100, 2147483647} ;\r\n\t\tVisible FALSE;\r\n"
                "\t\tResizeable TRUE;\r\n\t};\r\n"
                "\ttlwn \"I-3\"\r\n\t{\r\n\t\tBounds { -5, 0, 100, 2147483647} ;\r\n\t\tVisible TRUE;\r\n"
                "\t\tResizeable FALSE;\r\n\t\tUser1 -7;\r\n\t};"));
  WindowLayoutList back;
  ASSERT_EQ(Read(&back, text), exErrNone);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.At(0)->kind, kLayoutDocument);
  EXPECT_EQ(back.GetUser1(kLayoutDocument, 107), 0);
  EXPECT_EQ(back.GetUser2(kLayoutDocument, 107), 0);
  EXPECT_EQ(back.GetUser1(kLayoutPalette, -3), -7);
  EXPECT_EQ(back.Find(kLayoutDocument, 107)->bounds[3], 2147483647);
}

// One record block with its kind, value and body.
std::string WifoRecord(const std::string& kind, const std::string& value, const std::string& body) {
  // The value goes in verbatim, so a negative key must bring its own quotes, and a non-empty body
  // must end its last line itself. The result has no tabs, unlike the writer's layout, so these
  // cases also show that the reader does not depend on indentation.
  return kind + " " + value + "\r\n{\r\n" + body + "};\r\n";
}
// Left bound 1 and no user values: a record read from this body shows as left 1, user2 0 in the
// table below.
const char* const kWifoBody = "Bounds { 1, 2, 3, 4} ;\r\nVisible TRUE;\r\nResizeable TRUE;\r\n";

TEST_F(WindowLayoutStreamTest, ReadingRules) {
  // Left and user2 are enough to tell which text a record came from: in the replacement case the
  // second docw I1 gives 9 and 1 where the first gave 1 and 0, and it keeps the first one's place
  // ahead of tlwn.
  struct Expect {
    const char* kind;
    INT32 key;
    INT32 left;  // bounds[0]
    INT32 user2;
  };
  // For a syntax error, records lists only those completed before the fault; the faulty record
  // itself is never kept. The out-of-range keys guard against wrapping: 4294967297 cut to 32 bits
  // would pass as key 1, and -2147483649 as 2147483647.
  struct Case {
    const char* name;
    std::string text;
    INT32 code;
    std::vector<Expect> records;  // the list after reading, in order
  } cases[] = {
      {"I107 is key 107", WifoBlock(WifoRecord("docw", "I107", kWifoBody)), exErrNone, {{"docw", 107, 1, 0}}},
      {"X5 is key 0", WifoBlock(WifoRecord("docw", "X5", kWifoBody)), exErrNone, {{"docw", 0, 1, 0}}},
      {"a quoted negative key",
       WifoBlock(WifoRecord("docw", "\"I-12\"", kWifoBody)),
       exErrNone,
       {{"docw", -12, 1, 0}}},
      {"every statement may be left out",
       WifoBlock(WifoRecord("docw", "I0", "")),
       exErrNone,
       {{"docw", 0, 0, 0}}},
      {"a later record of the same kind and key replaces the earlier",
       WifoBlock(WifoRecord("docw", "I1", kWifoBody) + WifoRecord("tlwn", "I1", kWifoBody) +
                 WifoRecord("docw", "I1", "Bounds { 9, 2, 3, 4} ;\r\nUser2 1;\r\n")),
       exErrNone,
       {{"docw", 1, 9, 1}, {"tlwn", 1, 1, 0}}},
      {"a statement out of order",
       WifoBlock(WifoRecord("docw", "I1", kWifoBody) +
                 WifoRecord("tlwn", "I0", "Visible TRUE;\r\nBounds { 1, 2, 3, 4} ;\r\n")),
       exErrSyntax,
       {{"docw", 1, 1, 0}}},
      {"a statement of another name",
       WifoBlock(WifoRecord("docw", "I1", kWifoBody) + WifoRecord("tlwn", "I0", "Shown TRUE;\r\n")),
       exErrSyntax,
       {{"docw", 1, 1, 0}}},
      {"a malformed value",
       WifoBlock(WifoRecord("docw", "I1", kWifoBody) +
                 WifoRecord("tlwn", "I0", "Bounds { 1, 2, x, 4} ;\r\n")),
       exErrSyntax,
       {{"docw", 1, 1, 0}}},
      {"a key beyond 32 bits",
       WifoBlock(WifoRecord("docw", "I1", kWifoBody) + WifoRecord("tlwn", "I4294967297", kWifoBody)),
       exErrSyntax,
       {{"docw", 1, 1, 0}}},
      {"a key just beyond the lowest",
       WifoBlock(WifoRecord("tlwn", "\"I-2147483649\"", kWifoBody)),
       exErrSyntax,
       {}},
      {"the lowest key",
       WifoBlock(WifoRecord("tlwn", "\"I-2147483648\"", kWifoBody)),
       exErrNone,
       {{"tlwn", INT32_MIN, 1, 0}}},
      {"a kind of three characters",
       WifoBlock(WifoRecord("docw", "I1", kWifoBody) + WifoRecord("tlw", "I0", kWifoBody)),
       exErrSyntax,
       {{"docw", 1, 1, 0}}},
      {"a kind of five characters", WifoBlock(WifoRecord("tlwnx", "I0", kWifoBody)), exErrSyntax, {}},
      {"a kind that is a number", WifoBlock(WifoRecord("1234", "I0", kWifoBody)), exErrSyntax, {}},
      {"the block's end missing",
       "wifo I0\r\n{\r\n" + WifoRecord("docw", "I1", kWifoBody),
       exErrSyntax,
       {{"docw", 1, 1, 0}}},
      {"another block", "wifx I0\r\n{\r\n};", exErrSyntax, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowLayoutList list;
    // The cases that fail with an empty expectation, such as the wrong block name, show that this
    // record goes even when nothing is read. Set accepts null bounds.
    list.Set(MakeTag("old_"), 0, nullptr, FALSE, FALSE);  // reading clears the list first
    EXPECT_EQ(Read(&list, c.text), c.code);
    // An assertion, because At below is called for each expected index; a mismatch ends the whole
    // test, so later cases do not run.
    ASSERT_EQ(list.Count(), static_cast<INT32>(c.records.size()));
    for (size_t i = 0; i < c.records.size(); ++i) {
      const WindowLayout* r = list.At(static_cast<INT32>(i));
      const Expect& e = c.records[i];
      EXPECT_EQ(r->kind, WifoKind(e.kind));
      EXPECT_EQ(r->key, e.key);
      EXPECT_EQ(r->bounds[0], e.left);
      EXPECT_EQ(r->user2, e.user2);
    }
  }
}

TEST(WindowLayoutListTest, SettersAnswerFalseForAMissingRecord) {
  WindowLayoutList list;
  const INT32 bounds[4] = {1, 2, 3, 4};
  EXPECT_FALSE(list.SetBounds(kLayoutDocument, 0, bounds));
  EXPECT_FALSE(list.SetVisible(kLayoutDocument, 0, TRUE));
  EXPECT_FALSE(list.SetUser1(kLayoutDocument, 0, 5));
  EXPECT_FALSE(list.SetUser2(kLayoutDocument, 0, 5));
  EXPECT_EQ(list.Count(), 0) << "setters never make records";
  // With no record, GetVisible answers the default passed as its third argument, hence both
  // defaults are tried.
  EXPECT_TRUE(list.GetVisible(kLayoutDocument, 0, TRUE));
  EXPECT_FALSE(list.GetVisible(kLayoutDocument, 0, FALSE));
  EXPECT_EQ(list.GetUser1(kLayoutDocument, 0), 0);

  list.Set(kLayoutDocument, 0, nullptr, TRUE, FALSE);
  // One record exists now, so these two failures show that kind and key must both match.
  EXPECT_FALSE(list.SetUser1(kLayoutDocument, 1, 5)) << "another key";
  EXPECT_FALSE(list.SetUser1(kLayoutPalette, 0, 5)) << "another kind";
  EXPECT_TRUE(list.SetBounds(kLayoutDocument, 0, bounds));
  EXPECT_TRUE(list.SetVisible(kLayoutDocument, 0, TRUE));
  EXPECT_TRUE(list.SetUser1(kLayoutDocument, 0, 5));
  EXPECT_TRUE(list.SetUser2(kLayoutDocument, 0, 6));
  const WindowLayout* r = list.Find(kLayoutDocument, 0);
  EXPECT_EQ(r->bounds[3], 4);
  // The default is the opposite of the stored value, so TRUE can only come from the record.
  EXPECT_TRUE(list.GetVisible(kLayoutDocument, 0, FALSE));
  EXPECT_EQ(list.GetUser1(kLayoutDocument, 0), 5);
  EXPECT_EQ(list.GetUser2(kLayoutDocument, 0), 6);
  // Set makes a fresh record: the user values go back to 0.
  list.Set(kLayoutDocument, 0, bounds, TRUE, TRUE);
  // Setting an existing kind and key replaces that record and does not add a second.
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetUser1(kLayoutDocument, 0), 0);
}

TEST(WindowLayoutListTest, MergeKeepsTheOthersOwnRecordsAndCopyClearsFirst) {
  WindowLayoutList a, b;
  // The bounds mark the source: 1 for records from a, 2 for those from b.
  const INT32 one[4] = {1, 1, 1, 1}, two[4] = {2, 2, 2, 2};
  a.Set(kLayoutDocument, 0, one, TRUE, TRUE);
  a.Set(kLayoutPalette, 0, one, TRUE, TRUE);
  b.Set(kLayoutDocument, 0, two, TRUE, FALSE);
  b.Set(kLayoutDocument, 5, two, TRUE, FALSE);

  // b holds document 0 and document 5. Document 0 is replaced, document 5 has no counterpart in a,
  // and palette 0 is new, so it lands at index 2 and the count is 3.
  a.MergeInto(&b);
  ASSERT_EQ(b.Count(), 3);
  EXPECT_EQ(b.Find(kLayoutDocument, 0)->bounds[0], 1) << "replaced by the merged record";
  EXPECT_EQ(b.Find(kLayoutDocument, 5)->bounds[0], 2) << "its own record stays";
  EXPECT_EQ(b.At(2)->kind, kLayoutPalette) << "new records are appended";

  // Document 5 survived the merge but not the copy, which leaves exactly a's two records.
  a.CopyTo(&b);
  ASSERT_EQ(b.Count(), 2);
  EXPECT_EQ(b.Find(kLayoutDocument, 5), nullptr);
  EXPECT_EQ(a.Count(), 2) << "the source is untouched";
}

TEST(WindowLayoutKeyTest, KeysFromValues) {
  struct Case {
    const char* value;
    BOOL fits;
    INT32 key;
  } cases[] = {
      {"I0", TRUE, 0},
      {"I107", TRUE, 107},
      {"X5", TRUE, 0},
      {"i5", TRUE, 0},
      {"I", TRUE, 0},
      {"I2147483647", TRUE, 2147483647},
      {"I2147483648", FALSE, 0},
      {"I-2147483648", TRUE, INT32_MIN},
      {"I99999999999999999999", FALSE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // No row expects -1, so an accepted value that left the key unwritten would be noticed.
    INT32 key = -1;
    EXPECT_EQ(WindowLayoutKeyFromValue(c.value, &key), c.fits);
    // The key is not compared for a refused value, so the 0 in those rows is only a filler.
    if (c.fits) {
      EXPECT_EQ(key, c.key);
    }
  }
}

}  // namespace

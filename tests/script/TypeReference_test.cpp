// The type reference pages of a small declaration set ("shapes.sym"
// including "base.sym"), parsed in documentation mode as a System compile
// parses it and written directly: the pages of both modes against golden
// pages typed by hand, the lines of the symbols as they were after a run,
// also one that an allocation failure ends part way, and a folder where
// no page can be created.
//
// With KEMRA_REFPAGES_OUT set, the pages written are also copied there
// (script/ and fileformat/), for the page checker and tidy under CTest.
#include "script/TypeReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/objects/StrTable.h"
#include "script/ParseTree.h"
#include "script/ScriptParser.h"
#include "script/SourceReader.h"
#include "script/TypeModel.h"
#include "support/RefPagesData.h"
#include "support/ScriptCompileFixture.h"

namespace {

// The pool's Alloc raises 1 on the given file stream from now (1: the next).
INT32 g_refStreamsLeft = 0;
void* RefFailingAlloc(Pool* self, UINT32 size, UINT32 tag) {
  if (tag == kFileStreamTag && --g_refStreamsLeft == 0) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  return Pool::Alloc(self, size, tag);
}

class TypeReferenceTest : public ScriptSourceFixture {
 protected:
  // Parses the declaration set, from K:\, into a System table of its own
  // pool, in documentation mode, with its package left open as the
  // compile leaves it while the pages are written.
  void ParseShapes() {
    const std::filesystem::path data = RefPagesDataFolder();
    Put("base.sym", RefPagesRead(data / "base.sym"));
    Parse("shapes.sym", RefPagesRead(data / "shapes.sym"));
  }
  void Parse(const std::string& name, const std::string& text) {
    Close();
    source_ = Put(name, text);
    pool_ = host_.mm()->vtbl->NewPool(host_.mm());
    StrTableOfPool(pool_);
    model_ = TypeModel::Create(pool_, scLocSystem, nullptr);
    reader_ = SourceReader::New(pool_);
    reader_->model = model_;
    tree_ = ParseTree::New(model_, reader_);
    reader_->tree = tree_;
    model_->tree = tree_;
    ASSERT_TRUE(reader_->OpenSource(source_.c_str()));
    reader_->SetDocMode(TRUE);
    package_ = model_->BeginPackage("shapes");
    ScriptParser parser(ScriptParser::kCompileDepth);
    ASSERT_EQ(parser.ParseScript(reader_), 0) << out_.Text();
    ASSERT_EQ(reader_->errorCount, 0) << out_.Text();
    out_.Clear();
  }

  // The line of every record of the table, in storage order.
  std::vector<INT32> Lines() {
    std::vector<INT32> lines;
    scSymbol* table = model_->GetTable(scLocSystem);
    for (UINT32 word = kSymHeaderWords; word < table->index;) {
      SymRecord* r = model_->GetSymbol(MakeSymTok(scLocSystem, word));
      if (!r) break;
      lines.push_back(r->line);
      word += scSymbol::RecordSize(r->tag) / 4;
    }
    return lines;
  }

  // The pages the folder holds, by name.
  std::vector<std::string> Pages() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      if (entry.path().extension() == ".htm") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Copies the pages to $KEMRA_REFPAGES_OUT/<set> when that is set.
  void Export(const char* set) {
    const char* out = std::getenv("KEMRA_REFPAGES_OUT");
    if (!out || !*out) return;
    const std::filesystem::path target = std::filesystem::path(out) / set;
    std::filesystem::remove_all(target);
    std::filesystem::create_directories(target);
    for (const std::string& page : Pages())
      std::filesystem::copy_file(dir_ / page, target / page,
                                 std::filesystem::copy_options::overwrite_existing);
  }

  std::string source_;
  SymTok package_ = 0;
};

// Both modes against their golden pages: the symbols of the included file
// on its own page, hidden and left-out symbols, links to the page being
// written as plain text, inherited fields in file-format mode, "See also".
// Every line is as it was, and the open package too.
TEST_F(TypeReferenceTest, PagesOfBothModesMatchTheGoldenPages) {
  const struct Case {
    BOOL fileFormat;
    const char* set;      // golden folder below refpages/, "" for the folder itself
    const char* export_;  // folder name under KEMRA_REFPAGES_OUT
    std::vector<std::string> pages;
  } cases[] = {
      {FALSE, "", "script", {"KemraScript.htm", "base.htm", "mth.htm", "shapes.htm", "typ.htm"}},
      {TRUE, "fileformat", "fileformat", {"KemraScript.htm", "base.htm", "shapes.htm", "typ.htm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.export_);
    for (const std::string& page : Pages()) std::filesystem::remove(dir_ / page);
    ParseShapes();
    const std::vector<INT32> before = Lines();
    WriteTypeReference(model_, source_.c_str(), c.fileFormat);
    EXPECT_EQ(Lines(), before);
    EXPECT_EQ(model_->openPackage, package_);
    EXPECT_FALSE(model_->fileFormat);
    EXPECT_EQ(out_.Text(), "HTML file K:\\base.htm saved\nHTML file K:\\shapes.htm saved\n");
    ASSERT_EQ(Pages(), c.pages);
    for (const std::string& page : c.pages) {
      if (page == kTypeReferenceBasePage) continue;  // ours, checked by the page checker
      EXPECT_EQ(RefPagesRead(dir_ / page), RefPagesRead(RefPagesDataFolder() / c.set / page)) << page;
    }
    Export(c.export_);
  }
}

// An allocation failure while the second page is opened: the error passes
// on, no stream is left open, and every line is positive and as before.
TEST_F(TypeReferenceTest, ARunEndedByAnErrorRestoresTheLines) {
  ParseShapes();
  const std::vector<INT32> before = Lines();
  static const PoolMethods* failing = [] {
    PoolMethods t = *Pool::Methods();
    t.Alloc = RefFailingAlloc;
    return MakeStaticTable(t);
  }();
  Pool* streams = PoolOf(fi_);
  const PoolMethods* saved = streams->vtbl;
  streams->vtbl = failing;
  g_refStreamsLeft = 2;
  const INT32 code = RaisedCode([&] { WriteTypeReference(model_, source_.c_str(), FALSE); });
  streams->vtbl = saved;
  EXPECT_EQ(code, exErrOutOfMemory);
  EXPECT_EQ(out_.Text(), "HTML file K:\\base.htm saved\n");
  EXPECT_EQ(Lines(), before);
  for (INT32 line : before) EXPECT_GE(line, 0);
  EXPECT_EQ(model_->openPackage, package_);
  EXPECT_FALSE(model_->fileFormat);
}

// The type index sorts without regard to case; names equal but for case
// keep their storage order.
TEST_F(TypeReferenceTest, TypeIndexSortsWithoutRegardToCase) {
  Parse("order.sym",
        "struct beta { int32 a; };\nstruct Alpha { int32 a; };\n"
        "struct BETA { int32 a; };\nstruct alpha { int32 a; };\n");
  WriteTypeReference(model_, source_.c_str(), FALSE);
  const std::string index = RefPagesRead(dir_ / "typ.htm");
  const size_t body = index.find("<H1>Type Index</H1>\n");
  ASSERT_NE(body, std::string::npos);
  EXPECT_EQ(index.substr(body),
            "<H1>Type Index</H1>\n"
            "<a href=\"order.htm#Alpha\" target=\"ref\"> Alpha</a><br>\n"
            "<a href=\"order.htm#alpha\" target=\"ref\"> alpha</a><br>\n"
            "<a href=\"order.htm#beta\" target=\"ref\"> beta</a><br>\n"
            "<a href=\"order.htm#BETA\" target=\"ref\"> BETA</a><br>\n"
            "</BODY>\n</HTML>\n");
}

// A folder where no page can be created: nothing is written or said, and
// nothing raises.
TEST_F(TypeReferenceTest, PagesThatCannotBeCreatedAreSkipped) {
  ParseShapes();
  const std::vector<INT32> before = Lines();
  EXPECT_EQ(RaisedCode([&] { WriteTypeReference(model_, "K:\\nowhere\\shapes.sym", FALSE); }), exErrNone);
  EXPECT_EQ(out_.Text(), "");
  EXPECT_EQ(Lines(), before);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "nowhere"));
}

}  // namespace

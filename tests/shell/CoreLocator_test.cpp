// The content header as the shells read it, version comparison, and the
// core locator over stand-in cores (tests/shell/TestCore.cpp) copied into
// the shell's folders under chosen names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ShellTestKit.h"
#include "shell/ShellObject.h"

namespace {

using namespace shelltest;

// A header of `size` bytes: magic, version, header length, flags, required.
std::vector<UINT8> Header(UINT32 magic, INT32 version, UINT32 length, UINT32 flags, UINT32 required,
                          size_t size = kContentHeaderBytes) {
  // Fills a whole header first and cuts it afterwards, so the fixed offsets can be written
  // whatever size was asked for. At size 86 the required version keeps its first two bytes.
  std::vector<UINT8> h(kContentHeaderBytes, 0);
  auto put = [&](size_t at, UINT32 v) { std::memcpy(&h[at], &v, 4); };
  put(0, magic);
  put(4, static_cast<UINT32>(version));
  put(8, length);
  put(80, flags);
  put(84, required);
  h.resize(size);
  return h;
}

// The length in the header, not the file's size, decides which late fields count: the flags at
// offset 80 need a length of 84, and the required version behind them a longer one. In the 86-byte
// case 0x05000200 is stored as 00 02 00 05 and only 00 02 is present, so it reads as 0x00000200,
// or 0.0.2.0.
TEST(ContentHeader, FieldsByHeaderLength) {
  const struct {
    const char* name;
    std::vector<UINT8> bytes;
    BOOL accepted;
    INT32 version;
    UINT32 flags;
    const char* required;
  } kCases[] = {
      {"wrong magic", Header(0x4B454E32u, 224, 132, 1, 0x05000200u), FALSE, 0, 0, ""},
      {"magic reversed", Header(0x434E454Bu, 224, 132, 1, 0x05000200u), FALSE, 0, 0, ""},
      {"217 is 219", Header(kShellContentMagic, 217, 80, 1, 1), TRUE, 219, 0, ""},
      {"length 80 reads neither", Header(kShellContentMagic, 224, 80, 7, 0x05000200u), TRUE, 224, 0, ""},
      {"length 84 the flags only", Header(kShellContentMagic, 224, 84, 7, 0x05000200u), TRUE, 224, 7, ""},
      {"length 132 both", Header(kShellContentMagic, 224, 132, 7, 0x05000200u), TRUE, 224, 7, "5.0.2.0"},
      {"a short file: missing bytes are 0", Header(kShellContentMagic, 223, 132, 7, 0x05000200u, 86), TRUE,
       223, 7, "0.0.2.0"},
      {"eight bytes", Header(kShellContentMagic, 222, 132, 7, 0x05000200u, 8), TRUE, 222, 0, ""},
      {"three bytes", Header(kShellContentMagic, 222, 132, 7, 0, 3), FALSE, 0, 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A zeroed site for each case, because the parser leaves fields alone that a header lacks, and
    // values of the case before would show through.
    ShellSite site{};
    EXPECT_EQ(ParseContentHeader(&site, c.bytes.data(), static_cast<INT32>(c.bytes.size())), c.accepted);
    EXPECT_EQ(site.contentVersion, c.version);
    EXPECT_EQ(site.headerFlags, c.flags);
    CHAR text[32];
    RequiredVersionText(&site, nullptr, text);
    EXPECT_STREQ(text, c.required);
  }
}

// The second header holds 9 and 0x06000000 at the late offsets, but its length of 80 ends before
// them. The version changes to 222 while flags and required version stay those of the first
// header, so a site reused for new content must be cleared by its user where old values matter.
TEST(ContentHeader, FieldsTheHeaderLacksKeepTheirValues) {
  ShellSite site{};
  const std::vector<UINT8> full = Header(kShellContentMagic, 224, 132, 7, 0x05000200u);
  const std::vector<UINT8> bare = Header(kShellContentMagic, 222, 80, 9, 0x06000000u);
  ASSERT_TRUE(ParseContentHeader(&site, full.data(), kContentHeaderBytes));
  ASSERT_TRUE(ParseContentHeader(&site, bare.data(), kContentHeaderBytes));
  EXPECT_EQ(site.contentVersion, 222);
  EXPECT_EQ(site.headerFlags, 7u);
  EXPECT_EQ(site.requiredCoreVersion, 0x05000200u);
}

// The page's text is passed on as written, without being filled up to four parts. An empty text
// counts as none and gives way to the header's version.
TEST(ContentHeader, ThePagesVersionComesFirst) {
  ShellSite site{};
  site.requiredCoreVersion = 0x05000200u;
  CHAR text[32];
  RequiredVersionText(&site, "5.0.1", text);
  EXPECT_STREQ(text, "5.0.1");
  RequiredVersionText(&site, "", text);
  EXPECT_STREQ(text, "5.0.2.0");
}

// Reads a stored sample file, so the field offsets are checked against bytes that the Header
// helper did not make. 0x05010002 stands for version 5.1.0.2.
TEST(ContentHeader, AContentFileOfTheKernelsWriter) {
  ShellSite site{};
  const std::string sample = Engine(fs::path(KEMRA_PACKAGE_DATA) / "sample.kwc");
  ASSERT_TRUE(ReadContentHeaderFile(&site, sample.c_str()));
  EXPECT_EQ(site.contentVersion, 224);
  EXPECT_EQ(site.headerFlags, 10u);
  EXPECT_EQ(site.requiredCoreVersion, 0x05010002u);
  EXPECT_FALSE(ReadContentHeaderFile(&site, (sample + ".missing").c_str()));
}

// Parts compare as numbers, so 10.0 is above 9.99. Missing or empty parts count as 0, letters
// after the digits are passed over, and a fifth part has no influence. The pair of extreme values
// guards against comparing by subtraction, whose result would not fit 32 bits.
TEST(CompareVersions, Table) {
  const struct {
    const char* a;
    const char* b;
    int sign;
  } kCases[] = {
      {"5.0.1.3749", "4.3", 1},
      {"5.0.1", "5.0.1.0", 0},
      {"5a.1", "5.1", 0},
      {"-1", "0", -1},
      {"", "0.1", -1},
      {"", "1", -1},
      {"5.0.2", "5.0.1.3749", 1},
      {"5.0.1", "5.0.1.3749", -1},
      {"5.0.1.2.9", "5.0.1.2", 0},
      {"10.0", "9.99", 1},
      {"2147483647", "-2147483648", 1},
      {"5..1", "5.0.1", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " against " + c.b);
    // Only the sign of the result is checked, since its size carries no promise. The swapped call
    // must give the opposite sign, or a search for the highest version would depend on the order
    // of the candidates.
    int r = ShellSite::CompareVersions(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    int back = ShellSite::CompareVersions(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
  }
}

TEST(CoreVersionLine, SplitsAtTheFirstTwoSeparators) {
  CoreVersionLine line;
  ASSERT_TRUE(SplitCoreVersionLine("5.0.1.3749;221;224", &line));
  EXPECT_STREQ(line.fileVersion, "5.0.1.3749");
  EXPECT_EQ(line.lowest, 221);
  EXPECT_EQ(line.highest, 224);
  // The third part is all that follows the second separator, here "x;7". It does not begin with a
  // number and so gives 0, and the further separator does no harm.
  ASSERT_TRUE(SplitCoreVersionLine("4.3;-5;x;7", &line));
  EXPECT_EQ(line.lowest, -5);
  EXPECT_EQ(line.highest, 0);
  // With a single separator there is no full range, so the line is refused; the search relies on
  // this to skip such cores.
  EXPECT_FALSE(SplitCoreVersionLine("5.0.9.1;221", &line));
  EXPECT_FALSE(SplitCoreVersionLine("", &line));
}

class CoreLocator : public ShellWorld {
 protected:
  void SetUp() override {
    ShellWorld::SetUp();
    InitShellFolders(site_);
    ReadShellProfile(site_);
    marker_ = root_ / "marker.txt";
    Remember("KEMRA_TEST_CORE_MARKER");
    setenv("KEMRA_TEST_CORE_MARKER", marker_.c_str(), 1);
  }
  // Copies the stand-in core `library` into folder/core/ as `name`.
  void Install(const fs::path& folder, const char* library, const char* name) {
    // Makes the core folder when it is missing and replaces a file of the same name, so a case can
    // install again without cleaning up.
    fs::create_directories(folder / "core");
    fs::copy_file(fs::path(KEMRA_TEST_CORE_DIR) / (std::string(library) + ".dll"), folder / "core" / name,
                  fs::copy_options::overwrite_existing);
  }
  std::string Marks() {
    // A marker that was not written leaves the stream unopened and gives an empty text, which
    // stands for "no core has run".
    std::ifstream in(marker_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string CoreFile() const { return site_->coreFile; }
  std::string InShared(const char* name) const { return Engine(Shared() / "core" / name); }
  fs::path marker_;
};

// What a core supports comes from its version line, not from its file name: rudo224.dll also
// serves content 221 and 223. The required version is a lower limit on the file version. When
// nothing fits, the site is left with the name for the content itself, such as rudo225.dll, which
// is then the file to download.
TEST_F(CoreLocator, ThePartsCases) {
  Install(Shared(), "core_v5", "rudo224.dll");
  Install(Shared(), "core_v43", "rudo223.dll");
  const struct {
    const char* name;
    INT32 content;
    const char* required;
    BOOL found;
    const char* file;
  } kCases[] = {
      {"both fit: the higher file version", 223, "", TRUE, "rudo224.dll"},
      {"only one fits", 224, "", TRUE, "rudo224.dll"},
      {"required above the file version", 224, "5.0.2", FALSE, "rudo224.dll"},
      {"required below", 224, "5.0.1", TRUE, "rudo224.dll"},
      {"required 4.3 with content 221", 221, "4.3", TRUE, "rudo224.dll"},
      {"nothing fits content 225", 225, "", FALSE, "rudo225.dll"},
      {"nothing fits content 220", 220, "", FALSE, "rudo220.dll"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    site_->contentVersion = c.content;
    EXPECT_EQ(SelectCoreModule(site_, c.required), c.found);
    EXPECT_EQ(CoreFile(), InShared(c.file));
    // Follows the content's version even when the chosen file carries another number, as with
    // content 223 and rudo224.dll.
    EXPECT_EQ(std::string(site_->coreName), "rudo" + std::to_string(c.content));
  }
  EXPECT_EQ(Marks(), "") << "candidates are read as data";
}

// A failed search still leaves both names filled in; the download builds its address from one and
// writes the library to the other.
TEST_F(CoreLocator, AnEmptyFolderNamesTheDownloadTarget) {
  site_->contentVersion = 224;
  EXPECT_FALSE(SelectCoreModule(site_, ""));
  EXPECT_EQ(CoreFile(), InShared("rudo224.dll"));
  EXPECT_EQ(std::string(site_->coreName), "rudo224");
}

// Names that match the pattern are no proof of a core. A library without a version line, one with
// half a range, a folder and a plain text file must each be passed over without ending the search,
// which still has to reach the core for content 222.
TEST_F(CoreLocator, LinesWithoutAVersionOrARangeAreSkipped) {
  Install(Shared(), "core_v43", "rudo223.dll");
  Install(Shared(), "core_none", "rudo300.dll");
  Install(Shared(), "core_onesemi", "rudo400.dll");
  fs::create_directories(Shared() / "core" / "rudo500.dll");  // a folder of a core's name
  WriteFileText(Shared() / "core" / "rudo600.dll", "not a library");
  site_->contentVersion = 222;
  EXPECT_TRUE(SelectCoreModule(site_, ""));
  EXPECT_EQ(CoreFile(), InShared("rudo223.dll"));
}

// The best core, rudo600.dll, is listed between the others or after them, so neither taking the
// first match nor taking the last gives the right answer in both passes.
TEST_F(CoreLocator, ListingOrderDoesNotBeatAHigherVersion) {
  // Listed in the order of upper-case names: the newer core first, then last.
  for (const char* newer : {"rudo100.dll", "rudo999.dll"}) {
    SCOPED_TRACE(newer);
    fs::remove_all(Shared() / "core");
    Install(Shared(), "core_v43", "rudo500.dll");
    Install(Shared(), "core_v5", newer);
    Install(Shared(), "core_v502", "rudo600.dll");
    site_->contentVersion = 223;
    EXPECT_TRUE(SelectCoreModule(site_, ""));
    EXPECT_EQ(CoreFile(), InShared("rudo600.dll")) << "5.0.2.1 is the newest";
    // Nothing reaches 5.0.3, so the call fails and the name found just before is replaced by that
    // of content 223.
    EXPECT_FALSE(SelectCoreModule(site_, "5.0.3"));
    EXPECT_EQ(CoreFile(), InShared("rudo223.dll"));
  }
}

// Header version 217 is read as 219, which leads to the old cores with their own prefix and
// export. Both folders are emptied for each case, so a core from the case before cannot be found.
TEST_F(CoreLocator, OldCoresAreSearchedSharedWindowsThenModuleFolder) {
  const fs::path windows = Windows();
  const fs::path module = root_ / "bin";
  const struct {
    const char* name;
    bool inWindows;
    bool inModule;
    fs::path expected;  // folder holding the chosen core; empty: none found
  } kCases[] = {
      {"windows before module", true, true, windows},
      {"module only", false, true, module},
      {"none", false, false, fs::path()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(windows / "core");
    fs::remove_all(module / "core");
    if (c.inWindows) Install(windows, "core_old", "AKemr219.dll");
    if (c.inModule) Install(module, "core_old", "AKemr219.dll");
    ParseContentHeader(site_, Header(kShellContentMagic, 217, 132, 0, 0).data(), kContentHeaderBytes);
    // Gives the name of the export to call, or null when no core was found; the site's file name
    // is set in both cases.
    const CHAR* create = ChooseCore(site_, shellControl, "");
    EXPECT_EQ(std::string(site_->coreName), "AKemr219");
    if (c.expected.empty()) {
      EXPECT_EQ(create, nullptr);
      EXPECT_EQ(CoreFile(), InShared("AKemr219.dll")) << "the shared folder's name is kept";
    } else {
      ASSERT_NE(create, nullptr);
      EXPECT_STREQ(create, "AXKemraCreateInstance");
      EXPECT_EQ(CoreFile(), Engine(c.expected / "core" / "AKemr219.dll"));
    }
  }
  // The shared folder comes first.
  Install(Shared(), "core_old", "AKemr2.dll");
  // The file is AKemr2.dll while the content is 219: old cores too are found by prefix, without
  // the number having to match.
  EXPECT_NE(ChooseCore(site_, shellControl, ""), nullptr);
  EXPECT_EQ(CoreFile(), InShared("AKemr2.dll"));
}

// For content 219 the kind of shell decides both the file's prefix and the export. For content 224
// both kinds share one core and one export.
TEST_F(CoreLocator, BothShellsChoiceTables) {
  Install(Shared(), "core_old", "AKemr219.dll");
  Install(Shared(), "core_old", "NPKemr219.dll");
  Install(Shared(), "core_v5", "rudo224.dll");
  const struct {
    INT32 content;
    ShellKind kind;
    const char* file;
    const char* create;
  } kCases[] = {
      {219, shellControl, "AKemr219.dll", "AXKemraCreateInstance"},
      {219, shellPlugin, "NPKemr219.dll", "NPKemraCreateInstance"},
      {224, shellControl, "rudo224.dll", "KemraCreateInstance"},
      {224, shellPlugin, "rudo224.dll", "KemraCreateInstance"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    site_->contentVersion = c.content;
    const CHAR* create = ChooseCore(site_, c.kind, "");
    ASSERT_NE(create, nullptr);
    EXPECT_STREQ(create, c.create);
    EXPECT_EQ(CoreFile(), InShared(c.file));
  }
}

TEST_F(CoreLocator, OnlyTheChosenCoreRunsCode) {
  Install(Shared(), "core_v43", "rudo223.dll");
  Install(Shared(), "core_v5", "rudo224.dll");
  Install(Shared(), "core_none", "rudo300.dll");
  // Both versioned cores support content 223, so the search must inspect and compare them before
  // it settles on the higher one.
  site_->contentVersion = 223;
  ASSERT_TRUE(SelectCoreModule(site_, ""));
  // Checked between selection and loading: the one line that appears afterwards is therefore due
  // to LoadCoreLibrary.
  EXPECT_EQ(Marks(), "");
  void* create = LoadCoreLibrary(site_, "KemraCreateInstance");
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(Marks(), "core_v5\n");
  // Starts as a non-null value, so the null found afterwards proves that the called export really
  // wrote to it.
  void* instance = reinterpret_cast<void*>(1);
  EXPECT_EQ(reinterpret_cast<int (*)(void**)>(create)(&instance), 0);
  EXPECT_EQ(instance, nullptr);
  EXPECT_NE(site_->coreModule, 0u);
  // A missing export gives null even though the library itself loads.
  EXPECT_EQ(LoadCoreLibrary(site_, "NoSuchExport"), nullptr);
  EXPECT_EQ(ReadFileBytes(User() / "shell.prf"), (std::vector<UINT8>{8, 0, 0, 0, 0, 0, 0, 0}))
      << "the first core load writes the profile";
}

TEST_F(CoreLocator, PathsThatDoNotFitAreSkipped) {
  // A folder of 241 characters: its pattern "core\rudo*.dll" fits the
  // shell's 256 bytes, its candidate "core\rudo224.dll" does not.
  const size_t prefix = Engine(root_).size() + 1;
  // Keeps the unsigned subtraction below from wrapping when the root's own path is already long.
  ASSERT_LT(prefix + 2, 241u);
  const fs::path folder = root_ / std::string(241 - prefix - 1, 'd');
  const std::string engine = Engine(folder) + "\\";
  ASSERT_EQ(engine.size(), 241u);
  Install(folder, "core_v5", "rudo224.dll");
  // The installed core supports this content, so its path length is what keeps it from being
  // chosen. The pattern needs 241 + 14 + 1 = 256 bytes and just fits; the candidate needs 241 + 16
  // + 1 = 258.
  site_->contentVersion = 224;
  EXPECT_FALSE(FindCoreModule(site_, engine.c_str(), "rudo", ""));
  // FindCoreModule alone names no download target on failure, unlike SelectCoreModule, so the
  // site's file stays empty and the load below has nothing to open.
  EXPECT_EQ(CoreFile(), "");
  EXPECT_EQ(LoadCoreLibrary(site_, "KemraCreateInstance"), nullptr);
}

}  // namespace

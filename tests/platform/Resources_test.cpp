// Resources: the tables that krc linked into this program (from
// Resources_test.krc) and into the test libraries, found by name and type,
// the string table, the reader of the tables and of the ELF section that
// holds them, against malformed and cut input.
#include "platform/win/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/ResourceImage.h"
#include "platform/win/LastError.h"

namespace fs = std::filesystem;

namespace {

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of tests/data/platform/rsrc_blob.bin.
const std::string kBlob("KEMRA\x00\x01\x02\xff blob", 14);

std::string LibraryPath(const char* name) {
  return platform::EnginePath((fs::path(KEMRA_TEST_LIB_FOLDER) / name).c_str());
}

TEST(Resources, OwnStringTable) {
  struct Case {
    uint32_t id;
    int32_t size;
    int32_t copied;
    const char* text;
  };
  // clang-format off
  const Case cases[] = {
      // id     size  copied  text
      {1,       64,   5,      "first"},
      {7,       64,   29,     "tab\there, quote \" and \\ and A"},
      {65535,   64,   7,      "last id"},
      {1,       4,    3,      "fir"},   // cut to fit, terminated
      {1,       1,    0,      ""},
      {2,       64,   0,      ""},      // no such string
      {70000,   64,   0,      ""},      // beyond the string ids
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(LoadStringA(0, c.id, buffer, c.size), c.copied);
    EXPECT_STREQ(buffer, c.text);
  }
  char untouched = 'x';
  EXPECT_EQ(LoadStringA(0, 1, &untouched, 0), 0);
  EXPECT_EQ(untouched, 'x');
}

TEST(Resources, OwnBlobsByNameAndType) {
  HRSRC sym = FindResourceA(0, MAKEINTRESOURCEA(1), "SYM2");
  ASSERT_NE(sym, 0u);
  EXPECT_EQ(FindResourceA(0, MAKEINTRESOURCEA(1), "sym2"), sym);  // the same handle, types without case
  EXPECT_EQ(SizeofResource(0, sym), kBlob.size());
  const void* bytes = LockResource(LoadResource(0, sym));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(bytes), kBlob.size()), kBlob);

  HRSRC logo = FindResourceA(0, "logo", RT_RCDATA);
  ASSERT_NE(logo, 0u);
  EXPECT_NE(logo, sym);
  EXPECT_EQ(SizeofResource(0, logo), kBlob.size());

  struct Miss {
    const char* name;
    const char* type;
  };
  const Miss misses[] = {
      {MAKEINTRESOURCEA(2), "SYM2"},  // no such name
      {"1", "SYM2"},                  // a text is not the number
      {MAKEINTRESOURCEA(1), RT_RCDATA},
      {"LOGO", "SYM2"},
      {MAKEINTRESOURCEA(1), nullptr},
  };
  for (const Miss& m : misses) {
    SetLastError(0);
    EXPECT_EQ(FindResourceA(0, m.name, m.type), 0u);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  }
  EXPECT_EQ(FindResourceA(12345, MAKEINTRESOURCEA(1), "SYM2"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(LoadResource(0, 0), 0u);
  EXPECT_EQ(LockResource(0), nullptr);
  EXPECT_EQ(SizeofResource(0, 12345), 0u);
}

TEST(Resources, LibraryResourcesLastWhileItIsLoaded) {
  HMODULE library = LoadLibraryExA(LibraryPath("rtest.dll").c_str(), 0, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(library, 0u);
  HRSRC version = FindResourceA(library, MAKEINTRESOURCEA(10), RT_STRING);
  ASSERT_NE(version, 0u);
  EXPECT_EQ(SizeofResource(library, version), 10u);
  EXPECT_EQ(SizeofResource(0, version), 0u);  // a handle belongs to its module
  EXPECT_EQ(LoadResource(0, version), 0u);
  HGLOBAL loaded = LoadResource(library, version);
  ASSERT_NE(loaded, 0u);
  EXPECT_EQ(std::string(static_cast<const char*>(LockResource(loaded)), 10), "5.0.1.3749");
  EXPECT_EQ(FindResourceA(library, MAKEINTRESOURCEA(1), "SYM2"),
            0u);  // the program's own are not the library's
  EXPECT_EQ(FreeLibrary(library), 1);
  EXPECT_EQ(LockResource(loaded), nullptr);
}

// A table in the layout of platform/ResourceImage.h, written here apart
// from krc: one string (id 10) and one blob of a named type and name.
//   0 header   16 entry 0   40 entry 1   64 "v1.0"   68 "BIN\0"   72 "N\0"   74 "xyz"   77 padding to 80
std::vector<uint8_t> Table() {
  std::vector<uint8_t> t(80, 0);
  auto put = [&t](size_t at, uint32_t v) { std::memcpy(&t[at], &v, 4); };
  const uint32_t words[][2] = {
      {0, platform::kResourceMagic},
      {4, 80},
      {8, 2},  // header
      {16, 6},
      {24, 10},
      {32, 64},
      {36, 4},  // RT_STRING 10: "v1.0"
      {44, 68},
      {52, 72},
      {56, 74},
      {60, 3},  // type "BIN", name "N": "xyz"
  };
  for (const auto& w : words) put(w[0], w[1]);
  std::memcpy(&t[64], "v1.0BIN\0N\0xyz", 13);
  return t;
}

TEST(ResourceImage, TablesParseAndMalformedOnesAreRefused) {
  std::vector<uint8_t> good = Table();
  std::vector<platform::ResourceEntry> entries;
  ASSERT_TRUE(platform::ParseResourceTables(good.data(), good.size(), &entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].type, 6u);
  EXPECT_EQ(entries[0].id, 10u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(entries[0].data), entries[0].size), "v1.0");
  EXPECT_STREQ(entries[1].typeName, "BIN");
  EXPECT_STREQ(entries[1].name, "N");

  // Two tables with padding between them give the entries of both.
  std::vector<uint8_t> two = good;
  two.insert(two.end(), 16, 0);
  two.insert(two.end(), good.begin(), good.end());
  entries.clear();
  EXPECT_TRUE(platform::ParseResourceTables(two.data(), two.size(), &entries));
  EXPECT_EQ(entries.size(), 4u);

  struct Corruption {
    const char* what;
    size_t at;  // the word overwritten; SIZE_MAX cuts the bytes to `value` instead
    uint32_t value;
  };
  // clang-format off
  const Corruption cases[] = {
      {"bad magic",                 0,      0x12345678},
      {"size not a multiple of 8",  4,      static_cast<uint32_t>(good.size()) - 4},
      {"size beyond the bytes",     4,      static_cast<uint32_t>(good.size()) + 8},
      {"size below the header",     4,      8},
      {"too many entries",          8,      3},
      {"entries wrap",              8,      0xFFFFFFFF},
      {"data beyond the table",     36,     0x1000},
      {"data offset beyond",        32,     0xFFFFFFF0},
      {"name outside the table",    40 + 12, 0x1000},
      {"name inside the header",    40 + 12, 4},
      {"cut inside the header",     SIZE_MAX, 12},
      {"cut inside an entry",       SIZE_MAX, 30},
      {"cut inside the data",       SIZE_MAX, static_cast<uint32_t>(good.size()) - 8},
  };
  // clang-format on
  for (const Corruption& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    if (c.at == SIZE_MAX)
      bad.resize(c.value);
    else
      std::memcpy(&bad[c.at], &c.value, 4);
    entries.clear();
    EXPECT_FALSE(platform::ParseResourceTables(bad.data(), bad.size(), &entries));
    EXPECT_TRUE(entries.empty());
  }

  // A name without its terminator inside the table.
  std::vector<uint8_t> open = good;
  open[79] = 'x';
  uint32_t nameAt = 79;
  std::memcpy(&open[40 + 12], &nameAt, 4);
  entries.clear();
  EXPECT_FALSE(platform::ParseResourceTables(open.data(), open.size(), &entries));
}

platform::FileReader MemoryReader(const std::string& bytes) {
  return [&bytes](uint64_t offset, void* buffer, size_t size) {
    if (offset > bytes.size() || size > bytes.size() - offset) return false;
    std::memcpy(buffer, bytes.data() + offset, size);
    return true;
  };
}

TEST(ResourceImage, ElfSectionOfALibraryFile) {
  const std::string file = FileBytes(fs::path(KEMRA_TEST_LIB_FOLDER) / "swtest_a.dll");
  std::vector<uint8_t> section;
  ASSERT_TRUE(
      platform::ReadElfSection(MemoryReader(file), file.size(), platform::kResourceSection, &section));
  std::vector<platform::ResourceEntry> entries;
  ASSERT_TRUE(platform::ParseResourceTables(section.data(), section.size(), &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(entries[0].data), entries[0].size), "5.0.1.1");

  EXPECT_FALSE(platform::ReadElfSection(MemoryReader(file), file.size(), "kemra_rsr", &section));
  EXPECT_FALSE(platform::ReadElfSection(MemoryReader(file), file.size(), "no_such_section", &section));
  // Every cut of the file either still holds the whole section or is refused.
  // The cuts read the file in place: copying each prefix is quadratic in the
  // library's size, which sanitizer builds make many megabytes.
  for (size_t cut = 0; cut < file.size(); cut += 97) {
    platform::FileReader prefix = [&file, cut](uint64_t offset, void* buffer, size_t size) {
      if (offset > cut || size > cut - offset) return false;
      std::memcpy(buffer, file.data() + offset, size);
      return true;
    };
    std::vector<uint8_t> got;
    if (platform::ReadElfSection(prefix, cut, platform::kResourceSection, &got)) {
      EXPECT_EQ(got, section);
    }
  }
  // Broken headers: another class, another byte order, the section table
  // beyond the file, a name table index beyond the count.
  struct Patch {
    size_t at;
    std::string bytes;
  };
  const Patch patches[] = {
      {4, std::string(1, '\x01')},
      {5, std::string(1, '\x02')},
      {0x28, std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8)},
      {0x3E, std::string("\xF0\xFF", 2)},
      {0x3A, std::string("\x10\x00", 2)},
  };
  for (const Patch& p : patches) {
    std::string bad = file;
    bad.replace(p.at, p.bytes.size(), p.bytes);
    EXPECT_FALSE(
        platform::ReadElfSection(MemoryReader(bad), bad.size(), platform::kResourceSection, &section));
  }
}

}  // namespace

// The reader of resource tables and of the ELF section that holds them.
// Everything it reads may be hostile (a library file opened as data), so
// every offset and length is checked against the bytes that are there
// before it is used, in 64-bit arithmetic that cannot wrap.
#include "platform/ResourceImage.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t Half(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
uint64_t Long(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The zero-terminated text at offset of a table of size bytes, or null when
// the offset lies outside the table or no terminator follows inside it.
const char* TextAt(const uint8_t* table, uint32_t size, uint32_t offset) {
  if (offset < kResourceHeaderSize || offset >= size) return nullptr;
  const void* end = std::memchr(table + offset, 0, size - offset);
  return end ? reinterpret_cast<const char*>(table + offset) : nullptr;
}

// One table at the start of bytes (at least a header's worth), its size in *size.
bool ParseTable(const uint8_t* t, size_t available, uint32_t* size, std::vector<ResourceEntry>* out) {
  *size = Word(t + 4);
  uint32_t count = Word(t + 8);
  if (*size < kResourceHeaderSize || *size % 8 != 0 || *size > available) return false;
  if (uint64_t{count} * kResourceEntrySize > *size - kResourceHeaderSize) return false;
  std::vector<ResourceEntry> entries;
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = t + kResourceHeaderSize + uint64_t{i} * kResourceEntrySize;
    ResourceEntry r{Word(e), nullptr, Word(e + 8), nullptr, nullptr, Word(e + 20)};
    uint32_t typeName = Word(e + 4), name = Word(e + 12), offset = Word(e + 16);
    if (typeName != 0 && !(r.typeName = TextAt(t, *size, typeName))) return false;
    if (name != 0 && !(r.name = TextAt(t, *size, name))) return false;
    if (uint64_t{offset} + r.size > *size) return false;
    r.data = t + offset;
    entries.push_back(r);
  }
  out->insert(out->end(), entries.begin(), entries.end());
  return true;
}

}  // namespace

bool ParseResourceTables(const uint8_t* bytes, size_t size, std::vector<ResourceEntry>* out) {
  size_t at = 0;
  while (at < size) {
    if (size - at < 8) return std::all_of(bytes + at, bytes + size, [](uint8_t b) { return b == 0; });
    uint32_t magic = Word(bytes + at);
    if (magic == 0 && Word(bytes + at + 4) == 0) {  // padding between two tables
      at += 8;
      continue;
    }
    if (magic != kResourceMagic || size - at < kResourceHeaderSize) return false;
    uint32_t tableSize;
    if (!ParseTable(bytes + at, size - at, &tableSize, out)) return false;
    at += tableSize;
  }
  return true;
}

namespace {

// ELF64 constants and layout.
constexpr size_t kElfHeaderSize = 64;
constexpr size_t kSectionHeaderSize = 64;
constexpr uint16_t kXIndex = 0xFFFF;           // SHN_XINDEX
constexpr uint32_t kNoBits = 8;                // SHT_NOBITS: a section with no file contents
constexpr uint64_t kMaxSections = 1u << 20;    // far beyond any real file
constexpr uint64_t kMaxNameTable = 16u << 20;  // the section-name table

struct Section {
  uint32_t name, type;
  uint64_t offset, size, link;
};

Section SectionAt(const uint8_t* h) {
  return {Word(h), Word(h + 4), Long(h + 24), Long(h + 32), Word(h + 40)};
}

// Whether [offset, offset + size) lies inside the file.
bool Inside(uint64_t offset, uint64_t size, uint64_t fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

bool ReadRange(const FileReader& read, uint64_t fileSize, uint64_t offset, uint64_t size,
               std::vector<uint8_t>* out) {
  if (!Inside(offset, size, fileSize)) return false;
  out->assign(static_cast<size_t>(size), 0);
  return size == 0 || read(offset, out->data(), static_cast<size_t>(size));
}

}  // namespace

bool ReadElfSection(const FileReader& read, uint64_t fileSize, const char* name, std::vector<uint8_t>* out) {
  out->clear();
  uint8_t h[kElfHeaderSize];
  if (fileSize < kElfHeaderSize || !read(0, h, sizeof h)) return false;
  if (std::memcmp(h,
                  "\x7F"
                  "ELF",
                  4) != 0 ||
      h[4] != 2 /* 64-bit */ || h[5] != 1 /* little-endian */)
    return false;
  uint64_t shoff = Long(h + 0x28);
  uint16_t shentsize = Half(h + 0x3A);
  uint64_t shnum = Half(h + 0x3C);
  uint64_t shstrndx = Half(h + 0x3E);
  if (shoff == 0 || shentsize < kSectionHeaderSize) return false;

  // Section 0 holds the real count and name-table index when they do not fit.
  uint8_t first[kSectionHeaderSize];
  if (!Inside(shoff, kSectionHeaderSize, fileSize) || !read(shoff, first, sizeof first)) return false;
  Section zero = SectionAt(first);
  if (shnum == 0) shnum = zero.size;
  if (shstrndx == kXIndex) shstrndx = zero.link;
  if (shnum == 0 || shnum > kMaxSections || shstrndx >= shnum) return false;

  std::vector<uint8_t> headers;
  if (!ReadRange(read, fileSize, shoff, shnum * shentsize, &headers)) return false;
  auto section = [&](uint64_t i) { return SectionAt(headers.data() + i * shentsize); };

  Section names = section(shstrndx);
  std::vector<uint8_t> nameTable;
  if (names.type == kNoBits || names.size > kMaxNameTable ||
      !ReadRange(read, fileSize, names.offset, names.size, &nameTable))
    return false;

  const size_t wanted = std::strlen(name) + 1;  // with its terminator
  for (uint64_t i = 1; i < shnum; ++i) {
    Section s = section(i);
    if (s.name >= nameTable.size() || nameTable.size() - s.name < wanted ||
        std::memcmp(nameTable.data() + s.name, name, wanted) != 0)
      continue;
    if (s.type == kNoBits || s.size > kMaxResourceSection) return false;
    return ReadRange(read, fileSize, s.offset, s.size, out);
  }
  return false;
}

}  // namespace platform

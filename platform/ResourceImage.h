// Resource tables of ours and the ELF section that carries them. tools/krc
// compiles a resource text file into one table, an array that is linked into
// the program or library inside the section "kemra_rsrc". The running module
// finds its own tables through the linker's bounds of that section; a
// library opened as data is searched for the section in its file, which is
// read, never loaded.
//
// Table layout (32-bit little-endian words; krc writes it, this reads it):
//   offset  0  "KRS1"    magic
//           4  size      bytes of the table, header included; a multiple of 8
//           8  count     entries
//          12  0         reserved
//          16  entries, 24 bytes each:
//                 0  type      integer type (RT_STRING, RT_RCDATA, ...); 0 when named
//                 4  typeName  offset of the type's name (zero-terminated); 0 for an integer type
//                 8  id        integer name; 0 when named
//                12  name      offset of the name text; 0 for an integer name
//                16  offset    offset of the data
//                20  size      bytes of data
//           then the texts and the data. Every offset counts from the table's start.
// A string of a string table is one entry of type RT_STRING whose id is the
// string's and whose data are the text's bytes without a terminator.
//
// A section may hold several tables (one per linked object that has one),
// each 8-byte aligned; zero words may lie between them.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

constexpr char kResourceSection[] = "kemra_rsrc";
constexpr uint32_t kResourceMagic = 0x3153524Bu;  // "KRS1" as read from the file
constexpr uint32_t kResourceHeaderSize = 16;
constexpr uint32_t kResourceEntrySize = 24;

// One resource; every pointer points into the parsed bytes.
struct ResourceEntry {
  uint32_t type;         // when typeName is null
  const char* typeName;  // null when the type is an integer
  uint32_t id;           // when name is null
  const char* name;      // null when the resource has an integer name
  const uint8_t* data;
  uint32_t size;
};

// Appends the entries of every table in bytes to *out. Zero words between
// tables are skipped. False when a table is malformed (an offset, a length
// or a text outside its table, a size that is no multiple of 8) or other
// bytes follow; the entries of the tables before it are kept.
bool ParseResourceTables(const uint8_t* bytes, size_t size, std::vector<ResourceEntry>* out);

// Reads size bytes at offset of a file into buffer; false unless all were read.
using FileReader = std::function<bool(uint64_t offset, void* buffer, size_t size)>;

// The largest section ReadElfSection reads.
constexpr uint64_t kMaxResourceSection = uint64_t(64) << 20;

// Reads the bytes of the section named `name` of a 64-bit little-endian ELF
// file of fileSize bytes. False when the file is no such ELF file, when it
// has no such section with contents, or when any header, name or extent lies
// outside the file or beyond kMaxResourceSection.
bool ReadElfSection(const FileReader& read, uint64_t fileSize, const char* name, std::vector<uint8_t>* out);

}  // namespace platform

KEMRA_PLATFORM_API_END

// Fuzzes the reader of resource sections: the input is taken as a library
// file whose section "kemra_rsrc" is looked for and parsed, and as the
// bytes of a section parsed directly. Every entry's bytes and texts are
// read, so that a pointer outside the input shows.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ResourceImage.h"

namespace {

uint32_t Touch(const std::vector<platform::ResourceEntry>& entries) {
  uint32_t sum = 0;
  for (const platform::ResourceEntry& e : entries) {
    for (uint32_t i = 0; i < e.size; ++i) sum += e.data[i];
    if (e.name) sum += static_cast<uint32_t>(std::strlen(e.name));
    if (e.typeName) sum += static_cast<uint32_t>(std::strlen(e.typeName));
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::FileReader read = [data, size](uint64_t offset, void* buffer, size_t n) {
    if (offset > size || n > size - offset) return false;
    std::memcpy(buffer, data + offset, n);
    return true;
  };
  std::vector<uint8_t> section;
  std::vector<platform::ResourceEntry> entries;
  volatile uint32_t sink = 0;
  if (platform::ReadElfSection(read, size, platform::kResourceSection, &section)) {
    platform::ParseResourceTables(section.data(), section.size(), &entries);
    sink = sink + Touch(entries);
  }
  entries.clear();
  platform::ParseResourceTables(data, size, &entries);
  sink = sink + Touch(entries);
  return 0;
}

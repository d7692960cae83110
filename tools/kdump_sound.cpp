// kdump's listing of a phoneme set block of a pool image, from the image's
// own bytes: the changed flag, and the entries of the array it owns (each
// name with its nine values), as far as the array's block holds them.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/sound/Phoneme.h"
#include "kdump.h"

void DumpPhonemeSet(const std::vector<UINT8>& image, size_t end, size_t data, UINT32 size) {
  if (size < sizeof(Phoneme)) {
    std::printf("    set: %u bytes, shorter than the %zu-byte object\n", size, sizeof(Phoneme));
    return;
  }
  // The set's words after Object's 40 bytes: the array (a saved pointer
  // word, the bind position in bits 16..31) and the changed flag.
  const UINT32 arrayWord = WordAt(image, data + 40);
  const UINT32 changed = WordAt(image, data + 44);
  if (!arrayWord) {
    std::printf("    set: changed %u, array none\n", changed);
    return;
  }
  std::printf("    set: changed %u, array #%u\n", changed, (arrayWord >> 16) + 1);
  const std::vector<KdBlock> blocks = KdBlocks(image, end);
  const size_t position = arrayWord >> 16;
  if (position >= blocks.size() || blocks[position].size < sizeof(uArray)) {
    std::printf("    the array is no block of the image\n");
    return;
  }
  const KdBlock& array = blocks[position];
  const INT32 count = static_cast<INT32>(WordAt(image, array.data + 4));
  const INT32 elemSize = static_cast<INT16>(image[array.data + 10] | image[array.data + 11] << 8);
  std::printf("    %d entries of %d bytes\n", count, elemSize);
  if (elemSize != static_cast<INT32>(sizeof(PhonemeData))) return;
  for (INT32 i = 0; i < count; ++i) {
    const size_t at = sizeof(uArray) + static_cast<size_t>(i) * sizeof(PhonemeData);
    if (at + sizeof(PhonemeData) > array.size) {
      std::printf("    entry %d lies past the block\n", i);
      return;
    }
    PhonemeData e;
    std::memcpy(&e, image.data() + array.data + at, sizeof e);
    const size_t length = strnlen(e.name, sizeof e.name);
    std::printf("    %-3d \"%.*s\"%s", i, static_cast<int>(length), e.name,
                length == sizeof e.name ? " (not ended)" : "");
    for (REAL v : e.s) std::printf(" %.6g", v);
    std::printf("\n");
  }
}

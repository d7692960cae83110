// kdump's listing of a bone (Link) block of a pool image, from the image's
// own bytes: each of its two vertex lists with its form (array or stored
// 'fcmp' block), its count, its widths and its first entries.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/math/fxPacked.h"
#include "core/scene/meshes/Link.h"
#include "kdump.h"

// offsetof on the engine structures (a method-table word in the base).
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

constexpr INT32 kKdLinkShown = 4;  // entries printed per list

// The block a pointer word names (its bind position in the high half), or null.
const KdBlock* KdLinkBlockAt(const std::vector<KdBlock>& blocks, UINT32 word, UINT32* position) {
  *position = word ? (word >> 16) + 1 : 0;
  // Word 0x00020000 gives position 3 and so blocks[2]. A position past the list returns null but
  // stays set, which lets callers tell a bad reference from the 0 of no reference.
  if (!*position || *position > blocks.size()) return nullptr;
  return &blocks[*position - 1];
}

// The low bytes are filled and the rest stay 0, so a one-byte 0xFF reads as 255, not -1. The width
// must not exceed 4, or the copy would overrun v; callers check it first.
UINT32 KdLinkUnsigned(const UINT8* p, INT32 width) {
  UINT32 v = 0;
  std::memcpy(&v, p, static_cast<size_t>(width));
  return v;
}

void KdLinkAbs(const std::vector<UINT8>& image, const std::vector<KdBlock>& blocks, UINT32 word) {
  UINT32 position = 0;
  const KdBlock* b = KdLinkBlockAt(blocks, word, &position);
  if (!position) {
    std::printf("    abs list: none\n");
    return;
  }
  // The 12 bytes are the array's header, so this size test must precede the reads of its count and
  // width below. Flag 0x01 marks a block as an array.
  if (!b || b->size < 12 || !(b->flags & 0x01)) {
    std::printf("    abs list: #%u (not an array)\n", position);
    return;
  }
  const INT32 count = static_cast<INT32>(WordAt(image, b->data + 4));
  const INT32 width = static_cast<INT16>(image[b->data + 10] | image[b->data + 11] << 8);
  std::printf("    abs list: #%u, array, %d entries of %d bytes", position, count, width);
  // This test also keeps the division below from dividing by zero. With another width the line
  // ends after the count and width.
  if (width == 1 || width == 2 || width == 4) {
    // The count is the image's own claim, so the entries that really fit also limit the loop. A
    // block of 18 bytes with width 2 has room for 3, so a count of 10 still shows 3. A negative
    // count shows none.
    const INT32 room = static_cast<INT32>((b->size - 12) / static_cast<UINT32>(width));
    const INT32 shown = std::min({count, room, kKdLinkShown});
    if (shown > 0) std::printf(", first");
    for (INT32 i = 0; i < shown; ++i) {
      const UINT32 v = KdLinkUnsigned(image.data() + b->data + 12 + static_cast<size_t>(i * width), width);
      std::printf(" %d", static_cast<INT32>(v));
    }
  }
  std::printf("\n");
}

void KdLinkFrac(const std::vector<UINT8>& image, const std::vector<KdBlock>& blocks, UINT32 word) {
  UINT32 position = 0;
  const KdBlock* b = KdLinkBlockAt(blocks, word, &position);
  if (!position) {
    std::printf("    fractional list: none\n");
    return;
  }
  if (!b) {
    std::printf("    fractional list: #%u (no block)\n", position);
    return;
  }
  const UINT8* p = image.data() + b->data;
  // The array form holds whole 8-byte mdFracVert records after a 12-byte header; the 'fcmp' form
  // further down keeps indices and fractions in two separate runs.
  if (b->flags & 0x01) {
    if (b->size < 12) return;
    const INT32 count = static_cast<INT32>(WordAt(image, b->data + 4));
    const INT32 width = static_cast<INT16>(p[10] | p[11] << 8);
    std::printf("    fractional list: #%u, array, %d entries of %d bytes", position, count, width);
    if (width == 8) {
      const INT32 shown = std::min({count, static_cast<INT32>((b->size - 12) / 8), kKdLinkShown});
      if (shown > 0) std::printf(", first");
      for (INT32 i = 0; i < shown; ++i) {
        mdFracVert e;
        // Copied out instead of read through a cast pointer, so the entry's alignment in the image
        // does not matter.
        std::memcpy(&e, p + 12 + 8 * i, 8);
        std::printf(" (%g, %d)", e.fraction, e.connect);
      }
    }
    std::printf("\n");
    return;
  }
  if (b->tag != kLinkFracTag || b->size < sizeof(LinkFracHeader)) {
    std::printf("    fractional list: #%u (neither an array nor an 'fcmp' block)\n", position);
    return;
  }
  LinkFracHeader h;
  std::memcpy(&h, p, sizeof h);
  std::printf("    fractional list: #%u, 'fcmp', %d entries, index width %d, fraction width %d", position,
              h.count, h.indexWidth, h.fractionWidth);
  // The block must be filled exactly: 10 entries with index width 2 and fraction width 4 need 8 +
  // 10 x 6 = 68 bytes. The product is taken in 64 bits because in 32 bits a count of 536870912
  // with 8 bytes an entry would wrap to 0 and pass for an 8-byte block.
  const bool shaped =
      h.count >= 0 && (h.indexWidth == 1 || h.indexWidth == 2 || h.indexWidth == 4) &&
      (h.fractionWidth == 2 || h.fractionWidth == 4) &&
      8 + static_cast<uint64_t>(h.count) * static_cast<uint64_t>(h.indexWidth + h.fractionWidth) == b->size;
  if (!shaped) {
    std::printf(" (does not fill its %u bytes)\n", b->size);
    return;
  }
  // No separate room limit is needed here, since the exact size check has already shown that every
  // counted entry lies inside the block.
  const INT32 shown = std::min(h.count, kKdLinkShown);
  if (shown > 0) std::printf(", first");
  const UINT8* idx = p + 8;
  // The fractions start after all the indices, not after the shown ones: with 10 indices of 2
  // bytes they begin at byte 28 of the block.
  const UINT8* fr = idx + static_cast<size_t>(h.count) * static_cast<size_t>(h.indexWidth);
  for (INT32 i = 0; i < shown; ++i) {
    const UINT32 c = KdLinkUnsigned(idx + i * h.indexWidth, h.indexWidth);
    REAL f = 0;
    // A 2-byte fraction is packed and must be expanded; a 4-byte one is already a REAL and is
    // copied bit for bit.
    if (h.fractionWidth == 2)
      f = fxUnpackUnit16(static_cast<UINT16>(KdLinkUnsigned(fr + 2 * i, 2)));
    else
      std::memcpy(&f, fr + 4 * i, 4);
    std::printf(" (%g, %d)", f, static_cast<INT32>(c));
  }
  std::printf("\n");
}

}  // namespace

void DumpLink(const std::vector<UINT8>& image, size_t end, size_t data, UINT32 size) {
  // Both list words are read at their offsets in Link, so a shorter block is turned away before
  // those reads could run into the bytes after it.
  if (size < sizeof(Link)) {
    std::printf("    bone: %u bytes, shorter than its 352\n", size);
    return;
  }
  // The list words name other blocks by position, so the whole block list is needed, not just this
  // bone's data.
  const std::vector<KdBlock> blocks = KdBlocks(image, end);
  KdLinkAbs(image, blocks, WordAt(image, data + offsetof(Link, hAbsVertsArray)));
  KdLinkFrac(image, blocks, WordAt(image, data + offsetof(Link, hFracVertsArray)));
}

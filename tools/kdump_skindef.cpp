// kdump's listing of a skin (Skindef) block of a pool image: its style and
// the element count and size of each of its seven arrays, read from the
// image's bytes.
#include <cstddef>
#include <cstdio>

#include "core/scene/meshes/Skindef.h"
#include "kdump.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

void DumpSkindef(const std::vector<UINT8>& image, size_t end, size_t data, UINT32 size) {
  if (size < sizeof(Skindef)) {
    std::printf("    skin: %u bytes, shorter than its 328\n", size);
    return;
  }
  std::printf("    skin: skinFlags %u\n", WordAt(image, data + offsetof(Skindef, skinFlags)));
  const std::vector<KdBlock> blocks = KdBlocks(image, end);
  const struct {
    const char* name;
    size_t offset;
  } arrays[] = {
      {"influencerList", offsetof(Skindef, influencerList)},
      {"bindPoses", offsetof(Skindef, bindPoses)},
      {"influenceCounts", offsetof(Skindef, influenceCounts)},
      {"contributeList", offsetof(Skindef, contributeList)},
      {"deltaPoses", offsetof(Skindef, deltaPoses)},
      {"deltaQuat", offsetof(Skindef, deltaQuat)},
      {"orients", offsetof(Skindef, orients)},
  };
  for (const auto& a : arrays) {
    // A stored pointer is a bind position in its high 16 bits (0: none).
    const UINT32 word = WordAt(image, data + a.offset);
    const UINT32 position = word ? (word >> 16) + 1 : 0;
    if (!position) {
      std::printf("    %s: none\n", a.name);
    } else if (position > blocks.size() || blocks[position - 1].size < 12) {
      std::printf("    %s: #%u (not an array)\n", a.name, position);
    } else {
      const KdBlock& b = blocks[position - 1];
      std::printf("    %s: #%u, %d elements of %d bytes\n", a.name, position,
                  static_cast<INT32>(WordAt(image, b.data + 4)),
                  static_cast<INT16>(image[b.data + 10] | image[b.data + 11] << 8));
    }
  }
}

// kdump's listing of a raw-data pool image: a pool whose stored flags carry
// bit 5 (0x20) holds a file read whole (a download in place of a package)
// in the block its root 3 names, where other pools keep their symbol table.
// The engine does not load such an image (root 3 names no symbol table), so
// the listing comes from the image's bytes: the raw block's bind position,
// size and file bytes (the block holds one byte more), whether the file is
// a JPEG stream (FF D8 FF), then every block with its tag and size.
#include <cstdio>
#include <string>
#include <vector>

#include "core/files/Package.h"
#include "kdump.h"

bool IsRawDataPoolImage(const std::vector<UINT8>& image) {
  return image.size() >= kPoolImageHeader && (WordAt(image, 20) & kPoolRawData) != 0;
}

int DumpRawDataPool(const std::vector<UINT8>& image, size_t end) {
  const std::vector<KdBlock> blocks = KdBlocks(image, end);
  const UINT32 root = WordAt(image, 60);
  std::printf("raw data (flag 0x%02X):\n", kPoolRawData);
  if (root == 0 || root > blocks.size()) {
    std::printf("  root 3 is %u: no block of the image\n", root);
    return Fail(exErrFileCorrupt, "the raw-data root names no block");
  }
  const KdBlock& raw = blocks[root - 1];
  const bool jpeg =
      raw.size >= 3 && image[raw.data] == 0xFF && image[raw.data + 1] == 0xD8 && image[raw.data + 2] == 0xFF;
  std::printf("  root 3: block #%u %s, size %u (%u file bytes), %s\n", root, TagText(raw.tag).c_str(),
              raw.size, raw.size ? raw.size - 1 : 0, jpeg ? "JPEG" : "not JPEG");
  std::printf("blocks:\n");
  UINT32 position = 0;
  for (const KdBlock& b : blocks)
    std::printf("  #%-4u @%-7zu %-16s size %-7u flags 0x%02X\n", ++position, b.data - 20,
                (b.flags & 0x01) ? "(object)" : TagText(b.tag).c_str(), b.size, b.flags);
  return 0;
}

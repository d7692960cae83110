// kdump's listing of compressed transform keys: every block of a pool image
// whose tag is 'Cxky' (the compressed keys of a transform track in web
// content), read from the image's own bytes record by record. Each record
// shows its offset in the block, its flags, its time and what it carries:
// the unit rotation rows (X and Y as stored, Z rebuilt from them with the
// sign its flag gives), one or three row scales, the position.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/mmHeap.h"
#include "core/math/fxPacked.h"
#include "core/scene/behaviors/BeXformCompress.h"
#include "kdump.h"

namespace {

UINT16 KdHalfWord(const UINT8* p) { return static_cast<UINT16>(p[0] | p[1] << 8); }

std::string KdFlagNames(UINT8 flags) {
  static const struct {
    UINT8 bit;
    const char* name;
  } kNames[] = {{kfRotation, "rotation"},    {kfXNeg, "xneg"},    {kfYNeg, "yneg"}, {kfZNeg, "zneg"},
                {kfUniformScale, "uniform"}, {kfScale, "scales"}, {kfPos, "pos"},   {kfLongPos, "longpos"}};
  std::string text;
  for (const auto& n : kNames) {
    if (!(flags & n.bit)) continue;
    if (!text.empty()) text += ' ';
    text += n.name;
  }
  return text.empty() ? "time only" : text;
}

void KdRecords(const std::vector<UINT8>& data, UINT32 position) {
  std::printf("compressed keys: block #%u, %zu bytes\n", position, data.size());
  size_t at = 0;
  UINT32 count = 0;
  while (at < data.size()) {
    const UINT8 flags = data[at];
    const UINT32 size = BeXformRecordSize(flags);
    if (size > data.size() - at) break;
    const UINT8* p = data.data() + at + 1;
    std::printf("  key %-4u @%-6zu flags 0x%02X (%s) t %.6g\n", count, at, flags, KdFlagNames(flags).c_str(),
                fxUnpackUnit16(KdHalfWord(p)));
    p += 2;
    if (flags & kfRotation) {
      static constexpr UINT8 kNeg[3] = {kfXNeg, kfYNeg, kfZNeg};
      std::printf("    rows");
      for (INT32 r = 0; r < 3; ++r) {
        const REAL x = fxUnpackUnit16(KdHalfWord(p)), y = fxUnpackUnit16(KdHalfWord(p + 2));
        const REAL zz = 1 - x * x - y * y;
        const REAL z = (zz > 0 ? std::sqrt(zz) : 0) * ((flags & kNeg[r]) ? -1 : 1);
        std::printf(" (%.6g %.6g %.6g)", x, y, z);
        p += 4;
      }
      std::printf("\n");
    }
    if (flags & kfUniformScale) {
      std::printf("    scale %.6g\n", fxHalfToFloat(KdHalfWord(p)));
      p += 2;
    } else if (flags & kfScale) {
      std::printf("    scales %.6g %.6g %.6g\n", fxHalfToFloat(KdHalfWord(p)),
                  fxHalfToFloat(KdHalfWord(p + 2)), fxHalfToFloat(KdHalfWord(p + 4)));
      p += 6;
    }
    if (flags & kfLongPos) {
      REAL v[3];
      std::memcpy(v, p, sizeof(v));
      std::printf("    position %.9g %.9g %.9g\n", v[0], v[1], v[2]);
    } else if (flags & kfPos) {
      std::printf("    position %.6g %.6g %.6g (half)\n", fxHalfToFloat(KdHalfWord(p)),
                  fxHalfToFloat(KdHalfWord(p + 2)), fxHalfToFloat(KdHalfWord(p + 4)));
    }
    at += size;
    ++count;
  }
  std::printf("  %u records", count);
  if (at < data.size()) std::printf(", %zu bytes after them (not a whole record)", data.size() - at);
  std::printf("\n");
}

}  // namespace

void DumpCompressedKeys(const std::vector<UINT8>& image, size_t end) {
  const std::vector<KdBlock> blocks = KdBlocks(image, end);
  for (UINT32 i = 0; i < blocks.size(); ++i) {
    const KdBlock& k = blocks[i];
    if ((k.flags & mmfObject) || k.tag != kCompressedKeysTag) continue;
    KdRecords(std::vector<UINT8>(image.begin() + k.data, image.begin() + k.data + k.size), i + 1);
  }
}

// kdump's listing of a material block of a pool image, from the image's own
// bytes: the map chain from texMapH through each map's next (as bind
// positions, with each map's kind and size), and the attribute records of
// its record array, one line each.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/scene/meshes/Material.h"
#include "kdump.h"

// offsetof on the engine structures (a method-table word in the base).
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

// The data offset and size of block number `position` (1-based) of the
// image's first `end` bytes; false when there is no such block.
bool KdMaterialBlock(const std::vector<UINT8>& image, size_t end, UINT32 position, size_t* data,
                     UINT32* size) {
  UINT32 n = 0;
  for (size_t at = 68; at + 20 <= end; at += 20 + ((WordAt(image, at + 4) + 3u) & ~3u)) {
    if (++n != position) continue;
    *size = WordAt(image, at + 4);
    *data = at + 20;
    return *data + *size <= end;
  }
  return false;
}

// The bind position (1-based) a saved pointer word names, 0 for none.
UINT32 KdMaterialTarget(UINT32 word) { return word ? (word >> 16) + 1 : 0; }

REAL KdMaterialReal(const std::vector<UINT8>& image, size_t at) {
  REAL v;
  const UINT32 w = WordAt(image, at);
  std::memcpy(&v, &w, 4);
  return v;
}

void KdMaterialMaps(const std::vector<UINT8>& image, size_t end, UINT32 first) {
  if (!first) {
    std::printf("    maps: none\n");
    return;
  }
  std::printf("    maps:");
  UINT32 position = first;
  // A chain longer than the image's blocks runs in a circle.
  for (UINT32 steps = 0; position; ++steps) {
    size_t data = 0;
    UINT32 size = 0;
    if (steps > end / 20 || !KdMaterialBlock(image, end, position, &data, &size) ||
        size < kTexMapHeaderSize) {
      std::printf(" #%u (not a map)\n", position);
      return;
    }
    const INT16 w = static_cast<INT16>(image[data + 12] | image[data + 13] << 8);
    const INT16 h = static_cast<INT16>(image[data + 14] | image[data + 15] << 8);
    std::printf(" #%u (type %d, %d bits, %d x %d)", position, static_cast<INT8>(image[data + 8]),
                static_cast<INT8>(image[data + 10]), w, h);
    position = KdMaterialTarget(WordAt(image, data + 4));
  }
  std::printf("\n");
}

void KdMaterialRecords(const std::vector<UINT8>& image, size_t end, UINT32 array) {
  size_t data = 0;
  UINT32 size = 0;
  if (!array) {
    std::printf("    attributes: none\n");
    return;
  }
  if (!KdMaterialBlock(image, end, array, &data, &size) || size < 12) {
    std::printf("    attributes: #%u (not an array)\n", array);
    return;
  }
  const auto count = static_cast<INT32>(WordAt(image, data + 4));
  const INT32 elemSize = static_cast<INT16>(image[data + 10] | image[data + 11] << 8);
  std::printf("    attributes: #%u, %d records of %d bytes\n", array, count, elemSize);
  if (elemSize != static_cast<INT32>(sizeof(mdMaterialAttrs))) return;
  for (INT32 i = 0; i < count; ++i) {
    const size_t at = data + 12 + static_cast<size_t>(i) * sizeof(mdMaterialAttrs);
    if (at + sizeof(mdMaterialAttrs) > data + size) {
      std::printf("    record %d lies beyond the block\n", i);
      return;
    }
    const UINT32 flags = WordAt(image, at + offsetof(mdMaterialAttrs, flags));
    const size_t ramp = at + offsetof(mdMaterialAttrs, ramp);
    std::printf(
        "    record %d: ka %g kd %g ks %g roughness %g flags 0x%X ramp (%u %u %u %u) .. (%u %u %u %u)\n", i,
        KdMaterialReal(image, at), KdMaterialReal(image, at + 4), KdMaterialReal(image, at + 8),
        KdMaterialReal(image, at + 12), flags, image[ramp], image[ramp + 1], image[ramp + 2], image[ramp + 3],
        image[ramp + 1020], image[ramp + 1021], image[ramp + 1022], image[ramp + 1023]);
  }
}

}  // namespace

void DumpMaterial(const std::vector<UINT8>& image, size_t end, size_t data, UINT32 size) {
  if (size < sizeof(Material)) {
    std::printf("    material: %u bytes, shorter than its 48\n", size);
    return;
  }
  KdMaterialMaps(image, end, KdMaterialTarget(WordAt(image, data + offsetof(Material, texMapH))));
  KdMaterialRecords(image, end, KdMaterialTarget(WordAt(image, data + offsetof(Material, attributes))));
}

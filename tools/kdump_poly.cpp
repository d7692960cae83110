// kdump's listing of a mesh (Poly) block of a pool image, from the image's
// own bytes: the mesh's words after Geometry's, then each of its four arrays
// with its stored form (told by the element size), its counts, the bit
// width of bit-packed triangles and the header values of packed forms.
#include <cstddef>
#include <cstdio>
#include <vector>

#include "core/math/fxPacked.h"
#include "core/scene/meshes/Poly.h"
#include "kdump.h"

// offsetof on the engine structures (a method-table word in the base).
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

// An array block as the image holds it.
struct KdPolyArray {
  UINT32 position = 0;  // bind position, 0 for none
  const KdBlock* block = nullptr;
  INT32 count = 0;
  INT32 elemSize = 0;
};

KdPolyArray KdPolyArrayAt(const std::vector<UINT8>& image, const std::vector<KdBlock>& blocks, UINT32 word) {
  KdPolyArray a;
  a.position = word ? (word >> 16) + 1 : 0;
  if (!a.position || a.position > blocks.size()) return a;
  const KdBlock& b = blocks[a.position - 1];
  if (b.size < 12) return a;
  a.block = &b;
  a.count = static_cast<INT32>(WordAt(image, b.data + 4));
  a.elemSize = static_cast<INT16>(image[b.data + 10] | image[b.data + 11] << 8);
  return a;
}

// The element bytes that lie inside the block.
size_t KdPolyBytes(const KdPolyArray& a) { return a.block->size - 12; }
UINT16 KdPolyHalfWord(const std::vector<UINT8>& image, size_t at) {
  return static_cast<UINT16>(image[at] | image[at + 1] << 8);
}
REAL KdPolyHalf(const std::vector<UINT8>& image, size_t at) {
  return fxHalfToFloat(KdPolyHalfWord(image, at));
}

// Returns false (after saying so) when the array is missing or not one.
bool KdPolyHead(const char* name, const KdPolyArray& a) {
  if (!a.position) {
    std::printf("    %s: none\n", name);
    return false;
  }
  if (!a.block) {
    std::printf("    %s: #%u (not an array)\n", name, a.position);
    return false;
  }
  std::printf("    %s: #%u, %d elements of %d bytes, ", name, a.position, a.count, a.elemSize);
  return true;
}

// The number of significant bits of v; 32 for 0 or less.
INT32 KdPolyBits(INT32 v) {
  if (v <= 0) return 32;
  INT32 n = 0;
  while (v >> n) ++n;
  return n;
}

void KdPolyTriangles(const std::vector<UINT8>& image, const KdPolyArray& a, const KdPolyArray& verts) {
  if (!KdPolyHead("triangles", a)) return;
  switch (a.elemSize) {
    case 12:
      std::printf("offsets, %d triangles\n", a.count);
      break;
    case 3:
      std::printf("byte offsets, %d triangles\n", a.count);
      break;
    case 6:
      std::printf("UINT16 offsets, %d triangles\n", a.count);
      break;
    case 4: {
      if (a.count < 1 || KdPolyBytes(a) < 4) {
        std::printf("bit-packed, no count word\n");
        break;
      }
      // The reader's width: from the packed vertex count, else the count.
      const INT32 v = verts.block ? (verts.elemSize == 4 ? verts.count - 3 : verts.count) : 0;
      std::printf("bit-packed, %d triangles, %d bits\n",
                  static_cast<INT32>(WordAt(image, a.block->data + 12)), KdPolyBits(v));
      break;
    }
    default:
      std::printf("no stored form\n");
  }
}

void KdPolyVerts(const std::vector<UINT8>& image, const KdPolyArray& a) {
  if (!KdPolyHead("vertices", a)) return;
  const size_t at = a.block->data + 12;
  switch (a.elemSize) {
    case 12:
      std::printf("REALs, %d vertices\n", a.count);
      break;
    case 6:
      std::printf("half floats, %d vertices\n", a.count);
      break;
    case 4:
      if (a.count < 3 || KdPolyBytes(a) < 12) {
        std::printf("packed, no header\n");
        break;
      }
      std::printf("packed, %d vertices, scale (%g %g %g) min (%g %g %g)\n", a.count - 3,
                  KdPolyHalf(image, at), KdPolyHalf(image, at + 2), KdPolyHalf(image, at + 4),
                  KdPolyHalf(image, at + 6), KdPolyHalf(image, at + 8), KdPolyHalf(image, at + 10));
      break;
    default:
      std::printf("no stored form\n");
  }
}

void KdPolyInterps(const std::vector<UINT8>& image, const KdPolyArray& a) {
  if (!KdPolyHead("coordinates", a)) return;
  const size_t at = a.block->data + 12;
  switch (a.elemSize) {
    case 8:
      std::printf("REALs, %d pairs\n", a.count);
      break;
    case 4:
      if (a.count < 1 || KdPolyBytes(a) < 4) {
        std::printf("unit values, no header\n");
        break;
      }
      std::printf("unit values, %d pairs, scale (%g %g)\n", a.count - 1, KdPolyHalf(image, at),
                  KdPolyHalf(image, at + 2));
      break;
    case 3:
      if (a.count < 3 || KdPolyBytes(a) < 9) {
        std::printf("mantissas, no header\n");
        break;
      }
      std::printf("mantissas, direct %u, scale (%g %g) min (%g %g)\n", image[at], KdPolyHalf(image, at + 1),
                  KdPolyHalf(image, at + 3), KdPolyHalf(image, at + 5), KdPolyHalf(image, at + 7));
      break;
    default:
      std::printf("no stored form\n");
  }
}

void KdPolyShades(const KdPolyArray& a) {
  if (!KdPolyHead("normals", a)) return;
  switch (a.elemSize) {
    case 16:
      std::printf("REALs\n");
      break;
    case 8:
      std::printf("unit values\n");
      break;
    case 3:
      std::printf("packed unit normals\n");
      break;
    default:
      std::printf("no stored form\n");
  }
}

}  // namespace

void DumpPoly(const std::vector<UINT8>& image, size_t end, size_t data, UINT32 size) {
  if (size < sizeof(Poly)) {
    std::printf("    mesh: %u bytes, shorter than its 276\n", size);
    return;
  }
  const UINT8* p = image.data() + data;
  std::printf(
      "    mesh: interpSize %d cull %d renderStyle %d lightMapIndex %u polyFlags 0x%X normsOnPoly %d "
      "curveThresh %d\n",
      static_cast<INT8>(p[offsetof(Poly, interpSize)]), static_cast<INT8>(p[offsetof(Poly, cull)]),
      static_cast<INT8>(p[offsetof(Poly, renderStyle)]), p[offsetof(Poly, lightMapIndex)],
      static_cast<UINT32>(p[offsetof(Poly, polyFlags)] | p[offsetof(Poly, polyFlags) + 1] << 8),
      static_cast<INT8>(p[offsetof(Poly, normsOnPoly)]), static_cast<INT8>(p[offsetof(Poly, curveThresh)]));
  const std::vector<KdBlock> blocks = KdBlocks(image, end);
  const KdPolyArray verts = KdPolyArrayAt(image, blocks, WordAt(image, data + offsetof(Poly, hRelVerts)));
  KdPolyTriangles(image, KdPolyArrayAt(image, blocks, WordAt(image, data + offsetof(Poly, hPolys))), verts);
  KdPolyVerts(image, verts);
  KdPolyInterps(image, KdPolyArrayAt(image, blocks, WordAt(image, data + offsetof(Poly, hInterps))));
  KdPolyShades(KdPolyArrayAt(image, blocks, WordAt(image, data + offsetof(Poly, hShadeArray))));
}

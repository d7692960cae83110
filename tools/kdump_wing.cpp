// kdump's listing of a winged-edge mesh (Wing) block of a pool image, from
// the image's own bytes: its level depths, the counts of each stored level's
// arrays, and the connectivity checker's verdict on level 0.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/scene/meshes/Wing.h"
#include "core/scene/meshes/WingCheck.h"
#include "core/scene/meshes/WingParticle.h"
#include "kdump.h"

// offsetof on the engine structures (a method-table word in the base).
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

// An array block of the image: its count and element size, and its
// elements as far as they lie inside the block.
struct KdWingArray {
  UINT32 position = 0;  // bind position, 0 for none
  // Stays false with a nonzero position when the word names a block outside the image's list or
  // one that is not an array; the listing then shows the position alone.
  bool isArray = false;
  INT32 count = 0;
  INT32 elemSize = 0;
  // Everything after the 12-byte array head, so it may hold more or less than count times
  // elemSize; KdWingRecords compares them before use.
  std::vector<UINT8> bytes;
};

KdWingArray KdWingArrayAt(const std::vector<UINT8>& image, const std::vector<KdBlock>& blocks, UINT32 word) {
  KdWingArray a;
  // The high half of the word is a zero-based block index, kept here one higher so that 0 can mean
  // none: 0x00020010 gives position 3, which is blocks[2].
  a.position = word ? (word >> 16) + 1 : 0;
  if (!a.position || a.position > blocks.size()) return a;
  const KdBlock& b = blocks[a.position - 1];
  // The head fields are read up to byte 11 and the elements start at 12, so a shorter block would
  // put the start of the copy past its end.
  if (b.size < 12 || !(b.flags & 0x01)) return a;
  a.isArray = true;
  a.count = static_cast<INT32>(WordAt(image, b.data + 4));
  a.elemSize = static_cast<INT16>(image[b.data + 10] | image[b.data + 11] << 8);
  a.bytes.assign(image.begin() + static_cast<long>(b.data + 12),
                 image.begin() + static_cast<long>(b.data + b.size));
  return a;
}

// The elements as records of T, when the array holds count of them.
template <class T>
std::vector<T> KdWingRecords(const KdWingArray& a) {
  // An empty result stands for both a count of zero and a refused array; the caller tells them
  // apart by comparing the size with count. Dividing the byte length, instead of multiplying the
  // count, keeps a huge count from overflowing the test.
  std::vector<T> out;
  if (!a.isArray || a.elemSize != static_cast<INT32>(sizeof(T)) || a.count < 0 ||
      static_cast<size_t>(a.count) > a.bytes.size() / sizeof(T))
    return out;
  out.resize(static_cast<size_t>(a.count));
  if (!out.empty()) std::memcpy(out.data(), a.bytes.data(), out.size() * sizeof(T));
  return out;
}

void KdWingCount(const char* name, const KdWingArray& a) {
  if (!a.position)
    std::printf(" %s none", name);
  else if (!a.isArray)
    std::printf(" %s #%u (not an array)", name, a.position);
  else
    std::printf(" %s %d x %d", name, a.count, a.elemSize);
}

// The byte is taken as signed, so 0xFF prints as -1.
INT8 KdWingByte(const std::vector<UINT8>& image, size_t data, size_t offset) {
  return static_cast<INT8>(image[data + offset]);
}

}  // namespace

void DumpWing(const std::vector<UINT8>& image, size_t end, size_t data, UINT32 size) {
  // Past this test every offsetof read below stays within the block.
  if (size < sizeof(Wing)) return;
  const std::vector<KdBlock> blocks = KdBlocks(image, end);
  auto word = [&](size_t offset) { return WordAt(image, data + offset); };
  auto array = [&](size_t offset) { return KdWingArrayAt(image, blocks, word(offset)); };
  std::printf(
      "    wing: LodDepth %d allocLodDepth %d uiLodDepth %d stNormBase %d renderStyle %d cull %d\n",
      static_cast<INT32>(word(offsetof(Wing, LodDepth))),
      KdWingByte(image, data, offsetof(Wing, allocLodDepth)),
      KdWingByte(image, data, offsetof(Wing, uiLodDepth)),
      static_cast<INT32>(word(offsetof(Wing, stNormBase))),
      KdWingByte(image, data, offsetof(Wing, renderStyle)),
      static_cast<INT16>(image[data + offsetof(Wing, cull)] | image[data + offsetof(Wing, cull) + 1] << 8));
  const KdWingArray st = array(offsetof(Wing, STNorms)), values = array(offsetof(Wing, wingVertValues));
  std::printf("    arrays:");
  KdWingCount("texture records", st);
  KdWingCount("positions", values);
  std::printf("\n");
  for (INT32 L = 0; L < kWingMaxLod; ++L) {
    // The levels' array words lie side by side in Wing, 4 bytes each: level 2 is read 8 bytes
    // after the Lod0 field.
    const size_t step = static_cast<size_t>(4 * L);
    const KdWingArray v = array(offsetof(Wing, wingVertsLod0) + step);
    const KdWingArray e = array(offsetof(Wing, wingEdgesLod0) + step);
    const KdWingArray f = array(offsetof(Wing, wingFacesLod0) + step);
    // Level 0 is listed even when it has no arrays, and a gap does not end the loop, so a level
    // stored after an empty one still shows.
    if (L > 0 && !v.position && !e.position && !f.position) continue;
    std::printf("    level %d:", L);
    KdWingCount("vertices", v);
    KdWingCount("edges", e);
    KdWingCount("faces", f);
    std::printf("\n");
  }
  const std::vector<mdWVert> verts = KdWingRecords<mdWVert>(array(offsetof(Wing, wingVertsLod0)));
  const std::vector<mdWEdge> edges = KdWingRecords<mdWEdge>(array(offsetof(Wing, wingEdgesLod0)));
  const std::vector<mdWFace> faces = KdWingRecords<mdWFace>(array(offsetof(Wing, wingFacesLod0)));
  const KdWingArray v0 = array(offsetof(Wing, wingVertsLod0)), e0 = array(offsetof(Wing, wingEdgesLod0)),
                    f0 = array(offsetof(Wing, wingFacesLod0));
  // A count of 10 over bytes for only 8 elements gives an empty vector, and 0 differs from 10. An
  // absent array has count 0 and passes as empty, but the texture records must be present.
  if (static_cast<INT32>(verts.size()) != v0.count || static_cast<INT32>(edges.size()) != e0.count ||
      static_cast<INT32>(faces.size()) != f0.count || !st.isArray || st.elemSize != kWingSTNormSize) {
    std::printf("    check: level 0 arrays unreadable\n");
    return;
  }
  // The view only points into the three vectors, which must outlive the check.
  const WingLevelView level{verts.data(), v0.count, edges.data(), e0.count, faces.data(), f0.count};
  CHAR where[64] = "";
  const WingCheckFault fault = WingCheckLevelView(level, st.count, nullptr, 0, where, sizeof where);
  if (fault == kWingCheckOk)
    std::printf("    check: ok\n");
  else
    std::printf("    check: %s at %s\n", WingCheckFaultName(fault), where);
}

void DumpWingParticle(const std::vector<UINT8>& image, size_t data, UINT32 size) {
  if (size < sizeof(WingParticle)) return;
  // The offset is taken in Wing, so this relies on a WingParticle block starting with Wing's
  // layout.
  std::printf("    particles: maxParticleIndex %d\n",
              static_cast<INT32>(WordAt(image, data + offsetof(Wing, maxParticleIndex))));
}

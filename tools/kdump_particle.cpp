// kdump's listing of a particle system (Particle) block of a pool image, from
// the image's own bytes: the count and element size of its two particle
// arrays, the heads of its living and waiting lists, and whether the living
// list stays in range and ends within the running array's count.
#include <cstddef>
#include <cstdio>
#include <vector>

#include "core/scene/world/Particle.h"
#include "kdump.h"

// offsetof on the engine structures (a method-table word in the base).
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

// A particle array as the image stores it: its block and header words.
struct KdParticleArray {
  const KdBlock* block = nullptr;
  UINT32 position = 0;  // bind position, 0 for none
  INT32 count = 0;
  INT32 elemSize = 0;
};

KdParticleArray KdParticleArrayAt(const std::vector<UINT8>& image, const std::vector<KdBlock>& blocks,
                                  UINT32 word) {
  KdParticleArray a;
  a.position = word ? (word >> 16) + 1 : 0;
  if (!a.position || a.position > blocks.size()) return a;
  const KdBlock& b = blocks[a.position - 1];
  if (b.size < 12 || !(b.flags & 0x01)) return a;
  a.block = &b;
  a.count = static_cast<INT32>(WordAt(image, b.data + 4));
  a.elemSize = static_cast<INT16>(image[b.data + 10] | image[b.data + 11] << 8);
  return a;
}

void KdParticlePrintArray(const char* what, const KdParticleArray& a) {
  if (!a.position)
    std::printf("    %s: none\n", what);
  else if (!a.block)
    std::printf("    %s: #%u (not an array)\n", what, a.position);
  else
    std::printf("    %s: #%u, %d elements of %d bytes\n", what, a.position, a.count, a.elemSize);
}

// The living list from head through the running array's `next` words.
void KdParticleCheckList(const std::vector<UINT8>& image, const KdParticleArray& a, INT32 head) {
  const bool whole = a.block && a.elemSize == static_cast<INT32>(sizeof(ParticleRec)) && a.count >= 0 &&
                     static_cast<uint64_t>(a.count) * sizeof(ParticleRec) <= a.block->size - 12;
  const INT32 n = whole ? a.count : 0;
  INT32 walked = 0;
  for (INT32 i = head; i != -1;) {
    if (i < 0 || i >= n) {
      std::printf("    living list: index %d out of range after %d particles\n", i, walked);
      return;
    }
    if (++walked > n) {
      std::printf("    living list: cycle (more than %d particles)\n", n);
      return;
    }
    i = static_cast<INT32>(WordAt(image, a.block->data + 12 + static_cast<size_t>(i) * sizeof(ParticleRec)));
  }
  std::printf("    living list: %d particles, in range\n", walked);
}

}  // namespace

void DumpParticle(const std::vector<UINT8>& image, size_t end, size_t data, UINT32 size) {
  if (size < sizeof(Particle)) {
    std::printf("    particle system: %u bytes, shorter than its 356\n", size);
    return;
  }
  const std::vector<KdBlock> blocks = KdBlocks(image, end);
  const KdParticleArray rel =
      KdParticleArrayAt(image, blocks, WordAt(image, data + offsetof(Particle, relParticles)));
  const KdParticleArray abs =
      KdParticleArrayAt(image, blocks, WordAt(image, data + offsetof(Particle, absParticles)));
  const auto active = static_cast<INT32>(WordAt(image, data + offsetof(Particle, activeIndex)));
  const auto waiting = static_cast<INT32>(WordAt(image, data + offsetof(Particle, waitingIndex)));
  KdParticlePrintArray("relParticles", rel);
  KdParticlePrintArray("absParticles", abs);
  std::printf("    activeIndex %d, waitingIndex %d\n", active, waiting);
  KdParticleCheckList(image, abs, active);
}

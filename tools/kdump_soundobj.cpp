// kdump's description of a sound object in a pool image, read from the
// image's own bytes: its kind, its volumes and, for the data block its
// hSound chain word names by bind position, the header words the object
// reads (header size, data bytes, coding) against the block's size, and the
// sound service's verdict on the whole header: whether a voice opens for it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/sound/Sound.h"
#include "kdump.h"

namespace {

const char* KdSoundKind(UINT32 type) {
  static const char* const kKinds[] = {"none", "wave", "midi", "cd"};
  return type < 4 ? kKinds[type] : "invalid";
}

REAL KdReal(const std::vector<UINT8>& b, size_t at) {
  REAL v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

}  // namespace

void DumpSound(const std::vector<UINT8>& image, size_t data, UINT32 size, size_t end) {
  if (size < sizeof(Sound)) {
    std::printf("    sound: %u bytes, too short\n", size);
    return;
  }
  const UINT32 type = WordAt(image, data + 40);
  std::printf("    sound: kind %u (%s) volumes %.6g %.6g\n", type, KdSoundKind(type),
              KdReal(image, data + 44), KdReal(image, data + 48));
  const UINT32 chain = WordAt(image, data + 52);
  if (chain == 0) {
    std::printf("    no data\n");
    return;
  }
  const std::vector<KdBlock> blocks = KdBlocks(image, end);
  const UINT32 position = chain >> 16;
  if (position >= blocks.size()) {
    std::printf("    data: bind position %u, beyond the image's %zu blocks\n", position, blocks.size());
    return;
  }
  const KdBlock& d = blocks[position];
  std::printf("    data: block #%u %s, %u bytes\n", position + 1, TagText(d.tag).c_str(), d.size);
  if (type != sndTypeWave) return;
  if (d.size < 20) {
    std::printf("    header: short of its words\n");
    return;
  }
  const INT32 header = static_cast<INT32>(WordAt(image, d.data));
  const INT32 bytes = static_cast<INT32>(WordAt(image, d.data + 4));
  const INT32 coding = static_cast<INT32>(WordAt(image, d.data + 16));
  std::printf("    header: size %d, data bytes %d, coding %d", header, bytes, coding);
  const long long need = static_cast<long long>(header) + bytes;
  if (bytes == kSoundOpenLength)
    std::printf(" (open length)\n");
  else if (need <= static_cast<long long>(d.size))
    std::printf(" (complete)\n");
  else
    std::printf(" (block short by %lld bytes)\n", need - static_cast<long long>(d.size));
  if (d.size < sizeof(WaveData)) return;
  WaveData whole;
  std::memcpy(&whole, image.data() + d.data, sizeof whole);
  const char* verdict = WaveHeaderVerdict(&whole);
  if (verdict)
    std::printf("    voice: refused (%s)\n", verdict);
  else
    std::printf("    voice: opens (%d channels, %d bits, %d Hz)\n", whole.channels, whole.bits, whole.rate);
}

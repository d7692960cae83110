// kdump's description of a sound track in a pool image, read from the
// image's own bytes: its rate and, for the key array its hKeys chain word
// names by bind position, each key's time, sound name, reference, loop
// count, priority and flags.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/objects/StrTable.h"
#include "core/scene/behaviors/BeSound.h"
#include "kdump.h"

namespace {

// Prints a sound track's rate and its keys from the raw image, following the track's chain word to
// the key array's block. DumpSoundKeys checks the track's size, the bind position, the array
// block's size and the element size in that order, and stops with a message at the first that
// fails. Each key is then decoded at fixed offsets, with its name looked up in the pool passed in.
// KdKeyReal copies the bytes of a float so that alignment does not matter.
REAL KdKeyReal(const std::vector<UINT8>& b, size_t at) {
  REAL v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Bits without a name here add no text; they show only in the hexadecimal value the caller prints
// beside it.
std::string KdSoundKeyFlags(UINT32 flags) {
  std::string s;
  if (flags & scfNoRestart) s += " no-restart";
  if (flags & scfAppendNext) s += " append-next";
  if (flags & scfLoopUntilNext) s += " loop-until-next";
  return s;
}

}  // namespace

void DumpSoundKeys(const std::vector<UINT8>& image, size_t data, UINT32 size, size_t end, Pool* pool) {
  if (size < sizeof(BeSound)) {
    std::printf("    sound track: %u bytes, too short\n", size);
    return;
  }
  std::printf("    sound track: rate %.6g\n", KdKeyReal(image, data + 64));
  const UINT32 chain = WordAt(image, data + 60);
  if (chain == 0) {
    std::printf("    no keys\n");
    return;
  }
  const std::vector<KdBlock> blocks = KdBlocks(image, end);
  // The high half is a position from 0, while the messages number blocks from 1: 0x00020000
  // selects blocks[2], printed as #3.
  const UINT32 position = chain >> 16;
  if (position >= blocks.size()) {
    std::printf("    keys: bind position %u, beyond the image's %zu blocks\n", position, blocks.size());
    return;
  }
  const KdBlock& k = blocks[position];
  if (k.size < 12) {
    std::printf("    keys: block #%u of %u bytes, no array\n", position + 1, k.size);
    return;
  }
  const INT32 count = static_cast<INT32>(WordAt(image, k.data + 4));
  const UINT32 elemSize = WordAt(image, k.data + 8) >> 16;
  std::printf("    keys: block #%u, %d of %u bytes\n", position + 1, count, elemSize);
  if (elemSize != sizeof(mdSoundKey)) {
    std::printf("    keys of the wrong size (sound keys are %zu bytes)\n", sizeof(mdSoundKey));
    return;
  }
  for (INT32 i = 0; i < count; ++i) {
    const size_t at = k.data + 12 + static_cast<size_t>(i) * sizeof(mdSoundKey);
    // The count comes from the image and may exceed the block, so the listing stops at the first
    // key that does not fit whole.
    if (at + sizeof(mdSoundKey) > k.data + k.size) {
      std::printf("    key %d: beyond the block\n", i);
      return;
    }
    const UINT32 name = WordAt(image, at + 4);
    CHAR text[kIdentSize] = {};
    if (name && !PoolStringText(pool, name & strIndexMask, text, sizeof text)) std::strcpy(text, "?");
    // One word holds two fields: 0x00020005 is priority 5 with flags 0x2.
    const UINT32 tail = WordAt(image, at + 16);
    std::printf("    key %d: t %.6g name \"%s\" ref %u loops %u priority %u flags 0x%X%s\n", i,
                KdKeyReal(image, at), text, WordAt(image, at + 8), WordAt(image, at + 12), tail & 0xFFFF,
                tail >> 16, KdSoundKeyFlags(tail >> 16).c_str());
  }
}

// libFuzzer target for the MIDI file reader: the fuzz bytes are a song
// block in a pool. Open answers FALSE (and lets the block go) or the reader
// gives events until NextEvent answers FALSE or 100,000 events have come;
// every time is a number from 0 on that never goes down, every status is a
// status byte, and no read leaves the block. Rewinding gives the same first
// events again. Closed, the block is back at its one reference.
//
// Engine code runs on a low stack: one platform::LowThread, started with
// the first input, makes the host and then runs every input while the
// fuzzer's thread waits.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/sound/MidiFileReader.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/TestHost.h"

namespace {

void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "midifile_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

constexpr int kMaxEvents = 100000;
constexpr int kRewindEvents = 64;

struct MidiFuzzEvent {
  float time;
  UINT8 status, data1, data2, track;
  bool operator==(const MidiFuzzEvent&) const = default;
};

// Reads up to `limit` events with a small buffer (long data is skipped).
std::vector<MidiFuzzEvent> ReadEvents(MidiFileReader* r, int limit) {
  std::vector<MidiFuzzEvent> out;
  UINT8 buffer[8];
  MidiEvent e{};
  e.buffer = buffer;
  e.capacity = sizeof buffer;
  float last = 0;
  for (int n = 0; n < limit && MidiFileReader::NextEvent(r, &e); ++n) {
    Check(std::isfinite(e.time) && e.time >= 0 && e.time >= last);
    Check(e.status >= 0x80);
    Check(e.track < r->trackCount);
    Check(r->position <= r->end);
    last = e.time;
    out.push_back({e.time, e.status, e.data1, e.data2, e.track});
  }
  return out;
}

void RunOne(const uint8_t* data, size_t size) {
  static spInstance* host = [] {
    spInstance* made = spInstance::Create();
    made->Init(MemoryFactoryTable());
    return made;
  }();
  mmSys* mm = host->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  UINT8* song = static_cast<UINT8*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(size), kMidiSongTag));
  Check(song != nullptr);
  if (size) std::memcpy(song, data, size);
  MidiFileReader r{};
  if (MidiFileReader::Open(&r, song)) {
    Check(r.trackCount <= kMidiMaxTracks);
    for (UINT32 i = 0; i < r.trackCount; ++i)
      Check(r.tracks[i].start <= r.tracks[i].end && r.tracks[i].end <= size);
    const std::vector<MidiFuzzEvent> first = ReadEvents(&r, kMaxEvents);
    MidiFileReader::Rewind(&r);
    const std::vector<MidiFuzzEvent> again = ReadEvents(&r, kRewindEvents);
    const size_t n = first.size() < again.size() ? first.size() : again.size();
    Check(std::equal(again.begin(), again.begin() + static_cast<std::ptrdiff_t>(n), first.begin()));
    MidiFileReader::Close(&r);
  }
  Check(BlockHeader(song)->refCount == 1);
  pool->vtbl->Release(pool);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Runner().Run([&] { RunOne(data, size); });
  return 0;
}

// kdump on MIDI files (first bytes "MThd"): the file is read by the engine's
// own reader from a song block, so damaged input fails as it does in the
// player. A header line (format, track count, division), then one line per
// event of the merged sequence: its time in seconds, its track and its bytes
// in hex (a meta event as FF, type, length; system exclusive as its status
// and length). A sequence that ends before every track has ended is error 12.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/kernel/Pool.h"
#include "core/kernel/spInstance.h"
#include "core/sound/MidiFileReader.h"
#include "kdump.h"

namespace {

std::string MidiEventBytes(const MidiEvent& e) {
  char text[48];
  const UINT8 s = e.status;
  if (s == 0xFF)
    std::snprintf(text, sizeof text, "FF %02X %02X", e.data1, e.length);
  else if (s == 0xF0 || s == 0xF7)
    std::snprintf(text, sizeof text, "%02X %02X", s, e.length);
  else if ((s >= 0xC0 && s <= 0xDF) || s == 0xF1 || s == 0xF3)
    std::snprintf(text, sizeof text, "%02X %02X", s, e.data1);
  else
    std::snprintf(text, sizeof text, "%02X %02X %02X", s, e.data1, e.data2);
  return text;
}

int ListMidi(Pool* pool, const std::vector<UINT8>& bytes) {
  UINT8* song = static_cast<UINT8*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(bytes.size()), kMidiSongTag));
  if (!song) return Fail(exErrOutOfMemory);
  std::memcpy(song, bytes.data(), bytes.size());
  MidiFileReader reader{};
  if (!MidiFileReader::Open(&reader, song)) {
    pool->vtbl->ReleaseBlock(pool, song);
    return Fail(exErrFileCorrupt);
  }
  if (reader.divisionKind == midiTicksPerQuarter)
    std::printf("MIDI file: format %u, %u tracks, division %u ticks per quarter note\n", reader.format,
                reader.trackCount, reader.ticksPerQuarter);
  else
    std::printf("MIDI file: format %u, %u tracks, division %u frames per second x %u ticks per frame\n",
                reader.format, reader.trackCount, reader.ticksPerQuarter, reader.ticksPerFrame);
  static UINT8 buffer[1024];
  MidiEvent e{};
  e.buffer = buffer;
  e.capacity = sizeof buffer;
  while (MidiFileReader::NextEvent(&reader, &e))
    std::printf("%.6f track %u %s\n", static_cast<double>(e.time), e.track, MidiEventBytes(e).c_str());
  bool whole = true;
  for (UINT32 i = 0; i < reader.trackCount; ++i)
    if (reader.tracks[i].tick != kMidiTrackFinished) whole = false;
  MidiFileReader::Close(&reader);
  pool->vtbl->ReleaseBlock(pool, song);
  return whole ? 0 : Fail(exErrFileCorrupt);
}

}  // namespace

bool IsMidiFileBytes(const std::vector<UINT8>& bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "MThd", 4) == 0;
}

int DumpMidi(const std::vector<UINT8>& bytes) {
  spInstance* host = NewDumpHost();
  if (!host) return Fail(exErrOutOfMemory);
  const int code = ListMidi(host->vtbl->GetPool(host), bytes);
  host->vtbl->Release(host);
  return code;
}

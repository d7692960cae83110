// What the MIDI tests share: Standard MIDI Files put together from their
// header fields and the bytes of their tracks (each track's bytes as the
// format stores them: delta time, event, ...), and song blocks in a pool.
#pragma once

#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/sound/MidiFileReader.h"

typedef std::vector<UINT8> MidiBytes;

inline void MidiPut16(MidiBytes* out, UINT32 v) {
  out->push_back(static_cast<UINT8>(v >> 8));
  out->push_back(static_cast<UINT8>(v));
}
inline void MidiPut32(MidiBytes* out, UINT32 v) {
  MidiPut16(out, v >> 16);
  MidiPut16(out, v);
}

// "MThd", length 6, format, track count, division, then each track as
// "MTrk", its length and its bytes.
inline MidiBytes MidiFile(UINT16 format, UINT16 division, std::initializer_list<MidiBytes> tracks) {
  MidiBytes out = {'M', 'T', 'h', 'd'};
  MidiPut32(&out, 6);
  MidiPut16(&out, format);
  MidiPut16(&out, static_cast<UINT32>(tracks.size()));
  MidiPut16(&out, division);
  for (const MidiBytes& t : tracks) {
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    MidiPut32(&out, static_cast<UINT32>(t.size()));
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

// A track's events followed by the end-of-track meta event.
inline MidiBytes WithEnd(MidiBytes events) {
  static const MidiBytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};
  events.insert(events.end(), kEndOfTrack.begin(), kEndOfTrack.end());
  return events;
}

// A 'MidD' block of pool holding the bytes.
inline UINT8* NewSongBlock(Pool* pool, const MidiBytes& bytes) {
  UINT8* song = static_cast<UINT8*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(bytes.size()), kMidiSongTag));
  if (song && !bytes.empty()) std::memcpy(song, bytes.data(), bytes.size());
  return song;
}

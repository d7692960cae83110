// The MIDI file reader: the header and track chunks of a song block, the
// merge of the tracks by tick, running status, the event kinds, tempo and
// SMPTE offset events, and the conversion of ticks to seconds.
#include "core/sound/MidiFileReader.h"

#include <cstring>

#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"

namespace {

constexpr UINT32 kMidiDefaultTempo = 500000;  // µs per quarter note until the first tempo event
constexpr UINT32 kMidiMaxVarLenBytes = 4;

// Reads of the block bounded by a limit (a track's end or the data's end);
// a read that does not find all its bytes fails and leaves the position.
struct MidiReadCursor {
  MidiFileReader* r;
  UINT32 limit;

  UINT32 Left() const { return r->position < limit ? limit - r->position : 0; }
  bool Byte(UINT8* out) {
    if (Left() < 1) return false;
    *out = r->data[r->position++];
    return true;
  }
  bool Word16(UINT16* out) {
    if (Left() < 2) return false;
    const UINT8* p = r->data + r->position;
    *out = static_cast<UINT16>(p[0] << 8 | p[1]);
    r->position += 2;
    return true;
  }
  bool Word32(UINT32* out) {
    if (Left() < 4) return false;
    const UINT8* p = r->data + r->position;
    *out = static_cast<UINT32>(p[0]) << 24 | static_cast<UINT32>(p[1]) << 16 |
           static_cast<UINT32>(p[2]) << 8 | p[3];
    r->position += 4;
    return true;
  }
  // A variable-length quantity: 7 bits a byte, most significant first, a set
  // top bit means another byte follows; at most 4 bytes.
  bool VarLen(UINT32* out) {
    UINT32 value = 0;
    const UINT32 begin = r->position;
    for (UINT32 i = 0; i < kMidiMaxVarLenBytes; ++i) {
      UINT8 b;
      if (!Byte(&b)) break;
      value = value << 7 | (b & 0x7F);
      if (!(b & 0x80)) {
        *out = value;
        return true;
      }
    }
    r->position = begin;
    return false;
  }
  // Copies min(n, room, bytes left) bytes to out and skips the rest of n
  // (up to the limit); answers the bytes copied.
  UINT32 CopyAndSkip(UINT32 n, UINT8* out, UINT32 room) {
    const UINT32 present = n < Left() ? n : Left();
    const UINT32 copied = out ? (present < room ? present : room) : 0;
    if (copied) std::memcpy(out, r->data + r->position, copied);
    r->position += present;
    return copied;
  }
};

// The rate of a file at the start of its sequence: 500,000 µs per quarter
// note, or the SMPTE frames times ticks per frame.
REAL StartingMidiRate(const MidiFileReader* r) {
  if (r->divisionKind == midiTicksPerQuarter)
    return static_cast<REAL>(1000000.0 * r->ticksPerQuarter / kMidiDefaultTempo);
  return static_cast<REAL>(r->ticksPerQuarter) * static_cast<REAL>(r->ticksPerFrame);
}

void FinishMidiTrack(MidiTrack* t) { t->tick = kMidiTrackFinished; }

// Reads the track's next delta time at the read position: the track's tick
// moves on and its next event begins after it. A track that has ended (its
// end, an unreadable delta, a tick count that would pass 2^32 - 2, an end of
// track event) is finished for good.
void AdvanceMidiTrack(MidiFileReader* r, MidiTrack* t) {
  if (t->tick == kMidiTrackFinished) return;
  UINT32 delta = 0;
  MidiReadCursor in{r, t->end};
  if (r->position >= t->end || !in.VarLen(&delta) || delta >= kMidiTrackFinished - t->tick) {
    FinishMidiTrack(t);
    t->saved = r->end;
    return;
  }
  t->tick += delta;
  t->saved = r->position;
}

// The time of a tick of the current count: seconds, or raw ticks while
// the rate is 0 (an SMPTE division without ticks per frame).
REAL MidiTickTime(const MidiFileReader* r, UINT32 tick) {
  if (r->ticksPerSecond > 0)
    return static_cast<REAL>(r->tempoSeconds + tick / static_cast<double>(r->ticksPerSecond));
  return static_cast<REAL>(r->tempoSeconds + static_cast<double>(tick));
}

// Before the rate changes at the current tick (that of the track being
// read, the smallest of all): the time so far is kept, and every track
// counts its ticks from here.
void RebaseMidiTracks(MidiFileReader* r, const MidiTrack* current) {
  const UINT32 since = current->tick;
  r->tempoSeconds = MidiTickTime(r, since);
  for (UINT32 i = 0; i < r->trackCount; ++i) {
    MidiTrack* t = &r->tracks[i];
    if (t->tick != kMidiTrackFinished) t->tick -= since;
  }
}

// A tempo event: microseconds per quarter note (0 is ignored).
void SetMidiTempo(MidiFileReader* r, MidiTrack* current, UINT32 tempo) {
  if (r->divisionKind != midiTicksPerQuarter || tempo == 0) return;
  RebaseMidiTracks(r, current);
  r->ticksPerSecond = static_cast<REAL>(1000000.0 * r->ticksPerQuarter / tempo);
}

// The SMPTE offset: hours (frame rate in bits 5 and 6), minutes, seconds,
// frames, hundredths of a frame.
void SetMidiSmpteOffset(MidiFileReader* r, MidiTrack* current, const UINT8* b) {
  static const UINT32 kFramesPerSecond[4] = {24, 25, 30, 30};
  const UINT32 fps = kFramesPerSecond[(b[0] >> 5) & 3];
  const UINT32 seconds = b[2] + b[1] * 60u + (b[0] & 0x1Fu) * 3600u;
  const UINT32 offset = b[4] + b[3] * 100u + ((fps * seconds) & 0x3FFFFFFF) * 100u;
  if (r->ticksPerSecond > 0) {
    r->timeOffset += static_cast<REAL>(r->ticksPerSecond * static_cast<double>(offset) / (fps * 100.0));
  } else {
    r->timeOffset = static_cast<REAL>(offset);
    RebaseMidiTracks(r, current);
    r->ticksPerSecond = static_cast<REAL>(fps * 100);
  }
}

// Reads the event at the read position of track t.
bool ReadMidiEvent(MidiFileReader* r, MidiTrack* t, MidiEvent* e) {
  if (r->position >= t->end) return false;
  MidiReadCursor in{r, t->end};
  e->time = MidiTickTime(r, t->tick);
  e->track = t->index;
  e->data1 = e->data2 = 0;
  e->length = 0;
  UINT8 b = 0;
  if (!in.Byte(&b)) return false;
  const bool statusRead = b >= 0x80;
  if (statusRead) {
    // Running status holds for channel messages only; a system message
    // leaves it as it was.
    e->status = b;
    if (b < 0xF0) t->runningStatus = b;
  } else {
    e->status = t->runningStatus;
    e->data1 = b;
  }
  const UINT8 s = e->status;
  if (s >= 0x80 && s <= 0xEF) {
    if (s >= 0xC0 && s <= 0xDF) return !statusRead || in.Byte(&e->data1);
    if (statusRead && !in.Byte(&e->data1)) return false;
    return in.Byte(&e->data2);
  }
  if (!statusRead) return false;  // data before any channel status
  switch (s) {
    case 0xF2:
      return in.Byte(&e->data1) && in.Byte(&e->data2);
    case 0xF1:
    case 0xF3:
      return in.Byte(&e->data1);
    case 0xF0:
    case 0xF7: {
      UINT32 room = e->buffer ? e->capacity : 0;
      UINT32 stored = 0;
      if (room > 0 && s == 0xF0) {
        e->buffer[0] = 0xF0;
        stored = 1;
      }
      if (!in.VarLen(&e->length)) return false;
      if (e->length == 0 || stored >= room) {
        in.CopyAndSkip(e->length, nullptr, 0);
        return false;
      }
      in.CopyAndSkip(e->length, e->buffer + stored, room - stored);
      return true;
    }
    case 0xFF: {
      if (!in.Byte(&e->data1) || !in.VarLen(&e->length)) return false;
      // Tempo and SMPTE offset are read from the data itself, whatever room
      // the caller's buffer has.
      const UINT8* meta = r->data + r->position;
      const UINT32 present = e->length < in.Left() ? e->length : in.Left();
      if (e->data1 == 0x51 && present >= 3)
        SetMidiTempo(r, t, static_cast<UINT32>(meta[0]) << 16 | meta[1] << 8 | meta[2]);
      if (e->data1 == 0x54 && present >= 5) SetMidiSmpteOffset(r, t, meta);
      in.CopyAndSkip(e->length, e->buffer, e->capacity);
      if (e->data1 == 0x2F) {
        FinishMidiTrack(t);
        t->saved = r->end;
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

BOOL MidiFileReader::Open(MidiFileReader* self, void* block) {
  std::memset(static_cast<void*>(self), 0, sizeof *self);
  // The song must be a live block of a pool: its header is read only once
  // it lies in the heap's segments and carries the block magic.
  if (!block || !InHeapSegments(BlockHeader(block)) || !InHeapSegments(block)) return FALSE;
  const mmBlockHeader* seen = BlockHeader(block);
  if (seen->magic != mmBlockMagic || seen->refCount == 0) return FALSE;
  Pool* pool = PoolOf(block);
  mmBlockHeader* h = pool && InHeapSegments(pool) ? FindLiveBlock(pool->heap, block) : nullptr;
  if (!h || h->refCount == 0xFFFF) return FALSE;
  pool->vtbl->AddRefBlock(pool, block);
  self->block = static_cast<UINT8*>(block);
  self->data = static_cast<const UINT8*>(block);
  self->end = h->size;

  MidiReadCursor in{self, self->end};
  UINT32 magic = 0, length = 0;
  UINT16 division = 0;
  bool ok = in.Word32(&magic) && magic == 0x4D546864 /* "MThd" */ && in.Word32(&length) && length == 6 &&
            in.Word16(&self->format) && in.Word16(&self->trackCount) && in.Word16(&division) &&
            self->trackCount <= kMidiMaxTracks;
  if (ok) {
    const INT16 d = static_cast<INT16>(division);
    if (d > 0) {
      self->divisionKind = midiTicksPerQuarter;
      self->ticksPerQuarter = static_cast<UINT16>(d);
    } else {
      self->divisionKind = midiSmpte;
      self->ticksPerQuarter = static_cast<UINT16>(-(d >> 8));
      self->ticksPerFrame = static_cast<UINT16>(d & 0xFF);
    }
    self->ticksPerSecond = StartingMidiRate(self);
  }
  for (UINT32 i = 0; ok && i < self->trackCount; ++i) {
    MidiTrack* t = &self->tracks[i];
    ok = in.Word32(&magic) && magic == 0x4D54726B /* "MTrk" */ && in.Word32(&length);
    if (!ok) break;
    t->start = self->position;
    t->end = length < self->end - t->start ? t->start + length : self->end;
    t->index = static_cast<UINT8>(i);
    AdvanceMidiTrack(self, t);
    self->position = t->end;
  }
  if (!ok) {
    Close(self);
    return FALSE;
  }
  return TRUE;
}

void MidiFileReader::Close(MidiFileReader* self) {
  if (UINT8* block = self->block) {
    Pool* pool = PoolOf(block);
    pool->vtbl->ReleaseBlock(pool, block);
  }
  std::memset(static_cast<void*>(self), 0, sizeof *self);
}

BOOL MidiFileReader::NextEvent(MidiFileReader* self, MidiEvent* event) {
  MidiTrack* next = nullptr;
  for (UINT32 i = 0; i < self->trackCount; ++i) {
    MidiTrack* t = &self->tracks[i];
    if (t->tick != kMidiTrackFinished && (!next || t->tick < next->tick)) next = t;
  }
  if (!next) return FALSE;
  self->position = next->saved;
  if (!ReadMidiEvent(self, next, event)) return FALSE;
  AdvanceMidiTrack(self, next);
  return TRUE;
}

void MidiFileReader::Rewind(MidiFileReader* self) {
  self->timeOffset = 0;
  self->tempoSeconds = 0;
  self->ticksPerSecond = StartingMidiRate(self);
  for (UINT32 i = 0; i < self->trackCount; ++i) {
    MidiTrack* t = &self->tracks[i];
    t->tick = 0;
    t->runningStatus = 0;
    self->position = t->start;
    AdvanceMidiTrack(self, t);
  }
}

BOOL IsMidiFile(fiFile* stream) {
  const INT32 at = stream->vtbl->Tell(stream);
  UINT8 magic[4] = {};
  INT32 done = 0;
  const BOOL read = stream->vtbl->Read(stream, magic, 4, &done);
  stream->vtbl->Seek(stream, at);
  return read && done == 4 && std::memcmp(magic, "MThd", 4) == 0 ? TRUE : FALSE;
}

// The MIDI file reader: a Standard MIDI File held in one memory block, read
// as one time-ordered sequence of events merged from its tracks, with
// running status and each event's time in seconds from the start of the
// sequence. IsMidiFile probes a stream for the file's magic.
//
// Times: tracks are merged by tick (equal ticks: the lower track first) and
// ticks become seconds through the tempo changes read so far, 500,000 µs per
// quarter note until the first tempo event (files with SMPTE division run at
// frames x ticks per frame ticks per second throughout).
//
// Everything in the block is untrusted: at most 16 tracks, track lengths cut
// to the data, every read bounded by its track's end, variable-length
// numbers of at most 4 bytes, data longer than the caller's buffer skipped,
// tempo 0 ignored.
#pragma once

#include "generic/Types.h"
#include "generic/ptr32.h"

struct fiFile;

constexpr UINT32 kMidiSongTag = FourCC("MidD");  // allocation tag of a song block
constexpr UINT32 kMidiMaxTracks = 16;
constexpr UINT32 kMidiTrackFinished = 0xFFFFFFFF;  // a finished track's tick

// Division kinds.
enum MidiDivision : UINT16 {
  midiTicksPerQuarter = 1,
  midiSmpte = 2,
};

// One track (20 bytes). Positions are byte offsets in the block.
struct MidiTrack {
  UINT32 start;  // the first delta time
  UINT32 saved;  // where the next event begins
  UINT32 end;    // the track's end, cut to the data
  UINT32 tick;   // the next event's tick, counted from the last tempo change; kMidiTrackFinished when done
  UINT8 runningStatus;
  UINT8 index;
  UINT16 unused;
};
static_assert(sizeof(MidiTrack) == 20);

// An event (native: lives with its caller, never in a block).
struct MidiEvent {
  REAL time;     // seconds from the start of the sequence
  UINT8 status;  // 0x80 to 0xFF
  UINT8 data1;   // for a meta event its type
  UINT8 data2;
  UINT8 track;      // the index of the track it came from
  UINT8* buffer;    // given by the caller: system-exclusive and meta data
  UINT32 capacity;  // bytes of the buffer
  UINT32 length;    // the event's stated data length
};

// The reader's state (360 bytes; zero when closed).
struct MidiFileReader {
  ptr32<UINT8> block;       // the song block, referenced while open
  ptr32<const UINT8> data;  // its bytes
  UINT32 position;          // read position
  UINT32 end;               // the block's size
  UINT16 format;
  UINT16 trackCount;
  UINT16 divisionKind;     // MidiDivision
  UINT16 ticksPerQuarter;  // or SMPTE frames per second
  UINT16 ticksPerFrame;
  UINT16 unused;
  REAL timeOffset;      // SMPTE offset events add to it; nothing reads it
  REAL ticksPerSecond;  // the rate at the current tempo: the sequencer's timer rate
  MidiTrack tracks[kMidiMaxTracks];
  REAL tempoSeconds;  // the time of the last tempo change (tick 0 of every track's count)

  // Opens the reader over a song block (a live block of a pool); FALSE (the
  // reader closed) when the header or a track header is not there, or there
  // are more than 16 tracks.
  static BOOL Open(MidiFileReader* self, void* block);
  static void Close(MidiFileReader* self);
  // The next event of the merged sequence; FALSE when none is left or it
  // cannot be read.
  static BOOL NextEvent(MidiFileReader* self, MidiEvent* event);
  // Every track back to its first event, time and tempo back to the start.
  static void Rewind(MidiFileReader* self);
};
static_assert(sizeof(MidiFileReader) == 360);
static_assert(offsetof(MidiFileReader, ticksPerSecond) == 32);
static_assert(offsetof(MidiFileReader, tracks) == 36);

// TRUE when the stream's next 4 bytes are "MThd"; the position is restored.
BOOL IsMidiFile(fiFile* stream);

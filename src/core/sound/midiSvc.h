// The MIDI service (service 16): plays songs, whole MIDI files in 'MidD'
// blocks, through the MIDI output with its own sequencer on one-shot
// multimedia timers. One song plays at a time in the whole process: the
// player state and its lock are shared by every host, and each service
// remembers the song it started.
#pragma once

#include "core/kernel/spService.h"
#include "core/sound/MidiFileReader.h"
#include "platform/win/CriticalSection.h"
#include "platform/win/MidiOut.h"

struct midiSvc;
struct Pool;

struct midiSvcMethods : spServiceMethods {
  void (*Unused1)(midiSvc* self);
  void* (*LoadSong)(midiSvc* self, Pool* pool, const CHAR* fileName);
  BOOL (*Play)(midiSvc* self, void* song);
  void (*Stop)(midiSvc* self, void* song);
  BOOL (*PlayAndNotify)(midiSvc* self, void* song, BOOL loop);
  BOOL (*IsDone)(midiSvc* self, void* song);
  void (*FreeSong)(midiSvc* self, void* song);
  REAL (*GetTime)(midiSvc* self, void* song);
  REAL (*GetDuration)(midiSvc* self, void* song);
  void (*SetVolume)(midiSvc* self, void* song, REAL left, REAL right);
  BOOL (*GetVolume)(midiSvc* self, void* song, REAL* left, REAL* right);
  void (*StopSongsOf)(midiSvc* self, Pool* pool);
};
SP_SLOT_LIST(midiSvcMethods, spServiceMethods, Unused1, LoadSong, Play, Stop, PlayAndNotify, IsDone, FreeSong,
             GetTime, GetDuration, SetVolume, GetVolume, StopSongsOf);
static_assert(sizeof(midiSvcMethods) == (spServiceNumMethods + 12) * 8);

// 16 bytes in the host's pool.
struct midiSvc {
  ptr32<const midiSvcMethods> vtbl;
  UINT32 refCount;
  ptr32<IKemraComponent> component;
  ptr32<UINT8> song;  // the song this service started (its owner mark), or null

  spService* AsService() { return reinterpret_cast<spService*>(this); }
  const midiSvcMethods* Ops() const { return vtbl; }

  // On the last reference, stops the current song when this service started it.
  static UINT32 Release(spService* self);
  static void Unused1(midiSvc* self);
  // Reads a MIDI file into a 'MidD' block of pool; null for a missing,
  // unreadable or non-MIDI file.
  static void* LoadSong(midiSvc* self, Pool* pool, const CHAR* fileName);
  // Prepares song (output open, first event fetched, timer period begun);
  // TRUE without change while a song is open. FALSE, all stopped, when the
  // reader, the output, the first event or the period fails.
  static BOOL Play(midiSvc* self, void* song);
  static void Stop(midiSvc* self, void* song);
  // Play, then sends the events due now and arms a timer for the next.
  static BOOL PlayAndNotify(midiSvc* self, void* song, BOOL loop);
  // FALSE only while song is current and has events left to send.
  static BOOL IsDone(midiSvc* self, void* song);
  static void FreeSong(midiSvc* self, void* song);
  // Seconds since song time 0 of the current song; 0 for another.
  static REAL GetTime(midiSvc* self, void* song);
  // 0: the length of a song is not computed.
  static REAL GetDuration(midiSvc* self, void* song);
  // Each channel from 0 to 1 (clamped) onto the output's 16-bit halves.
  static void SetVolume(midiSvc* self, void* song, REAL left, REAL right);
  static BOOL GetVolume(midiSvc* self, void* song, REAL* left, REAL* right);
  // Stops the current song when this service started it and it lives in pool.
  static void StopSongsOf(midiSvc* self, Pool* pool);

  static const midiSvcMethods* Methods();
};
static_assert(sizeof(midiSvc) == 16);
static_assert(offsetof(midiSvc, song) == 12);

// The process-wide player state, cleared whenever a song stops. Native: it
// lives in the process, never in a block, and takes its natural size (424
// bytes here where the original's was 452: the event's buffer pointer is 8
// bytes, and the starter is kept so that any stop clears the owner mark of
// the service that started the song). The event's 1024-byte buffer lies
// beside it.
struct midiPlayerState {
  HMIDIOUT output;    // the open output, or 0
  ptr32<UINT8> song;  // the current song, or null
  MidiFileReader reader;
  MidiEvent event;     // the current event
  UINT32 startTime;    // timeGetTime at song time 0
  UINT32 dueTime;      // the current event's song time in ms
  UINT32 duration;     // ms; 0, never computed
  UINT32 timerPeriod;  // ms; 0 when none begun
  BOOL loop;
  BOOL pending;            // a started song has events left to send
  UINT32 timer;            // the pending one-shot timer, or 0
  ptr32<midiSvc> starter;  // the service whose owner mark names the song
};

// The process-wide lock of the player state (made by the first factory
// call; null before): every operation but LoadSong, the sequencer step and
// the stop of a dying pool's song hold it. Entries nest.
CRITICAL_SECTION* midiPlayerLock();

// The factory of service 16.
INT32 CreateMidiSvc(spInstance* host, void** out);

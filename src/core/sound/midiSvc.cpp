// The MIDI service: the process-wide player state and its lock, songs
// loaded from files, preparing and stopping a song, the sequencer step that
// a one-shot timer runs on the timer thread, and the stop of a song whose
// pool dies.
//
// Stopping kills the pending timer while holding the lock, and a step may
// be waiting for that lock on the timer thread: the kill does not wait for
// the step (that would deadlock), and a step that finds its timer no longer
// pending leaves without touching the song.
#include "core/sound/midiSvc.h"

#include <cstring>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "platform/Clock.h"
#include "platform/win/MultimediaTimer.h"

namespace {

constexpr UINT32 kMidiEventBufferBytes = 1024;  // system-exclusive and meta data of an event

midiPlayerState gMidiPlayer;
UINT8 gMidiEventBuffer[kMidiEventBufferBytes];

// Holds the player lock for a scope.
class MidiLockHold {
 public:
  MidiLockHold() { EnterCriticalSection(midiPlayerLock()); }
  ~MidiLockHold() { LeaveCriticalSection(midiPlayerLock()); }
  MidiLockHold(const MidiLockHold&) = delete;
  MidiLockHold& operator=(const MidiLockHold&) = delete;
};

// Stops the current song: the period ends, a pending timer is killed
// (without waiting, see above), the reader closes, the output is reset and
// closed, the starter's owner mark and the whole state are cleared.
void StopMidiPlayer(midiSvc* caller) {
  midiPlayerState& p = gMidiPlayer;
  if (p.timerPeriod) timeEndPeriod(p.timerPeriod);
  if (p.timer) platform::KillTimerEventNoWait(p.timer);
  MidiFileReader::Close(&p.reader);
  if (p.output) {
    midiOutReset(p.output);
    midiOutClose(p.output);
  }
  if (midiSvc* starter = p.starter) starter->song = nullptr;
  if (caller) caller->song = nullptr;
  std::memset(static_cast<void*>(&p), 0, sizeof p);
}

// The next channel event (meta and system events are skipped) and its due
// time in ms; false when the reader has none.
bool FetchMidiEvent() {
  midiPlayerState& p = gMidiPlayer;
  do {
    if (!MidiFileReader::NextEvent(&p.reader, &p.event)) return false;
  } while (p.event.status >= 0xF0);
  const double ms = static_cast<double>(p.event.time) * 1000.0;
  p.dueTime = ms >= 4294967295.0 ? 0xFFFFFFFFu : ms > 0 ? static_cast<UINT32>(ms) : 0;
  return true;
}

// The timer period: 1000 / the reader's rate (truncated) ms, at least the
// device's minimum; false when the rate truncates to 0 or the period cannot
// be begun.
bool BeginMidiTimerPeriod() {
  midiPlayerState& p = gMidiPlayer;
  TIMECAPS caps{};
  if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) return false;
  const REAL rate = p.reader.ticksPerSecond;
  if (!(rate >= 1.0f)) return false;
  const UINT32 r = rate >= 1000.0f ? 1000u : static_cast<UINT32>(rate);
  UINT32 period = 1000 / r;
  if (period < caps.wPeriodMin) period = caps.wPeriodMin;
  if (timeBeginPeriod(period) != TIMERR_NOERROR) return false;
  p.timerPeriod = period;
  return true;
}

void RunMidiStep(UINT32 timerId);

void MidiTimerCallback(uint32_t timerId, uint32_t, uintptr_t, uintptr_t, uintptr_t) { RunMidiStep(timerId); }

// The sequencer step: sends every event that is due (within a period) and
// arms a one-shot timer for the next. timerId is the timer that runs it, 0
// when an operation runs it directly.
void RunMidiStep(UINT32 timerId) {
  MidiLockHold hold;
  midiPlayerState& p = gMidiPlayer;
  if (timerId != 0 && p.timer != timerId) return;  // stopped, or a newer timer is pending
  p.timer = 0;
  if (!p.song) return;
  const UINT32 now = timeGetTime();
  int64_t elapsed = static_cast<INT32>(now - p.startTime);
  bool restarted = false;
  while (elapsed + p.timerPeriod >= static_cast<int64_t>(p.dueTime)) {
    const UINT32 message =
        p.event.status | static_cast<UINT32>(p.event.data1) << 8 | static_cast<UINT32>(p.event.data2) << 16;
    if (midiOutShortMsg(p.output, message) != MMSYSERR_NOERROR) {
      p.pending = FALSE;
      return;
    }
    if (FetchMidiEvent()) continue;
    if (!p.loop) {
      p.pending = FALSE;
      return;
    }
    MidiFileReader::Rewind(&p.reader);
    if (!FetchMidiEvent()) {
      p.pending = FALSE;
      return;
    }
    if (restarted) {
      // The whole song lies within one period: it starts again a period
      // later rather than over and over inside this step.
      const UINT32 wait = p.timerPeriod ? p.timerPeriod : 1;
      p.startTime = now + wait;
      elapsed = -static_cast<int64_t>(wait);
      break;
    }
    p.startTime = now;
    elapsed = 0;
    restarted = true;
  }
  TIMECAPS caps{};
  timeGetDevCaps(&caps, sizeof caps);
  int64_t delay = static_cast<int64_t>(p.dueTime) - elapsed;
  if (delay > caps.wPeriodMax) delay = caps.wPeriodMax;  // a far event: the step looks again then
  if (delay < caps.wPeriodMin) delay = caps.wPeriodMin;
  p.timer = timeSetEvent(static_cast<UINT32>(delay), p.timerPeriod, MidiTimerCallback, 0, TIME_ONESHOT);
  if (!p.timer) p.pending = FALSE;
}

// A dying pool's current song stops, whoever started it: its block is about
// to be freed under the sequencer.
void StopMidiSongInPool(Pool* pool) {
  MidiLockHold hold;
  if (UINT8* song = gMidiPlayer.song; song && PoolOf(song) == pool) StopMidiPlayer(nullptr);
}

bool IsCurrentMidiSong(const void* song) { return song && gMidiPlayer.song.get() == song; }

}  // namespace

CRITICAL_SECTION* midiPlayerLock() {
  static CRITICAL_SECTION* lock = [] {
    auto* section = new CRITICAL_SECTION;
    InitializeCriticalSection(section);
    return section;
  }();
  return lock;
}

UINT32 midiSvc::Release(spService* svc) {
  midiSvc* self = reinterpret_cast<midiSvc*>(svc);
  if (self->refCount == 1) {
    MidiLockHold hold;
    if (self->song && IsCurrentMidiSong(self->song) && gMidiPlayer.starter.get() == self)
      StopMidiPlayer(self);
    self->song = nullptr;
  }
  return spService::Release(svc);
}

void midiSvc::Unused1(midiSvc*) {}

void* midiSvc::LoadSong(midiSvc* self, Pool* pool, const CHAR* fileName) {
  spInstance* host = spService::GetInst(self->AsService());
  fiSys* fs = host ? host->GetFiSys() : nullptr;
  if (!fs || !pool || !fileName) return nullptr;
  fiFile* file = fs->Ops()->OpenFile(fs, fileName, fiModeRead, 0);
  if (!file) return nullptr;
  UINT8* song = nullptr;
  if (IsMidiFile(file)) {
    BOOL ok = FALSE;
    exTRY {
      const INT32 length = file->vtbl->GetLength(file);
      if (length > 0) {
        song = static_cast<UINT8*>(AllocOrRaise(pool, static_cast<UINT32>(length), kMidiSongTag));
        INT32 done = 0;
        ok = song && file->vtbl->Read(file, song, length, &done) && done == length;
      }
      exPopTry(FALSE);
    }
    exCATCH {
      ok = FALSE;
      exPopTry(FALSE);
    }
    exEND
    if (!ok && song) {
      pool->vtbl->ReleaseBlock(pool, song);
      song = nullptr;
    }
  }
  file->vtbl->Release(file);
  return song;
}

BOOL midiSvc::Play(midiSvc* self, void* song) {
  MidiLockHold hold;
  midiPlayerState& p = gMidiPlayer;
  if (p.song && p.song.get() != song && self->song.get() == p.song.get()) StopMidiPlayer(self);
  if (p.output) return TRUE;
  if (!MidiFileReader::Open(&p.reader, song)) {
    Stop(self, song);
    return FALSE;
  }
  p.song = static_cast<UINT8*>(song);
  if (midiOutOpen(&p.output, MIDI_MAPPER, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
    p.output = 0;
    StopMidiPlayer(self);
    return FALSE;
  }
  p.duration = 0;
  p.event.buffer = gMidiEventBuffer;
  p.event.capacity = kMidiEventBufferBytes;
  if (!FetchMidiEvent() || !BeginMidiTimerPeriod()) {
    StopMidiPlayer(self);
    return FALSE;
  }
  self->song = static_cast<UINT8*>(song);
  p.starter = self;
  return TRUE;
}

void midiSvc::Stop(midiSvc* self, void* song) {
  MidiLockHold hold;
  if (IsCurrentMidiSong(song)) StopMidiPlayer(self);
}

BOOL midiSvc::PlayAndNotify(midiSvc* self, void* song, BOOL loop) {
  MidiLockHold hold;
  if (!Play(self, song)) return FALSE;
  // Another service's song is open: Play started nothing, and that song's
  // loop flag and start time stay as they are.
  if (!IsCurrentMidiSong(song)) return TRUE;
  midiPlayerState& p = gMidiPlayer;
  p.loop = loop;
  p.pending = TRUE;
  p.startTime = timeGetTime() - p.dueTime;
  RunMidiStep(0);
  return TRUE;
}

BOOL midiSvc::IsDone(midiSvc*, void* song) {
  MidiLockHold hold;
  return IsCurrentMidiSong(song) && gMidiPlayer.pending ? FALSE : TRUE;
}

void midiSvc::FreeSong(midiSvc* self, void* song) {
  MidiLockHold hold;
  if (!song) return;
  if (IsCurrentMidiSong(song)) StopMidiPlayer(self);
  if (self->song.get() == song) self->song = nullptr;
  Pool* pool = PoolOf(song);
  pool->vtbl->ReleaseBlock(pool, song);
}

REAL midiSvc::GetTime(midiSvc*, void* song) {
  MidiLockHold hold;
  if (!IsCurrentMidiSong(song)) return 0;
  return static_cast<REAL>(static_cast<INT32>(timeGetTime() - gMidiPlayer.startTime)) * 0.001f;
}

REAL midiSvc::GetDuration(midiSvc*, void* song) {
  MidiLockHold hold;
  return IsCurrentMidiSong(song) ? static_cast<REAL>(gMidiPlayer.duration) * 0.001f : 0;
}

namespace {

// A channel's volume from 0 to 1 as a 16-bit level; beyond the range it is
// clamped (it would spill into the other channel's half).
UINT32 MidiVolumeLevel(REAL v) {
  if (!(v > 0)) v = 0;
  if (v > 1) v = 1;
  return static_cast<UINT32>(v * 65535.0f + 0.5f);
}

}  // namespace

void midiSvc::SetVolume(midiSvc*, void* song, REAL left, REAL right) {
  MidiLockHold hold;
  midiPlayerState& p = gMidiPlayer;
  if (!p.output || !IsCurrentMidiSong(song)) return;
  midiOutSetVolume(p.output, MidiVolumeLevel(left) | MidiVolumeLevel(right) << 16);
}

BOOL midiSvc::GetVolume(midiSvc*, void* song, REAL* left, REAL* right) {
  MidiLockHold hold;
  midiPlayerState& p = gMidiPlayer;
  UINT32 volume = 0;
  if (!p.output || !IsCurrentMidiSong(song) || midiOutGetVolume(p.output, &volume) != MMSYSERR_NOERROR)
    return FALSE;
  if (left) *left = static_cast<REAL>(volume & 0xFFFF) * (1.0f / 65535.0f);
  if (right) *right = static_cast<REAL>(volume >> 16) * (1.0f / 65535.0f);
  return TRUE;
}

void midiSvc::StopSongsOf(midiSvc* self, Pool* pool) {
  MidiLockHold hold;
  midiPlayerState& p = gMidiPlayer;
  if (p.song && self->song.get() == p.song.get() && PoolOf(p.song) == pool) StopMidiPlayer(self);
}

const midiSvcMethods* midiSvc::Methods() {
  static const midiSvcMethods* table = [] {
    midiSvcMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    m.Release = Release;
    m.Unused1 = Unused1;
    m.LoadSong = LoadSong;
    m.Play = Play;
    m.Stop = Stop;
    m.PlayAndNotify = PlayAndNotify;
    m.IsDone = IsDone;
    m.FreeSong = FreeSong;
    m.GetTime = GetTime;
    m.GetDuration = GetDuration;
    m.SetVolume = SetVolume;
    m.GetVolume = GetVolume;
    m.StopSongsOf = StopSongsOf;
    return MakeStaticTable(m);
  }();
  return table;
}

INT32 CreateMidiSvc(spInstance* host, void** out) {
  midiPlayerLock();
  AddPoolDestroyHook(StopMidiSongInPool);
  spService* svc = NewService(host, sizeof(midiSvc), midiSvc::Methods());  // one reference
  if (!svc) return -1;
  midiSvc* self = reinterpret_cast<midiSvc*>(svc);
  self->song = nullptr;
  *out = self;
  return 0;
}

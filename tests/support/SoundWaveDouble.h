// A recording double of the sound service's table (service 15) for tests of
// what plays sounds: every call with the data it named, every play record,
// and scripted answers (done or playing per sound, durations, loop times,
// samples). Installed over a host's real service and taken off again.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/piCom.h"
#include "core/sound/wave.h"

struct SoundWaveDouble {
  std::vector<std::string> calls;  // operation names in order
  std::vector<WaveData*> data;     // the data each call named
  WavePlayRec played{};            // the last record Play saw
  std::vector<WavePlayRec> plays;  // every record Play saw, in order
  BOOL playAnswer = TRUE;
  BOOL volumeAnswer = FALSE;  // GetVolume: FALSE is "no voice"
  REAL time = 0.0f, duration = 0.0f;
  REAL loopStart = 0.0f, loopEnd = 0.0f;  // GetLoopTimes' answer
  REAL pitch = 1.0f;                      // GetPitch's answer
  std::set<WaveData*> playing;            // IsDone answers FALSE for these
  std::vector<std::pair<WaveData*, REAL>> fades;
  std::vector<std::pair<WaveData*, REAL>> pitches;  // SetPitch calls
  std::vector<UINT8> samples;                       // what GetSamples answers (none when empty)
};

inline SoundWaveDouble& WaveRec() {
  static SoundWaveDouble d;
  return d;
}

inline void SoundWaveSeen(const char* op, WaveData* d) {
  WaveRec().calls.push_back(op);
  WaveRec().data.push_back(d);
}

// The table that records into WaveRec(), built on the real one the first time.
inline const waveMethods* SoundWaveDoubleTable(const waveMethods* real) {
  static const waveMethods* table = [real] {
    waveMethods t = *real;
    t.OpenVoice = [](wave*, WavePlayRec* p) -> INT32 { return SoundWaveSeen("OpenVoice", p->sound), 0; };
    t.CloseVoice = [](wave*, WaveData* d) { SoundWaveSeen("CloseVoice", d); };
    t.Play = [](wave*, WavePlayRec* p) -> BOOL {
      SoundWaveSeen("Play", p->sound);
      WaveRec().played = *p;
      WaveRec().plays.push_back(*p);
      return WaveRec().playAnswer;
    };
    t.IsDone = [](wave*, WaveData* d) -> BOOL {
      SoundWaveSeen("IsDone", d);
      return WaveRec().playing.count(d) ? FALSE : TRUE;
    };
    t.FreeSound = [](wave*, WaveData* d) {
      SoundWaveSeen("FreeSound", d);
      Pool* pool = PoolOf(d);
      pool->vtbl->ReleaseBlock(pool, d);
    };
    t.GetTime = [](wave*, WaveData* d) -> REAL { return SoundWaveSeen("GetTime", d), WaveRec().time; };
    t.GetDuration = [](wave*, WaveData* d) -> REAL {
      return SoundWaveSeen("GetDuration", d), WaveRec().duration;
    };
    t.GetLoopTimes = [](wave*, WaveData* d, REAL* s, REAL* e) -> INT32 {
      SoundWaveSeen("GetLoopTimes", d);
      if (s) *s = WaveRec().loopStart;
      if (e) *e = WaveRec().loopEnd;
      return 0;
    };
    t.SetVolume = [](wave*, WaveData* d, REAL, REAL) { SoundWaveSeen("SetVolume", d); };
    t.GetVolume = [](wave*, WaveData* d, REAL* l, REAL* r) -> BOOL {
      SoundWaveSeen("GetVolume", d);
      if (WaveRec().volumeAnswer) *l = 0.75f, *r = 0.5f;
      return WaveRec().volumeAnswer;
    };
    t.SetFade = [](wave*, WaveData* d, REAL m) {
      SoundWaveSeen("SetFade", d);
      WaveRec().fades.emplace_back(d, m);
    };
    t.GetPitch = [](wave*, WaveData* d) -> REAL { return SoundWaveSeen("GetPitch", d), WaveRec().pitch; };
    t.SetPitch = [](wave*, WaveData* d, REAL r) -> BOOL {
      SoundWaveSeen("SetPitch", d);
      WaveRec().pitches.emplace_back(d, r);
      return TRUE;
    };
    t.GetSamples = [](wave*, WaveData* d, REAL, REAL, INT32* n) -> void* {
      SoundWaveSeen("GetSamples", d);
      *n = static_cast<INT32>(WaveRec().samples.size());
      return WaveRec().samples.empty() ? nullptr : WaveRec().samples.data();
    };
    return MakeStaticTable(t);
  }();
  return table;
}

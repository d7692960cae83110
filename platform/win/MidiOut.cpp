// The MIDI output recorder: open outputs by handle, their volumes, and the
// short messages sent to any of them, under one mutex (the sequencer sends
// from the timer thread).
#include "platform/win/MidiOut.h"

#include <map>
#include <mutex>

#include "platform/Clock.h"

namespace {

// Keeps the state of MIDI outputs in memory: which handles are open, the volume of each, and a
// list of the short messages sent. The calls share one recorder and lock its mutex before touching
// it; a send needs a handle that an open gave out and no close has removed. Messages and the last
// volume belong to the recorder and not to a handle, so they outlast a close and mix all outputs.
struct MidiOutRecorder {
  std::mutex mutex;
  std::map<HMIDIOUT, uint32_t> open;  // handle -> volume
  std::vector<platform::MidiOutMessage> messages;
  HMIDIOUT lastHandle = 0;
  uint32_t lastVolume = 0xFFFFFFFF;
  bool failNextOpen = false;
};

// Never destroyed: a timer callback may send while the process ends.
MidiOutRecorder& MidiRecorder() {
  static MidiOutRecorder* r = new MidiOutRecorder;
  return *r;
}

}  // namespace

MMRESULT midiOutOpen(HMIDIOUT* out, uint32_t deviceId, uintptr_t, uintptr_t, uint32_t) {
  if (!out) return MMSYSERR_INVALPARAM;
  if (deviceId != MIDI_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
  MidiOutRecorder& r = MidiRecorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The flag is used up by one open that passed the argument checks; a bad argument leaves it set.
  if (r.failNextOpen) {
    r.failNextOpen = false;
    return MMSYSERR_ERROR;
  }
  // After the counter wraps, this skips 0 and the handles still open, so a new output cannot take
  // over another's entry.
  do {
    ++r.lastHandle;
  } while (r.lastHandle == 0 || r.open.count(r.lastHandle));
  r.open[r.lastHandle] = 0xFFFFFFFF;
  *out = r.lastHandle;
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutShortMsg(HMIDIOUT output, uint32_t message) {
  MidiOutRecorder& r = MidiRecorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!r.open.count(output)) return MMSYSERR_INVALHANDLE;
  r.messages.push_back({timeGetTime(), message});
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutReset(HMIDIOUT output) {
  MidiOutRecorder& r = MidiRecorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.open.count(output) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT midiOutClose(HMIDIOUT output) {
  MidiOutRecorder& r = MidiRecorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  // erase answers how many entries it removed, so closing a handle that is not open gives
  // MMSYSERR_INVALHANDLE.
  return r.open.erase(output) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT midiOutSetVolume(HMIDIOUT output, uint32_t volume) {
  MidiOutRecorder& r = MidiRecorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.open.find(output);
  if (it == r.open.end()) return MMSYSERR_INVALHANDLE;
  it->second = volume;
  r.lastVolume = volume;
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutGetVolume(HMIDIOUT output, uint32_t* volume) {
  MidiOutRecorder& r = MidiRecorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.open.find(output);
  if (it == r.open.end()) return MMSYSERR_INVALHANDLE;
  if (!volume) return MMSYSERR_INVALPARAM;
  *volume = it->second;
  return MMSYSERR_NOERROR;
}

namespace platform {

std::vector<MidiOutMessage> TakeMidiOutMessages() {
  MidiOutRecorder& r = MidiRecorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<MidiOutMessage> taken;
  // Swapping with an empty vector hands over the list and empties the recorder under one lock, so
  // a message sent meanwhile is neither lost nor taken twice.
  taken.swap(r.messages);
  return taken;
}

void FailNextMidiOutOpen() {
  MidiOutRecorder& r = MidiRecorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.failNextOpen = true;
}

int OpenMidiOutputs() {
  MidiOutRecorder& r = MidiRecorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  return static_cast<int>(r.open.size());
}

uint32_t LastMidiOutVolume() {
  MidiOutRecorder& r = MidiRecorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.lastVolume;
}

}  // namespace platform

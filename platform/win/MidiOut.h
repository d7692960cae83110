// MIDI output in the shape the engine calls it: one device, the MIDI mapper,
// that takes short messages and keeps a volume. Nothing sounds: the stand-in
// records each short message with the clock's reading (timeGetTime, fake or
// real) when it was sent, for tests to read back.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <vector>

#include "platform/win/MultimediaTimer.h"

// An open output: a handle word, never 0.
typedef uint32_t HMIDIOUT;

constexpr uint32_t MIDI_MAPPER = 0xFFFFFFFF;  // the device id of the mapper

// Opens the device (MIDI_MAPPER or device 0; no callback is ever called)
// and writes its handle to out; MMSYSERR_ERROR when a test made this open
// fail.
MMRESULT midiOutOpen(HMIDIOUT* out, uint32_t deviceId, uintptr_t callback, uintptr_t instance,
                     uint32_t flags);
// A message of up to three bytes: status in bits 0 to 7, first data byte in
// bits 8 to 15, second data byte in bits 16 to 23.
MMRESULT midiOutShortMsg(HMIDIOUT output, uint32_t message);
// Turns every note off; records nothing.
MMRESULT midiOutReset(HMIDIOUT output);
MMRESULT midiOutClose(HMIDIOUT output);
// Left volume in the low 16 bits, right in the high 16 bits (0xFFFF: full).
MMRESULT midiOutSetVolume(HMIDIOUT output, uint32_t volume);
MMRESULT midiOutGetVolume(HMIDIOUT output, uint32_t* volume);

namespace platform {

// A message as the device received it.
struct MidiOutMessage {
  uint32_t time;  // timeGetTime when it was sent
  uint32_t message;
};

// Test hooks: the messages sent since the last call (and forgets them); makes
// the next midiOutOpen fail; the outputs open now; the volume last set on
// any output.
std::vector<MidiOutMessage> TakeMidiOutMessages();
void FailNextMidiOutOpen();
int OpenMidiOutputs();
uint32_t LastMidiOutVolume();

}  // namespace platform

KEMRA_PLATFORM_API_END

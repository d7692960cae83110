// The real-time sink: plays the virtual output device's mix through SDL2
// audio (44,100 Hz, 16-bit stereo) while a program asks for sound (the
// player's window mode). The mixing thread puts mixed frames into a ring;
// SDL's audio thread only takes them out (no engine call runs there, and no
// exception leaves it). The ring holds about 100 ms: a frame that finds it
// full is dropped (an overrun), and silence fills what SDL asks beyond what
// the ring holds (an underrun); both are counted. Only with the real clock.
//
// SDL's "disk" driver (SDL_AUDIODRIVER=disk, SDL_DISKAUDIOFILE=path) writes
// what would be heard to a file, at the pace a sound card would take it.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

namespace platform {

// Opens SDL audio and makes it the mix's sink; true when it plays (also when
// already open). False under the fake clock or when SDL audio cannot open.
bool OpenAudioSink();
// Stops SDL audio and takes the sink off the mix.
void CloseAudioSink();
bool AudioSinkOpen();

struct AudioSinkCounts {
  uint64_t framesPlayed;    // mixed frames SDL took
  uint64_t underrunFrames;  // silent frames SDL got because the ring was empty
  uint64_t overrunFrames;   // mixed frames dropped because the ring was full
};
AudioSinkCounts GetAudioSinkCounts();

// Frames the ring holds at most (about 100 ms at 44,100 Hz).
constexpr uint32_t kAudioSinkRingFrames = 4096;

}  // namespace platform

KEMRA_PLATFORM_API_END

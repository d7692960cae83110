// System sounds in the shape the engine plays them (sndPlaySoundA). There is
// no output here: each call is recorded for the test driver and succeeds.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t SND_SYNC = 0x0000;   // returns when the sound has played
constexpr uint32_t SND_ASYNC = 0x0001;  // returns at once

// Plays the named system sound (an empty name: the default sound). Nonzero.
int32_t sndPlaySoundA(const char* name, uint32_t flags);

namespace platform {

struct SoundPlayed {
  std::string name;  // empty for a null name
  uint32_t flags;
};
// The sounds played, oldest first.
std::vector<SoundPlayed> SoundsPlayed();
void ClearSoundsPlayed();

}  // namespace platform

KEMRA_PLATFORM_API_END

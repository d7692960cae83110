// The one place that starts and quits SDL for the platform: the presenter
// (video and its events) and the real-time audio sink both use the library,
// so each asks here for the part it needs and gives it back when done. The
// library as a whole is quit only when no part is in use any more. Inside
// the platform library only; nothing here is exported.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class SdlPart : uint8_t { kVideo, kAudio };

// Starts the part (counted: a second start of a started part only counts).
// False when SDL cannot start it; the reason is in SdlStartError.
bool SdlStart(SdlPart part);
// Gives back one start of the part; the last one quits it, and SDL itself
// once no part is left.
void SdlStop(SdlPart part);
// SDL's reason of the last failed start.
std::string SdlStartError();

}  // namespace platform

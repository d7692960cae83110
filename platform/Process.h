// Ending the process the way the C library's abort does on the engine's
// original platform: the text on the error stream and exit code 3.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

namespace platform {
[[noreturn]] void AbnormalEnd(const char* text);
}

KEMRA_PLATFORM_API_END

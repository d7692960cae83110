// Ending the process the way the C library's abort does on the engine's
// original platform: the text on the error stream and exit code 3.
#pragma once

namespace platform {
[[noreturn]] void AbnormalEnd(const char* text);
}

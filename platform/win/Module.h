// The running program's file in the shape the engine asks for it
// (GetModuleFileNameA of the program's own module). Tests and tools can set
// the name, so that "the program's folder" can be a temporary folder.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

// The program file's full engine path in `out` (`size` bytes, cut and
// terminated when it does not fit). Answers the characters copied, or `size`
// when the path was cut; 0 on failure. Module 0 and the program's own
// registered module name the program; a library's registered module (its
// platform::OwnModule) names the library's file.
uint32_t GetModuleFileNameA(uint32_t module, char* out, uint32_t size);

namespace platform {

// Makes GetModuleFileNameA answer `enginePath`; null restores the real file.
void SetModuleFileName(const char* enginePath);

}  // namespace platform

KEMRA_PLATFORM_API_END

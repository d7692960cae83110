// Writing a file's data through to the disk, for saves that put a new file
// in place of an old one by a rename: the new contents must be on the disk
// before the rename makes them the file, and the rename itself once the
// folder that holds it is written through.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

namespace platform {

// Writes the data of the file or folder at the engine path through to the
// disk (fsync). False when it cannot be opened or the disk refuses.
bool FlushToDisk(const char* enginePath);

}  // namespace platform

KEMRA_PLATFORM_API_END

// Where the program's own constant bytes lie: the read-only segments that
// the program and the libraries it has loaded map from their files (string
// literals, constant tables).
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

namespace platform {

// True when p lies in a read-only loaded segment of the program or one of
// its libraries.
bool InProgramImage(const void* p);

}  // namespace platform

KEMRA_PLATFORM_API_END

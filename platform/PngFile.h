// A minimal PNG writer: 8-bit RGB or RGBA rows into one IDAT chunk (zlib's
// compress). The printer stand-in writes its pages with it, and the engine's
// picture writer hands its files to it.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>

namespace platform {

// Writes width x height pixels of channels (3: RGB, 4: RGBA) bytes each,
// rows rowBytes apart from rows; false when the file cannot be written.
bool WritePngFile(const std::string& path, int32_t width, int32_t height, int32_t channels,
                  const uint8_t* rows, int32_t rowBytes);

}  // namespace platform

KEMRA_PLATFORM_API_END

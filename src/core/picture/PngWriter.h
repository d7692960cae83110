// A minimal PNG writer: 8-bit RGB or RGBA rows into one IDAT chunk (zlib's
// compress). The tools write frames and pictures with it, and tests that
// draw write what they drew, so a person can look at it. Where files go:
// $KEMRA_PNG_DIR when set, else the folder the caller chooses.
#pragma once

#include <cstdint>
#include <string>

// Writes width x height pixels of channels (3: RGB, 4: RGBA) bytes each,
// rows rowBytes apart from rows; false when the file cannot be written.
bool WritePng(const std::string& path, int32_t width, int32_t height, int32_t channels, const uint8_t* rows,
              int32_t rowBytes);

// The folder for pictures: $KEMRA_PNG_DIR when set, else fallback.
std::string PngFolder(const std::string& fallback);

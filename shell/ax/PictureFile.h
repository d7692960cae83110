// The control's picture file: the current frame written to a temporary
// file whose name begins "Pct", and the same file drawn for a device other
// than the screen (printing).
//
// Layout (little-endian):
//
// | offset | width                  | field                                   |
// |--------|------------------------|-----------------------------------------|
// | 0      | 4                      | width in pixels (int32)                 |
// | 4      | 4                      | height in pixels (int32)                |
// | 8      | 4                      | bytes per row (int32)                   |
// | 12     | height x bytes per row | the rows, top row first, as the core's  |
// |        |                        | frame buffer holds them                 |
//
// Drawing reads the rows as 32 bits per pixel when bytes per row is at
// least 4 x width, else as 16 bits (the layout does not say which: the
// core's frame decides), and draws only a file whose header matches its
// size exactly.
#pragma once

#include <string>
#include <vector>

#include "generic/Types.h"
#include "platform/win/Gdi.h"

struct FrameLockBlock;

constexpr INT32 kPictureHeaderBytes = 12;
constexpr const CHAR* kPictureFilePrefix = "Pct";
constexpr INT32 kPictureMostSide = 16384;           // pixels
constexpr int64_t kPictureMostBytes = 256ll << 20;  // the rows of one file
constexpr INT32 kPicturePixelsPerMetre = 400;

// A new temporary file name with prefix "Pct" in the temporary folder
// (MAX_PATH bytes); false when none could be made.
bool MakePictureFileName(CHAR* path);
// Writes the header and height x bytes-per-row bytes of a locked frame to
// `path` (created with the temporary attribute). False when the file
// cannot be written or the frame's fields are not sane.
bool WritePictureFile(const CHAR* path, const FrameLockBlock& frame);

// A picture read back and checked: its rows repacked into the DIB's row
// stride.
struct PictureImage {
  INT32 width = 0;
  INT32 height = 0;
  INT32 bitsPerPixel = 0;   // 16 or 32
  std::vector<UINT8> rows;  // height rows of ((width x bits + 31) / 32) x 4 bytes, top first
};
// Checks a picture file's bytes: a positive width and height within the
// limits, bytes per row enough for 16 bits per pixel, and 12 + height x
// bytes per row equal to the size. False when any rule fails.
bool ParsePictureFile(const UINT8* bytes, size_t size, PictureImage* out);
// Stretches the picture into the rectangle as a top-down DIB (40-byte
// header, width, -height, one plane, its bits, no compression, 400 x 400
// pixels per metre, no colour table). False when nothing was drawn.
bool DrawPictureImage(HDC dc, const RECT& rect, const PictureImage& image);
// Opens `path` for reading with delete-on-close, reads and checks it and
// draws it: the file is gone afterwards, drawn or not (unless it could
// not be opened).
bool DrawPictureFile(HDC dc, const RECT& rect, const CHAR* path);

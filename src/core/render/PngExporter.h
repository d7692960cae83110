// A BitmapExporter that writes the frame it is handed as an 8-bit RGB PNG
// file. The tools (kdump, krender) and the players save frames through it.
#pragma once

#include <string>
#include <vector>

#include "core/render/BitmapExporter.h"

struct PngExporter : BitmapExporter {
  explicit PngExporter(std::string file);

  std::string path;
  // The last picture written: RGB bytes, top row first.
  INT32 width = 0;
  INT32 height = 0;
  std::vector<UINT8> rgb;
  bool written = false;  // Finish wrote the file

  // Write keeps the pixels (32 bits per pixel only; other depths keep
  // nothing); Finish writes them to path. Neither raises: `written` tells.
  static void Write(BitmapExporter* self, INT32 bitsPerPixel, INT32 width, INT32 height, INT32 rowBytes,
                    const void* pixels);
  static void Finish(BitmapExporter* self);
};

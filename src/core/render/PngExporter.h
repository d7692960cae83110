// A BitmapExporter that writes the frame it is handed as an 8-bit RGB PNG
// file. The tools (kdump, krender) and the players save frames through it.
// It is the caller's own object (never in an engine block), so the service
// base's release is never called on it.
#pragma once

#include <string>
#include <vector>

#include "core/render/BitmapExporter.h"

struct PngExporter : BitmapExporter {
  explicit PngExporter(std::string file);

  std::string path;
  // The last picture handed: RGB bytes, top row first.
  INT32 width = 0;
  INT32 height = 0;
  std::vector<UINT8> rgb;
  bool written = false;  // Write wrote the file

  // SetPicture keeps the pixels (32 bits per pixel only; other depths keep
  // nothing); Write writes them to path and answers whether it did. Neither
  // raises. SetFileName replaces the path; the depth is always 24 bits.
  static void SetPicture(BitmapExporter* self, INT32 bitsPerPixel, INT32 width, INT32 height, INT32 rowBytes,
                         const void* pixels);
  static INT32 Write(BitmapExporter* self);
  static void SetFileName(BitmapExporter* self, const CHAR* name);
  static void SetDepth(BitmapExporter* self, INT32 bits);
  static const BitmapExporterMethods* Methods();
};

// The caller's picture writer that a render device hands its frame buffer to
// (SaveBackPort): a write operation that receives the pixels and a finish
// operation that completes the picture. Either may raise an engine error;
// the device passes it on after it has let go of its pixels.
#pragma once

#include "generic/Types.h"

struct BitmapExporter;

struct BitmapExporterMethods {
  // bitsPerPixel 32: pixels 0x00RRGGBB as little-endian words, top row
  // first, rows rowBytes apart; valid during the call only.
  void (*Write)(BitmapExporter* self, INT32 bitsPerPixel, INT32 width, INT32 height, INT32 rowBytes,
                const void* pixels);
  void (*Finish)(BitmapExporter* self);
};

// Exporters are the caller's own objects (never engine data); they begin
// with their table.
struct BitmapExporter {
  const BitmapExporterMethods* vtbl;
};

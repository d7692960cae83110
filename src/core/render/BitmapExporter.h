// The picture exporter: a service that writes a rendered picture to a file.
// A render device hands its frame buffer to one (SaveBackPort): it calls
// SetPicture with the pixels, then Write, which writes the file. The tool's
// picture translator (builder/ImageTranslator.h) writes BMP, JPEG, PICT and
// TGA files; the tools and players save frames as PNG (PngExporter.h).
#pragma once

#include <cstddef>

#include "core/kernel/spService.h"

struct BitmapExporter;

// The operations after the 18 of spService, in slot order (18 to 21).
struct BitmapExporterMethods : spServiceMethods {
  // Writes the picture to the file; non-zero on success, 0 for a refused
  // request or a failed write.
  INT32 (*Write)(BitmapExporter* self);
  void (*SetFileName)(BitmapExporter* self, const CHAR* name);
  // sourceDepth 32: pixels 0x00RRGGBB as little-endian words, top row
  // first, rows rowBytes apart. The pixels must stay as they are until
  // Write has run.
  void (*SetPicture)(BitmapExporter* self, INT32 sourceDepth, INT32 width, INT32 height, INT32 rowBytes,
                     const void* pixels);
  // The output depth in bits; 0: the source's.
  void (*SetDepth)(BitmapExporter* self, INT32 bits);
};
// The pixels are a native buffer whose size no script word can vouch for.
SP_NATIVE_SLOT(BitmapExporterMethods, SetPicture);
SP_SLOT_LIST(BitmapExporterMethods, spServiceMethods, Write, SetFileName, SetPicture, SetDepth);
constexpr INT32 BitmapExporterNumMethods = spServiceNumMethods + 4;
static_assert(sizeof(BitmapExporterMethods) == BitmapExporterNumMethods * 8);
static_assert(offsetof(BitmapExporterMethods, Write) == 18 * 8 &&
              offsetof(BitmapExporterMethods, SetFileName) == 19 * 8 &&
              offsetof(BitmapExporterMethods, SetPicture) == 20 * 8 &&
              offsetof(BitmapExporterMethods, SetDepth) == 21 * 8);

// Every picture exporter begins with the service's words; its table is a
// BitmapExporterMethods.
struct BitmapExporter : spService {
  const BitmapExporterMethods* Ops() const { return static_cast<const BitmapExporterMethods*>(vtbl.get()); }
};
static_assert(sizeof(BitmapExporter) == 12);

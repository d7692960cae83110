// The tool's picture exporter: a BitmapExporter that writes the picture a
// render device hands it as a BMP, JPEG, PICT or TGA file through the
// engine's picture writers, chosen by the file name's whole extension.
#pragma once

#include "core/render/BitmapExporter.h"

struct spInstance;

struct ImageTranslator : BitmapExporter {
  CHAR fileName[256];
  INT32 outputDepth;  // bits; 0: the source's
  INT32 sourceDepth;
  INT32 width;
  INT32 height;
  INT32 rowBytes;
  ptr32<const void> pixels;  // the caller's, until Write has run

  static const BitmapExporterMethods* Methods();

  // Fails (0) without a file name, pixels, a width or a height, and for an
  // extension other than .bmp, .jpg, .jpeg, .pic, .pct, .pict or .tga (any
  // letter case); else the picture writer's answer.
  static INT32 Write(BitmapExporter* self);
  // Keeps up to 255 characters (null: none).
  static void SetFileName(BitmapExporter* self, const CHAR* name);
  static void SetPicture(BitmapExporter* self, INT32 sourceDepth, INT32 width, INT32 height, INT32 rowBytes,
                         const void* pixels);
  static void SetDepth(BitmapExporter* self, INT32 bits);
};
static_assert(sizeof(ImageTranslator) == 292);

// A new picture exporter from the host's pool, zero-filled, one reference.
// Raises 1 when memory runs out.
BitmapExporter* CreateImageTranslator(spInstance* host);

// TRUE for the extensions the picture exporter writes (text after the last
// dot: bmp, jpg, jpeg, pic, pct, pict, tga; any letter case).
BOOL IsImageTranslatorName(const CHAR* fileName);

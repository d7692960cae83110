// Bitmap resources in the shape the engine reads them: LoadBitmapA makes a
// GDI bitmap (Gdi.h) of a module's RT_BITMAP resource, and GetObjectA
// describes a GDI bitmap. A bitmap resource is a DIB as a resource compiler
// stores it: a BITMAPINFOHEADER, then colours and pixels.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/Gdi.h"
#include "platform/win/Library.h"
#include "platform/win/Resources.h"

// What GetObjectA answers for a bitmap. Native: pointer-sized bmBits makes
// it 32 bytes here (24 on the original 32-bit system).
struct BITMAP {
  int32_t bmType;  // 0
  int32_t bmWidth;
  int32_t bmHeight;
  int32_t bmWidthBytes;
  uint16_t bmPlanes;  // 1
  uint16_t bmBitsPixel;
  void* bmBits;
};

// A 32-bit top-down bitmap of the resource's pixels (module 0: the calling
// module's own resources), decoded as GdiBitmapFromDib (Gdi.h) says. 0 when
// the module has no such bitmap or its bytes do not decode. DeleteObject
// frees it.
HBITMAP LoadBitmapA(HMODULE module, const char* name);
// Writes the BITMAP of a GDI bitmap (size at least sizeof(BITMAP)) or the
// LOGPEN of a pen into out and answers the bytes written; 0 for any other
// object or a smaller size.
int32_t GetObjectA(HGDIOBJ object, int32_t size, void* out);

KEMRA_PLATFORM_API_END

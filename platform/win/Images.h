// LoadImageA: bitmaps and icons from a module's resources (module 0: the
// calling module; a library opened as data reads them from its file). A
// bitmap resource decodes as LoadBitmapA's does (Bitmaps.h) and, when a
// width or height is asked, is stretched to it by nearest pixel (a size of
// 0 keeps the resource's along that axis). An icon is its resource's handle,
// as LoadIconA answers it. LR_SHARED loads an image once: the same module,
// name, type and size answer the same handle for as long as it lives.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstddef>
#include <cstdint>

#include "platform/win/Bitmaps.h"
#include "platform/win/ControlMessages.h"

constexpr uint32_t IMAGE_BITMAP = 0;
constexpr uint32_t IMAGE_ICON = 1;
constexpr uint32_t LR_DEFAULTCOLOR = 0x0000;
constexpr uint32_t LR_DEFAULTSIZE = 0x0040;  // icons: SM_CXICON x SM_CYICON (32) for a size of 0
constexpr uint32_t LR_SHARED = 0x8000;

// The image as a bitmap (HBITMAP) or icon (HICON) handle; 0 when the
// module has no such resource, its bytes do not decode, or the type is
// another. A shared image is not to be deleted by the caller.
HANDLE LoadImageA(HMODULE module, const char* name, uint32_t type, int32_t width, int32_t height,
                  uint32_t flags);

namespace platform {

// The bitmap of a bitmap resource's bytes at the size asked (0: the
// resource's), as LoadImageA makes it; 0 when they do not decode.
HBITMAP ImageBitmapFromDib(const void* data, size_t size, int32_t width, int32_t height);

}  // namespace platform

KEMRA_PLATFORM_API_END

// Image lists: a row of equally sized images that the common controls draw
// (a list view's small icons). A list is a word of the platform's handle
// table (ImageList_Destroy or CloseHandle ends it). Its images are kept as
// 0x00RRGGBB pixels, whatever colour depth ILC_COLOR* asks for, each pixel
// opaque or, in a list made with ILC_MASK, possibly transparent.
//
// Sources. An icon (HICON, its resource's handle) is a DIB of twice its
// height, as a resource compiler stores an icon image: a BITMAPINFOHEADER,
// the colour table of a 1-, 4- or 8-bit image, the colour rows (1, 4, 8,
// 24 or 32 bits, BI_RGB, bottom-up), then the AND mask (1 bit a pixel,
// rows padded to 4 bytes, bottom-up), whose set bits are transparent. A
// bitmap (HBITMAP, Gdi.h) is cut from the left into cells of the list's
// width; its mask bitmap, when given, makes transparent the pixels where
// the mask is not black. Sources of another size are stretched to the
// list's by nearest pixel. A list without ILC_MASK keeps every pixel
// opaque (an icon's transparent pixels show its colour rows, usually black).
//
// Drawing. ImageList_Draw puts an image's opaque pixels at (x, y) of the
// context, through its viewport origin and clip box as any copy, and leaves
// the transparent ones; ILD_NORMAL and ILD_TRANSPARENT draw alike.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <vector>

#include "platform/win/ControlMessages.h"
#include "platform/win/Gdi.h"

typedef HANDLE HIMAGELIST;

constexpr uint32_t ILC_MASK = 0x0001;
constexpr uint32_t ILC_COLOR = 0x0000;
constexpr uint32_t ILC_COLOR4 = 0x0004;
constexpr uint32_t ILC_COLOR8 = 0x0008;
constexpr uint32_t ILC_COLOR16 = 0x0010;
constexpr uint32_t ILC_COLOR24 = 0x0018;
constexpr uint32_t ILC_COLOR32 = 0x0020;
constexpr uint32_t ILC_COLORDDB = 0x00FE;
constexpr uint32_t ILD_NORMAL = 0x0000;
constexpr uint32_t ILD_TRANSPARENT = 0x0001;

// A list of images cx x cy (each 1 to 1024 pixels); `initial` and `grow`
// are room hints and are not needed. 0 for a size out of range.
HIMAGELIST ImageList_Create(int32_t cx, int32_t cy, uint32_t flags, int32_t initial, int32_t grow);
// Ends the list; nonzero when the handle named one.
int32_t ImageList_Destroy(HIMAGELIST list);
int32_t ImageList_GetImageCount(HIMAGELIST list);
// Puts the icon in place of image `index`, or appends it for -1. Answers
// the image's index; -1 for an unknown list, an index out of range, or an
// icon that names no icon image (its bytes do not hold one as above).
int32_t ImageList_ReplaceIcon(HIMAGELIST list, int32_t index, HICON icon);
inline int32_t ImageList_AddIcon(HIMAGELIST list, HICON icon) {
  return ImageList_ReplaceIcon(list, -1, icon);
}
// Appends the bitmap's cells (its width / cx, at least one) with the mask
// bitmap's transparency (mask 0: all opaque). Answers the first new
// image's index; -1 for an unknown list or bitmap.
int32_t ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// Draws image `index` with its top left at (x, y); nonzero when done.
int32_t ImageList_Draw(HIMAGELIST list, int32_t index, HDC dc, int32_t x, int32_t y, uint32_t style);

namespace platform {

// A copy of an image's pixels (0x00RRGGBB, rows from the top) and of its
// opacity (1 opaque, 0 transparent), for tests: false for an unknown list
// or index.
bool ImageListPixels(HIMAGELIST list, int32_t index, std::vector<uint32_t>* pixels,
                     std::vector<uint8_t>* opaque);
// The image size of a list (0 x 0 for an unknown one).
void ImageListSize(HIMAGELIST list, int32_t* cx, int32_t* cy);

}  // namespace platform

KEMRA_PLATFORM_API_END

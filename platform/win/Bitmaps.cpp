// Bitmap resources made into GDI bitmaps with their pixels, and the
// description of bitmaps and pens.
#include "platform/win/Bitmaps.h"

#include <cstring>

// Checks a packed DIB (header, colour table or masks, then rows) against its size, and only then
// makes a top-down 32-bit section and converts each pixel to 0x00RRGGBB. Whatever fails a check
// answers 0 before a bitmap exists; the bitmap answered is the caller's to delete.
HBITMAP platform::GdiBitmapFromDib(const void* data, size_t size) {
  if (!data || size < sizeof(BITMAPINFOHEADER)) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  BITMAPINFOHEADER h;
  // Copied out, as the data need not be aligned for the structure.
  std::memcpy(&h, bytes, sizeof h);
  if (h.biSize < sizeof h || h.biSize > size || h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0)
    return 0;
  const bool indexed = h.biBitCount == 8 && h.biCompression == BI_RGB;
  const bool rgb = h.biBitCount == 24 && h.biCompression == BI_RGB;
  const bool deep = h.biBitCount == 32 && (h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS);
  if (!indexed && !rgb && !deep) return 0;
  // Everything is measured in 64 bits against the resource's size.
  uint64_t at = h.biSize;
  const uint8_t* table = nullptr;
  uint64_t colors = 0;
  if (indexed) {
    // A count of 0 stands for the full table of 256 entries, 4 bytes each.
    colors = h.biClrUsed ? h.biClrUsed : 256;
    if (colors > 256 || at + 4 * colors > size) return 0;
    table = bytes + at;
    at += 4 * colors;
  } else if (h.biCompression == BI_BITFIELDS) {
    if (at + 12 > size) return 0;
    uint32_t masks[3];
    std::memcpy(masks, bytes + at, sizeof masks);
    // Just this mask layout is taken, because the 32-bit pixels are copied below without shifting
    // their channels.
    if (masks[0] != 0xFF0000 || masks[1] != 0xFF00 || masks[2] != 0xFF) return 0;
    at += 12;
  }
  const uint64_t width = static_cast<uint64_t>(h.biWidth);
  // Widened before negating, as the lowest 32-bit height has no positive counterpart.
  const uint64_t rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 15 bytes, stored as 16.
  const uint64_t rowBytes = (width * h.biBitCount + 31) / 32 * 4;
  // Dividing instead of multiplying keeps a huge row count from overflowing the test.
  if (rowBytes > size || rows > (size - at) / rowBytes || at + rows * rowBytes > size) return 0;

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = h.biWidth;
  // The negative height makes the section top-down, so row y starts at y * width * 4.
  info.bmiHeader.biHeight = -static_cast<int32_t>(rows);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits, 0, 0);
  if (!bitmap) return 0;
  auto* out = static_cast<uint8_t*>(bits);
  for (uint64_t y = 0; y < rows; ++y) {
    // Stored rows run bottom-up for a positive height.
    const uint8_t* row = bytes + at + (h.biHeight > 0 ? rows - 1 - y : y) * rowBytes;
    uint8_t* target = out + y * width * 4;
    for (uint64_t x = 0; x < width; ++x) {
      uint32_t pixel = 0;
      if (indexed) {
        // An index beyond a short table stays black instead of reading past it.
        if (row[x] < colors)
          pixel = table[4 * row[x]] | table[4 * row[x] + 1] << 8 | table[4 * row[x] + 2] << 16;
      } else if (rgb) {
        pixel = row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
      } else {
        std::memcpy(&pixel, row + 4 * x, 4);
        pixel &= 0xFFFFFF;
      }
      std::memcpy(target + 4 * x, &pixel, 4);
    }
  }
  return bitmap;
}

HBITMAP LoadBitmapA(HMODULE module, const char* name) {
  // The return address lies in the code that called LoadBitmapA, so it has to be taken here and
  // not in a helper.
  module = platform::ResolveModule(module, __builtin_return_address(0));
  HRSRC found = name ? FindResourceA(module, name, RT_BITMAP) : 0;
  if (!found) return 0;
  const void* data = LockResource(LoadResource(module, found));
  return platform::GdiBitmapFromDib(data, SizeofResource(module, found));
}

int32_t GetObjectA(HGDIOBJ object, int32_t size, void* out) {
  // Pens are tried first; a 0 from there lets the object be looked up as a bitmap.
  if (int32_t pen = GdiGetPenObject(object, size, out)) return pen;
  platform::GdiBitmapView view;
  if (!out || size < static_cast<int32_t>(sizeof(BITMAP)) || !platform::GdiBitmap(object, &view)) return 0;
  BITMAP b{};
  b.bmWidth = view.width;
  b.bmHeight = view.height;
  b.bmWidthBytes = view.rowBytes;
  b.bmPlanes = 1;
  b.bmBitsPixel = static_cast<uint16_t>(view.bitsPerPixel);
  b.bmBits = view.bits;
  std::memcpy(out, &b, sizeof b);
  return static_cast<int32_t>(sizeof b);
}

// Bitmap resources made into GDI bitmaps, and their description.
#include "platform/win/Bitmaps.h"

#include <cstring>

HBITMAP LoadBitmapA(HMODULE module, const char* name) {
  HRSRC found = name ? FindResourceA(module, name, RT_BITMAP) : 0;
  if (!found) return 0;
  const void* data = LockResource(LoadResource(module, found));
  if (!data || SizeofResource(module, found) < sizeof(BITMAPINFOHEADER)) return 0;
  BITMAPINFOHEADER header;
  std::memcpy(&header, data, sizeof header);
  if (header.biSize < sizeof header || header.biWidth <= 0 || header.biHeight == 0) return 0;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = header.biWidth;
  info.bmiHeader.biHeight = header.biHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  return CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits, 0, 0);
}

int32_t GetObjectA(HGDIOBJ object, int32_t size, void* out) {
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

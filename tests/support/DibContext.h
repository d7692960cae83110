// A memory device context with a 32-bit top-down DIB section of width x
// height selected into it, as a host hands the core for painting; the
// bitmap is deselected and both are deleted at the end.
#pragma once

#include "platform/win/Gdi.h"

class DibContext {
 public:
  DibContext(int32_t width, int32_t height) {
    dc_ = CreateCompatibleDC(0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, 0, 0);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~DibContext() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  DibContext(const DibContext&) = delete;
  DibContext& operator=(const DibContext&) = delete;

  HDC dc() const { return dc_; }
  void* bits() const { return bits_; }

 private:
  HDC dc_ = 0;
  HBITMAP bitmap_ = 0;
  HGDIOBJ old_ = 0;
  void* bits_ = nullptr;
};

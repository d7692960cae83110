// libFuzzer target for the bitmap resources the drawing stand-in decodes
// (LoadBitmapA's pixels; resources come from downloaded libraries): the fuzz
// bytes are one resource. A bitmap that decodes must have a positive size
// within what the bytes could hold; it is then copied, plainly, ANDed and
// stretched, onto a small DIB at both depths and deleted, and no GDI object
// may be left.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/win/Gdi.h"

namespace {

void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "dib_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

HBITMAP Target(int32_t bits, void** pixels) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 13, -9, 1, static_cast<uint16_t>(bits), BI_RGB, 0, 0, 0, 0, 0};
  return CreateDIBSection(0, &info, DIB_RGB_COLORS, pixels, 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint32_t before = platform::GdiLiveObjects();
  HBITMAP bitmap = platform::GdiBitmapFromDib(data, size);
  if (bitmap) {
    platform::GdiBitmapView view{};
    Check(platform::GdiBitmap(bitmap, &view));
    Check(view.width > 0 && view.height > 0 && view.bitsPerPixel == 32);
    Check(uint64_t(view.width) * uint64_t(view.height) <= uint64_t(size) * 8);  // at least one bit a pixel
    HDC source = CreateCompatibleDC(0);
    HGDIOBJ old = SelectObject(source, bitmap);
    for (int32_t bits : {32, 16}) {
      void* pixels = nullptr;
      HBITMAP target = Target(bits, &pixels);
      Check(target != 0);
      HDC dc = CreateCompatibleDC(0);
      HGDIOBJ previous = SelectObject(dc, target);
      BitBlt(dc, -1, 2, 9, 9, source, 0, 0, SRCCOPY);
      BitBlt(dc, 3, -2, 12, 7, source, 1, 1, SRCAND);
      StretchBlt(dc, 0, 0, 13, 9, source, 0, 0, view.width, view.height, SRCCOPY);
      SelectObject(dc, previous);
      DeleteDC(dc);
      DeleteObject(target);
    }
    SelectObject(source, old);
    DeleteDC(source);
    Check(DeleteObject(bitmap) != 0);
  }
  Check(platform::GdiLiveObjects() == before);
  return 0;
}

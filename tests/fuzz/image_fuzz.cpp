// libFuzzer target for the bitmaps LoadImageA makes of resources (which come
// from downloaded libraries opened as data): the first four bytes ask a
// width and a height (0 to 47 each, 0 keeping the resource's), the rest is
// the resource. A bitmap that decodes has the size asked (or the
// resource's); it is then drawn, plainly and stretched, through a context
// whose viewport origin and clip box the next bytes choose, onto a DIB at
// both depths, and deleted; no GDI object may be left, and no pixel outside
// the clip box may change.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win/ClipBoxes.h"
#include "platform/win/Images.h"

namespace {

void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "image_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

constexpr int32_t kTargetW = 13, kTargetH = 9;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint32_t before = platform::GdiLiveObjects();
  const int32_t width = data[0] % 48, height = data[1] % 48;
  // The drawing place: an origin of -8 to 7 each way and a clip box of the
  // target's pixels (in logical coordinates), both from the next two bytes.
  const int32_t ox = (data[2] & 15) - 8, oy = (data[2] >> 4) - 8;
  const int32_t cl = data[3] % 7, ct = (data[3] / 7) % 5;
  HBITMAP bitmap = platform::ImageBitmapFromDib(data + 4, size - 4, width, height);
  if (bitmap) {
    platform::GdiBitmapView view{};
    Check(platform::GdiBitmap(bitmap, &view));
    Check(view.width > 0 && view.height > 0 && view.bitsPerPixel == 32);
    Check(width == 0 || view.width == width);
    Check(height == 0 || view.height == height);
    HDC source = CreateCompatibleDC(0);
    HGDIOBJ old = SelectObject(source, bitmap);
    for (int32_t bits : {32, 16}) {
      BITMAPINFO info{};
      info.bmiHeader = {sizeof(BITMAPINFOHEADER), kTargetW, -kTargetH, 1, static_cast<uint16_t>(bits), BI_RGB, 0, 0, 0, 0, 0};
      uint8_t* pixels = nullptr;
      HBITMAP target = CreateDIBSection(0, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&pixels), 0, 0);
      Check(target != 0);
      const int32_t rowBytes = (kTargetW * bits + 31) / 32 * 4;
      std::memset(pixels, 0xA5, static_cast<size_t>(rowBytes) * kTargetH);
      HDC dc = CreateCompatibleDC(0);
      HGDIOBJ previous = SelectObject(dc, target);
      SetViewportOrgEx(dc, ox, oy, nullptr);
      IntersectClipRect(dc, cl - ox, ct - oy, cl + 6 - ox, ct + 4 - oy);  // device (cl, ct) to (cl + 6, ct + 4)
      BitBlt(dc, -1, 2, 9, 9, source, 0, 0, SRCCOPY);
      StretchBlt(dc, 0, 0, kTargetW, kTargetH, source, 0, 0, view.width, view.height, SRCAND);
      for (int32_t y = 0; y < kTargetH; ++y)
        for (int32_t x = 0; x < kTargetW * bits / 8; ++x) {
          const bool inside = y >= ct && y < ct + 4 && x >= cl * bits / 8 && x < (cl + 6) * bits / 8;
          Check(inside || pixels[y * rowBytes + x] == 0xA5);
        }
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

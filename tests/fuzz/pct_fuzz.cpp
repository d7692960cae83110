// libFuzzer target for the control's picture file on its printing path:
// the input is a "Pct" file (12-byte header and rows). A file that parses
// has a sane size and depth, and draws into a memory context within its
// rows; drawing it through a temporary file deletes the file whatever it
// held.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win/Files.h"
#include "platform/win/Gdi.h"
#include "shell/ax/PictureFile.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Target {
  HDC dc = 0;
  HBITMAP bitmap = 0;
  Target() {
    dc = CreateCompatibleDC(0);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 64;
    bi.bmiHeader.biHeight = -48;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, 0, 0);
    SelectObject(dc, bitmap);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Target* target = new Target;
  PictureImage image;
  if (ParsePictureFile(data, size, &image)) {
    Check(image.width > 0 && image.height > 0 && image.width <= kPictureMostSide &&
          image.height <= kPictureMostSide);
    Check(image.bitsPerPixel == 16 || image.bitsPerPixel == 32);
    const size_t stride = ((static_cast<size_t>(image.width) * image.bitsPerPixel + 31) / 32) * 4;
    Check(image.rows.size() == stride * static_cast<size_t>(image.height));
    DrawPictureImage(target->dc, RECT{3, 2, 61, 40}, image);
  }
  // The same bytes through a file, drawn with delete-on-close (small ones).
  if (size <= 4096) {
    CHAR path[MAX_PATH];
    if (MakePictureFileName(path)) {
      HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
      if (h != INVALID_HANDLE_VALUE) {
        uint32_t done = 0;
        if (size) WriteFile(h, data, static_cast<uint32_t>(size), &done, nullptr);
        CloseHandle(h);
      }
      DrawPictureFile(target->dc, RECT{0, 0, 64, 48}, path);
      Check(GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES);
    }
  }
  return 0;
}

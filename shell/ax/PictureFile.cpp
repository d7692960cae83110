// The picture file (PictureFile.h).
//
// Mended against the control's first form: the drawing path read the rows
// as 16 bits per pixel whatever the core's frame held, and trusted the
// header's sizes; it now takes 32 bits when the rows are wide enough for
// them and draws only a file whose header matches its size.
#include "shell/ax/PictureFile.h"

#include <cstring>

#include "platform/win/Files.h"
#include "player/CoreBlocks.h"

namespace {

// Writes a locked frame to a temporary picture file and later draws that file into a device
// context. WritePictureFile stores three header words and the raw rows; DrawPictureFile reads them
// back, has ParsePictureFile check and repack them, and hands the result to DrawPictureImage. The
// two halves share only the path and the 12-byte header, so a change to the header has to be made
// on both sides.
void PutWord(UINT8* p, INT32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<UINT8>(static_cast<UINT32>(v) >> (8 * i));
}

INT32 LoadWord(const UINT8* p) {
  return static_cast<INT32>(static_cast<UINT32>(p[0]) | static_cast<UINT32>(p[1]) << 8 |
                            static_cast<UINT32>(p[2]) << 16 | static_cast<UINT32>(p[3]) << 24);
}

bool WriteAll(HANDLE h, const void* data, size_t size) {
  const auto* p = static_cast<const UINT8*>(data);
  while (size > 0) {
    // WriteFile takes a 32-bit count, so larger data goes out in pieces of at most 1 GiB. A short
    // write counts as failure and is not retried.
    const uint32_t n = size > (1u << 30) ? (1u << 30) : static_cast<uint32_t>(size);
    uint32_t done = 0;
    if (!WriteFile(h, p, n, &done, nullptr) || done != n) return false;
    p += n, size -= n;
  }
  return true;
}

}  // namespace

bool MakePictureFileName(CHAR* path) {
  CHAR folder[MAX_PATH] = {};
  const uint32_t n = GetTempPathA(sizeof folder, folder);
  // GetTempPathA returns the length it needs when the buffer is too small, so a result of sizeof
  // folder or more means nothing usable was written.
  if (n == 0 || n >= sizeof folder) return false;
  // With 0 as the unique number, Windows picks a free name and creates an empty file under it.
  return GetTempFileNameA(folder, kPictureFilePrefix, 0, path) != 0;
}

bool WritePictureFile(const CHAR* path, const FrameLockBlock& frame) {
  if (frame.width <= 0 || frame.height <= 0 || frame.rowBytes <= 0 || !frame.pixels) return false;
  if (int64_t{frame.height} * frame.rowBytes > kPictureMostBytes) return false;
  // CREATE_ALWAYS is needed because MakePictureFileName has already left an empty file at its
  // path.
  HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, 0);
  if (h == INVALID_HANDLE_VALUE) return false;
  UINT8 header[kPictureHeaderBytes];
  PutWord(header, frame.width);
  PutWord(header + 4, frame.height);
  PutWord(header + 8, frame.rowBytes);
  const bool ok = WriteAll(h, header, sizeof header) &&
                  WriteAll(h, frame.pixels.get(), static_cast<size_t>(frame.height) * frame.rowBytes);
  CloseHandle(h);
  return ok;
}

bool ParsePictureFile(const UINT8* bytes, size_t size, PictureImage* out) {
  if (size < static_cast<size_t>(kPictureHeaderBytes)) return false;
  const INT32 width = LoadWord(bytes), height = LoadWord(bytes + 4), rowBytes = LoadWord(bytes + 8);
  if (width <= 0 || height <= 0 || width > kPictureMostSide || height > kPictureMostSide) return false;
  // The side limit above keeps 2 * width and 4 * width at 65536 or less, so neither product
  // overflows.
  if (rowBytes < 2 * width) return false;
  const int64_t body = int64_t{height} * rowBytes;
  if (body > kPictureMostBytes || static_cast<uint64_t>(body) != size - kPictureHeaderBytes) return false;
  // With width 3, rows of 12 bytes or more are read as 32 bits and rows of 6 to 11 bytes as 16
  // bits.
  const INT32 bits = rowBytes >= 4 * width ? 32 : 16;
  // A DIB row is padded to 4 bytes. Width 3 at 16 bits is 48 bits, giving a stride of 8 with 6
  // bytes used; the other 2 stay zero. The file's own row length may differ, so rows are copied
  // one at a time.
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  const size_t used = static_cast<size_t>(width) * (bits / 8);
  out->width = width;
  out->height = height;
  out->bitsPerPixel = bits;
  out->rows.assign(stride * static_cast<size_t>(height), 0);
  for (INT32 y = 0; y < height; ++y)
    std::memcpy(out->rows.data() + stride * y,
                bytes + kPictureHeaderBytes + static_cast<size_t>(rowBytes) * y, used);
  return true;
}

bool DrawPictureImage(HDC dc, const RECT& rect, const PictureImage& image) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = image.width;
  // A negative height marks the rows as top row first; a positive one would draw the picture
  // upside down.
  info.bmiHeader.biHeight = -image.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<uint16_t>(image.bitsPerPixel);
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biXPelsPerMeter = kPicturePixelsPerMetre;
  info.bmiHeader.biYPelsPerMeter = kPicturePixelsPerMetre;
  const INT32 w = rect.right - rect.left, h = rect.bottom - rect.top;
  // An empty or reversed rectangle is refused, since StretchDIBits would mirror the picture for a
  // negative extent.
  if (w <= 0 || h <= 0) return false;
  return StretchDIBits(dc, rect.left, rect.top, w, h, 0, 0, image.width, image.height, image.rows.data(),
                       &info, DIB_RGB_COLORS, SRCCOPY) != 0;
}

bool DrawPictureFile(HDC dc, const RECT& rect, const CHAR* path) {
  HANDLE h = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, 0);
  if (h == INVALID_HANDLE_VALUE) return false;
  int32_t high = 0;
  const uint32_t low = SetFilePointer(h, 0, &high, FILE_END);
  const int64_t size = (int64_t{high} << 32) | low;
  bool drawn = false;
  // The size is bounded before the buffer is allocated, which also keeps it within ReadFile's
  // 32-bit count.
  if (low != INVALID_SET_FILE_POINTER && size >= kPictureHeaderBytes &&
      size <= kPictureMostBytes + kPictureHeaderBytes && SetFilePointer(h, 0, nullptr, FILE_BEGIN) == 0) {
    std::vector<UINT8> bytes(static_cast<size_t>(size));
    uint32_t done = 0;
    PictureImage image;
    if (ReadFile(h, bytes.data(), static_cast<uint32_t>(bytes.size()), &done, nullptr) &&
        done == bytes.size() && ParsePictureFile(bytes.data(), bytes.size(), &image))
      drawn = DrawPictureImage(dc, rect, image);
  }
  // Closing the handle is what deletes the file, so each written picture can be drawn only once.
  CloseHandle(h);
  return drawn;
}

// The picture file: written from a locked frame, checked, and drawn as a
// top-down DIB whose depth follows its row width.
#include "shell/ax/PictureFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/Paths.h"
#include "platform/win/Files.h"
#include "platform/win/LocalMemory.h"
#include "player/CoreBlocks.h"

namespace {

// Turns an engine path, such as the one MakePictureFileName gives, into the host's path, which the
// standard file streams need.
std::string Host(const CHAR* enginePath) {
  std::string host;
  platform::HostPath(enginePath, &host);
  return host;
}

// Reads the whole file. One that can't be opened gives an empty vector, so a missing file fails
// the caller's size check.
std::vector<UINT8> Bytes(const CHAR* enginePath) {
  std::ifstream in(Host(enginePath), std::ios::binary);
  return std::vector<UINT8>(std::istreambuf_iterator<char>(in), {});
}

// What the last probed draw was given. The header and first bytes are copied out because the call
// holds them only through pointers, and the test looks at them after DrawPictureFile has returned.
platform::GdiStretchDIBitsCall gCall;
BITMAPINFOHEADER gHeader;
std::vector<UINT8> gFirstRow;
int gCalls = 0;
void Probe(const platform::GdiStretchDIBitsCall& call) {
  gCall = call;
  gHeader = call.info->bmiHeader;
  const auto* bits = static_cast<const UINT8*>(call.bits);
  // Eight bytes is the shortest row the drawing test uses, so this never reads past the bits.
  gFirstRow.assign(bits, bits + 8);
  ++gCalls;
}

// Builds a picture file in memory: width, height and row size as three 32-bit values, then h rows
// and `extra` surplus bytes. Each byte after the header holds its own offset modulo 256, so the
// first pixel byte is 12. File(4, 2, 8) is 12 + 16 = 28 bytes. h must not be negative, as
// size_t(h) would wrap to a huge size.
std::vector<UINT8> File(INT32 w, INT32 h, INT32 rowBytes, size_t extra = 0) {
  std::vector<UINT8> f(12 + size_t(h) * rowBytes + extra, 0);
  std::memcpy(f.data(), &w, 4);
  std::memcpy(f.data() + 4, &h, 4);
  std::memcpy(f.data() + 8, &rowBytes, 4);
  for (size_t i = 12; i < f.size(); ++i) f[i] = static_cast<UINT8>(i);
  return f;
}

}  // namespace

TEST(PictureFile, WrittenFromTheLockedFrame) {
  CHAR path[MAX_PATH];
  ASSERT_TRUE(MakePictureFileName(path));
  const std::string name = std::strrchr(path, '\\') + 1;
  EXPECT_EQ(name.substr(0, 3), "Pct");
  // The core's frame lies in low memory, as its lock block names it.
  auto* pixels = static_cast<UINT8*>(LocalAlloc(LPTR, 3 * 8));
  // Values 1 to 24 leave no byte zero, so the compare below also shows that each row's two padding
  // bytes are written.
  for (size_t i = 0; i < 24; ++i) pixels[i] = static_cast<UINT8>(i + 1);
  auto* frame = static_cast<FrameLockBlock*>(LocalAlloc(LPTR, sizeof(FrameLockBlock)));
  frame->size = sizeof(FrameLockBlock);
  frame->bitsPerPixel = 16;
  frame->width = 3;
  frame->height = 3;
  frame->rowBytes = 8;  // a row wider than its 6 bytes of pixels
  frame->pixels = pixels;
  ASSERT_TRUE(WritePictureFile(path, *frame));
  const std::vector<UINT8> bytes = Bytes(path);
  ASSERT_EQ(bytes.size(), 12u + 24u);
  const UINT8 header[12] = {3, 0, 0, 0, 3, 0, 0, 0, 8, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes.data(), header, 12), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 12, pixels, 24), 0);
  DeleteFileA(path);
  frame->height = 0;
  EXPECT_FALSE(WritePictureFile(path, *frame));
  LocalFree(frame);
  LocalFree(pixels);
}

TEST(PictureFile, HeaderChecksAndDepth) {
  // The zero-width and 20000-wide rows have sizes that agree with their headers, so only the
  // dimension itself can get them refused. `bits` is compared only where `ok` is true.
  const struct {
    INT32 w, h, rowBytes;
    size_t extra;
    bool ok;
    INT32 bits;
  } kCases[] = {
      // w  h  row extra ok     bits
      {4, 2, 8, 0, true, 16},   // 2 bytes a pixel
      {4, 2, 16, 0, true, 32},  // 4 bytes a pixel: 32 bits
      {4, 2, 12, 0, true, 16},  // between: 16 bits with padding
      {4, 2, 16, 1, false, 0},  // a byte more than the header says
      {4, 2, 7, 0, false, 0},   // rows too short for 16 bits
      {0, 2, 8, 0, false, 0},  {4, -1, 8, 0, false, 0}, {20000, 1, 40000, 0, false, 0},
  };
  for (const auto& c : kCases) {
    // A negative height is built as a file of no rows, then written into the header at offset 4 by
    // the next line.
    std::vector<UINT8> f = File(c.w, c.h > 0 ? c.h : 0, c.rowBytes, c.extra);
    std::memcpy(f.data() + 4, &c.h, 4);
    PictureImage image;
    EXPECT_EQ(ParsePictureFile(f.data(), f.size(), &image), c.ok) << c.w << "x" << c.h << " " << c.rowBytes;
    if (c.ok) {
      EXPECT_EQ(image.bitsPerPixel, c.bits);
    }
  }
  std::vector<UINT8> f = File(1, 1, 2);
  // Byte 11 is the top byte of the little-endian row size, which becomes 0x40000002 while only 2
  // bytes of pixels follow.
  f[11] = 0x40;  // a height x row product beyond the size
  PictureImage image;
  EXPECT_FALSE(ParsePictureFile(f.data(), f.size(), &image));
}

TEST(PictureFile, DrawnTopDownAndDeleted) {
  HDC dc = CreateCompatibleDC(0);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = 40;
  bi.bmiHeader.biWidth = 16;
  bi.bmiHeader.biHeight = 16;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, 0, 0);
  SelectObject(dc, bitmap);
  platform::GdiSetStretchDIBitsProbe(Probe);
  for (const INT32 rowBytes : {8, 16}) {
    CHAR path[MAX_PATH];
    ASSERT_TRUE(MakePictureFileName(path));
    const std::vector<UINT8> f = File(4, 2, rowBytes);
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // DrawPictureFile opens the file.
    std::ofstream(Host(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    gCalls = 0;
    const RECT rect{2, 3, 10, 7};
    EXPECT_TRUE(DrawPictureFile(dc, rect, path));
    EXPECT_EQ(gCalls, 1);
    EXPECT_EQ(gHeader.biWidth, 4);
    // A negative height marks a top-down DIB: the file's first row is the top one.
    EXPECT_EQ(gHeader.biHeight, -2);
    EXPECT_EQ(gHeader.biPlanes, 1);
    EXPECT_EQ(gHeader.biBitCount, rowBytes == 16 ? 32 : 16);
    EXPECT_EQ(gHeader.biCompression, BI_RGB);
    EXPECT_EQ(gHeader.biXPelsPerMeter, 400);
    EXPECT_EQ(gHeader.biYPelsPerMeter, 400);
    EXPECT_EQ(gHeader.biClrUsed, 0u);
    // Left, top, width and height: the rectangle 2, 3, 10, 7 gives 10 - 2 = 8 and 7 - 3 = 4.
    const INT32 target[4] = {2, 3, 8, 4};
    EXPECT_EQ(std::memcmp(gCall.target, target, sizeof target), 0);
    EXPECT_EQ(gFirstRow[0], 12);  // the first pixel's bytes
    EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES) << "deleted on close";
  }
  // A damaged file is not drawn and still goes.
  CHAR path[MAX_PATH];
  ASSERT_TRUE(MakePictureFileName(path));
  // The header accounts for 28 bytes and the file has 31.
  const std::vector<UINT8> f = File(4, 2, 8, 3);
  std::ofstream(Host(path), std::ios::binary)
      .write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
  gCalls = 0;
  EXPECT_FALSE(DrawPictureFile(dc, RECT{0, 0, 4, 4}, path));
  EXPECT_EQ(gCalls, 0);
  EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES);
  // The probe is global to the process, so it is taken out before later draws could reach it.
  platform::GdiSetStretchDIBitsProbe(nullptr);
  // The DC goes first, since GDI does not delete a bitmap properly while it is selected into one.
  DeleteDC(dc);
  DeleteObject(bitmap);
}

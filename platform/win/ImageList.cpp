// Image lists (ImageList.h): the list object in the handle table, icon
// images decoded from their resource bytes, bitmap cells, and drawing of
// the opaque pixels run by run through the context's own copies.
#include "platform/win/ImageList.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/Resources.h"

namespace platform {
namespace {

// Bounds the sides of both a list's images and an icon's picture, so a decoded icon holds at most
// 1024 x 1024 = 1,048,576 pixels.
constexpr int32_t kMostSide = 1024;

// Both vectors hold cx * cy entries indexed y * cx + x. Drawing copies and scans them by the
// list's size without further checks, so an image must go through Fit before it is stored.
struct Image {
  std::vector<uint32_t> pixels;  // cx x cy, top row first, 0x00RRGGBB
  std::vector<uint8_t> opaque;   // 1 opaque, 0 transparent
};

// The size and flags are set before the handle exists and are not written afterwards, so they may
// be read without the lock; `images` may only be touched while holding it.
struct ImageListObject : KernelObject {
  std::mutex lock;
  int32_t cx = 0, cy = 0;
  uint32_t flags = 0;
  std::vector<Image> images;
};

// The shared pointer keeps the list alive for the caller even when another thread closes the
// handle in the meantime.
std::shared_ptr<ImageListObject> ListOf(HIMAGELIST list) { return FindHandleOf<ImageListObject>(list); }

// A picture of any size, stretched by nearest pixel to the list's.
Image Fit(const ImageListObject& l, int32_t width, int32_t height, const std::vector<uint32_t>& pixels,
          const std::vector<uint8_t>& opaque) {
  Image out;
  out.pixels.resize(static_cast<size_t>(l.cx) * l.cy);
  out.opaque.resize(out.pixels.size());
  const bool masked = (l.flags & ILC_MASK) != 0;
  // Each target pixel takes the source pixel at floor(x * width / cx), and likewise for y: from 32
  // wide to 16, x = 5 reads column 10; from 16 to 32, it reads column 2. As x < cx, the result
  // stays below width. The product is 64-bit because a bitmap's sides are not bound by kMostSide.
  for (int32_t y = 0; y < l.cy; ++y)
    for (int32_t x = 0; x < l.cx; ++x) {
      const size_t from = static_cast<size_t>(static_cast<int64_t>(y) * height / l.cy) * width +
                          static_cast<size_t>(static_cast<int64_t>(x) * width / l.cx);
      const size_t to = static_cast<size_t>(y) * l.cx + x;
      out.pixels[to] = pixels[from];
      out.opaque[to] = masked ? opaque[from] : 1;
    }
  return out;
}

// Assembles the value byte by byte, so the data needs no alignment and the host's byte order does
// not matter.
uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// An icon image's colour rows and AND mask: false when the bytes do not
// hold all of it.
bool DecodeIcon(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height,
                std::vector<uint32_t>* pixels, std::vector<uint8_t>* opaque) {
  // Every fixed header field read below ends by byte 36, so this check must come before those
  // reads.
  if (size < 40 || ReadLe32(data) < 40) return false;
  const uint32_t headerSize = ReadLe32(data);
  const auto w = static_cast<int32_t>(ReadLe32(data + 4));
  const auto doubled = static_cast<int32_t>(ReadLe32(data + 8));
  const uint16_t bits = static_cast<uint16_t>(data[14] | data[15] << 8);
  const uint32_t compression = ReadLe32(data + 16);
  uint32_t colours = ReadLe32(data + 32);
  // The height field counts the colour rows and the mask rows together, so it must be even: 64
  // stands for a 32-pixel icon.
  if (w <= 0 || w > kMostSide || doubled <= 0 || doubled % 2 != 0 || doubled / 2 > kMostSide ||
      compression != 0)
    return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  const int32_t h = doubled / 2;
  if (bits <= 8) {
    // A count of zero, or one larger than the depth can index, means the full table: 16 entries
    // for 4 bits.
    if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
  } else {
    colours = 0;
  }
  // Rows are padded to 4 bytes. At 17 pixels of 4 bits, (68 + 31) / 32 * 4 gives 12 bytes; the
  // mask row takes (17 + 31) / 32 * 4 = 4.
  const uint64_t stride = (static_cast<uint64_t>(w) * bits + 31) / 32 * 4;
  const uint64_t maskStride = (static_cast<uint64_t>(w) + 31) / 32 * 4;
  // The parts follow each other: a 32 x 32 image of 4 bits with a 40-byte header has its rows at
  // 104, its mask at 616 and its end at 744. The sums are 64-bit so that a huge header size cannot
  // wrap past the check.
  const uint64_t tableAt = headerSize, rowsAt = tableAt + 4ull * colours, maskAt = rowsAt + stride * h;
  // This one test covers every row, mask and table access in the loops below, which check nothing
  // themselves.
  if (maskAt + maskStride * h > size) return false;
  pixels->assign(static_cast<size_t>(w) * h, 0);
  opaque->assign(pixels->size(), 1);
  for (int32_t y = 0; y < h; ++y) {
    // Output row 0 is the last stored row, for colours and mask alike.
    const uint8_t* row = data + rowsAt + stride * static_cast<uint64_t>(h - 1 - y);
    const uint8_t* mask = data + maskAt + maskStride * static_cast<uint64_t>(h - 1 - y);
    for (int32_t x = 0; x < w; ++x) {
      uint32_t c = 0;
      if (bits <= 8) {
        const uint32_t bit = static_cast<uint32_t>(x) * bits;
        // The leftmost pixel sits in the highest bits of a byte. With 4 bits, x = 3 starts at bit
        // 12: byte 1, shift 0, the low half.
        const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // The table may be shorter than the depth allows, so an index beyond it takes the last
        // entry instead of reading into the rows.
        const uint8_t* e = data + tableAt + 4ull * std::min(index, colours - 1);
        c = static_cast<uint32_t>(e[2]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[0];
      } else {
        // Serves 24 and 32 bits. The fourth byte of a 32-bit pixel is ignored; transparency comes
        // from the mask alone.
        const uint8_t* p = row + static_cast<size_t>(x) * (bits / 8);
        c = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
      }
      const size_t at = static_cast<size_t>(y) * w + x;
      (*pixels)[at] = c;
      (*opaque)[at] = ((mask[x / 8] >> (7 - x % 8)) & 1) ? 0 : 1;
    }
  }
  *width = w;
  *height = h;
  return true;
}

// A GDI bitmap's pixels as 0x00RRGGBB, rows from the top.
bool BitmapPixels(HBITMAP bitmap, int32_t* width, int32_t* height, std::vector<uint32_t>* out) {
  GdiBitmapView v{};
  if (!GdiBitmap(bitmap, &v) || v.width <= 0 || v.height <= 0 ||
      (v.bitsPerPixel != 16 && v.bitsPerPixel != 32))
    return false;
  out->resize(static_cast<size_t>(v.width) * v.height);
  for (int32_t y = 0; y < v.height; ++y) {
    // A bottom-up bitmap is flipped here, so callers see rows from the top whichever way it is
    // stored.
    const uint8_t* row = v.bits + static_cast<size_t>(v.topDown ? y : v.height - 1 - y) * v.rowBytes;
    for (int32_t x = 0; x < v.width; ++x) {
      uint32_t p = 0;
      if (v.bitsPerPixel == 32) {
        std::memcpy(&p, row + 4 * x, 4);
      } else {
        uint16_t q = 0;
        std::memcpy(&q, row + 2 * x, 2);
        p = q;
      }
      (*out)[static_cast<size_t>(y) * v.width + x] = GdiPixelTo32(p, v.bitsPerPixel) & 0xFFFFFF;
    }
  }
  *width = v.width;
  *height = v.height;
  return true;
}

}  // namespace

void ImageListSize(HIMAGELIST list, int32_t* cx, int32_t* cy) {
  auto l = ListOf(list);
  if (cx) *cx = l ? l->cx : 0;
  if (cy) *cy = l ? l->cy : 0;
}

bool ImageListPixels(HIMAGELIST list, int32_t index, std::vector<uint32_t>* pixels,
                     std::vector<uint8_t>* opaque) {
  // The copies are made under the lock and belong to the caller. Either output may be null.
  auto l = ListOf(list);
  if (!l) return false;
  std::lock_guard<std::mutex> g(l->lock);
  if (index < 0 || index >= static_cast<int32_t>(l->images.size())) return false;
  if (pixels) *pixels = l->images[static_cast<size_t>(index)].pixels;
  if (opaque) *opaque = l->images[static_cast<size_t>(index)].opaque;
  return true;
}

}  // namespace platform

HIMAGELIST ImageList_Create(int32_t cx, int32_t cy, uint32_t flags, int32_t, int32_t) {
  if (cx <= 0 || cy <= 0 || cx > platform::kMostSide || cy > platform::kMostSide) return 0;
  auto l = std::make_shared<platform::ImageListObject>();
  l->cx = cx;
  l->cy = cy;
  l->flags = flags;
  return platform::AddHandle(std::move(l));
}

// The lookup comes first so that a handle of another kind is left open and answers 0.
int32_t ImageList_Destroy(HIMAGELIST list) { return platform::ListOf(list) ? CloseHandle(list) : 0; }

int32_t ImageList_GetImageCount(HIMAGELIST list) {
  auto l = platform::ListOf(list);
  if (!l) return 0;
  std::lock_guard<std::mutex> g(l->lock);
  return static_cast<int32_t>(l->images.size());
}

int32_t ImageList_ReplaceIcon(HIMAGELIST list, int32_t index, HICON icon) {
  auto l = platform::ListOf(list);
  const void* data = nullptr;
  uint32_t size = 0;
  if (!l || !platform::ResourceBytesOf(icon, &data, &size)) return -1;
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> opaque;
  // Decoding works on local vectors before the lock is taken; a failure leaves the list as it was.
  if (!platform::DecodeIcon(static_cast<const uint8_t*>(data), size, &width, &height, &pixels, &opaque))
    return -1;
  std::lock_guard<std::mutex> g(l->lock);
  const auto count = static_cast<int32_t>(l->images.size());
  // Checked under the same lock as the store, so the count cannot change between the two.
  if (index < -1 || index >= count) return -1;
  platform::Image image = platform::Fit(*l, width, height, pixels, opaque);
  if (index == -1) {
    l->images.push_back(std::move(image));
    return count;
  }
  l->images[static_cast<size_t>(index)] = std::move(image);
  return index;
}

int32_t ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  auto l = platform::ListOf(list);
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  if (!l || !platform::BitmapPixels(image, &width, &height, &pixels)) return -1;
  // Everything starts opaque, so pixels beyond a smaller mask stay so: a 16-wide mask on a 32-wide
  // bitmap leaves columns 16 to 31 opaque.
  std::vector<uint8_t> opaque(pixels.size(), 1);
  if (mask) {
    int32_t mw = 0, mh = 0;
    std::vector<uint32_t> maskPixels;
    if (!platform::BitmapPixels(mask, &mw, &mh, &maskPixels)) return -1;
    for (int32_t y = 0; y < std::min(height, mh); ++y)
      for (int32_t x = 0; x < std::min(width, mw); ++x)
        opaque[static_cast<size_t>(y) * width + x] = maskPixels[static_cast<size_t>(y) * mw + x] == 0 ? 1 : 0;
  }
  // Held until the last cell is appended, so the new images have consecutive indexes starting at
  // `first`.
  std::lock_guard<std::mutex> g(l->lock);
  const auto first = static_cast<int32_t>(l->images.size());
  // Each cell is the list's width; a bitmap narrower than one cell is one
  // image stretched to it.
  const int32_t cells = std::max(1, width / l->cx);
  // With cx = 16, a bitmap 50 wide gives three cells and its last two columns are dropped; one 10
  // wide gives a single cell of 10. Cells keep the bitmap's full height, and Fit scales it.
  const int32_t cellWidth = width < l->cx ? width : l->cx;
  for (int32_t c = 0; c < cells; ++c) {
    std::vector<uint32_t> cellPixels(static_cast<size_t>(cellWidth) * height);
    std::vector<uint8_t> cellOpaque(cellPixels.size());
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < cellWidth; ++x) {
        const size_t from = static_cast<size_t>(y) * width + c * cellWidth + x;
        cellPixels[static_cast<size_t>(y) * cellWidth + x] = pixels[from];
        cellOpaque[static_cast<size_t>(y) * cellWidth + x] = opaque[from];
      }
    l->images.push_back(platform::Fit(*l, cellWidth, height, cellPixels, cellOpaque));
  }
  return first;
}

int32_t ImageList_Draw(HIMAGELIST list, int32_t index, HDC dc, int32_t x, int32_t y, uint32_t) {
  auto l = platform::ListOf(list);
  if (!l) return 0;
  platform::Image image;
  int32_t cx = 0, cy = 0;
  {
    std::lock_guard<std::mutex> g(l->lock);
    if (index < 0 || index >= static_cast<int32_t>(l->images.size())) return 0;
    // Drawing uses this copy, so the list's lock is not held during the GDI calls.
    image = l->images[static_cast<size_t>(index)];
    cx = l->cx;
    cy = l->cy;
  }
  // The image in a 32-bit bitmap, copied run by run of opaque pixels so
  // that the context's origin and clipping apply as to any copy.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = cx;
  // A negative height makes the bitmap top-down, matching the row order of Image; 32-bit rows have
  // no padding, so one memcpy fills it.
  info.bmiHeader.biHeight = -cy;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const HDC source = CreateCompatibleDC(0);
  const HBITMAP bitmap = source ? CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, 0, 0) : 0;
  if (!bitmap || !bits) {
    if (source) DeleteDC(source);
    return 0;
  }
  std::memcpy(bits, image.pixels.data(), image.pixels.size() * 4);
  const HGDIOBJ old = SelectObject(source, bitmap);
  for (int32_t row = 0; row < cy; ++row) {
    const uint8_t* opaque = image.opaque.data() + static_cast<size_t>(row) * cx;
    // Opacities 0 1 1 0 1 give two copies: two pixels from column 1 and one from column 4. A fully
    // transparent row copies nothing.
    for (int32_t start = 0; start < cx;) {
      if (!opaque[start]) {
        ++start;
        continue;
      }
      int32_t end = start;
      while (end < cx && opaque[end]) ++end;
      BitBlt(dc, x + start, y + row, end - start, 1, source, start, row, SRCCOPY);
      start = end;
    }
  }
  // The bitmap must leave the context before it is deleted, as GDI does not delete a selected
  // bitmap.
  SelectObject(source, old);
  DeleteObject(bitmap);
  DeleteDC(source);
  return 1;
}

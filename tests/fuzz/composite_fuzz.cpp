// libFuzzer target for the OpenGL device's compositing rasteriser: the
// input chooses the view's size, map 0 (size, flags, texels, a plane or
// none), map 1 (size up to 2048 wide, flags, texels, plane), the mask mode,
// the bump pairs and up to eight triangles of raw float vertices (NaN,
// infinities and huge values included). Every buffer is allocated to its
// exact size, so that AddressSanitizer sees a read or write past any of
// them; map 1's copy, the triangles and the gap filling run as a composite
// runs them.
#include <cstdint>
#include <cstring>
#include <vector>

#include "components/openglrender/GlCompositeRaster.h"
#include "core/texture/rnTexMap.h"

namespace {

// Reads the input front to back; past its end every value is 0.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | U8() << 8); }
  uint32_t U32() { return U16() | static_cast<uint32_t>(U16()) << 16; }
  void Fill(void* out, size_t n) {
    auto* p = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < n; ++i) p[i] = U8();
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A map of the input's size (width 1 to 2048, at most 8192 texels), with
// its texels, rows padded as the input says, and a plane or none.
struct FuzzMap {
  std::vector<UINT8> texels, plane;
  GlTexelSource source{};

  explicit FuzzMap(Bytes& in) {
    const INT32 width = 1 + (in.U16() % 2048);
    INT32 height = 1 + (in.U16() % 256);
    if (int64_t{width} * height > 8192) height = 8192 / width;
    const INT32 rowBytes = width * 4 + 4 * (in.U8() & 3);
    const UINT8 flags = in.U8();
    const bool hasPlane = in.U8() & 1;
    texels.resize(static_cast<size_t>(rowBytes) * height);
    // A few texels from the input, the rest a repeating pattern.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = i < 64 ? in.U8() : static_cast<UINT8>(i * 37);
    if (hasPlane) {
      plane.resize(static_cast<size_t>(width) * height);
      for (size_t i = 0; i < plane.size(); ++i) plane[i] = i < 64 ? in.U8() : static_cast<UINT8>(i * 101);
    }
    source = GlTexelSource{texels.data(), width, height, rowBytes, hasPlane ? plane.data() : nullptr, flags};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  const INT32 viewWidth = static_cast<INT32>(in.U16() % 4096) - 8;
  const INT32 viewHeight = static_cast<INT32>(in.U16() % 4096) - 8;
  const BOOL maskMode = in.U8() & 1;
  FuzzMap map0(in), map1(in);
  std::vector<INT16> bump(512);
  for (INT16& b : bump) b = static_cast<INT16>(in.U16());
  const INT32 triangles = in.U8() % 9;
  std::vector<REAL> verts(static_cast<size_t>(triangles) * 3 * kGlCompositeFloats);
  for (REAL& v : verts) {
    // Mostly plain values on and around the view, sometimes raw bits.
    const uint32_t bits = in.U32();
    if (bits >> 30 == 3) {
      std::memcpy(&v, &bits, 4);
    } else {
      v = static_cast<REAL>(static_cast<int32_t>(bits % 200000) - 50000) / 64.0f;
    }
  }

  std::vector<UINT32> copy(static_cast<size_t>(map1.source.width) * map1.source.height);
  GlCompositeCopyMap(map1.source, copy.data());
  std::vector<UINT32> buffer(kGlCompositePixels);
  std::vector<UINT16> mask(kGlCompositePixels);
  const GlCompositeTarget target{buffer.data(), mask.data(), viewWidth,         viewHeight,
                                 map0.source,   copy.data(), map1.source.width, map1.source.height,
                                 bump.data(),   maskMode};
  GlCompositeClear(target);
  for (INT32 t = 0; t < triangles; ++t) {
    const REAL* v = &verts[static_cast<size_t>(t) * 3 * kGlCompositeFloats];
    GlCompositeTriangle(target, v, v + kGlCompositeFloats, v + 2 * kGlCompositeFloats);
  }
  GlCompositeFillGaps(buffer.data());
  return 0;
}

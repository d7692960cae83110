// The OpenGL device's compositing rasteriser: the buffer and depth mask of
// three fixture batches against CompositeReference.inc (written by
// composite_reference.py from the compositing rules), on plain arrays and
// through a device (Mesa through the platform's WGL): the upload into the
// device's first texture name, the rewritten vertices, the buffer cleared
// at the first composite after a batch begin, map 1's copy freed on every
// path; and on plain arrays the strict depth test
// between overlapping triangles, the factor for batches whose every w is
// below 1, the gap filling's edges, the index rules of maps smaller than
// 8 x 8 and vertices on and past the buffer's edge.
#include "components/openglrender/OpenGLComposite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "components/openglrender/GlCompositeRaster.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/render/mdMaterialAttrs.h"
#include "core/texture/rnTexMap.h"
#include "platform/win/Gl.h"
#include "platform/win/User.h"
#include "platform/win/Wgl.h"
#include "tests/components/GlTestDevice.h"

namespace {

struct CompositeMapFixture {
  INT32 width, height;
  UINT8 flags;
  const UINT32* texels;
  const UINT8* plane;
};

struct CompositeFixture {
  const char* name;
  INT32 viewWidth, viewHeight;
  BOOL maskMode;
  CompositeMapFixture map0, map1;
  const INT16* bump;
  const REAL* verts;
  size_t vertexCount;
  const UINT32* buffer;  // runs: start, count, values ...
  size_t bufferWords;
  const UINT32* mask;
  size_t maskWords;
};

#include "CompositeReference.inc"

GlTexelSource SourceOf(const CompositeMapFixture& m) {
  return GlTexelSource{
      reinterpret_cast<const UINT8*>(m.texels), m.width, m.height, m.width * 4, m.plane, m.flags};
}

// Expands runs of start, count and values over a background.
template <typename T>
std::vector<T> Expand(const UINT32* runs, size_t words, T background) {
  std::vector<T> out(kGlCompositePixels, background);
  for (size_t i = 0; i + 1 < words;) {
    const UINT32 start = runs[i], count = runs[i + 1];
    for (UINT32 k = 0; k < count; ++k) out[start + k] = static_cast<T>(runs[i + 2 + k]);
    i += 2 + count;
  }
  return out;
}

// A buffer, a mask and map 1's copy for plain-array composites.
struct PlainComposite {
  std::vector<UINT32> buffer = std::vector<UINT32>(kGlCompositePixels);
  std::vector<UINT16> mask = std::vector<UINT16>(kGlCompositePixels);
  std::vector<UINT32> map1;
  GlCompositeTarget target{};

  PlainComposite(INT32 viewWidth, INT32 viewHeight, const GlTexelSource& map0,
                 const GlTexelSource& map1Source, const INT16* bump, BOOL maskMode) {
    map1.resize(static_cast<size_t>(map1Source.width) * map1Source.height);
    GlCompositeCopyMap(map1Source, map1.data());
    target = GlCompositeTarget{buffer.data(), mask.data(),      viewWidth,         viewHeight, map0,
                               map1.data(),   map1Source.width, map1Source.height, bump,       maskMode};
    GlCompositeClear(target);
  }
  void Draw(const std::vector<REAL>& verts) {
    for (size_t i = 0; i + 3 * kGlCompositeFloats <= verts.size(); i += 3 * kGlCompositeFloats)
      GlCompositeTriangle(target, &verts[i], &verts[i + kGlCompositeFloats],
                          &verts[i + 2 * kGlCompositeFloats]);
  }
  INT32 Drawn() const {
    return static_cast<INT32>(
        std::count_if(mask.begin(), mask.end(), [](UINT16 m) { return m != kGlCompositeEmpty; }));
  }
};

TEST(GlComposite, FixturesMatchTheReference) {
  for (const CompositeFixture& f : kCompositeFixtures) {
    PlainComposite c(f.viewWidth, f.viewHeight, SourceOf(f.map0), SourceOf(f.map1), f.bump, f.maskMode);
    c.Draw(std::vector<REAL>(f.verts, f.verts + f.vertexCount * kGlCompositeFloats));
    GlCompositeFillGaps(c.buffer.data());
    const std::vector<UINT32> buffer = Expand<UINT32>(f.buffer, f.bufferWords, 0);
    const std::vector<UINT16> mask = Expand<UINT16>(f.mask, f.maskWords, kGlCompositeEmpty);
    INT32 bufferDiffs = 0, maskDiffs = 0;
    for (INT32 i = 0; i < kGlCompositePixels; ++i) {
      if (c.buffer[i] != buffer[i] && bufferDiffs++ < 8)
        ADD_FAILURE() << f.name << ": pixel " << i % 256 << ", " << i / 256 << " is " << std::hex
                      << c.buffer[i] << ", the reference has " << buffer[i];
      if (c.mask[i] != mask[i] && maskDiffs++ < 8)
        ADD_FAILURE() << f.name << ": mask " << i % 256 << ", " << i / 256 << " is " << c.mask[i]
                      << ", the reference has " << mask[i];
    }
    EXPECT_EQ(bufferDiffs, 0) << f.name;
    EXPECT_EQ(maskDiffs, 0) << f.name;
    EXPECT_GT(c.Drawn(), 300) << f.name;
  }
}

// ---- Small fixtures ---------------------------------------------------------

// A shade map of w x h texels, every texel 0x00404040 and every code 0
// (tile 0), and map 1: a 2 x 2 map of four colours (red, green, blue,
// white), so that s1 and t1 below 0.5 or above pick a colour.
struct TwoMaps {
  std::vector<UINT32> texels0, texels1 = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu};
  std::vector<UINT8> plane0, plane1 = {255, 255, 255, 255};
  GlTexelSource map0{}, map1{};
  TwoMaps(INT32 w, INT32 h, UINT8 flags = txHasShadeMap)
      : texels0(static_cast<size_t>(w) * h, 0x00404040u), plane0(static_cast<size_t>(w) * h, 0) {
    map0 = GlTexelSource{reinterpret_cast<const UINT8*>(texels0.data()), w, h, w * 4, plane0.data(), flags};
    map1 =
        GlTexelSource{reinterpret_cast<const UINT8*>(texels1.data()), 2, 2, 8, plane1.data(), txHasAlphaComp};
  }
};

// Map 1's copy of the colours above (R, G, B, A bytes).
constexpr UINT32 kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;

// One triangle's vertices: x, y, z, w, 0, s0, t0, s1, t1 for each corner,
// with s1 and t1 the same at all three.
std::vector<REAL> Triangle(const REAL (&xy)[6], REAL z, REAL s1, REAL t1, const REAL (&w)[3] = {1, 1, 1}) {
  std::vector<REAL> v;
  for (INT32 i = 0; i < 3; ++i) {
    const REAL corner[kGlCompositeFloats] = {xy[2 * i],      xy[2 * i + 1],      z,  w[i], 0,
                                             xy[2 * i] / 64, xy[2 * i + 1] / 64, s1, t1};
    v.insert(v.end(), corner, corner + kGlCompositeFloats);
  }
  return v;
}

// Two overlapping triangles of one batch: the later one takes a pixel only
// where its depth is strictly smaller than the mask's.
TEST(GlComposite, LaterTriangleWinsOnlyWhereStrictlyNearer) {
  const REAL first[6] = {10, 10, 120, 20, 30, 110};
  const REAL second[6] = {60, 15, 140, 90, 20, 70};
  struct Case {
    const char* name;
    REAL z2;
  } cases[] = {{"nearer", 0.25f}, {"same depth", 0.5f}, {"farther", 0.75f}};
  for (const Case& k : cases) {
    TwoMaps maps(4, 4);
    PlainComposite alone1(256, 256, maps.map0, maps.map1, nullptr, TRUE);
    alone1.Draw(Triangle(first, 0.5f, 0.25f, 0.25f));
    PlainComposite alone2(256, 256, maps.map0, maps.map1, nullptr, TRUE);
    alone2.Draw(Triangle(second, k.z2, 0.75f, 0.25f));
    PlainComposite both(256, 256, maps.map0, maps.map1, nullptr, TRUE);
    both.Draw(Triangle(first, 0.5f, 0.25f, 0.25f));
    both.Draw(Triangle(second, k.z2, 0.75f, 0.25f));
    INT32 overlap = 0, secondWon = 0;
    for (INT32 i = 0; i < kGlCompositePixels; ++i) {
      const bool in1 = alone1.mask[i] != kGlCompositeEmpty, in2 = alone2.mask[i] != kGlCompositeEmpty;
      UINT32 expected = in1 ? kRed : 0;
      UINT16 depth = alone1.mask[i];
      if (in2 && alone2.mask[i] < alone1.mask[i]) expected = kGreen, depth = alone2.mask[i];
      if (in1 && in2) overlap++, secondWon += expected == kGreen;
      ASSERT_EQ(both.buffer[i], expected) << k.name << ": pixel " << i % 256 << ", " << i / 256;
      ASSERT_EQ(both.mask[i], depth) << k.name << ": pixel " << i % 256 << ", " << i / 256;
    }
    EXPECT_GT(overlap, 500) << k.name;
    if (k.z2 < 0.5f)
      EXPECT_EQ(secondWon, overlap) << k.name;
    else
      EXPECT_EQ(secondWon, 0) << k.name;
  }
}

// Every w below 1 takes the factor 64: with every w at 0.0004 the
// interpolated w is still large enough (0.0256 x 65536) to divide s0 and t0
// by, so map 0's columns follow the triangle's s0 as with w = 1; with the
// factor 8 it would stay below 256 and leave s0 undivided, all in column 0.
TEST(GlComposite, EveryWBelowOneTakesFactor64) {
  // Mask mode; map 0 has 4 columns of which only the first is drawn.
  TwoMaps maps(4, 1);
  for (INT32 x = 1; x < 4; ++x) maps.texels0[x] = 0;
  const REAL xy[6] = {0, 0, 255, 0, 0, 255};
  struct Case {
    const char* name;
    REAL w[3];
  } cases[] = {{"every w 0.0004", {0.0004f, 0.0004f, 0.0004f}}, {"every w 1", {1, 1, 1}}};
  INT32 covered = 0;
  {
    TwoMaps all(4, 1);
    PlainComposite c(256, 256, all.map0, all.map1, nullptr, TRUE);
    c.Draw(Triangle(xy, 0.5f, 0.25f, 0.25f));
    covered = c.Drawn();
  }
  ASSERT_GT(covered, 30000);
  for (const Case& k : cases) {
    PlainComposite c(256, 256, maps.map0, maps.map1, nullptr, TRUE);
    // s0 runs 0 to 4 across the triangle (x / 64).
    c.Draw(Triangle(xy, 0.5f, 0.25f, 0.25f, k.w));
    const double share = double(c.Drawn()) / covered;
    EXPECT_GT(share, 0.15) << k.name;
    EXPECT_LT(share, 0.40) << k.name;
  }
}

// A map 0 of 2 x 2 texels and a map 1 of 2 x 2 (shifts whose sums lie below
// 6): the indices take the same bits as for larger maps, without a negative
// shift. Map 0's four codes pick map 1's four tiles of a 1-wide column.
TEST(GlComposite, SmallMapsIndexLikeLargeOnes) {
  TwoMaps maps(2, 2);
  // Codes 0, 64, 128, 192: tiles 0 to 3 of a 1 x 4 map 1 (shift 0 - 2 + 8).
  maps.plane0 = {0, 64, 128, 192};
  maps.texels1 = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu};
  maps.map1 = GlTexelSource{
      reinterpret_cast<const UINT8*>(maps.texels1.data()), 1, 4, 4, maps.plane1.data(), txHasAlphaComp};
  PlainComposite c(256, 256, maps.map0, maps.map1, nullptr, TRUE);
  const REAL xy[6] = {0, 0, 255.9f, 0, 0, 255.9f};
  // s0 and t0 run 0 to 4 across: each quarter of the buffer is one texel.
  c.Draw(Triangle(xy, 0.5f, 0.25f, 0.25f));
  // A pixel at (x, y): s0 = x / 64, column (s0 >> 15) & 1, row likewise.
  const UINT32 colours[4] = {kRed, kGreen, kBlue, 0xFFFFFFFFu};
  for (INT32 y = 4; y < 120; y += 9)
    for (INT32 x = 4; x < 120 - y; x += 7) {
      const INT32 code = ((y / 32) & 1) * 2 + ((x / 32) & 1);
      EXPECT_EQ(c.buffer[y * 256 + x], colours[code]) << "pixel " << x << ", " << y;
    }
  // A map 1 of 1 x 512 (a tile shift of 0 - 9 + 8 = -1): the tile number is
  // the code itself, never shifted left.
  std::vector<UINT32> tall(512);
  std::vector<UINT8> tallPlane(512, 255);
  for (INT32 i = 0; i < 512; ++i) tall[i] = 0x010000u * (i & 0xFF) + 0x100u * (i >> 8) + 1;
  maps.plane0 = {3, 100, 200, 255};
  const GlTexelSource tallMap{reinterpret_cast<const UINT8*>(tall.data()), 1, 512, 4, tallPlane.data(), 0};
  PlainComposite t(256, 256, maps.map0, tallMap, nullptr, TRUE);
  t.Draw(Triangle(xy, 0.5f, 0.25f, 0.25f));
  for (INT32 y = 4; y < 120; y += 9)
    for (INT32 x = 4; x < 120 - y; x += 7) {
      const INT32 code = maps.plane0[((y / 32) & 1) * 2 + ((x / 32) & 1)];
      // Texel `code` of the copy: red = code, green 0, blue 1, alpha 255.
      EXPECT_EQ(t.buffer[y * 256 + x], 0xFF010000u | static_cast<UINT32>(code)) << "pixel " << x << ", " << y;
    }
}

// Vertices on the view's right and bottom edges and past them: nothing is
// written outside the 256 x 256 buffer (the sanitizer build watches the
// vectors' ends), and the last column and row are drawn.
TEST(GlComposite, EdgesStayInsideTheBuffer) {
  TwoMaps maps(4, 4, txHasBump);
  const std::vector<INT16> bump(512, 0);
  PlainComposite c(320, 240, maps.map0, maps.map1, bump.data(), FALSE);
  const REAL onEdge[6] = {0, 0, 320, 0, 320, 240};
  c.Draw(Triangle(onEdge, 0.5f, 0.25f, 0.25f));
  const REAL past[6] = {-500, -40, 9000, 120, 100, 7000};
  c.Draw(Triangle(past, 0.25f, 0.25f, 0.25f));
  EXPECT_NE(c.mask[255 * 256 + 255], kGlCompositeEmpty);
  EXPECT_NE(c.mask[0 * 256 + 255], kGlCompositeEmpty);
  EXPECT_EQ(c.buffer[255 * 256 + 255], kRed);
}

// Gap filling: one empty pixel among covered ones takes, in the forward
// sweep, the pixel below; where the forward sweep does not reach (last row,
// last column), the backward sweep's pixel above; column 255 of row 0 and
// columns 0 and 1 of row 255 stay empty.
TEST(GlComposite, GapFillingReachesAllButThreeCorners) {
  struct Case {
    INT32 col, row;
    INT32 fromCol, fromRow;  // -1: stays empty
  } cases[] = {{0, 0, 0, 1},         {254, 0, 254, 1}, {100, 100, 100, 101}, {255, 0, -1, -1},
               {0, 255, -1, -1},     {1, 255, -1, -1}, {2, 255, 2, 254},     {255, 255, 255, 254},
               {255, 128, 255, 127}, {0, 254, 0, 255}, {1, 254, 1, 255}};
  for (const Case& k : cases) {
    std::vector<UINT32> buffer(kGlCompositePixels);
    for (INT32 i = 0; i < kGlCompositePixels; ++i) buffer[i] = 0x01000000u + i;
    buffer[k.row * 256 + k.col] = 0;
    GlCompositeFillGaps(buffer.data());
    const UINT32 expected = k.fromCol < 0 ? 0 : 0x01000000u + k.fromRow * 256 + k.fromCol;
    EXPECT_EQ(buffer[k.row * 256 + k.col], expected) << "pixel " << k.col << ", " << k.row;
  }
  // An empty buffer stays empty; a lone pixel spreads one step each way.
  std::vector<UINT32> buffer(kGlCompositePixels);
  buffer[100 * 256 + 100] = 7;
  GlCompositeFillGaps(buffer.data());
  for (INT32 y = 98; y <= 102; ++y)
    for (INT32 x = 98; x <= 102; ++x)
      EXPECT_EQ(buffer[y * 256 + x], (std::abs(x - 100) <= 1 && std::abs(y - 100) <= 1) ? 7u : 0u)
          << "pixel " << x << ", " << y;
}

// Map 1's copy: colour from the texel and alpha from the plane, 255 without
// one; a grey-scale map puts its plane byte into all four bytes.
TEST(GlComposite, MapCopy) {
  const UINT32 texels[2] = {0x11223344u, 0xAABBCCDDu};
  const UINT8 plane[2] = {7, 200};
  struct Case {
    const UINT8* plane;
    UINT8 flags;
    UINT32 expected[2];
  } cases[] = {{plane, txHasAlphaComp, {0x07443322u, 0xC8DDCCBBu}},
               {nullptr, 0, {0xFF443322u, 0xFFDDCCBBu}},
               {plane, txHasGreyScale, {0x07070707u, 0xC8C8C8C8u}}};
  for (const Case& k : cases) {
    UINT32 out[2] = {};
    GlCompositeCopyMap(GlTexelSource{reinterpret_cast<const UINT8*>(texels), 2, 1, 8, k.plane, k.flags}, out);
    EXPECT_EQ(out[0], k.expected[0]) << int(k.flags);
    EXPECT_EQ(out[1], k.expected[1]) << int(k.flags);
  }
}

// ---- Through a device ---------------------------------------------------------

// The tag of map 1's copy in the device's pool.
constexpr UINT32 kSourceTag = FourCC("rGlS");

// A device of the test program's own copy of the OpenGL device's code, set
// up by InitRender on a window of the fixture's view size.
class OpenGLComposite : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!platform::WglAvailable(&why)) GTEST_SKIP() << "no OpenGL here: " << why;
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    spClassTable* classes = host_->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    pool_ = host_->pool;
  }
  void TearDown() override {
    if (!host_) return;
    for (rnTexMap* m : maps_) m->vtbl->Release(m);
    if (d_) d_->vtbl->Release(d_);
    if (hwnd_) DestroyWindow(hwnd_);
    host_->vtbl->Release(host_);
  }
  void Device(INT32 width, INT32 height) {
    hwnd_ = gltest::NewWindow(width, height);
    ASSERT_NE(hwnd_, 0u);
    UINT32 initResult = ~0u;
    d_ = gltest::NewDevice(pool_, hwnd_, width, height, &initResult);
    ASSERT_EQ(initResult, 0u);
  }
  // A 32-bit map of the fixture's texels and plane.
  rnTexMap* Map(const CompositeMapFixture& f) {
    rnTexMap* m = NewTexMap(pool_, f.width, f.height, 32);
    for (INT32 y = 0; y < f.height; ++y)
      std::memcpy(m->Data() + y * m->txRowBytes, f.texels + y * f.width, f.width * 4);
    auto* plane = static_cast<UINT8*>(pool_->vtbl->Alloc(pool_, f.width * f.height, kTexAlphaPlaneTag));
    std::memcpy(plane, f.plane, f.width * f.height);
    m->txAlphaRef = plane;
    m->SetFlags(f.flags);
    maps_.push_back(m);
    return m;
  }
  INT32 Copies() const {
    INT32 n = 0;
    mmBlockWalker walk(pool_->heap);
    while (mmBlockHeader* h = walk.Next()) n += h->refCount && h->tag == kSourceTag;
    return n;
  }
  // A batch begin, as far as the composite sees it.
  void Begin() { d_->state |= glsCompositeNew; }
  std::vector<GlCompositeVertex> Vertices(const REAL* verts, size_t count) {
    std::vector<GlCompositeVertex> v(count);
    std::memcpy(v.data(), verts, count * sizeof(GlCompositeVertex));
    return v;
  }
  const UINT32* Buffer() const { return reinterpret_cast<const UINT32*>(d_->compositeBuffer.get()); }
  const UINT16* Mask() const { return reinterpret_cast<const UINT16*>(d_->compositeMask.get()); }

  spInstance* host_ = nullptr;
  HWND hwnd_ = 0;
  Pool* pool_ = nullptr;
  OpenGLRenderDevice* d_ = nullptr;
  std::vector<rnTexMap*> maps_;
};

// The device composites a fixture batch into the buffer and mask of the
// reference, loads the buffer into its first texture name, rewrites every
// vertex to w = 1 and its screen position over the view's size, and keeps
// no copy of map 1.
TEST_F(OpenGLComposite, DeviceMatchesTheReferenceAndUploads) {
  for (const CompositeFixture& f : kCompositeFixtures) {
    if (d_) d_->vtbl->Release(d_), d_ = nullptr;
    if (hwnd_) DestroyWindow(hwnd_), hwnd_ = 0;
    Device(f.viewWidth, f.viewHeight);
    if (f.bump) std::memcpy(&d_->bumpOffsets[0][0][0], f.bump, 512 * sizeof(INT16));
    d_->maskMode = f.maskMode;
    rnTexMap* map0 = Map(f.map0);
    rnTexMap* map1 = Map(f.map1);
    std::vector<GlCompositeVertex> v = Vertices(f.verts, f.vertexCount);
    Begin();
    const INT32 before = Copies();
    ASSERT_TRUE(Composite(d_, map0, map1, v.data(), static_cast<INT32>(v.size()))) << f.name;
    EXPECT_EQ(Copies(), before) << f.name;
    EXPECT_FALSE(d_->state & glsCompositeNew) << f.name;
    ASSERT_TRUE(Buffer() && Mask()) << f.name;
    EXPECT_EQ(
        std::memcmp(Buffer(), Expand<UINT32>(f.buffer, f.bufferWords, 0).data(), kGlCompositePixels * 4), 0)
        << f.name;
    EXPECT_EQ(std::memcmp(Mask(), Expand<UINT16>(f.mask, f.maskWords, kGlCompositeEmpty).data(),
                          kGlCompositePixels * 2),
              0)
        << f.name;
    // The texture holds the buffer.
    std::vector<UINT32> texture(kGlCompositePixels);
    glBindTexture(GL_TEXTURE_2D, d_->TextureName(kGlCompositeTexture));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture.data());
    EXPECT_EQ(std::memcmp(texture.data(), Buffer(), kGlCompositePixels * 4), 0) << f.name;
    for (size_t i = 0; i < v.size(); ++i) {
      const REAL* in = f.verts + i * kGlCompositeFloats;
      EXPECT_EQ(v[i].w, 1.0f) << f.name << " vertex " << i;
      EXPECT_EQ(v[i].s0, in[0] / f.viewWidth) << f.name << " vertex " << i;
      EXPECT_EQ(v[i].t0, in[1] / f.viewHeight) << f.name << " vertex " << i;
      EXPECT_EQ(v[i].s1, in[7]) << f.name << " vertex " << i;
      EXPECT_EQ(v[i].x, in[0]) << f.name << " vertex " << i;
    }
    EXPECT_EQ(glGetError(), GL_NO_ERROR) << f.name;
  }
}

// Within a batch every flush adds to the buffer; the first composite after
// the next begin starts from an empty buffer and mask, and the texture is
// replaced in place.
TEST_F(OpenGLComposite, SecondBatchStartsFromAnEmptyBuffer) {
  const CompositeFixture& f = kCompositeFixtures[0];
  Device(f.viewWidth, f.viewHeight);
  std::memcpy(&d_->bumpOffsets[0][0][0], f.bump, 512 * sizeof(INT16));
  rnTexMap* map0 = Map(f.map0);
  rnTexMap* map1 = Map(f.map1);
  // The fixture's first and third triangles do not overlap.
  const size_t t = 3 * kGlCompositeFloats;
  auto pixelsOf = [&](const REAL* verts) {
    Begin();
    std::vector<GlCompositeVertex> v = Vertices(verts, 3);
    Composite(d_, map0, map1, v.data(), 3);
    return std::vector<UINT32>(Buffer(), Buffer() + kGlCompositePixels);
  };
  const std::vector<UINT32> first = pixelsOf(f.verts), third = pixelsOf(f.verts + 2 * t);
  INT32 firstDrawn = 0, thirdDrawn = 0;
  for (INT32 i = 0; i < kGlCompositePixels; ++i) {
    firstDrawn += first[i] != 0;
    thirdDrawn += third[i] != 0;
    ASSERT_FALSE(first[i] && third[i]) << "pixel " << i;
  }
  EXPECT_GT(firstDrawn, 100);
  EXPECT_GT(thirdDrawn, 100);
  // Two flushes of one batch: both triangles stay.
  Begin();
  std::vector<GlCompositeVertex> a = Vertices(f.verts, 3), b = Vertices(f.verts + 2 * t, 3);
  Composite(d_, map0, map1, a.data(), 3);
  Composite(d_, map0, map1, b.data(), 3);
  // (Each flush fills the gaps again, so only the covered pixels compare.)
  for (INT32 i = 0; i < kGlCompositePixels; ++i) {
    if (first[i] || third[i]) {
      ASSERT_EQ(Buffer()[i], first[i] | third[i]) << "pixel " << i;
    }
  }
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

// Map 1's copy is freed on every path: a normal composite, one whose map 0
// cannot be read (only the vertices are rewritten), one without map 1, and
// a copy an engine error left in the device's word, which the next
// composite frees.
TEST_F(OpenGLComposite, MapCopyFreedOnEveryPath) {
  const CompositeFixture& f = kCompositeFixtures[1];
  Device(f.viewWidth, f.viewHeight);
  rnTexMap* map0 = Map(f.map0);
  rnTexMap* map1 = Map(f.map1);
  rnTexMap* shallow = NewTexMap(pool_, 8, 8, 16);
  maps_.push_back(shallow);
  const INT32 before = Copies();
  std::vector<GlCompositeVertex> v = Vertices(f.verts, f.vertexCount);
  EXPECT_TRUE(Composite(d_, map0, map1, v.data(), static_cast<INT32>(v.size())));
  EXPECT_EQ(Copies(), before);
  v = Vertices(f.verts, f.vertexCount);
  EXPECT_FALSE(Composite(d_, shallow, map1, v.data(), static_cast<INT32>(v.size())));
  EXPECT_EQ(Copies(), before);
  EXPECT_EQ(v[1].w, 1.0f);
  EXPECT_EQ(v[1].s0, f.verts[kGlCompositeFloats] / f.viewWidth);
  EXPECT_FALSE(Composite(d_, map0, nullptr, v.data(), static_cast<INT32>(v.size())));
  EXPECT_EQ(Copies(), before);
  d_->compositeSource = static_cast<UINT8*>(pool_->vtbl->Alloc(pool_, 64, kSourceTag));
  EXPECT_EQ(Copies(), before + 1);
  v = Vertices(f.verts, f.vertexCount);
  EXPECT_TRUE(Composite(d_, map0, map1, v.data(), static_cast<INT32>(v.size())));
  EXPECT_EQ(Copies(), before);
  EXPECT_EQ(d_->compositeSource.get(), nullptr);
}

// A bump map not yet converted is converted at its first composite (its
// plane becomes the height differences, read after the conversion), once.
TEST_F(OpenGLComposite, BumpMapConvertedAtFirstComposite) {
  const CompositeFixture& f = kCompositeFixtures[0];
  Device(f.viewWidth, f.viewHeight);
  CompositeMapFixture heights = f.map0;
  heights.flags = txHasBump;
  rnTexMap* map0 = Map(heights);
  rnTexMap* map1 = Map(f.map1);
  const UINT8* before = map0->txAlphaRef;
  std::vector<GlCompositeVertex> v = Vertices(f.verts, f.vertexCount);
  EXPECT_TRUE(Composite(d_, map0, map1, v.data(), static_cast<INT32>(v.size())));
  EXPECT_TRUE(map0->Flags() & txBumpConverted);
  const UINT8* converted = map0->txAlphaRef;
  EXPECT_NE(converted, before);
  v = Vertices(f.verts, f.vertexCount);
  EXPECT_TRUE(Composite(d_, map0, map1, v.data(), static_cast<INT32>(v.size())));
  EXPECT_EQ(map0->txAlphaRef.get(), converted);
}

// A light map keeps its shade values in its texels and its ramp colours in
// its texture: the composite takes the colours (no lights and ka 0.5 give
// ramp entry 127 everywhere), as the sphere styles show them.
TEST_F(OpenGLComposite, LightMapCompositesItsRampColours) {
  const CompositeFixture& f = kCompositeFixtures[1];
  Device(f.viewWidth, f.viewHeight);
  d_->maskMode = f.maskMode;
  rnTexMap* map0 = Map(f.map0);
  CompositeMapFixture plain = f.map1;
  plain.flags = 0;
  rnTexMap* light = Map(plain);
  mdMaterialAttrs attrs = kDefaultMaterialAttrs;
  attrs.ka = 0.5f;
  for (INT32 i = 0; i < 256; ++i)
    attrs.ramp[i] = ctIndexColor{static_cast<UINT8>(i), static_cast<UINT8>(255 - i), 7, 0};
  const REAL pos[3] = {0, 0, 0};
  ASSERT_NE(d_->lightList.get(), nullptr);
  d_->Ops()->LightUpdateMap(d_, light, &attrs, pos);
  std::vector<GlCompositeVertex> v = Vertices(f.verts, f.vertexCount);
  Begin();
  ASSERT_TRUE(Composite(d_, map0, light, v.data(), static_cast<INT32>(v.size())));
  INT32 drawn = 0;
  for (INT32 i = 0; i < kGlCompositePixels; ++i) {
    if (Mask()[i] == kGlCompositeEmpty) continue;
    ++drawn;
    ASSERT_EQ(Buffer()[i], 0xFF07807Fu) << "pixel " << i % 256 << ", " << i / 256;
  }
  EXPECT_GT(drawn, 300);
}

}  // namespace

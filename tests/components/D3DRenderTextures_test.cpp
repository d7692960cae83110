// The Direct3D device's textures on the "ddraw" stand-in: texture sides,
// the conversion's cases and its alpha and tint tables (against the tables
// gl_texture_tables_reference.py worked out from their rules), the mip
// chain's averages, binding with the filter table and the once-only
// re-creation for mipmaps, the table's entries (reuse, growth, release by
// pool), the light textures and their buffer, lit sphere maps, bump maps and
// the bump scale; and the mended steps (an entry another map took, a map
// block in a freed one's place).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "components/directrender/D3DRenderDevice.h"
#include "components/directrender/DxObjects.h"
#include "core/kernel/Pool.h"
#include "core/render/mdMaterialAttrs.h"
#include "core/render/rnInfoBuffer.h"
#include "core/texture/rnTexMap.h"
#include "platform/win/Direct3D.h"
#include "tests/components/D3DTestDevice.h"

namespace {

// The tables' reference, in a namespace of its own: the OpenGL device's
// tests include it too.
namespace table_reference {
#include "GlTextureTablesReference.inc"
}  // namespace table_reference

using d3d_test::Named;
using platform::DirectDrawCall;

class D3DTextures : public D3DDeviceTest {
 protected:
  void TearDown() override {
    for (rnTexMap* m : maps_) m->vtbl->Release(m);
    maps_.clear();
    D3DDeviceTest::TearDown();
  }
  Dx* Device(INT32 width = 64, INT32 height = 48) {
    Dx* d = MakeDevice(width, height);
    EXPECT_EQ(Init(d), 0u);
    d->lineColor = ctColor{255, 255, 255, 255};
    return d;
  }
  // A 32-bit map whose texel (x, y) is texel(x, y).
  template <class F>
  rnTexMap* Map(INT32 width, INT32 height, F&& texel) {
    rnTexMap* m = NewTexMap(pool_, width, height, 32);
    for (INT32 y = 0; y < height; ++y)
      for (INT32 x = 0; x < width; ++x) {
        const UINT32 v = texel(x, y);
        std::memcpy(m->Data() + y * m->txRowBytes + 4 * x, &v, 4);
      }
    maps_.push_back(m);
    return m;
  }
  rnTexMap* Plain(INT32 width, INT32 height) {
    return Map(width, height,
               [](INT32 x, INT32 y) { return 0x00010101u * static_cast<UINT32>((x + 3 * y) & 0x7F); });
  }
  // Gives the map a plane of plane(i) bytes and the flags.
  template <class F>
  void Plane(rnTexMap* m, UINT8 flags, F&& plane) {
    const INT32 n = m->txWidth * m->txHeight;
    auto* p = static_cast<UINT8*>(pool_->vtbl->Alloc(pool_, static_cast<UINT32>(n), kTexAlphaPlaneTag));
    for (INT32 i = 0; i < n; ++i) p[i] = static_cast<UINT8>(plane(i));
    m->txAlphaRef = p;
    m->SetFlags(flags);
  }
  // The release leaves nothing once the maps went.
  void Finish(Dx* d) {
    for (rnTexMap* m : maps_) m->vtbl->Release(m);
    maps_.clear();
    ReleaseAndCheck(d);
  }
  static INT32 IndexOf(const rnTexMap* m) { return static_cast<INT32>(m->txRef.word()); }
  // The top level's (or a mip level's) texels, rows of width words.
  static std::vector<UINT32> Texels(IDirectDrawSurface4* s, UINT32* width = nullptr,
                                    UINT32* height = nullptr) {
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    std::vector<UINT32> out;
    if (s->Lock(nullptr, &d, DDLOCK_READONLY, 0) < 0) return out;
    for (UINT32 y = 0; y < d.dwHeight; ++y)
      for (UINT32 x = 0; x < d.dwWidth; ++x) {
        UINT32 t;
        std::memcpy(&t, static_cast<UINT8*>(d.lpSurface) + y * d.lPitch + 4 * x, 4);
        out.push_back(t);
      }
    s->Unlock(nullptr);
    if (width) *width = d.dwWidth;
    if (height) *height = d.dwHeight;
    return out;
  }
  static IDirectDrawSurface4* Level(IDirectDrawSurface4* s) {
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    IDirectDrawSurface4* next = nullptr;
    return s->GetAttachedSurface(&caps, &next) >= 0 ? next : nullptr;
  }

  // Each level below the top is the rounded 2 x 2 average of the one above,
  // byte by byte (the last row or column repeated where the level above
  // has only one); the count of levels, the top included.
  static INT32 ExpectLevelsAverage(IDirectDrawSurface4* top) {
    IDirectDrawSurface4* level = top;
    level->AddRef();
    UINT32 w = 0, h = 0;
    std::vector<UINT32> above = Texels(level, &w, &h);
    INT32 levels = 1;
    while (IDirectDrawSurface4* next = Level(level)) {
      level->Release();
      level = next;
      ++levels;
      UINT32 bw = 0, bh = 0;
      const std::vector<UINT32> below = Texels(level, &bw, &bh);
      for (UINT32 y = 0; y < bh; ++y)
        for (UINT32 x = 0; x < bw; ++x) {
          const UINT32 x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
          const UINT32 y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
          for (INT32 b = 0; b < 32; b += 8) {
            const UINT32 sum = (above[y0 * w + x0] >> b & 0xFF) + (above[y0 * w + x1] >> b & 0xFF) +
                               (above[y1 * w + x0] >> b & 0xFF) + (above[y1 * w + x1] >> b & 0xFF);
            EXPECT_EQ(below[y * bw + x] >> b & 0xFF, (sum + 2) / 4)
                << "level " << levels - 1 << " " << x << "," << y;
          }
        }
      above = below;
      w = bw;
      h = bh;
    }
    level->Release();
    return levels;
  }

  std::vector<rnTexMap*> maps_;
};

TEST_F(D3DTextures, SidesArePowersOfTwoUpTo2048) {
  struct Case {
    UINT32 n;
    INT32 log2, side;
  };
  const Case cases[] = {{0, 0, 1},        {1, 0, 1},         {2, 1, 2},        {3, 1, 4},
                        {100, 6, 128},    {300, 8, 512},     {1024, 10, 1024}, {1025, 10, 2048},
                        {3000, 10, 2048}, {0x7FFF, 10, 2048}};
  for (const Case& c : cases) {
    EXPECT_EQ(Dx::Log2Capped(c.n), c.log2) << c.n;
    EXPECT_EQ(Dx::TextureSide(static_cast<INT32>(c.n)), c.side) << c.n;
  }
}

// A 300 x 100 map gets a 512 x 128 texture with only its own texels
// written; a 3000-texel side is cut to 2048 and the overlap copied.
TEST_F(D3DTextures, TextureSizesAndTheTexelsWritten) {
  Dx* d = Device();
  rnTexMap* m =
      Map(300, 100, [](INT32 x, INT32 y) { return 0xAA000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8 | 7u; });
  platform::DirectDrawTraceStart();
  ASSERT_EQ(Dx::CreateTexture(d, m, FALSE), S_OK);
  const std::vector<DirectDrawCall> trace = platform::DirectDrawTraceTake();
  platform::DirectDrawTraceStop();
  ASSERT_TRUE(m->Flags() & txConverted);
  EXPECT_EQ(IndexOf(m), 2);
  const std::vector<DirectDrawCall> made = Named(trace, "IDirectDraw4::CreateSurface");
  ASSERT_EQ(made.size(), 1u);
  UINT32 w = 0, h = 0;
  const std::vector<UINT32> t = Texels(Dx::EntrySurface(d, 2), &w, &h);
  EXPECT_EQ(w, 512u);
  EXPECT_EQ(h, 128u);
  INT32 written = 0;
  for (UINT32 y = 0; y < h; ++y)
    for (UINT32 x = 0; x < w; ++x) {
      const UINT32 v = t[y * w + x];
      if (x < 300 && y < 100) {
        // An opaque map: the colour with alpha 0.
        EXPECT_EQ(v, (x & 0xFF) << 16 | (y & 0xFF) << 8 | 7u) << x << "," << y;
        ++written;
      } else {
        EXPECT_EQ(v, 0u) << x << "," << y;
      }
    }
  EXPECT_EQ(written, 300 * 100);

  rnTexMap* wide = Map(3000, 2, [](INT32 x, INT32) { return static_cast<UINT32>(x); });
  ASSERT_EQ(Dx::CreateTexture(d, wide, FALSE), S_OK);
  const std::vector<UINT32> cut = Texels(Dx::EntrySurface(d, IndexOf(wide)), &w, &h);
  EXPECT_EQ(w, 2048u);
  EXPECT_EQ(h, 2u);
  EXPECT_EQ(cut[2047], 2047u);
  EXPECT_EQ(cut[2048 + 5], 5u);
  // Made once: a second creation is refused.
  EXPECT_EQ(Dx::CreateTexture(d, wide, FALSE), static_cast<HRESULT>(0x80004005u));
  Finish(d);
}

// The surface a texture gets: texture capability, managed, the dynamic
// hint for dynamic maps, a mip chain under trilinear and anisotropic
// filtering; the light textures managed and dynamic with their colour key.
TEST_F(D3DTextures, SurfaceDescriptions) {
  Dx* d = Device();
  struct Case {
    UINT32 flags;
    BOOL dynamic;
    UINT32 caps, caps2, levels;
  };
  const Case cases[] = {
      {rlFlags_TEXFILTER_BILINEAR, FALSE, DDSCAPS_TEXTURE, DDSCAPS2_TEXTUREMANAGE, 1},
      {rlFlags_TEXFILTER_POINT, TRUE, DDSCAPS_TEXTURE, DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_HINTDYNAMIC, 1},
      {rlFlags_TEXFILTER_TRILINEAR, FALSE, DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX,
       DDSCAPS2_TEXTUREMANAGE, 4},
      {rlFlags_TEXFILTER_ANISOTROPIC, TRUE, DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX,
       DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_HINTDYNAMIC, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    d->renderFlags = c.flags;
    rnTexMap* m = Plain(8, 4);
    ASSERT_EQ(Dx::CreateTexture(d, m, c.dynamic), S_OK);
    EXPECT_EQ(d->textures[IndexOf(m)].mipChain, c.levels > 1 ? 1u : 0u);
    IDirectDrawSurface4* s = Dx::EntrySurface(d, IndexOf(m));
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_READONLY, 0), DD_OK);
    s->Unlock(nullptr);
    EXPECT_EQ(desc.ddsCaps.dwCaps & (DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX), c.caps);
    EXPECT_EQ(desc.ddsCaps.dwCaps2, c.caps2);
    EXPECT_EQ(desc.dwMipMapCount, c.levels);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRGBAlphaBitMask, 0xFF000000u);
  }
  rnTexMap* m = Plain(2, 2);
  ASSERT_EQ(Dx::CreateTexture(d, m, FALSE), S_OK);
  ASSERT_EQ(Dx::CreateLightTexture(d, m, FALSE), S_OK);
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  IDirectDrawSurface4* light = Dx::EntrySurface(d, 0);
  ASSERT_EQ(light->Lock(nullptr, &desc, DDLOCK_READONLY, 0), DD_OK);
  light->Unlock(nullptr);
  EXPECT_EQ(desc.ddsCaps.dwCaps & (DDSCAPS_TEXTURE | DDSCAPS_MIPMAP), DDSCAPS_TEXTURE);
  EXPECT_EQ(desc.ddsCaps.dwCaps2, DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_HINTDYNAMIC);
  EXPECT_EQ(desc.ddckCKSrcBlt.dwColorSpaceLowValue, 0x101010u);
  EXPECT_EQ(desc.ddckCKSrcBlt.dwColorSpaceHighValue, 0u);
  Finish(d);
}

// Flags without their plane go; the colour keys of opaque and alpha maps;
// a masked black texel becomes keyed white; grey maps and dynamic maps.
TEST_F(D3DTextures, ConversionCases) {
  Dx* d = Device();
  struct Case {
    const char* name;
    UINT8 flags;
    bool plane;
    BOOL mask;
    BOOL dynamic;
    UINT32 texel;  // the map's texel (0, 0)
    UINT8 planeByte;
    UINT8 flagsAfter;
    UINT32 want;
    DDCOLORKEY key;  // {1, 1}: none set
  };
  const Case cases[] = {
      {"alpha without plane is opaque",
       txHasAlphaComp | txHasBump,
       false,
       0,
       0,
       0x12345678,
       0,
       0,
       0x00345678,
       {0, 0}},
      {"alpha with plane",
       txHasAlphaComp,
       true,
       0,
       0,
       0x12345678,
       0x9A,
       txHasAlphaComp,
       0x9A345678,
       {0xFEFEFE, 0xFFFFFF}},
      {"tint flag alone is alpha",
       txHasAlphaTint,
       true,
       0,
       0,
       0x00010203,
       0x40,
       txHasAlphaTint,
       0x40010203,
       {0xFEFEFE, 0xFFFFFF}},
      {"masked black becomes keyed white",
       txHasAlphaComp,
       true,
       1,
       0,
       0xFF070707,
       0x80,
       txHasAlphaComp,
       0x00FFFFFF,
       {0xFEFEFE, 0xFFFFFF}},
      {"masked dark but not black",
       txHasAlphaComp,
       true,
       1,
       0,
       0x00080000,
       0x80,
       txHasAlphaComp,
       0x80080000,
       {0xFEFEFE, 0xFFFFFF}},
      {"mask without plane is opaque", txHasAlphaComp, false, 1, 0, 0x00000000, 0, 0, 0x00000000, {0, 0}},
      {"grey plane", txHasGreyScale, true, 0, 0, 0x00123456, 0x77, txHasGreyScale, 0x00777777, {0, 0}},
      {"dynamic gets no key", 0, false, 0, 1, 0x00ABCDEF, 0, 0, 0x00ABCDEF, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rnTexMap* m = Map(2, 2, [&](INT32 x, INT32 y) { return x == 0 && y == 0 ? c.texel : 0x00102030u; });
    if (c.plane)
      Plane(m, c.flags, [&](INT32 i) { return i == 0 ? c.planeByte : 0x10; });
    else
      m->SetFlags(c.flags);
    d->maskMode = c.mask;
    ASSERT_EQ(Dx::CreateTexture(d, m, c.dynamic), S_OK);
    EXPECT_EQ(m->Flags(), c.flagsAfter | txConverted);
    IDirectDrawSurface4* s = Dx::EntrySurface(d, IndexOf(m));
    EXPECT_EQ(Texels(s)[0], c.want);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_READONLY, 0), DD_OK);
    s->Unlock(nullptr);
    if (c.key.dwColorSpaceLowValue == 1) {
      EXPECT_FALSE(desc.dwFlags & DDSD_CKSRCBLT);
    } else {
      ASSERT_TRUE(desc.dwFlags & DDSD_CKSRCBLT);
      EXPECT_EQ(desc.ddckCKSrcBlt.dwColorSpaceLowValue, c.key.dwColorSpaceLowValue);
      EXPECT_EQ(desc.ddckCKSrcBlt.dwColorSpaceHighValue, c.key.dwColorSpaceHighValue);
    }
  }
  d->maskMode = 0;
  // A map of another depth gets no texture.
  rnTexMap* shallow = NewTexMap(pool_, 4, 4, 16);
  maps_.push_back(shallow);
  EXPECT_LT(Dx::CreateTexture(d, shallow, FALSE), 0);
  EXPECT_FALSE(shallow->Flags() & txConverted);
  Finish(d);
}

// The alpha table A and the tint table T at every level the reference
// lists, for dynamic maps (toward 128) and others (toward white): each
// channel of a 256 x 1 map of every byte value goes through T, the plane
// through A.
TEST_F(D3DTextures, AlphaAndTintTablesFollowTheirRules) {
  Dx* d = Device();
  rnTexMap* m = Map(256, 1, [](INT32 x, INT32) { return static_cast<UINT32>(x) * 0x00010101u; });
  Plane(m, txHasAlphaComp, [](INT32 i) { return i; });
  ASSERT_EQ(Dx::CreateTexture(d, m, FALSE), S_OK);
  IDirectDrawSurface4* s = Dx::EntrySurface(d, IndexOf(m));
  for (const table_reference::GlTableReference& r : table_reference::kGlTableReference) {
    for (BOOL dynamic : {FALSE, TRUE}) {
      SCOPED_TRACE(testing::Message() << "level " << r.level << " dynamic " << dynamic);
      DDSURFACEDESC2 desc{};
      desc.dwSize = sizeof desc;
      ASSERT_EQ(s->Lock(nullptr, &desc, 0, 0), DD_OK);
      EXPECT_TRUE(Dx::ConvertTexels(d, m, s, &desc, dynamic, r.level, r.level));
      s->Unlock(nullptr);
      const std::vector<UINT32> t = Texels(s);
      const UINT8* tint = dynamic ? r.tintSigned : r.tint;
      for (INT32 i = 0; i < 256; ++i) {
        const UINT32 want = static_cast<UINT32>(r.alpha[i]) << 24 | tint[i] * 0x00010101u;
        ASSERT_EQ(t[i], want) << i;
      }
    }
  }
  Finish(d);
}

// The conversion at unchanged levels, which copies rows four texels at a
// time: an opaque map and a map with alpha of 13 texels a row (so each row
// ends with a rest), and a mip chain wide enough for its levels to be
// averaged four texels at a time, every byte against the rules.
TEST_F(D3DTextures, WideRowsConvertAndAverageAsEachTexelDoes) {
  Dx* d = Device();
  auto texel = [](INT32 x, INT32 y) {
    return (static_cast<UINT32>(x * 97 + y * 61) * 2654435761u) ^ 0x5A5A5A5Au;
  };
  rnTexMap* opaque = Map(13, 3, texel);
  rnTexMap* alpha = Map(13, 3, texel);
  Plane(alpha, txHasAlphaComp, [](INT32 i) { return 7 * i + 3; });
  for (rnTexMap* m : {opaque, alpha}) {
    ASSERT_EQ(Dx::CreateTexture(d, m, FALSE), S_OK);
    UINT32 w = 0, h = 0;
    const std::vector<UINT32> t = Texels(Dx::EntrySurface(d, IndexOf(m)), &w, &h);
    ASSERT_EQ(w, 16u);
    for (INT32 y = 0; y < 3; ++y)
      for (INT32 x = 0; x < 13; ++x) {
        const UINT32 a = m == alpha ? static_cast<UINT8>(7 * (y * 13 + x) + 3) : 0u;
        EXPECT_EQ(t[y * w + x], (texel(x, y) & 0x00FFFFFFu) | a << 24) << x << "," << y;
      }
  }
  d->renderFlags = rlFlags_TEXFILTER_TRILINEAR;
  rnTexMap* wide = Map(32, 8, texel);
  Plane(wide, txHasAlphaComp, [](INT32 i) { return 255 - 5 * i; });
  ASSERT_EQ(Dx::CreateTexture(d, wide, FALSE), S_OK);
  const INT32 levels = ExpectLevelsAverage(Dx::EntrySurface(d, IndexOf(wide)));
  EXPECT_EQ(levels, 6);  // 32 x 8 down to 1 x 1
  Finish(d);
}

// Opaque maps whose sides fill their textures, which copy a pair of rows
// and average it into the second level at once (sixteen texels a row at a
// time, the rest apart), beside one that does not fill its texture: the
// top level keeps the colours with alpha 0 and every level averages the
// one above.
TEST_F(D3DTextures, OpaqueMapsMakeTheirSecondLevelWithTheTop) {
  Dx* d = Device();
  d->renderFlags = rlFlags_TEXFILTER_TRILINEAR;
  auto texel = [](INT32 x, INT32 y) {
    return (static_cast<UINT32>(x * 131 + y * 29) * 2246822519u) ^ 0xA5C3E1F7u;
  };
  struct Case {
    INT32 width, height, levels;
  };
  for (const Case& c :
       {Case{64, 8, 7}, Case{32, 2, 6}, Case{48, 6, 7}, Case{8, 4, 4}, Case{2, 2, 2}, Case{1, 4, 3}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    rnTexMap* m = Map(c.width, c.height, texel);
    ASSERT_EQ(Dx::CreateTexture(d, m, FALSE), S_OK);
    IDirectDrawSurface4* top = Dx::EntrySurface(d, IndexOf(m));
    UINT32 w = 0, h = 0;
    const std::vector<UINT32> t = Texels(top, &w, &h);
    for (INT32 y = 0; y < c.height; ++y)
      for (INT32 x = 0; x < c.width; ++x) ASSERT_EQ(t[y * w + x], texel(x, y) & 0x00FFFFFFu) << x << "," << y;
    EXPECT_EQ(ExpectLevelsAverage(top), c.levels);
  }
  Finish(d);
}

// Binding: the filter table on stage 0 whatever the stage; the levels from
// the line colour's alpha convert the texels again only when they change;
// trilinear filtering makes each texture once more, with a mip chain of
// rounded 2 x 2 averages, and not again.
TEST_F(D3DTextures, BindFiltersLevelsAndTheMipChain) {
  Dx* d = Device();
  IDirect3DDevice3* device = d->screen->device;
  rnTexMap* m =
      Map(4, 4, [](INT32 x, INT32 y) { return static_cast<UINT32>((x * 50 + y * 13) * 0x01010101u); });
  Plane(m, txHasAlphaComp, [](INT32 i) { return 200 + i; });
  struct Filter {
    UINT32 flag;
    UINT32 mip, min, mag, rsMag, rsMin;
  };
  const Filter filters[] = {
      {rlFlags_TEXFILTER_POINT, D3DTFP_NONE, D3DTFN_POINT, D3DTFG_POINT, 1, 1},
      {rlFlags_TEXFILTER_BILINEAR, D3DTFP_NONE, D3DTFN_LINEAR, D3DTFG_LINEAR, 2, 2},
      {rlFlags_TEXFILTER_TRILINEAR, D3DTFP_LINEAR, D3DTFN_LINEAR, D3DTFG_LINEAR, 2, 6},
      {rlFlags_TEXFILTER_ANISOTROPIC, D3DTFP_LINEAR, D3DTFN_ANISOTROPIC, D3DTFG_ANISOTROPIC, 2, 6},
  };
  INT32 makings = 0;
  for (const Filter& f : filters) {
    SCOPED_TRACE(f.flag);
    d->renderFlags = f.flag;
    platform::DirectDrawTraceStart();
    ASSERT_EQ(Dx::BindTexture(d, m, FALSE, TRUE, FALSE, 1), D3D_OK);
    ASSERT_EQ(Dx::BindTexture(d, m, FALSE, TRUE, FALSE, 1), D3D_OK);
    const std::vector<DirectDrawCall> trace = platform::DirectDrawTraceTake();
    platform::DirectDrawTraceStop();
    makings += static_cast<INT32>(Named(trace, "IDirectDraw4::CreateSurface").size());
    EXPECT_EQ(platform::Direct3DStageState(device, 0, D3DTSS_MIPFILTER), f.mip);
    EXPECT_EQ(platform::Direct3DStageState(device, 0, D3DTSS_MINFILTER), f.min);
    EXPECT_EQ(platform::Direct3DStageState(device, 0, D3DTSS_MAGFILTER), f.mag);
    EXPECT_EQ(platform::Direct3DRenderState(device, D3DRENDERSTATE_TEXTUREMAG), f.rsMag);
    EXPECT_EQ(platform::Direct3DRenderState(device, D3DRENDERSTATE_TEXTUREMIN), f.rsMin);
    EXPECT_EQ(platform::Direct3DStageTexture(device, 1), Dx::EntryTexture(d, IndexOf(m)));
  }
  // The first bind made it, trilinear once more; anisotropic kept it.
  EXPECT_EQ(makings, 2);
  EXPECT_EQ(platform::Direct3DStageState(device, 0, D3DTSS_MAXANISOTROPY), 4u);
  const INT32 index = IndexOf(m);
  EXPECT_EQ(d->textures[index].mipChain, 1u);
  EXPECT_EQ(d->textures[index].alphaLevel, 255);
  EXPECT_EQ(d->textures[index].tintLevel, 255);

  // A transparency converts again, once; the alpha byte follows the table.
  d->lineColor.alpha = 128;
  platform::DirectDrawTraceStart();
  ASSERT_EQ(Dx::BindTexture(d, m, FALSE, TRUE, TRUE, 0), D3D_OK);
  ASSERT_EQ(Dx::BindTexture(d, m, FALSE, TRUE, TRUE, 0), D3D_OK);
  std::vector<DirectDrawCall> trace = platform::DirectDrawTraceTake();
  platform::DirectDrawTraceStop();
  EXPECT_EQ(Named(trace, "IDirectDrawSurface4::Lock").size(), 1u + 2u);  // top level and two mip levels
  EXPECT_EQ(d->textures[index].alphaLevel, 128);
  EXPECT_EQ(d->textures[index].tintLevel, 128);
  IDirectDrawSurface4* top = Dx::EntrySurface(d, index);
  const std::vector<UINT32> t = Texels(top);
  EXPECT_EQ(t[0] >> 24, 200u * 128u / 255u);
  // The mip levels: each byte the rounded average of the 2 x 2 above.
  IDirectDrawSurface4* l1 = Level(top);
  ASSERT_NE(l1, nullptr);
  UINT32 w1 = 0, h1 = 0;
  const std::vector<UINT32> t1 = Texels(l1, &w1, &h1);
  ASSERT_EQ(w1, 2u);
  for (UINT32 y = 0; y < 2; ++y)
    for (UINT32 x = 0; x < 2; ++x)
      for (INT32 b = 0; b < 32; b += 8) {
        const UINT32 sum = (t[(2 * y) * 4 + 2 * x] >> b & 0xFF) + (t[(2 * y) * 4 + 2 * x + 1] >> b & 0xFF) +
                           (t[(2 * y + 1) * 4 + 2 * x] >> b & 0xFF) +
                           (t[(2 * y + 1) * 4 + 2 * x + 1] >> b & 0xFF);
        EXPECT_EQ(t1[y * 2 + x] >> b & 0xFF, (sum + 2) / 4) << x << "," << y << " byte " << b / 8;
      }
  IDirectDrawSurface4* l2 = Level(l1);
  ASSERT_NE(l2, nullptr);
  const std::vector<UINT32> t2 = Texels(l2);
  ASSERT_EQ(t2.size(), 1u);
  for (INT32 b = 0; b < 32; b += 8) {
    const UINT32 sum = (t1[0] >> b & 0xFF) + (t1[1] >> b & 0xFF) + (t1[2] >> b & 0xFF) + (t1[3] >> b & 0xFF);
    EXPECT_EQ(t2[0] >> b & 0xFF, (sum + 2) / 4);
  }
  l2->Release();
  l1->Release();
  // txUpdate converts on every bind and stays set.
  m->SetFlags(m->Flags() | txUpdate);
  platform::DirectDrawTraceStart();
  ASSERT_EQ(Dx::BindTexture(d, m, FALSE, TRUE, TRUE, 0), D3D_OK);
  ASSERT_EQ(Dx::BindTexture(d, m, FALSE, TRUE, TRUE, 0), D3D_OK);
  trace = platform::DirectDrawTraceTake();
  platform::DirectDrawTraceStop();
  EXPECT_EQ(Named(trace, "IDirectDrawSurface4::Lock").size(), 2u * 3u);
  EXPECT_TRUE(m->Flags() & txUpdate);
  Finish(d);
}

// The freed entry is the first one the next texture takes; a map bound
// again after another map took its entry gets a texture of its own, and
// its UnBindMap leaves the other map's alone. The table grows by 32.
TEST_F(D3DTextures, EntriesAreReusedAndTheTableGrows) {
  Dx* d = Device();
  d->renderFlags = rlFlags_TEXFILTER_BILINEAR;
  rnTexMap* a = Plain(4, 4);
  rnTexMap* b = Plain(4, 4);
  rnTexMap* c = Plain(8, 8);
  ASSERT_EQ(Dx::BindTexture(d, a, FALSE, FALSE, FALSE, 0), D3D_OK);
  ASSERT_EQ(Dx::BindTexture(d, b, FALSE, FALSE, FALSE, 0), D3D_OK);
  EXPECT_EQ(IndexOf(a), 2);
  EXPECT_EQ(IndexOf(b), 3);
  d->Ops()->UnBindMap(d, a);
  EXPECT_EQ(Dx::EntrySurface(d, 2), nullptr);
  EXPECT_TRUE(a->Flags() & txConverted);  // UnBindMap only frees the entry
  ASSERT_EQ(Dx::BindTexture(d, c, FALSE, FALSE, FALSE, 0), D3D_OK);
  EXPECT_EQ(IndexOf(c), 2);
  IDirect3DTexture2* cTexture = Dx::EntryTexture(d, 2);

  // a still names entry 2, which is c's now.
  d->Ops()->UnBindMap(d, a);
  EXPECT_EQ(Dx::EntryTexture(d, 2), cTexture);
  ASSERT_EQ(Dx::BindTexture(d, a, FALSE, FALSE, FALSE, 0), D3D_OK);
  EXPECT_EQ(IndexOf(a), 4);
  EXPECT_EQ(platform::Direct3DStageTexture(d->screen->device, 0), Dx::EntryTexture(d, 4));
  EXPECT_EQ(Dx::EntryTexture(d, 2), cTexture);
  EXPECT_EQ(d->textures[2].map.get(), c);

  // An unbound map whose entry stayed free: this bind fails, the next makes
  // it again.
  d->Ops()->UnBindMap(d, b);
  EXPECT_LT(Dx::BindTexture(d, b, FALSE, FALSE, FALSE, 0), 0);
  EXPECT_FALSE(b->Flags() & txConverted);
  ASSERT_EQ(Dx::BindTexture(d, b, FALSE, FALSE, FALSE, 0), D3D_OK);
  EXPECT_EQ(IndexOf(b), 3);

  // Growth: every entry in use takes a block of 32 more.
  std::vector<rnTexMap*> more;
  while (static_cast<INT32>(more.size()) < kDxTextureCapacity - 5 + 1) {
    rnTexMap* m = Plain(1, 1);
    ASSERT_EQ(Dx::CreateTexture(d, m, FALSE), S_OK);
    more.push_back(m);
  }
  EXPECT_EQ(d->textureCapacity, kDxTextureCapacity + 32);
  EXPECT_EQ(IndexOf(more.back()), kDxTextureCapacity);
  EXPECT_EQ(Dx::EntryTexture(d, 2), cTexture);
  EXPECT_EQ(d->textures[0].inUse, 1);
  EXPECT_EQ(d->textures[1].inUse, 1);
  // Out of the table: nothing.
  EXPECT_EQ(Dx::EntryTexture(d, d->textureCapacity), nullptr);
  EXPECT_EQ(Dx::EntrySurface(d, -1), nullptr);
  Finish(d);
}

// UnLoadMaps releases the maps of one pool (every map for none); a live map
// whose txRef names another entry, or that is not converted, keeps them.
TEST_F(D3DTextures, UnLoadMapsByPoolTouchesOnlyTheEntrysOwnMap) {
  Dx* d = Device();
  Pool* other = mm_->vtbl->NewPool(mm_);
  ASSERT_NE(other, nullptr);
  rnTexMap* mine = Plain(4, 4);
  rnTexMap* theirs = NewTexMap(other, 4, 4, 32);
  ASSERT_EQ(Dx::CreateTexture(d, mine, FALSE), S_OK);
  ASSERT_EQ(Dx::CreateTexture(d, theirs, FALSE), S_OK);
  d->Ops()->UnLoadMaps(d, other);
  EXPECT_TRUE(mine->Flags() & txConverted);
  EXPECT_FALSE(theirs->Flags() & txConverted);
  EXPECT_EQ(theirs->txRef.word(), 0u);
  EXPECT_EQ(Dx::EntrySurface(d, 3), nullptr);
  EXPECT_NE(Dx::EntrySurface(d, 2), nullptr);
  theirs->vtbl->Release(theirs);

  // A block in a freed map's place: the entry goes, the map that now lives
  // there keeps its own reference.
  rnTexMap* stranger = Plain(4, 4);
  stranger->SetFlags(txConverted);
  stranger->txRef = ptr32<void>::FromWord(7);
  d->textures[2].map = stranger;
  d->Ops()->UnLoadMaps(d, nullptr);
  EXPECT_EQ(Dx::EntrySurface(d, 2), nullptr);
  EXPECT_EQ(stranger->txRef.word(), 7u);
  EXPECT_TRUE(stranger->Flags() & txConverted);
  EXPECT_TRUE(mine->Flags() & txConverted);  // its entry held another map
  mine->SetFlags(0);
  stranger->SetFlags(0);
  other->vtbl->Release(other);
  Finish(d);
}

// Light textures: sides from the view's bottom (width) and right (height)
// bounds, powers of two of at most 256, the buffer with the first; the
// second map's alpha chooses entry 1; release frees the buffer.
TEST_F(D3DTextures, LightTexturesTakeTheViewsSwappedSides) {
  struct Case {
    INT32 width, height;
    UINT32 lightWidth, lightHeight;
  };
  const Case cases[] = {{24, 12, 16, 32}, {640, 480, 256, 256}, {100, 300, 256, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    Dx* d = Device(c.width, c.height);
    rnTexMap* m = Plain(4, 4);
    EXPECT_LT(Dx::CreateLightTexture(d, m, FALSE), 0);  // not converted
    ASSERT_EQ(Dx::CreateTexture(d, m, FALSE), S_OK);
    ASSERT_EQ(Dx::CreateLightTexture(d, m, FALSE), S_OK);
    EXPECT_LT(Dx::CreateLightTexture(d, m, FALSE), 0);  // made already
    ASSERT_EQ(Dx::CreateLightTexture(d, m, TRUE), S_OK);
    ASSERT_NE(d->lightBuffer.get(), nullptr);
    EXPECT_EQ(BlockHeader(d->lightBuffer.get())->size, c.lightWidth * c.lightHeight * 2);
    for (INT32 e = 0; e < 2; ++e) {
      UINT32 w = 0, h = 0;
      Texels(Dx::EntrySurface(d, e), &w, &h);
      EXPECT_EQ(w, c.lightWidth);
      EXPECT_EQ(h, c.lightHeight);
    }
    d->renderFlags = rlFlags_TEXFILTER_POINT;
    ASSERT_EQ(Dx::BindLightTexture(d, TRUE, 1), D3D_OK);
    EXPECT_EQ(platform::Direct3DStageTexture(d->screen->device, 1), Dx::EntryTexture(d, 1));
    EXPECT_EQ(platform::Direct3DStageState(d->screen->device, 0, D3DTSS_MINFILTER), D3DTFN_POINT);
    Finish(d);
    TearDown();
    SetUp();
  }
}

// A lit sphere map: the ramp's colours of its shade values, and each mip
// level the channel average of the top-level block it covers.
TEST_F(D3DTextures, UploadLitMapAveragesItsLevels) {
  Dx* d = Device();
  d->renderFlags = rlFlags_TEXFILTER_TRILINEAR;
  rnTexMap* m = Map(4, 4, [](INT32 x, INT32 y) { return static_cast<UINT32>(x + 4 * y); });
  ASSERT_EQ(Dx::CreateTexture(d, m, TRUE), S_OK);
  mdMaterialAttrs attrs{};
  for (INT32 i = 0; i < 256; ++i)
    attrs.ramp[i] =
        ctIndexColor{static_cast<UINT8>(i * 10), static_cast<UINT8>(255 - i), static_cast<UINT8>(i * 3), 0};
  ASSERT_EQ(Dx::UploadLitMap(d, m, &attrs), S_OK);
  IDirectDrawSurface4* top = Dx::EntrySurface(d, IndexOf(m));
  const std::vector<UINT32> t = Texels(top);
  auto colour = [&](INT32 i) {
    return static_cast<UINT32>(attrs.ramp[i].red) << 16 | static_cast<UINT32>(attrs.ramp[i].green) << 8 |
           attrs.ramp[i].blue;
  };
  for (INT32 i = 0; i < 16; ++i) EXPECT_EQ(t[i], colour(i)) << i;
  IDirectDrawSurface4* l1 = Level(top);
  ASSERT_NE(l1, nullptr);
  const std::vector<UINT32> t1 = Texels(l1);
  IDirectDrawSurface4* l2 = Level(l1);
  ASSERT_NE(l2, nullptr);
  const std::vector<UINT32> t2 = Texels(l2);
  auto average = [&](INT32 x0, INT32 y0, INT32 n, INT32 shift) {
    UINT32 out = 0;
    for (INT32 b = 0; b < 24; b += 8) {
      UINT32 sum = 0;
      for (INT32 y = y0; y < y0 + n; ++y)
        for (INT32 x = x0; x < x0 + n; ++x) sum += colour(x + 4 * y) >> b & 0xFF;
      out |= (sum >> shift) << b;
    }
    return out;
  };
  for (INT32 y = 0; y < 2; ++y)
    for (INT32 x = 0; x < 2; ++x) EXPECT_EQ(t1[y * 2 + x], average(2 * x, 2 * y, 2, 2)) << x << "," << y;
  EXPECT_EQ(t2[0], average(0, 0, 4, 4));
  l2->Release();
  l1->Release();
  // A map without its own texture: nothing.
  EXPECT_LT(Dx::UploadLitMap(d, Plain(2, 2), &attrs), 0);
  Finish(d);
}

// A light map shaded before its first bind: LightUpdateMap makes its
// texture of the ramp's colours (no lights and ka 0.5 give index 127
// everywhere), and the bind that follows keeps them, in the first frame as
// in the later ones and after the texture went.
TEST_F(D3DTextures, LightUpdateMapGivesTheFirstBindTheRampColours) {
  Dx* d = Device();
  d->renderFlags = rlFlags_TEXFILTER_BILINEAR;
  rnTexMap* m = Plain(8, 8);
  mdMaterialAttrs attrs = kDefaultMaterialAttrs;
  attrs.ka = 0.5f;
  for (INT32 i = 0; i < 256; ++i)
    attrs.ramp[i] = ctIndexColor{static_cast<UINT8>(i), static_cast<UINT8>(255 - i), 7, 0};
  const REAL pos[3] = {0, 0, 0};
  for (const char* when : {"first frame", "second frame", "after UnBindMap"}) {
    if (std::strcmp(when, "after UnBindMap") == 0) d->Ops()->UnBindMap(d, m);
    d->Ops()->LightUpdateMap(d, m, &attrs, pos);
    ASSERT_GE(Dx::BindTexture(d, m, TRUE, FALSE, FALSE, 0), 0) << when;
    for (UINT32 t : Texels(Dx::EntrySurface(d, IndexOf(m)))) ASSERT_EQ(t & 0xFFFFFFu, 0x7F8007u) << when;
  }
  Finish(d);
}

// BindMap converts a bump map's heights once; the bump scale rebuilds the
// offset table only when it changes.
TEST_F(D3DTextures, BumpMapsAndTheBumpScale) {
  Dx* d = Device();
  rnTexMap* m = Plain(4, 4);
  Plane(m, txHasBump, [](INT32 i) { return i * 16; });
  d->Ops()->BindMap(d, m);
  EXPECT_TRUE(m->Flags() & txBumpConverted);
  const std::vector<UINT8> once(m->txAlphaRef.get(), m->txAlphaRef.get() + 16);
  d->Ops()->BindMap(d, m);
  EXPECT_EQ(std::vector<UINT8>(m->txAlphaRef.get(), m->txAlphaRef.get() + 16), once);

  EXPECT_EQ(d->bumpScale, 1.0f);
  EXPECT_EQ(d->bumpOffsets[0][0][0], -4096);  // k = -8 at angle 0
  d->Ops()->SetBumpScale(d, 0.5f);
  EXPECT_EQ(d->bumpOffsets[0][0][0], -2048);
  EXPECT_EQ(d->bumpOffsets[0][0][1], -2048);
  d->bumpOffsets[0][0][0] = 1;
  d->Ops()->SetBumpScale(d, 0.5f);  // unchanged: no rebuild
  EXPECT_EQ(d->bumpOffsets[0][0][0], 1);
  Finish(d);
}

// A map that keeps its alpha or bump heights in its texels' high bytes and
// has no plane takes the plane from them at its bind, before its texture
// is made: its flags stay and the texture carries the alpha. A map without
// those flags, or one that has its texture, takes none.
TEST_F(D3DTextures, BindTakesThePlaneFromTheHighBytes) {
  Dx* d = Device();
  const auto highBytes = [](INT32 x, INT32 y) {
    return (static_cast<UINT32>(0x20 + x + 2 * y) << 24) | 0x00405060u;
  };

  rnTexMap* alpha = Map(2, 2, highBytes);
  alpha->SetFlags(txHasAlphaComp);
  d->Ops()->BindMap(d, alpha);
  const UINT8* plane = alpha->txAlphaRef.get();
  EXPECT_EQ(plane ? std::vector<UINT8>(plane, plane + 4) : std::vector<UINT8>{},
            (std::vector<UINT8>{0x20, 0x21, 0x22, 0x23}));
  EXPECT_EQ(alpha->Flags(), txHasAlphaComp);  // no texture yet
  EXPECT_EQ(Dx::CreateTexture(d, alpha, FALSE), S_OK);
  EXPECT_EQ(alpha->Flags(), txHasAlphaComp | txConverted);
  EXPECT_EQ(Texels(Dx::EntrySurface(d, IndexOf(alpha)))[1], 0x21405060u);

  rnTexMap* bump = Map(4, 4, [](INT32 x, INT32 y) { return static_cast<UINT32>(16 * (x + 4 * y)) << 24; });
  bump->SetFlags(txHasBump);
  d->Ops()->BindMap(d, bump);
  EXPECT_EQ(bump->Flags(), txHasBump | txBumpConverted);
  EXPECT_NE(bump->txAlphaRef.get(), nullptr);

  rnTexMap* plain = Map(2, 2, highBytes);
  d->Ops()->BindMap(d, plain);
  EXPECT_EQ(plain->txAlphaRef.get(), nullptr);
  EXPECT_EQ(plain->Flags(), 0);

  // Made without a bind, a map's texture is opaque; a later bind leaves it.
  rnTexMap* made = Map(2, 2, highBytes);
  made->SetFlags(txHasAlphaComp);
  EXPECT_EQ(Dx::CreateTexture(d, made, FALSE), S_OK);
  d->Ops()->BindMap(d, made);
  EXPECT_EQ(made->txAlphaRef.get(), nullptr);
  EXPECT_EQ(made->Flags(), txConverted);
  Finish(d);
}

// Without a screen a creation answers 0 and a bind nothing.
TEST_F(D3DTextures, NoScreenNoTextures) {
  Dx* d = MakeDevice(32, 32);
  rnTexMap* m = Plain(2, 2);
  EXPECT_EQ(Dx::CreateTexture(d, m, FALSE), 0);
  EXPECT_EQ(Dx::BindTexture(d, m, FALSE, FALSE, FALSE, 0), 0);
  EXPECT_LT(Dx::BindLightTexture(d, FALSE, 0), 0);
  EXPECT_FALSE(m->Flags() & txConverted);
  for (rnTexMap* map : maps_) map->vtbl->Release(map);
  maps_.clear();
  EXPECT_EQ(d->vtbl->Release(d), 0u);
}

}  // namespace

// The OpenGL device's textures: the alpha and tint tables and the RGBA
// conversion against GlTextureTablesReference.inc (written by
// gl_texture_tables_reference.py from their rules), and, on a device set up
// on a window (Mesa through the platform's WGL), the slots: prepare, upload and bind with the filters
// (sizes and levels read back from OpenGL), the mask mode's keyed texels
// (read back with glGetTexImage), release by pool, the slot taken before a
// map counts as converted, the bump conversion, the bump offsets and the
// light maps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "components/openglrender/GlTexels.h"
#include "components/openglrender/OpenGLRenderDevice.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/render/mdMaterialAttrs.h"
#include "core/texture/rnLightList.h"
#include "core/texture/rnTexMap.h"
#include "platform/win/Gl.h"
#include "platform/win/User.h"
#include "platform/win/Wgl.h"
#include "tests/components/GlTestDevice.h"

namespace {

#include "GlTextureTablesReference.inc"

using D = OpenGLRenderDevice;

TEST(GlTexels, TablesMatchTheReference) {
  for (const GlTableReference& r : kGlTableReference) {
    UINT8 alpha[256], tint[256], tintSigned[256];
    GlAlphaTable(alpha, r.level);
    GlTintTable(tint, r.level, FALSE);
    GlTintTable(tintSigned, r.level, TRUE);
    for (INT32 i = 0; i < 256; ++i) {
      EXPECT_EQ(alpha[i], r.alpha[i]) << "level " << r.level << " entry " << i;
      EXPECT_EQ(tint[i], r.tint[i]) << "level " << r.level << " entry " << i;
      EXPECT_EQ(tintSigned[i], r.tintSigned[i]) << "level " << r.level << " entry " << i;
    }
  }
}

TEST(GlTexels, ConversionMatchesTheReference) {
  for (const GlConvertReference& c : kGlConvertReference) {
    const GlTexelSource source{kGlFixtureTexels,
                               kGlFixtureWidth,
                               kGlFixtureHeight,
                               kGlFixtureWidth * 4,
                               c.plane ? kGlFixturePlane : nullptr,
                               c.flags};
    UINT8 alpha[256], tint[256];
    GlAlphaTable(alpha, c.alphaLevel);
    GlTintTable(tint, c.tintLevel, c.isSigned);
    std::vector<UINT8> rgba(sizeof c.rgba);
    GlConvertTexels(source, c.isSigned, c.maskMode, alpha, tint, rgba.data());
    for (size_t i = 0; i < rgba.size(); ++i)
      EXPECT_EQ(rgba[i], c.rgba[i]) << c.name << ": texel " << i / 4 << " byte " << i % 4;
  }
}

// The neighbour search of the mask mode reads nothing outside the image: a
// keyed texel in the last column and one in the last row of a one-column
// image look only at what is there.
TEST(GlTexels, MaskNeighboursStayInsideTheImage) {
  // One column, four rows: the two lower texels are keyed.
  UINT8 column[16] = {1, 2, 3, 255, 4, 5, 6, 255, 0, 0, 0, 0, 0, 0, 0, 0};
  GlFillMaskedTexels(column, 1, 4);
  const UINT8 expected[16] = {1, 2, 3, 255, 4, 5, 6, 255, 4, 5, 6, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(column, expected, sizeof column), 0);
}

// ---- The slots, on a rendering context -------------------------------------

// A device of the test program's own copy of the OpenGL device's code, set
// up by InitRender on a window of its own.
class OpenGLMaps : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!platform::WglAvailable(&why)) GTEST_SKIP() << "no OpenGL here: " << why;
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    spClassTable* classes = host_->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    mm_ = host_->GetMmSys();
    pool_ = host_->pool;
    other_ = mm_->vtbl->NewPool(mm_);
    hwnd_ = gltest::NewWindow(32, 32);
    ASSERT_NE(hwnd_, 0u);
    UINT32 initResult = ~0u;
    d_ = gltest::NewDevice(pool_, hwnd_, 32, 32, &initResult);
    ASSERT_EQ(initResult, 0u);
    d_->lineColor = ctColor{255, 255, 255, 255};
  }
  void TearDown() override {
    if (!host_) return;
    platform::GlRecordStop();
    for (rnTexMap* m : maps_) m->vtbl->Release(m);
    if (d_) d_->vtbl->Release(d_);
    if (hwnd_) DestroyWindow(hwnd_);
    other_->vtbl->Release(other_);
    host_->vtbl->Release(host_);
  }

  // A 32-bit map of the pool whose texel (x, y) is texel(x, y).
  template <class F>
  rnTexMap* Map(Pool* pool, INT32 width, INT32 height, F&& texel) {
    rnTexMap* m = NewTexMap(pool, width, height, 32);
    for (INT32 y = 0; y < height; ++y)
      for (INT32 x = 0; x < width; ++x) {
        const UINT32 v = texel(x, y);
        std::memcpy(m->Data() + y * m->txRowBytes + 4 * x, &v, 4);
      }
    maps_.push_back(m);
    return m;
  }
  rnTexMap* Gradient(Pool* pool, INT32 width, INT32 height) {
    return Map(pool, width, height, [](INT32 x, INT32 y) { return 0x40000000u | x << 16 | y << 8 | 0x80u; });
  }
  INT32 SlotOf(rnTexMap* m) const { return static_cast<INT32>(m->txRef.word()); }
  GLuint NameOf(rnTexMap* m) const { return d_->TextureName(SlotOf(m)); }

  // The bound texture's size at a level (0 x 0 where it has none).
  std::pair<GLint, GLint> LevelSize(rnTexMap* m, GLint level) {
    glBindTexture(GL_TEXTURE_2D, NameOf(m));
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    return {w, h};
  }
  std::vector<UINT8> ReadBack(rnTexMap* m, INT32 width, INT32 height) {
    std::vector<UINT8> out(static_cast<size_t>(width) * height * 4);
    glBindTexture(GL_TEXTURE_2D, NameOf(m));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
  }
  void Filter(INT32 flag) {
    for (INT32 f : {rlFlags_TEXFILTER_POINT, rlFlags_TEXFILTER_BILINEAR, rlFlags_TEXFILTER_TRILINEAR,
                    rlFlags_TEXFILTER_ANISOTROPIC})
      d_->Ops()->SetRenderFlag(d_, f, f == flag);
  }

  spInstance* host_ = nullptr;
  HWND hwnd_ = 0;
  mmSys* mm_ = nullptr;
  Pool* pool_ = nullptr;
  Pool* other_ = nullptr;
  D* d_ = nullptr;
  std::vector<rnTexMap*> maps_;
};

TEST_F(OpenGLMaps, BilinearLoadsOneScaledLevelAndTrilinearRebuildsWithMipmaps) {
  rnTexMap* m = Gradient(pool_, 100, 60);
  Filter(rlFlags_TEXFILTER_BILINEAR);
  ASSERT_TRUE(D::BindTexture(d_, m, FALSE, FALSE, FALSE));
  const INT32 slot = SlotOf(m);
  EXPECT_GE(slot, kGlFirstMapSlot);
  EXPECT_TRUE(m->Flags() & txConverted);
  EXPECT_EQ(d_->slots[slot].map.get(), m);
  EXPECT_EQ(d_->slots[slot].mipmapped, 0);
  EXPECT_EQ(LevelSize(m, 0), std::make_pair(128, 64));
  EXPECT_EQ(LevelSize(m, 1), std::make_pair(0, 0));
  GLint minFilter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  EXPECT_EQ(minFilter, static_cast<GLint>(GL_LINEAR));

  Filter(rlFlags_TEXFILTER_TRILINEAR);
  ASSERT_TRUE(D::BindTexture(d_, m, FALSE, FALSE, FALSE));
  EXPECT_EQ(d_->slots[SlotOf(m)].mipmapped, 1);
  EXPECT_EQ(LevelSize(m, 0), std::make_pair(128, 64));
  EXPECT_EQ(LevelSize(m, 1), std::make_pair(64, 32));
  EXPECT_EQ(LevelSize(m, 7), std::make_pair(1, 1));
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  EXPECT_EQ(minFilter, static_cast<GLint>(GL_LINEAR_MIPMAP_LINEAR));
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(OpenGLMaps, FiltersAndAnisotropy) {
  rnTexMap* m = Gradient(pool_, 16, 16);
  struct Case {
    INT32 flag;
    BOOL mask, anisotropic;
    GLint min, mag;
    bool anisotropySet;
  };
  const Case cases[] = {
      {rlFlags_TEXFILTER_POINT, FALSE, TRUE, GL_NEAREST, GL_NEAREST, false},
      {rlFlags_TEXFILTER_BILINEAR, FALSE, TRUE, GL_LINEAR, GL_LINEAR, false},
      {rlFlags_TEXFILTER_TRILINEAR, FALSE, TRUE, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, false},
      {rlFlags_TEXFILTER_TRILINEAR, TRUE, TRUE, GL_LINEAR, GL_LINEAR, false},
      {rlFlags_TEXFILTER_ANISOTROPIC, FALSE, TRUE, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, true},
      {rlFlags_TEXFILTER_ANISOTROPIC, FALSE, FALSE, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, false},
  };
  for (const Case& c : cases) {
    Filter(c.flag);
    d_->maskMode = c.mask;
    d_->anisotropic = c.anisotropic;
    platform::GlRecordStart();
    ASSERT_TRUE(D::BindTexture(d_, m, FALSE, FALSE, FALSE));
    bool anisotropySet = false;
    for (const platform::GlCall& call : platform::GlRecordTake())
      if (call.name == "glTexParameterf" && call.args[1] == GL_TEXTURE_MAX_ANISOTROPY_EXT) {
        anisotropySet = true;
        EXPECT_EQ(call.args[2], 2.0);
      }
    platform::GlRecordStop();
    EXPECT_EQ(anisotropySet, c.anisotropySet) << c.flag;
    GLint min = 0, mag = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    EXPECT_EQ(min, c.min) << c.flag << " mask " << c.mask;
    EXPECT_EQ(mag, c.mag) << c.flag;
  }
}

// In mask mode a pure black texel of a map without alpha is transparent and
// takes the colour of its neighbour above.
TEST_F(OpenGLMaps, MaskModeKeysBlackTexels) {
  rnTexMap* m = Map(pool_, 4, 4, [](INT32 x, INT32 y) {
    if (x == 1 && y == 2) return 0x00000000u;
    return 0x00102030u + static_cast<UINT32>(x * 0x10 + y * 0x400);
  });
  Filter(rlFlags_TEXFILTER_POINT);
  d_->maskMode = TRUE;
  ASSERT_TRUE(D::BindTexture(d_, m, FALSE, FALSE, FALSE));
  const std::vector<UINT8> texels = ReadBack(m, 4, 4);
  const UINT8* keyed = &texels[(2 * 4 + 1) * 4];
  const UINT8* above = &texels[(1 * 4 + 1) * 4];
  EXPECT_EQ(keyed[3], 0);
  EXPECT_EQ(keyed[0], above[0]);
  EXPECT_EQ(keyed[1], above[1]);
  EXPECT_EQ(keyed[2], above[2]);
  // Texel (1, 1) is 0x00102030 + 0x10 + 0x400: red 0x10, green 0x24, blue 0x40.
  EXPECT_EQ(above[0], 0x10);
  EXPECT_EQ(above[1], 0x24);
  EXPECT_EQ(above[2], 0x40);
  EXPECT_EQ(above[3], 255);
}

// The levels the texture was converted with follow the line colour's alpha
// when asked for; a change uploads again; the texels read back are the
// conversion's.
TEST_F(OpenGLMaps, AlphaAndTintLevelsUploadAgain) {
  rnTexMap* m =
      Map(pool_, 4, 4, [](INT32 x, INT32 y) { return 0x00000000u | (x * 60) << 16 | (y * 70) << 8 | 0x90u; });
  // An alpha plane: an alpha map.
  UINT8* plane = static_cast<UINT8*>(pool_->vtbl->Alloc(pool_, 16, kTexAlphaPlaneTag));
  for (INT32 i = 0; i < 16; ++i) plane[i] = static_cast<UINT8>(i * 17);
  m->txAlphaRef = plane;
  m->SetFlags(txHasAlphaComp);
  Filter(rlFlags_TEXFILTER_POINT);
  ASSERT_TRUE(D::BindTexture(d_, m, FALSE, TRUE, TRUE));
  const INT32 slot = SlotOf(m);
  EXPECT_EQ(d_->slots[slot].alphaLevel, 255);
  // The material's transparency comes as the line colour's alpha, which a
  // device just set up keeps.
  const ctColor material{255, 255, 255, 100};
  d_->Ops()->SetLineColor(d_, &material, nullptr);
  for (BOOL isSigned : {FALSE, TRUE}) {
    ASSERT_TRUE(D::BindTexture(d_, m, isSigned, TRUE, isSigned));
    EXPECT_EQ(d_->slots[slot].alphaLevel, 100);
    EXPECT_EQ(d_->slots[slot].tintLevel, isSigned ? 100 : 255);
    GlTexelSource source{};
    ASSERT_TRUE(GlTexelSourceOf(m, &source));
    UINT8 alpha[256], tint[256];
    GlAlphaTable(alpha, 100);
    GlTintTable(tint, isSigned ? 100 : 255, isSigned);
    std::vector<UINT8> expected(64);
    GlConvertTexels(source, isSigned, FALSE, alpha, tint, expected.data());
    EXPECT_EQ(ReadBack(m, 4, 4), expected) << isSigned;
  }
  // The same levels upload nothing; txUpdate uploads again and is cleared.
  platform::GlRecordStart();
  ASSERT_TRUE(D::BindTexture(d_, m, TRUE, TRUE, TRUE));
  auto uploads = [] {
    INT32 n = 0;
    for (const platform::GlCall& call : platform::GlRecordTake()) n += call.name == "glTexImage2D";
    return n;
  };
  EXPECT_EQ(uploads(), 0);
  m->SetFlags(m->Flags() | txUpdate);
  ASSERT_TRUE(D::BindTexture(d_, m, TRUE, TRUE, TRUE));
  EXPECT_EQ(uploads(), 1);
  platform::GlRecordStop();
  EXPECT_FALSE(m->Flags() & txUpdate);
}

// UnLoadMaps with a pool leaves the textures of other pools and the device's
// own two alone; without one it releases every map's slot.
TEST_F(OpenGLMaps, UnLoadMapsByPool) {
  for (INT32 own : {0, 1}) {
    glBindTexture(GL_TEXTURE_2D, d_->TextureName(own));
    const UINT32 texel = 0xFFFFFFFF;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &texel);
  }
  Filter(rlFlags_TEXFILTER_BILINEAR);
  rnTexMap* mine = Gradient(pool_, 8, 8);
  rnTexMap* theirs = Gradient(other_, 8, 8);
  ASSERT_TRUE(D::BindTexture(d_, mine, FALSE, FALSE, FALSE));
  ASSERT_TRUE(D::BindTexture(d_, theirs, FALSE, FALSE, FALSE));
  const INT32 mySlot = SlotOf(mine), theirSlot = SlotOf(theirs);
  const GLuint myName = NameOf(mine), theirName = NameOf(theirs);
  ASSERT_NE(mySlot, theirSlot);

  d_->Ops()->UnLoadMaps(d_, pool_);
  EXPECT_EQ(mine->txRef.get(), nullptr);
  EXPECT_FALSE(mine->Flags() & txConverted);
  EXPECT_EQ(d_->slots[mySlot].inUse, 0);
  EXPECT_EQ(d_->slots[mySlot].data.get(), nullptr);
  EXPECT_FALSE(glIsTexture(myName));
  EXPECT_EQ(SlotOf(theirs), theirSlot);
  EXPECT_TRUE(theirs->Flags() & txConverted);
  EXPECT_TRUE(glIsTexture(theirName));
  EXPECT_TRUE(glIsTexture(d_->TextureName(0)));
  EXPECT_TRUE(glIsTexture(d_->TextureName(1)));

  // A map prepared again takes a slot afresh and its texture comes back.
  ASSERT_TRUE(D::BindTexture(d_, mine, FALSE, FALSE, FALSE));
  EXPECT_TRUE(glIsTexture(NameOf(mine)));
  d_->Ops()->UnLoadMaps(d_, nullptr);
  for (INT32 n = kGlFirstMapSlot; n < kGlTextureSlots; ++n) EXPECT_EQ(d_->slots[n].inUse, 0) << n;
  EXPECT_EQ(theirs->txRef.get(), nullptr);
  EXPECT_TRUE(glIsTexture(d_->TextureName(0)));
  EXPECT_TRUE(glIsTexture(d_->TextureName(1)));
}

// A slot whose map is gone is freed by a pool's release too, without its
// map being read.
TEST_F(OpenGLMaps, SlotOfAGoneMapIsFreed) {
  Filter(rlFlags_TEXFILTER_BILINEAR);
  rnTexMap* m = NewTexMap(other_, 8, 8, 32);
  ASSERT_TRUE(D::BindTexture(d_, m, FALSE, FALSE, FALSE));
  const INT32 slot = SlotOf(m);
  m->vtbl->Release(m);
  d_->Ops()->UnLoadMaps(d_, pool_);
  EXPECT_EQ(d_->slots[slot].inUse, 0);
}

// Preparing takes the slot before the map counts as converted: with every
// slot taken the map stays unconverted (and its txRef as it was); a
// converted flag whose txRef names no slot of this map is prepared afresh.
TEST_F(OpenGLMaps, PrepareTakesTheSlotFirst) {
  rnTexMap* m = Gradient(pool_, 8, 8);
  for (INT32 n = kGlFirstMapSlot; n < kGlTextureSlots; ++n) d_->slots[n].inUse = 1;
  m->txRef = ptr32<void>::FromWord(77);
  EXPECT_FALSE(D::PrepareMap(d_, m, FALSE));
  EXPECT_FALSE(m->Flags() & txConverted);
  EXPECT_EQ(m->txRef.word(), 77u);
  EXPECT_FALSE(D::BindTexture(d_, m, FALSE, FALSE, FALSE));

  for (INT32 n = kGlFirstMapSlot; n < kGlTextureSlots; ++n) d_->slots[n].inUse = 0;
  m->SetFlags(m->Flags() | txConverted);
  ASSERT_TRUE(D::PrepareMap(d_, m, FALSE));
  EXPECT_EQ(SlotOf(m), kGlFirstMapSlot);
  EXPECT_EQ(d_->slots[kGlFirstMapSlot].map.get(), m);
  // Prepared once is enough.
  platform::GlRecordStart();
  ASSERT_TRUE(D::PrepareMap(d_, m, FALSE));
  EXPECT_TRUE(platform::GlRecordTake().empty());
  platform::GlRecordStop();
}

// Alpha, bump and shade-map flags go from a map without a plane; a map the
// device cannot read (16 bits) gets no slot.
TEST_F(OpenGLMaps, PrepareDropsPlaneFlagsAndRefusesOtherDepths) {
  rnTexMap* m = Gradient(pool_, 8, 8);
  m->SetFlags(txHasAlphaComp | txHasBump | txHasShadeMap | txHasGreyScale);
  ASSERT_TRUE(D::PrepareMap(d_, m, FALSE));
  EXPECT_EQ(m->Flags(), txHasGreyScale | txConverted);
  rnTexMap* shallow = NewTexMap(pool_, 8, 8, 16);
  maps_.push_back(shallow);
  EXPECT_FALSE(D::PrepareMap(d_, shallow, FALSE));
  EXPECT_EQ(shallow->txRef.get(), nullptr);
}

// A map larger than OpenGL takes keeps its slot and answers FALSE.
TEST_F(OpenGLMaps, UploadBeyondTheLargestTextureFails) {
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  if (limit >= kTexMaxSide) GTEST_SKIP() << "OpenGL takes every map size";
  rnTexMap* m = NewTexMap(pool_, 1, limit + 1, 32);
  maps_.push_back(m);
  EXPECT_TRUE(D::PrepareMap(d_, m, FALSE));
  EXPECT_FALSE(D::UploadMap(d_, m, FALSE, 255, 255));
  EXPECT_EQ(d_->slots[SlotOf(m)].map.get(), m);
}

TEST_F(OpenGLMaps, BindMapConvertsHeightsOnce) {
  rnTexMap* m = Gradient(pool_, 4, 4);
  UINT8* plane = static_cast<UINT8*>(pool_->vtbl->Alloc(pool_, 16, kTexAlphaPlaneTag));
  std::memset(plane, 40, 16);
  m->txAlphaRef = plane;
  m->SetFlags(txHasBump);
  d_->Ops()->BindMap(d_, m);
  EXPECT_TRUE(m->Flags() & txBumpConverted);
  // A flat height map is the code 7 x 16 + 7 everywhere.
  for (INT32 i = 0; i < 16; ++i) EXPECT_EQ(m->txAlphaRef.get()[i], 119) << i;
  const UINT8* converted = m->txAlphaRef;
  d_->Ops()->BindMap(d_, m);
  EXPECT_EQ(m->txAlphaRef.get(), converted);
  d_->Ops()->UnBindMap(d_, m);
  EXPECT_EQ(m->txAlphaRef.get(), converted);
}

TEST_F(OpenGLMaps, BumpOffsets) {
  for (REAL scale : {1.0f, 0.5f}) {
    d_->Ops()->SetBumpScale(d_, scale);
    EXPECT_EQ(d_->bumpScale, scale);
    // Angle 0: the grid point (k / 8, j / 8) unrotated, times 4096 x scale.
    for (INT32 j = -8; j < 8; ++j)
      for (INT32 k = -8; k < 8; ++k) {
        const INT16* entry = d_->bumpOffsets[0][(j + 8) * 16 + (k + 8)];
        EXPECT_EQ(entry[0], static_cast<INT16>(k * 512 * scale)) << j << " " << k;
        EXPECT_EQ(entry[1], static_cast<INT16>(j * 512 * scale)) << j << " " << k;
      }
  }
}

// A light map's ramp colours go into its texture: no lights and ka 0.5 give
// index 127 everywhere.
TEST_F(OpenGLMaps, LightUpdateMapLoadsTheRamp) {
  D::CreateLightList(d_);
  ASSERT_NE(d_->lightList.get(), nullptr);
  rnTexMap* m = Gradient(pool_, 8, 8);
  mdMaterialAttrs attrs = kDefaultMaterialAttrs;
  attrs.ka = 0.5f;
  for (INT32 i = 0; i < 256; ++i)
    attrs.ramp[i] = ctIndexColor{static_cast<UINT8>(i), static_cast<UINT8>(255 - i), 7, 0};
  const REAL pos[3] = {0, 0, 0};
  d_->Ops()->LightUpdateMap(d_, m, &attrs, pos);
  ASSERT_TRUE(m->Flags() & txConverted);
  const std::vector<UINT8> texels = ReadBack(m, 8, 8);
  for (size_t i = 0; i < texels.size(); i += 4) {
    EXPECT_EQ(texels[i], 127) << i / 4;
    EXPECT_EQ(texels[i + 1], 128) << i / 4;
    EXPECT_EQ(texels[i + 2], 7) << i / 4;
    EXPECT_EQ(texels[i + 3], 255) << i / 4;
  }
  glBindTexture(GL_TEXTURE_2D, NameOf(m));
  GLint min = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
  EXPECT_EQ(min, static_cast<GLint>(GL_LINEAR));
}

// Under filtering across levels the ramp's colours fill the whole chain, so
// the bind that follows finds its levels there and keeps them: rebuilt by
// the bind from the map, they were its shade values.
TEST_F(OpenGLMaps, LightUpdateMapUnderTrilinearFilteringKeepsTheRampAtTheBind) {
  D::CreateLightList(d_);
  Filter(rlFlags_TEXFILTER_TRILINEAR);
  rnTexMap* m = Gradient(pool_, 8, 8);
  mdMaterialAttrs attrs = kDefaultMaterialAttrs;
  attrs.ka = 0.5f;
  for (INT32 i = 0; i < 256; ++i)
    attrs.ramp[i] = ctIndexColor{static_cast<UINT8>(i), static_cast<UINT8>(255 - i), 7, 0};
  const REAL pos[3] = {0, 0, 0};
  for (int frame = 1; frame <= 2; ++frame) {
    d_->Ops()->LightUpdateMap(d_, m, &attrs, pos);
    ASSERT_TRUE(D::BindTexture(d_, m, FALSE, FALSE, FALSE)) << frame;
    EXPECT_EQ(d_->slots[SlotOf(m)].mipmapped, 1) << frame;
    EXPECT_EQ(LevelSize(m, 3), std::make_pair(1, 1)) << frame;
    std::vector<UINT8> levelOne(4 * 4 * 4);
    glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, levelOne.data());
    for (const std::vector<UINT8>& texels : {ReadBack(m, 8, 8), levelOne})
      for (size_t i = 0; i < texels.size(); i += 4)
        ASSERT_EQ(std::vector<UINT8>(texels.begin() + i, texels.begin() + i + 4),
                  (std::vector<UINT8>{127, 128, 7, 255}))
            << "frame " << frame << " texel " << i / 4;
  }
}

}  // namespace

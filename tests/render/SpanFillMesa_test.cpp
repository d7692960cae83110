// The texture fillers through the rasteriser against Mesa at 320 x 240: a
// perspective quad in FillMap with a map of 8 x 8-texel blocks of distinct
// colours against nearest sampling with repeat, equal at every pixel whose
// exact texel position lies at least half a texel from a block boundary;
// and FillMaskMap against the alpha test, equal coverage and depth there.
// Pictures (ours, Mesa's) go to $KEMRA_PNG_DIR.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/picture/PngWriter.h"
#include "core/render/SelectSpanFiller.h"
#include "core/render/rnRaster.h"
#include "core/texture/rnTexMap.h"
#include "support/MesaReference.h"
#include "support/RasterDevice.h"
#include "support/TestPictures.h"

namespace {

// Both tests follow one path: the fixture opens the two renderers at the same size, BlockMap
// paints the map, and DrawBoth projects the quad once and feeds the same screen corners to each
// renderer. The test then walks the frame, using TexelAt and BoundaryDistance to recompute the
// texture position independently and drop pixels where rounding could decide the result. Corners
// depend on the device's view, so the device must be open before Project runs. Both frames must be
// drawn before any pixel is read back.
constexpr INT32 kMesaW = 320, kMesaH = 240;
constexpr INT32 kMapSide = 64, kBlock = 8;

void SaveFillPicture(const std::string& name, const std::vector<UINT32>& pixels) {
  SaveTestPicture("kemra-fill", name, kMesaW, kMesaH, pixels);
}

// Block (bx, by)'s colour; with holes, every fifth block is transparent
// (colour bytes 0, alpha 0 or 255 alternately).
UINT32 BlockColor(INT32 bx, INT32 by, bool holes) {
  // The odd multipliers make each colour byte differ for all 64 values of n, so sampling the wrong
  // block shows up as a colour difference. With holes, n = 2 gives 0x00000000 and n = 7 gives
  // 0xFF000000: both are black, but with opposite alpha.
  const INT32 n = by * (kMapSide / kBlock) + bx;
  if (holes && n % 5 == 2) return (n / 5) % 2 ? 0xFF000000u : 0x00000000u;
  return 0xFF000000u | ((37u * n + 20) & 0xFF) << 16 | ((91u * n + 60) & 0xFF) << 8 |
         ((53u * n + 110) & 0xFF);
}

// A quad in view space (x, y, z, s, t), leaning away from the eye.
struct QuadCorner {
  REAL x, y, z, s, t;
};
// Texture coordinates run below 0 and above 1 so that wrapping is exercised on both sides: s
// covers 2.6 repeats and t covers 1.9. The depth range of 40 to 600 makes perspective and affine
// interpolation clearly different.
constexpr QuadCorner kQuad[4] = {{-150, -100, 40, -0.3f, -0.2f},
                                 {150, -100, 40, 2.3f, -0.2f},
                                 {150, 100, 600, 2.3f, 1.7f},
                                 {-150, 100, 600, -0.3f, 1.7f}};

// A corner after projection: x and y are in pixels, z is already multiplied by w, and w is kept
// for perspective-correct interpolation. s and t stay undivided.
struct ScreenCorner {
  REAL x, y, z, w, s, t;
};

class FillMesa : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can use both renderers
  // without checking them.
  void SetUp() override {
    ASSERT_TRUE(r_.Open(kMesaW, kMesaH, false));
    std::string why;
    mesa_ = MesaReference::Open(kMesaW, kMesaH, &why);
    ASSERT_TRUE(mesa_) << why;
  }
  SoftRenderDevice* dev() const { return r_.device(); }

  // The caller owns the returned map and releases it once drawing is done.
  rnTexMap* BlockMap(bool holes) {
    rnTexMap* map = NewTexMap(r_.pool(), kMapSide, kMapSide, 32);
    auto* texels = static_cast<UINT32*>(rnTexMap::GetDataPtr(map));
    for (INT32 y = 0; y < kMapSide; ++y)
      for (INT32 x = 0; x < kMapSide; ++x)
        texels[y * kMapSide + x] = BlockColor(x / kBlock, y / kBlock, holes);
    return map;
  }
  // The corners projected as the device projects (w = d / (d + z)).
  std::vector<ScreenCorner> Project() const {
    const rnSoftView& v = dev()->view;
    std::vector<ScreenCorner> out;
    for (const QuadCorner& c : kQuad) {
      const REAL w = v.viewDistance / (v.viewDistance + c.z);
      out.push_back({v.centerX + c.x * w, v.centerY + c.y * w, c.z * w, w, c.s, c.t});
    }
    return out;
  }
  // The exact texture coordinates at a pixel centre (perspective-correct
  // when perspective), or false outside the quad.
  static bool TexelAt(const std::vector<ScreenCorner>& q, bool perspective, double px, double py, double* s,
                      double* t) {
    // The quad is split along the same 0-2 diagonal as in DrawBoth, which matters for affine
    // mapping, where each half has its own gradient.
    const INT32 tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& tri : tris) {
      const ScreenCorner& a = q[tri[0]];
      const ScreenCorner& b = q[tri[1]];
      const ScreenCorner& c = q[tri[2]];
      const double area =
          (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
      // Barycentric weights come from signed areas divided by the signed total, so they are
      // positive inside the triangle for either winding.
      const double l0 =
          ((double(b.x) - px) * (double(c.y) - py) - (double(b.y) - py) * (double(c.x) - px)) / area;
      const double l1 =
          ((double(c.x) - px) * (double(a.y) - py) - (double(c.y) - py) * (double(a.x) - px)) / area;
      const double l2 = 1.0 - l0 - l1;
      // At least a pixel inside every edge, so that coverage is certain.
      const double margin = 2.0 / std::sqrt(std::fabs(area));
      // The margin applies to the shared diagonal too, so a thin band along it belongs to neither
      // triangle and is not compared.
      if (l0 < margin || l1 < margin || l2 < margin) continue;
      const double wa = perspective ? a.w : 1.0, wb = perspective ? b.w : 1.0, wc = perspective ? c.w : 1.0;
      // Weighting each corner by its w and dividing by the sum gives perspective-correct
      // coordinates; with every w at 1 the sum is 1 and the result is plain affine.
      const double sum = l0 * wa + l1 * wb + l2 * wc;
      *s = (l0 * wa * a.s + l1 * wb * b.s + l2 * wc * c.s) / sum;
      *t = (l0 * wa * a.t + l1 * wb * b.t + l2 * wc * c.t) / sum;
      return true;
    }
    return false;
  }
  // Distance in texels to the nearest block edge, also valid for wrapped and negative coordinates
  // because the map side is a multiple of the block. For example, -0.3 is texel -19.2, the nearest
  // edge is -16, and the distance is 3.2.
  static double BoundaryDistance(double coord) {
    const double texel = coord * kMapSide;
    return std::fabs(texel - kBlock * std::round(texel / kBlock));
  }

  // Draws the quad with the filler the selection picks for style, and the
  // same quad in Mesa.
  void DrawBoth(rnStyle style, rnTexMap* map, const MesaTexture& texture, const MesaTexState& how,
                FillerId expected, bool perspective) {
    const UINT32 background = 0xFF102030u;
    r_.FillFrame(background);
    SoftRenderDevice::ClearInfoBuffer(dev(), &dev()->infoBuffer);
    rnTexMap* maps[3] = {map, nullptr, nullptr};
    UINT32 flags = ALL_CLIP;
    ASSERT_EQ(SelectFiller<rnInfoCell>(dev(), style, maps, &flags, 0), expected);
    SpanFiller<rnInfoCell> filler = SelectSpanFiller<rnInfoCell>(dev(), style, maps, &flags, 0);
    // The flags are read after selection, since the vertex layout below must agree with the
    // filler: seven floats with w, or six without.
    ASSERT_EQ((flags & (PROJECT_STS | PROJECT_W)) != 0, perspective);
    const std::vector<ScreenCorner> q = Project();
    // Vertex floats: x, y, z, s, t, intensity, then w when perspective.
    REAL v[4][7];
    for (INT32 k = 0; k < 4; ++k)
      v[k][0] = q[k].x, v[k][1] = q[k].y, v[k][2] = q[k].z, v[k][3] = q[k].s, v[k][4] = q[k].t,
      v[k][5] = 1.0f, v[k][6] = q[k].w;
    const INT32 vertSize = perspective ? 7 : 6;
    // The clip bits are removed and the remaining flags are passed on to the rasteriser.
    const UINT32 clip = flags & ~static_cast<UINT32>(ALL_CLIP);
    RenderPolygon<rnInfoCell>(dev(), filler, v[0], v[1], v[2], vertSize, clip);
    RenderPolygon<rnInfoCell>(dev(), filler, v[0], v[2], v[3], vertSize, clip);
    ResetFillState(dev());

    mesa_->SetDepthRange(0.0f, 1024.0f);
    mesa_->Clear(background, 1024.0f);
    std::vector<MesaTexTriangle> tris;
    const INT32 idx[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& t : idx) {
      MesaTexTriangle m;
      for (INT32 k = 0; k < 3; ++k) {
        const ScreenCorner& c = q[t[k]];
        // A w of 1 at every corner makes Mesa interpolate affinely, matching a filler that gets no
        // w.
        m.v[k] = {c.x, c.y, c.z, perspective ? c.w : 1.0f, c.s, c.t, 0, 0};
      }
      tris.push_back(m);
    }
    mesa_->DrawTexturedTriangles(tris, texture, nullptr, how);
    mesa_->Finish();
  }

  RasterDevice r_;
  std::unique_ptr<MesaReference> mesa_;
};

MesaTexture TextureOf(rnTexMap* map, bool alphaFromColour) {
  MesaTexture t;
  t.width = t.height = kMapSide;
  const auto* texels = static_cast<const UINT32*>(rnTexMap::GetDataPtr(map));
  for (INT32 i = 0; i < kMapSide * kMapSide; ++i) {
    const UINT32 c = texels[i];
    // With alphaFromColour, black texels get alpha 0 whatever they stored. Without this, Mesa's
    // alpha test would see the 0xFF000000 blocks as opaque, while the mask is decided by colour
    // alone.
    t.texels.push_back(alphaFromColour && (c & 0xFFFFFF) == 0 ? 0u : c);
  }
  return t;
}

TEST_F(FillMesa, PerspectiveMapMatchesNearestSampling) {
  rnTexMap* map = BlockMap(false);
  DrawBoth(mdMAT_PROJ, map, TextureOf(map, false), MesaTexState{}, FillerId::Map, true);
  const std::vector<UINT32> theirs = mesa_->ReadColor();
  const std::vector<ScreenCorner> q = Project();
  std::vector<UINT32> ours(kMesaW * kMesaH);
  INT32 compared = 0, differs = 0;
  for (INT32 y = 0; y < kMesaH; ++y)
    for (INT32 x = 0; x < kMesaW; ++x) {
      const size_t i = static_cast<size_t>(y) * kMesaW + x;
      // Stored before the skips below, so the saved picture is complete.
      ours[i] = r_.Pixel(x, y);
      double s, t;
      if (!TexelAt(q, true, x + 0.5, y + 0.5, &s, &t)) continue;
      if (BoundaryDistance(s) < 0.5 || BoundaryDistance(t) < 0.5) continue;
      ++compared;
      // Every mismatch is counted, but only the first eight are printed.
      if (ours[i] != theirs[i] && differs++ < 8)
        ADD_FAILURE() << "pixel " << x << ", " << y << " (s " << s << ", t " << t << "): ours " << std::hex
                      << ours[i] << ", Mesa's " << theirs[i];
    }
  EXPECT_EQ(differs, 0);
  // Guards against passing with almost nothing compared: over 19200 pixels must survive the skips.
  EXPECT_GT(compared, kMesaW * kMesaH / 4);
  SaveFillPicture("fill_map_ours", ours);
  SaveFillPicture("fill_map_mesa", theirs);
  map->Ops()->Release(map);
}

TEST_F(FillMesa, MaskMapMatchesTheAlphaTest) {
  rnTexMap* map = BlockMap(true);
  MesaTexState how;
  how.alphaTest = true;
  DrawBoth(mdMAT_MASK_MAP, map, TextureOf(map, true), how, FillerId::MaskMap, false);
  const std::vector<UINT32> theirs = mesa_->ReadColor();
  const std::vector<float> theirDepth = mesa_->ReadDepth();
  const std::vector<ScreenCorner> q = Project();
  std::vector<UINT32> ours(kMesaW * kMesaH);
  const rnInfoCell* cells = r_.cells<rnInfoCell>();
  INT32 compared = 0, holes = 0, differs = 0, depthDiffers = 0;
  for (INT32 y = 0; y < kMesaH; ++y)
    for (INT32 x = 0; x < kMesaW; ++x) {
      const size_t i = static_cast<size_t>(y) * kMesaW + x;
      ours[i] = r_.Pixel(x, y);
      double s, t;
      if (!TexelAt(q, false, x + 0.5, y + 0.5, &s, &t)) continue;
      if (BoundaryDistance(s) < 0.5 || BoundaryDistance(t) < 0.5) continue;
      ++compared;
      // A hole is recognised by the background showing through in Mesa's picture. No block colour
      // has a red byte of 0x10, so an opaque block cannot be mistaken for one.
      const bool hole = (theirs[i] & 0xFFFFFF) == 0x102030;
      holes += hole;
      if (ours[i] != theirs[i] && differs++ < 8)
        ADD_FAILURE() << "pixel " << x << ", " << y << ": ours " << std::hex << ours[i] << ", Mesa's "
                      << theirs[i];
      // Cells are addressed by the device's pitch, not by the frame width used for the pictures.
      const REAL depth = cells[y * r_.pitch() + x].depth;
      // The two depth buffers are cleared to different values, ours to a huge one and Mesa's to
      // 1024, so untouched holes are exempt. If our filler wrote depth in a hole, the exemption
      // fails and the comparison with 1024 reports it.
      const bool bothClear = hole && depth > 1.0e30f;
      if (!bothClear && std::fabs(depth - theirDepth[i]) > 0.25f && depthDiffers++ < 8)
        ADD_FAILURE() << "depth at " << x << ", " << y << ": ours " << depth << ", Mesa's " << theirDepth[i];
    }
  EXPECT_EQ(differs, 0);
  EXPECT_EQ(depthDiffers, 0);
  EXPECT_GT(compared, kMesaW * kMesaH / 4);
  // Makes sure transparent blocks were really among the compared pixels.
  EXPECT_GT(holes, 100);
  SaveFillPicture("fill_mask_ours", ours);
  SaveFillPicture("fill_mask_mesa", theirs);
  map->Ops()->Release(map);
}

}  // namespace

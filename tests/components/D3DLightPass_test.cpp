// The Direct3D device's light pass against the light textures that
// lightpass_reference.py works out from the pass's rules (depth test, mask
// mode, bump offsets, shade tiles, hole filling), byte for byte; the light
// texture coordinates the pass gives the vertices; and triangles reaching
// past the view (the anti-aliasing jitter) kept inside the light texture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "components/directrender/D3DRenderDevice.h"
#include "core/texture/rnTexMap.h"
#include "platform/win/Direct3D.h"
#include "tests/components/D3DTestDevice.h"

namespace {

#include "LightPassReference.inc"

// The fixture keeps one reference to each map it makes, in maps_. A test that runs to its end
// releases them itself before ReleaseAndCheck, so the list is empty by TearDown.
class D3DLightPass : public D3DDeviceTest {
 protected:
  // The loop matters when a fatal assertion has left a test early: the maps still listed are
  // released here, before the base class tears down.
  void TearDown() override {
    for (rnTexMap* m : maps_) m->vtbl->Release(m);
    maps_.clear();
    D3DDeviceTest::TearDown();
  }
  // Builds a 32-bit map from tightly packed texels. Rows are copied one by one because the map's
  // row length, txRowBytes, need not be 4 * width. A null plane leaves txAlphaRef as NewTexMap set
  // it; otherwise the plane holds one byte per texel. The fixture releases the result, not the
  // caller.
  rnTexMap* Map(INT32 width, INT32 height, const UINT32* texels, const UINT8* plane, UINT8 flags) {
    rnTexMap* m = NewTexMap(pool_, width, height, 32);
    for (INT32 y = 0; y < height; ++y)
      std::memcpy(m->Data() + y * m->txRowBytes, texels + y * width, 4u * width);
    if (plane) {
      auto* p = static_cast<UINT8*>(
          pool_->vtbl->Alloc(pool_, static_cast<UINT32>(width * height), kTexAlphaPlaneTag));
      std::memcpy(p, plane, static_cast<size_t>(width) * height);
      m->txAlphaRef = p;
    }
    m->SetFlags(flags);
    maps_.push_back(m);
    return m;
  }
  // Returns the surface's texels without row padding, so texel (x, y) is at y * width + x. If the
  // lock fails the result is empty and width and height are left untouched, which is why callers
  // start them at 0.
  static std::vector<UINT32> Texels(IDirectDrawSurface4* s, UINT32* width, UINT32* height) {
    DDSURFACEDESC2 d{};
    // DirectDraw checks dwSize, so it must be set before Lock.
    d.dwSize = sizeof d;
    std::vector<UINT32> out;
    if (s->Lock(nullptr, &d, DDLOCK_READONLY, 0) < 0) return out;
    for (UINT32 y = 0; y < d.dwHeight; ++y)
      for (UINT32 x = 0; x < d.dwWidth; ++x) {
        UINT32 t;
        // lPitch counts bytes and may exceed 4 * dwWidth, hence the byte pointer.
        std::memcpy(&t, static_cast<UINT8*>(d.lpSurface) + y * d.lPitch + 4 * x, 4);
        out.push_back(t);
      }
    s->Unlock(nullptr);
    *width = d.dwWidth;
    *height = d.dwHeight;
    return out;
  }

  std::vector<rnTexMap*> maps_;
};

TEST_F(D3DLightPass, LightTexturesEqualTheReference) {
  Dx* d = MakeDevice(kLightRefViewRight, kLightRefViewBottom);
  ASSERT_EQ(Init(d), 0u);
  for (const LightPassReference& r : kLightPassReference) {
    SCOPED_TRACE(r.name);
    rnTexMap* first = Map(r.firstWidth, r.firstHeight, r.firstTexels, r.firstPlane, r.firstFlags);
    rnTexMap* second = Map(r.secondWidth, r.secondHeight, r.secondTexels, r.secondPlane, r.secondFlags);
    // One device serves every case, so the mask left by the previous case is reset before the
    // textures are created; this case's mask is set just before the pass.
    d->maskMode = 0;
    d->Ops()->SetBumpScale(d, r.bumpScale);
    ASSERT_EQ(Dx::CreateTexture(d, first, FALSE), S_OK);
    ASSERT_EQ(Dx::CreateTexture(d, second, TRUE), S_OK);
    d->maskMode = r.mask;
    // Set again for each case, since the pass takes the bit down, as checked below.
    d->state |= dxsClearLightTexture;
    // Counted in REALs: four for the position, then two coordinate pairs make 8; the other format
    // has one more value before the pairs, so they start at 5 instead of 4.
    const INT32 stride = r.format == D3DFVF_TLVERTEX_TEX2 ? 8 : 9;
    // A copy, because the pass rewrites coordinates in place and r.vertices must keep the old ones
    // for the comparison.
    std::vector<REAL> vertices(r.vertices, r.vertices + r.vertexCount * stride);
    ASSERT_EQ(Dx::RenderLightPass(d, first, second, r.format, vertices.data(), r.vertexCount, r.twoCoords),
              S_OK);
    EXPECT_FALSE(d->state & dxsClearLightTexture);

    const INT32 entry = (r.secondFlags & (txHasAlphaComp | txHasAlphaTint)) ? 1 : 0;
    UINT32 w = 0, h = 0;
    const std::vector<UINT32> light = Texels(Dx::EntrySurface(d, entry), &w, &h);
    ASSERT_EQ(w, static_cast<UINT32>(kLightRefWidth));
    ASSERT_EQ(h, static_cast<UINT32>(kLightRefHeight));
    INT32 differing = 0;
    // Every mismatch is counted but only the first eight are printed: 20 wrong texels give eight
    // messages and a final count of 20.
    for (UINT32 i = 0; i < w * h; ++i)
      if (light[i] != r.expected[i] && ++differing <= 8)
        ADD_FAILURE() << "texel " << i % w << "," << i / w << ": " << std::hex << light[i] << " not "
                      << r.expected[i];
    EXPECT_EQ(differing, 0);

    // Each vertex's first pair now holds its light texture coordinates; with
    // two coordinate sets its old first pair moved to the second.
    const INT32 pair = stride == 8 ? 4 : 5;
    for (INT32 v = 0; v < r.vertexCount; ++v) {
      const REAL* was = r.vertices + v * stride;
      const REAL* now = vertices.data() + v * stride;
      EXPECT_FLOAT_EQ(now[pair], was[0] / kLightRefViewRight);
      EXPECT_FLOAT_EQ(now[pair + 1], was[1] / kLightRefViewBottom);
      // With stride 8 and two sets, values 6 and 7 must hold what 4 and 5 held; with one set, 6
      // and 7 stay unchanged.
      EXPECT_EQ(now[pair + 2], r.twoCoords ? was[pair] : was[pair + 2]);
      EXPECT_EQ(now[pair + 3], r.twoCoords ? was[pair + 1] : was[pair + 3]);
    }
    d->Ops()->UnBindMap(d, first);
    d->Ops()->UnBindMap(d, second);
  }
  for (rnTexMap* m : maps_) m->vtbl->Release(m);
  // Emptying the list keeps TearDown from releasing the maps a second time.
  maps_.clear();
  ReleaseAndCheck(d);
}

// Vertices far outside the view write only inside the light texture (the
// sanitizer build watches the bounds); the pass needs both textures.
TEST_F(D3DLightPass, TrianglesPastTheViewStayInsideTheLightTexture) {
  Dx* d = MakeDevice(kLightRefViewRight, kLightRefViewBottom);
  ASSERT_EQ(Init(d), 0u);
  const LightPassReference& r = kLightPassReference[0];
  rnTexMap* first = Map(r.firstWidth, r.firstHeight, r.firstTexels, r.firstPlane, r.firstFlags);
  rnTexMap* second = Map(r.secondWidth, r.secondHeight, r.secondTexels, r.secondPlane, r.secondFlags);
  // Tried first with neither texture created, then with only the first; a negative HRESULT means
  // failure.
  EXPECT_LT(Dx::RenderLightPass(d, first, second, D3DFVF_TLVERTEX_TEX2, nullptr, 0, FALSE), 0);
  ASSERT_EQ(Dx::CreateTexture(d, first, FALSE), S_OK);
  EXPECT_LT(Dx::RenderLightPass(d, first, second, D3DFVF_TLVERTEX_TEX2, nullptr, 0, FALSE), 0);
  ASSERT_EQ(Dx::CreateTexture(d, second, FALSE), S_OK);
  d->state |= dxsClearLightTexture;
  // The second triangle's top edge crosses x = 0 at about y = -38 and its left edge crosses y = 0
  // at about x = -994, so it spans the view from far outside.
  std::vector<REAL> v = {
      -0.5625f, -0.5625f, 0.5f, 1.0f, 0.0f, 0.0f,  0.0f, 0.0f,   //
      24.5625f, -0.5625f, 0.5f, 1.0f, 1.0f, 0.0f,  1.0f, 0.0f,   //
      -0.5625f, 12.5625f, 0.5f, 1.0f, 0.0f, 1.0f,  0.0f, 1.0f,   //
      -1000.0f, -50.0f,   0.1f, 1.0f, 0.0f, 0.0f,  0.0f, 0.0f,   //
      5000.0f,  20.0f,    0.1f, 1.0f, 9.0f, 0.0f,  3.0f, 0.0f,   //
      10.0f,    9000.0f,  0.1f, 1.0f, 0.0f, -7.0f, 0.0f, -2.0f,  //
  };
  ASSERT_EQ(Dx::RenderLightPass(d, first, second, D3DFVF_TLVERTEX_TEX2, v.data(), 6, FALSE), S_OK);
  UINT32 w = 0, h = 0;
  const std::vector<UINT32> light = Texels(Dx::EntrySurface(d, 0), &w, &h);
  // The nearer, larger triangle covers every texel.
  for (UINT32 t : light) EXPECT_NE(t, 0u);
  for (rnTexMap* m : maps_) m->vtbl->Release(m);
  maps_.clear();
  ReleaseAndCheck(d);
}

}  // namespace

// The reference world (tests/support/RenderWorld.h) drawn by the software
// device through the render view's pump: every pixel inside a visible face
// of the sphere-mapped cube is world_reference.py's colour (its light
// texel's, or a neighbour's where the sphere coordinate lies within 1/1000
// texel of a boundary), the faces and the winged-edge mesh answer their
// object ids, the sprite shows its map, and the light map was shaded from
// the frame's point light and spotlight. The frame is
// written as a PNG into $KEMRA_PNG_DIR.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/render/SoftRenderDevice.h"
#include "core/texture/rnTexMap.h"
#include "support/RenderWorld.h"
#include "support/ScreenQuad.h"

namespace {

#include "render/WorldReference.inc"

TEST(SoftRenderWorld, FacesSpriteAndObjectIdsMatchTheReference) {
  using namespace render_world;
  RenderWorld world;
  world.Pump();
  world.Pump();
  world.SavePng("render_world");
  rnRender* device = world.device();
  ASSERT_EQ(device->Ops()->GetViewDistance(device), kViewDistance);

  // The light map was shaded from the frame's point light and spotlight at
  // the cube's centre: every eighth texel is the script's.
  const auto* light = static_cast<const UINT32*>(rnTexMap::GetDataPtr(world.lightMap()));
  for (INT32 v = 0; v < 16; ++v)
    for (INT32 u = 0; u < 16; ++u)
      EXPECT_EQ(light[8 * v * kLightMapSide + 8 * u] & 0xFFFFFF, kLightSample[v][u])
          << "texel " << 8 * u << ", " << 8 * v;

  ASSERT_EQ(std::size(kWorldFaces), 2u);
  for (const WorldFace& face : kWorldFaces) {
    SCOPED_TRACE(face.face);
    INT32 checked = 0, wrong = 0;
    for (INT32 y = 0; y < kHeight; ++y)
      for (INT32 x = 0; x < kWidth; ++x) {
        if (!InsideBy(face.corners, x + 0.5f, y + 0.5f, 1.5f)) continue;
        ++checked;
        const UINT32 p = world.Pixel(x, y) & 0xFFFFFF;
        const UINT32* end = face.colors + face.numColors;
        if (std::find(face.colors, end, p) == end && wrong++ < 5)
          ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << p;
      }
    EXPECT_GT(checked, 2000);
    EXPECT_EQ(wrong, 0);
    // The face's middle answers the cube's id.
    INT32 mid[2] = {0, 0};
    for (const auto& c : face.corners)
      mid[0] += static_cast<INT32>(c[0] / 4), mid[1] += static_cast<INT32>(c[1] / 4);
    mid[0] = std::max(mid[0], 2);
    EXPECT_EQ(device->Ops()->GetObjectInfo(device, mid), kCubeId);
  }

  // The winged-edge square (flat, drawn through RenderPolys).
  const INT32 wing[2] = {300, 184};
  EXPECT_EQ(device->Ops()->GetObjectInfo(device, wing), kWingId);
  EXPECT_NE(world.Pixel(300, 184) & 0xFFFFFF, 0u);

  // The sprite: its map's texels from its corner.
  for (INT32 y = 0; y < 8; ++y)
    for (INT32 x = 0; x < 8; ++x)
      EXPECT_EQ(world.Pixel(kSpriteLeft + x, kSpriteTop + y) & 0xFFFFFF,
                UINT32(16 * x) << 16 | UINT32(16 * y) << 8 | 99u)
          << x << ", " << y;
  EXPECT_EQ(world.Pixel(kSpriteLeft - 1, kSpriteTop) & 0xFFFFFF, 0u);
}

// The smooth pyramid: one normal per vertex, so the sphere coordinates (and
// the light texels) change across each face. Every pixel at least 1.5 px
// inside a triangle is the script's colour for the light texel at the
// coordinates interpolated to its centre (or a neighbour's where the
// coordinate lies within the 16.16 stepping error of a boundary: 1/2^17 a
// step from the run's start at the long edge).
TEST(SoftRenderWorld, SmoothSphereMapFollowsTheInterpolatedCoordinates) {
  using namespace render_world;
  RenderWorld world;
  world.Pump();
  world.Pump();
  world.SavePng("render_world_smooth");
  INT32 checked = 0, wrong = 0;
  for (const PyramidRun& run : kPyramidRuns) {
    const PyramidColors& allowed = kPyramidColors[run.set];
    for (INT32 x = run.x0; x < run.x1; ++x) {
      ++checked;
      const UINT32 p = world.Pixel(x, run.y) & 0xFFFFFF;
      const UINT32* end = allowed.colors + allowed.count;
      if (std::find(allowed.colors, end, p) == end && wrong++ < 5)
        ADD_FAILURE() << "pixel " << x << ", " << run.y << ": " << std::hex << p;
    }
  }
  EXPECT_GT(checked, 5000);
  EXPECT_EQ(wrong, 0);
  // More than ten colours: the light texel changes across the faces.
  EXPECT_GT(std::size(kPyramidColors), 10u);
  // Each triangle's middle answers the pyramid's id.
  rnRender* device = world.device();
  for (const auto& tri : kPyramidTris) {
    const INT32 mid[2] = {static_cast<INT32>((tri[0][0] + tri[1][0] + tri[2][0]) / 3),
                          static_cast<INT32>((tri[0][1] + tri[1][1] + tri[2][1]) / 3)};
    EXPECT_EQ(device->Ops()->GetObjectInfo(device, mid), kPyramidId);
  }
}

}  // namespace

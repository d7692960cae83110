// The polygon rasteriser: coverage and depth against Mesa's softpipe, the
// rounding rules at ties, clipping, projection and classification, facing
// and the fan, the perspective chunks, subdivision, the line walk, the map
// levels and the flat filler, in both cell forms. Pictures of the Mesa
// comparison (ours, Mesa's, their difference) go to $KEMRA_PNG_DIR.
#include "core/render/rnRaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/picture/PngWriter.h"
#include "core/render/RowFill.h"
#include "core/render/rnRound.h"
#include "core/texture/rnTexMap.h"
#include "render/InfoTablesReference.h"
#include "support/MesaReference.h"
#include "support/RasterDevice.h"
#include "support/RecordingFiller.h"
#include "support/TestPictures.h"

namespace {

// The rasteriser's own rounding agrees with floor and rint: ties, signs,
// the edges of exact integers in double, and random 16.16 products.
TEST(RasterRounding, MatchesFloorAndRint) {
  std::vector<double> values = {0.0,
                                -0.0,
                                0.5,
                                1.5,
                                2.5,
                                -0.5,
                                -1.5,
                                -2.5,
                                0.49999999999999994,
                                -0.49999999999999994,
                                4503599627370495.5,
                                -4503599627370495.5,
                                2251799813685248.5,
                                4503599627370496.0,
                                1e18,
                                -1e18,
                                65535.5,
                                -65536.5};
  std::mt19937 random(67);
  std::uniform_real_distribution<float> any(-70000.0f, 70000.0f);
  for (int i = 0; i < 200000; ++i) {
    const double v = static_cast<double>(any(random)) * 65536.0;
    values.push_back(v);
    values.push_back(v + 0.5);
  }
  for (double v : values) {
    EXPECT_EQ(static_cast<double>(RoundFloorToInt(v)), std::floor(v)) << v;
    EXPECT_EQ(RoundNearestEven(v), std::rint(v)) << v;
  }
  EXPECT_TRUE(std::isnan(RoundNearestEven(std::nan(""))));
  EXPECT_EQ(RoundNearestEven(HUGE_VAL), HUGE_VAL);
}

constexpr REAL kInf = std::numeric_limits<REAL>::infinity();
constexpr REAL kNaN = std::numeric_limits<REAL>::quiet_NaN();

template <class Cell>
class Raster : public testing::Test {
 protected:
  using Recorder = FillRecorder<Cell>;
  static constexpr bool kInfoCells = sizeof(Cell) == 8;

  void Open(INT32 width, INT32 height) {
    ASSERT_TRUE(r_.Open(width, height, !kInfoCells));
    Recorder::Reset(r_.pixels(), r_.cells<Cell>());
  }
  SoftRenderDevice* dev() const { return r_.device(); }
  Cell* cells() const { return r_.cells<Cell>(); }
  INT32 Draw(const REAL* a, const REAL* b, const REAL* c, INT32 vertSize, UINT32 clip,
             SpanFiller<Cell> filler = Recorder::Span) {
    return RenderPolygon<Cell>(dev(), filler, a, b, c, vertSize, clip);
  }
  INT32 DrawFlat(const REAL* a, const REAL* b, const REAL* c, INT32 vertSize = 5, UINT32 clip = 15) {
    return Draw(a, b, c, vertSize, clip, FillFlat<Cell>);
  }
  void SetColor(UINT8 red, UINT8 green, UINT8 blue, UINT8 alpha = 255) {
    dev()->lineColor = {red, green, blue, alpha};
  }
  // The frame as a '#'/'.' mask of pixels equal to value, rows joined by '\n'.
  std::string Mask(UINT32 value) const {
    std::string s;
    const rnPort* port = dev()->framePort;
    for (INT32 y = 0; y < port->bounds[3]; ++y) {
      for (INT32 x = 0; x < port->bounds[2]; ++x) s += r_.Pixel(x, y) == value ? '#' : '.';
      s += '\n';
    }
    return s;
  }
  // The rows and columns of every recorded run, as (row, first column, len, step).
  INT32 RunRow(const RecordedFill& f) const { return static_cast<INT32>(f.pixel / r_.pitch()); }
  INT32 RunColumn(const RecordedFill& f) const { return static_cast<INT32>(f.pixel % r_.pitch()); }

  RasterDevice r_;
};
using CellForms = testing::Types<rnInfoCell, rnDepthCell>;
TYPED_TEST_SUITE(Raster, CellForms);

// ---------------------------------------------------------------------------
// Against Mesa.

// The scene's triangles in screen space with one flat colour each.
struct SceneTriangle {
  REAL v[3][3];
  UINT32 color;
};

UINT32 NextRandom(UINT32* seed) {
  *seed = *seed * 1103515245u + 12345u;
  return (*seed >> 8) & 0xFFFFFF;
}
REAL RandomIn(UINT32* seed, REAL lo, REAL hi) {
  return lo + (hi - lo) * static_cast<REAL>(NextRandom(seed)) / static_cast<REAL>(0xFFFFFF);
}

// Colours whose channels stay apart after the flat filler's scaling.
UINT32 SceneColor(INT32 i) {
  const UINT32 r = 8 + (i * 37) % 240, g = 8 + (i * 71 + 40) % 240, b = 8 + (i * 113 + 90) % 240;
  return 0xFF000000u | r << 16 | g << 8 | b;
}
// What the flat filler writes for a colour at intensity 1.
UINT32 FlatScaled(UINT32 c) {
  auto s = [](UINT32 v) { return (v * 255u >> 8) & 0xFF; };
  return (c & 0xFF000000u) | s(c >> 16 & 0xFF) << 16 | s(c >> 8 & 0xFF) << 8 | s(c & 0xFF);
}

std::vector<SceneTriangle> SeededTriangles(INT32 count, INT32 width, INT32 height) {
  std::vector<SceneTriangle> out;
  UINT32 seed = 20240611;
  for (INT32 i = 0; i < count; ++i) {
    SceneTriangle t;
    const REAL cx = RandomIn(&seed, -10.0f, width + 10.0f), cy = RandomIn(&seed, -10.0f, height + 10.0f);
    const REAL size = RandomIn(&seed, 4.0f, 90.0f);
    // Depth on a plane of at most 4 a pixel, inside the device's cap of 16.
    const REAL base = RandomIn(&seed, 300.0f, 700.0f), dx = RandomIn(&seed, -2.0f, 2.0f),
               dy = RandomIn(&seed, -2.0f, 2.0f);
    for (auto& v : t.v) {
      v[0] = cx + RandomIn(&seed, -size, size);
      v[1] = cy + RandomIn(&seed, -size, size);
      v[2] = base + dx * (v[0] - cx) + dy * (v[1] - cy);
    }
    t.color = SceneColor(i);
    out.push_back(t);
  }
  return out;
}

// A cube of side 140 turned towards the viewer, its 12 triangles projected
// by the device (a colour per face).
std::vector<SceneTriangle> PerspectiveCube(SoftRenderDevice* device) {
  static const INT32 kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                     {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  REAL corners[8][3];
  const REAL ca = std::cos(0.6f), sa = std::sin(0.6f), cb = std::cos(0.45f), sb = std::sin(0.45f);
  for (INT32 i = 0; i < 8; ++i) {
    const REAL x = (i & 1) ? 70.0f : -70.0f, y = (i & 2) ? 70.0f : -70.0f, z = (i & 4) ? 70.0f : -70.0f;
    const REAL x1 = x * ca + z * sa, z1 = -x * sa + z * ca;   // about y
    const REAL y2 = y * cb - z1 * sb, z2 = y * sb + z1 * cb;  // about x
    corners[i][0] = x1;
    corners[i][1] = y2;
    corners[i][2] = z2 + 360.0f;
  }
  UINT32 flags = ALL_CLIP;
  REAL projected[8][3];
  std::memcpy(projected, corners, sizeof corners);
  EXPECT_EQ(ProjectClassifyVerts(device, 8, &projected[0][0], nullptr, &flags), 1);
  EXPECT_EQ(flags & ALL_CLIP, 0u);
  std::vector<SceneTriangle> out;
  for (INT32 f = 0; f < 6; ++f) {
    const INT32* q = kFaces[f];
    const INT32 idx[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
    for (const auto& t3 : idx) {
      SceneTriangle t;
      for (INT32 k = 0; k < 3; ++k) std::memcpy(t.v[k], projected[t3[k]], sizeof t.v[k]);
      t.color = SceneColor(300 + f);
      out.push_back(t);
    }
  }
  return out;
}

void SavePicture(const std::string& name, INT32 width, INT32 height, const std::vector<UINT32>& pixels) {
  SaveTestPicture("kemra-raster", name, width, height, pixels);
}

// What the scene holds at a pixel centre, worked out from the triangles:
// whether the centre lies within 1/32 pixel (along its row) of an edge or
// on a vertex's row within a triangle's reach, the nearest depth there and
// whether a second triangle comes within the depth tolerance of it.
struct PixelTruth {
  bool nearEdge = false;
  bool ambiguous = false;
  INT32 nearest = -1;
  REAL depth = 0.0f;
};

PixelTruth TruthAt(const std::vector<SceneTriangle>& scene, REAL px, REAL py, REAL tolerance) {
  PixelTruth t;
  REAL second = kInf;
  for (size_t i = 0; i < scene.size(); ++i) {
    const SceneTriangle& tri = scene[i];
    const REAL minX = std::min({tri.v[0][0], tri.v[1][0], tri.v[2][0]});
    const REAL maxX = std::max({tri.v[0][0], tri.v[1][0], tri.v[2][0]});
    const REAL minY = std::min({tri.v[0][1], tri.v[1][1], tri.v[2][1]});
    const REAL maxY = std::max({tri.v[0][1], tri.v[1][1], tri.v[2][1]});
    if (px < minX - 1 || px > maxX + 1 || py < minY - 1 || py > maxY + 1) continue;
    for (INT32 e = 0; e < 3; ++e) {
      const REAL* p = tri.v[e];
      const REAL* q = tri.v[(e + 1) % 3];
      if (std::fabs(py - p[1]) <= 1.0f / 32) t.nearEdge = true;
      const REAL lo = std::min(p[1], q[1]), hi = std::max(p[1], q[1]);
      if (py < lo || py > hi || hi - lo < 1e-6f) continue;
      const REAL x = p[0] + (py - p[1]) * (q[0] - p[0]) / (q[1] - p[1]);
      if (std::fabs(px - x) <= 1.0f / 32) t.nearEdge = true;
    }
    // Inside by edge functions (either winding), depth from the plane.
    const REAL* a = tri.v[0];
    const REAL* b = tri.v[1];
    const REAL* c = tri.v[2];
    const double area =
        (double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]);
    if (std::fabs(area) < 1e-9) continue;
    const double w0 =
        ((double(b[0]) - px) * (double(c[1]) - py) - (double(b[1]) - py) * (double(c[0]) - px)) / area;
    const double w1 =
        ((double(c[0]) - px) * (double(a[1]) - py) - (double(c[1]) - py) * (double(a[0]) - px)) / area;
    const double w2 = 1.0 - w0 - w1;
    if (w0 < 0 || w1 < 0 || w2 < 0) continue;
    const REAL z = static_cast<REAL>(w0 * a[2] + w1 * b[2] + w2 * c[2]);
    if (t.nearest < 0 || z < t.depth) {
      second = t.nearest < 0 ? kInf : t.depth;
      t.nearest = static_cast<INT32>(i);
      t.depth = z;
    } else {
      second = std::min(second, z);
    }
  }
  t.ambiguous = t.nearest >= 0 && second - t.depth <= tolerance;
  return t;
}

TYPED_TEST(Raster, MatchesMesaCoverageAndDepth) {
  using Cell = TypeParam;
  constexpr INT32 kW = 320, kH = 240;
  this->Open(kW, kH);
  std::string why;
  auto mesa = MesaReference::Open(kW, kH, &why);
  ASSERT_TRUE(mesa) << why;
  const REAL zNear = 0.0f, zFar = 1024.0f;
  const REAL tolerance = (zFar - zNear) / 4096.0f;

  struct Scene {
    const char* name;
    std::vector<SceneTriangle> triangles;
  };
  std::vector<Scene> scenes = {{"seeded", SeededTriangles(200, kW, kH)},
                               {"cube", PerspectiveCube(this->dev())}};
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    const UINT32 background = 0xFF000000u;
    this->r_.FillFrame(background);
    SoftRenderDevice::ClearInfoBuffer(this->dev(), &this->dev()->infoBuffer);
    if constexpr (sizeof(Cell) == 4) {
      const INT32 all[4] = {0, 0, kW, kH};
      SetInfoBufferOf<Cell>(&this->dev()->infoBuffer, all);
    }
    mesa->SetDepthRange(zNear, zFar);
    mesa->Clear(background, zFar);
    std::vector<MesaTriangle> reference;
    for (const SceneTriangle& t : scene.triangles) {
      REAL v[3][5];
      MesaTriangle m;
      for (INT32 k = 0; k < 3; ++k) {
        v[k][0] = t.v[k][0];
        v[k][1] = t.v[k][1];
        v[k][2] = t.v[k][2];
        v[k][3] = 1.0f;
        v[k][4] = 1.0f;
        m.v[k] = {t.v[k][0], t.v[k][1], t.v[k][2]};
      }
      m.color = t.color;
      reference.push_back(m);
      this->SetColor(t.color >> 16 & 0xFF, t.color >> 8 & 0xFF, t.color & 0xFF);
      this->DrawFlat(v[0], v[1], v[2]);
    }
    mesa->DrawTriangles(reference);
    const std::vector<UINT32> theirs = mesa->ReadColor();
    const std::vector<float> theirDepth = mesa->ReadDepth();

    std::vector<UINT32> ours(kW * kH), difference(kW * kH);
    INT32 compared = 0, coverageDiffers = 0, depthDiffers = 0;
    for (INT32 y = 0; y < kH; ++y)
      for (INT32 x = 0; x < kW; ++x) {
        const size_t i = static_cast<size_t>(y) * kW + x;
        ours[i] = this->r_.Pixel(x, y);
        const UINT32 expected = theirs[i] == background ? background : FlatScaled(theirs[i]);
        difference[i] = ours[i] == expected ? 0xFF000000u : 0xFFFFFFFFu;
        const PixelTruth truth = TruthAt(scene.triangles, x + 0.5f, y + 0.5f, tolerance);
        if (truth.nearEdge || truth.ambiguous) {
          if (ours[i] != expected) difference[i] = 0xFF404040u;
          continue;
        }
        ++compared;
        if (ours[i] != expected && coverageDiffers++ < 8)
          ADD_FAILURE() << "pixel " << x << ", " << y << ": ours " << std::hex << ours[i] << ", Mesa's "
                        << theirs[i];
        if (truth.nearest >= 0) {
          const REAL depth = this->cells()[y * this->r_.pitch() + x].depth;
          if (std::fabs(depth - theirDepth[i]) > tolerance && depthDiffers++ < 8)
            ADD_FAILURE() << "depth at " << x << ", " << y << ": ours " << depth << ", Mesa's "
                          << theirDepth[i];
        }
      }
    EXPECT_EQ(coverageDiffers, 0);
    EXPECT_EQ(depthDiffers, 0);
    EXPECT_GT(compared, kW * kH / 2);
    const std::string form = sizeof(Cell) == 8 ? "info" : "depth";
    SavePicture(std::string("raster_") + scene.name + "_" + form + "_ours", kW, kH, ours);
    SavePicture(std::string("raster_") + scene.name + "_" + form + "_mesa", kW, kH, theirs);
    SavePicture(std::string("raster_") + scene.name + "_" + form + "_difference", kW, kH, difference);
  }
}

// ---------------------------------------------------------------------------
// The rounding rules at ties: row r is drawn when y_top < r + 0.5 <= y_bottom,
// and column c of a row when x_left < c + 0.5 <= x_right, the edges taken at
// the row's centre line.

TYPED_TEST(Raster, TiesFollowTheRoundingRule) {
  struct TieCase {
    const char* name;
    REAL v[3][2];
    const char* mask;
  };
  const TieCase cases[] = {
      {"right angle at top left",
       {{0.5f, 0.5f}, {6.5f, 0.5f}, {0.5f, 4.5f}},
       "........\n"
       ".####...\n"
       ".###....\n"
       ".#......\n"
       "........\n"
       "........\n"},
      {"right angle at bottom left",
       {{0.5f, 0.5f}, {6.5f, 4.5f}, {0.5f, 4.5f}},
       "........\n"
       ".#......\n"
       ".###....\n"
       ".####...\n"
       ".######.\n"
       "........\n"},
      {"right angle at top right",
       {{1.5f, 1.5f}, {7.5f, 1.5f}, {7.5f, 5.5f}},
       "........\n"
       "........\n"
       "...#####\n"
       ".....###\n"
       "......##\n"
       "........\n"},
      {"square halves meet on the diagonal",
       {{2.5f, 0.5f}, {6.5f, 4.5f}, {2.5f, 4.5f}},
       "........\n"
       "...#....\n"
       "...##...\n"
       "...###..\n"
       "...####.\n"
       "........\n"},
  };
  for (const TieCase& c : cases) {
    SCOPED_TRACE(c.name);
    this->Open(8, 6);
    this->r_.FillFrame(0);
    this->SetColor(255, 255, 255);
    REAL v[3][5];
    for (INT32 k = 0; k < 3; ++k) {
      v[k][0] = c.v[k][0];
      v[k][1] = c.v[k][1];
      v[k][2] = 1.0f;
      v[k][3] = 1.0f;
      v[k][4] = 1.0f;
    }
    this->DrawFlat(v[0], v[1], v[2], 5, 0);
    EXPECT_EQ(this->Mask(FlatScaled(0xFFFFFFFFu)), c.mask);
  }
}

// ---------------------------------------------------------------------------
// The clipper, projection and classification.

TEST(ClipPolygonAxis, KeepsOneSideWithCrossingsOnThePlane) {
  struct Case {
    const char* name;
    INT32 count;
    REAL v[4][3];  // x, y and one attribute
    INT32 axis;
    REAL value;
    BOOL keepAbove;
    INT32 out;
    REAL expect[6][3];
  };
  const Case cases[] = {
      {"first vertex outside: the closing crossing comes last",
       3,
       {{-2, 0, 0}, {2, 0, 4}, {2, 4, 8}},
       0,
       0.0f,
       TRUE,
       4,
       {{0, 0, 2}, {2, 0, 4}, {2, 4, 8}, {0, 2, 4}}},
      {"keep below",
       3,
       {{-2, 0, 0}, {2, 0, 4}, {2, 4, 8}},
       0,
       0.0f,
       FALSE,
       3,
       {{-2, 0, 0}, {0, 0, 2}, {0, 2, 4}}},
      {"wholly inside",
       3,
       {{1, 1, 1}, {3, 1, 1}, {1, 3, 1}},
       1,
       0.0f,
       TRUE,
       3,
       {{1, 1, 1}, {3, 1, 1}, {1, 3, 1}}},
      {"wholly outside", 3, {{1, 1, 1}, {3, 1, 1}, {1, 3, 1}}, 1, 5.0f, TRUE, 0, {}},
      // Across a step below 0.00001 the crossing takes the previous vertex
      // (t = 0) with the coordinate set to the plane.
      {"tiny step",
       3,
       {{0, 0, 0}, {0.000004f, 5, 7}, {-1, 5, 9}},
       0,
       0.000002f,
       FALSE,
       4,
       {{0, 0, 0}, {0.000002f, 0, 0}, {0.000002f, 5, 7}, {-1, 5, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipPoly poly;
    poly.reserved = 0;
    poly.vertSize = 3;
    poly.count = c.count;
    poly.created = 0;
    for (INT32 i = 0; i < c.count; ++i) poly.verts[i] = c.v[i];
    ClipPolygonAxis(&poly, c.axis, c.value, c.keepAbove);
    ASSERT_EQ(poly.count, c.out);
    for (INT32 i = 0; i < c.out; ++i)
      for (INT32 k = 0; k < 3; ++k) EXPECT_NEAR(poly.verts[i][k], c.expect[i][k], 1e-5f) << i << ", " << k;
  }
}

TEST(ClippedPolygonArea, AreaInsideTheRectangle) {
  const REAL unit[4] = {0, 0, 1, 1};
  const REAL square[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  EXPECT_FLOAT_EQ(ClippedPolygonArea(square, unit), 1.0f);
  const REAL half[8] = {0, 0.5f, 0, 1.5f, 1, 1.5f, 1, 0.5f};
  EXPECT_FLOAT_EQ(ClippedPolygonArea(half, unit), 0.5f);
  const REAL away[8] = {3, 3, 3, 4, 4, 4, 4, 3};
  EXPECT_EQ(ClippedPolygonArea(away, unit), 0.0f);
}

TYPED_TEST(Raster, ProjectClassifyVertsSetsTheClipBits) {
  this->Open(320, 240);
  SoftRenderDevice* d = this->dev();  // d = 1280, hither -1120, centre (160, 120)
  struct Case {
    const char* name;
    REAL v[3][3];
    INT32 result;
    UINT32 bits;
  };
  const Case cases[] = {
      {"inside", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, 1, 0},
      {"wholly behind the hither plane", {{0, 0, -1130}, {10, 0, -1125}, {0, 10, -1121}}, 0, 0},
      {"crossing hither: left unprojected", {{0, 0, -1130}, {10, 0, 0}, {0, 10, 0}}, 1, ALL_CLIP},
      // The smallest z starts from 4000: beyond yon is left to the clipper.
      {"beyond yon", {{0, 0, 17000}, {10, 0, 17000}, {0, 10, 17000}}, 1, ALL_CLIP},
      {"crossing the left edge", {{-200, 0, 0}, {10, 0, 0}, {0, 10, 0}}, 1, LEFT_CLIP},
      {"touching top and right", {{160, 120, 0}, {0, 0, 0}, {0, -10, 0}}, 1, TOP_CLIP | RIGHT_CLIP},
      {"wholly below", {{0, -200, 0}, {10, -200, 0}, {0, -210, 0}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    REAL v[3][3];
    std::memcpy(v, c.v, sizeof v);
    REAL w[3] = {0, 0, 0};
    UINT32 flags = ALL_CLIP | PROJECT_W;
    EXPECT_EQ(ProjectClassifyVerts(d, 3, &v[0][0], w, &flags), c.result);
    if (c.result) {
      EXPECT_EQ(flags & ALL_CLIP, c.bits);
    }
    if (c.result && !c.bits) {
      // Projected: (cx + x w, cy - y w), w = d / (d + z).
      EXPECT_FLOAT_EQ(v[1][0], 170.0f);
      EXPECT_FLOAT_EQ(v[2][1], 110.0f);
      EXPECT_FLOAT_EQ(w[0], 1.0f);
    }
    if (c.bits == ALL_CLIP) {
      EXPECT_FLOAT_EQ(v[0][2], c.v[0][2]);
    }
  }
}

// ---------------------------------------------------------------------------
// RenderPolygon.

TYPED_TEST(Raster, EqualRowsDrawNothingButCount) {
  this->Open(16, 12);
  const REAL a[5] = {2, 2.6f, 1, 1, 1}, b[5] = {12, 3.0f, 1, 1, 1}, c[5] = {5, 3.4f, 1, 1, 1};
  this->dev()->polyCount = 0;
  this->Draw(a, b, c, 5, 0);
  EXPECT_TRUE(FillRecorder<TypeParam>::log.empty());
  EXPECT_EQ(this->dev()->polyCount, 1);
}

TYPED_TEST(Raster, HitherCrossingIsClippedInViewSpace) {
  this->Open(320, 240);
  // One vertex behind the hither plane (-1120): the part in front is drawn,
  // projected after clipping; every depth lies in front of the plane.
  const REAL a[5] = {-50, -50, -1200, 1, 1}, b[5] = {50, -50, 100, 1, 1}, c[5] = {0, 60, 100, 1, 1};
  this->Draw(a, b, c, 5, ALL_CLIP);
  ASSERT_FALSE(FillRecorder<TypeParam>::log.empty());
  const REAL hitherDepth = -1120.0f * 1280.0f / (1280.0f - 1120.0f);
  for (const RecordedFill& f : FillRecorder<TypeParam>::log) {
    EXPECT_GE(f.start.values[0], hitherDepth - 1.0f);
    EXPECT_TRUE(std::isfinite(f.start.values[0]));
  }
  // Wholly behind: the classifier rejects it.
  REAL behind[9] = {-50, -50, -1200, 50, -50, -1150, 0, 60, -1130};
  UINT32 flags = ALL_CLIP;
  EXPECT_EQ(ProjectClassifyVerts(this->dev(), 3, behind, nullptr, &flags), 0);
}

TYPED_TEST(Raster, RightAndBottomEdgesAreClippedInside) {
  this->Open(16, 12);
  // Reaching past the frame's right and bottom: clipped at 15.9 and 11.9,
  // so no run leaves the frame.
  const REAL a[5] = {2, 2, 1, 1, 1}, b[5] = {16.6f, 2, 1, 1, 1}, c[5] = {2, 12.6f, 1, 1, 1};
  this->Draw(a, b, c, 5, RIGHT_CLIP | BOTTOM_CLIP);
  INT32 lastRow = 0, lastColumn = 0;
  for (const RecordedFill& f : FillRecorder<TypeParam>::log) {
    lastRow = std::max(lastRow, this->RunRow(f));
    const INT32 first = this->RunColumn(f);
    lastColumn = std::max(lastColumn, f.step > 0 ? first + f.len - 1 : first);
  }
  EXPECT_EQ(lastRow, 11);
  EXPECT_EQ(lastColumn, 15);
}

TYPED_TEST(Raster, FacingCullingAndOrientationColour) {
  this->Open(16, 12);
  // Clockwise on the screen (y down): S > 0.
  const REAL a[5] = {2, 2, 1, 1, 1}, b[5] = {10, 2, 1, 1, 1}, c[5] = {2, 9, 1, 1, 1};
  struct Case {
    INT32 cull;
    bool swap;
    INT32 result;
    bool drawn;
  };
  const Case cases[] = {{0, false, 1, true}, {1, false, 1, false}, {-1, false, 1, true},
                        {0, true, 0, true},  {1, true, 0, true},   {-1, true, 0, false}};
  for (const Case& k : cases) {
    FillRecorder<TypeParam>::log.clear();
    SoftRenderDevice::ClearInfoBuffer(this->dev(), &this->dev()->infoBuffer);
    const INT32 all[4] = {0, 0, 16, 12};
    SetInfoBufferOf<TypeParam>(&this->dev()->infoBuffer, all);
    this->dev()->cull = k.cull;
    const INT32 result = k.swap ? this->Draw(a, c, b, 5, 0) : this->Draw(a, b, c, 5, 0);
    EXPECT_EQ(result, k.result) << k.cull << ", " << k.swap;
    EXPECT_EQ(!FillRecorder<TypeParam>::log.empty(), k.drawn) << k.cull << ", " << k.swap;
  }
  this->dev()->cull = 0;
  this->SetColor(1, 2, 3, 77);
  this->Draw(a, b, c, 5, ORIENT_COLOR);
  EXPECT_EQ(this->dev()->lineColor.red, 255);
  EXPECT_EQ(this->dev()->lineColor.green, 64);
  EXPECT_EQ(this->dev()->lineColor.blue, 78);
  EXPECT_EQ(this->dev()->lineColor.alpha, 77);
  this->Draw(a, c, b, 5, ORIENT_COLOR);
  EXPECT_EQ(this->dev()->lineColor.red, 128);
  EXPECT_EQ(this->dev()->lineColor.blue, 255);
}

TYPED_TEST(Raster, ClippedPolygonIsAFanCountedPerTriangle) {
  this->Open(16, 12);
  // Cut by the top and left edges into a pentagon: three triangles.
  const REAL a[5] = {-4, 3, 1, 1, 1}, b[5] = {6, -4, 1, 1, 1}, c[5] = {10, 10, 1, 1, 1};
  this->dev()->polyCount = 0;
  this->Draw(a, b, c, 5, TOP_CLIP | LEFT_CLIP);
  EXPECT_EQ(this->dev()->polyCount, 3);
  // The pieces tile the clipped triangle: no pixel is filled twice.
  std::vector<INT32> hits(16 * 12, 0);
  for (const RecordedFill& f : FillRecorder<TypeParam>::log)
    for (INT32 k = 0; k < f.len; ++k) ++hits[f.pixel + k * f.step];
  for (INT32 h : hits) EXPECT_LE(h, 1);
}

TYPED_TEST(Raster, RunsStartAtTheLongEdge) {
  this->Open(16, 12);
  // Long edge (top to bottom vertex) on the left: runs go right from it; on
  // the right: they go left from its rightmost pixel, gradients negated.
  const REAL left[3][5] = {{2, 1, 1, 1, 1}, {12, 5, 5, 1, 1}, {2, 9, 1, 1, 1}};
  this->Draw(left[0], left[1], left[2], 5, 0);
  ASSERT_FALSE(FillRecorder<TypeParam>::log.empty());
  for (const RecordedFill& f : FillRecorder<TypeParam>::log) {
    EXPECT_EQ(f.step, 1);
    EXPECT_EQ(this->RunColumn(f), 2);
    EXPECT_GT(f.gradients[0], 0.0f);
  }
  FillRecorder<TypeParam>::log.clear();
  const REAL right[3][5] = {{12, 1, 1, 1, 1}, {2, 5, 5, 1, 1}, {12, 9, 1, 1, 1}};
  this->Draw(right[0], right[1], right[2], 5, 0);
  ASSERT_FALSE(FillRecorder<TypeParam>::log.empty());
  for (const RecordedFill& f : FillRecorder<TypeParam>::log) {
    EXPECT_EQ(f.step, -1);
    EXPECT_EQ(this->RunColumn(f), 11);
    EXPECT_GT(f.gradients[0], 0.0f);  // depth grows leftwards, towards the far vertex
  }
}

TYPED_TEST(Raster, SpanCallCarriesTheRunsValues) {
  this->Open(16, 12);
  // x, y, z, s, t, intensity, w: depth 1 + x, s = x / 16, t = y / 16.
  auto vertex = [](REAL x, REAL y, REAL* v) {
    const REAL values[7] = {x, y, 1 + x, x / 16, y / 16, 0.75f, 1.0f};
    std::memcpy(v, values, sizeof values);
  };
  REAL a[7], b[7], c[7];
  vertex(1, 1, a);
  vertex(14, 1, b);
  vertex(1, 10, c);
  this->SetColor(10, 20, 30, 40);
  this->dev()->renderStyle = 9;
  SoftRenderDevice::SetObjectInfo(this->dev(), 5);
  this->Draw(a, b, c, 7, 0);
  ASSERT_FALSE(FillRecorder<TypeParam>::log.empty());
  const RecordedFill& f = FillRecorder<TypeParam>::log.front();
  EXPECT_EQ(this->RunRow(f), 1);
  EXPECT_EQ(f.start.count, 5);
  EXPECT_EQ(f.start.color, 0x280A141Eu);
  EXPECT_EQ(f.start.styleChannel, 2);
  EXPECT_EQ(f.info, 5u << 20);
  ASSERT_EQ(f.gradients.size(), 5u);
  const INT32 x = this->RunColumn(f);
  EXPECT_NEAR(f.start.values[0], 1 + (x + 0.5f), 1e-4f);
  EXPECT_NEAR(f.start.values[1], (x + 0.5f) / 16, 1e-5f);
  EXPECT_NEAR(f.start.values[2], 1.5f / 16, 1e-5f);
  EXPECT_NEAR(f.start.values[3], 0.75f, 1e-6f);
  for (INT32 i = 5; i < kMaxSpanAttributes; ++i) EXPECT_EQ(f.start.values[i], 0.0f);
  EXPECT_NEAR(f.gradients[0], 1.0f * f.step, 1e-5f);
  EXPECT_NEAR(f.gradients[1], f.step / 16.0f, 1e-6f);
  EXPECT_NEAR(f.gradients[2], 0.0f, 1e-6f);
  // Triangles have no second blend table; the mask marks every pixel passed.
  EXPECT_FALSE(f.shared.blendSecond);
  EXPECT_EQ(f.shared.lightTable.get(), this->dev()->infoBuffer.lightTable.get());
  for (UINT8 m : f.mask) EXPECT_EQ(m, 1);
  // The cells took depth (and, with info, the object).
  const auto& cell = this->cells()[f.cell];
  EXPECT_FLOAT_EQ(cell.depth, f.start.values[0]);
  if constexpr (sizeof(TypeParam) == 8) {
    EXPECT_EQ(cell.info, 5u << 20);
  }
}

TYPED_TEST(Raster, CoplanarSecondPassFailsTheDepthTest) {
  this->Open(16, 12);
  this->r_.FillFrame(0);
  const REAL a[5] = {1, 1, 5, 1, 1}, b[5] = {14, 1, 9, 1, 1}, c[5] = {14, 10, 2, 1, 1},
             d[5] = {1, 10, 3, 1, 1};
  this->SetColor(200, 0, 0);
  this->DrawFlat(a, b, c, 5, 0);
  this->DrawFlat(a, c, d, 5, 0);
  const std::string first = this->Mask(FlatScaled(0xFFC80000u));
  this->SetColor(0, 200, 0);
  this->DrawFlat(a, b, c, 5, 0);
  this->DrawFlat(a, c, d, 5, 0);
  EXPECT_EQ(this->Mask(FlatScaled(0xFFC80000u)), first);
  EXPECT_EQ(this->Mask(FlatScaled(0xFF00C800u)).find('#'), std::string::npos);
}

TYPED_TEST(Raster, PerspectiveRunsComeInChunksOf16) {
  this->Open(64, 48);
  // x, y, z, s w, t w, intensity, w: s runs 0 to 1 along the top row while w
  // falls to 0.5, so s is not linear on the screen. Row 0 is 40 pixels long.
  const REAL w[3] = {1.0f, 0.5f, 1.0f}, sv[3] = {0.0f, 1.0f, 0.0f};
  const REAL xy[3][2] = {{0.0f, 0.0f}, {40.4f, 0.0f}, {0.0f, 40.0f}};
  REAL v[3][7];
  for (INT32 k = 0; k < 3; ++k) {
    const REAL values[7] = {xy[k][0], xy[k][1], 1, sv[k] * w[k], 0, 1, w[k]};
    std::memcpy(v[k], values, sizeof values);
  }
  // The true s at a point: s w and w interpolated over the screen, divided.
  auto trueS = [&](REAL px, REAL py) {
    const double area =
        (xy[1][0] - xy[0][0]) * (xy[2][1] - xy[0][1]) - (xy[1][1] - xy[0][1]) * (xy[2][0] - xy[0][0]);
    const double l1 =
        ((px - xy[0][0]) * (xy[2][1] - xy[0][1]) - (py - xy[0][1]) * (xy[2][0] - xy[0][0])) / area;
    const double l2 =
        ((xy[1][0] - xy[0][0]) * (py - xy[0][1]) - (xy[1][1] - xy[0][1]) * (px - xy[0][0])) / area;
    const double l0 = 1 - l1 - l2;
    const double sw = l0 * sv[0] * w[0] + l1 * sv[1] * w[1] + l2 * sv[2] * w[2];
    return static_cast<REAL>(sw / (l0 * w[0] + l1 * w[1] + l2 * w[2]));
  };
  RasterTrianglePerspective<TypeParam>(this->dev(), nullptr, v[0], v[1], v[2], 7, 6,
                                       FillRecorder<TypeParam>::Span);
  std::vector<const RecordedFill*> row0;
  for (const RecordedFill& f : FillRecorder<TypeParam>::log)
    if (this->RunRow(f) == 0) row0.push_back(&f);
  ASSERT_EQ(row0.size(), 3u);
  EXPECT_EQ(row0[0]->len, 16);
  EXPECT_EQ(row0[1]->len, 16);
  EXPECT_EQ(row0[2]->len, 8);
  for (INT32 k = 0; k < 3; ++k) {
    EXPECT_EQ(row0[k]->step, 1);
    EXPECT_EQ(this->RunColumn(*row0[k]), 16 * k);
    // Each chunk starts at the true s of its first pixel.
    EXPECT_NEAR(row0[k]->start.values[1], trueS(16 * k + 0.5f, 0.5f), 1e-4f) << k;
  }
  // A chunk of 16 steps to the next one's start; the tail to the true s 8
  // steps ahead.
  for (INT32 k = 0; k < 2; ++k)
    EXPECT_NEAR(row0[k]->start.values[1] + 16 * row0[k]->gradients[1], row0[k + 1]->start.values[1], 1e-5f);
  EXPECT_NEAR(row0[2]->start.values[1] + 8 * row0[2]->gradients[1], trueS(40.5f, 0.5f), 1e-4f);
  // Other attributes stay linear (w, attribute 4).
  EXPECT_NEAR(row0[1]->start.values[4], row0[0]->start.values[4] + 16 * row0[0]->gradients[4], 1e-5f);
}

TYPED_TEST(Raster, SubdivisionSplitsEdgesOver50Pixels) {
  this->Open(128, 96);
  auto pieces = [this](REAL bx, REAL cy) {
    FillRecorder<TypeParam>::log.clear();
    const REAL a[7] = {10, 10, 1, 0, 0, 1, 1}, b[7] = {bx, 10, 1, 0, 0, 1, 1}, c[7] = {10, cy, 1, 0, 0, 1, 1};
    SubdivideTriangle<TypeParam>(this->dev(), nullptr, a, b, c, 7, 6, FillRecorder<TypeParam>::Span);
    // A piece restarts the walk at a row above the last run's.
    INT32 count = 1, lastRow = -1;
    for (const RecordedFill& f : FillRecorder<TypeParam>::log) {
      if (this->RunRow(f) < lastRow) ++count;
      lastRow = this->RunRow(f);
    }
    return count;
  };
  EXPECT_EQ(pieces(50, 40), 1);  // the long edge is exactly 50
  EXPECT_EQ(pieces(60, 40), 2);  // 58.3: split once
  EXPECT_GT(pieces(110, 90), 2);
}

TYPED_TEST(Raster, WireframeDrawsTheEdgesThroughRender3Line) {
  this->Open(16, 12);
  // The device's table with a Render3Line that records (a static table: a
  // pool block is only 4-byte aligned, the table's entries need 8).
  static std::vector<std::pair<rnLine, UINT32>> lines;
  lines.clear();
  SoftRenderDeviceMethods recording = *this->dev()->DeviceOps();
  recording.Render3Line = [](rnRender* self, const rnLine* line, const ctColor*) {
    lines.push_back({*line, SoftRenderDevice::Of(self)->clipFlags});
  };
  const SoftRenderDeviceMethods* table = MakeStaticTable(recording);
  const auto* original = this->dev()->DeviceOps();
  this->dev()->vtbl = table;
  const REAL a[5] = {2, 2, 1, 1, 1}, b[5] = {10, 2, 2, 1, 1}, c[5] = {2, 9, 3, 1, 1};
  struct Case {
    INT32 cull;
    bool swap;
    UINT32 clip;
    INT32 result;
    size_t lines;
  };
  // N.z = (B - A) x (C - A) = 56 for (a, b, c); HITHER_CLIP negates it.
  const Case cases[] = {{0, false, 0, 1, 3},
                        {0, true, 0, 0, 3},
                        {-1, true, 0, 0, 0},
                        {1, false, 0, 2, 0},
                        {1, true, 0, 0, 3},
                        {-1, false, 0, 1, 3},
                        {-1, false, HITHER_CLIP, 0, 0},
                        {0, false, HITHER_CLIP | 4, 0, 3}};
  for (const Case& k : cases) {
    lines.clear();
    this->dev()->cull = k.cull;
    this->dev()->polyCount = 0;
    const INT32 result = k.swap ? RenderPolygon<TypeParam>(this->dev(), nullptr, a, c, b, 5, k.clip)
                                : RenderPolygon<TypeParam>(this->dev(), nullptr, a, b, c, 5, k.clip);
    EXPECT_EQ(result, k.result) << k.cull << ", " << k.swap << ", " << k.clip;
    ASSERT_EQ(lines.size(), k.lines);
    EXPECT_EQ(this->dev()->polyCount, k.lines ? 1 : 0);
    for (const auto& l : lines) EXPECT_EQ(l.second, k.clip);
    if (k.lines == 3) {
      EXPECT_EQ(lines[0].first.pt1[0], 2.0f);
      EXPECT_EQ(lines[2].first.pt2[2], 1.0f);  // C - A closes at A
    }
    EXPECT_EQ(this->dev()->clipFlags, static_cast<UINT32>(ALL_CLIP));
  }
  this->dev()->vtbl = original;
  this->dev()->cull = 0;
}

TYPED_TEST(Raster, VertexMarkerIsAFlatSquareInFront) {
  this->Open(16, 12);
  this->r_.FillFrame(0);
  const REAL rect[4] = {3, 2, 7, 5};
  const ctColor red = {255, 0, 0, 255};
  this->SetColor(1, 2, 3, 4);
  RenderVertMarker<TypeParam>(this->dev(), rect, 20.0f, &red);
  EXPECT_EQ(this->dev()->lineColor.red, 1);  // restored
  const std::string expected =
      "................\n"
      "................\n"
      "...####.........\n"
      "...####.........\n"
      "...####.........\n"
      "................\n"
      "................\n"
      "................\n"
      "................\n"
      "................\n"
      "................\n"
      "................\n";
  EXPECT_EQ(this->Mask(FlatScaled(0xFFFF0000u)), expected);
  EXPECT_EQ(this->cells()[3 * 16 + 4].depth, 12.0f);
}

// ---------------------------------------------------------------------------
// The line walk.

// The recorders with the order of the calls kept: 's' span, 'l' line.
template <class Cell>
struct OrderedFills {
  static inline std::vector<char>* log;
  static void Span(INT32 len, INT32 step, UINT32 info, const SpanShared* shared, UINT32* pixel, Cell* cell,
                   const MapLevel* levels, const SpanStart* start, const REAL* gradients) {
    log->push_back('s');
    FillRecorder<Cell>::Span(len, step, info, shared, pixel, cell, levels, start, gradients);
  }
  static void Line(INT32 len, INT32 step, INT32 across, UINT32 info, const SpanShared* shared, UINT32* pixel,
                   Cell* cell, const MapLevel* levels, const LineStart* start, const REAL* gradients) {
    log->push_back('l');
    FillRecorder<Cell>::Line(len, step, across, info, shared, pixel, cell, levels, start, gradients);
  }
};

TYPED_TEST(Raster, RasterEdgeRunsPerMinorRowWithoutWritingCells) {
  this->Open(32, 16);
  std::vector<char> order;
  using Order = OrderedFills<TypeParam>;
  Order::log = &order;
  // x-major, rising one row per 4 pixels, walked right to left.
  const REAL a[5] = {20.5f, 3.5f, 2.0f, 1, 1}, b[5] = {4.5f, 7.5f, 6.0f, 1, 1};
  RasterEdge<TypeParam>(this->dev(), nullptr, a, b, 5, 0, Order::Line, Order::Span);
  const auto& log = FillRecorder<TypeParam>::log;
  ASSERT_EQ(log.size() % 2, 0u);
  ASSERT_FALSE(log.empty());
  for (size_t i = 0; i < order.size(); i += 2) {
    EXPECT_EQ(order[i], 's');
    EXPECT_EQ(order[i + 1], 'l');
  }
  INT32 total = 0, lastRow = -1;
  for (size_t i = 0; i < log.size(); i += 2) {
    const RecordedFill& span = log[i];
    const RecordedFill& line = log[i + 1];
    EXPECT_FALSE(span.line);
    EXPECT_TRUE(line.line);
    EXPECT_EQ(span.len, line.len);
    EXPECT_EQ(span.pixel, line.pixel);
    EXPECT_EQ(line.step, -1);
    EXPECT_EQ(line.across, 32);  // the minor coordinate grows: one row down
    EXPECT_EQ(line.shared.blendSecond.get(), this->dev()->infoBuffer.blendPlain.get());
    const INT32 row = this->RunRow(span);
    EXPECT_GT(row, lastRow);
    lastRow = row;
    EXPECT_NEAR(line.lineStart.values[0], static_cast<REAL>(row), 0.5f);
    EXPECT_NEAR(line.gradients[0], 4.0f / 16, 1e-5f);  // minor change per step (towards b)
    EXPECT_NEAR(line.gradients[2], 4.0f / 16, 1e-5f);
    total += span.len;
  }
  EXPECT_EQ(total, 16);
  EXPECT_EQ(this->RunColumn(log.front()), 20);
  // The cells are only read.
  for (INT32 i = 0; i < 32 * 16; ++i)
    ASSERT_EQ(std::bit_cast<UINT32>(this->cells()[i].depth), kClearDepthBits);
  // A cell nearer than the line masks its pixel.
  this->cells()[5 * 32 + 16].depth = 0.5f;
  FillRecorder<TypeParam>::log.clear();
  order.clear();
  RasterEdge<TypeParam>(this->dev(), nullptr, a, b, 5, 0, Order::Line, nullptr);
  INT32 masked = 0;
  for (const RecordedFill& f : FillRecorder<TypeParam>::log)
    for (UINT8 m : f.mask) masked += m == 0;
  EXPECT_EQ(masked, 1);
  EXPECT_EQ(std::count(order.begin(), order.end(), 's'), 0);
}

// ---------------------------------------------------------------------------
// The map levels.

TEST(SetupMapLevels, AddressesTexelsWithShiftsAndMasks) {
  RasterDevice r;
  ASSERT_TRUE(r.Open(8, 8, false));
  rnTexMap* map = NewTexMap(r.pool(), 256, 64, 32);
  ASSERT_NE(map, nullptr);
  rnTexMap* maps[3] = {nullptr, map, nullptr};
  MapLevel levels[3];
  const REAL g[kMaxSpanAttributes] = {};
  SetupMapLevels(maps, levels, g, g, 1, FALSE);
  // A missing map gives zeros and does not take attributes.
  EXPECT_EQ(levels[0].hShift, 0);
  EXPECT_FALSE(levels[0].texels);
  const MapLevel& l = levels[1];
  EXPECT_EQ(l.vShift, 8);
  EXPECT_EQ(l.hShift, 8);
  EXPECT_EQ(l.rowMask, 0x3F00u);
  EXPECT_EQ(l.columnMask, 255u);
  EXPECT_EQ(l.tileShift, 10);
  EXPECT_EQ(l.texels.get(), map->Ops()->GetDataPtr(map));
  // (0.5, 0.25) in 16.16, shifted, masked: texel 4224.
  auto texel = [&l](REAL s, REAL t) {
    const INT32 u = SpanShiftLeft(static_cast<INT32>(std::lrint(s * 65536)), l.hShift);
    const INT32 v = SpanShiftLeft(static_cast<INT32>(std::lrint(t * 65536)), l.vShift);
    return static_cast<UINT32>((v >> 10) & static_cast<INT32>(l.rowMask)) | ((u >> 16) & l.columnMask);
  };
  EXPECT_EQ(texel(0.5f, 0.25f), 4224u);
  map->vtbl->Release(map);

  rnTexMap* narrow = NewTexMap(r.pool(), 64, 64, 32);
  rnTexMap* one[3] = {narrow, nullptr, nullptr};
  SetupMapLevels(one, levels, g, g, 1, FALSE);
  const MapLevel& n = levels[0];
  const INT32 u = SpanShiftLeft(static_cast<INT32>(std::lrint(-0.25 * 65536)), n.hShift);
  EXPECT_EQ((u >> 16) & static_cast<INT32>(n.columnMask), 48);
  narrow->vtbl->Release(narrow);

  // The offsets of the four taps, as the reference script works them out.
  for (const MapLevelCase& c : kMapLevelCases) {
    rnTexMap* m = NewTexMap(r.pool(), c.width, c.height, 32);
    rnTexMap* list[3] = {m, nullptr, nullptr};
    REAL g1[kMaxSpanAttributes] = {}, g2[kMaxSpanAttributes] = {};
    g1[1] = c.g1s;
    g1[2] = c.g1t;
    g2[1] = c.g2s;
    g2[2] = c.g2t;
    SetupMapLevels(list, levels, g1, g2, 1, FALSE);
    for (INT32 k = 0; k < 4; ++k) {
      EXPECT_EQ(levels[0].offsetS[k], c.s[k]) << c.width << " x " << c.height << " tap " << k;
      EXPECT_EQ(levels[0].offsetT[k], c.t[k]) << c.width << " x " << c.height << " tap " << k;
    }
    m->vtbl->Release(m);
  }
}

TEST(SetupMapLevels, AntiAliasingPicksTheReducedLevel) {
  RasterDevice r;
  ASSERT_TRUE(r.Open(8, 8, false));
  rnTexMap* map = NewTexMap(r.pool(), 256, 256, 32);
  // A level chain node: three words, then the levels.
  Pool* pool = r.pool();
  UINT32* node = static_cast<UINT32*>(pool->vtbl->Alloc(pool, 256 * 32 * 256 / 2 + 12, 0));
  map->txRef = node;
  rnTexMap* maps[3] = {map, nullptr, nullptr};
  MapLevel levels[3];
  REAL g1[kMaxSpanAttributes] = {}, g2[kMaxSpanAttributes] = {};
  g2[1] = 16.0f / 256;  // 16 texels a pixel along s
  SetupMapLevels(maps, levels, g1, g2, 1, TRUE);
  EXPECT_EQ(levels[0].hShift, 6);
  EXPECT_EQ(levels[0].vShift, 6);
  EXPECT_EQ(levels[0].texels.get(), node + 3 + 2048);
  SetupMapLevels(maps, levels, g1, g2, 1, FALSE);
  EXPECT_EQ(levels[0].hShift, 8);
  map->txRef = nullptr;
  pool->vtbl->ReleaseBlock(pool, node);
  map->vtbl->Release(map);
}

// ---------------------------------------------------------------------------
// Clearing rows: every element of the row takes the value, from any start
// and for any length around the 16-byte stores, and nothing beside it does.

TEST(RowFill, FillsExactlyTheRowOfFourAndEightByteElements) {
  for (size_t start = 0; start < 3; ++start)
    for (size_t n = 0; n <= 9; ++n) {
      std::vector<UINT32> words(16, 0xA5A5A5A5u);
      FillRow(words.data() + start, n, 0x01020304u);
      for (size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(words[i], i >= start && i < start + n ? 0x01020304u : 0xA5A5A5A5u) << start << " " << n;
      std::vector<rnInfoCell> cells(16, rnInfoCell{7, 0.5f});
      FillRow(cells.data() + start, n, rnInfoCell{0, -2.0f});
      for (size_t i = 0; i < cells.size(); ++i) {
        const bool inside = i >= start && i < start + n;
        EXPECT_EQ(cells[i].info, inside ? 0u : 7u) << start << " " << n;
        EXPECT_EQ(cells[i].depth, inside ? -2.0f : 0.5f) << start << " " << n;
      }
    }
}

// ---------------------------------------------------------------------------
// The flat filler.

TYPED_TEST(Raster, FillFlatScalesTheColourByTheIntensity) {
  this->Open(8, 2);
  struct Case {
    REAL intensity;
    UINT32 color, pixel;
  };
  const Case cases[] = {
      {1.0f, 0x80FFC800u, 0x80FEC700u}, {0.5f, 0x11C8C8C8u, 0x11636363u}, {0.0f, 0xFFFFFFFFu, 0xFF000000u}};
  for (const Case& c : cases) {
    SpanShared shared{};
    UINT8 mask[4] = {1, 0, 1, 1};
    shared.passMask = mask;
    SpanStart start{};
    start.count = 3;
    start.values[1] = c.intensity;
    start.color = c.color;
    UINT32* pixels = this->r_.pixels();
    std::fill_n(pixels, 8, 0x12345678u);
    FillFlat<TypeParam>(4, -1, 0, &shared, pixels + 5, this->cells() + 5, nullptr, &start, nullptr);
    EXPECT_EQ(pixels[5], c.pixel);
    EXPECT_EQ(pixels[4], 0x12345678u);
    EXPECT_EQ(pixels[3], c.pixel);
    EXPECT_EQ(pixels[2], c.pixel);
    EXPECT_EQ(pixels[6], 0x12345678u);
  }
}

// Runs of every length up to a few groups of four, both ways, under masks
// of mixed bytes (any nonzero byte passes): each pixel whose mask byte is
// set takes the colour, every other pixel, in the run or beside it, keeps
// its value.
TYPED_TEST(Raster, FillFlatWritesExactlyThePassedPixelsOfARunEitherWay) {
  this->Open(32, 2);
  UINT32* pixels = this->r_.pixels();
  SpanStart start{};
  start.count = 3;
  start.values[1] = 1.0f;
  start.color = 0xFF00FF00u;
  const UINT32 colour = 0xFF00FE00u;  // the colour at full intensity, as the flat filler scales it
  UINT32 state = 7;
  for (INT32 step : {1, -1})
    for (INT32 len = 0; len <= 14; ++len) {
      UINT8 mask[16];
      for (UINT8& m : mask) {
        state = state * 1103515245u + 12345u;
        m = (state >> 16) % 3 == 0 ? 0 : static_cast<UINT8>(state >> 24 | 1);
      }
      SpanShared shared{};
      shared.passMask = mask;
      for (INT32 i = 0; i < 32; ++i) pixels[i] = 0x10000000u + static_cast<UINT32>(i);
      const INT32 origin = 15;
      FillFlat<TypeParam>(len, step, 0, &shared, pixels + origin, this->cells() + origin, nullptr, &start,
                          nullptr);
      for (INT32 i = 0; i < 32; ++i) {
        const INT32 k = (i - origin) * step;  // the run's pixel at i, if any
        const bool passed = k >= 0 && k < len && mask[k] != 0;
        EXPECT_EQ(pixels[i], passed ? colour : 0x10000000u + static_cast<UINT32>(i))
            << "step " << step << " len " << len << " pixel " << i;
      }
    }
}

// ---------------------------------------------------------------------------
// What was mended.

TYPED_TEST(Raster, LongRunsAreFilledBeyondTheMaskLength) {
  this->Open(2100, 4);
  this->r_.FillFrame(0);
  this->SetColor(255, 255, 255);
  // Row 0 runs from column 0 to 2083: beyond the 2048 bytes of one mask.
  const REAL a[5] = {-10, 0, 1, 1, 1}, b[5] = {2110, 0, 1, 1, 1}, c[5] = {-10, 40, 1, 1, 1};
  this->DrawFlat(a, b, c, 5, 15);
  INT32 filled = 0;
  for (INT32 x = 0; x < 2100; ++x) filled += this->r_.Pixel(x, 0) == 0xFFFEFEFEu;
  EXPECT_EQ(filled, 2084);
  EXPECT_EQ(this->r_.Pixel(2083, 0), 0xFFFEFEFEu);
}

TYPED_TEST(Raster, BadInputDrawsNothing) {
  this->Open(16, 12);
  const REAL good[3][5] = {{1, 1, 1, 1, 1}, {10, 1, 1, 1, 1}, {1, 9, 1, 1, 1}};
  for (REAL bad : {kNaN, kInf, -kInf}) {
    for (INT32 k = 0; k < 3; ++k) {
      REAL v[3][5];
      std::memcpy(v, good, sizeof v);
      v[k][k % 3] = bad;
      EXPECT_EQ(this->Draw(v[0], v[1], v[2], 5, ALL_CLIP), 0);
      EXPECT_EQ(this->Draw(v[0], v[1], v[2], 5, 0), 0);
      RasterEdge<TypeParam>(this->dev(), nullptr, v[0], v[1], 5, 0, FillRecorder<TypeParam>::Line,
                            FillRecorder<TypeParam>::Span);
    }
  }
  // Huge values project beyond the float range or far off the frame.
  const REAL huge[3][5] = {{-3e38f, 1, 1, 1, 1}, {3e38f, 1, 1, 1, 1}, {1, 3e38f, 1, 1, 1}};
  this->Draw(huge[0], huge[1], huge[2], 5, ALL_CLIP);
  this->Draw(huge[0], huge[1], huge[2], 5, 0);
  RasterEdge<TypeParam>(this->dev(), nullptr, huge[0], huge[2], 5, 0, FillRecorder<TypeParam>::Line,
                        FillRecorder<TypeParam>::Span);
  for (INT32 size : {2, 17, -1}) EXPECT_EQ(this->Draw(good[0], good[1], good[2], size, 0), 0);
  for (const RecordedFill& f : FillRecorder<TypeParam>::log) {
    EXPECT_GE(f.pixel, 0);
    EXPECT_LT(f.pixel + (f.len - 1) * f.step, 16 * 12);
  }
}

TYPED_TEST(Raster, SliverDepthStaysNearItsCorners) {
  this->Open(16, 12);
  // Under 1/16 pixel wide at the middle row, with far corners: the capped
  // 1/W and depth step keep every written depth within 16 of the corners'
  // range (an uncapped 1/W of -100 would carry it thousands away).
  const REAL a[5] = {5.5f, 0, 100, 1, 1}, c[5] = {5.52f, 11.9f, 100, 1, 1};
  const REAL left[5] = {5.49f, 6, 3000, 1, 1}, right[5] = {5.53f, 6, 3000, 1, 1};
  this->Draw(a, left, c, 5, 0);
  this->Draw(a, right, c, 5, 0);
  EXPECT_FALSE(FillRecorder<TypeParam>::log.empty());
  for (const RecordedFill& f : FillRecorder<TypeParam>::log) {
    EXPECT_LE(std::fabs(f.gradients[0]), 16.0f);
    for (INT32 k = 0; k < f.len; ++k) {
      const REAL z = f.start.values[0] + f.gradients[0] * k;
      EXPECT_GE(z, 100.0f - 16.0f);
      EXPECT_LE(z, 3000.0f + 16.0f);
    }
  }
}

}  // namespace

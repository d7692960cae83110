// The rasteriser benchmark's scene, shared by the engine's benchmark and
// its Mesa peer program: at 640 x 480, a perspective cube filling most of
// the frame (all twelve triangles drawn, culling off, so about twice its
// area is rasterised) and a 256 x 256 quad in front of it. Vertices are in
// screen space as the software device projects them (view distance 4 x
// width, centre of the frame): x, y, projected depth, light intensity and w.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

constexpr int kRasterBenchWidth = 640;
constexpr int kRasterBenchHeight = 480;

struct RasterBenchTriangle {
  float v[3][5];
  uint32_t color;  // a frame pixel, 0xAARRGGBB
};

inline std::vector<RasterBenchTriangle> RasterBenchScene() {
  const float d = 4.0f * kRasterBenchWidth, cx = kRasterBenchWidth / 2, cy = kRasterBenchHeight / 2;
  auto project = [&](float x, float y, float z, float* out) {
    const float w = d / (d + z);
    out[0] = cx + x * w;
    out[1] = cy - y * w;
    out[2] = z * w;
    out[3] = 1.0f;
    out[4] = 1.0f;
  };
  static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                   {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  float corners[8][5];
  const float ca = std::cos(0.5f), sa = std::sin(0.5f), cb = std::cos(0.4f), sb = std::sin(0.4f);
  for (int i = 0; i < 8; ++i) {
    const float s = 150.0f;
    const float x = (i & 1) ? s : -s, y = (i & 2) ? s : -s, z = (i & 4) ? s : -s;
    const float x1 = x * ca + z * sa, z1 = -x * sa + z * ca;
    const float y2 = y * cb - z1 * sb, z2 = y * sb + z1 * cb;
    project(x1, y2, z2 + 300.0f, corners[i]);
  }
  std::vector<RasterBenchTriangle> out;
  for (int f = 0; f < 6; ++f) {
    const int* q = kFaces[f];
    const int tris[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
    for (const auto& t : tris) {
      RasterBenchTriangle r;
      for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 5; ++i) r.v[k][i] = corners[t[k]][i];
      r.color = 0xFF000000u | static_cast<uint32_t>(40 + 35 * f) << 16 |
                static_cast<uint32_t>(200 - 25 * f) << 8 | 90;
      out.push_back(r);
    }
  }
  // The quad, 256 x 256 pixels, in front of the cube.
  const float l = 192.0f, t = 112.0f, r = l + 256.0f, b = t + 256.0f, z = -100.0f;
  const float quad[4][2] = {{l, t}, {r, t}, {r, b}, {l, b}};
  const int halves[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (const auto& h : halves) {
    RasterBenchTriangle tri;
    for (int k = 0; k < 3; ++k) {
      const float values[5] = {quad[h[k]][0], quad[h[k]][1], z, 1.0f, 1.0f};
      for (int i = 0; i < 5; ++i) tri.v[k][i] = values[i];
    }
    tri.color = 0xFFE0C040u;
    out.push_back(tri);
  }
  return out;
}

// The quad as a sprite (the fill-mode benchmarks): 64 x 64 texels,
// 0xAARRGGBB, transparent (all bytes 0) outside a disc, half transparent in
// a ring inside its rim, opaque within; and a second map of the same size
// for the two-texture mode. The quad's corners take s and t from 0 to 1.
constexpr int kRasterSpriteSide = 64;
inline std::vector<uint32_t> RasterBenchSprite(bool second) {
  std::vector<uint32_t> texels;
  for (int y = 0; y < kRasterSpriteSide; ++y)
    for (int x = 0; x < kRasterSpriteSide; ++x) {
      const int dx = 2 * x - kRasterSpriteSide + 1, dy = 2 * y - kRasterSpriteSide + 1;
      const int r2 = dx * dx + dy * dy, rim = kRasterSpriteSide * kRasterSpriteSide;
      const uint32_t colour = static_cast<uint32_t>((x * 4) << 16 | (y * 4) << 8 | ((x ^ y) * 4 & 0xFF));
      if (second) {
        texels.push_back(0xFF000000u | (0x808080u + static_cast<uint32_t>((x + y) % 32) * 0x020202u));
      } else if (r2 >= rim) {
        texels.push_back(0);
      } else {
        texels.push_back((r2 >= rim * 3 / 4 ? 0x80000000u : 0xFF000000u) | colour | 0x010101u);
      }
    }
  return texels;
}

// The mesh benchmark's sphere-mapped grid: 100 x 100 squares of two
// triangles (20,000 triangles) over 500 x 400 pixels in the view plane
// (z = 0, where the software device's projection is the identity about the
// frame's centre). Per vertex: view x, y, the map's s, t (two repeats) and
// the sphere-map s, t of a bulging normal; triangles as vertex indices.
constexpr int kRasterMeshSide = 100;
struct RasterBenchMeshVertex {
  float x, y, s, t, s1, t1;
  float normal[3];
};
inline std::vector<RasterBenchMeshVertex> RasterBenchMeshVertices() {
  std::vector<RasterBenchMeshVertex> out;
  for (int j = 0; j <= kRasterMeshSide; ++j)
    for (int i = 0; i <= kRasterMeshSide; ++i) {
      const float u = static_cast<float>(i) / kRasterMeshSide, v = static_cast<float>(j) / kRasterMeshSide;
      RasterBenchMeshVertex m;
      m.x = -250.0f + 500.0f * u;
      m.y = 200.0f - 400.0f * v;
      m.s = 2.0f * u;
      m.t = 2.0f * v;
      const float nx = 0.8f * (u - 0.5f), ny = 0.8f * (0.5f - v);
      const float nz = -std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny));
      m.normal[0] = nx;
      m.normal[1] = ny;
      m.normal[2] = nz;
      m.s1 = 0.5f + 0.5f * nx;
      m.t1 = 0.5f + 0.5f * ny;
      out.push_back(m);
    }
  return out;
}
inline std::vector<int> RasterBenchMeshTriangles() {
  std::vector<int> out;
  const int row = kRasterMeshSide + 1;
  for (int j = 0; j < kRasterMeshSide; ++j)
    for (int i = 0; i < kRasterMeshSide; ++i) {
      const int a = j * row + i, b = a + 1, c = a + row, d = c + 1;
      for (int k : {a, b, d, a, d, c}) out.push_back(k);
    }
  return out;
}

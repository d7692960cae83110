// The rasteriser benchmark's peer: Mesa (through EGL's surfaceless
// platform, the driver chosen by GALLIUM_DRIVER, softpipe by default) draws
// the benchmark scene's triangles with flat colours and a strictly-less
// depth test into a 640 x 480 framebuffer, frame after frame, each frame
// timed to glFinish. Prints "ms_per_frame <value>" and the renderer's name.
// A second argument draws the scene's quad as the sprite of RasterScene.h
// in a fill mode: "nearest", "linear" (sampling), "blend" (by the texel's
// alpha), "alphatest" (transparent texels dropped) or "modulate" (a second
// texture multiplying the first); "flat" (the default) draws it flat.
// "mesh" draws the sphere-mapped grid of RasterScene.h instead of the scene:
// 20,000 triangles with two textures modulated.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "RasterScene.h"
#include "support/MesaReference.h"

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 50;
  const std::string mode = argc > 2 ? argv[2] : "flat";
  std::string why;
  auto mesa = MesaReference::Open(kRasterBenchWidth, kRasterBenchHeight, &why);
  if (!mesa) {
    std::fprintf(stderr, "raster_mesa_peer: %s\n", why.c_str());
    return 1;
  }
  std::vector<MesaTriangle> triangles;
  std::vector<MesaTexTriangle> sprite;
  const std::vector<RasterBenchTriangle> scene = RasterBenchScene();
  const bool mesh = mode == "mesh";
  const bool textured = mode != "flat" && !mesh;
  MesaTexture sprite0, sprite1;
  sprite0.width = sprite0.height = sprite1.width = sprite1.height = kRasterSpriteSide;
  sprite0.texels = RasterBenchSprite(false);
  sprite1.texels = RasterBenchSprite(true);
  sprite0.linear = mode == "linear";
  MesaTexState how;
  how.blend = mode == "blend";
  how.alphaTest = mode == "alphatest";
  how.modulate = mode == "modulate" || mesh;
  std::vector<MesaTexTriangle> grid;
  if (mesh) {
    const std::vector<RasterBenchMeshVertex> verts = RasterBenchMeshVertices();
    const std::vector<int> tris = RasterBenchMeshTriangles();
    for (size_t i = 0; i < tris.size(); i += 3) {
      MesaTexTriangle m;
      for (int k = 0; k < 3; ++k) {
        const RasterBenchMeshVertex& v = verts[static_cast<size_t>(tris[i + k])];
        m.v[k] = {
            kRasterBenchWidth / 2 + v.x, kRasterBenchHeight / 2 - v.y, 0.0f, 1.0f, v.s, v.t, v.s1, v.t1};
      }
      grid.push_back(m);
    }
  }
  // The quad's corners in order: its first triangle is (0, 1, 2), its
  // second (0, 2, 3).
  const float corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const int cornerOf[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (size_t i = 0; i < scene.size(); ++i) {
    const RasterBenchTriangle& t = scene[i];
    if (textured && i + 2 >= scene.size()) {
      MesaTexTriangle m;
      const int half = static_cast<int>(i + 2 - scene.size());
      for (int k = 0; k < 3; ++k) {
        const float* c = corner[cornerOf[half][k]];
        m.v[k] = {t.v[k][0], t.v[k][1], t.v[k][2], 1.0f, c[0], c[1], c[0], c[1]};
      }
      sprite.push_back(m);
      continue;
    }
    MesaTriangle m;
    for (int k = 0; k < 3; ++k) m.v[k] = {t.v[k][0], t.v[k][1], t.v[k][2]};
    m.color = t.color;
    triangles.push_back(m);
  }
  mesa->SetDepthRange(-1000.0f, 1000.0f);
  auto frame = [&] {
    mesa->Clear(0xFF000000u, 1000.0f);
    if (mesh) {
      mesa->DrawTexturedTriangles(grid, sprite0, &sprite1, how);
      mesa->Finish();
      return;
    }
    mesa->DrawTriangles(triangles);
    if (textured) mesa->DrawTexturedTriangles(sprite, sprite0, &sprite1, how);
    mesa->Finish();
  };
  for (int i = 0; i < 3; ++i) frame();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) frame();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::printf("ms_per_frame %.6f\nrenderer %s\n", ms / frames, mesa->Renderer().c_str());
  return 0;
}

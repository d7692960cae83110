// The rasteriser benchmark's peer: Mesa (through EGL's surfaceless
// platform, the driver chosen by GALLIUM_DRIVER, softpipe by default) draws
// the benchmark scene's triangles with flat colours and a strictly-less
// depth test into a 640 x 480 framebuffer, frame after frame, each frame
// timed to glFinish. Prints "ms_per_frame <value>" and the renderer's name.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "RasterScene.h"
#include "support/MesaReference.h"

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 50;
  std::string why;
  auto mesa = MesaReference::Open(kRasterBenchWidth, kRasterBenchHeight, &why);
  if (!mesa) {
    std::fprintf(stderr, "raster_mesa_peer: %s\n", why.c_str());
    return 1;
  }
  std::vector<MesaTriangle> triangles;
  for (const RasterBenchTriangle& t : RasterBenchScene()) {
    MesaTriangle m;
    for (int k = 0; k < 3; ++k) m.v[k] = {t.v[k][0], t.v[k][1], t.v[k][2]};
    m.color = t.color;
    triangles.push_back(m);
  }
  mesa->SetDepthRange(-1000.0f, 1000.0f);
  auto frame = [&] {
    mesa->Clear(0xFF000000u, 1000.0f);
    mesa->DrawTriangles(triangles);
    mesa->Finish();
  };
  for (int i = 0; i < 3; ++i) frame();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) frame();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::printf("ms_per_frame %.6f\nrenderer %s\n", ms / frames, mesa->Renderer().c_str());
  return 0;
}

// The OpenGL device's texture upload against memcpy: a 256 x 256 map of 32
// bits prepared by the device (a slot taken, its texels converted to RGBA,
// handed to OpenGL: one level with bilinear filtering, the GLU mipmap chain
// with trilinear) on a Mesa context, and a memcpy of the map's texels into
// a buffer of their size. Each pass times both back to back (the fastest of
// each kept, since the machine's load disturbs them) after the slot of the
// last prepare was let go; the map is then uploaded again into its slot (as
// a bind with new levels does). Reported: microseconds of each, the ratio
// prepare / memcpy (goals: at most 3 for one level, at most 20 with
// mipmaps) and the ratio upload again / memcpy. Beside them, OpenGL's own
// share: the already converted texels handed to a texture made afresh (as
// a prepare after a release must) and to the same texture again, with the
// prepare and the upload again as ratios of those.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "components/openglrender/OpenGLRenderDevice.h"
#include "core/texture/rnTexMap.h"
#include "platform/LowThread.h"
#include "support/MesaReference.h"

namespace {

constexpr INT32 kGlBenchSide = 256;

double GlBenchSeconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void GlBenchUpload(benchmark::State& state, INT32 filter) {
  double prepareBest = 1e30, uploadBest = 1e30, copyBest = 1e30, glFreshBest = 1e30, glAgainBest = 1e30;
  std::string error;
  platform::RunOnLowStack([&] {
    std::unique_ptr<MesaReference> mesa = MesaReference::Open(16, 16, &error);
    if (!mesa) return 0;
    BenchHost& b = TheBenchHost();
    auto* d = static_cast<OpenGLRenderDevice*>(b.pool->vtbl->Alloc(b.pool, sizeof(OpenGLRenderDevice), 0));
    std::memset(static_cast<void*>(d), 0, sizeof *d);
    d->vtbl = OpenGLRenderMethods();
    d->renderFlags = static_cast<UINT32>(filter);
    d->side = static_cast<OpenGLDeviceSide*>(b.pool->vtbl->Alloc(b.pool, sizeof(OpenGLDeviceSide), 0));
    glGenTextures(kGlTextureNames, d->side->textureNames);
    rnTexMap* map = NewTexMap(b.pool, kGlBenchSide, kGlBenchSide, 32);
    for (INT32 y = 0; y < kGlBenchSide; ++y)
      for (INT32 x = 0; x < kGlBenchSide; ++x) {
        const UINT32 v = 0xFF000000u | static_cast<UINT32>(x) << 16 | static_cast<UINT32>(y) << 8 |
                         static_cast<UINT32>((x ^ y) & 0xFF);
        std::memcpy(map->Data() + y * map->txRowBytes + 4 * x, &v, 4);
      }
    const size_t bytes = size_t{kGlBenchSide} * kGlBenchSide * 4;
    std::vector<UINT8> copy(bytes);
    // The texels as the device hands them to OpenGL (the same bytes,
    // already in red, green, blue, alpha order).
    std::vector<UINT8> rgba(bytes);
    for (size_t i = 0; i < bytes; i += 4) {
      rgba[i] = map->Data()[i + 2];
      rgba[i + 1] = map->Data()[i + 1];
      rgba[i + 2] = map->Data()[i];
      rgba[i + 3] = 255;
    }
    const auto glUpload = [&] {
      if (filter == rlFlags_TEXFILTER_BILINEAR)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kGlBenchSide, kGlBenchSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba.data());
      else
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, kGlBenchSide, kGlBenchSide, GL_RGBA, GL_UNSIGNED_BYTE,
                          rgba.data());
      glFinish();
    };
    GLuint peer = 0;
    for (auto _ : state) {
      for (INT32 pass = 0; pass < 20; ++pass) {
        d->Ops()->UnLoadMaps(d, nullptr);
        glFinish();
        auto t0 = std::chrono::steady_clock::now();
        OpenGLRenderDevice::PrepareMap(d, map, FALSE);
        glFinish();
        prepareBest = std::min(prepareBest, GlBenchSeconds(t0));
        // The same map uploaded again into its slot (new levels, a changed map).
        t0 = std::chrono::steady_clock::now();
        OpenGLRenderDevice::UploadMap(d, map, FALSE, 255, 255);
        glFinish();
        uploadBest = std::min(uploadBest, GlBenchSeconds(t0));
        t0 = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), map->Data(), bytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        copyBest = std::min(copyBest, GlBenchSeconds(t0));
        // OpenGL alone: a texture made afresh, then loaded again.
        if (peer) glDeleteTextures(1, &peer);
        glFinish();
        t0 = std::chrono::steady_clock::now();
        glGenTextures(1, &peer);
        glBindTexture(GL_TEXTURE_2D, peer);
        glUpload();
        glFreshBest = std::min(glFreshBest, GlBenchSeconds(t0));
        t0 = std::chrono::steady_clock::now();
        glUpload();
        glAgainBest = std::min(glAgainBest, GlBenchSeconds(t0));
      }
    }
    if (peer) glDeleteTextures(1, &peer);
    d->Ops()->UnLoadMaps(d, nullptr);
    glDeleteTextures(kGlTextureNames, d->side->textureNames);
    map->vtbl->Release(map);
    b.pool->vtbl->ReleaseBlock(b.pool, d->side.get());
    b.pool->vtbl->ReleaseBlock(b.pool, d);
    return 1;
  });
  if (prepareBest >= 1e30) {
    state.SkipWithError(("no OpenGL context: " + error).c_str());
    return;
  }
  state.counters["prepare_us"] = prepareBest * 1e6;
  state.counters["upload_us"] = uploadBest * 1e6;
  state.counters["memcpy_us"] = copyBest * 1e6;
  state.counters["ratio"] = prepareBest / copyBest;
  state.counters["upload_ratio"] = uploadBest / copyBest;
  state.counters["gl_fresh_us"] = glFreshBest * 1e6;
  state.counters["gl_again_us"] = glAgainBest * 1e6;
  state.counters["prepare_vs_gl_fresh"] = prepareBest / glFreshBest;
  state.counters["upload_vs_gl_again"] = uploadBest / glAgainBest;
}

void BM_GlPrepareOneLevel(benchmark::State& state) { GlBenchUpload(state, rlFlags_TEXFILTER_BILINEAR); }
void BM_GlPrepareMipmaps(benchmark::State& state) { GlBenchUpload(state, rlFlags_TEXFILTER_TRILINEAR); }
BENCHMARK(BM_GlPrepareOneLevel)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GlPrepareMipmaps)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

// Mesh storage: reading each stored form of a 60,000-vertex mesh (300 x 200
// grid, 119,002 triangles, a texture pair per corner, a normal per vertex)
// back into memory form, against copying the same mesh's in-memory arrays
// into new arrays. The stored arrays are copied fresh before each read,
// outside the timing; the normal builder is not timed (a read that drops
// the normals leaves them to it). The counters give microseconds per read
// and per copy, and the ratio (read / copy) for each form.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BenchHost.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/meshes/PolyStore.h"

namespace {

constexpr INT32 kPolyStoreBenchCols = 300;
constexpr INT32 kPolyStoreBenchRows = 200;

PolyAuthoringSettings g_polyStoreBenchSettings;

double PolyStoreBenchSeconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

UINT8* PolyStoreBenchBytes(uArray* a) { return reinterpret_cast<UINT8*>(a) + sizeof(uArray); }

uArray* PolyStoreBenchCopy(Pool* pool, uArray* a) {
  if (!a) return nullptr;
  uArray* c = NewArray(uArrayClassDesc(), pool, 1, a->elemSize, a->numElems);
  std::memcpy(PolyStoreBenchBytes(c), PolyStoreBenchBytes(a),
              static_cast<size_t>(a->elemSize) * static_cast<size_t>(a->numElems));
  return c;
}

void PolyStoreBenchSet(ptr32<uArray>& field, uArray* a) {
  if (uArray* old = field) old->vtbl->Release(old);
  field = a;
}

// The grid mesh with its arrays in memory form.
Poly* PolyStoreBenchMesh(Pool* pool) {
  std::vector<REAL> verts, interps, shades;
  std::vector<INT32> tris;
  for (INT32 r = 0; r < kPolyStoreBenchRows; ++r)
    for (INT32 c = 0; c < kPolyStoreBenchCols; ++c) {
      const REAL z = std::sin(0.05f * static_cast<REAL>(c)) * std::cos(0.07f * static_cast<REAL>(r));
      verts.insert(verts.end(), {static_cast<REAL>(c) * 0.1f, static_cast<REAL>(r) * 0.1f, z});
      shades.insert(shades.end(), {-0.2f * z, 0.3f * z, 1.0f, 1.0f});
    }
  for (INT32 r = 0; r + 1 < kPolyStoreBenchRows; ++r)
    for (INT32 c = 0; c + 1 < kPolyStoreBenchCols; ++c) {
      const INT32 a = r * kPolyStoreBenchCols + c;
      tris.insert(tris.end(), {3 * a, 3 * (a + 1), 3 * (a + kPolyStoreBenchCols), 3 * (a + 1),
                               3 * (a + kPolyStoreBenchCols + 1), 3 * (a + kPolyStoreBenchCols)});
    }
  for (size_t i = 0; i < tris.size(); ++i)
    interps.insert(interps.end(), {static_cast<REAL>(i % 97) / 97.0f, static_cast<REAL>(i % 89) / 89.0f});
  auto* p = static_cast<Poly*>(PolyClass()->vtbl->New(PolyClass(), pool));
  auto array = [&](INT16 size, size_t count, const void* data) {
    uArray* a = NewArray(uArrayClassDesc(), pool, 1, size, static_cast<INT32>(count));
    std::memcpy(PolyStoreBenchBytes(a), data, size * count);
    return a;
  };
  PolyStoreBenchSet(p->hRelVerts, array(12, verts.size() / 3, verts.data()));
  PolyStoreBenchSet(p->hPolys, array(12, tris.size() / 3, tris.data()));
  PolyStoreBenchSet(p->hInterps, array(8, interps.size() / 2, interps.data()));
  PolyStoreBenchSet(p->hShadeArray, array(16, shades.size() / 4, shades.data()));
  return p;
}

// The form is chosen by the benchmark's argument: 0 memory form (the reader
// only checks the triangles), 1 half floats, unit values and packed normals
// (the triangles stay as they are: 3V is beyond 65536), 2 the extended forms.
void BM_PolyStoreReadVsCopy(benchmark::State& state) {
  BenchHost& b = TheBenchHost();
  Pool* pool = b.pool;
  Poly* memory = PolyStoreBenchMesh(pool);
  Poly* stored = PolyStoreBenchMesh(pool);
  const int64_t form = state.range(0);
  g_polyStoreBenchSettings = {form == 2 ? TRUE : FALSE, {TRUE, TRUE, TRUE}};
  SetPolyAuthoringSource([](Poly*, PolyAuthoringSettings* out) {
    *out = g_polyStoreBenchSettings;
    return TRUE;
  });
  if (form > 0) PolyStoreWrite(stored);
  SetPolyAuthoringSource(nullptr);
  Poly* reader = static_cast<Poly*>(PolyClass()->vtbl->New(PolyClass(), pool));

  double read = 0, copy = 0;
  for (auto _ : state) {
    PolyStoreBenchSet(reader->hPolys, PolyStoreBenchCopy(pool, stored->hPolys));
    PolyStoreBenchSet(reader->hRelVerts, PolyStoreBenchCopy(pool, stored->hRelVerts));
    PolyStoreBenchSet(reader->hInterps, PolyStoreBenchCopy(pool, stored->hInterps));
    PolyStoreBenchSet(reader->hShadeArray, PolyStoreBenchCopy(pool, stored->hShadeArray));
    auto t0 = std::chrono::steady_clock::now();
    PolyStoreRead(reader);
    benchmark::ClobberMemory();
    auto t1 = std::chrono::steady_clock::now();
    uArray* copies[4] = {
        PolyStoreBenchCopy(pool, memory->hPolys), PolyStoreBenchCopy(pool, memory->hRelVerts),
        PolyStoreBenchCopy(pool, memory->hInterps), PolyStoreBenchCopy(pool, memory->hShadeArray)};
    benchmark::ClobberMemory();
    auto t2 = std::chrono::steady_clock::now();
    for (uArray* c : copies) c->vtbl->Release(c);
    read += PolyStoreBenchSeconds(t1 - t0);
    copy += PolyStoreBenchSeconds(t2 - t1);
    state.SetIterationTime(PolyStoreBenchSeconds(t2 - t0));
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["read_us"] = read * 1e6 / runs;
  state.counters["copy_us"] = copy * 1e6 / runs;
  state.counters["ratio"] = copy > 0 ? read / copy : 0;
  for (Poly* p : {memory, stored, reader}) p->vtbl->Release(p);
}
BENCHMARK(BM_PolyStoreReadVsCopy)
    ->ArgName("form")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

}  // namespace

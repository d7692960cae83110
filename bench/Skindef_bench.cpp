// The skin's blended form over 10,000 vertices of four influences each
// against the base deformer's plain copy of the same vertices. Counters: ms
// per Calc of both and their ratio (skin over copy).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "BenchHost.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Skindef.h"
#include "core/scene/meshes/deformArgs.h"

namespace {

// A skin with eight bones and a plain deformer are built in the shared pool, then run in turn
// through one deformArgs, so both read the same source vertices and write the same destination.
// Each timing is an average per Calc, and the counters keep the last iteration's figures.
constexpr INT32 kSkinBenchVerts = 10000;
constexpr INT32 kSkinBenchBones = 8;
constexpr INT32 kSkinBenchInfluences = 4;

// Seconds per Calc of the deformer.
double SkinBenchRun(Deformer* d, deformArgs* args, INT32 runs) {
  const auto t0 = std::chrono::steady_clock::now();
  for (INT32 i = 0; i < runs; ++i) {
    d->Ops()->Calc(d, args);
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / runs;
}

void BM_SkindefBlendedVsCopy(benchmark::State& state) {
  Pool* pool = TheBenchHost().pool;
  // The pool is shared, so its string table and reference table are made only when absent. The
  // reference table must exist before the bones are linked to the skin below.
  if (!pool->root0) StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
  if (!ObjRefTableOfPool(pool)) spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool);
  spObjRefTable* table = ObjRefTableOfPool(pool);

  auto* skin = static_cast<Skindef*>(SkindefClass()->vtbl->New(SkindefClass(), pool));
  auto* copy = static_cast<Deformer*>(DeformerClass()->vtbl->New(DeformerClass(), pool));
  skin->skinFlags = skinstyle_blend;
  skin->meshBindPose = fxIdentityMat4;
  for (INT32 b = 0; b < kSkinBenchBones; ++b) {
    auto* bone = static_cast<Geometry*>(GeometryClass()->vtbl->New(GeometryClass(), pool));
    CHAR name[16];
    std::snprintf(name, sizeof name, "bone%d", static_cast<int>(b));
    bone->Ops()->SetName(bone, name);
    // Each bone gets a different matrix, so the blend mixes unlike transforms: bone 3 is turned by
    // 15 and moved 0.3 along x, while bone 0 stays at identity.
    bone->absMat = fxIdentityMat4;
    fxMat4RotateZ(bone->absMat, 5.0f * static_cast<REAL>(b));
    bone->absMat.mX = 0.1f * static_cast<REAL>(b);
    const spObjRef ref = table->Ops()->NewHandleRef(table, skin, bone);
    // The influencer and bind pose lists grow together, so one index names the same bone in both.
    skin->influencerList = skin->influencerList->AddElem(&ref, nullptr);
    skin->bindPoses = skin->bindPoses->AddElem(&fxIdentityMat4, nullptr);
  }
  // Both arrays are sized before their element pointers are taken, since SetNumElements returns
  // the array to use.
  skin->influenceCounts = uArray::SetNumElements(skin->influenceCounts, kSkinBenchVerts);
  skin->contributeList = uArray::SetNumElements(skin->contributeList, kSkinBenchVerts * kSkinBenchInfluences);
  auto* counts = static_cast<UINT8*>(uArray::GetElemPtr(skin->influenceCounts, 0));
  auto* weights = static_cast<inflWeight*>(uArray::GetElemPtr(skin->contributeList, 0));
  for (INT32 v = 0; v < kSkinBenchVerts; ++v) {
    counts[v] = kSkinBenchInfluences;
    // Vertex 6 takes entries 24 to 27, with bones 6, 7, 0 and 1; the four weights of 0.25 sum to
    // 1.
    for (INT32 j = 0; j < kSkinBenchInfluences; ++j)
      weights[kSkinBenchInfluences * v + j] = {(v + j) % kSkinBenchBones, 0.25f};
  }

  // Source and destination in the low heap, as the device's object memory is.
  uArray* src = NewArray(uArrayClassDesc(), pool, 1, 12, kSkinBenchVerts);
  // Twelve bytes an element hold the three REALs of one vertex.
  uArray* dst = NewArray(uArrayClassDesc(), pool, 1, 12, kSkinBenchVerts);
  auto* s = static_cast<REAL*>(uArray::GetElemPtr(src, 0));
  for (INT32 i = 0; i < 3 * kSkinBenchVerts; ++i) s[i] = 0.001f * static_cast<REAL>(i % 997);
  deformArgs args{};
  args.absMat = fxIdentityMat4;
  args.numVerts = kSkinBenchVerts;
  args.pVertsSrc = s;
  args.pVertsDst = static_cast<REAL*>(uArray::GetElemPtr(dst, 0));

  double blended = 0, copied = 0;
  for (auto _ : state) {
    // The run counts differ, 20 against 200, but SkinBenchRun divides by them, so the ratio still
    // compares single calls.
    blended = SkinBenchRun(skin, &args, 20);
    copied = SkinBenchRun(copy, &args, 200);
    state.SetIterationTime(blended + copied);
  }
  state.counters["blended_ms"] = blended * 1e3;
  state.counters["copy_ms"] = copied * 1e3;
  state.counters["ratio"] = copied > 0 ? blended / copied : 0;
  // The casts give the braced list one element type, without which the loop could not deduce it.
  for (spHandle* h : {static_cast<spHandle*>(src), static_cast<spHandle*>(dst), static_cast<spHandle*>(skin),
                      static_cast<spHandle*>(copy)})
    h->vtbl->Release(h);
}
BENCHMARK(BM_SkindefBlendedVsCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Skindef's operations: its seven arrays, the checks of loaded ones, and
// the skinning: each influencer's move from its bind pose to its current
// world matrix, applied to the mesh's stored vertices and normals by the
// strongest influence (rigid) or by all influences weighted (blended).
#include "core/scene/meshes/Skindef.h"

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/VertArray.h"
#include "core/scene/meshes/deformArgs.h"

namespace {

// The seven arrays in field order with their element sizes.
struct SkinArrayField {
  ptr32<uArray> Skindef::*field;
  INT32 elemSize;
};
// clang-format off
constexpr SkinArrayField kSkinArrays[] = {
    // field                       element size
    {&Skindef::influencerList,   kSkinInfluencerSize},
    {&Skindef::bindPoses,        kSkinBindPoseSize},
    {&Skindef::influenceCounts,  kSkinCountSize},
    {&Skindef::contributeList,   kSkinContributeSize},
    {&Skindef::deltaPoses,       kSkinDeltaPoseSize},
    {&Skindef::deltaQuat,        kSkinDeltaQuatSize},
    {&Skindef::orients,          kSkinOrientSize},
};
// clang-format on

INT32 SkinCount(const uArray* a) { return a ? a->numElems : 0; }
template <class T>
T* SkinElems(uArray* a) {
  return a && a->numElems > 0 ? static_cast<T*>(uArray::GetElemPtr(a, 0)) : nullptr;
}

// The influence lists agree with a mesh of numVerts vertices: one count
// per vertex, counts summing to the contributions, every index below the
// influencer count and every delta pose there.
bool SkinListsFit(Skindef* s, INT32 numVerts) {
  if (SkinCount(s->influenceCounts) != numVerts) return false;
  const INT32 nInfl = SkinCount(s->influencerList);
  if (SkinCount(s->deltaPoses) != nInfl) return false;
  const UINT8* counts = SkinElems<UINT8>(s->influenceCounts);
  int64_t sum = 0;
  for (INT32 v = 0; v < numVerts; ++v) sum += counts[v];
  if (sum != SkinCount(s->contributeList)) return false;
  const inflWeight* w = SkinElems<inflWeight>(s->contributeList);
  for (int64_t k = 0; k < sum; ++k)
    if (w[k].index < 0 || w[k].index >= nInfl) return false;
  return true;
}

// The stored positions and normals unchanged: what a vertex outside the
// skin's reach shows.
void SkinKeepStored(deformArgs* a) { Deformer::Calc(nullptr, a); }

// The deltas: deltaPoses[i] = inverse(bindPoses[i]) x the influencer's
// world matrix. One delta per influencer is made first (identity, so a
// fresh influencer that cannot be bound leaves its vertices bound); an
// unresolved influencer keeps its previous delta.
void SkinUpdateDeltas(Skindef* s) {
  const INT32 nInfl = SkinCount(s->influencerList);
  if (SkinCount(s->deltaPoses) != nInfl) {
    if (!s->deltaPoses) s->deltaPoses = NewArray(uArrayClassDesc(), PoolOf(s), 1, kSkinDeltaPoseSize, 0);
    if (!s->deltaPoses) return;
    uArray::Clear(s->deltaPoses);
    s->deltaPoses = uArray::SetNumElements(s->deltaPoses, nInfl);
    if (SkinCount(s->deltaPoses) != nInfl) return;
    fxMat4* d = SkinElems<fxMat4>(s->deltaPoses);
    for (INT32 i = 0; i < nInfl; ++i) d[i] = fxIdentityMat4;
  }
  if (nInfl == 0 || SkinCount(s->bindPoses) != nInfl) return;
  spObjRefTable* table = ObjRefTableOfPool(PoolOf(s));
  if (!table) return;
  const spObjRef* refs = SkinElems<spObjRef>(s->influencerList);
  const fxMat4* binds = SkinElems<fxMat4>(s->bindPoses);
  fxMat4* deltas = SkinElems<fxMat4>(s->deltaPoses);
  for (INT32 i = 0; i < nInfl; ++i) {
    spHandle* bound = table->Ops()->BindRef(table, refs[i], s, FALSE);
    if (!bound || !bound->IsA(GeometryClass())) continue;
    fxMat4 inverse;
    fxMat4Invert(binds[i], inverse);
    fxMat4Mul(inverse, static_cast<Geometry*>(bound)->absMat, deltas[i]);
  }
}

// The frame of both forms: C = absMat x inverse(absMat) x meshBindPose and
// its inverse.
void SkinFrame(Skindef* s, const deformArgs* a, fxMat4& C, fxMat4& Ci) {
  fxMat4 inverse;
  fxMat4Invert(a->absMat, inverse);
  fxMat4Mul(a->absMat, inverse, C);
  fxMat4Mul(C, s->meshBindPose, C);
  fxMat4Invert(C, Ci);
}

// The influence of the largest weight among d entries (the first of equal ones).
const inflWeight& SkinStrongest(const inflWeight* w, INT32 d) {
  INT32 best = 0;
  for (INT32 j = 1; j < d; ++j)
    if (w[j].weight > w[best].weight) best = j;
  return w[best];
}

// The loop of both forms. Blended mixes every influence of a vertex with
// two or more; otherwise the strongest one moves it. A vertex without
// influences keeps its stored position and normal.
void SkinDeform(Skindef* s, deformArgs* a, bool blended) {
  const INT32 n = a->numVerts;
  if (!a->pVertsSrc || !a->pVertsDst || n <= 0) return;
  if (!SkinListsFit(s, n)) {
    SkinKeepStored(a);
    return;
  }
  const REAL* src = a->pVertsSrc.get();
  REAL* dst = a->pVertsDst.get();
  // Normals per vertex are deformed only when there is a record for every
  // vertex; corner normals are copied unchanged at the end anyway.
  const bool normals = a->pShadeSrc && a->pShadeDst && !a->normsOnPoly && a->numShade >= n;
  const REAL* nsrc = normals ? a->pShadeSrc.get() : nullptr;
  REAL* ndst = normals ? a->pShadeDst.get() : nullptr;
  fxMat4 C, Ci;
  SkinFrame(s, a, C, Ci);
  const UINT8* counts = SkinElems<UINT8>(s->influenceCounts);
  const inflWeight* w = SkinElems<inflWeight>(s->contributeList);
  const fxMat4* deltas = SkinElems<fxMat4>(s->deltaPoses);
  INT32 k = 0;
  for (INT32 v = 0; v < n; ++v) {
    const INT32 d = counts[v];
    const REAL* sp = src + 3 * static_cast<size_t>(v);
    REAL* dp = dst + 3 * static_cast<size_t>(v);
    if (d == 0) {
      VertCopyPoints(1, sp, dp);
      if (normals) VertCopyPoints(1, nsrc + 4 * static_cast<size_t>(v), ndst + 4 * static_cast<size_t>(v));
      continue;
    }
    REAL p[3], out[3], nv[3] = {0, 0, 0}, outN[3] = {0, 0, 0};
    VertTransformPoint(C, sp, p);
    if (normals) VertRotateNormal(C, nsrc + 4 * static_cast<size_t>(v), nv);
    if (blended && d >= 2) {
      VertCopyPoints(1, p, out);
      VertCopyPoints(1, nv, outN);
      for (INT32 j = 0; j < d; ++j) {
        const fxMat4& D = deltas[w[k + j].index];
        const REAL wt = w[k + j].weight;
        REAL moved[3];
        VertTransformPoint(D, p, moved);
        for (INT32 c = 0; c < 3; ++c) out[c] += wt * (moved[c] - p[c]);
        if (normals) {
          VertRotateNormal(D, nv, moved);
          for (INT32 c = 0; c < 3; ++c) outN[c] += wt * (moved[c] - nv[c]);
        }
      }
    } else {
      const fxMat4& D = deltas[(blended ? w[k] : SkinStrongest(w + k, d)).index];
      VertTransformPoint(D, p, out);
      if (normals) VertRotateNormal(D, nv, outN);
    }
    k += d;
    VertTransformPoint(Ci, out, dp);
    if (normals) VertRotateNormal(Ci, outN, ndst + 4 * static_cast<size_t>(v));
  }
  if (a->normsOnPoly && a->pShadeSrc && a->pShadeDst && a->numShade > 0)
    VertCopyNormals(a->numShade, a->pShadeSrc.get(), a->pShadeDst.get());
}

}  // namespace

void Skindef::Init(spHandle* self) {
  auto* s = static_cast<Skindef*>(self);
  Pool* pool = PoolOf(self);
  exTRY {
    for (const SkinArrayField& a : kSkinArrays)
      s->*a.field = NewArray(uArrayClassDesc(), pool, 1, a.elemSize, 0);
    exPopTry(FALSE);
  }
  exCATCH {
    for (const SkinArrayField& a : kSkinArrays) {
      if (uArray* made = s->*a.field) made->vtbl->Release(made);
      s->*a.field = nullptr;
    }
    pool->vtbl->ReleaseBlock(pool, self);
    exRethrow();
    return;
  }
  exEND
}

// The arrays are content: every loop of Calc indexes by them, so what a
// file says is checked here once.
void Skindef::Load(spHandle* self, INT32 fixup, uArray* bindList) {
  if (!spHandle::LoadFields(self, fixup, bindList, nullptr)) return;
  auto* s = static_cast<Skindef*>(self);
  Pool* pool = PoolOf(self);
  for (const SkinArrayField& a : kSkinArrays) {
    uArray* arr = s->*a.field;
    if (!arr) continue;
    // Each array a live block of the skin's own pool, named by one field
    // only: Calc grows the delta poses in place of the old block, which a
    // second field naming it would go on using.
    mmBlockHeader* h = FindLiveBlock(pool->heap, arr);
    bool shared = false;
    for (const SkinArrayField& b : kSkinArrays) shared |= &b != &a && (s->*b.field).get() == arr;
    if (!h || h->pool.get() != pool || shared) {
      exTHROW(exErrFileCorrupt);
      return;
    }
    if (!uArray::CheckLoadedOwnedArray(arr)) return;
    if (arr->elemSize != a.elemSize) {
      exTHROW(exErrFileCorrupt);
      return;
    }
  }
  const INT32 nInfl = SkinCount(s->influencerList);
  const INT32 nVerts = SkinCount(s->influenceCounts);
  if (SkinCount(s->bindPoses) != nInfl) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  const UINT8* counts = SkinElems<UINT8>(s->influenceCounts);
  int64_t sum = 0;
  for (INT32 v = 0; v < nVerts; ++v) sum += counts[v];
  const inflWeight* w = SkinElems<inflWeight>(s->contributeList);
  bool fits = sum == SkinCount(s->contributeList);
  for (int64_t k = 0; fits && k < sum; ++k) fits = w[k].index >= 0 && w[k].index < nInfl;
  if (!fits) exTHROW(exErrFileCorrupt);
}

void Skindef::Calc(Deformer* self, deformArgs* args) {
  auto* s = static_cast<Skindef*>(self);
  SkinUpdateDeltas(s);
  switch (s->skinFlags) {
    case skinstyle_rigid:
      CalcRigidDef(s, args);
      break;
    case skinstyle_blend:
      CalcBlendedDef(s, args);
      break;
    default:
      // An unknown style shows the stored vertices rather than leaving the
      // device's memory as it was.
      SkinKeepStored(args);
      break;
  }
}

void Skindef::CalcRigidDef(Skindef* self, deformArgs* args) { SkinDeform(self, args, false); }

void Skindef::CalcBlendedDef(Skindef* self, deformArgs* args) { SkinDeform(self, args, true); }

const DeformerMethods* Skindef::Methods() {
  static const DeformerMethods* table = [] {
    DeformerMethods t = *Deformer::Methods();
    t.Init = Init;
    t.Load = Load;
    t.Calc = Calc;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* SkindefClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x4F07C820, 0x7699, 0x4FD7, {0x84, 0x58, 0x35, 0x68, 0xD7, 0x01, 0xCD, 0x5A}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Skindef::Methods()), "Skindef", "Deformer",
                               sizeof(Skindef), &kGuid);
    return self;
  }();
  return cls;
}

BOOL IsSkindef(const spHandle* object) { return object && object->IsA(SkindefClass()); }

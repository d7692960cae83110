// Morph's operations: its vertex array, the checks of a loaded one, and the
// blend into the parent mesh's vertices during the render traversal, in
// offset mode (the first morph holds the base shape, the others add their
// offsets scaled per axis by their translation) or in blend mode (the
// parent's vertices are the weighted sum of all morphs).
#include "core/scene/meshes/Morph.h"

#include <cstdint>

#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spInstance.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/meshes/VertArray.h"
#include "core/scene/meshes/Wing.h"

namespace {

constexpr INT32 kMorphGrowth = 10;
constexpr INT32 kMorphPointSize = static_cast<INT32>(sizeof(fxVect3));

// The eight-vertex block layout of the processors of level
// spProcLevelKatmai: per block of eight vertices, eight x values, then eight
// y values, then eight z values (24 REALs).
constexpr INT32 kMorphBlockVerts = 8;
constexpr INT32 kMorphBlockReals = 3 * kMorphBlockVerts;

// The points of an array of packed fxVect3 and their count; none (0) for an
// array that is missing or holds other elements.
INT32 MorphPointCount(const uArray* verts) {
  return verts && verts->elemSize == kMorphPointSize ? verts->numElems : 0;
}
REAL* MorphPoints(uArray* verts) { return static_cast<REAL*>(uArray::GetElemPtr(verts, 0)); }

// The points the array's block has room for.
int64_t MorphPointCapacity(const uArray* verts) {
  const UINT32 bytes = BlockHeader(verts)->size;
  return bytes < sizeof(uArray) ? 0 : (bytes - sizeof(uArray)) / static_cast<UINT32>(kMorphPointSize);
}

Morph* MorphFirstChild(Geometry* parent) {
  for (Object* child = parent->hChild; child; child = child->hNext)
    if (IsMorph(child)) return static_cast<Morph*>(child);
  return nullptr;
}

Morph* MorphLastChild(Geometry* parent) {
  Morph* last = nullptr;
  for (Object* child = parent->hChild; child; child = child->hNext)
    if (IsMorph(child)) last = static_cast<Morph*>(child);
  return last;
}

BOOL MorphHostIsKatmai(Morph* self) {
  spInstance* host = spHandle::GetSpInstance(self);
  const spSysInfo* info = host ? host->GetSysInfo() : nullptr;
  return info && info->processorLevel == spProcLevelKatmai;
}

// dst = w x src (set) or dst += w x src, over n packed points.
void MorphBlendPacked(INT32 n, REAL w, const REAL* src, REAL* dst, BOOL set) {
  for (INT32 i = 0; i < 3 * n; ++i) dst[i] = set ? w * src[i] : dst[i] + w * src[i];
}

// The same into the eight-vertex block layout.
void MorphBlendBlocks(INT32 n, REAL w, const REAL* src, REAL* dst, BOOL set) {
  for (INT32 v = 0; v < n; ++v) {
    REAL* lane = dst + v / kMorphBlockVerts * kMorphBlockReals + v % kMorphBlockVerts;
    for (INT32 axis = 0; axis < 3; ++axis) {
      REAL& d = lane[axis * kMorphBlockVerts];
      const REAL s = w * src[3 * v + axis];
      d = set ? s : d + s;
    }
  }
}

// Blend mode into a polygon mesh's vertices.
void MorphBlendPoly(Morph* self, Poly* parent) {
  const REAL w = Morph::BlendWeight(self);
  uArray* verts = parent->hRelVerts;
  const INT32 n = MorphPointCount(self->hMorphVerts);
  if (n <= 0 || n != MorphPointCount(verts)) return;
  const REAL* src = MorphPoints(self->hMorphVerts);
  REAL* dst = MorphPoints(verts);
  const BOOL set = !(parent->polyFlags & pfMorphed);
  if (MorphHostIsKatmai(self) && !(parent->polyFlags & pfHasLink)) {
    // The last block is whole: the array must have room for the count
    // raised to a multiple of eight.
    const int64_t blocks = (static_cast<int64_t>(n) + kMorphBlockVerts - 1) / kMorphBlockVerts;
    if (MorphPointCapacity(verts) >= blocks * kMorphBlockVerts) MorphBlendBlocks(n, w, src, dst, set);
  } else {
    MorphBlendPacked(n, w, src, dst, set);
  }
  // Any following sibling counts, a morph or not.
  if (self->hNext)
    parent->polyFlags |= pfMorphed;
  else
    parent->polyFlags &= static_cast<UINT16>(~pfMorphed);
}

}  // namespace

namespace {

void MorphBlendWing(Morph* self, Wing* parent) {
  if (!parent->GetGeomFlag(mdGEOM_BEHAVE_CHANGE)) return;
  uArray* verts = parent->wingVertValues;
  const INT32 count = MorphPointCount(verts);
  BOOL morphed = (parent->wingFlags & wfMorphed) != 0;
  Morph::BlendOffsets(self, parent, &morphed, count > 0 ? MorphPoints(verts) : nullptr, count);
  if (morphed)
    parent->wingFlags = static_cast<INT16>(parent->wingFlags | wfMorphed);
  else
    parent->wingFlags = static_cast<INT16>(parent->wingFlags & ~wfMorphed);
}

}  // namespace

void Morph::Init(spHandle* self) {
  auto* m = static_cast<Morph*>(self);
  m->SetGeomFlag(mdGEOM_MORPH_AS_DELTA);
  m->hMorphVerts = NewArray(uArrayClassDesc(), PoolOf(self), kMorphGrowth, kMorphPointSize, 0);
}

// The vertex array is read as packed points of 12 bytes by every render, so
// any other element size is refused here.
void Morph::Load(spHandle* self, INT32 fixup, uArray* bindList) {
  if (!spHandle::LoadFields(self, fixup, bindList, nullptr)) return;
  uArray* verts = static_cast<Morph*>(self)->hMorphVerts;
  if (!verts) return;
  if (!uArray::CheckLoadedOwnedArray(verts)) return;
  if (verts->elemSize != kMorphPointSize) exTHROW(exErrFileCorrupt);
}

REAL Morph::BlendWeight(Morph* self) {
  fxMat4Square(self->relMat);
  const REAL* x = self->relMat.Row(0);
  const REAL w = VertLength(x);
  return x[0] <= 0 && x[1] <= 0 && x[2] <= 0 ? -w : w;
}

void Morph::BlendOffsets(Morph* self, Geometry* parent, BOOL* morphed, REAL* verts, INT32 count) {
  Morph* first = *morphed ? nullptr : MorphFirstChild(parent);
  Morph* last = MorphLastChild(parent);
  *morphed = TRUE;
  // The first morph holds the base shape; one of another count leaves the
  // parent as it is.
  if (first) {
    const INT32 n = MorphPointCount(first->hMorphVerts);
    if (n > 0 && n == count) VertCopyPoints(n, MorphPoints(first->hMorphVerts), verts);
  }
  const INT32 n = MorphPointCount(self->hMorphVerts);
  if (self != first && n > 0 && n == count) {
    const REAL* t = self->relMat.Row(3);
    const REAL* m = MorphPoints(self->hMorphVerts);
    for (INT32 i = 0; i < 3 * n; ++i) verts[i] += t[i % 3] * m[i];
  }
  *morphed = self != last;
}

void Morph::Render(Geometry* self, RenderArgs* args) {
  Geometry::Render(self, args);
  auto* m = static_cast<Morph*>(self);
  Object* parent = m->hParent;
  // A winged-edge parent takes the offset-mode steps with its own flag and
  // level-0 positions, in either mode. Any other parent takes nothing.
  if (IsWing(parent)) {
    MorphBlendWing(m, static_cast<Wing*>(parent));
    return;
  }
  if (!IsPoly(parent)) return;
  auto* p = static_cast<Poly*>(parent);
  if (!p->GetGeomFlag(mdGEOM_BEHAVE_CHANGE)) return;
  if (!m->GetGeomFlag(mdGEOM_MORPH_AS_DELTA)) {
    MorphBlendPoly(m, p);
    return;
  }
  uArray* verts = p->hRelVerts;
  const INT32 count = MorphPointCount(verts);
  BOOL morphed = (p->polyFlags & pfMorphed) != 0;
  BlendOffsets(m, p, &morphed, count > 0 ? MorphPoints(verts) : nullptr, count);
  if (morphed)
    p->polyFlags |= pfMorphed;
  else
    p->polyFlags &= static_cast<UINT16>(~pfMorphed);
}

const GeometryMethods* Morph::Methods() {
  static const GeometryMethods* table = [] {
    GeometryMethods t = *Geometry::Methods();
    t.Init = Init;
    t.Load = Load;
    t.Render = Render;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* MorphClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227CA, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Morph::Methods()), "Morph", "Geometry", sizeof(Morph),
                               &kGuid);
    return self;
  }();
  return cls;
}

BOOL IsMorph(const spHandle* object) { return object && object->IsA(MorphClass()); }

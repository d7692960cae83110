// Wing's class operations: the defaults and arrays of a new mesh, copy,
// mark before save, the checks of a loaded mesh, clip, render sort bits,
// the material reference, and its descriptor and method table.
#include "core/scene/meshes/Wing.h"

#include <cmath>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/meshes/WingCheck.h"
#include "core/scene/meshes/WingLocal.h"

namespace {

// The defaults of Init, also given back to non-finite loaded values.
constexpr REAL kWingBoundryWeight = 0.33333f, kWingSurfaceWeight = 1.0f, kWingEdgeSharpness = 1.0f,
               kWingDetail = 2.0f, kWingAutoLodSize = 0.1f;
constexpr INT32 kWingLodDepth = 2, kWingRenderStyle = 18, kWingMaxLightMap = 128;

// Every owned array field of the mesh.
constexpr ptr32<uArray> Wing::*kWingArrayFields[] = {
    &Wing::STNorms,       &Wing::wingVertValues, &Wing::wingFacesLod0, &Wing::wingFacesLod1,
    &Wing::wingFacesLod2, &Wing::wingFacesLod3,  &Wing::wingFacesLod4, &Wing::wingEdgesLod0,
    &Wing::wingEdgesLod1, &Wing::wingEdgesLod2,  &Wing::wingEdgesLod3, &Wing::wingEdgesLod4,
    &Wing::wingVertsLod0, &Wing::wingVertsLod1,  &Wing::wingVertsLod2, &Wing::wingVertsLod3,
    &Wing::wingVertsLod4};

// Only ever shortens: an absent array, or one already at n elements or fewer, is left alone.
void WingTruncate(uArray* a, INT32 n) {
  if (a && a->numElems > n) a->Ops()->Truncate(a, n);
}

void WingFixReal(REAL& value, REAL fallback) {
  if (!std::isfinite(value)) value = fallback;
}

}  // namespace

// Brings the mesh back to its control level: releases levels 1 to 4, cuts the texture records they
// added, and clears the links from level 0 into them. WingEmpty, Mark and Load all rely on it, and
// it walks level 0's faces and edges, so their element sizes must be right beforehand.
void WingDropUpperLevels(Wing* self) {
  for (INT32 L = 1; L < kWingMaxLod; ++L)
    if (self->VertsLod(L) || self->EdgesLod(L) || self->FacesLod(L)) Wing::ReleaseLod(self, L);
  // Only lowered, never raised: a mesh whose Init failed keeps its 0.
  if (self->allocLodDepth > 1) self->allocLodDepth = 1;
  // STNorms is shared by all levels, with level 0's records first. With stNormBase 40 and 100
  // records, the 60 from index 40 on go.
  if (self->stNormBase >= 0) WingTruncate(self->STNorms, self->stNormBase);
  mdWFace* faces = self->Faces(0);
  // These fields index arrays of level 1, which no longer exists; left as they were, they would
  // lead a later walk to released elements.
  for (INT32 f = 0, n = self->NumFaces(0); f < n; ++f) {
    faces[f].nSubFaces = 0;
    faces[f].subMidVert = faces[f].subMidSTNorm = faces[f].subFaceOffset = kWingNone;
  }
  mdWEdge* edges = self->Edges(0);
  for (INT32 e = 0, n = self->NumEdges(0); e < n; ++e) {
    edges[e].subMidVert = kWingNone;
    edges[e].subMidSTNorms[0] = edges[e].subMidSTNorms[1] = 0;
    edges[e].subEdges[0] = edges[e].subEdges[1] = kWingNone;
  }
}

// Leaves the mesh without geometry but keeps the level 0 arrays themselves, so new elements can be
// appended at once. The settings and the particle counter are not touched.
void WingEmpty(Wing* self) {
  WingDropUpperLevels(self);
  WingTruncate(self->VertsLod(0), 0);
  WingTruncate(self->EdgesLod(0), 0);
  WingTruncate(self->FacesLod(0), 0);
  WingTruncate(self->wingVertValues, 0);
  WingTruncate(self->STNorms, 0);
  // Must follow the records down to 0, since the base may not exceed the number of texture
  // records; Load rejects a mesh where it does.
  self->stNormBase = 0;
}

void Wing::Init(spHandle* handle) {
  // All plain fields are set before the first allocation, so they hold their defaults even when an
  // array cannot be made.
  auto* self = static_cast<Wing*>(handle);
  self->lightMapIndex = 0;
  self->boundryWeight = kWingBoundryWeight;
  self->surfaceWeight = kWingSurfaceWeight;
  self->edgeSharpness = kWingEdgeSharpness;
  self->detail = kWingDetail;
  self->LodDepth = kWingLodDepth;
  self->useAutoLod = FALSE;
  self->AutoLodSize = kWingAutoLodSize;
  self->wingFlags = 0;
  self->maxParticleIndex = 1;
  self->nPolys = 0;
  self->nVerts = 0;
  self->renderStyle = kWingRenderStyle;
  self->allocLodDepth = 1;
  self->stNormBase = 0;
  Pool* pool = PoolOf(self);
  exTRY {
    self->STNorms = NewArray(uArrayClassDesc(), pool, kWingGrowth, kWingSTNormSize, 0);
    self->wingVertValues = NewArray(uArrayClassDesc(), pool, kWingGrowth, kWingValuesSize, 0);
    NewLod(self, 0);
    self->allocLodDepth = 1;
    exPopTry(FALSE);
  }
  // Unlike Copy, this handler does not rethrow: allocLodDepth 0 is what marks the mesh as having
  // no level.
  exCATCH {
    ReleaseLod(self, 0);
    self->allocLodDepth = 0;
    exPopTry(FALSE);
  }
  exEND
}

spHandle* Wing::Copy(spHandle* self, CopyArgs* args) {
  spHandle* copy = nullptr;
  exTRY {
    copy = Geometry::Copy(self, args);
    exPopTry(FALSE);
  }
  exCATCH {
    if (copy) {
      auto* object = static_cast<Object*>(copy);
      object->Ops()->HDispose(object);
    }
    exRethrow();
    return nullptr;
  }
  exEND
  return copy;
}

void Wing::Mark(spHandle* handle, MarkArgs* args) {
  auto* self = static_cast<Wing*>(handle);
  // This changes the live mesh, not just what is stored: after a save the derived levels have to
  // be built again. It runs before Object::Mark so that the upper arrays are already detached by
  // then.
  WingDropUpperLevels(self);
  // Load refuses a mesh with a LodDepth above kWingMaxLod, so a larger value is cut here to keep
  // the stored mesh loadable.
  if (self->LodDepth > kWingMaxLod) self->LodDepth = kWingMaxLod;
  Object::Mark(handle, args);
}

// A stored mesh is content: its arrays, counts and links are all checked
// before anything walks them, and what it stores of the derived levels is
// dropped (they are rebuilt from level 0).
void Wing::Load(spHandle* handle, INT32 fixup, uArray* bindList) {
  if (!spHandle::LoadFields(handle, fixup, bindList, nullptr)) return;
  auto* self = static_cast<Wing*>(handle);
  Pool* pool = PoolOf(self);
  // Every array field is loaded and checked, those of the upper levels too, because
  // WingDropUpperLevels releases them further down. Null fields are skipped, so two absent arrays
  // do not count as shared.
  for (ptr32<uArray> Wing::*field : kWingArrayFields) {
    uArray* a = self->*field;
    if (!a) continue;
    pool->vtbl->LoadObject(pool, a, bindList);
    if (BlockHeader(a)->flags & mmfLoading) {  // its own load refused it
      exTHROW(exErrFileCorrupt);
      return;
    }
    if (!uArray::CheckLoadedOwnedArray(a)) return;
    // Two fields owning one array would have an append through one move
    // the block under the other.
    for (ptr32<uArray> Wing::*other : kWingArrayFields)
      if (other != field && self->*other == a) {
        exTHROW(exErrFileCorrupt);
        return;
      }
  }
  struct SizeRule {
    ptr32<uArray> Wing::*field;
    INT16 elemSize;
  };
  // The five arrays a mesh cannot do without. The accessors cast elements to fixed records, so a
  // wrong element size would make indexing run past the data; this has to be settled before
  // WingDropUpperLevels writes to faces and edges. Upper levels need no rule, as they are dropped
  // unread.
  static const SizeRule kSizes[] = {
      {&Wing::STNorms, kWingSTNormSize},     {&Wing::wingVertValues, kWingValuesSize},
      {&Wing::wingFacesLod0, kWingFaceSize}, {&Wing::wingEdgesLod0, kWingEdgeSize},
      {&Wing::wingVertsLod0, kWingVertSize},
  };
  for (const SizeRule& rule : kSizes) {
    const uArray* a = self->*rule.field;
    if (!a || a->elemSize != rule.elemSize) {
      exTHROW(exErrFileCorrupt);
      return;
    }
  }
  // Positions run parallel to level 0's vertices, so both counts must agree, and stNormBase must
  // lie within the records because it is used as a truncation length.
  if (self->LodDepth > kWingMaxLod || self->NumVertValues() != self->NumVerts(0) || self->stNormBase < 0 ||
      self->stNormBase > self->NumSTNorms()) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  // Whatever depth was stored, level 0 is known to be present at this point and is the only level
  // kept.
  self->allocLodDepth = 1;
  WingDropUpperLevels(self);
  // Runs after the drop, so the checker sees level 0 alone, with its links to the next level
  // already cleared.
  if (WingCheckMesh(self) != kWingCheckOk) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  // Bad numbers are repaired where bad structure is refused: infinities and NaN get Init's
  // defaults, while any finite value is kept as stored.
  WingFixReal(self->boundryWeight, kWingBoundryWeight);
  WingFixReal(self->surfaceWeight, kWingSurfaceWeight);
  WingFixReal(self->edgeSharpness, kWingEdgeSharpness);
  WingFixReal(self->detail, kWingDetail);
  WingFixReal(self->AutoLodSize, kWingAutoLodSize);
  if (self->lightMapIndex < 0 || self->lightMapIndex > kWingMaxLightMap) self->lightMapIndex = 0;
}

INT32 Wing::Clip(Geometry*, RenderArgs*) { return -1; }

void Wing::Render(Geometry* g, RenderArgs* args) {
  Geometry::Render(g, args);
  if (!args) return;
  auto* self = static_cast<Wing*>(g);
  const INT32 style = self->renderStyle;  // sign-extended
  if (self->cull == -1) self->SetGeomFlag(mdGEOM_SORT0);
  // The style packs several fields. For 0x32, the bits under 0x1E0 give 0x20, so SORT1 is set, and
  // the low five give 18, which passes the light map test below. Init's default 18 has none of the
  // 0x1E0 bits and sets no SORT1.
  if ((style & 0x1E0) == 0x20) self->SetGeomFlag(mdGEOM_SORT1);
  Material* light = args->lightMap;
  if (light && (style & 0x1F) >= 16) {
    rnTexMap* map = light->Ops()->GetRenderMap(light, self->lightMapIndex, args->renderH);
    // The light map comes from the render arguments, not from the mesh's own material, and no map
    // may be returned for this index.
    if (map && (map->txFlags & txHasAlpha)) self->SetGeomFlag(mdGEOM_SORT2);
  }
}

spObjRef* Wing::GetMaterialRef(Geometry* self) { return &static_cast<Wing*>(self)->hMaterial; }

const WingMethods* Wing::Methods() {
  static const WingMethods* table = [] {
    WingMethods t{};
    // The inherited slots are copied first and then overridden; in the other order the copy would
    // wipe out Wing's own entries. EvaluateDetail and TransformParticle lie beyond Geometry's
    // table, so they have to be filled in here.
    static_cast<GeometryMethods&>(t) = *Geometry::Methods();
    t.Init = Init;
    t.Copy = Copy;
    t.Mark = Mark;
    t.Load = Load;
    t.Clip = Clip;
    t.Render = Render;
    t.GetMaterialRef = GetMaterialRef;
    t.Display = Display;
    t.EvaluateDetail = EvaluateDetail;
    t.TransformParticle = TransformParticle;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* WingClass() {
  // The static initialiser runs once, so every caller gets the same descriptor, which IsWing
  // depends on when it compares classes.
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x0F95AB11, 0x508A, 0x4D93, {0xB0, 0xB1, 0x10, 0xE2, 0x0D, 0x8A, 0x6F, 0xC2}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Wing::Methods()), "Wing", "Geometry", sizeof(Wing),
                               &kGuid);
    return self;
  }();
  return cls;
}

// Null gives FALSE without building the descriptor.
BOOL IsWing(const spHandle* object) { return object && object->IsA(WingClass()); }

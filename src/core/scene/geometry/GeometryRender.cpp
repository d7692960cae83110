// Geometry's render traversal: each geometry brings its world matrix up to
// date (turning to face the eye first when asked), hands it down to its
// children, and puts itself into the frame's one sort list; the root list of
// the frame sorts that list by draw class and depth and displays every entry
// in order. The base Display draws the centre marker of a geometry that shows
// its vertices while the device shows axes.
//
// The walk over descendants stops at kGeometryMaxDepth, so a crafted tree
// cannot exhaust the engine stack.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxRoutines.h"
#include "core/math/fxVect3.h"
#include "core/objects/mdTreeWalker.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/world/World.h"

namespace {

// One entry of the frame's sort list (8 bytes): the depth key and the geometry.
struct GeometryRenderEntry {
  REAL key;
  ptr32<Geometry> geometry;
};
static_assert(sizeof(GeometryRenderEntry) == 8);

// The sort list starts with room for 20 entries; whenever it must grow it
// takes as many spare entries as it holds (up to the array's largest growth
// step), so a frame of n geometries copies the list O(log n) times.
constexpr INT32 kGeometryRenderInitialRoom = 20;
constexpr INT32 kGeometryRenderMaxGrowth = 0x7FFF;

// The texture flags of a render map that has alpha.
constexpr UINT32 kGeometryRenderTxHasAlpha = 0x18;

// The frames' sort lists this thread's walks made and have not yet drawn,
// by address. Their blocks are closed to scripts: the draw follows the
// geometry words of their entries, so only the walk writes them.
thread_local std::vector<UINT32> geometryRenderFrameLists;

bool GeometryRenderIsFrameList(UINT32 word) {
  return std::find(geometryRenderFrameLists.begin(), geometryRenderFrameLists.end(), word) !=
         geometryRenderFrameLists.end();
}
// The list at `from` now lies at `to` (0: it is gone).
void GeometryRenderMoveFrameList(UINT32 from, UINT32 to) {
  auto it = std::find(geometryRenderFrameLists.begin(), geometryRenderFrameLists.end(), from);
  if (it == geometryRenderFrameLists.end()) return;
  if (to)
    *it = to;
  else
    geometryRenderFrameLists.erase(it);
}

// Nesting of the walk below the geometry or list it started at. The engine
// runs on one thread per instance; the counter is per thread so that engine
// copies on other threads keep their own.
thread_local INT32 geometryRenderDepth = 0;

// The texture flags of the map the material draws the geometry with on the
// device (0 when it has none). A referenced object whose table lacks the
// material's operations has no map.
UINT32 GeometryRenderMapFlags(Material* material, UINT8 textureIndex, rnRender* renderH) {
  UINT32 slots = 0;
  if (!MethodTableSlots(material->vtbl.get(), &slots) || slots < static_cast<UINT32>(methNumMaterial))
    return 0;
  rnTexMap* map = material->Ops()->GetRenderMap(material, textureIndex, renderH);
  return map ? map->Flags() : 0u;
}

// The draw class: level x 2, then the sort bits (ORed in). Lower classes draw
// first.
INT32 GeometryRenderSortClass(const Geometry* g) {
  INT32 cls = static_cast<INT32>(g->level) * 2;
  if (g->GetGeomFlag(mdGEOM_SORT0)) cls |= 1;
  if (g->GetGeomFlag(mdGEOM_SORT1)) cls |= 0x400;
  if (g->GetGeomFlag(mdGEOM_SORT2)) cls |= 0x800;
  return cls;
}

// An entry's place in the drawing order as one word: the class in the high
// half (lower first), the key in the low half mapped so that a larger REAL
// gives a smaller word (far to near).
struct GeometryRenderSortItem {
  uint64_t order;
  UINT32 index;  // the entry in the frame's list; equal orders keep list order
};

uint64_t GeometryRenderOrder(INT32 sortClass, REAL key) {
  UINT32 bits;
  std::memcpy(&bits, &key, sizeof bits);
  const UINT32 ascending = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
  return (static_cast<uint64_t>(static_cast<UINT32>(sortClass)) << 32) | ~ascending;
}

bool GeometryRenderIsIdentity(const fxMat4& m) {
  return std::memcmp(&m, &fxIdentityMat4, sizeof(fxMat4)) == 0;
}

// Appends (key, g) to the frame's list; the array may move as it grows.
void GeometryRenderAppend(RenderArgs* args, Geometry* g) {
  uArray* list = args->objectSortArray;
  if (!list) return;
  const fxMat4& v = args->viewMat;
  fxVect3 pos;
  fxRoutines.transform(v, g->absMat.Row(3), pos);
  GeometryRenderEntry entry{pos[2] + 0.8f * fxRoutines.magnitude(v.Row(0)) * g->absRadius, g};
  list->elemAlloc =
      static_cast<INT16>(std::clamp(list->numElems, kGeometryRenderInitialRoom, kGeometryRenderMaxGrowth));
  uArray* grown = list->AddElem(&entry, nullptr);
  if (grown != list) GeometryRenderMoveFrameList(LowWord(list), LowWord(grown));
  args->objectSortArray = grown;
}

// Sorts the items by order, equal orders keeping their place: a stable
// radix sort of four 11-bit digits, since an order has 44 significant bits
// (a class below 0x1000 above the 32-bit key). Its cost grows linearly with
// the frame, where a comparison sort's grows by n log n. A digit that every
// item shares is skipped.
void GeometryRenderSortItems(std::vector<GeometryRenderSortItem>& items) {
  constexpr INT32 kDigitBits = 11;
  constexpr INT32 kOrderBits = 44;
  constexpr size_t kBuckets = size_t{1} << kDigitBits;
  const size_t n = items.size();
  if (n < 2) return;
  std::vector<GeometryRenderSortItem> scratch(n);
  GeometryRenderSortItem* from = items.data();
  GeometryRenderSortItem* to = scratch.data();
  std::vector<size_t> start(kBuckets);
  for (INT32 shift = 0; shift < kOrderBits; shift += kDigitBits) {
    std::fill(start.begin(), start.end(), size_t{0});
    for (size_t i = 0; i < n; ++i) ++start[(from[i].order >> shift) & (kBuckets - 1)];
    if (start[(from[0].order >> shift) & (kBuckets - 1)] == n) continue;
    size_t at = 0;
    for (size_t& b : start) {
      const size_t count = b;
      b = at;
      at += count;
    }
    for (size_t i = 0; i < n; ++i) to[start[(from[i].order >> shift) & (kBuckets - 1)]++] = from[i];
    std::swap(from, to);
  }
  if (from != items.data()) std::copy(from, from + n, items.data());
}

// The end of a frame: sorts the list by class (lower first) and, within a
// class, by key (larger, farther, first), displays every entry in that
// order and releases the list. A frame whose list is gone (a script's
// override, lent the record, cleared the word) has nothing to draw.
void GeometryRenderDrawList(RenderArgs* args) {
  uArray* list = args->objectSortArray;
  if (!list) return;
  const INT32 n = list->GetNumElements();
  auto* entries = static_cast<GeometryRenderEntry*>(list->Ops()->GetElemPtr(list, 0));
  // Each entry's order is worked out once (class, then key descending) into
  // a native word, so the sort compares words and does not go back to the
  // geometries, which lie all over the heap.
  std::vector<GeometryRenderSortItem> items(static_cast<size_t>(n));
  for (INT32 i = 0; i < n; ++i)
    items[static_cast<size_t>(i)] = {
        GeometryRenderOrder(GeometryRenderSortClass(entries[i].geometry), entries[i].key),
        static_cast<UINT32>(i)};
  GeometryRenderSortItems(items);
  // Sorted, the geometries are visited in no memory order: fetch a few
  // ahead of the one being displayed.
  constexpr size_t kAhead = 16;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i + kAhead < items.size()) {
      const auto* next = reinterpret_cast<const char*>(entries[items[i + kAhead].index].geometry.get());
      __builtin_prefetch(next);
      __builtin_prefetch(next + 176);  // absMat onwards
      __builtin_prefetch(next + 224);  // flags, id, colour
    }
    Geometry* g = entries[items[i].index].geometry;
    GeometryOpsOf(g)->Display(g, args);
  }
  args->objectSortArray = nullptr;
  GeometryRenderMoveFrameList(LowWord(list), 0);
  list->vtbl->Release(list);
}

}  // namespace

// A script's RenderArgs: the device none or a device record (the displays
// call it, and take none as no device); the parent matrix none or 48 bytes
// the script may read (the transforms read it); the light map none or a
// material (the meshes ask it for its map); the sort list none or a frame's
// list the walk made and has not drawn, its entries closed to scripts (the
// draw displays the geometry of every entry and releases the list). The
// link words (srcVerts, srcShades, objOffset and their counts) are the
// mesh's display's own: it sets them before its links read them.
bool RenderArgsGate(const void* record, const spGateContext& gate) {
  const auto* args = static_cast<const RenderArgs*>(record);
  static constexpr spArgCheck kDevice = spDefaultCheck<rnRender*>(0);
  static constexpr spArgCheck kMatrix = spDefaultCheck<const fxMat4*>(0);
  static constexpr spArgCheck kMaterial = spDefaultCheck<Material*>(0);
  static constexpr spArgCheck kArray = spDefaultCheck<uArray*>(0);
  if (!gate.Passes(args->renderH.word(), kDevice) || !gate.Passes(args->parentMat.word(), kMatrix) ||
      !gate.Passes(args->lightMap.word(), kMaterial))
    return false;
  const UINT32 list = args->objectSortArray.word();
  if (list == 0) return true;
  if (!GeometryRenderIsFrameList(list) || !gate.Passes(list, kArray)) return false;
  uArray* a = args->objectSortArray;
  return a->elemSize == static_cast<INT16>(sizeof(GeometryRenderEntry)) &&
         !spScriptMayAccess(LowWord(uArray::GetElemPtr(a, 0)), 4, true);
}

void Geometry::FaceCameraMatrix(Geometry* self, RenderArgs* args) {
  fxVect3 e = {args->eyePt[0], args->eyePt[1], args->eyePt[2]};
  if (const fxMat4* parent = args->parentMat) {
    fxMat4 inverse;
    fxMat4Invert(*parent, inverse);
    const fxVect3 world = {e[0], e[1], e[2]};
    fxRoutines.transform(inverse, world, e);
  }
  fxMat4& m = self->relMat;
  const REAL s = fxRoutines.magnitude(m.Row(0));
  const REAL* t = m.Row(3);
  const fxVect3 toEye = {e[0] - t[0], 0.0f, e[2] - t[2]};
  fxVect3 z = {0.0f, 0.0f, 1.0f};
  if (fxRoutines.magnitude(toEye) > 0.0f) fxRoutines.normalise(toEye, z);
  const fxVect3 rows[3] = {{z[2], 0.0f, -z[0]}, {0.0f, 1.0f, 0.0f}, {z[0], z[1], z[2]}};
  for (INT32 r = 0; r < 3; ++r)
    for (INT32 j = 0; j < 3; ++j) m.Row(r)[j] = rows[r][j] * s;
  self->ResetFlag(mdOBJ_ABSMAT);
  self->SetGeomFlag(mdGEOM_RELMAT_CHANGED | mdGEOM_ABSPLANE);
}

void Geometry::Render(Geometry* self, RenderArgs* args) {
  if (!args) return;
  if (self->GetFlag(mdOBJ_FACING)) FaceCameraMatrix(self, args);

  // A plain group with an identity relMat, no parent matrix and no change
  // computes nothing and hands the caller's matrix and change flag down.
  BOOL changed = FALSE;
  bool passesOwn = true;
  if (!args->parentMat && self->IsClass(GeometryClass()) && !self->GetGeomFlag(mdGEOM_RELMAT_CHANGED) &&
      GeometryRenderIsIdentity(self->relMat))
    passesOwn = false;
  else
    changed = GeometryOpsOf(self)->ComputeAbsMat(self, args);

  self->ResetFlag(mdOBJ_PHYSICS);

  // Render called on a root outside any list step: the children's walk
  // creates the frame's list, and this call, which began the frame, draws
  // and releases it (a child list never does).
  const bool beginsFrame = !args->objectSortArray;
  if (self->hChild && self->GetFlag(mdOBJ_TREE_INVISIBLE) && OnPlayerHost(self)) {
    GeometryClearObjectIds(self);
  } else if (self->hChild && !self->GetFlag(mdOBJ_TREE_INVISIBLE)) {
    const ptr32<const fxMat4> savedMat = args->parentMat;
    const BOOL savedChanged = args->parentChanged;
    if (passesOwn) {
      args->parentMat = &self->absMat;
      args->parentChanged = args->parentChanged || changed;
    }
    if (IsGeometry(self->hChild)) RenderGeometryList(self->hChild, args);
    args->parentMat = savedMat;
    args->parentChanged = savedChanged;
  }
  if (beginsFrame && args->objectSortArray && self->hParent == nullptr) GeometryRenderDrawList(args);

  self->ResetGeomFlag(mdGEOM_SORT0 | mdGEOM_SORT1 | mdGEOM_SORT2);
  if (Material* material = GeometryOpsOf(self)->GetMaterial(self))
    if (GeometryRenderMapFlags(material, self->textureIndex, args->renderH) & kGeometryRenderTxHasAlpha)
      self->SetGeomFlag(mdGEOM_SORT2);
  self->ResetGeomFlag(mdGEOM_BEHAVE_CHANGE);
}

void GeometryClearObjectIds(Object* root) {
  if (!root) return;
  mdTreeWalker walk(root, mdWalkChildren, GeometryClass());
  while (Object* o = walk.Next()) static_cast<Geometry*>(o)->objectId = 0;
}

void Geometry::RenderGeometryList(Object* first, RenderArgs* args) {
  if (!first || !args) return;
  if (!args->objectSortArray) {
    uArray* list = NewArray(uArrayClassDesc(), PoolOf(first), kGeometryRenderInitialRoom,
                            sizeof(GeometryRenderEntry), 0);
    if (!list) return;
    mmSealBlock(list);
    geometryRenderFrameLists.push_back(LowWord(list));
    args->objectSortArray = list;
  }

  // Below the deepest level the walk goes no further; the root list (depth
  // 0) still sorts and draws what was collected.
  if (geometryRenderDepth < kGeometryMaxDepth) {
    GeometryWalkLevel guard(geometryRenderDepth);
    for (Object* o = first; o; o = o->hNext) {
      if (!IsGeometry(o)) continue;
      auto* g = static_cast<Geometry*>(o);
      GeometryOpsOf(g)->Render(g, args);
      if (!g->GetFlag(mdOBJ_INVISIBLE | mdOBJ_DIGI_INVISIBLE)) GeometryRenderAppend(args, g);
    }
  }
  if (first->hParent) return;

  GeometryRenderDrawList(args);
  // A World's ray-hit records last one frame.
  if (first->IsA(WorldClass())) World::ClearRayHit(static_cast<World*>(first));
}

void Geometry::Display(Geometry* self, RenderArgs* args) {
  if (!args || !self->GetFlag(mdOBJ_SHOWVERTS)) return;
  rnRender* device = args->renderH;
  if (!device) return;
  const rnRenderMethods* ops = device->Ops();
  if (!ops->GetRenderFlag(device, rlFlags_SHOW_AXIS)) return;
  ctColor oldColor{};
  ops->SetLineColor(device, &self->wireColor, &oldColor);
  fxMat4 m;
  fxMat4Mul(self->absMat, args->viewMat, m);
  if (!args->lockObjectId) ops->SetObjectInfo(device, self->objectId);
  ops->RenderCenter(device, m.Row(3));
  ops->SetLineColor(device, &oldColor, nullptr);
}

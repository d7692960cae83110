// The geometry unit's behaviour operations: finding and making the
// transform tracks of a geometry and of its subtree, setting the behaviour
// time, attaching a behaviour, the heading reference, renumbering the
// selected keys of a track, and writing the part of a behaviour tree that
// belongs to a subtree. A behaviour of a geometry is named with the
// behaviour's name followed by the geometry's name, cut to 63 characters.
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/piCom.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/scene/geometry/Geometry.h"
#include "core/text/spString.h"
#include "frame/auBeXform.h"
#include "frame/auClassOps.h"
#include "frame/auGeometry.h"
#include "frame/frBuilderAccess.h"
#include "frame/frSelect.h"

namespace {

// Names of units: 63 characters and the terminator.
constexpr INT32 kGbNameSize = 64;

// The update reason of a changed look.
constexpr INT32 kGbUpdChanged = 3;

// The behaviour's name followed by the geometry's, cut to 63 characters.
void gbCombinedName(auGeometry* self, const CHAR* name, CHAR (&out)[auBehaviorNameSize]) {
  CHAR geomName[kGbNameSize] = "";
  self->Ops()->GetName(self, geomName);
  out[0] = 0;
  StrCatFit(out, sizeof out, name ? name : "");
  StrCatFit(out, sizeof out, geomName);
}

// The class of that name in the unit's host's class table.
spClass* gbClassNamed(frObject* self, const CHAR* name) {
  spInstance* host = spHandle::GetSpInstance(self);
  spClassTable* table = host ? host->GetSpClassTable() : nullptr;
  return table ? table->Ops()->FindClassByName(table, name) : nullptr;
}

frObject* gbUnitOfEngine(spHandle* engine) {
  if (!engine || !HasObjectOperations(engine)) return nullptr;
  return static_cast<frObject*>(static_cast<Object*>(engine)->GetAuObj());
}

auGeometry* gbParentGeometry(auGeometry* self) {
  frObject* up = self->Ops()->GetUpObj(self);
  return auGeometry::IsGeometry(up) ? static_cast<auGeometry*>(up) : nullptr;
}

template <class F>
void gbEachChildGeometry(auGeometry* self, F&& f) {
  for (frObject* child = self->Ops()->GetDownObj(self); child; child = child->Ops()->GetRightObj(child))
    if (auGeometry::IsGeometry(child)) f(static_cast<auGeometry*>(child));
}

// The engine object of class tag named name in the engine tree of top
// (top included), depth first.
Object* gbFindEngineNamed(Object* top, spClass* tag, const CHAR* name) {
  if (!top) return nullptr;
  if (top->IsAFast(tag)) {
    CHAR own[kIdentSize] = "";
    top->Ops()->GetName(top, own);
    if (std::strcmp(own, name) == 0) return top;
  }
  for (Object* c = top->Ops()->Head(top); c; c = c->hNext)
    if (Object* found = gbFindEngineNamed(c, tag, name)) return found;
  return nullptr;
}

// The last transform track of the first-child chain from place.
frObject* gbDeepestFirstTrack(frObject* place) {
  for (frObject* first = place->Ops()->GetDownObj(place); auBeXform::IsXformUnit(first);
       first = place->Ops()->GetDownObj(place))
    place = first;
  return place;
}

// The selection entries of the unit's document, or null.
frSelect* gbDocumentSelection(auGeometry* self) {
  blDoc* doc = self->UnitOps()->GetBlDoc(self);
  return doc ? FrameBuilderAccess().GetSelection(doc) : nullptr;
}

// --- The table's operations

// The document's behaviour of the combined name, else the tree of what the
// geometry ancestors find; in it the object of class tag of the combined
// name. The nearest geometry ancestor asks its own ancestors in turn.
auObject* FindBehavior(auGeometry* self, const CHAR* name, spClass* tag) {
  if (!tag) return nullptr;
  CHAR full[auBehaviorNameSize];
  gbCombinedName(self, name, full);
  frObject* found = nullptr;
  Object* foundEngine = nullptr;
  blDoc* doc = self->UnitOps()->GetBlDoc(self);
  spClass* behaviorClass = BehaviorClass();
  if (doc && FrameBuilderAccess().LoadModel) {
    spHandle* loaded = FrameBuilderAccess().LoadModel(doc, behaviorClass, full);
    if (loaded && HasObjectOperations(loaded)) {
      foundEngine = static_cast<Object*>(loaded);
      found = gbUnitOfEngine(loaded);
    }
  }
  if (!found && !foundEngine) {
    if (auGeometry* parent = gbParentGeometry(self)) {
      auObject* theirs = parent->GeoOps()->FindBehavior(parent, name, auBehaviorClass());
      if (theirs) {
        found = theirs->Ops()->GetRoot(theirs);
        foundEngine = auObject::IsUnit(found) ? static_cast<auObject*>(found)->GetMdObj() : nullptr;
      }
    }
  }
  if (IsKindNamed(tag, "auObject")) {
    frObject* unit = found ? found->Ops()->FindTypeByName(found, full, tag, nullptr) : nullptr;
    return auObject::IsUnit(unit) ? static_cast<auObject*>(unit) : nullptr;
  }
  frObject* unit = gbUnitOfEngine(gbFindEngineNamed(foundEngine, tag, full));
  return auObject::IsUnit(unit) ? static_cast<auObject*>(unit) : nullptr;
}

// Found in root's subtree (or through FindBehavior); else made under the
// deepest transform track of the first-child chain from root or from the
// parent's track, or, with neither, as a top-level unit with a builder item.
auBeXform* FindOrCreateBehavior(auGeometry* self, auBeXform* root, const CHAR* name) {
  spClass* trackClass = auBeXformClass();
  CHAR full[auBehaviorNameSize];
  gbCombinedName(self, name, full);
  frObject* found = root ? root->Ops()->FindTypeByName(root, full, trackClass, nullptr)
                         : self->GeoOps()->FindBehavior(self, name, trackClass);
  if (auBeXform::IsXformUnit(found)) return static_cast<auBeXform*>(found);

  frObject* place = root;
  if (!place)
    if (auGeometry* parent = gbParentGeometry(self)) {
      frObject* theirs = parent->GeoOps()->FindBehavior(parent, name, trackClass);
      if (auBeXform::IsXformUnit(theirs)) place = theirs;
    }
  auObject* made = nullptr;
  if (place) {
    made = auClassOps::NewUnitPlain(static_cast<auClass*>(trackClass), gbDeepestFirstTrack(place), nullptr,
                                    nullptr);
  } else {
    made = auClassOps::NewUnit(static_cast<auClass*>(trackClass), nullptr, PoolOf(self), nullptr);
    if (made) made->UnitOps()->AddBlObj(made);
  }
  if (!made) return nullptr;
  auto* track = static_cast<auBeXform*>(made);
  CHAR geomName[kGbNameSize] = "";
  self->Ops()->GetName(self, geomName);
  track->BeOps()->SetBehaviorName(track, name, geomName);
  return track;
}

auBehavior* HCreateBehavior(auGeometry* self, auBeXform* root, const CHAR* name) {
  auBeXform* mine = self->GeoOps()->FindOrCreateBehavior(self, root, name);
  gbEachChildGeometry(
      self, [root, name](auGeometry* child) { child->GeoOps()->HCreateBehavior(child, root, name); });
  return mine;
}

BOOL HSetBehaveAbsTime(auGeometry* self, REAL time) {
  Geometry* g = self->GetMdGeom();
  if (!g) return FALSE;
  self->Ops()->SendUpdate(self, kGbUpdChanged, 0);
  const BOOL result = g->Ops()->HSetBehaveParm(g, time);
  self->Ops()->SendUpdate(self, kGbUpdChanged, 0);
  return result;
}

BOOL HAttachBehavior(auGeometry* self, auBehavior* behave, REAL startTime, REAL transTime, BOOL startIt) {
  Geometry* g = self->GetMdGeom();
  Behavior* engine = behave ? behave->GetMdBehavior() : nullptr;
  if (!g) return FALSE;
  return g->Ops()->HAttachBehavior(g, engine, startTime, transTime, startIt, nullptr);
}

REAL GetRelTime(auGeometry* self) {
  Geometry* g = self->GetMdGeom();
  return g ? g->Ops()->GetRelTime(g) : 0.0f;
}

// In heading mode the pose the behaviour gives at the time since its start
// becomes the heading reference the behaviour moves the geometry from.
void OffsetHeading(auGeometry* self, REAL time) {
  Geometry* g = self->GetMdGeom();
  BeState* state = g ? g->hBehaveState.get() : nullptr;
  BeXform* track = state ? state->hXform.get() : nullptr;
  if (!track || !(state->flags & mdBEHAVE_HEADING)) return;
  UINT32 slots = 0;
  if (!MethodTableSlots(track->vtbl.get(), &slots) || slots < static_cast<UINT32>(methNumBeXform)) return;
  const BeXformMethods* ops = track->Ops();
  if (!state->hBehaveMat) {
    Pool* pool = PoolOf(g);
    state->hBehaveMat = static_cast<fxMat4*>(pool->vtbl->Alloc(pool, sizeof(fxMat4), FourCC("Mat4")));
    if (!state->hBehaveMat) return;
  }
  state->relTime = ops->AbsToRelTime(track, time - state->startTime);
  ops->SetRelMat(track, state, state->hBehaveMat);
}

// The key entries of theObj in the document's selection follow a key that
// moved from oldKeyIndex to newKeyIndex.
void MoveSelectKey(auGeometry* self, frObject* theObj, INT32 oldKeyIndex, INT32 newKeyIndex) {
  frSelect* selection = gbDocumentSelection(self);
  if (!selection || !theObj) return;
  for (frSelect* node = selection->Next(); node; node = node->Next()) {
    SelectKey& e = node->entry;
    if (e.object.get() != theObj || e.kind != kPartKey) continue;
    if (e.index == oldKeyIndex)
      e.index = newKeyIndex;
    else if (oldKeyIndex < newKeyIndex && e.index > oldKeyIndex && e.index < newKeyIndex)
      --e.index;
    else if (oldKeyIndex > newKeyIndex && e.index >= newKeyIndex && e.index < oldKeyIndex)
      ++e.index;
  }
}

// Each geometry's track of root (by root's name and the geometry's) is
// opened and its other children written whole; the tracks of the children
// nest inside it. The caller closes the *depth records opened.
void HWritePartial(auGeometry* self, auBeXform* root, WriteArgs* wr, INT32* depth) {
  if (!root || !wr || !depth) return;
  CHAR rootName[auBehaviorNameSize] = "";
  root->BeOps()->GetRootName(root, rootName);
  CHAR full[auBehaviorNameSize];
  gbCombinedName(self, rootName, full);
  frObject* track = root->Ops()->FindTypeByName(root, full, auBeXformClass(), nullptr);
  if (track) {
    track->Ops()->WriteTagBegin(track, wr);
    track->Ops()->Write(track, wr);
    ++*depth;
    for (frObject* c = track->Ops()->GetDownObj(track); c; c = c->Ops()->GetRightObj(c))
      if (!auBeXform::IsXformUnit(c)) c->Ops()->HWrite(c, wr);
  }
  gbEachChildGeometry(
      self, [root, wr, depth](auGeometry* child) { child->GeoOps()->HWritePartial(child, root, wr, depth); });
}

}  // namespace

void auGeometryBehaviorSlots(auGeometryMethods& t) {
  t.FindOrCreateBehavior = FindOrCreateBehavior;
  t.FindBehavior = FindBehavior;
  t.HSetBehaveAbsTime = HSetBehaveAbsTime;
  t.HAttachBehavior = HAttachBehavior;
  t.HCreateBehavior = HCreateBehavior;
  t.GetRelTime = GetRelTime;
  t.OffsetHeading = OffsetHeading;
  t.MoveSelectKey = MoveSelectKey;
  t.HWritePartial = HWritePartial;
}

// The compound track unit: its table, keys that own their references, the
// file form of a key (its time and the played behaviour's name), laying the
// keys end to end, where new keys may go, the names around a time, merging
// one track's keys into another and flattening the compound into the top
// behaviour's own tracks.
//
// Compounds may play each other (A plays B, B plays A), from files or from
// edits. Recomputing and flattening keep the compounds they are inside of:
// a compound reached again counts 0.01 seconds when recomputed, and a
// flatten that would reach one again is refused with a message.
#include "frame/auBeCompound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeCompound.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/text/spString.h"
#include "core/text/trStruct.h"
#include "frame/auBeCue.h"
#include "frame/auBeXform.h"
#include "frame/auClassOps.h"
#include "frame/auUnitOps.h"
#include "frame/frBuilderAccess.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"

namespace {

// The length a key counts for when its behaviour is not found (or is a
// compound already being recomputed).
constexpr REAL kCmpUnfoundLength = 0.01f;
// Merged keys this close to a destination key are dropped.
constexpr REAL kCmpSameTime = 0.00001f;

// The compounds being recomputed, outermost first.
std::vector<const auBeCompound*> g_cmpRecomputing;

struct cmpRecomputeScope {
  explicit cmpRecomputeScope(const auBeCompound* c) { g_cmpRecomputing.push_back(c); }
  ~cmpRecomputeScope() { g_cmpRecomputing.pop_back(); }
  cmpRecomputeScope(const cmpRecomputeScope&) = delete;
  cmpRecomputeScope& operator=(const cmpRecomputeScope&) = delete;
};

BOOL cmpIsRecomputing(const auBeCompound* c) {
  return std::find(g_cmpRecomputing.begin(), g_cmpRecomputing.end(), c) != g_cmpRecomputing.end();
}

mdCompoundKey cmpKey(auBeCompound* self, INT32 index) {
  mdCompoundKey k{};
  self->KeyOps()->GetKey(self, index, &k);
  return k;
}

// The engine track's pool's reference table, taken anew at each use (a new
// entry may move it).
spObjRefTable* cmpRefTable(const auBeKey* self) {
  BeKey* track = self->GetMdBeKey();
  return track ? ObjRefTableOfPool(PoolOf(track)) : nullptr;
}

// The name a reference names (empty when none).
void cmpRefName(auBeKey* self, spObjRef ref, CHAR (&name)[auBehaviorNameSize]) {
  name[0] = 0;
  if (spObjRefTable* table = ref ? cmpRefTable(self) : nullptr)
    table->Ops()->GetRefName(table, ref, name, auBehaviorNameSize);
}

// A new reference from the track to an object of the class named name.
spObjRef cmpNewRef(auBeKey* self, const CHAR* name, spClass* cls) {
  BeKey* track = self->GetMdBeKey();
  spObjRefTable* table = cmpRefTable(self);
  if (!table || !name || !name[0]) return 0;
  return table->Ops()->NewRef(table, track, name, cls);
}

// The name with this track's geometry name cut from its end (without
// regard to case).
void cmpStripGeomName(auBeCompound* self, CHAR (&name)[auBehaviorNameSize]) {
  CHAR geom[auBehaviorNameSize] = "";
  self->BeOps()->GetGeomName(self, geom);
  const size_t n = std::strlen(name);
  const size_t g = std::strlen(geom);
  if (g == 0 || g > n) return;
  if (StrCmpNoCase(name + n - g, geom) == 0) name[n - g] = 0;
}

// The unit's own name (its engine object's), for messages.
void cmpUnitName(frObject* unit, CHAR (&name)[kIdentSize]) {
  name[0] = 0;
  if (unit) unit->Ops()->GetName(unit, name);
}

void cmpSelectInDocument(auBeCompound* self, INT32 index) {
  blDoc* doc = self->UnitOps()->GetBlDoc(self);
  if (doc && FrameBuilderAccess().AddSelect) FrameBuilderAccess().AddSelect(doc, self, kPartKey, index, 0);
}

void cmpRecordInsert(auBeCompound* self, const mdCompoundKey& key, INT32 index) {
  frEditGroup group(frObject::EditHistoryOf(self));
  if (auto edit = FrameEditRecorder().KeyEdit) edit(self, &key, -1, index, TRUE);
}

auBeCompound* cmpAsCompound(frObject* unit) {
  return auBeCompound::IsCompoundUnit(unit) ? static_cast<auBeCompound*>(unit) : nullptr;
}

// The compound units of the tree of the behaviour's top behaviour.
template <class Visit>
void cmpEachInTree(frObject* unit, Visit&& visit) {
  visit(unit);
  for (frObject* c = unit->Ops()->GetDownObj(unit); c; c = c->Ops()->GetRightObj(c)) cmpEachInTree(c, visit);
}

// The references bound (their packages loaded) while looking for loops,
// unbound again afterwards so that flattening loads and releases them key
// by key.
struct cmpBoundRefs {
  std::vector<std::pair<auBeCompound*, spObjRef>> refs;
  ~cmpBoundRefs() {
    for (auto r = refs.rbegin(); r != refs.rend(); ++r)
      if (spObjRefTable* table = cmpRefTable(r->first)) table->Ops()->UnbindRef(table, r->second);
  }
};

// The behaviour of a key, the reference bound on the way; a binding that
// loaded a package is noted in bound.
auBehavior* cmpResolve(auBeCompound* c, spObjRef ref, cmpBoundRefs* bound) {
  spObjRefTable* table = cmpRefTable(c);
  const ObjRefRec* rec = table && ref ? table->Ops()->GetRefPtr(table, ref) : nullptr;
  const BOOL wasBound = rec && rec->itsHandle ? TRUE : FALSE;
  auBehavior* found = c->CompoundOps()->FindBehavior(c, ref);
  table = cmpRefTable(c);
  rec = table && ref ? table->Ops()->GetRefPtr(table, ref) : nullptr;
  if (bound && !wasBound && rec && rec->itsHandle && (rec->itsFlags & orfLoaded))
    bound->refs.emplace_back(c, ref);
  return found;
}

// Whether the compound, or a compound of the trees it plays (through any
// depth), plays a compound on the way to it again. done holds compounds
// found free of loops.
BOOL cmpPlaysLoop(auBeCompound* c, std::vector<auBeCompound*>& path, std::vector<auBeCompound*>& done,
                  cmpBoundRefs* bound) {
  if (std::find(path.begin(), path.end(), c) != path.end()) return TRUE;
  if (std::find(done.begin(), done.end(), c) != done.end()) return FALSE;
  path.push_back(c);
  BOOL loop = FALSE;
  const INT32 n = c->KeyOps()->GetNumKeys(c);
  for (INT32 i = 0; i < n && !loop; ++i) {
    auBehavior* played = cmpResolve(c, cmpKey(c, i).ref, bound);
    if (!played) continue;
    auBehavior* top = played->BeOps()->GetTopBehave(played);
    cmpEachInTree(top, [&](frObject* o) {
      if (auBeCompound* inner = cmpAsCompound(o); inner && !loop)
        loop = cmpPlaysLoop(inner, path, done, bound);
    });
  }
  path.pop_back();
  if (!loop) done.push_back(c);
  return loop;
}

// The engine object of the class named name in the pool (geometry trees
// included), or null.
spHandle* cmpFindInPool(Pool* pool, spClass* cls, const CHAR* name) {
  if (!pool || !cls) return nullptr;
  PoolIterator walk(pool, cls, piDeep);
  while (spHandle* h = walk.Next()) {
    CHAR other[kIdentSize] = "";
    auto* o = static_cast<Object*>(h);
    o->Ops()->GetName(o, other);
    if (std::strcmp(other, name) == 0) return h;
  }
  return nullptr;
}

auBeKey* cmpKeyUnitOf(spHandle* engine) {
  if (!engine || !IsObject(engine)) return nullptr;
  auto* unit = static_cast<frObject*>(static_cast<Object*>(engine)->itsAuObj.get());
  return auBeKey::IsKeyUnit(unit) ? static_cast<auBeKey*>(unit) : nullptr;
}

BOOL cmpIsCurveXform(auBeKey* unit) {
  return auBeXform::IsXformUnit(unit) && static_cast<auBeXform*>(unit)->IsCurveTrack();
}

// A new track of D's unit and engine class under the transform track unit
// named full (with authoring an undoable step), named as that track and
// timed as the top behaviour; null when there is no such transform track.
auBeKey* cmpNewTarget(Pool* pool, auBeKey* d, spClass* engineClass, const CHAR* root, const CHAR* geom,
                      const CHAR* full, auBehavior* top, BOOL authoring) {
  auBeKey* under = cmpKeyUnitOf(cmpFindInPool(pool, BeXformClass(), full));
  if (!auBeXform::IsXformUnit(under)) return nullptr;
  auBehavior* made = nullptr;
  if (authoring) {
    made = under->BeOps()->UIAddTrack(under, d->GetClass(), engineClass);
  } else if (auObject* unit =
                 auClassOps::NewUnit(static_cast<auClass*>(d->GetClass()), under, nullptr, engineClass)) {
    made = static_cast<auBehavior*>(unit);
    made->SetLoaded(TRUE);
    made->BeOps()->SetBehaviorName(made, root, geom);
  }
  if (!made) return nullptr;
  made->BeOps()->SetTimeBase(made, top->GetTimeBase());
  return auBeKey::IsKeyUnit(made) ? static_cast<auBeKey*>(made) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Table

const auBeCompoundMethods* auBeCompound::CompoundOps() const { return auTableAtLeast(vtbl.get(), Methods()); }

const auBeCompoundMethods* auBeCompound::Methods() {
  static const auBeCompoundMethods* table = [] {
    auBeCompoundMethods t{};
    static_cast<auBeKeyMethods&>(t) = *auBeKey::Methods();
    t.HandleMessage = HandleMessage;
    t.GetKeySize = GetKeySize;
    t.CopyKey = CopyKey;
    t.DisposeKey = DisposeKey;
    t.ScaleKeys = ScaleKeys;
    t.GetMaxAbsTime = GetMaxAbsTime;
    t.ReadKey = ReadKey;
    t.WriteKey = WriteKey;
    t.UISetFrame = UISetFrame;
    t.RecomputeKeys = LayKeys;
    t.FindBehavior = FindBehavior;
    t.UINewKey = UINewKey;
    t.UINewKeyName = UINewKeyName;
    t.CreateRef = CreateRef;
    t.ConstrainKeyTime = ConstrainKeyTime;
    t.Flatten = Flatten;
    t.CopyTrackKeys = CopyTrackKeys;
    t.GetNamePair = GetNamePair;
    return MakeStaticTable(t);
  }();
  return table;
}

BOOL auBeCompound::IsCompoundUnit(const frObject* object) {
  return object ? IsKindNamed(object->GetClass(), "auBeCompound") : FALSE;
}

spClass* auBeCompoundClass() {
  static spClass* cls =
      auClass::Create(auBeCompound::Methods(), "auBeCompound", "auBeKey", "BeCompound", sizeof(auBeCompound));
  return cls;
}

// ---------------------------------------------------------------------------
// Replaced operations

INT32 auBeCompound::HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                                  void* messageData) {
  if (messageType == auMsgDelFrame || messageType == auMsgSetFrame || messageType == auMsgSetFrameAll)
    return 0;
  return auBeKey::HandleMessage(self, messageType, subType, subPart, messageData);
}

INT32 auBeCompound::GetKeySize(auBeKey*) { return static_cast<INT32>(sizeof(mdCompoundKey)); }

void auBeCompound::CopyKey(auBeKey* self, INT32 index, void* key, auBeKey* dst) {
  mdCompoundKey k{};
  self->KeyOps()->GetKey(self, index, &k);
  BeKey* from = self->GetMdBeKey();
  BeKey* to = dst ? dst->GetMdBeKey() : from;  // no destination: a copy for this track
  if (k.ref) k.ref = from && to ? static_cast<spObjRef>(CopyObjRef(k.ref, PoolOf(from), PoolOf(to), to)) : 0;
  std::memcpy(key, &k, sizeof k);
}

void auBeCompound::DisposeKey(auBeKey* self, void* key) {
  if (!key) return;
  mdCompoundKey k;
  std::memcpy(&k, key, sizeof k);
  BeKey* track = self->GetMdBeKey();
  if (k.ref && track) ReleaseObjRef(PoolOf(track), static_cast<UINT32>(k.ref));
  k.ref = 0;
  std::memcpy(key, &k, sizeof k);
}

void auBeCompound::ScaleKeys(auBeKey*, REAL) {}

REAL auBeCompound::GetMaxAbsTime(auBeKey* self, BOOL) {
  auto* c = static_cast<auBeCompound*>(self);
  const INT32 n = c->KeyOps()->GetNumKeys(c);
  if (n <= 0) return 0.0f;
  const mdCompoundKey last = cmpKey(c, n - 1);
  const REAL start = c->RelToAbsTime(last.t);
  auBehavior* played = c->CompoundOps()->FindBehavior(c, last.ref);
  return played ? start + played->GetTimeBase() : start;
}

void auBeCompound::ReadKey(auBeKey* self, ReadArgs* args, void* key) {
  trStruct* in = args->theFile;
  mdCompoundKey k{};
  in->vtbl->ReadReal(in, &k.t);
  CHAR name[auBehaviorNameSize] = "";
  in->vtbl->ReadString(in, name, sizeof name);
  k.ref = cmpNewRef(self, name, BehaviorClass());
  std::memcpy(key, &k, sizeof k);
}

void auBeCompound::WriteKey(auBeKey* self, WriteArgs* args, const void* key) {
  trStruct* out = args->theFile;
  mdCompoundKey k;
  std::memcpy(&k, key, sizeof k);
  CHAR name[auBehaviorNameSize];
  cmpRefName(self, k.ref, name);
  out->vtbl->WriteReal(out, k.t);
  out->vtbl->WriteString(out, name);
}

void auBeCompound::UISetFrame(auBeKey*, INT32, INT32, KeyframeParms*) {}

// ---------------------------------------------------------------------------
// Laying keys end to end

void auBeCompound::RecomputeKeys(auBeCompound* self) {
  if (auto op = GetAuUnitOps().RecomputeKeys) op(self);
}

void auBeCompound::LayKeys(auBeCompound* self) {
  cmpRecomputeScope inside(self);
  const auBeCompoundMethods* ops = self->CompoundOps();
  const INT32 n = ops->GetNumKeys(self);
  std::vector<REAL> starts(static_cast<size_t>(std::max(n, 0)));
  REAL a = 0.0f;
  for (INT32 i = 0; i < n; ++i) {
    const mdCompoundKey key = cmpKey(self, i);
    const REAL start = std::max(self->RelToAbsTime(key.t), a);
    auBehavior* played = ops->FindBehavior(self, key.ref);
    if (auBeCompound* inner = cmpAsCompound(played)) {
      if (cmpIsRecomputing(inner))
        played = nullptr;
      else
        inner->CompoundOps()->RecomputeKeys(inner);
    }
    a = start + (played ? played->GetTimeBase() : kCmpUnfoundLength);
    starts[static_cast<size_t>(i)] = start;
  }
  ops->SetTimeBase(self, std::max(a, auMinTimeBase));
  const REAL timeBase = self->GetTimeBase();
  for (INT32 i = 0; i < n; ++i) {
    mdCompoundKey key = cmpKey(self, i);
    key.t = starts[static_cast<size_t>(i)] / timeBase;
    ops->SetKey(self, i, &key);
  }
}

// ---------------------------------------------------------------------------
// References and new keys

// A reference may name an object of any class: only a behaviour's unit is
// answered.
auBehavior* auBeCompound::FindBehavior(auBeCompound* self, spObjRef ref) {
  auto* track = static_cast<BeCompound*>(self->GetMdBeKey());
  if (!ref || !track || !track->IsAFast(BeCompoundClass())) return nullptr;
  Behavior* found = track->Ops()->FindBehavior(track, ref);
  auto* unit = found ? static_cast<frObject*>(found->itsAuObj.get()) : nullptr;
  return auBehavior::IsBehavior(unit) ? static_cast<auBehavior*>(unit) : nullptr;
}

spObjRef auBeCompound::CreateRef(auBeCompound* self, const CHAR* name) {
  return cmpNewRef(self, name, BehaviorClass());
}

INT32 auBeCompound::ConstrainKeyTime(auBeCompound* self, REAL time, REAL* keyTime) {
  const auBeCompoundMethods* ops = self->CompoundOps();
  *keyTime = time;
  const INT32 p = ops->GetPriorKeyIndex(self, -1, self->AbsToRelTime(time));
  if (p < 0) return 0;
  const mdCompoundKey prior = cmpKey(self, p);
  auBehavior* played = ops->FindBehavior(self, prior.ref);
  if (!played) return p + 1;
  const REAL s = self->RelToAbsTime(prior.t);
  const REAL length = played->GetTimeBase();
  if (time < s + length / 2.0f) {
    *keyTime = s;
    return p;
  }
  if (time <= s + length) *keyTime = s + length;
  return p + 1;
}

REAL auBeCompound::UINewKey(auBeCompound* self, REAL time, auBehavior* behavior) {
  REAL t = time;
  const INT32 index = self->CompoundOps()->ConstrainKeyTime(self, time, &t);
  mdCompoundKey key{self->AbsToRelTime(t), 0};
  spObjRefTable* table = cmpRefTable(self);
  if (behavior && behavior->itsMdObj && table)
    key.ref = table->Ops()->NewHandleRef(table, self->GetMdBeKey(), behavior->itsMdObj);
  cmpRecordInsert(self, key, index);
  cmpSelectInDocument(self, index);
  return t;
}

REAL auBeCompound::UINewKeyName(auBeCompound* self, REAL time, const CHAR* name, BOOL memo) {
  const auBeCompoundMethods* ops = self->CompoundOps();
  CHAR root[auBehaviorNameSize] = "";
  ops->GetRootName(self, root);
  if (!name || std::strcmp(name, root) == 0) return -1.0f;
  CHAR geom[auBehaviorNameSize] = "";
  ops->GetGeomName(self, geom);
  CHAR full[auBehaviorNameSize] = "";
  StrCatFit(full, sizeof full, name);
  StrCatFit(full, sizeof full, geom);
  REAL t = time;
  const INT32 index = ops->ConstrainKeyTime(self, time, &t);
  const mdCompoundKey key{self->AbsToRelTime(t), cmpNewRef(self, full, BeXformClass())};
  if (memo)
    cmpRecordInsert(self, key, index);
  else
    ops->InsertKey(self, -1, index, &key);
  return t;
}

// ---------------------------------------------------------------------------
// Keys around a time

void auBeCompound::GetNamePair(auBeCompound* self, REAL time, REAL* t1, CHAR* name1, REAL* t2, CHAR* name2) {
  *t1 = 0.0f;
  *t2 = 0.0f;
  name1[0] = 0;
  name2[0] = 0;
  const INT32 n = self->KeyOps()->GetNumKeys(self);
  if (n <= 0) return;
  INT32 i = 0;
  while (i < n && !(cmpKey(self, i).t > time)) ++i;
  auto take = [&](INT32 index, REAL* t, CHAR* name) {
    const mdCompoundKey key = cmpKey(self, index);
    CHAR text[auBehaviorNameSize];
    cmpRefName(self, key.ref, text);
    cmpStripGeomName(self, text);
    std::memcpy(name, text, sizeof text);
    *t = self->RelToAbsTime(key.t);
  };
  if (i > 0) take(i - 1, t1, name1);
  if (i < n) take(i, t2, name2);
}

// ---------------------------------------------------------------------------
// Merging and flattening

// The source's key count is taken once: a track merged into itself ends.
void auBeCompound::CopyTrackKeys(auBeCompound*, BeKey* source, BeKey* destination, REAL start) {
  auBeKey* from = cmpKeyUnitOf(source);
  auBeKey* to = cmpKeyUnitOf(destination);
  if (!from || !to) return;
  const auBeKeyMethods* fromOps = from->KeyOps();
  const auBeKeyMethods* toOps = to->KeyOps();
  const INT32 size =
      std::max({fromOps->GetKeySize(from), toOps->GetKeySize(to), static_cast<INT32>(sizeof(mdKey))});
  std::vector<UINT8> key(static_cast<size_t>(size), 0);
  const INT32 n = fromOps->GetNumKeys(from);
  INT32 place = 0;  // the search goes on from the last insertion place
  for (INT32 i = 0; i < n; ++i) {
    std::fill(key.begin(), key.end(), 0);
    fromOps->CopyKey(from, i, key.data(), to);
    mdKey k;
    std::memcpy(&k, key.data(), sizeof k);
    const REAL t = start + to->AbsToRelTime(from->RelToAbsTime(k.t));
    k.t = t;
    std::memcpy(key.data(), &k, sizeof k);
    const INT32 count = toOps->GetNumKeys(to);
    while (place < count) {
      mdKey there;
      std::memcpy(&there, toOps->GetKeyPtr(to, place), sizeof there);
      if (there.t >= t - kCmpSameTime) break;
      ++place;
    }
    if (place < count) {
      mdKey there;
      std::memcpy(&there, toOps->GetKeyPtr(to, place), sizeof there);
      if (there.t <= t + kCmpSameTime) {
        fromOps->DisposeKey(from, key.data());
        continue;
      }
    }
    toOps->InsertKey(to, -1, place, key.data());
    ++place;
  }
}

// One compound key's behaviour flattened: every key track D of its tree
// merged from start (the top behaviour's relative time) into the track of
// D's engine class named this compound's root name + D's geometry name,
// made under the transform track of that name when there is none.
namespace {

void cmpFlattenKey(auBeCompound* self, auBehavior* played, REAL start, BOOL authoring, BOOL* curveShown) {
  const auBeCompoundMethods* ops = self->CompoundOps();
  auBehavior* top = ops->GetTopBehave(self);
  CHAR root[auBehaviorNameSize] = "";
  ops->GetRootName(self, root);
  Pool* pool = PoolOf(self->GetMdBeKey());
  std::vector<auBeKey*> tracks;
  cmpEachInTree(played->BeOps()->GetTopBehave(played), [&](frObject* o) {
    if (auBeKey::IsKeyUnit(o) && o != self) tracks.push_back(static_cast<auBeKey*>(o));
  });
  for (auBeKey* d : tracks) {
    BeKey* source = d->GetMdBeKey();
    if (!source) continue;
    spClass* engineClass = source->GetClass();
    CHAR geom[auBehaviorNameSize] = "";
    d->BeOps()->GetGeomName(d, geom);
    CHAR full[auBehaviorNameSize] = "";
    StrCatFit(full, sizeof full, root);
    StrCatFit(full, sizeof full, geom);
    auBeKey* target = cmpKeyUnitOf(cmpFindInPool(pool, engineClass, full));
    if (!target && !auBeCompound::IsCompoundUnit(d))
      target = cmpNewTarget(pool, d, engineClass, root, geom, full, top, authoring);
    if (!target || target == d) continue;
    if (cmpIsCurveXform(d) || cmpIsCurveXform(target)) {
      if (!*curveShown) {
        CHAR name[kIdentSize];
        cmpUnitName(cmpIsCurveXform(d) ? static_cast<frObject*>(d) : target, name);
        ShowMessageF(auCompoundCurveMessage, name);
        *curveShown = TRUE;
      }
      continue;
    }
    ops->CopyTrackKeys(self, source, target->GetMdBeKey(), start);
    if (auBeCue::IsCueUnit(target)) auBeCue::CompileKeys(static_cast<auBeCue*>(target));
  }
}

}  // namespace

void auBeCompound::Flatten(auBeCompound* self, BOOL authoring) {
  const auBeCompoundMethods* ops = self->CompoundOps();
  auBehavior* top = ops->GetTopBehave(self);
  {
    cmpBoundRefs bound;
    std::vector<auBeCompound*> path, done;
    if (cmpPlaysLoop(self, path, done, &bound)) {
      CHAR name[kIdentSize];
      cmpUnitName(self, name);
      ShowMessageF(auCompoundCycleMessage, name);
      return;
    }
  }
  // With authoring the tracks made and the compound's removal undo as one
  // step (the removal joins this group).
  std::optional<frEditGroup> group;
  if (authoring) group.emplace(frObject::EditHistoryOf(self));
  BOOL curveShown = FALSE;
  // The keys are taken once: keys merged into the compound itself are not
  // flattened again.
  const INT32 n = ops->GetNumKeys(self);
  for (INT32 i = 0; i < n; ++i) {
    {
      cmpBoundRefs loaded;  // the package a binding loaded goes again after this key
      const mdCompoundKey key = cmpKey(self, i);
      if (auBehavior* played = cmpResolve(self, key.ref, &loaded))
        cmpFlattenKey(self, played, top->AbsToRelTime(self->RelToAbsTime(key.t)), authoring, &curveShown);
    }
    if (!authoring) {
      mdCompoundKey released = cmpKey(self, i);
      ops->DisposeKey(self, &released);
      ops->SetKey(self, i, &released);
    }
  }
  if (authoring) {
    self->Ops()->UIClearPart(self, kPartObject, -1);
  } else {
    self->Ops()->Detach(self, nullptr);
  }
  // The top behaviour ends at its last key. Its keys keep their absolute
  // times: keeping their relative times instead would shrink the copied
  // animation into the new length.
  if (top == self) return;
  const REAL length = top->BeOps()->HGetMaxKeyTime(top, TRUE);
  top->BeOps()->HSetTimeBase(top, length, TRUE);
}

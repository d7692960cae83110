// The behaviour unit: its record and defaults, its names, the walks over a
// behaviour tree (selection, key times, time base, renaming), deleting a
// behaviour, adding a track and making a behaviour's name unique. Saving
// and copying the tree's keys are in auBehaviorFile.cpp.
#include "frame/auBehavior.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/text/spString.h"
#include "core/text/trStruct.h"
#include "frame/auBeKey.h"
#include "frame/auClassOps.h"
#include "frame/frEditRecorder.h"
#include "frame/frObjectClass.h"
#include "frame/frSelect.h"

namespace {

// The longest name without its terminating zero; NextRootName measures its cut against it.
constexpr INT32 kBeNameChars = auBehaviorNameSize - 1;

// Calls visit for the unit and every unit below it, parents first.
template <class Visit>
void beEachInTree(frObject* unit, Visit&& visit) {
  visit(unit);
  // Recursion goes down a level and the loop goes right along the siblings. The right neighbour is
  // asked for after the visit and the whole subtree below c, so a visit must leave c alive and
  // linked in place. The same visit object is passed down, so what it captures adds up over the
  // tree.
  for (frObject* c = unit->Ops()->GetDownObj(unit); c; c = c->Ops()->GetRightObj(c)) beEachInTree(c, visit);
}

// The behaviour units of the tree from self, parents first.
template <class Visit>
void beEachBehavior(auBehavior* self, Visit&& visit) {
  // The test filters the visit, not the walk: behaviours below a unit of another kind are still
  // reached.
  beEachInTree(self, [&](frObject* o) {
    if (auBehavior::IsBehavior(o)) visit(static_cast<auBehavior*>(o));
  });
}

// The key tracks of the tree from self.
template <class Visit>
void beEachKeyTrack(auBehavior* self, Visit&& visit) {
  beEachInTree(self, [&](frObject* o) {
    if (auBeKey::IsKeyUnit(o)) visit(static_cast<auBeKey*>(o));
  });
}

// root + geometry, cut to 63 characters.
void beFullName(const CHAR* root, const CHAR* geom, CHAR (&out)[auBehaviorNameSize]) {
  // StrCatFit appends, so the buffer has to start as an empty string. A null part counts as empty.
  out[0] = 0;
  StrCatFit(out, sizeof out, root ? root : "");
  StrCatFit(out, sizeof out, geom ? geom : "");
}

// The text of a string handle of the unit's pool (empty when none).
void beHandleText(const auBehavior* self, strHandle handle, CHAR* name) {
  // The caller's buffer must hold auBehaviorNameSize characters. It is emptied first because a
  // zero handle leaves it untouched after this.
  name[0] = 0;
  if (handle) PoolStringText(PoolOf(self), handle, name, auBehaviorNameSize);
}

strHandle beAddText(const auBehavior* self, const CHAR* text) {
  // Null or empty text gives handle 0, which beHandleText turns back into an empty name. The
  // handle belongs to the string table of the unit's own pool and is read back through that pool.
  strHandle h = 0;
  if (text && text[0])
    if (StrTable* table = StrTableOfPool(PoolOf(self))) table->Ops()->Add(table, text, &h);
  return h;
}

// Whether another BeXform of the pool than mine (geometry trees included)
// is named name.
BOOL OtherTrackNamed(Pool* pool, spHandle* mine, const CHAR* name) {
  PoolIterator walk(pool, BeXformClass(), piDeep);
  while (spHandle* h = walk.Next()) {
    // Compared by pointer: without this skip a track would find its own name and count as its own
    // duplicate.
    if (h == mine) continue;
    CHAR other[kIdentSize] = "";
    auto* o = static_cast<Object*>(h);
    o->Ops()->GetName(o, other);
    if (std::strcmp(other, name) == 0) return TRUE;
  }
  return FALSE;
}

// The root name with its trailing number raised: one to three trailing
// digits are read as n and become n + 1; none, or four and more, become 1.
// The stem is cut so that stem and number stay within 63 characters.
void NextRootName(CHAR (&root)[auBehaviorNameSize]) {
  INT32 len = static_cast<INT32>(std::strlen(root));
  INT32 stem = len;
  while (stem > 0 && root[stem - 1] >= '0' && root[stem - 1] <= '9') --stem;
  const INT32 digits = len - stem;
  INT32 n = 1;
  // "Walk7" becomes "Walk8" and "Walk007" also becomes "Walk8", as leading zeros are lost.
  // "Walk999" becomes "Walk1000", whose four digits then start over as "Walk1". The limit of three
  // digits also keeps atoi far from overflow.
  if (digits >= 1 && digits <= 3) n = std::atoi(root + stem) + 1;
  CHAR number[16];
  const INT32 numLen = std::snprintf(number, sizeof number, "%d", n);
  // The number wins over the stem: a 63-character name without digits loses its last character to
  // make room for "1". Without the cut StrCatFit would drop the number and the name would not
  // change.
  if (stem > kBeNameChars - numLen) stem = kBeNameChars - numLen;
  root[stem] = 0;
  StrCatFit(root, sizeof root, number);
}

}  // namespace

// ---------------------------------------------------------------------------
// Table and accessors

const auBehaviorMethods* auBehavior::BeOps() const { return auTableAtLeast(vtbl.get(), Methods()); }

const auBehaviorMethods* auBehavior::Methods() {
  // Built once, at the first call, and shared by the units of this class from then on.
  static const auBehaviorMethods* table = [] {
    auBehaviorMethods t{};
    // The inherited entries go in first and the lines below replace some of them; copied later,
    // they would overwrite the replacements.
    static_cast<auObjectMethods&>(t) = *auObject::Methods();
    t.Init = Init;
    t.Copy = Copy;
    t.Write = Write;
    t.WriteFileHandle = WriteFileHandle;
    t.HandleMessage = HandleMessage;
    t.ForceUniqueName = ForceUniqueName;
    t.SetBehaviorName = SetBehaviorName;
    t.UIHRenameRoot = UIHRenameRoot;
    t.UIHRenameGeometry = UIHRenameGeometry;
    t.UIClearBehavior = UIClearBehavior;
    t.HSelectBehavior = HSelectBehavior;
    t.HSelectAbsBehaviorKey = HSelectAbsBehaviorKey;
    t.HGetNextKeyTime = HGetNextKeyTime;
    t.HGetLastKeyTime = HGetLastKeyTime;
    t.HGetNearestKeyTime = HGetNearestKeyTime;
    t.HGetMaxKeyTime = HGetMaxKeyTime;
    t.HSetTimeBase = HSetTimeBase;
    t.SetTimeBase = SetTimeBase;
    t.GetRootName = GetRootName;
    t.SetRootName = SetRootName;
    t.GetGeomName = GetGeomName;
    t.SetGeomName = SetGeomName;
    t.IsTopBehave = IsTopBehave;
    t.GetTopBehave = GetTopBehave;
    t.HIsChanged = HIsChanged;
    t.SaveTo = SaveTo;
    t.SaveBehavior = SaveBehavior;
    t.CopyKeys = CopyKeys;
    t.UIAddTrack = UIAddTrack;
    t.SetBehaviorNameFast = SetBehaviorNameFast;
    return MakeStaticTable(t);
  }();
  return table;
}

// Null when the unit has no engine object or one that is not a Behavior. The accessors below rely
// on this and fall back to a neutral value.
Behavior* auBehavior::GetMdBehavior() const {
  spHandle* engine = itsMdObj;
  return engine && engine->IsAFast(BehaviorClass()) ? static_cast<Behavior*>(engine) : nullptr;
}

REAL auBehavior::GetTimeBase() const {
  Behavior* b = GetMdBehavior();
  return b ? b->timeBase : 1.0f;
}

// Without an engine behaviour the time is returned unchanged, which agrees with the time base of 1
// that GetTimeBase gives then.
REAL auBehavior::AbsToRelTime(REAL absTime) const {
  Behavior* b = GetMdBehavior();
  return b ? b->Ops()->AbsToRelTime(b, absTime) : absTime;
}

REAL auBehavior::RelToAbsTime(REAL relTime) const {
  Behavior* b = GetMdBehavior();
  return b ? b->Ops()->RelToAbsTime(b, relTime) : relTime;
}

strHandle auBehavior::GetBehaveTag() const {
  Behavior* b = GetMdBehavior();
  return b ? b->tag : 0;
}

strHandle auBehavior::GetGeomTag() const {
  Behavior* b = GetMdBehavior();
  return b ? b->geomTag : 0;
}

// The tag is kept in the engine behaviour, not in the unit, so without one the call has no effect.
void auBehavior::SetGeomTag(strHandle tag) {
  if (Behavior* b = GetMdBehavior()) b->geomTag = tag;
}

// Null gives FALSE, so IsTopBehave and GetTopBehave can pass the result of GetUpObj without
// testing it first.
BOOL auBehavior::IsBehavior(const frObject* object) {
  return object ? IsKindNamed(object->GetClass(), "auBehavior") : FALSE;
}

// ---------------------------------------------------------------------------
// Replaced operations

void auBehavior::Init(spHandle* self) {
  auto* b = static_cast<auBehavior*>(self);
  b->loaded = TRUE;
  b->transTime = 0.3f;
  b->heading = TRUE;
  b->locked = FALSE;
  b->compress = TRUE;
  // Or-ed in, so flags already set on the unit are kept.
  b->frameFlags |= ffNameEditLock;
}

spHandle* auBehavior::Copy(spHandle* self, CopyArgs* args) {
  spHandle* copy = auObject::Copy(self, args);
  // The copy counts as loaded whatever the source's flag was.
  if (copy) static_cast<auBehavior*>(copy)->loaded = TRUE;
  return copy;
}

INT32 auBehavior::Write(frObject* self, WriteArgs* args) {
  auObject::Write(self, args);
  // The unit takes on the name of the file it was written to unless the caller forbids it. An
  // empty path leaves the former file name standing.
  if (!(args->flags & wfNoSetFilenames)) {
    CHAR path[256] = "";
    trStruct::GetWriteFileName(args->theFile, path);
    if (path[0]) self->filename = beAddText(static_cast<auBehavior*>(self), path);
  }
  return 0;
}

INT32 auBehavior::WriteFileHandle(frObject* self, WriteArgs* args) {
  // The header has to come before the tree's data, which HWrite adds behind it through the unit's
  // own table.
  trStruct::WriteFileHeader(args->theFile, kBehaviorFileKind, kBehaviorFileVersion);
  return self->Ops()->HWrite(self, args);
}

INT32 auBehavior::HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                                void* messageData) {
  if (messageType == frMsgClear) {
    // Clearing the object part ends here with 0 and does not reach auObject. Clearing the
    // behaviour part does its work and then goes on to auObject's handler below, like other
    // messages.
    if (subType == kPartObject) return 0;
    if (subType == kPartBehavior) {
      auto* b = static_cast<auBehavior*>(self);
      b->BeOps()->UIClearBehavior(b);
    }
  }
  return auObject::HandleMessage(self, messageType, subType, subPart, messageData);
}

// Only this unit's full name is tested, but a new root goes to every behaviour of the tree so that
// they stay together. With root "Walk" and geometry "Hip", a taken "WalkHip" leads to "Walk1Hip",
// then "Walk2Hip", until one is free.
void auBehavior::ForceUniqueName(frObject* self) {
  auto* b = static_cast<auBehavior*>(self);
  const auBehaviorMethods* ops = b->BeOps();
  CHAR root[auBehaviorNameSize];
  CHAR geom[auBehaviorNameSize];
  ops->GetRootName(b, root);
  ops->GetGeomName(b, geom);
  CHAR full[auBehaviorNameSize];
  beFullName(root, geom, full);
  // Every step gives a new number; after a thousand the name is taken as
  // it stands rather than loop over a pool of thousands of names.
  BOOL changed = FALSE;
  for (INT32 turn = 0; turn < 1000 && OtherTrackNamed(PoolOf(self), b->itsMdObj, full); ++turn) {
    NextRootName(root);
    beFullName(root, geom, full);
    changed = TRUE;
  }
  if (!changed) return;
  // Each unit keeps its own geometry name; passing geom here would give the whole tree the name of
  // the starting unit.
  beEachBehavior(b, [&](auBehavior* u) {
    CHAR own[auBehaviorNameSize];
    u->BeOps()->GetGeomName(u, own);
    u->BeOps()->SetBehaviorName(u, root, own);
  });
}

// ---------------------------------------------------------------------------
// Names

void auBehavior::SetBehaviorName(auBehavior* self, const CHAR* rootName, const CHAR* geomName) {
  // The two parts are stored as tags and the joined text as the object's name, so the three have
  // to be set together. This one goes through the unit's SetName, while SetBehaviorNameFast names
  // the engine object directly.
  const auBehaviorMethods* ops = self->BeOps();
  ops->SetRootName(self, rootName);
  ops->SetGeomName(self, geomName);
  CHAR full[auBehaviorNameSize];
  beFullName(rootName, geomName, full);
  self->Ops()->SetName(self, full);
}

void auBehavior::SetBehaviorNameFast(auBehavior* self, const CHAR* rootName, const CHAR* geomName) {
  const auBehaviorMethods* ops = self->BeOps();
  ops->SetRootName(self, rootName);
  ops->SetGeomName(self, geomName);
  CHAR full[auBehaviorNameSize];
  beFullName(rootName, geomName, full);
  if (Object* o = self->GetMdObj()) o->Ops()->SetName(o, full);
}

void auBehavior::GetRootName(auBehavior* self, CHAR* name) { beHandleText(self, self->GetBehaveTag(), name); }

void auBehavior::SetRootName(auBehavior* self, const CHAR* name) {
  if (Behavior* b = self->GetMdBehavior()) b->tag = beAddText(self, name);
}

void auBehavior::GetGeomName(auBehavior* self, CHAR* name) { beHandleText(self, self->GetGeomTag(), name); }

void auBehavior::SetGeomName(auBehavior* self, const CHAR* name) { self->SetGeomTag(beAddText(self, name)); }

BOOL auBehavior::UIHRenameRoot(auBehavior* self, const CHAR* newName) {
  BOOL any = FALSE;
  beEachBehavior(self, [&](auBehavior* u) {
    CHAR geom[auBehaviorNameSize];
    // The recorder takes both parts at once, so the geometry name is read back and handed over
    // unchanged.
    u->BeOps()->GetGeomName(u, geom);
    if (auto rename = FrameEditRecorder().RenameBehavior) rename(u, newName, geom);
    any = TRUE;
  });
  return any;
}

BOOL auBehavior::UIHRenameGeometry(auBehavior* self, const CHAR* oldName, const CHAR* newName) {
  BOOL any = FALSE;
  beEachBehavior(self, [&](auBehavior* u) {
    CHAR geom[auBehaviorNameSize];
    CHAR root[auBehaviorNameSize];
    u->BeOps()->GetGeomName(u, geom);
    // A null oldName matches the units that have no geometry name. The comparison is exact,
    // including case.
    if (std::strcmp(geom, oldName ? oldName : "") != 0) return;
    u->BeOps()->GetRootName(u, root);
    if (auto rename = FrameEditRecorder().RenameBehavior) rename(u, root, newName);
    any = TRUE;
  });
  return any;
}

// ---------------------------------------------------------------------------
// The tree

BOOL auBehavior::IsTopBehave(auBehavior* self) { return !IsBehavior(self->Ops()->GetUpObj(self)); }

auBehavior* auBehavior::GetTopBehave(auBehavior* self) {
  auBehavior* top = self;
  // The climb ends at the first parent that is not a behaviour, or at the root, where there is
  // none.
  for (frObject* up = top->Ops()->GetUpObj(top); IsBehavior(up); up = up->Ops()->GetUpObj(up))
    top = static_cast<auBehavior*>(up);
  return top;
}

BOOL auBehavior::HIsChanged(auBehavior* self) {
  BOOL changed = FALSE;
  // The walk itself cannot stop early; once a changed unit is found, the others are passed without
  // being asked.
  beEachBehavior(self, [&](auBehavior* u) { changed = changed || u->IsDirty(); });
  return changed;
}

void auBehavior::HSelectBehavior(auBehavior* self, frSelect* selection) {
  if (!selection) return;
  beEachBehavior(self, [&](auBehavior* u) { selection->Select(u, kPartObject, -1, kSelectAdd); });
}

// Time-warp and sound tracks keep their keys out of a selection by time.
void auBehavior::HSelectAbsBehaviorKey(auBehavior* self, frSelect* selection, REAL time, REAL range) {
  beEachKeyTrack(self, [&](auBeKey* k) {
    const spClass* cls = k->GetClass();
    if (IsKindNamed(cls, "auBeWarp") || IsKindNamed(cls, "auBeSound")) return;
    k->KeyOps()->SelectAbsKey(k, time, range, selection);
  });
}

REAL auBehavior::HGetNextKeyTime(auBehavior* self, REAL time, REAL range) {
  // 2000 is both the upper limit and the mark for nothing found, so a key at 2000 or later is not
  // taken. From time 1.0, answers of 1.5, 1.0 and 1.2 give 1.2; with no later key the caller gets
  // its own time back.
  REAL best = 2000.0f;
  beEachKeyTrack(self, [&](auBeKey* k) {
    const REAL t = k->KeyOps()->GetNextAbsTime(k, time, range);
    if (t > time && t < best) best = t;
  });
  return best < 2000.0f ? best : time;
}

REAL auBehavior::HGetLastKeyTime(auBehavior* self, REAL time, REAL range) {
  // The start lies below 0 because 0 is itself a valid key time. A negative answer from a track is
  // passed over.
  REAL best = -1.0f;
  beEachKeyTrack(self, [&](auBeKey* k) {
    const REAL t = k->KeyOps()->GetLastAbsTime(k, time, range);
    if (t < time && t >= 0.0f && t > best) best = t;
  });
  return best >= 0.0f ? best : time;
}

REAL auBehavior::HGetNearestKeyTime(auBehavior* self, REAL time) {
  REAL best = time;
  REAL bestDistance = 1000.0f;
  beEachKeyTrack(self, [&](auBeKey* k) {
    // A track without keys has no nearest time to offer, so it must not take part in the
    // comparison.
    if (k->KeyOps()->GetNumKeys(k) <= 0) return;
    const REAL t = k->KeyOps()->GetNearestAbsTime(k, time);
    const REAL d = std::fabs(t - time);
    // The strict comparison lets the track visited first win a tie: for time 1.0, keys at 0.5 and
    // 1.5 are equally near. Keys 1000 or more away are not considered.
    if (d < bestDistance) {
      bestDistance = d;
      best = t;
    }
  });
  return best < 0.0f ? time : best;
}

REAL auBehavior::HGetMaxKeyTime(auBehavior* self, BOOL withSound) {
  // Starting from 0 makes 0 the answer for a tree without keys.
  REAL best = 0.0f;
  beEachKeyTrack(self, [&](auBeKey* k) {
    const REAL t = k->KeyOps()->GetMaxAbsTime(k, withSound);
    if (t > best) best = t;
  });
  return best;
}

void auBehavior::HSetTimeBase(auBehavior* self, REAL timeBase, BOOL maintainAbsKeyTimes) {
  // Written as a negated test so that a NaN is replaced as well. The limit is applied before the
  // walk because the scale factor below divides by this value and must match what SetTimeBase
  // stores.
  if (!(timeBase >= auMinTimeBase)) timeBase = auMinTimeBase;
  beEachBehavior(self, [&](auBehavior* u) {
    // A compound keeps its time base, but the units below it are still visited.
    if (IsKindNamed(u->GetClass(), "auBeCompound")) return;
    if (maintainAbsKeyTimes && auBeKey::IsKeyUnit(u)) {
      auto* k = static_cast<auBeKey*>(u);
      // Must run before SetTimeBase, since GetTimeBase has to give the old value here. Going from
      // a base of 1 to 2 scales the keys by 0.5.
      k->KeyOps()->ScaleKeys(k, u->GetTimeBase() / timeBase);
    }
    u->BeOps()->SetTimeBase(u, timeBase);
  });
}

void auBehavior::SetTimeBase(auBehavior* self, REAL timeBase) {
  // The limit is applied again because this method can be called without HSetTimeBase; a NaN ends
  // as the minimum too.
  if (Behavior* b = self->GetMdBehavior()) b->timeBase = timeBase >= auMinTimeBase ? timeBase : auMinTimeBase;
}

// ---------------------------------------------------------------------------
// Deleting and adding

// A transform track under a nested behaviour moves up to take its place;
// both steps join the caller's group, or one of their own.
void auBehavior::UIClearBehavior(auBehavior* self) {
  frEditGroup group(EditHistoryOf(self));
  frObject* first = self->Ops()->GetDownObj(self);
  frObject* parent = self->Ops()->GetUpObj(self);
  if (first && IsKindNamed(first->GetClass(), "auBeXform") && !self->BeOps()->IsTopBehave(self)) {
    // The place is given as parent and right neighbour, so the track lands just before self. The
    // move has to come first, while self is still in the tree to mark that place.
    attachInfo before{parent, self};
    first->Ops()->UIMove(first, &before);
  }
  self->Ops()->UIClearPart(self, kPartObject, -1);
}

// The new unit is in place already: the recorded step puts it where it is,
// so that undo takes it out again.
auBehavior* auBehavior::UIAddTrack(auBehavior* self, spClass* unitClass, spClass* engineClass) {
  // The class is checked before anything is made, as the new unit is cast to auBehavior below.
  if (!unitClass || !IsKindNamed(unitClass, "auBehavior")) return nullptr;
  frEditGroup group(EditHistoryOf(self));
  auObject* made = auClassOps::NewUnit(static_cast<auClass*>(unitClass), self, nullptr, engineClass);
  if (!made) return nullptr;
  auto* track = static_cast<auBehavior*>(made);
  track->SetLoaded(TRUE);
  CHAR root[auBehaviorNameSize];
  CHAR geom[auBehaviorNameSize];
  self->BeOps()->GetRootName(self, root);
  self->BeOps()->GetGeomName(self, geom);
  track->BeOps()->SetBehaviorName(track, root, geom);
  // Names and time base are taken from self before the update goes out, so its receivers meet a
  // finished track.
  track->BeOps()->SetTimeBase(track, self->GetTimeBase());
  track->Ops()->SendUpdate(track, frUpdAttached, 0);
  // The right neighbour is read from where the track now stands, which makes the recorded attach
  // keep its position.
  attachInfo here{self, track->Ops()->GetRightObj(track)};
  track->Ops()->UIAttach(track, &here);
  return track;
}

spClass* auBehaviorClass() {
  // Created at the first call and reused. The name registered here is the one IsBehavior asks for.
  static spClass* cls =
      auClass::Create(auBehavior::Methods(), "auBehavior", "auObject", "Behavior", sizeof(auBehavior));
  return cls;
}

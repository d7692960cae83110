// The key-track undo commands. Held keys and scratch keys are blocks of the
// memory manager's scratch pool, never of the unit's pool, which saves every
// block it holds.
#include "authoring/undo/KeyTrackCommands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "builder/blDoc.h"
#include "core/kernel/AuthoringApp.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/objects/uArray.h"
#include "frame/auBeCompound.h"
#include "frame/auBeCue.h"

namespace {

// These commands edit keys by moving ownership between the track and the command. A single key is
// inserted or removed, a whole track changes hands by swapping array pointers, and a value edit
// trades one key's bytes; tangents instead add an increment whose sign flips. What a command holds
// when it dies is its own to dispose of, through the unit, so the unit must outlive it. Apply
// leaves each command ready for the opposite step, and views are told once the track has changed.
constexpr UINT32 kHeldKeyTag = FourCC("ukey");
// Update reasons of key-track edits.
constexpr INT32 kKeyUpdGeometry = 3;
constexpr INT32 kKeyUpdTrack = 7;
constexpr INT32 kKeyUpdInserted = 18;
constexpr INT32 kKeyUpdRemoved = 19;
constexpr INT32 kKeyUpdValues = 20;
// Handle times closer than this to their point's time turn nothing.
constexpr REAL kTangentMinSpan = 0.00001f;

// Bytes of one key of the unit's track; every key holds at least its time.
INT32 HeldKeySize(auBeKey* unit) {
  return std::max(unit->KeyOps()->GetKeySize(unit), static_cast<INT32>(sizeof(mdKey)));
}

// A key-sized block of the scratch pool of the unit's memory manager; raises
// 1 when there is no memory.
void* NewHeldKey(auBeKey* unit, INT32 size) {
  Pool* scratch = PoolOf(unit)->manager->pool0;
  return scratch->vtbl->Alloc(scratch, static_cast<UINT32>(size), kHeldKeyTag);
}

// Gives back only the memory, to whichever pool the block came from. What the key itself owns must
// have gone through DisposeKey before this.
void FreeHeldKey(void* key) {
  if (!key) return;
  Pool* pool = PoolOf(key);
  pool->vtbl->ReleaseBlock(pool, key);
}

// A plain byte copy: no references are added for what the key points to. The result is null when
// no block was had, which the callers' Apply methods check.
void* CopyHeldKey(auBeKey* unit, const void* key) {
  const INT32 size = HeldKeySize(unit);
  void* copy = NewHeldKey(unit, size);
  if (copy) std::memcpy(copy, key, static_cast<size_t>(size));
  return copy;
}

// Copies at most auGroupNameChars characters of name and terminates them.
void CopyUndoName(CHAR (&to)[auGroupNameChars + 1], const CHAR* name) {
  INT32 n = 0;
  if (name)
    while (n < auGroupNameChars && name[n]) {
      to[n] = name[n];
      ++n;
    }
  // n is at most auGroupNameChars here, the last index of the array, so the terminator fits even
  // after a name was cut.
  to[n] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Common

BeKey* KeyUnitCommand::Track() const {
  // Null when the unit has no engine object or one that is no BeKey; callers must test for it.
  spHandle* engine = unit_->itsMdObj;
  return engine && engine->IsAFast(BeKeyClass()) ? static_cast<BeKey*>(engine) : nullptr;
}

// Swaps the unit's flag with the held one, so a second call restores the first state.
void KeyUnitCommand::ExchangeDirty() {
  auBeKey* unit = unit_;
  const BOOL previous = unit->IsDirty();
  unit->Ops()->SetDirtyFlag(unit, dirty_);
  dirty_ = previous;
}

// ---------------------------------------------------------------------------
// One key

KeyEditCommand::KeyEditCommand(auBeKey* unit, const void* key, INT32 track, INT32 index, BOOL present)
    : KeyUnitCommand(unit), key_(CopyHeldKey(unit, key)), index_(index), track_(track), present_(present) {
  // While the command holds the key outside the track its time is absolute; inside the track it is
  // relative. The conversion here sets up that rule for the first insertion.
  BeKey* behavior = Track();
  auto* held = static_cast<mdKey*>(key_.get());
  if (held && behavior) held->t = behavior->Ops()->RelToAbsTime(behavior, held->t);
}

KeyEditCommand::~KeyEditCommand() {
  // present_ FALSE means the key is out of the track and this command is its only owner. When it
  // is TRUE the track owns the contents, and disposing of them here would pull them from under it.
  if (!present_ && key_) unit_->KeyOps()->DisposeKey(unit_, key_);
  FreeHeldKey(key_);
}

void KeyEditCommand::Apply() {
  auBeKey* unit = unit_;
  auto* held = static_cast<mdKey*>(key_.get());
  if (!held) return;
  ExchangeDirty();
  BeKey* behavior = Track();
  INT32 reason;
  if (present_) {
    // Deselected while the index still names this key; after the removal it would name the next
    // key or none.
    if (blDoc* doc = auObject::GetBlDoc(unit)) {
      const frSelectInfo info{unit, frSelectKey, index_};
      blDoc::DeselectEx(doc, &info, nullptr, FALSE);
    }
    // RemoveKey writes the outgoing key into the held block, replacing the stale bytes left from
    // an earlier insertion.
    unit->KeyOps()->RemoveKey(unit, index_, held);
    if (behavior) held->t = behavior->Ops()->RelToAbsTime(behavior, held->t);
    reason = kKeyUpdRemoved;
  } else {
    // Back to relative time before the insertion, measured against the behavior as it is now.
    if (behavior) held->t = behavior->Ops()->AbsToRelTime(behavior, held->t);
    unit->KeyOps()->InsertKey(unit, track_, index_, held);
    reason = kKeyUpdInserted;
  }
  // Recomputed before the update goes out, so that listeners see the finished compound.
  if (auBeCompound::IsCompoundUnit(unit)) auBeCompound::RecomputeKeys(static_cast<auBeCompound*>(unit));
  unit->Ops()->SendUpdate(unit, reason, index_);
  present_ = !present_;
}

// ---------------------------------------------------------------------------
// Whole tracks

KeyTrackCommand::KeyTrackCommand(auBeKey* unit, BOOL dirty) : KeyUnitCommand(unit, dirty), keys_(nullptr) {}

// The array is taken over, not copied: the caller must not release it or go on using it.
KeyTrackCommand::KeyTrackCommand(auBeKey* unit, uArray* keys, const mdCurveHdr* header)
    : KeyUnitCommand(unit), keys_(keys), hasHeader_(header ? TRUE : FALSE) {
  if (header) header_ = *header;
}

// The command disposes of whichever array it holds at the end: the replaced keys if the edit
// stands, the new ones if it was undone. Elements go first, since releasing the array is a
// separate step from disposing of what its keys own.
KeyTrackCommand::~KeyTrackCommand() {
  uArray* keys = keys_;
  if (!keys) return;
  for (INT32 i = 0; i < keys->numElems; ++i) unit_->KeyOps()->DisposeKey(unit_, uArray::GetElemPtr(keys, i));
  keys->vtbl->Release(keys);
}

void KeyTrackCommand::Apply() {
  auBeKey* unit = unit_;
  const BOOL previous = unit->IsDirty();
  if (BeKey* track = Track()) {
    // A command made without a header leaves the track's header alone.
    if (hasHeader_ && track->IsAFast(BeXformClass())) std::swap(static_cast<BeXform*>(track)->curve, header_);
    // Only pointers change hands, so no key is copied or disposed of. A null array is a valid side
    // of the exchange and leaves the track without keys.
    uArray* keys = track->hKeys;
    track->hKeys = keys_;
    keys_ = keys;
  }
  // Compiled after the swap, so the result comes from the incoming keys.
  if (auBeCue::IsCueUnit(unit)) auBeCue::CompileKeys(static_cast<auBeCue*>(unit));
  unit->Ops()->SetDirtyFlag(unit, dirty_);
  unit->Ops()->SendUpdate(unit, kKeyUpdTrack, 0);
  unit->Ops()->SendUpdate(unit, kKeyUpdGeometry, 0);
  dirty_ = previous;
}

// Captures the track as it stands, dirty flag included, so the first Apply brings back this state
// and keeps the edited one.
KeyTrackSnapshotCommand::KeyTrackSnapshotCommand(auBeKey* unit) : KeyTrackCommand(unit, unit->IsDirty()) {
  BeKey* track = Track();
  if (!track) return;
  if (uArray* keys = track->hKeys) {
    // Made in the unit's pool, since Apply hands this very array to the track.
    auto* copy = static_cast<uArray*>(keys->vtbl->CopyObject(keys, PoolOf(unit), spCOPYOWNED));
    keys_ = copy;
    // Keys holding references get references of their own.
    for (INT32 i = 0; copy && i < copy->numElems; ++i)
      unit->KeyOps()->CopyKey(unit, i, uArray::GetElemPtr(copy, i), unit);
  }
  // Only a BeXform has a curve header; for other tracks hasHeader_ stays unset and Apply skips
  // that swap.
  if (track->IsAFast(BeXformClass())) {
    header_ = static_cast<BeXform*>(track)->curve;
    hasHeader_ = TRUE;
  }
}

KeyTrackFlagsCommand::KeyTrackFlagsCommand(auBeKey* unit, uArray* keys, const mdCurveHdr* header, BOOL set)
    : KeyTrackCommand(unit, keys, header), set_(set) {}

// The flags change before the base class swaps the keys and sends the updates, so listeners find
// keys and curve flags in agreement. set_ flips on each call: a command made with TRUE sets them
// first and clears them on undo.
void KeyTrackFlagsCommand::Apply() {
  if (BeKey* track = Track()) {
    if (set_)
      track->BeSetFlag(BF_CURVE | BF_CURVE50);
    else
      track->BeResetFlag(BF_CURVE | BF_CURVE50);
  }
  set_ = !set_;
  KeyTrackCommand::Apply();
}

// ---------------------------------------------------------------------------
// Tangents

TangentCommand::TangentCommand(auBeKey* unit, INT32 pointIndex, REAL amount, BOOL independent)
    : KeyUnitCommand(unit), pointIndex_(pointIndex), increment_(0), independent_(independent) {
  REAL handleTime, handleValue, pointTime, pointValue;
  unit->KeyOps()->GetControlPt(unit, pointIndex, &handleTime, &handleValue);
  unit->KeyOps()->GetControlPt(unit, pointIndex & ~auCpSelectors, &pointTime, &pointValue);
  const REAL span = handleTime - pointTime;
  // The wanted value change at the handle becomes a slope change. A handle at 2.5 on a point at
  // 2.0, raised by 1.0, gives 1.0 / 0.5 = 2.0. A span near zero would blow the quotient up, so the
  // increment then stays 0.
  if (std::fabs(span) >= kTangentMinSpan) increment_ = amount / span;
}

void TangentCommand::Apply() {
  auBeKey* unit = unit_;
  // Clearing the selector bits leaves the index of the point that owns the handle.
  const INT32 index = pointIndex_ & ~auCpSelectors;
  // The block is read as an mdCurvePt below, so it must hold one even if the track's keys are
  // smaller.
  const INT32 size = std::max(HeldKeySize(unit), static_cast<INT32>(sizeof(mdCurvePt)));
  void* key = NewHeldKey(unit, size);
  if (!key) return;
  unit->KeyOps()->GetKey(unit, index, key);
  auto* point = static_cast<mdCurvePt*>(key);
  REAL& turned = (pointIndex_ & auCpDvdt) ? point->dvdt : point->dv2dt;
  REAL& other = (pointIndex_ & auCpDvdt) ? point->dv2dt : point->dvdt;
  turned += increment_;
  // Unless the handles are independent, the opposite tangent takes the same slope and the curve
  // stays smooth through the point.
  if (!independent_) other = turned;
  // A slope of 0.5 turned by 2.0 becomes 2.5; the next call adds -2.0 and returns to 0.5.
  increment_ = -increment_;
  unit->KeyOps()->SetKey(unit, index, key);
  FreeHeldKey(key);
  unit->Ops()->SendUpdate(unit, kKeyUpdTrack, 0);
  unit->Ops()->SendUpdate(unit, kKeyUpdGeometry, 0);
  unit->Ops()->SetDirtyFlag(unit, TRUE);
}

// ---------------------------------------------------------------------------
// Group names

TrackGroupCommand::TrackGroupCommand(auBeXform* unit, const CHAR* name) : KeyUnitCommand(unit) {
  CopyUndoName(name_, name);
}

void TrackGroupCommand::Apply() {
  auto* unit = static_cast<auBeXform*>(unit_.get());
  CHAR old[auGroupNameChars + 1] = "";
  const auBeXformMethods* ops = unit->XformOps();
  ops->GetGroup(unit, old);
  // Ends the name within the buffer even if GetGroup filled it completely.
  old[auGroupNameChars] = 0;
  // The old name is already in a local, so name_ can be passed here and overwritten afterwards.
  ops->SetGroup(unit, name_);
  CopyUndoName(name_, old);
  unit->Ops()->SetDirtyFlag(unit, TRUE);
  unit->Ops()->SendUpdate(unit, kKeyUpdTrack, 0);
}

GroupNameCommand::GroupNameCommand(AuthoringApp* app, const CHAR* nameToApply, const CHAR* otherName)
    : app_(app) {
  CopyUndoName(apply_, nameToApply);
  CopyUndoName(other_, otherName);
}

// The names trade places after each call, even without an app, so the next call sends the other
// one: apply "A" over "B", and undo sends "B".
void GroupNameCommand::Apply() {
  if (app_) app_->Message(amAppGroupName, nullptr, apply_);
  std::swap(apply_, other_);
}

// ---------------------------------------------------------------------------
// One key's value

KeyValueCommand::KeyValueCommand(auBeKey* unit, INT32 index, const void* key)
    : KeyUnitCommand(unit), key_(CopyHeldKey(unit, key)), index_(index) {}

// Unlike a key that is inserted or removed, one key is always on the command's side of this
// exchange, so it is disposed of whether or not the edit stands.
KeyValueCommand::~KeyValueCommand() {
  auBeKey* unit = unit_;
  if (key_) unit->KeyOps()->DisposeKey(unit, key_);
  FreeHeldKey(key_);
  PoolOf(unit)->flags |= poolfChanged;
}

void KeyValueCommand::Apply() {
  auBeKey* unit = unit_;
  auto* held = static_cast<mdKey*>(key_.get());
  if (!held) return;
  const BOOL previous = unit->IsDirty();
  unit->Ops()->SetDirtyFlag(unit, dirty_);
  const INT32 size = HeldKeySize(unit);
  void* scratch = nullptr;
  BOOL exchanged = FALSE;
  // Allocation or a key method may raise after the dirty flag has changed, so the exchange is
  // guarded and the flag can be put back.
  exTRY {
    scratch = NewHeldKey(unit, size);
    if (scratch) {
      unit->KeyOps()->GetKey(unit, index_, scratch);
      // The held key takes the time of the key in the track, so only the value changes and the
      // order of the keys is kept.
      held->t = static_cast<mdKey*>(scratch)->t;
      unit->KeyOps()->SetKey(unit, index_, held);
      // The displaced key's bytes go into the existing held block, so key_ keeps its pointer and
      // the scratch block can be freed.
      std::memcpy(held, scratch, static_cast<size_t>(size));
      // Set before the update is sent: if a listener raises, the keys have already traded places
      // and the dirty flag must follow them.
      exchanged = TRUE;
      unit->Ops()->SendUpdate(unit, kKeyUpdValues, 0);
    }
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  FreeHeldKey(scratch);
  // A failed exchange leaves the unit's saved state as it was.
  if (exchanged)
    dirty_ = previous;
  else
    unit->Ops()->SetDirtyFlag(unit, previous);
  // Popped last, after the scratch block is freed and the dirty flags are settled, so a marked
  // error goes on to the caller only then.
  exPopTry(FALSE);
}

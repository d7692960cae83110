// The behaviour units' undo commands.
#include "authoring/undo/BehaviorCommands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/scene/behaviors/Behavior.h"
#include "core/text/spString.h"
#include "frame/auBeCompound.h"

namespace {

// Both commands work by exchange: Apply reads the unit's present state, puts the held state in,
// and keeps what it displaced for the next call. A key move takes the whole key out of the track
// and inserts it again where its new time belongs, so the held index has to follow it. A rename
// swaps two names, the file name and the dirty flag together. Views are told after the unit has
// changed.
constexpr INT32 kBeUpdChanged = 3;
constexpr INT32 kBeUpdTrack = 7;
constexpr INT32 kBeUpdWritten = 6;

// The target is emptied first because StrCatFit appends to what is there; a null name gives an
// empty one.
void beCopyName(CHAR* to, INT32 size, const CHAR* name) {
  to[0] = 0;
  StrCatFit(to, size, name ? name : "");
}

}  // namespace

TransformKeyCommand::TransformKeyCommand(auBeKey* unit, INT32 index, const XformKeyRec& rec)
    : KeyUnitCommand(unit), index_(index), time_(0.0f), deltaV_(rec.deltaV), trackType_(rec.trackType) {
  const auBeKeyMethods* ops = unit->KeyOps();
  // At least an mdCurvePt long, even for smaller keys, so that the fixed-size copies made from the
  // buffer stay inside it.
  std::vector<UINT8> key(
      static_cast<size_t>(std::max(ops->GetKeySize(unit), static_cast<INT32>(sizeof(mdCurvePt)))));
  ops->GetKey(unit, index, key.data());
  mdKey k;
  std::memcpy(&k, key.data(), sizeof k);
  const REAL moved = k.t + unit->AbsToRelTime(rec.deltaT);
  // A key at 2.0 with a converted change of -3.0 would land at -1.0 and is held as 0.
  time_ = moved > 0.0f ? moved : 0.0f;
}

// The key leaves the array and comes back at its new place, so a key that
// owns data keeps it.
void TransformKeyCommand::Apply() {
  auBeKey* unit = unit_;
  const auBeKeyMethods* ops = unit->KeyOps();
  const INT32 count = ops->GetNumKeys(unit);
  if (index_ < 0 || index_ >= count) return;
  // This comes after the range check, so an index outside the track leaves both the unit and the
  // held state untouched.
  ExchangeDirty();
  std::vector<UINT8> key(
      static_cast<size_t>(std::max(ops->GetKeySize(unit), static_cast<INT32>(sizeof(mdCurvePt)))));
  ops->RemoveKey(unit, index_, key.data());
  mdCurvePt point;
  std::memcpy(&point, key.data(), sizeof point);
  const REAL before = point.t;
  point.t = time_;
  if (ops->IsCurve(unit)) point.v += deltaV_;
  // Only this many bytes go back into the key: on a track that is no curve, just the mdKey head is
  // rewritten and the rest of the key stays as removed.
  const size_t head = ops->IsCurve(unit) ? sizeof(mdCurvePt) : sizeof(mdKey);
  std::memcpy(key.data(), &point, head);
  // Searched after the removal, so the place counts only the remaining keys. With keys at 0, 1, 2
  // and 3, moving index 1 to 2.5 leaves 0, 2, 3; the prior key is index 1, so the key goes in at
  // 2.
  const INT32 at = ops->GetPriorKeyIndex(unit, -1, time_) + 1;
  ops->InsertKey(unit, -1, at, key.data());
  if (auBeCompound::IsCompoundUnit(unit)) auBeCompound::RecomputeKeys(static_cast<auBeCompound*>(unit));
  const INT32 last = ops->GetNumKeys(unit) - 1;
  // A key that leaves or reaches the last place sends auUpdKeysChanged instead of the plain track
  // update; with four keys, that is index 3.
  unit->Ops()->SendUpdate(unit, index_ >= last || at >= last ? auUpdKeysChanged : kBeUpdTrack, 0);
  unit->Ops()->SendUpdate(unit, kBeUpdChanged, 0);
  // The former time is kept rather than a negated time change, so undo is exact even where the
  // move was cut off at 0.
  time_ = before;
  deltaV_ = -deltaV_;
  index_ = at;
}

RenameBehaviorCommand::RenameBehaviorCommand(auBehavior* unit, const CHAR* rootName, const CHAR* geomName)
    : unit_(unit), poolRef_(unit) {
  beCopyName(root_, sizeof root_, rootName);
  beCopyName(geom_, sizeof geom_, geomName);
  file_[0] = 0;
  unit->Ops()->GetFilename(unit, file_);
}

// Everything current is read into locals before a setter runs, because the held members are still
// the setters' input and can be overwritten only afterwards.
void RenameBehaviorCommand::Apply() {
  auBehavior* unit = unit_;
  if (!unit) return;
  const auBehaviorMethods* ops = unit->BeOps();
  CHAR root[auBehaviorNameSize];
  CHAR geom[auBehaviorNameSize];
  CHAR file[kPathBytes] = "";
  ops->GetRootName(unit, root);
  ops->GetGeomName(unit, geom);
  unit->Ops()->GetFilename(unit, file);
  const BOOL dirty = unit->IsDirty();
  ops->SetBehaviorName(unit, root_, geom_);
  // File name and dirty flag follow the name change, so the held values stand whatever
  // SetBehaviorName does to them.
  unit->Ops()->SetFilename(unit, file_);
  unit->Ops()->SetDirtyFlag(unit, dirty_);
  std::memcpy(root_, root, sizeof root_);
  std::memcpy(geom_, geom, sizeof geom_);
  std::memcpy(file_, file, sizeof file_);
  dirty_ = dirty;
  unit->Ops()->SendUpdate(unit, kBeUpdWritten, 0);
}

// blBehavior: a behaviour file read into the package's pool, its geometry
// looked up among the project's models, its unlinked tracks removed, and its
// file saved by the behaviour unit.
#include "builder/blBehavior.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "builder/blDoc.h"
#include "builder/blGeometry.h"
#include "builder/blItemFile.h"
#include "builder/blPackage.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/scene/geometry/Geometry.h"
#include "frame/auBeXform.h"
#include "frame/auBehavior.h"
#include "frame/auGeometry.h"
#include "frame/auModel.h"
#include "frame/frEditRecorder.h"
#include "frame/frObjectClass.h"
#include "frame/frTreeWalker.h"

namespace {

constexpr const CHAR* kViewBehaviors = "Cannot edit behaviors on views or their children";

blBehavior* BvrItemOf(frObject* o) { return static_cast<blBehavior*>(o); }

// Gives null both for an item without a unit and for a unit of another kind, so callers test one
// pointer. It asks for no load; a caller that depends on the pool loads the chunk first.
auBehavior* BehaviorUnitOf(blObject* item) {
  auObject* unit = item->BlOps()->GetAuObject(item);
  return unit && IsKindNamed(unit->GetClass(), "auBehavior") ? static_cast<auBehavior*>(unit) : nullptr;
}

// The unit of the subtree of root (root too) named name, or null.
frObject* FindNamedBelow(frObject* root, const CHAR* name) {
  // frWalkStart makes the walk begin with root itself, so a track aimed at the geometry's own name
  // counts as linked.
  frTreeWalker walk(root, frWalkStart | frWalkChildren);
  CHAR other[blNameSize];
  while (frObject* o = walk.Next()) {
    o->Ops()->GetName(o, other);
    if (std::strcmp(other, name) == 0) return o;
  }
  return nullptr;
}

// The name with its trailing number counted on: 1 to 3 trailing digits go
// up by one, none or more than three restart at 1; cut to 63 characters.
void NextName(const CHAR* name, CHAR* out) {
  // "Walk" gives "Walk1", "Walk9" gives "Walk10" and "Walk007" gives "Walk8", since leading zeros
  // are lost. "Take1234" has four digits, so all of them are dropped and the result is "Take1".
  size_t end = std::strlen(name);
  size_t digits = 0;
  while (digits < end && name[end - 1 - digits] >= '0' && name[end - 1 - digits] <= '9') ++digits;
  INT32 number = 1;
  if (digits >= 1 && digits <= 3) number = std::atoi(name + end - digits) + 1;
  CHAR suffix[16];
  std::snprintf(suffix, sizeof suffix, "%d", number);
  size_t stem = end - digits;
  // The stem gives way, not the number: a suffix of two digits leaves room for 61 characters of
  // stem. Cutting the finished text instead would lose the digits that make the name new.
  const size_t room = static_cast<size_t>(blNameSize - 1) - std::strlen(suffix);
  if (stem > room) stem = room;
  std::snprintf(out, blNameSize, "%.*s%s", static_cast<int>(stem), name, suffix);
}

}  // namespace

const blBehaviorMethods* blBehavior::Methods() {
  static const blBehaviorMethods* table = [] {
    blBehaviorMethods t{};
    // Copied before the overrides are set, so operations not listed below stay those of blObject.
    static_cast<blObjectMethods&>(t) = *blObject::Methods();
    t.Init = Init;
    t.MakeViewer = MakeViewer;
    t.ForceUniqueName = ForceUniqueName;
    t.LoadFile = LoadFile;
    t.SaveSourceFile = SaveSourceFile;
    t.GetFolderName = GetFolderName;
    t.GetFileExtension = GetFileExtension;
    t.GetSubFolder = GetSubFolder;
    t.SaveTempFile = SaveTempFile;
    t.RemoveUnlinkedTracks = RemoveUnlinkedTracks;
    t.LoadGeometry = LoadGeometry;
    return MakeStaticTable(t);
  }();
  return table;
}

void blBehavior::Init(spHandle* self) {
  // The base sets up the record first; the two fields below belong to blBehavior alone and are set
  // on top of it.
  blObject::Methods()->Init(self);
  auto* item = static_cast<blBehavior*>(self);
  item->makeButton = TRUE;
  item->compression = blBvrCmpTrack;
}

void blBehavior::MakeViewer(frObject* self) {
  blBehavior* item = BvrItemOf(self);
  if (!item->BlOps()->LoadAuObject(item)) return;
  auBehavior* unit = BehaviorUnitOf(item);
  auto* geometry = unit ? static_cast<Object*>(item->BvrOps()->LoadGeometry(item, unit)) : nullptr;
  auto* geometryUnit = geometry ? static_cast<frObject*>(geometry->GetAuObj()) : nullptr;
  if (!geometryUnit) return;
  // The test looks at the geometry's unit, not the behaviour's, and comes before the viewer is
  // asked for.
  if (blUnitInView(geometryUnit)) {
    ShowMessageF("%s", kViewBehaviors);
    return;
  }
  frObject* shown = nullptr;
  // A geometry unit is shown through its model. A unit of another kind, or a geometry without a
  // model, is passed to the application itself.
  if (IsKindNamed(geometryUnit->GetClass(), "auGeometry")) {
    auto* geometryOfUnit = static_cast<auGeometry*>(geometryUnit);
    shown = geometryOfUnit->GeoOps()->GetModel(geometryOfUnit);
  }
  const blAppAccess* app = GetBuilderAppAccess();
  if (app && app->Notify) app->Notify(blNoticeOpenModel, shown ? shown : geometryUnit);
}

void blBehavior::ForceUniqueName(frObject* self) {
  blBehavior* item = BvrItemOf(self);
  blPackage* package = item->BlOps()->GetBlPackage(item);
  // Root names can only be compared with the package's pool loaded; without a package or its pool
  // the base rule names the item.
  if (!package || !item->BlOps()->LoadChunk(item)) {
    blObject::Methods()->ForceUniqueName(self);
    return;
  }
  auBehavior* unit = BehaviorUnitOf(item);
  if (unit) {
    CHAR root[blNameSize];
    CHAR other[blNameSize];
    // Each rename starts the scan over from the first sibling, because the new name may clash with
    // one already passed. With siblings "Walk" and "Walk1", a new "Walk" becomes "Walk1" and then
    // "Walk2".
    for (BOOL clash = TRUE; clash;) {
      clash = FALSE;
      unit->BeOps()->GetRootName(unit, root);
      for (frObject* c = package->Ops()->GetDownObj(package); c && !clash; c = c->Ops()->GetRightObj(c)) {
        if (c == self || !IsBehaviorItem(c)) continue;
        auBehavior* theirs = BehaviorUnitOf(static_cast<blObject*>(c));
        if (!theirs) continue;
        theirs->BeOps()->GetRootName(theirs, other);
        clash = std::strcmp(root, other) == 0;
      }
      if (!clash) break;
      CHAR next[blNameSize];
      NextName(root, next);
      unit->BeOps()->UIHRenameRoot(unit, next);
      CHAR now[blNameSize];
      unit->BeOps()->GetRootName(unit, now);
      // Without this test a unit that keeps its old root name would clash with the same sibling
      // forever.
      if (std::strcmp(now, root) == 0) break;  // the unit took no new name
    }
    CHAR name[blNameSize];
    // The item takes the unit's full name as it stands after the renaming, so item and unit agree;
    // the root name served only for the comparison.
    unit->Ops()->GetName(unit, name);
    blObject::SetName(self, name);
  } else {
    blObject::Methods()->ForceUniqueName(self);
  }
  item->BlOps()->UnloadChunk(item);
}

spHandle* blBehavior::LoadFile(blObject* self, const CHAR* path, Pool* pool) {
  auObject* read = nullptr;
  spHandle* object = blReadItemFile(self, path, pool, kBehaviorFileKind, kBehaviorFileLowestVersion,
                                    kBehaviorFileVersion, &read);
  if (!object) return nullptr;
  // read is looked at only after object proved non-null, which is when the reader has filled it.
  if (IsKindNamed(read->GetClass(), "auBehavior")) {
    // A tree without keys has nothing to go by: its time base stays.
    auto* unit = static_cast<auBehavior*>(read);
    const REAL length = unit->BeOps()->HGetMaxKeyTime(unit, TRUE);
    if (length > 0.0f) unit->BeOps()->HSetTimeBase(unit, length, TRUE);
  }
  return object;
}

BOOL blBehavior::SaveSourceFile(blObject* self, const CHAR* basePath, UINT32 flags) {
  auBehavior* unit = BehaviorUnitOf(self);
  // Nothing to write counts as success.
  if (!unit) return TRUE;
  CHAR source[blPathSize];
  self->Ops()->GetFilename(self, source);
  // An unchanged item is skipped unless the flags ask for collecting or for all items. One without
  // a source name is written even when clean, since it has no file yet.
  if (!(flags & (blSaveCollect | blSaveAll)) && !self->IsDirty() && source[0]) return TRUE;
  CHAR target[blPathSize];
  // Collecting keeps the leaf name of a known source and puts it in the collect folder. Without a
  // source the name comes from GetFolderFilename, and a plain save goes to the item's source file.
  if ((flags & blSaveCollect) && source[0]) {
    CHAR folder[blPathSize];
    self->BlOps()->GetCollectFolder(self, basePath, folder);
    blJoinLeaf(target, folder, source);
  } else if (flags & blSaveCollect) {
    self->BlOps()->GetFolderFilename(self, basePath, target);
  } else {
    self->BlOps()->GetSourceFilename(self, basePath, target);
  }
  // The dirty flag is cleared only once SaveTo has returned. A save that raises is shown to the
  // user and still answers TRUE; a dirty item then stays dirty, which is how blDoc::SaveProject
  // finds it.
  exTRY {
    unit->BeOps()->SaveTo(unit, target, (flags & blSaveCollect) ? TRUE : FALSE, TRUE);
    self->Ops()->SetDirtyFlag(self, FALSE);
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
    ShowSaveFailed(self, target);
  }
  exEND
  return TRUE;
}

const CHAR* blBehavior::GetFolderName(blObject*) { return "Behaviors"; }
const CHAR* blBehavior::GetFileExtension(blObject*) { return ".bvr"; }

const CHAR* blBehavior::GetSubFolder(blObject* self) {
  // The group name outlives the call: one buffer per thread, as the folder
  // names of the other kinds are static texts.
  thread_local CHAR group[blNameSize + 8];
  // Emptied on each call, so another kind of behaviour does not answer with the last group. The
  // next call on the same thread overwrites the text; a caller that needs it longer has to copy
  // it.
  group[0] = 0;
  auObject* unit = self->BlOps()->GetAuObject(self);
  if (unit && auBeXform::IsXformUnit(unit)) {
    auto* xform = static_cast<auBeXform*>(unit);
    xform->XformOps()->GetGroup(xform, group);
  }
  return group;
}

BOOL blBehavior::SaveTempFile(blObject* self, const CHAR* folder) {
  auBehavior* unit = BehaviorUnitOf(self);
  if (!unit) return FALSE;
  CHAR temp[blPathSize];
  self->BlOps()->GetTempFolder(self, folder, temp);
  CHAR source[blPathSize];
  self->Ops()->GetFilename(self, source);
  CHAR target[blPathSize];
  blJoinLeaf(target, temp, source);
  // Errors are not caught here but go to the caller; the reload in blDoc runs this step under an
  // error frame of its own.
  unit->BeOps()->SaveTo(unit, target, FALSE, FALSE);
  self->Ops()->SetDirtyFlag(self, FALSE);
  return TRUE;
}

void blBehavior::RemoveUnlinkedTracks(blBehavior* self) {
  if (!self->BlOps()->LoadAuObject(self)) return;
  auBehavior* unit = BehaviorUnitOf(self);
  auto* geometry = unit ? static_cast<Object*>(self->BvrOps()->LoadGeometry(self, unit)) : nullptr;
  auto* geometryUnit = geometry ? static_cast<frObject*>(geometry->GetAuObj()) : nullptr;
  // Without a geometry nothing is deleted, because then no track's target could be found and all
  // of them would look unlinked.
  if (geometryUnit) {
    frEditGroup group(frObject::EditHistoryOf(self));
    CHAR target[blNameSize];
    // A pass deletes at most one track and the loop ends with a pass that deletes none, so three
    // unlinked tracks take four passes.
    for (BOOL removed = TRUE; removed;) {
      // The walk starts again after each deletion: the tree changed under it.
      removed = FALSE;
      frTreeWalker walk(unit, frWalkChildren);
      while (frObject* o = walk.Next()) {
        // Only behaviours below the top one are tracks to judge; the top unit is kept whatever its
        // target.
        if (o == unit || !IsKindNamed(o->GetClass(), "auBehavior")) continue;
        auto* track = static_cast<auBehavior*>(o);
        track->BeOps()->GetGeomName(track, target);
        if (FindNamedBelow(geometryUnit, target)) continue;
        track->Ops()->UIClearPart(track, 1, -1);
        removed = TRUE;
        break;
      }
    }
    // LoadGeometry left the geometry's package loaded. That load is given back here, with the
    // package found by its pool, once geometryUnit is no longer used.
    blPackage* geometryPackage = nullptr;
    if (blDoc* doc = self->BlOps()->GetBlDoc(self))
      geometryPackage = blDocPackageOfPool(doc, PoolOf(geometry));
    if (geometryPackage) geometryPackage->BlOps()->UnloadChunk(geometryPackage);
  }
  self->BlOps()->UnloadChunk(self);
}

namespace {

// Carries the wanted name in and the match out through the untyped data pointer of
// blForEachPackage.
struct GeometryLookup {
  const CHAR* name;
  spHandle* found;
};

void LookInPackage(blPackage* package, void* data) {
  auto* lookup = static_cast<GeometryLookup*>(data);
  // The package walk goes on after a match, so later packages return at once and the first match
  // stands.
  if (lookup->found) return;
  // Model items are looked for before the chunk is loaded, which spares loading packages that hold
  // none.
  BOOL hasModels = FALSE;
  for (frObject* c = package->Ops()->GetDownObj(package); c; c = c->Ops()->GetRightObj(c))
    hasModels |= blGeometry::IsGeometryItem(c);
  if (!hasModels) return;
  Pool* pool = package->BlOps()->LoadChunk(package);
  if (!pool) return;
  PoolIterator walk(pool, GeometryClass(), 1);
  CHAR name[blNameSize];
  while (spHandle* o = walk.Next()) {
    auto* object = static_cast<Object*>(o);
    object->Ops()->GetName(object, name);
    if (std::strcmp(name, lookup->name) == 0) {
      // That package's pool stays loaded for the caller.
      lookup->found = o;
      // Leaves without the unload below on purpose: the load now belongs to whoever called
      // LoadGeometry.
      return;
    }
  }
  package->BlOps()->UnloadChunk(package);
}

}  // namespace

spHandle* blBehavior::LoadGeometry(blBehavior* self, auBehavior* unit) {
  if (!unit) return nullptr;
  CHAR name[blNameSize];
  unit->BeOps()->GetGeomName(unit, name);
  // An empty name means the behaviour names no geometry, so no package is loaded to search for
  // one.
  if (!name[0]) return nullptr;
  GeometryLookup lookup{name, nullptr};
  blForEachPackage(self, LookInPackage, &lookup);
  return lookup.found;
}

// The class name alone is not enough: the memory block must also be large enough for makeButton
// and compression, so that a caller may read them after the cast.
BOOL blBehavior::IsBehaviorItem(const frObject* object) {
  return object && IsKindNamed(object->GetClass(), "blBehavior") &&
         BlockHeader(object)->size >= sizeof(blBehavior);
}

spClass* blBehaviorClass() {
  static spClass* cls = [] {
    spClass* c =
        spClass::Create(blBehavior::Methods(), "blBehavior", "blObject", sizeof(blBehavior), nullptr);
    c->superClass = blObjectClass();
    return c;
  }();
  return cls;
}

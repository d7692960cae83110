// blGeometry: a model file read into the package's pool, its behaviours
// renamed with it, and its place in the package's "Geometry" model when it
// is viewed.
#include "builder/blGeometry.h"

#include <cstring>
#include <vector>

#include "builder/blBehavior.h"
#include "builder/blDoc.h"
#include "builder/blItemFile.h"
#include "builder/blPackage.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "frame/auBehavior.h"
#include "frame/auClassOps.h"
#include "frame/auLayer.h"
#include "frame/auModel.h"
#include "frame/auRnView.h"
#include "frame/frEditRecorder.h"
#include "frame/frObjectClass.h"

namespace {

// Carries a model item from its file to the viewer and keeps behaviours in step with its name.
// LoadFile turns a file into units in a pool; MakeViewer and AddToViewer later move an item's unit
// below the one model named "Geometry" and ask the application to show it. A new name travels from
// UISetName through UIRenameBehaviors to the behaviour units of each package visited. Work on a
// pool sits between LoadChunk and UnloadChunk, since the units can be reached only while the chunk
// is loaded.
constexpr const CHAR* kGeometryModelName = "Geometry";
constexpr const CHAR* kDefaultLayerName = "default";
constexpr const CHAR* kCannotView = "Unable to edit or view object. \n";

// The cast is unchecked: callers pass the self of a blGeometry slot.
blGeometry* GeomItemOf(frObject* o) { return static_cast<blGeometry*>(o); }

// The item's object goes under the model, unless it is inside it already
// or is a view.
void MoveUnderModel(blObject* item, auModel* model) {
  auObject* unit = item->BlOps()->GetAuObject(item);
  // An item without an object is skipped, and the model is never attached below itself.
  if (!unit || !model || unit == model) return;
  if (model->Ops()->IsAncestorOf(model, unit) || blUnitInView(unit)) return;
  // The unit must leave its old parent before it gets a new one. What Detach writes into from is
  // dropped, because the unit does not go back there.
  attachInfo from{};
  unit->Ops()->Detach(unit, &from);
  attachInfo to{model, nullptr};
  unit->Ops()->Attach(unit, &to);
}

// Shows the model through the application (notice 17).
void ShowModel(auModel* model) {
  // Without an application, or with no Notify set, nothing is shown, but units already moved stay
  // under the model.
  const blAppAccess* app = GetBuilderAppAccess();
  if (app && app->Notify) app->Notify(blNoticeOpenModel, model);
}

}  // namespace

const blGeometryMethods* blGeometry::Methods() {
  static const blGeometryMethods* table = [] {
    blGeometryMethods t{};
    // The base table is copied first; copied later, it would overwrite the overrides below. The
    // copy does not reach the three slots that blGeometryMethods adds, so these have to be set
    // here.
    static_cast<blObjectMethods&>(t) = *blObject::Methods();
    t.UISetName = UISetName;
    t.MakeViewer = MakeViewer;
    t.LoadFile = LoadFile;
    t.GetFolderName = GetFolderName;
    t.GetFileExtension = GetFileExtension;
    t.FindModelFor = FindModelFor;
    t.UIRenameBehaviors = UIRenameBehaviors;
    t.AddToViewer = AddToViewer;
    return MakeStaticTable(t);
  }();
  return table;
}

void blGeometry::UISetName(frObject* self, const CHAR* name) {
  CHAR old[blNameSize];
  self->Ops()->GetName(self, old);
  // Opened before the base renaming, so that this and the behaviours' changes share one undo step.
  frEditGroup group(frObject::EditHistoryOf(self));
  blObject::Methods()->UISetName(self, name);
  CHAR now[blNameSize];
  // The name is read back instead of taken from the argument, so behaviours follow the name the
  // item really holds. If the base left the name as it was, no package is visited.
  self->Ops()->GetName(self, now);
  if (std::strcmp(old, now) != 0) GeomItemOf(self)->GeomOps()->UIRenameBehaviors(GeomItemOf(self), old, now);
}

void blGeometry::MakeViewer(frObject* self) {
  auto* item = GeomItemOf(self);
  if (!item->BlOps()->LoadObject(item)) {
    OutputPrintf(blHostOf(item), "%s", kCannotView);
    return;
  }
  // The chunk stays loaded for the viewer that shows the model.
  Pool* pool = item->BlOps()->LoadChunk(item);
  // Gives back only the loan taken on the line above to learn the pool. The pool is still used
  // below, which relies on the chunk that LoadObject left loaded.
  item->BlOps()->UnloadChunk(item);
  auModel* model = GetGeometryModel(pool);
  if (!model) return;
  MoveUnderModel(item, model);
  blPackage* package = item->BlOps()->GetBlPackage(item);
  blDoc* doc = item->BlOps()->GetBlDoc(item);
  if (package && doc) {
    // MoveUnderModel moves the items' units and not the items, so the sibling chain walked here
    // stays intact. Selected items without an object are passed over there.
    for (frObject* c = package->Ops()->GetDownObj(package); c; c = c->Ops()->GetRightObj(c))
      if (c != self && IsGeometryItem(c) && doc->DocOps()->IsObjectSelected(doc, c))
        MoveUnderModel(static_cast<blObject*>(c), model);
  }
  // Binding comes after all the moves, so that the units just attached are included before the
  // model is shown.
  model->Ops()->HBind(model);
  ShowModel(model);
}

spHandle* blGeometry::LoadFile(blObject* self, const CHAR* path, Pool* pool) {
  // Tested before anything is read, so a file of another type puts no units into the pool.
  if (!blIsFileOfType(self, path, FourCC(".mdl"))) return nullptr;
  auObject* unit = nullptr;
  spHandle* object = blReadItemFile(self, path, pool, kGeometryFileKind, kGeometryFileLowestVersion,
                                    kGeometryFileVersion, &unit);
  if (!object) return nullptr;
  if (IsKindNamed(object->GetClass(), "World")) {
    // Each child unit is placed again, so that it takes its place in the
    // world's tree as a unit attached to it.
    std::vector<frObject*> children;
    // The children are collected first because Detach and Attach change the sibling links that
    // this loop follows.
    for (frObject* c = unit->Ops()->GetDownObj(unit); c; c = c->Ops()->GetRightObj(c)) children.push_back(c);
    for (frObject* child : children) {
      // Detach fills in the place and Attach gets it back, so the child returns to where it was.
      attachInfo place{};
      child->Ops()->Detach(child, &place);
      child->Ops()->Attach(child, &place);
    }
  }
  return object;
}

const CHAR* blGeometry::GetFolderName(blObject*) { return "Geometry"; }
const CHAR* blGeometry::GetFileExtension(blObject*) { return ".mdl"; }

auObject* blGeometry::FindModelFor(blGeometry*, auObject*) { return nullptr; }

namespace {

// Carries both names through the void pointer of blForEachPackage. The strings are borrowed and
// must outlive the walk.
struct RenameArgs {
  const CHAR* oldName;
  const CHAR* newName;
};

void RenameInPackage(blPackage* package, void* data) {
  const auto* names = static_cast<const RenameArgs*>(data);
  std::vector<blObject*> behaviors;
  for (frObject* c = package->Ops()->GetDownObj(package); c; c = c->Ops()->GetRightObj(c))
    if (blBehavior::IsBehaviorItem(c)) behaviors.push_back(static_cast<blObject*>(c));
  // The empty test comes first, so a package without behaviour items is not loaded just for the
  // renaming. A failed load returns before UnloadChunk, which matches successful loads only.
  if (behaviors.empty() || !package->BlOps()->LoadChunk(package)) return;
  for (blObject* item : behaviors) {
    auObject* unit = item->BlOps()->GetAuObject(item);
    // The kind is checked before the cast because GetAuObject promises no more than an auObject.
    if (unit && IsKindNamed(unit->GetClass(), "auBehavior")) {
      auto* behavior = static_cast<auBehavior*>(unit);
      behavior->BeOps()->UIHRenameGeometry(behavior, names->oldName, names->newName);
    }
  }
  package->BlOps()->UnloadChunk(package);
}

}  // namespace

void blGeometry::UIRenameBehaviors(blGeometry* self, const CHAR* oldName, const CHAR* newName) {
  // When UISetName is the caller, this group lies inside the one it opened on the same history; a
  // direct call still gets one group for all packages.
  frEditGroup group(frObject::EditHistoryOf(self));
  RenameArgs names{oldName, newName};
  blForEachPackage(self, RenameInPackage, &names);
}

void blGeometry::AddToViewer(blGeometry* self) {
  Pool* pool = self->BlOps()->LoadChunk(self);
  if (!pool) return;
  // Unlike MakeViewer, this makes no model: if the pool has none named "Geometry", the item's
  // object stays where it is.
  auModel* model = nullptr;
  PoolIterator walk(pool, auModelClass(), 0);
  while (spHandle* unit = walk.Next()) {
    auto* candidate = static_cast<frObject*>(unit);
    CHAR name[blNameSize] = "";
    candidate->Ops()->GetName(candidate, name);
    if (std::strcmp(name, kGeometryModelName) == 0) model = auModel::AsModel(candidate);
  }
  if (model) {
    MoveUnderModel(self, model);
    model->Ops()->HBind(model);
    ShowModel(model);
  }
  // Pairs with the LoadChunk above, whether or not a model was found, and comes last because the
  // model lives in that pool.
  self->BlOps()->UnloadChunk(self);
}

auModel* blGeometry::GetGeometryModel(Pool* pool) {
  if (!pool) return nullptr;
  PoolIterator walk(pool, auModelClass(), 0);
  while (spHandle* unit = walk.Next()) {
    auto* model = static_cast<frObject*>(unit);
    CHAR name[blNameSize] = "";
    model->Ops()->GetName(model, name);
    if (std::strcmp(name, kGeometryModelName) == 0) return auModel::AsModel(model);
  }
  // Reached only when the walk found no match, so a second call on the same pool finds the model
  // made here.
  auObject* made = auClassOps::NewUnit(static_cast<auClass*>(auModelClass()), nullptr, pool, nullptr);
  auModel* model = made ? auModel::AsModel(made) : nullptr;
  if (!model) return nullptr;
  model->Ops()->SetName(model, kGeometryModelName);
  auObject* layerUnit = auClassOps::NewUnit(static_cast<auClass*>(auLayerClass()), nullptr, pool, nullptr);
  // Without a layer the model is still returned. The layer is added to the model before it becomes
  // the current one.
  if (layerUnit) {
    auto* layer = static_cast<auLayer*>(layerUnit);
    layer->Ops()->SetName(layer, kDefaultLayerName);
    model->ModelOps()->AddLayer(model, layer);
    model->SetCurLayer(layer);
  }
  return model;
}

BOOL blGeometry::IsGeometryItem(const frObject* object) {
  return object && IsKindNamed(object->GetClass(), "blGeometry");
}

spClass* blGeometryClass() {
  static spClass* cls = [] {
    spClass* c =
        spClass::Create(blGeometry::Methods(), "blGeometry", "blObject", sizeof(blGeometry), nullptr);
    // Set inside the initialiser, so no caller sees the descriptor without its superclass.
    c->superClass = blObjectClass();
    return c;
  }();
  return cls;
}

BOOL blUnitInView(frObject* unit) {
  // The walk starts at the unit itself, so a view counts as being in a view; a null unit gives
  // FALSE.
  for (frObject* o = unit; o; o = o->Ops()->GetUpObj(o))
    if (IsKindNamed(o->GetClass(), "auRnView")) return TRUE;
  return FALSE;
}

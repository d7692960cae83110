// auObject: the unit's tree links and name kept in its engine object, its
// binding to the project's builder items, names made unique, the settings
// word, the find requests, the unit's messages and the tree walks over
// units (flatten, remove by type, reload).
#include "frame/auObject.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/text/spString.h"
#include "frame/auGeometry.h"
#include "frame/auModel.h"
#include "frame/frBuilderAccess.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"

namespace {

// The name counter every unit of the program run shares (UniqueName).
INT32 g_auNameCounter = 0;

// Names of the action types 0 to 18.
constexpr const CHAR* kAuActionTypeNames[auActionTypeCount] = {
    "",      "Nav",   "Type1", "Type2", "Type3", "Type4", "Type5", "RgnBox", "PrxBox", "Hider",
    "Team1", "Team2", "Team3", "Team4", "Goal1", "Goal2", "Prop",  "Sep",    "",
};

// Longest unit name: 63 characters and the terminator.
constexpr INT32 kAuNameSize = 64;
// ForceUniqueName: names whose end number has more digits start again at 1;
// after this many numbers the number above the largest in use is taken.
constexpr INT32 kAuMaxEndDigits = 3;
constexpr INT32 kAuFullTurn = 1000;
// End numbers are read up to this size (a longer run counts as its head).
constexpr INT32 kAuLargestEndNumber = 100000000;

auObject* AsUnit(frObject* object) {
  return auObject::IsUnit(object) ? static_cast<auObject*>(object) : nullptr;
}

// The unit an engine object holds, or null.
frObject* UnitOfEngine(const Object* engine) {
  if (!engine || !engine->itsAuObj) return nullptr;
  auto* unit = static_cast<frObject*>(engine->itsAuObj.get());
  return auObject::IsUnit(unit) ? unit : nullptr;
}

// The engine Object of another frame object when it is a unit, or null.
Object* EngineOfFrame(frObject* object) {
  auObject* unit = AsUnit(object);
  return unit ? unit->GetMdObj() : nullptr;
}

bool IsHidden(const Object* engine) {
  return engine && (engine->flags & (mdOBJ_INVISIBLE | mdOBJ_DIGI_INVISIBLE));
}

// The parent, when it is a unit of the class named (DigiModel) or there is
// none: the units whose builder items are the project's models.
bool IsModelLevel(frObject* self) {
  frObject* up = self->Ops()->GetUpObj(self);
  return !up || IsKindNamed(up->GetClass(), "DigiModel");
}

// A builder item or project document as the frame object it is (both
// derive from frObject; the builder's declarations lie in the row above).
frObject* ItemFrame(blObject* item) { return reinterpret_cast<frObject*>(item); }
frObject* ItemFrame(blDoc* doc) { return reinterpret_cast<frObject*>(doc); }

// The base's operation of a slot (frObject's table, which its own file fills).
const frObjectMethods* Base() { return frObject::Methods(); }

// Each child unit of self, its next sibling taken before the visit.
template <class F>
void ForEachChildUnit(frObject* self, F&& visit) {
  for (frObject* c = self->Ops()->GetDownObj(self); c;) {
    frObject* next = c->Ops()->GetRightObj(c);
    if (auObject* unit = AsUnit(c)) visit(unit);
    c = next;
  }
}

// The end number of a name: where its run of decimal digits begins (the
// length when there is none) and its value (-1 for no digits or more than
// kAuMaxEndDigits).
INT32 EndNumber(const CHAR* name, INT32* digitsAt) {
  INT32 end = static_cast<INT32>(std::strlen(name));
  INT32 at = end;
  while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9') --at;
  *digitsAt = at;
  const INT32 digits = end - at;
  if (digits == 0 || digits > kAuMaxEndDigits) return -1;
  INT32 value = 0;
  for (INT32 i = at; i < end; ++i) value = value * 10 + (name[i] - '0');
  return value;
}

// The stem (the name before its end digits) followed by number, cut so that
// the whole stays within 63 characters.
void NameWithNumber(const CHAR* name, INT32 stemLength, INT32 number, CHAR* out) {
  CHAR digits[16];
  const INT32 n = std::snprintf(digits, sizeof digits, "%d", number);
  INT32 keep = stemLength;
  if (keep > kAuNameSize - 1 - n) keep = kAuNameSize - 1 - n;
  if (keep < 0) keep = 0;
  std::memcpy(out, name, static_cast<size_t>(keep));
  std::memcpy(out + keep, digits, static_cast<size_t>(n) + 1);
}

// Another unit of the pool with exactly this name, and the largest end
// number (of 1 to kAuMaxEndDigits digits and beyond) among the pool's units
// whose names share the stem.
struct NameClash {
  bool found = false;
  INT32 largest = 0;
};

NameClash FindNameClash(auObject* self, const CHAR* name, INT32 stemLength) {
  NameClash clash;
  Pool* pool = PoolOf(self);
  PoolIterator walk(pool, ObjectClass(), piDeep);
  while (spHandle* h = walk.Next()) {
    auto* engine = static_cast<Object*>(h);
    frObject* other = UnitOfEngine(engine);
    if (!other || other == self) continue;
    CHAR otherName[kAuNameSize];
    other->Ops()->GetName(other, otherName);
    if (std::strcmp(otherName, name) == 0) clash.found = true;
    INT32 at = 0;
    const INT32 len = static_cast<INT32>(std::strlen(otherName));
    EndNumber(otherName, &at);
    if (at != stemLength || at == len || std::strncmp(otherName, name, static_cast<size_t>(at)) != 0)
      continue;
    INT32 value = 0;
    for (INT32 i = at; i < len && value <= kAuLargestEndNumber / 10; ++i)
      value = value * 10 + (otherName[i] - '0');
    if (value > clash.largest) clash.largest = value;
  }
  return clash;
}

// Each item of a project tree below and with root, parents first.
template <class F>
void ForEachInProject(frObject* root, F&& visit) {
  visit(root);
  for (frObject* c = root->Ops()->GetDownObj(root); c; c = c->Ops()->GetRightObj(c))
    ForEachInProject(c, visit);
}

// UIClearRefs in one pool: each entry of the pool's reference table named
// as the engine object and bound to it (or not bound yet: its name names
// it) has every reference field of its owner that holds the entry set to
// the null reference through the unit's UISetProp (update 15).
void ClearRefsInPool(auObject* self, Pool* pool, Object* engine, const CHAR* name) {
  const strHandle handle = PoolStringHandle(pool, name);
  if (!(handle & strIndexMask)) return;
  spObjRefTable* table = pool->root1;
  const INT32 count = table ? table->numElems : 0;
  for (spObjRef ref = 1; ref < count; ++ref) {
    table = pool->root1;
    ObjRefRec* rec = table ? table->Ops()->GetRefPtr(table, ref) : nullptr;
    if (!rec || (rec->itsName & strIndexMask) != (handle & strIndexMask) || !rec->itsOwner) continue;
    if (rec->itsHandle && rec->itsHandle.get() != engine) continue;
    spHandle* owner = rec->itsOwner;
    std::vector<UINT32> offsets;
    spForEachHandleEntry(owner, [&](spHandleOffset e, UINT32* field) {
      if (HandleOffsetKind(e) == hoKindObjRef && static_cast<spObjRef>(*field) == ref)
        offsets.push_back(
            static_cast<UINT32>(reinterpret_cast<UINT8*>(field) - reinterpret_cast<UINT8*>(owner)));
      return TRUE;
    });
    for (UINT32 offset : offsets) {
      moPropId id{owner, 0, offset, sizeof(spObjRef), 0, moptObjRef};
      const spObjRef none = 0;
      self->Ops()->UISetProp(self, &id, &none, frUpdPropChanged);
    }
  }
}

}  // namespace

const auObjectMethods* auObject::Methods() {
  static const auObjectMethods* table = [] {
    auObjectMethods t{};
    static_cast<frObjectMethods&>(t) = *frObject::Methods();
    t.Dispose = Dispose;
    t.Copy = Copy;
    t.Unload = Unload;
    t.AllocModel = AllocModel;
    t.Read = Read;
    t.Write = Write;
    t.WriteFileHandle = WriteFileHandle;
    t.HandleMessage = HandleMessage;
    t.Bind = Bind;
    t.Unbind = Unbind;
    t.SetDirtyFlag = SetDirtyFlag;
    t.GetName = GetName;
    t.SetName = SetName;
    t.SetFilename = SetFilename;
    t.SetUpObj = SetUpObj;
    t.SetDownObj = SetDownObj;
    t.SetRightObj = SetRightObj;
    t.SetLeftObj = SetLeftObj;
    t.GetUpObj = GetUpObj;
    t.GetDownObj = GetDownObj;
    t.GetRightObj = GetRightObj;
    t.GetLeftObj = GetLeftObj;
    t.Detach = Detach;
    t.ForceUniqueName = ForceUniqueName;
    t.HFind = HFind;
    t.AttachChildUnit = AttachChildUnit;
    t.Reload = Reload;
    t.SetLayer = SetLayer;
    t.UIMarkChange = UIMarkChange;
    t.Find = Find;
    t.RenderSelectPart = RenderSelectPart;
    t.UITransformPart = UITransformPart;
    t.UITransformMemoPart = UITransformMemoPart;
    t.UITransformEndPart = UITransformEndPart;
    t.UITransformPartialAxis = UITransformPartialAxis;
    t.UniqueName = UniqueName;
    t.GetDescendentSelect = GetDescendentSelect;
    t.GetLayer = GetLayer;
    t.IsSet = IsSet;
    t.HUIRemoveObjectType = HUIRemoveObjectType;
    t.HUIFlatten = HUIFlatten;
    t.HReload = HReload;
    t.GetActionTypeString = GetActionTypeString;
    t.ChangeClasses = ChangeClasses;
    t.GetBlDoc = GetBlDoc;
    t.GetBlPackage = GetBlPackage;
    t.GetBlObj = GetBlObj;
    t.GetRootBlObj = GetRootBlObj;
    t.AddBlObj = AddBlObj;
    t.GetSize = GetSize;
    t.OnAttach = OnAttach;
    t.OnDetach = OnDetach;
    t.UIClearRefs = UIClearRefs;
    return MakeStaticTable(t);
  }();
  return table;
}

// Accessors

const auObjectMethods* auObject::UnitOps() const { return auTableAtLeast(vtbl.get(), Methods()); }

Object* auObject::GetMdObj() const {
  spHandle* engine = itsMdObj;
  return engine && HasObjectOperations(engine) ? static_cast<Object*>(engine) : nullptr;
}

void auObject::SetObjFlags(UINT32 flags) {
  if (Object* o = GetMdObj()) o->flags = flags;
}

UINT32 auObject::GetObjFlags() const {
  const Object* o = GetMdObj();
  return o ? o->flags : 0;
}

void auObject::SetActionType(UINT32 type) {
  if (Object* o = GetMdObj()) o->SetActionType(type);
}

UINT32 auObject::GetActionType() const {
  const Object* o = GetMdObj();
  return o ? o->GetActionType() : 0;
}

strHandle auObject::GetSymbol() const {
  const Object* o = GetMdObj();
  return o ? o->GetSymbol() : 0;
}

// spHandle's operations

void auObject::Dispose(spHandle* self) {
  auto* unit = static_cast<auObject*>(self);
  unit->Ops()->Unbind(unit);
  spHandle* engine = unit->itsMdObj;
  if (!engine) return;
  unit->itsMdObj = nullptr;
  if (Object* o = HasObjectOperations(engine) ? static_cast<Object*>(engine) : nullptr) {
    if (o->itsAuObj.get() == self) o->itsAuObj = nullptr;
    o->Ops()->Detach(o);
  }
  engine->vtbl->Release(engine);
}

spHandle* auObject::Copy(spHandle* self, CopyArgs* args) {
  auto* unit = static_cast<auObject*>(self);
  spHandle* made = Base()->Copy(self, args);
  auto* copy = static_cast<auObject*>(made);
  // A copy made earlier in the same operation has its own engine object.
  if (!copy || !unit->itsMdObj || copy->itsMdObj.get() != unit->itsMdObj.get()) return made;
  copy->itsMdObj = nullptr;
  spHandle* engine = unit->itsMdObj;
  spHandle* engineCopy = engine->vtbl->CopyObject(engine, args->toPool, spCOPYOWNED);
  if (!engineCopy) return made;
  copy->itsMdObj = engineCopy;
  if (HasObjectOperations(engineCopy)) {
    auto* o = static_cast<Object*>(engineCopy);
    o->itsAuObj = copy;
    o->hPrev = nullptr;
    o->hNext = nullptr;
    o->hChild = nullptr;
    o->hParent = nullptr;
  }
  return made;
}

void auObject::Unload(spHandle* self) {
  auto* unit = static_cast<auObject*>(self);
  blDoc* doc = unit->UnitOps()->GetBlDoc(unit);
  if (!doc) return;
  const frSelectInfo info{unit, 0, kPartWhole};
  FrameBuilderAccess().DeselectEx(doc, &info, nullptr, FALSE);
}

// frObject's operations

INT32 auObject::HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                              void* messageData) {
  auto* unit = static_cast<auObject*>(self);
  const auObjectMethods* ops = unit->UnitOps();
  switch (messageType) {
    case auMsgTransformBegin:
      return ops->UITransformMemoPart(unit, subType, subPart);
    case auMsgTransform:
      ops->UITransformPart(unit, subType, subPart, static_cast<XformRec*>(messageData));
      return 0;
    case auMsgTransformEnd:
      ops->UITransformEndPart(unit, subType, subPart);
      return 0;
    case auMsgRenderSelect:
      if (!IsHidden(unit->GetMdObj()))
        ops->RenderSelectPart(unit, subType, subPart, static_cast<XformRec*>(messageData));
      return 0;
    case auMsgSettings: {
      // The new word goes through a SetLayerCommand of the authoring row,
      // applied and recorded; without the row nothing changes.
      const auto* settings = static_cast<const mdObjSettings*>(messageData);
      auto record = FrameEditRecorder().SetLayer;
      if (!settings || !record) return 0;
      const UINT32 word = ops->GetLayer(unit);
      record(unit, settings->setit ? word | settings->layer : word & ~settings->layer);
      return 0;
    }
    case auMsgUpdate:
      SendUpdate(self, static_cast<INT32>(LowWord(messageData)), 0);
      return 0;
    case auMsgFlatten:
      ops->HUIFlatten(unit, self->Ops()->GetUpObj(self));
      return 0;
    default:
      break;
  }
  auto base = Base()->HandleMessage;
  return base ? base(self, messageType, subType, subPart, messageData) : 0;
}

void auObject::Bind(frObject* self) {
  auto* unit = static_cast<auObject*>(self);
  if (IsModelLevel(self)) unit->UnitOps()->AddBlObj(unit);
}

void auObject::Unbind(frObject* self) {
  auto* unit = static_cast<auObject*>(self);
  spHandle* engine = unit->itsMdObj;
  if (!engine || !IsModelLevel(self)) return;
  blDoc* doc = unit->UnitOps()->GetBlDoc(unit);
  auto remove = FrameBuilderAccess().RemoveModel;
  if (blObject* item = doc && remove ? remove(doc, engine) : nullptr)
    ItemFrame(item)->vtbl->Release(ItemFrame(item));
  auPoolRemoveTopLevel(engine);
}

void auObject::SetDirtyFlag(frObject* self, BOOL dirty) {
  auto* unit = static_cast<auObject*>(self);
  if (dirty) {
    frObject* root = self;
    for (frObject* up = root->Ops()->GetUpObj(root); up && !IsKindNamed(up->GetClass(), "auModel");
         up = root->Ops()->GetUpObj(root))
      root = up;
    auObject* rootUnit = AsUnit(root);
    blObject* item = rootUnit ? rootUnit->UnitOps()->GetBlObj(rootUnit) : nullptr;
    if (item) {
      if (root != self) root->Ops()->SetDirtyFlag(root, TRUE);
      ItemFrame(item)->Ops()->SetDirtyFlag(ItemFrame(item), TRUE);
    }
  }
  Base()->SetDirtyFlag(unit, dirty);
}

void auObject::GetName(frObject* self, CHAR* name) {
  if (!name) return;
  name[0] = 0;
  if (Object* o = static_cast<auObject*>(self)->GetMdObj()) o->Ops()->GetName(o, name);
}

void auObject::SetName(frObject* self, const CHAR* name) {
  auto* unit = static_cast<auObject*>(self);
  Object* o = unit->GetMdObj();
  if (!o) return;
  CHAR old[kAuNameSize];
  o->Ops()->GetName(o, old);
  o->Ops()->SetName(o, name);
  const bool same = name ? std::strcmp(name, old) == 0 : old[0] == 0;
  if (same) return;
  self->Ops()->SetDirtyFlag(self, TRUE);
  blObject* item = unit->UnitOps()->GetBlObj(unit);
  if (!item) return;
  spClass* cls = self->GetClass();
  if (!IsKindNamed(cls, "auSound") && !IsKindNamed(cls, "auMaterial")) Base()->SetFilename(self, nullptr);
  ItemFrame(item)->Ops()->SetName(ItemFrame(item), name);
}

void auObject::SetFilename(frObject* self, const CHAR* name) {
  auto* unit = static_cast<auObject*>(self);
  CHAR current[256];
  self->Ops()->GetFilename(self, current);
  const bool differs = name ? CompareNoCase(name, current) != 0 : current[0] != 0;
  if (differs) {
    self->Ops()->SetDirtyFlag(self, TRUE);
    Base()->SetFilename(self, name);
  }
  if (blObject* item = unit->UnitOps()->GetBlObj(unit)) {
    ItemFrame(item)->Ops()->SetFilename(ItemFrame(item), name);
  }
}

void auObject::SetUpObj(frObject* self, frObject* up) {
  if (Object* o = static_cast<auObject*>(self)->GetMdObj()) o->hParent = EngineOfFrame(up);
}

void auObject::SetDownObj(frObject* self, frObject* down) {
  if (Object* o = static_cast<auObject*>(self)->GetMdObj()) o->hChild = EngineOfFrame(down);
}

void auObject::SetRightObj(frObject* self, frObject* right) {
  if (Object* o = static_cast<auObject*>(self)->GetMdObj()) o->hNext = EngineOfFrame(right);
}

void auObject::SetLeftObj(frObject* self, frObject* left) {
  if (Object* o = static_cast<auObject*>(self)->GetMdObj()) o->hPrev = EngineOfFrame(left);
}

frObject* auObject::GetUpObj(frObject* self) {
  Object* o = static_cast<auObject*>(self)->GetMdObj();
  return o ? UnitOfEngine(o->hParent) : nullptr;
}

frObject* auObject::GetDownObj(frObject* self) {
  Object* o = static_cast<auObject*>(self)->GetMdObj();
  return o ? UnitOfEngine(o->hChild) : nullptr;
}

frObject* auObject::GetRightObj(frObject* self) {
  Object* o = static_cast<auObject*>(self)->GetMdObj();
  return o ? UnitOfEngine(o->hNext) : nullptr;
}

frObject* auObject::GetLeftObj(frObject* self) {
  Object* o = static_cast<auObject*>(self)->GetMdObj();
  return o ? UnitOfEngine(o->hPrev) : nullptr;
}

void auObject::Detach(frObject* self, attachInfo* info) {
  auto* unit = static_cast<auObject*>(self);
  frObject* up = self->Ops()->GetUpObj(self);
  if (info) {
    info->up = up;
    info->right = self->Ops()->GetRightObj(self);
  }
  // The model above drops the selection entries of what leaves it.
  if (up) {
    frObject* above = self->Ops()->GetParentWithTag(self, auModelClass());
    if (auModel* model = auModel::AsModel(above)) model->ModelOps()->DetachNotify(model, self);
  }
  Object* o = unit->GetMdObj();
  if (!o) return;
  if (!up) auPoolRemoveTopLevel(o);
  o->Ops()->Detach(o);
}

void auObject::ForceUniqueName(frObject* self) {
  auto* unit = static_cast<auObject*>(self);
  if (IsKindNamed(self->GetClass(), "auBehavior") || !unit->GetMdObj()) return;
  CHAR name[kAuNameSize];
  self->Ops()->GetName(self, name);
  // Each number is tried once: the walk ends after a full turn at the latest.
  for (INT32 turn = 0;; ++turn) {
    INT32 stem = 0;
    const INT32 number = EndNumber(name, &stem);
    const NameClash clash = FindNameClash(unit, name, stem);
    if (!clash.found) break;
    CHAR renamed[kAuNameSize];
    const INT32 next = turn < kAuFullTurn ? (number < 0 ? 1 : number + 1) : clash.largest + 1;
    NameWithNumber(name, stem, next, renamed);
    std::memcpy(name, renamed, sizeof name);
    if (turn >= kAuFullTurn) break;
  }
  self->Ops()->SetName(self, name);
}

// auObject's own operations

void auObject::HFind(auObject* self, INT32 findHow, void* findData, INT32* findInfo, frSelect* theSelect) {
  for (frObject* o = self; o; o = o->Ops()->GetRightObj(o)) {
    auObject* unit = AsUnit(o);
    if (!unit) continue;
    if (!IsHidden(unit->GetMdObj())) unit->UnitOps()->Find(unit, findHow, findData, findInfo, theSelect);
    if (auObject* child = AsUnit(o->Ops()->GetDownObj(o)))
      child->UnitOps()->HFind(child, findHow, findData, findInfo, theSelect);
  }
}

void auObject::AttachChildUnit(auObject* self, auObject* child, auObject* right) {
  Object* parent = self->GetMdObj();
  Object* c = child ? child->GetMdObj() : nullptr;
  if (!parent || !c) return;
  Object* r = right ? right->GetMdObj() : nullptr;
  c->hParent = parent;
  c->hNext = r;
  Object* left = nullptr;
  if (r) {
    left = r->hPrev;
    r->hPrev = c;
  } else {
    for (Object* s = parent->hChild; s; s = s->hNext)
      if (s != c) left = s;
  }
  c->hPrev = left;
  if (left)
    left->hNext = c;
  else
    parent->hChild = c;
}

void auObject::Reload(auObject*) {}

void auObject::SetLayer(auObject* self, UINT32 settings) {
  if (Object* o = self->GetMdObj()) {
    if (settings & auLayerVisible)
      o->ResetFlag(mdOBJ_INVISIBLE);
    else
      o->SetFlag(mdOBJ_INVISIBLE);
  }
  if (auGeometry::IsGeometry(self))
    static_cast<auGeometry*>(self)->GeoOps()->SetEditLevel(
        static_cast<auGeometry*>(self), settings & auLayerLocked ? geoLocked : geoObjectEdit);
}

// The snapshot is a copy of the unit and its engine object; the authoring
// row's MarkChangeCommand takes it over, and exchanging the two brings the
// state before the caller's change back. Without the row nothing is taken.
void auObject::UIMarkChange(auObject* self) {
  auto record = FrameEditRecorder().MarkChange;
  if (!record) return;
  spHandle* snapshot = self->vtbl->CopyObject(self, PoolOf(self), spCOPYOWNED);
  if (snapshot) record(self, static_cast<auObject*>(snapshot));
}

void auObject::Find(auObject* self, INT32 findHow, void* findData, INT32* findInfo, frSelect* theSelect) {
  if (findHow != FIND_OBJECT_NAME || !findData || !theSelect) return;
  auto* sought = static_cast<CHAR*>(findData);
  if (!sought[0]) return;
  CHAR name[kAuNameSize];
  self->Ops()->GetName(self, name);
  if (std::strcmp(name, sought) != 0) return;
  SelectKey entry{};
  entry.object = self;
  entry.kind = kPartObject;
  entry.index = kPartWhole;
  theSelect->SetEntry(entry);
  sought[0] = 0;
  if (findInfo) *findInfo = 1;
}

void auObject::RenderSelectPart(auObject*, INT32, INT32, XformRec*) {}
void auObject::UITransformPart(auObject*, INT32, INT32, XformRec*) {}
INT32 auObject::UITransformMemoPart(auObject*, INT32, INT32) { return 0; }
void auObject::UITransformEndPart(auObject*, INT32, INT32) {}
void auObject::UITransformPartialAxis(auObject*, INT32, INT32, void*) {}

void auObject::UniqueName(auObject* self) {
  spHandle* engine = self->itsMdObj;
  spClass* cls = engine ? engine->GetClass() : nullptr;
  if (!cls) return;
  CHAR className[kIdentSize];
  cls->vtbl->GetName(cls, className);
  CHAR name[kAuNameSize + 16];
  std::snprintf(name, sizeof name, "%.*s%d", kAuNameSize - 12, className, NextNameCount());
  self->Ops()->SetName(self, name);
}

BOOL auObject::GetDescendentSelect(auObject*, frObject* hObj, frSelect* select) {
  if (!hObj || !select) return FALSE;
  for (frSelect* node = select->Next(); node; node = node->Next()) {
    frObject* object = node->entry.object;
    if (object && frObject::IsAncestorOf(hObj, object)) return TRUE;
  }
  return FALSE;
}

UINT32 auObject::GetLayer(auObject* self) {
  UINT32 word = 0;
  if (Object* o = self->GetMdObj())
    if (!(o->flags & mdOBJ_INVISIBLE)) word |= auLayerVisible;
  if (auGeometry::IsGeometry(self) && static_cast<auGeometry*>(self)->editLevel == geoLocked)
    word |= auLayerLocked;
  return word;
}

BOOL auObject::IsSet(auObject* self, mdObjSettings* settings) {
  if (!settings) return FALSE;
  return settings->layer == 0 || (settings->layer & self->UnitOps()->GetLayer(self)) != 0;
}

// The action type is compared with GetActionType, whole: comparing the low
// byte of actionType with the unshifted flag bits 24 to 31 matched only
// type 0, and only on objects with none of those bits set.
void auObject::HUIRemoveObjectType(auObject* self, spClass* tag, INT32 actionType) {
  ForEachChildUnit(self,
                   [&](auObject* child) { child->UnitOps()->HUIRemoveObjectType(child, tag, actionType); });
  if (!tag || self->GetClass() != tag || self->GetActionType() != static_cast<UINT32>(actionType)) return;
  frObject* parent = self->Ops()->GetUpObj(self);
  ForEachChildUnit(self, [&](auObject* child) {
    child->Ops()->HandleMessage(child, auMsgAttachUnder, kPartObject, kPartWhole, parent);
  });
  self->Ops()->HandleMessage(self, auMsgRemove, kPartObject, kPartWhole, nullptr);
}

void auObject::HUIFlatten(auObject* self, frObject* hAuRoot) {
  if (hAuRoot && hAuRoot != self->Ops()->GetUpObj(self))
    self->Ops()->HandleMessage(self, auMsgAttachUnder, kPartObject, kPartWhole, hAuRoot);
  ForEachChildUnit(self, [&](auObject* child) {
    if (!IsKindNamed(child->GetClass(), "auLink")) child->UnitOps()->HUIFlatten(child, hAuRoot);
  });
}

void auObject::HReload(auObject* self) {
  self->UnitOps()->Reload(self);
  ForEachChildUnit(self, [](auObject* child) { child->UnitOps()->HReload(child); });
}

void auObject::GetActionTypeString(auObject*, INT32 type, CHAR* str, INT32 maxsize) {
  if (!str || maxsize <= 0) return;
  const CHAR* name = type >= 0 && type < auActionTypeCount ? kAuActionTypeNames[type] : "";
  const INT32 length = static_cast<INT32>(std::strlen(name));
  const INT32 kept = length < maxsize - 1 ? length : maxsize - 1;
  std::memcpy(str, name, static_cast<size_t>(kept));
  str[kept] = 0;
}

auObject* auObject::ChangeClasses(auObject* self, spClass* newAuClass, spClass* newMdClass) {
  auObject* unit = self;
  spHandle* engine = unit->itsMdObj;
  if (engine && newMdClass && engine->GetClass() != newMdClass)
    engine = engine->vtbl->ChangeClass(engine, newMdClass);
  if (newAuClass && unit->GetClass() != newAuClass)
    unit = static_cast<auObject*>(static_cast<spHandle*>(unit)->vtbl->ChangeClass(unit, newAuClass));
  unit->itsMdObj = engine;
  if (engine && HasObjectOperations(engine)) static_cast<Object*>(engine)->itsAuObj = unit;
  return unit;
}

blDoc* auObject::GetBlDoc(auObject* self) {
  auto op = FrameBuilderAccess().GetBlDoc;
  return op ? op(self) : nullptr;
}

blPackage* auObject::GetBlPackage(auObject* self) {
  blDoc* doc = self->UnitOps()->GetBlDoc(self);
  auto op = FrameBuilderAccess().FindChunkPackage;
  return doc && op ? op(doc, PoolOf(self)) : nullptr;
}

blObject* auObject::GetBlObj(auObject* self) {
  spHandle* engine = self->itsMdObj;
  blDoc* doc = engine ? self->UnitOps()->GetBlDoc(self) : nullptr;
  auto op = FrameBuilderAccess().FindObject;
  return doc && op ? op(doc, engine) : nullptr;
}

blObject* auObject::GetRootBlObj(auObject* self) {
  blDoc* doc = self->UnitOps()->GetBlDoc(self);
  auto op = FrameBuilderAccess().FindObject;
  if (!doc || !op) return nullptr;
  for (Object* o = self->GetMdObj(); o; o = o->hParent)
    if (blObject* item = op(doc, o)) return item;
  return nullptr;
}

blObject* auObject::AddBlObj(auObject* self) {
  spHandle* engine = self->itsMdObj;
  blDoc* doc = engine ? self->UnitOps()->GetBlDoc(self) : nullptr;
  auto op = FrameBuilderAccess().AddModel;
  return doc && op ? op(doc, engine) : nullptr;
}

UINT32 auObject::GetSize(auObject* self) {
  UINT32 size = 0;
  if (spHandle* engine = self->itsMdObj) {
    size += BlockHeader(engine)->size;
    spForEachHandleEntry(engine, [&](spHandleOffset e, UINT32* field) {
      if (*field && HandleOffsetKind(e) == hoKindPointer && (e & hoOwned))
        size += BlockHeader(FromLowWord<void>(*field))->size;
      return TRUE;
    });
  }
  ForEachChildUnit(self, [&](auObject* child) { size += child->UnitOps()->GetSize(child); });
  return size;
}

void auObject::OnAttach(auObject* self) {
  ForEachChildUnit(self, [](auObject* child) { child->UnitOps()->OnAttach(child); });
}

void auObject::OnDetach(auObject* self) {
  ForEachChildUnit(self, [](auObject* child) { child->UnitOps()->OnDetach(child); });
}

void auObject::UIClearRefs(auObject* self) {
  Object* engine = self->GetMdObj();
  blDoc* doc = engine ? self->UnitOps()->GetBlDoc(self) : nullptr;
  if (!doc) return;
  CHAR name[kAuNameSize];
  engine->Ops()->GetName(engine, name);
  if (!name[0]) return;
  // The packages first: clearing changes nothing in the project tree.
  std::vector<blPackage*> packages;
  ForEachInProject(ItemFrame(doc), [&](frObject* item) {
    if (IsKindNamed(item->GetClass(), "blPackage")) packages.push_back(reinterpret_cast<blPackage*>(item));
  });
  const frBuilderAccess& builder = FrameBuilderAccess();
  for (blPackage* package : packages) {
    Pool* pool = builder.LoadChunk(package);
    if (!pool) continue;
    ClearRefsInPool(self, pool, engine, name);
    builder.UnloadChunk(package);
  }
}

INT32 auObject::NextNameCount() { return ++g_auNameCounter; }
INT32 auObject::GetNameCounter() { return g_auNameCounter; }

BOOL auObject::IsUnit(const frObject* object) {
  return object ? IsKindNamed(object->GetClass(), "auObject") : FALSE;
}

void auPoolAddTopLevel(spHandle* object) {
  Pool* pool = PoolOf(object);
  ModelArray* models = pool->root2;
  if (!models) {
    spClass* cls = ModelArrayClassDesc();
    models = static_cast<ModelArray*>(cls->vtbl->New(cls, pool));
    if (!models) {
      exTHROW(exErrOutOfMemory);
      return;
    }
  }
  ModelArray* grown = models->Ops()->AddModel(models, object);
  if (!grown) {
    exTHROW(exErrOutOfMemory);
    return;
  }
  pool->root2 = grown;
}

void auPoolRemoveTopLevel(spHandle* object) {
  if (ModelArray* models = PoolOf(object)->root2) models->Ops()->RemoveModel(models, object);
}

blObject* GetBlObj(spHandle* unit) {
  auto* frame = static_cast<frObject*>(unit);
  auObject* u = unit ? AsUnit(frame) : nullptr;
  return u ? u->UnitOps()->GetBlObj(u) : nullptr;
}

// The stand-in frObject: the tree operations over the virtual
// link accessors, the update notice, binding and the dirty flag.
#include "frame/frObject.h"

#include <unordered_map>

#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/piCom.h"
#include "core/kernel/spInstance.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "frame/auUnitOps.h"
#include "frame/frEditRecorder.h"
#include "script/GetTypeModel.h"
#include "script/TypeModel.h"
#include "script/typed/trTyped.h"

namespace {

frUpdateSink g_frUpdateSink = nullptr;
UndoHistory* g_frEditHistory = nullptr;

// The units' own UISetProp operations, by class descriptor.
std::unordered_map<const spClass*, frUISetPropHandler>& UISetPropHandlers() {
  static std::unordered_map<const spClass*, frUISetPropHandler> handlers;
  return handlers;
}

constexpr INT32 kFrUpdDirtyChanged = 7;

// Each object of the subtree under (and with) root, in tree order.
template <class F>
void ForEachInFrSubtree(frObject* root, F&& visit) {
  visit(root);
  for (frObject* c = root->Ops()->GetDownObj(root); c; c = c->Ops()->GetRightObj(c))
    ForEachInFrSubtree(c, visit);
}

}  // namespace

const frObjectMethods* frObject::Methods() {
  static const frObjectMethods* table = [] {
    frObjectMethods t{};
    static_cast<spHandleMethods&>(t) = *spHandle::Methods();
    t.AttachChild = AttachChild;
    t.Bind = Bind;
    t.Unbind = Unbind;
    t.SetDirtyFlag = SetDirtyFlag;
    t.SetUpObj = t.SetDownObj = t.SetRightObj = t.SetLeftObj = SetLinkNone;
    t.GetUpObj = t.GetDownObj = t.GetRightObj = t.GetLeftObj = GetLinkNone;
    t.HDispose = HDispose;
    t.GetCRC = GetCRC;
    t.GetName = GetName;
    t.SetName = SetName;
    t.GetFilename = GetFilename;
    t.SetFilename = SetFilename;
    t.Read = Read;
    t.Write = Write;
    t.HWrite = HWrite;
    t.WriteFileHandle = WriteFileHandle;
    t.HWriteList = HWriteList;
    t.WriteTagBegin = WriteTagBegin;
    t.WriteTagEnd = WriteTagEnd;
    t.WriteFile = WriteFile;
    return MakeStaticTable(t);
  }();
  return table;
}

void frObject::AttachChild(frObject* self, frObject* child, frObject* right) {
  child->Ops()->SetUpObj(child, self);
  child->Ops()->SetRightObj(child, right);
  frObject* left = nullptr;
  if (right) {
    left = right->Ops()->GetLeftObj(right);
    right->Ops()->SetLeftObj(right, child);
  } else {
    for (frObject* c = self->Ops()->GetDownObj(self); c; c = c->Ops()->GetRightObj(c))
      if (c != child) left = c;
  }
  child->Ops()->SetLeftObj(child, left);
  if (left)
    left->Ops()->SetRightObj(left, child);
  else
    self->Ops()->SetDownObj(self, child);
}

void frObject::Bind(frObject*) {}
void frObject::Unbind(frObject*) {}

void frObject::SetDirtyFlag(frObject* self, BOOL dirty) {
  const BOOL was = self->IsDirty();
  if (dirty) {
    self->frameFlags |= ffDirty;
    PoolOf(self)->flags |= poolfChanged;
  } else {
    self->frameFlags &= ~static_cast<UINT32>(ffDirty);
  }
  if (was != (dirty ? TRUE : FALSE)) SendUpdate(self, kFrUpdDirtyChanged, 0);
}

void frObject::SetLinkNone(frObject*, frObject*) {}
frObject* frObject::GetLinkNone(frObject*) { return nullptr; }

void frObject::HDispose(frObject* self) {
  for (frObject* o = self; o;) {
    frObject* next = o->Ops()->GetRightObj(o);
    if (frObject* down = o->Ops()->GetDownObj(o)) down->Ops()->HDispose(down);
    o->Ops()->Release(o);
    o = next;
  }
}

void frObject::Detach(frObject* self, attachInfo* info) {
  frObject* up = self->Ops()->GetUpObj(self);
  frObject* right = self->Ops()->GetRightObj(self);
  frObject* left = self->Ops()->GetLeftObj(self);
  if (info) {
    info->up = up;
    info->right = right;
  }
  if (up && up->Ops()->GetDownObj(up) == self) up->Ops()->SetDownObj(up, right);
  if (right) right->Ops()->SetLeftObj(right, left);
  if (left) left->Ops()->SetRightObj(left, right);
  self->Ops()->SetLeftObj(self, nullptr);
  self->Ops()->SetRightObj(self, nullptr);
  self->Ops()->SetUpObj(self, nullptr);
}

void frObject::Attach(frObject* self, attachInfo* info) {
  if (info && info->up) {
    frObject* up = info->up;
    up->Ops()->AttachChild(up, self, info->right);
    return;
  }
  self->Ops()->SetUpObj(self, nullptr);
  self->Ops()->SetRightObj(self, nullptr);
  self->Ops()->SetLeftObj(self, nullptr);
}

void frObject::SendUpdate(frObject* self, INT32 reason, INT32 parm) {
  if (g_frUpdateSink) g_frUpdateSink(self, reason, parm);
}

void frObject::HBind(frObject* self) {
  ForEachInFrSubtree(self, [](frObject* o) { o->Ops()->Bind(o); });
}

void frObject::HUnbind(frObject* self) {
  ForEachInFrSubtree(self, [](frObject* o) { o->Ops()->Unbind(o); });
}

void frObject::SetUpdateSink(frUpdateSink sink) { g_frUpdateSink = sink; }
frUpdateSink frObject::GetUpdateSink() { return g_frUpdateSink; }

BOOL frObject::IsAncestorOf(frObject* self, frObject* other) {
  for (frObject* o = other; o; o = o->Ops()->GetUpObj(o))
    if (o == self) return TRUE;
  return FALSE;
}

frObject* frObject::GetRoot(frObject* self) {
  frObject* o = self;
  while (frObject* up = o->Ops()->GetUpObj(o)) o = up;
  return o;
}

UndoHistory* frObject::EditHistoryOf(frObject* self) {
  if (g_frEditHistory) return g_frEditHistory;
  return self ? FrameEditRecorder().HostHistoryOf(self) : nullptr;
}

UndoHistory* frObject::SetEditHistory(UndoHistory* history) {
  UndoHistory* was = g_frEditHistory;
  g_frEditHistory = history;
  return was;
}

void SetUISetPropHandler(spClass* cls, frUISetPropHandler handler) {
  if (handler)
    UISetPropHandlers()[cls] = handler;
  else
    UISetPropHandlers().erase(cls);
}

void frObject::UISetProp(frObject* self, moPropId* id, const void* data, INT32 update) {
  const auto& handlers = UISetPropHandlers();
  if (!handlers.empty()) {
    for (const spClass* c = self->GetClass(); c; c = c->superClass) {
      auto it = handlers.find(c);
      if (it != handlers.end()) {
        it->second(self, id, data, update);
        return;
      }
    }
  }
  UISetPropBase(self, id, data, update);
}

void frObject::UISetPropBase(frObject* self, moPropId* id, const void* data, INT32 update) {
  FrameEditRecorder().SetProp(self, id, data, update);
}

// The command is an undo command of the authoring row above: this row only
// hands it on (its caller drops it when no recorder took it).
void frObject::ApplyEdit(frObject* self, std::unique_ptr<UndoCommand> command) {
  if (!command) {
    exThrow(exErrOutOfMemory, exNoWhere);
    return;
  }
  FrameEditRecorder().ApplyEdit(EditHistoryOf(self), command);
}

BOOL frObject::GetPropInfo(frObject* self, const CHAR* propname, BOOL model, moPropId* id) {
  *id = moPropId{};
  spHandle* object = self;
  if (model && auObject::IsUnit(self)) object = static_cast<auObject*>(self)->itsMdObj;
  if (!object || !propname) return FALSE;
  TypeModel* types = GetTypeModel(object);
  if (!types) return FALSE;
  BOOL found = FALSE;
  CHAR className[64] = {};
  spClass* cls = object->GetClass();
  cls->vtbl->GetName(cls, className);
  const SymTok type = types->FindTypeByName(className);
  const SymTok member = type && types->IsClass(type) ? types->FindField(type, propname) : 0;
  if (member) {
    const SymTok declared = types->GetDeclaredType(member);
    id->handle = object;
    id->offset = types->GetFieldOffset(member);
    id->size = types->GetSize(declared);
    const UINT32 base = types->GetBaseType(declared);
    if (IsObjRefType(types, declared))
      id->type = moptObjRef;
    else if (base == symSTRING)
      id->type = moptString;
    else if (base == symPOINTER)
      id->type = moptHandle;
    else
      id->type = moptSimple;
    found = TRUE;
  }
  types->Release();
  return found;
}

BOOL frObject::UISetPropByName(frObject* self, const CHAR* propname, BOOL model, const void* data,
                               INT32 update) {
  moPropId id;
  if (!GetPropInfo(self, propname, model, &id)) return FALSE;
  self->UISetProp(self, &id, data, update);
  return TRUE;
}

void frObject::GetName(frObject*, CHAR* name) {
  if (name) name[0] = 0;
}

void frObject::SetName(frObject*, const CHAR*) {}

void frObject::GetFilename(frObject* self, CHAR* name) {
  if (!name) return;
  name[0] = 0;
  if (self->filename) PoolStringText(PoolOf(self), self->filename, name, 256);
}

void frObject::SetFilename(frObject* self, const CHAR* name) {
  strHandle h = 0;
  if (name && name[0])
    if (StrTable* table = StrTableOfPool(PoolOf(self))) table->Ops()->Add(table, name, &h);
  self->filename = h;
}

UINT32 frObject::GetCRC(frObject* self) {
  CHAR path[256];
  self->Ops()->GetFilename(self, path);
  spInstance* host = HostOfPool(PoolOf(self));
  fiSys* files = host && path[0] ? host->GetFiSys() : nullptr;
  return files ? files->Ops()->GetFileTime(files, path) : 0;
}

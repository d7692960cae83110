// The model unit: its record, table and descriptor, the ids of its geometry
// units, its layer list, its lights, its last event and its selection
// through the project document.
#include "frame/auModel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/kernel/HostMessages.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spSlots.h"
#include "core/math/fxMat4.h"
#include "core/math/fxVect3.h"
#include "core/objects/ObjArray.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/render/cvRender.h"
#include "core/render/rnRender.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/world/Camera.h"
#include "core/scene/world/Light.h"
#include "core/text/Scanner.h"
#include "core/text/trStruct.h"
#include "frame/auLayer.h"
#include "frame/auRnView.h"
#include "frame/auWaitCursor.h"
#include "frame/frBuilderAccess.h"
#include "frame/frEditRecorder.h"
#include "frame/frObjectClass.h"
#include "frame/frSelect.h"
#include "frame/frTreeWalker.h"
#include "platform/Clock.h"

namespace model_unit {

const auGeometryMethods* Base() { return auGeometry::Methods(); }

// The update reason and message-30 reason of a changed selection.
constexpr INT32 kUpdSelection = 10;

// New object arrays have room for 20 entries.
constexpr INT32 kObjArrayGrowth = 20;

// The messages a model ignores: it cannot be removed, dragged, moved,
// regrouped, re-placed or re-layered.
constexpr INT32 kIgnoredMessages[] = {1, 2, 3, 4, 5, 6, 7, 11, 17, 27, 28, 40, 41, 42, 46, 47, 49, 50};

// A unit whose class is dgRnView itself (not a camera or other class
// below it).
BOOL IsExactlyView(frObject* unit) {
  spClass* cls = unit->GetClass();
  CHAR name[kIdentSize] = "";
  cls->vtbl->GetName(cls, name);
  return std::strcmp(name, "dgRnView") == 0;
}

ObjArray* NewObjArray(spHandle* owner) {
  return static_cast<ObjArray*>(NewArray(ObjArrayClassDesc(), PoolOf(owner), kObjArrayGrowth, 4, 0));
}

// The array of the field, made when it has none: a model read from its
// file has its arrays' fields written over with 0.
ObjArray* Ensure(ptr32<ObjArray>& field, spHandle* owner) {
  if (!field) field = NewObjArray(owner);
  return field;
}

ptr32<spHandle>* Entries(ObjArray* array) {
  return static_cast<ptr32<spHandle>*>(uArray::GetElemPtr(array, 0));
}

// Appends one handle; the array may move, so the field is stored again.
void Append(ptr32<ObjArray>& field, spHandle* handle) {
  ObjArray* array = field;
  if (!array) return;
  const ptr32<spHandle> entry = handle;
  field = static_cast<ObjArray*>(array->Ops()->AddElems(array, &entry, 1, nullptr));
}

void ReleaseArray(ptr32<ObjArray>& field) {
  if (ObjArray* array = field) {
    field = nullptr;
    array->vtbl->Release(array);
  }
}

// The copy's own array of the same entries, when the copy still holds the
// original's.
void CopyOwnedArray(ptr32<ObjArray>& copyField, ObjArray* original, Pool* toPool) {
  if (!original || copyField.get() != original) return;
  copyField = nullptr;
  copyField = static_cast<ObjArray*>(original->vtbl->CopyObject(original, toPool, spCOPYOWNED));
}

// The copy's id array: as many entries as the original's, each holding the
// copy's unit that kept that id (its engine object's id was copied with
// it), 0 where the copy has none. Entries naming the original's units would
// hand them to the copy's callers and free their ids when the copy's units
// leave.
void CopyIdArray(auModel* copy, ObjArray* original) {
  if (!original || copy->hObjIds.get() != original) return;
  copy->hObjIds = nullptr;
  ObjArray* ids = NewObjArray(copy);
  copy->hObjIds = ids;
  const INT32 count = original->GetNumElements();
  if (!ids || count <= 0) return;
  std::vector<ptr32<spHandle>> entries(static_cast<size_t>(count));
  frTreeWalker walk(copy, 5, auGeometryClass());
  while (frObject* unit = walk.Next()) {
    const INT32 id = static_cast<auGeometry*>(unit)->GetObjId();
    if (id >= 1 && id <= count && !entries[static_cast<size_t>(id - 1)])
      entries[static_cast<size_t>(id - 1)] = static_cast<spHandle*>(unit);
  }
  copy->hObjIds = static_cast<ObjArray*>(ids->Ops()->AddElems(ids, entries.data(), count, nullptr));
}

// Whether another record follows in the text: a next token that is neither
// the end of the text nor a closing brace.
BOOL RecordFollows(trStruct* in) {
  ScanState start;
  in->vtbl->SaveState(in, &start);
  CHAR token[kScanBufferSize];
  const INT32 kind = in->vtbl->NextToken(in, token, nullptr);
  in->vtbl->RestoreState(in, start);
  return kind != tokEndOfFile && !(kind == tokPunctuator && std::strcmp(token, "}") == 0);
}

// The children of the parent now, first to last.
std::vector<frObject*> ChildrenOf(frObject* parent) {
  std::vector<frObject*> children;
  if (parent)
    for (frObject* c = parent->Ops()->GetDownObj(parent); c; c = c->Ops()->GetRightObj(c))
      children.push_back(c);
  return children;
}

// A failed read leaves, under the parent, records it attached before their
// attachment could be recorded: each one not among the children before is
// taken out and disposed with its subtree.
void DisposeNewChildren(frObject* parent, const std::vector<frObject*>& before) {
  for (frObject* c : ChildrenOf(parent)) {
    BOOL old = FALSE;
    for (frObject* b : before) old = old || b == c;
    if (old) continue;
    c->Ops()->Unbind(c);
    c->Ops()->Detach(c, nullptr);
    if (frObject* down = c->Ops()->GetDownObj(c)) down->Ops()->HDispose(down);
    c->Ops()->Release(c);
  }
}

// A failed read leaves in the model's list layers that its records' layer
// names made (they are not recorded): each one not in the list before is
// taken out and disposed. The records that named them are gone by then.
void DisposeNewLayers(auModel* model, const std::vector<frObject*>& before) {
  std::vector<frObject*> made;
  for (frObject* l = model->GetLayers(); l; l = l->Ops()->GetRightObj(l))
    if (std::find(before.begin(), before.end(), l) == before.end()) made.push_back(l);
  for (frObject* l : made) {
    auto* layer = static_cast<auLayer*>(l);
    model->ModelOps()->RemoveLayer(model, layer);
    layer->Ops()->HDispose(layer);
  }
}

}  // namespace model_unit

const auModelMethods* auModel::Methods() {
  static const auModelMethods* table = [] {
    auModelMethods t{};
    static_cast<auGeometryMethods&>(t) = *auGeometry::Methods();
    t.Init = Init;
    t.Dispose = Dispose;
    t.Copy = Copy;
    t.HandleMessage = HandleMessage;
    t.WriteFileHandle = WriteFileHandle;
    t.AddLayer = AddLayer;
    t.RemoveLayer = RemoveLayer;
    t.FindLayer = FindLayer;
    t.ModelRegisterGeom = ModelRegisterGeom;
    t.ModelUnRegisterGeom = ModelUnRegisterGeom;
    t.GeomFromID = GeomFromID;
    t.SetEvent = SetEvent;
    t.ModelToEdit = [](auModel* self, REAL n) -> REAL { return n * self->editScale; };
    t.EditToModel = [](auModel* self, REAL n) -> REAL { return n / self->editScale; };
    t.AddLight = AddLight;
    t.RemoveLight = RemoveLight;
    t.GetSelectList = GetSelectList;
    t.AddSelect = AddSelect;
    t.IsObjectSelected = IsObjectSelected;
    t.DetachNotify = DetachNotify;
    t.ShowPerformance = ShowPerformance;
    t.ClearSelect = ClearSelect;
    t.ReadFile = ReadFile;
    t.BindLights = BindLights;
    t.RenderModel = RenderModel;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* auModelClass() {
  static spClass* cls =
      auClass::Create(auModel::Methods(), "auModel", "auGeometry", "Geometry", sizeof(auModel));
  return cls;
}

auModel* auModel::AsModel(frObject* object) {
  if (!object || !IsKindNamed(object->GetClass(), "auModel")) return nullptr;
  if (object->vtbl.get() == Methods()) return static_cast<auModel*>(object);
  UINT32 slots = 0;
  MethodTableInfos(object->vtbl.get(), &slots);
  return slots >= spSlotList<auModelMethods>::kCount ? static_cast<auModel*>(object) : nullptr;
}

// --- Lifecycle

void auModel::Init(spHandle* handle) {
  auto* self = static_cast<auModel*>(handle);
  self->itsDocument = nullptr;
  self->itsLayers = nullptr;
  self->curLayer = nullptr;
  self->event = frEvent{};
  self->frames = 0;
  self->renderSelected = TRUE;
  self->editScale = 72.0f;
  self->posNudge = 1.0f;
  self->attNudge = 1.0f;
  self->hObjIds = model_unit::NewObjArray(self);
  self->hLightArray = model_unit::NewObjArray(self);
  self->UnitOps()->UniqueName(self);
}

void auModel::Dispose(spHandle* handle) {
  auto* self = static_cast<auModel*>(handle);
  if (auLayer* first = self->itsLayers) {
    if (BlockHeader(first)->refCount == 1) {
      // The model holds the only reference: the whole list goes (HDispose
      // takes the layers after the first with it).
      first->Ops()->HDispose(first);
    } else {
      first->vtbl->Release(first);
    }
  }
  self->itsLayers = nullptr;
  self->curLayer = nullptr;
  // The class runs the geometry unit's Dispose after this one; without the
  // arrays its unregistering finds no ids.
  model_unit::ReleaseArray(self->hObjIds);
  model_unit::ReleaseArray(self->hLightArray);
}

spHandle* auModel::Copy(spHandle* handle, CopyArgs* args) {
  auto* self = static_cast<auModel*>(handle);
  spHandle* made = model_unit::Base()->Copy(self, args);
  if (!made || made == self) return made;
  auto* copy = static_cast<auModel*>(made);
  if (auLayer* layers = copy->itsLayers) layers->vtbl->AddRef(layers);
  model_unit::CopyIdArray(copy, self->hObjIds);
  model_unit::CopyOwnedArray(copy->hLightArray, self->hLightArray, args->toPool);
  return copy;
}

INT32 auModel::HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                             void* messageData) {
  for (INT32 ignored : model_unit::kIgnoredMessages)
    if (messageType == ignored) return 0;
  return model_unit::Base()->HandleMessage(self, messageType, subType, subPart, messageData);
}

// --- Writing

// The outside views are the units of class exactly dgRnView found over the
// pool's cameras: cameras of the model's own tree are written with it.
INT32 auModel::WriteFileHandle(frObject* object, WriteArgs* args) {
  auto* self = static_cast<auModel*>(object);
  trStruct::WriteFileHeader(args->theFile, kGeometryFileKind, kGeometryFileVersion);
  self->Ops()->WriteTagBegin(self, args);
  self->Ops()->Write(self, args);
  if (frObject* down = self->Ops()->GetDownObj(self)) down->Ops()->HWriteList(down, args);
  spInstance* host = spHandle::GetSpInstance(self);
  spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
  spClass* cameraClass = classes ? classes->Ops()->FindClassByName(classes, "Camera") : nullptr;
  if (!(args->flags & wfNoExternalViews) && cameraClass) {
    PoolIterator walk(PoolOf(self), cameraClass, piDeep);
    while (spHandle* camera = walk.Next()) {
      if (!HasObjectOperations(camera)) continue;
      auto* view = static_cast<frObject*>(static_cast<Object*>(camera)->GetAuObj());
      if (!view || !model_unit::IsExactlyView(view) || self->Ops()->IsAncestorOf(self, view)) continue;
      view->Ops()->HWrite(view, args);
    }
  }
  self->Ops()->WriteTagEnd(self, args);
  return 0;
}

// --- Layers

void auModel::AddLayer(auModel* self, auLayer* layer) {
  if (!layer) return;
  auLayer* first = self->itsLayers;
  layer->Ops()->SetLeftObj(layer, nullptr);
  layer->Ops()->SetRightObj(layer, first);
  if (first) first->Ops()->SetLeftObj(first, layer);
  self->itsLayers = layer;
}

void auModel::RemoveLayer(auModel* self, auLayer* layer) {
  if (!layer) return;
  frObject* left = layer->Ops()->GetLeftObj(layer);
  frObject* right = layer->Ops()->GetRightObj(layer);
  if (left) left->Ops()->SetRightObj(left, right);
  if (right) right->Ops()->SetLeftObj(right, left);
  layer->Ops()->SetLeftObj(layer, nullptr);
  layer->Ops()->SetRightObj(layer, nullptr);
  if (self->itsLayers.get() == layer) self->itsLayers = static_cast<auLayer*>(right);
}

auLayer* auModel::FindLayer(auModel* self, const CHAR* name) {
  if (!name) return nullptr;
  for (frObject* layer = self->itsLayers; layer; layer = layer->Ops()->GetRightObj(layer)) {
    CHAR layerName[kIdentSize] = "";
    layer->Ops()->GetName(layer, layerName);
    if (std::strcmp(layerName, name) == 0) return static_cast<auLayer*>(layer);
  }
  return nullptr;
}

// --- Ids

INT32 auModel::ModelRegisterGeom(auModel* self, auGeometry* unit) {
  if (!unit) return -1;
  ObjArray* ids = model_unit::Ensure(self->hObjIds, self);
  const INT32 count = ids->GetNumElements();
  ptr32<spHandle>* entries = model_unit::Entries(ids);
  INT32 free = -1;
  for (INT32 i = 0; i < count; ++i) {
    if (entries[i].get() == unit) return i + 1;
    if (free < 0 && !entries[i]) free = i;
  }
  if (free >= 0) {
    entries[free] = unit;
    return free + 1;
  }
  model_unit::Append(self->hObjIds, unit);
  return count + 1;
}

void auModel::ModelUnRegisterGeom(auModel* self, auGeometry* unit, INT32 id) {
  ObjArray* ids = self->hObjIds;
  if (!ids || id < 1 || id > ids->GetNumElements()) return;
  ptr32<spHandle>& entry = model_unit::Entries(ids)[id - 1];
  if (entry.get() == unit) entry = nullptr;
}

auGeometry* auModel::GeomFromID(auModel* self, INT32 id) {
  ObjArray* ids = self->hObjIds;
  if (!ids || id < 1 || id > ids->GetNumElements()) return nullptr;
  return static_cast<auGeometry*>(model_unit::Entries(ids)[id - 1].get());
}

// --- Events

void auModel::SetEvent(auModel* self, const frEvent* newEvent) {
  if (!newEvent) return;
  switch (newEvent->type) {
    case frKEY:
      self->event.modifiers = newEvent->modifiers;
      if (newEvent->value != 0) self->event.value = newEvent->value;
      break;
    case frCLICK:
    case frUNCLICK:
    case frDRAG:
    case frROLLOVER:
      self->event.modifiers = newEvent->modifiers;
      self->event.mouseX = newEvent->mouseX;
      self->event.mouseY = newEvent->mouseY;
      break;
    default:
      break;
  }
}

// --- Lights

void auModel::AddLight(auModel* self, auGeometry* light) {
  if (!light) return;
  model_unit::Ensure(self->hLightArray, self);
  model_unit::Append(self->hLightArray, light);
}

void auModel::RemoveLight(auModel* self, auGeometry* light) {
  ObjArray* lights = self->hLightArray;
  if (!lights) return;
  ptr32<spHandle>* entries = model_unit::Entries(lights);
  for (INT32 i = 0; i < lights->GetNumElements(); ++i) {
    if (entries[i].get() == light) {
      lights->Ops()->RemoveElem(lights, i, nullptr);
      return;
    }
  }
}

// Each entry's engine object binds itself when it is a light; the lights
// take the view matrix as their own copy. The device comes as the handle
// the table declares.
void auModel::BindLights(auModel* self, spHandle* render, const fxMat4* viewMat) {
  ObjArray* lights = self->hLightArray;
  if (!lights || !render || !viewMat) return;
  for (INT32 i = 0; i < lights->GetNumElements(); ++i) {
    auto* unit = static_cast<auObject*>(model_unit::Entries(lights)[i].get());
    spHandle* engine = unit ? unit->GetMdObj() : nullptr;
    if (!engine || !engine->IsAFast(LightClass())) continue;
    fxMat4 view = *viewMat;
    auto* light = static_cast<Light*>(engine);
    light->Ops()->BindLight(light, reinterpret_cast<rnRender*>(render), &view);
  }
}

// --- Selection

frSelect* auModel::GetSelectList(auModel* self) {
  blDoc* doc = self->UnitOps()->GetBlDoc(self);
  return doc ? FrameBuilderAccess().GetSelection(doc) : nullptr;
}

void auModel::AddSelect(auModel* self, frObject* obj, INT32 type, INT32 subPart, INT32 selOption) {
  blDoc* doc = self->UnitOps()->GetBlDoc(self);
  if (doc && FrameBuilderAccess().AddSelect)
    FrameBuilderAccess().AddSelect(doc, obj, type, subPart, selOption);
}

BOOL auModel::IsObjectSelected(auModel* self, frObject* obj) {
  frSelect* selection = self->ModelOps()->GetSelectList(self);
  return selection && obj && selection->Find(SelectKey{obj, kPartObject, kPartWhole, 0, 0}) ? TRUE : FALSE;
}

// Each entry is told and deleted in turn, the list searched again from its
// head each time: a handler may change the list.
void auModel::DetachNotify(auModel* self, frObject* unit) {
  frSelect* selection = unit ? self->ModelOps()->GetSelectList(self) : nullptr;
  if (!selection) return;
  void* reason = reinterpret_cast<void*>(static_cast<uintptr_t>(model_unit::kUpdSelection));
  for (;;) {
    frSelect* node = selection->Next();
    while (node && !(node->entry.kind == kPartObject && node->entry.object &&
                     unit->Ops()->IsAncestorOf(unit, node->entry.object)))
      node = node->Next();
    if (!node) return;
    const SelectKey key = node->entry;
    const UINT32 serial = node->Serial();
    frObject* object = key.object;
    object->Ops()->HandleMessage(object, auMsgUpdate, 0, 0, reason);
    object->Ops()->SendUpdate(object, model_unit::kUpdSelection, 0);
    // The node is deleted when it is still in the list; else the entry's
    // first node now.
    frSelect* still = selection->Next();
    while (still && still->Serial() != serial) still = still->Next();
    if (!still) still = selection->Find(key);
    delete still;
  }
}

void auModel::ClearSelect(auModel* self) {
  blDoc* doc = self->UnitOps()->GetBlDoc(self);
  if (doc && FrameBuilderAccess().ClearSelect) FrameBuilderAccess().ClearSelect(doc);
}

// --- Pastes

frObject* auModel::ReadFile(auModel* self, ReadArgs* args) {
  if (!args || !args->theFile) return nullptr;
  auWaitCursor wait(self);
  frObject* parent = args->parent;
  const std::vector<frObject*> before = model_unit::ChildrenOf(parent);
  std::vector<frObject*> layersBefore;
  for (frObject* l = self->GetLayers(); l; l = l->Ops()->GetRightObj(l)) layersBefore.push_back(l);
  const frEditRecorder& recorder = FrameEditRecorder();
  UndoHistory* history = frObject::EditHistoryOf(self);
  recorder.BeginGroup(history);
  const INT32 kept = recorder.OpenGroupSize(history);
  args->flags |= rfMakeMemos;
  frObjectClass* readers = frObjectClassDesc();
  frObject* last = nullptr;
  exTRY {
    while (model_unit::RecordFollows(args->theFile)) {
      frObject* read = readers->Ops()->ReadObjectMemo(readers, args);
      if (!read) continue;  // a record the reader skips
      last = read;
      if (parent == self) {
        read->Ops()->HForceUniqueName(read);
        self->ModelOps()->AddSelect(self, read, kPartObject, kPartWhole, 0);
      }
    }
    exPopTry(FALSE);
  }
  exCATCH {
    // What the group recorded is undone and dropped, what was attached
    // unrecorded taken out: the model is as it was.
    recorder.CancelGroup(history, kept);
    model_unit::DisposeNewChildren(parent, before);
    model_unit::DisposeNewLayers(self, layersBefore);
    exRethrow();
    return nullptr;
  }
  exEND
  recorder.EndGroup(history);
  return last;
}

// --- Drawing

// The record's winding word is 1 (no mirroring). The eye of a camera placed
// in the scene (dgRnCamera) is taken the view distance back along its own
// z axis.
void auModel::RenderModel(auModel* self, auRnView* theView, rnRender* render, BOOL lights) {
  if (!theView || !render) return;
  ++self->frames;
  RenderArgs args;
  std::memset(static_cast<void*>(&args), 0, sizeof args);
  args.renderH = render;
  args.size = sizeof(RenderArgs);
  args.winding = 1;
  theView->ViewOps()->GetViewMatrix(theView, &args.viewMat);
  Camera* camera = theView->GetMdCamera();
  if (lights && camera) args.lightMap = camera->Ops()->GetMaterial(camera);
  fxMat4 eye;
  theView->GeoOps()->GetWorldMatrix(theView, &eye);
  if (camera && IsKindNamed(theView->GetClass(), "dgRnCamera")) {
    const fxVect3 back = {0, 0, -camera->attributes.viewDistance};
    fxMat4Translate(eye, back);
  }
  args.eyePt[0] = eye.mX;
  args.eyePt[1] = eye.mY;
  args.eyePt[2] = eye.mZ;
  args.viewScale = fxVect3Magnitude(eye.Row(0));
  const rnRenderMethods* device = render->Ops();
  device->GetViewPlanes(render, args.viewPlanes);
  device->GetViewBounds(render, args.viewBounds);
  if (lights) {
    self->ModelOps()->BindLights(self, reinterpret_cast<spHandle*>(render), &args.viewMat);
    if (camera) Camera::UpdateLightMaps(camera, render);
  }
  Geometry* engine = self->GetMdGeom();
  exTRY {
    device->EnterBackPort(render);
    if (engine) Geometry::RenderGeometryList(engine, &args);
    device->PerformRender(render);
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  // Left also after an error, which then goes on.
  device->ExitBackPort(render);
  exPopTry(FALSE);
}

// --- Performance

void auModel::ShowPerformance(auModel* self, UINT32 startTime) {
  const double seconds = static_cast<double>(timeGetTime() - startTime) / 1000.0;
  spInstance* host = spHandle::GetSpInstance(self);
  cvRender* view = host ? host->GetView() : nullptr;
  rnRender* render = view ? view->render.get() : nullptr;
  const INT32 polys = render ? render->Ops()->GetPolyCount(render) : 0;
  // No time elapsed shows 0 rather than a division by zero.
  const double framesPerSecond = seconds > 0 ? self->frames / seconds : 0.0;
  const double polysPerSecond = seconds > 0 ? polys / seconds : 0.0;
  ShowMessageF("%g frames, %g polys per second", framesPerSecond, polysPerSecond);
}

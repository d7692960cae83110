// DigiModelDocument: the world model's document: its lists, title state,
// event routing, update notices, open view and its end.
#include "revuriz/model/DigiModelDocument.h"

#include <memory>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "core/kernel/Pool.h"
#include "core/kernel/frEvent.h"
#include "core/objects/Object.h"
#include "frame/DigiModel.h"
#include "frame/auObject.h"
#include "frame/frSelect.h"
#include "framework/frApp.h"
#include "framework/frMenuItem.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/model/ModelUnits.h"

namespace {

constexpr INT32 kDigiUpdRemoved = 12;
constexpr INT32 kDigiUpdClosing = 31;
constexpr INT32 kDigiMsgOpenViewer = 29;
constexpr INT32 kDigiMsgKeypad = 50;
// The digit keys passed on to the selection: the four directions of the
// keypad ('4' left, '6' right, '2' down, '8' up).
constexpr UINT32 kDigiKeypadKeys[] = {'2', '4', '6', '8'};

BOOL DigiIsRealUnit(frObject* unit) { return unit && auObject::IsUnit(unit); }

}  // namespace

DigiModelDocument::DigiModelDocument(BuilderApp* app, frObject* model, const frRect& bounds, UINT32 style)
    : ModelDocument(app, app->GetFrameWindow(), bounds, style, model) {
  app->AddIdleListener(this);
  app->AddCommandListener(this);
  SetModified(FALSE);
}

DigiModelDocument::~DigiModelDocument() {
  if (app_) {
    app_->RemoveIdleListener(this);
    app_->RemoveCommandListener(this);
  }
  frObject* unit = model;
  if (!unit) return;
  // The document no longer answers for the model: the notices sent below
  // come back to it through the application's broadcast.
  model = nullptr;
  if (!DigiIsRealUnit(unit)) return;
  auto* u = static_cast<auObject*>(unit);
  blPackage* package = u->UnitOps()->GetBlPackage(u);
  if (app_ && app_->currentObject == unit) app_->SetCurrentObject(nullptr);
  unit->Ops()->SendUpdate(unit, kDigiUpdRemoved, 0);
  if (UndoHistory* undo = app_ ? app_->GetUndoHistory() : nullptr) undo->Clear();
  SetOpenDocument(unit, nullptr);
  for (frObject* c = unit->Ops()->GetDownObj(unit); c; c = c->Ops()->GetRightObj(c))
    if (auObject::IsUnit(c))
      if (Object* engine = static_cast<auObject*>(c)->GetMdObj()) engine->Ops()->Detach(engine);
  if (package) {
    // No selection entry may outlive the chunk's units.
    if (auModel* m = auModel::AsModel(unit)) m->ModelOps()->ClearSelect(m);
    if (modified) package->PkgOps()->SaveChunk(package);
    blPackage::UnloadChunk(package);
    // The unit went with its chunk's pool.
    return;
  }
  // A model of a package file's pool goes with its pool (the project is
  // closing: its packages are no longer found); one of no file is the
  // document's to dispose of.
  Pool* pool = PoolOf(unit);
  if (!pool || !pool->file.get()) model = unit;
}

UINT32 DigiModelDocument::GetTag() { return kTagModelDocument; }

BOOL DigiModelDocument::IsKindOf(UINT32 tag) {
  return tag == kTagModelDocument || ModelDocument::IsKindOf(tag);
}

void DigiModelDocument::SetModified(BOOL on) {
  on = on ? TRUE : FALSE;
  if (on == modified && !bareTitle) return;
  modified = on;
  SetFullTitle(on);
}

void DigiModelDocument::Notify(void* source, INT32 type, void* data) {
  switch (type) {
    case 2:
    case 12:
      if (source == model && model) {
        if (app_ && app_->currentObject == model) app_->SetCurrentObject(nullptr);
        // The model is going: the document closes without touching it.
        model = nullptr;
        Close();
        return;
      }
      break;
    case 8:
    case 9:
    case 10:
    case 17:
    case 21:
      break;
    case kDigiUpdClosing: {
      Pool* pool = DigiIsRealUnit(model) ? PoolOf(model) : nullptr;
      if (pool && data == static_cast<void*>(pool)) {
        if (app_ && app_->currentObject == model) app_->SetCurrentObject(nullptr);
        model = nullptr;
        Close();
        return;
      }
      break;
    }
    default:
      SetModified(TRUE);
      break;
  }
  ModelDocument::Notify(source, type, data);
}

INT32 DigiModelDocument::DocumentHook(frEvent* event) {
  switch (event->type) {
    case frNULL:
    case frUPDATE:
      if (buttonsStale) RefreshButtons();
      if (DigiModel* m = DigiIsRealUnit(model) ? DigiModel::Of(model) : nullptr) m->DigiOps()->Update(m);
      return 1;
    case frKEY: {
      BOOL digit = FALSE;
      for (UINT32 k : kDigiKeypadKeys) digit = digit || event->value == k;
      if (!digit || !model) return 0;
      ModelUnits& units = GetModelUnits();
      frSelect* head = units.Selection(model);
      UndoHistory* undo = units.History();
      if (undo) undo->BeginGroup();
      INT32 code = static_cast<INT32>(event->value);
      for (frSelect* n = head ? head->Next() : nullptr; n; n = n->Next())
        units.Send(n->entry.object, kDigiMsgKeypad, n->entry.kind, n->entry.index, &code);
      if (undo) undo->EndGroup();
      return 1;
    }
    case frMENU:
      return DoCommand(event->value);
    case frMENUINIT:
      return QueryItem(FromLowWord<frMenuItem>(event->value));
    case frSELECT:
      if (app_ && DigiIsRealUnit(model) && DigiModel::Of(model)) app_->SetCurrentObject(model);
      return 0;
    default:
      return 0;
  }
}

frWindow* DigiModelDocument::FindOpenView() {
  if (!model || !app_) return nullptr;
  struct Views {
    std::vector<frObject*> found;
  } views;
  ModelUnits& units = GetModelUnits();
  units.Below(
      model,
      [](frObject* u, void* c) {
        if (GetModelUnits().IsKind(u, mkView)) static_cast<Views*>(c)->found.push_back(u);
      },
      &views);
  for (frObject* v : views.found)
    if (frWindow* open = app_->FindViewWindow(LowWord(v))) return open;
  if (views.found.empty()) return nullptr;
  units.Send(views.found.front(), kDigiMsgOpenViewer, 0, 0, nullptr);
  return app_->FindViewWindow(LowWord(views.found.front()));
}

BOOL DigiModelDocument::QueryItem(frMenuItem* item) {
  if (!item) return FALSE;
  ModelCommandState state;
  if (!QueryCommand(static_cast<UINT32>(item->id), &state)) return FALSE;
  if (state.text[0]) item->SetText(state.text);
  if (state.textId) item->SetTextFromResource(state.textId);
  item->Enable(state.enabled);
  item->Check(state.checked);
  return TRUE;
}

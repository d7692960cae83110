// ViewWindow: stand-in (see the header).
#include "revuriz/model/ViewWindow.h"

#include "builder/blGeometry.h"
#include "core/kernel/PtrList.h"
#include "core/kernel/frEvent.h"
#include "core/objects/PoolIterator.h"
#include "core/render/rnRender.h"
#include "frame/DigiModel.h"
#include "frame/auGeometry.h"
#include "frame/auModel.h"
#include "frame/frEditRecorder.h"
#include "framework/frApp.h"
#include "framework/frController.h"
#include "revuriz/BuilderApp.h"

namespace {

// The neighbours HitTest tries, in order.
constexpr INT32 kHitOffsets[9][2] = {{0, 0},   {-1, 0}, {1, 0},  {0, -1}, {0, 1},
                                     {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

// Items the real pane places as proxies of their own (project geometry
// items and the model's top-level geometry units with an engine geometry):
// the view windows' module does that, the stand-in leaves them alone.
BOOL PlacedAsProxy(frObject* item, auModel* model) {
  if (!item) return FALSE;
  if (item->IsAFast(blGeometryClass())) return TRUE;
  if (!auGeometry::IsGeometry(item)) return FALSE;
  auto* unit = static_cast<auGeometry*>(item);
  return unit->Ops()->GetUpObj(unit) == model && unit->GetMdGeom() != nullptr;
}

}  // namespace

ViewPane::ViewPane(frWindow* parent, const frRect& bounds, UINT32 paneKey, frObject* paneCamera)
    : frWindow(parent, bounds, 0), key(paneKey), camera(paneCamera) {}

UINT32 ViewPane::GetTag() { return kTagRenderPane; }

// The view pane is a render view ('rndv') as well.
BOOL ViewPane::IsKindOf(UINT32 t) {
  return t == kTagRenderPane || t == kTagRenderView || frWindow::IsKindOf(t);
}

auModel* ViewPane::GetModel() const {
  for (frObject* o = camera; o; o = o->Ops()->GetUpObj(o))
    if (IsKindNamed(o->GetClass(), "auModel")) return static_cast<auModel*>(o);
  return nullptr;
}

frObject* ViewPane::HitTest(INT32 x, INT32 y) const {
  auModel* model = GetModel();
  if (!device || !model) return nullptr;
  for (const auto& d : kHitOffsets) {
    const INT32 point[2] = {x + d[0], y + d[1]};
    if (const INT16 id = device->Ops()->GetObjectInfo(device, point))
      return model->ModelOps()->GeomFromID(model, id);
  }
  return nullptr;
}

INT32 ViewPane::HandleEvent(frEvent* event) {
  if (!event) return 0;
  switch (event->type) {
    case frDROP: {
      auto* list = FromLowWord<PtrList>(event->value);
      PtrListNode* first = list ? list->head.get() : nullptr;
      auModel* model = GetModel();
      frObject* item = first ? static_cast<frObject*>(first->item.get()) : nullptr;
      DigiModel* world = DigiModel::Of(model);
      if (!item || !world || PlacedAsProxy(item, model)) return 1;
      frObject* target = HitTest(event->mouseX, event->mouseY);
      if (!target) return 1;
      {
        frEditGroup group(frObject::EditHistoryOf(world));
        world->DigiOps()->DropOnGeometry(world, list, target);
      }
      Refresh();
      return 1;
    }
    case frKEY:
    case frCLICK:
    case frUNCLICK:
    case frDRAG:
    case frDOUBLE:
    case frENTER_TOOL:
    case frEXIT_TOOL: {
      // The current tool works on this pane; what it leaves comes back to
      // the pane (through the tool's target) and goes to the window.
      frApp* app = frApp::Current();
      frEventNode* tool = app && !inTool ? app->GetToolController(kTagRenderPane) : nullptr;
      if (!tool || !tool->IsKindOf(kTagFcon)) return frWindow::HandleEvent(event);
      auto* controller = static_cast<frController*>(tool);
      controller->SetTarget(this);
      struct InTool {
        BOOL& flag;
        ~InTool() { flag = FALSE; }
      } busy{inTool};
      inTool = TRUE;
      return controller->HandleEvent(event);
    }
    default:
      return frWindow::HandleEvent(event);
  }
}

// The current tool takes this pane as its target while it handles the
// pane's events: a pane that goes leaves the tool without a target, so
// the tool (or its button, as it goes) never reaches a freed pane.
ViewPane::~ViewPane() {
  frApp* app = frApp::Current();
  frEventNode* tool = app ? app->GetToolController(kTagRenderPane) : nullptr;
  if (tool && tool->IsKindOf(kTagFcon)) {
    auto* controller = static_cast<frController*>(tool);
    if (controller->GetTarget() == this) controller->SetTarget(nullptr);
  }
}

ViewWindow::ViewWindow(BuilderApp* app, frObject* camera, const frRect& bounds)
    : StandInPanel(app, kTagViewWindow, camera, bounds, 1) {
  pane = new ViewPane(this, frRect{0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top},
                      LowWord(camera), camera);
}

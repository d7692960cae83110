// DecalTool: stand-in (see the header).
#include "revuriz/tools/DecalTool.h"

#include "core/kernel/frEvent.h"
#include "core/kernel/osSupSvc.h"
#include "frame/DigiModel.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/model/ViewWindow.h"

// Place arms one rectangle and HandleEvent spends it on Return, compositing it into the model of
// the target pane; other events go to StandInTool's handling.
INT32 DecalTool::HandleEvent(frEvent* event) {
  if (!event || event->type != frKEY || event->value != K_RETURN) return StandInTool::HandleEvent(event);
  events.push_back(event->type);
  frView* target = GetTarget();
  auto* pane = target && target->IsKindOf(kTagRenderPane) ? static_cast<ViewPane*>(target) : nullptr;
  DigiModel* model = pane ? DigiModel::Of(pane->GetModel()) : nullptr;
  // Return counts as handled even when nothing can be applied; a placed decal then stays pending,
  // so a later Return can still apply it.
  if (!hasDecal || !pane || !pane->device || !model) return 1;
  const INT32 bounds[4] = {decal.left, decal.top, decal.right, decal.bottom};
  model->DigiOps()->CompositeSTs(model, pane->device, bounds);
  pane->Refresh();
  hasDecal = FALSE;
  decal = frRect{};
  return 1;
}

void DecalTool::Place(const frRect& bounds) {
  decal = bounds;
  hasDecal = TRUE;
}

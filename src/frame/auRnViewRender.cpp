// The view units draw the model: auRnView's RenderView and Display, and the
// view window camera's (dgRnView) RenderView, which also draws the paint
// brush's preview over the picture, with GetForePort. What they need of the
// view window (its kind, render device, current tool and brush) and of the
// application (the preview's opacity) they ask through the tool access.
#include <algorithm>
#include <cmath>

#include "core/kernel/exSys.h"
#include "core/render/rnRender.h"
#include "frame/auModel.h"
#include "frame/auRnView.h"
#include "frame/auToolAccess.h"

namespace rn_view_render {

// The render view window's class tag; a window of a kind below it (the 3D
// view window's pane) is one too.
constexpr UINT32 kTagRenderView = FourCC("rndv");

// The tools under which the view draws unlit: the paint tool, the decal
// tool and the eyedropper.
constexpr UINT32 kUnlitTools[] = {FourCC("fBsh"), FourCC("fDcl"), FourCC("drop")};

BOOL LightingUnder(UINT32 toolTag) {
  for (UINT32 tag : kUnlitTools)
    if (toolTag == tag) return FALSE;
  return TRUE;
}

// The render device of a render view window showing a unit of a model,
// with the model; null when the view is no render view, the unit belongs
// to no model or the window has no device.
rnRender* DeviceFor(auRnView* self, frView* view, auModel** model) {
  const auToolAccess& tool = ToolAccess();
  if (!view || !tool.ViewIsKindOf(view, kTagRenderView)) return nullptr;
  *model = auModel::AsModel(self->GeoOps()->GetModel(self));
  return *model ? tool.ViewRenderDevice(view) : nullptr;
}

// The preview's opacity: the nearest integer to the setting (0 ... 1)
// times 255.
INT32 BrushOpacity() {
  const REAL v = std::clamp(ToolAccess().BrushOpacity(), 0.0f, 1.0f);
  return static_cast<INT32>(std::lround(v * 255.0f));
}

}  // namespace rn_view_render

// An error on the way ends the device's update and goes on to the caller.
void auRnView::RenderView(auRnView* self, osDevice* device, frView* view, const INT32* bounds) {
  using namespace rn_view_render;
  auModel* model = nullptr;
  rnRender* render = DeviceFor(self, view, &model);
  if (!render) return;
  const rnRenderMethods* ops = render->Ops();
  const BOOL lighting = LightingUnder(ToolAccess().ViewToolTag(view));
  exTRY {
    ops->BeginUpdate(render);
    const ctColor back = self->backColor;
    ops->SetBackColor(render, &back);
    model->ModelOps()->RenderModel(model, self, render, lighting);
    ops->DisplayRender(render, device, bounds, FALSE, FALSE);
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  ops->EndUpdate(render);
  exPopTry(FALSE);
}

void auRnView::Display(auRnView*, osDevice* device, rnRender* render, const INT32* bounds) {
  if (render) render->Ops()->DisplayRender(render, device, bounds, TRUE, FALSE);
}

// The background goes to the device before the update begins; an update
// that does not begin draws nothing, and the update is always ended, also
// when an error goes on to the caller.
void dgRnView::RenderView(auRnView* unit, osDevice* device, frView* view, const INT32* bounds) {
  using namespace rn_view_render;
  auto* self = static_cast<dgRnView*>(unit);
  auModel* model = nullptr;
  rnRender* render = DeviceFor(self, view, &model);
  if (!render) return;
  const rnRenderMethods* ops = render->Ops();
  const auToolAccess& tool = ToolAccess();
  const BOOL lighting = LightingUnder(tool.ViewToolTag(view));
  const ctColor back = self->backColor;
  ops->SetBackColor(render, &back);
  exTRY {
    if (ops->BeginUpdate(render)) {
      model->ModelOps()->RenderModel(model, self, render, lighting);
      if (PictureStamp* brush = self->DgViewOps()->GetForePort(self, view)) {
        rnBackPort* port = ops->EnterBackPort(render);
        tool.DrawBrush(brush, port, BrushOpacity());
        ops->ExitBackPort(render);
      }
      ops->DisplayRender(render, device, bounds, FALSE, FALSE);
    }
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  ops->EndUpdate(render);
  exPopTry(FALSE);
}

PictureStamp* dgRnView::GetForePort(dgRnView*, frView* view) {
  return view ? ToolAccess().ViewToolBrush(view) : nullptr;
}

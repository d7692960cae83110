// RenderView: the device made and kept in step with the camera, painting,
// the arrow-key steering and the invalidation rules (see the header).
#include "revuriz/model/RenderView.h"

#include <algorithm>
#include <cmath>

#include "core/kernel/exSys.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/objects/PoolIterator.h"
#include "core/render/GdiDrawDevice.h"
#include "core/render/rnRender.h"
#include "core/scene/geometry/Geometry.h"
#include "frame/auModel.h"
#include "frame/auRnView.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"
#include "framework/frApp.h"
#include "framework/frDock.h"
#include "framework/osPlatformWindow.h"
#include "platform/win/User.h"
#include "platform/win/WindowMessages.h"
#include "revuriz/BuilderApp.h"

namespace {

// The display flags kept across the device's re-creation.
constexpr INT32 kDisplayFlags[] = {rlFlags_SHOW_MDLINKS, rlFlags_SHOW_AXIS, rlFlags_SHOW_VERTS};
constexpr INT32 kCursorCross = 2;
constexpr UINT32 kTagArrowTool = MakeTag("dgAw");
constexpr UINT32 kTagModelPanel = MakeTag("Mdpa");
constexpr UINT32 kTagModelListPane = MakeTag("mlst");
// Tools whose work ends with the window: the application goes back to its
// primary tool.
constexpr UINT32 kToolsEndingWithView[] = {MakeTag("fDcl"), MakeTag("fBsh"), MakeTag("drop")};
// The whole window, as a unit's notice invalidates it.
constexpr INT32 kWholeView[4] = {0, 0, 30000, 30000};

// Update reasons the render view reads.
constexpr INT32 kUpdRemoved = 2;
constexpr INT32 kUpdCameraView = 21;
constexpr INT32 kUpdClosing = 31;
constexpr INT32 kUpdReplaced = 34;
constexpr INT32 kUpdSelected = 9;
constexpr INT32 kUpdDeselected = 10;

// The camera's view steps (Alt held) by M = 4 + Shift + 2 Control.
constexpr INT32 kAlt = 4, kAltShift = 5, kAltControl = 6, kAltShiftControl = 7;

// Returns 0 without an application or a tool, a value the comparisons with tool tags treat as no
// match.
UINT32 CurrentViewToolTag() {
  frApp* app = frApp::Current();
  frEventNode* tool = app ? app->GetToolController(kTagRenderView) : nullptr;
  return tool ? tool->GetTag() : 0;
}

// A rectangle at least kRenderViewMinInval wide and high: one narrower in a
// direction grows by half of it on each side.
void WidenSmallRect(INT32* r) {
  // Half is 46, so a side from 100 to 110 becomes 54 to 156. Growing by 92 in total brings even a
  // side of zero width up to the minimum.
  constexpr INT32 half = kRenderViewMinInval / 2;
  if (r[2] - r[0] < kRenderViewMinInval) {
    r[0] -= half;
    r[2] += half;
  }
  if (r[3] - r[1] < kRenderViewMinInval) {
    r[1] -= half;
    r[3] += half;
  }
}

}  // namespace

// The pointer is read as an frObject, so callers must pass one or null; null gives FALSE.
BOOL RenderView::IsUnitOf(const void* object, const CHAR* className) {
  const auto* o = static_cast<const frObject*>(object);
  return o && IsKindNamed(o->GetClass(), className);
}

osSupSvc* RenderView::InputService() {
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  return host ? host->GetOsSup() : nullptr;
}

RenderView::RenderView(frWindow* parent, const frRect& bounds, frObject* cameraUnit, INT32 style)
    : frWindow(parent, bounds, style) {
  // The camera is stored first because GetModel and CreateDevice both read it. The virtual call in
  // a constructor runs this class's CreateDevice; an override in a derived class is not reached
  // from here.
  camera = cameraUnit;
  if (camera && GetModel()) CreateDevice();
}

RenderView::~RenderView() {
  // The tool is looked up and put away while the device and the camera are still in place.
  const UINT32 tool = CurrentViewToolTag();
  for (UINT32 tag : kToolsEndingWithView)
    if (tool == tag) {
      if (BuilderApp* app = BuilderApp::Current()) app->ToggleTool();
      break;
    }
  if (device) device->vtbl->Release(device);
  device = nullptr;
  camera = nullptr;
}

UINT32 RenderView::GetTag() { return kTagRenderView; }

BOOL RenderView::IsKindOf(UINT32 t) { return t == kTagRenderView || frWindow::IsKindOf(t); }

// The camera is held as a plain object, so its class is checked before the cast. Once Notify has
// cleared the camera this returns null, and the methods that need a view do nothing.
auRnView* RenderView::GetView() const {
  return camera && IsKindNamed(camera->GetClass(), "auRnView") ? static_cast<auRnView*>(camera) : nullptr;
}

auModel* RenderView::GetModel() const {
  auRnView* view = GetView();
  return view ? auModel::AsModel(view->GeoOps()->GetModel(view)) : nullptr;
}

void RenderView::Invalidate(const INT32* rect) {
  // A null rectangle skips the device but is still handed to the platform window.
  if (device && rect) device->Ops()->InvalRect(device, rect);
  if (osPlatformWindow* record = platformWindow) record->vtbl->Invalidate(record, rect);
}

void RenderView::NotifyCamera() {
  if (camera) camera->Ops()->SendUpdate(camera, kUpdCameraView, 0);
}

// Used for a new device and also when the camera changes without changing size, so a setting added
// here takes effect on both paths.
void RenderView::TakeCameraSettings() {
  auRnView* view = GetView();
  if (!view || !device) return;
  const rnRenderMethods* ops = device->Ops();
  ops->SetRenderStyle(device, view->GetViewStyle());
  BOOL orthographic = FALSE;
  REAL distance = 0;
  view->ViewOps()->GetProjection(view, &orthographic, &distance);
  ops->SetViewProject(device, orthographic, distance);
  ops->SetViewHither(device, view->GetHither());
  ops->SetViewYon(device, view->GetYon());
}

void RenderView::CreateDevice() {
  auRnView* view = GetView();
  BuilderApp* app = BuilderApp::Current();
  // Leaves before the old device is touched, so a call made too early or without a view keeps the
  // device there is.
  if (!view || !platformWindow || !app) return;
  // A first device starts with all three flags on; a later one takes the values read from the
  // device it replaces.
  BOOL flags[3] = {TRUE, TRUE, TRUE};
  if (device) {
    for (INT32 i = 0; i < 3; ++i) flags[i] = device->Ops()->GetRenderFlag(device, kDisplayFlags[i]);
    // The flags are read before this point because Release may end the device. The field is
    // cleared first, so nothing that runs during the release finds the old pointer, and a failed
    // creation leaves it null.
    rnRender* old = device;
    device = nullptr;
    old->vtbl->Release(old);
  }
  INT32 size[2] = {0, 0};
  view->ViewOps()->GetViewSize(view, size);
  // The creation record: {record size, width, height, stretch, full screen,
  // hardware, bytes per pixel, window, overlay height, anti-aliasing}.
  rnScreenMode mode{};
  mode.structSize = sizeof mode;
  mode.size[0] = size[0];
  mode.size[1] = size[1];
  mode.bpp = 4;
  const INT32 bounds[4] = {0, 0, size[0], size[1]};
  device = app->CreateRenderComponent(this, bounds, kRenderKindSoftware, &mode);
  // A null device is the sign of failure that RecreateDevice turns into an error.
  if (!device) return;
  const rnRenderMethods* ops = device->Ops();
  ops->SetUpdateMode(device, 1);
  SetContentSize(size[0], size[1]);
  // Flags go back in the order in which they were read, each index pairing a flag number with its
  // value.
  for (INT32 i = 0; i < 3; ++i) ops->SetRenderFlag(device, kDisplayFlags[i], flags[i]);
  TakeCameraSettings();
  // The new device has drawn nothing yet, so the whole view is marked for drawing.
  Invalidate(kWholeView);
}

// Runs CreateDevice under an error frame and treats a null device as an error too. On failure the
// window stays alive until its posted close message is handled, so the caller can still read its
// fields after this returns.
void RenderView::RecreateDevice() {
  BOOL failed = FALSE;
  exTRY {
    CreateDevice();
    if (!device) exTHROW(exErrNoBackport);
    exPopTry(FALSE);
  }
  exCATCH {
    failed = TRUE;
    CaptureLastError();
    exPopTry(FALSE);
  }
  exEND
  if (!failed) return;
  // The unit is walking its listeners: the window goes later, through the
  // close message of its top window, never while the notice is delivered.
  frLink* top = this;
  // The climb stops at the ancestor directly below the application's frame window, or at the
  // topmost link when there is no such frame.
  frLink* frame = frApp::Current() ? frApp::Current()->GetFrameWindow() : nullptr;
  while (top->Parent() && top->Parent() != frame) top = top->Parent();
  if (top->IsKindOf(kTagFwin)) {
    osPlatformWindow* record = static_cast<frWindow*>(top)->platformWindow;
    // PostMessageA only queues the message and returns, unlike a direct close, which would destroy
    // this window in the middle of its own call.
    if (HWND native = record ? record->vtbl->GetNativeWindow(record) : 0)
      PostMessageA(native, WM_CLOSE, 0, 0);
  }
  // Reports the error that CaptureLastError stored in the handler above.
  if (frApp* app = frApp::Current()) app->ReportError();
}

// Draws the camera's view shifted by the scroll origin, then fills the area right of it and below
// it with grey. An error while drawing is captured and the rest still runs, so the context is
// given back.
void RenderView::Paint() {
  auRnView* view = GetView();
  osDevice* context = GetDrawContext();
  // Comes before the flag is set, so a missing context cannot leave the window marked as painting.
  if (!context) return;
  // Clears the flag when the scope ends. If it stayed set, Notify would ignore every later notice.
  struct Painting {
    BOOL& flag;
    ~Painting() { flag = FALSE; }
  } busy{painting};
  painting = TRUE;
  INT32 size[2] = {0, 0};
  if (view) view->ViewOps()->GetViewSize(view, size);
  const frPoint o = GetOrigin();
  if (view && device) {
    // With a view of 640 by 480 and an origin of (100, 50) the bounds are -100, -50, 540, 430.
    const INT32 bounds[4] = {-o.x, -o.y, size[0] - o.x, size[1] - o.y};
    exTRY {
      view->ViewOps()->RenderView(view, context, this, bounds);
      exPopTry(FALSE);
    }
    exCATCH {
      CaptureLastError();
      exPopTry(FALSE);
    }
    exEND
  }
  const ctColor grey{kRenderViewGrey, kRenderViewGrey, kRenderViewGrey, 255};
  // In the same example this strip starts at x = 540 and the one below starts at y = 430, ending
  // at x = 540 so the two do not overlap. Without a view the size is 0 by 0, so this one alone
  // covers the area.
  const INT32 right[4] = {size[0] - o.x, -o.y, kRenderViewGreyExtent, kRenderViewGreyExtent};
  const INT32 below[4] = {-o.x, size[1] - o.y, size[0] - o.x, kRenderViewGreyExtent};
  context->vtbl->PaintRect(context, right, &grey);
  context->vtbl->PaintRect(context, below, &grey);
  UpdateScrollBars();
  ReleaseDrawContext(context);
}

void RenderView::Draw() { Paint(); }

void RenderView::Refresh() {
  // The device is told before the base class refreshes, so the repaint finds its whole area marked
  // as out of date.
  if (device) device->Ops()->InvalRect(device, kWholeView);
  frWindow::Refresh();
}

INT32 RenderView::HandleEvent(frEvent* event) {
  if (!event) return 0;
  // The model receives the event before any handling here, including events this window then
  // consumes.
  if (auModel* model = GetModel()) model->ModelOps()->SetEvent(model, event);
  switch (event->type) {
    case frNULL:
    case frUPDATE:
      Paint();
      return 1;
    case frIDLE:
      return 1;
    case frKEY:
      if (event->value == K_LEFT || event->value == K_UP || event->value == K_RIGHT ||
          event->value == K_DOWN) {
        // The bits of K_MODIFIER are masked out of M_OPTION, so the shared marker bit alone does
        // not count as Alt. SteerByArrow tests Shift and Control in the same way.
        if (event->modifiers & M_OPTION & ~K_MODIFIER) {
          SteerByArrow(event->value, event->modifiers);
          return 1;
        }
        // The open model panel's object list moves through its rows.
        frApp* app = frApp::Current();
        frWindow* panel = app ? app->FindWindowByTag(kTagModelPanel) : nullptr;
        // Without an open panel the arrow key is consumed and does not climb to the base class.
        if (!panel) return 1;
        frWindow* list = nullptr;
        for (frLink* c = panel->FirstChild(); c && !list; c = c->Next())
          if (c->IsKindOf(kTagModelListPane)) list = static_cast<frWindow*>(c);
        // A panel without a list pane gets the key itself.
        return (list ? list : panel)->HandleEvent(event);
      }
      return frWindow::HandleEvent(event);
    case frROLLOVER:
      if (osSupSvc* sup = InputService()) sup->Ops()->SetCursorShape(sup, kCursorCross);
      return 1;
    default:
      return frWindow::HandleEvent(event);
  }
}

// Does one of two things with an arrow key: moves the selected objects when the arrow tool is
// current, or else changes the camera. The caller has already checked Alt, so only Shift and
// Control are read here. Combinations that match no branch return without changing anything.
void RenderView::SteerByArrow(UINT32 key, UINT32 modifiers) {
  auRnView* view = GetView();
  auModel* model = GetModel();
  if (!view || !model) return;
  const INT32 m =
      kAlt + ((modifiers & M_SHIFT & ~K_MODIFIER) ? 1 : 0) + ((modifiers & M_CONTROL & ~K_MODIFIER) ? 2 : 0);
  const BOOL up = key == K_UP, down = key == K_DOWN, left = key == K_LEFT, right = key == K_RIGHT;
  frSelect* select = model->ModelOps()->GetSelectList(model);
  const SelectKey whole{nullptr, kPartObject, kPartWhole, 0, 0};
  frSelect* first = select ? select->FindMatch(whole, nullptr) : nullptr;
  frObject* firstObject = first ? first->entry.object.get() : nullptr;
  // A plain view as the first whole selected object sends the keys to the camera even while the
  // arrow tool is current; a dgRnCamera does not.
  const BOOL plainView = IsUnitOf(firstObject, "dgRnView") && !IsUnitOf(firstObject, "dgRnCamera");

  if (CurrentViewToolTag() == kTagArrowTool && !plainView) {
    // The selected objects move: a component step in the camera's units.
    REAL dof[geoComponents] = {0, 0, 0, 0, 0, 0, 1};
    // Alt with Up or Down steps component 5 by 1, and Shift halves that. Alt and Control with Left
    // or Right steps component 2 by 1. Any other mix returns before an edit group is opened.
    if (m == kAlt && (up || down)) {
      dof[5] = up ? 1.0f : -1.0f;
    } else if (m == kAltShift && (up || down)) {
      dof[5] = up ? 0.5f : -0.5f;
    } else if (m == kAltControl && (left || right)) {
      dof[2] = left ? 1.0f : -1.0f;
    } else {
      return;
    }
    fxMat4 cameraWorld, inverse;
    view->GeoOps()->GetWorldMatrix(view, &cameraWorld);
    // The two triples are turned separately by the inverse of the camera's placement. If there is
    // no inverse, the step is used unturned.
    if (auInvertPlacement(cameraWorld, &inverse)) {
      fxVect3Orient(inverse, dof, dof);
      fxVect3Orient(inverse, dof + 3, dof + 3);
    }
    XformRec xform{};
    fxMat4 step;
    osSupSvc* sup = InputService();
    // With this key down the step is larger and is sent as a matrix instead of an increment:
    // component 5 goes from 1 to 7.2, or from 0.5 to 3.6, and component 2 from 1 to 2.
    if (sup && sup->Ops()->IsKeyDownNow(sup, VK_CAPITAL)) {
      for (INT32 i = 0; i < 3; ++i) {
        dof[i] *= 2.0f;
        dof[3 + i] *= 7.2f;
      }
      view->GeoOps()->DOFToMatrix(view, view->constraint.dofType, dof, &step);
      xform.xformHow = howXForm_Matrix4;
      // The record points at a local matrix or array, so it is valid only during the messages sent
      // below.
      xform.xformWhere = &step;
    } else {
      xform.xformHow = howXForm_DOFInc;
      xform.xformWhere = dof;
    }
    // Lives until the return below, so the moves of all selected units fall inside the one group.
    frEditGroup group(frObject::EditHistoryOf(model));
    for (frSelect* s = select->Next(); s; s = s->Next()) {
      if (!frSelect::MatchEntry(whole, s->entry, nullptr) || !s->entry.object) continue;
      frObject* unit = s->entry.object;
      // Each unit gets begin, transform and end in this order before the next unit is touched.
      unit->Ops()->HandleMessage(unit, auMsgTransformBegin, kPartObject, kPartWhole, nullptr);
      unit->Ops()->HandleMessage(unit, auMsgTransform, kPartObject, kPartWhole, &xform);
      unit->Ops()->HandleMessage(unit, auMsgTransformEnd, kPartObject, kPartWhole, nullptr);
    }
    return;
  }

  // The camera steers, from its relative matrix R.
  fxMat4 r;
  view->GeoOps()->GetRelMatrix(view, &r);
  const REAL* grids = view->constraint.grids;
  REAL dof[geoComponents] = {0, 0, 0, 0, 0, 0, 1};
  BOOL rotate = FALSE;
  if (m == kAlt && (up || down)) {
    dof[0] = up ? -grids[0] : grids[0];
    rotate = TRUE;
  } else if (m == kAltShift && (up || down)) {
    REAL angle = view->ViewOps()->GetViewAngle(view);
    // An angle of 0 is taken as 5, so the first step gives 6 or 4.
    if (angle == 0.0f) angle = 5.0f;
    view->ViewOps()->SetViewAngle(view, angle + (up ? 1.0f : -1.0f));
  } else if (m == kAltControl && (left || right)) {
    dof[2] = left ? grids[2] : -grids[2];
    rotate = TRUE;
  } else if (m == kAltShiftControl && (up || down)) {
    // The length of the first row serves as the current scale, and the factor adds one grid step
    // to it. Length 2 with a grid of 0.5 gives 1.25 for Up, making 2.5, and 0.75 for Down, making
    // 1.5.
    const REAL length = fxVect3Magnitude(r.Row(0));
    const REAL grid = up ? grids[6] : -grids[6];
    const REAL factor = length != 0.0f ? (length + grid) / length : 0.0f;
    // A factor near zero would flatten the matrix and lose its directions, so that step is
    // dropped. It arises when Down would take away the whole length, and a zero length is given
    // factor 0 to end up here too.
    if (std::fabs(factor) >= 0.00001f) fxMat4Scale(r, factor);
  } else {
    return;
  }
  if (rotate) {
    fxMat4 turn, turned;
    view->GeoOps()->DOFToMatrix(view, view->constraint.dofType, dof, &turn);
    // The product goes to a separate matrix because r is still being read as an operand.
    fxMat4Mul(turn, r, turned);
    r = turned;
  }
  view->GeoOps()->SetRelMatrix(view, &r);
  // When this notice reaches Notify with the camera as its source, the whole view is invalidated.
  view->Ops()->SendUpdate(view, kUpdCameraView, 0);
  if (firstObject && IsUnitOf(firstObject, "auRnView")) view->Ops()->SendUpdate(view, frUpdChanged, 0);
}

BOOL RenderView::UnitScreenRect(frObject* unit, INT32* rect) const {
  auRnView* view = GetView();
  if (!view || !device || !auGeometry::IsGeometry(unit)) return FALSE;
  auto* geometry = static_cast<auGeometry*>(unit);
  fxMat4 viewMat;
  view->ViewOps()->GetViewMatrix(view, &viewMat);
  // Starts as an empty rectangle with left beyond right, so a unit that writes no bounds fails the
  // test at the end. Equal edges pass, so a single point counts as covered.
  rect[0] = rect[1] = 1;
  rect[2] = rect[3] = 0;
  geometry->GeoOps()->GetRenderBounds(geometry, device, &viewMat, rect);
  return rect[0] <= rect[2] && rect[1] <= rect[3];
}

// Sorts notices from the widest effect to the narrowest: the camera going away, the camera
// replaced, the camera's settings, changes that can alter the whole picture, and last a single
// unit's rectangle. The order matters because the later tests would also accept the camera as a
// unit.
void RenderView::Notify(void* source, INT32 type, void* data) {
  auto* unit = static_cast<frObject*>(source);
  auModel* model = GetModel();
  if (!camera || painting) return;
  // Closing counts from any source, but a removal only when it is the camera or its model.
  // Clearing the camera makes every later notice return at the test above.
  if (((type == kUpdRemoved || type == frUpdDetaching) && unit && (unit == camera || unit == model)) ||
      type == kUpdClosing) {
    camera = nullptr;
    return;
  }
  if (type == kUpdReplaced && unit == camera) {
    // A notice without a replacement keeps the present camera, and the device is made anew either
    // way.
    if (auto* replacement = static_cast<frObject*>(data)) camera = replacement;
    CreateDevice();
    return;
  }
  if (type == frUpdDirtyChanged && unit == camera) {
    auRnView* view = GetView();
    INT32 size[2] = {0, 0}, shown[4] = {0, 0, 0, 0};
    if (view) view->ViewOps()->GetViewSize(view, size);
    if (device) device->Ops()->GetDeviceBounds(device, shown);
    // The device is created for a fixed size, so it is kept only if its bounds still match the
    // view. A device of 640 by 480 just takes new settings while the view keeps that size; a view
    // grown to 800 by 600 needs a new device.
    if (device && shown[2] - shown[0] == size[0] && shown[3] - shown[1] == size[1]) {
      TakeCameraSettings();
    } else {
      RecreateDevice();
      // The failed window is already waiting for its close message, so there is nothing to
      // refresh.
      if (!device) return;
    }
    Refresh();
    return;
  }
  // Lights and submaps can change the look of other objects, so no single rectangle would cover
  // their effect.
  if (unit && (unit == camera || IsUnitOf(unit, "auLight") || IsUnitOf(unit, "auSubMap") ||
               (unit == model && (type == kUpdSelected || type == kUpdDeselected)))) {
    Invalidate(kWholeView);
    return;
  }
  if (!unit || unit == model || !auGeometry::IsGeometry(unit)) return;
  INT32 r[4];
  switch (type) {
    case frUpdDirtyChanged:
      // The geometry is flagged even when the unit covers no part of the screen, so its new
      // placement is not lost.
      if (Geometry* g = static_cast<auGeometry*>(unit)->GetMdGeom()) g->geomFlags |= mdGEOM_RELMAT_CHANGED;
      if (UnitScreenRect(unit, r)) Invalidate(r);
      return;
    case 1:
    case frUpdChanged:
    case frUpdAttached:
    case kUpdCameraView:
    case 26:
    case 27:
      if (UnitScreenRect(unit, r)) {
        WidenSmallRect(r);
        Invalidate(r);
      }
      return;
    default:
      return;
  }
}

void RenderView::FollowParent(const frRect& d) {
  frWindow::FollowParent(d);
  frLink* parent = Parent();
  auRnView* view = GetView();
  // Only a docked panel drives the view size; under another parent the camera keeps its own.
  if (!view || !parent || !parent->IsKindOf(kTagFdok)) return;
  const frRect local = static_cast<frView*>(parent)->GetLocalRect();
  // Taken after the base class has followed the parent, as width and height rather than as
  // corners.
  const INT32 size[2] = {local.right - local.left, local.bottom - local.top};
  view->ViewOps()->SetSize(view, size);
}

// ViewPane: the view commands, orientation keys, hit test, drag and drop of
// geometry, context menus, saving the picture or the model and the movie
// behind the view (see the header).
#include "revuriz/model/ViewPane.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "builder/DxfWriter.h"
#include "builder/ImageTranslator.h"
#include "builder/LwoTranslator.h"
#include "builder/ModelExporter.h"
#include "builder/blGeometry.h"
#include "builder/blObject.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/PtrList.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spStdFile.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/render/rnPort.h"
#include "core/render/rnRender.h"
#include "core/scene/geometry/Geometry.h"
#include "frame/DigiModel.h"
#include "frame/auActBox.h"
#include "frame/auClassOps.h"
#include "frame/auGroup.h"
#include "frame/auLink.h"
#include "frame/auModel.h"
#include "frame/auMorph.h"
#include "frame/auParticle.h"
#include "frame/auPoly.h"
#include "frame/auPolyBase.h"
#include "frame/auProxy.h"
#include "frame/auRnView.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"
#include "framework/frApp.h"
#include "framework/frController.h"
#include "framework/frMenuItem.h"
#include "framework/frToolButton.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/MovieTexture.h"

namespace {

// The builder's DXF writer and LightWave translator.
ModelExporter* BuilderModelExporter(spInstance* host, CHAR kind) {
  // Only 'L' selects the LightWave translator; every other kind falls through to the DXF writer.
  // SaveByExtension passes 'L' or 'D'.
  return kind == 'L' ? CreateLwoTranslator(host) : CreateDxfWriter(host);
}

// The factory SaveByExtension asks for a model exporter. SetModelExporterFactory puts the
// builder's own factory here when it is given null, so the pointer always names one.
ModelExporterFactory g_modelExporters = BuilderModelExporter;

// HitTest's probes, in order: the point, then its neighbours.
constexpr INT32 kHitOffsets[9][2] = {{0, 0},   {-1, 0}, {1, 0},  {0, -1}, {0, 1},
                                     {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

// The ghost's box before it takes a dragged geometry's bounds.
constexpr fxCubeBounds kGhostBox = {-72, -72, -72, 72, 72, 72};

constexpr INT32 kCursorNoDrop = 5;
constexpr INT32 kCursorCopy = 6;
constexpr INT32 kMsgFaceFront = 13;
constexpr INT32 kUpdAttached = 11;
constexpr INT32 kUpdDetaching = 12;
constexpr INT32 kUpdTime = 8;
constexpr INT32 kUpdModelChanged = 4;

// The extensions the picture exporter writes. ".psd" and ".tif" have no
// writer: they are refused with a message rather than written as another
// format or failing unseen.
constexpr const CHAR* kPictureExtensions[] = {".bmp", ".pic", ".pct", ".pict", ".tga", ".jpg", ".jpeg"};
constexpr const CHAR* kRefusedPictureExtensions[] = {".psd", ".tif"};

// The Save Picture dialog's types.
constexpr UINT32 TypeCode(const CHAR (&t)[5]) {
  // The first character lands in the lowest byte: ".ras" (2E 72 61 73) becomes 0x7361722E. The
  // step through UINT8 keeps a character above 0x7F from spreading its sign into the higher bytes.
  // The array reference takes exactly four characters and their terminator.
  return static_cast<UINT32>(static_cast<UINT8>(t[0])) | static_cast<UINT32>(static_cast<UINT8>(t[1])) << 8 |
         static_cast<UINT32>(static_cast<UINT8>(t[2])) << 16 |
         static_cast<UINT32>(static_cast<UINT8>(t[3])) << 24;
}
constexpr UINT32 kSaveTypes[] = {TypeCode(".ras"), TypeCode(".dxf"), TypeCode(".lwo")};

// K_MODIFIER is masked out of the test, so a modifiers word that shares nothing but that bit with
// the asked one does not count as held.
BOOL Held(UINT32 modifiers, UINT32 bit) { return (modifiers & bit & ~K_MODIFIER) != 0; }

// Scales the three axis rows only. The translation in row 3 keeps its value, so a placement grows
// or shrinks about its own origin.
void ScaleRows(fxMat4& m, REAL by) {
  for (INT32 r = 0; r < 3; ++r)
    for (INT32 c = 0; c < 3; ++c) m.Row(r)[c] *= by;
}

// The first whole-object entry of the selection whose object is a
// geometry unit, or null.
auGeometry* FirstWholeGeometry(frSelect* select) {
  // The walk starts at the entry after the list's head, so the head itself is never tested; a null
  // list gives null.
  for (frSelect* s = select ? select->Next() : nullptr; s; s = s->Next())
    if (s->entry.kind == kPartObject && auGeometry::IsGeometry(s->entry.object))
      return static_cast<auGeometry*>(s->entry.object.get());
  return nullptr;
}

// A unit without an engine object has nothing that could be hidden and counts as visible.
BOOL IsVisibleUnit(auGeometry* unit) {
  Object* o = unit->GetMdObj();
  return !o || o->IsVisible();
}

// A dragged item the pane places as a proxy: a project geometry item, or a
// top-level geometry unit of the model, with an engine geometry. Answers
// the unit that stands for it (for a project item, its unit with its chunk
// loaded: the caller unloads it again).
auGeometry* PlaceableUnit(frObject* item, auModel* model, BOOL* loaded) {
  *loaded = FALSE;
  // The loaded flag and the answer go together: it is TRUE only when a project item's unit is
  // returned. Each null answer leaves it FALSE, so a caller that gets null has nothing to unload.
  if (!item || !model) return nullptr;
  if (item->IsAFast(blGeometryClass())) {
    auto* blItem = static_cast<blObject*>(item);
    auObject* unit = blItem->BlOps()->LoadAuObject(blItem);
    if (!unit) return nullptr;
    *loaded = TRUE;
    if (auGeometry::IsGeometry(unit) && static_cast<auGeometry*>(unit)->GetMdGeom())
      return static_cast<auGeometry*>(unit);
    // The chunk was loaded just to look at it. As its unit cannot be placed, it is unloaded here,
    // because the caller does so only when loaded is TRUE.
    blItem->BlOps()->UnloadChunk(blItem);
    *loaded = FALSE;
    return nullptr;
  }
  if (!auGeometry::IsGeometry(item)) return nullptr;
  auto* unit = static_cast<auGeometry*>(item);
  // Only a unit directly under the model qualifies; one nested deeper, in a group for instance,
  // gives null.
  return unit->Ops()->GetUpObj(unit) == model && unit->GetMdGeom() ? unit : nullptr;
}

// The event's value is the low word of a pointer to the drag list. Only the first item is looked
// at, however many are dragged; a missing or empty list gives null.
frObject* FirstDragged(frEvent* event) {
  auto* list = FromLowWord<PtrList>(event->value);
  PtrListNode* first = list ? list->head.get() : nullptr;
  return first ? static_cast<frObject*>(first->item.get()) : nullptr;
}

// The menu rows whose checks depend on the camera's orientation.
struct OrientationRow {
  UINT32 command;
  INT32 orientation;  // checked while the camera has it
  // The number OrientationMatrix takes, which is also what the orientation keys use. The two
  // columns belong together: kCmdFront turns the camera by matrix 4 and is checked at oriBack,
  // kCmdBack uses matrix 1 and oriFront. Changing one without the other would put the check on the
  // wrong row.
  INT32 keyOrientation;
};
constexpr OrientationRow kOrientationRows[] = {
    {kCmdPlan, oriPlan, 0},   {kCmdFront, oriBack, 4}, {kCmdBack, oriFront, 1},
    {kCmdRight, oriRight, 2}, {kCmdLeft, oriLeft, 3},
};

}  // namespace

// Answers the factory that was in force, so that a caller can put it back afterwards. Null
// restores the builder's own.
ModelExporterFactory SetModelExporterFactory(ModelExporterFactory factory) {
  const ModelExporterFactory previous = g_modelExporters;
  g_modelExporters = factory ? factory : BuilderModelExporter;
  return previous;
}

// Number 1, like any number without a case, gives the identity. The translation stays zero in all
// of them; SetOrientation fills in the camera's position.
fxMat4 ViewPane::OrientationMatrix(INT32 n) {
  fxMat4 m = fxIdentityMat4;
  switch (n) {
    case 0:
      fxMat4RotateX(m, 90.0f);
      break;
    case 2:
      fxMat4RotateY(m, 90.0f);
      break;
    case 3:
      fxMat4RotateY(m, -90.0f);
      break;
    case 4:
      fxMat4RotateY(m, 180.0f);
      break;
    default:
      break;
  }
  return m;
}

ViewPane::ViewPane(frWindow* parent, const frRect& bounds, frObject* cameraUnit, INT32 style)
    : RenderView(parent, bounds, cameraUnit, style) {
  key = LowWord(cameraUnit);
  BuilderApp* app = BuilderApp::Current();
  if (app) {
    app->AddCommandListener(this);
    // The first pane to be built becomes the active one, and later panes leave it in place.
    // SendEvent answers only for the active pane.
    if (!app->activeRenderPane) app->activeRenderPane = this;
  }
  if (GetView()) camera->Ops()->SendUpdate(camera, kUpdAttached, 0);
  auModel* model = GetModel();
  if (!model) return;
  // The ghost is made once and then kept off the model: it is built under the model, sized, and
  // detached again, after which HandleDrag hangs it in and DetachGhost takes it out. Without a
  // model, or when no unit can be made, there is no ghost and dragging goes on without one.
  auObject* box = auClassOps::NewUnit(static_cast<auClass*>(auActBoxClass()), model, nullptr, nullptr);
  if (!box) return;
  dragGhost = static_cast<auActBox*>(box);
  dragGhost->BoxOps()->SetBounds(dragGhost, &kGhostBox);
  // The notice goes out while the box still hangs under the model; only then is it unbound and
  // detached.
  dragGhost->Ops()->SendUpdate(dragGhost, kUpdDetaching, 0);
  dragGhost->Ops()->Unbind(dragGhost);
  dragGhost->Ops()->Detach(dragGhost, nullptr);
}

ViewPane::~ViewPane() {
  BuilderApp* app = BuilderApp::Current();
  if (app) {
    app->RemoveCommandListener(this);
    if (app->activeRenderPane == this) app->activeRenderPane = nullptr;
    app->ForgetToolTarget(this);
  }
  // The current tool takes this pane as its target while it handles the
  // pane's events: a pane that goes leaves the tool without a target. The
  // tool is found through the framework's application, which stands until
  // the frame window's contents go with it (the tool's button among them,
  // which would reach its target as it goes).
  frApp* frame = frApp::Current();
  frEventNode* tool = frame ? frame->GetToolController(kTagRenderPane) : nullptr;
  // When no controller is found under the pane's tag, the current button is asked for its own,
  // provided it really is a tool button, as the cast needs.
  if (!tool && frame && frame->currentToolButton && frame->currentToolButton->IsKindOf(kTagTool))
    tool = static_cast<frToolButton*>(frame->currentToolButton)->GetController();
  if (tool && tool->IsKindOf(kTagFcon)) {
    auto* controller = static_cast<frController*>(tool);
    // A tool that is aimed at another pane keeps its target.
    if (controller->GetTarget() == this) controller->SetTarget(nullptr);
  }
  // The ghost has to be off the model before it is disposed of, or the model would keep a child
  // that is gone. DetachGhost does nothing when it is not attached.
  if (dragGhost) {
    DetachGhost();
    dragGhost->Ops()->HDispose(dragGhost);
    dragGhost = nullptr;
  }
  if (movie) {
    // The device gives up the picture before the pane releases it, so it is not left pointing at a
    // released port.
    if (device) device->Ops()->SetBackImage(device, nullptr);
    movie->vtbl->Release(movie);
    movie = nullptr;
  }
}

UINT32 ViewPane::GetTag() { return kTagRenderPane; }

BOOL ViewPane::IsKindOf(UINT32 t) { return t == kTagRenderPane || RenderView::IsKindOf(t); }

// Only the active pane handles an event that comes this way; the others answer 0, meaning not
// handled.
INT32 ViewPane::SendEvent(frEvent* event) {
  BuilderApp* app = BuilderApp::Current();
  return app && app->activeRenderPane == this ? HandleEvent(event) : 0;
}

// --- Hit test and drop placement

frObject* ViewPane::HitTest(INT32 x, INT32 y) const {
  auModel* model = GetModel();
  if (!device || !model) return nullptr;
  // Nine probes let the user hit thin lines and single points that are one pixel off. A test at
  // (100, 50) reads (100, 50), then (99, 50), (101, 50), (100, 49) and so on to the diagonals. Id
  // 0 means nothing was drawn there. The first other id ends the search, so the exact point wins
  // over its neighbours.
  for (const auto& d : kHitOffsets) {
    const INT32 point[2] = {x + d[0], y + d[1]};
    if (const INT16 id = device->Ops()->GetObjectInfo(device, point))
      return model->ModelOps()->GeomFromID(model, id);
  }
  return nullptr;
}

// The placement for something dropped at content point x, y: it faces as the camera does, without
// the camera's scale, and lies in the plane through the camera's origin. Without a view or a
// device it is the identity.
fxMat4 ViewPane::DropMatrix(INT32 x, INT32 y) const {
  auRnView* view = GetView();
  fxMat4 m = fxIdentityMat4;
  if (!view || !device) return m;
  fxMat4 world;
  view->GeoOps()->GetWorldMatrix(view, &world);
  for (INT32 r = 0; r < 3; ++r) {
    const REAL length = fxVect3Magnitude(world.Row(r));
    // An axis of zero length stays zero instead of being divided by its length.
    for (INT32 c = 0; c < 3; ++c) m.Row(r)[c] = length != 0.0f ? world.Row(r)[c] / length : 0.0f;
  }
  REAL centre[2] = {0, 0};
  device->Ops()->GetViewOffset(device, centre);
  // Pixels count downwards and the camera's y axis upwards, hence the swapped terms for y. With
  // the centre at (160, 120), the point (200, 100) gives (40, 20, 0). The offset goes through the
  // camera's matrix with its scale still in it, so at scale 2 it lies 80 and 40 units from the
  // camera's origin.
  const fxVect3 offset = {static_cast<REAL>(x) - centre[0], centre[1] - static_cast<REAL>(y), 0.0f};
  fxVect3Transform(world, offset, m.Row(3));
  return m;
}

// --- Orientation and placement

void ViewPane::SetMatrix(const fxMat4& m) {
  auRnView* view = GetView();
  // A locked view is not moved, and nothing is recorded for it.
  if (!view || view->GetEditLevel() == geoLocked) return;
  const BOOL isCamera = IsUnitOf(view, "dgRnCamera");
  UndoHistory* history = isCamera ? frObject::EditHistoryOf(view) : nullptr;
  // For a camera the move is bracketed twice, by an undo group and inside it by the begin and end
  // messages. The matrix has to be set between them, and every begin needs its end, so no return
  // may be added in between. Other views are moved without undo.
  if (isCamera) {
    FrameEditRecorder().BeginGroup(history);
    view->Ops()->HandleMessage(view, auMsgTransformBegin, kPartObject, kPartWhole, nullptr);
  }
  view->GeoOps()->SetWorldMatrix(view, &m);
  Refresh();
  // Notify answers a notice of this type from the pane's own camera by taking over the camera's
  // settings again.
  view->Ops()->SendUpdate(view, frUpdDirtyChanged, 0);
  if (isCamera) {
    view->Ops()->HandleMessage(view, auMsgTransformEnd, kPartObject, kPartWhole, nullptr);
    FrameEditRecorder().EndGroup(history);
  }
}

// Takes only the axes from m and keeps the camera where it stands. The axes carry the scale too,
// so with a matrix from OrientationMatrix the camera returns to scale 1.
void ViewPane::SetOrientation(const fxMat4& m) {
  auRnView* view = GetView();
  if (!view) return;
  fxMat4 placed = m;
  fxMat4 world;
  view->GeoOps()->GetWorldMatrix(view, &world);
  placed.mX = world.mX;
  placed.mY = world.mY;
  placed.mZ = world.mZ;
  SetMatrix(placed);
}

// Looks from the first selected geometry: the camera takes over the unit's world placement, turned
// by angle degrees about y. Without a selected whole geometry the camera stays as it is.
void ViewPane::ObjectView(REAL angle) {
  auModel* model = GetModel();
  auGeometry* unit = model ? FirstWholeGeometry(model->ModelOps()->GetSelectList(model)) : nullptr;
  if (!unit) return;
  fxMat4 m;
  unit->GeoOps()->GetWorldMatrix(unit, &m);
  fxMat4RotateY(m, angle);
  SetMatrix(m);
}

// Centres the view on the selection, or on the whole model when nothing selected can be measured,
// and scales it so that the box fits. The view is moved temporarily to take measurements and put
// back through savedRel, so that the final step is the single change the undo recorder sees.
// Notify also calls this for a view that is not a camera.
void ViewPane::FitToWindow() {
  auModel* model = GetModel();
  auRnView* view = GetView();
  if (!model || !view) return;
  fxMat4 savedRel, w;
  view->GeoOps()->GetRelMatrix(view, &savedRel);
  view->GeoOps()->GetWorldMatrix(view, &w);
  INT32 size[2] = {0, 0};
  view->ViewOps()->GetViewSize(view, size);
  const REAL length = fxVect3Magnitude(w.Row(0));
  // A camera without scale, or a view without size, has no fit: nothing
  // changes rather than the camera taking infinite values.
  if (length == 0.0f || size[0] <= 0 || size[1] <= 0) return;
  // Dividing by the length of the x axis gives that axis unit length. The final scale can then be
  // set from the measured box alone, whatever zoom the camera had before.
  ScaleRows(w, 1.0f / length);
  w.mX = w.mY = w.mZ = 0;

  // An inside-out box stands for an empty one: any bounds added to it replace the extremes, and
  // minx > maxx afterwards means that nothing was added.
  fxCubeBounds b = {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
  frSelect* select = model->ModelOps()->GetSelectList(model);
  for (frSelect* s = select ? select->Next() : nullptr; s; s = s->Next()) {
    if (s->entry.kind != kPartObject || !auGeometry::IsGeometry(s->entry.object)) continue;
    auto* unit = static_cast<auGeometry*>(s->entry.object.get());
    // Hidden units and views are left out, so a selected camera does not pull the fit towards
    // itself.
    if (!IsVisibleUnit(unit) || IsUnitOf(unit, "auRnView")) continue;
    if (IsUnitOf(unit, "auGroup"))
      unit->GeoOps()->HAccumulateWorldBounds(unit, &b);
    else
      unit->GeoOps()->AccumulateWorldBounds(unit, &b);
  }
  // No selected unit had bounds, so the whole model is measured, starting again from an empty box.
  if (b.minx > b.maxx) {
    b = {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    model->GeoOps()->HAccumulateWorldBounds(model, &b);
  }
  // The model has no bounds either. The view has not been touched up to here, so nothing has to be
  // restored.
  if (b.minx > b.maxx) return;

  w.mX = 0.5f * (b.minx + b.maxx);
  w.mY = 0.5f * (b.miny + b.maxy);
  w.mZ = 0.5f * (b.minz + b.maxz);
  // The view is put at the middle of the box for the moment, unscaled, so that its inverse takes
  // the corners into view space and their spread can be read in x and y.
  view->GeoOps()->SetWorldMatrix(view, &w);
  fxMat4 inverse;
  view->GeoOps()->GetInvWorldMatrix(view, &inverse);
  REAL lo[2] = {FLT_MAX, FLT_MAX}, hi[2] = {-FLT_MAX, -FLT_MAX};
  for (INT32 i = 0; i < 8; ++i) {
    // The three low bits of i choose the side on each axis, which visits all eight corners: i = 5
    // is maxx, miny, maxz. All are needed, because under a turned camera any of them can be the
    // outermost.
    const fxVect3 corner = {(i & 1) ? b.maxx : b.minx, (i & 2) ? b.maxy : b.miny, (i & 4) ? b.maxz : b.minz};
    fxVect3 p;
    fxVect3Transform(inverse, corner, p);
    for (INT32 k = 0; k < 2; ++k) {
      lo[k] = std::fmin(lo[k], p[k]);
      hi[k] = std::fmax(hi[k], p[k]);
    }
  }
  // World units per pixel, with a margin of 30 percent. The larger ratio decides, so that both
  // directions fit: a box 200 by 100 in a view of 400 by 100 gives 0.5 and 1.0, hence a scale of
  // 1.3, and the box takes about 77 of the 100 pixels in height.
  const REAL scale = 1.3f * std::fmax((hi[0] - lo[0]) / static_cast<REAL>(size[0]),
                                      (hi[1] - lo[1]) / static_cast<REAL>(size[1]));
  ScaleRows(w, scale);
  view->GeoOps()->SetRelMatrix(view, &savedRel);

  const BOOL isCamera = IsUnitOf(view, "dgRnCamera");
  // A camera does not stand at the centre of the box but its eye distance away from it. The shift
  // is made on the inverse, in the camera's own scaled space, and inverted back: an eye distance
  // of 500 at scale 2 is 1000 units in the world.
  if (isCamera) {
    BOOL orthographic = FALSE;
    REAL eye = 0;
    view->ViewOps()->GetProjection(view, &orthographic, &eye);
    fxMat4 v, back;
    fxMat4Invert(w, v);
    const fxVect3 t = {0, 0, eye};
    fxMat4PostTranslate(v, t);
    fxMat4Invert(v, back);
    w = back;
  }
  // The placement as a relative matrix, for the transform command.
  fxMat4 rel;
  view->GeoOps()->SetWorldMatrix(view, &w);
  view->GeoOps()->GetRelMatrix(view, &rel);
  // The old placement has to be back before the recorder is called, because the recorder makes the
  // change itself and would otherwise start from the new placement.
  view->GeoOps()->SetRelMatrix(view, &savedRel);
  const frEditRecorder& recorder = FrameEditRecorder();
  if (isCamera && recorder.RelMatrix) {
    frEditGroup group(frObject::EditHistoryOf(view));
    recorder.RelMatrix(view, &rel, nullptr, FALSE);
  } else if (!isCamera && recorder.RelMatrixOnce) {
    recorder.RelMatrixOnce(view, &rel);
  } else {
    // Without a matching recorder function the placement is set directly and cannot be undone.
    view->GeoOps()->SetRelMatrix(view, &rel);
  }
  Refresh();
}

void ViewPane::FaceFront() {
  auModel* model = GetModel();
  auRnView* view = GetView();
  if (!model || !view) return;
  fxMat4 world;
  view->GeoOps()->GetWorldMatrix(view, &world);
  frSelect* select = model->ModelOps()->GetSelectList(model);
  if (!select) return;
  frEditGroup group(frObject::EditHistoryOf(model));
  // The selection gets the address of a local matrix, which is valid only during the call. The
  // group opened before it makes the turns of all selected units one undo step.
  select->SendMessage(kMsgFaceFront, &world);
}

void ViewPane::Rotate90(INT32 axis) {
  auModel* model = GetModel();
  auRnView* view = GetView();
  frSelect* select = model ? model->ModelOps()->GetSelectList(model) : nullptr;
  if (!select || !view) return;
  fxMat4 c, inverse;
  view->GeoOps()->GetWorldMatrix(view, &c);
  // A camera matrix that cannot be inverted gives no way into the camera's space, so nothing is
  // turned.
  if (!auInvertPlacement(c, &inverse)) return;
  // An axis other than 0, 1 or 2 leaves the identity, which turns nothing.
  fxMat4 r = fxIdentityMat4;
  if (axis == 0) fxMat4RotateX(r, 90.0f);
  if (axis == 1) fxMat4RotateY(r, 90.0f);
  if (axis == 2) fxMat4RotateZ(r, 90.0f);
  // Into the camera's space, turned there, and back: the turn is about the
  // view's axis.
  fxMat4 turned, t;
  fxMat4Mul(inverse, r, turned);
  fxMat4Mul(turned, c, t);
  XformRec xform{};
  xform.xformHow = howXForm_Orient_Matrix4;
  xform.xformWhere = &t;
  frEditGroup group(frObject::EditHistoryOf(model));
  // The selection expects the transform between its begin and end messages, all in one undo group.
  // xform points to the local t, so it must not be kept after the call.
  select->SendMessage(auMsgTransformBegin, nullptr);
  select->SendMessage(auMsgTransform, &xform);
  select->SendMessage(auMsgTransformEnd, nullptr);
}

// --- Saving

void ViewPane::SavePicture() {
  if (!camera || !device) return;
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  spStdFile* files = host ? host->GetStdFile() : nullptr;
  if (!files) return;
  spStdFileResult chosen{};
  // The 3 is the number of entries in kSaveTypes and has to change with them. The type picked in
  // the dialog is not read back: the extension of the chosen path alone decides the format.
  if (!files->Ops()->SaveFile(files, 3, kSaveTypes, "Save Image As", "", "ras", &chosen, nullptr)) return;
  if (chosen.path[0]) SaveByExtension(chosen.path);
}

void ViewPane::SaveByExtension(const CHAR* path) {
  // The last dot counts, so "a.b.TGA" is a .tga file. A path without a dot, or a null one, writes
  // nothing.
  const CHAR* dot = path ? std::strrchr(path, '.') : nullptr;
  if (!dot) return;
  CHAR ext[16] = {};
  const size_t n = std::strlen(dot);
  // An extension that would fill the buffer matches none of the known ones. Refusing it also keeps
  // the last byte zero, so ext stays terminated.
  if (n >= sizeof ext) return;
  // Lower case makes the comparisons below ignore case. The step through unsigned char is needed
  // because tolower is not defined for negative values other than EOF.
  for (size_t i = 0; i < n; ++i) ext[i] = static_cast<CHAR>(std::tolower(static_cast<unsigned char>(dot[i])));
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;

  if (!std::strcmp(ext, ".lwo") || !std::strcmp(ext, ".dxf")) {
    auModel* model = GetModel();
    ModelExporter* exporter =
        model && host && g_modelExporters ? g_modelExporters(host, ext[1] == 'l' ? 'L' : 'D') : nullptr;
    if (!exporter) return;
    BOOL failed = FALSE;
    exTRY {
      const ModelExporterMethods* ops = exporter->Ops();
      ops->SetFileName(exporter, path);
      ops->SetObjects(exporter, model, 5, auPolyClass());
      ops->SetCoordinateFlag(exporter, 1);
      ops->Write(exporter);
      exPopTry(FALSE);
    }
    exCATCH {
      failed = TRUE;
      CaptureLastError();
      exPopTry(FALSE);
    }
    exEND
    exporter->Ops()->Release(exporter);
    // The error is reported after the exporter has been released, which happens whether or not the
    // writing failed.
    if (failed && app) app->ReportError();
    return;
  }
  for (const CHAR* refused : kRefusedPictureExtensions)
    if (!std::strcmp(ext, refused)) {
      ShowMessageF("Pictures cannot be saved as %s files.", refused);
      return;
    }
  // From here on the picture formats. An extension that is in neither list ends without a message.
  BOOL picture = FALSE;
  for (const CHAR* known : kPictureExtensions) picture = picture || !std::strcmp(ext, known);
  if (!picture || !device || !host) return;

  // Null until the translator has been made, because making it is inside the guarded block and can
  // fail; the release afterwards tests for that.
  BitmapExporter* exporter = nullptr;
  BOOL failed = FALSE;
  exTRY {
    exporter = CreateImageTranslator(host);
    // JPEG always, and BMP while the tool keeps no alpha channel, are
    // written with 24 bits.
    if (ext[1] == 'j' || ext[1] == 'b') exporter->Ops()->SetDepth(exporter, 24);
    exporter->Ops()->SetFileName(exporter, path);
    device->Ops()->SaveBackPort(device, exporter);
    exPopTry(FALSE);
  }
  exCATCH {
    failed = TRUE;
    CaptureLastError();
    exPopTry(FALSE);
  }
  exEND
  if (exporter) exporter->Ops()->Release(exporter);
  if (failed && app) app->ReportError();
}

void ViewPane::ViewMovie() {
  auRnView* view = GetView();
  if (!view || !device) return;
  INT32 size[2] = {0, 0};
  view->ViewOps()->GetViewSize(view, size);
  const INT32 rect[4] = {0, 0, size[0], size[1]};
  // Null here means that there is no texture to show, and the view stays as it is. Otherwise the
  // pane owns the port and has to release it on each way out.
  rnPort* port = ChooseMovieTexture(PoolOf(view), rect, 32);
  if (!port) return;
  // A file the video service cannot open as a movie leaves the view as it
  // was.
  if (!port->movie) {
    port->vtbl->Release(port);
    return;
  }
  // The device takes the new picture before the old movie is released, so it never shows a
  // released one. The pane then keeps the new port until the next movie or its own end.
  device->Ops()->SetBackImage(device, port);
  if (movie) movie->vtbl->Release(movie);
  movie = port;
  Refresh();
}

// --- Events

INT32 ViewPane::HandleCommand(UINT32 id, UINT32 modifiers) {
  auRnView* view = GetView();
  auModel* model = GetModel();
  // A command of the pane answers 1 even when there was no view or device to work on, so
  // HandleEvent does not hand it on to RenderView. Only an unknown id answers 0.
  switch (id) {
    case kCmdFitToWindow:
      FitToWindow();
      return 1;
    case kCmdFaceFront:
      FaceFront();
      return 1;
    case kCmdHome:
      SetMatrix(fxIdentityMat4);
      return 1;
    case kCmdObjectFront:
      ObjectView(180.0f);
      return 1;
    case kCmdObjectLeft:
      ObjectView(90.0f);
      return 1;
    case kCmdObjectRight:
      ObjectView(-90.0f);
      return 1;
    case kCmdObjectBack:
      ObjectView(0.0f);
      return 1;
    case kCmdSetting1:
    case kCmdSetting1 + 1:
    case kCmdSetting1 + 2: {
      if (!view) return 1;
      // The ids of the three settings are consecutive, so the difference is the preset number, 0
      // to 2.
      const INT32 n = static_cast<INT32>(id - kCmdSetting1);
      if (Held(modifiers, M_SHIFT)) {
        view->GeoOps()->HGetGeomPreset(view, n);
      } else {
        frEditGroup group(frObject::EditHistoryOf(view));
        view->GeoOps()->UIHSetGeomPreset(view, n);
      }
      Refresh();
      return 1;
    }
    case kCmdShowBones:
    case kCmdShowAxis:
    case kCmdShowVerts: {
      if (!device) return 1;
      // One bit for each overlay. HandleMenuInit has the same mapping, and both must agree or the
      // check marks show the wrong switch.
      const INT32 flag = id == kCmdShowBones ? 1 : id == kCmdShowAxis ? 2 : 4;
      device->Ops()->SetRenderFlag(device, flag, !device->Ops()->GetRenderFlag(device, flag));
      Refresh();
      return 1;
    }
    case kCmdSelectBounds:
      if (model) model->SetRenderSelected(!model->GetRenderSelected());
      Refresh();
      return 1;
    case kCmdRotateX:
    case kCmdRotateX + 1:
    case kCmdRotateX + 2:
      Rotate90(static_cast<INT32>(id - kCmdRotateX));
      return 1;
    case kCmdMakeInterestCube:
      if (IsUnitOf(view, "dgRnCamera")) {
        auto* cam = static_cast<dgRnCamera*>(view);
        frEditGroup group(frObject::EditHistoryOf(cam));
        cam->CameraOps()->UIMakeViewCube(cam);
      }
      return 1;
    case kCmdNewSprite:
      if (view) view->ViewOps()->UINewSprite(view);
      return 1;
    case kCmdSavePicture:
      SavePicture();
      return 1;
    case kCmdViewMovie:
      ViewMovie();
      return 1;
    default:
      break;
  }
  // The orientation commands come from the same table HandleMenuInit reads, so a new row there
  // brings both the command and its check.
  for (const OrientationRow& row : kOrientationRows)
    if (row.command == id) {
      SetOrientation(OrientationMatrix(row.keyOrientation));
      return 1;
    }
  return 0;
}

INT32 ViewPane::HandleMenuInit(frEvent* event) {
  auto* item = FromLowWord<frMenuItem>(event->value);
  if (!item) return 0;
  const UINT32 id = static_cast<UINT32>(item->id);
  auRnView* view = GetView();
  auModel* model = GetModel();
  // Without a view the orientation is oriNone.
  const INT32 orientation = view ? view->ViewOps()->GetViewOrientation(view) : oriNone;
  for (const OrientationRow& row : kOrientationRows)
    if (row.command == id) {
      item->Enable(TRUE);
      item->Check(orientation == row.orientation);
      return 1;
    }
  switch (id) {
    case kCmdFitToWindow:
    case kCmdFaceFront:
    case kCmdHome:
    case kCmdObjectFront:
    case kCmdObjectLeft:
    case kCmdObjectRight:
    case kCmdObjectBack:
    case kCmdNewSprite:
    case kCmdSavePicture:
    case kCmdViewMovie:
      item->Enable(TRUE);
      return 1;
    case kCmdSetting1:
    case kCmdSetting1 + 1:
    case kCmdSetting1 + 2:
      item->Enable(TRUE);
      item->Check(orientation == oriSetting1 + static_cast<INT32>(id - kCmdSetting1));
      return 1;
    case kCmdShowBones:
    case kCmdShowAxis:
    case kCmdShowVerts: {
      const INT32 flag = id == kCmdShowBones ? 1 : id == kCmdShowAxis ? 2 : 4;
      item->Enable(TRUE);
      item->Check(device && device->Ops()->GetRenderFlag(device, flag));
      return 1;
    }
    case kCmdSelectBounds:
      item->Enable(TRUE);
      item->Check(model && model->GetRenderSelected());
      return 1;
    case kCmdRotateX:
    case kCmdRotateX + 1:
    case kCmdRotateX + 2:
      // The three turns are offered only while a whole geometry is selected; selected parts alone
      // do not enable them.
      item->Enable(model && FirstWholeGeometry(model->ModelOps()->GetSelectList(model)) != nullptr);
      return 1;
    case kCmdMakeInterestCube:
      item->Enable(IsUnitOf(view, "dgRnCamera"));
      return 1;
    default:
      return 0;
  }
}

void ViewPane::SetPaneCursor(INT32 kind) {
  if (osSupSvc* sup = InputService()) sup->Ops()->SetCursorShape(sup, kind);
}

void ViewPane::ClearDropTarget() {
  if (!dropTarget) return;
  frObject* target = dropTarget;
  // The field is cleared before the notice goes out: a repaint the notice sets off must not find
  // the old target, or Paint would draw it as selected once more.
  dropTarget = nullptr;
  target->Ops()->SendUpdate(target, frUpdChanged, 0);
}

void ViewPane::DetachGhost() {
  // dragModel marks whether the ghost hangs under a model. It is cleared before the detaching, so
  // a call that comes in meanwhile, as from Paint, returns here.
  if (!dragGhost || !dragModel) return;
  dragModel = nullptr;
  dragGhost->Ops()->Detach(dragGhost, nullptr);
}

INT32 ViewPane::HandleDrag(frEvent* event) {
  // The target is worked out afresh for every move of the pointer, so the last one is dropped
  // first.
  ClearDropTarget();
  auModel* model = GetModel();
  const frPoint p = WindowToContent(frPoint{event->mouseX, event->mouseY});
  BOOL loaded = FALSE;
  frObject* item = FirstDragged(event);
  // Something that can be placed shows the ghost at the pointer; anything else looks for a
  // geometry under the pointer to drop on. The answer is 1 in both cases, and the cursor tells
  // whether a drop would work.
  if (auGeometry* unit = PlaceableUnit(item, model, &loaded)) {
    if (dragGhost) {
      fxCubeBounds box{};
      unit->GeoOps()->GetCubicBounds(unit, &box);
      dragGhost->BoxOps()->SetBounds(dragGhost, &box);
      const fxMat4 at = DropMatrix(p.x, p.y);
      // Attached only if it is not hanging there already. Paint detaches the ghost each time, so
      // the next move usually attaches it again.
      if (!dragModel) {
        attachInfo place{model, nullptr};
        dragGhost->Ops()->Attach(dragGhost, &place);
        dragModel = model;
      }
      dragGhost->GeoOps()->SetWorldMatrix(dragGhost, &at);
      Refresh();
    }
    SetPaneCursor(kCursorCopy);
    // The chunk was needed only for its bounds. The unit belongs to it and must not be used after
    // this.
    if (loaded) static_cast<blObject*>(item)->BlOps()->UnloadChunk(static_cast<blObject*>(item));
    return 1;
  }
  frObject* hit = HitTest(p.x, p.y);
  // A hit implies a model, since HitTest finds nothing without one, so the hit has to be tested
  // first.
  if (hit && DigiModel::Of(model)) {
    dropTarget = hit;
    SetPaneCursor(kCursorCopy);
    Refresh();
    return 1;
  }
  SetPaneCursor(kCursorNoDrop);
  return 1;
}

INT32 ViewPane::HandleDrop(frEvent* event) {
  // The signs of the drag go first, so that neither the ghost nor the marked target remains,
  // whatever becomes of the drop.
  ClearDropTarget();
  DetachGhost();
  auModel* model = GetModel();
  if (!model) return 1;
  const frPoint p = WindowToContent(frPoint{event->mouseX, event->mouseY});
  frObject* item = FirstDragged(event);
  BOOL loaded = FALSE;
  if (auGeometry* unit = PlaceableUnit(item, model, &loaded)) {
    auObject* made = auClassOps::NewUnit(static_cast<auClass*>(auProxyClass()), model, nullptr, nullptr);
    if (made) {
      auto* proxy = static_cast<auProxy*>(made);
      const fxMat4 at = DropMatrix(p.x, p.y);
      proxy->GeoOps()->SetWorldMatrix(proxy, &at);
      // The undo group is opened only once the proxy has accepted its target. A refused one is
      // taken off the model and disposed of, and leaves no undo step behind.
      if (proxy->ProxyOps()->SetTargetRef(proxy, reinterpret_cast<spHandle*>(unit), FALSE)) {
        frEditGroup group(frObject::EditHistoryOf(model));
        const attachInfo place{model, nullptr};
        FrameEditRecorder().Attach(proxy, &place);
        // With Shift the new proxy joins the selection; without it the proxy becomes the whole
        // selection.
        if (!Held(event->modifiers, M_SHIFT)) model->ModelOps()->ClearSelect(model);
        model->ModelOps()->AddSelect(model, proxy, kPartObject, kPartWhole, kSelectAdd);
      } else {
        proxy->Ops()->Unbind(proxy);
        proxy->Ops()->Detach(proxy, nullptr);
        proxy->Ops()->HDispose(proxy);
      }
    }
    if (loaded) static_cast<blObject*>(item)->BlOps()->UnloadChunk(static_cast<blObject*>(item));
    Refresh();
    return 1;
  }
  DigiModel* world = DigiModel::Of(model);
  frObject* target = item && world ? HitTest(p.x, p.y) : nullptr;
  if (target) {
    frEditGroup group(frObject::EditHistoryOf(world));
    // The whole drag list is passed on, not just the first item that was looked at above.
    world->DigiOps()->DropOnGeometry(world, FromLowWord<PtrList>(event->value), target);
  }
  Refresh();
  return 1;
}

INT32 ViewPane::HandleContextMenu(frEvent* event) {
  const frPoint p = WindowToContent(frPoint{event->mouseX, event->mouseY});
  frObject* unit = HitTest(p.x, p.y);
  if (!unit) return RenderView::HandleEvent(event);
  INT32 popup = kPopupGeometry;
  // The first class that matches decides the popup, so a class derived from another in this chain
  // would have to be tested before it. A unit of none of them gets the geometry popup.
  if (unit->IsAFast(auPolyBaseClass()))
    popup = kPopupPoly;
  else if (unit->IsAFast(auParticleClass()))
    popup = kPopupParticle;
  else if (unit->IsAFast(auRnViewClass()))
    popup = kPopupCamera;
  else if (unit->IsAFast(auLinkClass()))
    popup = kPopupLink;
  else if (unit->IsAFast(auMorphClass()))
    popup = kPopupMorph;
  TrackContextMenu(this, p, kMenuViewPanePopups, popup);
  return 1;
}

INT32 ViewPane::HandleEvent(frEvent* event) {
  if (!event) return 0;
  // Two stages: this switch takes what belongs to the pane itself, and what breaks out of it goes
  // to the second one, which offers input to the current tool.
  switch (event->type) {
    case frKEY: {
      const UINT32 k = event->value;
      // Codes from 0x80 up are not characters and may lie outside what tolower accepts; they
      // become 0, which matches no letter. Upper and lower case work alike.
      const INT32 c = k < 0x80 ? std::tolower(static_cast<int>(k)) : 0;
      const INT32 orientation = c == 'b' ? 4 : c == 'f' ? 1 : c == 'l' ? 3 : c == 'p' ? 0 : c == 'r' ? 2 : -1;
      if (orientation >= 0) {
        SetOrientation(OrientationMatrix(orientation));
        return 1;
      }
      if (c == 't') {
        FitToWindow();
        return 1;
      }
      if (k == K_TAB) {
        if (BuilderApp* app = BuilderApp::Current()) app->ToggleTool();
        return 1;
      }
      break;
    }
    case frMENU:
      if (HandleCommand(event->value, event->modifiers)) return 1;
      return RenderView::HandleEvent(event);
    case frMENUINIT:
      if (HandleMenuInit(event)) return 1;
      return RenderView::HandleEvent(event);
    case frDROP_DRAG:
      return HandleDrag(event);
    case frDROP_EXIT:
      ClearDropTarget();
      DetachGhost();
      Refresh();
      return 1;
    case frDROP:
      return HandleDrop(event);
    case frCLICK:
      // A click with Command held opens the context menu and never reaches the tool; other clicks
      // do.
      if (Held(event->modifiers, M_COMMAND)) return HandleContextMenu(event);
      break;
    default:
      break;
  }
  switch (event->type) {
    case frKEY:
    case frCLICK:
    case frUNCLICK:
    case frDRAG:
    case frDOUBLE:
    case frENTER_TOOL:
    case frEXIT_TOOL: {
      // The current tool works on this pane; what it leaves comes back to
      // the pane (through the tool's target) and goes to the render view.
      frApp* app = frApp::Current();
      // inTool is set while the tool works on an event of this pane. When the tool hands the event
      // back to its target, the pane comes through here again, finds no tool and passes the event
      // to RenderView. Without the flag the two would call each other without end.
      frEventNode* tool = app && !inTool ? app->GetToolController(kTagRenderPane) : nullptr;
      if (!tool || !tool->IsKindOf(kTagFcon)) return RenderView::HandleEvent(event);
      auto* controller = static_cast<frController*>(tool);
      controller->SetTarget(this);
      // The destructor clears the flag after the tool has returned, on whichever way the block is
      // left.
      struct InTool {
        BOOL& flag;
        ~InTool() { flag = FALSE; }
      } busy{inTool};
      inTool = TRUE;
      return controller->HandleEvent(event);
    }
    default:
      return RenderView::HandleEvent(event);
  }
}

void ViewPane::Paint() {
  // The ghost was drawn by the views while it hung under the model; this
  // pane paints without it. A drop target draws as if it alone were
  // selected. The target is not told of it here: the windows that hear the
  // notice repaint, and this pane with them, without end.
  DetachGhost();
  auModel* model = GetModel();
  frSelect* select = model ? model->ModelOps()->GetSelectList(model) : nullptr;
  frSelect* saved = nullptr;
  // The real selection is copied, replaced by the drop target for the time of the painting, and
  // put back below. saved is set only in this case, so it also tells that there is something to
  // restore.
  if (dropTarget && select) {
    saved = select->CloneChain();
    select->Clear();
    select->Select(dropTarget, kPartObject, kPartWhole, kSelectAdd);
  }
  RenderView::Paint();
  if (saved) {
    // The drop target has to leave the list before the copy is merged in, or it would stay
    // selected. The copy belongs to this method, which deletes it.
    select->Clear();
    select->MergeFrom(saved);
    delete saved;
  }
}

void ViewPane::Notify(void* source, INT32 type, void* data) {
  dirty = 1;
  auto* unit = static_cast<frObject*>(source);
  if (camera) {
    auRnView* view = GetView();
    switch (type) {
      case 1:
      case frUpdDirtyChanged:
      case kUpdAttached:
      case frUpdPropChanged:
        // Only the pane's own camera matters here. The notice then still goes on to RenderView.
        if (unit == camera) {
          TakeCameraSettings();
          Refresh();
        }
        break;
      case kUpdModelChanged:
        // A view that is not a camera follows the model by fitting itself again; a camera keeps
        // the placement the user gave it. This notice is not passed on to RenderView.
        if (view && !IsUnitOf(view, "dgRnCamera")) FitToWindow();
        return;
      case kUpdTime:
        if (device && auGeometry::IsGeometry(unit)) {
          auto* g = static_cast<auGeometry*>(unit);
          // The picture behind the view follows the time of the geometry that sent the notice,
          // which is how a movie from ViewMovie keeps step with it.
          device->Ops()->SetBackImageTime(device, g->GeoOps()->GetRelTime(g));
          Refresh();
        }
        return;
      default:
        break;
    }
  }
  RenderView::Notify(source, type, data);
}

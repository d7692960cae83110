// The render view: one frame of a world through the render device
// (RenderPump), the routing of input events, the camera's projection, the
// invalidation list, the choice of render component, the command queue and
// the two overlays (performance line and progress bar). The player
// configuration's bodies of the operations that are empty here come later
// (the slots of its table and cvRenderPlayerOps).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/files/Document.h"
#include "core/files/FileTable.h"
#include "core/files/KepFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/osWinSvc.h"
#include "core/kernel/osWindow.h"
#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassIds.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spTime.h"
#include "core/kernel/taskSvc.h"
#include "core/net/ComponentManager.h"
#include "core/net/InetStream.h"
#include "core/objects/uArray.h"
#include "core/physics/mdPhysSvc.h"
#include "core/render/GdiDrawDevice.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/world/Camera.h"
#include "core/scene/world/World.h"
#include "core/sound/wave.h"
#include "platform/LowMemory.h"
#include "view/cvRenderView.h"

namespace {

constexpr UINT32 kRenderArgsTag = FourCC("rarg");
constexpr UINT32 kEventArgsTag = FourCC("earg");
constexpr UINT32 kScreenModeTag = FourCC("rnsm");
constexpr UINT32 kStringTag = FourCC("Str ");

constexpr INT32 kCommandGrowth = 8;             // the command queue grows by 8 string pointers
constexpr INT32 kInvalListGrowth = 10;          // the invalidation list by 10 records
constexpr REAL kCoverInterval = 0.06f;          // the cover world is pumped at most this often (s)
constexpr REAL kAntiAliasDelay = 0.5f;          // still frames are refined this long after an update (s)
constexpr REAL kMouseMoveHold = 0.5f;           // a moving mouse keeps frames changing this long (s)
constexpr REAL kPerfInterval = 2.0f;            // frame statistics at most this often (s)
constexpr UINT32 kRenderPriorityLow = 0x10000;  // the view's update tasks
constexpr UINT32 kRenderPriorityHigh = 0x1FFFF;
constexpr INT32 kCursorArrow = 1;
constexpr UINT32 kUnsetContentVersion = 0x01020304u;
constexpr UINT32 kResizingContentVersion = 223;  // from this version on a camera scales by its own width

// A 32-bit word of a low address, as the event and engine words carry it.
INT32 cvWord(const void* p) { return static_cast<INT32>(reinterpret_cast<uintptr_t>(p)); }

// The host may be null; the callers here test it or pass it to a clock helper that returns 0 for
// null.
spInstance* cvHost(cvRender* self) { return spHandle::GetSpInstance(self); }

REAL cvGameTime(spInstance* host) {
  spTime* t = host ? host->GetSpTime() : nullptr;
  return t ? t->Ops()->GetTime(t) : 0.0f;
}
REAL cvRealTime(spInstance* host) {
  spTime* t = host ? host->GetSpTime() : nullptr;
  return t ? t->Ops()->GetRealTime(t) : 0.0f;
}

// Gives null for a missing model and for one that is not a World, so phases and pre-events are
// simply skipped for those.
World* cvWorld(Geometry* g) { return g && g->IsA(WorldClass()) ? static_cast<World*>(g) : nullptr; }

void cvDoPhase(cvRender* self, INT32 phase) {
  if (World* w = cvWorld(self->hModel)) w->Ops()->DoPhase(w, phase);
}

// A reference held on a geometry while its handler runs: a script may
// remove it meanwhile.
class cvHold {
 public:
  // A null block is allowed and does nothing. The pool is found from the block itself, and copying
  // is deleted because a copy would release the same reference twice.
  explicit cvHold(void* block) : block_(block) {
    if (block_) PoolOf(block_)->vtbl->AddRefBlock(PoolOf(block_), block_);
  }
  ~cvHold() {
    if (block_) PoolOf(block_)->vtbl->ReleaseBlock(PoolOf(block_), block_);
  }
  cvHold(const cvHold&) = delete;
  cvHold& operator=(const cvHold&) = delete;

 private:
  void* block_;
};

BOOL cvGeomEvent(Geometry* g, cvRender* self) {
  if (!g) return FALSE;
  cvHold hold(g);
  // The event is passed as a 32-bit word holding the address of the view's own event record, so
  // handlers see that record and not a copy.
  return g->Ops()->OnEvent(g, cvWord(&self->event), self->eargs);
}

// A copy of a text in its own block of the view's pool, tagged "Str ".
CHAR* cvCopyString(cvRender* self, const CHAR* text) {
  // The text must not be null. The caller owns the block and gives it back with cvFreeBlock; a
  // failed allocation returns null.
  Pool* pool = PoolOf(self);
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<CHAR*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(n), kStringTag));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}
void cvFreeBlock(void* block) {
  if (block) PoolOf(block)->vtbl->ReleaseBlock(PoolOf(block), block);
}

// The window's drawing device, borrowed for the length of the object.
class cvWindowDevice {
 public:
  explicit cvWindowDevice(osWindow* win) : win_(win) {
    // BeginDraw fills saved_, and EndDraw must get the same value back with the device. Without a
    // window neither is called and get() returns null.
    if (win_) device_ = win_->vtbl->BeginDraw(win_, &saved_);
  }
  ~cvWindowDevice() {
    if (win_) win_->vtbl->EndDraw(win_, device_, saved_);
  }
  cvWindowDevice(const cvWindowDevice&) = delete;
  cvWindowDevice& operator=(const cvWindowDevice&) = delete;
  osDevice* get() const { return device_; }

 private:
  osWindow* win_;
  osDevice* device_ = nullptr;
  osDevice* saved_ = nullptr;
};

void cvPaint(osDevice* dev, INT32 l, INT32 t, INT32 r, INT32 b, ctColor color) {
  const INT32 rect[4] = {l, t, r, b};
  dev->vtbl->PaintRect(dev, rect, &color);
}
constexpr ctColor kBlack = {0, 0, 0, 0};
constexpr ctColor kGreen = {0, 255, 0, 0};

// ---- The player operations -------------------------------------------------

BOOL cvDefaultMouseEvent(cvRender* self);
INT32 cvDefaultOnRenderLoad(cvRender*, BOOL, const CHAR*) { return 0; }
void cvDefaultOnAllComponentsLoaded(cvRender*, BOOL) {}
void cvDefaultDrawOverlays(cvRender*, osDevice*) {}
const void* cvDefaultExtraHeader(cvRender*, UINT32* length) {
  if (length) *length = 0;
  return nullptr;
}

const cvRenderPlayerOps kViewDefaultOps = {
    .MouseEvent = cvDefaultMouseEvent,
    .OnRenderLoad = cvDefaultOnRenderLoad,
    .OnAllComponentsLoaded = cvDefaultOnAllComponentsLoaded,
    .DrawOverlays = cvDefaultDrawOverlays,
    .ExtraHeader = cvDefaultExtraHeader,
};
// One table serves the views of the whole process, and MouseEvent, OnRenderLoad,
// OnAllComponentsLoaded, DrawOverlays and cvDependencyText call through it.
const cvRenderPlayerOps* g_playerOps = &kViewDefaultOps;

// The view's default mouse walk: the world's pre-event, the
// capturing object, every geometry of the tree without an object id, then
// the model and the camera; the arrow when no handler set a cursor.
BOOL cvDefaultMouseEvent(cvRender* self) {
  spInstance* host = cvHost(self);
  osSupSvc* sup = host ? host->GetOsSup() : nullptr;
  BOOL r = FALSE;
  if (Geometry* model = self->hModel) {
    cvHold holdModel(model);
    if (World* w = cvWorld(model)) {
      // A world that takes the event ends the walk here, before the cursor step at the bottom.
      if (w->Ops()->OnPreEvent(w, cvWord(&self->event), self->eargs)) return TRUE;
    }
    // The capturing object is offered events first, but not a click, which goes straight to the
    // tree. If it declines, the tree is walked as usual.
    if (self->mouseCapture && self->event.type != frCLICK) {
      if (cvGeomEvent(self->mouseCapture, self)) return TRUE;
    }
    // Tree order below the model; the walk keeps a reference on the object
    // whose handler runs and finds the next object from it afterwards.
    Object* o = model->hChild;
    // Depth counts levels below the model and is kept in step with each move down or up, so the
    // descent stops at kGeometryMaxDepth.
    INT32 depth = 1;
    while (o && !r) {
      cvHold hold(o);
      if (o->IsA(GeometryClass()) && static_cast<Geometry*>(o)->objectId == -1) {
        auto* g = static_cast<Geometry*>(o);
        r = g->Ops()->OnEvent(g, cvWord(&self->event), self->eargs);
      }
      if (r) break;
      if (o->hChild && depth < kGeometryMaxDepth) {
        o = o->hChild;
        ++depth;
        continue;
      }
      // Climbs until an object has a next sibling. With children A and B of the model and A1 under
      // A, the order is A, A1, up to A, then B, then up to the model, which ends the walk. An
      // object removed by its handler climbs to a null parent and ends it too.
      while (o && o != model && !o->hNext) {
        o = o->hParent;
        --depth;
      }
      o = (o && o != model && depth > 0) ? o->hNext.get() : nullptr;
    }
    if (!r) {
      // The model hears the event after the objects below it, and the camera only when the model
      // declines.
      r = cvGeomEvent(self->hModel, self);
      if (!r && self->hCamera) r = cvGeomEvent(self->hCamera, self);
    }
  }
  if (sup && !sup->Ops()->WasCursorSet(sup)) sup->Ops()->SetCursorShape(sup, kCursorArrow);
  return r;
}

// The default offer of an event: the model, then the camera.
void cvDefaultOffer(cvRender* self) {
  if (!self->hModel) return;
  if (!cvGeomEvent(self->hModel, self) && self->hCamera) cvGeomEvent(self->hCamera, self);
}

// The view matrix of a camera (the camera's flags mirror it), with the eye
// and the light map; the winding follows each mirroring flag.
void cvCameraView(cvRender* self, Camera* cam, RenderArgs* args) {
  // The absolute matrix must be brought up to date before it is read. The mirroring below works on
  // the local copy m, so the camera's own matrix is unchanged.
  cam->Ops()->UpdateAbsMat(cam);
  fxMat4 m;
  cam->Ops()->GetAbsMat(cam, &m);
  const UINT32 f = cam->geomFlags;
  if (f & mdGEOM_CAMERA_NEGX) {
    m.mXX = -m.mXX, m.mXY = -m.mXY, m.mXZ = -m.mXZ;
  }
  if (f & mdGEOM_CAMERA_NEGY) {
    m.mYX = -m.mYX, m.mYY = -m.mYY, m.mYZ = -m.mYZ;
  }
  if (f & mdGEOM_CAMERA_NEGZ) {
    // A half turn keeps the handedness and the negated X row reverses it, so this flag also counts
    // as one mirroring for the winding.
    fxMat4RotateY(m, 180.0f);
    m.mXX = -m.mXX, m.mXY = -m.mXY, m.mXZ = -m.mXZ;
  }
  args->eyePt[0] = m.mX;
  args->eyePt[1] = m.mY;
  args->eyePt[2] = m.mZ;
  // The camera's matrix takes camera space to world space, so its inverse is the view matrix. The
  // shift by the view distance has to follow the inversion, and the eye point above is taken
  // without it.
  fxMat4Invert(m, args->viewMat);
  const fxVect3 back = {0.0f, 0.0f, -self->viewDistance};
  fxMat4PostTranslate(args->viewMat, back);
  args->lightMap = cam->Ops()->GetMaterial(cam);
  Camera::UpdateLightMaps(cam, self->render);
  // One flip per set flag: two flags bring the winding back to its start and three leave it
  // reversed. The caller must have set winding to 1 for this frame, as RenderPump does.
  for (UINT32 flag : {mdGEOM_CAMERA_NEGX, mdGEOM_CAMERA_NEGY, mdGEOM_CAMERA_NEGZ})
    if (f & flag) args->winding = -args->winding;
}

// The record of a geometry in the list, or -1.
INT32 cvInvalIndex(uArray* list, Geometry* geom) {
  // A linear search by address alone; whether the address still holds the same object is for
  // cvInvalGone to tell.
  for (INT32 i = 0; i < static_cast<INT32>(list->numElems); ++i) {
    auto* rec = static_cast<cvInvalRec*>(list->Ops()->GetElemPtr(list, i));
    if (rec->hObj.get() == geom) return i;
  }
  return -1;
}

// The geometry's current screen rectangle under the last view matrix.
void cvRenderBounds(cvRender* self, Geometry* geom, INT32* bounds) {
  // The device must be present. The result depends on lastViewMat, which RenderPump replaces after
  // the list has been updated, so bounds taken there are those under the preceding frame's view.
  geom->Ops()->HGetRenderBounds(geom, self->render, &self->lastViewMat, bounds);
}

// A record's object is gone when its word names no live engine block of
// the view's heap, or the block is another object now (name handle
// changed). The freed record itself is never read.
bool cvInvalGone(cvRender* self, const cvInvalRec* rec) {
  Geometry* g = rec->hObj;
  Pool* pool = PoolOf(self);
  mmHeap* heap = pool ? pool->heap.get() : nullptr;
  // The order matters: the address is checked against the heap's segments and then its live blocks
  // before IsA reads the memory. The name comparison at the end catches a new geometry placed at
  // the old address.
  if (!g || !heap || !InHeapSegments(g)) return true;
  mmBlockHeader* h = FindLiveBlock(heap, g);
  if (!h || !static_cast<spHandle*>(g)->IsA(GeometryClass())) return true;
  return g->hName != rec->shObjName;
}

bool cvUpdateMode(cvRender* self) {
  rnRender* r = self->render;
  return r && r->Ops()->GetUpdateMode(r);
}

// The text of the content's 'depd' record, within the record's length.
bool cvDependencyText(cvRender* self, CHAR* out, size_t size) {
  // Cleared first so that an early return leaves an empty text; LoadRenderer ignores the result
  // and relies on this.
  out[0] = 0;
  UINT32 length = 0;
  const void* extra = g_playerOps->ExtraHeader(self, &length);
  KepFile* file = self->openFile;
  spInstance* host = cvHost(self);
  // The table that owns the open file is preferred, with the host's as the fallback.
  FileTable* table = file && file->owner ? file->owner.get() : (host ? host->GetFiletbl() : nullptr);
  if (!extra || !table || length < 8) return false;
  auto* data = static_cast<const UINT8*>(
      table->Ops()->FindTaggedRecord(table, const_cast<void*>(extra), length, kDependencyTag));
  if (!data) return false;
  UINT32 recordLength;
  // The record's length is the 32-bit word just before its data, copied bytewise because it may be
  // unaligned.
  std::memcpy(&recordLength, data - 4, 4);
  size_t n = 0;
  // Stops at the record's end, at a full buffer or at a zero byte, whichever comes first. The test
  // n + 1 < size keeps the last place for the terminator.
  while (n < recordLength && n + 1 < size && data[n]) {
    out[n] = static_cast<CHAR>(data[n]);
    ++n;
  }
  out[n] = 0;
  return n > 0;
}

}  // namespace

const cvRenderPlayerOps* SetcvRenderPlayerOps(const cvRenderPlayerOps* ops) {
  // Null puts the view's defaults back. The table is kept by pointer, so it must outlive its use,
  // and the returned one lets a caller restore what was there.
  const cvRenderPlayerOps* previous = g_playerOps;
  g_playerOps = ops ? ops : &kViewDefaultOps;
  return previous;
}
const cvRenderPlayerOps* cvRenderDefaultOps() { return &kViewDefaultOps; }

// ---- Life cycle ---------------------------------------------------------------

void cvRender::Init(spHandle* handle) {
  spHandle::Methods()->Init(handle);
  auto* self = static_cast<cvRender*>(handle);
  // These values stand in for measurements until RenderPump has a previous frame to compare with.
  self->frameTime = 0.05f;
  self->totalTime = 0.05f;
  self->vTime.maxFrame = 5.0f;
  self->vTime.midFrame = 1.0f / 15.0f;
  self->vTime.minFrame = 1.0f / 30.0f;
  self->vTime.debugState = gameDEBUG_RUN;
  self->flags = cvfForeground;
  self->coverIndex = -1;
  self->Ops()->GovernTime(self);
  Pool* pool = PoolOf(self);
  auto* mode = static_cast<rnScreenMode*>(pool->vtbl->Alloc(pool, sizeof(rnScreenMode), kScreenModeTag));
  std::memset(static_cast<void*>(mode), 0, sizeof(rnScreenMode));
  mode->structSize = sizeof(rnScreenMode);
  self->screenMode = mode;
  auto* args = static_cast<RenderArgs*>(pool->vtbl->Alloc(pool, sizeof(RenderArgs), kRenderArgsTag));
  std::memset(static_cast<void*>(args), 0, sizeof(RenderArgs));
  args->size = sizeof(RenderArgs);
  self->rargs = args;
  // A single zeroed word, handed to event handlers as their EventArgs.
  auto* eargs = static_cast<UINT32*>(pool->vtbl->Alloc(pool, 4, kEventArgsTag));
  *eargs = 0;
  self->eargs = reinterpret_cast<EventArgs*>(eargs);
}

// The records that live as long as the view go with it.
void cvRender::Dispose(spHandle* handle) {
  auto* self = static_cast<cvRender*>(handle);
  // CloseModel runs while the view's records still exist, and the base class is disposed of last
  // because the pointers freed here are fields of the view. cvFreeBlock accepts null, so a view
  // without a failed component needs no test.
  self->Ops()->CloseModel(self);
  cvFreeBlock(self->rargs), self->rargs = nullptr;
  cvFreeBlock(self->eargs), self->eargs = nullptr;
  cvFreeBlock(self->screenMode), self->screenMode = nullptr;
  cvFreeBlock(self->failedComponent), self->failedComponent = nullptr;
  spHandle::Methods()->Dispose(handle);
}

void cvRender::OnPreload(spHandle*, Package*, BOOL, void*, fiFile*) {}

BOOL cvRender::OpenModel(cvRender* self, KepFile* fid) {
  // The old pointers are overwritten without a release, so an open view has to be closed with
  // CloseModel before it is opened again.
  self->render = nullptr;
  self->hModel = nullptr;
  self->openFile = fid;
  std::memset(&self->event, 0, sizeof self->event);
  std::memset(&self->oldEvent, 0, sizeof self->oldEvent);
  self->frames = 0;
  if (fid && fid->strings[2]) self->flags |= cvfLinearStream;
  Pool* pool = PoolOf(self);
  // The elements are pointers to text blocks. The array does not own those, so CloseModel and
  // RunCommands free them one by one.
  self->commands = NewArray(uArrayClassDesc(), pool, kCommandGrowth, sizeof(ptr32<CHAR>), 0);
  mmSealBlock(self->commands.get());  // texts the view runs and frees: never a script's to write
  // The list is placed in the document's pool when the file has a document, otherwise in the
  // view's own.
  Pool* listPool = fid && fid->document ? PoolOf(fid->document.get()) : pool;
  self->hInvalList = self->Ops()->InvalListNew(self, listPool);
  self->screenMode->win = self->oswin ? cvWord(self->oswin) : 0;
  self->screenMode->overlayHeight = 16;
  return TRUE;
}

void cvRender::CloseModel(cvRender* self) {
  self->Ops()->CloseMovie(self);
  // The model is detached while the device, list and command queue still exist, so the OnDetach
  // handlers still find them in the view.
  DetachModel(self);
  if (uArray* list = self->hInvalList) {
    // This field, like render and commands below, is set to null before its object is released, so
    // code reached from the release cannot find it through the view.
    self->hInvalList = nullptr;
    list->vtbl->Release(list);
  }
  if (rnRender* r = self->render) {
    r->Ops()->EndScreenMode(r);
    self->render = nullptr;
    r->vtbl->Release(r);
    if (osWindow* win = self->oswin) win->vtbl->InvalRect(win, self->renderBounds);
  }
  if (uArray* commands = self->commands) {
    self->commands = nullptr;
    // The texts go before the array, whose elements are the only pointers to them.
    for (INT32 i = 0; i < static_cast<INT32>(commands->numElems); ++i)
      cvFreeBlock(static_cast<ptr32<CHAR>*>(commands->Ops()->GetElemPtr(commands, i))->get());
    commands->vtbl->Release(commands);
  }
  self->openFile = nullptr;
}

// Each top-level object hears OnDetach with every object below it, then is
// detached. A reference keeps each object while its handler runs (a script
// may remove it), and the walk finds the next object from it afterwards.
void cvRender::DetachModel(cvRender* self) {
  if (Geometry* model = self->hModel) {
    cvHold holdModel(model);
    // The world is told to stop before its first object is detached.
    cvDoPhase(self, wpStop);
    // The first child is taken again each round because Detach removes it from the list, and
    // handlers may change the list as well.
    while (Object* top = model->hChild) {
      cvHold holdTop(top);
      Object* o = top;
      INT32 depth = 0;
      while (o) {
        cvHold hold(o);
        o->Ops()->OnDetach(o);
        Object* next = nullptr;
        if (o->hChild && depth < kGeometryMaxDepth) {
          next = o->hChild;
          ++depth;
        } else {
          Object* up = o;
          while (up && up != top && !up->hNext) up = up->hParent, --depth;
          // Reaching top or running out of parents ends the walk below this object; siblings of
          // top wait for the outer loop.
          next = (up && up != top) ? up->hNext.get() : nullptr;
        }
        o = next;
      }
      top->Ops()->Detach(top);
      if (model->hChild.get() == top) break;  // a detach that left it in place
    }
  }
  // These fields are cleared even when the loop broke off early, so no event or focus change can
  // reach the old objects through the view.
  self->hModel = nullptr;
  self->focusObject = nullptr;
  self->mouseCapture = nullptr;
  self->hCamera = nullptr;
}

// ---- Bounds and device forwarding -------------------------------------------------

void cvRender::SetRenderBounds(cvRender* self, const INT32* b) { std::memcpy(self->renderBounds, b, 16); }
void cvRender::GetRenderBounds(cvRender* self, INT32* b) { std::memcpy(b, self->renderBounds, 16); }
void cvRender::SetDisplayBounds(cvRender* self, const INT32* b) { std::memcpy(self->displayBounds, b, 16); }
void cvRender::GetDisplayBounds(cvRender* self, INT32* b) { std::memcpy(b, self->displayBounds, 16); }

void cvRender::SetBounds(cvRender* self, const INT32* rBounds, const INT32* dBounds) {
  self->Ops()->SetRenderBounds(self, rBounds);
  self->Ops()->SetDisplayBounds(self, dBounds);
  // Without an open model the bounds are merely stored.
  if (!self->openFile) return;
  // The device is given up and asked for again because its size is set through the screen mode.
  // Bounds of 10, 20, 650, 500 give a size of 640 by 480. With the default player operations no
  // new device is made and render stays null.
  if (rnRender* r = self->render) {
    self->render = nullptr;
    r->vtbl->Release(r);
  }
  self->screenMode->size[0] = rBounds[2] - rBounds[0];
  self->screenMode->size[1] = rBounds[3] - rBounds[1];
  OnRenderLoad(self, TRUE, "render");
}

fxMat4* cvRender::GetLastViewMat(cvRender* self) { return &self->lastViewMat; }

void cvRender::Inval(cvRender* self, const INT32* bounds) {
  if (rnRender* r = self->render) r->Ops()->InvalRect(r, bounds);
}
void cvRender::SetUpdateMode(cvRender* self, INT32 mode) {
  if (rnRender* r = self->render) r->Ops()->SetUpdateMode(r, mode);
}
void cvRender::SetBackground(cvRender* self, Material* matr) {
  if (self->render && matr) matr->Ops()->SetBackground(matr, 0, self->render);
}

// Shows what has already been rendered again, without running the clock or drawing the scene;
// RenderPump does that.
void cvRender::Update(cvRender* self) {
  rnRender* r = self->render;
  if (!r) return;
  r->Ops()->BeginUpdate(r);
  self->Ops()->Display(self, FALSE, FALSE);
  r->Ops()->EndUpdate(r);
}

// The window system's begin-paint and end-paint around the window's drawing
// device are empty in the authoring host and absent from the player's
// window service: nothing is called for them.
void cvRender::Display(cvRender* self, BOOL useUpdate, BOOL updateOverlay) {
  rnRender* r = self->render;
  if (!r) return;
  r->Ops()->EnterBackPort(r);
  {
    // The inner block ends the window drawing before ExitBackPort, so the two pairs of calls stay
    // nested.
    cvWindowDevice dev(self->oswin);
    r->Ops()->DisplayRender(r, dev.get(), self->displayBounds, useUpdate, updateOverlay);
  }
  r->Ops()->ExitBackPort(r);
}

void cvRender::HRenderGeom(cvRender*, Geometry* geom, RenderArgs* args) {
  Geometry::RenderGeometryList(geom, args);
}

// ---- The clock and the frame ----------------------------------------------------

BOOL cvRender::GovernTime(cvRender* self) {
  // Three clocks in order of precedence: the movie's frame count, real time for a cover world,
  // then the game clock. FALSE tells RenderPump to skip this pump altogether.
  spInstance* host = cvHost(self);
  if (cvMovieInfo* movie = self->movieState; movie && movie->frameRate > 0) {
    // Frame 45 at 15 frames a second with a start time of 2 gives 5.0, however long the frames
    // take to render. The casts prevent an integer division.
    const REAL t =
        static_cast<REAL>(movie->frameNumber) / static_cast<REAL>(movie->frameRate) + movie->startTime;
    self->vTime.absT = self->vTime.relT = t;
    return TRUE;
  }
  if (self->coverWorld && !self->movieState) {
    const REAL t = cvRealTime(host);
    // relT holds the time of the last accepted pump: after 1.00 a pump at 1.04 is refused and one
    // at 1.07 accepted.
    if (t - self->vTime.relT < kCoverInterval) return FALSE;
    self->vTime.absT = self->vTime.relT = t;
    return TRUE;
  }
  // A movie of no frame rate runs on the game clock.
  self->vTime.absT = self->vTime.relT = cvGameTime(host);
  return TRUE;
}

void cvRender::RenderPump(cvRender* self) {
  spInstance* host = cvHost(self);
  const REAL start = cvRealTime(host);
  rnRender* r = self->render;
  // Leaving here skips the input, commands, tasks and phases as well as the drawing.
  if (!r || !self->Ops()->GovernTime(self)) return;
  RenderArgs* args = self->rargs;
  // Cleared so that a change seen in an earlier pump does not affect this frame.
  self->flags &= ~cvfChanged;

  // Anti-alias start.
  if (!(self->flags & cvfStartAA)) {
    // Works with the frUPDATE case of DoEvent, which clears the flag, sets motion to 0 and moves
    // aaStartTime ahead by half a second. After an update at 10.0, motion becomes 1 again at the
    // first pump from 10.5 on, unless an event sets it sooner.
    if (args->motion) {
      self->flags |= cvfStartAA;
    } else if (self->hModel && self->hModel != self->coverWorld && cvGameTime(host) >= self->aaStartTime) {
      self->flags |= cvfStartAA;
      args->motion = 1;
    }
  }

  // Level of detail.
  const REAL angle = std::fmin(std::fmax(self->frameTime * 90.0f, 1.5f), 20.0f);
  // The angle grows with the frame time so that slow frames get coarser detail, clamped to 1.5 and
  // 20: a frame time of 0.05 gives 4.5, 0.01 gives 1.5 and 0.3 gives 20.
  r->Ops()->SetLevelOfDetail(r, 2.0f, angle, 2.0f, 4.0f);

  // Keys, only in the foreground.
  const BOOL foreground = osWinSvcIsForeground(host);
  osSupSvc* sup = host ? host->GetOsSup() : nullptr;
  UINT32 key = 0, modifiers = 0;
  // In the background key and modifiers stay 0, so the event written below carries no key.
  if (foreground && sup) {
    UINT32 special = 0;
    key = sup->Ops()->GetKeys(sup, &special, &modifiers);
    if (key) self->flags |= cvfChanged;
  }
  self->event.value = self->oldEvent.value = key;
  self->event.modifiers = self->oldEvent.modifiers = modifiers;

  // The mouse: moved when the old or the new point lies inside the display.
  BOOL moved = FALSE;
  // Starts from the last known point, so without the support service no movement is seen.
  INT32 pt[2] = {self->mousePt[0], self->mousePt[1]};
  if (sup) {
    sup->Ops()->GetCursorPosition(sup, pt);
    if (osWindow* win = self->oswin) win->vtbl->ScreenToClient(win, pt);
  }
  if (pt[0] != self->mousePt[0] || pt[1] != self->mousePt[1]) {
    const INT32* d = self->displayBounds;
    auto inside = [d](const INT32* p) {
      return p[0] >= d[0] && p[0] <= d[2] && p[1] >= d[1] && p[1] <= d[3];
    };
    // The old point counts as well, so the move that takes the mouse out of the display is still
    // reported. Moves wholly outside only update the stored point.
    if (inside(pt) || inside(self->mousePt)) {
      moved = TRUE;
      self->lastMouseMoveTime = start;
      if (self->flags & cvfNoMouseMoveAA) self->flags |= cvfChanged;
    }
    self->mousePt[0] = pt[0];
    self->mousePt[1] = pt[1];
  }
  // Covers the pumps after the last move: for half a second the frame still counts as changed,
  // which sets motion to 0 below.
  if ((self->flags & cvfNoMouseMoveAA) && !moved && start - self->lastMouseMoveTime < kMouseMoveHold)
    self->flags |= cvfChanged;
  self->event.mouseX = self->oldEvent.mouseX = static_cast<INT16>(self->mousePt[0]);
  self->event.mouseY = self->oldEvent.mouseY = static_cast<INT16>(self->mousePt[1]);

  // The render arguments of the frame.
  const BOOL savedMotion = args->motion;
  // RenderArgs is reused from frame to frame. The winding must return to 1 because cvCameraView
  // flips it in place.
  args->renderH = nullptr;
  args->size = sizeof(RenderArgs);
  args->winding = 1;
  args->motion = savedMotion;

  cvDoPhase(self, wpPreUpdate);
  // With a cover world the queue is left alone, and its commands wait until a pump without one.
  if (!self->coverWorld) RunCommands(self);
  if (taskSvc* tasks = host ? host->GetTask() : nullptr)
    tasks->Ops()->RunUpdateTasks(tasks, kRenderPriorityLow, kRenderPriorityHigh);
  if (mdPhysSvc* phys = host ? host->GetPhysics() : nullptr)
    phys->Ops()->CollisionCheckAll(phys, self->hModel);
  // Comes after the commands, tasks and collision check, which may move geometry or mark it dirty,
  // so their changes are in the rectangles before the render.
  self->Ops()->InvalListUpdate(self);
  cvDoPhase(self, wpPreRender);

  // The view matrix. A script of the phases may have taken the device away.
  r = self->render;
  // The device is read again because the copy taken at the start may have been released meanwhile.
  if (!r) return;
  if (Camera* cam = self->hCamera) {
    cvCameraView(self, cam, args);
  } else {
    args->lightMap = nullptr;
    args->viewMat = fxIdentityMat4;
  }
  self->lastViewMat = args->viewMat;
  if (wave* w = host ? host->GetWave() : nullptr) w->Ops()->CopyWaveInfo(w, &self->lastViewMat);
  const fxMat4& v = args->viewMat;
  // The length of the matrix's X row: 1 for a pure rotation, 2 when the view doubles sizes.
  args->viewScale = std::sqrt(v.mXX * v.mXX + v.mXY * v.mXY + v.mXZ * v.mXZ);
  args->renderH = r;
  args->parentMat = nullptr;
  args->isActiveView = 1;
  // Relative to the display's corner: a mouse at x 110 with the display starting at 10 gives 100.
  args->mousePt[0] = self->event.mouseX - self->displayBounds[0];
  args->mousePt[1] = self->event.mouseY - self->displayBounds[1];
  if (self->flags & cvfChanged) args->motion = 0;

  // Render and display.
  if (r->Ops()->BeginUpdate(r)) {
    // A suspended view skips the scene but still runs the post-render phase, the overlays and the
    // display.
    if (!(self->flags & cvfSuspendRender)) r->Ops()->PerformUpdateRender(r, self->hModel, args);
    cvDoPhase(self, wpPostRender);
    // The overlays (performance line, progress bar, banner) go into the
    // finished frame before it is shown; the player draws them, the
    // view's default draws none.
    DrawOverlays(self, nullptr);
    self->Ops()->Display(self, TRUE, FALSE);
  }
  // Called whether or not BeginUpdate agreed to the update.
  r->Ops()->EndUpdate(r);
  // Undoes the 0 that a changed frame put there, so the refinement state carries over to the next
  // pump.
  args->motion = savedMotion;

  // Timing: smoothed over five frames once a previous pump is known.
  const REAL now = cvRealTime(host);
  // The new value weighs one fifth: an old 0.05 and a measured 0.10 give 0.06. frameTime covers
  // the work inside the pump, totalTime the span from the end of one pump to the end of the next.
  if (self->lastTime > 0.00001f) {
    self->frameTime = (now - start + 4.0f * self->frameTime) * 0.2f;
    self->totalTime = (now - self->lastTime + 4.0f * self->totalTime) * 0.2f;
  }
  self->lastTime = now;
  ++self->frames;

  // The rollover is sent after the frame, so handlers work with the current view matrix. The type
  // then returns to frNULL, as the view's event record stays in use.
  if (moved && foreground) {
    self->event.type = self->oldEvent.type = frROLLOVER;
    MouseEvent(self);
    self->event.type = self->oldEvent.type = frNULL;
  }
  if (self->movieState) self->Ops()->WriteMovieFrame(self);
}

// ---- Events -----------------------------------------------------------------------

BOOL cvRender::DoEvent(cvRender* self, frEvent* event) {
  if (!event) return FALSE;
  self->event = *event;
  // oldEvent has the layout of an frEvent without its first four bytes, so the two structures must
  // stay in step from byte 4 on.
  std::memcpy(&self->oldEvent, reinterpret_cast<const UINT8*>(event) + 4, sizeof self->oldEvent);
  RenderArgs* args = self->rargs;
  spInstance* host = cvHost(self);
  switch (self->event.type) {
    case frNULL:
    case frIDLE:
      self->Ops()->Pump(self);
      cvDefaultOffer(self);
      break;
    case frKEY:
    case frKEYUP: {
      // A key press turns motion off and its release turns it on again, the same way as the mouse
      // cases below.
      args->motion = self->event.type == frKEY ? 0 : 1;
      if (World* w = cvWorld(self->hModel)) {
        cvHold hold(w);
        // Keys pass down a chain: the world's pre-event, the focus object, the model, then the
        // camera. The first that takes the key ends it.
        if (w->Ops()->OnPreEvent(w, cvWord(&self->event), self->eargs)) break;
      }
      if (self->focusObject && cvGeomEvent(self->focusObject, self)) break;
      cvDefaultOffer(self);
      break;
    }
    case frUPDATE:
    case frSELECT:
      args->motion = 0;
      // Restarts the refinement delay that RenderPump checks, so an updated view is drawn
      // unrefined at first.
      self->flags &= ~cvfStartAA;
      self->aaStartTime = cvGameTime(host) + kAntiAliasDelay;
      self->Ops()->DrawFrame(self);
      self->Ops()->Update(self);
      cvDefaultOffer(self);
      break;
    case frCLICK:
    case frDRAG:
      args->motion = 0;
      MouseEvent(self);
      break;
    case frUNCLICK:
    case frDOUBLE:
      args->motion = 1;
      MouseEvent(self);
      break;
    case frROLLOVER:
      // Only sets the cursor shape again. The rollovers that objects receive come from RenderPump,
      // which calls MouseEvent itself.
      if (osSupSvc* sup = host ? host->GetOsSup() : nullptr; sup && sup->Ops()->WasCursorSet(sup))
        sup->Ops()->SetCursorShape(sup, sup->cursorShape);
      break;
    default:
      cvDefaultOffer(self);
      break;
  }
  // TRUE means that an event was given, not that a handler took it.
  return TRUE;
}

BOOL cvRender::MouseEvent(cvRender* self) { return g_playerOps->MouseEvent(self); }
INT32 cvRender::OnRenderLoad(cvRender* self, BOOL status, const CHAR* name) {
  return g_playerOps->OnRenderLoad(self, status, name);
}
void cvRender::OnAllComponentsLoaded(cvRender* self, BOOL status) {
  g_playerOps->OnAllComponentsLoaded(self, status);
}
void cvRender::DrawOverlays(cvRender* self, osDevice* port) { g_playerOps->DrawOverlays(self, port); }

BOOL cvRender::SetFocus(cvRender* self, Geometry* geom) {
  // The object losing the focus is asked first, then the one gaining it, and either can refuse
  // with FALSE, which leaves focusObject as it was. Both get the gaining object before the losing
  // one. A null geom clears the focus once the old object agrees.
  if (Geometry* old = self->focusObject) {
    cvHold hold(old);
    if (!old->Ops()->OnFocus(old, geom, old)) return FALSE;
  }
  if (geom) {
    cvHold hold(geom);
    if (!geom->Ops()->OnFocus(geom, geom, self->focusObject)) return FALSE;
  }
  self->focusObject = geom;
  return TRUE;
}

// ---- The camera ------------------------------------------------------------------

void cvRender::SetCamera(cvRender* self, Camera* newCamera) {
  rnRender* r = self->render;
  if (!r || !newCamera) return;
  r->Ops()->LightViewBind(r, &newCamera->lightModel);
  // A copy, so the values used below stay the same throughout the call.
  const mdCameraSettings s = newCamera->attributes;
  REAL d = s.viewDistance, h = s.hither, y = s.yon, dNew = d;
  const INT32 W = self->renderBounds[2] - self->renderBounds[0];
  KepFile* file = self->openFile;
  const UINT32 version = file && file->directoryPool ? file->directoryPool->version : kUnsetContentVersion;
  // A divisor of 0 or a result that is not finite keeps d.
  auto scaled = [d, W](INT32 by) {
    if (by == 0) return d;
    // The distance grows with the width, which keeps the same field of view: distance 500 in a
    // window 640 wide, with content made for 320, gives 1000.
    const REAL v = d * static_cast<REAL>(W) / static_cast<REAL>(by);
    return std::isfinite(v) ? v : d;
  };
  if (version == kUnsetContentVersion || version < kResizingContentVersion || self->coverWorld) {
    // Hiding comes before showing, so choosing the current camera again leaves its children
    // visible.
    if (Camera* old = self->hCamera)
      for (Object* c = old->hChild; c; c = c->hNext) c->flags |= mdOBJ_INVISIBLE;
    for (Object* c = newCamera->hChild; c; c = c->hNext) c->flags &= ~mdOBJ_INVISIBLE;
    // When the first camera finds the start width exactly twice the window's, the window's size
    // becomes the start size: 640 against 320 is taken as 320, and the scale is 1 instead of one
    // half.
    if (!self->hCamera && W != 0 && static_cast<REAL>(self->startSize[0]) / static_cast<REAL>(W) == 2.0f) {
      self->startSize[0] = W;
      self->startSize[1] = self->renderBounds[3] - self->renderBounds[1];
    }
    self->hCamera = newCamera;
    if (!s.orthographic) dNew = scaled(self->startSize[0]);
  } else {
    self->hCamera = newCamera;
    // Newer content scales by the camera's own width, and a camera can opt out with
    // mdGEOM_NO_RESIZE. An orthographic camera keeps its distance in both branches.
    if (!newCamera->GetGeomFlag(mdGEOM_NO_RESIZE) && !s.orthographic) dNew = scaled(s.size[0]);
  }
  // Both planes shift by the change in distance, so the depth between them stays the same: with d
  // 500 and dNew 400, planes at 10 and 1000 become 110 and 1100.
  h = h + d - dNew;
  y = y + d - dNew;
  if (dNew != self->viewDistance) {
    // cvCameraView moves the view matrix by this value, so it has to match the distance given to
    // the device.
    self->viewDistance = dNew;
    r->Ops()->SetViewProject(r, s.orthographic, dNew);
  }
  r->Ops()->SetViewHither(r, h);
  r->Ops()->SetViewYon(r, y);
}

// ---- The invalidation list -----------------------------------------------------

uArray* cvRender::InvalListNew(cvRender*, Pool* pool) {
  return NewArray(uArrayClassDesc(), pool, kInvalListGrowth, sizeof(cvInvalRec), 0);
}

void cvRender::InvalListClear(cvRender* self) {
  // An existing list is emptied in place; a missing one is created in the view's own pool.
  if (uArray* list = self->hInvalList)
    list->Ops()->Clear(list);
  else
    self->hInvalList = self->Ops()->InvalListNew(self, PoolOf(self));
}

void cvRender::InvalListGeomAdd(cvRender* self, Geometry* geom) {
  uArray* list = self->hInvalList;
  if (!list || !self->render || !geom) return;
  cvInvalRec rec{};
  rec.hObj = geom;
  rec.shObjName = geom->hName;
  cvRenderBounds(self, geom, rec.iLastBounds);
  rec.bDirty = FALSE;
  // A geometry has one record at most. Adding it again replaces the record with fresh bounds and a
  // clear dirty mark, so a pending invalidation is dropped.
  const INT32 i = cvInvalIndex(list, geom);
  if (i >= 0)
    list->Ops()->SetElem(list, i, &rec);
  else
    self->hInvalList = list->Ops()->AddElems(list, &rec, 1, nullptr);
}

void cvRender::InvalListGeomInval(cvRender* self, Geometry* geom) {
  uArray* list = self->hInvalList;
  if (!list || !cvUpdateMode(self) || !geom) return;
  const INT32 i = cvInvalIndex(list, geom);
  if (i >= 0) {
    // The stored bounds are left alone on purpose: they are where the geometry was last drawn, and
    // InvalListUpdate needs them to have that place redrawn.
    static_cast<cvInvalRec*>(list->Ops()->GetElemPtr(list, i))->bDirty = TRUE;
    return;
  }
  cvInvalRec rec{};
  rec.hObj = geom;
  rec.shObjName = geom->hName;
  cvRenderBounds(self, geom, rec.iLastBounds);
  rec.bDirty = TRUE;
  // The array returned by AddElems replaces the field, since growing may give a different one.
  self->hInvalList = list->Ops()->AddElems(list, &rec, 1, nullptr);
}

void cvRender::InvalListGeomRemove(cvRender* self, Geometry* geom) {
  uArray* list = self->hInvalList;
  if (!list) return;
  const INT32 i = cvInvalIndex(list, geom);
  if (i >= 0) list->Ops()->RemoveElem(list, i, nullptr);
}

void cvRender::InvalListUpdate(cvRender* self) {
  uArray* list = self->hInvalList;
  if (!list || !cvUpdateMode(self)) return;
  rnRender* r = self->render;
  // Runs backwards so that removing a record does not shift those still to be visited.
  for (INT32 i = static_cast<INT32>(list->numElems) - 1; i >= 0; --i) {
    auto* rec = static_cast<cvInvalRec*>(list->Ops()->GetElemPtr(list, i));
    if (cvInvalGone(self, rec)) {
      list->Ops()->RemoveElem(list, i, nullptr);
      continue;
    }
    if (!rec->bDirty) continue;
    // Two rectangles are invalidated, the place the geometry leaves and the one it now covers;
    // with just one, either a stale image would remain or the new one would not be drawn.
    r->Ops()->InvalRect(r, rec->iLastBounds);
    cvRenderBounds(self, rec->hObj, rec->iLastBounds);
    r->Ops()->InvalRect(r, rec->iLastBounds);
    rec->bDirty = FALSE;
  }
}

// ---- Render components --------------------------------------------------------

void cvRender::LoadRenderer(cvRender* self) {
  spInstance* host = cvHost(self);
  ComponentManager* manager = host ? host->GetComponentManager() : nullptr;
  rnScreenMode* mode = self->screenMode;
  CHAR own[1024];
  cvDependencyText(self, own, sizeof own);
  char list[1200];
  // Content that names a render component itself decides the whole list, and the screen mode's bpp
  // and globalAA are then left as they were.
  if (std::strstr(own, "render")) {
    std::snprintf(list, sizeof list, "%s", own);
  } else {
    KepFile* file = self->openFile;
    const UINT32 flags = file ? file->playerFlags : 0;
    const bool bits32 = flags & kpfUse32BitPlayer;
    mode->bpp = bits32 ? 4 : 2;
    // If both flags are set the medium one wins.
    mode->globalAA = (flags & kpfAAMedium) ? 1 : (flags & kpfAAHigh) ? 2 : 0;
    // Builds the choices in order of preference: with hardware and the 32-bit flag the list starts
    // render.hw,render.sw.32,render. The content's other dependencies follow after a line break.
    std::snprintf(list, sizeof list, "%s%s%s%s", mode->hardware ? "render.hw," : "",
                  bits32 ? "render.sw.32,render" : "render.sw.16,render", own[0] ? "\n" : "", own);
  }
  if (!manager) return;
  // Registered once for the process; the view passed with each request tells the calls apart.
  static const spCallbackHandle callback = spCallbackRegistry::Register(&cvRender::ComponentCallback);
  manager->Ops()->RequestComponent(manager, list, callback, self);
}

INT32 cvRender::ComponentCallback(BOOL status, const CHAR* name, void* view) {
  auto* self = static_cast<cvRender*>(view);
  // A null name is the closing call for the whole request, and status then speaks for all
  // components together.
  if (!name) {
    OnAllComponentsLoaded(self, status);
    return 1;
  }
  // The first failure is remembered and later ones do not replace it, but any component that loads
  // clears it.
  if (status) {
    cvFreeBlock(self->failedComponent);
    self->failedComponent = nullptr;
  } else if (!self->failedComponent) {
    self->failedComponent = cvCopyString(self, name);
  }
  // Compares six characters, so render.hw and render.sw.16 match as well as render itself.
  if (std::strncmp(name, "render", 6) == 0) return OnRenderLoad(self, status, name);
  return 1;
}

// ---- Commands -------------------------------------------------------------------

void cvRender::AddCommand(cvRender* self, const CHAR* command) {
  uArray* commands = self->commands;
  if (!command || !commands) return;
  // The queue gets its own copy, so the caller's text may go away after the call. RunCommands or
  // CloseModel frees the copy.
  ptr32<CHAR> copy = cvCopyString(self, command);
  self->commands = commands->Ops()->AddElems(commands, &copy, 1, nullptr);
}

// The commands queued when the pump starts run, first in first out; those
// they queue wait for the next pump. A raised error drops its command.
void cvRender::RunCommands(cvRender* self) {
  uArray* commands = self->commands;
  if (!commands) return;
  // The count is taken once, which is what leaves newly queued commands for later. The field is
  // tested each round because a command may close the model and take the queue with it.
  for (INT32 n = static_cast<INT32>(commands->numElems); n > 0 && self->commands; --n) {
    // Read again because AddCommand, called from a command, may have replaced the array.
    commands = self->commands;
    if (commands->numElems == 0) break;
    ptr32<CHAR> copy;
    // Taken out before it runs, so a command that raises an error is not met again.
    commands->Ops()->RemoveElem(commands, 0, &copy);
    if (Geometry* model = self->hModel) {
      cvHold hold(model);
      exTRY {
        model->Ops()->DoCommand(model, copy);
        exPopTry(FALSE);
      }
      exCATCH {
        exPopTry(FALSE);
      }
      exEND
    }
    // Reached after success, after a caught error and when there is no model to run the command,
    // so the text is freed in each case.
    cvFreeBlock(copy.get());
  }
}

// ---- Drawing -----------------------------------------------------------------------

// The frame around the display area. Its right and bottom rectangles run
// from the area's edge to its width and height, so they miss the margin
// unless the display starts at (0, 0); kept as the view has always drawn.
void cvRender::DrawFrame(cvRender* self) {
  cvWindowDevice win(self->oswin);
  osDevice* dev = win.get();
  if (!dev) return;
  const INT32 L = self->displayBounds[0], T = self->displayBounds[1];
  const INT32 R = self->displayBounds[2], B = self->displayBounds[3];
  const INT32 W = R - L, H = B - T;
  constexpr ctColor kFrame = {16, 16, 16, 16};
  cvPaint(dev, 0, 0, W, T, kFrame);
  cvPaint(dev, 0, B, W, H, kFrame);
  cvPaint(dev, 0, T, L, B, kFrame);
  cvPaint(dev, R, T, W, B, kFrame);
  // The display area is painted only when there is no device to fill it.
  if (!self->render) cvPaint(dev, L, T, R, B, kBlack);
}

void cvRender::ShowPicture(cvRender* self, INT32 resid) {
  cvWindowDevice win(self->oswin);
  osDevice* dev = win.get();
  if (!dev) return;
  const INT32* d = self->displayBounds;
  cvPaint(dev, d[0], d[1], d[2], d[3], kBlack);
  spInstance* host = cvHost(self);
  osSupSvc* sup = host ? host->GetOsSup() : nullptr;
  INT32 size[4] = {};
  if (sup) sup->Ops()->GetBitmapSize(sup, static_cast<UINT32>(resid), size);
  // A picture without width, or a host without the support service, leaves just the black area.
  if (size[2] - size[0] > 0) dev->vtbl->DrawPicture(dev, static_cast<UINT32>(resid), d, 0);
}

void cvRender::ShowPerf(cvRender* self, osDevice* dev, REAL time, const INT32* bounds) {
  if (!dev || !bounds) return;
  spInstance* host = cvHost(self);
  const REAL dt = time - self->lastPerfTime;
  mmSys* mm = host ? host->GetMmSys() : nullptr;
  const UINT32 heapSize = mm ? mm->vtbl->GetHeapSize(mm) : 0;
  // The figures are renewed after more than two seconds and reused in between: 60 frames and 12000
  // polygons in 2.4 seconds give 25.0 frames a second and 200 polygons a frame. The device's count
  // is then reset so that the next figure covers its own interval.
  if (rnRender* r = self->render; r && dt > kPerfInterval) {
    const INT32 polys = r->Ops()->GetPolyCount(r);
    const INT32 n = self->frames - self->lastFrames;
    self->framesPerSec = static_cast<REAL>(n) / dt;
    self->polysPerFrame = n > 0 ? polys / n : 0;
    self->lastPerfTime = time;
    self->lastFrames = self->frames;
    r->Ops()->ResetPolyCount(r);
  }
  // Clears a strip one text line high at the bottom of the bounds, so the new text does not
  // overprint the old.
  cvPaint(dev, bounds[0], bounds[3] - self->textAscent - self->textDescent, bounds[2], bounds[3], kBlack);
  spSysInfo* info = host ? host->GetSysInfo() : nullptr;
  const bool k = info && info->processorType == 1 && info->processorLevel == 4;
  char text[96];
  std::snprintf(text, sizeof text, "%c%c f %4.1f p %d m %d", self->screenMode->hardware ? 'H' : ' ',
                k ? 'K' : ' ', static_cast<double>(self->framesPerSec), self->polysPerFrame,
                static_cast<INT32>(heapSize));
  dev->vtbl->ForeColor(dev, &kGreen, nullptr);
  dev->vtbl->MoveTo(dev, 2, bounds[3] - self->textDescent);
  dev->vtbl->TextString(dev, text);
}

void cvRender::ShowProgress(cvRender* self, osDevice* dev, const INT32* bounds) {
  // Cleared even when nothing can be drawn, so the same change is not reported again.
  self->flags &= ~cvfProgressChanged;
  if (!dev || !bounds) return;
  const INT32 w = std::min(bounds[2] - bounds[0], 106);
  // Six pixels go to the border and five to each cell, so the full width of 106 gives 20 cells. A
  // width under 11 gives none and nothing is drawn.
  const INT32 n = (w - 6) / 5;
  if (n < 1) return;
  const INT32 left = bounds[0], bottom = bounds[3];
  cvPaint(dev, left, bottom - 16, left + 5 * n + 6, bottom, kBlack);
  ctColor old{};
  dev->vtbl->ForeColor(dev, &kGreen, &old);
  const INT32 frame[4] = {left + 1, bottom - 15, left + 5 * n + 5, bottom - 1};
  dev->vtbl->FrameRect(dev, frame);
  // Progress 50 with 20 cells fills 10, and 37 fills 7. The 64-bit product cannot overflow, and
  // the loop's second test caps a progress above 100.
  const INT32 cells = static_cast<INT32>(static_cast<int64_t>(self->progress) * n / 100);
  for (INT32 i = 0; i < cells && i < n; ++i) {
    // Cells are three pixels wide with a gap of two.
    const INT32 x = left + 3 + 5 * i;
    cvPaint(dev, x, bottom - 13, x + 3, bottom - 3, kGreen);
  }
  dev->vtbl->ForeColor(dev, &old, nullptr);
}

// ---- Operations the player configuration gives their work -----------------------

void cvRender::Pump(cvRender*) {}
void cvRender::CoverPump(cvRender*) {}
void cvRender::DoContextMenu(cvRender*) {}
void cvRender::SetProgress(cvRender*, BOOL, INT32) {}
BOOL cvRender::Pause(cvRender*) { return FALSE; }
void cvRender::Resume(cvRender*) {}
INT32 cvRender::GetMaxFrameRate(cvRender*) { return -1; }
BOOL cvRender::SetMaxFrameRate(cvRender*, INT32) { return FALSE; }
BOOL cvRender::WriteMovie(cvRender*, INT32, INT32, const CHAR*) { return FALSE; }
void cvRender::WriteMovieFrame(cvRender*) {}
void cvRender::CloseMovie(cvRender*) {}

// ---- The class ------------------------------------------------------------------------

const cvRenderMethods* cvRender::Methods() {
  static const cvRenderMethods* table = [] {
    cvRenderMethods t{};
    // The base table is copied first, so slots not named below keep the behaviour of spHandle. A
    // new operation of this class must be entered here too, or its slot stays null.
    static_cast<spHandleMethods&>(t) = *spHandle::Methods();
    t.Init = Init;
    t.Dispose = Dispose;
    t.OnPreload = OnPreload;
    t.Update = Update;
    t.Display = Display;
    t.Pump = Pump;
    t.DoEvent = DoEvent;
    t.OpenModel = OpenModel;
    t.CloseModel = CloseModel;
    t.SetCamera = SetCamera;
    t.SetBackground = SetBackground;
    t.Inval = Inval;
    t.SetUpdateMode = SetUpdateMode;
    t.GetLastViewMat = GetLastViewMat;
    t.SetRenderBounds = SetRenderBounds;
    t.GetRenderBounds = GetRenderBounds;
    t.SetDisplayBounds = SetDisplayBounds;
    t.GetDisplayBounds = GetDisplayBounds;
    t.SetBounds = SetBounds;
    t.InvalListNew = InvalListNew;
    t.InvalListGeomAdd = InvalListGeomAdd;
    t.InvalListGeomInval = InvalListGeomInval;
    t.InvalListGeomRemove = InvalListGeomRemove;
    t.InvalListUpdate = InvalListUpdate;
    t.InvalListClear = InvalListClear;
    t.GovernTime = GovernTime;
    t.DrawFrame = DrawFrame;
    t.ShowPicture = ShowPicture;
    t.SetFocus = SetFocus;
    t.RenderPump = RenderPump;
    t.CoverPump = CoverPump;
    t.DoContextMenu = DoContextMenu;
    t.SetProgress = SetProgress;
    t.AddCommand = AddCommand;
    t.Pause = Pause;
    t.Resume = Resume;
    t.GetMaxFrameRate = GetMaxFrameRate;
    t.SetMaxFrameRate = SetMaxFrameRate;
    t.WriteMovie = WriteMovie;
    t.WriteMovieFrame = WriteMovieFrame;
    t.CloseMovie = CloseMovie;
    t.HRenderGeom = HRenderGeom;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* cvRenderClass() {
  // Built at the first call and shared from then on. The method table is made first because the
  // class record is constructed from it.
  static spClass* cls = [] {
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(cvRender::Methods()), "cvRender", "spHandle",
                               sizeof(cvRender), &CLSID_cvRender);
    return self;
  }();
  return cls;
}

// ---- The stream's readers ------------------------------------------------------------

const InetStreamViewAccess* cvRenderInetViewAccess() {
  // The readers accept a null view and answer FALSE or 0 for it.
  static const InetStreamViewAccess access = {
      .IsMovie = [](cvRender* view) -> BOOL { return view && view->movieState ? TRUE : FALSE; },
      .RelTime = [](cvRender* view) -> REAL { return view ? view->vTime.relT : 0.0f; },
      .FrameTime = [](cvRender* view) -> REAL { return view ? view->frameTime : 0.0f; },
  };
  return &access;
}

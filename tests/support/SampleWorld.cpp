// The sample world drawn through a render view without shell or core
// (SampleWorld.h).
#include "support/SampleWorld.h"

#include <cstdlib>
#include <cstring>

#include "core/files/FileTable.h"
#include "core/files/KepFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/render/GdiDrawDevice.h"
#include "core/render/PngExporter.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/cvRender.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/world/World.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "support/DibContext.h"
#include "support/TestOsWindow.h"
#include "support/TestWinSvc.h"
#include "view/cvRenderView.h"

namespace {

// The fake clock's time when the world is loaded: any time works, since the
// track starts at the first frame.
constexpr UINT32 kSampleStartMs = 100000;

// Every object of the subtree hears OnAttach, parents first, as a package's
// models do when a world attaches them.
void SampleAttachSubtree(Object* o, INT32 depth) {
  if (!o || depth > kGeometryMaxDepth) return;
  o->Ops()->OnAttach(o);
  for (Object* c = o->GetChild(); c; c = c->GetNext()) SampleAttachSubtree(c, depth + 1);
}

// Every object of the subtree hears OnDetach, children first, as a world's
// models do when their package lets them go.
void SampleDetachSubtree(Object* o, INT32 depth) {
  if (!o || depth > kGeometryMaxDepth) return;
  for (Object* c = o->GetChild(); c; c = c->GetNext()) SampleDetachSubtree(c, depth + 1);
  o->Ops()->OnDetach(o);
}

}  // namespace

std::string SampleWorldFile() {
  if (const char* dir = std::getenv("KEMRA_SAMPLE_DIR"); dir && *dir) return std::string(dir) + "/world.kwc";
#ifdef KEMRA_SAMPLE_DIR
  return std::string(KEMRA_SAMPLE_DIR) + "/world.kwc";
#else
  return std::string();
#endif
}

SampleWorld::SampleWorld(const std::string& worldFile, INT32 width, INT32 height)
    : width_(width), height_(height) {
  if (platform::IsFakeClock()) savedClock_ = ::timeGetTime();
  platform::SetFakeClock(kSampleStartMs);
  host_ = spInstance::Create();
  host_->Init();
  spClassTable* classes = host_->GetSpClassTable();
  classes->Ops()->InitAuthoringClasses(classes);
  void* svc = nullptr;
  CreateOsSupSvc(host_, &svc);
  host_->SetService(spSvcOSSUP, svc);
  CreateTestWinSvc(host_, &svc);
  host_->SetService(spSvcOSWIN, svc);

  // The package, loaded at once as the stream reader's whole delivery is.
  KepFile* context = FileTable::HostContext(host_);
  const std::string name = platform::EnginePath(worldFile.c_str());
  exTRY {
    oftPreloadRec request{};
    request.mode = kPreloadAtOnce;
    request.file = context;
    if (KepFile::PreloadStreamFile(context, &request, name.c_str())) pool_ = request.pool;
    exPopTry(FALSE);
  }
  exCATCH {
    error_ = exGetErrorCode();
    pool_ = nullptr;
    exPopTry(FALSE);
  }
  exEND
  if (!pool_) {
    if (!error_) error_ = 10;
    return;
  }
  ModelArray* models = pool_->root2;
  spHandle* found = models ? models->Ops()->FindObject(models, WorldClass(), "World") : nullptr;
  if (!found) {
    error_ = 13;
    return;
  }
  world_ = static_cast<World*>(found);

  // The window, the device and the view; the view is the host's, so that a
  // camera that attaches becomes its camera.
  dib_ = std::make_unique<DibContext>(width, height);
  draw_ = CreateGdiDrawDevice(host_->pool, dib_->dc());
  window_ = std::make_unique<TestOsWindow>(host_->pool, draw_);
  CreatePlayerSoftwareRenderer(host_, &device_);
  const INT32 bounds[4] = {0, 0, width, height};
  rnScreenMode mode{};
  mode.structSize = sizeof mode;
  mode.size[0] = width;
  mode.size[1] = height;
  device_->Ops()->InitRender(device_, bounds, &mode);
  const ctColor black{0, 0, 0, 255};
  device_->Ops()->SetBackColor(device_, &black);
  view_ = static_cast<cvRender*>(cvRenderClass()->vtbl->New(cvRenderClass(), host_->pool));
  view_->SetWindow(window_->window());
  view_->Ops()->OpenModel(view_, context);
  view_->Ops()->SetBounds(view_, bounds, bounds);
  view_->render = device_;
  view_->viewDistance = static_cast<REAL>(width);
  device_->Ops()->SetViewProject(device_, FALSE, view_->viewDistance);
  host_->view = view_;
  view_->hModel = world_;

  // The world's start: every other geometry model joins the world.
  for (INT32 i = 0; models && i < models->GetNumElements(); ++i) {
    spHandle* model = models->Model(i)->hModel;
    if (!model || model == found || !model->IsA(GeometryClass())) continue;
    auto* g = static_cast<Object*>(model);
    g->Ops()->Attach(g, world_);
    SampleAttachSubtree(g, 0);
    models = pool_->root2;
  }
}

SampleWorld::~SampleWorld() {
  if (view_) {
    view_->render = nullptr;
    view_->hModel = nullptr;
    view_->hCamera = nullptr;
    if (host_->view.get() == view_) host_->view = nullptr;
    view_->vtbl->Release(view_);
  }
  window_.reset();
  if (draw_) draw_->vtbl->Release(draw_);
  if (device_) device_->vtbl->Release(device_);
  dib_.reset();
  // The models leave the world (their update tasks go), then the package's
  // pool goes with both its references: the loader's and that of the host's
  // own file context, which never closes (and whose other pools, the host's
  // among them, stay). So every object, the compiled class too, is unloaded
  // before the host goes.
  if (world_) {
    while (Object* child = world_->GetChild()) {
      SampleDetachSubtree(child, 0);
      child->Ops()->Detach(child);
    }
  }
  if (pool_) {
    KepFile* owner = pool_->file;
    const bool filed = owner && pool_->refCount == 2;
    if (owner) owner->vtbl->ReleasePool(owner, pool_);
    if (!owner || filed) pool_->vtbl->Release(pool_);
  }
  // The real clock before the host goes: a sound feeder asleep under the
  // fake clock (the tone played) wakes up to stop. Then the clock the
  // routine found is given back.
  platform::ClearFakeClock();
  host_->vtbl->Release(host_);
  if (savedClock_) platform::SetFakeClock(*savedClock_);
}

void SampleWorld::Draw(UINT32 ms) {
  if (!world_) return;
  if (frames_ == 0) startMs_ = kSampleStartMs;
  platform::SetFakeClock(startMs_ + ms);
  view_->Ops()->RenderPump(view_);
  ++frames_;
}

void SampleWorld::DrawFrame(INT32 frame, INT32 fps) {
  if (fps <= 0) return;
  while (frames_ < frame) Draw(static_cast<UINT32>(frames_) * 1000u / static_cast<UINT32>(fps));
}

const UINT32* SampleWorld::Frame() const { return dib_ ? static_cast<const UINT32*>(dib_->bits()) : nullptr; }

std::vector<UINT8> SampleWorld::FrameRgb() const {
  std::vector<UINT8> rgb;
  const UINT32* pixels = Frame();
  if (!pixels) return rgb;
  rgb.reserve(static_cast<size_t>(width_) * height_ * 3);
  for (INT32 i = 0; i < width_ * height_; ++i)
    for (int shift : {16, 8, 0}) rgb.push_back(static_cast<UINT8>(pixels[i] >> shift));
  return rgb;
}

bool SampleWorld::WritePng(const std::string& path) const {
  if (!Frame()) return false;
  PngExporter png(path);
  PngExporter::SetPicture(&png, 32, width_, height_, 4 * width_, Frame());
  PngExporter::Write(&png);
  return png.written;
}

Geometry* SampleWorld::Find(const char* name) const {
  if (!world_) return nullptr;
  Object* o = world_->Ops()->HFind(world_, name, GeometryClass());
  return static_cast<Geometry*>(o);
}

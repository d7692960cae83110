// krender FILE [--size WxH] [--frames N] [--bounds] --out OUT.png
//
// Draws the world of a content, web, stream or pool file through a render
// view and the software render device and writes the device's frame buffer
// as a PNG: the file is loaded at once, its first World becomes the view's
// model and its first Camera the view's camera, the device is set up for a
// window of the size (320 x 240 unless --size), the "Background" material
// becomes the back image, and the view pumps N frames (1 unless --frames).
// --bounds adds each geometry's box outline, so a scene's layout shows
// before its meshes are drawn. Exit status 0 when the PNG was written, else
// an engine error number.
//
// krender --seed OUT writes the small world the tests render: a camera,
// three boxes of mesh size and a "Background" material with a 64 x 64
// image, as a pool file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ToolHost.h"
#include "core/files/FileTable.h"
#include "core/files/KepFile.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/osWindow.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxMat4.h"
#include "core/render/GdiDrawDevice.h"
#include "core/render/PngExporter.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/cvRender.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/world/Camera.h"
#include "core/scene/world/World.h"
#include "core/texture/rnTexMap.h"
#include "engine/EngineConfiguration.h"
#include "generic/ProgramInfo.h"
#include "platform/LowThread.h"
#include "platform/Paths.h"
#include "platform/win/Gdi.h"
#include "platform/win/User.h"
#include "view/cvRenderView.h"

namespace {

struct KrenderArgs {
  std::string file;
  std::string out;
  std::string seed;
  INT32 width = 320;
  INT32 height = 240;
  INT32 frames = 1;
  bool bounds = false;
};

constexpr const char* kKrenderUsage =
    "usage: krender FILE [--size WxH] [--frames N] [--bounds] --out OUT.png\n"
    "       krender --seed OUT.pool\n"
    "       krender --help | -h | --version\n";

int KrenderUsage() {
  std::fputs(kKrenderUsage, stderr);
  return 4;
}

bool KrenderParse(int argc, char** argv, KrenderArgs& a) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool more = i + 1 < argc;
    if (arg == "--size" && more) {
      if (std::sscanf(argv[++i], "%dx%d", &a.width, &a.height) != 2) return false;
    } else if (arg == "--frames" && more) {
      a.frames = std::atoi(argv[++i]);
    } else if (arg == "--out" && more) {
      a.out = argv[++i];
    } else if (arg == "--seed" && more) {
      a.seed = argv[++i];
    } else if (arg == "--bounds") {
      a.bounds = true;
    } else if (!arg.empty() && arg[0] != '-' && a.file.empty()) {
      a.file = arg;
    } else {
      return false;
    }
  }
  if (!a.seed.empty()) return true;
  return !a.file.empty() && !a.out.empty() && a.width > 0 && a.height > 0 && a.width <= 8192 &&
         a.height <= 8192 && a.frames >= 0 && a.frames <= 10000;
}

int KrenderFail(INT32 code, const char* what) {
  const char* text = exErrorText(code);
  std::fprintf(stderr, "krender: %s: error %d %s\n", what, code, text ? text : "");
  return code ? code : 1;
}

// The pool of the file: a content, web or stream file at once, else a whole
// pool file.
Pool* KrenderLoad(spInstance* host, const std::string& path) {
  KepFile* ctx = FileTable::HostContext(host);
  const std::string name = platform::EnginePath(path.c_str());
  Pool* pool = nullptr;
  exTRY {
    oftPreloadRec request{};
    request.mode = kPreloadAtOnce;
    request.file = ctx;
    if (KepFile::PreloadStreamFile(ctx, &request, name.c_str())) pool = request.pool;
    if (!pool) pool = KepFile::LoadPoolFile(ctx, name.c_str());
    exPopTry(FALSE);
  }
  exCATCH {
    pool = nullptr;
    exPopTry(FALSE);
  }
  exEND
  return pool;
}

// The first live object of the pool that is a cls (or derives from it).
template <class T>
T* KrenderFind(Pool* pool, spClass* cls, const CHAR* name = nullptr) {
  mmBlockWalker walk(HostOfPool(pool)->GetMmSys()->heap);
  while (mmBlockHeader* h = walk.Next()) {
    if (!h->refCount || h->pool.get() != pool || !(h->flags & mmfObject)) continue;
    auto* object = static_cast<spHandle*>(BlockData(h));
    if (!object->IsA(cls)) continue;
    auto* found = static_cast<T*>(object);
    if (name && !found->Ops()->IsNamed(found, name)) continue;
    return found;
  }
  return nullptr;
}

// The device krender draws with: the software device whose
// PerformUpdateRender, once the world is drawn, adds each geometry's box
// outline in white (--bounds), from the render arguments' view matrix.
void KrenderBounds(rnRender* device, Geometry* g, const fxMat4& viewMat, INT32 depth) {
  if (!g || depth > kGeometryMaxDepth) return;
  fxMat4 m;
  fxMat4Mul(g->absMat, viewMat, m);
  const fxCubeBounds& c = g->relCube;
  if (c.minx <= c.maxx && c.miny <= c.maxy && c.minz <= c.maxz) device->Ops()->RenderBounds(device, &m, &c);
  for (Object* child = g->GetChild(); child; child = child->GetNext())
    if (static_cast<spHandle*>(child)->IsA(GeometryClass()))
      KrenderBounds(device, static_cast<Geometry*>(child), viewMat, depth + 1);
}

void KrenderPerformWithBounds(rnRender* device, void* model, void* parms) {
  SoftRenderDevice::PerformUpdateRender(device, model, parms);
  auto* args = static_cast<RenderArgs*>(parms);
  if (!model || !args) return;
  const ctColor white{255, 255, 255, 255};
  ctColor old{};
  device->Ops()->SetLineColor(device, &white, &old);
  KrenderBounds(device, static_cast<Geometry*>(model), args->viewMat, 0);
  device->Ops()->SetLineColor(device, &old, nullptr);
}

const SoftRenderDeviceMethods* KrenderBoundsMethods() {
  static const SoftRenderDeviceMethods* table = [] {
    SoftRenderDeviceMethods m = *SoftRenderDevice::Methods();
    m.PerformUpdateRender = KrenderPerformWithBounds;
    return MakeStaticTable(m);
  }();
  return table;
}

// The window object of the view: its drawing device is the window's.
struct KrenderWindow : osWindow {
  static HRESULT QueryInterface(osWindow*, const GUID*, void** out) {
    if (out) *out = nullptr;
    return static_cast<HRESULT>(0x80004002);  // E_NOINTERFACE
  }
  static UINT32 AddRef(osWindow* self) { return ++self->refCount; }
  static UINT32 Release(osWindow* self) { return --self->refCount; }
  static void SetBounds(osWindow*, const INT32*) {}
  static void InvalRect(osWindow* self, const INT32* b) {
    if (!b) return;
    const RECT r{b[0], b[1], b[2], b[3]};
    ::InvalidateRect(self->window, &r, FALSE);
  }
  static osDevice* BeginDraw(osWindow* self, osDevice** saved) {
    if (saved) *saved = nullptr;
    return reinterpret_cast<osDevice*>(static_cast<uintptr_t>(self->serviceWords[0]));
  }
  static void EndDraw(osWindow*, osDevice*, osDevice*) {}
  static void Unused(osWindow*) {}
  static HWND GetWindowHandle(osWindow* self) { return self->window; }
  static void SetClipRect(osWindow* self, INT32 l, INT32 t, INT32 r, INT32 b) {
    self->clip[0] = l, self->clip[1] = t, self->clip[2] = r, self->clip[3] = b;
  }
  static void Identity(osWindow*, INT32*) {}
  static const osWindowMethods* Methods() {
    static const osWindowMethods* table = MakeStaticTable(
        osWindowMethods{QueryInterface, AddRef, Release, SetBounds, InvalRect, BeginDraw, EndDraw, Unused,
                        Unused, GetWindowHandle, SetClipRect, Identity, Identity});
    return table;
  }
};

// The seed world: a camera 400 in front of the origin looking along +z,
// three meshes (boxes of 80 units) spread across the view, and the
// "Background" material with a 64 x 64 checker image, saved as a whole
// compressed pool file.
int KrenderSeed(const std::string& out) {
  spInstance* host = NewToolHost();
  if (!host) return KrenderFail(exErrOutOfMemory, "no engine");
  mmSys* mm = host->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  INT32 code = 0;
  exTRY {
    auto make = [pool](spClass* cls, const CHAR* name) {
      auto* o = static_cast<Object*>(cls->vtbl->New(cls, pool));
      o->Ops()->SetName(o, name);
      return o;
    };
    auto* world = static_cast<World*>(make(WorldClass(), "World"));
    auto* camera = static_cast<Camera*>(make(CameraClass(), "Camera"));
    fxMat4 m = fxIdentityMat4;
    m.mZ = -400;
    camera->Ops()->SetRelMat(camera, &m);
    mdCameraSettings settings{};
    camera->GetAttributes(&settings);
    settings.viewDistance = 320;
    settings.hither = -300;
    settings.yon = 4000;
    settings.orthographic = FALSE;
    camera->SetAttributes(&settings);
    camera->Ops()->Attach(camera, world);
    const REAL places[3][3] = {{-130, -20, 100}, {0, 40, 300}, {140, -10, 150}};
    const CHAR* names[3] = {"Left", "Middle", "Right"};
    for (int i = 0; i < 3; ++i) {
      auto* mesh = static_cast<Geometry*>(make(PolyClass(), names[i]));
      fxMat4 at = fxIdentityMat4;
      at.mX = places[i][0];
      at.mY = places[i][1];
      at.mZ = places[i][2];
      mesh->Ops()->SetRelMat(mesh, &at);
      const fxCubeBounds box = {-40, -40, -40, 40, 40, 40};
      mesh->Ops()->SetRelCube(mesh, &box);
      mesh->Ops()->Attach(mesh, world);
    }
    auto* background = static_cast<Material*>(make(MaterialClass(), "Background"));
    rnTexMapClass* maps = rnTexMapClassDesc();
    rnTexMap* image = maps->Ops()->NewTexMap(maps, pool, 64, 64, 32);
    auto* pixels = static_cast<UINT8*>(image->Ops()->GetDataPtr(image));
    for (INT32 y = 0; y < 64; ++y)
      for (INT32 x = 0; x < 64; ++x) {
        // Blue and dark blue squares of 16 pixels; bytes B, G, R, A.
        const bool light = ((x / 16) + (y / 16)) % 2 == 0;
        UINT8* p = pixels + y * image->txRowBytes + 4 * x;
        p[0] = light ? 200 : 110;
        p[1] = light ? 120 : 50;
        p[2] = light ? 60 : 20;
        p[3] = 255;
      }
    background->Ops()->AttachMap(background, image, 0);
    fiSys* files = host->GetFiSys();
    const std::string name = platform::EnginePath(out.c_str());
    fiFile* f = files->Ops()->OpenFile(files, name.c_str(), fiModeWrite, 0);
    if (!f) exTHROW(exErrFileCorrupt);
    f->compressed = TRUE;
    pool->vtbl->WriteToStream(pool, f, nullptr);
    f->vtbl->Release(f);
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  if (code) return KrenderFail(code, out.c_str());
  std::printf("%s: world, camera, 3 meshes, background\n", out.c_str());
  return 0;
}

LRESULT KrenderWindowProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

int KrenderRun(const KrenderArgs& a) {
  spInstance* host = NewToolHost();
  if (!host) return KrenderFail(exErrOutOfMemory, "no engine");
  Pool* pool = KrenderLoad(host, a.file);
  if (!pool) return KrenderFail(exErrFileMissing, a.file.c_str());
  auto* world = KrenderFind<World>(pool, WorldClass());
  if (!world) return KrenderFail(exErrFileMissing, "no world in the file");
  auto* camera = KrenderFind<Camera>(pool, CameraClass());

  // The window and its drawing device.
  WNDCLASSA wc{};
  wc.lpfnWndProc = KrenderWindowProc;
  wc.lpszClassName = "krender";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "krender", "krender", 0, 0, 0, a.width, a.height, 0, 0, 0, nullptr);
  HDC dc = GetDC(window);
  osDevice* windowDevice = dc ? CreateGdiDrawDevice(host->pool, dc) : nullptr;
  if (!windowDevice) return KrenderFail(exErrNoBackport, "no window");
  auto* oswin = static_cast<osWindow*>(AllocOrRaise(host->pool, sizeof(osWindow), kOsWindowTag));
  std::memset(static_cast<void*>(oswin), 0, sizeof(osWindow));
  oswin->vtbl = KrenderWindow::Methods();
  oswin->refCount = 1;
  oswin->window = window;
  for (INT32& c : oswin->clip) c = -1;
  oswin->serviceWords[0] = static_cast<UINT32>(reinterpret_cast<uintptr_t>(windowDevice));

  // The device, set up for the window.
  rnRender* device = nullptr;
  CreateSoftwareRenderer(host, &device);
  if (!device) return KrenderFail(exErrOutOfMemory, "no device");
  if (a.bounds) device->vtbl = KrenderBoundsMethods();
  const rnRenderMethods* ops = device->Ops();
  const INT32 bounds[4] = {0, 0, a.width, a.height};
  rnScreenMode mode{};
  mode.structSize = sizeof mode;
  mode.size[0] = a.width;
  mode.size[1] = a.height;
  mode.win = window;
  if (ops->InitRender(device, bounds, &mode) != 0)
    return KrenderFail(exErrNoBackport, "the device cannot be set up");
  const ctColor black{0, 0, 0, 255};
  ops->SetBackColor(device, &black);

  // The view: the world as its model, the camera, the background, and the
  // projection distance of the render width.
  spClass* views = cvRenderClass();
  auto* view = static_cast<cvRender*>(views->vtbl->New(views, host->pool));
  if (!view) return KrenderFail(exErrOutOfMemory, "no view");
  cvRender* previous = host->view;
  host->view = view;
  view->oswin = oswin;
  view->Ops()->OpenModel(view, FileTable::HostContext(host));
  view->Ops()->SetBounds(view, bounds, bounds);
  view->render = device;
  view->viewDistance = static_cast<REAL>(a.width);
  ops->SetViewProject(device, FALSE, view->viewDistance);
  view->hModel = world;
  if (camera) {
    view->hCamera = camera;
    view->Ops()->SetCamera(view, camera);
  }
  if (auto* background = KrenderFind<Material>(pool, MaterialClass(), "Background"))
    view->Ops()->SetBackground(view, background);

  for (INT32 f = 0; f < a.frames; ++f) view->Ops()->RenderPump(view);

  PngExporter png(a.out);
  INT32 code = 0;
  exTRY {
    ops->SaveBackPort(device, &png);
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  view->render = nullptr;
  view->hModel = nullptr;
  view->hCamera = nullptr;
  host->view = previous;
  device->vtbl->Release(device);
  windowDevice->vtbl->Release(windowDevice);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  if (code) return KrenderFail(code, "saving the frame");
  if (!png.written) return KrenderFail(exErrFileCorrupt, a.out.c_str());
  std::printf("%s: %d x %d, %d frame%s\n", a.out.c_str(), a.width, a.height, a.frames,
              a.frames == 1 ? "" : "s");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerProgramInfo(argc, argv, "krender", kKrenderUsage, kEngineVersion)) return 0;
  InstallEngineConfiguration();  // the tool's composition root: the engine's part alone
  KrenderArgs a;
  if (!KrenderParse(argc, argv, a)) return KrenderUsage();
  return platform::RunOnLowStack([&] { return a.seed.empty() ? KrenderRun(a) : KrenderSeed(a.seed); });
}

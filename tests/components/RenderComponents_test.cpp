// The render component libraries as the engine meets them: `softrender`
// loaded from the components folder of the build, its export and component
// object, the device it hands over (the software device in its player
// configuration), the component manager's search through the built folder
// and its manifest, failures under the fault injector, and the three
// libraries in one process beside the test program's own engine.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "components/ComponentEntry.h"
#include "core/files/KepFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/net/ComponentManager.h"
#include "core/objects/StrTable.h"
#include "core/render/BitmapExporter.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPort.h"
#include "platform/Paths.h"
#include "platform/win/Library.h"
#include "platform/win/Module.h"
#include "platform/win/Sync.h"
#include "support/EngineProbes.h"
#include "support/FaultInjector.h"
#include "support/TestHost.h"
#include "support/TestWinSvc.h"
#include "view/cvRenderView.h"

namespace fs = std::filesystem;

namespace {

constexpr INT32 kWidth = 64, kHeight = 48;
constexpr UINT32 kBack = 0x102030;

// {00000000-0000-0000-C000-000000000046} is IUnknown; this one is nobody's.
constexpr GUID kUnknownInterface = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

std::string LibraryPath(const char* file) {
  return platform::EnginePath((fs::path(KEMRA_COMPONENTS_FOLDER) / file).c_str());
}

// Whether a file of this name is mapped into the process.
bool Mapped(const fs::path& file) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream s;
  s << maps.rdbuf();
  return s.str().find(file.string()) != std::string::npos;
}

IKemraComponent* ComponentOf(rnRender* device) {
  void* out = nullptr;
  EXPECT_EQ(device->vtbl->QueryInterface(device, &IID_IKemraComponent, &out), S_OK);
  return static_cast<IKemraComponent*>(out);
}

class RenderComponent : public testing::Test {
 protected:
  void SetUp() override {
    // The machine-wide component lock of this test's own.
    locks_ = fs::temp_directory_path() /
             ("kemra-rcomp-locks-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    platform::SetLockFolder(locks_.c_str());
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    void* win = nullptr;
    ASSERT_EQ(CreateTestWinSvc(host_, &win), 0);
    host_->SetService(spSvcOSWIN, win);
    spClassTable* classes = host_->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    mm_ = host_->GetMmSys();
    blocksBefore_ = LiveBlockCount(mm_);
  }
  void TearDown() override {
    for (HMODULE m : modules_) FreeLibrary(m);
    host_->vtbl->Release(host_);
    platform::SetLockFolder(nullptr);
    std::error_code ignored;
    fs::remove_all(locks_, ignored);
  }

  KemraCreateComponentFunc Load(const char* file) {
    HMODULE m = LoadLibraryA(LibraryPath(file).c_str());
    EXPECT_NE(m, 0u) << file;
    if (!m) return nullptr;
    modules_.push_back(m);
    return reinterpret_cast<KemraCreateComponentFunc>(GetProcAddress(m, "KemraCreateComponent"));
  }
  rnRender* Create(KemraCreateComponentFunc create) {
    void* slot = nullptr;
    EXPECT_EQ(create(host_, &slot), 0);
    return static_cast<rnRender*>(slot);
  }

  // InitRender at kWidth x kHeight, the frame filled with kBack.
  UINT32 Init(rnRender* device) {
    const INT32 bounds[4] = {0, 0, kWidth, kHeight};
    rnScreenMode mode{};
    mode.structSize = sizeof mode;
    mode.size[0] = kWidth;
    mode.size[1] = kHeight;
    const UINT32 result = device->Ops()->InitRender(device, bounds, &mode);
    if (result == 0) {
      rnPort* port = SoftRenderDevice::Of(device)->framePort;
      port->vtbl->LockPixels(port);
      port->vtbl->FillRect(port, kBack, bounds);
    }
    return result;
  }
  // A flat square over the whole view at view depth z, in grey level g.
  static void Square(rnRender* device, REAL z, UINT8 g) {
    const ctColor c{g, g, g, 255};
    device->Ops()->SetLineColor(device, &c, nullptr);
    REAL polys[30] = {-400, -400, z, 1, 1, 400, -400, z, 1, 1, 400,  400, z, 1, 1,
                      -400, -400, z, 1, 1, 400, 400,  z, 1, 1, -400, 400, z, 1, 1};
    device->Ops()->RenderPolys(device, mdMAT_FLATSHADE, polys, 5, 2, nullptr);
  }
  // The same square drawn by the test program's own engine: its software
  // device in the player configuration.
  std::vector<UINT32> EngineSquare(REAL z, UINT8 g) {
    rnRender* engine = nullptr;
    EXPECT_EQ(CreatePlayerSoftwareRenderer(host_, &engine), 0);
    EXPECT_EQ(Init(engine), 0u);
    Square(engine, z, g);
    std::vector<UINT32> frame = Frame(engine);
    engine->vtbl->Release(engine);
    return frame;
  }
  static std::vector<UINT32> Frame(rnRender* device) {
    rnPort* p = SoftRenderDevice::Of(device)->framePort;
    const auto* pixels = reinterpret_cast<const UINT32*>(p->pixels.get());
    std::vector<UINT32> frame;
    for (INT32 y = 0; y < kHeight; ++y)
      for (INT32 x = 0; x < kWidth; ++x) frame.push_back(pixels[y * (p->rowBytes / 4) + x] & 0xFFFFFF);
    return frame;
  }

  spInstance* host_ = nullptr;
  mmSys* mm_ = nullptr;
  INT32 blocksBefore_ = 0;
  std::vector<HMODULE> modules_;
  fs::path locks_;
};

// --- The component object -----------------------------------------------------

TEST_F(RenderComponent, ComponentObjectAnswersItsTable) {
  KemraCreateComponentFunc create = Load("softrender.dll");
  ASSERT_NE(create, nullptr);
  rnRender* device = Create(create);
  ASSERT_NE(device, nullptr);
  IKemraComponent* c = ComponentOf(device);
  ASSERT_NE(c, nullptr);
  auto* object = static_cast<KemraComponent*>(c);
  EXPECT_EQ(object->refCount, 2u);  // the device's and ours
  EXPECT_EQ(object->host.get(), host_);
  EXPECT_EQ(BlockHeader(object)->size, 16u);
  EXPECT_EQ(BlockHeader(object)->tag, 0u);
  const IKemraComponentMethods* ops = c->vtbl;

  // The texts: a buffer one byte short is left alone.
  struct TextCase {
    bool name;
    UINT32 length;
    INT32 result;
    const char* text;  // what the buffer holds after
  };
  // clang-format off
  const TextCase texts[] = {
      // name   length  result  buffer
      {true,    12,     -1,     "xxxxxxxxxxxxxxxx"},
      {true,    13,     0,      "render.sw.32"},
      {true,    64,     0,      "render.sw.32"},
      {false,   10,     -1,     "xxxxxxxxxxxxxxxx"},
      {false,   11,     0,      "5.0.1.3749"},
      {false,   24,     0,      "5.0.1.3749"},
  };
  // clang-format on
  for (const TextCase& t : texts) {
    CHAR buffer[17] = "xxxxxxxxxxxxxxxx";
    const INT32 r = t.name ? ops->GetName(c, buffer, t.length) : ops->GetVersion(c, buffer, t.length);
    EXPECT_EQ(r, t.result) << t.name << " " << t.length;
    EXPECT_STREQ(buffer, t.text) << t.name << " " << t.length;
  }
  EXPECT_EQ(ops->GetStatus(c), 1);
  EXPECT_EQ(ops->GetFlags(c), 0u);
  EXPECT_EQ(ops->GetService(c), device);

  // Interfaces: itself for IUnknown and the component identifier.
  struct QueryCase {
    const GUID* iid;
    HRESULT result;
    bool itself;
  };
  const QueryCase queries[] = {
      {&IID_IKemraComponent, S_OK, true},
      {&IID_IUnknown, S_OK, true},
      {&kUnknownInterface, static_cast<HRESULT>(0x80004002), false},
  };
  for (const QueryCase& q : queries) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(ops->QueryInterface(c, q.iid, &out), q.result);
    EXPECT_EQ(out, q.itself ? static_cast<void*>(c) : nullptr);
    if (q.itself) {
      EXPECT_EQ(ops->Release(c), 2u);
    }
  }

  // The device's last Release leaves the object we hold without a device;
  // our Release then frees its block.
  EXPECT_EQ(device->vtbl->Release(device), 0u);
  EXPECT_EQ(object->refCount, 1u);
  EXPECT_EQ(ops->GetService(c), nullptr);
  EXPECT_EQ(ops->Release(c), 0u);
  EXPECT_EQ(LiveBlockCount(mm_), blocksBefore_);
}

TEST_F(RenderComponent, ExportTwiceGivesTwoDevices) {
  KemraCreateComponentFunc create = Load("softrender.dll");
  ASSERT_NE(create, nullptr);
  rnRender* devices[2] = {Create(create), Create(create)};
  ASSERT_NE(devices[0], nullptr);
  ASSERT_NE(devices[1], nullptr);
  EXPECT_NE(devices[0], devices[1]);
  EXPECT_NE(devices[0]->component.get(), devices[1]->component.get());
  for (rnRender* d : devices) {
    EXPECT_EQ(d->refCount, 1u);
    EXPECT_EQ(BlockHeader(d)->tag, kRenderDeviceTag);
    EXPECT_EQ(BlockHeader(d)->pool.get(), host_->pool.get());
    const auto* bytes = reinterpret_cast<const UINT8*>(d);
    bool zero = true;
    for (size_t i = sizeof(spService); i < sizeof(SoftRenderDevice); ++i) zero = zero && bytes[i] == 0;
    EXPECT_TRUE(zero);
    EXPECT_EQ(static_cast<KemraComponent*>(d->component.get())->device.get(), d);
    EXPECT_EQ(static_cast<KemraComponent*>(d->component.get())->refCount, 1u);
  }
  for (rnRender* d : devices) EXPECT_EQ(d->vtbl->Release(d), 0u);
  EXPECT_EQ(LiveBlockCount(mm_), blocksBefore_);
}

// The export's errors reach the frame the host armed, through the host
// instance the library recorded: a failing host pool raises 1 into the test's
// frame and the slot stays null with no block left, whichever request fails.
TEST_F(RenderComponent, ExportUnderFaultInjectorLeavesNullSlot) {
  KemraCreateComponentFunc create = Load("softrender.dll");
  ASSERT_NE(create, nullptr);
  FaultInjector faults;
  INT32 failures = 0;
  for (int64_t failAt = 1; failAt < 50; ++failAt) {
    void* slot = reinterpret_cast<void*>(1);
    faults.Arm(failAt);
    const INT32 code = RaisedCode([&] { create(host_, &slot); });
    const FaultKind failed = faults.Failed();
    faults.Disarm();
    if (failed == FaultKind::kNone) {
      ASSERT_NE(slot, nullptr);
      auto* device = static_cast<rnRender*>(slot);
      device->vtbl->Release(device);
      EXPECT_EQ(LiveBlockCount(mm_), blocksBefore_);
      break;
    }
    ++failures;
    EXPECT_EQ(code, exErrOutOfMemory) << failAt;
    EXPECT_EQ(slot, nullptr) << failAt;
    EXPECT_EQ(LiveBlockCount(mm_), blocksBefore_) << failAt;
  }
  EXPECT_EQ(failures, 2);  // the device, then its component object
}

// --- The device's player configuration ------------------------------------------

struct Exporter : BitmapExporter {
  INT32 writes = 0;
};

TEST_F(RenderComponent, PlayerDifferences) {
  KemraCreateComponentFunc create = Load("softrender.dll");
  ASSERT_NE(create, nullptr);
  rnRender* device = Create(create);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(Init(device), 0u);
  const rnRenderMethods* ops = device->Ops();
  SoftRenderDevice* soft = SoftRenderDevice::Of(device);
  EXPECT_EQ(soft->infoBuffer.cellSize, 4);

  // A square at depth 100 with object number -3: the object number is kept
  // sign-extended, and the per-pixel queries read no object info.
  ops->SetObjectInfo(device, -3);
  EXPECT_EQ(soft->infoBuffer.info, 0xFFFFFFFDu);
  Square(device, 100.0f, 200);
  const std::vector<UINT32> drawn = Frame(device);
  const INT32 centre[2] = {kWidth / 2, kHeight / 2};
  // The projected depth of z = 100 at distance d = 4 x width, times 2^32.
  const REAL d = 4.0f * kWidth;
  const float depth = 100.0f * d / (d + 100.0f);
  const auto* cells = reinterpret_cast<const REAL*>(soft->infoBuffer.cells.get());
  EXPECT_EQ(cells[centre[1] * soft->infoBuffer.pitch + centre[0]], depth);
  EXPECT_EQ(ops->GetZDepth(device, centre), static_cast<INT32>(static_cast<UINT32>(static_cast<uint64_t>(
                                                static_cast<double>(depth) * 4294967296.0))));

  static Exporter exporter;
  static const BitmapExporterMethods* exporterOps = [] {
    BitmapExporterMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    m.SetPicture = [](BitmapExporter* e, INT32, INT32, INT32, INT32, const void*) {
      ++static_cast<Exporter*>(e)->writes;
    };
    m.Write = [](BitmapExporter* e) { return ++static_cast<Exporter*>(e)->writes; };
    return MakeStaticTable(m);
  }();
  exporter.vtbl = exporterOps;
  fxMat4 mat = fxIdentityMat4;
  const fxCubeBounds cube = {-50, -50, 50, 50, 50, 150};
  const REAL circleAt[3] = {0, 0, 100};
  struct Case {
    const char* operation;
    void (*run)(rnRender* device, const fxMat4* mat, const fxCubeBounds* cube, const REAL* at);
  };
  const Case cases[] = {
      {"GetObjectInfo",
       [](rnRender* dv, const fxMat4*, const fxCubeBounds*, const REAL*) {
         const INT32 p[2] = {kWidth / 2, kHeight / 2};
         EXPECT_EQ(dv->Ops()->GetObjectInfo(dv, p), 0);
       }},
      {"GetRenderInfo",
       [](rnRender* dv, const fxMat4*, const fxCubeBounds*, const REAL*) {
         const INT32 p[2] = {kWidth / 2, kHeight / 2};
         EXPECT_EQ(dv->Ops()->GetRenderInfo(dv, p), 0);
       }},
      {"SaveBackPort", [](rnRender* dv, const fxMat4*, const fxCubeBounds*,
                          const REAL*) { dv->Ops()->SaveBackPort(dv, &exporter); }},
      {"SetBackImageTime", [](rnRender* dv, const fxMat4*, const fxCubeBounds*,
                              const REAL*) { dv->Ops()->SetBackImageTime(dv, 2.5f); }},
      {"RenderAxis",
       [](rnRender* dv, const fxMat4* m, const fxCubeBounds*, const REAL*) { dv->Ops()->RenderAxis(dv, m); }},
      {"Render3Axis", [](rnRender* dv, const fxMat4* m, const fxCubeBounds*,
                         const REAL*) { dv->Ops()->Render3Axis(dv, m); }},
      {"RenderCircle", [](rnRender* dv, const fxMat4*, const fxCubeBounds*,
                          const REAL* at) { dv->Ops()->RenderCircle(dv, at, 10.0f); }},
      {"RenderBounds", [](rnRender* dv, const fxMat4* m, const fxCubeBounds* c,
                          const REAL*) { dv->Ops()->RenderBounds(dv, m, c); }},
      {"Render3Bounds", [](rnRender* dv, const fxMat4* m, const fxCubeBounds* c,
                           const REAL*) { dv->Ops()->Render3Bounds(dv, m, c); }},
  };
  for (const Case& c : cases) {
    c.run(device, &mat, &cube, circleAt);
    EXPECT_EQ(Frame(device), drawn) << c.operation;
    EXPECT_EQ(cells[centre[1] * soft->infoBuffer.pitch + centre[0]], depth) << c.operation;
  }
  EXPECT_EQ(exporter.writes, 0);
  EXPECT_EQ(device->vtbl->Release(device), 0u);
  EXPECT_EQ(LiveBlockCount(mm_), blocksBefore_);
}

// A refused port leaves InitRender with -1, and the device released after it
// leaves nothing.
TEST_F(RenderComponent, InitRenderFailureLeavesNothing) {
  KemraCreateComponentFunc create = Load("softrender.dll");
  ASSERT_NE(create, nullptr);
  rnRender* device = Create(create);
  ASSERT_NE(device, nullptr);
  void* ports = host_->GetService(spSvcRNPORT);
  host_->SetService(spSvcRNPORT, nullptr);
  EXPECT_EQ(Init(device), 0xFFFFFFFFu);
  host_->SetService(spSvcRNPORT, ports);
  EXPECT_EQ(device->vtbl->Release(device), 0u);
  EXPECT_EQ(LiveBlockCount(mm_), blocksBefore_);
}

// A host-pool raise inside the device's own frames stops there: each failed
// request of InitRender leaves it answering -1, nothing reaches the test's
// frame, and the released device leaves nothing.
TEST_F(RenderComponent, InitRenderUnderFaultInjectorAnswersFailure) {
  KemraCreateComponentFunc create = Load("softrender.dll");
  ASSERT_NE(create, nullptr);
  FaultInjector faults;
  INT32 failures = 0;
  for (int64_t failAt = 1; failAt < 100; ++failAt) {
    rnRender* device = Create(create);
    ASSERT_NE(device, nullptr);
    UINT32 result = 0;
    faults.Arm(failAt);
    const INT32 code = RaisedCode([&] { result = Init(device); });
    const FaultKind failed = faults.Failed();
    faults.Disarm();
    EXPECT_EQ(code, exErrNone) << failAt;
    EXPECT_EQ(device->vtbl->Release(device), 0u);
    EXPECT_EQ(LiveBlockCount(mm_), blocksBefore_) << failAt;
    if (failed == FaultKind::kNone) {
      EXPECT_EQ(result, 0u);
      break;
    }
    // A failed block request of the pool fails the set-up; a failed segment
    // of the low-level allocator the heap may get past.
    if (failed == FaultKind::kBlock) {
      ++failures;
      EXPECT_EQ(result, 0xFFFFFFFFu) << failAt;
    }
  }
  EXPECT_GT(failures, 2);
}

// --- Through the component manager ---------------------------------------------

std::vector<std::string> g_calls;
BOOL RecordCall(BOOL success, const CHAR* name, void*) {
  g_calls.push_back(std::to_string(success) + " " + (name ? name : "(none)"));
  return TRUE;
}

TEST_F(RenderComponent, ManagerLoadsSoftrenderFromTheBuiltFolder) {
  ComponentManager* manager = host_->GetComponentManager();
  ASSERT_NE(manager, nullptr);
  // The search of a preference list calls back with the software component.
  g_calls.clear();
  manager->Ops()->RequestComponent(manager, "render.sw.32,render", spCallbackRegistry::Register(&RecordCall),
                                   nullptr);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"1 render.sw.32", "1 (none)"}));
  // The manager holds the device and its component object.
  const INT32 held = LiveBlockCount(mm_);
  ComponentRecord* record = manager->Ops()->MatchComponent(manager, "render.sw.32");
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->version, "5.0.1.3749");
  EXPECT_STREQ(record->file.get(), "softrender");
  auto* device = reinterpret_cast<rnRender*>(manager->Ops()->TakeComponent(manager, "render.sw.32"));
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->refCount, 1u);
  EXPECT_EQ(Init(device), 0u);
  Square(device, 50.0f, 120);
  EXPECT_NE(Frame(device)[kWidth * kHeight / 2 + kWidth / 2], kBack);
  EXPECT_EQ(Frame(device), EngineSquare(50.0f, 120));
  EXPECT_EQ(device->vtbl->Release(device), 0u);
  EXPECT_EQ(LiveBlockCount(mm_), held - 2);
}

// The view's own search: a 32-bit content file asks for
// "render.sw.32,render", and the view hears of the software component and
// of the whole request's success.
TEST_F(RenderComponent, ViewSearchFindsSoftrender) {
  static std::vector<std::string> calls;
  calls.clear();
  static const cvRenderPlayerOps player = [] {
    cvRenderPlayerOps p = *cvRenderDefaultOps();
    p.OnRenderLoad = [](cvRender*, BOOL status, const CHAR* name) -> INT32 {
      calls.push_back("OnRenderLoad(" + std::to_string(status) + ", " + name + ")");
      return 1;
    };
    p.OnAllComponentsLoaded = [](cvRender*, BOOL status) {
      calls.push_back("OnAllComponentsLoaded(" + std::to_string(status) + ")");
    };
    p.ExtraHeader = [](cvRender*, UINT32* length) -> const void* {
      *length = 0;
      return nullptr;
    };
    return p;
  }();
  const cvRenderPlayerOps* previous = SetcvRenderPlayerOps(&player);
  Pool* pool = mm_->vtbl->NewPool(mm_);
  StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
  auto* view = static_cast<cvRender*>(cvRenderClass()->vtbl->New(cvRenderClass(), pool));
  ASSERT_NE(view, nullptr);
  KepFile file{};
  file.playerFlags = kpfUse32BitPlayer;
  view->openFile = &file;
  cvRender::LoadRenderer(view);
  view->openFile = nullptr;
  EXPECT_EQ(calls, (std::vector<std::string>{"OnRenderLoad(1, render.sw.32)", "OnAllComponentsLoaded(1)"}));
  EXPECT_EQ(view->screenMode->bpp, 4);
  view->vtbl->Release(view);
  pool->vtbl->Release(pool);
  SetcvRenderPlayerOps(previous);
}

// A manifest whose version range leaves the library out: the library is
// never loaded, so none of its code runs.
TEST_F(RenderComponent, ManifestRangeRefusesWithoutLoading) {
  const fs::path root =
      fs::temp_directory_path() / ("kemra-rcomp-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
  const fs::path folder = root / "components";
  fs::create_directories(folder);
  fs::copy_file(fs::path(KEMRA_COMPONENTS_FOLDER) / "softrender.dll", folder / "softrender.dll",
                fs::copy_options::overwrite_existing);
  std::ofstream(folder / "ver0500w.xml")
      << "<components>\n<comp name=\"render.sw.32\" file=\"softrender\" minvers=\"5.0.0.0\" "
         "maxvers=\"5.0.1.1\""
         " mincore=\"5.0.0.0\" maxcore=\"5.0.9.9999\" descr=\"Software renderer\"/>\n</components>\n";
  platform::SetModuleFileName(platform::EnginePath((root / "prog.exe").c_str()).c_str());
  void* out = nullptr;
  ASSERT_EQ(CreateComponentManager(host_, &out), 0);
  auto* manager = static_cast<ComponentManager*>(out);
  g_calls.clear();
  manager->Ops()->RequestComponent(manager, "render.sw.32", spCallbackRegistry::Register(&RecordCall),
                                   nullptr);
  ASSERT_FALSE(g_calls.empty());
  EXPECT_EQ(g_calls.back(), "0 (none)");
  EXPECT_EQ(manager->Ops()->TakeComponent(manager, "render.sw.32"), nullptr);
  ASSERT_EQ(manager->NumRecords(), 1);
  EXPECT_EQ(manager->Record(0)->module, 0u);
  EXPECT_FALSE(Mapped(folder / "softrender.dll"));
  manager->vtbl->Release(manager);
  platform::SetModuleFileName(nullptr);
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

// The three libraries in one process beside the test program's engine. The
// hardware libraries load, state their version and make their devices.
TEST_F(RenderComponent, ThreeLibrariesInOneProcess) {
  struct Library {
    const char* file;
    const char* name;
    bool device;
    bool drawn;  // the test draws with it (the software device)
  };
  const Library libraries[] = {
      {"softrender.dll", "render.sw.32", true, true},
      {"directrender.dll", "render.hw.dx", true, false},
      {"openglrender.dll", "render.hw.ogl", true, false},
  };
  ComponentManager* manager = host_->GetComponentManager();
  ASSERT_NE(manager, nullptr);
  for (const Library& l : libraries) {
    SCOPED_TRACE(l.file);
    KemraCreateComponentFunc create = Load(l.file);
    ASSERT_NE(create, nullptr) << l.file;
    // The version range as a manifest's record holds it, in the host's pool.
    auto* range = static_cast<CHAR*>(host_->pool->vtbl->Alloc(host_->pool, 24, 0));
    std::memcpy(range, "5.0.1.3749\0005.0.1.3749", 22);
    ComponentRecord probe{};
    probe.minvers = range;
    probe.maxvers = range + 11;
    const BOOL inRange =
        ComponentManager::CheckComponentVersion(manager, &probe, LibraryPath(l.file).c_str());
    host_->pool->vtbl->ReleaseBlock(host_->pool, range);
    EXPECT_TRUE(inRange);
    void* slot = nullptr;
    const INT32 result = create(host_, &slot);
    if (!l.device) {
      EXPECT_EQ(result, -1) << l.file;
      EXPECT_EQ(slot, nullptr) << l.file;
      EXPECT_EQ(LiveBlockCount(mm_), blocksBefore_) << l.file;
      continue;
    }
    ASSERT_EQ(result, 0);
    auto* device = static_cast<rnRender*>(slot);
    IKemraComponent* c = ComponentOf(device);
    CHAR name[64];
    EXPECT_EQ(c->vtbl->GetName(c, name, sizeof name), 0);
    EXPECT_STREQ(name, l.name);
    c->vtbl->Release(c);
    if (!l.drawn) {
      EXPECT_EQ(device->vtbl->Release(device), 0u);
      EXPECT_EQ(LiveBlockCount(mm_), blocksBefore_);
      continue;
    }
    ASSERT_EQ(Init(device), 0u);
    Square(device, 80.0f, 60);
    EXPECT_NE(Frame(device)[0], kBack);
    EXPECT_EQ(Frame(device), EngineSquare(80.0f, 60));
    EXPECT_EQ(device->vtbl->Release(device), 0u);
    EXPECT_EQ(LiveBlockCount(mm_), blocksBefore_);
  }
  for (HMODULE m : modules_) EXPECT_NE(FreeLibrary(m), 0);
  modules_.clear();
}

// The installed layout the player finds: the three libraries beside the core
// in the shared folder's "core", and the shared folder's manifest names them,
// the OpenGL renderer before the DirectX one: "render.hw" takes the first it
// matches, and only OpenGL draws on this platform.
TEST_F(RenderComponent, InstalledLayoutHoldsTheLibrariesBesideTheCore) {
  const fs::path shared = fs::path(KEMRA_COMPONENTS_FOLDER).parent_path().parent_path() / "Kemra";
  for (const char* file : {"rudo224.dll", "softrender.dll", "directrender.dll", "openglrender.dll"})
    EXPECT_TRUE(fs::exists(shared / "core" / file)) << file;
  void* out = nullptr;
  ASSERT_EQ(CreateComponentManager(host_, &out), 0);
  auto* manager = static_cast<ComponentManager*>(out);
  ASSERT_TRUE(
      ComponentManager::LoadComponentManifest(manager, platform::EnginePath(shared.c_str()).c_str(), FALSE));
  std::vector<std::string> rows;
  for (INT32 i = 0; i < manager->NumRecords(); ++i)
    rows.push_back(std::string(manager->Record(i)->name.get()) + " " + manager->Record(i)->file.get());
  EXPECT_EQ(rows, (std::vector<std::string>{"core rudo224", "render.sw.32 softrender",
                                            "render.hw.ogl openglrender", "render.hw.dx directrender"}));
  manager->vtbl->Release(manager);
}

}  // namespace

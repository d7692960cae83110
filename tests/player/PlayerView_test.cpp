// The player view inside a started core: a content file written by the
// package writer opens, a test component manager hands the view recording
// render devices, the loading cover shows and animates, the main package's
// completion swaps its world in, and the page hears "Load Main", "Fail Main"
// and errors; the same road once more through the loaded core library and
// the software component library. Then the component's set-up by content
// version, the banner through the drawing device's calls, the mouse over
// it, pausing through the host's frame rate and the progress state.
#include "player/PlayerView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../package/KepTestKit.h"
#include "builder/blWebFile.h"
#include "core/files/Document.h"
#include "core/files/FileTable.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spTime.h"
#include "core/net/ComponentManager.h"
#include "core/objects/ModelArray.h"
#include "core/objects/StrTable.h"
#include "core/picture/PngWriter.h"
#include "core/render/GdiDrawDevice.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/world/World.h"
#include "core/sound/SoundDevice.h"
#include "core/sound/wave.h"
#include "core/texture/rnTexMap.h"
#include "platform/Clock.h"
#include "platform/win/Library.h"
#include "platform/win/Sync.h"
#include "platform/win/User.h"
#include "player/CoreBlocks.h"
#include "player/CoreInstance.h"
#include "player/PlayerInstance.h"
#include "player/PlayerTestKit.h"
#include "support/PlayerContent.h"
#include "support/RecordingDrawDevice.h"
#include "support/RecordingRenderDevice.h"
#include "support/ReferenceScene.h"
#include "support/SampleWorld.h"
#include "support/TestOsWindow.h"
#include "support/TestShellSite.h"
#include "view/cvRenderView.h"

namespace {

// ---- A world that records its phases, commands and events ---------------------------

struct ViewRecord {
  std::vector<std::string> log;
};
ViewRecord g_log;

void RecDoPhase(World* self, INT32 phase) {
  g_log.log.push_back("DoPhase(" + std::to_string(phase) + ")");
  World::Methods()->DoPhase(self, phase);
}
void RecDoCommand(Object*, const CHAR* command) { g_log.log.push_back(std::string("DoCommand ") + command); }
BOOL RecOnEvent(Geometry*, INT32, EventArgs*) {
  g_log.log.push_back("OnEvent");
  return TRUE;
}
spClass* RecWorldClass() {
  static spClass* cls = [] {
    WorldMethods t = *World::Methods();
    t.DoPhase = RecDoPhase;
    t.DoCommand = RecDoCommand;
    t.OnEvent = RecOnEvent;
    spClass* c = spClass::Create(MakeStaticTable(t), "PlayerViewTestWorld", "World", sizeof(World), nullptr);
    c->superClass = WorldClass();
    return c;
  }();
  return cls;
}

// ---- Components: the search hands out recording devices -----------------------------

struct ComponentScript {
  std::vector<std::string> candidates = {"render"};  // names the search calls back with
  std::vector<rnRender*> devices;                    // one per TakeComponent, in order
  size_t taken = 0;
  BOOL found = TRUE;  // the status of each candidate and of the end
  std::vector<std::string> lists;
};
ComponentScript g_components;

void RequestComponent(ComponentManager*, const CHAR* names, spCallbackHandle, void* user) {
  g_components.lists.push_back(names);
  for (const std::string& name : g_components.candidates)
    cvRender::ComponentCallback(g_components.found, name.c_str(), user);
  cvRender::ComponentCallback(g_components.found && g_components.taken > 0, nullptr, user);
}
piCom* TakeComponent(ComponentManager*, const CHAR*) {
  if (g_components.taken >= g_components.devices.size()) return nullptr;
  // As a component library's: the device itself, with the reference the
  // manager held.
  rnRender* device = g_components.devices[g_components.taken++];
  device->vtbl->AddRef(device);
  return reinterpret_cast<piCom*>(device);
}
const ComponentManagerMethods* TestManagerMethods() {
  static const ComponentManagerMethods* table = [] {
    ComponentManagerMethods t = *ComponentManager::Methods();
    t.RequestComponent = RequestComponent;
    t.TakeComponent = TakeComponent;
    return MakeStaticTable(t);
  }();
  return table;
}

using namespace playercontent;

// Feeds the main package's bytes to the core as a host does: 10 KB blocks
// of the request's stream through the core's stream-data operation, one
// per tick (100 ms on the fake clock, then Idle). Between the blocks the
// stream has not ended and `between` checks what shows; the stream ends
// with the last block, or with an empty last one.
void FeedInBlocks(CoreInstance* core, UINT32 word, const std::vector<UINT8>& bytes,
                  const std::function<void()>& between) {
  auto block = [&](const UINT8* at, size_t n, bool first, bool last) {
    TestShellStream* reader = TestShellStream::Create(std::vector<UINT8>(at, at + n));
    StreamDataBlock b{};
    b.size = 48;
    b.stream = word;
    b.reader = reader;
    b.length = static_cast<INT32>(n);
    b.first = first ? 1 : 0;
    b.last = last ? 1 : 0;
    b.totalLength = static_cast<UINT32>(bytes.size());
    EXPECT_GE(core->vtbl->StreamData(core, &b), 0);
    reader->vtbl->Release(reader);
    return b.finished != 0;
  };
  const size_t pieces = (bytes.size() + 10239) / 10240;
  EXPECT_GE(pieces, 3u);
  bool finished = false;
  for (size_t i = 0; i < pieces; ++i) {
    const size_t at = i * 10240;
    finished = block(bytes.data() + at, std::min<size_t>(10240, bytes.size() - at), i == 0, false);
    if (i + 1 == pieces) break;
    EXPECT_FALSE(finished);
    platform::AdvanceFakeClock(100);
    EXPECT_EQ(core->vtbl->Idle(core), 0);
    between();
  }
  if (!finished) block(nullptr, 0, false, true);
}

LRESULT CoverWindowProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

class PlayerViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetFakeClock(1000);
    platform::ClearMessageBoxes();
    CoreModuleAttach(0);
    g_log = ViewRecord{};
    g_components = ComponentScript{};
    site_ = TestShellSite::Create();
    ASSERT_EQ(CoreCreateInstance(&core_), 0);
    // A first start on a missing file makes the engine; the component
    // manager then answers with the test's devices.
    ASSERT_EQ(Start("/nonexistent/content.kwc"), 11);
    site_->events.clear();
    p_ = core_->player;
    p_->GetComponentManager()->vtbl = TestManagerMethods();
    for (int i = 0; i < 3; ++i) devices_.push_back(std::make_unique<RecordingRenderDevice>(p_));
    for (auto& d : devices_) g_components.devices.push_back(d->device());
    mmSys* mm = p_->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
    StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool_);
    draw_ = std::make_unique<RecordingDrawDevice>(pool_);
  }
  void TearDown() override {
    // The view goes first, then what the test made in the engine, then the engine.
    if (core_ && p_) {
      CoreBindInstance(p_);
      core_->vtbl->Stop(core_);
    }
    win_.reset();
    devices_.clear();
    draw_.reset();
    if (pool_) pool_->vtbl->Release(pool_);
    if (core_) core_->vtbl->Release(core_);
    CoreBindInstance(nullptr);
    TestShellSite::Destroy(site_);
    platform::ClearFakeClock();
  }

  // Starts on the file, or on its bytes as the start block's memory image.
  INT32 Start(const std::string& file, const char* command = nullptr, bool image = false) {
    CoreStartBlock b = site_->StartBlock(file.c_str(), "content.kwc");
    static const UINT8 background[4] = {0x11, 0x22, 0x33, 0};
    b.background = site_->Bytes(background, sizeof background);
    if (command) b.command = site_->Text(command);
    if (image) {
      const std::vector<UINT8> bytes = pkgtest::ReadBytes(file);
      b.contentFile = nullptr;
      b.contentData = site_->Bytes(bytes.data(), bytes.size());
      b.contentLength = static_cast<UINT32>(bytes.size());
    }
    return core_->vtbl->Start(core_, &b);
  }
  // Starts on content and gives the view a test window over the drawing device.
  cvRender* StartOn(const ContentRecipe& wanted, const char* command = nullptr) {
    path_ = WriteContent(dir_, wanted);
    EXPECT_EQ(Start(path_, command, wanted.form == ContentForm::kContentImage), 0)
        << (site_->events.empty() ? "" : site_->events.back());
    cvRender* view = p_->GetView();
    if (view) {
      win_ = std::make_unique<TestOsWindow>(pool_, draw_->device());
      view->SetWindow(win_->window());
    }
    return view;
  }
  // The main package's pool, as the stream reader would hand it over: a
  // world "World" of the recording class (or none).
  Package* MainPackage(bool withWorld = true) {
    cvRender* view = p_->GetView();
    Document* doc = view->openFile->document;
    Package* main = doc->Ops()->FindPackageName(doc, "Main");
    EXPECT_NE(main, nullptr);
    mmSys* mm = p_->GetMmSys();
    Pool* pool = mm->vtbl->NewPool(mm);
    StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
    ModelArrayClassDesc()->vtbl->New(ModelArrayClassDesc(), pool);
    if (withWorld) {
      auto* world = static_cast<World*>(RecWorldClass()->vtbl->New(RecWorldClass(), pool));
      world->Ops()->SetName(world, "World");
      pool->root2 = pool->root2->Ops()->AddModel(pool->root2, world);
    }
    if (main) main->pool = pool;
    return main;
  }
  void Arrive(Package* main, BOOL success) {
    cvRender* view = p_->GetView();
    CoreBindInstance(p_);
    view->vtbl->OnPreload(view, main, success, nullptr, nullptr);
  }
  void Pump() {
    CoreBindInstance(p_);
    cvRender* view = p_->GetView();
    view->Ops()->Pump(view);
  }
  std::vector<std::string> DeviceCalls(size_t i, const char* name) const { return devices_[i]->Texts(name); }

  pkgtest::TempDir dir_;
  std::string path_;
  TestShellSite* site_ = nullptr;
  CoreInstance* core_ = nullptr;
  PlayerInstance* p_ = nullptr;
  Pool* pool_ = nullptr;
  std::vector<std::unique_ptr<RecordingRenderDevice>> devices_;
  std::unique_ptr<RecordingDrawDevice> draw_;
  std::unique_ptr<TestOsWindow> win_;
};

TEST_F(PlayerViewTest, CoverThenMainWorldAndLoadMainOnce) {
  cvRender* view = StartOn(ContentRecipe{}, "cmd");
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->openFile.get(), nullptr);
  // The search got the content's list; the first device took the view.
  ASSERT_EQ(g_components.lists.size(), 1u);
  EXPECT_EQ(g_components.lists[0], "render.sw.16,render");
  EXPECT_EQ(view->render.get(), devices_[0]->device());
  // No logo in the content: the core's own cover, an eight-frame strip.
  auto* logo = static_cast<_Logo*>(view->coverLogo.get());
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->count, 8);
  EXPECT_EQ(view->hModel.get(), nullptr);
  // The main package was asked for: its package waits in the document.
  Document* doc = view->openFile->document;
  Package* main = doc->Ops()->FindPackageName(doc, "Main");
  ASSERT_NE(main, nullptr);
  ASSERT_NE(main->url.get(), nullptr);
  EXPECT_STREQ(main->url.get(), "http://example.test/page/Main.kwc");
  // The cover pumps: no frames, no command, no event.
  for (int i = 0; i < 3; ++i) Pump();
  EXPECT_TRUE(DeviceCalls(0, "PerformUpdateRender").empty());
  EXPECT_TRUE(site_->events.empty());
  EXPECT_TRUE(g_log.log.empty());
  // The main package arrives: its world starts at once, the page hears of
  // it on the next pump, once.
  Arrive(MainPackage(), TRUE);
  EXPECT_EQ(g_log.log, std::vector<std::string>{"DoPhase(0)"});
  EXPECT_NE(view->hModel.get(), nullptr);
  EXPECT_TRUE(site_->events.empty());
  Pump();
  Pump();
  EXPECT_EQ(site_->events, std::vector<std::string>{"Load Main"});
  EXPECT_EQ(DeviceCalls(0, "PerformUpdateRender").size(), 2u);
  EXPECT_EQ(std::count(g_log.log.begin(), g_log.log.end(), "DoCommand cmd"), 1);
}

// End to end inside the core: the content's document names "Main.kwc"; the
// host feeds the main package, written by the web-file writer, through the
// core's stream-data operation in 10 KB blocks, one per tick. The cover
// shows while it arrives; the world swaps in when the last block is read,
// and the page hears "Load Main" once, on the tick after. The content comes
// as a package file, as the main web file that the content-file writer
// writes, and as that file's bytes in the start block.
class PlayerMainFileTest : public PlayerViewTest, public testing::WithParamInterface<ContentForm> {};
INSTANTIATE_TEST_SUITE_P(Forms, PlayerMainFileTest,
                         testing::Values(ContentForm::kPackage, ContentForm::kContentFile,
                                         ContentForm::kContentImage));

TEST_P(PlayerMainFileTest, MainPackageFedInBlocksOverSeveralTicks) {
  ContentRecipe content;
  content.form = GetParam();
  cvRender* view = StartOn(content);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->openFile.get(), nullptr);
  EXPECT_EQ(p_->startRecord->master.get() != nullptr, true);
  ASSERT_FALSE(site_->requested.empty());
  Document* doc = view->openFile->document;
  Package* main = doc->Ops()->FindPackageName(doc, "Main");
  ASSERT_NE(main, nullptr);
  EXPECT_STREQ(main->url.get(), "http://example.test/page/Main.kwc");
  const UINT32 word = site_->requested.back();
  CoreBindInstance(p_);
  const std::vector<UINT8> bytes = WriteMainPackage(p_->GetMmSys(), p_->GetFiSys(), dir_);
  FeedInBlocks(core_, word, bytes, [&] {
    EXPECT_EQ(view->hModel.get(), nullptr) << "the cover shows while the package arrives";
    EXPECT_NE(view->coverLogo.get(), nullptr);
  });
  EXPECT_TRUE(site_->events.empty());
  EXPECT_TRUE(DeviceCalls(0, "PerformUpdateRender").empty());
  ASSERT_NE(view->hModel.get(), nullptr) << "the world swaps in when the package is read";
  EXPECT_TRUE(view->hModel->IsA(WorldClass()));
  for (int i = 0; i < 2; ++i) {
    platform::AdvanceFakeClock(100);
    EXPECT_EQ(core_->vtbl->Idle(core_), 0);
  }
  EXPECT_EQ(site_->events, std::vector<std::string>{"Load Main"});
  EXPECT_EQ(DeviceCalls(0, "PerformUpdateRender").size(), 2u);
}

// The same road through the core as the shells load it: the build's
// rudo224.dll with its own engine copy, the site's shared folder the build's
// installed layout, where the component manager finds the software
// component `softrender` in the core folder, and a host window that the
// component draws into. The cover shows while the main package arrives in
// 10 KB blocks, "Load Main" fires once on the tick after the swap, and the
// frames reach the window's pixels.
class PlayerLibraryMainFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetFakeClock(1000);
    platform::ClearMessageBoxes();
    // The machine-wide component lock of this test's own, so that no other
    // test process holding it makes the component search wait.
    platform::SetLockFolder(dir_.HostPath("locks").c_str());
    // Loaded once for the program (the library stays loaded, as its engine
    // copy's static tables do): the same file the other library tests load.
    HMODULE module = LoadLibraryA((std::string(KEMRA_TEST_LIB_FOLDER) + "/rudo224.dll").c_str());
    ASSERT_NE(module, 0u);
    create_ = reinterpret_cast<KemraCreateInstanceProc>(GetProcAddress(module, kCoreCreateExport));
    ASSERT_NE(create_, nullptr);
    site_ = TestShellSite::Create();
    site_->sharedFolder =
        (std::filesystem::path(KEMRA_TEST_LIB_FOLDER).parent_path() / "Kemra").string() + "/";
    // The component manifest as the shells install it: the shared folder's
    // copied into the user folder, where the core reads it at site version 4.
    std::filesystem::copy_file(std::filesystem::path(site_->sharedFolder) / "ver0500w.xml",
                               std::filesystem::path(site_->userFolder) / "ver0500w.xml",
                               std::filesystem::copy_options::overwrite_existing);
  }
  void TearDown() override {
    if (core_) {
      EXPECT_EQ(core_->vtbl->Stop(core_), 0);
      EXPECT_EQ(core_->vtbl->Release(core_), 0u);
    }
    window_.reset();
    TestShellSite::Destroy(site_);
    platform::SetLockFolder(nullptr);
    platform::ClearFakeClock();
  }
  // The window's pixels, copied.
  std::vector<UINT32> Pixels() const {
    platform::WindowPixelsView v{};
    EXPECT_TRUE(platform::WindowPixels(window_->handle(), &v));
    std::vector<UINT32> out;
    for (INT32 y = 0; v.bits && y < v.height; ++y)
      for (INT32 x = 0; x < v.width; ++x) {
        UINT32 c;
        std::memcpy(&c, v.bits + y * v.rowBytes + 4 * x, 4);
        out.push_back(c & 0xFFFFFFu);
      }
    return out;
  }

  pkgtest::TempDir dir_;
  KemraCreateInstanceProc create_ = nullptr;
  TestShellSite* site_ = nullptr;
  CoreInstance* core_ = nullptr;
  std::unique_ptr<playertest::HostWindow> window_;
};

TEST_F(PlayerLibraryMainFileTest, MainPackageFedInBlocksThroughTheLoadedCore) {
  ContentRecipe content;
  content.form = ContentForm::kContentFile;
  const std::string file = WriteContent(dir_, content);
  std::vector<UINT8> bytes;
  {
    pkgtest::Host writer;
    bytes = WriteMainPackage(writer.mm(), writer.fi(), dir_);
  }
  window_ = std::make_unique<playertest::HostWindow>(320, 240);
  ASSERT_EQ(create_(&core_), 0);
  ASSERT_NE(core_, nullptr);
  CoreStartBlock b = site_->StartBlock(file.c_str(), "content.kwc");
  static const UINT8 background[4] = {0x11, 0x22, 0x33, 0};
  b.background = site_->Bytes(background, sizeof background);
  b.window = window_->handle();
  ASSERT_EQ(core_->vtbl->Start(core_, &b), 0) << (site_->events.empty() ? "" : site_->events.back());
  EXPECT_TRUE(platform::MessageBoxesShown().empty()) << platform::MessageBoxesShown().front().text;
  cvRender* view = core_->player->GetView();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->render.get(), nullptr) << "the software component took the view";
  ASSERT_FALSE(site_->requested.empty()) << "the main package was asked for";
  const std::vector<UINT32> blank = Pixels();

  // The cover: the core's own logo, a square frame of its strip drawn
  // centred in the window (the bottom 16 rows hold the progress bar), a
  // new frame as the ticks go by.
  std::set<std::vector<UINT32>> covers;
  FeedInBlocks(core_, site_->requested.back(), bytes, [&] {
    EXPECT_EQ(view->hModel.get(), nullptr) << "the cover shows while the package arrives";
    const std::vector<UINT32> now = Pixels();
    INT32 box[4] = {320, 240, -1, -1};
    for (INT32 y = 0; y < 240 - 16; ++y)
      for (INT32 x = 0; x < 320; ++x)
        if (now[y * 320 + x] != blank[y * 320 + x]) {
          box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
          box[2] = std::max(box[2], x + 1), box[3] = std::max(box[3], y + 1);
        }
    ASSERT_LT(box[0], box[2]) << "the cover reached the window";
    EXPECT_EQ(box[0] + box[2], 320);
    EXPECT_EQ(box[1] + box[3], 240);
    EXPECT_EQ(box[2] - box[0], box[3] - box[1]);
    covers.insert(now);
  });
  EXPECT_GE(covers.size(), 2u) << "the cover animates";
  EXPECT_TRUE(site_->events.empty());
  ASSERT_NE(view->hModel.get(), nullptr) << "the world swaps in when the package is read";

  // The world's frames: every pixel of the window is drawn over.
  constexpr UINT32 kMarker = 0xABCDEF;
  platform::WindowPixelsView v{};
  ASSERT_TRUE(platform::WindowPixels(window_->handle(), &v));
  for (INT32 y = 0; y < v.height; ++y)
    for (INT32 x = 0; x < v.width; ++x) std::memcpy(v.bits + y * v.rowBytes + 4 * x, &kMarker, 4);
  for (int i = 0; i < 2; ++i) {
    platform::AdvanceFakeClock(100);
    EXPECT_EQ(core_->vtbl->Idle(core_), 0);
  }
  EXPECT_EQ(site_->events, std::vector<std::string>{"Load Main"});
  EXPECT_EQ(view->frames, 2);
  const std::vector<UINT32> frame = Pixels();
  EXPECT_EQ(std::count(frame.begin(), frame.end(), kMarker), 0) << "the world's frames reached the window";
}

// The built sample (samples/) on the same road: the content file's main
// URL is asked for, the world package arrives in one block, "Load Main"
// fires, the software component draws the checkered cube into the window
// (written as sample-core.png into $KEMRA_PNG_DIR), and a click on it
// reaches the cube's script, which tells the page "Clicked".
TEST_F(PlayerLibraryMainFileTest, TheBuiltSamplePlaysThroughTheLoadedCore) {
  const std::filesystem::path samples = std::filesystem::path(SampleWorldFile()).parent_path();
  const std::vector<UINT8> world = pkgtest::ReadBytes(samples / "world.kwc");
  ASSERT_GT(world.size(), 20u) << samples;
  window_ = std::make_unique<playertest::HostWindow>(320, 240);
  ASSERT_EQ(create_(&core_), 0);
  const std::string content = (samples / "sample.kwc").string();
  CoreStartBlock b = site_->StartBlock(content.c_str(), "sample.kwc");
  b.window = window_->handle();
  ASSERT_EQ(core_->vtbl->Start(core_, &b), 0) << (site_->events.empty() ? "" : site_->events.back());
  ASSERT_FALSE(site_->requested.empty()) << "the main package was asked for";
  TestShellStream* reader = TestShellStream::Create(world);
  StreamDataBlock block{};
  block.size = 48;
  block.stream = site_->requested.back();
  block.reader = reader;
  block.length = static_cast<INT32>(world.size());
  block.first = 1;
  block.last = 1;
  block.totalLength = static_cast<UINT32>(world.size());
  EXPECT_GE(core_->vtbl->StreamData(core_, &block), 0);
  reader->vtbl->Release(reader);
  // Five ticks at 15 frames a second: tick k at k * 1000 / 15 ms.
  for (UINT32 k = 0; k < 5; ++k) {
    platform::AdvanceFakeClock((k + 1) * 1000 / 15 - k * 1000 / 15);
    EXPECT_EQ(core_->vtbl->Idle(core_), 0);
  }
  EXPECT_EQ(site_->events, std::vector<std::string>{"Load Main"});

  // The cube's two colours, lit, in the middle of the window.
  const std::vector<UINT32> frame = Pixels();
  ASSERT_EQ(frame.size(), 320u * 240u);
  INT32 reddish = 0, light = 0;
  for (INT32 y = 80; y < 160; ++y)
    for (INT32 x = 120; x < 200; ++x) {
      const UINT32 p = frame[y * 320 + x];
      const INT32 r = (p >> 16) & 255, g = (p >> 8) & 255, bl = p & 255;
      if (r > 2 * g + 10 && r > 2 * bl + 10) ++reddish;
      if (g > 60 && std::abs(r - g) < 40 && std::abs(g - bl) < 40) ++light;
    }
  EXPECT_GT(reddish, 200);
  EXPECT_GT(light, 200);
  std::vector<UINT32> opaque(frame);
  for (UINT32& p : opaque) p |= 0xFF000000u;
  SaveFramePng("sample-core", opaque.data(), 320, 240);
  // The frame is the one the reference routine draws without shell or core
  // at the same time: its fifth at 15 frames a second, the first tick after
  // the package arrived drawing the world's first frame. Channels within 3,
  // at most 0.5 % of the pixels beyond.
  {
    SampleWorld reference(SampleWorldFile(), 320, 240);
    reference.DrawFrame(5, 15);
    INT32 beyond = 0;
    for (size_t i = 0; i < frame.size(); ++i)
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<INT32>((frame[i] >> shift) & 255) -
                     static_cast<INT32>((reference.Frame()[i] >> shift) & 255)) > 3) {
          ++beyond;
          break;
        }
    EXPECT_LE(beyond, 320 * 240 / 200);
  }

  frEvent click{};
  click.size = sizeof click;
  click.type = frCLICK;
  click.mouseX = 160;
  click.mouseY = 120;
  EXPECT_EQ(core_->vtbl->InputEvent(core_, &click), 0);
  EXPECT_EQ(site_->events, (std::vector<std::string>{"Load Main", "Clicked"}));
  // The tone's feeder sleeps on the clock: the real one lets it end.
  platform::ClearFakeClock();
}

// The content header's third string names the stream file and marks a
// linear stream, its fourth holds the stream's start command; a content
// file that cannot be read (its header or its pool damaged, a version this
// core does not play, an image cut short) is unreadable content: 11.
TEST_F(PlayerViewTest, ContentFileHeaderStringsAndDamage) {
  ContentRecipe content;
  content.form = ContentForm::kContentFile;
  content.streamFile = "ball.kws";
  content.streamCommand = "play obj=Ball pkg=ball.kws behave=Roll transition=0.0";
  cvRender* view = StartOn(content);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->openFile->strings[2].get(), nullptr);
  EXPECT_STREQ(view->openFile->strings[2].get(), content.streamFile);
  ASSERT_NE(view->openFile->strings[3].get(), nullptr);
  EXPECT_STREQ(view->openFile->strings[3].get(), content.streamCommand);
  EXPECT_NE(view->flags & cvfLinearStream, 0u);
  EXPECT_EQ(view->openFile->strings[0].get(), nullptr);  // an empty string is none

  const std::vector<UINT8> good = pkgtest::ReadBytes(path_);
  ASSERT_GT(good.size(), 200u);
  const struct {
    const char* what;
    size_t at;  // a word written over the good bytes, or the length kept when `cut`
    UINT32 word;
    bool cut;
    bool image;
  } kCases[] = {
      {"package magic", 0, kKepMagic, false, false},
      {"version 225", 4, 225, false, false},
      {"version 216", 4, 216, false, true},
      {"header length past the end", 8, 0x7FFFFFF0u, false, false},
      {"strings that do not end", 8, kKepHeaderSize + 3, false, true},
      {"dependency block past the end", 8, 0, false, false},  // the block's length word, below
      {"pool cut short", 0, 0, true, false},
      {"image cut short", 0, 0, true, true},
  };
  UINT32 headerLength;
  std::memcpy(&headerLength, good.data() + 8, 4);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<UINT8> bytes = good;
    if (c.cut)
      bytes.resize(bytes.size() - 40);
    else if (c.word == 0)
      std::memcpy(bytes.data() + headerLength, "\xF0\xFF\xFF\x7F", 4);
    else
      std::memcpy(bytes.data() + c.at, &c.word, 4);
    const std::string damaged = dir_.HostPath("damaged.kwc").string();
    std::ofstream(damaged, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(Start(damaged, nullptr, c.image), 11);
  }
}

TEST_F(PlayerViewTest, ResourceCoverWorldBecomesTheCoverPackageUntilTheMainWorld) {
  // The core's resources read from a library whose POOL 2002 is a world.
  HMODULE library = LoadLibraryExA(KEMRA_TEST_LIB_FOLDER "/coverworld.dll", 0, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(library, 0u);
  CoreModuleAttach(library);
  cvRender* view = StartOn(ContentRecipe{}, "cmd");
  CoreModuleAttach(0);
  ASSERT_NE(view, nullptr);
  Geometry* cover = view->coverWorld;
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(view->hModel.get(), cover);
  EXPECT_EQ(view->coverLogo.get(), nullptr);
  Document* doc = view->openFile->document;
  Package* package = doc->Ops()->FindPackageName(doc, "_Cover");
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(package->pool.get(), PoolOf(cover));
  EXPECT_EQ(PoolOf(cover)->file.get(), view->openFile.get());
  // The cover world pumps; the queued command waits, the page hears nothing.
  for (int i = 0; i < 3; ++i) {
    platform::AdvanceFakeClock(100);
    Pump();
  }
  EXPECT_TRUE(site_->events.empty());
  EXPECT_EQ(view->commands->numElems, 1u);
  // The main world takes its place; the cover package goes.
  Arrive(MainPackage(), TRUE);
  EXPECT_EQ(view->coverWorld.get(), nullptr);
  EXPECT_EQ(doc->Ops()->FindPackageName(doc, "_Cover"), nullptr);
  Pump();
  EXPECT_EQ(site_->events, std::vector<std::string>{"Load Main"});
  EXPECT_EQ(std::count(g_log.log.begin(), g_log.log.end(), "DoCommand cmd"), 1);
  FreeLibrary(library);
}

TEST_F(PlayerViewTest, MainPackageFailures) {
  for (bool arrivesWithoutWorld : {false, true}) {
    SCOPED_TRACE(arrivesWithoutWorld ? "no world" : "failed");
    site_->events.clear();
    cvRender* view = StartOn(ContentRecipe{});
    ASSERT_NE(view, nullptr);
    Package* main = MainPackage(false);
    Arrive(main, arrivesWithoutWorld ? TRUE : FALSE);
    EXPECT_TRUE(view->flags & cvfNoMain);
    EXPECT_EQ(site_->events, std::vector<std::string>{"Fail Main"});
    StartRecord* r = p_->startRecord;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->bannerOn, 1);
    EXPECT_STREQ(r->bannerText.get(), "Missing or invalid content file ");
    EXPECT_STREQ(r->banner2Text.get(), "Missing or invalid content file ");
    EXPECT_EQ(r->bannerLength, 32);
    Pump();  // the cover and its banner go on; no Load Main
    EXPECT_EQ(site_->events, std::vector<std::string>{"Fail Main"});
  }
}

TEST_F(PlayerViewTest, NoMasterRecordAndNoComponent) {
  ContentRecipe noMaster;
  noMaster.master = false;
  path_ = WriteContent(dir_, noMaster);
  EXPECT_EQ(Start(path_), 11);
  EXPECT_EQ(site_->events, std::vector<std::string>{"Error 11 " + path_});
  // Every candidate fails: the message box names the first that failed.
  site_->events.clear();
  g_components.found = FALSE;
  platform::ClearMessageBoxes();
  StartOn(ContentRecipe{});
  const auto& boxes = platform::MessageBoxesShown();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Cannot load a component for this content: render");
  EXPECT_EQ(boxes[0].caption, "Kemra Player");
  EXPECT_EQ(boxes[0].owner, 0u);
}

TEST_F(PlayerViewTest, RenderLoadByContentVersionAndFailingSetUp) {
  cvRender* view = StartOn(ContentRecipe{});
  ASSERT_NE(view, nullptr);
  CoreBindInstance(p_);
  struct Case {
    UINT32 version;
    bool alpha;
  };
  const Case cases[] = {{221, false}, {0x01020304u, false}, {222, true}, {224, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    view->openFile->directoryPool->version = c.version;
    devices_[1]->ClearLog();
    g_components.taken = 1;
    if (rnRender* old = view->render) {
      view->render = nullptr;
      old->vtbl->Release(old);
    }
    ASSERT_TRUE(cvRender::OnRenderLoad(view, TRUE, "render"));
    EXPECT_EQ(view->render.get(), devices_[1]->device());
    EXPECT_EQ(DeviceCalls(1, "SetCanAlpha").size(), c.alpha ? 1u : 0u);
  }
  // The view's distance is the render width; the background the content's.
  EXPECT_EQ(view->viewDistance, 320.0f);
  EXPECT_EQ(view->startSize[0], 320);
  EXPECT_EQ(view->startSize[1], 240);
  EXPECT_EQ(DeviceCalls(1, "SetViewProject"), std::vector<std::string>{"SetViewProject(0, 320)"});
  ASSERT_EQ(DeviceCalls(1, "SetBackColor").size(), 1u);
  EXPECT_NE(DeviceCalls(1, "SetBackColor")[0].find("(17,34,51"), std::string::npos)
      << DeviceCalls(1, "SetBackColor")[0];
  // The listener's range is the sixth view bound.
  REAL bounds[8] = {};
  devices_[1]->device()->Ops()->GetViewBounds(devices_[1]->device(), bounds);
  if (wave* w = p_->GetWave()) {
    EXPECT_EQ(w->range, bounds[5]);
  }
  // A device whose set-up fails is released and answers FALSE; not ok, nothing.
  devices_[2]->SetAnswer("InitRender", 1);
  g_components.taken = 2;
  if (rnRender* old = view->render) {
    view->render = nullptr;
    old->vtbl->Release(old);
  }
  EXPECT_FALSE(cvRender::OnRenderLoad(view, TRUE, "render"));
  EXPECT_EQ(view->render.get(), nullptr);
  EXPECT_FALSE(cvRender::OnRenderLoad(view, FALSE, "render"));
}

TEST_F(PlayerViewTest, FailingCandidateGivesWayToTheNext) {
  devices_[0]->SetAnswer("InitRender", 5);
  g_components.candidates = {"render.hw", "render"};
  cvRender* view = StartOn(ContentRecipe{});
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->render.get(), devices_[1]->device());
  EXPECT_TRUE(platform::MessageBoxesShown().empty());
}

TEST_F(PlayerViewTest, PumpInsideAPumpDoesNothing) {
  cvRender* view = StartOn(ContentRecipe{});
  Arrive(MainPackage(), TRUE);
  view->flags |= cvfInPump;
  Pump();
  EXPECT_TRUE(site_->events.empty());
  EXPECT_TRUE(DeviceCalls(0, "PerformUpdateRender").empty());
  view->flags &= ~cvfInPump;
  Pump();
  EXPECT_EQ(site_->events, std::vector<std::string>{"Load Main"});
  EXPECT_FALSE(view->flags & cvfInPump);
}

// The cover's frames on a window of its own: its pixels are the frame of
// the strip copied centred into the display (doubled with flag bit 0).
class PlayerCoverTest : public PlayerViewTest, public testing::WithParamInterface<UINT32> {};
INSTANTIATE_TEST_SUITE_P(Flags, PlayerCoverTest, testing::Values(0u, 1u));

TEST_P(PlayerCoverTest, StripAdvancesEveryTenthAndResumesAfterAStall) {
  const UINT32 flags = GetParam();
  ContentRecipe wanted;
  wanted.logoFrames = 8;
  wanted.logoFlags = flags;
  cvRender* view = StartOn(wanted);
  ASSERT_NE(view, nullptr);
  // The content's own logo wins over the core's.
  auto* logo = static_cast<_Logo*>(view->coverLogo.get());
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->count, 8);
  EXPECT_EQ(logo->texMapH->txWidth, 32);
  // A real window to draw in.
  WNDCLASSA wc{};
  wc.lpfnWndProc = CoverWindowProc;
  wc.lpszClassName = "PlayerCoverTest";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "PlayerCoverTest", "cover", 0, 0, 0, 320, 240, 0, 0, 0, nullptr);
  HDC dc = GetDC(window);
  osDevice* gdi = CreateGdiDrawDevice(pool_, dc);
  ASSERT_NE(gdi, nullptr);
  win_ = std::make_unique<TestOsWindow>(pool_, gdi);
  view->SetWindow(win_->window());
  const INT32 display[4] = {10, 20, 310, 220};
  view->Ops()->SetDisplayBounds(view, display);

  auto expectFrame = [&](INT32 frame) {
    platform::WindowPixelsView px{};
    ASSERT_TRUE(platform::WindowPixels(window, &px));
    const INT32 scale = (flags & 1) ? 2 : 1;
    const INT32 w = 4 * scale, h = 2 * scale;
    const INT32 left = (10 + 310 - w) / 2, top = (20 + 220 - h) / 2;
    for (INT32 y = top; y < top + h; ++y)
      for (INT32 x = left; x < left + w; ++x) {
        UINT32 got;
        std::memcpy(&got, px.bits + y * px.rowBytes + 4 * x, 4);
        EXPECT_EQ(got & 0xFFFFFF, StripColour(frame) & 0xFFFFFF) << x << "," << y;
      }
    UINT32 outside;
    std::memcpy(&outside, px.bits + (top + h) * px.rowBytes + 4 * left, 4);
    EXPECT_EQ(outside & 0xFFFFFF, 0u);
  };
  spTime* t = p_->GetSpTime();
  const REAL start = t->Ops()->GetTime(t);
  // The first pump moves from -1 past frame 0 to frame 1 and sets the next
  // step 0.1 s ahead.
  Pump();
  EXPECT_EQ(view->coverIndex, 1);
  expectFrame(1);
  EXPECT_NEAR(view->coverTime, start + 0.1f, 1e-4);
  platform::AdvanceFakeClock(50);
  Pump();
  EXPECT_EQ(view->coverIndex, 1);
  for (INT32 step = 2; step < 10; ++step) {
    platform::AdvanceFakeClock(100);
    Pump();
    EXPECT_EQ(view->coverIndex, step % 8);
  }
  expectFrame(9 % 8);
  // A stall of a second: one step, then the next 0.1 s after now.
  platform::AdvanceFakeClock(1000);
  Pump();
  EXPECT_EQ(view->coverIndex, 10 % 8);
  const REAL now = t->Ops()->GetTime(t);
  EXPECT_NEAR(view->coverTime, now + 0.1f, 1e-4);
  platform::AdvanceFakeClock(60);
  Pump();
  EXPECT_EQ(view->coverIndex, 10 % 8);
  platform::AdvanceFakeClock(50);
  Pump();
  EXPECT_EQ(view->coverIndex, 11 % 8);
  expectFrame(11 % 8);
  view->SetWindow(nullptr);
  win_.reset();
  gdi->vtbl->Release(gdi);
  ReleaseDC(window, dc);
  DestroyWindow(window);
}

TEST_F(PlayerViewTest, LogosThatCannotBeCutShowNoImage) {
  for (INT32 frames : {-1, 9}) {  // a count below 1; then 9 frames whose count becomes 1000
    SCOPED_TRACE(frames);
    ContentRecipe wanted;
    wanted.logoFrames = frames;
    cvRender* view = StartOn(wanted);
    ASSERT_NE(view, nullptr);
    auto* logo = static_cast<_Logo*>(view->coverLogo.get());
    ASSERT_NE(logo, nullptr);
    if (frames > 0) logo->count = 1000;  // frames narrower than a pixel
    view->flags &= ~cvfProgressChanged;
    draw_->ClearLog();
    Pump();
    EXPECT_TRUE(draw_->Calls().empty());
    EXPECT_EQ(view->coverIndex, -1);
  }
}

TEST_F(PlayerViewTest, BannerScrollsWrapsAndCentresWhileHovered) {
  cvRender* view = StartOn(ContentRecipe{});
  ASSERT_NE(view, nullptr);
  CoreBindInstance(p_);
  PlayerInstance::SetBanner(p_, 24);
  StartRecord* r = p_->startRecord;
  view->mousePt[0] = -50;  // away from the view
  view->mousePt[1] = -50;
  view->flags &= ~cvfProgressChanged;  // the banner alone
  // The recording device's text is 6 pixels a character: 32 characters, 192
  // pixels each text, a period of 192 + 192 + 16 = 400.
  auto xs = [&] {
    std::vector<INT32> at;
    for (const std::string& c : draw_->Calls("MoveTo")) {
      INT32 x = 0, y = 0;
      std::sscanf(c.c_str(), "MoveTo(%d, %d)", &x, &y);
      at.push_back(x);
    }
    return at;
  };
  draw_->ClearLog();
  cvRender::DrawOverlays(view, draw_->device());
  EXPECT_EQ(r->bannerWidth, 192);
  EXPECT_EQ(r->banner2Width, 192);
  EXPECT_EQ(r->scrollOffset, 1);
  // Black bar over the display, then the four texts.
  EXPECT_EQ(draw_->Calls("PaintRect").size(), 1u);
  EXPECT_EQ(xs(), (std::vector<INT32>{1, 1 + 208, 1 + 400, 1 + 400 + 208}));
  // One pixel per 0.1 s.
  platform::AdvanceFakeClock(50);
  cvRender::DrawOverlays(view, draw_->device());
  EXPECT_EQ(r->scrollOffset, 1);
  platform::AdvanceFakeClock(60);
  cvRender::DrawOverlays(view, draw_->device());
  EXPECT_EQ(r->scrollOffset, 2);
  // It wraps at the period.
  r->scrollOffset = 399;
  platform::AdvanceFakeClock(100);
  cvRender::DrawOverlays(view, draw_->device());
  EXPECT_EQ(r->scrollOffset, 0);
  // Hovered (the bottom 16 rows of the area): the second text centred alone.
  view->mousePt[0] = 100;
  view->mousePt[1] = 230;
  draw_->ClearLog();
  cvRender::DrawOverlays(view, draw_->device());
  EXPECT_EQ(r->scrollOffset, -(320 - 192) / 2);
  EXPECT_EQ(xs(), std::vector<INT32>{2 + 64});
}

// The banner and the progress bar drawn on a window of its own, written as
// PNG ($KEMRA_PNG_DIR or the test's temporary folder) to look at: the bar's
// rows hold black and the two text colours, the rows above are untouched.
TEST_F(PlayerViewTest, OverlaysOnAWindowAsPng) {
  cvRender* view = StartOn(ContentRecipe{});
  ASSERT_NE(view, nullptr);
  CoreBindInstance(p_);
  WNDCLASSA wc{};
  wc.lpfnWndProc = CoverWindowProc;
  wc.lpszClassName = "PlayerOverlayTest";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "PlayerOverlayTest", "overlays", 0, 0, 0, 320, 240, 0, 0, 0, nullptr);
  HDC dc = GetDC(window);
  osDevice* gdi = CreateGdiDrawDevice(pool_, dc);
  ASSERT_NE(gdi, nullptr);
  PlayerInstance::SetBanner(p_, 24);
  view->mousePt[0] = -50;
  view->mousePt[1] = -50;
  view->progress = 60;
  view->flags |= cvfProgressChanged;
  for (int i = 0; i < 40; ++i) {
    platform::AdvanceFakeClock(100);
    cvRender::DrawOverlays(view, gdi);
  }
  view->flags |= cvfProgressChanged;
  cvRender::DrawOverlays(view, gdi);
  platform::WindowPixelsView px{};
  ASSERT_TRUE(platform::WindowPixels(window, &px));
  std::vector<UINT8> rgb(static_cast<size_t>(px.width) * px.height * 3);
  std::set<UINT32> barColours, aboveColours;
  for (INT32 y = 0; y < px.height; ++y)
    for (INT32 x = 0; x < px.width; ++x) {
      UINT32 c;
      std::memcpy(&c, px.bits + y * px.rowBytes + 4 * x, 4);
      c &= 0xFFFFFF;
      (y >= 240 - 16 ? barColours : aboveColours).insert(c);
      UINT8* o = &rgb[(static_cast<size_t>(y) * px.width + x) * 3];
      o[0] = static_cast<UINT8>(c >> 16), o[1] = static_cast<UINT8>(c >> 8), o[2] = static_cast<UINT8>(c);
    }
  EXPECT_TRUE(barColours.count(0x000000));
  EXPECT_TRUE(barColours.count(0xFFFFFF)) << "the first text, white";
  EXPECT_TRUE(barColours.count(0xFFFF00)) << "the second text, yellow";
  EXPECT_TRUE(barColours.count(0x00FF00)) << "the progress cells, green";
  EXPECT_EQ(aboveColours, std::set<UINT32>{0u});
  const std::filesystem::path folder =
      PngFolder((std::filesystem::path(testing::TempDir()) / "kemra-player").string());
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(
      WritePng((folder / "player_overlays.png").string(), px.width, px.height, 3, rgb.data(), px.width * 3));
  gdi->vtbl->Release(gdi);
  ReleaseDC(window, dc);
  DestroyWindow(window);
}

TEST_F(PlayerViewTest, BannerClicksRolloversAndClicksElsewhere) {
  cvRender* view = StartOn(ContentRecipe{});
  ASSERT_NE(view, nullptr);
  Arrive(MainPackage(), TRUE);
  CoreBindInstance(p_);
  PlayerInstance::SetBanner(p_, 24);
  osSupSvc* sup = p_->GetOsSup();
  auto event = [&](INT32 type, INT16 x, INT16 y) {
    g_log.log.clear();
    site_->navigations.clear();
    frEvent e = view->event;
    e.type = type;
    e.mouseX = x;
    e.mouseY = y;
    view->Ops()->DoEvent(view, &e);
  };
  event(frCLICK, 100, 235);  // on the banner
  EXPECT_EQ(site_->navigations, std::vector<std::string>{"https://kemra.example/player|_new"});
  EXPECT_TRUE(g_log.log.empty());
  event(frCLICK, 100, 100);  // elsewhere: the world
  EXPECT_TRUE(site_->navigations.empty());
  EXPECT_EQ(g_log.log, std::vector<std::string>{"OnEvent"});
  sup->Ops()->SetCursorShape(sup, 1);
  view->event.type = frROLLOVER;
  view->event.mouseX = 5;
  view->event.mouseY = 239;
  cvRender::MouseEvent(view);
  EXPECT_EQ(sup->cursorShape, 10);
  EXPECT_EQ(p_->startRecord->hover, 1);
}

// A sound device that records which voices it paused and resumed.
std::vector<std::string> g_voiceCalls;
const SoundDeviceMethods* VoiceRecordingDevice() {
  static const SoundDeviceMethods* table = [] {
    auto* t = static_cast<SoundDeviceMethods*>(platform::LowAlloc(sizeof(SoundDeviceMethods)));
    std::memset(static_cast<void*>(t), 0, sizeof(SoundDeviceMethods));
    t->Pause = [](SoundDevice*, SoundVoice v) -> BOOL {
      g_voiceCalls.push_back("Pause " + std::to_string(*static_cast<int*>(v)));
      return TRUE;
    };
    t->Resume = [](SoundDevice*, SoundVoice v) -> BOOL {
      g_voiceCalls.push_back("Resume " + std::to_string(*static_cast<int*>(v)));
      return TRUE;
    };
    return t;
  }();
  return table;
}

TEST_F(PlayerViewTest, PauseAndResumeThroughTheFrameRate) {
  cvRender* view = StartOn(ContentRecipe{});
  ASSERT_NE(view, nullptr);
  CoreBindInstance(p_);
  spTime* t = p_->GetSpTime();
  // A site of version 1 cannot pause; one that refuses the rate 0 neither.
  site_->version = 1;
  EXPECT_FALSE(view->Ops()->Pause(view));
  EXPECT_EQ(view->Ops()->GetMaxFrameRate(view), -1);
  EXPECT_FALSE(view->Ops()->SetMaxFrameRate(view, 20));
  site_->version = 4;
  site_->frameRate = 30;
  site_->setFrameRateAnswer = FALSE;
  EXPECT_FALSE(view->Ops()->Pause(view));
  EXPECT_EQ(view->pauseFrameRate, 0);
  site_->setFrameRateAnswer = TRUE;
  site_->frameRates.clear();
  // Three voices, two of them playing on the (recording) device.
  wave* w = p_->GetWave();
  ASSERT_NE(w, nullptr);
  auto* device = static_cast<SoundDevice*>(platform::LowAlloc(sizeof(SoundDevice)));
  std::memset(static_cast<void*>(device), 0, sizeof(SoundDevice));
  device->vtbl = VoiceRecordingDevice();
  auto* voices = static_cast<WaveVoice*>(platform::LowAlloc(3 * sizeof(WaveVoice)));
  std::memset(static_cast<void*>(voices), 0, 3 * sizeof(WaveVoice));
  static int voiceNumbers[3] = {0, 1, 2};
  auto* numbers = static_cast<int*>(platform::LowAlloc(sizeof voiceNumbers));
  std::memcpy(numbers, voiceNumbers, sizeof voiceNumbers);
  voices[0].deviceVoice = &numbers[0];
  voices[2].deviceVoice = &numbers[2];
  SoundDevice* ownDevice = w->device;
  WaveVoice* ownVoices = w->voices;
  const INT32 ownCount = w->voiceCount;
  w->device = device;
  w->voices = voices;
  w->voiceCount = 3;
  g_voiceCalls.clear();
  const REAL before = t->Ops()->GetTime(t);
  EXPECT_TRUE(view->Ops()->Pause(view));
  EXPECT_EQ(g_voiceCalls, (std::vector<std::string>{"Pause 0", "Pause 2"}));
  EXPECT_EQ(view->pauseFrameRate, 30);
  EXPECT_EQ(site_->frameRates, std::vector<INT32>{0});
  EXPECT_FALSE(view->Ops()->Pause(view));  // already paused
  platform::AdvanceFakeClock(500);
  EXPECT_EQ(t->Ops()->GetTime(t), before);  // the clock stands
  view->Ops()->Resume(view);
  EXPECT_EQ(view->pauseFrameRate, 0);
  EXPECT_EQ(site_->frameRates, (std::vector<INT32>{0, 30}));
  EXPECT_EQ(g_voiceCalls, (std::vector<std::string>{"Pause 0", "Pause 2", "Resume 0", "Resume 2"}));
  w->device = ownDevice;
  w->voices = ownVoices;
  w->voiceCount = ownCount;
  platform::LowFree(numbers);
  platform::LowFree(voices);
  platform::LowFree(device);
  platform::AdvanceFakeClock(500);
  EXPECT_NEAR(t->Ops()->GetTime(t), before + 0.5f, 1e-3);
  EXPECT_EQ(view->Ops()->GetMaxFrameRate(view), 30);
  EXPECT_TRUE(view->Ops()->SetMaxFrameRate(view, 20));
  EXPECT_EQ(site_->frameRates.back(), 20);
}

TEST_F(PlayerViewTest, ProgressShowAndHide) {
  cvRender* view = StartOn(ContentRecipe{});
  ASSERT_NE(view, nullptr);
  view->flags &= ~(cvfShowProgress | cvfProgressChanged);
  view->Ops()->SetProgress(view, FALSE, 10);  // hidden already: only the percent
  EXPECT_EQ(view->flags & (cvfShowProgress | cvfProgressChanged), 0u);
  EXPECT_EQ(view->progress, 10);
  view->Ops()->SetProgress(view, TRUE, 40);
  EXPECT_EQ(view->flags & (cvfShowProgress | cvfProgressChanged), cvfShowProgress | cvfProgressChanged);
  view->flags &= ~cvfProgressChanged;
  view->Ops()->SetProgress(view, FALSE, 100);
  EXPECT_EQ(view->flags & (cvfShowProgress | cvfProgressChanged), static_cast<UINT32>(cvfProgressChanged));
  EXPECT_EQ(view->progress, 100);
}

}  // namespace

// The content roads' fixture: a model made in the tool (a World with a
// placed camera) is saved as a ".mdl" unit file and read back, built into
// content (a web package and the content file naming it) and played by
// kemra-play, whose first frame is set against the tool's RenderModel of the
// read model on the authoring software device. The behaviour roads put a
// .bvr file's track into the built sample world in place of its turning
// track. Frames are RGB bytes, rows from the top, saved for a person with
// SaveTestPicture.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "core/files/FileTable.h"
#include "core/files/KepFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/ModelArray.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPort.h"
#include "core/render/rnRender.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/characters/RuntimeBases.h"
#include "core/scene/world/Camera.h"
#include "core/scene/world/World.h"
#include "core/text/trText.h"
#include "frame/HostInFolder.h"
#include "frame/UnitFileText.h"
#include "frame/auBeXform.h"
#include "frame/auClassOps.h"
#include "frame/auModel.h"
#include "frame/auRnView.h"
#include "frame/frObjectClass.h"
#include "platform/Paths.h"
#include "play/PlayRun.h"
#include "support/CameraSoftDevice.h"
#include "support/PngReader.h"
#include "support/SampleWorld.h"
#include "support/TestPictures.h"
#include "tools/ContentPackage.h"

namespace content_road {

namespace fs = std::filesystem;

// The content's window, and so both frames.
constexpr INT32 kWidth = 320, kHeight = 240;

// The camera: its eye 400 before the origin looking along +z, its screen
// plane 320 in front of the eye (so the window is 90 degrees wide).
constexpr REAL kViewDistance = 320.0f, kHither = -300.0f, kYon = 4000.0f;
constexpr REAL kCameraZ = -400.0f;

// The loading bar the player draws over its first frame while the main
// package comes in (cvRender::ShowProgress): at most 106 x 16 pixels at the
// window's bottom left. The tool draws no such overlay.
constexpr INT32 kBarRight = 106, kBarTop = kHeight - 16;
// The player's component installs the routine set its processor names,
// whose SIMD routines may round a channel 1 away from the plain ones.
constexpr INT32 kChannelTolerance = 1;

inline fxMat4 Placed(const REAL* at) {
  fxMat4 m = fxIdentityMat4;
  m.mX = at[0];
  m.mY = at[1];
  m.mZ = at[2];
  return m;
}

// A unit's class and name, "class name".
inline std::string Outline(frObject* unit) {
  CHAR name[kIdentSize] = "", cls[kIdentSize] = "";
  unit->GetClass()->vtbl->GetName(unit->GetClass(), cls);
  unit->Ops()->GetName(unit, name);
  return std::string(cls) + " " + name;
}

// kemra-play, which the build puts beside the test programs.
inline fs::path PlayProgram() {
  std::error_code ignored;
  return fs::read_symlink("/proc/self/exe", ignored).parent_path() / "kemra-play";
}

// An array's element count; -1 without the array.
inline INT32 Count(const uArray* array) { return array ? array->numElems : -1; }

// A frame as RGB bytes, rows from the top.
using Rgb = std::vector<UINT8>;

// The pixel at (x, y) of a frame.
inline const UINT8* PixelAt(const Rgb& rgb, INT32 x, INT32 y) {
  return &rgb[3 * (static_cast<size_t>(y) * kWidth + x)];
}

// Whether the frame shows the colour (each channel within 8) somewhere in
// the columns [x0, x1).
inline bool Shows(const Rgb& rgb, const ctColor& c, INT32 x0, INT32 x1) {
  for (INT32 y = 0; y < kHeight; ++y)
    for (INT32 x = x0; x < x1; ++x) {
      const UINT8* p = PixelAt(rgb, x, y);
      if (std::abs(p[0] - c.red) <= 8 && std::abs(p[1] - c.green) <= 8 && std::abs(p[2] - c.blue) <= 8)
        return true;
    }
  return false;
}

// The pixels outside the loading bar whose channels lie further apart than
// the tolerance.
inline INT32 PixelsApart(const Rgb& a, const Rgb& b) {
  INT32 apart = 0;
  for (INT32 y = 0; y < kHeight; ++y)
    for (INT32 x = 0; x < kWidth; ++x) {
      if (x < kBarRight && y >= kBarTop) continue;
      const size_t i = 3 * (static_cast<size_t>(y) * kWidth + x);
      bool far = false;
      for (size_t c = 0; c < 3; ++c) far = far || std::abs(a[i + c] - b[i + c]) > kChannelTolerance;
      apart += far;
    }
  return apart;
}

// The frame as name.png in the folder of pictures named folder.
inline bool SaveFrame(const char* folder, const char* name, const Rgb& rgb) {
  std::vector<uint32_t> pixels;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    pixels.push_back(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
  return SaveTestPicture(folder, name, kWidth, kHeight, pixels);
}

// The code work raised (0 for none), and its message where asked for.
template <typename F>
INT32 Raised(F work, std::string* message = nullptr) {
  INT32 code = exErrNone;
  exTRY {
    work();
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    if (message) {
      CHAR text[256];
      exGetErrorMessage(text, sizeof text);
      *message = text;
    }
    exPopTry(FALSE);
  }
  exEND
  return code;
}

class ContentRoadTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("content-road-", &dir_);
    ASSERT_NE(host_, nullptr);
    host_->Ops()->LoadScriptTypes(host_, host_->pool);
    pool_ = host_->pool;
    if (!ObjRefTableOfPool(pool_)) spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool_);
  }
  void TearDown() override { CloseHostInFolder(host_, dir_); }

  // A unit of the class over an engine object of engineClass under parent,
  // named and written with its tree.
  template <typename T = auGeometry>
  T* NewUnit(const char* className, frObject* parent, const char* name, const char* engineClass) {
    spClassTable* t = host_->GetSpClassTable();
    auto* cls = static_cast<auClass*>(t->Ops()->FindClassByName(t, className));
    spClass* engine = t->Ops()->FindClassByName(t, engineClass);
    auto* unit = static_cast<T*>(auClassOps::NewUnit(cls, parent, pool_, engine));
    unit->Ops()->SetName(unit, name);
    unit->frameFlags |= ffFileWrite;
    return unit;
  }

  // The model as the tool makes one: a World with the placed camera (a
  // CameraEx, which becomes the player's camera when its world attaches
  // it) as its first child.
  auModel* MakeWorld(const char* kind = "auModel") {
    auto* model = NewUnit<auModel>(kind, nullptr, "World", "World");
    auto* camera = NewUnit<auRnView>("dgRnCamera", model, "Camera", "CameraEx");
    const auRnViewMethods* view = camera->ViewOps();
    view->SetProjection(camera, FALSE, kViewDistance);
    view->SetYon(camera, kYon);
    view->SetHither(camera, kHither);
    const REAL cameraAt[3] = {0.0f, 0.0f, kCameraZ};
    const fxMat4 placed = Placed(cameraAt);
    camera->GeoOps()->SetWorldMatrix(camera, &placed);
    return model;
  }

  // The model saved through the frame's file writer (with the write flags,
  // wfEmbedFiles embedding the materials' pictures), and a unit file's
  // records read into a pool (the first one answered; rfReadEmbeds reads
  // the embedded pictures).
  void Save(auModel* model, const CHAR* path, UINT32 writeFlags = 0) {
    WriteArgs wr{nullptr, writeFlags, 0};
    INT32 saved = FALSE;
    EXPECT_EQ(Raised([&] { saved = model->Ops()->WriteFile(model, path, &wr); }), exErrNone) << path;
    EXPECT_EQ(saved, TRUE) << path;
  }
  frObject* Read(const CHAR* path, Pool* pool, UINT32 readFlags = 0) {
    frObject* first = nullptr;
    EXPECT_EQ(ReadGeometryFile(host_, path, &first, readFlags, pool), exErrNone) << path;
    return first;
  }

  // A pool with the tables a package's pool holds.
  Pool* NewPackagePool() {
    mmSys* mm = host_->GetMmSys();
    Pool* pool = mm->vtbl->NewPool(mm);
    StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
    spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool);
    ModelArrayClassDesc()->vtbl->New(ModelArrayClassDesc(), pool);
    return pool;
  }

  // The model file built as content into folder, the model read anew into
  // the package's pool (with the read flags) as the builder reads a model
  // item, its materials and their maps with it: "world.kwc", a
  // web package whose models are the world and, beside it, the world's
  // geometry (a world attaches its package's geometry models when it
  // starts, and an attached CameraEx becomes the view's camera), and
  // "content.kwc", the content file of a kWidth x kHeight window naming it
  // as its main URL.
  void BuildContent(const CHAR* modelFile, const fs::path& folder, UINT32 readFlags = 0) {
    fs::create_directories(folder);
    Pool* package = NewPackagePool();
    auModel* model = auModel::AsModel(Read(modelFile, package, readFlags));
    ASSERT_NE(model, nullptr);
    auto* world = static_cast<World*>(model->GetMdGeom());
    ASSERT_TRUE(world->IsA(WorldClass()));
    package->root2 = package->root2->Ops()->AddModel(package->root2, world);
    while (Object* child = world->GetChild()) {
      child->Ops()->Detach(child);
      package->root2 = package->root2->Ops()->AddModel(package->root2, child);
    }
    WriteWorldPackage(package, folder);

    Pool* content = NewPackagePool();
    auto* credits = static_cast<Object*>(ObjectClass()->vtbl->New(ObjectClass(), content));
    credits->Ops()->SetName(credits, "Credits");
    KepProjectInfo project{};
    std::string error;
    project.windowWidth = kWidth;
    project.windowHeight = kHeight;
    EXPECT_EQ(Raised([&] {
                ContentWriteContentFile(host_, content, credits, &project, "world.kwc",
                                        (folder / "content.kwc").string(), &error);
              }),
              exErrNone)
        << error;
  }

  // The package written into folder as the web package "world.kwc", then
  // released; an error raised in writing it is a test failure.
  void WriteWorldPackage(Pool* package, const fs::path& folder) {
    std::string error;
    EXPECT_EQ(
        Raised([&] { ContentWriteWebPackage(host_, package, (folder / "world.kwc").string(), &error); }),
        exErrNone)
        << error;
    package->vtbl->Release(package);
  }

  // A .bvr file's top unit read into the pool: its transform track, or null.
  auBeXform* ReadTrack(const CHAR* path, Pool* pool) {
    frObjectClass* readers = frObjectClassDesc();
    frObject* first = nullptr;
    trText in(host_);
    EXPECT_EQ(Raised([&] {
                in.OpenRead(path);
                if (readers->Ops()->ReadFileStart(readers, &in, kBehaviorFileKind, kBehaviorFileLowestVersion,
                                                  kBehaviorFileVersion)) {
                  ReadArgs args{&in, pool, nullptr, 0};
                  first = readers->Ops()->ReadObjectList(readers, &args);
                }
              }),
              exErrNone)
        << path;
    return auBeXform::IsXformUnit(first) ? static_cast<auBeXform*>(first) : nullptr;
  }

  // The built sample's world package (or another package file) loaded
  // whole into a pool of this host.
  Pool* LoadSampleWorld(const std::string& file = SampleWorldFile()) {
    KepFile* context = FileTable::HostContext(host_);
    const std::string name = platform::EnginePath(file.c_str());
    Pool* pool = nullptr;
    EXPECT_EQ(Raised([&] {
                oftPreloadRec request{};
                request.mode = kPreloadAtOnce;
                request.file = context;
                if (KepFile::PreloadStreamFile(context, &request, name.c_str())) pool = request.pool;
              }),
              exErrNone);
    return pool;
  }

  // The sample's content built with the .bvr file's track in place of the
  // text form's into folder: the world package loaded, its track "Spin"
  // taken out, the file's track read in (its engine object a model of the
  // package, named "SpinCube", which the cube's script finds first) and the
  // package written anew beside a copy of the sample's content file and
  // texture.
  void BuildRoadContent(const CHAR* bvrFile, const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path sample = fs::path(SampleWorldFile()).parent_path();
    for (const char* f : {"sample.kwc", "Checker.bmp"})
      fs::copy_file(sample / f, folder / f, fs::copy_options::overwrite_existing);
    Pool* package = LoadSampleWorld();
    ASSERT_NE(package, nullptr);
    ModelArray* models = package->root2;
    spHandle* text = models->Ops()->FindObject(models, BeXformClass(), "Spin");
    ASSERT_NE(text, nullptr);
    models->Ops()->RemoveModel(models, text);
    auBeXform* read = ReadTrack(bvrFile, package);
    ASSERT_NE(read, nullptr);
    package->root2 = package->root2->Ops()->AddModel(package->root2, read->GetMdBeXform());
    WriteWorldPackage(package, folder);
  }

  // kemra-play's first frame of the content.
  Rgb Play(const fs::path& content) {
    const fs::path root = dir_ / "play", out = dir_ / "frames";
    for (const char* d : {"tmp", "data", "runtime"}) fs::create_directories(root / d);
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    const fs::path program = PlayProgram();
    EXPECT_TRUE(fs::exists(program)) << program;
    const playtest::PlayRun run =
        playtest::RunProgram(program.string(), {content.string(), "--frames", "1", "--out", out.string()},
                             {{"TMPDIR", (root / "tmp").string()},
                              {"XDG_DATA_HOME", (root / "data").string()},
                              {"XDG_RUNTIME_DIR", (root / "runtime").string()}},
                             {"KEMRA_PROGRAM_FILES", "KEMRA_WAV_DIR"}, root / "run");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Load Main\n");
    PngImage image;
    EXPECT_TRUE(ReadPng((out / "frame-0001.png").string(), &image)) << run.err;
    EXPECT_EQ(image.width, kWidth);
    EXPECT_EQ(image.height, kHeight);
    return image.rgb;
  }

  // The read model drawn in the tool through its camera (RenderModel, lit
  // as the view draws it under every tool but the paint tools) into the
  // authoring software device, which is set up as the player's view sets up
  // its device for its camera (the camera's light model, projection and
  // planes, the content's black background) and, like the player's, shows
  // no axes, vertices or links.
  Rgb DrawInTool(auModel* model, auRnView* camera) {
    rnRender* device = nullptr;
    EXPECT_EQ(CreateSoftwareRenderer(host_, &device), 0);
    if (!device) return {};
    Camera* engineCamera = camera->GetMdCamera();
    EXPECT_EQ(SetUpCameraSoftDevice(device, kWidth, kHeight, engineCamera->attributes), 0u);
    const rnRenderMethods* ops = device->Ops();
    ops->LightViewBind(device, &engineCamera->lightModel);
    const ctColor background{0, 0, 0, 0};
    ops->SetBackColor(device, &background);

    ops->BeginUpdate(device);
    model->ModelOps()->RenderModel(model, camera, device, TRUE);
    ops->EndUpdate(device);

    rnPort* port = SoftRenderDevice::Of(device)->framePort;
    port->vtbl->LockPixels(port);
    Rgb rgb;
    for (INT32 y = 0; y < kHeight; ++y)
      for (INT32 x = 0; x < kWidth; ++x) {
        UINT32 p;
        std::memcpy(&p, port->pixels + y * port->rowBytes + 4 * x, 4);
        for (INT32 shift : {16, 8, 0}) rgb.push_back(static_cast<UINT8>(p >> shift));
      }
    port->vtbl->UnlockPixels(port);
    device->vtbl->Release(device);
    return rgb;
  }

  fs::path dir_;
  BuilderHost* host_ = nullptr;
  Pool* pool_ = nullptr;
};

}  // namespace content_road

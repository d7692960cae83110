// The content road: a model made in the tool (a World with a placed camera
// and two boxes flat-filled in plain colours, unlit) is saved as a ".mdl"
// unit file and read back; built into content (a web package and the content
// file naming it) it plays in kemra-play, whose first frame shows both boxes
// as the tool draws the read model through its camera (RenderModel on the
// authoring software device): every pixel the same within 1 per channel but
// for the player's loading bar. Both frames are saved for a person
// (SaveTestPicture: $KEMRA_PNG_DIR or the tests' temporary folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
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
#include "core/scene/characters/RuntimeBases.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/world/Camera.h"
#include "core/scene/world/World.h"
#include "core/text/trText.h"
#include "frame/HostInFolder.h"
#include "frame/auClassOps.h"
#include "frame/auModel.h"
#include "frame/auRnView.h"
#include "frame/frObjectClass.h"
#include "play/PlayRun.h"
#include "support/CameraSoftDevice.h"
#include "support/PngReader.h"
#include "support/TestPictures.h"
#include "tools/ContentPackage.h"

namespace model_content_road_test {

namespace fs = std::filesystem;

// The content's window, and so both frames.
constexpr INT32 kWidth = 320, kHeight = 240;

// The scene: the camera's eye 400 before the origin looking along +z, its
// screen plane 320 in front of the eye (so the window is 90 degrees wide),
// and two boxes of half-size 60 left and right of the origin, each
// flat-filled in its own colour.
constexpr REAL kViewDistance = 320.0f, kHither = -300.0f, kYon = 4000.0f;
constexpr REAL kCameraZ = -400.0f;
constexpr REAL kBoxHalf = 60.0f;
struct BoxRow {
  const char* name;
  REAL at[3];
  ctColor color;
};
const BoxRow kBoxes[] = {
    {"LeftBox", {-110.0f, 0.0f, 0.0f}, {220, 40, 40, 255}},
    {"RightBox", {110.0f, 20.0f, 80.0f}, {40, 60, 220, 255}},
};

// The loading bar the player draws over its first frame while the main
// package comes in (cvRender::ShowProgress): at most 106 x 16 pixels at the
// window's bottom left. The tool draws no such overlay.
constexpr INT32 kBarRight = 106, kBarTop = kHeight - 16;
// The player's component installs the routine set its processor names,
// whose SIMD routines may round a channel 1 away from the plain ones.
constexpr INT32 kChannelTolerance = 1;

fxMat4 Placed(const REAL* at) {
  fxMat4 m = fxIdentityMat4;
  m.mX = at[0];
  m.mY = at[1];
  m.mZ = at[2];
  return m;
}

// A unit's class and name, "class name".
std::string Outline(frObject* unit) {
  CHAR name[kIdentSize] = "", cls[kIdentSize] = "";
  unit->GetClass()->vtbl->GetName(unit->GetClass(), cls);
  unit->Ops()->GetName(unit, name);
  return std::string(cls) + " " + name;
}

// kemra-play, which the build puts beside the test programs.
fs::path PlayProgram() {
  std::error_code ignored;
  return fs::read_symlink("/proc/self/exe", ignored).parent_path() / "kemra-play";
}

// An array's element count; -1 without the array.
INT32 Count(const uArray* array) { return array ? array->numElems : -1; }

// A frame as RGB bytes, rows from the top.
using Rgb = std::vector<UINT8>;

// Whether the frame shows the colour (each channel within 8) somewhere in
// the columns [x0, x1).
bool Shows(const Rgb& rgb, const ctColor& c, INT32 x0, INT32 x1) {
  for (INT32 y = 0; y < kHeight; ++y)
    for (INT32 x = x0; x < x1; ++x) {
      const UINT8* p = &rgb[3 * (static_cast<size_t>(y) * kWidth + x)];
      if (std::abs(p[0] - c.red) <= 8 && std::abs(p[1] - c.green) <= 8 && std::abs(p[2] - c.blue) <= 8)
        return true;
    }
  return false;
}

// The pixels outside the loading bar whose channels lie further apart than
// the tolerance.
INT32 PixelsApart(const Rgb& a, const Rgb& b) {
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

bool SaveFrame(const char* name, const Rgb& rgb) {
  std::vector<uint32_t> pixels;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    pixels.push_back(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
  return SaveTestPicture("ModelContentRoad", name, kWidth, kHeight, pixels);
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

class ModelContentRoadTest : public testing::Test {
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

  // Step 1: the model as the tool makes one: a World with a placed camera
  // (a CameraEx, which becomes the player's camera when its world attaches
  // it) and two boxes made as kcontent makes the sample's cube, drawn
  // without material or lights in their wire colour.
  auModel* MakeModel() {
    auto* model = NewUnit<auModel>("auModel", nullptr, "World", "World");
    auto* camera = NewUnit<auRnView>("dgRnCamera", model, "Camera", "CameraEx");
    const auRnViewMethods* view = camera->ViewOps();
    view->SetProjection(camera, FALSE, kViewDistance);
    view->SetYon(camera, kYon);
    view->SetHither(camera, kHither);
    const REAL cameraAt[3] = {0.0f, 0.0f, kCameraZ};
    const fxMat4 placed = Placed(cameraAt);
    camera->GeoOps()->SetWorldMatrix(camera, &placed);
    for (const BoxRow& row : kBoxes) {
      auGeometry* box = NewUnit("auGeometry", model, row.name, "Poly");
      auto* mesh = static_cast<Poly*>(box->GetMdGeom());
      ContentMakeBox(mesh, kBoxHalf);
      mesh->SetRenderStyle(mdMAT_FLATSHADE);
      mesh->ResetFlag(mdOBJ_LIGHTING);
      mesh->wireColor = row.color;
      const fxMat4 at = Placed(row.at);
      box->GeoOps()->SetRelMatrix(box, &at);
    }
    return model;
  }

  // Step 2: the model saved through the frame's file writer, and a unit
  // file's records read into a pool (the first one answered).
  void Save(auModel* model, const CHAR* path) {
    WriteArgs wr{nullptr, 0, 0};
    INT32 saved = FALSE;
    EXPECT_EQ(Raised([&] { saved = model->Ops()->WriteFile(model, path, &wr); }), exErrNone) << path;
    EXPECT_EQ(saved, TRUE) << path;
  }
  frObject* Read(const CHAR* path, Pool* pool) {
    frObjectClass* readers = frObjectClassDesc();
    frObject* first = nullptr;
    trText in(host_);
    const INT32 code = Raised([&] {
      in.OpenRead(path);
      if (readers->Ops()->ReadFileStart(readers, &in, kGeometryFileKind, kGeometryFileLowestVersion,
                                        kGeometryFileVersion)) {
        ReadArgs args{&in, pool, nullptr, 0};
        first = readers->Ops()->ReadObjectList(readers, &args);
      }
    });
    EXPECT_EQ(code, exErrNone) << path;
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

  // Step 3: the model file built as content into folder, the model read
  // anew into the package's pool as the builder reads a model item:
  // "world.kwc", a web package whose models are the world and, beside it,
  // the world's geometry (a world attaches its package's geometry models
  // when it starts, and an attached CameraEx becomes the view's camera), and
  // "content.kwc", the content file of a kWidth x kHeight window naming it
  // as its main URL.
  void BuildContent(const CHAR* modelFile, const fs::path& folder) {
    fs::create_directories(folder);
    Pool* package = NewPackagePool();
    auModel* model = auModel::AsModel(Read(modelFile, package));
    ASSERT_NE(model, nullptr);
    auto* world = static_cast<World*>(model->GetMdGeom());
    ASSERT_TRUE(world->IsA(WorldClass()));
    package->root2 = package->root2->Ops()->AddModel(package->root2, world);
    while (Object* child = world->GetChild()) {
      child->Ops()->Detach(child);
      package->root2 = package->root2->Ops()->AddModel(package->root2, child);
    }
    std::string error;
    EXPECT_EQ(
        Raised([&] { ContentWriteWebPackage(host_, package, (folder / "world.kwc").string(), &error); }),
        exErrNone)
        << error;
    package->vtbl->Release(package);

    Pool* content = NewPackagePool();
    auto* credits = static_cast<Object*>(ObjectClass()->vtbl->New(ObjectClass(), content));
    credits->Ops()->SetName(credits, "Credits");
    KepProjectInfo project{};
    project.windowWidth = kWidth;
    project.windowHeight = kHeight;
    EXPECT_EQ(Raised([&] {
                ContentWriteContentFile(host_, content, credits, &project, "world.kwc",
                                        (folder / "content.kwc").string(), &error);
              }),
              exErrNone)
        << error;
  }

  // Step 4: kemra-play's first frame of the content.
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

  // Step 5: the read model drawn in the tool through its camera
  // (RenderModel, lit as the view draws it under every tool but the paint
  // tools) into the authoring software device, which is set up as the
  // player's view sets up its device for its camera (the camera's light
  // model, projection and planes, the content's black background) and, like
  // the player's, shows no axes, vertices or links.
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

TEST_F(ModelContentRoadTest, AModelPlaysInThePlayerAsTheToolDrawsIt) {
  auModel* made = MakeModel();
  Save(made, "K:\\road.mdl");

  // Read back: the world, its camera and both boxes with their meshes.
  auModel* model = auModel::AsModel(Read("K:\\road.mdl", pool_));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(Outline(model), "auModel World");
  EXPECT_TRUE(model->GetMdGeom()->IsA(WorldClass()));
  std::vector<std::string> children;
  auRnView* camera = nullptr;
  for (frObject* c = model->Ops()->GetDownObj(model); c; c = c->Ops()->GetRightObj(c)) {
    children.push_back(Outline(c));
    Geometry* engine = static_cast<auGeometry*>(c)->GetMdGeom();
    if (engine->IsA(CameraExClass())) camera = static_cast<auRnView*>(c);
    if (engine->IsA(PolyClass())) {
      auto* mesh = static_cast<Poly*>(engine);
      EXPECT_EQ(Count(mesh->hRelVerts), 8) << children.back();
      EXPECT_EQ(Count(mesh->hPolys), 12) << children.back();
    }
  }
  EXPECT_EQ(children,
            (std::vector<std::string>{"dgRnCamera Camera", "auGeometry LeftBox", "auGeometry RightBox"}));
  ASSERT_NE(camera, nullptr);

  BuildContent("K:\\road.mdl", dir_ / "content");
  const Rgb played = Play(dir_ / "content" / "content.kwc");
  ASSERT_EQ(played.size(), static_cast<size_t>(3 * kWidth * kHeight));
  EXPECT_TRUE(SaveFrame("player", played));
  EXPECT_TRUE(Shows(played, kBoxes[0].color, 0, kWidth / 2)) << "the left box";
  EXPECT_TRUE(Shows(played, kBoxes[1].color, kWidth / 2, kWidth)) << "the right box";

  // Step 6: the tool's frame of the read model against the player's.
  const Rgb drawn = DrawInTool(model, camera);
  ASSERT_EQ(drawn.size(), played.size());
  EXPECT_TRUE(SaveFrame("tool", drawn));
  EXPECT_EQ(PixelsApart(drawn, played), 0);
  // The model as it was made draws so too: its file kept what draws.
  auRnView* madeCamera = static_cast<auRnView*>(made->Ops()->GetDownObj(made));
  EXPECT_EQ(DrawInTool(made, madeCamera), drawn);
}

// A mesh's record whose triangles name vertices it does not give (an
// offset past the vertices, one that is no multiple of 3, one below 0) is
// refused with 12 naming the mesh: drawn or edited, the mesh would be read
// past its vertex array. The same record with its triangles in range reads,
// and so does a poly unit's whose shade array has a count no mesh of its
// kind has: its read makes the shading anew.
TEST_F(ModelContentRoadTest, AMeshRecordWhoseTrianglesMissItsVerticesIsRefused) {
  struct Case {
    const char* unit;
    const char* triangle;
    const char* more;  // further properties
    INT32 code;
  };
  const auto record = [](const Case& c) {
    return std::string(
               "File Geometry\r\n{\r\n\tfileVersion 202;\r\n\tversion { 5, 0 } ;\r\n\tauthor \"\";\r\n"
               "\tcopyright \"\";\r\n};\r\n") +
           c.unit + " Mesh\r\n{\r\n\tClass { \"" + c.unit + "\", \"Poly\" } ;\r\n\tProperties { } ;\r\n" +
           "\tProperties { hPolys, { 1, " + c.triangle + " }, hRelVerts, { 3, 0, 0, 0, 1, 0, 0, 0, 1, 0 }" +
           c.more + " } ;\r\n};\r\n";
  };
  const char* const kShade = ", hShadeArray, { 1, 5, 5, 5, 5 }";
  const Case cases[] = {
      {"auGeometry", "0, 3, 6", "", exErrNone},        {"auGeometry", "0, 3, 9", "", exErrFileCorrupt},
      {"auGeometry", "0, 4, 6", "", exErrFileCorrupt}, {"auGeometry", "-3, 3, 6", "", exErrFileCorrupt},
      {"auPoly", "0, 3, 6", kShade, exErrNone},        {"auPoly", "0, 3, 9", kShade, exErrFileCorrupt}};
  frObjectClass* readers = frObjectClassDesc();
  for (const Case& c : cases) {
    const std::string text = record(c);
    fiSys* fi = host_->GetFiSys();
    fiFile* ms = fi->Ops()->OpenMemoryStream(fi, 0, 0, fiModeReadWrite);
    ms->vtbl->Write(ms, text.data(), static_cast<INT32>(text.size()), nullptr);
    ms->vtbl->Seek(ms, 0);
    frObject* read = nullptr;
    trText in(host_);
    in.OpenStream(ms, TRUE);
    std::string message;
    const INT32 code = Raised(
        [&] {
          if (readers->Ops()->ReadFileStart(readers, &in, kGeometryFileKind, kGeometryFileLowestVersion,
                                            kGeometryFileVersion)) {
            ReadArgs args{&in, pool_, nullptr, 0};
            read = readers->Ops()->ReadObjectList(readers, &args);
          }
        },
        &message);
    in.Close();
    ms->vtbl->Release(ms);
    EXPECT_EQ(code, c.code) << c.unit << " " << c.triangle;
    if (c.code != exErrNone) EXPECT_EQ(message, "Mesh") << c.unit << " " << c.triangle;
    EXPECT_EQ(read != nullptr, c.code == exErrNone) << c.unit << " " << c.triangle;
    if (read) read->Ops()->HDispose(read);
  }
}

// A web package whose every write fails (the full device) raises the
// stream's error, 6, and the stream is released once: released in the
// handler and again after the frame, it crashed the builder.
TEST_F(ModelContentRoadTest, APackageThatCannotBeWrittenRaisesTheStreamsError) {
  Pool* package = NewPackagePool();
  std::string error;
  EXPECT_EQ(Raised([&] { ContentWriteWebPackage(host_, package, "/dev/full", &error); }), exErrWriteFailed);
  package->vtbl->Release(package);
}

}  // namespace model_content_road_test

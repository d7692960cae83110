// The model drawn into a view: RenderModel through the authoring software
// device puts a box where its projection says on the background; it counts
// its frames, does nothing without a view or a device, and leaves the back
// port when an error passes through it to the caller. The view units draw
// through a render view window's device (unlit under the paint, decal and
// eyedropper tools), the view window's camera also draws the paint brush's
// preview, and Display shows the whole frame.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/math/fxMat4.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPort.h"
#include "core/render/rnRender.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/world/Camera.h"
#include "core/scene/world/Light.h"
#include "core/scene/world/World.h"
#include "frame/HostInFolder.h"
#include "frame/auClassOps.h"
#include "frame/auModel.h"
#include "frame/auRnView.h"
#include "frame/auToolAccess.h"
#include "support/CameraSoftDevice.h"
#include "support/RecordingRenderDevice.h"
#include "support/TestPictures.h"
#include "tools/ContentPackage.h"

namespace rn_view_render_test {

// The frame and the scene: a camera placed in the scene at (40, 0, -800)
// looking along +z (view distance 800, so world z 0 is its screen plane)
// and a box of half-size 50 centred at (30, -10, 200), drawn flat in its
// wire colour on the device's background.
constexpr INT32 kWidth = 160, kHeight = 120;
constexpr REAL kViewDistance = 800.0f;
constexpr REAL kCameraAt[3] = {40.0f, 0.0f, -800.0f};
constexpr REAL kBoxAt[3] = {30.0f, -10.0f, 200.0f};
constexpr REAL kBoxHalf = 50.0f;
constexpr UINT32 kBackColour = 0x142878;

// Worked out: the eye sits at view z -800 and the box's near face at view
// z 150, so it shows scaled by 800 / 950 about the centre (80, 60), x to
// the right and y up. In view space the face spans x -60 ... 40 and
// y -60 ... 40: screen x 80 + [-60, 40] x 0.842105 = [29.47, 113.68] and
// screen y 60 - [40, -60] x 0.842105 = [26.32, 110.53].
constexpr REAL kBoxLeft = 29.47f, kBoxRight = 113.68f, kBoxTop = 26.32f, kBoxBottom = 110.53f;

fxMat4 At(const REAL* p) {
  fxMat4 m = fxIdentityMat4;
  m.mX = p[0];
  m.mY = p[1];
  m.mZ = p[2];
  return m;
}

// The names of the calls the device received, in order.
std::vector<std::string> CallNames(const RecordingRenderDevice& rec) {
  std::vector<std::string> names;
  for (const RecordedCall& call : rec.Calls()) names.push_back(call.name);
  return names;
}

// The calls of those names only, in order.
std::vector<std::string> Only(const std::vector<std::string>& names, const std::vector<std::string>& keep) {
  std::vector<std::string> out;
  for (const std::string& n : names)
    for (const std::string& k : keep)
      if (n == k) out.push_back(n);
  return out;
}

// The render view window the tests draw into, as the tool access answers
// for it: its kind, device and current tool, the tool's brush, the
// preview's opacity, and the brushes drawn (with the device's call count
// at the time).
struct TestViewWindow {
  UINT32 kind = FourCC("rndv");
  rnRender* device = nullptr;
  UINT32 tool = 0;
  PictureStamp* brush = nullptr;
  REAL opacity = 1.0f;
  struct Drawn {
    PictureStamp* brush;
    rnBackPort* port;
    INT32 opacity;
  };
  std::vector<Drawn> drawn;
};
TestViewWindow g_window;
frView* const kView = reinterpret_cast<frView*>(&g_window);

const auToolAccess* WindowAccess() {
  static auToolAccess access = [] {
    auToolAccess a = ToolAccess();
    a.ViewIsKindOf = [](frView* v, UINT32 tag) -> BOOL { return v == kView && tag == g_window.kind; };
    a.ViewRenderDevice = [](frView*) { return g_window.device; };
    a.ViewToolTag = [](frView*) { return g_window.tool; };
    a.ViewToolBrush = [](frView*) { return g_window.brush; };
    a.DrawBrush = [](PictureStamp* brush, rnBackPort* port, INT32 opacity) {
      g_window.drawn.push_back({brush, port, opacity});
    };
    a.BrushOpacity = []() { return g_window.opacity; };
    return a;
  }();
  return &access;
}

// Raises 4 from a geometry's Render.
void RaisingRender(Geometry*, RenderArgs*) { exTHROW(exErrInvalidParam); }

class ViewRenderTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("aurnviewrender-", &dir_);
    ASSERT_NE(host_, nullptr);
    model_ = static_cast<auModel*>(NewUnit("auModel", nullptr, WorldClass()));
    ASSERT_NE(model_, nullptr);
    ASSERT_NE(auModel::AsModel(model_), nullptr);
    camera_ = static_cast<auRnView*>(NewUnit("dgRnCamera", model_, nullptr));
    box_ = static_cast<auGeometry*>(NewUnit("auGeometry", model_, PolyClass()));
    ASSERT_NE(camera_, nullptr);
    ASSERT_NE(box_, nullptr);
    ASSERT_FLOAT_EQ(camera_->GetMdCamera()->attributes.viewDistance, kViewDistance);
    const fxMat4 cameraAt = At(kCameraAt), boxAt = At(kBoxAt);
    camera_->GeoOps()->SetWorldMatrix(camera_, &cameraAt);
    auto* mesh = static_cast<Poly*>(box_->GetMdGeom());
    ContentMakeBox(mesh, kBoxHalf);
    mesh->wireColor = ctColor{0xC8, 0x28, 0x28, 255};
    box_->GeoOps()->SetRelMatrix(box_, &boxAt);
  }
  void TearDown() override {
    if (previousAccess_) SetToolAccess(previousAccess_);
    g_window = TestViewWindow{};
    if (model_) model_->Ops()->HDispose(model_);
    CloseHostInFolder(host_, dir_);
  }

  auObject* NewUnit(const char* className, frObject* parent, spClass* engineClass) {
    spClassTable* classes = host_->GetSpClassTable();
    auto* cls = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, className));
    Pool* pool = parent ? nullptr : static_cast<Pool*>(host_->pool);
    return auClassOps::NewUnit(cls, parent, pool, engineClass);
  }

  // The software device at the frame's size with the camera's projection,
  // the background colour and no axes, vertices or links shown.
  rnRender* NewSoftDevice() {
    rnRender* device = nullptr;
    EXPECT_EQ(CreateSoftwareRenderer(host_, &device), 0);
    if (!device) return nullptr;
    EXPECT_EQ(SetUpCameraSoftDevice(device, kWidth, kHeight, camera_->GetMdCamera()->attributes), 0u);
    const ctColor back{0x14, 0x28, 0x78, 255};
    device->Ops()->SetBackColor(device, &back);
    return device;
  }

  // The device's frame, 0x00RRGGBB, top row first.
  static std::vector<UINT32> Frame(rnRender* device) {
    rnPort* port = SoftRenderDevice::Of(device)->framePort;
    port->vtbl->LockPixels(port);
    std::vector<UINT32> pixels(static_cast<size_t>(kWidth) * kHeight);
    for (INT32 y = 0; y < kHeight; ++y)
      for (INT32 x = 0; x < kWidth; ++x) {
        UINT32 p;
        std::memcpy(&p, port->pixels + y * port->rowBytes + 4 * x, 4);
        pixels[static_cast<size_t>(y) * kWidth + x] = p & 0xFFFFFF;
      }
    port->vtbl->UnlockPixels(port);
    return pixels;
  }

  // The test window with the device and tool, and a light in the model's
  // list, whose binding shows that the view draws lit.
  void OpenWindow(rnRender* device, UINT32 tool) {
    g_window.device = device;
    g_window.tool = tool;
    if (!previousAccess_) previousAccess_ = SetToolAccess(WindowAccess());
    if (!lamp_) {
      lamp_ = static_cast<auGeometry*>(NewUnit("auGeometry", model_, LightClass()));
      model_->ModelOps()->AddLight(model_, lamp_);
    }
  }

  std::filesystem::path dir_;
  const auToolAccess* previousAccess_ = nullptr;
  auGeometry* lamp_ = nullptr;
  BuilderHost* host_ = nullptr;
  auModel* model_ = nullptr;
  auRnView* camera_ = nullptr;
  auGeometry* box_ = nullptr;
};

// Every pixel whose centre lies more than a pixel inside the box's worked
// out outline shows the box's near face in one red (its wire colour as the
// flat fill shades a face turned to the eye), every one more than a pixel
// outside it the background; the band on the outline is the rasteriser's.
TEST_F(ViewRenderTest, RenderModelDrawsTheBoxWhereItsProjectionLies) {
  rnRender* device = NewSoftDevice();
  ASSERT_NE(device, nullptr);
  device->Ops()->BeginUpdate(device);
  model_->ModelOps()->RenderModel(model_, camera_, device, FALSE);
  device->Ops()->EndUpdate(device);
  EXPECT_EQ(model_->GetFrames(), 1);

  const std::vector<UINT32> frame = Frame(device);
  EXPECT_TRUE(SaveTestPicture("auRnViewRender", "RenderModel", kWidth, kHeight, frame));
  const UINT32 face = frame[static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2];
  EXPECT_GT(face >> 16, 0xB0u);
  EXPECT_LT(face >> 8 & 0xFF, 0x30u);
  EXPECT_LT(face & 0xFF, 0x30u);
  INT32 inside = 0, outside = 0, wrong = 0;
  for (INT32 y = 0; y < kHeight; ++y)
    for (INT32 x = 0; x < kWidth; ++x) {
      const REAL cx = static_cast<REAL>(x) + 0.5f, cy = static_cast<REAL>(y) + 0.5f;
      const bool in = cx > kBoxLeft + 1 && cx < kBoxRight - 1 && cy > kBoxTop + 1 && cy < kBoxBottom - 1;
      const bool out = cx < kBoxLeft - 1 || cx > kBoxRight + 1 || cy < kBoxTop - 1 || cy > kBoxBottom + 1;
      const UINT32 p = frame[static_cast<size_t>(y) * kWidth + x];
      if (in) {
        ++inside;
        if (p != face) ++wrong;
      } else if (out) {
        ++outside;
        if (p != kBackColour) ++wrong;
      }
    }
  EXPECT_GT(inside, 6000);
  EXPECT_GT(outside, 8000);
  EXPECT_EQ(wrong, 0);
  device->vtbl->Release(device);
}

// Without a view or a device nothing is drawn and no frame counted. With
// both, the device's view goes into the record and the engine object and
// its siblings are drawn between entering and leaving the back port.
TEST_F(ViewRenderTest, RenderModelNeedsAViewAndADevice) {
  RecordingRenderDevice rec(host_);
  model_->ModelOps()->RenderModel(model_, nullptr, rec.device(), FALSE);
  model_->ModelOps()->RenderModel(model_, camera_, nullptr, FALSE);
  EXPECT_EQ(model_->GetFrames(), 0);
  EXPECT_TRUE(rec.Calls().empty());

  model_->ModelOps()->RenderModel(model_, camera_, rec.device(), FALSE);
  model_->ModelOps()->RenderModel(model_, camera_, rec.device(), FALSE);
  EXPECT_EQ(model_->GetFrames(), 2);
  const std::vector<std::string> frame = {"GetViewPlanes",  "GetViewBounds", "EnterBackPort",
                                          "RenderPolyList", "PerformRender", "ExitBackPort"};
  std::vector<std::string> twice = frame;
  twice.insert(twice.end(), frame.begin(), frame.end());
  EXPECT_EQ(Only(CallNames(rec), frame), twice);
}

// An error raised while the scene is drawn leaves the back port all the
// same, and reaches the caller with its code; the frame was counted.
TEST_F(ViewRenderTest, AnErrorWhileRenderingLeavesTheBackPortAndGoesOn) {
  RecordingRenderDevice rec(host_);
  Geometry* mesh = box_->GetMdGeom();
  const GeometryMethods* own = mesh->Ops();
  static const GeometryMethods* raising = [own] {
    GeometryMethods t = *own;
    t.Render = RaisingRender;
    return MakeStaticTable(t);
  }();
  mesh->vtbl = raising;
  INT32 caught = 0;
  exTRY {
    model_->ModelOps()->RenderModel(model_, camera_, rec.device(), FALSE);
    exPopTry(FALSE);
  }
  exCATCH {
    caught = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  mesh->vtbl = own;
  EXPECT_EQ(caught, exErrInvalidParam);
  EXPECT_EQ(model_->GetFrames(), 1);
  EXPECT_EQ(Only(CallNames(rec), {"EnterBackPort", "PerformRender", "ExitBackPort"}),
            (std::vector<std::string>{"EnterBackPort", "ExitBackPort"}));
}

// Each view draws lit (its model's lights bound) unless the window's tool
// is the paint tool, the decal tool or the eyedropper. A plain view begins
// the update before it sets the background, the view window's camera after;
// both show the frame in the bounds and end the update.
TEST_F(ViewRenderTest, RenderViewDrawsUnlitUnderThePaintTools) {
  auto* plain = static_cast<auRnView*>(NewUnit("auRnView", model_, nullptr));
  ASSERT_NE(plain, nullptr);
  const INT32 bounds[4] = {5, 6, 165, 126};
  auto* drawing = reinterpret_cast<osDevice*>(box_);  // a low address the device only passes on
  const struct {
    UINT32 tool;
    bool lit;
  } cases[] = {{FourCC("fBsh"), false}, {FourCC("fDcl"), false}, {FourCC("drop"), false},
               {FourCC("dgAw"), true},  {FourCC("fcon"), true},  {0, true}};
  for (const auto& c : cases)
    for (auRnView* view : {plain, camera_}) {
      SCOPED_TRACE(std::to_string(c.tool) + (view == plain ? " plain view" : " camera"));
      RecordingRenderDevice rec(host_);
      OpenWindow(rec.device(), c.tool);
      view->ViewOps()->RenderView(view, drawing, kView, bounds);
      const std::vector<std::string> order =
          view == plain ? std::vector<std::string>{"BeginUpdate",  "SetBackColor",  "EnterBackPort",
                                                   "ExitBackPort", "DisplayRender", "EndUpdate"}
                        : std::vector<std::string>{"SetBackColor", "BeginUpdate",   "EnterBackPort",
                                                   "ExitBackPort", "DisplayRender", "EndUpdate"};
      EXPECT_EQ(Only(CallNames(rec), order), order);
      EXPECT_EQ(rec.Texts("LightObjBind").size(), c.lit ? 1u : 0u);
      for (const RecordedCall& call : rec.Calls())
        if (call.name == "DisplayRender") {
          EXPECT_EQ(call.args[0].word, LowWord(drawing));
          EXPECT_EQ(call.args[1].ints, (std::vector<INT32>{5, 6, 165, 126}));
          EXPECT_EQ(call.args[2].word, 0u);
          EXPECT_EQ(call.args[3].word, 0u);
        }
    }
  EXPECT_EQ(model_->GetFrames(), 12);
}

// Nothing is drawn into a window that is no render view, for a unit outside
// a model, or without the window's device.
TEST_F(ViewRenderTest, RenderViewNeedsARenderViewAModelAndADevice) {
  const INT32 bounds[4] = {0, 0, kWidth, kHeight};
  RecordingRenderDevice rec(host_);
  OpenWindow(rec.device(), 0);
  auto* outside = static_cast<auRnView*>(NewUnit("dgRnView", nullptr, nullptr));
  ASSERT_NE(outside, nullptr);
  outside->ViewOps()->RenderView(outside, nullptr, kView, bounds);
  camera_->ViewOps()->RenderView(camera_, nullptr, nullptr, bounds);
  g_window.kind = FourCC("dgDc");
  camera_->ViewOps()->RenderView(camera_, nullptr, kView, bounds);
  g_window.kind = FourCC("rndv");
  g_window.device = nullptr;
  camera_->ViewOps()->RenderView(camera_, nullptr, kView, bounds);
  EXPECT_TRUE(rec.Calls().empty());
  EXPECT_EQ(model_->GetFrames(), 0);
  outside->Ops()->HDispose(outside);
}

// The view window's camera draws nothing more when the update does not
// begin, and ends it all the same. With a paint brush as the tool's, the
// brush goes into the back port after the model and before the frame is
// shown, at the nearest 255th of the preview's opacity.
TEST_F(ViewRenderTest, TheViewWindowsCameraDrawsTheBrushOverThePicture) {
  const INT32 bounds[4] = {0, 0, kWidth, kHeight};
  RecordingRenderDevice rec(host_);
  OpenWindow(rec.device(), FourCC("fBsh"));
  auto* brush = reinterpret_cast<PictureStamp*>(box_);  // only passed on
  g_window.brush = brush;
  auto* camera = static_cast<dgRnView*>(camera_);
  EXPECT_EQ(camera->DgViewOps()->GetForePort(camera, kView), brush);
  EXPECT_EQ(camera->DgViewOps()->GetForePort(camera, nullptr), nullptr);

  rec.SetAnswer("BeginUpdate", 0);
  camera_->ViewOps()->RenderView(camera_, nullptr, kView, bounds);
  EXPECT_EQ(CallNames(rec), (std::vector<std::string>{"SetBackColor", "BeginUpdate", "EndUpdate"}));
  EXPECT_TRUE(g_window.drawn.empty());
  EXPECT_EQ(model_->GetFrames(), 0);

  const struct {
    REAL opacity;
    INT32 drawn;
  } cases[] = {{0.5f, 128}, {0.498f, 127}, {1.0f, 255}, {0.0f, 0}};
  rec.ClearAnswers();
  rec.SetAnswer("EnterBackPort", 0x1230);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opacity);
    rec.ClearLog();
    g_window.drawn.clear();
    g_window.opacity = c.opacity;
    camera_->ViewOps()->RenderView(camera_, nullptr, kView, bounds);
    ASSERT_EQ(g_window.drawn.size(), 1u);
    EXPECT_EQ(g_window.drawn[0].brush, brush);
    EXPECT_EQ(LowWord(g_window.drawn[0].port), 0x1230u);
    EXPECT_EQ(g_window.drawn[0].opacity, c.drawn);
    EXPECT_EQ(Only(CallNames(rec),
                   {"EnterBackPort", "PerformRender", "ExitBackPort", "DisplayRender", "EndUpdate"}),
              (std::vector<std::string>{"EnterBackPort", "PerformRender", "ExitBackPort", "EnterBackPort",
                                        "ExitBackPort", "DisplayRender", "EndUpdate"}));
  }
}

// Display shows the device's whole frame in the drawing device's bounds;
// without a device it does nothing.
TEST_F(ViewRenderTest, DisplayShowsTheWholeFrame) {
  RecordingRenderDevice rec(host_);
  const INT32 bounds[4] = {10, 20, 170, 140};
  auto* drawing = reinterpret_cast<osDevice*>(box_);  // a low address the device only passes on
  camera_->ViewOps()->Display(camera_, drawing, nullptr, bounds);
  camera_->ViewOps()->Display(camera_, drawing, rec.device(), bounds);
  ASSERT_EQ(rec.Calls().size(), 1u);
  const RecordedCall& call = rec.Calls()[0];
  EXPECT_EQ(call.name, "DisplayRender");
  EXPECT_EQ(call.args[0].word, LowWord(drawing));
  EXPECT_EQ(call.args[1].ints, (std::vector<INT32>{10, 20, 170, 140}));
  EXPECT_EQ(call.args[2].word, 1u);
  EXPECT_EQ(call.args[3].word, 0u);
}

}  // namespace rn_view_render_test

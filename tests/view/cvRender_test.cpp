// The render view over the recording device (and, where a test reads no
// device log, over the software device too), the recording drawing device
// and a test host window: its initial state and records, the frames it
// pumps (their device calls, clock, input and anti-alias cycle), the view
// matrix of a mirroring camera, event routing, the camera's projection, the
// invalidation list, the render component list, the command queue and the
// overlays. Expected values come from the rules the view follows (each test
// says which).
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/files/FileTable.h"
#include "core/files/KepFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spTime.h"
#include "core/net/ComponentManager.h"
#include "core/net/InetStream.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/render/SoftRenderDevice.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/world/Camera.h"
#include "core/scene/world/World.h"
#include "platform/Clock.h"
#include "platform/LowMemory.h"
#include "platform/win/Input.h"
#include "support/RecordingDrawDevice.h"
#include "support/RecordingRenderDevice.h"
#include "support/TestHost.h"
#include "support/TestOsWindow.h"
#include "support/TestWinSvc.h"
#include "view/cvRenderView.h"

namespace {

// What the test classes record and answer.
struct ViewTestRecord {
  std::vector<std::string> log;
  BOOL preEvent = FALSE;          // the world's OnPreEvent answer
  std::string takes;              // the name of the geometry whose OnEvent answers TRUE
  UINT32 advanceInPreUpdate = 0;  // ms the fake clock moves while the world's pre-update phase runs
  cvRender* view = nullptr;       // the view a command queues into
};
ViewTestRecord g_rec;

std::string ViewTestName(Object* o) {
  CHAR name[64] = {};
  o->Ops()->GetName(o, name);
  return name;
}

void RecDoPhase(World* self, INT32 phase) {
  g_rec.log.push_back("DoPhase(" + std::to_string(phase) + ")");
  if (phase == wpPreUpdate && g_rec.advanceInPreUpdate) platform::AdvanceFakeClock(g_rec.advanceInPreUpdate);
  World::Methods()->DoPhase(self, phase);
}
BOOL RecOnPreEvent(World*, INT32, EventArgs*) {
  g_rec.log.push_back("OnPreEvent");
  return g_rec.preEvent;
}
// "raise" raises 7; "again" queues "later" behind itself.
void RecDoCommand(Object* self, const CHAR* command) {
  g_rec.log.push_back(ViewTestName(self) + " " + command);
  if (std::strcmp(command, "raise") == 0) exThrow(exErrReadFailed, nullptr);
  if (std::strcmp(command, "again") == 0 && g_rec.view) g_rec.view->Ops()->AddCommand(g_rec.view, "later");
}
BOOL RecOnEvent(Geometry* self, INT32, EventArgs*) {
  const std::string name = ViewTestName(self);
  g_rec.log.push_back("OnEvent " + name);
  return name == g_rec.takes;
}
BOOL RecOnFocus(Geometry* self, Geometry*, Geometry*) {
  const std::string name = ViewTestName(self);
  g_rec.log.push_back("OnFocus " + name);
  return name.rfind("refuse", 0) != 0;
}

spClass* RecWorldClass() {
  static spClass* cls = [] {
    WorldMethods t = *World::Methods();
    t.DoPhase = RecDoPhase;
    t.OnPreEvent = RecOnPreEvent;
    t.DoCommand = RecDoCommand;
    t.OnEvent = RecOnEvent;
    spClass* c = spClass::Create(MakeStaticTable(t), "ViewTestWorld", "World", sizeof(World), nullptr);
    c->superClass = WorldClass();
    return c;
  }();
  return cls;
}
spClass* RecGeomClass() {
  static spClass* cls = [] {
    GeometryMethods t = *Geometry::Methods();
    t.OnEvent = RecOnEvent;
    t.OnFocus = RecOnFocus;
    spClass* c = spClass::Create(MakeStaticTable(t), "ViewTestGeom", "Geometry", sizeof(Geometry), nullptr);
    c->superClass = GeometryClass();
    return c;
  }();
  return cls;
}
spClass* RecCameraClass() {
  static spClass* cls = [] {
    CameraMethods t = *Camera::Methods();
    t.OnEvent = RecOnEvent;
    spClass* c = spClass::Create(MakeStaticTable(t), "ViewTestCamera", "Camera", sizeof(Camera), nullptr);
    c->superClass = CameraClass();
    return c;
  }();
  return cls;
}

// A host with the authoring services, the support and window services of a
// test application, the fake clock at 1 s, a recording device, drawing
// device and window, and a view of 320 x 240 shown at (0, 0) over a world
// "World" that holds a camera "Camera" and two geometries "A" and "B".
class ViewTest : public testing::Test {
 protected:
  // With softDevice the view draws with a software device of 320 x 240
  // instead of the recording one (which the fixture still makes).
  explicit ViewTest(bool softDevice = false) : host_(spInstance::Create()) {
    platform::SetFakeClock(1000);
    platform::InputReset();
    SetTestForeground(TRUE);
    host_->Init();
    spClassTable* t = host_->GetSpClassTable();
    t->Ops()->InitAuthoringClasses(t);
    void* svc = nullptr;
    CreateOsSupSvc(host_, &svc);
    host_->SetService(spSvcOSSUP, svc);
    CreateTestWinSvc(host_, &svc);
    host_->SetService(spSvcOSWIN, svc);
    g_rec = ViewTestRecord{};
    mmSys* mm = host_->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
    StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool_);
    device_ = std::make_unique<RecordingRenderDevice>(host_);
    draw_ = std::make_unique<RecordingDrawDevice>(pool_);
    win_ = std::make_unique<TestOsWindow>(pool_, draw_->device());
    view_ = static_cast<cvRender*>(cvRenderClass()->vtbl->New(cvRenderClass(), pool_));
    view_->SetWindow(win_->window());
    const INT32 bounds[4] = {0, 0, 320, 240};
    view_->Ops()->SetRenderBounds(view_, bounds);
    view_->Ops()->SetDisplayBounds(view_, bounds);
    host_->view = view_;
    g_rec.view = view_;
    world_ = New<World>(RecWorldClass(), "World");
    camera_ = New<Camera>(RecCameraClass(), "Camera");
    a_ = New<Geometry>(RecGeomClass(), "A");
    b_ = New<Geometry>(RecGeomClass(), "B");
    // Attach makes a first child: the tree is World > [Camera, A, B].
    for (Geometry* g : {b_, a_, static_cast<Geometry*>(camera_)}) g->Ops()->Attach(g, world_);
    for (Geometry* g : {a_, b_}) g->flags |= mdOBJ_SHOWVERTS;
    device_->ops()->SetRenderFlag(device_->device(), rlFlags_SHOW_AXIS, TRUE);
    if (softDevice) {
      CreateSoftwareRenderer(host_, &soft_);
      rnScreenMode mode{};
      mode.structSize = sizeof mode;
      mode.size[0] = 320;
      mode.size[1] = 240;
      EXPECT_EQ(soft_->Ops()->InitRender(soft_, bounds, &mode), 0u);
      soft_->Ops()->SetRenderFlag(soft_, rlFlags_SHOW_AXIS, TRUE);
    }
  }
  ~ViewTest() override {
    host_->view = nullptr;
    view_->vtbl->Release(view_);
    if (soft_) soft_->vtbl->Release(soft_);
    world_->vtbl->Release(world_);
    win_.reset();
    draw_.reset();
    device_.reset();
    pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
    SetcvRenderPlayerOps(nullptr);
    SetTestForeground(TRUE);
    platform::InputReset();
    platform::ClearFakeClock();
  }

  template <class T>
  T* New(spClass* cls, const CHAR* name) {
    auto* o = static_cast<T*>(cls->vtbl->New(cls, pool_));
    o->Ops()->SetName(o, name);
    return o;
  }

  // The view takes the device (with a reference of its own), the model and
  // the camera; the logs are emptied.
  void Attach(bool withCamera = true) {
    rnRender* render = soft_ ? soft_ : device_->device();
    render->vtbl->AddRef(render);
    view_->render = render;
    view_->hModel = world_;
    if (withCamera) view_->hCamera = camera_;
    device_->ClearLog();
    draw_->ClearLog();
    win_->ClearLog();
    g_rec.log.clear();
  }
  void Pump() { view_->Ops()->RenderPump(view_); }
  // The names of the device calls, in order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const RecordedCall& c : device_->Calls()) names.push_back(c.name);
    return names;
  }

  spInstance* host_;
  Pool* pool_ = nullptr;
  std::unique_ptr<RecordingRenderDevice> device_;
  rnRender* soft_ = nullptr;  // the software device the view draws with, or none
  std::unique_ptr<RecordingDrawDevice> draw_;
  std::unique_ptr<TestOsWindow> win_;
  cvRender* view_ = nullptr;
  World* world_ = nullptr;
  Camera* camera_ = nullptr;
  Geometry* a_ = nullptr;
  Geometry* b_ = nullptr;
};

// The tests that read no device log run over the recording device and over
// the software device alike.
class ViewOverDevices : public ViewTest, public testing::WithParamInterface<bool> {
 protected:
  ViewOverDevices() : ViewTest(GetParam()) {}
};
INSTANTIATE_TEST_SUITE_P(Devices, ViewOverDevices, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Software" : "Recording";
                         });

// ---- Initial state -----------------------------------------------------------

std::string TagText(const void* block) {
  const UINT32 tag = BlockHeader(block)->tag;
  return std::string(reinterpret_cast<const char*>(&tag), 4);
}

TEST_P(ViewOverDevices, InitSetsTheClockAndMakesItsThreeRecords) {
  EXPECT_FLOAT_EQ(view_->frameTime, 0.05f);
  EXPECT_FLOAT_EQ(view_->totalTime, 0.05f);
  EXPECT_FLOAT_EQ(view_->vTime.maxFrame, 5.0f);
  EXPECT_FLOAT_EQ(view_->vTime.midFrame, 1.0f / 15.0f);
  EXPECT_FLOAT_EQ(view_->vTime.minFrame, 1.0f / 30.0f);
  EXPECT_EQ(view_->vTime.debugState, gameDEBUG_RUN);
  EXPECT_EQ(view_->flags, static_cast<UINT32>(cvfForeground));
  EXPECT_EQ(view_->coverIndex, -1);
  EXPECT_FLOAT_EQ(view_->vTime.relT, 1.0f);  // GovernTime ran once: the game clock
  EXPECT_EQ(TagText(view_->rargs), "rarg");
  EXPECT_EQ(TagText(view_->eargs), "earg");
  EXPECT_EQ(TagText(view_->screenMode), "rnsm");
  EXPECT_EQ(view_->rargs->size, 224);
  EXPECT_EQ(view_->screenMode->structSize, 40);
  EXPECT_EQ(*reinterpret_cast<UINT32*>(view_->eargs.get()), 0u);
  EXPECT_EQ(BlockHeader(view_->eargs)->size, 4u);
  EXPECT_EQ(view_->GetClass(), cvRenderClass());
  EXPECT_EQ(std::string(cvRenderClass()->className.get()), "cvRender");
}

// ---- Frames ----------------------------------------------------------------------

// Every frame: the level of detail, the camera's light maps (none here),
// one update in which the device draws the world through the view, the
// display inside the back port, the end of the update.
TEST_F(ViewTest, TenFramesDriveTheDeviceInItsOrder) {
  Attach();
  for (INT32 frame = 0; frame < 10; ++frame) {
    device_->ClearLog();
    platform::AdvanceFakeClock(20);
    // The angle is 90 frame times within [1.5, 20]; this pump's frame time
    // is the smoothed one of the pumps before it.
    char lod[64];
    std::snprintf(lod, sizeof lod, "SetLevelOfDetail(2, %g, 2, 4)",
                  static_cast<double>(std::fmin(std::fmax(view_->frameTime * 90.0f, 1.5f), 20.0f)));
    Pump();
    const std::vector<std::string> names = Names();
    ASSERT_GE(names.size(), 7u) << frame;
    EXPECT_EQ(names.front(), "SetLevelOfDetail") << frame;
    EXPECT_EQ(names[1], "BeginUpdate") << frame;
    EXPECT_EQ(names[2], "PerformUpdateRender") << frame;
    const std::vector<std::string> tail(names.end() - 4, names.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"EnterBackPort", "DisplayRender", "ExitBackPort", "EndUpdate"}))
        << frame;
    // Both geometries drew their centres inside the update.
    EXPECT_EQ(device_->Texts("RenderCenter").size(), 2u) << frame;
    EXPECT_EQ(device_->Texts("SetLevelOfDetail"), std::vector<std::string>{lod});
    char display[96];
    std::snprintf(display, sizeof display, "DisplayRender(@%" PRIXPTR ", [0 0 320 240], 1, 0)",
                  reinterpret_cast<uintptr_t>(draw_->device()));
    EXPECT_EQ(device_->Texts("DisplayRender"), std::vector<std::string>{display}) << frame;
  }
  EXPECT_EQ(view_->frames, 10);
  // The world's phases of the last frame, in order.
  const std::vector<std::string> last(g_rec.log.end() - 3, g_rec.log.end());
  EXPECT_EQ(last, (std::vector<std::string>{"DoPhase(1)", "DoPhase(2)", "DoPhase(3)"}));
}

TEST_F(ViewTest, FramesThatRenderOrDisplayNothing) {
  Attach();
  // No update to make: nothing is rendered or shown, the update still ends.
  device_->SetAnswer("BeginUpdate", 0);
  Pump();
  EXPECT_EQ(Names(), (std::vector<std::string>{"SetLevelOfDetail", "BeginUpdate", "EndUpdate"}));
  device_->ClearAnswers();
  // Rendering suspended: the frame is shown as it stands.
  view_->flags |= cvfSuspendRender;
  device_->ClearLog();
  Pump();
  EXPECT_EQ(Names(), (std::vector<std::string>{"SetLevelOfDetail", "BeginUpdate", "EnterBackPort",
                                               "DisplayRender", "ExitBackPort", "EndUpdate"}));
  view_->flags &= ~cvfSuspendRender;
  // A cover world pumped again within 0.06 s, and a view without a device:
  // nothing at all, the clocks as they were.
  view_->coverWorld = world_;
  const REAL relT = view_->vTime.relT;
  const INT32 frames = view_->frames;
  const REAL lastTime = view_->lastTime;
  device_->ClearLog();
  platform::AdvanceFakeClock(100);
  Pump();  // 0.1 s after the last: a frame
  EXPECT_FALSE(device_->Calls().empty());
  device_->ClearLog();
  platform::AdvanceFakeClock(50);
  Pump();  // 0.05 s: skipped
  EXPECT_TRUE(device_->Calls().empty());
  EXPECT_EQ(view_->frames, frames + 1);
  view_->coverWorld = nullptr;
  rnRender* r = view_->render;
  view_->render = nullptr;
  const REAL relT2 = view_->vTime.relT;
  Pump();
  EXPECT_TRUE(device_->Calls().empty());
  EXPECT_EQ(view_->frames, frames + 1);
  EXPECT_FLOAT_EQ(view_->vTime.relT, relT2);
  view_->render = r;
  EXPECT_NE(relT, relT2);
  EXPECT_NE(lastTime, 0.0f);
}

// ---- The clock --------------------------------------------------------------------

TEST_P(ViewOverDevices, SmoothedTimesFollowTheFakeClock) {
  Attach();
  platform::AdvanceFakeClock(1000);  // real time 2 s
  Pump();
  EXPECT_FLOAT_EQ(view_->frameTime, 0.05f);  // lastTime was 0
  EXPECT_FLOAT_EQ(view_->totalTime, 0.05f);
  // The second pump starts 30 ms after the first ended and lasts 10 ms.
  platform::AdvanceFakeClock(30);
  g_rec.advanceInPreUpdate = 10;
  Pump();
  EXPECT_NEAR(view_->frameTime, (0.01f + 4 * 0.05f) * 0.2f, 1e-6f);  // 0.042
  EXPECT_NEAR(view_->totalTime, (0.04f + 4 * 0.05f) * 0.2f, 1e-6f);  // 0.048
}

TEST_F(ViewTest, LevelOfDetailAngleIsNinetyFrameTimesWithinItsRange) {
  Attach();
  struct Row {
    REAL frameTime;
    const char* call;
  };
  const Row rows[] = {
      {0.01f, "SetLevelOfDetail(2, 1.5, 2, 4)"},  // 0.9 raised to 1.5
      {0.05f, "SetLevelOfDetail(2, 4.5, 2, 4)"},
      {0.5f, "SetLevelOfDetail(2, 20, 2, 4)"},  // 45 lowered to 20
  };
  for (const Row& row : rows) {
    view_->frameTime = row.frameTime;
    device_->ClearLog();
    Pump();
    EXPECT_EQ(device_->Texts("SetLevelOfDetail"), std::vector<std::string>{row.call}) << row.frameTime;
  }
}

TEST_P(ViewOverDevices, GovernTimeReadsTheMovieTheCoverOrTheGameClock) {
  cvMovieInfo movie{15, 30, 2.0f};
  view_->movieState = &movie;
  EXPECT_TRUE(view_->Ops()->GovernTime(view_));
  EXPECT_FLOAT_EQ(view_->vTime.relT, 4.0f);
  EXPECT_FLOAT_EQ(view_->vTime.absT, 4.0f);
  EXPECT_TRUE(cvRenderInetViewAccess()->IsMovie(view_));
  EXPECT_FLOAT_EQ(cvRenderInetViewAccess()->RelTime(view_), 4.0f);
  // A movie without a frame rate runs on the game clock.
  movie.frameRate = 0;
  EXPECT_TRUE(view_->Ops()->GovernTime(view_));
  EXPECT_FLOAT_EQ(view_->vTime.relT, 1.0f);
  view_->movieState = nullptr;
  EXPECT_FALSE(cvRenderInetViewAccess()->IsMovie(view_));
  EXPECT_FLOAT_EQ(cvRenderInetViewAccess()->FrameTime(view_), 0.05f);
  // A cover world: real time, at least 0.06 s apart.
  view_->coverWorld = world_;
  view_->vTime.relT = 0.0f;
  EXPECT_TRUE(view_->Ops()->GovernTime(view_));
  EXPECT_FLOAT_EQ(view_->vTime.relT, 1.0f);
  platform::AdvanceFakeClock(59);
  EXPECT_FALSE(view_->Ops()->GovernTime(view_));
  EXPECT_FLOAT_EQ(view_->vTime.relT, 1.0f);
  platform::AdvanceFakeClock(2);
  EXPECT_TRUE(view_->Ops()->GovernTime(view_));
  EXPECT_FLOAT_EQ(view_->vTime.relT, 1.061f);
  view_->coverWorld = nullptr;
}

// ---- Input ---------------------------------------------------------------------------

// The mouse counts as moved when the old or the new point lies in the
// display rectangle (edges included); a moved mouse in the foreground
// makes a rollover.
TEST_P(ViewOverDevices, MouseMovesInsideTheDisplayMakeRollovers) {
  Attach();
  const INT32 display[4] = {10, 10, 110, 110};
  view_->Ops()->SetDisplayBounds(view_, display);
  struct Row {
    INT32 x, y;
    BOOL foreground;
    bool moved;
    bool rollover;
  };
  const Row rows[] = {
      {50, 50, TRUE, true, true},    // inside
      {50, 50, TRUE, false, false},  // still
      {110, 110, TRUE, true, true},  // onto the corner (edges count)
      {200, 200, TRUE, true, true},  // out from the edge: the old point was inside
      {300, 5, TRUE, false, false},  // outside to outside
      {60, 60, FALSE, true, false},  // in the background: moved, no rollover
  };
  for (const Row& row : rows) {
    SetTestForeground(row.foreground);
    platform::InputMoveCursor(row.x, row.y);
    view_->lastMouseMoveTime = 0.0f;
    g_rec.log.clear();
    platform::AdvanceFakeClock(10);
    Pump();
    EXPECT_EQ(view_->mousePt[0], row.x);
    EXPECT_EQ(view_->lastMouseMoveTime != 0.0f, row.moved) << row.x << "," << row.y;
    const bool rolled = std::find(g_rec.log.begin(), g_rec.log.end(), "OnPreEvent") != g_rec.log.end();
    EXPECT_EQ(rolled, row.rollover) << row.x << "," << row.y;
    EXPECT_EQ(view_->event.type, frNULL);
    EXPECT_EQ(view_->event.mouseX, row.x);
    EXPECT_EQ(view_->oldEvent.mouseY, row.y);
    EXPECT_EQ(view_->rargs->mousePt[0], row.x - 10);
  }
}

TEST_P(ViewOverDevices, KeysAreReadOnlyInTheForeground) {
  Attach();
  osSupSvc* sup = host_->GetOsSup();
  sup->key = 'q';
  sup->modifier = M_SHIFT & ~K_MODIFIER;
  Pump();
  EXPECT_EQ(view_->event.value, static_cast<UINT32>('q'));
  EXPECT_EQ(view_->oldEvent.value, static_cast<UINT32>('q'));
  EXPECT_EQ(view_->event.modifiers, 1u);
  EXPECT_TRUE(view_->flags & cvfChanged);
  SetTestForeground(FALSE);
  Pump();
  EXPECT_EQ(view_->event.value, 0u);
  EXPECT_EQ(view_->event.modifiers, 0u);
  EXPECT_EQ(view_->oldEvent.modifiers, 0u);
  EXPECT_FALSE(view_->flags & cvfChanged);
}

// An update starts the anti-alias cycle: half a second later the still
// frame asks for refinement (motion 1); a changed frame renders with
// motion 0 and gets the 1 back afterwards.
TEST_F(ViewTest, AntiAliasCycleAndMouseMovesWithNoMouseMoveAA) {
  Attach();
  frEvent update{};
  update.type = frUPDATE;
  view_->Ops()->DoEvent(view_, &update);
  EXPECT_FLOAT_EQ(view_->aaStartTime, 1.5f);
  EXPECT_EQ(view_->rargs->motion, 0);
  Pump();
  EXPECT_EQ(view_->rargs->motion, 0);
  platform::AdvanceFakeClock(500);
  Pump();
  EXPECT_TRUE(view_->flags & cvfStartAA);
  EXPECT_EQ(view_->rargs->motion, 1);
  // A mouse move with cvfNoMouseMoveAA changes the frame: rendered with
  // motion 0, then motion 1 again; within 0.5 s of it the frames stay changed.
  view_->flags |= cvfNoMouseMoveAA;
  platform::InputMoveCursor(40, 40);
  device_->ClearLog();
  Pump();
  ASSERT_EQ(device_->Texts("PerformUpdateRender").size(), 1u);
  EXPECT_TRUE(view_->flags & cvfChanged);
  EXPECT_EQ(view_->rargs->motion, 1);
  platform::AdvanceFakeClock(499);
  Pump();
  EXPECT_TRUE(view_->flags & cvfChanged);
  platform::AdvanceFakeClock(1);
  Pump();
  EXPECT_FALSE(view_->flags & cvfChanged);
}

// ---- The view matrix --------------------------------------------------------------------

// A camera at (1, 2, 3) without rotation, view distance 10: each mirroring
// flag negates one axis (NEGZ: turned about Y, then X negated back), so the
// matrix is diag(sx, sy, sz) with translation (-sx, -2 sy, -3 sz - 10); the
// eye stays (1, 2, 3) and the winding is sx sy sz.
TEST_P(ViewOverDevices, ViewMatrixOfTheEightMirrorings) {
  Attach();
  view_->viewDistance = 10.0f;
  fxMat4 at = fxIdentityMat4;
  at.mX = 1, at.mY = 2, at.mZ = 3;
  for (INT32 bits = 0; bits < 8; ++bits) {
    camera_->ResetGeomFlag(mdGEOM_CAMERA_NEGX | mdGEOM_CAMERA_NEGY | mdGEOM_CAMERA_NEGZ);
    if (bits & 1) camera_->SetGeomFlag(mdGEOM_CAMERA_NEGX);
    if (bits & 2) camera_->SetGeomFlag(mdGEOM_CAMERA_NEGY);
    if (bits & 4) camera_->SetGeomFlag(mdGEOM_CAMERA_NEGZ);
    fxMat4 rel = at;
    camera_->Ops()->SetRelMat(camera_, &rel);
    Pump();
    const REAL sx = (bits & 1) ? -1 : 1, sy = (bits & 2) ? -1 : 1, sz = (bits & 4) ? -1 : 1;
    const fxMat4 expected = {sx, 0, 0, 0, sy, 0, 0, 0, sz, -sx, -2 * sy, -3 * sz - 10};
    const fxMat4& got = view_->lastViewMat;
    for (INT32 i = 0; i < 12; ++i) EXPECT_NEAR((&got.mXX)[i], (&expected.mXX)[i], 1e-5f) << bits << " " << i;
    EXPECT_FLOAT_EQ(view_->rargs->eyePt[0], 1.0f);
    EXPECT_FLOAT_EQ(view_->rargs->eyePt[2], 3.0f);
    EXPECT_FLOAT_EQ(view_->rargs->viewScale, 1.0f);
    EXPECT_EQ(view_->rargs->winding, static_cast<INT32>(sx * sy * sz)) << bits;
  }
  // Without a camera: the identity and no light map.
  view_->hCamera = nullptr;
  Pump();
  for (INT32 i = 0; i < 12; ++i) EXPECT_EQ((&view_->lastViewMat.mXX)[i], (&fxIdentityMat4.mXX)[i]);
  EXPECT_EQ(view_->rargs->lightMap.get(), nullptr);
  EXPECT_EQ(view_->rargs->winding, 1);
}

// ---- Events ----------------------------------------------------------------------------

TEST_F(ViewTest, DoEventRoutesByType) {
  Attach();
  view_->focusObject = a_;
  struct Row {
    INT32 type;
    BOOL motion;  // -1: left as it was (7)
    std::vector<std::string> log;
  };
  const Row rows[] = {
      {frKEY, 0, {"OnPreEvent", "OnEvent A", "OnEvent World", "OnEvent Camera"}},
      {frKEYUP, 1, {"OnPreEvent", "OnEvent A", "OnEvent World", "OnEvent Camera"}},
      {frCLICK, 0, {"OnPreEvent", "OnEvent A", "OnEvent B", "OnEvent World", "OnEvent Camera"}},
      {frUNCLICK, 1, {"OnPreEvent", "OnEvent A", "OnEvent B", "OnEvent World", "OnEvent Camera"}},
      {frDRAG, 0, {"OnPreEvent", "OnEvent A", "OnEvent B", "OnEvent World", "OnEvent Camera"}},
      {frDOUBLE, 1, {"OnPreEvent", "OnEvent A", "OnEvent B", "OnEvent World", "OnEvent Camera"}},
      {frROLLOVER, -1, {}},
      {frMENU, -1, {"OnEvent World", "OnEvent Camera"}},
  };
  // The camera has an object id of -1 too, but the walk meets it first:
  // mark it so that only A and B take part.
  camera_->objectId = 5;
  a_->objectId = -1;
  b_->objectId = -1;
  for (const Row& row : rows) {
    g_rec.log.clear();
    view_->rargs->motion = 7;
    frEvent e{};
    e.type = row.type;
    e.value = 0x61;
    view_->Ops()->DoEvent(view_, &e);
    EXPECT_EQ(g_rec.log, row.log) << row.type;
    EXPECT_EQ(view_->rargs->motion, row.motion < 0 ? 7 : row.motion) << row.type;
    EXPECT_EQ(view_->event.value, 0x61u);
    EXPECT_EQ(view_->oldEvent.type, row.type);
  }
  // An update: the frame is drawn and shown, aaStartTime half a second on.
  device_->ClearLog();
  draw_->ClearLog();
  frEvent u{};
  u.type = frSELECT;
  view_->Ops()->DoEvent(view_, &u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"BeginUpdate", "EnterBackPort", "DisplayRender",
                                               "ExitBackPort", "EndUpdate"}));
  EXPECT_EQ(draw_->Calls("PaintRect").size(), 4u);
}

TEST_P(ViewOverDevices, MouseEventWalkCaptureAndCursor) {
  Attach();
  frEvent e{};
  e.type = frDRAG;
  a_->objectId = -1;
  b_->objectId = -1;
  camera_->objectId = 3;
  // The world's pre-event takes it: nobody else hears of it.
  g_rec.preEvent = TRUE;
  view_->Ops()->DoEvent(view_, &e);
  EXPECT_EQ(g_rec.log, (std::vector<std::string>{"OnPreEvent"}));
  g_rec.preEvent = FALSE;
  // The capturing object takes a drag, never a click.
  view_->SetCapture(b_);
  g_rec.takes = "B";
  g_rec.log.clear();
  view_->Ops()->DoEvent(view_, &e);
  EXPECT_EQ(g_rec.log, (std::vector<std::string>{"OnPreEvent", "OnEvent B"}));
  e.type = frCLICK;
  g_rec.log.clear();
  view_->Ops()->DoEvent(view_, &e);
  EXPECT_EQ(g_rec.log, (std::vector<std::string>{"OnPreEvent", "OnEvent A", "OnEvent B"}));
  // Nobody takes it: the model, the camera, and the default arrow.
  g_rec.takes = "";
  osSupSvc* sup = host_->GetOsSup();
  sup->Ops()->SetCursorShape(sup, 4);
  sup->Ops()->ClearCursorSet(sup);
  g_rec.log.clear();
  view_->Ops()->DoEvent(view_, &e);
  EXPECT_EQ(g_rec.log, (std::vector<std::string>{"OnPreEvent", "OnEvent A", "OnEvent B", "OnEvent World",
                                                 "OnEvent Camera"}));
  EXPECT_EQ(sup->cursorShape, 1);
  // A player set replaces the walk.
  static const cvRenderPlayerOps player = [] {
    cvRenderPlayerOps p = *cvRenderDefaultOps();
    p.MouseEvent = [](cvRender*) -> BOOL {
      g_rec.log.push_back("player");
      return TRUE;
    };
    return p;
  }();
  SetcvRenderPlayerOps(&player);
  g_rec.log.clear();
  view_->Ops()->DoEvent(view_, &e);
  EXPECT_EQ(g_rec.log, (std::vector<std::string>{"player"}));
}

TEST_P(ViewOverDevices, SetFocusAsksBothObjects) {
  Geometry* refuser = New<Geometry>(RecGeomClass(), "refuse");
  EXPECT_TRUE(view_->Ops()->SetFocus(view_, a_));
  EXPECT_EQ(view_->focusObject.get(), a_);
  g_rec.log.clear();
  EXPECT_FALSE(view_->Ops()->SetFocus(view_, refuser));  // the new one refuses
  EXPECT_EQ(g_rec.log, (std::vector<std::string>{"OnFocus A", "OnFocus refuse"}));
  EXPECT_EQ(view_->focusObject.get(), a_);
  view_->focusObject = refuser;
  g_rec.log.clear();
  EXPECT_FALSE(view_->Ops()->SetFocus(view_, a_));  // the old one refuses
  EXPECT_EQ(g_rec.log, (std::vector<std::string>{"OnFocus refuse"}));
  view_->focusObject = nullptr;
  EXPECT_TRUE(view_->Ops()->SetFocus(view_, nullptr));
  refuser->vtbl->Release(refuser);
}

// ---- The camera's projection ---------------------------------------------------------

// d 1000 at width 640: a start width of 320 doubles it (2000) and moves
// hither -100 and yon 5000 by d - d' (-1100, 4000) for older content or a
// cover world; newer content scales by the camera's own width (320 here).
TEST_F(ViewTest, SetCameraScalesTheViewDistance) {
  Attach();
  const INT32 wide[4] = {0, 0, 640, 480};
  view_->Ops()->SetRenderBounds(view_, wide);
  KepFile file{};
  Pool dir{};
  file.directoryPool = &dir;
  view_->openFile = &file;
  struct Row {
    UINT32 version;
    bool cover;
    UINT32 geomFlags;
    BOOL ortho;
    INT32 startWidth;
    INT32 cameraWidth;
    REAL d, hither, yon;
    bool project;
  };
  const Row rows[] = {
      {0x01020304u, false, 0, FALSE, 320, 640, 2000, -1100, 4000, true},  // unset: old rule
      {222, false, 0, FALSE, 320, 640, 2000, -1100, 4000, true},
      {223, false, 0, FALSE, 320, 320, 2000, -1100, 4000, true},  // own width 320
      {223, true, 0, FALSE, 320, 640, 2000, -1100, 4000, true},   // cover world: old rule
      {223, false, mdGEOM_NO_RESIZE, FALSE, 320, 320, 1000, -100, 5000, true},
      {223, false, 0, TRUE, 320, 320, 1000, -100, 5000, true},  // orthographic keeps d
      {222, false, 0, FALSE, 0, 640, 1000, -100, 5000, true},   // start width 0 keeps d
      {223, false, 0, FALSE, 320, 0, 1000, -100, 5000, true},   // camera width 0 keeps d
  };
  for (const Row& row : rows) {
    dir.version = row.version;
    view_->coverWorld = row.cover ? world_ : nullptr;
    view_->startSize[0] = row.startWidth;
    view_->viewDistance = 0.0f;
    view_->hCamera = nullptr;
    camera_->geomFlags = row.geomFlags;
    camera_->attributes = mdCameraSettings{1000.0f, -100.0f, 5000.0f, row.ortho, {row.cameraWidth, 240}};
    device_->ClearLog();
    view_->Ops()->SetCamera(view_, camera_);
    EXPECT_EQ(view_->hCamera.get(), camera_);
    EXPECT_FLOAT_EQ(view_->viewDistance, row.d) << row.version;
    const std::string project = "SetViewProject(" + std::to_string(row.ortho) + ", " +
                                std::to_string(static_cast<INT32>(row.d)) + ")";
    EXPECT_EQ(device_->Texts("SetViewProject"), std::vector<std::string>{project}) << row.version;
    EXPECT_EQ(
        device_->Texts("SetViewHither"),
        std::vector<std::string>{"SetViewHither(" + std::to_string(static_cast<INT32>(row.hither)) + ")"});
    EXPECT_EQ(device_->Texts("SetViewYon"),
              std::vector<std::string>{"SetViewYon(" + std::to_string(static_cast<INT32>(row.yon)) + ")"});
    EXPECT_EQ(device_->Texts("LightViewBind").size(), 1u);
    // The same camera again: the same distance, no new projection.
    device_->ClearLog();
    view_->Ops()->SetCamera(view_, camera_);
    EXPECT_TRUE(device_->Texts("SetViewProject").empty()) << row.version;
  }
  view_->coverWorld = nullptr;
  view_->openFile = nullptr;
}

TEST_P(ViewOverDevices, SetCameraOfOlderContentHidesThePreviousCamerasChildren) {
  Attach(false);
  Camera* other = New<Camera>(RecCameraClass(), "Other");
  Geometry* c1 = New<Geometry>(RecGeomClass(), "C1");
  Geometry* c2 = New<Geometry>(RecGeomClass(), "C2");
  c1->Ops()->Attach(c1, camera_);
  c2->Ops()->Attach(c2, other);
  c2->flags |= mdOBJ_INVISIBLE;
  // No previous camera and a start width of exactly twice the render width.
  view_->startSize[0] = 640;
  view_->Ops()->SetCamera(view_, camera_);
  EXPECT_EQ(view_->startSize[0], 320);
  EXPECT_EQ(view_->startSize[1], 240);
  view_->Ops()->SetCamera(view_, other);
  EXPECT_TRUE(c1->flags & mdOBJ_INVISIBLE);
  EXPECT_FALSE(c2->flags & mdOBJ_INVISIBLE);
  other->vtbl->Release(other);
}

// ---- The invalidation list ---------------------------------------------------------------

TEST_F(ViewTest, InvalidationListTracksGeometries) {
  Attach();
  view_->hInvalList = view_->Ops()->InvalListNew(view_, pool_);
  uArray* list = view_->hInvalList;
  auto rec = [&](INT32 i) {
    return static_cast<cvInvalRec*>(view_->hInvalList->Ops()->GetElemPtr(view_->hInvalList, i));
  };
  view_->Ops()->InvalListGeomAdd(view_, a_);
  view_->Ops()->InvalListGeomAdd(view_, a_);
  ASSERT_EQ(view_->hInvalList->numElems, 1u);
  EXPECT_EQ(rec(0)->hObj.get(), a_);
  EXPECT_EQ(rec(0)->shObjName, a_->hName);
  EXPECT_FALSE(rec(0)->bDirty);
  // Not in update mode: neither inval nor update does anything.
  view_->Ops()->InvalListGeomInval(view_, b_);
  EXPECT_EQ(view_->hInvalList->numElems, 1u);
  device_->ops()->SetUpdateMode(device_->device(), 1);
  view_->Ops()->InvalListGeomInval(view_, b_);  // unlisted: appended dirty
  view_->Ops()->InvalListGeomInval(view_, a_);
  ASSERT_EQ(view_->hInvalList->numElems, 2u);
  EXPECT_TRUE(rec(0)->bDirty && rec(1)->bDirty);
  // A renamed geometry and a freed one drop out; the dirty rest invalidates
  // its old and new rectangles.
  Geometry* gone = New<Geometry>(RecGeomClass(), "Gone");
  view_->Ops()->InvalListGeomAdd(view_, gone);
  gone->vtbl->Release(gone);
  b_->Ops()->SetName(b_, "Renamed");
  device_->ClearLog();
  view_->Ops()->InvalListUpdate(view_);
  ASSERT_EQ(view_->hInvalList->numElems, 1u);
  EXPECT_EQ(rec(0)->hObj.get(), a_);
  EXPECT_FALSE(rec(0)->bDirty);
  EXPECT_EQ(device_->Texts("InvalRect").size(), 2u);
  view_->Ops()->InvalListGeomRemove(view_, a_);
  EXPECT_EQ(view_->hInvalList->numElems, 0u);
  view_->Ops()->InvalListClear(view_);
  (void)list;
}

// ---- Render components --------------------------------------------------------------------

// The component list the request names: the content's own 'depd' text when
// it names "render", else the built-in list with the bytes per pixel and
// the anti-aliasing of the header flags.
TEST_P(ViewOverDevices, LoadRendererBuildsTheComponentList) {
  struct Row {
    BOOL hardware;
    UINT32 flags;
    const char* depd;  // null: no record
    const char* list;
    INT32 bpp;
    INT32 aa;
  };
  const Row rows[] = {
      {FALSE, 0, nullptr, "render.sw.16,render", 2, 0},
      {TRUE, 0, nullptr, "render.hw,render.sw.16,render", 2, 0},
      {FALSE, kpfUse32BitPlayer, nullptr, "render.sw.32,render", 4, 0},
      {FALSE, kpfAAMedium, nullptr, "render.sw.16,render", 2, 1},
      {FALSE, kpfAAHigh, nullptr, "render.sw.16,render", 2, 2},
      {FALSE, kpfAAMedium | kpfAAHigh, nullptr, "render.sw.16,render", 2, 1},
      {FALSE, 0, "extra.one", "render.sw.16,render\nextra.one", 2, 0},
      {FALSE, kpfUse32BitPlayer, "render.hw.ogl", "render.hw.ogl", 0, 0},
  };
  struct Seen {
    std::string list;
  };
  static Seen seen;
  static const UINT8* extra = nullptr;
  static UINT32 extraLength = 0;
  static const cvRenderPlayerOps player = [] {
    cvRenderPlayerOps p = *cvRenderDefaultOps();
    p.ExtraHeader = [](cvRender*, UINT32* length) -> const void* {
      *length = extraLength;
      return extra;
    };
    return p;
  }();
  SetcvRenderPlayerOps(&player);
  ComponentManager* manager = host_->GetComponentManager();
  ASSERT_NE(manager, nullptr);
  KepFile file{};
  view_->openFile = &file;
  for (const Row& row : rows) {
    std::vector<UINT8> records;
    if (row.depd) {
      const UINT32 n = static_cast<UINT32>(std::strlen(row.depd));
      const UINT32 padded = (n + 4) & ~3u;
      records.resize(8 + padded);
      const UINT32 words[2] = {kDependencyTag, padded};
      std::memcpy(records.data(), words, 8);
      std::memcpy(records.data() + 8, row.depd, n);
    }
    extra = records.empty() ? nullptr : records.data();
    extraLength = static_cast<UINT32>(records.size());
    view_->screenMode->hardware = row.hardware;
    view_->screenMode->bpp = 0;
    view_->screenMode->globalAA = 0;
    file.playerFlags = row.flags;
    // Capture the list the manager is handed through its table.
    static std::string handed;
    handed.clear();
    ComponentManagerMethods t = *manager->Ops();
    t.RequestComponent = [](ComponentManager*, const CHAR* names, spCallbackHandle, void*) {
      handed = names;
    };
    const auto* saved = manager->vtbl.get();
    manager->vtbl = MakeStaticTable(t);
    cvRender::LoadRenderer(view_);
    manager->vtbl = saved;
    EXPECT_EQ(handed, row.list);
    EXPECT_EQ(view_->screenMode->bpp, row.bpp) << row.list;
    EXPECT_EQ(view_->screenMode->globalAA, row.aa) << row.list;
  }
  // A 'depd' record whose text is not ended within its length is read to it.
  std::vector<UINT8> cut = {'d', 'e', 'p', 'd', 4, 0, 0, 0, 'r', 'e', 'n', 'd', 'e', 'r', 'X', 0};
  std::memcpy(cut.data(), &kDependencyTag, 4);
  extra = cut.data();
  extraLength = static_cast<UINT32>(cut.size());
  file.playerFlags = 0;
  static std::string handed2;
  ComponentManagerMethods t = *manager->Ops();
  t.RequestComponent = [](ComponentManager*, const CHAR* names, spCallbackHandle, void*) { handed2 = names; };
  const auto* saved = manager->vtbl.get();
  manager->vtbl = MakeStaticTable(t);
  cvRender::LoadRenderer(view_);
  manager->vtbl = saved;
  EXPECT_EQ(handed2, "render.sw.16,render\nrend");
  view_->openFile = nullptr;
  (void)seen;
}

TEST_P(ViewOverDevices, ComponentCallbackKeepsTheFirstFailure) {
  static std::vector<std::string> calls;
  calls.clear();
  static const cvRenderPlayerOps player = [] {
    cvRenderPlayerOps p = *cvRenderDefaultOps();
    p.OnRenderLoad = [](cvRender*, BOOL status, const CHAR* name) -> INT32 {
      calls.push_back("OnRenderLoad(" + std::to_string(status) + ", " + name + ")");
      return 5;
    };
    p.OnAllComponentsLoaded = [](cvRender*, BOOL status) {
      calls.push_back("OnAllComponentsLoaded(" + std::to_string(status) + ")");
    };
    return p;
  }();
  SetcvRenderPlayerOps(&player);
  EXPECT_EQ(cvRender::ComponentCallback(FALSE, "render.hw", view_), 5);
  EXPECT_STREQ(view_->failedComponent.get(), "render.hw");
  EXPECT_EQ(TagText(view_->failedComponent), "Str ");
  EXPECT_EQ(cvRender::ComponentCallback(FALSE, "other", view_), 1);
  EXPECT_STREQ(view_->failedComponent.get(), "render.hw");  // the first kept
  EXPECT_EQ(cvRender::ComponentCallback(TRUE, "render.sw.16", view_), 5);
  EXPECT_EQ(view_->failedComponent.get(), nullptr);  // success clears (and frees) it
  EXPECT_EQ(cvRender::ComponentCallback(TRUE, nullptr, view_), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"OnRenderLoad(0, render.hw)", "OnRenderLoad(1, render.sw.16)",
                                             "OnAllComponentsLoaded(1)"}));
}

// ---- Commands ---------------------------------------------------------------------------

TEST_P(ViewOverDevices, CommandsRunOnceInOrderOnTheNextPump) {
  Attach();
  view_->commands = NewArray(uArrayClassDesc(), pool_, 8, 4, 0);
  for (const char* c : {"one", "raise", "two", "again"}) view_->Ops()->AddCommand(view_, c);
  view_->Ops()->AddCommand(view_, nullptr);
  EXPECT_EQ(view_->commands->numElems, 4u);
  // None while a cover world is shown.
  view_->coverWorld = world_;
  platform::AdvanceFakeClock(100);
  Pump();
  EXPECT_EQ(std::count(g_rec.log.begin(), g_rec.log.end(), "World one"), 0);
  view_->coverWorld = nullptr;
  g_rec.log.clear();
  Pump();
  std::vector<std::string> commands;
  for (const std::string& s : g_rec.log)
    if (s.rfind("World ", 0) == 0) commands.push_back(s);
  EXPECT_EQ(commands, (std::vector<std::string>{"World one", "World raise", "World two", "World again"}));
  // The command queued by a command waits for the next pump.
  EXPECT_EQ(view_->commands->numElems, 1u);
  g_rec.log.clear();
  Pump();
  EXPECT_EQ(std::count(g_rec.log.begin(), g_rec.log.end(), "World later"), 1);
  EXPECT_EQ(view_->commands->numElems, 0u);
  // CloseModel frees what is still queued.
  view_->Ops()->AddCommand(view_, "left");
  const UINT32 blocks = [&] {
    UINT32 n = 0;
    mmBlockWalker walk(host_->GetMmSys()->heap);
    while (mmBlockHeader* h = walk.Next())
      if (h->refCount && h->tag == FourCC("Str ")) ++n;
    return n;
  }();
  EXPECT_GE(blocks, 1u);
  view_->Ops()->CloseModel(view_);
  EXPECT_EQ(view_->commands.get(), nullptr);
}

// The list of queued commands names texts the view runs and frees: it is
// closed whole to script stores, also once it grew.
TEST_F(ViewTest, TheCommandListIsClosedToScriptStores) {
  Attach();
  view_->Ops()->OpenModel(view_, nullptr);
  view_->render = device_->device();  // OpenModel forgets the device
  for (int i = 0; i < 40; ++i) view_->Ops()->AddCommand(view_, "queued");
  uArray* commands = view_->commands;
  ASSERT_NE(commands, nullptr);
  EXPECT_EQ(commands->numElems, 40);
  for (UINT32 at = 0; at < Pad4(BlockHeader(commands)->size); at += 4)
    EXPECT_FALSE(platform::ScriptBitAt(BytesOf(commands) + at)) << "word " << at / 4;
}

// ---- Overlays ----------------------------------------------------------------------------

TEST_P(ViewOverDevices, DrawFramePaintsTheMarginsAroundTheDisplay) {
  const INT32 display[4] = {10, 20, 110, 220};
  view_->Ops()->SetDisplayBounds(view_, display);
  view_->Ops()->DrawFrame(view_);  // no device: the display area black too
  EXPECT_EQ(draw_->Calls(), (std::vector<std::string>{
                                "PaintRect([0 0 100 20], (16,16,16,16))",
                                "PaintRect([0 220 100 200], (16,16,16,16))",
                                "PaintRect([0 20 10 220], (16,16,16,16))",
                                "PaintRect([110 20 100 220], (16,16,16,16))",
                                "PaintRect([10 20 110 220], (0,0,0,0))",
                            }));
  EXPECT_EQ(win_->Calls(), (std::vector<std::string>{"BeginDraw()", "EndDraw()"}));
}

// The box is 5n + 6 wide for n = (min(width, 106) - 6) / 5 cells, the
// cells 3 x 10 at x = left + 3 + 5i, y = bottom - 13.
TEST_P(ViewOverDevices, ShowProgressDrawsItsBoxAndCells) {
  osDevice* dev = draw_->device();
  const INT32 narrow[4] = {0, 0, 10, 100};
  view_->progress = 50;
  view_->flags |= cvfProgressChanged;
  cvRender::ShowProgress(view_, dev, narrow);
  EXPECT_TRUE(draw_->Calls().empty());
  EXPECT_FALSE(view_->flags & cvfProgressChanged);
  const INT32 wide[4] = {0, 0, 200, 100};
  cvRender::ShowProgress(view_, dev, wide);
  std::vector<std::string> expected = {
      "PaintRect([0 84 106 100], (0,0,0,0))",
      "ForeColor((0,255,0,0))",
      "FrameRect([1 85 105 99])",
  };
  for (INT32 i = 0; i < 10; ++i) {
    const INT32 x = 3 + 5 * i;
    expected.push_back("PaintRect([" + std::to_string(x) + " 87 " + std::to_string(x + 3) +
                       " 97], (0,255,0,0))");
  }
  expected.push_back("ForeColor((0,0,0,0))");
  EXPECT_EQ(draw_->Calls(), expected);
}

TEST_F(ViewTest, ShowPerfSamplesAtMostEveryTwoSeconds) {
  Attach();
  osDevice* dev = draw_->device();
  view_->textAscent = 11;
  view_->textDescent = 3;
  view_->frames = 50;
  device_->SetAnswer("GetPolyCount", 1000);
  const INT32 bounds[4] = {0, 0, 320, 240};
  cvRender::ShowPerf(view_, dev, 2.5f, bounds);
  EXPECT_FLOAT_EQ(view_->framesPerSec, 20.0f);
  EXPECT_EQ(view_->polysPerFrame, 20);
  EXPECT_EQ(view_->lastFrames, 50);
  EXPECT_EQ(device_->Texts("ResetPolyCount").size(), 1u);
  const UINT32 heap = host_->GetMmSys()->vtbl->GetHeapSize(host_->GetMmSys());
  const std::vector<std::string> calls = draw_->Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], "PaintRect([0 226 320 240], (0,0,0,0))");
  EXPECT_EQ(calls[1], "ForeColor((0,255,0,0))");
  EXPECT_EQ(calls[2], "MoveTo(2, 237)");
  EXPECT_EQ(calls[3], "TextString(\"   f 20.0 p 20 m " + std::to_string(heap) + "\")");
  // Within two seconds of the sample: no new one.
  device_->ClearLog();
  view_->frames = 90;
  cvRender::ShowPerf(view_, dev, 4.0f, bounds);
  EXPECT_TRUE(device_->Texts("GetPolyCount").empty());
  EXPECT_FLOAT_EQ(view_->framesPerSec, 20.0f);
  view_->screenMode->hardware = TRUE;
  draw_->ClearLog();
  cvRender::ShowPerf(view_, dev, 4.6f, bounds);
  EXPECT_EQ(view_->polysPerFrame, 25);
  EXPECT_EQ(draw_->Calls().back().substr(0, 16), "TextString(\"H  f");
}

// ---- Closing ----------------------------------------------------------------------------

TEST_F(ViewTest, DetachAndCloseModel) {
  Attach();
  view_->focusObject = a_;
  view_->mouseCapture = b_;
  view_->Ops()->OpenModel(view_, nullptr);
  // OpenModel forgets the device; the view takes it back with its reference.
  view_->render = device_->device();
  view_->hModel = world_;
  view_->hCamera = camera_;
  g_rec.log.clear();
  win_->ClearLog();
  device_->ClearLog();
  view_->Ops()->CloseModel(view_);
  EXPECT_EQ(g_rec.log.front(), "DoPhase(4)");
  EXPECT_EQ(world_->hChild.get(), nullptr);  // every top-level object detached
  EXPECT_EQ(view_->hModel.get(), nullptr);
  EXPECT_EQ(view_->hCamera.get(), nullptr);
  EXPECT_EQ(view_->focusObject.get(), nullptr);
  EXPECT_EQ(view_->mouseCapture.get(), nullptr);
  EXPECT_EQ(view_->render.get(), nullptr);
  EXPECT_EQ(Names(), (std::vector<std::string>{"EndScreenMode"}));
  EXPECT_EQ(win_->Calls(), (std::vector<std::string>{"InvalRect([0 0 320 240])"}));
  EXPECT_EQ(view_->hInvalList.get(), nullptr);
  // The objects the world no longer holds.
  for (Geometry* g : {static_cast<Geometry*>(camera_), a_, b_}) g->vtbl->Release(g);
}

}  // namespace

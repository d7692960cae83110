// Characters: "play" and ";" commands, the fall back to "Idle" when a
// behaviour ends (through a geometry whose behaviour calls are logged), the
// continuation handed to the view's world, unloading a finished behaviour's
// package, clicks ("Click" played or a trackball drag with its radius), the
// page events through a recording URL service, CharacterTask on a plain
// mesh, and the drawing commands on a device map with a recording drawing
// device and, for values from a page, with the real one.
#include "core/scene/characters/Character.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/PoolTestKit.h"
#include "core/files/Package.h"
#include "core/net/inet.h"
#include "core/objects/spObjRefTable.h"
#include "core/render/GdiDrawDevice.h"
#include "core/render/rnPort.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/behaviors/BeTask.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/characters/CharacterTask.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/world/World.h"
#include "core/text/scKeywords.h"
#include "core/texture/rnTexMap.h"
#include "scene/SceneRowsKit.h"
#include "support/RecordingRenderDevice.h"
#include "support/TestView.h"
#include "support/TreeKit.h"

namespace {

// What the logged geometries, the test package and the URL service saw.
std::vector<std::string> g_charLog;

std::string CharTestName(Object* o) {
  if (!o) return "none";
  CHAR name[kIdentSize] = "";
  o->Ops()->GetName(o, name);
  return name;
}

template <const void* (*Base)()>
void CharTestStop(Geometry* self) {
  g_charLog.push_back("Stop");
  static_cast<const GeometryMethods*>(Base())->HStopBehavior(self);
}
template <const void* (*Base)()>
BOOL CharTestAttach(Geometry* self, Behavior* b, REAL start, REAL trans, BOOL startIt, InetStream* s) {
  char text[96];
  std::snprintf(text, sizeof text, "Attach(%s, %g)", CharTestName(reinterpret_cast<Object*>(b)).c_str(),
                trans);
  g_charLog.push_back(text);
  return static_cast<const GeometryMethods*>(Base())->HAttachBehavior(self, b, start, trans, startIt, s);
}

const void* CharTestCharacterTable() { return Character::Methods(); }
const void* CharTestPolyTable() { return PolyEx::Methods(); }

// Character, and a plain mesh for tasks, whose HStopBehavior and
// HAttachBehavior log before they run.
spClass* LoggedCharacterClass() {
  static spClass* cls = [] {
    CharacterMethods t = *Character::Methods();
    t.HStopBehavior = CharTestStop<CharTestCharacterTable>;
    t.HAttachBehavior = CharTestAttach<CharTestCharacterTable>;
    spClass* c =
        spClass::Create(MakeStaticTable(t), "CharTestCharacter", "Character", sizeof(Character), nullptr);
    c->superClass = CharacterClass();
    return c;
  }();
  return cls;
}
spClass* LoggedPolyClass() {
  static spClass* cls = [] {
    PolyMethods t = *PolyEx::Methods();
    t.HStopBehavior = CharTestStop<CharTestPolyTable>;
    t.HAttachBehavior = CharTestAttach<CharTestPolyTable>;
    spClass* c = spClass::Create(MakeStaticTable(t), "CharTestPoly", "PolyEx", sizeof(PolyEx), nullptr);
    c->superClass = PolyExClass();
    return c;
  }();
  return cls;
}

// A package whose UnloadChunk logs, and a track class that answers it as
// its package.
Package* g_charTestPackage = nullptr;
void CharTestUnload(Package*) { g_charLog.push_back("UnloadChunk"); }
spClass* LoggedPackageClass() {
  static spClass* cls = [] {
    PackageMethods t = *Package::Methods();
    t.UnloadChunk = CharTestUnload;
    spClass* c = spClass::Create(MakeStaticTable(t), "CharTestPackage", "Package", sizeof(Package), nullptr);
    c->superClass = PackageClass();
    return c;
  }();
  return cls;
}
Package* CharTestGetPackage(spHandle*) { return g_charTestPackage; }
spClass* PackagedTrackClass() {
  static spClass* cls = [] {
    BeXformMethods t = *BeXform::Methods();
    t.GetPackage = CharTestGetPackage;
    spClass* c = spClass::Create(MakeStaticTable(t), "CharTestTrack", "BeXform", sizeof(BeXform), nullptr);
    c->superClass = BeXformClass();
    return c;
  }();
  return cls;
}

// The URL service's page events, recorded while an instance lives.
std::vector<std::string> g_charPageEvents;
void CharTestFireEvent(inet*, const CHAR* text) { g_charPageEvents.push_back(text ? text : "(null)"); }
class RecordedPageEvents {
 public:
  explicit RecordedPageEvents(spInstance* host) : url_(host->GetInet()), own_(url_->vtbl) {
    static const inetMethods* table = [] {
      inetMethods t = *static_cast<const inetMethods*>(inet::Methods());
      t.FireEvent = CharTestFireEvent;
      return MakeStaticTable(t);
    }();
    url_->vtbl = table;
    g_charPageEvents.clear();
  }
  ~RecordedPageEvents() { url_->vtbl = own_; }
  RecordedPageEvents(const RecordedPageEvents&) = delete;
  RecordedPageEvents& operator=(const RecordedPageEvents&) = delete;

 private:
  inet* url_;
  ptr32<const spServiceMethods> own_;
};

constexpr REAL kCharTestNow = 100.0f;  // the view's frame time when a test starts

class CharacterTest : public testing::Test {
 protected:
  CharacterTest() {
    g_charLog.clear();
    g_charTestPackage = nullptr;
    for (Pool* p : {pool_, other_}) {
      ModelArrayClassDesc()->vtbl->New(ModelArrayClassDesc(), p);
      spClass* tables = h_.Find("spObjRefTable");
      p->root1 = static_cast<spObjRefTable*>(static_cast<void*>(tables->vtbl->New(tables, p)));
      AddString(p, "");
    }
    view_.view()->vTime.relT = kCharTestNow;
  }

  // A 1-second track named name, a model of pool p (the test's by default).
  BeXform* Track(const char* name, Pool* p = nullptr, spClass* cls = nullptr) {
    Pool* in = p ? p : pool_;
    auto* x = static_cast<BeXform*>(NewObject(cls ? cls : BeXformClass(), in));
    x->Ops()->SetName(x, name);
    x->timeBase = 1.0f;
    for (REAL at : {0.0f, 1.0f}) {
      mdXformKey key{at, fxIdentityMat4};
      key.mat.mX = at;
      x->hKeys = x->hKeys->Ops()->AddElems(x->hKeys, &key, 1, nullptr);
    }
    in->root2->Ops()->AddModel(in->root2, x);
    return x;
  }
  Geometry* NewCharacter(const char* name = "Bob", Object* parent = nullptr, spClass* cls = nullptr) {
    return NewNamedInTree<Geometry>(cls ? cls : LoggedCharacterClass(), pool_, name, parent);
  }
  KeywordVal* Params(const char* text) {
    KeywordVal* k = KvalParse(pool_, text);
    EXPECT_NE(k, nullptr) << text;
    lists_.push_back(k);
    return k;
  }
  BOOL Command(Geometry* g, const char* text, Package* pkg = nullptr) {
    KeywordVal* k = Params(text);
    return g->Ops()->OnCommand(g, KvalFind(h_.host(), k, "cmd"), pkg, k, nullptr);
  }
  static Behavior* Playing(Geometry* g) { return g->Ops()->GetBehavior(g, nullptr); }
  void At(REAL t) { view_.view()->vTime.relT = t; }

  ~CharacterTest() override {
    for (KeywordVal* k : lists_) PoolOf(k)->vtbl->ReleaseBlock(PoolOf(k), k);
  }

  PoolHost h_;
  Pool* pool_ = h_.NewPool();
  Pool* other_ = h_.NewPool();
  RecordingRenderDevice rec_{h_.host()};
  TestView view_{h_.host(), pool_, rec_.device()};
  std::vector<KeywordVal*> lists_;
};

// "play": the behaviour, its transition, heading mode, the command list
// kept by the state; without "behave" or with a name nothing plays, and the
// answer is TRUE all the same.
TEST_F(CharacterTest, PlayCommands) {
  struct Case {
    const char* command;
    const char* plays;  // "" for nothing
    REAL transition;
    bool heading;
  };
  const Case cases[] = {
      {"play behave=Walk transition=-2", "Walk", 0.0f, true},
      {"play behave=Walk", "Walk", 0.3f, true},
      {"play behave=Walk transition=1.5 heading=no", "Walk", 1.5f, false},
      {"play behave=Walk heading=Yes", "Walk", 0.3f, true},
      {"play behave=Walk transition=nan", "Walk", 0.0f, true},
      {"play behave=Walk transition=1e39", "Walk", 0.0f, true},
      {"play transition=2", "", 0.0f, false},
      {"play behave=Missing", "", 0.0f, false},
  };
  Track("Walk");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    g_charLog.clear();
    Geometry* g = NewCharacter();
    EXPECT_TRUE(Command(g, c.command));
    if (!c.plays[0]) {
      EXPECT_EQ(Playing(g), nullptr);
      EXPECT_TRUE(g_charLog.empty());
      continue;
    }
    EXPECT_EQ(CharTestName(reinterpret_cast<Object*>(Playing(g))), c.plays);
    BeState* s = g->hBehaveState;
    EXPECT_EQ(s->transTime, c.transition);
    EXPECT_EQ(s->startTime, kCharTestNow);
    EXPECT_EQ(g->GetGeomFlag(mdGEOM_HEADING) != 0, c.heading);
    EXPECT_TRUE(g->GetGeomFlag(mdGEOM_LOCK_BEHAVIOR));
    EXPECT_EQ(s->Ops()->GetCommand(s), lists_.back());
    EXPECT_EQ(g_charLog.size(), 2u);  // Stop (another behaviour than none), Attach
  }
}

// "PLAY" to a Character takes the geometry's own path: with a task the task
// has it; without one DoPlay plays it. CharacterTask plays it straight away.
TEST_F(CharacterTest, PlayReachesTheRunCommandByEitherPath) {
  Track("Walk");
  Geometry* lone = NewCharacter("Lone");
  EXPECT_TRUE(Command(lone, "PLAY behave=Walk"));
  EXPECT_EQ(CharTestName(reinterpret_cast<Object*>(Playing(lone))), "Walk");

  Geometry* tasked = NewCharacter("Tasked");
  auto* plain = NewNamedInTree<BeTask>(BeTaskClass(), pool_, "Plain");
  tasked->Ops()->SetTask(tasked, plain);
  EXPECT_FALSE(Command(tasked, "PLAY behave=Walk"));  // BeTask declines
  EXPECT_EQ(Playing(tasked), nullptr);

  Geometry* mesh = NewNamedInTree<Geometry>(LoggedPolyClass(), pool_, "Mesh");
  auto* task = NewNamedInTree<CharacterTask>(CharacterTaskClass(), pool_, "Task");
  mesh->Ops()->SetTask(mesh, task);
  ASSERT_EQ(task->geom.get(), mesh);
  KeywordVal* k = Params("PLAY behave=Walk");
  EXPECT_TRUE(task->Ops()->OnCommand(task, "PLAY", nullptr, k, nullptr));
  EXPECT_EQ(CharTestName(reinterpret_cast<Object*>(Playing(mesh))), "Walk");
  // A command the task does not know goes to the drawing table: no map.
  EXPECT_FALSE(task->Ops()->OnCommand(task, "lineto", nullptr, k, nullptr));
}

// ";" continues the state's command list; without a state it is refused.
TEST_F(CharacterTest, ContinuationCommands) {
  Track("Walk");
  Geometry* g = NewCharacter();
  EXPECT_FALSE(Command(g, ";play behave=Walk"));
  ASSERT_TRUE(Command(g, "play behave=Walk"));
  EXPECT_TRUE(Command(g, ";play behave=Run"));
  BeState* s = g->hBehaveState;
  EXPECT_STREQ(KvalFindTail(h_.host(), s->Ops()->GetCommand(s), TRUE), "play behave=Run");
}

// An update advances the behaviour; once it has ended, the idle behaviour
// takes over: itself again from the start without a stop, another after a
// stop and with 0.45. Without an idle behaviour nothing plays afterwards.
TEST_F(CharacterTest, EndedBehavioursFallBackToIdle) {
  Track("Walk");
  struct Case {
    const char* what;
    const char* playing;  // attached at kCharTestNow, before the update
    bool haveIdle;
    REAL now;
    std::vector<std::string> log;
    const char* after;
  };
  const Case cases[] = {
      {"still playing", "Walk", true, kCharTestNow + 0.5f, {}, "Walk"},
      {"Walk ended", "Walk", true, kCharTestNow + 2.0f, {"Stop", "Attach(Idle, 0.45)"}, "Idle"},
      {"Idle ended", "Idle", true, kCharTestNow + 2.0f, {"Attach(Idle, 0)"}, "Idle"},
      {"nothing playing", nullptr, true, kCharTestNow, {"Attach(Idle, 0)"}, "Idle"},
      {"no idle behaviour", "Walk", false, kCharTestNow + 2.0f, {"Stop", "Attach(none, 0.45)"}, "none"},
  };
  BeXform* idle = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.haveIdle && !idle) idle = Track("Idle");
    if (!c.haveIdle && idle) {
      idle->Ops()->SetName(idle, "Resting");
      idle = nullptr;
    }
    At(kCharTestNow);
    Geometry* g = NewCharacter();
    if (c.playing) {
      ASSERT_TRUE(Command(g, (std::string("play transition=0 behave=") + c.playing).c_str()));
    }
    g_charLog.clear();
    At(c.now);
    EXPECT_TRUE(g->Ops()->OnUpdate(g));
    EXPECT_EQ(g_charLog, c.log);
    EXPECT_EQ(CharTestName(reinterpret_cast<Object*>(Playing(g))), c.after);
    EXPECT_TRUE(g->GetGeomFlag(mdGEOM_HEADING));
  }
}

// A command list with a continuation: when its behaviour ends, the
// continuation goes to the view's world, which plays it on the character,
// and no idle behaviour is attached.
TEST_F(CharacterTest, AnEndedBehaviourRunsTheQueuedContinuation) {
  Track("Walk");
  Track("Run");
  Track("Idle");
  auto* world = NewNamedInTree<World>(h_.Find("World"), pool_, "World");
  Geometry* g = NewCharacter("Bob", world);
  view_.view()->hModel = world;
  ASSERT_TRUE(Command(g, "play behave=Walk; play obj=Bob behave=Run"));
  g_charLog.clear();
  At(kCharTestNow + 2.0f);
  g->Ops()->OnUpdate(g);
  EXPECT_EQ(CharTestName(reinterpret_cast<Object*>(Playing(g))), "Run");
  EXPECT_EQ(g_charLog, (std::vector<std::string>{"Stop", "Attach(Run, 0.3)"}));
  view_.view()->hModel = nullptr;
}

// A finished behaviour from another package is unloaded, unless the next
// one comes from the same pool or an ancestor still plays from it.
TEST_F(CharacterTest, FinishedForeignBehaviourUnloadsItsPackage) {
  g_charTestPackage = static_cast<Package*>(NewObject(LoggedPackageClass(), other_));
  g_charTestPackage->pool = other_;
  Track("Walk", other_, PackagedTrackClass());
  BeXform* foreignIdle = Track("Rest", other_, PackagedTrackClass());
  Track("Idle");
  struct Case {
    const char* what;
    bool foreignNext;
    bool ancestorPlays;
    bool unloads;
  };
  const Case cases[] = {
      {"idle from the own pool", false, false, true},
      {"idle from the same pool", true, false, false},
      {"an ancestor plays from it", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* parent = NewNamedInTree<Geometry>(h_.Find("Geometry"), pool_, "Parent");
    if (c.ancestorPlays) Geometry::AttachBehavior(parent, foreignIdle, kCharTestNow, 0.0f, TRUE, nullptr);
    At(kCharTestNow);
    Geometry* g = NewCharacter("Bob", parent);
    ASSERT_TRUE(Command(g, "play behave=Walk", g_charTestPackage));
    ASSERT_EQ(PoolOf(Playing(g)), other_);
    g_charLog.clear();
    At(kCharTestNow + 2.0f);
    spObjRef idle = 0;
    if (c.foreignNext) {
      spObjRefTable* table = pool_->root1;
      idle = table->Ops()->NewHandleRef(table, g, foreignIdle);
      ASSERT_NE(idle, 0);
    }
    Character::UpdateBehavior(g, idle);
    const bool unloaded = !g_charLog.empty() && g_charLog.back() == "UnloadChunk";
    EXPECT_EQ(unloaded, c.unloads);
    EXPECT_NE(Playing(g), nullptr);
  }
  g_charTestPackage->pool = nullptr;  // the test's pool is not the package's to release
}

// A click plays "Click" without capturing the mouse; the page hears of it.
TEST_F(CharacterTest, ClickPlaysClickBehaviour) {
  Track("Click");
  RecordedPageEvents events(h_.host());
  Geometry* g = NewCharacter();
  BOOL capture = TRUE;
  EXPECT_TRUE(g->Ops()->OnClick(g, 5, 6, &capture));
  EXPECT_FALSE(capture);
  EXPECT_EQ(view_.view()->mouseCapture.get(), nullptr);
  EXPECT_EQ(g_charLog, (std::vector<std::string>{"Stop", "Attach(Click, 0.3)"}));
  EXPECT_TRUE(g->Ops()->OnUnClick(g, 5, 6));
  EXPECT_TRUE(g->Ops()->OnDblClick(g, 5, 6));
  EXPECT_EQ(g_charPageEvents, (std::vector<std::string>{"Click Bob", "Unclick Bob", "Dblclick Bob"}));
}

// Without "Click" the mouse is captured for a trackball drag whose radius is
// the view-scaled bounding radius, narrowed to the distance from the
// character's centre to the world's first ray hit but never below an
// eighth of it.
TEST_F(CharacterTest, ClickStartsATrackballDrag) {
  struct Case {
    const char* what;
    bool inWorld;
    REAL hitX;  // the hit's position along x, view space; the character's centre is (0, 0, 100)
    REAL radius;
  };
  const Case cases[] = {
      {"no world", false, 0.0f, 20.0f},
      {"hit at 5", true, 5.0f, 5.0f},
      {"hit nearer than an eighth", true, 1.0f, 2.5f},
      {"hit beyond the radius", true, 40.0f, 20.0f},
  };
  fxMat4 viewMat = fxIdentityMat4;
  viewMat.mXX = viewMat.mYY = viewMat.mZZ = 2.0f;
  viewMat.mZ = 100.0f;
  view_.view()->lastViewMat = viewMat;
  view_.view()->displayBounds[0] = 10;
  view_.view()->displayBounds[1] = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World* world = nullptr;
    if (c.inWorld) {
      world = NewNamedInTree<World>(h_.Find("World"), pool_, "World");
      const REAL ray[8] = {0, 0, 0, 0, 0, 1, 0, 0};
      World::SetRayHit(world, ray, 0);
      auto* rec = static_cast<RayHit*>(world->hitHandle->Ops()->GetElemPtr(world->hitHandle, 0));
      rec->hitRecs[0].hitPos[0] = c.hitX;
      rec->hitRecs[0].hitPos[1] = 0.0f;
      rec->hitRecs[0].hitPos[2] = 100.0f;  // the centre's depth
    }
    Geometry* g = NewCharacter("Bob", world);
    g->absRadius = 10.0f;  // 20 in the view
    BOOL capture = FALSE;
    view_.view()->mouseCapture = nullptr;
    EXPECT_TRUE(g->Ops()->OnClick(g, 110, 220, &capture));
    EXPECT_TRUE(capture);
    EXPECT_EQ(view_.view()->mouseCapture.get(), g);
    EXPECT_NEAR(CharacterDrag().radius, c.radius, 1e-4f);
    EXPECT_EQ(CharacterDrag().start[0], 100);
    EXPECT_EQ(CharacterDrag().start[1], 200);
  }
}

// Dragging turns the character by the trackball rotation and keeps its
// matrix a rotation; a radius of nothing turns nothing.
TEST_F(CharacterTest, DragTurnsTheCharacter) {
  rec_.SetViewport(0, 0, 320, 240);
  for (REAL radius : {60.0f, 0.0f}) {
    SCOPED_TRACE(radius);
    Geometry* g = NewCharacter();
    g->absRadius = radius;
    g->absMat.mZ = 400.0f;
    g->relMat.mZ = 400.0f;
    BOOL capture = FALSE;
    ASSERT_TRUE(g->Ops()->OnClick(g, 160, 120, &capture));
    const fxMat4 before = g->relMat;
    EXPECT_TRUE(g->Ops()->OnDrag(g, 190, 120));
    EXPECT_EQ(CharacterDrag().start[0], radius > 0.0f ? 190 : 160);
    const bool turned = std::memcmp(&before, &g->relMat, sizeof(fxMat4)) != 0;
    EXPECT_EQ(turned, radius > 0.0f);
    for (INT32 i = 0; i < 12; ++i) EXPECT_TRUE(std::isfinite((&g->relMat.mXX)[i]));
    EXPECT_NEAR(std::sqrt(g->relMat.mXX * g->relMat.mXX + g->relMat.mXY * g->relMat.mXY +
                          g->relMat.mXZ * g->relMat.mXZ),
                1.0f, 1e-4f);
  }
}

// CharacterTask: "Idle" by reference (combined with the geometry's name),
// focus and heading on attach, focus given back on detach only while held.
TEST_F(CharacterTest, TaskLendsTheLogicToItsGeometry) {
  Track("Walk");
  Track("IdleMesh");
  Geometry* mesh = NewNamedInTree<Geometry>(LoggedPolyClass(), pool_, "Mesh");
  auto* task = NewNamedInTree<CharacterTask>(CharacterTaskClass(), pool_, "Task");
  ASSERT_NE(task->idleBehavior, 0);
  spObjRefTable* table = pool_->root1;
  EXPECT_EQ(table->Ops()->GetRefPtr(table, task->idleBehavior)->itsFlags & orfUseContext,
            static_cast<UINT32>(orfUseContext));
  mesh->Ops()->SetTask(mesh, task);
  EXPECT_EQ(view_.Focuses(), (std::vector<Geometry*>{mesh}));
  EXPECT_TRUE(mesh->GetGeomFlag(mdGEOM_HEADING));

  ASSERT_TRUE(Command(mesh, "play behave=Walk"));
  g_charLog.clear();
  At(kCharTestNow + 2.0f);
  EXPECT_TRUE(mesh->Ops()->OnUpdate(mesh));
  EXPECT_EQ(g_charLog, (std::vector<std::string>{"Stop", "Attach(IdleMesh, 0.45)"}));

  task->Ops()->OnTaskDetach(task);  // the view's focus is elsewhere
  EXPECT_EQ(view_.Focuses().size(), 1u);
  task->Ops()->OnTaskAttach(task, nullptr, mesh);
  view_.view()->focusObject = mesh;
  task->Ops()->OnTaskDetach(task);
  EXPECT_EQ(view_.Focuses().back(), nullptr);
  view_.view()->focusObject = nullptr;
}

// A Character takes the focus and heading mode on attach, and gives the
// focus back on detach only while it holds it.
TEST_F(CharacterTest, AttachTakesTheFocus) {
  Geometry* g = NewCharacter();
  g->Ops()->OnAttach(g);
  EXPECT_EQ(view_.Focuses(), (std::vector<Geometry*>{g}));
  EXPECT_TRUE(g->GetGeomFlag(mdGEOM_HEADING));
  g->Ops()->OnDetach(g);
  EXPECT_EQ(view_.Focuses().size(), 1u);
  g->Ops()->OnAttach(g);
  view_.view()->focusObject = g;
  g->Ops()->OnDetach(g);
  EXPECT_EQ(view_.Focuses().back(), nullptr);
  view_.view()->focusObject = nullptr;
}

// FindBehavior is the model service's search for this character, given a
// name from engine memory (as scripts pass it).
TEST_F(CharacterTest, FindBehaviorAsksTheModelService) {
  Track("Walk");
  BeXform* own = Track("WalkBob");
  auto* g = static_cast<Character*>(NewCharacter());
  const CHAR* name = KvalFind(h_.host(), Params("find name=Walk"), "name");
  EXPECT_EQ(reinterpret_cast<BeXform*>(g->Ops()->FindBehavior(g, pool_, name)), own);
  EXPECT_EQ(reinterpret_cast<BeXform*>(g->Ops()->FindBehavior(g, nullptr, name)), own);
}

// --- Drawing commands --------------------------------------------------------

INT32 CharTestPlayerAppType(spInstance*) { return appPlayer; }
const spInstanceMethods* CharTestPlayerHost() {
  static const spInstanceMethods* table = [] {
    spInstanceMethods m = *spInstance::Methods();
    m.GetAppType = CharTestPlayerAppType;
    return MakeStaticTable(m);
  }();
  return table;
}

// A drawing device that logs each call with its arguments.
std::vector<std::string> g_charDraw;
void CharDrawLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void CharDrawLog(const char* format, ...) {
  char text[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_charDraw.push_back(text);
}
std::string CharDrawRect(const INT32* b) {
  return std::to_string(b[0]) + " " + std::to_string(b[1]) + " " + std::to_string(b[2]) + " " +
         std::to_string(b[3]);
}
const osDeviceMethods* CharTestDrawingDevice() {
  static const osDeviceMethods* table = [] {
    osDeviceMethods m{};
    m.ForeColor = [](osDevice*, const ctColor* c, ctColor*) {
      CharDrawLog("ForeColor(%d %d %d %d)", c->red, c->green, c->blue, c->alpha);
    };
    m.BackColor = [](osDevice*, const ctColor* c, ctColor*) {
      CharDrawLog("BackColor(%d %d %d %d)", c->red, c->green, c->blue, c->alpha);
    };
    m.MoveTo = [](osDevice*, INT32 x, INT32 y) { CharDrawLog("MoveTo(%d, %d)", x, y); };
    m.LineTo = [](osDevice*, INT32 x, INT32 y) { CharDrawLog("LineTo(%d, %d)", x, y); };
    m.DrawMode = [](osDevice*, INT32 mode) {
      CharDrawLog("DrawMode(%d)", mode);
      return 0;
    };
    m.TextString = [](osDevice*, const CHAR* text) { CharDrawLog("TextString(%s)", text); };
    m.TextFont = [](osDevice*, UINT32 font, UINT32 face, INT32 points) {
      CharDrawLog("TextFont(%u, %u, %d)", font, face, points);
    };
    m.TextFontByName = [](osDevice*, const CHAR* name, UINT32 face, INT32 points) {
      CharDrawLog("TextFontByName(%s, %u, %d)", name, face, points);
    };
    m.TextLimit = [](osDevice*, INT32 width, CHAR* text) { CharDrawLog("TextLimit(%d, %s)", width, text); };
    m.FrameRect = [](osDevice*, const INT32* b) { CharDrawLog("FrameRect(%s)", CharDrawRect(b).c_str()); };
    m.EraseRect = [](osDevice*, const INT32* b) { CharDrawLog("EraseRect(%s)", CharDrawRect(b).c_str()); };
    m.PaintRect = [](osDevice*, const INT32* b, const ctColor* c) {
      CharDrawLog("PaintRect(%s, %d %d %d %d)", CharDrawRect(b).c_str(), c->red, c->green, c->blue, c->alpha);
    };
    return MakeStaticTable(m);
  }();
  return table;
}

class CharacterDrawTest : public CharacterTest {
 protected:
  CharacterDrawTest() { g_charDraw.clear(); }
  ~CharacterDrawTest() override {
    if (port_) port_->holder->device = own_;
    for (rnTexMap* m : maps_) {
      if (m->HasDevice()) {
        rnPort* port = *reinterpret_cast<ptr32<rnPort>*>(m->Data());
        port->vtbl->Release(port);
      }
    }
    h_.host()->vtbl = spInstance::Methods();
  }

  // A character whose material's first map is a w x h map of 32 bits.
  Geometry* Painted(rnTexMap** out, INT32 w = 8, INT32 h = 8) {
    Geometry* g = NewCharacter();
    auto* m = static_cast<Material*>(NewObject(MaterialClass(), pool_));
    rnTexMap* map = NewTexMap(pool_, w, h, 32);
    std::memset(map->Data(), 0x80, static_cast<size_t>(map->txRowBytes) * static_cast<size_t>(h));
    m->Ops()->AttachMap(m, map, 0);
    g->Ops()->SetMaterial(g, m);
    maps_.push_back(map);
    *out = map;
    return g;
  }
  // The map becomes a device map (as in a player); with `record` its port
  // draws through the logging device.
  void MakeDevice(rnTexMap* map, bool record) {
    h_.host()->vtbl = CharTestPlayerHost();
    ASSERT_TRUE(rnTexMap::CreateDevice(map));
    if (!record) return;
    port_ = *reinterpret_cast<ptr32<rnPort>*>(map->Data());
    auto* recorder = static_cast<osDevice*>(pool_->vtbl->Alloc(pool_, sizeof(osDevice), kDrawDeviceTag));
    std::memset(static_cast<void*>(recorder), 0, sizeof(osDevice));
    recorder->vtbl = CharTestDrawingDevice();
    own_ = port_->holder->device;
    port_->holder->device = recorder;
  }

  std::vector<rnTexMap*> maps_;
  rnPort* port_ = nullptr;
  osDevice* own_ = nullptr;
};

// Every command of the table with its keywords and defaults, the flag it
// sets and its answer; colours have alpha 0 and take the low byte.
TEST_F(CharacterDrawTest, CommandsReachTheDrawingDevice) {
  struct Case {
    const char* command;
    const char* call;  // "" for none
    bool setsUpdate;
    BOOL answer;
  };
  const Case cases[] = {
      {"textfont", "TextFont(0, 0, 12)", false, TRUE},
      {"TextFont font=3 face=1 points=9", "TextFont(3, 1, 9)", false, TRUE},
      {"textfontbyname font=Dejavu face=2", "TextFontByName(Dejavu, 2, 12)", false, TRUE},
      {"textstring text='Hi there'", "TextString(Hi there)", true, TRUE},
      {"moveto x=4 y=-5", "MoveTo(4, -5)", false, TRUE},
      {"lineto x=7", "LineTo(7, 0)", true, TRUE},
      {"forecolor red=258 green=255 blue=-1", "ForeColor(2 255 255 0)", false, TRUE},
      {"backcolor green=9", "BackColor(0 9 0 0)", false, TRUE},
      {"drawmode mode=3", "DrawMode(3)", false, TRUE},
      {"textlimit text=abcdef", "TextLimit(6, abcdef)", true, TRUE},
      {"textlimit text=abc width=40", "TextLimit(40, abc)", true, TRUE},
      {"textlimit width=40", "", false, FALSE},
      {"framerect left=1 top=2 right=3 bottom=4", "FrameRect(1 2 3 4)", true, TRUE},
      {"paintrect right=5 bottom=6 red=1 green=2 blue=3", "PaintRect(0 0 5 6, 1 2 3 0)", true, TRUE},
      {"EraseRect left=-1 bottom=9", "EraseRect(-1 0 0 9)", true, TRUE},
      {"createdevice", "", false, FALSE},
      {"scribble x=1", "", false, FALSE},
  };
  rnTexMap* map = nullptr;
  Geometry* g = Painted(&map);
  MakeDevice(map, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    g_charDraw.clear();
    map->SetFlags(0);
    EXPECT_EQ(Command(g, c.command), c.answer);
    EXPECT_EQ(g_charDraw, c.call[0] ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    EXPECT_EQ((map->Flags() & txUpdate) != 0, c.setsUpdate);
  }
}

// "copytoalpha" turns the pixels' colour into alpha inside the bounds with
// two pixel operations of the map on itself (which, unlike the command,
// mark the pixels changed).
TEST_F(CharacterDrawTest, CopyToAlphaRunsTwoPixelOperations) {
  rnTexMap* map = nullptr;
  Geometry* g = Painted(&map, 4, 4);
  MakeDevice(map, true);
  auto* pixels = static_cast<UINT32*>(rnTexMap::GetDataPtr(map));
  for (INT32 i = 0; i < 16; ++i) pixels[i] = 0x00FFFFFF;  // white, alpha 0
  map->SetFlags(txHasAlphaComp);                          // the map keeps an alpha plane
  EXPECT_TRUE(Command(g, "copytoalpha left=1 top=1 right=3 bottom=3"));
  EXPECT_TRUE(g_charDraw.empty());
  // The command itself sets no flag; the map's pixel operations mark their pixels changed.
  EXPECT_TRUE(map->Flags() & txUpdate);
  ASSERT_NE(map->txAlphaRef.get(), nullptr);
  const UINT8* plane = map->txAlphaRef;
  const std::vector<UINT8> rows(plane, plane + 16);
  EXPECT_EQ(rows, (std::vector<UINT8>{0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0}));
}

// Without a material, a map or a device: FALSE, except "createdevice",
// which makes the device (where the host can) and answers TRUE.
TEST_F(CharacterDrawTest, WithoutDeviceOnlyCreateDeviceAnswers) {
  Geometry* bare = NewCharacter("Bare");
  EXPECT_FALSE(Command(bare, "createdevice"));
  EXPECT_FALSE(Command(bare, "lineto x=1"));

  rnTexMap* map = nullptr;
  Geometry* g = Painted(&map);
  EXPECT_FALSE(Command(g, "lineto x=1"));
  EXPECT_TRUE(Command(g, "CreateDevice"));  // an authoring host makes none
  EXPECT_FALSE(map->HasDevice());
  h_.host()->vtbl = CharTestPlayerHost();
  EXPECT_TRUE(Command(g, "createdevice"));
  EXPECT_TRUE(map->HasDevice());
  g->textureIndex = 3;  // no such map
  EXPECT_FALSE(Command(g, "lineto x=1"));
}

// Values from a page: huge, negative and long, through the map's own
// drawing device and its pixel operations; nothing is read or written
// outside the map (run under AddressSanitizer).
TEST_F(CharacterDrawTest, PageValuesStayInsideTheMap) {
  rnTexMap* map = nullptr;
  Geometry* g = Painted(&map, 16, 16);
  MakeDevice(map, false);
  const std::string longText(5000, 'x');
  const std::string commands[] = {
      "moveto x=2147483647 y=-2147483648",
      "lineto x=-99999999999 y=99999999999",
      "framerect left=-2147483648 top=-2147483648 right=2147483647 bottom=2147483647",
      "paintrect left=2147483647 top=0 right=-2147483648 bottom=16 red=-1",
      "eraserect left=15 top=15 right=2147483647 bottom=2147483647",
      "copytoalpha left=-2147483648 top=-5 right=2147483647 bottom=2147483647",
      "copytoalpha left=14 top=14 right=-3 bottom=400",
      "copytoalpha left=2147483640 top=2147483640 right=2147483647 bottom=2147483647",
      "textstring text=" + longText,
      "textlimit text=" + longText + " width=-2147483648",
      "textlimit text=" + longText + " width=2147483647",
      "textfontbyname font=" + longText + " points=-2147483648",
      "textfont font=4294967295 face=-1 points=2147483647",
      "drawmode mode=-2147483648",
  };
  for (const std::string& c : commands) {
    SCOPED_TRACE(c.substr(0, 60));
    EXPECT_TRUE(Command(g, c.c_str()));
  }
  EXPECT_TRUE(map->HasDevice());
}

}  // namespace

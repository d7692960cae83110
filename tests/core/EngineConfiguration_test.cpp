// The engine's composition root (InstallEngineConfiguration): every hook
// and access table through which a lower layer reaches an upper one answers
// "none" until the root runs, and the engine's answer after it; a host made
// without it knows only the kernel's classes.
#include "engine/EngineConfiguration.h"

#include <gtest/gtest.h>

#include "authoring/host/BuilderHost.h"
#include "builder/RecentMenuList.h"
#include "core/files/KepFile.h"
#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spConfiguration.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spSlots.h"
#include "core/net/InetStream.h"
#include "core/prefs/BuilderPrefs.h"
#include "core/scene/behaviors/InetStreamBehaviors.h"
#include "core/scene/geometry/GeometryUnit.h"
#include "core/scene/meshes/Link.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/meshes/PolyLocal.h"
#include "core/sound/Sound.h"
#include "core/sound/wave.h"
#include "frame/auGeometry.h"
#include "frame/frBuilderAccess.h"
#include "frame/frEditRecorder.h"
#include "script/ScriptSvc.h"
#include "script/spClassLayouts.h"
#include "view/cvRenderView.h"

namespace {

// Whether the setter's installed value is `expected`: read by installing
// "none" and putting the value back.
template <class T>
bool Installed(T (*set)(T), T expected) {
  const T now = set(nullptr);
  set(now);
  return now == expected;
}

// Whether the setter's installed table differs from its "none" table (the
// one installing null puts in place).
template <class T>
bool InstalledOverNone(T (*set)(T)) {
  const T now = set(nullptr);
  const T none = set(nullptr);
  set(now);
  return now != none;
}

struct RootedHook {
  const char* name;
  void (*clear)();      // installs the "none" answer
  bool (*isEngines)();  // the engine's answer is installed
};

// clang-format off
const RootedHook kRootedHooks[] = {
    // name                   clear                                           isEngines
    {"configuration",         [] { SetConfiguration(nullptr); },              [] { return &DefaultFactoryTable() == &AuthoringFactoryTable(); }},
    {"authoring access",      [] { SetAuthoringAccess(nullptr); },            [] { return Installed(SetAuthoringAccess, AuthoringAccessOfTools()); }},
    {"class layout builder",  [] { SetClassLayoutBuilder(nullptr); },         [] { return Installed(SetClassLayoutBuilder, ClassLayoutBuilder()); }},
    {"slot dispatch",         [] { SetSlotDispatch(nullptr); },               [] { return Installed<spSlotDispatchProc>(SetSlotDispatch, ScriptDispatchSlot); }},
    {"stream sound",          [] { SetInetStreamSoundAccess(nullptr); },      [] { return Installed(SetInetStreamSoundAccess, SoundStreamAccess()); }},
    {"stream behaviours",     [] { SetInetStreamBehaviorAccess(nullptr); },   [] { return Installed(SetInetStreamBehaviorAccess, InetStreamBehaviors()); }},
    {"stream view",           [] { SetInetStreamViewAccess(nullptr); },       [] { return Installed(SetInetStreamViewAccess, cvRenderInetViewAccess()); }},
    {"package drops sounds",  [] { SetKepDropSounds(nullptr); },              [] { return Installed<KepDropSoundsProc>(SetKepDropSounds, SoundDropPool); }},
    {"track position",        [] { SetWaveTrackPositionReader(nullptr); },    [] { return !Installed<WaveTrackPositionReader>(SetWaveTrackPositionReader, nullptr); }},
    {"poly link display",     [] { SetPolyLinkDisplay(nullptr); },            [] { return PolyLinkDisplay() == &LinkPolyDisplay; }},
    {"geometry unit",         [] { SetGeometryUnitAccess(nullptr); },         [] { return Installed(SetGeometryUnitAccess, auGeometryUnitAccess()); }},
    {"builder prefs lists",   [] { SetBuilderPrefsListAccess(nullptr); },     [] { return Installed(SetBuilderPrefsListAccess, RecentMenuList::PrefsAccess()); }},
    {"frame builder access",  [] { SetFrameBuilderAccess(nullptr); },         [] { return InstalledOverNone(SetFrameBuilderAccess); }},
    {"frame edit recorder",   [] { SetFrameEditRecorder(nullptr); },          [] { return InstalledOverNone(SetFrameEditRecorder); }},
};
// clang-format on

class EngineConfigurationTest : public testing::Test {
 protected:
  // Whatever a test leaves, the program's configuration is back afterwards.
  void TearDown() override { InstallEngineConfiguration(); }

  static void ClearAll() {
    for (const RootedHook& hook : kRootedHooks) hook.clear();
  }
};

TEST_F(EngineConfigurationTest, EveryHookAnswersNoneUntilTheRootInstallsTheEngines) {
  ClearAll();
  for (const RootedHook& hook : kRootedHooks) EXPECT_FALSE(hook.isEngines()) << hook.name;
  EXPECT_FALSE(Authoring().IsAuthoringHost(nullptr));

  InstallEngineConfiguration();
  for (const RootedHook& hook : kRootedHooks) EXPECT_TRUE(hook.isEngines()) << hook.name;
  // A second call changes nothing.
  InstallEngineConfiguration();
  for (const RootedHook& hook : kRootedHooks) EXPECT_TRUE(hook.isEngines()) << hook.name;
}

// Without the root a host runs on the kernel's configuration: its class
// table holds the kernel's classes, not the scene's, so no content with a
// geometry could load; with it, the authoring configuration's.
TEST_F(EngineConfigurationTest, AHostKnowsTheSceneClassesOnlyAfterTheRoot) {
  const struct {
    bool rooted;
    bool geometry;
  } kCases[] = {{false, false}, {true, true}};
  for (const auto& c : kCases) {
    ClearAll();
    if (c.rooted) InstallEngineConfiguration();
    spInstance* host = spInstance::Create();
    ASSERT_TRUE(host->Init()) << c.rooted;
    spClassTable* classes = host->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    EXPECT_NE(classes->Ops()->FindClassByName(classes, "Object"), nullptr) << c.rooted;
    EXPECT_EQ(classes->Ops()->FindClassByName(classes, "Geometry") != nullptr, c.geometry) << c.rooted;
    host->vtbl->Release(host);
  }
}

}  // namespace

// The tool's composition root (InstallToolConfiguration) and the window
// framework's (InstallFrameworkConfiguration): every hook and access table
// the tool's program has answers "none" until a root installs it; the
// framework's root installs the framework's alone, the tool's root the
// authoring layer's, the framework's and the tool's own. Making the tool's
// host, application and windows installs nothing.
#include "revuriz/ToolConfiguration.h"

#include <gtest/gtest.h>

#include "builder/RecentMenuList.h"
#include "builder/blDoc.h"
#include "core/prefs/BuilderPrefs.h"
#include "core/prefs/DigiPrefs.h"
#include "core/render/SoftRenderDevice.h"
#include "frame/auToolAccess.h"
#include "frame/frBuilderAccess.h"
#include "frame/frEditRecorder.h"
#include "frame/frObject.h"
#include "frame/frPopupMenu.h"
#include "framework/FrameworkConfiguration.h"
#include "framework/PropEditAccess.h"
#include "framework/frApp.h"
#include "framework/frFrameWindow.h"
#include "framework/frWidget.h"
#include "framework/osWinSvc.h"
#include "revuriz/MovieTexture.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/TestWidget.h"

namespace {

// The installed value of a setter that answers the one it replaces: read by
// installing null and putting the value back.
template <class T>
T InstalledOf(T (*set)(T)) {
  const T now = set(nullptr);
  set(now);
  return now;
}

// Whether the setter's installed table differs from the one null installs.
template <class T>
bool OverNone(T (*set)(T)) {
  const T now = set(nullptr);
  const T none = set(nullptr);
  set(now);
  return now != none;
}

// The service's calls into the frame window and the widgets, every one.
bool WindowCallsAreFrameworks() {
  const osWindowCalls& c = osWinSvcWindowCalls();
  return c.activeWindow == frFrameActiveWindowOf && c.focusWindow == frFrameFocusWindowOf &&
         c.setFocusWindow == frFrameSetFocusWindowOf && c.notifyOwner == frWidgetNotifyOwner;
}

// The service's calls into the tool's application, every one.
bool AppAccessIsTools() {
  const osWinSvcAppAccess& a = osWinSvcAppAccessInForce();
  return a.application && a.deliverEvent && a.toolMessage && a.eventPosted && a.frameDestroyed;
}

enum class Root { kAuthoring, kFramework, kTool };

struct ToolHook {
  const char* name;
  Root root;            // the part of the tool's root that installs it
  void (*clear)();      // installs the "none" answer
  bool (*installed)();  // the root's answer is installed
};

// clang-format off
const ToolHook kToolHooks[] = {
    // name                  root              clear                                                  installed
    {"builder prefs lists",  Root::kAuthoring, [] { SetBuilderPrefsListAccess(nullptr); },           [] { return InstalledOf(SetBuilderPrefsListAccess) == RecentMenuList::PrefsAccess(); }},
    {"frame builder access", Root::kAuthoring, [] { SetFrameBuilderAccess(nullptr); },               [] { return OverNone(SetFrameBuilderAccess); }},
    {"frame edit recorder",  Root::kAuthoring, [] { SetFrameEditRecorder(nullptr); },                [] { return OverNone(SetFrameEditRecorder); }},
    {"update sink",          Root::kFramework, [] { frObject::SetUpdateSink(nullptr); },             [] { return frObject::GetUpdateSink() == frAppUpdateSink; }},
    {"popup menu access",    Root::kFramework, [] { SetPopupMenuAccess(nullptr); },                  [] { return PopupMenuAccess().applicationHost && PopupMenuAccess().setMenuBitmaps && PopupMenuAccess().deliverMenuInit; }},
    {"window calls",         Root::kFramework, [] { osWinSvcSetWindowCalls(nullptr); },              WindowCallsAreFrameworks},
    {"layout prefs",         Root::kTool,      [] { SetDigiPrefsLayoutAccess(nullptr); },            [] { return InstalledOf(SetDigiPrefsLayoutAccess) != nullptr; }},
    {"keyboard prefs",       Root::kTool,      [] { SetDigiPrefsKeyboardAccess(nullptr); },          [] { return InstalledOf(SetDigiPrefsKeyboardAccess) != nullptr; }},
    {"programs prefs",       Root::kTool,      [] { SetDigiPrefsProgramsAccess(nullptr); },          [] { return InstalledOf(SetDigiPrefsProgramsAccess) != nullptr; }},
    {"movie texture hook",   Root::kTool,      [] { SetMovieTextureHook(nullptr); },                 [] { return InstalledOf(SetMovieTextureHook) == &SetMovieTexturePosition; }},
    {"recent open path",     Root::kTool,      [] { RecentMenuList::SetOpenPath(nullptr); },         [] { return InstalledOf(RecentMenuList::SetOpenPath) != nullptr; }},
    {"save over old query",  Root::kTool,      [] { blDoc::SetSaveOverOldQuery(nullptr); },          [] { return InstalledOf(blDoc::SetSaveOverOldQuery) != nullptr; }},
    {"application access",   Root::kTool,      [] { osWinSvcSetAppAccess(nullptr); },                AppAccessIsTools},
    {"browser selection",    Root::kTool,      [] { SetPropEditAccess(nullptr); },                   [] { return GetPropEditAccess().showSelection != nullptr; }},
    {"units' tool access",   Root::kTool,      [] { SetToolAccess(nullptr); },                       [] { return OverNone(SetToolAccess); }},
};
// clang-format on

void ClearAll() {
  for (const ToolHook& hook : kToolHooks) hook.clear();
}

// Whatever a test leaves, the program's configuration is back afterwards.
class ToolConfigurationTest : public testing::Test {
 protected:
  void TearDown() override { InstallToolConfiguration(); }
};

TEST_F(ToolConfigurationTest, EachRootInstallsItsOwnHooksAndNothingElse) {
  ClearAll();
  for (const ToolHook& hook : kToolHooks) EXPECT_FALSE(hook.installed()) << hook.name;

  InstallFrameworkConfiguration();
  for (const ToolHook& hook : kToolHooks)
    EXPECT_EQ(hook.installed(), hook.root == Root::kFramework) << "framework's root: " << hook.name;

  InstallToolConfiguration();
  for (const ToolHook& hook : kToolHooks) EXPECT_TRUE(hook.installed()) << "tool's root: " << hook.name;
  // A second call changes nothing.
  InstallToolConfiguration();
  for (const ToolHook& hook : kToolHooks) EXPECT_TRUE(hook.installed()) << "again: " << hook.name;
}

// The tool's host, its application with its preferences and editor list,
// and a widget in its frame install nothing of their own: what answers
// "none" before them still does.
class ToolConfigurationStart : public BuilderAppFixture {
 protected:
  void SetUp() override {
    ClearAll();
    BuilderAppFixture::SetUp();
  }
  void TearDown() override {
    BuilderAppFixture::TearDown();
    InstallToolConfiguration();
  }
};

TEST_F(ToolConfigurationStart, MakingTheApplicationInstallsNothing) {
  ASSERT_NE(app, nullptr);
  auto* widget = new TestWidget(app->frameWindow, frRect{0, 0, 10, 10}, 1);
  for (const ToolHook& hook : kToolHooks) EXPECT_FALSE(hook.installed()) << hook.name;
  widget->Destroy(1);
}

}  // namespace

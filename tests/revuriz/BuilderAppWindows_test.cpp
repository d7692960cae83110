// The documents and panels the application opens: their default rectangles
// on narrow (800) and wide (801) work areas, which open window is reused
// and which is made anew, the model document's world put in order (cameras
// and ground planes moved under the model, a default camera and ground
// plane made), a failed document going with its error, and new behaviours.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "builder/blDoc.h"
#include "core/kernel/exSys.h"
#include "core/prefs/DigiPrefs.h"
#include "framework/WindowLayout.h"
#include "framework/frDialog.h"
#include "revuriz/SaveChangesDialog.h"
#include "revuriz/SaveWebFilesDialog.h"
#include "revuriz/behavior/BehaviorPanel.h"
#include "revuriz/model/ViewWindow.h"
#include "revuriz/project/MaterialsPanel.h"
#include "revuriz/project/ObjectBrowser.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/support/ProjectFileText.h"

namespace {

// The tests open windows through the application and read back their rectangles, tags and
// counters. units stands in for the model objects and records as text what is asked of them, so
// both the calls and their order can be compared.
class BuilderAppWindowsTest : public BuilderAppFixture {
 protected:
  void CloseAll() {
    frLink* frame = app->GetFrameWindow();
    // The windows are gathered first and destroyed afterwards, because destroying one while
    // walking the frame's children would pull the list out from under the loop.
    std::vector<frWindow*> windows;
    for (frLink* c = frame->FirstChild(); c; c = c->Next())
      if (c->IsKindOf(kTagStandIn)) windows.push_back(static_cast<frWindow*>(c));
    for (frWindow* w : windows) w->Destroy(1);
    // Both layout sets are emptied, so the next window takes its default rectangle and not one
    // remembered from an earlier case.
    app->currentLayouts->Clear();
    app->defaultLayouts->Clear();
  }
  // The camera's default view from the recorded "ViewBounds" line.
  std::string CameraBounds() {
    for (const std::string& line : units.calls)
      if (line.rfind("ViewBounds", 0) == 0) return line;
    // Empty when no default camera was made, which then fails the comparison with the expected
    // line.
    return "";
  }
  // Its calls add up until Clear, so tests that compare the whole list clear it or start from a
  // fresh fixture.
  RecordingUnits units;
};

TEST_F(BuilderAppWindowsTest, DefaultRectanglesFollowTheWorkArea) {
  struct Case {
    INT32 workRight;
    frRect browserAtStart, browserForTab, behaviorPanel;
    const char* cameraView;
  };
  // One pixel of width switches the layout. The behaviour panel goes from 541 by 168 to 500 by 200
  // and the camera view from 368 by 300 to 319 by 263. The Browsers keep their size, 266 by 286 at
  // the start and 200 by 281 for a tab, and only move down by 115.
  const Case kCases[] = {
      // work area  Browser at start        Browser for a tab       behaviour panel         default camera
      // view
      {800,
       {41, 237, 307, 523},
       {41, 237, 241, 518},
       {245, 353, 786, 521},
       "ViewBounds Camera 418 24 786 324"},
      {801,
       {41, 352, 307, 638},
       {41, 352, 241, 633},
       {245, 383, 745, 583},
       "ViewBounds Camera 472 24 791 287"},
  };
  frObject* model = units.Make(RecordingUnits::kOther, "Model");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.workRight);
    // The work area is set before anything opens, since the default rectangles are worked out from
    // it.
    SetWorkAreaRight(c.workRight);
    CloseAll();
    units.Clear();
    // The model document of the first pass leaves a camera below the model. Unless it is detached,
    // the second pass finds it, makes no new one and records no ViewBounds line.
    for (auto& u : units.units)
      if (u.first != model) u.second.parent = nullptr;  // no camera below the model
    app->OpenBrowsers();
    std::vector<frWindow*> browsers = WindowsOf(kTagObjectBrowser);
    ASSERT_EQ(browsers.size(), 1u);
    EXPECT_EQ(FrameRect(browsers[0]), c.browserAtStart);
    // The startup Browser has to go, or ShowInBrowser would reuse it and its rectangle would be
    // measured instead of a new one's.
    browsers[0]->Destroy(1);
    frWindow* forTab = app->ShowInBrowser(model, 2);
    EXPECT_EQ(FrameRect(forTab), c.browserForTab);
    app->EditBehaviors(model, nullptr);
    ASSERT_EQ(WindowsOf(kTagBehaviorPanel).size(), 1u);
    EXPECT_EQ(FrameRect(WindowsOf(kTagBehaviorPanel)[0]), c.behaviorPanel);
    ASSERT_NE(app->OpenModelDocument(model), nullptr);
    EXPECT_EQ(CameraBounds(), c.cameraView);
    // The model document's own rectangle is the same at both widths.
    EXPECT_EQ(FrameRect(app->FindModelDocument(model)), (frRect{249, 24, 478, 324}));
  }
}

// Each opener is called twice with one object and once with another. The second call must give
// back the same window, and the third must add one. A window is therefore matched by kind and
// object together, not by kind alone.
TEST_F(BuilderAppWindowsTest, OpenWindowsAreReusedForTheSameObject) {
  frObject* a = units.Make(RecordingUnits::kOther, "A");
  frObject* b = units.Make(RecordingUnits::kOther, "B");
  struct Case {
    const char* what;
    // A pointer to member lets one loop run all five openers, which share this signature.
    frWindow* (BuilderApp::*open)(frObject*);
    UINT32 tag;
    frRect rect;
    bool activated;  // the open one is activated rather than shown
  };
  const Case kCases[] = {
      {"view window", &BuilderApp::OpenViewWindow, kTagViewWindow, {485, 24, 805, 288}, false},
      {"task panel", &BuilderApp::OpenTaskPanel, kTagTaskPanel, {40, 40, 240, 240}, false},
      {"materials panel", &BuilderApp::OpenMaterialsPanel, kTagMaterialsPanel, {40, 40, 240, 240}, false},
      {"value grid panel", &BuilderApp::OpenValueGridPanel, kTagValueGridPanel, {100, 100, 300, 300}, true},
      {"contribution panel",
       &BuilderApp::ShowContributionPanel,
       kTagContributionPanel,
       {100, 100, 300, 300},
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    CloseAll();
    frWindow* first = (app->*c.open)(a);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsKindOf(c.tag));
    EXPECT_EQ(FrameRect(first), c.rect);
    auto* panel = static_cast<StandInPanel*>(first);
    // Opening may itself show or activate the panel, so the counters are read after the first call
    // and only the differences are checked.
    const INT32 shows = panel->shows, activations = panel->activations;
    EXPECT_EQ((app->*c.open)(a), first);
    EXPECT_EQ(WindowsOf(c.tag).size(), 1u);
    // Shown (which may activate it too), or for the value grid activated.
    if (c.activated) EXPECT_EQ(panel->activations - activations, 1);
    // The value grid panel is brought up by activation alone, with no extra show; the other four
    // are shown exactly once more.
    EXPECT_EQ(panel->shows - shows, c.activated ? 0 : 1);
    frWindow* other = (app->*c.open)(b);
    EXPECT_NE(other, first);
    EXPECT_EQ(WindowsOf(c.tag).size(), 2u);
  }
  // The view window's title is its camera's name; the camera heard 21.
  units.Clear();
  // Every view window from the table goes, including the one on A, which is why the search for A
  // further down finds nothing.
  CloseAll();
  CHAR title[32] = "";
  app->OpenViewWindow(b)->GetText(title, sizeof title);
  EXPECT_STREQ(title, "B");
  EXPECT_EQ(units.calls, std::vector<std::string>{"Update B 21"});
  // The search takes the low word of the object's address, not the pointer itself.
  EXPECT_EQ(app->FindViewWindow(LowWord(b)), WindowsOf(kTagViewWindow)[0]);
  EXPECT_EQ(app->FindViewWindow(LowWord(a)), nullptr);
}

// Closing a project closes the document windows that show one of its
// objects, and the Browser showing one lets go of it; a window showing an
// object of another pool stays; the undo history, whose entries may hold the
// project's objects, is cleared.
TEST_F(BuilderAppWindowsTest, ClosingAProjectClosesTheWindowsOnItsObjects) {
  std::filesystem::create_directories(dir_ / "p");
  // Both projects are real files under dir_, which the application sees as K:\p. Opening the
  // second one is what closes the first.
  for (const char* name : {"a.bld", "b.bld"})
    ASSERT_TRUE(WriteProjectFile(dir_ / "p" / name, ProjectFileText(203, {{"Main", true, ""}})));
  app->OpenProjectDialog("K:\\p\\a.bld");
  blDoc* project = app->GetProject();
  ASSERT_NE(project, nullptr);
  auto* main = reinterpret_cast<frObject*>(blDoc::FindMainPackage(project));
  frWindow* onProject = app->OpenTaskPanel(main);
  // This object does not belong to the project, so its panel is the one that must survive.
  frWindow* onOther = app->OpenTaskPanel(units.Make(RecordingUnits::kOther, "Elsewhere"));
  ASSERT_NE(onProject, nullptr);
  auto* browser = static_cast<ObjectBrowser*>(app->ShowInBrowser(reinterpret_cast<frObject*>(project), 0));
  ASSERT_EQ(browser->target, reinterpret_cast<frObject*>(project));

  // An edit of the project's package, recorded for undo.
  main->Ops()->UISetName(main, "Renamed");
  UndoHistory* undo = app->GetUndoHistory();
  ASSERT_NE(undo, nullptr);
  // The edit must really be on the stack first, or finding it empty at the end would prove
  // nothing.
  ASSERT_NE(undo->undoStack.head.get(), nullptr);

  // The answers are queued before the call, because both dialogs open and close inside it. They
  // are queued in the order in which the dialogs come up.
  QueueFrameworkDialogAnswer({static_cast<INT32>(kSaveChangesDialogId), 2});   // No: closed unsaved
  QueueFrameworkDialogAnswer({static_cast<INT32>(kSaveWebFilesDialogId), 2});  // the web files: No
  app->OpenProjectDialog("K:\\p\\b.bld");
  ASSERT_NE(app->GetProject(), nullptr);
  EXPECT_EQ(WindowsOf(kTagTaskPanel), std::vector<frWindow*>{onOther});
  // The Browser itself stays open; only its target is dropped, so it does not keep a pointer to an
  // object of the closed project.
  EXPECT_EQ(browser->target, nullptr);
  // The edit held the closed project's package: it is gone with it.
  EXPECT_EQ(undo->undoStack.head.get(), nullptr);
  EXPECT_EQ(undo->redoStack.head.get(), nullptr);
}

TEST_F(BuilderAppWindowsTest, MaterialsOfAnOwnerWithAPoolAreEnvironmentMaps) {
  frObject* owner = units.Make(RecordingUnits::kOther, "Owner");
  // The pool is what decides the kind of panel: an owner without one gets the plain materials
  // panel.
  units.Of(owner).hasPool = true;
  frWindow* panel = app->OpenMaterialsPanel(owner);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->IsKindOf(kTagEnvMapsPanel));
  // The environment map panel keeps the materials panel's layout kind although its own tag
  // differs.
  EXPECT_EQ(panel->layoutKind, kTagMaterialsPanel);
  EXPECT_EQ(units.calls, (std::vector<std::string>{"LoadObject Owner", "UnloadChunk Owner"}));
  // A second call must find the open panel under its other tag rather than make another.
  EXPECT_EQ(app->OpenMaterialsPanel(owner), panel);
}

TEST_F(BuilderAppWindowsTest, BehaviourPanels) {
  frObject* parent = units.Make(RecordingUnits::kOther, "Parent");
  frObject* child = units.Make(RecordingUnits::kOther, "Child", parent);
  frObject* view = units.Make(RecordingUnits::kOther, "View");
  // An object without a root is what the application takes for a view here.
  units.Of(view).hasRoot = false;
  frObject* be = units.Make(RecordingUnits::kBehavior, "Be", child);

  app->EditBehaviors(parent, nullptr);
  ASSERT_EQ(WindowsOf(kTagBehaviorPanel).size(), 1u);
  auto* first = static_cast<BehaviorPanel*>(WindowsOf(kTagBehaviorPanel)[0]);
  EXPECT_EQ(first->object, parent);
  // One viewer is made for the new panel, under the object's root.
  EXPECT_EQ(units.calls, std::vector<std::string>{"MakeViewer root"});
  // The same object: the panel again, showing the behaviour asked for.
  app->EditBehaviors(parent, be);
  ASSERT_EQ(WindowsOf(kTagBehaviorPanel).size(), 1u);
  EXPECT_EQ(first->behaviorsShown, std::vector<frObject*>{be});
  // A child: the parent's panel closes, the child's opens.
  app->EditBehaviors(child, nullptr);
  ASSERT_EQ(WindowsOf(kTagBehaviorPanel).size(), 1u);
  EXPECT_EQ(static_cast<BehaviorPanel*>(WindowsOf(kTagBehaviorPanel)[0])->object, child);
  // Views and their children carry none.
  platform::ClearMessageBoxes();
  app->EditBehaviors(view, nullptr);
  // Both refusals answer with their own message, and the new behaviour comes back as null before
  // any name is asked for.
  EXPECT_EQ(app->NewBehavior(view, nullptr), nullptr);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Cannot edit behaviors on views or their children",
                                                  "Cannot make behaviors on views or their children"}));
  // A null object is turned down quietly: the box count below is still two.
  EXPECT_EQ(app->NewBehavior(nullptr, nullptr), nullptr);
  EXPECT_EQ(BoxTexts().size(), 2u);
  // The row search asks the open panels.
  auto* panel = static_cast<BehaviorPanel*>(WindowsOf(kTagBehaviorPanel)[0]);
  // Only the address of this local matters. It is a mark the search has to hand back unchanged.
  int row = 0;
  panel->scoreRows[be] = &row;
  EXPECT_EQ(app->FindBehaviorInPanels(be), &row);
  // The child is shown in the open panel but has no row there, so the answer is null.
  EXPECT_EQ(app->FindBehaviorInPanels(child), nullptr);
}

TEST_F(BuilderAppWindowsTest, TheBrowserForATab) {
  frObject* a = units.Make(RecordingUnits::kOther, "A");
  frObject* b = units.Make(RecordingUnits::kOther, "B");
  // A tab of no properties pane: the recording double's units are no
  // objects the pane could list.
  auto* first = static_cast<ObjectBrowser*>(app->ShowInBrowser(a, 5));
  // Made directly, because ShowInBrowser would reuse the first one. Being the newer of the two, it
  // is met first in the walk.
  auto* second = new ObjectBrowser(app, frRect{60, 60, 260, 400}, 0);
  struct Case {
    const char* what;
    bool firstPinned, secondPinned;
    frObject* firstFixed;
    frObject* secondFixed;
    INT32 expected;  // 1 the first, 2 the second, 0 a new one
  };
  // The frame's windows are walked newest first: the second, then the first.
  const Case kCases[] = {
      {"unpinned: the last found", false, false, nullptr, nullptr, 1},
      {"a pinned one first", true, false, nullptr, nullptr, 1},
      {"the pinned one wins", false, true, nullptr, nullptr, 2},
      {"a fixed target of another object is passed over", false, false, b, nullptr, 2},
      {"a fixed target of this object counts", false, false, a, nullptr, 1},
      {"none left: a new Browser", false, false, b, b, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A Browser made by an earlier case would otherwise join the search and could be chosen.
    for (frWindow* w : WindowsOf(kTagObjectBrowser))
      if (w != first && w != second) w->Destroy(1);
    first->pinned = c.firstPinned;
    second->pinned = c.secondPinned;
    first->fixedTarget = c.firstFixed;
    second->fixedTarget = c.secondFixed;
    // Both Browsers are first taken off the object and out of their plain mode, so the checks on
    // target, tab and mode depend on what ShowInBrowser does.
    first->ShowSelection(3, nullptr);
    second->ShowSelection(3, nullptr);
    auto* chosen = static_cast<ObjectBrowser*>(app->ShowInBrowser(a, 5));
    if (c.expected == 1) EXPECT_EQ(chosen, first);
    if (c.expected == 2) EXPECT_EQ(chosen, second);
    if (c.expected == 0) {
      EXPECT_NE(chosen, first);
      EXPECT_NE(chosen, second);
      EXPECT_FALSE(chosen->pinned);
    }
    EXPECT_EQ(chosen->target, a);
    // Tab 5 is the one named "Snap"; tab 7, used further down, is "Render".
    EXPECT_EQ(chosen->currentTab, "Snap");
    EXPECT_EQ(chosen->mode, 0) << "back to its plain mode";
  }
  // Without an object: the project's first selected one.
  units.selected = b;
  EXPECT_EQ(static_cast<ObjectBrowser*>(app->ShowInBrowser(nullptr, 7))->target, b);
  units.selected = nullptr;
  auto* none = static_cast<ObjectBrowser*>(app->ShowInBrowser(nullptr, 7));
  // With neither an object nor a selection, a Browser still comes back on the tab asked for, with
  // no target.
  EXPECT_EQ(none->target, nullptr);
  EXPECT_EQ(none->currentTab, "Render");
}

// The expected calls are compared as one ordered list: each object is moved and then updated
// before the next one is touched. New units are made only for what the world lacks, the camera
// before the ground plane.
TEST_F(BuilderAppWindowsTest, TheModelDocumentPutsItsWorldInOrder) {
  BuilderHost* bh = AsBuilderHost(host);
  ASSERT_NE(bh->digiPrefs, nullptr);
  struct Case {
    const char* what;
    std::vector<std::pair<INT32, std::string>> world;  // kind, name; in the world's list
    BOOL ground;
    std::vector<std::string> calls;
  };
  const INT32 kCam = auKindCamera, kGround = auKindGround, kOther = RecordingUnits::kOther;
  const Case kCases[] = {
      {"cameras and the ground plane outside the model move under it, one after another",
       {{kCam, "Cam1"}, {kCam, "Cam2"}, {kOther, "Box"}, {kGround, "Floor"}},
       TRUE,
       {"MoveUnder Cam1 Model", "Update Cam1 11", "MoveUnder Cam2 Model", "Update Cam2 11",
        "MoveUnder Floor Model", "Update Floor 11"}},
      {"no camera: one made; a ground plane by preference",
       {{kOther, "Box"}},
       TRUE,
       {"NewUnit 1 Model", "ViewBounds Camera 472 24 791 287", "Transform Camera 25 25 25 1",
        "RenderSize Camera 512 384", "NewUnit 2 Model", "SetObjectName Ground Ground_plane",
        "ClearSelect Model"}},
      {"no ground plane without the preference",
       {},
       FALSE,
       {"NewUnit 1 Model", "ViewBounds Camera 472 24 791 287", "Transform Camera 25 25 25 1",
        "RenderSize Camera 512 384"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case has its own recorder, so neither units nor calls carry over from the case before.
    RecordingUnits world;
    frObject* model = world.Make(kOther, "Model");
    // Making the model also enters it in the world's list. The list is cleared so that it holds
    // only the objects of the case.
    world.world.clear();
    for (const auto& u : c.world) world.Make(u.first, u.second);
    // The preference only governs making a ground plane. One that already exists is moved under
    // the model in the first case.
    bh->digiPrefs->genGroundplane = c.ground;
    frWindow* doc = app->OpenModelDocument(model);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(world.calls, c.calls);
    EXPECT_EQ(doc->layoutKind, kTagModelDocLayout);
    EXPECT_EQ(app->FindModelDocument(model), doc);
    // With null the search answers the open model document, whatever its model.
    EXPECT_EQ(app->FindModelDocument(nullptr), doc);
    // Closed before the case's recorder goes out of scope, since the document shows a model that
    // belongs to it.
    doc->Destroy(1);
  }
}

TEST_F(BuilderAppWindowsTest, AnErrorWhileTheModelDocumentIsBuiltTakesItAwayAndReachesTheCaller) {
  frObject* model = units.Make(RecordingUnits::kOther, "Model");
  // The model has no camera, so opening the document has to make one, and that is where the error
  // is raised: the document is already partly built.
  units.raiseOnNewUnit = exErrSyntax;
  INT32 code = 0;
  frWindow* doc = nullptr;
  // The handler frame has to be popped on both ways out, once after a normal return and once in
  // the catch, or it would stay on the handler stack.
  exTRY {
    doc = app->OpenModelDocument(model);
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  EXPECT_EQ(code, exErrSyntax);
  // The raise leaves OpenModelDocument before the assignment, so the pointer keeps its first
  // value.
  EXPECT_EQ(doc, nullptr);
  EXPECT_TRUE(WindowsOf(kTagModelDocument).empty());
  EXPECT_EQ(app->FindModelDocument(model), nullptr);
}

// Held at file level so that the groupOpen callback can reach the undo history without capturing
// anything.
UndoHistory* g_undo = nullptr;

TEST_F(BuilderAppWindowsTest, NewBehaviourAsksForItsName) {
  g_undo = app->GetUndoHistory();
  ASSERT_NE(g_undo, nullptr);
  // The recorder asks this when a behaviour is adopted and adds "in group" to the line, which
  // shows that the adoption happened inside an open undo group.
  units.groupOpen = [] { return g_undo->openGroup != nullptr; };
  // The name proposed uses the number after the counter, so 7 gives Behavior8.
  units.nameCounter = 7;
  frObject* object = units.Make(RecordingUnits::kOther, "Walker");
  struct Case {
    const char* what;
    INT32 button;  // 1 OK, 2 Cancel
    const char* group;
    std::vector<std::string> calls;
  };
  // Cancel records no calls at all, so nothing is made until the name is confirmed. Without a
  // group name the Group line is the only one to drop out.
  const Case kCases[] = {
      {"OK",
       1,
       "moves",
       {"NewBehaviorUnit Walker", "BehaviorNames Behavior8 Walker", "ClearStartValues Behavior8",
        "Group Behavior8 moves", "Adopt Walker Behavior8 in group", "MakeViewer root"}},
      {"OK without a group",
       1,
       nullptr,
       {"NewBehaviorUnit Walker", "BehaviorNames Behavior8 Walker", "ClearStartValues Behavior8",
        "Adopt Walker Behavior8 in group", "MakeViewer root"}},
      {"Cancel", 2, "moves", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    units.Clear();
    ClearFrameworkDialogScript();
    std::string proposed;
    frDialogAnswer answer{static_cast<INT32>(kDlgBehaviorName), c.button};
    // The proposed name can only be read while the dialog is open, before the queued button closes
    // it.
    answer.whileOpen = [&proposed](frDialog* d) {
      CHAR text[80] = "";
      if (frWindow* edit = d->FindChild(3)) edit->GetText(text, sizeof text);
      proposed = text;
    };
    QueueFrameworkDialogAnswer(answer);
    frObject* be = app->NewBehavior(object, c.group);
    ASSERT_EQ(FrameworkDialogsAnswered().size(), 1u);
    EXPECT_EQ(proposed, "Behavior8");
    // The counter itself has not moved, which is why all three cases propose the same name.
    EXPECT_EQ(units.nameCounter, 7);
    EXPECT_EQ(units.calls, c.calls);
    // The undo group is closed again after OK as well as after Cancel; one left open would take in
    // later edits.
    EXPECT_EQ(g_undo->openGroup, nullptr);
    if (c.button == 1) {
      ASSERT_NE(be, nullptr);
      auto panels = WindowsOf(kTagBehaviorPanel);
      ASSERT_EQ(panels.size(), 1u);
      EXPECT_EQ(static_cast<BehaviorPanel*>(panels[0])->behavior, be);
    } else {
      EXPECT_EQ(be, nullptr);
    }
  }
  // The history goes with the fixture's application, so the pointer must not stay set after this
  // test.
  g_undo = nullptr;
}

}  // namespace

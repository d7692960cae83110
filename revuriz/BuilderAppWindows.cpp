// BuilderApp: the windows it opens at start and on behalf of the others.
// One table gives each kind's default rectangles (narrow, and wide when the
// work area's right edge lies beyond 800) and flags; the operations below
// find an open window to reuse (walking the frame's windows up to the first
// that is no framework window) or make a new one there. The model document's
// world is put in order through the units' operations.
#include <cstdio>
#include <cstring>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "builder/blDoc.h"
#include "builder/blObject.h"
#include "core/files/KepFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/prefs/DigiPrefs.h"
#include "frame/auUnitOps.h"
#include "framework/WindowLayout.h"
#include "framework/osWinSvc.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/behavior/BehaviorPanel.h"
#include "revuriz/behavior/NameDialog.h"
#include "revuriz/behavior/TaskPanel.h"
#include "revuriz/model/ContributionPanel.h"
#include "revuriz/model/DigiModelDocument.h"
#include "revuriz/model/ValueGridPanel.h"
#include "revuriz/model/ViewWindow.h"
#include "revuriz/project/EnvMapsPanel.h"
#include "revuriz/project/MaterialsPanel.h"
#include "revuriz/project/ObjectBrowser.h"
#include "revuriz/tools/ToolsWindow.h"

namespace {

// clang-format off
const BuilderWindowDefault kWindowDefaults[] = {
    // kind                 tag                     narrow                   wide                     flags
    {bwToolsWindow,         kTagToolsWindow,        {249, 352, 436, 456},    {249, 352, 436, 456},    2},
    {bwBrowserAtStart,      kTagObjectBrowser,      { 41, 237, 307, 523},    { 41, 352, 307, 638},    35},
    {bwBrowserForTab,       kTagObjectBrowser,      { 41, 237, 241, 518},    { 41, 352, 241, 633},    35},
    {bwModelDocument,       kTagModelDocument,      {249,  24, 478, 324},    {249,  24, 478, 324},    3},
    {bwCameraView,          0,                      {418,  24, 786, 324},    {472,  24, 791, 287},    0},
    {bwViewWindow,          kTagViewWindow,         {485,  24, 805, 288},    {485,  24, 805, 288},    1},
    {bwBehaviorPanel,       kTagBehaviorPanel,      {245, 353, 786, 521},    {245, 383, 745, 583},    3},
    {bwTaskPanel,           kTagTaskPanel,          { 40,  40, 240, 240},    { 40,  40, 240, 240},    3},
    {bwMaterialsPanel,      kTagMaterialsPanel,     { 40,  40, 240, 240},    { 40,  40, 240, 240},    3},
    {bwValueGridPanel,      kTagValueGridPanel,     {100, 100, 300, 300},    {100, 100, 300, 300},    3},
    {bwContributionPanel,   kTagContributionPanel,  {100, 100, 300, 300},    {100, 100, 300, 300},    3},
};
// clang-format on
static_assert(sizeof kWindowDefaults / sizeof kWindowDefaults[0] == bwWindowKindCount);

const CHAR* const kBrowserTabs[kBrowserTabCount] = {"Props", "Package",  "Xform",  "Constrain", "Particle",
                                                    "Snap",  "Compress", "Render", "Project"};

// Wide rectangles beyond this work-area right edge.
constexpr INT32 kNarrowWorkAreaRight = 800;
// The default camera of a new model document: identity scaled by 25, a
// render size of 512 x 384.
constexpr REAL kCameraScale = 25.0f;
constexpr INT32 kCameraRenderWidth = 512;
constexpr INT32 kCameraRenderHeight = 384;
constexpr const CHAR* kGroundPlaneName = "Ground_plane";
// Update notices the application sends units.
constexpr INT32 kUpdateAttached = 11;
constexpr INT32 kUpdateViewOpened = 21;
// The selection kind of whole objects.
constexpr INT32 kSelectObject = 1;
constexpr const CHAR* kNoBehaviorsEdit = "Cannot edit behaviors on views or their children";
constexpr const CHAR* kNoBehaviorsMake = "Cannot make behaviors on views or their children";

// The cursor shape shown while a behaviour is made.
constexpr INT32 kCursorWaitShape = 4;

// The window as a panel of the tag that shows one object, or null.
StandInPanel* AsPanel(frWindow* w, UINT32 tag) {
  return w && w->IsKindOf(tag) && w->IsKindOf(kTagStandIn) ? static_cast<StandInPanel*>(w) : nullptr;
}

}  // namespace

const BuilderWindowDefault& GetBuilderWindowDefault(BuilderWindowKind kind) {
  return kWindowDefaults[kind >= 0 && kind < bwWindowKindCount ? kind : 0];
}

frRect DefaultWindowRect(BuilderWindowKind kind) {
  const BuilderWindowDefault& row = GetBuilderWindowDefault(kind);
  INT32 work[4] = {0, 0, 0, 0};
  frApp* app = frApp::Current();
  if (osWinSvcFull* svc = app ? app->GetService() : nullptr) svc->Ops()->GetWorkArea(svc, work);
  return work[2] > kNarrowWorkAreaRight ? row.wide : row.narrow;
}

const CHAR* BrowserTabName(INT32 index) {
  return index >= 0 && index < kBrowserTabCount ? kBrowserTabs[index] : kBrowserTabs[0];
}

void BuilderApp::OpenToolsWindows() {
  BOOL any = FALSE;
  for (INT32 i = 0; WindowLayout* r = currentLayouts ? currentLayouts->At(i) : nullptr; ++i) {
    if (r->kind != kTagToolsWindow) continue;
    new ToolsWindow(this, frRectFromInts(r->bounds), r->key);
    any = TRUE;
  }
  if (!any) new ToolsWindow(this, DefaultWindowRect(bwToolsWindow), kDefaultLayoutKey);
}

void BuilderApp::OpenBrowsers() {
  // Records of the list as it stood: every Browser made adds or changes one.
  std::vector<std::pair<INT32, frRect>> saved;
  for (INT32 i = 0; WindowLayout* r = currentLayouts ? currentLayouts->At(i) : nullptr; ++i)
    if (r->kind == kTagObjectBrowser) saved.emplace_back(r->key, frRectFromInts(r->bounds));
  for (const auto& s : saved) new ObjectBrowser(this, s.second, s.first);
  if (saved.empty()) new ObjectBrowser(this, DefaultWindowRect(bwBrowserAtStart), kDefaultLayoutKey);
}

frWindow* BuilderApp::FindModelDocument(frObject* model) {
  return FindFrameWindow([model](frWindow* w) {
    auto* doc = w->IsKindOf(kTagModelDocument) ? static_cast<DigiModelDocument*>(w) : nullptr;
    return doc && (!model || doc->model == model);
  });
}

frWindow* BuilderApp::OpenModelDocument(frObject* model) {
  const auUnitOps& units = GetAuUnitOps();
  DigiModelDocument* doc = nullptr;
  exTRY {
    // 1. The document, not modified, kept in the layouts as 'mlst'.
    doc = new DigiModelDocument(this, model, DefaultWindowRect(bwModelDocument));
    doc->SetModified(FALSE);
    doc->layoutKind = kTagModelDocLayout;
    // 2. The model is the current object.
    SetCurrentObject(model);
    // 3. The world's cameras and ground planes come under the model. The
    // units are collected first: moving one changes the list walked.
    std::vector<frObject*> world;
    if (units.GetWorldUnits) {
      const INT32 count = units.GetWorldUnits(model, nullptr, 0);
      world.resize(count > 0 ? static_cast<size_t>(count) : 0);
      if (count > 0) world.resize(static_cast<size_t>(units.GetWorldUnits(model, world.data(), count)));
    }
    for (frObject* unit : world) {
      const BOOL movable =
          units.IsUnitKind && (units.IsUnitKind(unit, auKindCamera) || units.IsUnitKind(unit, auKindGround));
      if (!movable || (units.IsBelow && units.IsBelow(unit, model))) continue;
      if (units.MoveUnder) units.MoveUnder(unit, model);
      if (units.SendUpdate) units.SendUpdate(unit, kUpdateAttached, nullptr);
    }
    // 4. A camera when the model has none.
    if (units.FindUnitBelow && !units.FindUnitBelow(model, auKindCamera) && units.NewUnit) {
      if (frObject* camera = units.NewUnit(model, auKindCamera)) {
        INT32 bounds[4];
        frRectToInts(DefaultWindowRect(bwCameraView), bounds);
        if (units.SetViewBounds) units.SetViewBounds(camera, bounds);
        REAL m[16] = {};
        for (INT32 i = 0; i < 3; ++i) m[i * 5] = kCameraScale;
        m[15] = 1.0f;
        if (units.SetTransform) units.SetTransform(camera, m);
        if (units.SetRenderSize) units.SetRenderSize(camera, kCameraRenderWidth, kCameraRenderHeight);
      }
    }
    // 5. A ground plane by preference.
    BuilderHost* bh = AsBuilderHost(GetHost());
    const BOOL ground = bh && bh->digiPrefs && bh->digiPrefs->genGroundplane;
    if (ground && units.FindUnitBelow && !units.FindUnitBelow(model, auKindGround) && units.NewUnit) {
      if (frObject* plane = units.NewUnit(model, auKindGround)) {
        if (units.SetObjectName) units.SetObjectName(plane, kGroundPlaneName);
        if (units.ClearSelect) units.ClearSelect(model);
      }
    }
    exPopTry(FALSE);
  }
  exCATCH {
    // The half-built document goes; the error goes on to the caller's frame.
    if (doc) doc->Destroy(1);
    doc = nullptr;
    exRethrow();
  }
  exEND
  return doc;
}

frWindow* BuilderApp::FindViewWindow(UINT32 key) {
  return FindFrameWindow([key](frWindow* w) {
    StandInPanel* p = AsPanel(w, kTagViewWindow);
    return p && static_cast<ViewWindow*>(p)->pane && static_cast<ViewWindow*>(p)->pane->key == key;
  });
}

frWindow* BuilderApp::FindAnyViewWindow() {
  return FindFrameWindow([](frWindow* w) { return w->IsKindOf(kTagViewWindow) != FALSE; });
}

frWindow* BuilderApp::OpenViewWindow(frObject* camera) {
  if (frWindow* open = FindViewWindow(LowWord(camera))) {
    open->Show(TRUE);
    return open;
  }
  const auUnitOps& units = GetAuUnitOps();
  ViewWindow* view = nullptr;
  exTRY {
    view = new ViewWindow(this, camera, DefaultWindowRect(bwViewWindow));
    if (units.SendUpdate) units.SendUpdate(camera, kUpdateViewOpened, nullptr);
    CHAR name[blNameSize] = "";
    if (units.GetObjectName) units.GetObjectName(camera, name);
    view->SetText(name);
    exPopTry(FALSE);
  }
  exCATCH {
    if (view) view->Destroy(1);
    view = nullptr;
    exRethrow();
  }
  exEND
  return view;
}

void BuilderApp::EditBehaviors(frObject* object, frObject* behavior) {
  const auUnitOps& units = GetAuUnitOps();
  // 1. Only objects under a builder object carry behaviours.
  frObject* root = units.GetRootBlObj ? units.GetRootBlObj(object) : nullptr;
  if (!root) {
    ShowMessage(kNoBehaviorsEdit);
    return;
  }
  if (units.MakeViewer) units.MakeViewer(root);
  // 2. A panel of the object is used; one of an ancestor or a descendant
  // is closed.
  BehaviorPanel* panel = nullptr;
  FindFrameWindow([&](frWindow* w) {
    auto* p = static_cast<BehaviorPanel*>(AsPanel(w, kTagBehaviorPanel));
    if (!p) return false;
    if (p->object == object) {
      p->Show(TRUE);
      panel = p;
      return true;
    }
    const BOOL related =
        units.IsBelow && (units.IsBelow(object, p->object) || units.IsBelow(p->object, object));
    if (related) p->Close();
    return related != FALSE;
  });
  // 3. Else a new panel.
  if (!panel) panel = new BehaviorPanel(this, object, DefaultWindowRect(bwBehaviorPanel));
  // 4. The behaviour asked for.
  if (behavior) panel->ShowBehavior(behavior);
}

frObject* BuilderApp::NewBehavior(frObject* object, const CHAR* group) {
  if (!object) return nullptr;
  const auUnitOps& units = GetAuUnitOps();
  if (!units.GetRootBlObj || !units.GetRootBlObj(object)) {
    ShowMessage(kNoBehaviorsMake);
    return nullptr;
  }
  // 2. The name, proposed from the shared counter (which stays as it is).
  CHAR proposed[32];
  std::snprintf(proposed, sizeof proposed, "Behavior%d",
                (units.GetNameCounter ? units.GetNameCounter() : 0) + 1);
  auto* dialog = new NameDialog(kDlgBehaviorName);
  dialog->SetName(proposed);
  const INT32 ok = dialog->RunModal(nullptr);
  CHAR name[kNameDialogTextBytes];
  std::memcpy(name, dialog->GetName(), sizeof name);
  delete dialog;
  if (ok != 1) return nullptr;
  // 3. The behaviour, in one undo group, under the wait cursor.
  osSupSvc* sup = GetHost() ? GetHost()->GetOsSup() : nullptr;
  if (sup) sup->Ops()->SetCursorShape(sup, kCursorWaitShape);
  UndoHistory* undo = GetUndoHistory();
  if (undo) undo->BeginGroup();
  frObject* behavior = units.NewBehaviorUnit ? units.NewBehaviorUnit(object) : nullptr;
  if (behavior) {
    CHAR objectName[blNameSize] = "";
    if (units.GetObjectName) units.GetObjectName(object, objectName);
    if (units.SetBehaviorNames) units.SetBehaviorNames(behavior, name, objectName);
    if (units.ClearStartValues) units.ClearStartValues(behavior);
    if (group && units.SetBehaviorGroup) units.SetBehaviorGroup(behavior, group);
    if (units.Adopt) units.Adopt(object, behavior);
  }
  if (undo) undo->EndGroup();
  if (sup) sup->Ops()->SetCursorShape(sup, kCursorArrow);
  if (behavior) EditBehaviors(object, behavior);
  return behavior;
}

void BuilderApp::ProjectClosing(blDoc* doc) {
  KepFile* kep = doc ? doc->outFile.get() : nullptr;
  if (!kep) return;
  // Undo entries hold the project's items, units and packages, which go with
  // it: none may be undone, redone or released after them.
  if (UndoHistory* undo = GetUndoHistory()) undo->Clear();
  // Every object of the project is a block of a pool of its scratch package
  // file; what a window shows may be no block at all.
  mmHeap* heap = PoolOf(doc)->heap;
  auto inProject = [kep, heap](frObject* o) {
    const mmBlockHeader* h = o && InHeapSegments(o) ? FindLiveBlock(heap, o) : nullptr;
    return h && h->pool && h->pool->file.get() == kep;
  };
  std::vector<frWindow*> closing;
  FindFrameWindow([&](frWindow* w) {
    if (w->IsKindOf(kTagObjectBrowser)) {
      auto* browser = static_cast<ObjectBrowser*>(w);
      if (inProject(browser->fixedTarget)) browser->fixedTarget = nullptr;
      if (inProject(browser->target)) browser->SetTarget(nullptr);
    } else if (w->IsKindOf(kTagModelDocument)) {
      if (inProject(static_cast<DigiModelDocument*>(w)->model)) closing.push_back(w);
    } else if (StandInPanel* panel = AsPanel(w, kTagStandIn);
               panel && !w->IsKindOf(kTagProjectPanel) && inProject(panel->object)) {
      closing.push_back(w);
    }
    return false;
  });
  // Closing one window may take others with it (a model document's end
  // unloads the chunk its views show): each is looked for among the
  // frame's windows before it is closed, never read itself.
  for (frWindow* w : closing) {
    frWindow* live = FindFrameWindow([w](frWindow* f) { return f == w; });
    if (live) live->Close();
  }
}

void* BuilderApp::FindBehaviorInPanels(frObject* object) {
  void* row = nullptr;
  FindFrameWindow([&](frWindow* w) {
    auto* p = static_cast<BehaviorPanel*>(AsPanel(w, kTagBehaviorPanel));
    row = p ? p->FindScoreRow(object) : nullptr;
    return row != nullptr;
  });
  return row;
}

namespace {

// An open panel of the tag showing the object: shown (activated, for the
// value grid) and answered; else null.
template <class Make>
frWindow* ReuseOrMakePanel(BuilderApp* app, UINT32 tag, frObject* object, Make make) {
  frWindow* open = app->FindFrameWindow([&](frWindow* w) {
    StandInPanel* p = AsPanel(w, tag);
    return p && p->object == object;
  });
  if (open) {
    if (tag == kTagValueGridPanel) {
      open->Activate();
    } else {
      open->Show(TRUE);
    }
    return open;
  }
  return make();
}

}  // namespace

frWindow* BuilderApp::OpenTaskPanel(frObject* task) {
  return ReuseOrMakePanel(this, kTagTaskPanel, task,
                          [&] { return new TaskPanel(this, task, DefaultWindowRect(bwTaskPanel)); });
}

frWindow* BuilderApp::OpenMaterialsPanel(frObject* owner) {
  const auUnitOps& units = GetAuUnitOps();
  // Environment maps for an owner whose engine object has a pool.
  frObject* engineObject = units.LoadObject ? units.LoadObject(owner) : nullptr;
  const BOOL envMaps = engineObject && units.ObjectHasPool && units.ObjectHasPool(engineObject);
  if (units.UnloadChunk) units.UnloadChunk(owner);
  blDoc* doc = units.GetItemDoc ? units.GetItemDoc(owner) : nullptr;
  const frRect r = DefaultWindowRect(bwMaterialsPanel);
  if (envMaps)
    return ReuseOrMakePanel(this, kTagEnvMapsPanel, owner,
                            [&] { return new EnvMapsPanel(this, owner, doc, r); });
  return ReuseOrMakePanel(this, kTagMaterialsPanel, owner,
                          [&] { return new MaterialsPanel(this, owner, doc, r); });
}

frWindow* BuilderApp::OpenValueGridPanel(frObject* object) {
  return ReuseOrMakePanel(this, kTagValueGridPanel, object, [&] {
    return new ValueGridPanel(this, object, DefaultWindowRect(bwValueGridPanel));
  });
}

frWindow* BuilderApp::ShowContributionPanel(frObject* object) {
  return ReuseOrMakePanel(this, kTagContributionPanel, object, [&] {
    return new ContributionPanel(this, object, DefaultWindowRect(bwContributionPanel));
  });
}

frWindow* BuilderApp::ShowInBrowser(frObject* object, INT32 tab) {
  const auUnitOps& units = GetAuUnitOps();
  const CHAR* tabName = BrowserTabName(tab);
  // 1. Without an object the project's first selected one.
  if (!object && units.FirstSelected) object = units.FirstSelected(GetProject(), kSelectObject);
  // 2. A Browser that shows the tab and has no fixed target or this one:
  // the first pinned, else the last found.
  ObjectBrowser* chosen = nullptr;
  FindFrameWindow([&](frWindow* w) {
    auto* b =
        w->IsKindOf(kTagObjectBrowser) && w->IsKindOf(kTagStandIn) ? static_cast<ObjectBrowser*>(w) : nullptr;
    if (!b || !b->IsTabShown(tabName)) return false;
    if (b->fixedTarget && b->fixedTarget != object) return false;
    chosen = b;
    return b->pinned != FALSE;
  });
  // 3. Else a new unpinned Browser.
  if (!chosen) chosen = new ObjectBrowser(this, DefaultWindowRect(bwBrowserForTab), 0);
  // 4. Plain mode, the tab, the object (shown on that tab), shown.
  if (chosen->mode != 0) chosen->ShowSelection(0, nullptr);
  chosen->SelectTab(tabName);
  chosen->SetTarget(object);
  chosen->Show(TRUE);
  return chosen;
}

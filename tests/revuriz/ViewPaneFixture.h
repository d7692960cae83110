// A new project's World opened in its model document, with its plain camera
// view and a placed camera, for the render view's and the view pane's
// tests: boxes under the World, a view window opened at a size, commands,
// keys and enable queries sent to a window, the pane's frame read back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "builder/blDoc.h"
#include "builder/blObject.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/spClassTable.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPort.h"
#include "core/render/rnRender.h"
#include "core/scene/meshes/Poly.h"
#include "frame/DigiModel.h"
#include "frame/auClassOps.h"
#include "frame/auRnView.h"
#include "frame/auUnitOps.h"
#include "frame/frSelect.h"
#include "framework/frMenuItem.h"
#include "platform/win/Menus.h"
#include "revuriz/model/ViewWindow.h"
#include "revuriz/project/ProjectPanel.h"
#include "support/InjectedClicks.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tools/ContentPackage.h"

// Builds a project with an opened model document for each test, takes it apart again, and gives
// tests the means to act on it. SetUp fills the pointers in order, each found through an earlier
// one, so a failed assertion leaves the later ones null. Open yields the pane that Draw, Command,
// Key and MenuState then drive through HandleEvent directly, without waiting for the message
// queue. SetUp and Open both end by clearing the undo history, so a test counts only its own
// steps.
class ViewPaneFixture : public BuilderAppFixture {
 protected:
  // Frame reads exactly 160 x 120 pixels, so it suits panes opened at the default size.
  static constexpr INT32 kViewW = 160, kViewH = 120;

  void SetUp() override {
    BuilderAppFixture::SetUp();
    builder = AsBuilderHost(host);
    ASSERT_NE(builder, nullptr);
    builder->Ops()->LoadScriptTypes(builder, builder->pool);
    ShowWindow(app->GetMainWindow(), SW_SHOW);
    DrainMessages();
    doc = app->OpenProject("K:\\panes.bld", FALSE);
    ASSERT_NE(doc, nullptr);
    worldItem = doc->DocOps()->FindObjectName(doc, nullptr, "World");
    ASSERT_NE(worldItem, nullptr);
    ASSERT_NE(worldItem->BlOps()->LoadChunk(worldItem), nullptr);
    world = DigiModel::Of(worldItem->BlOps()->GetAuObject(worldItem));
    ASSERT_NE(world, nullptr);
    ASSERT_NE(app->OpenModelDocument(world), nullptr);
    // Looked up before the camera below is made, so the search cannot return that one.
    plainView = static_cast<auRnView*>(GetAuUnitOps().FindUnitBelow(world, auKindCamera));
    ASSERT_NE(plainView, nullptr);
    camera = static_cast<auRnView*>(NewUnit("dgRnCamera", world));
    ASSERT_NE(camera, nullptr);
    builder->undoHistory->Clear();
  }
  void TearDown() override {
    // The recorded steps go first, while the units they were made on are still loaded.
    builder->undoHistory->Clear();
    // The selection is let go while its units live: closing the project
    // tells the selected objects after the model document has unloaded
    // them.
    if (doc) doc->DocOps()->ClearSelect(doc);
    if (auto* p = static_cast<ProjectPanel*>(app->GetProjectPanel())) {
      if (blDoc* d = p->GetDocument()) {
        // Both marks of unsaved work are cleared before CloseProject, so a test's changes are not
        // pending when the project closes.
        d->Ops()->SetDirtyFlag(d, FALSE);
        d->needsWebSave = FALSE;
      }
      p->CloseProject();
    }
    BuilderAppFixture::TearDown();
  }

  // The unit is allocated in the World's pool whatever its parent is. A failure is reported but
  // the null is still returned, and the final cast is unchecked, so cls must name a geometry
  // class.
  auGeometry* NewUnit(const CHAR* cls, frObject* parent, const CHAR* engine = nullptr) {
    spClassTable* classes = builder->GetSpClassTable();
    auto* c = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, cls));
    spClass* e = engine ? classes->Ops()->FindClassByName(classes, engine) : nullptr;
    auObject* unit = auClassOps::NewUnit(c, parent, PoolOf(world), e);
    EXPECT_NE(unit, nullptr);
    return static_cast<auGeometry*>(unit);
  }
  // A box of half-size h at the place, under the World.
  auGeometry* Box(REAL h, REAL x, REAL y, REAL z, ctColor color = ctColor{0xC8, 0x28, 0x28, 255}) {
    auGeometry* box = NewUnit("auGeometry", world, "Poly");
    auto* mesh = static_cast<Poly*>(box->GetMdGeom());
    ContentMakeBox(mesh, h);
    mesh->wireColor = color;
    // Three unit axes, then the translation: h = 100 at x = 40 spans -60 to 140 along X.
    const fxMat4 at{1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z};
    box->GeoOps()->SetRelMatrix(box, &at);
    return box;
  }
  ViewPane* Open(auRnView* unit, INT32 w = kViewW, INT32 h = kViewH) {
    const INT32 size[2] = {w, h};
    // The unit gets its size before the window is opened on it, so the pane starts out at w x h.
    unit->ViewOps()->SetSize(unit, size);
    auto* window = static_cast<ViewWindow*>(app->OpenViewWindow(unit));
    DrainMessages();
    builder->undoHistory->Clear();
    return window ? window->pane : nullptr;
  }
  static void CloseWindowOf(ViewPane* pane) {
    static_cast<frWindow*>(pane->Parent())->Close();
    DrainMessages();
  }
  // The pane's frame drawn now: the whole view invalidated and painted.
  static void Draw(ViewPane* pane) {
    pane->Refresh();
    frEvent e{};
    e.type = frUPDATE;
    pane->HandleEvent(&e);
  }
  static void Command(frWindow* target, UINT32 id, UINT32 modifiers = 0) {
    frEvent e{};
    e.type = frMENU;
    e.value = id;
    e.modifiers = modifiers;
    target->HandleEvent(&e);
  }
  static void Key(frWindow* target, UINT32 key, UINT32 modifiers = 0) {
    frEvent e{};
    e.type = frKEY;
    e.value = key;
    e.modifiers = modifiers;
    target->HandleEvent(&e);
  }
  // The enable query's answer: {enabled, checked}.
  static std::pair<bool, bool> MenuState(frWindow* target, UINT32 id) {
    const HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, id, "item");
    // The menu has a single item: position 1 for frMenuItem, position 0 for GetMenuState.
    frMenuItem item(menu, 1);
    frEvent e{};
    e.type = frMENUINIT;
    // The event carries the address of a local item, which is valid only for this call.
    e.value = LowWord(&item);
    target->HandleEvent(&e);
    const UINT32 state = GetMenuState(menu, 0, MF_BYPOSITION);
    DestroyMenu(menu);
    return {item.enabled != FALSE, (state & MF_CHECKED) != 0};
  }
  static fxMat4 World(auGeometry* u) {
    fxMat4 m{};
    u->GeoOps()->GetWorldMatrix(u, &m);
    return m;
  }
  static fxMat4 Rel(auGeometry* u) {
    fxMat4 m{};
    u->GeoOps()->GetRelMatrix(u, &m);
    return m;
  }
  // Compares bytes, so 0 and -0 differ; meant for matrices that must be untouched or computed the
  // same way.
  static bool Same(const fxMat4& a, const fxMat4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
  static bool SameRotation(const fxMat4& a, const fxMat4& b, REAL tolerance = 1e-4f) {
    // Steps through the nine reals from mXX on, which relies on them lying together; the
    // translation is not compared.
    for (INT32 i = 0; i < 9; ++i)
      if (std::fabs((&a.mXX)[i] - (&b.mXX)[i]) > tolerance) return false;
    return true;
  }
  void Select(std::initializer_list<frObject*> units) {
    // Clearing first makes the selection exactly the given units, and an empty list selects
    // nothing.
    world->ModelOps()->ClearSelect(world);
    for (frObject* u : units) world->ModelOps()->AddSelect(world, u, kPartObject, kPartWhole, kSelectAdd);
  }
  // The device's frame, 0x00RRGGBB per pixel.
  static std::vector<UINT32> Frame(rnRender* device) {
    std::vector<UINT32> out(static_cast<size_t>(kViewW) * kViewH);
    rnPort* port = SoftRenderDevice::Of(device)->framePort;
    port->vtbl->LockPixels(port);
    for (INT32 y = 0; y < kViewH; ++y)
      for (INT32 x = 0; x < kViewW; ++x) {
        UINT32 p;
        // Rows are stepped by rowBytes, which may exceed 4 * kViewW. The mask then drops the top
        // byte: 0xFFC82828 becomes 0xC82828.
        std::memcpy(&p, port->pixels + y * port->rowBytes + 4 * x, 4);
        out[static_cast<size_t>(y) * kViewW + x] = p & 0xFFFFFF;
      }
    port->vtbl->UnlockPixels(port);
    return out;
  }

  BuilderHost* builder = nullptr;
  blDoc* doc = nullptr;
  blObject* worldItem = nullptr;
  DigiModel* world = nullptr;
  auRnView* plainView = nullptr;
  auRnView* camera = nullptr;
};

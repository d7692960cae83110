// The Polygon Reduction panel on a model of two meshes: the panel built
// from its dialog with the texts of the first selected mesh (or "none"),
// the threshold at three quarters of the selected vertices, the texts
// following the model's units and the panel closing with the model; Reduce
// keeping only the first vertex entry's mesh's vertices in the selection
// and removing vertices down to the threshold as one undo step, and doing
// nothing without a selected vertex. The Reduce road through the menu bar
// and the threshold's beep: UnitRoads_test.
#include <gtest/gtest.h>

#include <string>

#include "builder/blDoc.h"
#include "builder/blObject.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/spClassTable.h"
#include "core/scene/meshes/Poly.h"
#include "frame/DigiModel.h"
#include "frame/auClassOps.h"
#include "frame/auModel.h"
#include "frame/auPoly.h"
#include "frame/frSelect.h"
#include "framework/frOsButton.h"
#include "framework/frRealEdit.h"
#include "framework/frText.h"
#include "revuriz/model/PolygonReductionPanel.h"
#include "revuriz/project/ProjectPanel.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/DialogPicture.h"
#include "tests/support/InjectedClicks.h"

namespace {

// A new project's World model with two flat grids of 5 x 5 vertices (vertex y * 5 + x at
// (100 x, 100 y, 0)), 32 triangles each: "Grid" and "Other".
class PolygonReductionTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    BuilderHost* builder = AsBuilderHost(host);
    builder->Ops()->LoadScriptTypes(builder, builder->pool);
    ShowWindow(app->GetMainWindow(), SW_SHOW);
    DrainMessages();
    // A new project: its main package holds the World, whose selection is
    // the project's.
    blDoc* doc = app->OpenProject("K:\\reduce.bld", FALSE);
    ASSERT_NE(doc, nullptr);
    worldItem = doc->DocOps()->FindObjectName(doc, nullptr, "World");
    ASSERT_NE(worldItem, nullptr);
    ASSERT_NE(worldItem->BlOps()->LoadChunk(worldItem), nullptr);
    model = DigiModel::Of(worldItem->BlOps()->GetAuObject(worldItem));
    ASSERT_NE(model, nullptr);
    grid = Grid("Grid");
    other = Grid("Other");
    model->ModelOps()->ClearSelect(model);
    builder->undoHistory->Clear();
  }
  void TearDown() override {
    AsBuilderHost(host)->undoHistory->Clear();
    if (panel && FindPanel()) panel->Destroy(1);
    if (worldItem) worldItem->BlOps()->UnloadChunk(worldItem);
    if (ProjectPanel* p = FindProjectPanel(app)) {
      if (blDoc* d = p->GetDocument()) {
        d->Ops()->SetDirtyFlag(d, FALSE);
        d->needsWebSave = FALSE;
      }
      p->CloseProject();
    }
    BuilderAppFixture::TearDown();
  }

  frObject* NewUnit(const CHAR* cls, frObject* parent, const CHAR* engine) {
    spClassTable* classes = AsBuilderHost(host)->GetSpClassTable();
    auto* c = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, cls));
    return auClassOps::NewUnit(c, parent, PoolOf(model),
                               engine ? classes->Ops()->FindClassByName(classes, engine) : nullptr);
  }
  auPoly* Grid(const CHAR* name) {
    auto* mesh = static_cast<auPoly*>(NewUnit("auPoly", model, nullptr));
    mesh->Ops()->SetName(mesh, name);
    Poly* poly = mesh->GetMdPoly();
    for (INT32 y = 0; y < 5; ++y)
      for (INT32 x = 0; x < 5; ++x) {
        const REAL v[3] = {100.0f * x, 100.0f * y, 0.0f};
        poly->hRelVerts = poly->hRelVerts->AddElem(v, nullptr);
      }
    for (INT32 y = 0; y < 4; ++y)
      for (INT32 x = 0; x < 4; ++x) {
        const INT32 a = y * 5 + x, b = a + 1, c = a + 5, d = a + 6;
        const INT32 first[3] = {3 * a, 3 * b, 3 * d}, second[3] = {3 * a, 3 * d, 3 * c};
        poly->hPolys = poly->hPolys->AddElem(first, nullptr);
        poly->hPolys = poly->hPolys->AddElem(second, nullptr);
      }
    mesh->MeshOps()->SetMapOnPolys(mesh, TRUE, 2);
    return mesh;
  }
  void Select(frObject* unit, INT32 kind, INT32 index) {
    model->ModelOps()->AddSelect(model, unit, kind, index, kSelectAdd);
  }
  // The nine inner vertices of the mesh.
  void SelectInner(auPoly* mesh) {
    for (INT32 y = 1; y < 4; ++y)
      for (INT32 x = 1; x < 4; ++x) Select(mesh, kPartVertex, y * 5 + x);
  }
  void Open() {
    panel = new PolygonReductionPanel(app->GetFrameWindow(), frRect{40, 40, 214, 240}, 0, model);
    DrainMessages();
  }
  bool FindPanel() const {
    for (frLink* c = app->GetFrameWindow()->FirstChild(); c; c = c->Next())
      if (c == panel) return true;
    return false;
  }
  static std::string Text(frWindow* w) {
    CHAR text[64] = {};
    if (w) w->GetText(text, sizeof text);
    return text;
  }
  std::vector<std::string> Texts() const {
    return {Text(panel->objectName), Text(panel->numVerts), Text(panel->numPolys), Text(panel->numSelVerts)};
  }
  // The selection's entries as (mesh name, kind) counts.
  INT32 Entries(frObject* unit, INT32 kind) const {
    INT32 n = 0;
    frSelect* head = model->ModelOps()->GetSelectList(model);
    for (frSelect* s = head->Next(); s; s = s->Next())
      if (s->entry.object.get() == unit && s->entry.kind == kind) ++n;
    return n;
  }
  void NotifyReduce() {
    frEvent e{};
    e.type = frNOTIFY;
    e.value = LowWord(panel->reduce);
    panel->HandleEvent(&e);
  }

  blObject* worldItem = nullptr;
  DigiModel* model = nullptr;
  auPoly* grid = nullptr;
  auPoly* other = nullptr;
  PolygonReductionPanel* panel = nullptr;
};

// Without a selected mesh the texts read "none", "0", "0" and the
// selected-vertex text keeps its own; a selected mesh's name and counts
// show as soon as the selection changes, and the threshold follows.
TEST_F(PolygonReductionTest, ThePanelShowsTheFirstSelectedMesh) {
  Open();
  EXPECT_EQ(panel->GetTag(), kTagPolygonReduction);
  ASSERT_TRUE(panel->objectName && panel->numVerts && panel->numPolys && panel->numSelVerts);
  ASSERT_TRUE(panel->threshold && panel->reduce);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"none", "0", "0", "NumSelVerts"}));
  EXPECT_EQ(panel->threshold->GetValue(), 0.0f);

  SelectInner(grid);
  Select(other, kPartObject, -1);  // the newest entry comes first
  panel->RefreshThreshold();
  panel->RefreshTexts();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Other", "25", "32", "0"}));
  // A unit selected tells its windows so (reason 9): the threshold follows.
  model->ModelOps()->ClearSelect(model);
  SelectInner(grid);
  grid->Ops()->SendUpdate(grid, 9, 0);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Grid", "25", "32", "9"}));
  EXPECT_EQ(panel->threshold->GetValue(), 6.0f);
  EXPECT_TRUE(SaveDialogPicture(panel->platformWindow->window, "revuriz", "polygon-reduction-panel"));

  // A unit of the model renamed and said so: the texts follow.
  grid->Ops()->SetName(grid, "Renamed");
  grid->Ops()->SendUpdate(grid, 6, 0);
  EXPECT_EQ(Text(panel->objectName), "Renamed");
}

// Reduce keeps only the vertex entries of the first vertex entry's mesh
// and removes vertices while the count before each removal is above the
// threshold: 9 selected and a threshold of 6 remove four, one undo step.
TEST_F(PolygonReductionTest, ReduceKeepsOneMeshsVerticesAndRemovesDownToTheThreshold) {
  Select(grid, kPartFace, 3);
  Select(other, kPartVertex, 12);
  SelectInner(grid);  // newest first: these come before Other's vertex
  Open();
  panel->threshold->SetValue(6.0f);
  NotifyReduce();
  EXPECT_EQ(Entries(other, kPartVertex), 0);
  EXPECT_EQ(Entries(grid, kPartFace), 0);
  EXPECT_EQ(Entries(grid, kPartVertex), 5);
  EXPECT_EQ(grid->PolyOps()->GetNumVerts(grid), 21);
  EXPECT_EQ(other->PolyOps()->GetNumVerts(other), 25);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Grid", "21", "24", "5"}));
  EXPECT_EQ(UndoSteps(), 1);
  AsBuilderHost(host)->undoHistory->Undo();
  EXPECT_EQ(grid->PolyOps()->GetNumVerts(grid), 25);
}

// Without a vertex entry, or without a mesh, Reduce changes nothing.
TEST_F(PolygonReductionTest, ReduceWithoutASelectedVertexDoesNothing) {
  Open();
  NotifyReduce();
  Select(grid, kPartFace, 3);
  Select(grid, kPartObject, -1);
  NotifyReduce();
  EXPECT_EQ(Entries(grid, kPartFace) + Entries(grid, kPartObject), 2);
  EXPECT_EQ(grid->PolyOps()->GetNumVerts(grid), 25);
  EXPECT_EQ(UndoSteps(), 0);
}

// The panel closes when its model goes (reason 12 about the model) or the
// tool closes its documents (31); other units' removals leave it.
TEST_F(PolygonReductionTest, ThePanelClosesWithItsModel) {
  for (INT32 reason : {12, 2, 31}) {
    SCOPED_TRACE(reason);
    Open();
    panel->Notify(other, 12, nullptr);
    EXPECT_TRUE(FindPanel());
    if (reason == 31)
      app->Broadcast(nullptr, reason, nullptr);
    else
      app->Broadcast(model, reason, nullptr);
    DrainMessages();
    EXPECT_FALSE(FindPanel());
  }
  panel = nullptr;
}

}  // namespace

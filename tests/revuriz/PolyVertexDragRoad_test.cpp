// A poly unit's vertex dragged as a user drags it: the unit read from a
// file, made the current object, shown in the Browser and put at edit
// level 2 with one vertex selected; the tool's controller sends the
// selection messages 2, 3 (a translation) and 4 inside its undo group, the
// vertex moves with the mesh's bounds and shading after it, as one undo
// step; Edit > Undo chosen from the menu bar with injected clicks puts the
// vertex, the bounds and the shading back.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Poly.h"
#include "frame/auPoly.h"
#include "frame/frSelect.h"
#include "platform/win/WindowTree.h"
#include "support/ArrayReals.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/MenuBarChoice.h"

namespace {

// Four triangles about the apex (0.5, 0.5, 2), vertex 4, over a unit
// square's corner (0, 0, 0) … (1, 1, 0).
constexpr const char* kDragPolyFile =
    "File Geometry\r\n{\r\n\tfileVersion 202;\r\n\tversion { 5, 0 } ;\r\n\tauthor \"test\";\r\n"
    "\tcopyright \"\";\r\n};\r\n"
    "auPoly Mesh\r\n{\r\n\tClass { \"auPoly\", \"Poly\" } ;\r\n\tProperties { } ;\r\n"
    "\tProperties { hPolys, { 4, 0, 3, 6, 0, 6, 9, 3, 12, 6, 6, 12, 9 }, "
    "hRelVerts, { 5, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5, 0.5, 2 }, curveThresh, 90 } ;\r\n};\r\n";
constexpr INT32 kApex = 4;

class PolyVertexDragRoadTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    builder = AsBuilderHost(host);
    ASSERT_NE(builder, nullptr);
    builder->undoHistory->Clear();
    // The file's records give engine fields: the script types describe them.
    builder->Ops()->LoadScriptTypes(builder, builder->pool);
    frame = app->GetMainWindow();
    ASSERT_NE(GetMenu(frame), 0u);
    ShowWindow(frame, SW_SHOW);
    DrainMessages();
  }
  void TearDown() override {
    delete selection;
    if (mesh) mesh->Ops()->HDispose(mesh);
    BuilderAppFixture::TearDown();
  }

  std::vector<REAL> Point(INT32 index) const {
    vertInfo v{index, {}, {}};
    static_cast<auPolyBase*>(mesh)->PolyOps()->GetVertInfo(static_cast<auPolyBase*>(mesh), &v);
    return {v.point[0], v.point[1], v.point[2]};
  }
  static std::vector<REAL> Box(const Poly* poly) {
    const fxCubeBounds& b = poly->relCube;
    return {b.minx, b.miny, b.minz, b.maxx, b.maxy, b.maxz};
  }

  BuilderHost* builder = nullptr;
  HWND frame = 0;
  frObject* mesh = nullptr;
  frSelect* selection = nullptr;
};

TEST_F(PolyVertexDragRoadTest, AVertexDragIsOneStepThatEditUndoTakesBack) {
  std::ofstream(dir_ / "drag.mdl", std::ios::binary) << kDragPolyFile;
  mesh = ReadGeometryFile("K:\\drag.mdl");
  ASSERT_NE(mesh, nullptr);
  ASSERT_TRUE(auPoly::IsPoly(mesh));
  Poly* poly = static_cast<auPoly*>(mesh)->GetMdPoly();
  app->SetCurrentObject(mesh);
  ASSERT_NE(app->ShowInBrowser(mesh, 0), nullptr);
  static_cast<auGeometry*>(mesh)->GeoOps()->SetEditLevel(static_cast<auGeometry*>(mesh), geoSubEdit);
  ASSERT_EQ(static_cast<auGeometry*>(mesh)->editLevel, geoSubEdit);
  builder->undoHistory->Clear();
  DrainMessages();

  const std::vector<REAL> box = Box(poly);
  EXPECT_EQ(box, (std::vector<REAL>{0, 0, 0, 1, 1, 2}));
  const std::vector<REAL> shading = ArrayReals(poly->hShadeArray);
  ASSERT_EQ(poly->hShadeArray->numElems, 5);  // a normal per vertex
  ASSERT_EQ(Point(kApex), (std::vector<REAL>{0.5f, 0.5f, 2}));

  // The apex selected, the controller's drag: memo, one step of (0, 0, 1),
  // end, each sent to the selection's entries, in one undo group.
  selection = new frSelect();
  ASSERT_NE(selection->Select(mesh, kPartVertex, kApex, kSelectAdd), nullptr);
  fxMat4 step{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1};
  XformRec xform{howXForm_Matrix4, nullptr, 0, &step};
  UndoHistory* undo = builder->undoHistory;
  undo->BeginGroup();
  selection->SendMessage(auMsgTransformBegin, nullptr);
  selection->SendMessage(auMsgTransform, &xform);
  selection->SendMessage(auMsgTransformEnd, nullptr);
  undo->EndGroup();
  DrainMessages();

  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_EQ(Point(kApex), (std::vector<REAL>{0.5f, 0.5f, 3}));
  EXPECT_EQ(Point(0), (std::vector<REAL>{0, 0, 0}));
  EXPECT_EQ(Box(poly), (std::vector<REAL>{0, 0, 0, 1, 1, 3}));
  const std::vector<REAL> steeper = ArrayReals(poly->hShadeArray);
  ASSERT_EQ(poly->hShadeArray->numElems, 5);
  EXPECT_NE(steeper, shading);  // the sides stand steeper

  ASSERT_TRUE(ChooseFromMenuBar(app, frame, "&Edit", 40010));
  EXPECT_EQ(UndoSteps(), 0);
  EXPECT_EQ(Point(kApex), (std::vector<REAL>{0.5f, 0.5f, 2}));
  EXPECT_EQ(Box(poly), box);
  EXPECT_EQ(ArrayReals(poly->hShadeArray), shading);
}

}  // namespace

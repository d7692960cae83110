// A poly unit's crease angle as a user edits it: the unit read from a file,
// made the current object and shown in the Browser's properties pane; its
// curveThresh row edited in place with injected keys ("30", Return) is one
// undo step through the unit's property change that turns the mesh's
// shading to per-corner normals and tells the windows of the change
// (update 3); Ctrl+Z through the application's loop takes the angle back
// and with it the per-vertex normals.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "core/scene/meshes/Poly.h"
#include "frame/auPoly.h"
#include "framework/frEdit.h"
#include "framework/frPropList.h"
#include "platform/win/Input.h"
#include "platform/win/WindowTree.h"
#include "revuriz/PropertiesPane.h"
#include "revuriz/project/ObjectBrowser.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/support/InjectedClicks.h"

namespace {

// The updates units sent while a test listens, passed on to the sink the
// tool installed.
std::vector<INT32> g_updates;
frUpdateSink g_toolSink = nullptr;

void RecordUpdate(frObject* object, INT32 reason, INT32 parm) {
  g_updates.push_back(reason);
  if (g_toolSink) g_toolSink(object, reason, parm);
}

// Four triangles about the point (0.5, 0.5, 2) over a unit square's corner
// (0, 0, 0) … (1, 1, 0): at 90 degrees a vertex's faces share one normal,
// at 30 the faces meeting at a ridge this steep keep their own.
constexpr const char* kPolyFile =
    "File Geometry\r\n{\r\n\tfileVersion 202;\r\n\tversion { 5, 0 } ;\r\n\tauthor \"test\";\r\n"
    "\tcopyright \"\";\r\n};\r\n"
    "auPoly Mesh\r\n{\r\n\tClass { \"auPoly\", \"Poly\" } ;\r\n\tProperties { } ;\r\n"
    "\tProperties { hPolys, { 4, 0, 3, 6, 0, 6, 9, 3, 12, 6, 6, 12, 9 }, "
    "hRelVerts, { 5, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5, 0.5, 2 }, curveThresh, 90 } ;\r\n};\r\n";

class PolyPropertyRoadTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    builder = AsBuilderHost(host);
    ASSERT_NE(builder, nullptr);
    builder->undoHistory->Clear();
    // The file's records give engine fields: the script types describe them.
    builder->Ops()->LoadScriptTypes(builder, builder->pool);
    g_updates.clear();
    g_toolSink = frObject::GetUpdateSink();
    frObject::SetUpdateSink(RecordUpdate);
  }
  void TearDown() override {
    frObject::SetUpdateSink(g_toolSink);
    g_toolSink = nullptr;
    if (mesh) mesh->Ops()->HDispose(mesh);
    BuilderAppFixture::TearDown();
  }

  static HWND NativeOf(frWindow* w) { return w && w->platformWindow ? w->platformWindow->window : 0; }

  // The row of the pane's list with the name, or null.
  static frPropEntry* Row(PropertiesPane* pane, const std::string& name) {
    frTreeIterator it = frTreeIteratorAtRoot(pane->list, kIterAll);
    for (frTreeEntry* row = it.Next(); row; row = it.Next()) {
      if (!row->IsKindOf(kTagFrpe)) continue;
      CHAR shown[kPropTextBytes] = {};
      static_cast<frPropEntry*>(row)->GetDisplayName(shown);
      if (name == shown) return static_cast<frPropEntry*>(row);
    }
    return nullptr;
  }
  // A click on the row's name in the pane's list.
  void ClickName(PropertiesPane* pane, frPropEntry* row) {
    frPropList* list = pane->list;
    list->EnsureVisible(row);
    list->Draw();
    DrainMessages();
    frRect r{};
    ASSERT_TRUE(list->GetEntryRect(row, &r));
    const frPoint o = list->GetOrigin();
    const frRect b = list->GetBounds();
    POINT p{b.left + r.left + 4 - o.x, b.top + (r.top + r.bottom) / 2 - o.y};
    ClientToScreen(NativeOf(pane), &p);
    platform::InjectMouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    DrainMessages();
    platform::InjectMouse(WM_LBUTTONUP, p.x, p.y, 0);
    DrainMessages();
    platform::AdvanceFakeClock(2000);
  }
  void Key(INT32 vk) {
    platform::InjectKey(vk, true);
    platform::InjectKey(vk, false);
    DrainMessages();
  }

  BuilderHost* builder = nullptr;
  frObject* mesh = nullptr;
};

TEST_F(PolyPropertyRoadTest, TheCreaseAngleEditedInThePaneIsOneStepThatCtrlZTakesBack) {
  std::ofstream(dir_ / "crease.mdl", std::ios::binary) << kPolyFile;
  mesh = ReadGeometryFile("K:\\crease.mdl");
  ASSERT_NE(mesh, nullptr);
  ASSERT_TRUE(auPoly::IsPoly(mesh));
  Poly* poly = static_cast<auPoly*>(mesh)->GetMdPoly();
  ASSERT_EQ(poly->curveThresh, 90);
  ASSERT_EQ(poly->normsOnPoly, 0);
  ASSERT_EQ(poly->hShadeArray->numElems, 5);

  app->SetCurrentObject(mesh);
  auto* browser = static_cast<ObjectBrowser*>(app->ShowInBrowser(mesh, 0));
  ASSERT_NE(browser, nullptr);
  DrainMessages();
  PropertiesPane* pane = browser->pane;
  ASSERT_NE(pane, nullptr);
  ASSERT_EQ(pane->unit, mesh);
  frPropEntry* row = Row(pane, "curveThresh");
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->FormatValue(FALSE), "90");

  // The row chosen, Return opens its editor with the value selected, the
  // user types over it and Return stores it.
  ClickName(pane, row);
  Key(VK_RETURN);
  ASSERT_NE(pane->list->labelEdit, nullptr);
  platform::InjectText("30");
  DrainMessages();
  CHAR text[64] = {};
  pane->list->labelEdit->GetText(text, sizeof text);
  EXPECT_STREQ(text, "30");
  g_updates.clear();
  Key(VK_RETURN);
  EXPECT_EQ(pane->list->labelEdit, nullptr);

  EXPECT_EQ(poly->curveThresh, 30);
  EXPECT_EQ(poly->normsOnPoly, 1);
  EXPECT_EQ(poly->hShadeArray->numElems, 12);  // a normal per corner
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_NE(std::find(g_updates.begin(), g_updates.end(), 3), g_updates.end());
  row = Row(pane, "curveThresh");
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->FormatValue(FALSE), "30");

  CtrlZ();
  EXPECT_EQ(UndoSteps(), 0);
  EXPECT_EQ(poly->curveThresh, 90);
  EXPECT_EQ(poly->normsOnPoly, 0);
  EXPECT_EQ(poly->hShadeArray->numElems, 5);  // a normal per vertex
  row = Row(pane, "curveThresh");
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->FormatValue(FALSE), "90");
}

}  // namespace

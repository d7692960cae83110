// The Geometry menu's transform tools as a user takes them: Move, Scale and
// Rotate Object chosen from the menu bar with injected clicks select their
// tools; a geometry unit read from a file and shown in the Browser's
// properties pane is dragged by the messages the move tool sends inside its
// undo group (2, a 4x3 matrix step as 3, 4), the pane shows the new
// placement and the group's bounds follow, and Edit > Undo from the menu
// bar puts the unit back where it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "core/kernel/exSys.h"
#include "core/scene/geometry/Geometry.h"
#include "core/text/trText.h"
#include "frame/frObjectClass.h"
#include "framework/frPropList.h"
#include "framework/frToolButton.h"
#include "platform/win/WindowTree.h"
#include "revuriz/PropertiesPane.h"
#include "revuriz/project/ObjectBrowser.h"
#include "revuriz/tools/MoveScaleTool.h"
#include "revuriz/tools/RotateTool.h"
#include "support/InjectedClicks.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/MenuBarChoice.h"

namespace {

constexpr INT32 kPartObject = 1;  // the part kind of a whole object

class GeometryMoveRoadTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    builder = AsBuilderHost(host);
    ASSERT_NE(builder, nullptr);
    builder->undoHistory->Clear();
    // The file's records give engine fields: the script types describe them.
    builder->Ops()->LoadScriptTypes(builder, builder->pool);
    platform::SetDriveFolder('T', (std::string(KEMRA_TEST_DATA) + "/revuriz").c_str());
    app->BuildToolPalette();
    ASSERT_NE(app->toolPalette, nullptr);
    frame = app->GetMainWindow();
    ASSERT_NE(GetMenu(frame), 0u);
    ShowWindow(frame, SW_SHOW);
    DrainMessages();
  }
  void TearDown() override {
    platform::SetDriveFolder('T', nullptr);
    if (top) top->Ops()->HDispose(top);
    BuilderAppFixture::TearDown();
  }

  // The user chooses the command from the bar's menu of that title.
  bool ChooseFromMenuBar(const std::string& title, UINT32 id) {
    return ::ChooseFromMenuBar(app, frame, title, id);
  }

  UINT32 CurrentTool() const {
    return app->currentToolButton
               ? static_cast<UINT32>(static_cast<frToolButton*>(app->currentToolButton)->GetId())
               : 0;
  }

  // The twelve values the pane's list shows under the unit's relMat row,
  // as read back from their text; empty when the list has no such row.
  static std::vector<double> ShownRelMat(PropertiesPane* pane) {
    std::vector<double> values;
    frTreeIterator it = frTreeIteratorAtRoot(pane->list, kIterAll);
    for (frTreeEntry* row = it.Next(); row; row = it.Next()) {
      if (!row->IsKindOf(kTagFrpe)) continue;
      CHAR name[kPropTextBytes] = {};
      static_cast<frPropEntry*>(row)->GetDisplayName(name);
      if (std::string(name) != "relMat") continue;
      for (frTreeEntry* e = row->FirstChildEntry(); e; e = e->NextEntry())
        values.push_back(std::strtod(static_cast<frPropEntry*>(e)->FormatValue(FALSE), nullptr));
      break;
    }
    return values;
  }

  static Geometry* EngineOf(frObject* unit) {
    return static_cast<Geometry*>(static_cast<auObject*>(unit)->itsMdObj.get());
  }

  BuilderHost* builder = nullptr;
  HWND frame = 0;
  frObject* top = nullptr;
};

TEST_F(GeometryMoveRoadTest, TheGeometryMenusTransformCommandsSelectTheirTools) {
  struct Case {
    UINT32 command;
    const char* item;
    INT32 moveScaleMode;  // the MoveScaleTool's mode, -1 for the rotate tool
  };
  const Case kCases[] = {
      // command  item             tool
      {40499, "Move Object", 0},
      {40483, "Scale Object", 1},
      {40484, "Rotate Object", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.item);
    app->panTool->Select();
    ASSERT_EQ(CurrentTool(), kCmdPan);
    ASSERT_TRUE(ChooseFromMenuBar("&Geometry", c.command));
    EXPECT_EQ(CurrentTool(), c.command);
    auto* button = static_cast<frToolButton*>(app->currentToolButton);
    ASSERT_NE(button, nullptr);
    frController* tool = button->GetController();
    if (c.moveScaleMode >= 0) {
      auto* moveScale = dynamic_cast<MoveScaleTool*>(tool);
      ASSERT_NE(moveScale, nullptr);
      EXPECT_EQ(moveScale->mode, c.moveScaleMode);
    } else {
      EXPECT_NE(dynamic_cast<RotateTool*>(tool), nullptr);
    }
  }
}

TEST_F(GeometryMoveRoadTest, ADragOfTheUnitShownInThePaneIsOneStepThatEditUndoTakesBack) {
  // The group Top at (10, 0, 0); its member Cube, a box of 2 either way, at
  // (1, 2, 3) inside it.
  top = ReadGeometryFile("T:\\GeometryMove.mdl");
  ASSERT_NE(top, nullptr);
  frObject* cube = top->Ops()->GetDownObj(top);
  ASSERT_NE(cube, nullptr);
  spHandle* const cubeEngine = static_cast<auObject*>(cube)->itsMdObj;
  auto* browser = static_cast<ObjectBrowser*>(app->ShowInBrowser(cube, 0));
  ASSERT_NE(browser, nullptr);
  DrainMessages();
  PropertiesPane* pane = browser->pane;
  ASSERT_NE(pane, nullptr);
  ASSERT_EQ(pane->unit, cube);
  const std::vector<double> start = ShownRelMat(pane);
  ASSERT_EQ(start.size(), 12u);
  EXPECT_EQ(std::vector<double>(start.begin() + 9, start.end()), (std::vector<double>{1, 2, 3}));

  ASSERT_TRUE(ChooseFromMenuBar("&Geometry", kCmdMoveObject));
  ASSERT_EQ(CurrentTool(), kCmdMoveObject);

  // The tool's drag: memo, one step of (4, 5, 6), end, in one undo group. A
  // move of the group leaves the step as it is, so the object- and the
  // screen-relative preference agree.
  fxMat4 step{1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 6};
  XformRec xform{howXForm_Matrix4, nullptr, 0, &step};
  UndoHistory* undo = builder->undoHistory;
  undo->BeginGroup();
  cube->Ops()->HandleMessage(cube, auMsgTransformBegin, kPartObject, 0, nullptr);
  cube->Ops()->HandleMessage(cube, auMsgTransform, kPartObject, 0, &xform);
  cube->Ops()->HandleMessage(cube, auMsgTransformEnd, kPartObject, 0, nullptr);
  undo->EndGroup();
  DrainMessages();
  EXPECT_EQ(UndoSteps(), 1);

  // The pane, still showing the unit, shows it at (5, 7, 9), turned as
  // before.
  EXPECT_EQ(pane->unit, cube);
  EXPECT_EQ(pane->list->shownObject, cubeEngine);
  std::vector<double> moved = start;
  moved[9] = 5;
  moved[10] = 7;
  moved[11] = 9;
  EXPECT_EQ(ShownRelMat(pane), moved);
  // The end brought the group's box around the moved member.
  const fxCubeBounds box = EngineOf(top)->relCube;
  EXPECT_FLOAT_EQ(box.minx, 4);
  EXPECT_FLOAT_EQ(box.miny, 6);
  EXPECT_FLOAT_EQ(box.minz, 8);
  EXPECT_FLOAT_EQ(box.maxx, 6);
  EXPECT_FLOAT_EQ(box.maxy, 8);
  EXPECT_FLOAT_EQ(box.maxz, 10);

  ASSERT_TRUE(ChooseFromMenuBar("&Edit", 40010));
  EXPECT_EQ(UndoSteps(), 0);
  EXPECT_EQ(pane->unit, cube);
  EXPECT_EQ(ShownRelMat(pane), start);
  const fxMat4& rel = EngineOf(cube)->relMat;
  EXPECT_EQ((std::vector<double>{rel.mX, rel.mY, rel.mZ}), (std::vector<double>{1, 2, 3}));
}

}  // namespace

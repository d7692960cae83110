// A new behaviour made in the tool as a user makes it: a geometry unit of
// the open project's main package, with its builder item, is given a new
// behaviour as the behaviour panel's New Behavior command asks for one (the
// application's NewBehavior, no group chosen). The name dialog ("Behavior
// Name", shown for a person as a PNG) proposes the next "Behavior" name;
// the user types "Walk" over it and presses Return. A behaviour unit with
// the root name Walk and the object's name comes under the object as one
// undo step, and the behaviour panel opens on it; Ctrl+Z through the
// application's loop takes it away again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "builder/blDoc.h"
#include "builder/blObject.h"
#include "builder/blPackage.h"
#include "core/kernel/spClassTable.h"
#include "frame/auBehavior.h"
#include "frame/auClassOps.h"
#include "frame/auUnitOps.h"
#include "framework/frDialog.h"
#include "platform/win/Input.h"
#include "platform/win/WindowTree.h"
#include "revuriz/behavior/BehaviorPanel.h"
#include "support/InjectedClicks.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/DialogPicture.h"

namespace {

constexpr INT32 kBehaviorNameItem = 3;  // the name dialog's name field

class NewBehaviorRoadTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    builder = AsBuilderHost(host);
    ASSERT_NE(builder, nullptr);
    frame = app->GetMainWindow();
    ShowWindow(frame, SW_SHOW);
    DrainMessages();
    // A new project, its main package's chunk loaded for the object.
    app->NewProject();
    project = app->GetProject();
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(builder->project, project);
    mainPackage = blDoc::FindMainPackage(project);
    ASSERT_NE(mainPackage, nullptr);
    chunk = mainPackage->BlOps()->LoadChunk(mainPackage);
    ASSERT_NE(chunk, nullptr);
    // Geometry items are not built yet: the item kind takes blObject's
    // table, so that a Geometry of the project gets its item.
    geometryItem = Find("blGeometry");
    ASSERT_NE(geometryItem, nullptr);
    savedGeometryTable = *geometryItem->singleton;
    static const blObjectMethods* built = MakeStaticTable(*blObject::Methods());
    *geometryItem->singleton = built;
    builder->undoHistory->Clear();
  }
  void TearDown() override {
    builder->undoHistory->Clear();
    if (chunk) mainPackage->BlOps()->UnloadChunk(mainPackage);
    if (geometryItem) *geometryItem->singleton = savedGeometryTable;
    BuilderAppFixture::TearDown();
  }

  spClass* Find(const CHAR* name) {
    spClassTable* classes = builder->GetSpClassTable();
    return classes->Ops()->FindClassByName(classes, name);
  }
  // The behaviour units directly under the unit.
  static std::vector<frObject*> BehaviorsUnder(frObject* unit) {
    std::vector<frObject*> out;
    for (frObject* c = unit->Ops()->GetDownObj(unit); c; c = c->Ops()->GetRightObj(c))
      if (auBehavior::IsBehavior(c)) out.push_back(c);
    return out;
  }
  static std::string TextOf(frWindow* w) {
    CHAR text[128] = "";
    if (w) w->GetText(text, sizeof text);
    return text;
  }

  BuilderHost* builder = nullptr;
  HWND frame = 0;
  blDoc* project = nullptr;
  blPackage* mainPackage = nullptr;
  Pool* chunk = nullptr;
  spClass* geometryItem = nullptr;
  const void* savedGeometryTable = nullptr;
};

TEST_F(NewBehaviorRoadTest, TheNamedBehaviourComesUnderTheObjectAsOneStepThatCtrlZTakesBack) {
  // The object: a geometry at the top of the main package's chunk, bound,
  // which gives it its item.
  auObject* box =
      auClassOps::NewUnit(reinterpret_cast<auClass*>(Find("auGeometry")), nullptr, chunk, Find("Geometry"));
  ASSERT_NE(box, nullptr);
  box->Ops()->SetName(box, "Box");
  box->Ops()->Bind(box);
  ASSERT_NE(auObject::GetRootBlObj(box), nullptr);
  ASSERT_TRUE(BehaviorsUnder(box).empty());
  builder->undoHistory->Clear();

  // The dialog: the proposed name is selected in its field, the user types
  // over it and presses Return (its default button, OK).
  const INT32 counter = GetAuUnitOps().GetNameCounter ? GetAuUnitOps().GetNameCounter() : 0;
  std::string proposed, typed;
  frDialogAnswer answer{static_cast<INT32>(kDlgBehaviorName), 0};
  answer.whileOpen = [&](frDialog* dialog) {
    frWindow* field = dialog->FindChild(kBehaviorNameItem);
    proposed = TextOf(field);
    platform::InjectText("Walk");
    DrainMessages();
    typed = TextOf(field);
    EXPECT_TRUE(SaveDialogPicture(dialog->platformWindow->window, "new_behavior", "behavior_name"));
    InjectKeyStroke(VK_RETURN);
  };
  QueueFrameworkDialogAnswer(answer);
  // The behaviour panel's New Behavior command: no group is chosen in its
  // element list and it shows no behaviour yet.
  frObject* made = app->NewBehavior(box, nullptr);

  ASSERT_EQ(FrameworkDialogsAnswered().size(), 1u);
  EXPECT_TRUE(FrameworkDialogsAnswered()[0].answered);
  EXPECT_EQ(FrameworkDialogsAnswered()[0].result, 1);
  EXPECT_EQ(proposed, "Behavior" + std::to_string(counter + 1));
  EXPECT_EQ(typed, "Walk");
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(auBehavior::IsBehavior(made));
  auto* walk = static_cast<auBehavior*>(made);
  CHAR root[blNameSize] = "", geometry[blNameSize] = "", name[blNameSize] = "";
  walk->BeOps()->GetRootName(walk, root);
  walk->BeOps()->GetGeomName(walk, geometry);
  walk->Ops()->GetName(walk, name);
  EXPECT_STREQ(root, "Walk");
  EXPECT_STREQ(geometry, "Box");
  EXPECT_STREQ(name, "WalkBox");
  EXPECT_EQ(BehaviorsUnder(box), std::vector<frObject*>{made});
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_EQ(builder->undoHistory->openGroup, nullptr);
  // The behaviour panel of the object shows it.
  auto panels = WindowsOf(kTagBehaviorPanel);
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_EQ(static_cast<BehaviorPanel*>(panels[0])->object, box);
  EXPECT_EQ(static_cast<BehaviorPanel*>(panels[0])->behavior, made);

  CtrlZ();
  EXPECT_EQ(UndoSteps(), 0);
  EXPECT_TRUE(BehaviorsUnder(box).empty());
}

}  // namespace

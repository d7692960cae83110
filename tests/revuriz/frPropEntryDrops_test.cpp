// Framework drags onto property rows under the driver: a drag started in
// the panel and released over a row. The builder items are test doubles of
// the classes the drop rules name; a project file becomes its item through
// a stand-in project panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/blObject.h"
#include "core/kernel/PtrList.h"
#include "core/objects/Object.h"
#include "platform/win/Menus.h"
#include "platform/win/PopupMenus.h"
#include "support/PopupMenuDriver.h"
#include "tests/revuriz/PropEditFixture.h"

namespace {

// The builder items' answers the drops ask for, set by each case.
struct DropWorld {
  spHandle* objectOfItem = nullptr;  // what LoadObject answers
  spClass* classOfItem = nullptr;    // GetObjectClass
  spClass* fileClass = nullptr;      // the builder class of a project file
  blObject* fileItem = nullptr;      // the project panel's item of a file
  INT32 unloads = 0;
};
DropWorld g_drop;

class PropDropsTest : public PropEditFixture {
 protected:
  void SetUp() override {
    PropEditFixture::SetUp();
    g_drop = DropWorld{};
    PropEditAccess access{};
    access.loadObject = [](blObject*) { return g_drop.objectOfItem; };
    access.unloadChunk = [](blObject*) { ++g_drop.unloads; };
    access.getObjectClass = [](blObject*) { return g_drop.classOfItem; };
    access.fileBuilderClass = [](blObject*) { return g_drop.fileClass; };
    access.projectFileItem = [](blObject*) { return g_drop.fileItem; };
    SetPropEditAccess(&access);
    drag = static_cast<PtrList*>(pool->vtbl->Alloc(pool, sizeof(PtrList), 0));
    *drag = PtrList{};
  }
  void TearDown() override {
    drag->Clear();
    PropEditFixture::TearDown();
  }
  // A builder item of a test class of the name, derived from blObject.
  blObject* NewItem(const char* className, const char* name) {
    spClass* cls = MakeTestClass(className, blObjectClass(), sizeof(blObject), {}, blObject::Methods());
    auto* item = static_cast<blObject*>(cls->vtbl->New(cls, pool));
    made.push_back(item);
    blObject::SetName(item, name);
    return item;
  }
  template <class T = spHandle>
  T* NewNamed(const char* className, const char* name) {
    auto* o = NewEngine<Object>(className);
    Object::SetName(o, name);
    return reinterpret_cast<T*>(o);
  }
  // Drags the object from the panel's corner onto the row and lets go.
  void DropOn(frPropEntry* row, frObject* dragged) {
    drag->Clear();
    drag->Append(dragged);
    list->EnsureVisible(row);
    PaintList();
    POINT start{295, 195};
    ClientToScreen(panel->Native(), &start);
    platform::InjectMouse(WM_LBUTTONDOWN, start.x, start.y, MK_LBUTTON);
    DrainMessages();
    osPlatformWindowBeginDragDrop(panel->platformWindow, static_cast<INT32>(LowWord(drag)));
    const POINT over = ListScreen(ValuePoint(row));
    platform::InjectMouse(WM_MOUSEMOVE, over.x, over.y, MK_LBUTTON);
    DrainMessages();
    dropTargetSeen = list->dropTarget;
    platform::InjectMouse(WM_LBUTTONUP, over.x, over.y, 0);
    DrainMessages();
    // The next press is no double click.
    platform::AdvanceFakeClock(2000);
  }
  std::string RefName(spObjRef ref) {
    CHAR name[64] = {};
    if (ref) Refs()->Ops()->GetRefName(Refs(), ref, name, sizeof name);
    return name;
  }
  std::string RefClass(spObjRef ref) { return ref ? Text(Rec(ref)->itsClass) : ""; }

  PtrList* drag = nullptr;
  frPropEntry* dropTargetSeen = nullptr;
};

TEST_F(PropDropsTest, AReferenceWithAClassTakesOnlyObjectsOfIt) {
  Object* probe = NewProbe();
  const UINT32 target = OffsetOf("PropProbe", "target");
  Show(probe);
  spClass* material = ClassNamed("Material");
  spClass* geometryItemClass =
      MakeTestClass("blGeometry", blObjectClass(), sizeof(blObject), {}, blObject::Methods());
  Object* cube = NewNamed<Object>("Geometry", "Cube");

  // A material's builder object is refused by a "Geometry" reference.
  blObject* materialItem = NewItem("blMaterial", "Paint");
  g_drop.classOfItem = material;
  DropOn(Row("target"), materialItem);
  EXPECT_EQ(dropTargetSeen, nullptr);
  EXPECT_EQ(Field<INT32>(probe, target), 0);
  EXPECT_EQ(UndoSteps(), 0);

  // A geometry project file is accepted: the project panel makes it its
  // item, whose geometry is referred to by the item's name.
  blObject* file = NewItem("blFile", "cube.mdl");
  blObject* geometryItem = NewItem("blGeometryItem", "Cube Item");
  g_drop.fileClass = geometryItemClass;
  g_drop.fileItem = geometryItem;
  g_drop.objectOfItem = cube;
  DropOn(Row("target"), file);
  EXPECT_EQ(dropTargetSeen, Row("target"));
  const spObjRef ref = Field<INT32>(probe, target);
  ASSERT_NE(ref, 0);
  EXPECT_EQ(RefName(ref), "Cube Item");
  EXPECT_EQ(RefClass(ref), "Geometry");
  EXPECT_EQ(Rec(ref)->itsFlags & orfSaveMask, 0u);
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_EQ(g_drop.unloads, 1);

  // Without a project panel the file drops as nothing.
  g_drop.fileItem = nullptr;
  DropOn(Row("target"), file);
  EXPECT_EQ(Field<INT32>(probe, target), ref);
  EXPECT_EQ(UndoSteps(), 1);
}

TEST_F(PropDropsTest, ABehaviourIsReferredToByItsBehaviourNameOrAsChosen) {
  Object* probe = NewProbe();
  spHandle* camera = NewEngine("Camera");
  Object* walk = NewNamed<Object>("Behavior", "Walk");
  blObject* item = NewItem("blBehavior", "walking");
  g_drop.objectOfItem = walk;
  g_drop.classOfItem = ClassNamed("Behavior");

  // A field with uiBehaveName takes the behaviour's own name, flags 4.
  Show(probe);
  DropOn(Row("behaviour"), item);
  const spObjRef named = Field<INT32>(probe, OffsetOf("PropProbe", "behaviour"));
  EXPECT_EQ(RefName(named), "Walk");
  EXPECT_EQ(Rec(named)->itsFlags & orfSaveMask, static_cast<UINT32>(orfUseContext));
  EXPECT_EQ(RefClass(named), "Behavior");

  // Without it a popup offers both names; no choice drops nothing.
  Show(camera);
  const UINT32 task = OffsetOf("Camera", "task");
  struct Case {
    INT32 choose;  // the item's id (position + 1), 0: none
    const char* name;
    UINT32 flags;
  };
  const Case cases[] = {{0, "", 0}, {2, "walking", 0}, {1, "Walk", orfUseContext}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choose);
    Field<INT32>(camera, task) = 0;
    std::vector<std::string> shown;
    platform::WhilePopupMenuOpen([&] {
      for (const auto& i : ShownPopup().items) shown.push_back(i.text);
      if (c.choose)
        platform::ChooseMenuItem(static_cast<uint32_t>(c.choose));
      else
        platform::CancelMenu();
    });
    const INT32 unloads = g_drop.unloads;
    DropOn(Row("task"), item);
    EXPECT_EQ(shown, (std::vector<std::string>{"Walk", "walking"}));
    const spObjRef ref = Field<INT32>(camera, task);
    EXPECT_EQ(RefName(ref), c.name);
    if (ref) {
      EXPECT_EQ(Rec(ref)->itsFlags & orfSaveMask, c.flags);
    }
    EXPECT_EQ(g_drop.unloads, unloads + 1);
  }
}

TEST_F(PropDropsTest, AStringFieldTakesTheDroppedUnitsName) {
  Object* probe = NewProbe();
  Object* cube = NewNamed<Object>("Geometry", "Cube");
  // A unit named by its engine object, as units are.
  static spClass* frameClass =
      MakeTestClass("frObject", spHandleClass(), sizeof(frObject), {}, frObject::Methods());
  static spClass* unitClass =
      MakeTestClass("auObject", frameClass, sizeof(auObject), {}, auObject::Methods());
  auto* cubeUnit = static_cast<auObject*>(unitClass->vtbl->New(unitClass, pool));
  made.push_back(cubeUnit);
  cubeUnit->itsMdObj = cube;
  cube->vtbl->AddRef(cube);  // the unit's own reference, which it releases
  Show(probe);
  DropOn(Row("note"), cubeUnit);
  EXPECT_EQ(Text(Field<strHandle>(probe, OffsetOf("PropProbe", "note"))), "Cube");
  EXPECT_EQ(UndoSteps(), 1);
  // Anything that is no builder object, unit or project file is refused.
  DropOn(Row("note"), reinterpret_cast<frObject*>(cube));
  EXPECT_EQ(dropTargetSeen, nullptr);
  EXPECT_EQ(UndoSteps(), 1);
}

}  // namespace

// A script applied to the top object of an item in the open test project
// (tests/data/revuriz/project): the main package's script Spinner applied
// to the unit of its geometry Cube. The object's replacement keeps the
// project's item, which then finds the replacement; undo brings the first
// unit back under the same item, and redo the replacement again.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "builder/blObject.h"
#include "builder/blScript.h"
#include "core/objects/Object.h"
#include "frame/auObject.h"
#include "tests/revuriz/OpenProjectFixture.h"

namespace {

class ApplyScriptTopTest : public OpenProjectFixture {
 protected:
  // Whether the item is still one of the project's (looked for by address
  // alone, so that an item gone is never read).
  bool InProject(const blObject* item) {
    bool found = false;
    std::function<void(frObject*)> walk = [&](frObject* o) {
      found |= o == item;
      for (frObject* c = o->Ops()->GetDownObj(o); c; c = c->Ops()->GetRightObj(c)) walk(c);
    };
    walk(doc);
    return found;
  }
  static spClass* EngineClassOf(auObject* unit) {
    return unit && unit->itsMdObj ? unit->itsMdObj->GetClass() : nullptr;
  }
};

TEST_F(ApplyScriptTopTest, TheItemKeepsItsObjectThroughApplyUndoAndRedo) {
  blObject* cube = Item("Cube");
  ASSERT_NE(cube, nullptr);
  auto* spinner = static_cast<blScript*>(Item("Spinner"));
  ASSERT_NE(spinner, nullptr);
  spClass* spinnerClass = spinner->ScriptOps()->GetFirstClass(spinner);
  ASSERT_NE(spinnerClass, nullptr);
  auObject* first = cube->BlOps()->LoadAuObject(cube);
  ASSERT_NE(first, nullptr);
  spClass* firstClass = EngineClassOf(first);
  ASSERT_NE(firstClass, spinnerClass);

  spinner->ScriptOps()->UIApply(spinner, first, nullptr, nullptr);
  ASSERT_TRUE(InProject(cube));
  auObject* replacement = cube->BlOps()->GetAuObject(cube);
  ASSERT_NE(replacement, nullptr);
  EXPECT_NE(replacement, first);
  EXPECT_EQ(EngineClassOf(replacement), spinnerClass);
  EXPECT_EQ(GetBlObj(replacement), cube);
  CHAR name[blNameSize] = "";
  cube->Ops()->GetName(cube, name);
  EXPECT_STREQ(name, "Cube");

  builder->undoHistory->Undo();
  ASSERT_TRUE(InProject(cube));
  EXPECT_EQ(cube->BlOps()->GetAuObject(cube), first);
  EXPECT_EQ(EngineClassOf(first), firstClass);
  EXPECT_EQ(GetBlObj(first), cube);

  builder->undoHistory->Redo();
  ASSERT_TRUE(InProject(cube));
  EXPECT_EQ(cube->BlOps()->GetAuObject(cube), replacement);
  EXPECT_EQ(EngineClassOf(replacement), spinnerClass);

  // The history's commands go before the chunk they hold.
  builder->undoHistory->Clear();
  cube->BlOps()->UnloadChunk(cube);
}

}  // namespace

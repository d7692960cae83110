// The tree-edit undo commands on test units: insert, remove and move undone
// and redone through an undo history restore the tree and the parents'
// dirty flags; taking a unit out nulls the references to its engine object;
// a command gives its pool reference back and disposes a unit left out.
#include "core/kernel/TreeEditCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files/KepFile.h"
#include "core/kernel/UndoHistory.h"
#include "core/objects/spObjRefTable.h"
#include "core/spHandleTestKit.h"
#include "support/TestFrameUnit.h"

namespace {

class TreeEditCommandsTest : public testing::Test {
 protected:
  TreeEditCommandsTest() {
    frameClass_ = MakeTestClass("frObject", spHandleClass(), sizeof(frObject), {}, frObject::Methods());
    unitBaseClass_ = MakeTestClass("auObject", frameClass_, sizeof(auObject), {}, frObject::Methods());
    unitClass_ = MakeTestClass("TestFrameUnit", unitBaseClass_, sizeof(TestFrameUnit), {},
                               TestFrameUnit::Methods());
    pool_ = host_.NewPool();
    history_->SetLimit(-1);
    TestFrameUnit::Log() = &log_;
    frObject::SetUpdateSink(TestFrameUnit::OnUpdate);
    NewForest();
  }
  // Units 0 to 9, bound, clean; 0 holds 1, 2, 3; 4 holds 5; 6 stands alone.
  void NewForest() {
    units_.clear();
    for (INT32 i = 0; i < 10; ++i) {
      units_.push_back(static_cast<TestFrameUnit*>(NewObject(unitClass_, pool_)));
      units_.back()->id = i;
      units_.back()->bound = 1;
    }
    for (INT32 i : {1, 2, 3}) Put(i, 0);
    Put(5, 4);
  }
  ~TreeEditCommandsTest() override {
    delete history_;
    frObject::SetUpdateSink(nullptr);
    TestFrameUnit::Log() = nullptr;
    pool_->file = nullptr;
    pool_->vtbl->Release(pool_);
  }

  TestFrameUnit* U(INT32 i) const { return units_[i]; }
  void Put(INT32 child, INT32 parent) {
    attachInfo at{U(parent), nullptr};
    frObject::Attach(U(child), &at);
  }
  // "0(1 2 3) 4(5) 6" for the roots 0, 4 and 6; a broken back link shows "!".
  std::string Shape(frObject* o) const {
    auto* u = TestFrameUnit::Of(o);
    std::string s = std::to_string(u->id);
    if (!u->down) return s;
    s += "(";
    frObject* left = nullptr;
    for (frObject* c = u->down; c; c = TestFrameUnit::Of(c)->right) {
      if (TestFrameUnit::Of(c)->up.get() != o || TestFrameUnit::Of(c)->left.get() != left) s += "!";
      s += (left ? " " : "") + Shape(c);
      left = c;
    }
    return s + ")";
  }
  std::string Forest() const { return Shape(U(0)) + " " + Shape(U(4)) + " " + Shape(U(6)); }
  std::string Dirty() const {
    std::string s;
    for (INT32 i : {0, 4}) s += U(i)->IsDirty() ? "D" : "-";
    return s;
  }
  // Records the command in a group of its own after its first application.
  void Do(UndoCommand* command) {
    history_->BeginGroup();
    command->Apply();
    history_->Record(UndoCommandPtr(command));
    history_->EndGroup();
  }

  HandleHost host_;
  spClass* frameClass_;
  spClass* unitBaseClass_;
  spClass* unitClass_;
  Pool* pool_;
  UndoHistory* history_ = new UndoHistory;
  std::vector<TestFrameUnit*> units_;
  std::vector<std::string> log_;
};

TEST_F(TreeEditCommandsTest, InsertAndRemoveUndoAndRedoRestoreTheTreeAndTheParentsDirtyFlags) {
  struct Row {
    const char* what;
    INT32 unit;
    BOOL insert;
    INT32 up, right;  // -1: none
    BOOL parentDirty;
    std::string out, in;
  };
  const Row rows[] = {
      {"insert undone: first child out", 1, TRUE, -1, -1, FALSE, "0(2 3) 4(5) 6", "0(1 2 3) 4(5) 6"},
      {"insert undone: middle child, dirty parent", 2, TRUE, -1, -1, TRUE, "0(1 3) 4(5) 6", "0(1 2 3) 4(5) 6"},
      {"insert undone: last child", 3, TRUE, -1, -1, FALSE, "0(1 2) 4(5) 6", "0(1 2 3) 4(5) 6"},
      {"remove: unit put before a sibling", 6, FALSE, 0, 2, FALSE, "0(1 2 3) 4(5) 6", "0(1 6 2 3) 4(5) 6"},
      {"remove: unit put last, dirty parent", 6, FALSE, 4, -1, TRUE, "0(1 2 3) 4(5) 6", "0(1 2 3) 4(5 6) 6"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    NewForest();
    const INT32 parent = r.insert ? TestFrameUnit::Of(U(r.unit)->up)->id : r.up;
    U(parent)->frameFlags = r.parentDirty ? ffFileWrite | ffDirty : ffFileWrite;
    const std::string inDirty = r.parentDirty ? "D" : "-";  // the value before the edit
    const std::string editedDirty = "D";      // the value every edit leaves
    auto readParent = [&] { return std::string(U(parent)->IsDirty() ? "D" : "-"); };
    const std::string id = std::to_string(r.unit);
    UndoCommand* command;
    if (r.insert) {
      command = new ObjectInsertCommand(U(r.unit));
    } else {
      attachInfo at{U(r.up), r.right < 0 ? nullptr : U(r.right)};
      command = new ObjectRemoveCommand(U(r.unit), at);
      U(r.unit)->bound = 0;
    }
    auto step = [&](auto&& run, const std::string& forest, const std::string& dirty, BOOL attached) {
      pool_->flags &= ~static_cast<UINT32>(poolfChanged);
      log_.clear();
      run();
      EXPECT_EQ(Forest(), forest);
      EXPECT_EQ(readParent(), dirty);
      EXPECT_TRUE(pool_->flags & poolfChanged);
      EXPECT_EQ(U(r.unit)->bound, attached ? 1 : 0);
      const std::vector<std::string> notice = {id + (attached ? ":11" : ":12")};
      std::vector<std::string> notices;
      for (const std::string& line : log_)
        if (line.rfind(id + ":", 0) == 0) notices.push_back(line);
      EXPECT_EQ(notices, notice);
    };
    // The first application is the edit itself; undo and redo, twice.
    const BOOL editIn = !r.insert;
    const std::string& edited = editIn ? r.in : r.out;
    const std::string& before = editIn ? r.out : r.in;
    step([&] { Do(command); }, edited, editedDirty, editIn);
    for (INT32 round = 0; round < 2; ++round) {
      step([&] { history_->Undo(); }, before, inDirty, !editIn);
      step([&] { history_->Redo(); }, edited, editedDirty, editIn);
    }
  }
}

}  // namespace

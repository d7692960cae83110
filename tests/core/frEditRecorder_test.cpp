// The frame's edits through the edit recorder of the authoring host: a
// property change or a command is applied once and recorded as one group in
// the history SetEditHistory names, else in the host's of the object's pool,
// and only applied for an object of another host; without a recorder no
// object has a host history and an edit is neither applied nor recorded. A
// null command raises 1; a command that raises leaves no group open and
// nothing recorded.
#include "frame/frEditRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/spHandleTestKit.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "support/FileTestHost.h"
#include "support/TestFrameUnit.h"

namespace {

// Counts its applications and its deletion; raises `raise` when applied.
class CountedEdit : public UndoCommand {
 public:
  CountedEdit(INT32* applied, INT32* deleted, INT32 raise = 0)
      : applied_(applied), deleted_(deleted), raise_(raise) {}
  ~CountedEdit() override { ++*deleted_; }
  void Apply() override {
    ++*applied_;
    if (raise_) exTHROW(raise_);
  }

 private:
  INT32* applied_;
  INT32* deleted_;
  INT32 raise_;
};

INT32 UndoGroups(const UndoHistory* history) {
  INT32 n = 0;
  for (frSlistNode* g = history->undoStack.head; g; g = g->next) ++n;
  return n;
}

// An authoring host (whose start-up installs its recorder) with a pool of
// its own, and a pool of a host that is no authoring host; units of a test
// class in either.
class frEditRecorderTest : public testing::Test {
 protected:
  frEditRecorderTest() {
    dir_ = NewTempFolder("fredit-");
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\prog.exe");
    builder_ = OpenBuilderHost(0);
    if (!builder_) return;
    builder_->undoHistory->SetLimit(-1);
    private_->SetLimit(-1);
    mmSys* mm = builder_->GetMmSys();
    hostPool_ = mm->vtbl->NewPool(mm);
    otherPool_ = other_.NewPool();
    spClass* frame = MakeTestClass("frObject", spHandleClass(), sizeof(frObject), {}, frObject::Methods());
    spClass* unitBase = MakeTestClass("auObject", frame, sizeof(auObject), {}, frObject::Methods());
    unitClass_ =
        MakeTestClass("TestFrameUnit", unitBase, sizeof(TestFrameUnit), {}, TestFrameUnit::Methods());
  }
  ~frEditRecorderTest() override {
    frObject::SetEditHistory(nullptr);
    delete private_;
    if (builder_) {
      for (Pool* pool : {hostPool_, otherPool_}) pool->vtbl->Release(pool);
      CloseBuilderHost(builder_);
    }
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  void SetUp() override { ASSERT_NE(builder_, nullptr); }

  TestFrameUnit* NewUnit(Pool* pool) {
    return TestFrameUnit::Of(static_cast<frObject*>(NewObject(unitClass_, pool)));
  }
  // The descriptor of the unit's id field.
  static moPropId IdField(TestFrameUnit* unit) {
    moPropId id{};
    id.handle = unit;
    id.offset = static_cast<UINT32>(reinterpret_cast<UINT8*>(&unit->id) - reinterpret_cast<UINT8*>(unit));
    id.size = sizeof unit->id;
    id.type = moptSimple;
    return id;
  }

  std::filesystem::path dir_;
  BuilderHost* builder_ = nullptr;
  HandleHost other_;
  Pool* hostPool_ = nullptr;
  Pool* otherPool_ = nullptr;
  spClass* unitClass_ = nullptr;
  UndoHistory* private_ = new UndoHistory;
};

TEST_F(frEditRecorderTest, EditsGoIntoTheHistoryTheRecorderFinds) {
  enum Into { kHost, kPrivate, kNone };
  struct Case {
    const char* name;
    bool recorder;        // the host's recorder installed (else none)
    bool privateHistory;  // SetEditHistory names the test's own history
    bool hostPool;        // the unit lies in a pool of the authoring host
    bool applied;         // the edit changed the field / ran the command
    Into into;            // the history that holds the edit's group
  };
  const Case cases[] = {
      {"the host's history", true, false, true, true, kHost},
      {"SetEditHistory's history", true, true, true, true, kPrivate},
      {"SetEditHistory's history, another host", true, true, false, true, kPrivate},
      {"another host: applied and dropped", true, false, false, true, kNone},
      {"no recorder", false, false, true, false, kNone},
      {"no recorder, SetEditHistory's history", false, true, true, false, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    builder_->undoHistory->Clear();
    private_->Clear();
    const frEditRecorder* installed = SetFrameEditRecorder(nullptr);
    if (c.recorder) InstallAuthoringRecorders();
    frObject::SetEditHistory(c.privateHistory ? private_ : nullptr);
    TestFrameUnit* unit = NewUnit(c.hostPool ? hostPool_ : otherPool_);
    unit->id = 0;
    UndoHistory* history = c.into == kHost ? builder_->undoHistory : c.into == kPrivate ? private_ : nullptr;
    const UndoHistory* found = c.privateHistory           ? private_
                               : c.recorder && c.hostPool ? builder_->undoHistory
                                                          : nullptr;
    EXPECT_EQ(frObject::EditHistoryOf(unit), found);

    moPropId id = IdField(unit);
    const INT32 seven = 7;
    frObject::UISetProp(unit, &id, &seven, frUpdPropChanged);
    EXPECT_EQ(unit->id, c.applied ? 7 : 0);
    EXPECT_EQ(unit->IsDirty(), c.applied ? TRUE : FALSE);
    if (history) {
      EXPECT_EQ(UndoGroups(history), 1);
      history->Undo();
      EXPECT_EQ(unit->id, 0);
    }

    INT32 applied = 0, deleted = 0;
    frObject::ApplyEdit(unit, UndoCommandPtr(new CountedEdit(&applied, &deleted)));
    EXPECT_EQ(applied, c.applied ? 1 : 0);
    EXPECT_EQ(deleted, history ? 0 : 1);  // kept by its history, else dropped
    EXPECT_EQ(UndoGroups(builder_->undoHistory), c.into == kHost ? 1 : 0);
    EXPECT_EQ(UndoGroups(private_), c.into == kPrivate ? 1 : 0);
    EXPECT_EQ(builder_->undoHistory->depth + private_->depth, 0);
    if (history) {
      history->Undo();
      EXPECT_EQ(applied, 2);
      history->Clear();
      EXPECT_EQ(deleted, 1);
    }
    frObject::SetEditHistory(nullptr);
    SetFrameEditRecorder(installed);
    unit->vtbl->Release(unit);
  }
}

TEST_F(frEditRecorderTest, ANullOrRaisingCommandLeavesNothingRecorded) {
  TestFrameUnit* unit = NewUnit(hostPool_);
  UndoHistory* history = builder_->undoHistory;
  EXPECT_EQ(RaisedCode([&] { frObject::ApplyEdit(unit, nullptr); }), exErrOutOfMemory);
  INT32 applied = 0, deleted = 0;
  EXPECT_EQ(RaisedCode([&] {
              frObject::ApplyEdit(unit,
                                  UndoCommandPtr(new CountedEdit(&applied, &deleted, exErrFileCorrupt)));
            }),
            exErrFileCorrupt);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(history->depth, 0);
  EXPECT_EQ(history->openGroup.get(), nullptr);
  EXPECT_EQ(UndoGroups(history), 0);
  // The next edit makes a group of its own.
  frObject::ApplyEdit(unit, UndoCommandPtr(new CountedEdit(&applied, &deleted)));
  EXPECT_EQ(UndoGroups(history), 1);
  history->Clear();
  unit->vtbl->Release(unit);
}

}  // namespace

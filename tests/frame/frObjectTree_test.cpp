// frObject's tree and its edits on small test trees: attaching, detaching
// and putting back, ancestry, searches by name and file name, the file name
// and dirty state, disposing a sibling chain, duplicating with its undo, the
// tree walker's flags, and where CollectFile puts a collected media file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "builder/blDoc.h"
#include "core/files/fiSys.h"
#include "core/kernel/exSys.h"
#include "core/spHandleTestKit.h"
#include "core/text/trStruct.h"
#include "frame/frObject.h"
#include "frame/frTreeWalker.h"
#include "support/FileTestHost.h"

namespace {

// A frame object with its own tree links, a name and an id for the logs,
// counting Bind less Unbind and logging its disposal (before frObject's,
// which the class chain runs after it).
struct TreeUnit : frObject {
  // The four links live in the unit because frObject's tree code reaches them through the table's
  // Get and Set entries below; Shape reads them directly, so a wrong link shows whatever the
  // getters answer.
  ptr32<frObject> up;
  ptr32<frObject> down;
  ptr32<frObject> right;
  ptr32<frObject> left;
  CHAR name[16];
  INT32 id;
  // Goes up by one for each Bind and down by one for each Unbind; the duplicate test reads it to
  // see that a copy was bound twice.
  INT32 bound;

  // An unchecked cast: the object must really be a TreeUnit or a TreeGroup, which share this
  // layout.
  static TreeUnit* Of(frObject* o) { return static_cast<TreeUnit*>(o); }
  // One log for the whole process, as the table's functions and the update sink have no fixture to
  // write to. Tests therefore clear it before the part they compare.
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }
  // Starts from a copy of frObject's table and replaces only the entries for disposal, binding,
  // names and links, so the tree and edit methods under test stay frObject's own. The table is
  // built on the first call and shared by both unit classes.
  static const frObjectMethods* Methods() {
    static const frObjectMethods* table = [] {
      frObjectMethods t = *frObject::Methods();
      t.Dispose = [](spHandle* self) {
        Log().push_back("~" + std::to_string(Of(static_cast<frObject*>(self))->id));
      };
      t.Bind = [](frObject* self) { ++Of(self)->bound; };
      t.Unbind = [](frObject* self) { --Of(self)->bound; };
      t.GetName = [](frObject* self, CHAR* out) { std::strcpy(out, Of(self)->name); };
      // Copies at most 15 characters and never writes name[15]. A shorter name is padded with
      // zeros, so "box" leaves nothing behind of a longer old name.
      t.SetName = [](frObject* self, const CHAR* in) {
        std::strncpy(Of(self)->name, in, sizeof Of(self)->name - 1);
      };
      t.SetUpObj = [](frObject* self, frObject* o) { Of(self)->up = o; };
      t.SetDownObj = [](frObject* self, frObject* o) { Of(self)->down = o; };
      t.SetRightObj = [](frObject* self, frObject* o) { Of(self)->right = o; };
      t.SetLeftObj = [](frObject* self, frObject* o) { Of(self)->left = o; };
      t.GetUpObj = [](frObject* self) -> frObject* { return Of(self)->up; };
      t.GetDownObj = [](frObject* self) -> frObject* { return Of(self)->down; };
      t.GetRightObj = [](frObject* self) -> frObject* { return Of(self)->right; };
      t.GetLeftObj = [](frObject* self) -> frObject* { return Of(self)->left; };
      return MakeStaticTable(t);
    }();
    return table;
  }
};

// Writes "id:reason", so reason 7 for unit 9 becomes "9:7". It casts with Of, so it must not be
// installed while objects other than TreeUnits send updates.
void LogTreeUpdate(frObject* o, INT32 reason, INT32) {
  TreeUnit::Log().push_back(std::to_string(TreeUnit::Of(o)->id) + ":" + std::to_string(reason));
}

// Puts one space between lines and none at the ends; an empty log gives "", which the tests
// compare as "nothing happened".
std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& line : lines) s += (s.empty() ? "" : " ") + line;
  return s;
}

// Public: the case tables' functions reach it through a reference.
class TreeFixture : public testing::Test {
 public:
  // The classes are made base first, since each takes its parent class as an argument. The edit
  // history and the update sink are static in frObject, so the destructor has to take them back.
  TreeFixture() {
    frameClass_ = MakeTestClass("frObject", spHandleClass(), sizeof(frObject), {}, frObject::Methods());
    unitClass_ = MakeTestClass("TreeUnit", frameClass_, sizeof(TreeUnit), {}, TreeUnit::Methods());
    groupClass_ = MakeTestClass("TreeGroup", unitClass_, sizeof(TreeUnit), {}, TreeUnit::Methods());
    pool_ = host_.NewPool();
    history_->SetLimit(-1);
    frObject::SetEditHistory(history_);
    frObject::SetUpdateSink(LogTreeUpdate);
    NewForest();
  }
  // The sink and the history are taken out of frObject before the history is deleted, so frObject
  // keeps no pointer to it. The history goes while the pool still stands, as its commands can
  // refer to objects there. The log is cleared last, so disposals during the teardown don't reach
  // the next test.
  ~TreeFixture() override {
    frObject::SetUpdateSink(nullptr);
    frObject::SetEditHistory(nullptr);
    delete history_;
    pool_->vtbl->Release(pool_);
    TreeUnit::Log().clear();
  }

  // Units 0 to 9 named "u<id>", clean, every log line cleared; 0 (a group)
  // holds 1, 2 (holding 8) and 3; 4 holds 5; 6, 7 and 9 stand alone.
  void NewForest() {
    // Drops the pointers without releasing the units, because a row may already have disposed some
    // of them; older units still alive stay in the pool until it goes.
    units_.clear();
    for (INT32 i = 0; i < 10; ++i) {
      auto* u = static_cast<TreeUnit*>(NewObject(i == 0 ? groupClass_ : unitClass_, pool_));
      u->id = i;
      std::snprintf(u->name, sizeof u->name, "u%d", i);
      units_.push_back(u);
    }
    // A null third argument appends, so the order of the pairs is the order of the children: 1, 2
    // and 3 end up left to right under 0.
    for (auto [child, parent] : {std::pair{1, 0}, {2, 0}, {3, 0}, {8, 2}, {5, 4}})
      U(parent)->Ops()->AttachChild(U(parent), U(child), nullptr);
    TreeUnit::Log().clear();
  }

  // The index equals the unit's id, from 0 to 9 and unchecked. The answer is out of date after the
  // next NewForest.
  TreeUnit* U(INT32 i) const { return units_[i]; }
  // "0(1 2(8) 3)"; a broken back link shows "!".
  static std::string Shape(frObject* o) {
    std::string s = std::to_string(TreeUnit::Of(o)->id);
    frObject* c = TreeUnit::Of(o)->down;
    if (!c) return s;
    s += "(";
    // Walks the right links and checks each child's up and left links on the way. The mark goes
    // before the child's separator: a wrong left link in 3 gives "0(1 2(8)! 3)".
    for (frObject* left = nullptr; c; left = c, c = TreeUnit::Of(c)->right) {
      if (TreeUnit::Of(c)->up.get() != o || TreeUnit::Of(c)->left.get() != left) s += "!";
      s += (left ? " " : "") + Shape(c);
    }
    return s + ")";
  }
  // A null answer gets a word of its own, so that "not found" can be part of an expected string.
  static std::string Id(frObject* o) { return o ? std::to_string(TreeUnit::Of(o)->id) : "null"; }

  // Declared first and so destroyed last; the destructor's body releases the pool while the host
  // still exists.
  HandleHost host_;
  spClass* frameClass_;
  spClass* unitClass_;
  spClass* groupClass_;
  Pool* pool_;
  // Made by its initializer, before the constructor's body hands it to frObject; owned here and
  // deleted in the destructor.
  UndoHistory* history_ = new UndoHistory;
  std::vector<TreeUnit*> units_;
};

// Each row runs a few calls on a fresh forest and answers with a string of shapes, ids or log
// lines, so results and side effects are compared in one go.
TEST_F(TreeFixture, TreeOperationsKeepTheLinksAndAnswerAsTheTreeStands) {
  struct Row {
    const char* what;
    std::string (*run)(TreeFixture& f);
    std::string expected;
  };
  const Row rows[] = {
      {"attach into an empty parent: the only child",
       [](TreeFixture& f) {
         f.U(6)->Ops()->AttachChild(f.U(6), f.U(7), nullptr);
         return Shape(f.U(6));
       },
       "6(7)"},
      {"attach before the first child: the new first child",
       [](TreeFixture& f) {
         f.U(0)->Ops()->AttachChild(f.U(0), f.U(7), f.U(1));
         return Shape(f.U(0));
       },
       "0(7 1 2(8) 3)"},
      {"detach a middle child, then attach at the same place",
       [](TreeFixture& f) {
         attachInfo at{};
         // Detach fills the record with the place the unit had, and Attach reads it to put the
         // unit back. Unit 2 keeps its own child 8 while it is out of the tree.
         f.U(2)->Ops()->Detach(f.U(2), &at);
         std::string s = Shape(f.U(0)) + " " + Shape(f.U(2)) + " ";
         f.U(2)->Ops()->Attach(f.U(2), &at);
         return s + Shape(f.U(0));
       },
       "0(1 3) 2(8) 0(1 2(8) 3)"},
      {"detach the first and the last child, then attach them back",
       [](TreeFixture& f) {
         attachInfo first{}, last{};
         f.U(1)->Ops()->Detach(f.U(1), &first);
         f.U(3)->Ops()->Detach(f.U(3), &last);
         std::string s = Shape(f.U(0)) + " ";
         // Put back in the reverse order of detaching, so each record meets the tree as it stood
         // when the record was filled.
         f.U(3)->Ops()->Attach(f.U(3), &last);
         f.U(1)->Ops()->Attach(f.U(1), &first);
         return s + Shape(f.U(0));
       },
       "0(2(8)) 0(1 2(8) 3)"},
      {"an append hint is taken only while it ends the parent's children",
       [](TreeFixture& f) {
         // Unit 3 really is the last child here, so 7 goes right behind it. A hint must not change
         // the result: following the later hint to 1 would link 9 behind 1 instead of behind 7.
         frSetAppendHint(f.U(0), f.U(3));
         f.U(0)->Ops()->AttachChild(f.U(0), f.U(7), nullptr);
         std::string s = Shape(f.U(0)) + " ";
         frSetAppendHint(f.U(0), f.U(1));  // not the last child: walked past
         f.U(0)->Ops()->AttachChild(f.U(0), f.U(9), nullptr);
         s += Shape(f.U(0)) + " ";
         attachInfo at{};
         f.U(9)->Ops()->Detach(f.U(9), &at);
         frSetAppendHint(f.U(0), f.U(9));  // detached: walked past
         f.U(0)->Ops()->AttachChild(f.U(0), f.U(6), nullptr);
         return s + Shape(f.U(0));
       },
       "0(1 2(8) 3 7) 0(1 2(8) 3 7 9) 0(1 2(8) 3 7 6)"},
      {"attach without a parent clears the links",
       [](TreeFixture& f) {
         attachInfo none{};
         // Set directly, without SetRightObj, to leave a stale link that Attach has to clear when
         // the record names no parent.
         f.U(7)->right = f.U(9);
         f.U(7)->Ops()->Attach(f.U(7), &none);
         return Id(f.U(7)->Ops()->GetRightObj(f.U(7)));
       },
       "null"},
      {"IsAncestorOf: self, a grandchild, not a sibling's child",
       [](TreeFixture& f) {
         // Groups and units are made with the same method table, so the table taken from 0 serves
         // for calls on the other units too.
         auto* o = f.U(0)->Ops();
         return std::to_string(f.U(2)->Ops()->IsAncestorOf(f.U(2), f.U(2))) +
                std::to_string(o->IsAncestorOf(f.U(0), f.U(8))) +
                std::to_string(o->IsAncestorOf(f.U(1), f.U(8)));
       },
       "110"},
      {"GetParentWithTag never answers the object itself; GetRoot",
       [](TreeFixture& f) {
         // Unit 0 is a group itself but has no parent, hence null. From 8 the nearest group above
         // is 0, and the nearest unit is 2, not 8 itself.
         auto* o = f.U(0)->Ops();
         return Id(o->GetParentWithTag(f.U(0), f.groupClass_)) + " " +
                Id(o->GetParentWithTag(f.U(8), f.groupClass_)) + " " +
                Id(o->GetParentWithTag(f.U(8), f.unitClass_)) + " " + Id(o->GetRoot(f.U(8)));
       },
       "null 0 2 0"},
      {"FindTypeByName skips hTestObj, matches case, filters the class",
       [](TreeFixture& f) {
         // Now 3 and 8 are both named "u8" and 1 differs only in case. The search meets 8 before
         // 3, and finds 3 once 8 is the object to skip. No group has the name, a null name matches
         // 1 as the first object after the skipped 0, and "u5" stands in another tree.
         std::strcpy(f.U(3)->name, "u8");
         std::strcpy(f.U(1)->name, "U8");
         auto* o = f.U(0)->Ops();
         return Id(o->FindTypeByName(f.U(0), "u8", nullptr, nullptr)) + " " +
                Id(o->FindTypeByName(f.U(0), "u8", nullptr, f.U(8))) + " " +
                Id(o->FindTypeByName(f.U(0), "u8", f.groupClass_, nullptr)) + " " +
                Id(o->FindTypeByName(f.U(0), nullptr, nullptr, f.U(0))) + " " +
                Id(f.U(0)->FindByName("u5", nullptr));
       },
       "8 3 null 1 null"},
      {"FindTypeByFile ignores case",
       [](TreeFixture& f) {
         f.U(8)->Ops()->SetFilename(f.U(8), "C:\\Models\\Box.MDL");
         auto* o = f.U(0)->Ops();
         return Id(o->FindTypeByFile(f.U(0), "c:\\models\\box.mdl", nullptr, nullptr)) + " " +
                Id(o->FindTypeByFile(f.U(0), "c:\\models\\box.mdl", nullptr, f.U(8)));
       },
       "8 null"},
      {"SetFilename (\"\") clears the file name and modTime",
       [](TreeFixture& f) {
         f.U(1)->Ops()->SetFilename(f.U(1), "C:\\a.mdl");
         // Shows that a file name was there before, so the zeros afterwards come from the clearing
         // call.
         const bool had = f.U(1)->filename != 0;
         f.U(1)->modTime = 77;
         f.U(1)->Ops()->SetFilename(f.U(1), "");
         CHAR name[256];
         f.U(1)->Ops()->GetFilename(f.U(1), name);
         return std::to_string(had) + " " + std::to_string(f.U(1)->filename) + " " +
                std::to_string(f.U(1)->modTime) + " [" + name + "]";
       },
       "1 0 0 []"},
      {"the dirty flag sends update 7 once, clearing a clean object nothing",
       [](TreeFixture& f) {
         // Of these four calls only the real changes log: clean to dirty, and dirty to clean. That
         // gives "9:7" twice, and the last two digits are the pool's changed flag and the unit's
         // final clean state.
         f.U(9)->Ops()->SetDirtyFlag(f.U(9), FALSE);
         f.U(9)->Ops()->SetDirtyFlag(f.U(9), TRUE);
         f.U(9)->Ops()->SetDirtyFlag(f.U(9), TRUE);
         const bool changed = (f.pool_->flags & poolfChanged) != 0;
         f.U(9)->Ops()->SetDirtyFlag(f.U(9), FALSE);
         return Joined(TreeUnit::Log()) + " " + std::to_string(changed) + std::to_string(f.U(9)->IsDirty());
       },
       "9:7 9:7 10"},
      {"HSetDirtyFlag marks the subtree, self first",
       [](TreeFixture& f) {
         f.U(2)->Ops()->HSetDirtyFlag(f.U(2), TRUE);
         return Joined(TreeUnit::Log());
       },
       "2:7 8:7"},
      {"HDispose of a first child releases its siblings and their subtrees",
       [](TreeFixture& f) {
         // Unit 8 goes before its parent 2, and the siblings to the right follow. Each "~" comes
         // before the same unit's update 2, and parent 0 is not disposed.
         f.U(1)->Ops()->HDispose(f.U(1));
         return Joined(TreeUnit::Log());
       },
       "~1 1:2 ~8 8:2 ~2 2:2 ~3 3:2"},
      {"a new object takes part in writing; FilenameToName keeps the file part without extension",
       [](TreeFixture& f) {
         CHAR name[64];
         // Only the last extension is cut, so "Box.v2.mdl" gives "Box.v2".
         f.U(7)->Ops()->FilenameToName(f.U(7), "C:\\models\\Box.v2.mdl", name);
         std::string s = std::to_string(f.U(7)->GetFrameFlags()) + " " + name + " ";
         // Seventy characters don't fit the 64-byte buffer: the name is cut to 63 and a
         // terminating zero.
         const std::string longName = "K:" + std::string(70, 'n') + ".mdl";
         f.U(7)->Ops()->FilenameToName(f.U(7), longName.c_str(), name);
         return s + std::to_string(std::strlen(name));
       },
       "1 Box.v2 63"},
      {"messages: 30 sends its data as the reason; an unknown one, or 5 without a stream, nothing",
       [](TreeFixture& f) {
         // The number 12 travels in the pointer argument itself and comes back as the reason,
         // logged as "5:12".
         f.U(5)->Ops()->HandleMessage(f.U(5), 30, 1, -1, FromLowWord<void>(12));
         f.U(5)->Ops()->HandleMessage(f.U(5), 99, 1, -1, nullptr);
         f.U(5)->Ops()->HandleMessage(f.U(5), 5, 1, -1, nullptr);  // a copy without a stream writes nothing
         return Joined(TreeUnit::Log());
       },
       "5:12"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Rows detach, rename and dispose units, so each needs a forest of its own and an empty log.
    NewForest();
    EXPECT_EQ(r.run(*this), r.expected);
  }
}

TEST_F(TreeFixture, DuplicateCopiesUnderTheParentInOneGroupThatUndoRemoves) {
  // Both calls are turned down, and the shape and the empty log show that no copy was begun and
  // then taken back.
  EXPECT_EQ(U(2)->Ops()->UIDuplicatePart(U(2), 2, -1), nullptr);
  EXPECT_EQ(U(2)->Ops()->HandleMessage(U(2), 6, 3, 0, nullptr), 0);
  EXPECT_EQ(Shape(U(0)), "0(1 2(8) 3)");
  EXPECT_EQ(Joined(TreeUnit::Log()), "");

  U(2)->Ops()->SetFilename(U(2), "C:\\two.mdl");
  // Written straight into the field, so no update is logged. The copy must keep ffFileWrite but
  // lose ffDirty, the time and the file name.
  U(2)->frameFlags = ffFileWrite | ffDirty;
  U(2)->modTime = 5;
  frObject* copy = U(2)->Ops()->UIDuplicatePart(U(2), 1, -1);
  ASSERT_NE(copy, nullptr);
  // The copy carries the fields of the original, its id too, so it shows as a second 2(8) at the
  // end of the children.
  EXPECT_EQ(Shape(U(0)), "0(1 2(8) 3 2(8))");
  EXPECT_EQ(copy->frameFlags, static_cast<UINT32>(ffFileWrite));
  EXPECT_EQ(copy->modTime, 0u);
  CHAR name[256];
  copy->Ops()->GetFilename(copy, name);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(TreeUnit::Of(copy)->bound, 2);  // bound by the copy, and by the command's first application
  TreeUnit::Log().clear();

  history_->Undo();
  EXPECT_EQ(Shape(U(0)), "0(1 2(8) 3)");
  history_->Redo();
  EXPECT_EQ(Shape(U(0)), "0(1 2(8) 3 2(8))");
  // The copy must be out of the tree when the history is cleared, because then only the command
  // still holds it.
  history_->Undo();
  history_->Clear();  // the command goes, and the copy out of the tree with it
  EXPECT_EQ(Shape(U(0)), "0(1 2(8) 3)");
  const std::string log = Joined(TreeUnit::Log());
  // Searches instead of comparing the whole log, as other steps log too. The original 2 is still
  // in the tree, so this "~2" belongs to the copy.
  EXPECT_NE(log.find("~2 2:2"), std::string::npos) << log;
}

TEST_F(TreeFixture, ABuilderItemsDuplicateIsSelectedInItsDocumentAndItsRenameUndone) {
  // The sink casts objects to TreeUnit, which the document and its items are not.
  frObject::SetUpdateSink(nullptr);
  blDoc* doc = blDoc::Create(host_.host(), "C:\\show.bld");
  ASSERT_NE(doc, nullptr);
  spClass* itemClass = blObjectClass();
  auto* item = static_cast<frObject*>(itemClass->vtbl->New(itemClass, PoolOf(doc)));
  doc->Ops()->AttachChild(doc, item, nullptr);
  frObject* copy = item->Ops()->UIDuplicatePart(item, 1, -1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(item->Ops()->GetRightObj(item), copy);
  EXPECT_TRUE(blDoc::IsObjectSelected(doc, copy));
  EXPECT_FALSE(blDoc::IsObjectSelected(doc, item));
  history_->Undo();
  EXPECT_EQ(item->Ops()->GetRightObj(item), nullptr);
  blDoc::DeselectEx(doc, nullptr, nullptr, FALSE);
  // A builder item's rename goes into its own name, and back.
  CHAR name[64];
  item->Ops()->UISetName(item, "Crate");
  item->Ops()->GetName(item, name);
  EXPECT_STREQ(name, "Crate");
  EXPECT_TRUE(item->IsDirty());
  history_->Undo();
  item->Ops()->GetName(item, name);
  EXPECT_STREQ(name, "Untitled");
  // The commands refer to items in the document's pool, so they go before the document is
  // released.
  history_->Clear();
  blDoc::Release(doc);
}

// Each row reads a state, edits, and expects the same two strings again through undo and redo. It
// checks that one Undo takes back the whole edit, however many steps it made.
TEST_F(TreeFixture, UndoableEditsChangeOnceAndUndoRestores) {
  struct Row {
    const char* what;
    void (*edit)(TreeFixture& f);
    std::string (*state)(TreeFixture& f);
    std::string before, after;
  };
  const auto names = [](TreeFixture& f) {
    CHAR file[256];
    f.U(1)->Ops()->GetFilename(f.U(1), file);
    return std::string(f.U(1)->name) + " [" + file + "]";
  };
  // Shows the three trees the rows touch, so a unit that leaves one and enters another is seen at
  // both ends.
  const auto forest = [](TreeFixture& f) {
    return Shape(f.U(0)) + " " + Shape(f.U(4)) + " " + Shape(f.U(7));
  };
  const Row rows[] = {
      {"UISetName", [](TreeFixture& f) { f.U(1)->Ops()->UISetName(f.U(1), "box"); }, names, "u1 []",
       "box []"},
      {"UISetFilename", [](TreeFixture& f) { f.U(1)->Ops()->UISetFilename(f.U(1), "C:\\a.mdl"); }, names,
       "u1 []", "u1 [C:\\a.mdl]"},
      {"UIAttach before the first child",
       [](TreeFixture& f) {
         // The record names the new parent and the child to go before; with a null second field,
         // as in the UIMove row, the unit is appended.
         attachInfo at{f.U(0), f.U(1)};
         f.U(7)->Ops()->UIAttach(f.U(7), &at);
       },
       forest, "0(1 2(8) 3) 4(5) 7", "0(7 1 2(8) 3) 4(5) 7"},
      {"UIMove under another parent",
       [](TreeFixture& f) {
         attachInfo at{f.U(4), nullptr};
         f.U(2)->Ops()->UIMove(f.U(2), &at);
       },
       forest, "0(1 2(8) 3) 4(5) 7", "0(1 3) 4(5 2(8)) 7"},
      {"message 1 clears the object in the caller's group",
       [](TreeFixture& f) {
         // The group is opened by the caller, as the message is meant to run inside one; a single
         // Undo then brings 2 back with its child.
         f.history_->BeginGroup();
         f.U(2)->Ops()->HandleMessage(f.U(2), 1, 1, -1, nullptr);
         f.history_->EndGroup();
       },
       forest, "0(1 2(8) 3) 4(5) 7", "0(1 3) 4(5) 7"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    NewForest();
    // Leaves nothing of the previous row to undo, so the Undo below can only reach this row's
    // edit.
    history_->Clear();
    EXPECT_EQ(r.state(*this), r.before);
    r.edit(*this);
    EXPECT_EQ(r.state(*this), r.after);
    history_->Undo();
    EXPECT_EQ(r.state(*this), r.before);
    history_->Redo();
    EXPECT_EQ(r.state(*this), r.after);
    // Puts the row's object back in its place before the next Clear drops the command.
    history_->Undo();
  }
  // The name edits make the object dirty (update 7 once) and tell it 6 or 7.
  NewForest();
  U(1)->Ops()->UISetName(U(1), "box");
  U(1)->Ops()->UISetFilename(U(1), "C:\\b.mdl");
  // The rename tells 6, then its change to dirty sends 7. The file name edit tells 7 itself, and
  // since the unit is dirty already nothing more follows.
  EXPECT_EQ(Joined(TreeUnit::Log()), "1:6 1:7 1:7");
  history_->Clear();
}

// The flags add up: 1 visits the start, 4 its descendants and 2 its later siblings, in that order.
// From 2, flags 6 give "8 3", leaving out 2 itself. The class filter passes over objects that
// don't match, so from 1 no group is found.
TEST_F(TreeFixture, WalkerFlagsChooseTheStartItsLaterSiblingsAndTheDescendants) {
  struct Row {
    INT32 start;
    UINT32 flags;
    bool groups;  // the class filter: the group class (else every object)
    std::string visits;
  };
  const Row rows[] = {
      {2, 0, false, ""},          {2, 1, false, "2"},   {2, 4, false, "8"},   {2, 5, false, "2 8"},
      {2, 2, false, "3"},         {2, 3, false, "2 3"}, {2, 6, false, "8 3"}, {2, 7, false, "2 8 3"},
      {0, 5, false, "0 1 2 8 3"}, {8, 7, false, "8"},   {0, 5, true, "0"},    {1, 7, true, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.start) + " flags " + std::to_string(r.flags));
    std::vector<std::string> seen;
    frTreeWalker walk(U(r.start), r.flags, r.groups ? groupClass_ : nullptr);
    while (frObject* o = walk.Next()) seen.push_back(Id(o));
    EXPECT_EQ(Joined(seen), r.visits);
  }
}

// CollectFile against a written file <root>\proj\models\scene.mdl: the
// target is beside the models folder, in `folder` when one is given; a folder
// that is not one plain component is refused, and of `local` only its file
// part counts.
TEST_F(TreeFixture, CollectFileStaysInTheWrittenFilesParentFolder) {
  fiSys* files = NewFiSys(host_.host());
  host_.host()->SetService(spSvcFILE, files);
  const std::filesystem::path dir = NewTempFolder("kemra-collect-");
  // Turns the temporary folder into a drive path with backslashes, so /tmp/x becomes Z:\tmp\x; the
  // checks below look at the same folder through std::filesystem.
  std::string root = "Z:" + dir.string();
  for (CHAR& c : root)
    if (c == '/') c = '\\';
  trStruct stream{};
  stream.mode = trModeWrite;
  // The scene file is never created: CollectFile is given just the stream's mode and this path,
  // from which it drops the file and the models folder.
  std::snprintf(stream.fileName, sizeof stream.fileName, "%s\\proj\\models\\scene.mdl", root.c_str());

  struct Row {
    const char* folder;
    const char* local;
    INT32 mode;
    BOOL answer;
    std::string target;  // after <root>\proj
    bool made;           // the folder exists afterwards
  };
  // The rows share one folder on disk, so the read row uses a name of its own: "tex" already
  // exists by then. In "..\..\evil.bmp" only "evil.bmp" counts, while "art\" has no file part and
  // is refused.
  const Row rows[] = {
      {"", "C:\\art\\wood.bmp", trModeWrite, TRUE, "\\wood.bmp", false},
      {"tex", "wood.bmp", trModeWrite, TRUE, "\\tex\\wood.bmp", true},
      {"read", "wood.bmp", trModeRead, TRUE, "\\read\\wood.bmp", false},
      {"tex", "..\\..\\evil.bmp", trModeWrite, TRUE, "\\tex\\evil.bmp", true},
      {"..", "wood.bmp", trModeWrite, FALSE, "", false},
      {".", "wood.bmp", trModeWrite, FALSE, "", false},
      {"a\\b", "wood.bmp", trModeWrite, FALSE, "", false},
      {"a/b", "wood.bmp", trModeWrite, FALSE, "", false},
      {"C:up", "wood.bmp", trModeWrite, FALSE, "", false},
      {"tex", "art\\", trModeWrite, FALSE, "", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.folder) + " " + r.local);
    stream.mode = r.mode;
    // Starts non-empty, so a refusal is seen to clear the buffer and not just to leave it alone.
    CHAR out[260] = "x";
    EXPECT_EQ(U(1)->Ops()->CollectFile(U(1), &stream, r.folder, r.local, out), r.answer);
    EXPECT_EQ(std::string(out), r.answer ? root + "\\proj" + r.target : "");
    // The folder on disk is checked only for accepted calls that name one; writing creates it and
    // reading does not.
    if (r.folder[0] && r.answer) {
      EXPECT_EQ(std::filesystem::is_directory(dir / "proj" / r.folder), r.made);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "a"));
  EXPECT_FALSE(std::filesystem::exists(dir / "up"));

  // The service is taken out of the host before its release, so the host is not left with a
  // pointer to a released object.
  host_.host()->SetService(spSvcFILE, nullptr);
  files->vtbl->Release(files);
  std::error_code ec;
  // The error code form doesn't throw, so a folder that can't be removed doesn't fail the test.
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

// The selection list: nodes linked after their predecessor, counting and
// indexing, finding exact entries, storing entries (count reset), clearing
// and deleting chains, the part kinds' names, and the head's count of shape
// changes that views rely on.
#include "frame/frSelect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/NamedFrameObject.h"

namespace {

class frSelectTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (NamedFrameObject* o : objects) NamedFrameObject::Free(o);
  }
  frObject* Object(const std::string& name) {
    objects.push_back(NamedFrameObject::Make(name));
    return objects.back();
  }
  std::vector<INT32> Indices(frSelect* head) {
    std::vector<INT32> out;
    for (frSelect* n = head->Next(); n; n = n->Next()) out.push_back(n->entry.index);
    return out;
  }
  std::vector<NamedFrameObject*> objects;
};

TEST_F(frSelectTest, NodesFollowTheirPredecessorAndCount) {
  auto* head = new frSelect();
  EXPECT_EQ(head->GetTag(), kTagSlct);
  EXPECT_TRUE(head->IsKindOf(kTagSlct));
  EXPECT_EQ(head->Count(), 0);
  EXPECT_EQ(head->entry.object.get(), nullptr);
  frObject* box = Object("Box");
  auto* a = new frSelect(head);
  a->SetEntry(SelectKey{box, kPartVertex, 1, 0, 0});
  auto* c = new frSelect(a);
  c->SetEntry(SelectKey{box, kPartVertex, 3, 0, 0});
  auto* b = new frSelect(a);  // right after a: before c
  b->SetEntry(SelectKey{box, kPartVertex, 2, 0, 0});
  EXPECT_EQ(Indices(head), (std::vector<INT32>{1, 2, 3}));
  EXPECT_EQ(head->Count(), 3);
  EXPECT_EQ(head->GetAt(0), a);
  EXPECT_EQ(head->GetAt(2), c);
  EXPECT_EQ(head->GetAt(3), nullptr);
  EXPECT_EQ(head->GetAt(-1), nullptr);
  EXPECT_EQ(b->Head(), head);
  // Find wants object, kind and index exactly.
  EXPECT_EQ(head->Find(SelectKey{box, kPartVertex, 2, 99, 5}), b);
  EXPECT_EQ(head->Find(SelectKey{box, kPartFace, 2, 0, 0}), nullptr);
  EXPECT_EQ(head->Find(SelectKey{Object("Other"), kPartVertex, 2, 0, 0}), nullptr);
  // A stored entry's count starts again.
  b->entry.count = 4;
  b->SetEntry(SelectKey{box, kPartVertex, 2, 1, 7});
  EXPECT_EQ(b->entry.count, 0);
  EXPECT_EQ(b->entry.flags, 1);
  // A copy takes the entry without its count and is linked nowhere.
  b->entry.count = 3;
  frSelect copy(*b);
  EXPECT_EQ(copy.entry.index, 2);
  EXPECT_EQ(copy.entry.flags, 1);
  EXPECT_EQ(copy.entry.count, 0);
  EXPECT_EQ(copy.Next(), nullptr);
  // Deleting a node unlinks it; DeleteChain takes it and what follows.
  delete b;
  EXPECT_EQ(Indices(head), (std::vector<INT32>{1, 3}));
  frSelect::DeleteChain(a);
  EXPECT_EQ(head->Count(), 0);
  for (INT32 i = 0; i < 4; ++i) (new frSelect(head))->SetEntry(SelectKey{box, kPartKey, i, 0, 0});
  head->Clear();
  EXPECT_EQ(head->Count(), 0);
  frSelect::DeleteChain(head);
}

TEST_F(frSelectTest, PartKindNames) {
  const char* const names[] = {"",          "Object", "Vert",   "Poly",      "",      "Key",
                               "FractVert", "Behave", "Center", "ObjectRef", "Curve", ""};
  for (INT32 kind = 0; kind < 12; ++kind) EXPECT_STREQ(frSelect::GetPartKindName(kind), names[kind]) << kind;
  EXPECT_STREQ(frSelect::GetPartKindName(-1), "");
}

TEST_F(frSelectTest, TheHeadCountsChangesOfShapeOnly) {
  auto* head = new frSelect();
  frObject* box = Object("Box");
  UINT32 seen = head->Changes();
  auto changed = [&]() {
    const bool c = head->Changes() != seen;
    seen = head->Changes();
    return c;
  };
  auto* a = new frSelect(head);
  EXPECT_TRUE(changed()) << "linked";
  a->SetEntry(SelectKey{box, kPartVertex, 0, 0, 0});
  EXPECT_TRUE(changed()) << "an object given";
  a->SetEntry(SelectKey{box, kPartVertex, 0, 1, 0});
  EXPECT_FALSE(changed()) << "flags only";
  a->SetEntry(SelectKey{nullptr, kPartVertex, 0, 0, 0});
  EXPECT_TRUE(changed()) << "the object taken";
  auto* b = new frSelect(a);
  EXPECT_TRUE(changed());
  EXPECT_EQ(b->Head(), head);
  delete a;
  EXPECT_TRUE(changed()) << "unlinked";
  head->Clear();
  EXPECT_TRUE(changed()) << "cleared";
  // Serial numbers tell a node from a later one.
  auto* c = new frSelect(head);
  auto* d = new frSelect(head);
  EXPECT_NE(c->Serial(), d->Serial());
  frSelect::DeleteChain(head);
}

}  // namespace

// The framework tree: linking, deleting chains and walking it.
#include <gtest/gtest.h>

#include "framework/frLinkWalker.h"
#include "tests/revuriz/FrameworkObjects.h"

namespace {

using frtest::ChildNames;
using frtest::Joined;
using frtest::Log;
using frtest::NamedLink;
using frtest::NamedView;
using frtest::NameOf;

TEST(frLink, NewestChildComesFirstAndLinkingKeepsTheChainWhole) {
  NamedLink p(nullptr, "P");
  auto* a = new NamedLink(&p, "a");
  auto* b = new NamedLink(&p, "b");
  auto* c = new NamedLink(&p, "c");
  EXPECT_EQ(ChildNames(&p), "c b a");
  EXPECT_EQ(c->Prev(), nullptr);
  EXPECT_EQ(a->Prev(), b);

  auto* d = new NamedLink(nullptr, "d");
  EXPECT_TRUE(d->IsUnlinked());
  EXPECT_EQ(d->LinkLast(&p), nullptr);
  EXPECT_EQ(ChildNames(&p), "c b a d");
  EXPECT_EQ(d->Prev(), a);
  EXPECT_EQ(d->Parent(), &p);

  auto* e = new NamedLink(nullptr, "e");
  auto* e1 = new NamedLink(e, "e1");
  EXPECT_EQ(e->LinkAfter(b), a);  // the new next sibling
  EXPECT_EQ(e->FirstChild(), e1) << "a subtree moves whole";
  EXPECT_EQ(ChildNames(&p), "c b e a d");
  EXPECT_EQ(a->Prev(), e);
  EXPECT_EQ(e->Parent(), &p);

  // Unlinking the first child makes its next sibling the first.
  EXPECT_EQ(c->Unlink(), b);
  EXPECT_EQ(p.FirstChild(), b);
  EXPECT_EQ(b->Prev(), nullptr);
  EXPECT_TRUE(c->IsUnlinked());
  // Unlinking a middle child joins its neighbours.
  EXPECT_EQ(e->Unlink(), a);
  EXPECT_EQ(ChildNames(&p), "b a d");
  EXPECT_EQ(b->Next(), a);
  EXPECT_EQ(a->Prev(), b);
  EXPECT_TRUE(e->IsUnlinked());
  // LinkFirst answers the old first child; the destructor unlinks.
  EXPECT_EQ(c->LinkFirst(&p), b);
  EXPECT_EQ(ChildNames(&p), "c b a d");
  delete a;
  EXPECT_EQ(ChildNames(&p), "c b d");

  // Given none, each operation does nothing and answers none.
  EXPECT_EQ(e->LinkFirst(nullptr), nullptr);
  EXPECT_EQ(e->LinkLast(nullptr), nullptr);
  EXPECT_EQ(e->LinkAfter(nullptr), nullptr);
  EXPECT_TRUE(e->IsUnlinked());
  EXPECT_EQ(e->Unlink(), nullptr);
  frLink::DeleteChain(e);  // with its child
  frLink::DeleteChain(p.FirstChild());
  EXPECT_EQ(p.FirstChild(), nullptr);
}

TEST(frLink, DeleteChainTakesDescendantsAndFollowingSiblingsBeforeTheLink) {
  Log log;
  NamedLink root(nullptr, "R");
  // Children are made newest first: R holds A, B, C in that order.
  auto* c = new NamedLink(&root, "C", &log);
  auto* b = new NamedLink(&root, "B", &log);
  auto* a = new NamedLink(&root, "A", &log);
  auto* a2 = new NamedLink(a, "A2", &log);
  auto* a1 = new NamedLink(a, "A1", &log);
  new NamedLink(a1, "A1a", &log);
  new NamedLink(b, "B1", &log);
  (void)c;
  (void)a2;
  frLink::DeleteChain(a);
  EXPECT_EQ(Joined(log), "A1a, A2, A1, B1, C, B, A");
  EXPECT_EQ(root.FirstChild(), nullptr);
  frLink::DeleteChain(nullptr);
}

// A link whose destructor deletes the chain of its parent's children, as a
// window tearing down its panel does; its own deletion was started by
// someone else, so its dying flag is already set.
struct ChainCloser : NamedLink {
  using NamedLink::NamedLink;
  ~ChainCloser() override { frLink::DeleteChain(Parent()->FirstChild()); }
};

TEST(frLink, DeleteChainSkipsALinkThatIsAlreadyDying) {
  Log log;
  NamedLink root(nullptr, "R");
  auto* closer = new ChainCloser(&root, "X", &log);
  auto* b = new NamedLink(&root, "B", &log);
  new NamedLink(b, "B1", &log);
  auto* a = new NamedLink(&root, "A", &log);
  new NamedLink(a, "A1", &log);
  ASSERT_EQ(ChildNames(&root), "A B X");
  closer->SetDying();
  closer->Destroy(1);
  // X logs as its destructor ends; the chain it deleted stopped at X.
  EXPECT_EQ(Joined(log), "A1, B1, B, A, X");
  EXPECT_EQ(root.FirstChild(), nullptr);

  // Deleting a dying link again does nothing.
  log.clear();
  auto* d = new NamedLink(&root, "D", &log);
  d->SetDying();
  frLink::DeleteChain(d);
  EXPECT_TRUE(log.empty());
  d->Destroy(1);
  EXPECT_EQ(Joined(log), "D");
}

// Mended: the sibling chain is walked without recursion, so a chain of a
// million siblings (far more than the stack holds frames for) is deleted,
// in the same order: the last sibling first.
struct CountedLink : frLink {
  CountedLink(frLink* parent, INT32 index, INT32* expected)
      : frLink(parent), index(index), expected(expected) {}
  ~CountedLink() override {
    if (index == *expected) --*expected;
  }
  INT32 index;
  INT32* expected;  // the index that should go next; stops counting at the first out of order
};

TEST(frLink, DeleteChainOverAMillionSiblingsKeepsTheOrder) {
  constexpr INT32 kSiblings = 1000000;
  INT32 expected = kSiblings - 1;
  NamedLink root(nullptr, "R");
  for (INT32 i = kSiblings - 1; i >= 0; --i) ASSERT_NE(new CountedLink(&root, i, &expected), nullptr);
  frLink::DeleteChain(root.FirstChild());
  EXPECT_EQ(expected, -1) << "out of order after index " << expected;
  EXPECT_EQ(root.FirstChild(), nullptr);
}

TEST(frLinkWalker, FlagsAndTagFilter) {
  // R holds A, B, C; A holds A1, A2; A1 holds A1a. A2 and B are views.
  NamedLink root(nullptr, "R");
  auto* c = new NamedLink(&root, "C");
  auto* b = new NamedView(&root, "B", frRect{});
  auto* a = new NamedLink(&root, "A");
  auto* a2 = new NamedView(a, "A2", frRect{});
  auto* a1 = new NamedLink(a, "A1");
  auto* a1a = new NamedLink(a1, "A1a");
  (void)c;
  (void)a2;
  struct Case {
    frLink* start;
    INT32 flags;
    UINT32 tag;
    const char* names;
  };
  const Case kCases[] = {
      // start, flags, tag filter, names yielded
      {a1a, 4, 0, ""},
      {a1a, 1 | 4, 0, "A1a"},
      {b, 1 | 4, 0, "B"},
      {a, 2, 0, "B C"},
      {a, 1 | 2, 0, "A B C"},
      {a, 2 | 4, 0, "A1 A1a A2 B C"},
      {&root, 1 | 4, 0, "R A A1 A1a A2 B C"},
      {&root, 4, 0, "A A1 A1a A2 B C"},
      {&root, 1, 0, "R"},
      {&root, 1 | 4, kTagView, "A2 B"},
      {a, 1 | 2, kTagView, "B"},
      {b, 1 | 2, kTagView, "B"},
      {nullptr, 1 | 2 | 4, 0, ""},
  };
  for (const Case& t : kCases) {
    frLinkWalker walk(t.start, t.flags, t.tag);
    std::string names;
    while (frLink* l = walk.Next()) names += (names.empty() ? "" : " ") + NameOf(l);
    EXPECT_EQ(names, t.names) << NameOf(t.start) << " flags " << t.flags;
    EXPECT_EQ(walk.Next(), nullptr);
  }
  // Reset starts over from another link.
  frLinkWalker walk(a1a, 1 | 4, 0);
  walk.Reset(a);
  EXPECT_EQ(walk.Next(), a);
  EXPECT_EQ(walk.Next(), a1);
  frLink::DeleteChain(root.FirstChild());
}

}  // namespace

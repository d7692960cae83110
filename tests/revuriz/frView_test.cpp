// Event routing through event nodes and views, view geometry, anchored
// resizing, hit testing and drawing order.
#include <gtest/gtest.h>

#include "tests/revuriz/FrameworkObjects.h"

namespace {

using frtest::Joined;
using frtest::Log;
using frtest::MakeEvent;
using frtest::NamedLink;
using frtest::NamedView;

bool SameViewRect(const frRect& a, const frRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string ShowViewRect(const frRect& r) {
  return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + "}";
}

TEST(frEventNode, IdleIsHandledAndNeverClimbsAnUnhandledKeyAnswersZeroAtTheRoot) {
  NamedView top(nullptr, "top", frRect{0, 0, 100, 100});
  top.handles = frIDLE;  // would count an idle event that climbed
  auto* node = new frEventNode(&top);
  auto* leaf = new NamedView(node, "leaf", frRect{0, 0, 10, 10});

  frEvent idle = MakeEvent(frIDLE);
  EXPECT_EQ(leaf->SendEvent(&idle), 1);
  EXPECT_EQ(node->SendEvent(&idle), 1);
  EXPECT_EQ(top.handled, 0);

  // Unhandled everywhere: 0 from the root.
  frEvent key = MakeEvent(frKEY, 'a');
  EXPECT_EQ(leaf->SendEvent(&key), 0);
  // Handled by an ancestor: its answer comes back.
  top.handles = frKEY;
  EXPECT_EQ(leaf->SendEvent(&key), 1);
  EXPECT_EQ(top.handled, 1);

  // A parent that is no event node ends the climb.
  NamedLink plain(nullptr, "plain");
  NamedView under(&plain, "under", frRect{});
  EXPECT_EQ(under.SendEvent(&key), 0);
  EXPECT_EQ(under.SendEvent(&idle), 1);

  EXPECT_EQ(leaf->GetFocusTarget(), leaf);
  leaf->SetAttachedHandler(node);
  EXPECT_EQ(leaf->GetFocusTarget(), node);
  leaf->SetAttachedHandler(nullptr);
  frLink::DeleteChain(top.FirstChild());
}

TEST(frView, FollowParentByTheAnchorBits) {
  const frRect bounds{10, 20, 110, 70};
  const frRect d{5, 0, 45, 30};  // the parent grew 40 wide and 30 high
  struct Case {
    INT32 anchors;
    frRect expected;
  };
  const Case kCases[] = {
      // anchor bits, bounds after
      {0xF0, {10, 20, 150, 100}},               // stretches both ways
      {0x80 | 0x10, {10, 20, 110, 70}},         // left and top fixed: stays
      {0, {10, 20, 110, 70}},                   // no anchor: nothing
      {0x20, {50, 50, 150, 70}},                // keeps the width, moves with the right edge
      {0x80 | 0x20 | 0x10, {10, 20, 150, 70}},  // stretches in width only
      {0x40, {50, 50, 110, 100}},
  };
  for (const Case& c : kCases) {
    NamedView v(nullptr, "v", bounds, kViewEnabled | c.anchors);
    v.FollowParent(d);
    EXPECT_TRUE(SameViewRect(v.GetBounds(), c.expected)) << c.anchors << ": " << ShowViewRect(v.GetBounds());
  }
}

TEST(frView, MoveCarriesTheChangeDownNestedAnchoredChildren) {
  Log log;
  NamedView p(nullptr, "P", frRect{0, 0, 200, 100}, kViewEnabled, &log);
  // P holds A, B, C in sibling order; A holds A1, A1 holds A1a.
  auto* c = new NamedView(&p, "C", frRect{180, 0, 200, 20}, kViewEnabled | 0x20 | 0x10, &log);
  auto* b = new NamedView(&p, "B", frRect{0, 0, 10, 10}, kViewEnabled | 0x80 | 0x10, &log);
  auto* a = new NamedView(&p, "A", frRect{10, 10, 190, 90}, kViewEnabled | 0xF0, &log);
  auto* a1 = new NamedView(a, "A1", frRect{150, 60, 170, 80}, kViewEnabled | 0x20 | 0x40, &log);
  auto* a1a = new NamedView(a1, "A1a", frRect{2, 2, 18, 18}, kViewEnabled | 0xF0, &log);

  p.Move(frRect{0, 0, 300, 150});
  struct Expect {
    NamedView* view;
    frRect bounds;
  };
  const Expect kAfter[] = {
      {&p, {0, 0, 300, 150}},     {a, {10, 10, 290, 140}},  // stretched by the parent's change
      {a1, {250, 110, 270, 130}},                           // moved by A's growth, keeps its size
      {a1a, {2, 2, 18, 18}},                                // A1 kept its size, so A1a keeps its bounds
      {b, {0, 0, 10, 10}},        {c, {280, 0, 300, 20}},
  };
  for (const Expect& e : kAfter) EXPECT_TRUE(SameViewRect(e.view->GetBounds(), e.bounds)) << e.view->name;
  // The view itself first (an all-zero change), then the chain from its
  // last sibling back to the first, each before its own children.
  EXPECT_EQ(Joined(log), "follow P, follow C, follow B, follow A, follow A1, follow A1a");
  log.clear();
  frLink::DeleteChain(p.FirstChild());
}

TEST(frView, FindViewAtPrefersTheEarlierSiblingAndLooksInsideDisabledViews) {
  NamedView p(nullptr, "P", frRect{0, 0, 200, 200});
  // Sibling order: S1, S2, D (S1 was made last).
  auto* d = new NamedView(&p, "D", frRect{0, 150, 100, 200}, 0);  // disabled
  auto* e = new NamedView(d, "E", frRect{10, 10, 30, 30});        // window rect {10, 160, 30, 180}
  auto* s2 = new NamedView(&p, "S2", frRect{50, 50, 150, 150});
  auto* s1 = new NamedView(&p, "S1", frRect{10, 10, 100, 100});
  auto* s1a = new NamedView(s1, "S1a", frRect{0, 0, 20, 20});  // window rect {10, 10, 30, 30}
  (void)e;
  struct Case {
    frPoint p;
    const char* hit;
  };
  const Case kCases[] = {
      {{60, 60}, "S1"},                       // both siblings hold it: the earlier wins
      {{120, 120}, "S2"}, {{15, 15}, "S1a"},  // the deepest
      {{100, 100}, "S2"},                     // S1's right and bottom are exclusive
      {{5, 5}, "P"},      {{15, 165}, "E"},   // an enabled view inside a disabled one
      {{50, 170}, "P"},                       // the disabled view itself is never the result
      {{250, 250}, "-"},                      // outside the view searched
  };
  for (const Case& c : kCases) EXPECT_EQ(frtest::NameOf(p.FindViewAt(c.p)), c.hit) << c.p.x << ", " << c.p.y;
  // A disabled subtree is searched even where its own rectangle does not
  // reach; a disabled view searched alone yields only its enabled children.
  s1a->Enable(FALSE);
  EXPECT_EQ(frtest::NameOf(p.FindViewAt({15, 15})), "S1");
  EXPECT_EQ(d->FindViewAt({15, 165}), e);
  EXPECT_EQ(d->FindViewAt({50, 170}), nullptr);
  // FindViewAt on a view does not look at its own siblings.
  EXPECT_EQ(s1->FindViewAt({120, 120}), nullptr);
  (void)s2;
  frLink::DeleteChain(p.FirstChild());
}

TEST(frView, WindowAndVisibleRectangles) {
  // The window rectangle adds each enclosing view's left and top less its
  // scroll offset.
  NamedLink holder(nullptr, "holder");
  NamedView r(&holder, "R", frRect{10, 20, 500, 500});
  r.SetOrigin({5, 7});
  auto* v = new NamedView(&r, "V", frRect{30, 40, 130, 140});
  v->SetOrigin({100, 100});
  auto* w = new NamedView(v, "W", frRect{1, 2, 11, 12});
  EXPECT_TRUE(SameViewRect(w->GetWindowRect(), frRect{-64, -45, -54, -35}))
      << ShowViewRect(w->GetWindowRect());
  EXPECT_TRUE(SameViewRect(v->GetWindowRect(), frRect{35, 53, 135, 153}));
  EXPECT_EQ(v->GetOrigin().x, 100);
  EXPECT_EQ(v->ScrollOffset().y, 100);

  frRect out{};
  // Under a parent that is no view: failure.
  EXPECT_FALSE(r.GetVisibleRect(&out));

  // Directly under the main frame window: the whole local rectangle.
  NamedView frame(nullptr, "frame", frRect{0, 0, 800, 600}, kViewEnabled, nullptr, kTagDwin);
  auto* doc = new NamedView(&frame, "doc", frRect{100, 100, 300, 250});
  ASSERT_TRUE(doc->GetVisibleRect(&out));
  EXPECT_TRUE(SameViewRect(out, frRect{0, 0, 200, 150})) << ShowViewRect(out);
  ASSERT_TRUE(frame.GetVisibleRect(&out));  // no parent: the local rectangle
  EXPECT_TRUE(SameViewRect(out, frRect{0, 0, 800, 600}));

  // Deeper: the window rectangle clipped by the parent's visible rectangle.
  NamedView top(nullptr, "top", frRect{0, 0, 100, 100});
  auto* inner = new NamedView(&top, "inner", frRect{50, 60, 150, 160});
  ASSERT_TRUE(inner->GetVisibleRect(&out));
  EXPECT_TRUE(SameViewRect(out, frRect{50, 60, 100, 100})) << ShowViewRect(out);
  inner->SetBounds(frRect{120, 0, 130, 10});
  EXPECT_FALSE(inner->GetVisibleRect(&out));
  frLink::DeleteChain(r.FirstChild());
  frLink::DeleteChain(frame.FirstChild());
  frLink::DeleteChain(top.FirstChild());
}

TEST(frView, EnableDrawAndResize) {
  Log log;
  NamedView r(nullptr, "R", frRect{0, 0, 50, 50}, kViewEnabled, &log);
  auto* c = new NamedView(&r, "C", frRect{}, kViewEnabled, &log);
  auto* b = new NamedView(&r, "B", frRect{}, kViewEnabled, &log);
  auto* a = new NamedView(&r, "A", frRect{}, kViewEnabled, &log);
  auto* a1 = new NamedView(a, "A1", frRect{}, kViewEnabled, &log);
  new NamedLink(b, "not a view");
  r.DrawAll();
  EXPECT_EQ(Joined(log), "draw R, draw A, draw A1, draw B, draw C");

  r.EnableAllExcept(FALSE, b);
  EXPECT_FALSE(r.IsEnabled());
  EXPECT_FALSE(a->IsEnabled());
  EXPECT_TRUE(b->IsEnabled());
  EXPECT_FALSE(c->IsEnabled());
  EXPECT_TRUE(a1->IsEnabled()) << "only direct children";
  a->Enable(TRUE);
  EXPECT_TRUE(a->IsEnabled());

  struct Sizer : frView {
    using frView::frView;
    void OnResize(const frRect& local) override { last = local; }
    frRect last{-1, -1, -1, -1};
  };
  Sizer s(nullptr, frRect{});
  s.SetBounds(frRect{10, 20, 40, 60});
  EXPECT_TRUE(SameViewRect(s.last, frRect{0, 0, 30, 40}));
  EXPECT_TRUE(SameViewRect(s.GetLocalRect(), frRect{0, 0, 30, 40}));
  log.clear();
  frLink::DeleteChain(r.FirstChild());
}

}  // namespace

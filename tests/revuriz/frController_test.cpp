// The interaction controller base: events go to the target, never to the
// parent; a view going away detaches the controller that targets it.
#include "framework/frController.h"

#include <gtest/gtest.h>

#include "tests/revuriz/FrameworkObjects.h"

namespace {

using frtest::MakeEvent;
using frtest::NamedView;

constexpr UINT32 kTagProbeTool = MakeTag("tTst");

struct ProbeTool : frController {
  explicit ProbeTool(frLink* parent = nullptr) : frController(parent) {}
  UINT32 GetTag() override { return kTagProbeTool; }
  BOOL IsKindOf(UINT32 tag) override { return tag == kTagProbeTool || frController::IsKindOf(tag); }
};

TEST(frController, WithoutATargetEveryEventIsUnhandledAndTheParentIsNeverAsked) {
  NamedView parent(nullptr, "parent", frRect{});
  parent.handles = frNULL;
  auto* tool = new ProbeTool(&parent);
  EXPECT_EQ(tool->GetTarget(), nullptr);
  EXPECT_EQ(tool->GetToolPicture(), nullptr);
  tool->Options(1);
  for (INT32 type : {frNULL, frIDLE, frKEY}) {
    frEvent e = MakeEvent(type);
    EXPECT_EQ(tool->SendEvent(&e), 0) << type;
  }
  EXPECT_EQ(parent.handled, 0);

  // With a target, the target answers.
  NamedView target(nullptr, "target", frRect{});
  target.handles = frKEY;
  tool->SetTarget(&target);
  frEvent key = MakeEvent(frKEY, 'x');
  EXPECT_EQ(tool->SendEvent(&key), 1);
  EXPECT_EQ(target.handled, 1);
  frEvent idle = MakeEvent(frIDLE);
  EXPECT_EQ(tool->SendEvent(&idle), 1) << "the target's event node consumes it";
  tool->SetTarget(nullptr);
  tool->Destroy(1);
}

TEST(frController, ASubclassIsOfEveryBaseKind) {
  ProbeTool tool;
  struct Case {
    UINT32 tag;
    BOOL kind;
  };
  const Case kCases[] = {{kTagProbeTool, TRUE}, {kTagFcon, TRUE},  {kTagEcon, TRUE},  {kTagFlnk, TRUE},
                         {kTagFtag, TRUE},      {kTagView, FALSE}, {kTagFwin, FALSE}, {0, FALSE}};
  for (const Case& c : kCases) EXPECT_EQ(tool.IsKindOf(c.tag), c.kind) << std::hex << c.tag;
  EXPECT_EQ(tool.GetTag(), kTagProbeTool);
}

TEST(frController, AViewGoingAwayDetachesTheControllerThatTargetsIt) {
  ProbeTool tool;
  auto* view = new NamedView(nullptr, "view", frRect{});
  tool.SetTarget(view);
  view->SetAttachedHandler(&tool);
  EXPECT_EQ(view->GetFocusTarget(), &tool);
  view->Destroy(1);
  EXPECT_EQ(tool.GetTarget(), nullptr);

  // A controller attached to one view but aimed at another keeps its target.
  NamedView other(nullptr, "other", frRect{});
  tool.SetTarget(&other);
  auto* holder = new NamedView(nullptr, "holder", frRect{});
  holder->SetAttachedHandler(&tool);
  holder->Destroy(1);
  EXPECT_EQ(tool.GetTarget(), &other);
  // A plain event node attached is left alone.
  auto* plain = new NamedView(nullptr, "plain", frRect{});
  frEventNode node;
  plain->SetAttachedHandler(&node);
  plain->Destroy(1);
  tool.SetTarget(nullptr);
}

}  // namespace

// The window object: its kinds and parent window, and the service's calls
// reaching its operations.
#include "revuriz/frWindow.h"

#include <gtest/gtest.h>

#include "tests/revuriz/FrameworkObjects.h"
#include "tests/revuriz/RecordingWindow.h"

namespace {

TEST(frWindow, IsAViewThatRemembersItsParentWindowAndDeletesItsChildren) {
  frtest::Log log;
  const UINT32 tag = MakeTag("Test");
  auto* w = new RecordingWindow(nullptr, frRect{0, 0, 100, 80}, tag);
  ASSERT_NE(w, nullptr);
  for (UINT32 t : {tag, kTagFwin, kTagView, kTagEcon, kTagFlnk, kTagFtag}) EXPECT_TRUE(w->IsKindOf(t)) << t;
  EXPECT_FALSE(w->IsKindOf(kTagDwin));
  EXPECT_EQ(w->stateFlags, 2);

  auto* kid = new RecordingWindow(w, frRect{10, 10, 30, 30}, MakeTag("Kid "));
  EXPECT_EQ(kid->parentWindow, w);
  EXPECT_EQ(w->parentWindow, nullptr);
  auto* stretch = new frtest::NamedView(w, "stretch", frRect{0, 0, 100, 80}, kViewEnabled | 0xF0, &log);

  w->Move(frRect{0, 0, 200, 150});
  EXPECT_EQ(w->moves, 1);
  const frRect b = stretch->GetBounds();
  EXPECT_EQ(b.right, 200);
  EXPECT_EQ(b.bottom, 150);

  log.clear();
  w->DrawAll();
  EXPECT_EQ(w->draws, 1);
  EXPECT_EQ(kid->draws, 1);
  EXPECT_EQ(frtest::Joined(log), "draw stretch");

  log.clear();
  DestroyRecordingWindow(w);
  EXPECT_EQ(frtest::Joined(log), "stretch");
}

}  // namespace

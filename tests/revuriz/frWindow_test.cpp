// The stand-in window class as a view: its kinds, its parent window, and
// the service's call table reaching its operations.
#include "revuriz/frWindow.h"
#include "tests/revuriz/RecordingWindow.h"

#include <gtest/gtest.h>

#include "tests/revuriz/FrameworkObjects.h"

namespace {

TEST(frWindow, TheStandInIsAViewThatTheServiceReachesThroughItsCallTable) {
  frtest::Log log;
  const UINT32 tag = MakeTag("Test");
  auto* w = new RecordingWindow(nullptr, frRect{0, 0, 100, 80}, tag);
  ASSERT_NE(w, nullptr);
  for (UINT32 t : {tag, kTagFwin, kTagView, kTagEcon, kTagFlnk, kTagFtag}) EXPECT_TRUE(w->IsKindOf(t)) << t;
  EXPECT_FALSE(w->IsKindOf(kTagDwin));
  EXPECT_EQ(w->vtbl->GetTag(w), tag);

  auto* kid = new RecordingWindow(w, frRect{10, 10, 30, 30}, MakeTag("Kid "));
  EXPECT_EQ(kid->parentWindow, w);
  EXPECT_EQ(w->parentWindow, nullptr);
  auto* stretch = new frtest::NamedView(w, "stretch", frRect{0, 0, 100, 80}, kViewEnabled | 0xF0, &log);

  const INT32 rect[4] = {0, 0, 200, 150};
  w->vtbl->Move(w, rect);
  EXPECT_EQ(w->moves, 1);
  EXPECT_EQ(w->movedTo[2], 200);
  const frRect b = stretch->GetBounds();
  EXPECT_EQ(b.right, 200);
  EXPECT_EQ(b.bottom, 150);

  log.clear();
  w->vtbl->Draw(w, nullptr);
  EXPECT_EQ(w->draws, 1);
  EXPECT_EQ(kid->draws, 1);
  EXPECT_EQ(frtest::Joined(log), "draw stretch");
  w->vtbl->Close(w);
  w->vtbl->Activate(w);
  w->vtbl->Pin(w);
  EXPECT_EQ(w->closes, 1);
  EXPECT_EQ(w->activations, 1);
  EXPECT_TRUE(w->pinned);

  // The window deletes its child chain with itself.
  log.clear();
  DestroyRecordingWindow(w);
  EXPECT_EQ(frtest::Joined(log), "stretch");
}

}  // namespace

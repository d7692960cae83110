// The tool connects the properties pane to the object Browser it sits in:
// the pane's call shows the Browser's selection in the mode it asks for,
// and a window that is no Browser is left alone.
#include <gtest/gtest.h>

#include <vector>

#include "framework/PropEditAccess.h"
#include "framework/osPlatformWindow.h"
#include "revuriz/project/ObjectBrowser.h"
#include "tests/revuriz/BuilderAppFixture.h"

namespace {

class BrowserSeamTest : public BuilderAppFixture {};

TEST_F(BrowserSeamTest, ThePanesCallShowsTheBrowsersSelection) {
  const PropEditAccess& access = GetPropEditAccess();
  ASSERT_NE(access.showSelection, nullptr);
  auto* browser = new ObjectBrowser(app, frRect{40, 40, 240, 300}, 0);
  int selection = 0;
  browser->selection = &selection;
  access.showSelection(browser, 1);
  access.showSelection(browser, 0);
  EXPECT_EQ(browser->selectionModes, (std::vector<INT32>{1, 0}));
  EXPECT_EQ(browser->selection, &selection);
  access.showSelection(app->GetFrameWindow(), 1);
  access.showSelection(nullptr, 1);
  EXPECT_EQ(browser->selectionModes.size(), 2u);
  browser->Destroy(1);
}

}  // namespace

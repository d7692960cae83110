// The About box and the splash as a person meets them: the splash that Run
// shows ends at 10 seconds of the fake clock, at a click or at the first
// key; the About box shows the version, build and memory texts, closes when
// a static text is clicked and keeps open while a web button opens its
// address; the picture takes item 3's corner and the box the picture's size.
#include "revuriz/AboutBox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/mmLow.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/osSupSvc.h"
#include "framework/frText.h"
#include "platform/win/Input.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/PixelFiles.h"
#include "tests/support/InjectedClicks.h"
#include "tests/support/TestPictures.h"

namespace {

std::string AboutItemText(frDialog* dialog, INT32 item) {
  CHAR text[256] = {};
  frWindow* w = dialog->FindChild(item);
  if (w && w->platformWindow) GetWindowTextA(w->platformWindow->window, text, sizeof text);
  return text;
}

// The dialog's content area on the screen: what the picture fills.
frRect AboutContentRect(frWindow* w) {
  RECT r{};
  GetClientRect(w->platformWindow->window, &r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ClientToScreen(w->platformWindow->window, &a);
  ClientToScreen(w->platformWindow->window, &b);
  return frRect{a.x, a.y, b.x, b.y};
}

void SaveAboutPicture(frWindow* w, const std::string& name) {
  INT32 width = 0, height = 0;
  const std::vector<UINT32> pixels = WindowRgbPixels(w->platformWindow->window, &width, &height);
  if (!pixels.empty()) SaveTestPicture("revuriz", name, width, height, pixels);
}

// A left click at the middle of the screen rectangle.
void ClickAtMiddle(const frRect& r) {
  InjectClickAt(POINT{0, 0}, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class AboutBoxTest : public BuilderAppFixture {
 protected:
  // Cycles of the application's loop.
  void Cycles(INT32 n) {
    for (INT32 i = 0; i < n; ++i) app->PumpOnce();
  }
};

enum class SplashEnd { kDeadline, kClick, kKey };

TEST_F(AboutBoxTest, TheSplashEndsAtTheDeadlineAClickOrTheFirstKey) {
  struct Case {
    const char* what;
    SplashEnd end;
  };
  const Case cases[] = {
      {"ten seconds of the fake clock", SplashEnd::kDeadline},
      {"a click", SplashEnd::kClick},
      {"the first key", SplashEnd::kKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowSplashScreen(app);
    ASSERT_NE(app->splash, nullptr);
    ASSERT_TRUE(app->splash->IsKindOf(kTagAboutBox));
    EXPECT_FALSE(app->splash->IsKindOf(kTagDialog));
    EXPECT_TRUE(app->IsSplashShown());
    frWindow* splash = app->splash;
    EXPECT_TRUE(IsWindowVisible(splash->platformWindow->window));
    if (c.end == SplashEnd::kDeadline) {
      Cycles(2);
      SaveAboutPicture(splash, "splash");
    }
    // The splash has no web buttons: they sit in an empty rectangle.
    for (INT32 item : {kAboutWebSiteItem, kAboutDevelopersItem}) {
      const frRect b = splash->FindChild(item)->GetBounds();
      EXPECT_EQ(b.right - b.left, 0);
      EXPECT_EQ(b.bottom - b.top, 0);
    }
    platform::AdvanceFakeClock(9990);
    Cycles(3);
    ASSERT_EQ(app->splash, splash) << "before the deadline the splash stays";
    switch (c.end) {
      case SplashEnd::kDeadline:
        platform::AdvanceFakeClock(10);
        break;
      case SplashEnd::kClick:
        ClickAtMiddle(splash->GetScreenRect());
        break;
      case SplashEnd::kKey:
        InjectKeyStroke('A');
        break;
    }
    Cycles(3);
    EXPECT_EQ(app->splash, nullptr);
    EXPECT_FALSE(app->IsSplashShown());
    const std::vector<frWindow*>& idle = app->IdleListeners();
    EXPECT_EQ(std::find(idle.begin(), idle.end(), splash), idle.end());
  }
}

// Run does not show the splash yet (see BuilderApp::Run).
TEST_F(AboutBoxTest, RunShowsTheSplashFirstAndNotInBatchMode) {
  frWindow* seen = nullptr;
  RunToFirstIdle([&] { seen = app->splash; });
  ASSERT_NE(seen, nullptr);
  EXPECT_TRUE(seen->IsKindOf(kTagAboutBox));
  ASSERT_EQ(app->splash, seen);
  static_cast<AboutBox*>(app->splash)->EndModal(0);
  EXPECT_EQ(app->splash, nullptr);
  // The palettes opened while the splash stood took the activation; the
  // frame still shows itself active beside them, as without a splash.
  platform::WindowPixelsView frame{};
  ASSERT_TRUE(platform::WindowFramePixels(svc->frameWindow, &frame));
  ASSERT_NE(frame.bits, nullptr);
  UINT32 caption = 0;
  std::memcpy(&caption, frame.bits + 10 * frame.rowBytes + 4 * (frame.width / 2), 4);
  EXPECT_EQ(caption & 0xFFFFFF, 0x000080u) << std::hex << caption;

  app->batch = TRUE;
  ShowSplashScreen(app);
  EXPECT_EQ(app->splash, nullptr);
}

TEST_F(AboutBoxTest, TheBoxShowsVersionBuildAndMemoryAndEndsOnAStaticText) {
  auto* box = static_cast<AboutBox*>(app->CreateDialog(kDlgAbout, kWinSystemMenu));
  ASSERT_TRUE(box->IsKindOf(kTagAboutBox));
  EXPECT_FALSE(IsWindowVisible(box->platformWindow->window)) << "the box starts hidden";
  EXPECT_EQ(AboutItemText(box, kAboutVersionItem), "Version 5.0.1.3749");
  EXPECT_EQ(AboutItemText(box, kAboutBuildItem), "Build Aug  1 2001 08:08:18");
  mmSys* mm = host->GetMmSys();
  mmLow* low = host->GetMmLow();
  const UINT32 used = (mm->vtbl->GetHeapSize(mm) - mm->vtbl->GetFreeBytes(mm)) / 1024;
  const UINT32 available = low->vtbl->AvailableMemory(low) / 1024;
  EXPECT_EQ(AboutItemText(box, kAboutMemoryUsedItem), std::to_string(used));
  EXPECT_EQ(AboutItemText(box, kAboutMemoryAvailableItem), std::to_string(available));
  // Every static text notifies on a click.
  INT32 texts = 0;
  for (INT32 n = 4; frWindow* w = box->FindChild(n); ++n)
    if (w->IsKindOf(kTagText)) {
      EXPECT_EQ(static_cast<frText*>(w)->notifyOnClick, 1) << "item " << n;
      ++texts;
    }
  EXPECT_GT(texts, 10);
  // The FFmpeg credit stands in items 22 and 23, shown when movies play.
  EXPECT_EQ(AboutItemText(box, 22).rfind("Movies play through FFmpeg", 0), 0u);
  EXPECT_EQ(AboutItemText(box, 23).rfind("libswresample", 0), 0u);

  frDialogAnswer answer{kAboutBoxDialogId, 0};
  answer.whileOpen = [&](frDialog* d) {
    SaveAboutPicture(d, "about_box");
    ClickAtMiddle(d->FindChild(kAboutVersionItem)->GetScreenRect());
  };
  QueueFrameworkDialogAnswer(answer);
  EXPECT_EQ(box->RunModal(nullptr), 0);
  ASSERT_EQ(FrameworkDialogsAnswered().size(), 1u);
  EXPECT_TRUE(FrameworkDialogsAnswered()[0].answered);
  delete box;
}

TEST_F(AboutBoxTest, ThePictureTakesItemThreesCornerAndTheBoxItsSize) {
  // The box as its template lays it out, to compare with.
  frDialog plain(kAboutBoxDialogId, TRUE, kWinSystemMenu | kWinHidden);
  const frRect old = plain.GetScreenRect();  // the whole window
  const frRect item3 = plain.FindChild(kAboutPictureItem)->GetBounds();
  INT32 size[4] = {};
  osSupSvc* sup = host->GetOsSup();
  sup->Ops()->GetBitmapSize(sup, kAboutPictureId, size);
  ASSERT_GT(size[2], 100);
  ASSERT_GT(size[3], 100);

  AboutBox box(kAboutBoxDialogId, FALSE);
  EXPECT_EQ(box.FindChild(kAboutPictureItem), nullptr) << "the placeholder is gone";
  EXPECT_EQ(box.picture.left, item3.left);
  EXPECT_EQ(box.picture.top, item3.top);
  EXPECT_EQ(box.picture.right - box.picture.left, size[2]);
  EXPECT_EQ(box.picture.bottom - box.picture.top, size[3]);
  const frRect now = AboutContentRect(&box);
  EXPECT_EQ(now.right - now.left, size[2]);
  EXPECT_EQ(now.bottom - now.top, size[3]);
  const INT32 oldCentreX = (old.left + old.right) / 2, oldCentreY = (old.top + old.bottom) / 2;
  EXPECT_EQ(now.left, oldCentreX - size[2] / 2);
  EXPECT_EQ(now.top, oldCentreY - size[3] / 2 + 60);
}

}  // namespace

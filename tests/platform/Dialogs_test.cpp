// Message boxes and the colour dialog: what each records as it opens and
// the answers taken from the queue, then the default when it is empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/win/CommonDialogs.h"
#include "platform/win/User.h"

namespace {

TEST(DialogsTest, MessageBoxesAreRecordedAndAnswered) {
  platform::ClearMessageBoxes();
  platform::QueueMessageBoxAnswer(IDYES);
  platform::QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(MessageBoxA(0x24, "Save changes?", "Editor", MB_YESNOCANCEL | MB_ICONEXCLAMATION), IDYES);
  EXPECT_EQ(MessageBoxA(0, "Again?", "Editor", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxA(0, "CreateDIBSection errored = 0x8", "Error", MB_OK), IDOK);
  EXPECT_EQ(MessageBoxA(0, nullptr, nullptr, MB_OK), IDOK);

  const auto& shown = platform::MessageBoxesShown();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].owner, 0x24u);
  EXPECT_EQ(shown[0].text, "Save changes?");
  EXPECT_EQ(shown[0].caption, "Editor");
  EXPECT_EQ(shown[0].flags, MB_YESNOCANCEL | MB_ICONEXCLAMATION);
  EXPECT_EQ(shown[2].text, "CreateDIBSection errored = 0x8");
  EXPECT_EQ(shown[2].caption, "Error");
  EXPECT_EQ(shown[3].text, "");

  platform::QueueMessageBoxAnswer(IDNO);
  platform::ClearMessageBoxes();  // forgets the queued answer too
  EXPECT_TRUE(platform::MessageBoxesShown().empty());
  EXPECT_EQ(MessageBoxA(0, "x", "y", MB_YESNO), IDOK);
  platform::ClearMessageBoxes();
}

// Worker threads show boxes too: every box is recorded and every queued
// answer taken exactly once.
TEST(DialogsTest, MessageBoxesFromManyThreads) {
  platform::ClearMessageBoxes();
  for (int i = 0; i < 200; ++i) platform::QueueMessageBoxAnswer(IDYES);
  std::atomic<int> yes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&yes] {
      for (int i = 0; i < 100; ++i)
        if (MessageBoxA(0, "busy", "Worker", MB_OK) == IDYES) ++yes;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(yes.load(), 200);
  EXPECT_EQ(platform::MessageBoxesShown().size(), 400u);
  platform::ClearMessageBoxes();
}

TEST(DialogsTest, ColorDialogAnswers) {
  platform::ClearColorDialogs();
  COLORREF custom[16];
  for (int i = 0; i < 16; ++i) custom[i] = RGB(i, i, i);
  CHOOSECOLORA dialog{sizeof(CHOOSECOLORA), 0x30, RGB(1, 2, 3), custom, CC_RGBINIT | CC_FULLOPEN};

  // Chosen with changed custom colours; chosen alone; cancelled; an empty
  // queue cancels too.
  platform::ColorDialogAnswer changed{true, RGB(200, 100, 50), true, {}};
  std::fill_n(changed.custom, 16, RGB(9, 8, 7));
  platform::QueueColorDialogAnswer(changed);
  platform::QueueColorDialogAnswer({true, RGB(4, 5, 6), false, {}});
  platform::QueueColorDialogAnswer({false, RGB(7, 7, 7), true, {}});

  EXPECT_EQ(ChooseColorA(&dialog), 1);
  EXPECT_EQ(dialog.rgbResult, RGB(200, 100, 50));
  EXPECT_TRUE(std::all_of(custom, custom + 16, [](COLORREF c) { return c == RGB(9, 8, 7); }));
  custom[3] = RGB(1, 1, 1);
  EXPECT_EQ(ChooseColorA(&dialog), 1);
  EXPECT_EQ(dialog.rgbResult, RGB(4, 5, 6));
  EXPECT_EQ(custom[3], RGB(1, 1, 1));  // kept: the answer set no custom colours
  EXPECT_EQ(ChooseColorA(&dialog), 0);
  EXPECT_EQ(dialog.rgbResult, RGB(4, 5, 6));
  EXPECT_EQ(custom[0], RGB(9, 8, 7));
  EXPECT_EQ(ChooseColorA(&dialog), 0);
  EXPECT_EQ(ChooseColorA(nullptr), 0);

  // Each dialog as it opened.
  const auto& shown = platform::ColorDialogsShown();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].owner, 0x30u);
  EXPECT_EQ(shown[0].start, RGB(1, 2, 3));
  EXPECT_EQ(shown[0].flags, CC_RGBINIT | CC_FULLOPEN);
  EXPECT_EQ(shown[0].custom[5], RGB(5, 5, 5));
  EXPECT_EQ(shown[1].start, RGB(200, 100, 50));
  EXPECT_EQ(shown[1].custom[3], RGB(1, 1, 1));
  EXPECT_EQ(shown[1].custom[5], RGB(9, 8, 7));
  EXPECT_EQ(shown[3].start, RGB(4, 5, 6));
  platform::ClearColorDialogs();
  EXPECT_TRUE(platform::ColorDialogsShown().empty());
}

}  // namespace

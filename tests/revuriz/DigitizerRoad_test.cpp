// The digitizer in the tool, with the module double on COM1: ticking the
// Digitizer box of File > Revuriz Preferences... opens the arm and a new
// model's 3D cursor takes the arm's pose; unticking closes the port. More
// than 20 failed reads ask with dialog 216; a module that never answers is
// tried ten times and reported.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "builder/blDoc.h"
#include "builder/blObject.h"
#include "core/kernel/spClassTable.h"
#include "core/math/fxMat4.h"
#include "digi/Digitizer.h"
#include "digi/DigitizerArm.h"
#include "digi/SerialPort.h"
#include "frame/DigiAccess.h"
#include "frame/DigiModel.h"
#include "frame/auClassOps.h"
#include "frame/auCursor3.h"
#include "framework/frCheckBox.h"
#include "platform/win/User.h"
#include "revuriz/DigitizerDialog.h"
#include "revuriz/PreferencesDialog.h"
#include "revuriz/project/ProjectPanel.h"
#include "support/HciModuleDouble.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/MenuBarChoice.h"

namespace {

// Runs the real application against a simulated module that is bound to port 1 and started before
// a test switches the digitizer on. Tests open the arm through the preferences dialog or directly
// with app->SetDigitizer, and steer what the module answers with SetEncoders, SetButtons and
// SetSilent. Teardown goes the other way round: the digitizer is switched off while the module
// still runs, then the module is stopped and freed, and the project is closed last.
class DigitizerRoadTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    module = std::make_unique<HciModuleDouble>();
    module->BindPort(1);
    module->Start();
    frame = app->GetMainWindow();
    ShowWindow(frame, SW_SHOW);
    DrainMessages();
  }
  void TearDown() override {
    app->SetDigitizer(FALSE);
    module->Stop();
    module.reset();
    // Tests that open no project have no panel or no document here. Both change marks are cleared
    // first so that the project closes as unmodified.
    if (ProjectPanel* p = FindProjectPanel(app)) {
      if (blDoc* d = p->GetDocument()) {
        d->Ops()->SetDirtyFlag(d, FALSE);
        d->needsWebSave = FALSE;
      }
      p->CloseProject();
    }
    BuilderAppFixture::TearDown();
  }
  // File > Revuriz Preferences... with the Digitizer box set to `on`, OK.
  void ChooseDigitizer(BOOL on) {
    // The answer must be queued before the menu choice, because the dialog runs inside that
    // command.
    QueueFrameworkDialogAnswer(
        {.dialogId = static_cast<INT32>(kDlgRevurizPrefs), .button = 1, .whileOpen = [on](frDialog* d) {
           static_cast<frCheckBox*>(d->FindChild(kPrefItemDigitizer))->SetValue(on);
         }});
    ASSERT_TRUE(ChooseFromMenuBar(app, frame, "&File", kCmdRevurizPrefs));
  }

  std::unique_ptr<HciModuleDouble> module;
  HWND frame = 0;
};

TEST_F(DigitizerRoadTest, TheDigitizerBoxOpensTheArmAndTheCursorFollowsIt) {
  const int32_t counts[7] = {1200, 3400, 5600, 7800, 9000, 11000, 0};
  module->SetEncoders(counts);
  ChooseDigitizer(TRUE);
  ASSERT_TRUE(IsDigitizerOpen());
  EXPECT_NE(app->digitizer, 0u);
  EXPECT_NE(GetSerialHandle(1), INVALID_HANDLE_VALUE);

  // A model made now carries the cursor, which takes the arm's pose.
  blDoc* doc = app->OpenProject("K:\\digitizer.bld", FALSE);
  ASSERT_NE(doc, nullptr);
  blObject* item = doc->DocOps()->FindObjectName(doc, nullptr, "World");
  ASSERT_NE(item, nullptr);
  // Loaded here and unloaded only after the last use of the cursor, since the traced model is made
  // in the pool of a model from this chunk.
  ASSERT_NE(item->BlOps()->LoadChunk(item), nullptr);
  DigiModel* world = DigiModel::Of(item->BlOps()->GetAuObject(item));
  ASSERT_NE(world, nullptr);
  spClassTable* classes = AsBuilderHost(host)->GetSpClassTable();
  auto* modelClass = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, "DigiModel"));
  auto* traced = static_cast<DigiModel*>(auClassOps::NewUnit(modelClass, nullptr, PoolOf(world), nullptr));
  ASSERT_NE(traced, nullptr);
  auto* cursor = static_cast<auCursor3*>(traced->GetCursor());
  ASSERT_NE(cursor, nullptr);
  module->SetButtons(1);
  // The result reports the button, not whether a pose was read. The call also moves the cursor, so
  // it has to come before GetRelMatrix.
  EXPECT_EQ(auCursor3::Update(cursor), 1);  // a button is down
  fxMat4 placed{};
  cursor->GeoOps()->GetRelMatrix(cursor, &placed);
  const DigitizerArm* arm = GetDigitizerArm();
  // Arm positions are scaled by 72 and z changes sign: an arm at (1, 2, 3) puts the cursor at (72,
  // 144, -216).
  EXPECT_NEAR(placed.mX, arm->x * 72.0f, 1e-3);
  EXPECT_NEAR(placed.mY, arm->y * 72.0f, 1e-3);
  EXPECT_NEAR(placed.mZ, -arm->z * 72.0f, 1e-3);
  // Without this, an arm and a cursor both left at the origin would pass the three comparisons.
  EXPECT_GT(std::abs(placed.mX) + std::abs(placed.mY) + std::abs(placed.mZ), 1.0f);
  module->SetButtons(0);
  EXPECT_EQ(auCursor3::Update(cursor), 0);  // no button, the pose all the same
  item->BlOps()->UnloadChunk(item);

  ChooseDigitizer(FALSE);
  EXPECT_FALSE(IsDigitizerOpen());
  EXPECT_EQ(app->digitizer, 0u);
  EXPECT_EQ(GetSerialHandle(1), INVALID_HANDLE_VALUE);
}

TEST_F(DigitizerRoadTest, MoreThanTwentyFailedReadsAskWithDialog216) {
  // The module still answers while the port opens and falls silent afterwards, so the failures
  // come from pose reads and not from initialization.
  ASSERT_NE(app->SetDigitizer(TRUE), 0u);
  module->SetSilent(true);
  std::string shown, advice;
  QueueFrameworkDialogAnswer(
      {.dialogId = static_cast<INT32>(kDigitizerRetryDialogId), .button = 2, .whileOpen = [&](frDialog* d) {
         CHAR text[256] = {};
         d->FindChild(3)->GetText(text, sizeof text);
         shown = text;
         d->FindChild(4)->GetText(text, sizeof text);
         advice = text;
       }});
  const DigiAccess& access = GetDigiAccess();
  // 21 passes are the first count above the limit of 20. Each failed read still fills in a usable
  // matrix.
  for (int i = 0; i < 21; ++i) {
    fxMat4 pose{};
    EXPECT_FALSE(access.ReadDigitizerPose(&pose));
    EXPECT_EQ(pose.mXX, 1.0f);  // the identity
  }
  EXPECT_EQ(shown, "Timed out waiting for packet");
  EXPECT_EQ(advice, "Check that the electronics module is plugged in and turned on. Do you want to retry?");
  EXPECT_FALSE(IsDigitizerOpen());  // "No"
}

TEST_F(DigitizerRoadTest, AModuleThatNeverAnswersIsReportedAfterTenTries) {
  module->SetSilent(true);
  EXPECT_EQ(app->SetDigitizer(TRUE), 0u);
  const std::vector<std::string> texts = BoxTexts();
  // Ten boxes, one for each try at indexes 0 to 9, plus the closing message at index 10.
  ASSERT_EQ(texts.size(), 11u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(texts[i], "\nUnable to find HCI: port 1, 19200 baud\n");
  EXPECT_EQ(texts[10], "Digitizer initialization failed.");
  EXPECT_EQ(platform::MessageBoxesShown()[0].caption, "Digitizer");
}

}  // namespace

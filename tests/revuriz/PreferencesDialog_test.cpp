// The preferences dialog (158) over the application's record: the values
// shown, OK unchanged keeping every field but the recomputed score step,
// Ticks/Sec values too small to take, the undo limit trimming the history
// at once, the BMP alpha warning on each check and never on uncheck, Cancel
// changing nothing, the JPEG slider; and the keyboard statement carrying
// the window service's accelerators from one run of the tool to the next.
#include "revuriz/PreferencesDialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "core/objects/uArray.h"
#include "core/prefs/DigiPrefs.h"
#include "framework/frCheckBox.h"
#include "framework/frIntEdit.h"
#include "framework/frRealEdit.h"
#include "framework/frSlider.h"
#include "tests/revuriz/BuilderAppFixture.h"

namespace {

class PrefsCountingCommand : public UndoCommand {
 public:
  explicit PrefsCountingCommand(INT32* applied) : applied_(applied) {}
  void Apply() override { ++*applied_; }

 private:
  INT32* applied_;
};

// A copy of the record's fields the dialog edits.
struct PrefsSeen {
  BOOL digitizer;
  float scoreIncrement, scoreControlRate, scoreShiftRate;
  BOOL hirezMaterials;
  INT32 undoLimit;
  BOOL exportAlpha, savewinfo;
  INT32 jpegQuality;
  BOOL autoCheckUpdate, genGroundplane;
  bool operator==(const PrefsSeen&) const = default;
};

// Puts texts into the dialog's fields by item number, as the user leaves
// them (typing would go to wherever the field's caret stands), and sets the
// slider when `quality` is given.
std::function<void(frDialog*)> Fields(std::vector<std::pair<INT32, std::string>> texts,
                                      float quality = 0.0f) {
  return [texts, quality](frDialog* d) {
    for (const auto& [item, text] : texts) d->FindChild(item)->SetText(text.c_str());
    if (quality > 0.0f) static_cast<frSlider*>(d->FindChild(kPrefItemJpegQuality))->SetValue(quality);
  };
}

PrefsSeen SeenOf(const DigiPrefs* p) {
  return {p->digitizer,      p->scoreIncrement,  p->scoreControlRate, p->scoreShiftRate,
          p->hirezMaterials, p->undoLimit,       p->exportAlpha,      p->savewinfo,
          p->jpegQuality,    p->autoCheckUpdate, p->genGroundplane};
}

class PreferencesDialogTest : public BuilderAppFixture {
 protected:
  DigiPrefs* Prefs() { return AsBuilderHost(host)->digiPrefs; }
  // Runs dialog 158 as its command does, answered by `answer`.
  INT32 Run(frDialogAnswer answer) {
    answer.dialogId = static_cast<INT32>(kDlgRevurizPrefs);
    QueueFrameworkDialogAnswer(answer);
    frDialog* dialog = app->CreateDialog(kDlgRevurizPrefs, kWinSystemMenu);
    EXPECT_NE(dynamic_cast<PreferencesDialog*>(dialog), nullptr);
    const INT32 result = dialog->RunModal(nullptr);
    delete dialog;
    return result;
  }
  // Values away from the defaults.
  void SetOddValues() {
    DigiPrefs* p = Prefs();
    p->digitizer = TRUE;
    p->scoreIncrement = 0.3f;
    p->scoreControlRate = 0.75f;
    p->scoreShiftRate = 2.5f;
    p->hirezMaterials = FALSE;
    p->undoLimit = 7;
    p->exportAlpha = TRUE;
    p->savewinfo = FALSE;
    p->jpegQuality = 63;
    p->autoCheckUpdate = FALSE;
    p->genGroundplane = FALSE;
  }
};

TEST_F(PreferencesDialogTest, ShowsTheRecord) {
  SetOddValues();
  Run({.dialogId = 0, .button = 2, .whileOpen = [](frDialog* d) {
         auto check = [d](INT32 item) { return static_cast<frCheckBox*>(d->FindChild(item))->GetValue(); };
         auto real = [d](INT32 item) { return static_cast<frRealEdit*>(d->FindChild(item))->GetValue(); };
         EXPECT_EQ(check(3), 1);
         EXPECT_NEAR(real(4), 1.0f / 0.3f, 1e-4f) << "ticks per second";
         EXPECT_EQ(real(5), 0.75f);
         EXPECT_EQ(real(6), 2.5f);
         EXPECT_EQ(check(7), 0);
         EXPECT_EQ(static_cast<frIntEdit*>(d->FindChild(8))->GetValue(), 7);
         EXPECT_EQ(check(9), 1);
         EXPECT_EQ(check(10), 0);
         frWindow* item11 = d->FindChild(11);
         ASSERT_TRUE(item11 && item11->IsKindOf(kTagSlider));
         auto* slider = static_cast<frSlider*>(item11);
         EXPECT_EQ(slider->GetValue(), 63.0f);
         EXPECT_EQ(slider->minimum, 1.0f);
         EXPECT_EQ(slider->range, 99.0f);
         ASSERT_NE(slider->valueField, nullptr);
         EXPECT_EQ(slider->valueField->precision, 0);
         CHAR text[64];
         slider->valueField->GetText(text, sizeof text);
         EXPECT_STREQ(text, "63");
         EXPECT_EQ(check(12), 0);
         EXPECT_EQ(check(13), 0);
       }});
}

TEST_F(PreferencesDialogTest, OkUnchangedKeepsAllButTheRecomputedIncrement) {
  SetOddValues();
  PrefsSeen expected = SeenOf(Prefs());
  // The field shows 1 / 0.3 with four decimals; OK takes the reciprocal of
  // what it shows.
  expected.scoreIncrement = 1.0f / 3.3333f;
  EXPECT_EQ(Run({.dialogId = 0, .button = 1}), 1);
  EXPECT_EQ(SeenOf(Prefs()), expected);
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(PreferencesDialogTest, OkStoresEveryControl) {
  Run({.dialogId = 0,
       .button = 1,
       .values = {{3, 1}, {7, 0}, {10, 0}, {12, 0}, {13, 0}},
       .whileOpen = Fields({{4, "20"}, {5, "1.5"}, {6, "0.125"}, {8, "9"}}, 57.0f)});
  const PrefsSeen expected{TRUE, 0.05f, 1.5f, 0.125f, FALSE, 9, FALSE, FALSE, 57, FALSE, FALSE};
  EXPECT_EQ(SeenOf(Prefs()), expected);
}

TEST_F(PreferencesDialogTest, TicksPerSecondTooSmallAreIgnored) {
  for (const char* typed : {"0", "0.00001", "-4", "0.000001"}) {
    SCOPED_TRACE(typed);
    Prefs()->scoreIncrement = 0.5f;
    Run({.dialogId = 0, .button = 1, .whileOpen = Fields({{4, typed}})});
    EXPECT_EQ(Prefs()->scoreIncrement, 0.5f);
  }
  Run({.dialogId = 0, .button = 1, .whileOpen = Fields({{4, "0.0001"}})});
  EXPECT_EQ(Prefs()->scoreIncrement, 1.0f / 0.0001f) << "just above the bound is taken";
}

TEST_F(PreferencesDialogTest, ALowerUndoLimitDropsTheOldestStepsAtOk) {
  UndoHistory* undo = AsBuilderHost(host)->undoHistory;
  undo->SetLimit(-1);
  INT32 applied[4] = {};
  for (INT32& a : applied) {
    undo->BeginGroup();
    auto command = UndoCommandPtr(new PrefsCountingCommand(&a));
    command->Apply();
    undo->Record(std::move(command));
    undo->EndGroup();
  }
  Run({.dialogId = 0, .button = 1, .whileOpen = [undo](frDialog* d) {
         Fields({{8, "2"}})(d);
         EXPECT_EQ(undo->undoStack.Count(), 4) << "nothing before OK";
       }});
  EXPECT_EQ(Prefs()->undoLimit, 2);
  EXPECT_EQ(undo->undoStack.Count(), 2);
  // The newest two are kept: undoing them reaches the last two edits only.
  for (INT32 i = 0; i < 3; ++i) undo->Undo();
  EXPECT_EQ(std::vector<INT32>(applied, applied + 4), std::vector<INT32>({1, 1, 2, 2}));
}

TEST_F(PreferencesDialogTest, TheAlphaWarningOnEachCheckNeverOnUncheck) {
  Prefs()->exportAlpha = FALSE;
  Run({.dialogId = 0, .button = 2, .values = {{9, 1}, {9, 0}, {9, 1}, {9, 0}}});
  EXPECT_EQ(BoxTexts(), std::vector<std::string>(2, kAlphaBmpWarning));
  platform::ClearMessageBoxes();
  Prefs()->exportAlpha = TRUE;
  Run({.dialogId = 0, .button = 1, .values = {{9, 0}}});
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(Prefs()->exportAlpha, FALSE);
}

TEST_F(PreferencesDialogTest, CancelChangesNothing) {
  SetOddValues();
  const PrefsSeen before = SeenOf(Prefs());
  UndoHistory* undo = AsBuilderHost(host)->undoHistory;
  const INT32 limit = undo->limit;
  EXPECT_EQ(Run({.dialogId = 0,
                 .button = 2,
                 .values = {{3, 0}, {7, 1}, {9, 0}, {10, 1}, {12, 1}, {13, 1}},
                 .whileOpen = Fields({{4, "50"}, {5, "9"}, {6, "9"}, {8, "1"}}, 5.0f)}),
            0);
  EXPECT_EQ(SeenOf(Prefs()), before);
  EXPECT_EQ(undo->limit, limit);
}

// The keyboard statement: the service's table is written at exit and
// replaces the built-in bindings at the next start.
TEST_F(PreferencesDialogTest, TheAcceleratorsSurviveARestart) {
  const ACCEL mine[] = {{FVIRTKEY | FCONTROL | FNOINVERT, 'K', 40001}, {FNOINVERT, 'q', 40002}};
  uArray* list = svc->Ops()->CopyAccelerators(svc);
  ASSERT_NE(list, nullptr);
  list = uArray::SetNumElements(list, 2);
  std::memcpy(uArray::GetElemPtr(list, 0), mine, sizeof mine);
  svc->Ops()->SetAccelerators(svc, list);
  Prefs()->jpegQuality = 33;
  delete app;  // writes Revuriz.prf
  app = nullptr;
  std::ifstream in(dir_ / "user" / "Revuriz.prf", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("keyboard { 2, 40001, 11, 75, 40002, 2, 113} ;"), std::string::npos) << text;

  // A fresh table from the resource, then the next start reads the file.
  svc->Ops()->SetAccelerators(svc, svc->Ops()->LoadAcceleratorList(svc, kAcceleratorsId));
  app = new BuilderApp(host);
  TheProcess().app = app;
  EXPECT_EQ(Prefs()->jpegQuality, 33);
  uArray* now = svc->accelList.get();
  ASSERT_NE(now, nullptr);
  ASSERT_EQ(now->numElems, 2);
  const auto* entries = static_cast<const ACCEL*>(uArray::GetElemPtr(now, 0));
  for (INT32 i = 0; i < 2; ++i) {
    EXPECT_EQ(entries[i].fVirt, mine[i].fVirt) << i;
    EXPECT_EQ(entries[i].key, mine[i].key) << i;
    EXPECT_EQ(entries[i].cmd, mine[i].cmd) << i;
  }
}

}  // namespace

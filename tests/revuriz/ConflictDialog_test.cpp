// The name-conflict question: each button, Return and Escape answer by the
// button's item number (1 merge, 2 cancel, 3 replace), the name shows in
// item 4, a batch run cancels unasked; and a sound dropped into a package
// that has a sound of its name, where the builder does with each answer
// what it stands for.
#include "revuriz/project/ConflictDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/blPackage.h"
#include "core/kernel/PtrList.h"
#include "framework/frDialogScript.h"
#include "platform/LowMemory.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "platform/win/WindowMessages.h"
#include "revuriz/project/ProjectList.h"
#include "tests/revuriz/DialogPicture.h"
#include "tests/revuriz/OpenProjectFixture.h"

namespace {

enum class ConflictAct { kReturn, kEscape, kClick };

std::string ItemText(frDialog* dialog, INT32 item) {
  CHAR text[256] = {};
  frWindow* w = dialog->FindChild(item);
  if (w && w->platformWindow) GetWindowTextA(w->platformWindow->window, text, sizeof text);
  return text;
}

// Presses the button of the item as a user does: a click in its middle, or
// the key.
void Act(frDialog* dialog, ConflictAct act, INT32 item) {
  if (act == ConflictAct::kClick) {
    const frRect r = dialog->FindChild(item)->GetScreenRect();
    const INT32 x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    platform::InjectMouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    platform::InjectMouse(WM_LBUTTONUP, x, y, 0);
    return;
  }
  const INT32 key = act == ConflictAct::kReturn ? VK_RETURN : VK_ESCAPE;
  platform::InjectKey(key, true);
  platform::InjectKey(key, false);
}

// What the dialog showed while it ran.
struct ConflictShown {
  std::string question, name, merge, cancel, replace;
};

class ConflictDialogTest : public OpenProjectFixture {
 protected:
  void TearDown() override {
    OpenProjectFixture::TearDown();
    platform::InputReset();
  }
  // Queues the user's act on the next conflict dialog; what it showed lands
  // in shown.
  void AnswerNext(ConflictAct act, INT32 item, ConflictShown* shown, const char* picture = nullptr) {
    frDialogAnswer answer{static_cast<INT32>(kConflictDialogId), 0};
    answer.whileOpen = [=](frDialog* d) {
      shown->question = ItemText(d, 5);
      shown->name = ItemText(d, kConflictNameItem);
      shown->merge = ItemText(d, kConflictMergeItem);
      shown->cancel = ItemText(d, kConflictCancelItem);
      shown->replace = ItemText(d, kConflictReplaceItem);
      if (picture) {
        DrainMessages();
        SaveDialogPicture(d->platformWindow->window, "revuriz", picture);
      }
      Act(d, act, item);
    };
    QueueFrameworkDialogAnswer(answer);
  }
  // The test project again as its file holds it, in a new project window.
  void Reopen() {
    if (ProjectPanel* p = FindProjectPanel(app)) {
      doc->Ops()->SetDirtyFlag(doc, FALSE);
      doc->needsWebSave = FALSE;
      p->CloseProject();
    }
    builder->undoHistory->Clear();
    doc = app->OpenFile("K:\\project\\game.bld");
    ASSERT_NE(doc, nullptr);
    panel = FindProjectPanel(app);
    ASSERT_NE(panel, nullptr);
  }
  // The package's items as "name=file", in order.
  std::vector<std::string> Items(const CHAR* package) {
    std::vector<std::string> out;
    blPackage* p = doc->DocOps()->FindPackage(doc, package);
    for (frObject* o = p ? p->Ops()->GetDownObj(p) : nullptr; o; o = o->Ops()->GetRightObj(o)) {
      CHAR name[blNameSize] = "", file[MAX_PATH] = "";
      o->Ops()->GetName(o, name);
      o->Ops()->GetFilename(o, file);
      out.push_back(std::string(name) + "=" + file);
    }
    return out;
  }
  blObject* Item(const CHAR* package, const CHAR* name) {
    blPackage* p = doc->DocOps()->FindPackage(doc, package);
    for (frObject* o = p ? p->Ops()->GetDownObj(p) : nullptr; o; o = o->Ops()->GetRightObj(o)) {
      CHAR text[blNameSize] = "";
      o->Ops()->GetName(o, text);
      if (std::string(text) == name) return static_cast<blObject*>(o);
    }
    return nullptr;
  }
};

TEST_F(ConflictDialogTest, EachButtonAndKeyAnswersItsItem) {
  // clang-format off
  const struct {
    const char* what;
    ConflictAct act;
    INT32 item;    // the button clicked
    INT32 answer;
  } cases[] = {
      {"Return: the default, Merge Dependencies", ConflictAct::kReturn, 0,                    1},
      {"Escape: Cancel",                          ConflictAct::kEscape, 0,                    2},
      {"click Merge Dependencies",                ConflictAct::kClick,  kConflictMergeItem,   1},
      {"click Cancel",                            ConflictAct::kClick,  kConflictCancelItem,  2},
      {"click Replace It",                        ConflictAct::kClick,  kConflictReplaceItem, 3},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearFrameworkDialogScript();
    ConflictShown shown;
    AnswerNext(c.act, c.item, &shown, c.act == ConflictAct::kReturn ? "name_conflict" : nullptr);
    EXPECT_EQ(app->AskNameConflict("voice8k"), c.answer);
    ASSERT_EQ(FrameworkDialogsAnswered().size(), 1u);
    EXPECT_TRUE(FrameworkDialogsAnswered()[0].answered);
    EXPECT_EQ(shown.question, "There is already an object in the destination with the name:");
    EXPECT_EQ(shown.name, "voice8k");
    EXPECT_EQ(shown.merge, "Merge Dependencies");
    EXPECT_EQ(shown.cancel, "Cancel");
    EXPECT_EQ(shown.replace, "Replace It");
  }
  // A batch run has nobody to ask: Cancel, no dialog.
  ClearFrameworkDialogScript();
  app->batch = TRUE;
  EXPECT_EQ(app->AskNameConflict("voice8k"), 2);
  app->batch = FALSE;
  EXPECT_TRUE(FrameworkDialogsAnswered().empty());
}

TEST_F(ConflictDialogTest, TheBuilderMergesCancelsOrReplacesByTheAnswer) {
  const std::string mainVoice = "voice8k=K:\\project\\media\\voice8k.wav";
  const std::string artVoice = "voice8k=K:\\project\\media\\music22k.wav";
  const std::vector<std::string> mainRest = {"World=", "Cube=K:\\project\\media\\cube.mdl",
                                             "Spinner=K:\\project\\Spinner.ksc"};
  const std::vector<std::string> artRest = {"picture=K:\\project\\media\\picture.bmp",
                                            "Guard=K:\\project\\media\\guard.tsk",
                                            "Spin=K:\\project\\media\\spin.bvr"};
  std::vector<std::string> mainWhole = mainRest, artWhole = artRest, artReplaced = artRest;
  mainWhole.insert(mainWhole.begin() + 1, mainVoice);
  artWhole.insert(artWhole.begin(), artVoice);
  artReplaced.push_back(mainVoice);  // the moved item goes last
  const struct {
    const char* what;
    INT32 button;
    std::vector<std::string> main, art;  // the packages' items after the drop
  } cases[] = {
      {"merge: Art's sound stays, the dropped one goes", kConflictMergeItem, mainRest, artWhole},
      {"cancel: nothing moves", kConflictCancelItem, mainWhole, artWhole},
      {"replace: Art's sound goes, the dropped one comes, once", kConflictReplaceItem, mainRest, artReplaced},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reopen();
    // Art's sound takes the name of Main's.
    blObject* music = Item("Art", "music22k");
    ASSERT_NE(music, nullptr);
    music->Ops()->SetName(music, "voice8k");
    blObject* voice = Item("Main", "voice8k");
    ASSERT_NE(voice, nullptr);
    ClearFrameworkDialogScript();
    ConflictShown shown;
    AnswerNext(ConflictAct::kClick, c.button, &shown);
    // The user drops Main's sound onto Art in the project window.
    ProjectList* list = panel->GetList();
    auto* payload = new (platform::LowAlloc(sizeof(PtrList))) PtrList{};
    payload->Append(voice);
    list->DropObjects(list->FindObjectEntry(doc->DocOps()->FindPackage(doc, "Art")), kDropInto, payload);
    list->FreeList(payload);
    ASSERT_EQ(FrameworkDialogsAnswered().size(), 1u);
    EXPECT_EQ(FrameworkDialogsAnswered()[0].result, c.button);
    EXPECT_EQ(shown.name, "voice8k");
    EXPECT_EQ(Items("Main"), c.main);
    EXPECT_EQ(Items("Art"), c.art);
  }
}

}  // namespace

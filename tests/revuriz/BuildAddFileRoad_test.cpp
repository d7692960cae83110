// A sound added to an open project as a user adds one: the test project
// (a copy of tests/data/revuriz/project) is opened with File > Open...
// chosen from the menu bar, its file typed into the open-file dialog; the
// 8 kHz voice WAV is then opened with the running tool, as the desktop
// hands it a document (a second start hands its command line over). The
// application's OpenFile gives the file to the project panel, whose add
// builds it in the first package as a sound item: a voice by its rate, its
// engine sound holding the samples. Edit > Undo from the menu bar takes the
// item out of the project again. The frame with the panel is written as
// build-add-file.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "builder/blSound.h"
#include "core/sound/Sound.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/WindowTree.h"
#include "revuriz/RevurizScreens.h"
#include "revuriz/project/ProjectPanel.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/MenuBarChoice.h"
#include "tests/support/FileDialogDriver.h"

namespace {

namespace fs = std::filesystem;

constexpr UINT32 kOpenCommand = 40002;
constexpr UINT32 kUndoCommand = 40010;

class BuildAddFileRoadTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    builder = AsBuilderHost(host);
    ASSERT_NE(builder, nullptr);
    builder->undoHistory->Clear();
    platform::ClearFileDialogs();
    fs::copy(fs::path(KEMRA_TEST_DATA) / "revuriz" / "project", dir_ / "project",
             fs::copy_options::recursive);
    fs::create_directories(dir_ / "inbox");
    fs::copy_file(dir_ / "project" / "media" / "voice8k.wav", dir_ / "inbox" / "greeting.wav");
    frame = app->GetMainWindow();
    ASSERT_NE(GetMenu(frame), 0u);
    ShowWindow(frame, SW_SHOW);
    DrainMessages();
  }
  void TearDown() override {
    if (ProjectPanel* panel = FindProjectPanel(app)) {
      // Closed unsaved: the copy is thrown away with the folder.
      if (blDoc* doc = panel->GetDocument()) {
        doc->Ops()->SetDirtyFlag(doc, FALSE);
        doc->needsWebSave = FALSE;
      }
      panel->CloseProject();
    }
    builder->undoHistory->Clear();
    platform::ClearFileDialogs();
    BuilderAppFixture::TearDown();
  }

  // The sound items of the package, in order.
  static std::vector<blSound*> Sounds(blPackage* package) {
    std::vector<blSound*> out;
    for (frObject* o = package->Ops()->GetDownObj(package); o; o = o->Ops()->GetRightObj(o))
      if (blSound::IsSoundItem(o)) out.push_back(static_cast<blSound*>(o));
    return out;
  }
  // The command line handed over as a second start of the tool hands it.
  void HandOver(const std::string& line) {
    COPYDATASTRUCT data{};
    data.dwData = 1;
    data.cbData = static_cast<UINT32>(line.size() + 1);
    data.lpData = const_cast<char*>(line.c_str());
    SendMessageA(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    for (int i = 0; i < 4; ++i) app->PumpOnce();
  }
  void Picture(const std::string& name) {
    EXPECT_TRUE(WriteWindowPng(frame, (dir_ / name).string()));
    if (const char* folder = std::getenv("KEMRA_TEST_PICTURES"))
      WriteWindowPng(frame, (fs::path(folder) / name).string());
  }

  BuilderHost* builder = nullptr;
  HWND frame = 0;
};

TEST_F(BuildAddFileRoadTest, AnOpenedVoiceWaveIsAddedAsAVoiceSoundAndEditUndoTakesItOut) {
  // File > Open...: the project file typed into the dialog, OK clicked.
  platform::QueueFileDialogAnswer({false, "", [](HWND d) {
                                     FileDialogType(d, "K:\\project\\game.bld");
                                     FileDialogClick(d, IDOK);
                                   }});
  ASSERT_TRUE(ChooseFromMenuBar(app, frame, "&File", kOpenCommand));
  ASSERT_EQ(platform::FileDialogsShown().size(), 1u);
  blDoc* project = app->GetProject();
  ASSERT_NE(project, nullptr);
  ProjectPanel* panel = FindProjectPanel(app);
  ASSERT_NE(panel, nullptr);
  blPackage* main = project->DocOps()->GetFirstPackage(project);
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(Sounds(main).size(), 1u);  // the project's own voice
  builder->undoHistory->Clear();

  HandOver("K:\\inbox\\greeting.wav");
  std::vector<blSound*> sounds = Sounds(main);
  ASSERT_EQ(sounds.size(), 2u);
  blSound* added = sounds[1];
  CHAR text[blPathSize] = "";
  added->Ops()->GetName(added, text);
  EXPECT_STREQ(text, "greeting");
  added->Ops()->GetFilename(added, text);
  EXPECT_STREQ(text, "K:\\inbox\\greeting.wav");
  EXPECT_EQ(added->audioType, batVoice);
  ASSERT_NE(added->itsId, 0u);
  auto* sound = static_cast<::Sound*>(added->BlOps()->LoadObject(added));
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->soundType, sndTypeWave);
  auto* wave = static_cast<WaveData*>(sound->hSound.get());
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->rate, 8000);
  EXPECT_GT(wave->dataSize, 0);
  added->BlOps()->UnloadChunk(added);
  EXPECT_EQ(UndoSteps(), 1);
  Picture("build-add-file.png");

  // The user clicks into the project panel, then chooses Edit > Undo.
  const HWND panelWindow = panel->platformWindow->window;
  RECT place{};
  GetWindowRect(panelWindow, &place);
  InjectClickAt(POINT{place.left, place.top}, (place.right - place.left) / 2, (place.bottom - place.top) / 2);
  for (int i = 0; i < 2; ++i) app->PumpOnce();
  ASSERT_TRUE(ChooseFromMenuBar(app, frame, "&Edit", kUndoCommand));
  EXPECT_EQ(UndoSteps(), 0);
  sounds = Sounds(main);
  ASSERT_EQ(sounds.size(), 1u);
  sounds[0]->Ops()->GetName(sounds[0], text);
  EXPECT_STREQ(text, "voice8k");
}

}  // namespace

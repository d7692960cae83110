// The sound and phoneme units and the sound service on sound files sox and
// mido made (tests/data/sound): the places a moved sound file is looked
// for, in order; a behaviour file moved with its "Sounds" folder finding
// its sound without asking; two keys naming one sound sharing it; the
// locate-file dialog's answers; a sound unit in a tree file; WAV, MIDI and
// other files read, and a reload that reads nothing; the phoneme file's
// header.
#include "frame/auSound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "builder/blObject.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/spObjRefTable.h"
#include "core/sound/Phoneme.h"
#include "core/sound/Sound.h"
#include "core/sound/wave.h"
#include "core/text/trText.h"
#include "frame/HostInFolder.h"
#include "frame/UnitFileText.h"
#include "frame/auClassOps.h"
#include "frame/auPhoneme.h"
#include "frame/frBuilderAccess.h"
#include "frame/frObjectClass.h"
#include "platform/win/User.h"
#include "support/HostOutputRecorder.h"
#include "support/TestAuthoringApp.h"

namespace sound_unit_test {

namespace fs = std::filesystem;

// The sound fixtures lie beside the mesh fixtures.
fs::path SoundData(const char* name) { return fs::path(KEMRA_MESH_DATA).parent_path() / "sound" / name; }

// The locate-file dialog's answer and what it was asked.
struct Locate {
  INT32 answer = 1;
  std::string chosen;
  std::vector<std::string> texts;
  std::vector<std::string> types;
};
Locate& TheLocate() {
  static Locate locate;
  return locate;
}
INT32 AnswerLocate(const CHAR* text, const CHAR* types, CHAR* path) {
  Locate& l = TheLocate();
  l.texts.emplace_back(text);
  l.types.emplace_back(types);
  if (l.answer == blLocateFound) std::snprintf(path, 260, "%s", l.chosen.c_str());
  return l.answer;
}

// A project that knows the engine objects its units added (AddBlObj) and
// finds them by class and name, standing in for the project document.
struct StandInProject {
  std::vector<spHandle*> objects;
};
StandInProject& TheProject() {
  static StandInProject project;
  return project;
}
blDoc* const kStandInDoc = reinterpret_cast<blDoc*>(&TheProject());
blObject* ItemOf(spHandle* object) { return reinterpret_cast<blObject*>(object); }

class SoundUnitTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("ausound-", &dir_);
    ASSERT_NE(host_, nullptr);
    host_->Ops()->LoadScriptTypes(host_, host_->pool);
    TheLocate() = Locate{};
    TheProject() = StandInProject{};
    app_ = blAppAccess{};
    app_.LocateFile = AnswerLocate;
    previousApp_ = GetBuilderAppAccess();
    SetBuilderAppAccess(&app_);
  }
  void TearDown() override {
    if (previousBuilder_) SetFrameBuilderAccess(previousBuilder_);
    SetBuilderAppAccess(previousApp_);
    for (frObject* o : made_) o->Ops()->HDispose(o);
    platform::ClearMessageBoxes();
    CloseHostInFolder(host_, dir_);
  }

  spClass* Find(const CHAR* name) {
    spClassTable* classes = host_->GetSpClassTable();
    return classes->Ops()->FindClassByName(classes, name);
  }
  template <class T = auObject>
  T* NewUnit(const CHAR* className) {
    auObject* unit =
        auClassOps::NewUnit(static_cast<auClass*>(Find(className)), nullptr, host_->pool, nullptr);
    if (unit) made_.push_back(unit);
    return static_cast<T*>(unit);
  }
  fiSys* Files() { return host_->GetFiSys(); }

  // Makes the file at a K: path (folders made too), a copy of the fixture
  // or the given text.
  void Put(const std::string& kpath, const char* fixture, const std::string& text = "") {
    std::string rel = kpath.substr(3);
    for (char& c : rel)
      if (c == '\\') c = '/';
    fs::path at = dir_ / rel;
    fs::create_directories(at.parent_path());
    if (fixture)
      fs::copy_file(SoundData(fixture), at, fs::copy_options::overwrite_existing);
    else
      std::ofstream(at, std::ios::binary) << text;
  }
  std::string Text(const std::string& rel) {
    std::ifstream in(dir_ / rel, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The answers of the project stand-in, installed over the builder's.
  void UseStandInProject() {
    builder_ = FrameBuilderAccess();
    builder_.GetBlDoc = [](auObject*) { return kStandInDoc; };
    builder_.AddModel = [](blDoc*, spHandle* model) {
      TheProject().objects.push_back(model);
      return ItemOf(model);
    };
    builder_.FindObject = [](blDoc*, spHandle* model) -> blObject* {
      for (spHandle* o : TheProject().objects)
        if (o == model) return ItemOf(o);
      return nullptr;
    };
    builder_.FindObjectName = [](blDoc*, spClass* cls, const CHAR* name) -> blObject* {
      for (spHandle* o : TheProject().objects) {
        CHAR own[64] = "";
        auto* object = static_cast<Object*>(o);
        object->Ops()->GetName(object, own);
        if (o->IsAFast(cls) && std::string(own) == name) return ItemOf(o);
      }
      return nullptr;
    };
    previousBuilder_ = SetFrameBuilderAccess(&builder_);
  }

  // The sound a reference of the unit's engine object names, bound.
  Sound* Bound(auObject* unit, spObjRef ref) {
    spObjRefTable* table = ObjRefTableOfPool(PoolOf(unit->itsMdObj.get()));
    spHandle* target = table->Ops()->GetRefObj(table, ref);
    return target && target->IsAFast(SoundClass()) ? static_cast<Sound*>(target) : nullptr;
  }
  static std::string FileOf(frObject* unit) {
    CHAR file[260] = "";
    unit->Ops()->GetFilename(unit, file);
    return file;
  }
  INT32 SoundUnits() {
    INT32 n = 0;
    PoolIterator walk(host_->pool, SoundClass(), 0);
    while (walk.Next()) ++n;
    return n;
  }

  // A behaviour file written at `written` and read at `read`: the stream is
  // left open after its header, as a behaviour file's reader holds it while
  // its keys ask for their sounds.
  void OpenMovedFile(const std::string& written, const std::string& read, trText* in) {
    Put(written, nullptr, "");
    ASSERT_EQ(
        WriteTextFile(host_, written, [](trText* out) { trStruct::WriteFileHeader(out, "Behavior", 300); }),
        0);
    Put(read, nullptr, "");
    std::string from = written.substr(3), to = read.substr(3);
    for (std::string* s : {&from, &to})
      for (char& c : *s)
        if (c == '\\') c = '/';
    fs::copy_file(dir_ / from, dir_ / to, fs::copy_options::overwrite_existing);
    ASSERT_EQ(RaisedCode([&] {
                in->OpenRead(read.c_str());
                CHAR kind[64];
                UINT32 version = 0;
                trStruct::ReadFileHeader(in, kind, sizeof kind, &version, nullptr, 0);
              }),
              0);
  }

  fs::path dir_;
  BuilderHost* host_ = nullptr;
  std::vector<frObject*> made_;
  blAppAccess app_{};
  const blAppAccess* previousApp_ = nullptr;
  frBuilderAccess builder_{};
  const frBuilderAccess* previousBuilder_ = nullptr;
};

// Where a sound file that moved is looked for, first found first: the
// "Sounds" folder beside the new folder, then inside it, the new folder,
// the old place relative to the file that moved, then each sub-folder (not
// one beginning with '.'). A file without a folder is looked for in the
// new folder only; with no new folder, the file itself comes first. When
// nothing is found the last place tried is left.
TEST_F(SoundUnitTest, ResolveSoundPathLooksInItsOrder) {
  struct Row {
    const char* what;
    const char* file;
    const char* newFolder;
    std::vector<std::string> present;
    bool found;
    const char* answer;  // the path answered (the last tried when not found)
  };
  const Row rows[] = {
      {"Sounds beside the new folder comes first",
       "K:\\old\\beh\\snd\\step.wav",
       "K:\\new\\beh",
       {"K:\\new\\Sounds\\step.wav", "K:\\new\\beh\\Sounds\\step.wav", "K:\\new\\beh\\step.wav"},
       true,
       "K:\\new\\Sounds\\step.wav"},
      {"then Sounds inside it",
       "K:\\old\\beh\\snd\\step.wav",
       "K:\\new\\beh",
       {"K:\\new\\beh\\Sounds\\step.wav", "K:\\new\\beh\\step.wav"},
       true,
       "K:\\new\\beh\\Sounds\\step.wav"},
      {"then the new folder",
       "K:\\old\\beh\\snd\\step.wav",
       "K:\\new\\beh",
       {"K:\\new\\beh\\step.wav", "K:\\new\\beh\\snd\\step.wav"},
       true,
       "K:\\new\\beh\\step.wav"},
      {"then the old place relative to the moved file",
       "K:\\old\\beh\\snd\\step.wav",
       "K:\\new\\beh",
       {"K:\\new\\beh\\snd\\step.wav", "K:\\new\\beh\\clips\\step.wav", "K:\\old\\beh\\snd\\step.wav"},
       true,
       "K:\\new\\beh\\snd\\step.wav"},
      {"then a sub-folder",
       "K:\\old\\beh\\snd\\step.wav",
       "K:\\new\\beh",
       {"K:\\new\\beh\\clips\\step.wav", "K:\\old\\beh\\snd\\step.wav"},
       true,
       "K:\\new\\beh\\clips\\step.wav"},
      {"a sub-folder beginning with '.' is skipped",
       "K:\\old\\beh\\snd\\step.wav",
       "K:\\new\\beh",
       {"K:\\new\\beh\\.hidden\\step.wav"},
       false,
       "K:\\new\\beh\\snd\\step.wav"},
      {"the old place itself is not looked at",
       "K:\\old\\beh\\snd\\step.wav",
       "K:\\new\\beh",
       {"K:\\old\\beh\\snd\\step.wav"},
       false,
       "K:\\new\\beh\\snd\\step.wav"},
      {"a file without a folder: the new folder only",
       "step.wav",
       "K:\\new\\beh",
       {"K:\\new\\beh\\step.wav"},
       true,
       "K:\\new\\beh\\step.wav"},
      {"a file without a folder is not looked for elsewhere",
       "step.wav",
       "K:\\new\\beh",
       {"K:\\new\\Sounds\\step.wav", "K:\\new\\beh\\clips\\step.wav"},
       false,
       "K:\\new\\beh\\step.wav"},
      {"no new folder: the file itself",
       "K:\\old\\beh\\snd\\step.wav",
       "",
       {"K:\\old\\beh\\snd\\step.wav"},
       true,
       "K:\\old\\beh\\snd\\step.wav"},
  };
  auObject* unit = NewUnit("auSound");
  ASSERT_NE(unit, nullptr);
  auSoundSvc* svc = auGetSoundSvc();
  CHAR before[260] = "";
  Files()->Ops()->GetCurrentFolder(Files(), before);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    fs::remove_all(dir_ / "new");
    fs::remove_all(dir_ / "old");
    for (const std::string& p : r.present) Put(p, nullptr, "x");
    CHAR out[260] = "?";
    EXPECT_EQ(svc->vtbl->ResolveSoundPath(svc, unit, "K:\\old\\beh", r.newFolder, r.file, out),
              r.found ? 1 : 0);
    EXPECT_TRUE(Files()->Ops()->ComparePaths(Files(), out, r.answer) == 0) << out;
    CHAR after[260] = "";
    Files()->Ops()->GetCurrentFolder(Files(), after);
    EXPECT_STREQ(after, before);
  }
}

// A behaviour written in K:\proj with its sound in K:\proj\Sounds, moved
// with that folder to K:\moved: its key finds the sound there without
// asking, as a new sound of the project read from the file.
TEST_F(SoundUnitTest, AMovedBehaviourFileFindsItsSoundsFolderWithoutAsking) {
  UseStandInProject();
  auObject* walk = NewUnit("auBehavior");
  ASSERT_NE(walk, nullptr);
  Put("K:\\moved\\Sounds\\step.wav", "tone8_mono.wav");
  trText in(host_);
  OpenMovedFile("K:\\proj\\walk.bvr", "K:\\moved\\walk.bvr", &in);
  auSoundSvc* svc = auGetSoundSvc();
  spObjRef ref = 0;
  EXPECT_EQ(RaisedCode([&] {
              ref =
                  svc->vtbl->LoadSoundRef(svc, walk, &in, "Step", "K:\\proj\\Sounds\\step.wav", "Find step");
            }),
            0);
  in.Close();
  EXPECT_TRUE(TheLocate().texts.empty());
  ASSERT_NE(ref, 0);
  Sound* sound = Bound(walk, ref);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->soundType, sndTypeWave);
  EXPECT_NE(sound->hSound.get(), nullptr);
  auto* unit = static_cast<auSound*>(sound->GetAuObj());
  ASSERT_NE(unit, nullptr);
  made_.push_back(unit);
  EXPECT_TRUE(Files()->Ops()->ComparePaths(Files(), FileOf(unit).c_str(), "K:\\moved\\Sounds\\step.wav") == 0)
      << FileOf(unit);
  CHAR name[64] = "";
  unit->Ops()->GetName(unit, name);
  EXPECT_STREQ(name, "Step");
  ASSERT_EQ(TheProject().objects.size(), 1u);
  EXPECT_EQ(TheProject().objects[0], sound);
}

// Two keys naming one sound: the first makes the sound, the second finds
// it in the project by name, and both references bind to it.
TEST_F(SoundUnitTest, TwoKeysNamingOneSoundShareIt) {
  UseStandInProject();
  auObject* walk = NewUnit("auBehavior");
  ASSERT_NE(walk, nullptr);
  Put("K:\\proj\\Sounds\\step.wav", "tone8_mono.wav");
  auSoundSvc* svc = auGetSoundSvc();
  const INT32 before = SoundUnits();
  spObjRef first = svc->vtbl->LoadSoundRef(svc, walk, nullptr, "Step", "K:\\proj\\Sounds\\step.wav", "?");
  spObjRef second = svc->vtbl->LoadSoundRef(svc, walk, nullptr, "Step", "K:\\proj\\Sounds\\other.wav", "?");
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(SoundUnits(), before + 1);
  Sound* a = Bound(walk, first);
  Sound* b = Bound(walk, second);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  made_.push_back(static_cast<frObject*>(a->GetAuObj()));
  // The second is a reference by name.
  spObjRefTable* table = ObjRefTableOfPool(PoolOf(walk->itsMdObj.get()));
  CHAR name[64] = "";
  table->Ops()->GetRefName(table, second, name, sizeof name);
  EXPECT_STREQ(name, "Step");
}

// A sound file found nowhere: the locate-file dialog is shown with the
// prompt and the four sound types. Cancel raises 24 with an empty message;
// skip writes the prompt line and gives no sound; a chosen file is read;
// without an application the prompt line is written and the last place
// tried becomes a sound without data.
TEST_F(SoundUnitTest, TheLocateDialogsAnswers) {
  struct Row {
    const char* what;
    INT32 answer;  // -1: no application
    INT32 raised;
    bool asked;
    bool printed;
    bool sound;
    bool data;
  };
  const Row rows[] = {
      {"cancel", blLocateCancel, exErrCancelled, true, false, false, false},
      {"skip", 1, 0, true, true, false, false},
      {"skip all", 2, 0, true, true, false, false},
      {"found", blLocateFound, 0, true, false, true, true},
      {"no application", -1, 0, false, true, true, false},
  };
  auObject* walk = NewUnit("auBehavior");
  ASSERT_NE(walk, nullptr);
  Put("K:\\elsewhere\\boom.wav", "tone16_stereo.wav");
  auSoundSvc* svc = auGetSoundSvc();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TheLocate() = Locate{r.answer, "K:\\elsewhere\\boom.wav", {}, {}};
    SetBuilderAppAccess(r.answer < 0 ? nullptr : &app_);
    trText in(host_);
    OpenMovedFile("K:\\proj\\walk.bvr", "K:\\moved\\walk.bvr", &in);
    HostOutputRecorder output;
    spObjRef ref = 0;
    INT32 raised = 0;
    CHAR message[256] = "?";
    exTRY {
      exSetErrorMessage("left over");
      ref =
          svc->vtbl->LoadSoundRef(svc, walk, &in, "Boom", "K:\\proj\\Sounds\\boom.wav", "Where is boom.wav?");
      exPopTry(FALSE);
    }
    exCATCH {
      raised = exGetErrorCode();
      exGetErrorMessage(message, sizeof message);
      exPopTry(FALSE);
    }
    exEND
    EXPECT_EQ(raised, r.raised);
    in.Close();
    if (r.raised) {
      EXPECT_STREQ(message, "");
    }
    EXPECT_EQ(TheLocate().texts.size(), r.asked ? 1u : 0u);
    if (r.asked) {
      EXPECT_EQ(TheLocate().texts[0], "Where is boom.wav?");
      EXPECT_EQ(TheLocate().types[0], ".aif .wav .avi .mp3");
    }
    EXPECT_EQ(output.Text(), r.printed ? "Where is boom.wav?\n" : "");
    EXPECT_EQ(ref != 0, r.sound);
    if (!ref) continue;
    Sound* sound = Bound(walk, ref);
    ASSERT_NE(sound, nullptr);
    made_.push_back(static_cast<frObject*>(sound->GetAuObj()));
    EXPECT_EQ(sound->hSound.get() != nullptr, r.data);
  }
}

// A sound among a geometry's children leaves no record in its file: the
// file reads back with the other two children only.
TEST_F(SoundUnitTest, ASoundUnitInATreeFileLeavesNoRecord) {
  auObject* root = NewUnit("auGroup");
  auObject* before = NewUnit("auGroup");
  auObject* sound = NewUnit("auSound");
  auObject* after = NewUnit("auGroup");
  ASSERT_TRUE(root && before && sound && after);
  for (auObject* child : {before, sound, after}) {
    made_.erase(std::find(made_.begin(), made_.end(), child));
    root->Ops()->AttachChild(root, child, nullptr);
  }
  INT32 children = 0;
  for (frObject* c = root->Ops()->GetDownObj(root); c; c = c->Ops()->GetRightObj(c)) ++children;
  EXPECT_EQ(children, 3);
  before->Ops()->SetName(before, "Before");
  sound->Ops()->SetName(sound, "Hum");
  after->Ops()->SetName(after, "After");
  ASSERT_EQ(WriteTextFile(host_, "K:\\tree.mdl",
                          [&](trText* out) {
                            WriteArgs wr{out, 0, 0};
                            root->Ops()->WriteFileHandle(root, &wr);
                          }),
            0);
  const std::string text = Text("tree.mdl");
  EXPECT_EQ(text.find("auSound"), std::string::npos) << text;
  EXPECT_EQ(text.find("Hum"), std::string::npos) << text;
  frObject* read = nullptr;
  ASSERT_EQ(ReadGeometryFile(host_, "K:\\tree.mdl", &read), 0);
  ASSERT_NE(read, nullptr);
  made_.push_back(read);
  std::vector<std::string> names;
  for (frObject* c = read->Ops()->GetDownObj(read); c; c = c->Ops()->GetRightObj(c)) {
    CHAR name[64] = "";
    c->Ops()->GetName(c, name);
    names.emplace_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Before", "After"}));
}

// A WAV file sox made reads as wave data of its length, a MIDI file mido
// made as a song; a file of neither kind leaves no data and the kind as it
// was, and reloading it shows that it cannot be read.
TEST_F(SoundUnitTest, WaveMidiAndNeitherAndTheReloadThatReadsNothing) {
  Put("K:\\tone.wav", "tone8_mono.wav");
  Put("K:\\tune.mid", "tune.mid");
  Put("K:\\notes.txt", nullptr, "not a sound\n");
  struct Row {
    const char* file;
    INT32 type;
    bool data;
  };
  const Row rows[] = {
      {"K:\\tone.wav", sndTypeWave, true},
      {"K:\\tune.mid", sndTypeMidi, true},
      {"K:\\notes.txt", sndTypeMidi, false},  // the kind of the song read before
  };
  auto* unit = NewUnit<auSound>("auSound");
  ASSERT_NE(unit, nullptr);
  Sound* sound = unit->GetMdSound();
  ASSERT_NE(sound, nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    unit->SoundOps()->ReadSoundFile(unit, r.file);
    EXPECT_EQ(sound->soundType, r.type);
    EXPECT_EQ(sound->hSound.get() != nullptr, r.data);
    EXPECT_EQ(FileOf(unit), r.file);
    if (r.type == sndTypeWave) {
      // The sound owns its data in its own pool, which a package carries.
      EXPECT_EQ(PoolOf(sound->hSound.get()), PoolOf(sound));
      wave* w = host_->GetWave();
      EXPECT_NEAR(w->Ops()->GetDuration(w, static_cast<WaveData*>(sound->hSound.get())), 0.1f, 0.002f);
    }
  }

  // The WAV file read again after it changed on disk into text.
  TestAuthoringApp app(host_, FALSE);
  platform::ClearMessageBoxes();
  unit->SoundOps()->ReadSoundFile(unit, "K:\\tone.wav");
  ASSERT_NE(sound->hSound.get(), nullptr);
  unit->UnitOps()->Reload(unit);  // unchanged: nothing read, nothing shown
  EXPECT_NE(sound->hSound.get(), nullptr);
  EXPECT_TRUE(platform::MessageBoxesShown().empty());
  Put("K:\\tone.wav", nullptr, "now text\n");
  fs::last_write_time(dir_ / "tone.wav", fs::last_write_time(dir_ / "tone.wav") + std::chrono::hours(1));
  unit->UnitOps()->Reload(unit);
  EXPECT_EQ(sound->hSound.get(), nullptr);
  ASSERT_EQ(platform::MessageBoxesShown().size(), 1u);
  EXPECT_EQ(platform::MessageBoxesShown()[0].text, "Cannot read sound file K:\\tone.wav");
  EXPECT_EQ(unit->modTime, unit->Ops()->GetCRC(unit));
}

// A sound whose samples travel as stream items keeps none: its duration
// comes from the data its unit saved, which the unit gives back when it goes.
TEST_F(SoundUnitTest, TheSoundAsksItsUnitForTheSavedData) {
  Put("K:\\tone.wav", "tone8_mono.wav");
  auto* unit = NewUnit<auSound>("auSound");
  ASSERT_NE(unit, nullptr);
  Sound* sound = unit->GetMdSound();
  unit->SoundOps()->ReadSoundFile(unit, "K:\\tone.wav");
  ASSERT_EQ(sound->soundType, sndTypeWave);
  unit->saveSound = static_cast<WaveData*>(sound->hSound.get());
  sound->hSound = nullptr;
  EXPECT_NEAR(sound->Ops()->GetDuration(sound), 0.1f, 0.002f);
}

// A phoneme set's file: the "Phoneme" header of version 201, then its
// record, which reads back as a phoneme unit.
TEST_F(SoundUnitTest, ThePhonemeFilesHeader) {
  auto* set = NewUnit<auPhoneme>("auPhoneme");
  ASSERT_NE(set, nullptr);
  EXPECT_NE(set->GetMdPhoneme(), nullptr);
  set->Ops()->SetName(set, "Vowels");
  ASSERT_EQ(WriteTextFile(host_, "K:\\vowels.pho",
                          [&](trText* out) {
                            WriteArgs wr{out, 0, 0};
                            set->Ops()->WriteFileHandle(set, &wr);
                          }),
            0);
  const std::string text = Text("vowels.pho");
  EXPECT_EQ(text.rfind("File Phoneme", 0), 0u) << text;
  EXPECT_NE(text.find("fileVersion 201;"), std::string::npos) << text;
  frObject* read = nullptr;
  ASSERT_EQ(ReadUnitFile(host_, "K:\\vowels.pho", kPhonemeFileKind, kPhonemeFileVersion, kPhonemeFileVersion,
                         &read),
            0);
  ASSERT_NE(read, nullptr);
  made_.push_back(read);
  EXPECT_TRUE(read->IsAFast(auPhonemeClass()));
  CHAR name[64] = "";
  read->Ops()->GetName(read, name);
  EXPECT_STREQ(name, "Vowels");
}

}  // namespace sound_unit_test

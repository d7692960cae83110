// The sound track tests' builder host: units made in its pool, sounds read
// from the espeak-ng fixtures of tests/data/sound (copied to the host's K:
// drive) into sound units, keys that play them, the keys statement of a
// track written and read as text, and the silences sox padded into the
// fixtures (sounds.txt beside them).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/sound/Sound.h"
#include "core/sound/wave.h"
#include "core/text/trText.h"
#include "frame/HostInFolder.h"
#include "frame/UnitFileText.h"
#include "frame/auBeSound.h"
#include "frame/auClassOps.h"
#include "support/TestHost.h"

// The fixtures' folder.
inline std::filesystem::path SoundFixtureFolder() {
  return std::filesystem::path(KEMRA_MESH_DATA) / ".." / "sound";
}

// The silences of a fixture (its name without extension), in seconds from
// its start, in file order.
inline std::vector<std::pair<double, double>> Silences(const std::string& name) {
  std::ifstream in(SoundFixtureFolder() / "sounds.txt");
  std::vector<std::pair<double, double>> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string file;
    double from = 0, to = 0;
    if (fields >> file >> from >> to && file == name) out.emplace_back(from, to);
  }
  return out;
}

class SoundTrackFixture : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("aubesound-", &dir_);
    ASSERT_NE(host_, nullptr);
    history_ = host_->undoHistory;
    history_->SetLimit(-1);
    classes_ = host_->GetSpClassTable();
    for (const auto& entry : std::filesystem::directory_iterator(SoundFixtureFolder()))
      std::filesystem::copy_file(entry.path(), dir_ / entry.path().filename());
  }
  void TearDown() override {
    if (history_) history_->Clear();
    for (auto o = made_.rbegin(); o != made_.rend(); ++o) (*o)->Ops()->HDispose(*o);
    CloseHostInFolder(host_, dir_);
  }

  spClass* Find(const CHAR* name) { return classes_->Ops()->FindClassByName(classes_, name); }

  template <typename T = auObject>
  T* NewUnit(const CHAR* cls, frObject* parent = nullptr) {
    auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(Find(cls)), parent, host_->pool, nullptr);
    EXPECT_NE(unit, nullptr);
    if (unit && !parent) made_.push_back(unit);
    return static_cast<T*>(unit);
  }

  // A sound track "TalkMan" of the time base (under parent when given).
  auBeSound* NewSoundTrack(frObject* parent = nullptr, REAL timeBase = 10.0f) {
    auto* track = NewUnit<auBeSound>("auBeSound", parent);
    track->BeOps()->SetBehaviorName(track, "Talk", "Man");
    track->BeOps()->SetTimeBase(track, timeBase);
    return track;
  }

  // A sound unit named name whose engine Sound holds the fixture's wave
  // data (read by the wave service from the K: copy), the unit's file
  // name that copy.
  Sound* LoadSound(const CHAR* name, const std::string& fixture) {
    auto* unit = NewUnit<auObject>("auSound");
    if (!unit) return nullptr;
    auto* sound = static_cast<Sound*>(unit->itsMdObj.get());
    const std::string path = "K:\\" + fixture;
    wave* sounds = host_->GetWave();
    EXPECT_NE(sounds, nullptr);
    if (!sounds || !sound) return nullptr;
    if (sound->hSound) sounds->Ops()->FreeSound(sounds, static_cast<WaveData*>(sound->hSound.get()));
    WaveData* data = sounds->Ops()->LoadSoundFile(sounds, path.c_str());
    EXPECT_NE(data, nullptr) << fixture;
    sound->hSound = data;
    sound->soundType = sndTypeWave;
    unit->Ops()->SetName(unit, name);
    unit->Ops()->SetFilename(unit, path.c_str());
    return sound;
  }

  // A key at the absolute time playing the sound (none: no reference).
  void AddKey(auBeSound* track, REAL absTime, Sound* sound, UINT32 loops = 0, UINT16 priority = 128,
              UINT16 flags = 0, const CHAR* name = "") {
    mdSoundKey k{};
    k.t = track->AbsToRelTime(absTime);
    if (name && name[0]) {
      StrTable* strings = StrTableOfPool(host_->pool);
      strings->Ops()->Add(strings, name, &k.name);
    }
    if (sound) {
      spObjRefTable* table = ObjRefTableOfPool(host_->pool);
      k.sndRef = table->Ops()->NewHandleRef(table, track->itsMdObj, sound);
    }
    k.loops = loops;
    k.priority = priority;
    k.flags = flags;
    track->KeyOps()->AddKey(track, &k);
  }

  static mdSoundKey KeyOf(auBeSound* track, INT32 index) {
    mdSoundKey k{};
    track->KeyOps()->GetKey(track, index, &k);
    return k;
  }
  std::string KeyName(auBeSound* track, INT32 index) {
    CHAR name[auSoundKeyNameSize] = "";
    const mdSoundKey k = KeyOf(track, index);
    if (k.name) PoolStringText(host_->pool, k.name, name, sizeof name);
    return name;
  }

  // Reads the keys statement of text into the track as a file of the
  // version holds it (0: no header); the error raised, or 0.
  INT32 ReadKeysText(auBeKey* track, const std::string& text, UINT32 version = 0) {
    std::ofstream(dir_ / "keys.txt", std::ios::binary) << text;
    trText in(host_);
    return RaisedCode([&] {
      in.OpenRead("K:\\keys.txt");
      in.fileVersion = version;
      ReadArgs args{&in, host_->pool, nullptr, 0};
      track->KeyOps()->ReadKeys(track, &args);
    });
  }
  // The track's keys statement as text.
  std::string WrittenKeys(auBeKey* track) {
    EXPECT_EQ(WriteTextFile(host_, "K:\\out.txt",
                            [&](trText* out) {
                              WriteArgs wr{out, 0, 0};
                              track->KeyOps()->WriteKeys(track, &wr);
                            }),
              0);
    std::ifstream in(dir_ / "out.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  BuilderHost* host_ = nullptr;
  std::filesystem::path dir_;
  UndoHistory* history_ = nullptr;
  spClassTable* classes_ = nullptr;
  std::vector<frObject*> made_;
};

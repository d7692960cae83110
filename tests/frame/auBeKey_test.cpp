// The behaviour and key-track units on real units of a host holding every
// class, the key tracks a test class of texture keys (time and an index)
// whose set frame takes the index from a counter: the edge cases of key
// times, reading, set frame, scaling, renaming and unique names as one
// table; a behaviour saved as a .bvr file and read back, and a failed save
// that keeps the old file and the unit dirty; the key count's checks; the
// key clip's text; the curve arithmetic against the numpy reference
// (tests/tools/track_reference.py).
#include "frame/auBeKey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeTexture.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/text/trText.h"
#include "frame/HostInFolder.h"
#include "frame/UnitFileText.h"
#include "frame/auClassOps.h"
#include "frame/auGeometry.h"
#include "frame/auModel.h"
#include "frame/auToolAccess.h"
#include "frame/frEditRecorder.h"
#include "frame/frObjectClass.h"
#include "frame/frSelect.h"

namespace {

#include "data/frame/TrackReference.inc"

// What the test track class is told to do.
struct TimeKeyState {
  // Starts at 7 so that a key written by set frame can't be mistaken for one made by Track, which
  // numbers its keys 0, 1, 2 and so on.
  INT32 nextIndex = 7;     // the index set frame gives a key
  BOOL failWrite = FALSE;  // writing a key raises 6, as a full disk does
  std::string clip;        // the last clip the application was given
  INT32 clipFormat = 0;
};
// Global because the entries of a method table are plain function pointers: the lambdas in
// TimeKeyMethods can capture nothing, so they read their orders from here. SetUp resets it for
// each test.
TimeKeyState g_timeKeys;

// A track of texture keys written as "t index".
const auBeKeyMethods* TimeKeyMethods() {
  // The table starts as a copy of the auBeKey methods, and four entries are then replaced, so the
  // behaviour under test stays that of the real unit. It is built on the first call and shared by
  // each class made from it.
  static const auBeKeyMethods* table = [] {
    auBeKeyMethods t = *auBeKey::Methods();
    t.GetKeySize = [](auBeKey*) { return static_cast<INT32>(sizeof(mdTextureKey)); };
    // The key's time is left at 0 here; what set frame stores is the time of its message. A set
    // frame at 3 s on a 10 s base gives "0.3/7", where 7 is this index and 0.3 comes from the
    // caller.
    t.GetGeomKey = [](auBeKey*, auGeometry*, void* key) {
      mdTextureKey k{0, g_timeKeys.nextIndex};
      std::memcpy(key, &k, sizeof k);
    };
    // Reads exactly what WriteKey writes, a real and then an integer, so the two must change
    // together. Neither value is checked here: the order of the times is enforced by ReadKeys,
    // which calls this once per key.
    t.ReadKey = [](auBeKey*, ReadArgs* args, void* key) {
      mdTextureKey k{};
      args->theFile->vtbl->ReadReal(args->theFile, &k.t);
      args->theFile->vtbl->ReadInt(args->theFile, &k.index, TRUE);
      std::memcpy(key, &k, sizeof k);
    };
    // The failure is raised before any part of the key is written. A save of a track without keys
    // does not come here, so a test that wants the failure must append at least one key.
    t.WriteKey = [](auBeKey*, WriteArgs* args, const void* key) {
      if (g_timeKeys.failWrite) {
        exTHROW(exErrWriteFailed);
        return;
      }
      mdTextureKey k;
      std::memcpy(&k, key, sizeof k);
      args->theFile->vtbl->WriteReal(args->theFile, k.t);
      args->theFile->vtbl->WriteInt(args->theFile, k.index);
    };
    return MakeStaticTable(t);
  }();
  return table;
}

// The class object is made once and added to the class table of each test's host. BeTexture as its
// engine class is what gives the units data with texture keys, matching the size that GetKeySize
// reports.
spClass* TimeKeyClass() {
  static spClass* cls =
      auClass::Create(TimeKeyMethods(), "auBeTimeKey", "auBeKey", "BeTexture", sizeof(auBeKey));
  return cls;
}

class BehaviorUnitTest : public testing::Test {
 protected:
  // The host must be open before the history and the class table can be fetched, and the test
  // class must be in the table before a unit of it is made. A failed open stops here with the
  // later members still null.
  void SetUp() override {
    g_timeKeys = TimeKeyState{};
    host_ = OpenHostInFolder("aubekey-", &dir_);
    ASSERT_NE(host_, nullptr);
    history_ = host_->undoHistory;
    history_->SetLimit(-1);
    classes_ = host_->GetSpClassTable();
    classes_->Ops()->AddClass(classes_, TimeKeyClass());
    // A copy of the current table with just the clipboard entry replaced, so the other entries
    // keep working. It is a member because SetToolAccess is given its address, which has to stay
    // valid until TearDown puts the former table back.
    access_ = ToolAccess();
    access_.SetClip = [](INT32 format, const void* data, INT32 size) {
      g_timeKeys.clipFormat = format;
      g_timeKeys.clip.assign(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    previousAccess_ = SetToolAccess(&access_);
  }
  // The order matters. The tool table is restored before access_ goes away, the history is cleared
  // before the units its commands may refer to are disposed of, units go in reverse order of
  // creation, and the host closes last because they were allocated from its pool. history_ is null
  // when SetUp failed early.
  void TearDown() override {
    SetToolAccess(previousAccess_);
    if (history_) history_->Clear();
    for (auto o = made_.rbegin(); o != made_.rend(); ++o) (*o)->Ops()->HDispose(*o);
    CloseHostInFolder(host_, dir_);
  }

 public:  // the table's cases use the helpers
  // A unit with a parent is not put in made_, because it is disposed of with the tree it hangs in;
  // listing it too would dispose of it twice. The cast to T is unchecked, so the class passed must
  // really make a T.
  template <typename T = auObject>
  T* NewUnit(spClass* cls, frObject* parent = nullptr) {
    auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(cls), parent, host_->pool, nullptr);
    EXPECT_NE(unit, nullptr);
    if (unit && !parent) made_.push_back(unit);
    return static_cast<T*>(unit);
  }
  spClass* Find(const CHAR* name) { return classes_->Ops()->FindClassByName(classes_, name); }

  // A top behaviour "WalkMan" of a 10-second time base with one test track
  // holding keys at the absolute times given (indices 0, 1, ...).
  auBeKey* Track(std::initializer_list<REAL> absTimes, auBehavior** top = nullptr) {
    auto* behavior = NewUnit<auBehavior>(Find("auBehavior"));
    auto* track = NewUnit<auBeKey>(TimeKeyClass(), behavior);
    // Both units get the name and the time base, since each keeps its own. The shared 10 s base is
    // what makes absolute and relative times easy to compare: 3 s is 0.3.
    for (auBehavior* b : {behavior, static_cast<auBehavior*>(track)}) {
      b->BeOps()->SetBehaviorName(b, "Walk", "Man");
      b->BeOps()->SetTimeBase(b, 10.0f);
    }
    INT32 index = 0;
    // Keys are stored relative to the time base, hence the division by 10. The callers list the
    // times in ascending order, which is the order a track keeps its keys in.
    for (REAL t : absTimes) {
      mdTextureKey k{t / 10.0f, index++};
      track->KeyOps()->AppendKey(track, &k);
    }
    if (top) *top = behavior;
    return track;
  }
  // "t/index ..." of the track's keys, relative times.
  static std::string Keys(auBeKey* u) {
    // Default stream formatting prints six significant digits, which hides float noise: the key at
    // 2.9 s reads "0.29". The expected texts of the table rely on this.
    std::ostringstream s;
    for (INT32 i = 0; i < u->KeyOps()->GetNumKeys(u); ++i) {
      mdTextureKey k{};
      u->KeyOps()->GetKey(u, i, &k);
      s << (i ? " " : "") << k.t << "/" << k.index;
    }
    return s.str();
  }
  static std::string NameOf(frObject* o) {
    CHAR name[kIdentSize] = "";
    o->Ops()->GetName(o, name);
    return name;
  }
  static std::string RootOf(auBehavior* b) {
    CHAR name[auBehaviorNameSize] = "";
    b->BeOps()->GetRootName(b, name);
    return name;
  }
  // Reads the keys statement of text into the track; the error raised, or 0.
  INT32 ReadKeysText(auBeKey* u, const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the reader opens it. The host sees the folder dir_ as K:, so both names mean
    // one file.
    std::ofstream(dir_ / "keys.txt", std::ios::binary) << text;
    trText in(host_);
    return RaisedCode([&] {
      in.OpenRead("K:\\keys.txt");
      ReadArgs args{&in, host_->pool, nullptr, 0};
      u->KeyOps()->ReadKeys(u, &args);
    });
  }
  std::string FileText(const char* name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  UndoHistory* history_ = nullptr;
  spClassTable* classes_ = nullptr;
  auToolAccess access_{};
  const auToolAccess* previousAccess_ = nullptr;
  // Units without a parent, in order of creation. A test that gets a unit in another way, such as
  // by reading a file, has to add it here itself.
  std::vector<frObject*> made_;
};

// The edge cases of the key-track unit, each answering a line of text.
TEST_F(BehaviorUnitTest, EdgeCases) {
  struct Case {
    const char* what;
    // The fixture is passed in because the cases capture nothing. They see it as a plain
    // BehaviorUnitTest, through which protected members can't be reached, and that is why the
    // helpers are public.
    std::function<std::string(BehaviorUnitTest&)> run;
    std::string expected;
  };
  const Case cases[] = {
      {"an empty track's answers, and a tree of empty tracks gives the time back",
       [](BehaviorUnitTest& f) {
         auBehavior* top = nullptr;
         auBeKey* u = f.Track({}, &top);
         const auBeKeyMethods* k = u->KeyOps();
         const auBehaviorMethods* b = top->BeOps();
         // Starts at 5 so that the 0 printed below shows that the call wrote it even without a
         // key. The stream chain evaluates left to right, so error is read after
         // GetNearestKeyIndex has run.
         REAL error = 5;
         std::ostringstream s;
         // The track's own answers without a key are -1 for the previous time and 3600 for the
         // next. The tree versions do not pass these on: they return the 2.5 they were given, so a
         // step to the next key stays where it is.
         s << k->GetNearestKeyIndex(u, 0.5f, &error) << " " << error << " " << k->GetMaxAbsTime(u, TRUE)
           << " " << k->GetNearestAbsTime(u, 2.5f) << " " << k->GetLastAbsTime(u, 2.5f, 0.1f) << " "
           << k->GetNextAbsTime(u, 2.5f, 0.1f) << " " << b->HGetNextKeyTime(top, 2.5f, 0.1f) << " "
           << b->HGetLastKeyTime(top, 2.5f, 0.1f) << " " << b->HGetNearestKeyTime(top, 2.5f) << " "
           << b->HGetMaxKeyTime(top, TRUE);
         return s.str();
       },
       "-1 0 0 0 -1 3600 2.5 2.5 2.5 0"},
      {"keys read that are not later than the key before are dropped",
       [](BehaviorUnitTest& f) {
         auBeKey* u = f.Track({});
         // Of the six keys, 0.3/3 equals the time before it, while 0.2/4 and -2/6 are earlier, so
         // the three are dropped. 0.5/5 is later than 0.3 and stays. Dropping is not an error, so
         // the code is 0.
         const INT32 code = f.ReadKeysText(u, "keys { 6 { 0.1 1 0.3 2 0.3 3 0.2 4 0.5 5 -2 6 } };");
         return std::to_string(code) + " " + Keys(u);
       },
       "0 0.1/1 0.3/2 0.5/5"},
      {"previous and next key times in a tree",
       [](BehaviorUnitTest& f) {
         auBehavior* top = nullptr;
         auBeKey* u = f.Track({1, 3, 6}, &top);
         const auBehaviorMethods* b = top->BeOps();
         std::ostringstream s;
         // From 3 with a tolerance of 0.01 the key at 3 itself does not count, which leaves 6 and
         // 1. The nearest to 5 is 6, at distance 1 against 2. The last two calls ask beyond either
         // end and get 3600 and -1.
         s << b->HGetNextKeyTime(top, 3, 0.01f) << " " << b->HGetLastKeyTime(top, 3, 0.01f) << " "
           << b->HGetNearestKeyTime(top, 5) << " " << b->HGetMaxKeyTime(top, FALSE) << " "
           << u->KeyOps()->GetNextAbsTime(u, 6, 0.01f) << " " << u->KeyOps()->GetLastAbsTime(u, 1, 0.01f);
         return s.str();
       },
       "6 1 6 6 3600 -1"},
      {"set frame on a key replaces it; beyond the range it inserts a key",
       [](BehaviorUnitTest& f) {
         auto* man = f.NewUnit<auGeometry>(f.Find("auGroup"));
         man->Ops()->SetName(man, "Man");
         auBeKey* u = f.Track({1, 3});
         // The time is that of the key at 3, so that key is replaced in place and becomes 0.3/7.
         // The geometry has to bear the name the track was given, "Man", or the message does
         // nothing.
         KeyframeParms on{man, 3, 0.05f};
         u->Ops()->HandleMessage(u, auMsgSetFrame, kPartKey, 1, &on);
         std::string s = Keys(u);
         g_timeKeys.nextIndex = 8;
         KeyframeParms after{man, 2, 0.05f};  // as near the key at 1 as the one at 3: after the first
         u->Ops()->HandleMessage(u, auMsgSetFrame, kPartKey, 1, &after);
         g_timeKeys.nextIndex = 9;
         // The nearest key, at 3, is 0.1 away and so outside the range of 0.05: a key is inserted
         // instead of replaced. Each message is an undo step of its own, so the single Undo below
         // removes 0.29/9 and leaves 0.2/8.
         KeyframeParms before{man, 2.9f, 0.05f};  // before the key at 3, its nearest
         u->Ops()->HandleMessage(u, auMsgSetFrame, kPartKey, 1, &before);
         s += " | " + Keys(u);
         f.history_->Undo();
         s += " | " + Keys(u);
         return s;
       },
       "0.1/0 0.3/7 | 0.1/0 0.2/8 0.29/9 0.3/7 | 0.1/0 0.2/8 0.3/7"},
      {"set frame and delete frame on a locked track, or without the geometry, do nothing",
       [](BehaviorUnitTest& f) {
         auto* other = f.NewUnit<auGeometry>(f.Find("auGroup"));
         other->Ops()->SetName(other, "Woman");
         auBeKey* u = f.Track({1, 3});
         KeyframeParms parms{other, 3, 0.05f};
         u->Ops()->HandleMessage(u, auMsgSetFrame, kPartKey, 1, &parms);
         u->SetLocked(TRUE);
         u->Ops()->HandleMessage(u, auMsgDelFrame, kPartKey, 1, &parms);
         return Keys(u);
       },
       "0.1/0 0.3/1"},
      {"delete frame removes the key within the range, and undo puts it back",
       [](BehaviorUnitTest& f) {
         auBeKey* u = f.Track({1, 3});
         // Both messages name key 1, yet the time decides: 2.5 is 0.5 from the key at 3 and
         // outside the range of 0.1, so nothing goes. 2.95 is 0.05 away, and the key is removed. A
         // null geometry is accepted here.
         KeyframeParms far{nullptr, 2.5f, 0.1f};
         u->Ops()->HandleMessage(u, auMsgDelFrame, kPartKey, 1, &far);
         KeyframeParms near{nullptr, 2.95f, 0.1f};
         u->Ops()->HandleMessage(u, auMsgDelFrame, kPartKey, 1, &near);
         std::string s = Keys(u);
         f.history_->Undo();
         return s + " | " + Keys(u);
       },
       "0.1/0 | 0.1/0 0.3/1"},
      {"scale by 2 about 1; a tick of 2 snaps 4.9 to 4; a key at the anchor stays",
       [](BehaviorUnitTest& f) {
         auBeKey* u = f.Track({1, 2.95f, 3});
         ScaleKeyRec twice{nullptr, 1, 2, 0};
         // The new time is 1 + (3 - 1) * 2 = 5. The last key is scaled first so that the indices
         // hold: key 1 then goes to 1 + 1.95 * 2 = 4.9, snapped to 4, and still lies before it.
         u->Ops()->HandleMessage(u, auMsgScaleKey, kPartKey, 2, &twice);  // 3 -> 5
         ScaleKeyRec ticked{nullptr, 1, 2, 2};
         u->Ops()->HandleMessage(u, auMsgScaleKey, kPartKey, 1, &ticked);  // 4.9 -> 4
         u->Ops()->HandleMessage(u, auMsgScaleKey, kPartKey, 0, &twice);   // at the anchor
         std::ostringstream s;
         for (INT32 i = 0; i < 3; ++i) {
           mdTextureKey k{};
           u->KeyOps()->GetKey(u, i, &k);
           // Absolute times are printed in whole hundredths, since the scaled values need not be
           // exact in floating point.
           s << (i ? " " : "") << std::lround(u->RelToAbsTime(k.t) * 100) << "/" << k.index;
         }
         return s.str();
       },
       "100/0 400/1 500/2"},
      {"a key moved past its neighbours keeps the keys in order, and undo moves it back",
       [](BehaviorUnitTest& f) {
         auBeKey* u = f.Track({1, 3, 6});
         // Moves the key at 1 by 4 s to 5, between 3 and 6, so it changes from index 0 to index 1.
         // The next message therefore still finds the key at 6 under index 2; its -9 would give
         // -3, which is held at 0.
         XformKeyRec move{nullptr, -1, 0, 4, 0};
         u->Ops()->HandleMessage(u, auMsgTransformKey, kPartKey, 0, &move);
         std::string s = Keys(u);
         XformKeyRec early{nullptr, -1, 0, -9, 0};
         u->Ops()->HandleMessage(u, auMsgTransformKey, kPartKey, 2, &early);  // not before 0
         s += " | " + Keys(u);
         f.history_->Undo();
         // One Undo for each of the two moves. Both the times and the order of the keys come back.
         f.history_->Undo();
         return s + " | " + Keys(u);
       },
       "0.3/1 0.5/0 0.6/2 | 0/2 0.3/1 0.5/0 | 0.1/0 0.3/1 0.6/2"},
      {"selection: a key by time within its range, the keys of a time range once, the tree's behaviours",
       [](BehaviorUnitTest& f) {
         auBehavior* top = nullptr;
         auBeKey* u = f.Track({1, 3, 6}, &top);
         frSelect selection;
         top->BeOps()->HSelectAbsBehaviorKey(top, &selection, 3.02f, 0.05f);  // within: key 1
         top->BeOps()->HSelectAbsBehaviorKey(top, &selection, 4.5f, 0.05f);   // none that near
         u->KeyOps()->SelectAbsRange(u, &selection, 0.5f, 3.5f);              // keys 0 and 1, 1 once
         top->BeOps()->HSelectBehavior(top, &selection);
         std::string s;
         // The variable selection is the list's head, so the walk starts at its Next. The entries
         // come out with the latest selected first: the two behaviours (kind 1, index -1), then
         // key 0, then key 1, which the range found again but did not add twice.
         for (frSelect* n = selection.Next(); n; n = n->Next())
           s += (s.empty() ? "" : " ") + std::string(n->entry.object.get() == top ? "top" : "track") + ":" +
                std::to_string(n->entry.kind) + ":" + std::to_string(n->entry.index);
         return s;
       },
       "track:1:-1 top:1:-1 track:5:0 track:5:1"},
      {"of two keys at equal distance the earlier is nearest",
       [](BehaviorUnitTest& f) {
         auBeKey* u = f.Track({1, 3});
         REAL error = 0;
         // The time here is relative: 0.2 lies 0.1 from both 0.1 and 0.3. The tie goes to index 0,
         // and the error of 0.1 is printed times ten as 1.
         const INT32 n = u->KeyOps()->GetNearestKeyIndex(u, 0.2f, &error);
         return std::to_string(n) + " " + std::to_string(std::lround(error * 10));
       },
       "0 1"},
      {"renaming the root of three behaviour units: three commands, undone together",
       [](BehaviorUnitTest& f) {
         auBehavior* top = nullptr;
         auBeKey* u = f.Track({1}, &top);
         auto* second = f.NewUnit<auBeKey>(TimeKeyClass(), top);
         second->BeOps()->SetBehaviorName(second, "Walk", "Arm");
         f.history_->BeginGroup();
         const BOOL renamed = top->BeOps()->UIHRenameRoot(top, "Run");
         // Has to be read while the group is still open. Each of the three units gets its own
         // command, and the group makes one Undo or Redo act on all of them.
         const INT32 commands = FrameEditRecorder().OpenGroupSize(f.history_);
         f.history_->EndGroup();
         std::string s = std::to_string(renamed) + " " + std::to_string(commands) + " " + NameOf(top) + " " +
                         NameOf(u) + " " + NameOf(second);
         f.history_->Undo();
         s += " | " + NameOf(top) + " " + NameOf(u) + " " + NameOf(second) + " " + RootOf(second);
         f.history_->Redo();
         return s + " | " + RootOf(u);
       },
       "1 3 RunMan RunMan RunArm | WalkMan WalkMan WalkArm Walk | Run"},
      {"renaming a geometry renames the behaviours of that geometry alone",
       [](BehaviorUnitTest& f) {
         auBehavior* top = nullptr;
         auBeKey* u = f.Track({1}, &top);
         auto* arm = f.NewUnit<auBeKey>(TimeKeyClass(), top);
         arm->BeOps()->SetBehaviorName(arm, "Walk", "Arm");
         const BOOL renamed = top->BeOps()->UIHRenameGeometry(top, "Man", "Boy");
         // No unit has this geometry name, so nothing is renamed and the result is FALSE; with the
         // TRUE before it this makes the "10" in the expected text.
         const BOOL none = top->BeOps()->UIHRenameGeometry(top, "Nobody", "Boy");
         return std::to_string(renamed) + std::to_string(none) + " " + NameOf(top) + " " + NameOf(u) + " " +
                NameOf(arm);
       },
       "10 WalkBoy WalkBoy WalkArm"},
      {"unique names: Walk with Man gives Walk1, Walk9 gives Walk10, Walk1234 gives Walk1",
       [](BehaviorUnitTest& f) {
         std::string s;
         for (const char* root : {"Walk", "Walk9", "Walk1234", "Jog"}) {
           auto* other = f.NewUnit<auBehavior>(f.Find("auBeXform"));
           auto* mine = f.NewUnit<auBehavior>(f.Find("auBeXform"));
           auto* child = f.NewUnit<auBehavior>(f.Find("auBeXform"), mine);
           // For "Jog" the other unit gets no such name, so there is no clash and the root stays
           // as it is. In the other passes the child follows its parent to the new root, although
           // its own geometry name "Arm" does not clash.
           if (std::string(root) != "Jog") other->BeOps()->SetBehaviorName(other, root, "Man");
           mine->BeOps()->SetBehaviorName(mine, root, "Man");
           child->BeOps()->SetBehaviorName(child, root, "Arm");
           mine->Ops()->ForceUniqueName(mine);
           s += (s.empty() ? "" : " ") + NameOf(mine) + "/" + NameOf(child);
           // Out of the next case's way.
           const std::string done = "Done" + std::to_string(s.size());
           // Without this the Walk1 made in the first pass would still be taken when Walk1234 is
           // shortened to Walk1. The length of s grows with each pass, so each pass gets a
           // different "Done" name.
           for (auBehavior* b : {other, mine, child})
             b->BeOps()->SetBehaviorNameFast(b, done.c_str(), NameOf(b).c_str());
         }
         return s;
       },
       "Walk1Man/Walk1Arm Walk10Man/Walk10Arm Walk1Man/Walk1Arm JogMan/JogArm"},
      {"a new behaviour unit's defaults and a track added under it",
       [](BehaviorUnitTest& f) {
         auBehavior* top = nullptr;
         f.Track({}, &top);
         f.history_->BeginGroup();
         auBehavior* added = top->BeOps()->UIAddTrack(top, TimeKeyClass(), nullptr);
         f.history_->EndGroup();
         std::ostringstream s;
         // Five fields are printed without spaces: loaded 1, transTime 0.3, heading 1, locked 0
         // and compress 1 make "10.3101". The new track takes its name and its time base of 10
         // from the behaviour it is added under.
         s << top->loaded << top->transTime << top->heading << top->locked << top->compress << " "
           << ((top->frameFlags & ffNameEditLock) != 0) << " " << NameOf(added) << " "
           << added->GetTimeBase();
         f.history_->Undo();
         // After the undo the first child has no right neighbour, which means that the added track
         // is gone and the original one is left.
         s << " "
           << (top->Ops()->GetDownObj(top)->Ops()->GetRightObj(top->Ops()->GetDownObj(top)) == nullptr);
         return s.str();
       },
       "10.3101 1 WalkMan 10 1"},
      {"the time base kept, or the absolute key times kept",
       [](BehaviorUnitTest& f) {
         auBehavior* top = nullptr;
         auBeKey* u = f.Track({1, 5}, &top);
         // FALSE keeps the relative times, so the keys at 1 s and 5 s are now at 2 s and 10 s.
         // TRUE with base 5 then keeps those seconds: 2 / 5 = 0.4 and 10 / 5 = 2, so a relative
         // time may exceed 1. A base of 0 is raised to 0.01.
         top->BeOps()->HSetTimeBase(top, 20, FALSE);
         std::string s = Keys(u) + " " + std::to_string(std::lround(u->GetTimeBase()));
         top->BeOps()->HSetTimeBase(top, 5, TRUE);
         s += " | " + Keys(u) + " " + std::to_string(std::lround(u->GetTimeBase()));
         top->BeOps()->HSetTimeBase(top, 0, FALSE);
         return s + " | " + std::to_string(u->GetTimeBase());
       },
       "0.1/0 0.5/1 20 | 0.4/0 2/1 5 | 0.010000"},
      {"clearing a nested behaviour moves its transform track up",
       [](BehaviorUnitTest& f) {
         auBehavior* top = nullptr;
         f.Track({}, &top);
         auto* nested = f.NewUnit<auBehavior>(f.Find("auBehavior"), top);
         nested->Ops()->SetName(nested, "Nested");
         auto* xform = f.NewUnit<auBehavior>(f.Find("auBeXform"), nested);
         xform->Ops()->SetName(xform, "Moved");
         // The nested behaviour goes, but its auBeXform child is attached to the parent instead of
         // being lost with it. The undo has to reverse both steps, so "Moved" is no longer among
         // the top's children.
         nested->Ops()->HandleMessage(nested, frMsgClear, kPartBehavior, -1, nullptr);
         auto children = [&] {
           std::string s;
           for (frObject* c = top->Ops()->GetDownObj(top); c; c = c->Ops()->GetRightObj(c))
             s += (s.empty() ? "" : " ") + NameOf(c);
           return s;
         };
         std::string s = children();
         f.history_->Undo();
         return s + " | " + children();
       },
       "WalkMan Moved | WalkMan Nested"},
  };
  // The cases share one host, and their units live until TearDown; only the history is cleared
  // between them, so that no Undo reaches into an earlier case. g_timeKeys is not reset either: a
  // new case that uses set frame should set nextIndex itself.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.run(*this), c.expected);
    history_->Clear();
  }
}

}  // namespace

namespace {

// A behaviour tree saved as a .bvr file under the behaviour header, then
// read back: names, time base and flags come back, the units are clean and
// name the file. The keys statement written and read again gives the keys;
// a key count below 0 raises 12, and a count larger than the file can hold
// reserves no more than it can.
TEST_F(BehaviorUnitTest, SavedTreeReadsBackAndKeyCountsAreChecked) {
  host_->Ops()->LoadScriptTypes(host_, host_->pool);
  auto* top = NewUnit<auBehavior>(Find("auBehavior"));
  auto* track = NewUnit<auBeKey>(Find("auBeKey"), top);
  for (auBehavior* b : {top, static_cast<auBehavior*>(track)}) {
    b->BeOps()->SetBehaviorName(b, "Walk", "Man");
    b->BeOps()->SetTimeBase(b, 10.0f);
  }
  track->SetLocked(TRUE);
  track->transTime = 0.5f;
  // The units are changed after being made, so a successful save has to clear the flag for the
  // whole tree. The child also takes the file's name, which is checked on the track rather than on
  // the top.
  EXPECT_EQ(RaisedCode([&] { top->BeOps()->SaveTo(top, "K:\\walk.bvr", FALSE, TRUE); }), 0);
  EXPECT_FALSE(top->BeOps()->HIsChanged(top));
  CHAR file[256] = "";
  track->Ops()->GetFilename(track, file);
  EXPECT_STREQ(file, "K:\\walk.bvr");
  const std::string text = FileText("walk.bvr");
  EXPECT_EQ(text.rfind("File Behavior", 0), 0u) << text;
  EXPECT_NE(text.find("fileVersion 201;"), std::string::npos) << text;

  frObject* read = nullptr;
  EXPECT_EQ(ReadUnitFile(host_, "K:\\walk.bvr", kBehaviorFileKind, kBehaviorFileLowestVersion,
                         kBehaviorFileVersion, &read),
            0);
  ASSERT_NE(read, nullptr);
  // The caller owns the tree that ReadUnitFile returns; listing the top unit is enough, since its
  // track goes with it.
  made_.push_back(read);
  ASSERT_TRUE(auBehavior::IsBehavior(read));
  auto* readTop = static_cast<auBehavior*>(read);
  frObject* child = read->Ops()->GetDownObj(read);
  ASSERT_TRUE(auBeKey::IsKeyUnit(child));
  auto* readTrack = static_cast<auBeKey*>(child);
  EXPECT_EQ(NameOf(readTrack), "WalkMan");
  EXPECT_EQ(RootOf(readTrack), "Walk");
  EXPECT_EQ(readTrack->GetTimeBase(), 10.0f);
  EXPECT_EQ(readTrack->locked, TRUE);
  EXPECT_EQ(readTrack->transTime, 0.5f);
  EXPECT_FALSE(readTop->BeOps()->HIsChanged(readTop));

  auBeKey* keyed = Track({1, 3, 6});
  EXPECT_EQ(WriteTextFile(host_, "K:\\keys.txt",
                          [&](trText* out) {
                            WriteArgs wr{out, 0, 0};
                            keyed->KeyOps()->WriteKeys(keyed, &wr);
                          }),
            0);
  auBeKey* copy = Track({});
  EXPECT_EQ(ReadKeysText(copy, FileText("keys.txt")), 0);
  EXPECT_EQ(Keys(copy), "0.1/0 0.3/1 0.6/2");

  EXPECT_EQ(ReadKeysText(copy, "keys { -1 { } };"), exErrFileCorrupt);
  auBeKey* empty = Track({});
  // Two keys are read, then the third meets the closing brace, which is a syntax error. The keys
  // read up to there stay in the track.
  EXPECT_EQ(ReadKeysText(empty, "keys { 2000000000 { 0.1 1 0.2 2 } };"), exErrSyntax);
  EXPECT_EQ(Keys(empty), "0.1/1 0.2/2");
  // A reservation taken straight from the count would be for two billion keys. The block stays
  // below 1024 bytes because the reservation is limited by what the file could hold.
  EXPECT_LT(BlockHeader(empty->GetMdBeKey()->hKeys.get())->size, 1024u);
  // Keys that read nothing are all the first one: the count ends there.
  auto* plain = static_cast<auBeKey*>(
      auClassOps::NewUnit(static_cast<auClass*>(Find("auBeKey")), nullptr, host_->pool, Find("BeKey")));
  made_.push_back(plain);
  EXPECT_EQ(ReadKeysText(plain, "keys { 2000000000 { } };"), 0);
  EXPECT_EQ(plain->KeyOps()->GetNumKeys(plain), 1);
}

// A save that fails half-way leaves the file it would replace as it was,
// no file of its own, and the behaviour dirty; the error goes on. The track
// that fails is of the test class under the name its declaration has.
TEST_F(BehaviorUnitTest, FailedSaveKeepsTheOldFileAndTheUnitDirty) {
  host_->Ops()->LoadScriptTypes(host_, host_->pool);
  // This class is static but the host is not, so the two class pointers are set again from the
  // current host's table below. It is not added to that table, where the real auBeKey already has
  // the name.
  static auClass* failing =
      auClass::Create(TimeKeyMethods(), "auBeKey", "auBehavior", "BeTexture", sizeof(auBeKey));
  failing->superClass = Find("auBehavior");
  failing->engineClass = Find("BeTexture");
  auto* top = NewUnit<auBehavior>(Find("auBehavior"));
  auto* track = NewUnit<auBeKey>(failing, top);
  track->BeOps()->SetTimeBase(track, 10.0f);
  // The save fails inside WriteKey, so the track needs a key to get that far. By then part of the
  // file has been written, which is the case the test is about.
  mdTextureKey k{0.1f, 1};
  track->KeyOps()->AppendKey(track, &k);
  std::ofstream(dir_ / "walk.bvr", std::ios::binary) << "old";
  // Building the tree may have marked it as changed. Cleared here, the dirty state checked after
  // the save must come from the failed save itself.
  top->Ops()->HSetDirtyFlag(top, FALSE);
  g_timeKeys.failWrite = TRUE;
  EXPECT_EQ(RaisedCode([&] { top->BeOps()->SaveTo(top, "K:\\walk.bvr", FALSE, TRUE); }), exErrWriteFailed);
  EXPECT_EQ(FileText("walk.bvr"), "old");
  EXPECT_TRUE(top->BeOps()->HIsChanged(top));
  EXPECT_TRUE(top->IsDirty());
  // The one regular file left should be the old walk.bvr; a second would be a partial file that
  // the failed save had not removed.
  INT32 files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    if (entry.is_regular_file()) ++files;
  EXPECT_EQ(files, 1);
}

// SaveAll writes each changed top behaviour under the model that has a
// file of its own and leaves the clean ones alone; one without a file asks
// for it, and without the application's file dialog nothing is written.
TEST_F(BehaviorUnitTest, SaveAllWritesTheChangedBehavioursOfAModel) {
  host_->Ops()->LoadScriptTypes(host_, host_->pool);
  auto* model = NewUnit<auModel>(Find("auModel"));
  auto* man = NewUnit<auGeometry>(Find("auGroup"), model);
  struct Top {
    const char* file;
    BOOL dirty;
    auBehavior* unit;
  } tops[] = {{"K:\\changed.bvr", TRUE, nullptr}, {"K:\\clean.bvr", FALSE, nullptr}, {"", TRUE, nullptr}};
  for (Top& t : tops) {
    t.unit = NewUnit<auBehavior>(Find("auBehavior"), man);
    t.unit->BeOps()->SetBehaviorName(t.unit, "Walk", "Man");
    if (t.file[0]) frObject::SetFilename(t.unit, t.file);
    // Set after the name and the file name, so that the flag holds whatever those calls did to it.
    t.unit->Ops()->SetDirtyFlag(t.unit, t.dirty);
  }
  auBehavior::SaveAll(model);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "changed.bvr"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "clean.bvr"));
  EXPECT_FALSE(tops[0].unit->IsDirty());
  EXPECT_TRUE(tops[2].unit->IsDirty());
  EXPECT_FALSE(tops[2].unit->BeOps()->SaveBehavior(tops[2].unit));
}

// The key clip: each track's block (its class and geometry name, engine
// class, time base and keys), handed to the application as format 5; pasted
// into a track with a time offset the keys come in order and selected.
TEST_F(BehaviorUnitTest, KeyClipCopiesAndPastes) {
  auBehavior* top = nullptr;
  auBeKey* u = Track({1, 3}, &top);
  auto* arm = NewUnit<auBeKey>(TimeKeyClass(), top);
  arm->BeOps()->SetBehaviorName(arm, "Walk", "Arm");
  arm->BeOps()->SetTimeBase(arm, 10.0f);
  mdTextureKey k{0.5f, 9};
  arm->KeyOps()->AppendKey(arm, &k);
  // Called on the top behaviour, this collects the tracks below it in tree order, so the block for
  // "Man" comes before the one for "Arm".
  top->BeOps()->CopyKeys(top);
  EXPECT_EQ(g_timeKeys.clipFormat, auKeyClipFormat);
  const std::string& clip = g_timeKeys.clip;
  const size_t man = clip.find("auBeTimeKey Man");
  const size_t armAt = clip.find("auBeTimeKey Arm");
  ASSERT_NE(man, std::string::npos) << clip;
  ASSERT_NE(armAt, std::string::npos) << clip;
  EXPECT_LT(man, armAt);
  EXPECT_NE(clip.find("\"BeTexture\""), std::string::npos) << clip;

  // The group of the first block's keys, pasted 1 second later into the arm.
  const size_t open = clip.find('{', clip.find('{', man) + 1);
  const size_t close = clip.find('}', open);
  std::ofstream(dir_ / "clip.txt", std::ios::binary) << clip.substr(open, close - open + 1);
  trText in(host_);
  frSelect selection;
  EXPECT_EQ(RaisedCode([&] {
              in.OpenRead("K:\\clip.txt");
              ReadArgs args{&in, host_->pool, nullptr, 0};
              // The offset of 1 s is 0.1 of the 10 s base, so the copied 0.1 and 0.3 land at 0.2
              // and 0.4, before the arm's own key at 0.5. Just the two pasted keys are selected,
              // and the source track is unchanged.
              arm->KeyOps()->PasteKeys(arm, &args, &selection, 1.0f, 10.0f);
            }),
            0);
  EXPECT_EQ(Keys(arm), "0.2/0 0.4/1 0.5/9");
  EXPECT_EQ(selection.Count(), 2);
  EXPECT_EQ(Keys(u), "0.1/0 0.3/1");
}

// The curve arithmetic against the numpy reference's table.
TEST_F(BehaviorUnitTest, CurvesMatchTheReference) {
  auBeKey* u = Track({});
  BeKey* track = u->GetMdBeKey();
  // The track's array was made for texture keys, so it is released and replaced by one whose
  // elements are mdCurvePt. GetKeySize still reports the texture key, so from here on the test
  // calls curve methods alone.
  track->hKeys->vtbl->Release(track->hKeys);
  track->hKeys = NewArray(uArrayClassDesc(), host_->pool, 4, sizeof(mdCurvePt), 0);
  // AddOne returns the array to go on with, so the result is stored back each time; the old
  // pointer may no longer be valid once the array has grown past its first four elements.
  for (const mdCurvePt& p : kTrackRefPoints) track->hKeys = uArray::AddOne(track->hKeys, p, nullptr);
  const auBeKeyMethods* ops = u->KeyOps();
  const INT32 last = static_cast<INT32>(std::size(kTrackRefPoints)) - 1;
  for (const TrackRefBezier& c : kTrackRefBezier) {
    SCOPED_TRACE(c.time);
    // A segment is given by its two end points, so c.first must not be the last point of the
    // table.
    EXPECT_NEAR(ops->ComputeBezier(u, &kTrackRefPoints[c.first], &kTrackRefPoints[c.first + 1], c.time),
                c.bezier, 1e-4f);
    EXPECT_NEAR(ops->GetCurveValueBounded(u, c.nearest, 0, last, c.time), c.value, 1e-4f);
  }
  for (const TrackRefHandle& h : kTrackRefHandles) {
    SCOPED_TRACE(h.index);
    REAL t = 0, v = 0;
    ops->GetControlPtBounded(u, h.index, 0, last, &t, &v);
    EXPECT_NEAR(t, h.t, 1e-5f);
    EXPECT_NEAR(v, h.v, 1e-4f);
  }
  for (const TrackRefNewPoint& n : kTrackRefNewPoints) {
    SCOPED_TRACE(n.what);
    mdCurvePt out{};
    // The call returns the index it was given. Time and value must come back exactly as passed, so
    // they are compared with EXPECT_EQ; the slope is computed and gets a tolerance. Both slope
    // fields of the new point hold the same value.
    EXPECT_EQ(ops->ComputeNewCurvePtBounded(u, n.index, n.first, n.last, n.time, n.value, &out), n.index);
    EXPECT_EQ(out.t, n.time);
    EXPECT_EQ(out.v, n.value);
    EXPECT_NEAR(out.dvdt, n.slope, 1e-4f);
    EXPECT_EQ(out.dv2dt, out.dvdt);
  }
}

}  // namespace

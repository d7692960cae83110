// The compound track unit on real units of a builder host: keys laid end to
// end (a behaviour not found counts 0.01 seconds) and the compound's
// length, where a new key may go, a new key as one undo step, keys by name
// (none for the track's own root name), the names around a time, the file
// form of a key, merging keys (one that lands on a key is dropped),
// flattening into the top behaviour's tracks (curve tracks refused with one
// message) and compounds that play each other (recomputing ends, flattening
// is refused).
#include "frame/auBeCompound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/spClassTable.h"
#include "core/math/fxMat4.h"
#include "core/objects/spObjRefTable.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/behaviors/Behavior.h"
#include "frame/HostInFolder.h"
#include "frame/UnitFileText.h"
#include "frame/auBeCue.h"
#include "frame/auBeXform.h"
#include "frame/auClassOps.h"
#include "frame/auUnitOps.h"
#include "frame/frObjectClass.h"
#include "support/TestAuthoringApp.h"
#include "support/TestHost.h"

namespace {

namespace fs = std::filesystem;

struct KeyView {
  REAL t;            // absolute
  std::string name;  // the referenced name
  bool operator==(const KeyView&) const = default;
};

std::ostream& operator<<(std::ostream& out, const KeyView& k) { return out << k.name << "@" << k.t; }

class CompoundTrackTest : public testing::Test {
 protected:
  void SetUp() override {
    oldFolder_ = fs::current_path();
    host_ = OpenHostInFolder("aubecompound-", &dir_);
    ASSERT_NE(host_, nullptr);
    fs::current_path(dir_);  // the batch application's log goes here
    history_ = host_->undoHistory;
    history_->SetLimit(-1);
    classes_ = host_->GetSpClassTable();
    host_->Ops()->LoadScriptTypes(host_, host_->pool);  // the units' fields, for their files
    app_ = std::make_unique<TestAuthoringApp>(host_, TRUE);
  }
  void TearDown() override {
    app_.reset();
    CloseLogFile();
    if (history_) history_->Clear();
    for (auto o = made_.rbegin(); o != made_.rend(); ++o) (*o)->Ops()->HDispose(*o);
    fs::current_path(oldFolder_);
    CloseHostInFolder(host_, dir_);
  }

  spClass* Find(const CHAR* name) { return classes_->Ops()->FindClassByName(classes_, name); }
  // A behaviour unit of the class named root + geom, of the time base, under
  // parent (null: a new top behaviour, disposed at the end).
  template <typename T = auBehavior>
  T* NewBehavior(const CHAR* cls, const CHAR* root, const CHAR* geom, REAL timeBase,
                 frObject* parent = nullptr) {
    auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(Find(cls)), parent, host_->pool, nullptr);
    EXPECT_NE(unit, nullptr);
    if (!unit) return nullptr;
    if (!parent) made_.push_back(unit);
    auto* b = static_cast<auBehavior*>(unit);
    b->BeOps()->SetBehaviorName(b, root, geom);
    b->BeOps()->SetTimeBase(b, timeBase);
    return static_cast<T*>(b);
  }
  // A compound "<root>Man" under a top behaviour of the same names.
  auBeCompound* NewCompound(const CHAR* root, REAL timeBase = 1.0f) {
    auto* top = NewBehavior("auBehavior", root, "Man", timeBase);
    return NewBehavior<auBeCompound>("auBeCompound", root, "Man", timeBase, top);
  }
  // Keys appended as they are: relative times, references by name.
  static void AddKeys(auBeCompound* c, const std::vector<std::pair<REAL, const CHAR*>>& keys) {
    for (const auto& [t, name] : keys) {
      const mdCompoundKey k{t, c->CompoundOps()->CreateRef(c, name)};
      c->KeyOps()->AppendKey(c, &k);
    }
  }
  static std::vector<KeyView> Keys(auBeCompound* c) {
    std::vector<KeyView> out;
    spObjRefTable* table = ObjRefTableOfPool(PoolOf(c->GetMdBeKey()));
    for (INT32 i = 0; i < c->KeyOps()->GetNumKeys(c); ++i) {
      mdCompoundKey k{};
      c->KeyOps()->GetKey(c, i, &k);
      CHAR name[kIdentSize] = "";
      if (k.ref) table->Ops()->GetRefName(table, k.ref, name, sizeof name);
      out.push_back({c->RelToAbsTime(k.t), name});
    }
    return out;
  }
  // The live entries of the pool's reference table that name name.
  INT32 RefsNamed(const char* name) {
    spObjRefTable* table = ObjRefTableOfPool(host_->pool);
    INT32 n = 0;
    for (INT32 i = 1; table && i < table->numElems; ++i) {
      CHAR text[kIdentSize] = "";
      table->Ops()->GetRefName(table, i, text, sizeof text);
      if (std::string(text) == name) ++n;
    }
    return n;
  }
  // Absolute times rounded to 1/1000.
  static std::vector<KeyView> Rounded(std::vector<KeyView> keys) {
    for (KeyView& k : keys) k.t = std::round(k.t * 1000.0f) / 1000.0f;
    return keys;
  }
  // The messages shown so far (the batch application logs them).
  static std::string Log() {
    CloseLogFile();
    std::ifstream in("kemra.log", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    OpenLogFile(TRUE);
    return text;
  }
  // The undo groups kept.
  INT32 UndoGroups() const {
    INT32 n = 0;
    for (frSlistNode* g = history_->undoStack.head; g; g = g->next) ++n;
    return n;
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  // The played behaviours: transform tracks "<name>Man" of 1 and 2 seconds.
  void PlayedTracks() {
    NewBehavior("auBeXform", "One", "Man", 1.0f);
    NewBehavior("auBeXform", "Two", "Man", 2.0f);
  }

  fs::path oldFolder_;
  fs::path dir_;
  BuilderHost* host_ = nullptr;
  UndoHistory* history_ = nullptr;
  spClassTable* classes_ = nullptr;
  std::unique_ptr<TestAuthoringApp> app_;
  std::vector<frObject*> made_;
};

// Keys at 0, 0.5 and 0.7 seconds playing 1, 2 and 1 seconds start at 0, 1
// and 3, and the compound lasts 4; a key whose behaviour is not found counts
// 0.01 seconds. The undo commands' way in (the operation table) reaches the
// unit's own slot.
TEST_F(CompoundTrackTest, KeysAreLaidEndToEnd) {
  PlayedTracks();
  auBeCompound* c = NewCompound("Show");
  AddKeys(c, {{0.0f, "OneMan"}, {0.5f, "TwoMan"}, {0.7f, "OneMan"}});
  auBeCompound::RecomputeKeys(c);
  EXPECT_FLOAT_EQ(c->GetTimeBase(), 4.0f);
  EXPECT_EQ(Rounded(Keys(c)), (std::vector<KeyView>{{0, "OneMan"}, {1, "TwoMan"}, {3, "OneMan"}}));
  EXPECT_FLOAT_EQ(c->KeyOps()->GetMaxAbsTime(c, TRUE), 4.0f);

  AddKeys(c, {{0.8f, "NobodyMan"}});  // 3.2 seconds, raised to 4
  c->CompoundOps()->RecomputeKeys(c);
  EXPECT_NEAR(c->GetTimeBase(), 4.01f, 1e-5f);
  EXPECT_EQ(Rounded(Keys(c)).back(), (KeyView{4, "NobodyMan"}));
  EXPECT_NEAR(c->KeyOps()->GetMaxAbsTime(c, TRUE), 4.0f, 1e-5f);  // just the start: not found

  // Compound times do not scale with the time base.
  c->KeyOps()->ScaleKeys(c, 2.0f);
  EXPECT_EQ(Rounded(Keys(c)).back(), (KeyView{4, "NobodyMan"}));
  auBeCompound* empty = NewCompound("Empty");
  EXPECT_EQ(empty->KeyOps()->GetMaxAbsTime(empty, TRUE), 0.0f);
}

// With a key at 0 playing 1 second and one at 1 playing 2: a new key at 1.2
// goes in front of the second (at 1), at 2.5 it moves to the end of it (3),
// at 3.5 it stays; before every key it goes first, unchanged, and after a
// key whose behaviour is not found it stays.
TEST_F(CompoundTrackTest, WhereANewKeyMayGo) {
  PlayedTracks();
  auBeCompound* c = NewCompound("Show");
  AddKeys(c, {{0.0f, "OneMan"}, {0.5f, "TwoMan"}});
  c->CompoundOps()->RecomputeKeys(c);  // 0 and 1, time base 3
  auBeCompound* lost = NewCompound("Lost");
  AddKeys(lost, {{0.5f, "NobodyMan"}});
  struct Case {
    auBeCompound* track;
    REAL time;
    INT32 index;
    REAL keyTime;
  };
  const Case cases[] = {
      {c, 1.2f, 1, 1.0f}, {c, 2.5f, 2, 3.0f},    {c, 3.5f, 2, 3.5f},    {c, 0.4f, 0, 0.0f},
      {c, 0.6f, 1, 1.0f}, {lost, 0.6f, 1, 0.6f}, {lost, 0.2f, 0, 0.2f},
  };
  for (const Case& k : cases) {
    REAL keyTime = -1.0f;
    EXPECT_EQ(k.track->CompoundOps()->ConstrainKeyTime(k.track, k.time, &keyTime), k.index) << k.time;
    EXPECT_NEAR(keyTime, k.keyTime, 1e-5f) << k.time;
  }
}

// UINewKey puts the key where it may go, lays the keys out again, answers
// the time and is one undo step; the key owns a reference to the behaviour.
TEST_F(CompoundTrackTest, ANewKeyIsOneUndoStep) {
  PlayedTracks();
  auto* one = NewBehavior("auBeXform", "Uno", "Man", 1.0f);
  auBeCompound* c = NewCompound("Show");
  AddKeys(c, {{0.0f, "OneMan"}, {0.5f, "TwoMan"}});
  c->CompoundOps()->RecomputeKeys(c);
  EXPECT_NEAR(c->CompoundOps()->UINewKey(c, 1.2f, one), 1.0f, 1e-5f);
  EXPECT_EQ(UndoGroups(), 1);
  EXPECT_EQ(Rounded(Keys(c)), (std::vector<KeyView>{{0, "OneMan"}, {1, "UnoMan"}, {2, "TwoMan"}}));
  EXPECT_FLOAT_EQ(c->GetTimeBase(), 4.0f);
  // Undo takes the key out and lays the others out again: a key is never
  // moved earlier.
  history_->Undo();
  EXPECT_EQ(Rounded(Keys(c)), (std::vector<KeyView>{{0, "OneMan"}, {2, "TwoMan"}}));
  EXPECT_FLOAT_EQ(c->GetTimeBase(), 4.0f);
  history_->Redo();
  EXPECT_EQ(Keys(c).size(), 3u);
}

// A key by name plays the transform track of name + the geometry name; the
// track's own root name adds nothing and answers -1; with memo the key is
// an undo step, without it goes in directly.
TEST_F(CompoundTrackTest, KeysByName) {
  PlayedTracks();
  auBeCompound* c = NewCompound("Show");
  const auBeCompoundMethods* ops = c->CompoundOps();
  EXPECT_EQ(ops->UINewKeyName(c, 0.0f, "Show", TRUE), -1.0f);
  EXPECT_TRUE(Keys(c).empty());
  EXPECT_EQ(ops->UINewKeyName(c, 0.0f, "One", TRUE), 0.0f);
  ASSERT_EQ(Keys(c).size(), 1u);
  EXPECT_EQ(Keys(c)[0].name, "OneMan");
  mdCompoundKey k{};
  c->KeyOps()->GetKey(c, 0, &k);
  spObjRefTable* table = ObjRefTableOfPool(PoolOf(c->GetMdBeKey()));
  EXPECT_EQ(table->Ops()->FindClass(table, table->Ops()->GetRefPtr(table, k.ref)->itsClass), BeXformClass());
  auBehavior* played = ops->FindBehavior(c, k.ref);
  ASSERT_NE(played, nullptr);
  EXPECT_EQ(played->GetTimeBase(), 1.0f);

  EXPECT_EQ(UndoGroups(), 1);
  history_->Clear();
  EXPECT_NEAR(ops->UINewKeyName(c, 0.7f, "Two", FALSE), 1.0f, 1e-5f);  // past half of One: at its end
  EXPECT_EQ(Rounded(Keys(c)), (std::vector<KeyView>{{0, "OneMan"}, {1, "TwoMan"}}));
  EXPECT_EQ(UndoGroups(), 0);
}

// The names around a relative time, without the geometry name (any case).
TEST_F(CompoundTrackTest, NamesAroundATime) {
  auBeCompound* c = NewCompound("Lips", 2.0f);
  REAL t1 = -1, t2 = -1;
  CHAR name1[auBehaviorNameSize] = "x", name2[auBehaviorNameSize] = "x";
  c->CompoundOps()->GetNamePair(c, 0.5f, &t1, name1, &t2, name2);
  EXPECT_EQ(std::string(name1) + "|" + name2, "|");
  EXPECT_EQ(t1 + t2, 0.0f);

  AddKeys(c, {{0.25f, "AaMan"}, {0.5f, "EeMAN"}, {0.75f, "Mm"}});
  struct Case {
    REAL time;
    REAL t1;
    const char* name1;
    REAL t2;
    const char* name2;
  };
  const Case cases[] = {
      {0.1f, 0.0f, "", 0.5f, "Aa"},
      {0.25f, 0.5f, "Aa", 1.0f, "Ee"},
      {0.6f, 1.0f, "Ee", 1.5f, "Mm"},
      {0.9f, 1.5f, "Mm", 0.0f, ""},
  };
  for (const Case& k : cases) {
    c->CompoundOps()->GetNamePair(c, k.time, &t1, name1, &t2, name2);
    EXPECT_STREQ(name1, k.name1) << k.time;
    EXPECT_STREQ(name2, k.name2) << k.time;
    EXPECT_FLOAT_EQ(t1, k.t1) << k.time;
    EXPECT_FLOAT_EQ(t2, k.t2) << k.time;
  }
}

// A key in a file: its time, then the played behaviour's name; read back it
// names that behaviour again. Copying a key makes the copy its own
// reference; disposing of it releases it.
TEST_F(CompoundTrackTest, KeysInFilesAndTheirReferences) {
  PlayedTracks();
  auBeCompound* c = NewCompound("Show");
  AddKeys(c, {{0.0f, "OneMan"}, {0.5f, "TwoMan"}});
  const mdCompoundKey none{0.75f, 0};
  c->KeyOps()->AppendKey(c, &none);
  EXPECT_EQ(WriteTextFile(host_, "K:\\keys.txt",
                          [&](trText* out) {
                            WriteArgs wr{out, 0, 0};
                            c->KeyOps()->WriteKeys(c, &wr);
                          }),
            0);
  std::ifstream in(dir_ / "keys.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("3, { 0, \"OneMan\", 0.5, \"TwoMan\", 0.75, \"\"}"), std::string::npos) << text;

  auBeCompound* read = NewCompound("Read");
  trText reader(host_);
  EXPECT_EQ(RaisedCode([&] {
              reader.OpenRead("K:\\keys.txt");
              ReadArgs args{&reader, host_->pool, nullptr, 0};
              read->KeyOps()->ReadKeys(read, &args);
            }),
            0);
  EXPECT_EQ(Keys(read), (std::vector<KeyView>{{0, "OneMan"}, {0.5f, "TwoMan"}, {0.75f, ""}}));
  mdCompoundKey k{};
  read->KeyOps()->GetKey(read, 1, &k);
  auBehavior* played = read->CompoundOps()->FindBehavior(read, k.ref);
  ASSERT_NE(played, nullptr);
  EXPECT_EQ(played->GetTimeBase(), 2.0f);

  spObjRefTable* table = ObjRefTableOfPool(PoolOf(c->GetMdBeKey()));
  mdCompoundKey copy{};
  c->KeyOps()->CopyKey(c, 0, &copy, read);
  ASSERT_NE(copy.ref, 0);
  mdCompoundKey original{};
  c->KeyOps()->GetKey(c, 0, &original);
  EXPECT_NE(copy.ref, original.ref);
  EXPECT_EQ(table->Ops()->GetRefPtr(table, copy.ref)->itsOwner.get(), read->GetMdBeKey());
  read->KeyOps()->DisposeKey(read, &copy);
  EXPECT_EQ(copy.ref, 0);
  table = ObjRefTableOfPool(PoolOf(c->GetMdBeKey()));
  EXPECT_EQ(table->Ops()->GetRefPtr(table, original.ref)->itsName != 0, true);

  // A key read out of order is dropped with its reference.
  auBeCompound* late = NewCompound("Late");
  std::ofstream(dir_ / "keys.txt", std::ios::binary)
      << "keys { 3, { 0, \"OneMan\", 0.5, \"TwoMan\", 0.25, \"LateMan\" } };";
  EXPECT_EQ(RaisedCode([&] {
              trText again(host_);
              again.OpenRead("K:\\keys.txt");
              ReadArgs args{&again, host_->pool, nullptr, 0};
              late->KeyOps()->ReadKeys(late, &args);
            }),
            0);
  EXPECT_EQ(Keys(late).size(), 2u);
  EXPECT_EQ(RefsNamed("LateMan"), 0);
  EXPECT_EQ(RefsNamed("TwoMan"), 3);  // c's and both read tracks'
}

// Merged keys land at start + their absolute time in the destination's
// relative time; one within 0.00001 of a destination key is dropped.
TEST_F(CompoundTrackTest, MergedKeysDropThoseOnAKey) {
  auBeCompound* c = NewCompound("Show");
  auto* from = NewBehavior<auBeKey>("auBeTexture", "Walk", "Man", 2.0f);
  auto* to = NewBehavior<auBeKey>("auBeTexture", "Show", "Man", 4.0f);
  for (const mdTextureKey k : {mdTextureKey{0.0f, 1}, mdTextureKey{0.25f, 2}, mdTextureKey{0.5f, 3}})
    from->KeyOps()->AppendKey(from, &k);
  for (const mdTextureKey k : {mdTextureKey{0.25f, 7}, mdTextureKey{0.375f + 0.000004f, 8}})
    to->KeyOps()->AppendKey(to, &k);
  // Start 0.25 (1 second): the keys at 0, 0.5 and 1 second land at 0.25,
  // 0.375 and 0.5.
  c->CompoundOps()->CopyTrackKeys(c, from->GetMdBeKey(), to->GetMdBeKey(), 0.25f);
  std::vector<std::pair<REAL, INT32>> got;
  for (INT32 i = 0; i < to->KeyOps()->GetNumKeys(to); ++i) {
    mdTextureKey k{};
    to->KeyOps()->GetKey(to, i, &k);
    got.emplace_back(std::round(k.t * 1000.0f) / 1000.0f, k.index);
  }
  EXPECT_EQ(got, (std::vector<std::pair<REAL, INT32>>{{0.25f, 7}, {0.375f, 8}, {0.5f, 3}}));
}

// Flattening copies the played behaviour's keys into the top behaviour's
// tracks of the same geometry (a texture and a cue track made under the
// transform tracks that have none, the cue track compiled again), refuses
// curve tracks with one message, removes the compound and sets the top
// behaviour's time base: with authoring all one undo step, without it no
// step at all, the compound's keys releasing their references.
class CompoundFlattenTest : public CompoundTrackTest {
 protected:
  void Flatten(BOOL authoring) {
    auto* walk = NewBehavior("auBehavior", "Walk", "", 2.0f);
    auto* walkMan = NewBehavior<auBeXform>("auBeXform", "Walk", "Man", 2.0f, walk);
    auto* walkTex = NewBehavior<auBeKey>("auBeTexture", "Walk", "Man", 2.0f, walkMan);
    for (const CHAR* geom : {"Arm", "Leg"}) {
      auto* curve = NewBehavior<auBeXform>("auBeXform", "Walk", geom, 2.0f, walk);
      curve->GetMdBeXform()->BeSetFlag(BF_CURVE | BF_CURVE50);
    }
    auto* walkCue = NewBehavior<auBeKey>("auBeCue", "Walk", "Leg", 2.0f, walk);
    const mdCueKey cue{0.25f, 0, -1, 0, nullptr};
    walkCue->KeyOps()->AppendKey(walkCue, &cue);
    for (REAL t : {0.0f, 0.5f}) {
      mdXformKey m{t, fxIdentityMat4};
      m.mat.mX = t * 10.0f;
      walkMan->KeyOps()->AppendKey(walkMan, &m);
      const mdTextureKey tex{t, static_cast<INT32>(t * 10.0f)};
      walkTex->KeyOps()->AppendKey(walkTex, &tex);
    }

    auto* show = NewBehavior("auBehavior", "Show", "", 1.0f);
    auto* showMan = NewBehavior<auBeXform>("auBeXform", "Show", "Man", 1.0f, show);
    auBehavior* showLeg = nullptr;
    for (const CHAR* geom : {"Arm", "Leg"})
      showLeg = NewBehavior<auBeXform>("auBeXform", "Show", geom, 1.0f, show);
    auto* c = NewBehavior<auBeCompound>("auBeCompound", "Show", "", 1.0f, show);
    AddKeys(c, {{0.0f, "Walk"}, {0.5f, "Walk"}});
    c->CompoundOps()->RecomputeKeys(c);  // 0 and 2 seconds, 4 in all
    show->BeOps()->HSetTimeBase(show, 4.0f, FALSE);
    history_->Clear();

    // Cue tracks compile through the operation table: counted here.
    static std::vector<std::string> compiled;
    compiled.clear();
    auUnitOps ops = GetAuUnitOps();
    ops.CompileKeys = [](auBeCue* cueTrack) -> BOOL {
      CHAR cueName[kIdentSize] = "";
      cueTrack->Ops()->GetName(cueTrack, cueName);
      compiled.push_back(cueName);
      return TRUE;
    };
    SetAuUnitOps(&ops);
    const std::string before = Log();
    c->CompoundOps()->Flatten(c, authoring);
    SetAuUnitOps(nullptr);
    const std::string shown = Log().substr(before.size());
    EXPECT_EQ(compiled, (std::vector<std::string>{"ShowLeg", "ShowLeg"}));  // once a compound key
    EXPECT_EQ(Count(shown, "Cannot flatten curve tracks in WalkArm"), 1u) << shown;
    EXPECT_EQ(Count(shown, "Cannot flatten"), 1u) << shown;

    EXPECT_EQ(c->Ops()->GetUpObj(c), nullptr);
    std::vector<REAL> matrixTimes, xs;
    for (INT32 i = 0; i < showMan->KeyOps()->GetNumKeys(showMan); ++i) {
      mdXformKey m{};
      showMan->KeyOps()->GetKey(showMan, i, &m);
      matrixTimes.push_back(showMan->RelToAbsTime(m.t));
      xs.push_back(m.mat.mX);
    }
    EXPECT_EQ(matrixTimes, (std::vector<REAL>{0.0f, 1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(xs, (std::vector<REAL>{0.0f, 5.0f, 0.0f, 5.0f}));
    frObject* made = showMan->Ops()->GetDownObj(showMan);
    ASSERT_TRUE(made && IsKindNamed(made->GetClass(), "auBeTexture"));
    auto* tex = static_cast<auBeKey*>(made);
    CHAR name[kIdentSize] = "";
    tex->Ops()->GetName(tex, name);
    EXPECT_STREQ(name, "ShowMan");
    EXPECT_EQ(tex->KeyOps()->GetNumKeys(tex), 4);
    EXPECT_FLOAT_EQ(show->GetTimeBase(), 3.0f);  // the last key

    frObject* madeCue = showLeg->Ops()->GetDownObj(showLeg);
    ASSERT_TRUE(auBeCue::IsCueUnit(madeCue));
    EXPECT_EQ(static_cast<auBeKey*>(madeCue)->KeyOps()->GetNumKeys(static_cast<auBeKey*>(madeCue)), 2);

    if (!authoring) {  // the compound's keys gave their references back; nothing to undo
      EXPECT_EQ(Keys(c), (std::vector<KeyView>{{0, ""}, {2, ""}}));
      EXPECT_EQ(UndoGroups(), 0);
      return;
    }
    // One undo puts the compound back under the top behaviour and takes the
    // tracks made away.
    EXPECT_EQ(UndoGroups(), 1);
    history_->Undo();
    EXPECT_EQ(c->Ops()->GetUpObj(c), show);
    EXPECT_EQ(Keys(c).size(), 2u);
    EXPECT_EQ(showMan->Ops()->GetDownObj(showMan), nullptr);
    EXPECT_EQ(showLeg->Ops()->GetDownObj(showLeg), nullptr);
  }
};

TEST_F(CompoundFlattenTest, WithAuthoring) { Flatten(TRUE); }
TEST_F(CompoundFlattenTest, WithoutAuthoring) { Flatten(FALSE); }

// A plays B and B plays A, made by edits or read from a file: recomputing
// ends (the compound reached again counts 0.01 seconds) and flattening is
// refused with a message naming the track, leaving it as it was.
TEST_F(CompoundTrackTest, CompoundsThatPlayEachOther) {
  auto* top = NewBehavior("auBehavior", "Ping", "", 1.0f);
  auto* a = NewBehavior<auBeCompound>("auBeCompound", "Ping", "Man", 1.0f, top);
  auto* b = NewBehavior<auBeCompound>("auBeCompound", "Ping", "Arm", 1.0f, top);
  AddKeys(a, {{0.0f, "PingArm"}});
  AddKeys(b, {{0.0f, "PingMan"}, {0.005f, "NobodyMan"}});

  auto expectLoopEnds = [&](auBeCompound* first, auBeCompound* second, const char* what) {
    SCOPED_TRACE(what);
    auBeCompound::RecomputeKeys(first);
    EXPECT_NEAR(second->GetTimeBase(), 0.02f, 1e-6f);  // first counts 0.01 while it is recomputed
    EXPECT_NEAR(first->GetTimeBase(), 0.02f, 1e-6f);
    const std::string before = Log();
    const INT32 groups = UndoGroups();
    first->CompoundOps()->Flatten(first, TRUE);
    second->CompoundOps()->Flatten(second, FALSE);
    const std::string shown = Log().substr(before.size());
    EXPECT_EQ(Count(shown, "Cannot flatten PingMan"), 1u) << shown;
    EXPECT_EQ(Count(shown, "Cannot flatten PingArm"), 1u) << shown;
    EXPECT_NE(first->Ops()->GetUpObj(first), nullptr);
    EXPECT_NE(second->Ops()->GetUpObj(second), nullptr);
    EXPECT_EQ(Keys(first).size(), 1u);
    EXPECT_EQ(Keys(second).size(), 2u);
    EXPECT_EQ(UndoGroups(), groups);
  };
  expectLoopEnds(a, b, "edits");

  EXPECT_EQ(RaisedCode([&] { top->BeOps()->SaveTo(top, "K:\\ping.bvr", FALSE, TRUE); }), 0);
  made_.erase(std::find(made_.begin(), made_.end(), top));
  top->Ops()->HDispose(top);
  frObject* read = nullptr;
  EXPECT_EQ(ReadUnitFile(host_, "K:\\ping.bvr", kBehaviorFileKind, kBehaviorFileLowestVersion,
                         kBehaviorFileVersion, &read),
            0);
  ASSERT_NE(read, nullptr);
  made_.push_back(read);
  frObject* first = read->Ops()->GetDownObj(read);
  frObject* second = first ? first->Ops()->GetRightObj(first) : nullptr;
  ASSERT_TRUE(auBeCompound::IsCompoundUnit(first) && auBeCompound::IsCompoundUnit(second));
  expectLoopEnds(static_cast<auBeCompound*>(first), static_cast<auBeCompound*>(second), "read");
}

// Set frame and delete frame do nothing on a compound; clearing a key
// removes it.
TEST_F(CompoundTrackTest, FrameMessagesAreIgnored) {
  PlayedTracks();
  auto* geometry =
      auClassOps::NewUnit(static_cast<auClass*>(Find("auGeometry")), nullptr, host_->pool, nullptr);
  made_.push_back(geometry);
  geometry->Ops()->SetName(geometry, "Man");
  auBeCompound* c = NewCompound("Show");
  AddKeys(c, {{0.0f, "OneMan"}});
  KeyframeParms parms{geometry, 0.5f, 0.1f};
  for (INT32 message : {auMsgSetFrame, auMsgSetFrameAll, auMsgDelFrame})
    c->Ops()->HandleMessage(c, message, kPartObject, 0, &parms);
  EXPECT_EQ(Keys(c).size(), 1u);
  KeyframeParms at0{geometry, 0.0f, 0.1f};
  c->Ops()->HandleMessage(c, auMsgDelFrameAll, kPartObject, 0, &at0);
  EXPECT_TRUE(Keys(c).empty());
}

}  // namespace

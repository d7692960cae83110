// The key-track undo commands over a double of the key-track units on real
// transform, cue and compound tracks: every command recorded in a group and
// undone, redone and toggled comes back to the track and dirty flag it
// found; pool references and held memory come back when the history prunes
// or dies; a removed key returns at its absolute time; references in keys
// are copied and disposed in balance; a failing key value exchange changes
// nothing; group names reach the application bounded.
#include "authoring/undo/KeyTrackCommands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "builder/blDoc.h"
#include "core/PoolTestKit.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeCompound.h"
#include "core/scene/behaviors/BeCue.h"
#include "frame/auUnitOps.h"
#include "frame/frBuilderAccess.h"
#include "support/TestAuthoringApp.h"
#include "support/UnitCallLog.h"

namespace {

// The unit double's record: the unit over its engine track, with the
// transform track's group name.
struct KeyUnitDouble : auBeXform {
  CHAR group[auGroupNameChars + 1];
};

// What the double is set to do and counts.
struct KeyDoubleState {
  REAL handleSpan = 0.1f;  // tangent handles lie this far before and after their point
  BOOL failSetKey = FALSE;
  INT32 copies = 0;     // cue texts copied by CopyKey
  INT32 disposals = 0;  // cue texts released by DisposeKey
  blDoc* doc = nullptr;
};
KeyDoubleState* g_keyDouble = nullptr;

BeKey* DoubleTrack(auBeKey* u) { return static_cast<BeKey*>(u->itsMdObj.get()); }
BOOL DoubleIsCue(auBeKey* u) { return DoubleTrack(u)->IsAFast(BeCueClass()); }

constexpr UINT32 kCueTextTag = FourCC("ctxt");
CHAR* NewCueText(Pool* pool, const char* text) {
  const UINT32 n = static_cast<UINT32>(std::strlen(text) + 1);
  auto* copy = static_cast<CHAR*>(pool->vtbl->Alloc(pool, n, kCueTextTag));
  std::memcpy(copy, text, n);
  return copy;
}

// The double's cue compiling and compound recomputing, and the units' side
// of a deselection.
auUnitOps KeyDoubleOps() {
  auUnitOps ops{};
  ops.DeselectEx = [](blDoc* doc, const frSelectInfo* info, spClass* cls, BOOL update) {
    UnitCallLog::Add(info->object, std::string("deselect ") + (doc == g_keyDouble->doc ? "doc " : "? ") +
                                       std::to_string(info->type) + " " + std::to_string(info->part) +
                                       (cls ? " class" : "") + (update ? " update" : ""));
  };
  ops.CompileKeys = [](auBeCue* u) {
    UnitCallLog::Add(u, "compile");
    return TRUE;
  };
  ops.RecomputeKeys = [](auBeCompound* u) { UnitCallLog::Add(u, "recompute"); };
  return ops;
}

// The double's table: frObject's slots as UnitCallLog's (a dirty flag that
// logs), the key-track unit's slots after them, its key operations the
// double's own: keys straight in the track's array; a cue key's text is a
// block of its own that copies duplicate.
const auBeKeyMethods* KeyDoubleMethods() {
  static const auBeKeyMethods* table = [] {
    auBeKeyMethods t = *auBeKey::Methods();
    static_cast<frObjectMethods&>(t) = *UnitCallLog::Methods();
    t.GetKeySize = [](auBeKey* u) {
      BeKey* track = DoubleTrack(u);
      return track->BeGetFlag(BF_CURVE) ? static_cast<INT32>(sizeof(mdCurvePt))
                                        : track->Ops()->GetKeySize(track);
    };
    t.GetKey = [](auBeKey* u, INT32 i, void* key) { uArray::GetElem(DoubleTrack(u)->hKeys, i, key); };
    t.SetKey = [](auBeKey* u, INT32 i, const void* key) {
      if (g_keyDouble->failSetKey) {
        exTHROW(exErrFreeFailed);
        return;
      }
      uArray::SetElem(DoubleTrack(u)->hKeys, i, key);
    };
    t.RemoveKey = [](auBeKey* u, INT32 i, void* key) { uArray::RemoveElem(DoubleTrack(u)->hKeys, i, key); };
    t.InsertKey = [](auBeKey* u, INT32, INT32 i, const void* key) {
      BeKey* track = DoubleTrack(u);
      track->hKeys = track->hKeys->Ops()->InsertElem(track->hKeys, i, key);
    };
    t.CopyKey = [](auBeKey* u, INT32 i, void* key, auBeKey* dst) {
      uArray::GetElem(DoubleTrack(u)->hKeys, i, key);
      auto* cue = static_cast<mdCueKey*>(key);
      if (!DoubleIsCue(u) || !cue->source) return;
      cue->source = NewCueText(PoolOf(dst), cue->source);
      ++g_keyDouble->copies;
    };
    t.DisposeKey = [](auBeKey* u, void* key) {
      UnitCallLog::Add(u, "dispose");
      auto* cue = static_cast<mdCueKey*>(key);
      if (!DoubleIsCue(u) || !cue->source) return;
      CHAR* text = cue->source;
      PoolOf(text)->vtbl->ReleaseBlock(PoolOf(text), text);
      cue->source = nullptr;
      ++g_keyDouble->disposals;
    };
    t.GetControlPt = [](auBeKey* u, INT32 cp, REAL* time, REAL* value) {
      mdCurvePt p;  // the first 16 bytes of the key, whatever its size
      std::memcpy(&p, uArray::GetElemPtr(DoubleTrack(u)->hKeys, cp & ~auCpSelectors), sizeof p);
      const REAL h = g_keyDouble->handleSpan;
      const REAL span = (cp & auCpDvdt) ? -h : (cp & auCpDv2dt) ? h : 0.0f;
      *time = p.t + span;
      *value = p.v + span * ((cp & auCpDvdt) ? p.dvdt : p.dv2dt);
    };
    return MakeStaticTable(t);
  }();
  return table;
}

// The transform track double's table: the key double's, then the
// transform track's slots with the double's group names.
const auBeXformMethods* XformDoubleMethods() {
  static const auBeXformMethods* table = [] {
    auBeXformMethods t = *auBeXform::Methods();
    static_cast<auBeKeyMethods&>(t) = *KeyDoubleMethods();
    t.GetGroup = [](auBeXform* u, CHAR* name) { std::strcpy(name, static_cast<KeyUnitDouble*>(u)->group); };
    t.SetGroup = [](auBeXform* u, const CHAR* name) {
      UnitCallLog::Add(u, "group " + std::string(name));
      std::strncpy(static_cast<KeyUnitDouble*>(u)->group, name, auGroupNameChars);
    };
    return MakeStaticTable(t);
  }();
  return table;
}

// The unit classes, named as the units' classes are.
spClass* KeyUnitClass(const char* name) {
  static spClass* frame =
      MakeTestClass("frObject", spHandleClass(), sizeof(frObject), {}, frObject::Methods());
  static spClass* unit = MakeTestClass("auObject", frame, sizeof(auObject), {}, UnitCallLog::Methods());
  static spClass* behavior = MakeTestClass("auBehavior", unit, sizeof(auObject), {}, UnitCallLog::Methods());
  static spClass* key = MakeTestClass("auBeKey", behavior, sizeof(KeyUnitDouble), {}, KeyDoubleMethods());
  static spClass* xform = MakeTestClass("auBeXform", key, sizeof(KeyUnitDouble), {}, XformDoubleMethods());
  static spClass* cue = MakeTestClass("auBeCue", key, sizeof(KeyUnitDouble), {}, KeyDoubleMethods());
  static spClass* compound =
      MakeTestClass("auBeCompound", key, sizeof(KeyUnitDouble), {}, KeyDoubleMethods());
  const std::string n = name;
  return n == "auBeXform" ? xform : n == "auBeCue" ? cue : n == "auBeCompound" ? compound : key;
}

mdXformKey XformKey(REAL t, REAL x) {
  mdXformKey k{};
  k.t = t;
  k.mat = fxIdentityMat4;
  k.mat.mX = x;
  return k;
}

class KeyTrackCommandsTest : public testing::Test {
 public:  // the rows' makers use the helpers
  KeyTrackCommandsTest() {
    ops_ = KeyDoubleOps();
    g_keyDouble = &double_;
    SetAuUnitOps(&ops_);
    builder_ = FrameBuilderAccess();
    builder_.GetBlDoc = [](auObject*) { return g_keyDouble->doc; };
    previousBuilder_ = SetFrameBuilderAccess(&builder_);
    double_.doc = blDoc::Create(h_.host(), "C:\\show\\show.kpr");
    history_->SetLimit(-1);
  }
  ~KeyTrackCommandsTest() override {
    delete history_;
    SetAuUnitOps(nullptr);
    SetFrameBuilderAccess(previousBuilder_);
    g_keyDouble = nullptr;
    blDoc::Release(double_.doc);
    pool_->vtbl->Release(pool_);
  }

  // A unit named "u" of the unit class over a new 10-second track.
  KeyUnitDouble* NewUnit(const char* unitClass, const char* trackClass) {
    auto* track = static_cast<BeKey*>(NewObject(h_.Find(trackClass), pool_));
    track->timeBase = 10.0f;
    auto* u = static_cast<KeyUnitDouble*>(NewObject(KeyUnitClass(unitClass), pool_));
    u->itsMdObj = track;
    u->group[0] = 0;
    log_.Name(u, "u");
    return u;
  }
  // A transform unit whose track holds matrix keys at 0, 0.5 and 1 (x 10, 20, 30).
  KeyUnitDouble* XformUnit() {
    KeyUnitDouble* u = NewUnit("auBeXform", "BeXform");
    BeKey* track = DoubleTrack(u);
    for (const mdXformKey& k : {XformKey(0, 10), XformKey(0.5f, 20), XformKey(1, 30)})
      track->hKeys = track->hKeys->Ops()->AddElems(track->hKeys, &k, 1, nullptr);
    return u;
  }
  // A transform unit converted to one curve channel of points at 0 and 1.
  KeyUnitDouble* CurveUnit(REAL dvdt, REAL dv2dt) {
    KeyUnitDouble* u = NewUnit("auBeXform", "BeXform");
    auto* track = static_cast<BeXform*>(DoubleTrack(u));
    track->hKeys->vtbl->Release(track->hKeys);
    track->hKeys = CurveArray({{0, 1, 0, 0}, {1, 2, dvdt, dv2dt}});
    track->BeSetFlag(BF_CURVE | BF_CURVE50);
    track->curve.curveType = kCurveAxisAngle;
    track->curve.trackCounts[0] = 2;
    return u;
  }
  uArray* CurveArray(std::initializer_list<mdCurvePt> points) {
    uArray* a = NewArray(uArrayClassDesc(), pool_, 4, sizeof(mdCurvePt), 0);
    for (const mdCurvePt& p : points) a = a->Ops()->AddElems(a, &p, 1, nullptr);
    return a;
  }
  uArray* XformArray(std::initializer_list<mdXformKey> keys) {
    uArray* a = NewArray(uArrayClassDesc(), pool_, 4, sizeof(mdXformKey), 0);
    for (const mdXformKey& k : keys) a = a->Ops()->AddElems(a, &k, 1, nullptr);
    return a;
  }

  // The track's keys, curve header and curve flags, the unit's dirty flag
  // and group: "[0/10 0.5/20] hdr 0:0 flags 0 - g=".
  static std::string State(KeyUnitDouble* u) {
    BeKey* track = DoubleTrack(u);
    std::ostringstream s;
    s << "[";
    uArray* keys = track->hKeys;
    for (INT32 i = 0; keys && i < keys->numElems; ++i) {
      const void* key = uArray::GetElemPtr(keys, i);
      s << (i ? " " : "") << static_cast<const mdKey*>(key)->t;
      if (keys->elemSize == sizeof(mdCurvePt)) {
        const auto* p = static_cast<const mdCurvePt*>(key);
        s << "/" << p->v << "/" << p->dvdt << "/" << p->dv2dt;
      } else if (keys->elemSize == sizeof(mdXformKey)) {
        s << "/" << static_cast<const mdXformKey*>(key)->mat.mX;
      } else if (keys->elemSize == sizeof(mdCueKey)) {
        const auto* c = static_cast<const mdCueKey*>(key);
        s << "/" << (c->source ? c->source.get() : "");
      }
    }
    s << "]";
    if (track->IsAFast(BeXformClass())) {
      const mdCurveHdr& h = static_cast<BeXform*>(track)->curve;
      s << " hdr " << h.curveType << ":" << h.trackCounts[0];
    }
    s << " flags " << std::hex << track->BeGetFlag(BF_CURVE | BF_CURVE50) << std::dec;
    s << (u->IsDirty() ? " D" : " -") << " g=" << u->group;
    return s.str();
  }

  PoolHost h_;
  Pool* pool_ = h_.NewPool();
  UnitCallLog log_;
  KeyDoubleState double_;
  auUnitOps ops_{};
  frBuilderAccess builder_{};
  const frBuilderAccess* previousBuilder_ = nullptr;
  UndoHistory* history_ = new UndoHistory;
};

// Each command recorded in a group without being applied (its edit is
// done), then Undo, Redo and ToggleUndo twice: the track and the dirty
// flag alternate between the edited state and the state before it.
TEST_F(KeyTrackCommandsTest, EachCommandAlternatesThroughUndoRedoAndToggle) {
  struct Row {
    const char* what;
    BOOL startDirty;
    // Makes the unit, does the edit and answers the command recording it.
    std::function<UndoCommand*(KeyTrackCommandsTest&, KeyUnitDouble*&)> make;
    std::string edited, before;
  };
  const Row rows[] = {
      {"key inserted", FALSE,
       [](KeyTrackCommandsTest& f, KeyUnitDouble*& u) -> UndoCommand* {
         u = f.XformUnit();
         const mdXformKey k = XformKey(0.25f, 15);
         u->KeyOps()->InsertKey(u, 0, 1, &k);
         return new KeyEditCommand(u, &k, 0, 1, TRUE);
       },
       "[0/10 0.25/15 0.5/20 1/30] hdr 0:0 flags 0 - g=", "[0/10 0.5/20 1/30] hdr 0:0 flags 0 D g="},
      {"key removed", FALSE,
       [](KeyTrackCommandsTest& f, KeyUnitDouble*& u) -> UndoCommand* {
         u = f.XformUnit();
         mdXformKey k;
         u->KeyOps()->RemoveKey(u, 1, &k);
         return new KeyEditCommand(u, &k, 0, 1, FALSE);
       },
       "[0/10 1/30] hdr 0:0 flags 0 - g=", "[0/10 0.5/20 1/30] hdr 0:0 flags 0 D g="},
      {"whole track replaced", FALSE,
       [](KeyTrackCommandsTest& f, KeyUnitDouble*& u) -> UndoCommand* {
         u = f.XformUnit();
         BeKey* track = DoubleTrack(u);
         uArray* old = track->hKeys;
         track->hKeys = f.XformArray({XformKey(0.75f, 5)});
         return new KeyTrackCommand(u, old, nullptr);
       },
       "[0.75/5] hdr 0:0 flags 0 - g=", "[0/10 0.5/20 1/30] hdr 0:0 flags 0 D g="},
      {"snapshot before an edit of a dirty unit", TRUE,
       [](KeyTrackCommandsTest& f, KeyUnitDouble*& u) -> UndoCommand* {
         u = f.CurveUnit(0, 0);
         u->frameFlags &= ~static_cast<UINT32>(ffDirty);
         auto* command = new KeyTrackSnapshotCommand(u);
         auto* track = static_cast<BeXform*>(DoubleTrack(u));
         const mdCurvePt p{0.5f, 7, 0, 0};
         u->KeyOps()->InsertKey(u, 0, 1, &p);
         track->curve.trackCounts[0] = 3;
         u->frameFlags |= ffDirty;
         return command;
       },
       "[0/1/0/0 0.5/7/0/0 1/2/0/0] hdr 134:3 flags 202 D g=", "[0/1/0/0 1/2/0/0] hdr 134:2 flags 202 - g="},
      {"converted to curves", FALSE,
       [](KeyTrackCommandsTest& f, KeyUnitDouble*& u) -> UndoCommand* {
         u = f.XformUnit();
         auto* track = static_cast<BeXform*>(DoubleTrack(u));
         const mdCurveHdr matrixHeader = track->curve;
         uArray* matrixKeys = track->hKeys;
         track->hKeys = f.CurveArray({{0, 10, 0, 0}, {1, 30, 0, 0}});
         track->curve.curveType = kCurveAxisAngle;
         track->curve.trackCounts[0] = 2;
         track->BeSetFlag(BF_CURVE | BF_CURVE50);
         return new KeyTrackFlagsCommand(u, matrixKeys, &matrixHeader, FALSE);
       },
       "[0/10/0/0 1/30/0/0] hdr 134:2 flags 202 - g=", "[0/10 0.5/20 1/30] hdr 0:0 flags 0 D g="},
      {"tied slopes turned by the outgoing handle", TRUE,
       [](KeyTrackCommandsTest& f, KeyUnitDouble*& u) -> UndoCommand* {
         u = f.CurveUnit(1, 1);
         auto* command = new TangentCommand(u, 1 | auCpDv2dt, -0.05f, FALSE);  // -0.05 / 0.1
         command->Apply();
         return command;
       },
       "[0/1/0/0 1/2/0.5/0.5] hdr 134:2 flags 202 D g=", "[0/1/0/0 1/2/1/1] hdr 134:2 flags 202 D g="},
      {"independent incoming slope", TRUE,
       [](KeyTrackCommandsTest& f, KeyUnitDouble*& u) -> UndoCommand* {
         u = f.CurveUnit(1, 3);
         auto* command = new TangentCommand(u, 1 | auCpDvdt, -0.2f, TRUE);  // -0.2 / -0.1
         command->Apply();
         return command;
       },
       "[0/1/0/0 1/2/3/3] hdr 134:2 flags 202 D g=", "[0/1/0/0 1/2/1/3] hdr 134:2 flags 202 D g="},
      {"key value exchanged, keeping its time", FALSE,
       [](KeyTrackCommandsTest& f, KeyUnitDouble*& u) -> UndoCommand* {
         u = f.XformUnit();
         const mdXformKey k = XformKey(0.9f, 99);
         auto* command = new KeyValueCommand(u, 1, &k);
         command->Apply();
         return command;
       },
       "[0/10 0.5/99 1/30] hdr 0:0 flags 0 D g=", "[0/10 0.5/20 1/30] hdr 0:0 flags 0 - g="},
      {"group name", TRUE,
       [](KeyTrackCommandsTest& f, KeyUnitDouble*& u) -> UndoCommand* {
         u = f.XformUnit();
         std::strcpy(u->group, "arm");
         auto* command = new TrackGroupCommand(u, "leg");
         command->Apply();
         return command;
       },
       "[0/10 0.5/20 1/30] hdr 0:0 flags 0 D g=leg", "[0/10 0.5/20 1/30] hdr 0:0 flags 0 D g=arm"},
  };
  const UINT32 startRefs = pool_->refCount;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    KeyUnitDouble* u = nullptr;
    UndoCommand* command = r.make(*this, u);
    if (r.startDirty) u->frameFlags |= ffDirty;
    ASSERT_EQ(State(u), r.edited);
    history_->BeginGroup();
    history_->Record(UndoCommandPtr(command));
    history_->EndGroup();
    history_->Undo();
    EXPECT_EQ(State(u), r.before);
    history_->Redo();
    EXPECT_EQ(State(u), r.edited);
    history_->ToggleUndo();
    EXPECT_EQ(State(u), r.before);
    history_->ToggleUndo();
    EXPECT_EQ(State(u), r.edited);
    history_->Clear();
    EXPECT_EQ(pool_->refCount, startRefs);
  }
}

// A tangent handle at its point's own time turns nothing: the increment is 0.
TEST_F(KeyTrackCommandsTest, TangentHandleAtItsPointsTimeStoresNoIncrement) {
  double_.handleSpan = 0.000005f;
  KeyUnitDouble* u = CurveUnit(1, 1);
  u->frameFlags |= ffDirty;
  const std::string before = State(u);
  TangentCommand command(u, 1 | auCpDv2dt, 5.0f, FALSE);
  EXPECT_EQ(command.Increment(), 0.0f);
  command.Apply();
  EXPECT_EQ(State(u), before);
}

// A key removed, the behaviour's duration doubled, the removal undone: the
// key returns at its former absolute time. The removal deselects the key;
// notices carry the key's index; a compound unit recomputes its keys.
TEST_F(KeyTrackCommandsTest, RemovedKeyReturnsAtItsAbsoluteTime) {
  struct Row {
    const char* unitClass;
    const char* trackClass;
    std::vector<std::string> removed, inserted;
  };
  const Row rows[] = {
      {"auBeXform",
       "BeXform",
       {"u dirty 1", "u deselect doc 5 1", "u update 19 1"},
       {"u dirty 0", "u update 18 1"}},
      {"auBeCompound",
       "BeCompound",
       {"u dirty 1", "u deselect doc 5 1", "u recompute", "u update 19 1"},
       {"u dirty 0", "u recompute", "u update 18 1"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.unitClass);
    KeyUnitDouble* u = NewUnit(r.unitClass, r.trackClass);
    BeKey* track = DoubleTrack(u);
    const INT32 size = u->KeyOps()->GetKeySize(u);
    std::vector<UINT8> key(static_cast<size_t>(size));
    for (REAL t : {0.0f, 0.5f, 1.0f}) {
      std::memcpy(key.data(), &t, sizeof t);
      track->hKeys = track->hKeys->Ops()->AddElems(track->hKeys, key.data(), 1, nullptr);
    }
    u->KeyOps()->GetKey(u, 1, key.data());
    history_->BeginGroup();
    auto* command = new KeyEditCommand(u, key.data(), 0, 1, TRUE);
    log_.Take();
    command->Apply();
    history_->Record(UndoCommandPtr(command));
    history_->EndGroup();
    EXPECT_EQ(log_.Take(), r.removed);
    EXPECT_EQ(track->Ops()->NumKeys(track), 2);
    track->timeBase = 20.0f;  // the key was at 5 seconds
    history_->Undo();
    EXPECT_EQ(log_.Take(), r.inserted);
    ASSERT_EQ(track->Ops()->NumKeys(track), 3);
    u->KeyOps()->GetKey(u, 1, key.data());
    EXPECT_EQ(reinterpret_cast<mdKey*>(key.data())->t, 0.25f);
    history_->Clear();
  }
}

// Whole-track exchanges of a cue unit recompile its cues; keys holding
// references (cue texts) get their own copies in a snapshot, and every copy
// and every held key is disposed once: the heap ends as it began.
TEST_F(KeyTrackCommandsTest, CueTrackExchangeRecompilesAndKeyReferencesBalance) {
  KeyUnitDouble* u = NewUnit("auBeCue", "BeCue");
  BeKey* track = DoubleTrack(u);
  for (const char* text : {"a", "b"}) {
    mdCueKey k{};
    k.t = text[0] == 'a' ? 0.0f : 1.0f;
    k.source = NewCueText(pool_, text);
    track->hKeys = track->hKeys->Ops()->AddElems(track->hKeys, &k, 1, nullptr);
  }
  const INT32 blocks = h_.LiveBlocks();
  history_->BeginGroup();
  history_->Record(UndoCommandPtr(new KeyTrackSnapshotCommand(u)));
  history_->EndGroup();
  EXPECT_EQ(double_.copies, 2);
  // The edit: the second cue's text replaced.
  auto* second = static_cast<mdCueKey*>(uArray::GetElemPtr(track->hKeys, 1));
  PoolOf(second->source.get())->vtbl->ReleaseBlock(PoolOf(second->source.get()), second->source);
  second->source = NewCueText(pool_, "c");
  u->frameFlags |= ffDirty;
  ASSERT_EQ(State(u), "[0/a 1/c] flags 0 D g=");
  log_.Take();
  history_->Undo();
  EXPECT_EQ(State(u), "[0/a 1/b] flags 0 - g=");
  EXPECT_EQ(log_.Take(),
            (std::vector<std::string>{"u compile", "u dirty 0", "u update 7 0", "u update 3 0"}));
  history_->Redo();
  EXPECT_EQ(State(u), "[0/a 1/c] flags 0 D g=");
  EXPECT_EQ(log_.Take(),
            (std::vector<std::string>{"u compile", "u dirty 1", "u update 7 0", "u update 3 0"}));
  history_->Undo();
  delete history_;
  history_ = nullptr;
  EXPECT_EQ(double_.disposals, 2);
  EXPECT_EQ(h_.LiveBlocks(), blocks);
}

// Commands never applied, pruned by the limit or deleted with the history,
// give back their pool references and held memory exactly once.
TEST_F(KeyTrackCommandsTest, PrunedAndClearedCommandsGiveBackTheirPoolReferences) {
  KeyUnitDouble* u = XformUnit();
  TestAuthoringApp app(h_.host(), FALSE);
  const UINT32 refs = pool_->refCount;
  const INT32 blocks = h_.LiveBlocks();
  const mdXformKey k = XformKey(0.5f, 1);
  const mdCurveHdr header{kCurveAxisAngle, {1}};
  const std::vector<std::function<UndoCommand*()>> makers = {
      [&] { return new KeyEditCommand(u, &k, 0, 1, FALSE); },
      [&] { return new KeyEditCommand(u, &k, 0, 1, TRUE); },
      [&] { return new KeyTrackCommand(u, XformArray({k}), nullptr); },
      [&] { return new KeyTrackSnapshotCommand(u); },
      [&] {
        return new KeyTrackFlagsCommand(u, CurveArray({{0, 1, 0, 0}}), &header, TRUE);
      },
      [&] { return new TangentCommand(u, 1 | auCpDvdt, 1.0f, FALSE); },
      [&] { return new TrackGroupCommand(u, "arm"); },
      [&] { return new GroupNameCommand(&app, "arm", "leg"); },
      [&] { return new KeyValueCommand(u, 1, &k); },
  };
  history_->SetLimit(2);
  for (const auto& make : makers) {
    history_->BeginGroup();
    history_->Record(UndoCommandPtr(make()));
    history_->EndGroup();
  }
  // Two groups kept: the two newest commands, the group name command
  // holding no pool.
  EXPECT_EQ(pool_->refCount, refs + 1);
  history_->Clear();
  EXPECT_EQ(pool_->refCount, refs);
  for (const auto& make : makers) {
    history_->BeginGroup();
    history_->Record(UndoCommandPtr(make()));
    history_->EndGroup();
  }
  delete history_;
  history_ = nullptr;
  EXPECT_EQ(pool_->refCount, refs);
  EXPECT_EQ(h_.LiveBlocks(), blocks);
}

// A key value exchange whose SetKey raises frees its scratch, raises again
// and leaves the unit as it was; a later one works. Destroying the command
// disposes the held key and marks the unit's pool changed.
TEST_F(KeyTrackCommandsTest, FailingKeyValueExchangeLeavesTheUnitAsItWas) {
  KeyUnitDouble* u = CurveUnit(0, 0);
  const std::string before = State(u);
  const INT32 blocks = h_.LiveBlocks();
  const mdCurvePt value{0.3f, 9, 1, 1};
  auto* command = new KeyValueCommand(u, 1, &value);
  double_.failSetKey = TRUE;
  EXPECT_EQ(RaisedCode([&] { command->Apply(); }), exErrFreeFailed);
  EXPECT_EQ(State(u), before);
  EXPECT_EQ(h_.LiveBlocks(), blocks + 1);  // the held key only
  double_.failSetKey = FALSE;
  command->Apply();
  EXPECT_EQ(State(u), "[0/1/0/0 1/9/1/1] hdr 134:2 flags 202 D g=");
  pool_->flags &= ~static_cast<UINT32>(poolfChanged);
  log_.Take();
  delete command;
  EXPECT_EQ(log_.Take(), std::vector<std::string>{"u dispose"});
  EXPECT_TRUE(pool_->flags & poolfChanged);
  EXPECT_EQ(h_.LiveBlocks(), blocks);
}

// The group name command tells the application the name to apply (message
// 33, sender 0), then swaps; names longer than 64 characters are cut to 64
// and terminated, in both group commands.
TEST_F(KeyTrackCommandsTest, GroupNamesReachTheApplicationBoundedAndSwap) {
  TestAuthoringApp app(h_.host(), FALSE);
  const std::string longName(70, 'x');
  const std::string cut(64, 'x');
  GroupNameCommand command(&app, longName.c_str(), "walk");
  for (INT32 i = 0; i < 3; ++i) command.Apply();
  ASSERT_EQ(app.messages().size(), 3u);
  const std::string expected[] = {cut, "walk", cut};
  for (INT32 i = 0; i < 3; ++i) {
    EXPECT_EQ(app.messages()[i].message, 33);
    EXPECT_EQ(app.messages()[i].sender, nullptr);
    EXPECT_EQ(app.messages()[i].text, expected[i]);
  }

  KeyUnitDouble* u = XformUnit();
  TrackGroupCommand group(u, longName.c_str());
  log_.Take();
  group.Apply();
  EXPECT_EQ(log_.Take(), (std::vector<std::string>{"u group " + cut, "u dirty 1", "u update 7 0"}));
  EXPECT_EQ(std::string(u->group), cut);
}

}  // namespace

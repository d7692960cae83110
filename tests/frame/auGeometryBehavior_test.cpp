// The geometry unit's behaviour operations on real units of a builder
// host, with a project document double that finds behaviours by name in
// the host's pool and holds a selection: the transform tracks of a subtree
// made once and found again, the behaviour time reaching the geometry
// through an attached track, the selected keys renumbered after a key
// moved, the part of a behaviour tree that belongs to a subtree written,
// the matrix keys of a geometry's tracks mirrored with it, and the tracks
// of a subtree rescaled with it (one undo step with the placements).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/math/fxAxisAmount.h"
#include "core/objects/PoolIterator.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/scene/geometry/Geometry.h"
#include "core/text/trText.h"
#include "frame/HostInFolder.h"
#include "frame/UnitFileText.h"
#include "frame/auBeTexture.h"
#include "frame/auBeXform.h"
#include "frame/auClassOps.h"
#include "frame/auGeometry.h"
#include "frame/frBuilderAccess.h"
#include "frame/frSelect.h"

namespace {

// The document double: any unit is in it; its behaviours are the engine
// behaviours of the host's pool, by name; its selection is the test's.
struct DocumentDouble {
  Pool* pool = nullptr;
  frSelect* selection = nullptr;
};
DocumentDouble g_document;

blDoc* DoubleDoc() { return reinterpret_cast<blDoc*>(&g_document); }

fxMat4 Translation(REAL x, REAL y, REAL z) {
  fxMat4 m{1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z};
  return m;
}

class GeometryBehaviorTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("augeobehave-", &dir_);
    ASSERT_NE(host_, nullptr);
    history_ = host_->undoHistory;
    history_->SetLimit(-1);
    classes_ = host_->GetSpClassTable();
    g_document = DocumentDouble{host_->pool, &selection_};
    previous_ = SetFrameBuilderAccess(nullptr);  // from the "none" answers
    access_ = FrameBuilderAccess();
    access_.GetBlDoc = [](auObject*) { return DoubleDoc(); };
    access_.GetSelection = [](blDoc*) { return g_document.selection; };
    access_.LoadModel = [](blDoc*, spClass* cls, const CHAR* name) -> spHandle* {
      PoolIterator walk(g_document.pool, cls, piDeep);
      while (spHandle* h = walk.Next()) {
        CHAR own[kIdentSize] = "";
        static_cast<Object*>(h)->Ops()->GetName(static_cast<Object*>(h), own);
        if (std::strcmp(own, name) == 0) return h;
      }
      return nullptr;
    };
    SetFrameBuilderAccess(&access_);
  }
  void TearDown() override {
    SetFrameBuilderAccess(previous_);
    selection_.Clear();
    if (history_) history_->Clear();
    for (auto o = made_.rbegin(); o != made_.rend(); ++o) (*o)->Ops()->HDispose(*o);
    CloseHostInFolder(host_, dir_);
  }

  spClass* Find(const CHAR* name) { return classes_->Ops()->FindClassByName(classes_, name); }

  // A unit of the class, named, under the parent (top level without one).
  template <typename T>
  T* Named(spClass* cls, const CHAR* name, frObject* parent = nullptr) {
    auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(cls), parent, host_->pool, nullptr);
    EXPECT_NE(unit, nullptr);
    if (!unit) return nullptr;
    if (name) unit->Ops()->SetName(unit, name);
    if (!parent) made_.push_back(unit);
    return static_cast<T*>(unit);
  }
  auGeometry* Geometry(const CHAR* name, frObject* parent = nullptr) {
    return Named<auGeometry>(Find("auGroup"), name, parent);
  }
  // A transform track of the behaviour "Walk" for the geometry.
  auBeXform* Track(const CHAR* geomName, frObject* parent = nullptr) {
    auto* track = Named<auBeXform>(auBeXformClass(), nullptr, parent);
    track->BeOps()->SetBehaviorName(track, "Walk", geomName);
    return track;
  }
  static std::string NameOf(frObject* o) {
    if (!o) return "(none)";
    CHAR name[kIdentSize] = "";
    o->Ops()->GetName(o, name);
    return name;
  }
  // Every top-level unit of the host's pool that the test did not make.
  void AdoptTopLevelTracks() {
    PoolIterator walk(host_->pool, Find("BeXform"), piDeep);
    while (spHandle* h = walk.Next()) {
      auto* unit = static_cast<frObject*>(static_cast<Object*>(h)->GetAuObj());
      if (unit && !unit->Ops()->GetUpObj(unit) && std::find(made_.begin(), made_.end(), unit) == made_.end())
        made_.push_back(unit);
    }
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  UndoHistory* history_ = nullptr;
  spClassTable* classes_ = nullptr;
  frSelect selection_;
  frBuilderAccess access_{};
  const frBuilderAccess* previous_ = nullptr;
  std::vector<frObject*> made_;
};

// Making the behaviour "Walk" on a tree makes one track a geometry, named
// after the behaviour and the geometry, the root's at the top level and a
// child's under its parent's; making it again finds the same tracks.
TEST_F(GeometryBehaviorTest, CreateBehaviorMakesEachGeometrysTrackOnce) {
  auGeometry* man = Geometry("Man");
  auGeometry* arm = Geometry("Arm", man);
  Geometry("Hand", arm);
  auBehavior* made = man->GeoOps()->HCreateBehavior(man, nullptr, "Walk");
  AdoptTopLevelTracks();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(NameOf(made), "WalkMan");
  EXPECT_EQ(made->Ops()->GetUpObj(made), nullptr);
  auObject* armTrack = arm->GeoOps()->FindBehavior(arm, "Walk", auBeXformClass());
  ASSERT_NE(armTrack, nullptr);
  EXPECT_EQ(NameOf(armTrack), "WalkArm");
  EXPECT_EQ(armTrack->Ops()->GetUpObj(armTrack), made);
  CHAR root[auBehaviorNameSize], geom[auBehaviorNameSize];
  auto* armXform = static_cast<auBeXform*>(armTrack);
  armXform->BeOps()->GetRootName(armXform, root);
  armXform->BeOps()->GetGeomName(armXform, geom);
  EXPECT_STREQ(root, "Walk");
  EXPECT_STREQ(geom, "Arm");
  // An engine class is sought in the engine tree of what was found.
  EXPECT_EQ(arm->GeoOps()->FindBehavior(arm, "Walk", Find("BeXform")), armTrack);
  // The hand's track lies in the same tree.
  EXPECT_NE(made->Ops()->FindTypeByName(made, "WalkHand", auBeXformClass(), nullptr), nullptr);

  auto count = [this] {
    INT32 n = 0;
    PoolIterator walk(host_->pool, Find("BeXform"), piDeep);
    while (walk.Next()) ++n;
    return n;
  };
  const INT32 before = count();
  EXPECT_EQ(before, 3);
  EXPECT_EQ(man->GeoOps()->HCreateBehavior(man, nullptr, "Walk"), made);
  EXPECT_EQ(count(), before);
  // With a root given, the track is sought and made in the root's tree.
  auBeXform* other = Track("Man");
  other->BeOps()->SetBehaviorName(other, "Run", "Man");
  auBeXform* inRoot = arm->GeoOps()->FindOrCreateBehavior(arm, other, "Run");
  ASSERT_NE(inRoot, nullptr);
  EXPECT_EQ(inRoot->Ops()->GetUpObj(inRoot), other);
  EXPECT_EQ(arm->GeoOps()->FindOrCreateBehavior(arm, other, "Run"), inRoot);
}

// Attaching a track and setting the behaviour time moves the geometry to
// the key's placement; in heading mode OffsetHeading takes the pose at a
// time as the heading reference.
TEST_F(GeometryBehaviorTest, BehaviourTimeMovesTheGeometry) {
  auGeometry* man = Geometry("Man");
  auBeXform* track = Track("Man");
  track->BeOps()->SetTimeBase(track, 2.0f);
  const fxMat4 start = Translation(0, 0, 0), end = Translation(4, 0, 0);
  track->XformOps()->AddXformKey(track, 0.0f, &start);
  track->XformOps()->AddXformKey(track, 1.0f, &end);
  EXPECT_TRUE(man->GeoOps()->HAttachBehavior(man, track, 0.0f, 0.0f, TRUE));
  man->GeoOps()->HSetBehaveAbsTime(man, 2.0f);
  fxMat4 rel;
  man->GeoOps()->GetRelMatrix(man, &rel);
  EXPECT_NEAR(rel.Row(3)[0], 4.0f, 1e-4f);
  man->GeoOps()->HSetBehaveAbsTime(man, 1.0f);
  man->GeoOps()->GetRelMatrix(man, &rel);
  EXPECT_NEAR(rel.Row(3)[0], 2.0f, 1e-4f);
  EXPECT_NEAR(man->GeoOps()->GetRelTime(man), 0.5f, 1e-4f);

  // In heading mode the pose at the time since the start becomes the
  // heading reference; without it nothing changes.
  BeState* state = man->GetMdGeom()->hBehaveState;
  ASSERT_NE(state, nullptr);
  state->flags &= ~mdBEHAVE_HEADING;
  man->GeoOps()->OffsetHeading(man, 2.0f);
  EXPECT_EQ(state->hBehaveMat.get(), nullptr);
  state->flags |= mdBEHAVE_HEADING;
  man->GeoOps()->OffsetHeading(man, 2.0f);
  ASSERT_NE(state->hBehaveMat.get(), nullptr);
  EXPECT_NEAR(state->hBehaveMat->Row(3)[0], 4.0f, 1e-4f);
  man->GeoOps()->OffsetHeading(man, 1.0f);
  EXPECT_NEAR(state->hBehaveMat->Row(3)[0], 2.0f, 1e-4f);
}

// A key moved from one index to another takes its selection entries along;
// the keys strictly between (moving up) or from the new index to below the
// old (moving down) shift by one; other objects' and other kinds' entries
// stay.
TEST_F(GeometryBehaviorTest, MoveSelectKeyRenumbersTheTracksKeyEntries) {
  auGeometry* man = Geometry("Man");
  auBeXform* track = Track("Man");
  auBeXform* other = Track("Arm");
  struct Case {
    INT32 from, to;
    std::vector<INT32> expected;  // the track's key entries 0 ... 5 afterwards
  };
  for (const Case& c :
       {Case{1, 4, {0, 4, 1, 2, 4, 5}}, Case{4, 1, {0, 2, 3, 4, 1, 5}}, Case{2, 2, {0, 1, 2, 3, 4, 5}}}) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    selection_.Clear();
    for (INT32 i = 0; i < 6; ++i) selection_.Select(track, kPartKey, i, kSelectAdd);
    selection_.Select(other, kPartKey, 1, kSelectAdd);
    selection_.Select(track, kPartObject, -1, kSelectAdd);
    man->GeoOps()->MoveSelectKey(man, track, c.from, c.to);
    std::vector<INT32> keys;
    for (frSelect* n = selection_.Next(); n; n = n->Next()) {
      if (n->entry.object.get() == track && n->entry.kind == kPartKey) keys.push_back(n->entry.index);
      if (n->entry.object.get() == other) EXPECT_EQ(n->entry.index, 1);
      if (n->entry.kind == kPartObject) EXPECT_EQ(n->entry.index, -1);
    }
    std::reverse(keys.begin(), keys.end());  // each entry was added at the list's front
    EXPECT_EQ(keys, c.expected);
  }
}

// A subtree's part of a behaviour tree: each geometry's track opened, its
// other children whole inside it, the children's tracks nested; the depth
// counts the records left open.
TEST_F(GeometryBehaviorTest, WritePartialOpensEachGeometrysTrack) {
  host_->Ops()->LoadScriptTypes(host_, host_->pool);
  auGeometry* man = Geometry("Man");
  auGeometry* arm = Geometry("Arm", man);
  Geometry("Toe", man);
  auBeXform* root = Track("Man");
  Track("Arm", root);
  auto* texture = Named<auBeTexture>(auBeTextureClass(), nullptr, root);
  texture->BeOps()->SetBehaviorName(texture, "Walk", "Man");
  INT32 depth = 0;
  EXPECT_EQ(WriteTextFile(host_, "K:\\partial.txt",
                          [&](trText* out) {
                            WriteArgs wr{out, wfNoSetFilenames, 0};
                            man->GeoOps()->HWritePartial(man, root, &wr, &depth);
                            for (INT32 i = 0; i < depth; ++i) root->Ops()->WriteTagEnd(root, &wr);
                          }),
            0);
  EXPECT_EQ(depth, 2);
  std::ifstream in(dir_ / "partial.txt", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  const size_t manAt = text.find("auBeXform WalkMan");
  const size_t textureAt = text.find("auBeTexture WalkMan");
  const size_t armAt = text.find("auBeXform WalkArm");
  ASSERT_NE(manAt, std::string::npos) << text;
  ASSERT_NE(textureAt, std::string::npos) << text;
  ASSERT_NE(armAt, std::string::npos) << text;
  EXPECT_LT(manAt, textureAt);
  EXPECT_LT(textureAt, armAt);
  EXPECT_EQ(text.find("auBeXform WalkArm", armAt + 1), std::string::npos) << text;
  (void)arm;
}

// Mirroring a geometry mirrors the matrix keys of the transform tracks it
// holds as children as it mirrors its own placement.
TEST_F(GeometryBehaviorTest, MirrorTakesTheChildTracksKeysAlong) {
  auGeometry* man = Geometry("Man");
  auBeXform* track = Track("Man", man);
  const fxMat4 key = Translation(1, 2, 3);
  track->XformOps()->AddXformKey(track, 0.5f, &key);
  man->GeoOps()->SetRelMatrix(man, &key);
  const fxMat4 mirror{-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  man->GeoOps()->HMirror(man, &mirror);
  fxMat4 expected;
  fxMat4Mirror(key, mirror, expected);
  mdXformKey k{};
  track->KeyOps()->GetKey(track, 0, &k);
  EXPECT_EQ(k.t, 0.5f);
  for (INT32 r = 0; r < 4; ++r)
    for (INT32 c = 0; c < 3; ++c) EXPECT_NEAR(k.mat.Row(r)[c], expected.Row(r)[c], 1e-6f) << r << c;
  EXPECT_NEAR(k.mat.Row(3)[0], -1.0f, 1e-6f);
}

// Taking out a scale of 2 at the root doubles the child's key offsets and
// leaves the root's own keys unit-sized; one undo brings the keys back.
TEST_F(GeometryBehaviorTest, ScaleRemovalRescalesTheSubtreesTracks) {
  auGeometry* man = Geometry("Man");
  auGeometry* arm = Geometry("Arm", man);
  const fxMat4 doubled{2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0};
  man->GeoOps()->SetRelMatrix(man, &doubled);
  const fxMat4 armAt = Translation(1, 0, 0);
  arm->GeoOps()->SetRelMatrix(arm, &armAt);
  auBeXform* manTrack = Track("Man");
  auBeXform* armTrack = Track("Arm", manTrack);
  manTrack->XformOps()->AddXformKey(manTrack, 0.0f, &doubled);
  const fxMat4 armKey = Translation(3, 0, 0);
  armTrack->XformOps()->AddXformKey(armTrack, 0.0f, &armKey);
  auBeXform* stranger = Track("Nobody");
  stranger->XformOps()->AddXformKey(stranger, 0.0f, &armKey);

  history_->BeginGroup();
  man->GeoOps()->UIHSetScaleIdent(man);
  history_->EndGroup();
  mdXformKey k{};
  armTrack->KeyOps()->GetKey(armTrack, 0, &k);
  EXPECT_NEAR(k.mat.Row(3)[0], 6.0f, 1e-5f);
  manTrack->KeyOps()->GetKey(manTrack, 0, &k);
  EXPECT_NEAR(k.mat.Row(0)[0], 1.0f, 1e-5f);
  stranger->KeyOps()->GetKey(stranger, 0, &k);
  EXPECT_NEAR(k.mat.Row(3)[0], 3.0f, 1e-5f);
  history_->Undo();
  armTrack = static_cast<auBeXform*>(manTrack->Ops()->GetDownObj(manTrack));
  ASSERT_NE(armTrack, nullptr);
  armTrack->KeyOps()->GetKey(armTrack, 0, &k);
  EXPECT_NEAR(k.mat.Row(3)[0], 3.0f, 1e-5f);
}

}  // namespace

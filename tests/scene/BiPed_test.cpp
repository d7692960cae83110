// BiPed on a whole skeleton of logging bones: its default limits, the
// frame's solve order (centre of gravity, spine, right leg, left leg, left
// arm, right arm), a missing bone skipping only its step, and its handles:
// counted references that are found by name, kept for empty names while
// they stay in the tree, and let go on attach, detach, copy and disposal.
#include "core/scene/characters/BiPed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/kernel/mmHeap.h"
#include "core/scene/geometry/NamedTarget.h"
#include "scene/PedTestKit.h"

namespace {

UINT32 BiPedTestRefs(void* block) { return BlockHeader(block)->refCount; }

class BiPedTest : public PedFixture {
 public:
  // The skeleton under the root: the centre of gravity holds the spine
  // (back, chest, neck, head), the arms hang from the chest, the legs
  // from the centre; the six targets stand beside it. Every name field of
  // the biped names its bone.
  BiPedTest() {
    Geometry* cg = Bone("cg", nullptr, 0, 100, 0);
    Geometry* back = Bone("back", cg, 0, 10, 0);
    Geometry* chest = Bone("chest", back, 0, 10, 0);
    Geometry* neck = Bone("neck", chest, 0, 10, 0);
    Bone("head", neck, 0, 5, 0);
    for (const char* side : {"left", "right"}) {
      const REAL x = side[0] == 'l' ? 1.0f : -1.0f;
      const std::string s = side;
      Geometry* scapula = Bone((s + "Scapula").c_str(), chest, 5 * x, 8, 0);
      Geometry* shoulder = Bone((s + "Shoulder").c_str(), scapula, 5 * x, 0, 0);
      Geometry* elbow = Bone((s + "Elbow").c_str(), shoulder, 10 * x, 0, 0);
      Bone((s + "Wrist").c_str(), elbow, 10 * x, 0, 0);
      Geometry* hip = Bone((s + "Hip").c_str(), cg, 5 * x, 0, 0);
      Geometry* knee = Bone((s + "Knee").c_str(), hip, 0, -40, 0);
      Bone((s + "Foot").c_str(), knee, 0, -40, 0);
      Bone((s + "FootTarget").c_str(), nullptr, 5 * x, 30, 20);
      Bone((s + "HandTarget").c_str(), nullptr, 30 * x, 120, 20);
    }
    Bone("headTarget", nullptr, 10, 140, 20);
    Geometry* cgTarget = Bone("cgTarget", nullptr, 0, 100, 5);
    fxMat4RotateY(cgTarget->relMat, 10);
    UpdateWorld();
    ped_ = NewNamedInTree<BiPed>(BiPedClass(), pool_, "ped", root_);
    for (const BiPedField& f : Fields()) ped_->*f.name = Name(f.text);
  }

  struct BiPedField {
    const char* text;
    strHandle BiPed::*name;
    ptr32<Geometry> BiPed::*handle;
  };
  static std::vector<BiPedField> Fields() {
    return {{"leftFootTarget", &BiPed::leftFootTarget, &BiPed::leftFootTargetH},
            {"rightFootTarget", &BiPed::rightFootTarget, &BiPed::rightFootTargetH},
            {"leftHandTarget", &BiPed::leftHandTarget, &BiPed::leftHandTargetH},
            {"rightHandTarget", &BiPed::rightHandTarget, &BiPed::rightHandTargetH},
            {"headTarget", &BiPed::headTarget, &BiPed::headTargetH},
            {"cgTarget", &BiPed::cgTarget, &BiPed::cgTargetH},
            {"cg", &BiPed::cg, &BiPed::cgH},
            {"head", &BiPed::head, &BiPed::headH},
            {"neck", &BiPed::neck, &BiPed::neckH},
            {"chest", &BiPed::chest, &BiPed::chestH},
            {"back", &BiPed::back, &BiPed::backH},
            {"rightHip", &BiPed::rightHip, &BiPed::rightHipH},
            {"rightKnee", &BiPed::rightKnee, &BiPed::rightKneeH},
            {"rightFoot", &BiPed::rightFoot, &BiPed::rightFootH},
            {"leftHip", &BiPed::leftHip, &BiPed::leftHipH},
            {"leftKnee", &BiPed::leftKnee, &BiPed::leftKneeH},
            {"leftFoot", &BiPed::leftFoot, &BiPed::leftFootH},
            {"rightScapula", &BiPed::rightScapula, &BiPed::rightScapulaH},
            {"rightShoulder", &BiPed::rightShoulder, &BiPed::rightShoulderH},
            {"rightElbow", &BiPed::rightElbow, &BiPed::rightElbowH},
            {"rightWrist", &BiPed::rightWrist, &BiPed::rightWristH},
            {"leftScapula", &BiPed::leftScapula, &BiPed::leftScapulaH},
            {"leftShoulder", &BiPed::leftShoulder, &BiPed::leftShoulderH},
            {"leftElbow", &BiPed::leftElbow, &BiPed::leftElbowH},
            {"leftWrist", &BiPed::leftWrist, &BiPed::leftWristH}};
  }

  Geometry* Find(const char* name) {
    return static_cast<Geometry*>(root_->Ops()->HFind(root_, name, GeometryClass()));
  }

  // The logged SetRelMat calls as the parts of the body they belong to,
  // each run of one part once.
  std::vector<std::string> LoggedParts() const {
    std::vector<std::string> parts;
    for (const std::string& bone : log_) {
      std::string part = "spine";
      for (const char* limb : {"rightHip", "rightKnee", "rightFoot"})
        if (bone == limb) part = "right leg";
      for (const char* limb : {"leftHip", "leftKnee", "leftFoot"})
        if (bone == limb) part = "left leg";
      for (const char* limb : {"leftScapula", "leftShoulder", "leftElbow", "leftWrist"})
        if (bone == limb) part = "left arm";
      for (const char* limb : {"rightScapula", "rightShoulder", "rightElbow", "rightWrist"})
        if (bone == limb) part = "right arm";
      if (parts.empty() || parts.back() != part) parts.push_back(part);
    }
    return parts;
  }

  BiPed* ped_;
};

TEST_F(BiPedTest, TableAndFields) {
  ASSERT_EQ(spSlotList<BiPedMethods>::kCount, 118u);
  EXPECT_STREQ(spSlotList<BiPedMethods>::Infos()[117].name, "Bind");
  const BiPedMethods* ops = ped_->Ops();
  EXPECT_EQ(ops->Init, &BiPed::Init);
  EXPECT_EQ(ops->OnUpdate, &BiPed::OnUpdate);
  EXPECT_EQ(ops->SolveBallJoint, &PedBase::SolveBallJoint);
  // The handles are one run of 25 words in their stated order.
  const std::vector<BiPedField> fields = Fields();
  // clang-format off
  const char* const handleOrder[] = {
      "cg", "head", "neck", "chest", "back", "leftFootTarget", "rightFootTarget", "leftHandTarget",
      "rightHandTarget", "cgTarget", "headTarget", "rightHip", "rightKnee", "rightFoot", "leftHip", "leftKnee",
      "leftFoot", "rightScapula", "rightShoulder", "rightElbow", "rightWrist", "leftScapula", "leftShoulder",
      "leftElbow", "leftWrist"};
  // clang-format on
  for (INT32 i = 0; i < kBiPedNames; ++i) {
    for (const BiPedField& f : fields) {
      if (std::strcmp(f.text, handleOrder[i]) == 0) {
        EXPECT_EQ(&(ped_->*f.handle), &ped_->Handles()[i]) << f.text;
      }
    }
  }
}

// Init: the limbs' anatomical limits, the spine locked at zero, and the
// solve running while authoring.
TEST_F(BiPedTest, DefaultLimits) {
  struct Limits {
    const char* name;
    REAL (BiPed::*limits)[6];
    REAL want[6];
  };
  // clang-format off
  const Limits rows[] = {
    // limits                      minimum X, Y, Z      maximum X, Y, Z
    {"head",          &BiPed::headLimits,          {   0,    0,   0,     0,   0,   0}},
    {"neck",          &BiPed::neckLimits,          {   0,    0,   0,     0,   0,   0}},
    {"chest",         &BiPed::chestLimits,         {   0,    0,   0,     0,   0,   0}},
    {"back",          &BiPed::backLimits,          {   0,    0,   0,     0,   0,   0}},
    {"rightHip",      &BiPed::rightHipLimits,      {-100,  -15, -15,    20,  70,  85}},
    {"rightKnee",     &BiPed::rightKneeLimits,     {   0,    0,   0,   160,   0,   0}},
    {"rightFoot",     &BiPed::rightFootLimits,     { -15,  -15,  -5,    45,  15,   5}},
    {"leftHip",       &BiPed::leftHipLimits,       {-100,  -70, -85,    20,  15,  15}},
    {"leftKnee",      &BiPed::leftKneeLimits,      {   0,    0,   0,   160,   0,   0}},
    {"leftFoot",      &BiPed::leftFootLimits,      { -15,  -15,  -5,    45,  15,   5}},
    {"rightScapula",  &BiPed::rightScapulaLimits,  {   0,  -30, -10,     0,  10,  45}},
    {"rightShoulder", &BiPed::rightShoulderLimits, { -90, -100, -30,   150,  50,  90}},
    {"rightElbow",    &BiPed::rightElbowLimits,    {-160,    0,   0,     0,   0,   0}},
    {"rightWrist",    &BiPed::rightWristLimits,    { -75,  -80, -30,    90,  80,  15}},
    {"leftScapula",   &BiPed::leftScapulaLimits,   {   0,  -10, -45,     0,  30,  10}},
    {"leftShoulder",  &BiPed::leftShoulderLimits,  { -90,  -50, -90,   150, 100,  30}},
    {"leftElbow",     &BiPed::leftElbowLimits,     {-150,    0,   0,     0,   0,   0}},
    {"leftWrist",     &BiPed::leftWristLimits,     { -75,   -5, -80,    90,  80,  30}},
  };
  // clang-format on
  EXPECT_EQ(std::size(rows), static_cast<size_t>(kBiPedLimitSets));
  for (const Limits& r : rows)
    for (INT32 i = 0; i < 6; ++i) EXPECT_EQ((ped_->*r.limits)[i], r.want[i]) << r.name << " " << i;
  EXPECT_TRUE(ped_->GetGeomFlag(mdGEOM_AUTHORING_UPDATE));
  EXPECT_EQ(ped_->pedFlags, 0);
}

// The frame solves the centre of gravity first (it holds its target's
// matrices before any bone is set), then the spine, the right leg, the
// left leg, the left arm and the right arm.
TEST_F(BiPedTest, SolveOrder) {
  static Geometry* s_cg;
  static Geometry* s_cgTarget;
  // -1 before the first SetRelMat, then whether the centre held its
  // target's matrices by then.
  static INT32 s_cgPlaced;
  s_cg = Find("cg");
  s_cgTarget = Find("cgTarget");
  s_cgPlaced = -1;
  PedBoneProbe() = [](Geometry*) {
    if (s_cgPlaced < 0)
      s_cgPlaced = std::memcmp(&s_cg->relMat, &s_cgTarget->relMat, sizeof(fxMat4)) == 0 &&
                   std::memcmp(&s_cg->absMat, &s_cgTarget->absMat, sizeof(fxMat4)) == 0;
  };
  StartLog();
  ASSERT_TRUE(ped_->Ops()->OnUpdate(ped_));
  EXPECT_EQ(s_cgPlaced, 1);
  EXPECT_EQ(LoggedParts(),
            (std::vector<std::string>{"spine", "right leg", "left leg", "left arm", "right arm"}));
  // The centre's move is carried down its subtree.
  EXPECT_FLOAT_EQ(Find("back")->absMat.mZ, s_cgTarget->absMat.mZ);
}

// A missing bone or target skips only the step that needs it.
TEST_F(BiPedTest, AMissingBoneSkipsOnlyItsStep) {
  struct Row {
    const char* missing;
    std::vector<std::string> parts;
  };
  const std::vector<Row> rows = {
      {"chest", {"right leg", "left leg", "left arm", "right arm"}},
      {"rightKnee", {"spine", "left leg", "left arm", "right arm"}},
      {"leftFootTarget", {"spine", "right leg", "left arm", "right arm"}},
      {"leftScapula", {"spine", "right leg", "left leg", "right arm"}},
      {"rightWrist", {"spine", "right leg", "left leg", "left arm"}},
      {"cgTarget", {"spine", "right leg", "left leg", "left arm", "right arm"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.missing);
    for (const BiPedField& f : Fields())
      ped_->*f.name = Name(std::strcmp(f.text, r.missing) == 0 ? "gone" : f.text);
    Geometry* cg = Find("cg");
    cg->relMat = TestTranslation(0, 100, 0);
    StartLog();
    ped_->Ops()->OnUpdate(ped_);
    EXPECT_EQ(LoggedParts(), r.parts);
    const bool cgMoved = cg->relMat.mZ != 0;
    EXPECT_EQ(cgMoved, std::strcmp(r.missing, "cgTarget") != 0);
    for (const BiPedField& f : Fields()) {
      if (std::strcmp(f.text, r.missing) == 0) {
        EXPECT_EQ((ped_->*f.handle).get(), nullptr);
      }
    }
  }
}

// The handles hold counted references: found by name every frame, kept
// for an empty name while the geometry stays in the biped's tree, let go
// when it leaves, and on attach, detach, copy and disposal.
TEST_F(BiPedTest, HandlesAreCountedReferences) {
  Geometry* head = Find("head");
  Geometry* cg = Find("cg");
  const UINT32 headRefs = BiPedTestRefs(head);
  ped_->Ops()->Bind(ped_);
  EXPECT_EQ(ped_->headH.get(), head);
  EXPECT_EQ(BiPedTestRefs(head), headRefs + 1);
  ped_->Ops()->Bind(ped_);
  EXPECT_EQ(BiPedTestRefs(head), headRefs + 1) << "found again: still one reference";

  // An empty name keeps what the handle holds, until it leaves the tree.
  ped_->head = 0;
  ped_->Ops()->Bind(ped_);
  EXPECT_EQ(ped_->headH.get(), head);
  head->vtbl->AddRef(head);  // the test's own hold while the head is out of the tree
  head->Ops()->Detach(head);
  ped_->Ops()->Bind(ped_);
  EXPECT_EQ(ped_->headH.get(), nullptr);
  EXPECT_EQ(BiPedTestRefs(head), headRefs + 1) << "only the test's hold is left";

  // A set name is looked up again: the head out of the tree is not found.
  ped_->head = Name("head");
  EXPECT_EQ(ped_->Ops()->BindObj(ped_, ped_->head, nullptr), nullptr);
  head->Ops()->Attach(head, Find("neck"));
  head->vtbl->Release(head);

  // The biped's own name is never held.
  ped_->cg = Name("ped");
  ped_->Ops()->Bind(ped_);
  EXPECT_EQ(ped_->cgH.get(), nullptr);
  ped_->cg = Name("cg");

  // A copy holds nothing; the original keeps its references.
  ped_->Ops()->Bind(ped_);
  const UINT32 cgRefs = BiPedTestRefs(cg);
  CopyArgs args{};
  args.toPool = pool_;
  auto* copy = static_cast<BiPed*>(ped_->vtbl->Copy(ped_, &args));
  ASSERT_NE(copy, nullptr);
  for (INT32 i = 0; i < kBiPedNames; ++i) EXPECT_EQ(copy->Handles()[i].get(), nullptr) << i;
  EXPECT_EQ(ped_->cgH.get(), cg);
  copy->vtbl->Release(copy);
  EXPECT_EQ(BiPedTestRefs(cg), cgRefs);

  // Attach, detach and disposal let every handle go.
  using Drop = void (*)(BiPedTest*);
  const std::pair<const char*, Drop> drops[] = {
      {"attach", [](BiPedTest* t) { t->ped_->Ops()->OnAttach(t->ped_); }},
      {"detach", [](BiPedTest* t) { t->ped_->Ops()->OnDetach(t->ped_); }},
  };
  for (const auto& [what, drop] : drops) {
    SCOPED_TRACE(what);
    ped_->Ops()->Bind(ped_);
    EXPECT_EQ(BiPedTestRefs(cg), cgRefs);
    drop(this);
    for (INT32 i = 0; i < kBiPedNames; ++i) EXPECT_EQ(ped_->Handles()[i].get(), nullptr) << i;
    EXPECT_EQ(BiPedTestRefs(cg), cgRefs - 1);
  }
  ped_->Ops()->Bind(ped_);
  cg->vtbl->AddRef(cg);
  const UINT32 held = BiPedTestRefs(cg);
  ped_->Ops()->Detach(ped_);
  ped_->vtbl->Release(ped_);
  EXPECT_EQ(BiPedTestRefs(cg), held - 1) << "the disposed biped let go of its bones";
  cg->vtbl->Release(cg);
}

}  // namespace

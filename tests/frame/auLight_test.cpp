// The IK goal and light units: a goal named after its target finds it again
// after a file round trip, solves once when the target is already there,
// runs its ten steps without a solve when nothing above the target can turn,
// and changes nothing without a model or target; goals are kept in the order
// of their targets' depths. A new light's attributes, its handles by its
// flags as picking sees them, the colour message as one undo step with the
// wire colour, and a spot handle drag undone at once.
#include "frame/auLight.h"

#include <cmath>

#include "core/objects/ObjArray.h"
#include "core/render/SoftRenderDevice.h"
#include "core/scene/world/Light.h"
#include "frame/DigiFixture.h"
#include "frame/IKGeom.h"
#include "frame/auFindRecord.h"
#include "frame/frSelect.h"
#include "support/CameraSoftDevice.h"

namespace {

fxMat4 LightTestTranslation(REAL x, REAL y, REAL z) {
  fxMat4 m = fxIdentityMat4;
  m.mX = x;
  m.mY = y;
  m.mZ = z;
  return m;
}

fxMat4 UnitWorld(auGeometry* unit) {
  fxMat4 m;
  unit->GeoOps()->GetWorldMatrix(unit, &m);
  return m;
}

class IKGoalTest : public DigiFixture {
 protected:
  // A chain Root > Upper > Arm under the model, each 10 units along x.
  void MakeChain(DigiModel* model) {
    root_ = NewUnit("auGeometry", model, "Root");
    upper_ = NewUnit("auGeometry", root_, "Upper");
    arm_ = NewUnit("auGeometry", upper_, "Arm");
    const fxMat4 step = LightTestTranslation(10, 0, 0);
    upper_->GeoOps()->SetRelMatrix(upper_, &step);
    arm_->GeoOps()->SetRelMatrix(arm_, &step);
  }
  IKGeom* NewGoal(frObject* parent, auGeometry* target) {
    auto* goal = NewUnit<IKGeom>("IKGeom", parent);
    if (goal && target) goal->IKOps()->SetRef(goal, target);
    return goal;
  }
  auGeometry* root_ = nullptr;
  auGeometry* upper_ = nullptr;
  auGeometry* arm_ = nullptr;
};

TEST_F(IKGoalTest, AGoalIsNamedAfterItsTargetAndFindsItAfterAFileRoundTrip) {
  DigiModel* model = NewModel();
  MakeChain(model);
  IKGeom* goal = NewGoal(model, arm_);
  CHAR name[kIdentSize] = "";
  goal->Ops()->GetName(goal, name);
  EXPECT_STREQ(name, "Arm-IK");
  EXPECT_EQ(goal->GetIKRef(), nullptr);  // placing does not bind the target
  EXPECT_EQ(goal->lastTarget[0], 20.0f);
  EXPECT_EQ(UnitWorld(goal).mX, 20.0f);

  frObject* back = WriteAndRead(model, "goal.mdl");
  ASSERT_NE(back, nullptr);
  auto* readModel = DigiModel::Of(back);
  ASSERT_NE(readModel, nullptr);
  auto* readGoal =
      static_cast<IKGeom*>(readModel->Ops()->FindTypeByName(readModel, "Arm-IK", nullptr, nullptr));
  ASSERT_NE(readGoal, nullptr);
  ASSERT_STREQ(readGoal->GetClass()->className.get(), "IKGeom");
  EXPECT_EQ(readGoal->GetIKRef(), nullptr);
  readModel->calcIK = TRUE;
  readGoal->IKOps()->ikApply(readGoal, 1.0f);
  ASSERT_NE(readGoal->GetIKRef(), nullptr);
  readGoal->GetIKRef()->Ops()->GetName(readGoal->GetIKRef(), name);
  EXPECT_STREQ(name, "Arm");
}

TEST_F(IKGoalTest, SolvingFollowsTheTargetsChain) {
  DigiModel* model = NewModel();
  MakeChain(model);
  // Already there: one step of the parent's follow, then the match.
  IKGeom* goal = NewGoal(model, arm_);
  const REAL there = goal->IKOps()->ikApply(goal, 1.0f);
  EXPECT_LE(there, 1.0f);
  EXPECT_EQ(goal->GetIKRef(), arm_);

  // Nothing above the target: ten steps without a solve, then the match.
  auGeometry* loose = NewUnit("auGeometry", nullptr, "Loose");
  IKGeom* free = NewGoal(model, loose);
  free->SetIKRef(loose);
  const fxMat4 away = LightTestTranslation(5, 6, 7);
  free->GeoOps()->SetWorldMatrix(free, &away);
  EXPECT_EQ(free->IKOps()->ikApply(free, 1.0f), kIKUnsolved);
  EXPECT_EQ(UnitWorld(loose).mX, 5.0f);
  EXPECT_EQ(UnitWorld(loose).mZ, 7.0f);

  // No model and no target: nothing found, nothing moved.
  IKGeom* alone = NewGoal(nullptr, nullptr);
  alone->Ops()->SetName(alone, "Arm-IK");
  EXPECT_EQ(alone->IKOps()->ikApply(alone, 1.0f), kIKUnsolved);
  EXPECT_EQ(alone->GetIKRef(), nullptr);
  EXPECT_EQ(UnitWorld(arm_).mX, 20.0f);
}

// Goals on targets at depths 3, 1 and 2 (counting the geometry units from
// the target up to the model) are kept shallowest first.
TEST_F(IKGoalTest, GoalsAreKeptInTheOrderOfTheirTargetsDepths) {
  DigiModel* model = NewModel();
  MakeChain(model);
  IKGeom* deep = NewGoal(model, arm_);
  IKGeom* top = NewGoal(model, root_);
  IKGeom* middle = NewGoal(model, upper_);
  model->UnitOps()->OnAttach(model);  // the goals enter the model's list
  model->calcIK = TRUE;
  model->DigiOps()->IKProcess(model, 1.0f);  // each goal finds its target
  model->DigiOps()->IKSort(model);
  ASSERT_NE(model->iKArray.get(), nullptr);
  ASSERT_EQ(model->iKArray->GetNumElements(), 3);
  auto* goals = static_cast<ptr32<IKGeom>*>(uArray::GetElemPtr(model->iKArray, 0));
  EXPECT_EQ(goals[0].get(), top);
  EXPECT_EQ(goals[1].get(), middle);
  EXPECT_EQ(goals[2].get(), deep);
  // Detaching a goal takes it out of the list and forgets its target.
  middle->UnitOps()->OnDetach(middle);
  EXPECT_EQ(model->iKArray->GetNumElements(), 2);
  EXPECT_EQ(middle->GetIKRef(), nullptr);
}

class LightUnitTest : public DigiFixture {
 protected:
  void SetUp() override {
    DigiFixture::SetUp();
    ASSERT_EQ(CreateSoftwareRenderer(host_, &device_), 0);
    const mdCameraSettings camera{100.0f, 1.0f, 1.0e7f, FALSE, {200, 200}};
    ASSERT_EQ(SetUpCameraSoftDevice(device_, 200, 200, camera), 0u);
  }
  void TearDown() override {
    if (device_) device_->vtbl->Release(device_);
    DigiFixture::TearDown();
  }
  // The handles a pick finds inside the rectangle (by rectangle or point).
  std::vector<INT32> Pick(auLight* light, INT32 how, const INT32 (&rect)[4]) {
    frSelect head;
    frSelect* first = new frSelect(&head);
    first->SetEntry(SelectKey{light, kPartVertex, -1, 0, 0});
    auFindRecord rec{};
    rec.viewMat = fxIdentityMat4;
    rec.render = device_;
    for (INT32 k = 0; k < 4; ++k) rec.rect[k] = rect[k];
    rec.bestDepth = 1.0e30f;
    INT32 found = 0;
    light->UnitOps()->Find(light, how, &rec, &found, first);
    std::vector<INT32> handles;
    if (found)
      for (frSelect* n = first; n; n = n->Next()) handles.push_back(n->entry.index);
    head.Clear();
    return handles;
  }
  rnRender* device_ = nullptr;
};

TEST_F(LightUnitTest, ANewLightHasTheDefaults) {
  auto* light = NewUnit<auLight>("auLight", nullptr);
  const mdLightAttributes& a = light->GetMdLight()->lightAttrs;
  EXPECT_TRUE(a.shadeNormals);
  EXPECT_FALSE(a.shadeFalloff);
  EXPECT_FALSE(a.shadeSpotlight);
  EXPECT_EQ(a.color[0], 1.0f);
  EXPECT_EQ(a.color[1], 1.0f);
  EXPECT_EQ(a.color[2], 1.0f);
  EXPECT_EQ(a.brightness, 1.0f);
  EXPECT_EQ(a.falloffDist, 1000.0f);
  EXPECT_EQ(a.SpotAngle, 45.0f);
  EXPECT_EQ(a.SpotFalloffAngle, 10.0f);
  EXPECT_EQ(light->GetEditLevel(), geoObjectEdit);
  EXPECT_TRUE(light->GetObjFlags() & mdOBJ_SHOWVERTS);
  light->GeoOps()->SetEditLevel(light, geoObjectEdit);  // afterwards shown at sub-object level only
  EXPECT_FALSE(light->GetObjFlags() & mdOBJ_SHOWVERTS);
}

// The handles present by the light's flags, as a pick of the whole view
// finds them; a point pick of handle 0 needs the falloff.
TEST_F(LightUnitTest, HandlesArePresentByTheLightsFlags) {
  auto* light = NewUnit<auLight>("auLight", nullptr);
  light->GeoOps()->SetEditLevel(light, geoSubEdit);
  mdLightAttributes& a = light->GetMdLight()->lightAttrs;
  a.falloffDist = 1.0f;  // d0 = 72
  const INT32 all[4] = {-1, -1, 201, 201};
  struct Case {
    BOOL falloff, spot;
    REAL noFalloff;
    std::vector<INT32> handles;
  };
  const Case cases[] = {
      {FALSE, FALSE, 0.0f, {}},
      {TRUE, FALSE, 0.0f, {0}},
      {TRUE, FALSE, 0.5f, {0, 1}},
      {TRUE, TRUE, 0.0f, {0, 2, 3, 4, 5}},
      {FALSE, TRUE, 0.0f, {0, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.falloff << c.spot << c.noFalloff);
    a.shadeFalloff = c.falloff;
    a.shadeSpotlight = c.spot;
    a.noFalloffDist = c.noFalloff;
    EXPECT_EQ(Pick(light, FIND_SUBPART_BY_BOUND, all), c.handles);
  }
  // Spotlight without falloff: handle 0 lies on the axis, far away, at the
  // view's centre; the cone's handles lie off it.
  a.shadeFalloff = FALSE;
  a.shadeSpotlight = TRUE;
  const INT32 centre[4] = {97, 97, 103, 103};
  EXPECT_EQ(Pick(light, FIND_SUBPART_BY_2D_POINT, centre), std::vector<INT32>{});
  EXPECT_EQ(Pick(light, FIND_SUBPART_BY_BOUND, centre), std::vector<INT32>{0});
}

TEST_F(LightUnitTest, TheColourMessageSetsTheColourAndWireColourAsOneStep) {
  auto* light = NewUnit<auLight>("auLight", nullptr);
  Light* engine = light->GetMdLight();
  const ctColor wireBefore = engine->wireColor;
  const UINT8 rgb[4] = {255, 128, 0, 0};
  light->Ops()->HandleMessage(light, auMsgSetColor, 0, -1, const_cast<UINT8*>(rgb));
  EXPECT_FLOAT_EQ(engine->lightAttrs.color[0], 1.0f);
  EXPECT_NEAR(engine->lightAttrs.color[1], 0.50196f, 1e-5f);
  EXPECT_EQ(engine->lightAttrs.color[2], 0.0f);
  EXPECT_EQ(engine->wireColor.red, 255);
  EXPECT_EQ(engine->wireColor.green, 128);
  history_->Undo();
  EXPECT_EQ(engine->lightAttrs.color[1], 1.0f);
  EXPECT_EQ(engine->wireColor.red, wireBefore.red);
  EXPECT_EQ(engine->wireColor.green, wireBefore.green);
}

// Dragging the spot angle handle outwards widens the cone; one undo brings
// every attribute back.
TEST_F(LightUnitTest, ASpotDragIsUndoneAtOnce) {
  auto* light = NewUnit<auLight>("auLight", nullptr);
  mdLightAttributes& a = light->GetMdLight()->lightAttrs;
  a.shadeSpotlight = TRUE;
  a.shadeFalloff = TRUE;
  a.falloffDist = 1.0f;
  const mdLightAttributes before = a;
  light->UnitOps()->UITransformMemoPart(light, kPartVertex, 2);
  fxMat4 outwards = LightTestTranslation(20, 0, 0);
  XformRec step{howXForm_Matrix4, nullptr, 0, &outwards};
  light->UnitOps()->UITransformPart(light, kPartVertex, 2, &step);
  light->UnitOps()->UITransformPart(light, kPartVertex, 0, &step);  // moves along x only: z stays
  EXPECT_GT(a.SpotAngle, 45.0f);
  EXPECT_NEAR(a.SpotAngle, 2 * std::atan((std::tan(22.5f * fxDegToRad) * 72 + 20) / 72) * fxRadToDeg, 1e-3f);
  history_->Undo();
  EXPECT_EQ(std::memcmp(&a, &before, sizeof a), 0);
  // A handle at distance 0 gives an angle, not a number that is none.
  Light::SetSpotAngleDist(light->GetMdLight(), 0.0f, 0.0f);
  EXPECT_EQ(a.SpotAngle, 0.0f);
}

// A registered light is in its model's light list.
TEST_F(LightUnitTest, ALightUnderAModelIsInItsLightList) {
  DigiModel* model = NewModel();
  auto* light = NewUnit<auLight>("auLight", model, "Lamp");
  ObjArray* lights = model->GetLightArray();
  ASSERT_NE(lights, nullptr);
  ASSERT_EQ(lights->GetNumElements(), 1);
  EXPECT_EQ(static_cast<ptr32<spHandle>*>(uArray::GetElemPtr(lights, 0))->get(), light);
}

}  // namespace

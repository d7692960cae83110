// BiPed: the names of its bones bound to geometries each frame, its default
// limits, and the fixed order of the frame's solve.
#include "core/scene/characters/BiPed.h"

#include <iterator>

#include "core/kernel/spClass.h"
#include "core/kernel/spClassIds.h"
#include "core/scene/geometry/NamedTarget.h"

namespace {

// Each name field with the handle that holds what it finds.
struct BiPedBinding {
  // Pointers to members let one loop in Bind serve every bone and target. The pairs are spelled
  // out because the two field groups are stored in different orders: among the names headTarget
  // precedes cgTarget, among the handles cgTargetH precedes headTargetH.
  strHandle BiPed::*name;
  ptr32<Geometry> BiPed::*handle;
};
// clang-format off
const BiPedBinding kBiPedBindings[] = {
    {&BiPed::leftFootTarget,  &BiPed::leftFootTargetH},  {&BiPed::rightFootTarget, &BiPed::rightFootTargetH},
    {&BiPed::leftHandTarget,  &BiPed::leftHandTargetH},  {&BiPed::rightHandTarget, &BiPed::rightHandTargetH},
    {&BiPed::headTarget,      &BiPed::headTargetH},      {&BiPed::cgTarget,        &BiPed::cgTargetH},
    {&BiPed::cg,              &BiPed::cgH},              {&BiPed::head,            &BiPed::headH},
    {&BiPed::neck,            &BiPed::neckH},            {&BiPed::chest,           &BiPed::chestH},
    {&BiPed::back,            &BiPed::backH},            {&BiPed::rightHip,        &BiPed::rightHipH},
    {&BiPed::rightKnee,       &BiPed::rightKneeH},       {&BiPed::rightFoot,       &BiPed::rightFootH},
    {&BiPed::leftHip,         &BiPed::leftHipH},         {&BiPed::leftKnee,        &BiPed::leftKneeH},
    {&BiPed::leftFoot,        &BiPed::leftFootH},        {&BiPed::rightScapula,    &BiPed::rightScapulaH},
    {&BiPed::rightShoulder,   &BiPed::rightShoulderH},   {&BiPed::rightElbow,      &BiPed::rightElbowH},
    {&BiPed::rightWrist,      &BiPed::rightWristH},      {&BiPed::leftScapula,     &BiPed::leftScapulaH},
    {&BiPed::leftShoulder,    &BiPed::leftShoulderH},    {&BiPed::leftElbow,       &BiPed::leftElbowH},
    {&BiPed::leftWrist,       &BiPed::leftWristH},
};
// clang-format on
static_assert(std::size(kBiPedBindings) == kBiPedNames);

// The limbs' default limits in degrees; head, neck, chest and back stay 0.
struct BiPedLimitDefault {
  // Points to a whole REAL[6] member, so a row must supply its three minimums before its three
  // maximums.
  REAL (BiPed::*limits)[6];
  // Hip rows mirror each other in Y and Z: the right hip's Y range of -15 to 70 becomes -70 to 15
  // on the left.
  REAL values[6];
};
// clang-format off
const BiPedLimitDefault kBiPedDefaultLimits[] = {
    // limits                     minimum X, Y, Z      maximum X, Y, Z
    {&BiPed::rightHipLimits,      {-100, -15,  -15,    20,  70,  85}},
    {&BiPed::rightKneeLimits,     {   0,   0,    0,   160,   0,   0}},
    {&BiPed::rightFootLimits,     { -15, -15,   -5,    45,  15,   5}},
    {&BiPed::leftHipLimits,       {-100, -70,  -85,    20,  15,  15}},
    {&BiPed::leftKneeLimits,      {   0,   0,    0,   160,   0,   0}},
    {&BiPed::leftFootLimits,      { -15, -15,   -5,    45,  15,   5}},
    {&BiPed::rightScapulaLimits,  {   0, -30,  -10,     0,  10,  45}},
    {&BiPed::rightShoulderLimits, { -90, -100, -30,   150,  50,  90}},
    {&BiPed::rightElbowLimits,    {-160,   0,    0,     0,   0,   0}},
    {&BiPed::rightWristLimits,    { -75, -80,  -30,    90,  80,  15}},
    {&BiPed::leftScapulaLimits,   {   0, -10,  -45,     0,  30,  10}},
    {&BiPed::leftShoulderLimits,  { -90, -50,  -90,   150, 100,  30}},
    {&BiPed::leftElbowLimits,     {-150,   0,    0,     0,   0,   0}},
    {&BiPed::leftWristLimits,     { -75,  -5,  -80,    90,  80,  30}},
};
// clang-format on

void BiPedDropHandles(BiPed* b) {
  // Walks the handles as one array, so the handle fields must stay contiguous, start with cgH and
  // number kBiPedNames.
  for (INT32 i = 0; i < kBiPedNames; ++i) NamedTargetDrop(b->Handles()[i]);
}

// Keeps the handles out of a copy: the copy holds no reference of its own,
// so it must not carry the words. They come back however the copy ends.
class BiPedHandlesAside {
 public:
  explicit BiPedHandlesAside(BiPed* b) : b_(b) {
    for (INT32 i = 0; i < kBiPedNames; ++i) {
      // The words are moved aside without NamedTargetDrop, because the original is to have the
      // same references back afterwards.
      kept_[i] = b->Handles()[i];
      b->Handles()[i] = nullptr;
    }
  }
  ~BiPedHandlesAside() {
    for (INT32 i = 0; i < kBiPedNames; ++i) b_->Handles()[i] = kept_[i];
  }
  // Not copyable: a second guard would write the same handles back again at its own end.
  BiPedHandlesAside(const BiPedHandlesAside&) = delete;
  BiPedHandlesAside& operator=(const BiPedHandlesAside&) = delete;

 private:
  BiPed* b_;
  // Indexed like Handles(), so each geometry returns to the field it came from.
  Geometry* kept_[kBiPedNames];
};

}  // namespace

void BiPed::Init(spHandle* self) {
  auto* b = static_cast<BiPed*>(self);
  // For example, rightKneeLimits becomes 0 to 160 about X and 0 to 0 about Y and Z, which leaves
  // the knee a single axis to bend on.
  for (const BiPedLimitDefault& row : kBiPedDefaultLimits)
    for (INT32 i = 0; i < 6; ++i) (b->*row.limits)[i] = row.values[i];
  b->SetGeomFlag(mdGEOM_AUTHORING_UPDATE);
}

void BiPed::Dispose(spHandle* self) { BiPedDropHandles(static_cast<BiPed*>(self)); }

spHandle* BiPed::Copy(spHandle* self, CopyArgs* args) {
  // Lives until the base copy has returned, so PedBase's Copy sees only null handles in the
  // source.
  BiPedHandlesAside aside(static_cast<BiPed*>(self));
  return PedBase::Methods()->Copy(self, args);
}

void BiPed::OnAttach(Object* self) {
  // Dropped before the base attaches; the next OnUpdate binds again before it reads a handle.
  BiPedDropHandles(static_cast<BiPed*>(self));
  PedBase::Methods()->OnAttach(self);
}

void BiPed::OnDetach(Object* self) {
  BiPedDropHandles(static_cast<BiPed*>(self));
  PedBase::Methods()->OnDetach(self);
}

void BiPed::Bind(BiPed* self) {
  for (const BiPedBinding& row : kBiPedBindings) {
    ptr32<Geometry>& held = self->*row.handle;
    // The name and the geometry still held go in together, since the held one is the answer when
    // the name is empty.
    Geometry* found = self->Ops()->BindObj(self, self->*row.name, NamedTargetKept(self, held));
    // Holding itself would keep the biped alive for ever.
    if (found == self || (found && !IsGeometry(found))) found = nullptr;
    // The reference changes hands only when the result differs. A null result counts as a
    // difference while something is held, so a bone no longer found does not linger.
    if (found != held.get()) NamedTargetHold(held, found);
  }
}

BOOL BiPed::OnUpdate(Object* self) {
  auto* b = static_cast<BiPed*>(self);
  const BiPedMethods* ops = b->Ops();
  // Must come first: every step below reads the handles that this call refreshes.
  ops->Bind(b);

  Geometry* cg = b->cgH;
  if (Geometry* cgTarget = b->cgTargetH; cg && cgTarget) {
    // Both matrices are taken over before HUpdateAbsMat runs on cg, and before the spine step uses
    // cg as the start of its chain.
    cg->absMat = cgTarget->absMat;
    cg->relMat = cgTarget->relMat;
    ops->HUpdateAbsMat(b, nullptr, cg);
  }

  Geometry* head = b->headH;
  Geometry* neck = b->neckH;
  Geometry* chest = b->chestH;
  Geometry* back = b->backH;
  // The test covers the four bones only; headTarget and cg are passed on as they are.
  if (head && neck && chest && back) {
    Geometry* headTarget = b->headTargetH;
    ops->SolveBallJoint(b, neck, headTarget, head, kPedBallStep);
    // The six limits split at index 3: the first pointer gives the minimum X, Y, Z, the second the
    // maximum.
    ops->ConstrainRotMat(b, &neck->relMat, b->neckLimits, b->neckLimits + 3);
    // Order matters here: after the neck the solve works downwards, chest and then back, each
    // joint taking up what the one above left over.
    const struct {
      Geometry* bone;
      REAL* limits;
    } trunk[] = {{chest, b->chestLimits}, {back, b->backLimits}};
    for (const auto& t : trunk) {
      // The joint solved before has just had its relMat constrained, so the matrices up to the
      // head are refreshed before the next solve measures from them.
      ops->HUpdateMatChain(b, t.bone, head);
      ops->SolveBallJoint(b, t.bone, headTarget, head, kPedBallStep);
      ops->ConstrainRotMat(b, &t.bone->relMat, t.limits, t.limits + 3);
    }
    // The loop ends by constraining the back, with no refresh after it; these two calls bring the
    // matrices up to date before the head is turned.
    ops->HUpdateMatChain(b, cg, back);
    ops->HUpdateAbsMat(b, nullptr, back);
    // The head itself comes last, on top of the finished spine.
    ops->SolveFollow(b, head, headTarget, kPedBallStep);
    ops->ConstrainRotMat(b, &head->relMat, b->headLimits, b->headLimits + 3);
    // Carries the head's constrained relMat into the chain from the neck.
    ops->HUpdateMatChain(b, neck, head);
  }

  // The limbs stand outside the spine's test, so a missing neck or chest does not stop them.
  // Arguments run from the target outwards along the limb, each bone followed by its own limits.
  ops->SolveLowerLimbSystem(b, b->rightFootTargetH, b->rightHipH, b->rightHipLimits, b->rightKneeH,
                            b->rightKneeLimits, b->rightFootH, b->rightFootLimits);
  ops->SolveLowerLimbSystem(b, b->leftFootTargetH, b->leftHipH, b->leftHipLimits, b->leftKneeH,
                            b->leftKneeLimits, b->leftFootH, b->leftFootLimits);
  ops->SolveUpperLimbSystem(b, b->leftHandTargetH, b->leftScapulaH, b->leftScapulaLimits, b->leftShoulderH,
                            b->leftShoulderLimits, b->leftElbowH, b->leftElbowLimits, b->leftWristH,
                            b->leftWristLimits);
  ops->SolveUpperLimbSystem(b, b->rightHandTargetH, b->rightScapulaH, b->rightScapulaLimits,
                            b->rightShoulderH, b->rightShoulderLimits, b->rightElbowH, b->rightElbowLimits,
                            b->rightWristH, b->rightWristLimits);
  // The base update runs after the whole solve, and its result is the answer.
  return PedBase::OnUpdate(self);
}

const BiPedMethods* BiPed::Methods() {
  static const BiPedMethods* table = [] {
    BiPedMethods t{};
    // The base table is copied first, so slots not replaced below keep PedBase's functions; copied
    // later, it would overwrite the replacements.
    static_cast<PedBaseMethods&>(t) = *PedBase::Methods();
    t.Init = Init;
    t.Dispose = Dispose;
    t.Copy = Copy;
    t.OnAttach = OnAttach;
    t.OnDetach = OnDetach;
    t.OnUpdate = OnUpdate;
    t.Bind = Bind;
    // t ends with the lambda, so the table kept is the one MakeStaticTable returns.
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* BiPedClass() {
  static spClass* cls = [] {
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    // The memory is raw until this call constructs the descriptor in it. The super class is given
    // by name, and the instance size must be that of BiPed, not of its base.
    spClass::ConstructWithGuid(self, NewMethodVariable(BiPed::Methods()), "BiPed", "PedBase", sizeof(BiPed),
                               &CLSID_BiPed);
    return self;
  }();
  return cls;
}

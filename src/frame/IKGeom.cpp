// The inverse-kinematics goal: placing, finding its target by name, solving
// and its statement in files.
#include "frame/IKGeom.h"

#include <cstring>
#include <string>

#include "core/kernel/auClass.h"
#include "core/objects/Object.h"
#include "core/text/trStruct.h"
#include "frame/DigiModel.h"
#include "frame/frObjectClass.h"

namespace ik_goal {

const auGeometryMethods* Base() { return auGeometry::Methods(); }

constexpr INT32 kMaxIterations = 10;
constexpr INT32 kRefNameSize = 64;     // the stored name: at most 63 characters
constexpr INT32 kLockNoIkTurn = 0x80;  // constraint bit that keeps a unit from turning

DigiModel* ModelOf(IKGeom* self) { return DigiModel::Of(self->GeoOps()->GetModel(self)); }

}  // namespace ik_goal

const IKGeomMethods* IKGeom::Methods() {
  // Built once, on first use. Starting from a copy of auGeometry's table keeps every operation
  // that is not assigned below as the base has it.
  static const IKGeomMethods* table = [] {
    IKGeomMethods t{};
    static_cast<auGeometryMethods&>(t) = *auGeometry::Methods();
    t.Init = Init;
    t.Read = Read;
    t.Write = Write;
    t.OnAttach = OnAttach;
    t.OnDetach = OnDetach;
    t.ikApply = ikApply;
    t.SetRef = SetRef;
    return MakeStaticTable(t);
  }();
  return table;
}

void IKGeom::Init(spHandle* handle) {
  auto* self = static_cast<IKGeom*>(handle);
  self->SetObjFlags(self->GetObjFlags() | mdOBJ_SHOWVERTS);
  self->GeoOps()->SetEditLevel(self, geoObjectEdit);
}

INT32 IKGeom::Read(frObject* object, ReadArgs* args) {
  // The base record comes first in the file, so it has to be read before the IKref statement, in
  // the order Write puts them out.
  const INT32 result = ik_goal::Base()->Read(object, args);
  trStruct* in = args->theFile;
  CHAR name[ik_goal::kRefNameSize] = "";
  in->vtbl->ExpectName(in, "IKref");
  in->vtbl->ReadString(in, name, sizeof name);
  in->vtbl->ExpectStatementEnd(in);
  // A null ikRef is what makes the next ikApply search for the target by name.
  static_cast<IKGeom*>(object)->ikRef = nullptr;
  return result;
}

INT32 IKGeom::Write(frObject* object, WriteArgs* args) {
  const INT32 result = ik_goal::Base()->Write(object, args);
  auto* self = static_cast<IKGeom*>(object);
  CHAR name[kIdentSize] = "";
  if (auGeometry* target = self->ikRef; target && auGeometry::IsGeometry(target))
    target->Ops()->GetName(target, name);
  trStruct* out = args->theFile;
  out->vtbl->WriteName(out, "IKref");
  out->vtbl->WriteString(out, name);
  out->vtbl->EndStatement(out);
  return result;
}

void IKGeom::OnAttach(auObject* object) {
  auto* self = static_cast<IKGeom*>(object);
  // A goal with no DigiModel above it joins no list, but its children are still attached below.
  if (DigiModel* model = ik_goal::ModelOf(self)) model->DigiOps()->AddIKGeom(model, self);
  auObject::Methods()->OnAttach(object);
}

void IKGeom::OnDetach(auObject* object) {
  auto* self = static_cast<IKGeom*>(object);
  if (DigiModel* model = ik_goal::ModelOf(self)) {
    // The goal leaves the model's list before the base detach runs, while GetModel is still asked
    // from the attached position.
    model->DigiOps()->RemoveIKGeom(model, self);
    self->ikRef = nullptr;
  }
  auObject::Methods()->OnDetach(object);
}

REAL IKGeom::ikApply(IKGeom* self, REAL tolerance) {
  REAL answer = kIKUnsolved;
  if (!self->ikRef) {
    if (DigiModel* model = ik_goal::ModelOf(self)) {
      CHAR name[kIdentSize] = "";
      self->Ops()->GetName(self, name);
      const size_t length = std::strlen(name);
      // Cuts the three characters of the suffix to get the target's name: "Arm-IK" has length 6,
      // so the terminator goes to index 3 and leaves "Arm". Names of three characters or fewer are
      // searched for as they stand.
      if (length > 3) name[length - 3] = 0;
      frObject* found = model->Ops()->FindTypeByName(model, name, frObjectClassAsClass(), model);
      // A found unit that is not geometry leaves ikRef null, so the search is repeated on the next
      // call.
      self->ikRef = auGeometry::IsGeometry(found) ? static_cast<auGeometry*>(found) : nullptr;
    }
  }
  auGeometry* target = self->ikRef;
  if (!target || !auGeometry::IsGeometry(target)) return answer;
  fxMat4 goal;
  self->GeoOps()->GetWorldMatrix(self, &goal);
  INT32 chain = 0;
  // Counts the geometry units above the target whose turn lock is clear. With three of them the
  // scale is 0.5 / 3, about 0.167, so a longer chain gets a smaller scale per unit.
  for (frObject* up = target->Ops()->GetUpObj(target); up; up = up->Ops()->GetUpObj(up))
    if (auGeometry::IsGeometry(up) &&
        !(static_cast<auGeometry*>(up)->constraint.lockFlags & ik_goal::kLockNoIkTurn))
      ++chain;
  // No unit above the target may turn: the scale of a chain of one.
  const REAL scale = 0.5f / static_cast<REAL>(chain > 0 ? chain : 1);
  fxVect3 goalPt = {goal.mX, goal.mY, goal.mZ};
  // answer starts at kIKUnsolved, so any ordinary tolerance lets the first pass run. The target's
  // world position is fetched again in each pass because the previous ikHFollow may have moved the
  // chain. When the parent is not geometry, answer keeps its starting value.
  for (INT32 i = 0; i < ik_goal::kMaxIterations && answer > tolerance; ++i) {
    fxMat4 follow;
    target->GeoOps()->GetWorldMatrix(target, &follow);
    fxVect3 followPt = {follow.mX, follow.mY, follow.mZ};
    frObject* parent = target->Ops()->GetUpObj(target);
    if (auGeometry::IsGeometry(parent)) {
      auto* p = static_cast<auGeometry*>(parent);
      answer = p->GeoOps()->ikHFollow(p, &goalPt, &followPt, tolerance, scale);
    }
  }
  target->GeoOps()->ikMatch(target, &goal);
  return answer;
}

// Leaves ikRef alone: the link is made later by ikApply, from the name set here. A null target
// changes nothing.
void IKGeom::SetRef(IKGeom* self, auGeometry* target) {
  if (!target) return;
  fxMat4 world;
  target->GeoOps()->GetWorldMatrix(target, &world);
  self->GeoOps()->SetWorldMatrix(self, &world);
  self->lastTarget[0] = world.mX;
  self->lastTarget[1] = world.mY;
  self->lastTarget[2] = world.mZ;
  CHAR name[kIdentSize] = "";
  target->Ops()->GetName(target, name);
  std::string goalName = std::string(name) + kIKSuffix;
  // Keeps the name within kIdentSize, counting its terminator.
  if (goalName.size() >= kIdentSize) goalName.resize(kIdentSize - 1);
  self->Ops()->SetName(self, goalName.c_str());
}

spClass* IKGeomClass() {
  static spClass* cls =
      auClass::Create(IKGeom::Methods(), "IKGeom", "auGeometry", "Geometry", sizeof(IKGeom));
  return cls;
}

// Geometry's class: its descriptor and method table, initialisation and
// disposal, and the operations whose subsystems come later. The transforms
// are in GeometryTransform.cpp, the render traversal in GeometryRender.cpp,
// clipping and screen bounds in GeometryClip.cpp, picking and the trackball
// in GeometryPick.cpp, tasks in GeometryTask.cpp, behaviours in
// GeometryBehave.cpp, and events, update tasks and commands in
// GeometryEvents.cpp.
#include "core/scene/geometry/Geometry.h"

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"

void Geometry::Init(spHandle* self) {
  Object::Init(self);
  auto* g = static_cast<Geometry*>(self);
  g->wireColor = ctColor{128, 128, 128, 0};
  g->flags = mdOBJ_NO_COLLISION;
  g->relMat = fxIdentityMat4;
  g->absMat = fxIdentityMat4;
}

// The behaviour state is owned by the geometry alone: released here, never
// shared by a copy. The class chain's disposal runs spHandle's afterwards
// (once: calling it from here too would release every reference and owned
// field of the object twice).
void Geometry::Dispose(spHandle* self) {
  auto* g = static_cast<Geometry*>(self);
  if (spHandle* state = reinterpret_cast<spHandle*>(g->hBehaveState.get())) {
    g->hBehaveState = nullptr;
    state->vtbl->Release(state);
  }
}

// --- Bounds the base does not collect --------------------------------------

void Geometry::AccumulateBounds(Geometry*, const fxMat4*, fxCubeBounds*) {}

// --- Material: a plain geometry has none -----------------------------------

spObjRef* Geometry::GetMaterialRef(Geometry*) { return nullptr; }

Material* Geometry::GetMaterial(Geometry* self) {
  spObjRef* ref = self->Ops()->GetMaterialRef(self);
  if (!ref || *ref == 0) return nullptr;
  spObjRefTable* table = ObjRefTableOfPool(PoolOf(self));
  return table ? reinterpret_cast<Material*>(table->Ops()->GetRefObj(table, *ref)) : nullptr;
}

namespace {
// Whether the object is a Material: the material class comes with its own
// module, so it is found by its registered name.
bool GeometryIsMaterial(Geometry* self, spHandle* object) {
  spInstance* host = spHandle::GetSpInstance(self);
  spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
  spClass* material = classes ? classes->Ops()->FindClassByName(classes, "Material") : nullptr;
  return material && object->IsA(material);
}
}  // namespace

void Geometry::SetMaterial(Geometry* self, Material* mater) {
  auto* object = reinterpret_cast<spHandle*>(mater);
  if (object && !GeometryIsMaterial(self, object)) {
    exTHROW(exErrInvalidParam);
    return;
  }
  spObjRef* ref = self->Ops()->GetMaterialRef(self);
  if (!ref) return;
  spObjRefTable* table = ObjRefTableOfPool(PoolOf(self));
  if (!table) return;
  if (*ref != 0 && table->Ops()->GetRefObj(table, *ref) == object) return;
  if (*ref == 0 && !object) return;
  if (*ref != 0) table->Ops()->ReleaseRef(table, *ref);
  *ref = 0;
  if (object) {
    table = ObjRefTableOfPool(PoolOf(self));  // a release may have moved it
    *ref = table->Ops()->NewHandleRef(table, self, object);
  }
}

// --- Class -----------------------------------------------------------------

const GeometryMethods* Geometry::Methods() {
  static const GeometryMethods* table = [] {
    GeometryMethods t{};
    static_cast<ObjectMethods&>(t) = *Object::Methods();
    t.Init = Init;
    t.Dispose = Dispose;
    t.Copy = Copy;
    t.Save = Save;
    t.OnAttach = OnAttach;
    t.OnDetach = OnDetach;
    t.OnUpdate = OnUpdate;
    t.OnCommand = OnCommand;
    t.OnEvent = OnEvent;
    t.OnFocus = OnFocus;
    t.OnClick = OnClick;
    t.OnUnClick = OnUnClick;
    t.OnDblClick = OnDblClick;
    t.OnDrag = OnDrag;
    t.OnRollStart = OnRollStart;
    t.OnRollStop = OnRollStop;
    t.OnKeyDown = OnKeyDown;
    t.OnKeyUp = OnKeyUp;
    t.DoPlay = DoPlay;
    t.Collide = Collide;
    t.GetPhysics = GetPhysics;
    t.Clip = Clip;
    t.Render = Render;
    t.GetMaterialRef = GetMaterialRef;
    t.GetMaterial = GetMaterial;
    t.SetMaterial = SetMaterial;
    t.Scale = Scale;
    t.GetRelMat = GetRelMat;
    t.SetRelMat = SetRelMat;
    t.GetAbsMat = GetAbsMat;
    t.SetAbsMat = SetAbsMat;
    t.PostTransform = PostTransform;
    t.PreTransform = PreTransform;
    t.GetRelCube = GetRelCube;
    t.SetRelCube = SetRelCube;
    t.GetRenderBounds = GetRenderBounds;
    t.HGetRenderBounds = HGetRenderBounds;
    t.HSetBehaveParm = HSetBehaveParm;
    t.HSetSimpleBehaveParm = HSetSimpleBehaveParm;
    t.HAttachBehavior = HAttachBehavior;
    t.GetBehavior = GetBehavior;
    t.HStartBehavior = HStartBehavior;
    t.HStopBehavior = HStopBehavior;
    t.HStartSimpleBehavior = HStartSimpleBehavior;
    t.HStopSimpleBehavior = HStopSimpleBehavior;
    t.HPrerollBehavior = HPrerollBehavior;
    t.SetHeading = SetHeading;
    t.ComputeAbsMat = ComputeAbsMat;
    t.UpdateAbsMat = UpdateAbsMat;
    t.WorldToObjRelative = WorldToObjRelative;
    t.Inval = Inval;
    t.GetCue = GetCue;
    t.GetStartTime = GetStartTime;
    t.GetBehaviorDelta = GetBehaviorDelta;
    t.SetCubeCollision = SetCubeCollision;
    t.GetRelTime = GetRelTime;
    t.SetStartTime = SetStartTime;
    t.Display = Display;
    t.HClip = HClip;
    t.GetHitRadius = GetHitRadius;
    t.GetNormalHitRadius = GetNormalHitRadius;
    t.AccumulateBounds = AccumulateBounds;
    t.HFindByString = HFindByString;
    t.FindBBoxAtScreenPoint = FindBBoxAtScreenPoint;
    t.RayInBounds = RayInBounds;
    t.HRayInBounds = HRayInBounds;
    t.ScreenPointToSpherePoint = ScreenPointToSpherePoint;
    t.VirtualTrackball = VirtualTrackball;
    t.GetTask = GetTask;
    t.SetTask = SetTask;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* GeometryClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227AB, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Geometry::Methods()), "Geometry", "Object",
                               sizeof(Geometry), &kGuid);
    return self;
  }();
  return cls;
}

BOOL IsGeometry(const spHandle* object) { return object && object->IsA(GeometryClass()); }

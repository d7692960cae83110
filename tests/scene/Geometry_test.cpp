// Geometry: the class as registered (name, superclass, size, identifier,
// 106 slots, the layout record of its reference fields), initialisation and
// disposal of the behaviour state, the uniform-scale rule of SetRelMat, the
// transform operations, the world matrix in and outside the render pass,
// and the answers of the operations whose modules come later.
#include "core/scene/geometry/Geometry.h"

#include <cstring>
#include <vector>

#include "core/kernel/frEvent.h"
#include "core/objects/spObjRefTable.h"
#include "core/spHandleTestKit.h"
#include "math/fxMathExpect.h"
#include "scene/SceneRowsKit.h"
#include "support/TestMatrices.h"

namespace {

class GeometryTest : public testing::Test {
 protected:
  GeometryTest() {
    h_.classes()->Ops()->AddClass(h_.classes(), ObjectClass());
    h_.classes()->Ops()->AddClass(h_.classes(), GeometryClass());
    LoadProgramLayouts(h_.host());
  }

  Geometry* NewGeometry(spClass* cls = GeometryClass()) {
    return static_cast<Geometry*>(cls->vtbl->New(cls, pool_));
  }
  RenderArgs Args(const fxMat4* parentMat = nullptr, BOOL parentChanged = FALSE) {
    RenderArgs args{};
    args.size = sizeof(RenderArgs);
    args.parentMat = parentMat;
    args.parentChanged = parentChanged;
    return args;
  }

  HandleHost h_;
  Pool* pool_ = h_.NewPool();
};

TEST_F(GeometryTest, ClassAsRegistered) {
  spClass* cls = GeometryClass();
  EXPECT_STREQ(cls->className.get(), "Geometry");
  EXPECT_STREQ(cls->superName.get(), "Object");
  EXPECT_EQ(cls->instanceSize, 244u);
  static constexpr GUID kGuid = {
      0x2EF227AB, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
  ASSERT_NE(cls->guid.get(), nullptr);
  EXPECT_EQ(std::memcmp(cls->guid.get(), &kGuid, sizeof(GUID)), 0);
  UINT32 slots = 0;
  ASSERT_TRUE(MethodTableSlots(cls->MethodTable(), &slots));
  EXPECT_EQ(slots, 106u);
  EXPECT_EQ(spSlotList<GeometryMethods>::kCount, 106u);
  EXPECT_STREQ(spSlotList<GeometryMethods>::Infos()[44].name, "OnEvent");
  EXPECT_STREQ(spSlotList<GeometryMethods>::Infos()[105].name, "SetTask");

  // The registry's row gives this descriptor.
  INT32 count = 0;
  const spClassEntry* rows = SceneClassList(&count);
  INT32 row = -1;
  for (INT32 i = 0; i < count; ++i)
    if (std::strcmp(rows[i].name, "Geometry") == 0) row = i;
  ASSERT_GE(row, 0);
  EXPECT_EQ(SceneClassDescriptor(row), cls);

  // The layout record of its own fields: the owned temporary behaviour
  // state, the task reference and the patch link.
  auto* info = static_cast<spClassInfo*>(cls->hClassInfo.get());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->numMethods, 106);
  ASSERT_EQ(info->numHandleOffsets, 3);
  EXPECT_EQ(
      std::vector<spHandleOffset>(info->HandleOffsets(), info->HandleOffsets() + 3),
      (std::vector<spHandleOffset>{PointerEntry(40, hoOwned, 0, 1), ObjRefEntry(236), PointerEntry(240)}));
}

TEST_F(GeometryTest, InitAndDispose) {
  Geometry* g = NewGeometry();
  EXPECT_EQ(g->flags, static_cast<UINT32>(mdOBJ_NO_COLLISION));
  EXPECT_EQ(g->wireColor.red, 128);
  EXPECT_EQ(g->wireColor.green, 128);
  EXPECT_EQ(g->wireColor.blue, 128);
  EXPECT_EQ(g->wireColor.alpha, 0);
  EXPECT_TRUE(Mat4Near(g->relMat, fxIdentityMat4, 0));
  EXPECT_TRUE(Mat4Near(g->absMat, fxIdentityMat4, 0));
  EXPECT_NE(g->id, 0u);

  // The behaviour state goes with the geometry.
  const INT32 before = BlocksOf(pool_);
  spHandle* state = NewObject(spHandleClass(), pool_);
  g->hBehaveState = reinterpret_cast<BeState*>(state);
  EXPECT_EQ(BlocksOf(pool_), before + 1);
  g->vtbl->Release(g);
  EXPECT_EQ(BlocksOf(pool_), before - 1);
}

// Rows of lengths 2, 1 and 3, not orthogonal: stored and handed back with
// orthonormal directions all scaled by 2; as given with non-uniform scale
// enabled.
TEST_F(GeometryTest, SetRelMatKeepsTheScaleUniform) {
  const fxMat4 given = {2, 0, 0, 0.6f, 0.8f, 0, 0, 0, 3, 5, 6, 7};
  const fxMat4 uniform = {2, 0, 0, 0, 2, 0, 0, 0, 2, 5, 6, 7};
  struct {
    UINT32 geomFlags;
    const fxMat4& stored;
  } const rows[] = {
      {0, uniform},
      {mdGEOM_ENABLE_NON_U_SCALE, given},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.geomFlags);
    Geometry* g = NewGeometry();
    g->geomFlags = row.geomFlags | mdGEOM_ABSPLANE;
    g->SetFlag(mdOBJ_ABSMAT);
    fxMat4 m = given;
    g->Ops()->SetRelMat(g, &m);
    EXPECT_TRUE(Mat4Near(g->relMat, row.stored, 1e-6f));
    EXPECT_TRUE(Mat4Near(m, row.stored, 1e-6f));
    EXPECT_EQ(g->geomFlags, row.geomFlags | mdGEOM_RELMAT_CHANGED);
    EXPECT_EQ(g->GetFlag(mdOBJ_ABSMAT), 0u);
    g->vtbl->Release(g);
  }
}

TEST_F(GeometryTest, TransformsOfTheRelativeMatrix) {
  Geometry* g = NewGeometry();
  fxMat4 start = {0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 2, 3};  // 90 degrees about z, moved
  g->Ops()->SetAbsMat(g, &start);
  EXPECT_EQ(g->geomFlags, 0u);  // SetAbsMat changes no flag
  g->relMat = start;

  // Scale about the parent's origin: rows and translation doubled.
  g->Ops()->Scale(g, 2);
  EXPECT_TRUE(Mat4Near(g->relMat, {0, 2, 0, -2, 0, 0, 0, 0, 2, 2, 4, 6}, 1e-6f));
  EXPECT_TRUE(g->GetGeomFlag(mdGEOM_RELMAT_CHANGED));

  // Post: moved after the scale; pre: moved in object space first.
  g->relMat = start;
  const fxMat4 t = TestTranslation(10, 0, 0);
  g->Ops()->PostTransform(g, &t);
  EXPECT_TRUE(Mat4Near(g->relMat, {0, 1, 0, -1, 0, 0, 0, 0, 1, 11, 2, 3}, 1e-6f));
  g->relMat = start;
  g->Ops()->PreTransform(g, &t);
  EXPECT_TRUE(Mat4Near(g->relMat, {0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 12, 3}, 1e-6f));

  // out = inverse(absMat) x in: of absMat followed by a move, the move.
  fxMat4 world, out;
  fxMat4Mul(start, TestTranslation(1, 0, 0), world);
  g->Ops()->WorldToObjRelative(g, &world, &out);
  EXPECT_TRUE(Mat4Near(out, TestTranslation(1, 0, 0), 1e-6f));

  const fxCubeBounds cube = {-1, -2, -3, 1, 2, 3};
  fxCubeBounds back{};
  g->Ops()->SetRelCube(g, &cube);
  g->Ops()->GetRelCube(g, &back);
  EXPECT_EQ(std::memcmp(&back, &cube, sizeof(cube)), 0);
  g->vtbl->Release(g);
}

TEST_F(GeometryTest, ComputeAbsMatInTheRenderPass) {
  Geometry* g = NewGeometry();
  g->relRadius = 1.5f;
  g->relMat = TestTranslation(1, 0, 0);
  g->relMat.mXX = 2;
  g->geomFlags = mdGEOM_ABSPLANE;

  // Nothing changed: nothing computed.
  RenderArgs still = Args();
  EXPECT_FALSE(g->Ops()->ComputeAbsMat(g, &still));
  EXPECT_TRUE(Mat4Near(g->absMat, fxIdentityMat4, 0));

  // A changed parent: absMat = relMat x parent, the radius by the first row.
  const fxMat4 parent = TestTranslation(0, 5, 0);
  RenderArgs moved = Args(&parent, TRUE);
  EXPECT_TRUE(g->Ops()->ComputeAbsMat(g, &moved));
  fxMat4 expected = TestTranslation(1, 5, 0);
  expected.mXX = 2;
  EXPECT_TRUE(Mat4Near(g->absMat, expected, 1e-6f));
  EXPECT_FLOAT_EQ(g->absRadius, 3.0f);
  EXPECT_EQ(g->geomFlags, 0u);

  // A changed relMat at the root: absMat = relMat.
  g->SetGeomFlag(mdGEOM_RELMAT_CHANGED);
  EXPECT_TRUE(g->Ops()->ComputeAbsMat(g, &still));
  EXPECT_TRUE(Mat4Near(g->absMat, g->relMat, 0));
  EXPECT_FALSE(g->GetGeomFlag(mdGEOM_RELMAT_CHANGED));
  g->vtbl->Release(g);
}

// Twice without a render pass: TRUE, then FALSE; the next ComputeAbsMat
// answers TRUE without recomputing and clears the mark. A child brings its
// parent up to date first and composes with it.
TEST_F(GeometryTest, UpdateAbsMatOutsideTheRenderPass) {
  Geometry* parent = NewGeometry();
  Geometry* child = NewGeometry();
  Geometry* grandchild = NewGeometry();
  child->Ops()->Attach(child, parent);
  grandchild->Ops()->Attach(grandchild, child);
  fxMat4 p = TestTranslation(0, 0, 4);
  fxMat4 c = TestTranslation(1, 0, 0);
  parent->Ops()->SetRelMat(parent, &p);
  child->Ops()->SetRelMat(child, &c);

  EXPECT_TRUE(child->Ops()->UpdateAbsMat(child));
  EXPECT_TRUE(Mat4Near(parent->absMat, TestTranslation(0, 0, 4), 0));
  EXPECT_TRUE(Mat4Near(child->absMat, TestTranslation(1, 0, 4), 0));
  EXPECT_TRUE(parent->GetFlag(mdOBJ_ABSMAT));
  EXPECT_FALSE(child->GetGeomFlag(mdGEOM_RELMAT_CHANGED));
  EXPECT_TRUE(grandchild->GetGeomFlag(mdGEOM_RELMAT_CHANGED));
  EXPECT_FALSE(child->Ops()->UpdateAbsMat(child));

  // The render pass takes the matrix as this frame's change.
  const fxMat4 marker = TestTranslation(9, 9, 9);
  child->Ops()->SetAbsMat(child, &marker);
  RenderArgs args = Args(&parent->absMat, TRUE);
  EXPECT_TRUE(child->Ops()->ComputeAbsMat(child, &args));
  EXPECT_TRUE(Mat4Near(child->absMat, marker, 0));
  EXPECT_FALSE(child->GetFlag(mdOBJ_ABSMAT));

  // A root whose relMat did not change keeps the mark and answers FALSE.
  parent->ResetFlag(mdOBJ_ABSMAT);
  EXPECT_FALSE(parent->Ops()->UpdateAbsMat(parent));
  EXPECT_TRUE(parent->GetFlag(mdOBJ_ABSMAT));
  parent->Ops()->HDispose(parent);
}

// Until the event, behaviour and picking modules come, a geometry answers
// as one without a task or behaviour state, and "play" goes to DoPlay.
BOOL g_played = FALSE;
BOOL PlayingDoPlay(Geometry*, Package*, KeywordVal*, fiFile*) {
  g_played = TRUE;
  return TRUE;
}

TEST_F(GeometryTest, AnswersWithoutATask) {
  Geometry* g = NewGeometry();
  const GeometryMethods* ops = g->Ops();
  BOOL capture = FALSE;
  EXPECT_TRUE(ops->OnUpdate(g));
  EXPECT_TRUE(ops->OnFocus(g, g, nullptr));
  EXPECT_TRUE(ops->Collide(g, nullptr, g, nullptr));
  EXPECT_FALSE(ops->OnClick(g, 1, 2, &capture));
  EXPECT_FALSE(ops->OnDrag(g, 1, 2));
  EXPECT_FALSE(ops->OnKeyUp(g, 'A'));
  frEvent key{};
  key.type = frKEY;
  EXPECT_FALSE(ops->OnEvent(g, static_cast<INT32>(LowWord(&key)), nullptr));
  EXPECT_EQ(ops->GetCue(g, "cue"), -1);
  EXPECT_EQ(ops->GetStartTime(g), 0.0f);
  EXPECT_EQ(ops->GetPhysics(g), nullptr);
  EXPECT_EQ(ops->GetMaterialRef(g), nullptr);
  EXPECT_EQ(ops->GetMaterial(g), nullptr);
  EXPECT_EQ(ops->GetTask(g), nullptr);
  ops->SetHeading(g, TRUE);
  EXPECT_TRUE(g->GetGeomFlag(mdGEOM_HEADING));
  ops->SetHeading(g, FALSE);
  EXPECT_FALSE(g->GetGeomFlag(mdGEOM_HEADING));
  EXPECT_FALSE(ops->OnCommand(g, "play", nullptr, nullptr, nullptr));  // Geometry's DoPlay answers FALSE
  g->vtbl->Release(g);

  static const GeometryMethods* player = [] {
    GeometryMethods t = *Geometry::Methods();
    t.DoPlay = PlayingDoPlay;
    return MakeStaticTable(t);
  }();
  spClass* cls = spClass::Create(player, "Player", "Geometry", sizeof(Geometry), nullptr);
  cls->superClass = GeometryClass();
  Geometry* p = NewGeometry(cls);
  g_played = FALSE;
  EXPECT_FALSE(p->Ops()->OnCommand(p, "stop", nullptr, nullptr, nullptr));
  EXPECT_FALSE(g_played);
  EXPECT_TRUE(p->Ops()->OnCommand(p, "PLAY", nullptr, nullptr, nullptr));
  EXPECT_TRUE(g_played);
  p->vtbl->Release(p);
}

// A geometry with a material reference after Geometry's fields.
constexpr UINT32 kShadedSize = sizeof(Geometry) + 4;
spObjRef* ShadedMaterialRef(Geometry* self) {
  return reinterpret_cast<spObjRef*>(reinterpret_cast<UINT8*>(self) + sizeof(Geometry));
}

// The task and material references live in the pool's reference table: a
// new one releases the old; a material that is already referenced keeps its
// entry; none stores 0; an object that is not a Material raises 4 and
// leaves the reference as it was.
TEST_F(GeometryTest, TaskAndMaterialReferences) {
  spClass* tables = spObjRefTableClassDesc();
  tables->vtbl->New(tables, pool_);
  auto entries = [&] { return ObjRefTableOfPool(pool_)->numElems; };

  Geometry* g = NewGeometry();
  spHandle* t1 = NewObject(ObjectClass(), pool_);
  spHandle* t2 = NewObject(ObjectClass(), pool_);
  g->Ops()->SetTask(g, reinterpret_cast<BeTask*>(t1));
  ASSERT_NE(g->task, 0);
  EXPECT_EQ(reinterpret_cast<spHandle*>(g->Ops()->GetTask(g)), t1);
  const INT32 taskEntries = entries();
  g->Ops()->SetTask(g, reinterpret_cast<BeTask*>(t2));
  EXPECT_EQ(reinterpret_cast<spHandle*>(g->Ops()->GetTask(g)), t2);
  EXPECT_EQ(entries(), taskEntries);  // the old entry was released and taken again
  g->Ops()->SetTask(g, nullptr);
  EXPECT_EQ(g->task, 0);
  EXPECT_EQ(g->Ops()->GetTask(g), nullptr);

  // Material: the registered class by name.
  INT32 count = 0;
  const spClassEntry* rows = SceneClassList(&count);
  for (INT32 i = 0; i < count; ++i)
    if (std::strcmp(rows[i].name, "Material") == 0)
      h_.classes()->Ops()->AddClass(h_.classes(), SceneClassDescriptor(i));
  spClass* registered = h_.classes()->Ops()->FindClassByName(h_.classes(), "Material");
  ASSERT_NE(registered, nullptr);
  // Objects of a class below it that carries Object's operations only: a
  // referenced material need not carry a material's table.
  spClass* materialClass = spClass::Create(Object::Methods(), "TestMaterial", "Material", 48, nullptr);
  materialClass->superClass = registered;
  static const GeometryMethods* shadedOps = [] {
    GeometryMethods t = *Geometry::Methods();
    t.GetMaterialRef = ShadedMaterialRef;
    return MakeStaticTable(t);
  }();
  spClass* shaded = spClass::Create(shadedOps, "Shaded", "Geometry", kShadedSize, nullptr);
  shaded->superClass = GeometryClass();
  Geometry* s = NewGeometry(shaded);
  auto* m1 = reinterpret_cast<Material*>(materialClass->vtbl->New(materialClass, pool_));
  auto* m2 = reinterpret_cast<Material*>(materialClass->vtbl->New(materialClass, pool_));

  s->Ops()->SetMaterial(s, m1);
  const spObjRef ref1 = *ShadedMaterialRef(s);
  ASSERT_NE(ref1, 0);
  EXPECT_EQ(s->Ops()->GetMaterial(s), m1);
  const INT32 used = entries();
  s->Ops()->SetMaterial(s, m1);  // already designated: same entry
  EXPECT_EQ(*ShadedMaterialRef(s), ref1);
  EXPECT_EQ(entries(), used);
  EXPECT_EQ(RaisedCode([&] { s->Ops()->SetMaterial(s, reinterpret_cast<Material*>(t1)); }),
            exErrInvalidParam);
  EXPECT_EQ(*ShadedMaterialRef(s), ref1);
  s->Ops()->SetMaterial(s, m2);
  EXPECT_EQ(s->Ops()->GetMaterial(s), m2);
  EXPECT_EQ(entries(), used);  // the old entry was released and taken again
  s->Ops()->SetMaterial(s, nullptr);
  EXPECT_EQ(*ShadedMaterialRef(s), 0);
  EXPECT_EQ(s->Ops()->GetMaterial(s), nullptr);

  // A plain geometry has no material reference: nothing happens.
  g->Ops()->SetMaterial(g, m1);
  EXPECT_EQ(g->Ops()->GetMaterial(g), nullptr);
  for (spHandle* o : {reinterpret_cast<spHandle*>(g), reinterpret_cast<spHandle*>(s), t1, t2,
                      reinterpret_cast<spHandle*>(m1), reinterpret_cast<spHandle*>(m2)})
    o->vtbl->Release(o);
}

}  // namespace

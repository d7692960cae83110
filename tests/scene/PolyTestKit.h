// Shared by the mesh tests: a host with the program's class layouts, the
// mesh and material classes and the registry's descriptors of the classes
// whose modules come later (Link, Morph, Deformer), and meshes made from
// vertex and triangle tables.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/meshes/Poly.h"
#include "core/spHandleTestKit.h"
#include "core/texture/rnTexMap.h"
#include "scene/SceneRowsKit.h"
#include "support/AddTestClasses.h"
#include "support/RecordingRenderDevice.h"

using PolyVert = std::array<REAL, 3>;
using PolyTri = std::array<INT32, 3>;

class PolyFixture : public testing::Test {
 protected:
  void SetUp() override {
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    LoadProgramLayouts(host_);
    AddTestClasses(host_, {spHandleClass(), ObjectClass(), GeometryClass(), PolyClass(), MaterialClass(),
                           static_cast<spClass*>(rnTexMapClassDesc()), uArrayClassDesc(), StrTableClassDesc(),
                           spObjRefTableClassDesc()});
    for (const char* name : {"Link", "Morph", "Deformer"}) {
      if (spClass* cls = RegistryClass(name)) AddTestClasses(host_, {cls});
    }
    mmSys* mm = host_->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
    if (!pool_->root0) StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool_);
    if (!ObjRefTableOfPool(pool_)) spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool_);
  }
  void TearDown() override {
    SetPolyVertColorSource(nullptr);
    SetPolyLinkDisplay(nullptr);
    pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
  }

  static spClass* RegistryClass(const char* name) {
    INT32 count = 0;
    const spClassEntry* rows = SceneClassList(&count);
    for (INT32 i = 0; i < count; ++i)
      if (std::strcmp(rows[i].name, name) == 0) return SceneClassDescriptor(i);
    return nullptr;
  }

  Poly* NewPoly() { return static_cast<Poly*>(NewObject(PolyClass(), pool_)); }

  // A mesh over the vertices with the triangles given by vertex index.
  Poly* NewMesh(const std::vector<PolyVert>& verts, const std::vector<PolyTri>& tris) {
    Poly* p = NewPoly();
    for (const auto& v : verts) p->hRelVerts = p->hRelVerts->AddElem(v.data(), nullptr);
    for (const auto& t : tris) {
      const INT32 offsets[3] = {3 * t[0], 3 * t[1], 3 * t[2]};
      p->hPolys = p->hPolys->AddElem(offsets, nullptr);
    }
    return p;
  }

  // A child of the named class, linked under parent as data.
  Geometry* NewChild(const char* className, Geometry* parent) {
    spClass* cls = RegistryClass(className);
    auto* g = static_cast<Geometry*>(cls->vtbl->New(cls, pool_));
    g->hParent = parent;
    g->hNext = parent->hChild;
    if (Object* first = parent->hChild) first->hPrev = g;
    parent->hChild = g;
    return g;
  }

  // A material holding one w x h map of 32 bits, set as the geometry's
  // material; the map.
  rnTexMap* GiveMap(Geometry* g, INT32 w, INT32 h) {
    auto* m = static_cast<Material*>(NewObject(MaterialClass(), pool_));
    rnTexMap* map = NewTexMap(pool_, w, h, 32);
    m->Ops()->AttachMap(m, map, 0);
    g->Ops()->SetMaterial(g, m);
    return map;
  }

  static const REAL* Shade(Poly* p, INT32 i) {
    return static_cast<const REAL*>(uArray::GetElemPtr(p->hShadeArray, i));
  }

  spInstance* host_ = nullptr;
  Pool* pool_ = nullptr;
};

// A mesh fixture that draws into a recording render device, made after the
// host (with the classes given registered first) and gone before it.
class PolyDeviceFixture : public PolyFixture {
 protected:
  void SetUpWith(std::initializer_list<spClass*> classes) {
    PolyFixture::SetUp();
    AddTestClasses(host_, classes);
    rec_ = std::make_unique<RecordingRenderDevice>(host_);
  }
  void SetUp() override { SetUpWith({}); }
  void TearDown() override {
    rec_.reset();
    PolyFixture::TearDown();
  }

  std::unique_ptr<RecordingRenderDevice> rec_;
};

// A builder host with an undo history for the tests of the mesh units'
// operations (vertex reduction, Boolean operations, morphs): units made by
// class name, poly units made of vertices and triangles, and what a mesh
// holds read back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/spClassTable.h"
#include "core/math/fxMat4.h"
#include "frame/HostInFolder.h"
#include "frame/TestMesh.h"
#include "frame/auClassOps.h"
#include "frame/auPoly.h"

namespace mesh_fixture {

using Vert = std::array<REAL, 3>;
using Tri = std::array<INT32, 3>;

class MeshUnitTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("meshunit-", &dir_);
    ASSERT_NE(host_, nullptr);
    history_->SetLimit(-1);
    previousHistory_ = frObject::SetEditHistory(history_);
  }
  void TearDown() override {
    frObject::SetEditHistory(previousHistory_);
    delete history_;
    for (frObject* o : made_) o->Ops()->HDispose(o);
    CloseHostInFolder(host_, dir_);
  }

  auClass* UnitClass(const CHAR* className) {
    spClassTable* classes = host_->GetSpClassTable();
    return static_cast<auClass*>(classes->Ops()->FindClassByName(classes, className));
  }
  auObject* NewUnit(const CHAR* className, frObject* parent = nullptr) {
    auObject* unit = auClassOps::NewUnit(UnitClass(className), parent, host_->pool, nullptr);
    EXPECT_NE(unit, nullptr);
    if (unit && !parent) made_.push_back(unit);
    return unit;
  }
  // A poly unit of the vertices and triangles, shaded per vertex.
  auPoly* NewMesh(const std::vector<Vert>& verts, const std::vector<Tri>& tris, frObject* parent = nullptr) {
    auto* mesh = static_cast<auPoly*>(NewUnit("auPoly", parent));
    test_mesh::Fill(mesh, verts, tris);
    mesh->MeshOps()->SetMapOnPolys(mesh, TRUE, 2);
    mesh->MeshOps()->UpdateVertShadeArray(mesh);
    return mesh;
  }

  static Vert VertexOf(auPolyBase* mesh, INT32 index) {
    vertInfo v{index, {}, {}};
    mesh->PolyOps()->GetVertInfo(mesh, &v);
    return {v.point[0], v.point[1], v.point[2]};
  }
  static std::vector<Vert> Vertices(auPolyBase* mesh) {
    std::vector<Vert> out;
    for (INT32 i = 0; i < mesh->PolyOps()->GetNumVerts(mesh); ++i) out.push_back(VertexOf(mesh, i));
    return out;
  }
  static std::vector<Tri> Triangles(auPolyBase* mesh) {
    std::vector<Tri> out;
    for (INT32 t = 0; t < mesh->PolyOps()->GetNumPolys(mesh); ++t) {
      polyInfo p{};
      p.index = t;
      mesh->PolyOps()->GetPolyInfo(mesh, &p);
      out.push_back({p.vertInd[0], p.vertInd[1], p.vertInd[2]});
    }
    return out;
  }
  // Each triangle's (p1 - p0) x (p2 - p0): its area twice, along its facing.
  static std::vector<Vert> Normals(auPolyBase* mesh) {
    std::vector<Vert> out;
    for (const Tri& t : Triangles(mesh)) {
      const Vert a = VertexOf(mesh, t[0]), b = VertexOf(mesh, t[1]), c = VertexOf(mesh, t[2]);
      const fxVect3 e1 = {b[0] - a[0], b[1] - a[1], b[2] - a[2]},
                    e2 = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      fxVect3 n;
      fxVect3Cross(e1, e2, n);
      out.push_back({n[0], n[1], n[2]});
    }
    return out;
  }
  INT32 UndoSteps() const {
    INT32 n = 0;
    for (frSlistNode* g = history_->undoStack.head; g; g = g->next) ++n;
    return n;
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  UndoHistory* history_ = new UndoHistory;
  UndoHistory* previousHistory_ = nullptr;
  std::vector<frObject*> made_;
};

}  // namespace mesh_fixture

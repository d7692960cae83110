// Model import into a poly unit: polygons cut into fans, the import's
// finishing step keeping the world place, the weld index against the
// search over every vertex, the ezdxf models of tests/data/mesh fed as the
// DXF reader feeds them and compared with assimp reading the same files,
// and vertex positions loaded from another model file through the
// standard-file service's dialog.
#include "frame/auPolyImport.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spService.h"
#include "core/kernel/spStdFile.h"
#include "core/math/fxMat4.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/Poly.h"
#include "frame/HostInFolder.h"
#include "frame/auClassOps.h"
#include "frame/frObject.h"
#include "support/DxfMeshList.h"
#include "support/TestHost.h"

namespace poly_import_test {

using Vert = std::array<REAL, 3>;

using namespace dxf_mesh_list;

// A standard-file service whose open dialog answers a path set beforehand
// ("" cancels) and keeps the title and the file kinds it was shown with.
struct DialogAnswers {
  std::string path;
  std::string title;
  std::vector<UINT32> kinds;
  INT32 shown = 0;
};
DialogAnswers& Dialog() {
  static DialogAnswers answers;
  return answers;
}

const spStdFileMethods* StandInStdFileMethods() {
  static const spStdFileMethods* table = [] {
    spStdFileMethods t{};
    static_cast<spServiceMethods&>(t) = spService::BaseMethods();
    t.OpenFile = [](spStdFile*, INT32 count, const UINT32* types, const CHAR* title, const CHAR*,
                    spStdFileResult* result, void*) -> INT32 {
      DialogAnswers& d = Dialog();
      ++d.shown;
      d.title = title ? title : "";
      d.kinds.assign(types, types + count);
      if (d.path.empty()) return 0;
      std::memset(result, 0, sizeof *result);
      std::strncpy(result->path, d.path.c_str(), sizeof result->path - 1);
      return 1;
    };
    return MakeStaticTable(t);
  }();
  return table;
}

class PolyImportTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("aupolyimport-", &dir_);
    ASSERT_NE(host_, nullptr);
    history_->SetLimit(-1);
    previousHistory_ = frObject::SetEditHistory(history_);
    previousDialogs_ = host_->GetService(spSvcSTDFILE);
    dialogs_ = NewService(host_, sizeof(spStdFile), StandInStdFileMethods());
    host_->SetService(spSvcSTDFILE, dialogs_);
    Dialog() = DialogAnswers{};
    // Unit records are written and read with the program's declarations.
    host_->Ops()->LoadScriptTypes(host_, host_->pool);
  }
  void TearDown() override {
    frObject::SetEditHistory(previousHistory_);
    delete history_;
    for (frObject* o : made_) o->Ops()->HDispose(o);
    if (host_) {
      host_->SetService(spSvcSTDFILE, previousDialogs_);
      if (dialogs_) dialogs_->vtbl->Release(dialogs_);
    }
    CloseHostInFolder(host_, dir_);
  }

  auObject* NewUnit(const CHAR* className) {
    spClassTable* classes = host_->GetSpClassTable();
    auto* cls = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, className));
    auObject* unit = cls ? auClassOps::NewUnit(cls, nullptr, host_->pool, nullptr) : nullptr;
    EXPECT_NE(unit, nullptr) << className;
    if (unit) made_.push_back(unit);
    return unit;
  }
  auPoly* NewPoly() { return static_cast<auPoly*>(NewUnit("auPoly")); }

  // A mesh of the points and triangles, its arrays filled directly.
  auPoly* NewMesh(const std::vector<Vert>& verts, const std::vector<std::array<INT32, 3>>& tris) {
    auPoly* mesh = NewPoly();
    Poly* poly = mesh->GetMdPoly();
    for (const Vert& v : verts) poly->hRelVerts = uArray::AddElems(poly->hRelVerts, v.data(), 1, nullptr);
    for (const auto& t : tris) {
      const VertConnect offsets = {t[0] * 3, t[1] * 3, t[2] * 3};
      poly->hPolys = uArray::AddElems(poly->hPolys, offsets, 1, nullptr);
    }
    mesh->MeshOps()->SetMapOnPolys(mesh, TRUE, 2);
    mesh->MeshOps()->UpdateVertShadeArray(mesh);
    mesh->PolyOps()->ComputeBounds(mesh);
    return mesh;
  }

  static std::vector<Vert> Points(uArray* a) {
    std::vector<Vert> out;
    for (INT32 i = 0; a && i < a->numElems; ++i) {
      const auto* p = static_cast<const REAL*>(uArray::GetElemPtr(a, i));
      out.push_back({p[0], p[1], p[2]});
    }
    return out;
  }
  static std::vector<Vert> WorldPoints(auPoly* mesh) {
    std::vector<Vert> out;
    for (INT32 i = 0; i < mesh->PolyOps()->GetNumVerts(mesh); ++i) {
      vertInfo v{i, {}, {}};
      mesh->PolyOps()->GetWorldVertInfo(mesh, &v);
      out.push_back({v.point[0], v.point[1], v.point[2]});
    }
    return out;
  }
  static std::string Triangles(auPoly* mesh) {
    std::string s;
    for (INT32 t = 0; t < mesh->PolyOps()->GetNumPolys(mesh); ++t) {
      polyInfo info{};
      info.index = t;
      mesh->PolyOps()->GetPolyInfo(mesh, &info);
      s += (s.empty() ? "(" : " (") + std::to_string(info.vertInd[0]) + "," +
           std::to_string(info.vertInd[1]) + "," + std::to_string(info.vertInd[2]) + ")";
    }
    return s;
  }

  std::string WriteUnitFile(frObject* unit, const std::string& name) {
    const std::string path = "K:\\" + name;
    WriteArgs wr{nullptr, 0, 0};
    BOOL written = FALSE;
    EXPECT_EQ(RaisedCode([&] { written = unit->Ops()->WriteFile(unit, path.c_str(), &wr); }), 0) << name;
    EXPECT_TRUE(written) << name;
    return path;
  }
  std::string ReadText(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  UndoHistory* history_ = new UndoHistory;
  UndoHistory* previousHistory_ = nullptr;
  void* previousDialogs_ = nullptr;
  spService* dialogs_ = nullptr;
  std::vector<frObject*> made_;
};

// --- Polygons

// A polygon is cut into the fan of corner 0: appended, the last corner's
// triangle first; at an index, the whole fan lands there with (0, 1, 2)
// first. A record of fewer than three corners adds nothing.
TEST_F(PolyImportTest, AddNPolyCutsAPolygonIntoAFan) {
  struct Case {
    const char* what;
    std::vector<INT32> corners;
    INT32 index;
    std::string triangles;  // after the mesh's first triangle (5, 6, 7)
    INT32 recordIndex;
  };
  const Case cases[] = {
      {"a triangle as it is", {0, 1, 2}, -1, "(5,6,7) (0,1,2)", 1},
      {"a quad appended", {0, 1, 2, 3}, -1, "(5,6,7) (0,2,3) (0,1,2)", 2},
      {"a pentagon appended", {0, 1, 2, 3, 4}, -1, "(5,6,7) (0,3,4) (0,2,3) (0,1,2)", 3},
      {"a quad placed at 0", {0, 1, 2, 3}, 0, "(0,1,2) (0,2,3) (5,6,7)", 0},
      {"two corners", {0, 1}, -1, "(5,6,7)", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Vert> verts;
    for (INT32 i = 0; i < 8; ++i) verts.push_back({static_cast<REAL>(i), static_cast<REAL>(i * i), 0});
    auPoly* mesh = NewMesh(verts, {{5, 6, 7}});
    polyInfo info{};
    info.index = c.index;
    info.nVerts = static_cast<INT32>(c.corners.size());
    for (size_t k = 0; k < c.corners.size(); ++k) {
      info.vertInd[k] = c.corners[k];
      info.interps[k][0] = 0.25f;  // not the fan's: its coordinates start at zero
    }
    mesh->MeshOps()->AddNPoly(mesh, &info);
    EXPECT_EQ(Triangles(mesh), c.triangles);
    EXPECT_EQ(info.index, c.recordIndex);
    EXPECT_EQ(mesh->GetMdPoly()->hInterps->numElems, 3 * mesh->PolyOps()->GetNumPolys(mesh));
  }
}

// --- Finishing an import

// Message 15 centres the mesh on its own origin: relCenter becomes 0, the
// centre goes into the matrix, and every vertex keeps its world position,
// also in a unit that was turned and moved before. The unit leaves the
// vertex level with three texture coordinates per triangle from its cubic
// mapping, and its name is unique.
TEST_F(PolyImportTest, FinishImportCentresTheMeshAndKeepsItsWorldPlace) {
  const std::vector<Vert> box = {{10, 20, -5}, {14, 20, -5}, {14, 22, -5}, {10, 22, -5},
                                 {10, 20, -3}, {14, 20, -3}, {14, 22, -3}, {10, 22, -3}};
  const std::vector<std::array<INT32, 3>> faces = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7},
                                                   {0, 1, 5}, {0, 5, 4}, {2, 3, 7}, {2, 7, 6},
                                                   {1, 2, 6}, {1, 6, 5}, {0, 4, 7}, {0, 7, 3}};
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "a turned unit" : "an unturned unit");
    auPoly* mesh = NewMesh(box, faces);
    fxMat4 placed = fxIdentityMat4;
    if (turned) {
      fxMat4RotateZ(placed, 30.0f);
      fxMat4RotateX(placed, -20.0f);
      const fxVect3 at = {5, -7, 2};
      fxMat4PostTranslate(placed, at);
      mesh->GeoOps()->SetRelMatrix(mesh, &placed);
      mesh->GeoOps()->GetRelMatrix(mesh, &placed);
    }
    Geometry* g = mesh->GetMdGeom();
    const Vert center = {g->relCenter[0], g->relCenter[1], g->relCenter[2]};
    ASSERT_GT(std::fabs(center[0]) + std::fabs(center[1]) + std::fabs(center[2]), 1.0f);
    const std::vector<Vert> world = WorldPoints(mesh);
    EXPECT_EQ(mesh->Ops()->HandleMessage(mesh, 15, 0, 0, nullptr), 0);

    for (INT32 a = 0; a < 3; ++a) EXPECT_NEAR(g->relCenter[a], 0.0f, 1e-4f) << a;
    fxMat4 rel;
    mesh->GeoOps()->GetRelMatrix(mesh, &rel);
    if (!turned) {
      EXPECT_NEAR(rel.mX, center[0], 1e-4f);
      EXPECT_NEAR(rel.mY, center[1], 1e-4f);
      EXPECT_NEAR(rel.mZ, center[2], 1e-4f);
    }
    const std::vector<Vert> after = WorldPoints(mesh);
    ASSERT_EQ(after.size(), world.size());
    for (size_t i = 0; i < world.size(); ++i)
      for (INT32 a = 0; a < 3; ++a) EXPECT_NEAR(after[i][a], world[i][a], 1e-3f) << i << " axis " << a;
    fxMat4 abs;
    g->Ops()->GetAbsMat(g, &abs);
    EXPECT_EQ(std::memcmp(&abs, &g->relMat, sizeof abs), 0);
    EXPECT_EQ(mesh->editLevel, geoObjectEdit);
    Poly* poly = mesh->GetMdPoly();
    EXPECT_EQ(poly->interpSize, 2);
    ASSERT_EQ(poly->hInterps->numElems, 3 * poly->NumPolys());
    ASSERT_NE(poly->hShadeArray.get(), nullptr);
  }
}

// --- The weld index

// While an import runs, FindClosestVertex answers through the index what
// the search over every vertex answers, index and distance bit for bit: at
// vertices (some repeated later: a tie at 0 that the lower index wins),
// within and beyond the weld distance, midway between two vertices (a tie),
// far from the grid and at 32000 or more from every vertex (none), at a
// vertex beyond the grid's reach, and at a point that is no number. The
// grid is made at 64 vertices and again at 128 and 256; the vertices after
// the last are placed in it one by one.
TEST_F(PolyImportTest, TheWeldIndexAnswersAsTheSearchOverEveryVertex) {
  std::vector<Vert> points;
  for (INT32 x = 0; x < 7; ++x)
    for (INT32 y = 0; y < 7; ++y)
      for (INT32 z = 0; z < 7; ++z)
        points.push_back(
            {x * 1.5f - 4.0f, y * 0.75f + 100.0f, z * 2.0f + 0.125f * static_cast<REAL>((x * y) % 3)});
  for (INT32 i = 0; i < 40; i += 3) points.push_back(points[static_cast<size_t>(i)]);
  points.push_back({std::numeric_limits<REAL>::quiet_NaN(), 0, 0});
  points.push_back({1e6f, 0, 0});

  std::vector<Vert> queries;
  for (size_t i = 0; i < points.size(); i += 5) {
    const Vert& p = points[i];
    queries.push_back(p);
    queries.push_back({p[0] + 0.00005f, p[1], p[2] - 0.00004f});
    queries.push_back({p[0] + 0.3f, p[1] - 0.2f, p[2] + 0.1f});
    queries.push_back({p[0] + 0.75f, p[1], p[2]});   // midway to the next along x
    queries.push_back({p[0], p[1] + 0.375f, p[2]});  // midway along y
  }
  for (size_t i = 0; i < 40; i += 3) queries.push_back(points[i]);
  queries.push_back({500, 500, 500});
  queries.push_back({20000, 100, 0});
  queries.push_back({50000, 100, 0});
  queries.push_back({1e6f + 0.5f, 0, 0});
  queries.push_back({std::numeric_limits<REAL>::quiet_NaN(), 0, 0});
  queries.push_back({std::numeric_limits<REAL>::infinity(), 0, 0});

  auPoly* mesh = NewPoly();
  auPolyImport::BeginImport(mesh);
  for (const Vert& p : points) {
    vertInfo v{-1, {p[0], p[1], p[2]}, {p[0], p[1], p[2]}};
    mesh->MeshOps()->AddVertFast(mesh, &v);
  }
  ASSERT_TRUE(auPolyImport::IsImporting(mesh));
  const auto everyVertex = auPolyBase::Methods()->FindClosestVertex;
  INT32 ties = 0, none = 0;
  for (size_t q = 0; q < queries.size(); ++q) {
    const fxVect3 pt = {queries[q][0], queries[q][1], queries[q][2]};
    REAL indexed = -1, searched = -1;
    const INT32 found = mesh->PolyOps()->FindClosestVertex(mesh, &pt, &indexed);
    const INT32 expected = everyVertex(mesh, &pt, &searched);
    EXPECT_EQ(found, expected) << "query " << q;
    EXPECT_EQ(std::memcmp(&indexed, &searched, sizeof(REAL)), 0) << "query " << q;
    none += expected < 0;
    // A tie: a later vertex at the distance found.
    for (size_t j = static_cast<size_t>(expected) + 1; expected >= 0 && j < points.size(); ++j) {
      fxVect3 d;
      fxVectSub(3, points[j].data(), pt, d);
      if (fxVect3Magnitude(d) == searched) {
        ++ties;
        break;
      }
    }
  }
  EXPECT_GT(ties, 20);
  EXPECT_EQ(none, 3);
  EXPECT_TRUE(auPolyImport::IsImporting(mesh));

  // A vertex inserted ahead of the others ends the index; the search goes
  // over every vertex again.
  vertInfo first{0, {1, 2, 3}, {1, 2, 3}};
  mesh->MeshOps()->AddVertFast(mesh, &first);
  EXPECT_FALSE(auPolyImport::IsImporting(mesh));
  const fxVect3 at = {1, 2, 3};
  REAL dist = -1;
  EXPECT_EQ(mesh->PolyOps()->FindClosestVertex(mesh, &at, &dist), 0);
  EXPECT_EQ(dist, 0.0f);
}

// --- The ezdxf models against assimp

struct AssimpMesh {
  bool read = false;
  INT32 triangles = 0;
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
  double hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
};

void AddAssimpNode(const aiScene* scene, const aiNode* node, aiMatrix4x4 parent, AssimpMesh& out) {
  const aiMatrix4x4 at = parent * node->mTransformation;
  for (unsigned m = 0; m < node->mNumMeshes; ++m) {
    const aiMesh* mesh = scene->mMeshes[node->mMeshes[m]];
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) out.triangles += mesh->mFaces[f].mNumIndices == 3;
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      const aiVector3D p = at * mesh->mVertices[v];
      const double c[3] = {p.x, p.y, p.z};
      for (INT32 a = 0; a < 3; ++a) {
        out.lo[a] = std::min(out.lo[a], c[a]);
        out.hi[a] = std::max(out.hi[a], c[a]);
      }
    }
  }
  for (unsigned c = 0; c < node->mNumChildren; ++c) AddAssimpNode(scene, node->mChildren[c], at, out);
}

// The file as assimp reads it, its polygons cut into triangles.
AssimpMesh ReadWithAssimp(const std::string& name) {
  AssimpMesh out;
  Assimp::Importer importer;
  const aiScene* scene =
      importer.ReadFile(std::string(KEMRA_MESH_DATA) + "/" + name + ".dxf", aiProcess_Triangulate);
  if (!scene || !scene->mRootNode) return out;
  out.read = true;
  // assimp turns a DXF scene onto its own y-up axes in the root node; the
  // file's coordinates are those below it.
  const aiNode* root = scene->mRootNode;
  AddAssimpNode(scene, root, aiMatrix4x4(root->mTransformation).Inverse(), out);
  return out;
}

// Each model's list fed as the DXF reader feeds it (points scaled by 72 and
// welded, polygons through AddNPoly, then message 15) gives the triangles
// assimp reads from the DXF file, and their box times 72 in the world.
TEST_F(PolyImportTest, TheEzdxfModelsArriveAsAssimpReadsThem) {
  struct Case {
    const char* name;
    INT32 vertices;  // the list's distinct points
  };
  for (const Case& c : {Case{"cube", 8}, Case{"sphere", 98}, Case{"cylinder", 10}}) {
    SCOPED_TRACE(c.name);
    const MeshList list = ReadMeshList(std::string(KEMRA_MESH_DATA) + "/" + c.name + ".txt");
    ASSERT_FALSE(list.faces.empty());
    const AssimpMesh reference = ReadWithAssimp(c.name);
    ASSERT_TRUE(reference.read);

    auPoly* mesh = NewPoly();
    ImportMeshList(mesh, list);
    EXPECT_FALSE(auPolyImport::IsImporting(mesh));

    EXPECT_EQ(mesh->PolyOps()->GetNumVerts(mesh), c.vertices);
    EXPECT_EQ(mesh->PolyOps()->GetNumPolys(mesh), reference.triangles);
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const Vert& p : WorldPoints(mesh))
      for (INT32 a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], static_cast<double>(p[a]));
        hi[a] = std::max(hi[a], static_cast<double>(p[a]));
      }
    for (INT32 a = 0; a < 3; ++a) {
      EXPECT_NEAR(lo[a], reference.lo[a] * kDxfScale, 2e-3) << "axis " << a;
      EXPECT_NEAR(hi[a], reference.hi[a] * kDxfScale, 2e-3) << "axis " << a;
    }
    Geometry* g = mesh->GetMdGeom();
    for (INT32 a = 0; a < 3; ++a) EXPECT_NEAR(g->relCenter[a], 0.0f, 1e-3f);
    EXPECT_EQ(mesh->GetMdPoly()->hInterps->numElems, 3 * reference.triangles);
  }
}

// --- Vertices from another model file

// "Choose a model file" offers .mdl and .dxf files. A geometry file whose
// first record is a poly unit of as many vertices gives the unit its
// positions (at level 5 its splay layout, the model shape staying) as one
// undo step; a file of another kind or version, a record of another class,
// another vertex count, a file without a splay layout at level 5, a DXF
// file and a cancelled dialog change nothing. A file that cannot be opened
// raises 10 to the caller.
TEST_F(PolyImportTest, UILoadExternalVertsTakesTheVerticesOfAModelFile) {
  const std::vector<Vert> shape = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const std::vector<Vert> moved = {{0, 0, 2}, {3, 0, 2}, {3, 3, 1}, {0, 3, 1}};
  const std::vector<Vert> splay = {{5, 5, 0}, {6, 5, 0}, {6, 6, 0}, {5, 6, 0}};
  const std::vector<std::array<INT32, 3>> quad = {{0, 1, 2}, {0, 2, 3}};

  auPoly* withSplay = NewMesh(moved, quad);
  withSplay->hSplayVerts = NewArray(uArrayClassDesc(), host_->pool, 1, sizeof(fxVect3), 0);
  for (const Vert& v : splay)
    withSplay->hSplayVerts = uArray::AddElems(withSplay->hSplayVerts, v.data(), 1, nullptr);
  const std::string same = WriteUnitFile(withSplay, "same.mdl");
  const std::string noSplay = WriteUnitFile(NewMesh(moved, quad), "nosplay.mdl");
  const std::string fewer =
      WriteUnitFile(NewMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}}), "fewer.mdl");
  const std::string group = WriteUnitFile(NewUnit("auGroup"), "group.mdl");
  std::string text = ReadText("same.mdl");
  const size_t kind = text.find("File Geometry");
  ASSERT_NE(kind, std::string::npos);
  std::string behavior = text, oldVersion = text;
  behavior.replace(kind, 13, "File Behavior");
  const size_t version = oldVersion.find("fileVersion 202");
  ASSERT_NE(version, std::string::npos);
  oldVersion.replace(version, 15, "fileVersion 199");
  WriteText("behavior.mdl", behavior);
  WriteText("old.mdl", oldVersion);
  std::filesystem::copy_file(std::string(KEMRA_MESH_DATA) + "/cube.dxf", dir_ / "cube.dxf");

  struct Case {
    const char* what;
    std::string path;  // "" cancels
    INT32 level;
    std::vector<Vert> current;  // the vertex array afterwards
  };
  const Case cases[] = {
      {"the same count", same, geoObjectEdit, moved},
      {"the splay layout at level 5", same, geoSubEditSplay, splay},
      {"no splay layout at level 5", noSplay, geoSubEditSplay, shape},
      {"another count", fewer, geoObjectEdit, shape},
      {"another class", group, geoObjectEdit, shape},
      {"another kind", "K:\\behavior.mdl", geoObjectEdit, shape},
      {"another version", "K:\\old.mdl", geoObjectEdit, shape},
      {"a DXF file", "K:\\cube.dxf", geoObjectEdit, shape},
      {"cancelled", "", geoObjectEdit, shape},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auPoly* mesh = NewMesh(shape, quad);
    mesh->GeoOps()->SetEditLevel(mesh, c.level);
    Dialog() = DialogAnswers{};
    Dialog().path = c.path;
    EXPECT_EQ(RaisedCode([&] { mesh->MeshOps()->UILoadExternalVerts(mesh); }), 0);
    EXPECT_EQ(Dialog().shown, 1);
    EXPECT_EQ(Dialog().title, "Choose a model file");
    EXPECT_EQ(Dialog().kinds, (std::vector<UINT32>{StdFileType(".mdl"), StdFileType(".dxf")}));
    EXPECT_EQ(Points(mesh->GetMdPoly()->hRelVerts), c.current);
    if (c.level == geoSubEditSplay) {
      mesh->GeoOps()->SetEditLevel(mesh, geoObjectEdit);
      EXPECT_EQ(Points(mesh->GetMdPoly()->hRelVerts), shape) << "the model shape stays";
      EXPECT_EQ(Points(mesh->hSplayVerts), c.current);
      mesh->GeoOps()->SetEditLevel(mesh, geoSubEditSplay);
    }
    if (c.current != shape) {
      history_->Undo();
      EXPECT_EQ(Points(mesh->GetMdPoly()->hRelVerts), shape) << "undone";
    }
  }

  auPoly* mesh = NewMesh(shape, quad);
  Dialog().path = "K:\\missing.mdl";
  EXPECT_EQ(RaisedCode([&] { mesh->MeshOps()->UILoadExternalVerts(mesh); }), exErrFileNotFound);
  EXPECT_EQ(Points(mesh->GetMdPoly()->hRelVerts), shape);
}

}  // namespace poly_import_test

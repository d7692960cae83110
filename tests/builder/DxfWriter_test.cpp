// The DXF writer: the file's lines as they stand for a 1-unit triangle, the
// visible meshes read back by ezdxf (tests/builder/dxf_reference.py) in
// their world places for both coordinate flags, refused requests writing
// nothing, and a file that cannot be created or written answering 0.
#include "builder/DxfWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "builder/ModelExporter.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/math/fxMat4.h"
#include "core/objects/Object.h"
#include "frame/MeshUnitFixture.h"

namespace {

namespace fs = std::filesystem;
using mesh_fixture::Tri;
using mesh_fixture::Vert;

using Corner = std::array<double, 3>;
using Triangle = std::array<Corner, 3>;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ezdxf's reading of the file: per layer, in order, its name and its
// triangles in model units (x 72), each (corner 2, corner 0, corner 1) of
// its 3DFACE.
std::vector<std::pair<std::string, std::vector<Triangle>>> EzdxfReading(const fs::path& file) {
  const std::string command = "/usr/bin/python3 " +
                              (fs::path(__FILE__).parent_path() / "dxf_reference.py").string() + " '" +
                              file.string() + "'";
  std::vector<std::pair<std::string, std::vector<Triangle>>> layers;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return layers;
  std::string text;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, p)) > 0;) text.append(chunk, n);
  pclose(p);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "layer") {
      std::string name;
      words >> name;
      layers.push_back({name, {}});
    } else if (kind == "t" && !layers.empty()) {
      Triangle t{};
      for (Corner& c : t) words >> c[0] >> c[1] >> c[2];
      layers.back().second.push_back(t);
    }
  }
  return layers;
}

class DxfWriterTest : public mesh_fixture::MeshUnitTest {
 protected:
  void SetUp() override {
    MeshUnitTest::SetUp();
    root_ = NewUnit("auGroup");
  }
  auPoly* Mesh(const char* name, const std::vector<Vert>& verts, const std::vector<Tri>& tris) {
    auPoly* mesh = NewMesh(verts, tris, root_);
    mesh->Ops()->SetName(mesh, name);
    return mesh;
  }
  // Runs the writer as its callers do; its answer.
  INT32 Export(const char* path, frObject* root, spClass* cls, INT32 flag = 0) {
    ModelExporter* dxf = CreateDxfWriter(host_);
    EXPECT_NE(dxf, nullptr);
    if (!dxf) return -1;
    if (path) dxf->Ops()->SetFileName(dxf, path);
    dxf->Ops()->SetObjects(dxf, root, 5, cls);
    dxf->Ops()->SetCoordinateFlag(dxf, flag);
    const INT32 result = dxf->Ops()->Write(dxf);
    EXPECT_EQ(dxf->Ops()->Release(dxf), 0u);
    return result;
  }
  // The mesh's triangles in world coordinates, each as its 3DFACE reads
  // back: (corner 2, corner 0, corner 1).
  static std::vector<Triangle> WorldTriangles(auPoly* mesh) {
    std::vector<Triangle> out;
    for (const Tri& t : Triangles(mesh)) {
      Triangle tri{};
      for (INT32 k = 0; k < 3; ++k) {
        vertInfo v{t[static_cast<size_t>((k + 2) % 3)], {}, {}};
        mesh->PolyOps()->GetWorldVertInfo(mesh, &v);
        tri[static_cast<size_t>(k)] = {v.point[0], v.point[1], v.point[2]};
      }
      out.push_back(tri);
    }
    return out;
  }

  auObject* root_ = nullptr;
};

// The lines of a 1-unit triangle at the origin, as they stand in the file.
TEST_F(DxfWriterTest, ATriangleIsWrittenAsA3dFaceBetweenTheSections) {
  Mesh("Tri", {{0, 0, 0}, {72, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  ASSERT_EQ(Export("K:\\tri.dxf", root_, auPolyClass()), 1);
  std::string expected;
  for (const char* line :
       {"0",  "SECTION", "2",  "HEADER",    "0",  "ENDSEC",   "0",  "SECTION",   "2",  "TABLES",
        "0",  "ENDSEC",  "0",  "SECTION",   "2",  "ENTITIES", "0",  "3DFACE",    "62", "7",
        "8",  "Tri",     "10", "0",         "20", "0",        "30", "0",         "11", "1",
        "21", "0",       "31", "0",         "12", "0",        "22", "0.0138889", "32", "0",
        "13", "0",       "23", "0.0138889", "33", "0",        "0",  "ENDSEC",    "0",  "EOF"})
    expected += std::string(line) + "\r\n";
  EXPECT_EQ(ReadAll(dir_ / "tri.dxf"), expected);
}

// Visible meshes only, each its own layer, in their world places whichever
// coordinates the writer takes: ezdxf reads one 3DFACE per triangle.
TEST_F(DxfWriterTest, EzdxfReadsTheVisibleMeshesInTheirWorldPlaces) {
  auPoly* quad = Mesh("Quad", {{0, 0, 0}, {72, 0, 0}, {72, 72, 0}, {0, 72, 0}}, {{0, 1, 2}, {0, 2, 3}});
  fxMat4 moved = fxIdentityMat4;
  const fxVect3 by = {10, 20, 30};
  fxMat4Translate(moved, by);
  quad->GeoOps()->SetRelMatrix(quad, &moved);
  auPoly* hidden = Mesh("Hidden", {{9, 9, 9}, {8, 8, 8}, {7, 7, 7}}, {{0, 1, 2}});
  hidden->SetObjFlags(hidden->GetObjFlags() | mdOBJ_INVISIBLE);
  auPoly* away = Mesh("Away", {{9, 9, 9}, {8, 8, 8}, {7, 7, 7}}, {{0, 1, 2}});
  away->SetObjFlags(away->GetObjFlags() | mdOBJ_DIGI_INVISIBLE);
  auPoly* fan = Mesh("Fan", {{0, 0, 2}, {5, 0, 2}, {0, 5, 2}, {-5, 0, 2}}, {{0, 1, 2}, {0, 2, 3}});

  for (INT32 flag : {0, 1}) {
    SCOPED_TRACE(flag);
    ASSERT_EQ(Export("K:\\model.dxf", root_, auPolyClass(), flag), 1);
    const auto layers = EzdxfReading(dir_ / "model.dxf");
    ASSERT_EQ(layers.size(), 2u);
    const std::pair<const char*, auPoly*> meshes[] = {{"Quad", quad}, {"Fan", fan}};
    for (size_t m = 0; m < 2; ++m) {
      EXPECT_EQ(layers[m].first, meshes[m].first);
      const std::vector<Triangle> want = WorldTriangles(meshes[m].second);
      const std::vector<Triangle>& got = layers[m].second;
      ASSERT_EQ(got.size(), want.size()) << meshes[m].first;
      for (size_t t = 0; t < got.size(); ++t)
        for (size_t k = 0; k < 3; ++k)
          for (size_t a = 0; a < 3; ++a) EXPECT_NEAR(got[t][k][a], want[t][k][a], 1e-3) << t;
    }
  }
  EXPECT_DOUBLE_EQ(WorldTriangles(quad)[0][1][0], 10.0) << "moved";
}

// Requests without a file name, without a root or for another class write
// nothing and answer 1; a file that cannot be created, or cannot take what
// is written, answers 0.
TEST_F(DxfWriterTest, RefusedRequestsWriteNothingAndFailedFilesAnswerZero) {
  std::vector<Vert> verts;
  std::vector<Tri> tris;
  for (INT32 i = 0; i < 2000; ++i) {
    verts.push_back({static_cast<REAL>(i), 0, 0});
    verts.push_back({static_cast<REAL>(i), 1, 0});
    verts.push_back({static_cast<REAL>(i), 0, 1});
    tris.push_back({3 * i, 3 * i + 1, 3 * i + 2});
  }
  Mesh("Strip", verts, tris);
  // The device opens for writing: the answer comes from the failed writes.
  fiSys* files = host_->GetFiSys();
  fiFile* full = files->Ops()->OpenFile(files, "Z:\\dev\\full", fiModeWrite, 0);
  ASSERT_NE(full, nullptr);
  full->vtbl->Release(full);
  struct Case {
    const char* what;
    const char* path;
    bool root;
    bool polyClass;
    INT32 answer;
  };
  const Case cases[] = {
      {"no file name", nullptr, true, true, 1},
      {"no root", "K:\\none.dxf", false, true, 1},
      {"a class that is no mesh", "K:\\none.dxf", true, false, 1},
      {"a folder that does not exist", "K:\\missing\\none.dxf", true, true, 0},
      // Every write to /dev/full fails: the strip's 2000 faces pass any buffer.
      {"a full device", "Z:\\dev\\full", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Export(c.path, c.root ? root_ : nullptr, c.polyClass ? auPolyClass() : UnitClass("auGroup")),
              c.answer);
    EXPECT_FALSE(fs::exists(dir_ / "none.dxf"));
  }
}

}  // namespace

// The LightWave object translator: what it writes is walked chunk by chunk
// here and read back by OpenSceneGraph's LightWave reader (Debian's
// osgconv); refused requests write nothing and leave no file.
#include "builder/LwoTranslator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/math/fxMat4.h"
#include "core/objects/Object.h"
#include "frame/MeshUnitFixture.h"

namespace lwo_test {

namespace fs = std::filesystem;
using mesh_fixture::Tri;
using mesh_fixture::Vert;

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
float BeReal(const uint8_t* p) {
  const uint32_t u = Be32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// One chunk of the file: its tag and its data.
struct LwoChunk {
  std::string tag;
  std::vector<uint8_t> data;
};

// The chunks inside FORM/LWOB, each size checked to lie within the file;
// empty when the frame is wrong.
std::vector<LwoChunk> WalkForm(const std::vector<uint8_t>& file) {
  std::vector<LwoChunk> chunks;
  if (file.size() < 12 || std::string(file.begin(), file.begin() + 4) != "FORM" ||
      Be32(&file[4]) != file.size() - 8 || std::string(file.begin() + 8, file.begin() + 12) != "LWOB")
    return chunks;
  for (size_t at = 12; at < file.size();) {
    if (at + 8 > file.size()) return {};
    const uint32_t size = Be32(&file[at + 4]);
    if (at + 8 + size > file.size()) return {};
    chunks.push_back({std::string(file.begin() + at, file.begin() + at + 4),
                      std::vector<uint8_t>(file.begin() + at + 8, file.begin() + at + 8 + size)});
    at += 8 + size;
  }
  return chunks;
}

// The texts of a run of zero-ended, evenly padded texts.
std::vector<std::string> Texts(const std::vector<uint8_t>& data, size_t* end = nullptr) {
  std::vector<std::string> texts;
  size_t at = 0;
  while (at < data.size()) {
    std::string s(reinterpret_cast<const char*>(&data[at]));
    texts.push_back(s);
    at += (s.size() + 2) & ~size_t{1};
    if (end) {
      *end = at;
      break;
    }
  }
  return texts;
}

// The triangles osgconv reads from a LightWave object, by way of an OBJ
// file, in the object's own axes: OBJ (a, b, c) is (a, c, b).
std::multiset<std::set<Vert>> OsgTriangles(const fs::path& lwo, const fs::path& obj) {
  std::multiset<std::set<Vert>> triangles;
  const std::string command = "osgconv '" + lwo.string() + "' '" + obj.string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return triangles;
  std::ifstream in(obj);
  std::vector<Vert> points;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "v") {
      REAL a, b, c;
      words >> a >> b >> c;
      points.push_back({a, c, b});
    } else if (kind == "f") {
      std::set<Vert> corners;
      for (std::string corner; words >> corner;) {
        const size_t index = std::stoul(corner.substr(0, corner.find('/')));
        if (index >= 1 && index <= points.size()) corners.insert(points[index - 1]);
      }
      triangles.insert(corners);
    }
  }
  return triangles;
}

class LwoTranslatorTest : public mesh_fixture::MeshUnitTest {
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
  // Runs a translator as the callers do; its answer.
  INT32 Export(const char* path, frObject* root, spClass* cls, INT32 flag = 0) {
    ModelExporter* lwo = CreateLwoTranslator(host_);
    EXPECT_NE(lwo, nullptr);
    if (path) lwo->Ops()->SetFileName(lwo, path);
    lwo->Ops()->SetObjects(lwo, root, 5, cls);
    lwo->Ops()->SetCoordinateFlag(lwo, flag);
    const INT32 result = lwo->Ops()->Write(lwo);
    EXPECT_EQ(lwo->Ops()->Release(lwo), 0u);
    return result;
  }

  auObject* root_ = nullptr;
};

TEST_F(LwoTranslatorTest, WritesVisibleMeshesWithRunningPointIndexesAndSurfaceNumbers) {
  // Four points moved by the mesh's matrix, a mesh with points and no
  // triangles, a hidden mesh and three points: the last mesh's triangle
  // counts the six points before it and is surface 3.
  auPoly* quad = Mesh("Quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
  fxMat4 moved = fxIdentityMat4;
  const fxVect3 by = {10, 20, 30};
  fxMat4Translate(moved, by);
  quad->GeoOps()->SetRelMatrix(quad, &moved);
  quad->GeoOps()->SetColor(quad, 0x11223344u);
  Mesh("Dots", {{5, 5, 5}, {6, 6, 6}}, {});
  auPoly* hidden = Mesh("Hidden", {{9, 9, 9}, {8, 8, 8}, {7, 7, 7}}, {{0, 1, 2}});
  hidden->SetObjFlags(hidden->GetObjFlags() | mdOBJ_INVISIBLE);
  auPoly* away = Mesh("Away", {{9, 9, 9}, {8, 8, 8}, {7, 7, 7}}, {{0, 1, 2}});
  away->SetObjFlags(away->GetObjFlags() | mdOBJ_DIGI_INVISIBLE);
  Mesh("Tri", {{0, 0, 2}, {2, 0, 2}, {0, 2, 2}}, {{0, 1, 2}});

  ASSERT_EQ(Export("K:\\model.lwo", root_, auPolyClass()), 1);
  const fs::path file = dir_ / "model.lwo";
  const std::vector<LwoChunk> chunks = WalkForm(ReadAll(file));
  ASSERT_EQ(chunks.size(), 6u);
  const std::vector<std::string> order = {"SRFS", "PNTS", "POLS", "SURF", "SURF", "SURF"};
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(chunks[i].tag, order[i]);

  EXPECT_EQ(Texts(chunks[0].data), (std::vector<std::string>{"Quad", "Dots", "Tri"}));
  EXPECT_EQ(chunks[0].data.size(), 6u + 6u + 4u);  // "Quad\0\0", "Dots\0\0", "Tri\0"

  const std::vector<uint8_t>& pnts = chunks[1].data;
  ASSERT_EQ(pnts.size(), 9u * 12u);
  const float expected[9][3] = {{10, 20, 30}, {11, 20, 30}, {11, 21, 30}, {10, 21, 30}, {5, 5, 5},
                                {6, 6, 6},    {0, 0, 2},    {2, 0, 2},    {0, 2, 2}};
  for (size_t p = 0; p < 9; ++p)
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(BeReal(&pnts[12 * p + 4 * k]), expected[p][k]) << p;

  const std::vector<uint8_t>& pols = chunks[2].data;
  ASSERT_EQ(pols.size(), 3u * 10u);
  const uint16_t polygons[3][5] = {{3, 0, 1, 2, 1}, {3, 0, 2, 3, 1}, {3, 6, 7, 8, 3}};
  for (size_t p = 0; p < 3; ++p)
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(Be16(&pols[10 * p + 2 * k]), polygons[p][k]) << p;

  // A surface: its name, then COLR (the colour's bytes as they lie), FLAG,
  // DIFF, VDIF and SMAN with 16-bit sizes.
  const std::vector<uint8_t>& surf = chunks[3].data;
  size_t at = 0;
  EXPECT_EQ(Texts(surf, &at), std::vector<std::string>{"Quad"});
  const UINT32 colour = quad->GeoOps()->GetColor(quad);
  uint8_t colourBytes[4];
  std::memcpy(colourBytes, &colour, 4);
  const std::vector<uint8_t> rest(surf.begin() + static_cast<long>(at), surf.end());
  std::vector<uint8_t> want = {'C',
                               'O',
                               'L',
                               'R',
                               0,
                               4,
                               colourBytes[0],
                               colourBytes[1],
                               colourBytes[2],
                               colourBytes[3],
                               'F',
                               'L',
                               'A',
                               'G',
                               0,
                               2,
                               0,
                               0,
                               'D',
                               'I',
                               'F',
                               'F',
                               0,
                               2,
                               1,
                               0,
                               'V',
                               'D',
                               'I',
                               'F',
                               0,
                               4,
                               0x3F,
                               0x80,
                               0,
                               0,
                               'S',
                               'M',
                               'A',
                               'N',
                               0,
                               4};
  const float sman = 1.5621f;
  uint32_t smanBits;
  std::memcpy(&smanBits, &sman, 4);
  for (int shift = 24; shift >= 0; shift -= 8) want.push_back(static_cast<uint8_t>(smanBits >> shift));
  EXPECT_EQ(rest, want);

  // OpenSceneGraph's reading (Debian's osgconv, made to write the object
  // as OBJ): the triangles of the visible meshes at the points written.
  // Its scene is z-up, so a point (x, y, z) comes back as (x, z, y), each
  // triangle turned the other way; corners are compared as sets.
  std::multiset<std::set<Vert>> expectedTriangles = {
      {{10, 20, 30}, {11, 20, 30}, {11, 21, 30}},
      {{10, 20, 30}, {11, 21, 30}, {10, 21, 30}},
      {{0, 0, 2}, {2, 0, 2}, {0, 2, 2}},
  };
  EXPECT_EQ(OsgTriangles(file, dir_ / "model.obj"), expectedTriangles);
}

TEST_F(LwoTranslatorTest, RefusedRequestsWriteNoFile) {
  Mesh("Tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  struct Case {
    const char* what;
    const char* path;
    bool root;
    const char* cls;
  };
  const Case cases[] = {
      {"no file name", nullptr, true, "auPoly"},
      {"no root", "K:\\refused.lwo", false, "auPoly"},
      {"a class that is no mesh", "K:\\refused.lwo", true, "auGroup"},
      {"a folder that does not exist", "K:\\missing\\refused.lwo", true, "auPoly"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Export(c.path, c.root ? root_ : nullptr, UnitClass(c.cls)), 0) << c.what;
    EXPECT_FALSE(fs::exists(dir_ / "refused.lwo")) << c.what;
  }
}

TEST_F(LwoTranslatorTest, MorePointsThanSixteenBitIndexesReachAreRefusedAndTheFileDeleted) {
  // 65,536 points in all can be indexed; one more cannot.
  std::vector<Vert> many(65535);
  for (size_t i = 0; i < many.size(); ++i) many[i] = {static_cast<REAL>(i), 0, 0};
  Mesh("Many", many, {{0, 1, 65534}});
  auPoly* last = Mesh("Last", {{0, 0, 0}}, {});
  ASSERT_EQ(Export("K:\\big.lwo", root_, auPolyClass()), 1);
  const std::vector<LwoChunk> chunks = WalkForm(ReadAll(dir_ / "big.lwo"));
  ASSERT_GE(chunks.size(), 3u);
  EXPECT_EQ(chunks[1].data.size(), 65536u * 12u);

  test_mesh::Fill(last, {{1, 1, 1}}, {});
  EXPECT_EQ(Export("K:\\big.lwo", root_, auPolyClass()), 0);
  EXPECT_FALSE(fs::exists(dir_ / "big.lwo"));
}

}  // namespace lwo_test

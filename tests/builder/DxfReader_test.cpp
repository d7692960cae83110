// The DXF reader: its groups (line ends, value kinds, one push-back, the
// content test), files of other programs (Debian's assimp test models) and
// of ezdxf read into one poly unit per layer as ezdxf itself reads them
// (tests/builder/dxf_reference.py) and as assimp does, each bad entity
// ending the reading with its message, and a package's import as one undo
// step that selects what it made.
#include "builder/DxfReader.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <assimp/Importer.hpp>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "builder/blDoc.h"
#include "builder/blDocSvc.h"
#include "builder/blFileType.h"
#include "builder/blGeometry.h"
#include "builder/blPackage.h"
#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "frame/auModel.h"
#include "frame/auPoly.h"
#include "frame/auPolyImport.h"
#include "frame/frSelect.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "platform/win/User.h"
#include "support/FileTestHost.h"
#include "support/MessageBoxTexts.h"
#include "support/TestAuthoringApp.h"
#include "support/TestHost.h"

namespace {

namespace fs = std::filesystem;

constexpr HMODULE kDxfTestModule = 0x1237;
constexpr const char* kAssimpModels = "/usr/share/assimp/models/DXF";
constexpr const char* kPolylineMessage =
    "Error reading POLYLINE definition in DXF, object(s) may be incomplete";
constexpr const char* kFaceMessage = "Error reading 3DFACE definition in DXF, object(s) may be incomplete";

using Point = std::array<double, 3>;

// The ezdxf models (tests/data/mesh, made by make_dxf.py).
fs::path MeshData() { return fs::path(__FILE__).parent_path().parent_path() / "data" / "mesh"; }

// One layer's mesh: its vertex count and its triangles' corners.
struct LayerMesh {
  std::string name;
  size_t vertices = 0;
  std::vector<std::array<Point, 3>> triangles;
};

// What ezdxf makes of the file by the reader's rules.
std::vector<LayerMesh> Reference(const fs::path& file) {
  const std::string command = "/usr/bin/python3 " +
                              (fs::path(__FILE__).parent_path() / "dxf_reference.py").string() + " '" +
                              file.string() + "'";
  std::vector<LayerMesh> layers;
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
      LayerMesh layer;
      size_t count = 0;
      words >> layer.name >> layer.vertices >> count;
      layers.push_back(layer);
    } else if (kind == "t" && !layers.empty()) {
      std::array<Point, 3> t{};
      for (Point& corner : t) words >> corner[0] >> corner[1] >> corner[2];
      layers.back().triangles.push_back(t);
    }
  }
  return layers;
}

// The mesh as the reader made it, in world coordinates.
LayerMesh Made(auPoly* mesh) {
  LayerMesh out;
  CHAR name[256] = "";
  mesh->Ops()->GetName(mesh, name);
  out.name = name;
  out.vertices = static_cast<size_t>(mesh->PolyOps()->GetNumVerts(mesh));
  for (INT32 t = 0; t < mesh->PolyOps()->GetNumPolys(mesh); ++t) {
    polyInfo info{};
    info.index = t;
    mesh->PolyOps()->GetPolyInfo(mesh, &info);
    std::array<Point, 3> tri{};
    for (INT32 c = 0; c < 3; ++c) {
      vertInfo v{info.vertInd[c], {}, {}};
      mesh->PolyOps()->GetWorldVertInfo(mesh, &v);
      tri[static_cast<size_t>(c)] = {v.point[0], v.point[1], v.point[2]};
    }
    out.triangles.push_back(tri);
  }
  return out;
}

// A project with its main package's chunk loaded, an application for the
// message boxes, the folder as drive K:.
class DxfReaderTest : public testing::Test {
 public:
  void SetUp() override {
    dir_ = NewTempFolder("dxfread-");
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "proj");
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\bin\\prog.exe");
    host_ = OpenBuilderHost(kDxfTestModule);
    ASSERT_NE(host_, nullptr);
    // Not in batch mode: message boxes are shown (and recorded).
    app_ = std::make_unique<TestAuthoringApp>(host_, FALSE);
    host_->Ops()->ReloadClasses(host_);
    RaisedCode([&] { doc_ = blDocSvc::NewDocument(host_, "K:\\proj\\game.bld"); });
    ASSERT_NE(doc_, nullptr);
    host_->project = doc_;
    main_ = blDoc::FindMainPackage(doc_);
    ASSERT_NE(main_, nullptr);
    chunk_ = main_->BlOps()->LoadChunk(main_);
    ASSERT_NE(chunk_, nullptr);
    history_ = host_->undoHistory;
    history_->SetLimit(-1);
    platform::ClearMessageBoxes();
  }
  void TearDown() override {
    if (history_) history_->Clear();
    if (chunk_) main_->BlOps()->UnloadChunk(main_);
    if (host_) host_->project = nullptr;
    if (doc_) blDoc::Release(doc_);
    app_.reset();
    if (host_) CloseBuilderHost(host_);
    platform::ClearMessageBoxes();
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // The file copied into the project folder under the name, as K:\proj\name.
  std::string Place(const fs::path& from, const std::string& name) {
    fs::copy_file(from, dir_ / "proj" / name, fs::copy_options::overwrite_existing);
    return "K:\\proj\\" + name;
  }
  std::string PlaceText(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / "proj" / name, std::ios::binary) << text;
    return "K:\\proj\\" + name;
  }
  fiFile* Open(const std::string& path) {
    fiSys* fs = host_->GetFiSys();
    return fs->Ops()->OpenFile(fs, path.c_str(), fiModeRead, 0);
  }

  // The file read by ReadDxf into the package's model: its poly units in the
  // order made, and how many the import list holds.
  std::vector<auPoly*> Read(const std::string& path, INT32* listed = nullptr) {
    auModel* model = blGeometry::GetGeometryModel(chunk_);
    EXPECT_NE(model, nullptr);
    std::vector<frObject*> before;
    for (frObject* c = model->Ops()->GetDownObj(model); c; c = c->Ops()->GetRightObj(c)) before.push_back(c);
    fiFile* stream = Open(path);
    EXPECT_NE(stream, nullptr) << path;
    auto* list = new frSelect;
    if (stream) {
      EXPECT_EQ(RaisedCode([&] { ReadDxf(model, stream, model, list); }), exErrNone);
      stream->vtbl->Release(stream);
    }
    if (listed) *listed = list->Count();
    delete list;
    std::vector<auPoly*> made;
    for (frObject* c = model->Ops()->GetDownObj(model); c; c = c->Ops()->GetRightObj(c))
      if (auPoly::IsPoly(c) && std::find(before.begin(), before.end(), c) == before.end())
        made.push_back(static_cast<auPoly*>(c));
    return made;
  }

  // The units taken out of the model and gone, with the undo steps that
  // made them.
  void Drop(const std::vector<auPoly*>& made) {
    history_->Clear();
    for (auPoly* m : made) {
      attachInfo from{};
      m->Ops()->Detach(m, &from);
      m->Ops()->HDispose(m);
    }
  }

  fs::path dir_;
  BuilderHost* host_ = nullptr;
  std::unique_ptr<TestAuthoringApp> app_;
  blDoc* doc_ = nullptr;
  blPackage* main_ = nullptr;
  Pool* chunk_ = nullptr;
  UndoHistory* history_ = nullptr;
};

// --- Groups

struct GroupRead {
  INT32 code;
  DxfValueKind kind;
  std::string text;
  INT32 integer;
  double real;
};

std::vector<GroupRead> ReadGroups(DxfReaderTest& t, const std::string& text, bool pushBackFirst = false) {
  std::vector<GroupRead> out;
  fiFile* s = t.Open(t.PlaceText("groups.txt", text));
  if (!s) return out;
  DxfGroupReader reader(s);
  DxfGroup g;
  bool pushed = !pushBackFirst;
  while (reader.Read(&g)) {
    out.push_back({g.code, g.kind, g.text, g.integer, g.real});
    if (!pushed) {
      reader.PushBack();
      reader.PushBack();  // once only: the group comes back one time
      pushed = true;
    }
  }
  s->vtbl->Release(s);
  return out;
}

TEST_F(DxfReaderTest, GroupsAreTypedByCodeAndTheirLinesEndWithCrLfOrBoth) {
  const std::vector<GroupRead> groups =
      ReadGroups(*this,
                 "  0\r\nSECTION\r  2\nENTITIES  \n1010\n1.5e2 7\n1070\n  -42 x\n 72\n99999999999\n"
                 "140\n0.25\n210\n-3\n999\nfree text\n60\n7.9\n-5\nneg\n");
  const std::vector<GroupRead> expected = {
      {0, dxfText, "SECTION", 0, 0},  {2, dxfText, "ENTITIES  ", 0, 0},   {1010, dxfReal, "", 0, 150},
      {1070, dxfInteger, "", -42, 0}, {72, dxfInteger, "", INT32_MAX, 0}, {140, dxfReal, "", 0, 0.25},
      {210, dxfReal, "", 0, -3},      {999, dxfText, "free text", 0, 0},  {60, dxfInteger, "", 7, 0},
      {-5, dxfText, "neg", 0, 0},
  };
  ASSERT_EQ(groups.size(), expected.size());
  for (size_t i = 0; i < groups.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(groups[i].code, expected[i].code);
    EXPECT_EQ(groups[i].kind, expected[i].kind);
    EXPECT_EQ(groups[i].text, expected[i].text);
    EXPECT_EQ(groups[i].integer, expected[i].integer);
    EXPECT_DOUBLE_EQ(groups[i].real, expected[i].real);
  }
  // A group pushed back is read again once; a text keeps 255 characters.
  const std::vector<GroupRead> again =
      ReadGroups(*this, "0\nA\n8\n" + std::string(300, 'L') + "\n", /*pushBackFirst=*/true);
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[0].text, "A");
  EXPECT_EQ(again[1].text, "A");
  EXPECT_EQ(again[2].text, std::string(255, 'L'));
}

TEST_F(DxfReaderTest, AFileIsDxfWhenOneGroupCanBeRead) {
  struct Case {
    const char* what;
    std::string text;
    bool dxf;
  };
  const Case cases[] = {
      {"a group", "  0\nSECTION\n", true},
      {"a group at the end of input", "999\ncomment", true},
      {"an empty file", "", false},
      {"a code line alone", "0\n", false},
      {"a code that is no number", "[section]\nkey=value\n", false},
      {"a code past 32 bits", "99999999999\nx\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fiFile* s = Open(PlaceText("probe.txt", c.text));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(IsDxfFile(s), c.dxf ? TRUE : FALSE);
    EXPECT_EQ(s->vtbl->Tell(s), 0) << "the stream is left where it was";
    s->vtbl->Release(s);
  }
  // The file type of a DXF file whatever its name.
  EXPECT_EQ(DetectFileType(host_, Place(fs::path(kAssimpModels) / "PinkEggFromLW.dxf", "egg.txt").c_str()),
            FourCC(".dxf"));
}

// --- Files of other programs

// Every layer's unit holds the triangles and vertices ezdxf's reading of
// the file gives, in the order made, in world coordinates times 72.
TEST_F(DxfReaderTest, FilesOfOtherProgramsArriveAsEzdxfReadsThem) {
  struct Case {
    fs::path file;
    std::string layers;  // "name vertices triangles" per layer, as expected
  };
  const fs::path mesh = MeshData(), assimp = kAssimpModels;
  const Case cases[] = {
      {mesh / "cube.dxf", "cube 8 12"},
      {mesh / "sphere.dxf", "sphere 98 192"},
      {mesh / "cylinder.dxf", "cylinder 10 16"},
      // A repeated corner gives one triangle, a quad two; two faces sharing
      // an edge share its vertices; a layer named again reuses its unit.
      {mesh / "faces.dxf", "Tri 6 2, Quad 4 2, Pair 4 2"},
      // 4 x 4 closed both ways: 32 triangles; open: 18. A 2D polyline is
      // passed over.
      {mesh / "grids.dxf", "Closed 16 32, Open 16 18"},
      {assimp / "PinkEggFromLW.dxf", "0 266 576"},
      // A LINE is passed over.
      {assimp / "lineTest.dxf", "1 5 3"},
      // Polyfaces of another program, with handles and subclass markers.
      {assimp / "issue_2229.dxf", "0 768 1520"},
      // Its polyface lies in a block: nothing comes of it.
      {assimp / "wuson.dxf", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    const std::vector<LayerMesh> reference = Reference(c.file);
    std::string summary;
    for (const LayerMesh& l : reference)
      summary += (summary.empty() ? "" : ", ") + l.name + " " + std::to_string(l.vertices) + " " +
                 std::to_string(l.triangles.size());
    ASSERT_EQ(summary, c.layers) << "ezdxf's reading";

    INT32 listed = 0;
    const std::vector<auPoly*> made = Read(Place(c.file, c.file.filename().string()), &listed);
    EXPECT_TRUE(MessageBoxTexts().empty());
    ASSERT_EQ(made.size(), reference.size());
    EXPECT_EQ(listed, static_cast<INT32>(made.size()));
    for (size_t k = 0; k < made.size(); ++k) {
      EXPECT_FALSE(auPolyImport::IsImporting(made[k])) << "message 15 finished it";
      const LayerMesh got = Made(made[k]);
      const LayerMesh& want = reference[k];
      EXPECT_EQ(got.name, want.name);
      EXPECT_EQ(got.vertices, want.vertices) << want.name;
      ASSERT_EQ(got.triangles.size(), want.triangles.size()) << want.name;
      for (size_t t = 0; t < got.triangles.size(); ++t)
        for (size_t v = 0; v < 3; ++v)
          for (size_t a = 0; a < 3; ++a)
            ASSERT_NEAR(got.triangles[t][v][a], want.triangles[t][v][a], 2e-3)
                << want.name << " triangle " << t << " corner " << v << " axis " << a;
    }
    Drop(made);
  }
}

// assimp's reading of the same files: as many triangles, the same box
// (times 72).
TEST_F(DxfReaderTest, TheModelsArriveAsAssimpReadsThem) {
  const fs::path mesh = MeshData();
  for (const fs::path& file : {mesh / "cube.dxf", mesh / "sphere.dxf", mesh / "cylinder.dxf",
                               fs::path(kAssimpModels) / "PinkEggFromLW.dxf"}) {
    SCOPED_TRACE(file.filename().string());
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(file.string(), aiProcess_Triangulate);
    ASSERT_TRUE(scene && scene->mRootNode);
    // assimp turns a DXF scene onto its y-up axes in the root node; the
    // file's coordinates are those below it.
    INT32 triangles = 0;
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    std::vector<std::pair<const aiNode*, aiMatrix4x4>> nodes = {
        {scene->mRootNode, aiMatrix4x4(scene->mRootNode->mTransformation).Inverse()}};
    while (!nodes.empty()) {
      auto [node, parent] = nodes.back();
      nodes.pop_back();
      const aiMatrix4x4 at = parent * node->mTransformation;
      for (unsigned m = 0; m < node->mNumMeshes; ++m) {
        const aiMesh* part = scene->mMeshes[node->mMeshes[m]];
        for (unsigned f = 0; f < part->mNumFaces; ++f) triangles += part->mFaces[f].mNumIndices == 3;
        for (unsigned v = 0; v < part->mNumVertices; ++v) {
          const aiVector3D p = at * part->mVertices[v];
          const double c[3] = {p.x, p.y, p.z};
          for (INT32 a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], c[a] * 72.0);
            hi[a] = std::max(hi[a], c[a] * 72.0);
          }
        }
      }
      for (unsigned c = 0; c < node->mNumChildren; ++c) nodes.push_back({node->mChildren[c], at});
    }
    const std::vector<auPoly*> made = Read(Place(file, file.filename().string()));
    ASSERT_EQ(made.size(), 1u);
    const LayerMesh got = Made(made[0]);
    EXPECT_EQ(static_cast<INT32>(got.triangles.size()), triangles);
    double mlo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, mhi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const auto& t : got.triangles)
      for (const Point& p : t)
        for (INT32 a = 0; a < 3; ++a) {
          mlo[a] = std::min(mlo[a], p[a]);
          mhi[a] = std::max(mhi[a], p[a]);
        }
    for (INT32 a = 0; a < 3; ++a) {
      EXPECT_NEAR(mlo[a], lo[a], 2e-3) << "axis " << a;
      EXPECT_NEAR(mhi[a], hi[a], 2e-3) << "axis " << a;
    }
    Drop(made);
  }
}

// --- Bad entities

// A good face on "Good", then the entity of the row, then a good face on
// "Late": the bad entity shows its message and ends the reading, and what
// was made before it stays.
TEST_F(DxfReaderTest, ABadEntityShowsItsMessageAndEndsTheReading) {
  const std::string good =
      "0\n3DFACE\n8\nGood\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n12\n0\n22\n1\n32\n0\n"
      "13\n0\n23\n1\n33\n0\n";
  const std::string late =
      "0\n3DFACE\n8\nLate\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n12\n0\n22\n1\n32\n0\n"
      "13\n0\n23\n1\n33\n0\n";
  const auto point = [](int x, int y) {
    return "0\nVERTEX\n8\nP\n10\n" + std::to_string(x) + "\n20\n" + std::to_string(y) + "\n30\n0\n70\n192\n";
  };
  const std::string points = point(0, 0) + point(1, 0) + point(0, 1);
  const auto face = [](const std::string& corners) { return "0\nVERTEX\n8\nP\n70\n128\n" + corners; };
  const auto polyface = [](const std::string& body) { return "0\nPOLYLINE\n8\nP\n66\n1\n70\n64\n" + body; };
  const auto grid = [](const std::string& m, const std::string& n, const std::string& body) {
    return "0\nPOLYLINE\n8\nG\n66\n1\n70\n16\n71\n" + m + "\n72\n" + n + "\n" + body;
  };
  std::string gridPoints;
  for (int i = 0; i < 4; ++i) gridPoints += point(i % 2, i / 2);

  struct Case {
    const char* what;
    std::string entity;
    const char* message;  // null: none, and "Late" is read
    INT32 triangles;      // in all units made
  };
  const Case cases[] = {
      {"a polyface", polyface(points + face("71\n1\n72\n-2\n73\n3\n") + "0\nSEQEND\n"), nullptr, 2},
      {"a face index 0", polyface(points + face("71\n0\n72\n2\n73\n3\n") + "0\nSEQEND\n"), kPolylineMessage,
       1},
      {"a face index past the points", polyface(points + face("71\n1\n72\n2\n73\n4\n") + "0\nSEQEND\n"),
       kPolylineMessage, 1},
      {"a fourth index past the points",
       polyface(points + face("71\n1\n72\n2\n73\n3\n74\n-9\n") + "0\nSEQEND\n"), kPolylineMessage, 1},
      {"a face before any point", polyface(face("71\n1\n72\n2\n73\n3\n") + points + "0\nSEQEND\n"),
       kPolylineMessage, 1},
      {"a point without z", polyface("0\nVERTEX\n10\n1\n20\n2\n0\nSEQEND\n"), kPolylineMessage, 1},
      {"a polyface cut short", polyface(points), kPolylineMessage, 1},
      {"a 2 x 2 mesh", grid("2", "2", gridPoints + "0\nSEQEND\n"), nullptr, 3},
      {"a mesh of no rows", grid("0", "2", gridPoints + "0\nSEQEND\n"), kPolylineMessage, 1},
      {"a mesh of one vertex too few", grid("2", "3", gridPoints + "0\nSEQEND\n"), kPolylineMessage, 1},
      {"a mesh of one vertex too many", grid("1", "3", gridPoints + "0\nSEQEND\n"), kPolylineMessage, 1},
      // 65536 x 65536 is 0 in 32 bits, and 4097 x 4097 passes 2^24.
      {"a mesh of 2^32 vertices", grid("65536", "65536", "0\nSEQEND\n"), kPolylineMessage, 1},
      {"a mesh past 2^24 vertices", grid("4097", "4097", gridPoints + "0\nSEQEND\n"), kPolylineMessage, 1},
      {"a polyline without a layer", "0\nPOLYLINE\n70\n64\n" + points + "0\nSEQEND\n", kPolylineMessage, 1},
      {"a polyline followed by no vertex", "0\nPOLYLINE\n8\nP\n70\n64\n0\nLINE\n", kPolylineMessage, 1},
      {"a 3D polyline", "0\nPOLYLINE\n8\nP\n70\n8\n" + points + "0\nSEQEND\n", nullptr, 1},
      // An object's name holds 63 characters: the unit takes the first 63.
      {"a face on a layer of 100 characters",
       "0\n3DFACE\n8\n" + std::string(100, 'L') +
           "\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n12\n0\n22\n1\n"
           "32\n0\n13\n0\n23\n1\n33\n0\n",
       nullptr, 2},
      {"a face without z of its last corner",
       "0\n3DFACE\n8\nF\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n"
       "12\n0\n22\n1\n32\n0\n13\n0\n23\n1\n",
       kFaceMessage, 1},
      {"a face without a layer",
       "0\n3DFACE\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n12\n0\n22\n1\n32\n0\n"
       "13\n0\n23\n1\n33\n0\n",
       kFaceMessage, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ClearMessageBoxes();
    const std::vector<auPoly*> made = Read(
        PlaceText("bad.dxf", "0\nSECTION\n2\nENTITIES\n" + good + c.entity + late + "0\nENDSEC\n0\nEOF\n"));
    INT32 triangles = 0;
    bool lateRead = false;
    for (auPoly* m : made) {
      if (Made(m).name == "Late") {
        lateRead = true;
        continue;
      }
      triangles += m->PolyOps()->GetNumPolys(m);
      EXPECT_FALSE(auPolyImport::IsImporting(m));
    }
    EXPECT_EQ(triangles, c.triangles);
    EXPECT_EQ(lateRead, c.message == nullptr);
    EXPECT_EQ(MessageBoxTexts(),
              c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    Drop(made);
  }
}

// --- The package's import

// The egg imported into the main package's "Geometry" model: its unit is
// selected, the model told update 4, and one undo takes it all back.
TEST_F(DxfReaderTest, APackageImportsAFileAsOneUndoStepAndSelectsWhatItMade) {
  auModel* model = blGeometry::GetGeometryModel(chunk_);
  ASSERT_NE(model, nullptr);
  const std::string path = Place(fs::path(kAssimpModels) / "PinkEggFromLW.dxf", "egg.dxf");
  const INT32 steps = history_->undoStack.Count();
  ASSERT_NE(main_->PkgOps()->ImportDXF, nullptr);
  EXPECT_EQ(RaisedCode([&] { main_->PkgOps()->ImportDXF(main_, path.c_str()); }), exErrNone);
  std::vector<frObject*> made;
  for (frObject* c = model->Ops()->GetDownObj(model); c; c = c->Ops()->GetRightObj(c))
    if (auPoly::IsPoly(c)) made.push_back(c);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(static_cast<auPoly*>(made[0])->PolyOps()->GetNumPolys(static_cast<auPoly*>(made[0])), 576);
  EXPECT_TRUE(doc_->DocOps()->IsObjectSelected(doc_, made[0]));
  EXPECT_EQ(history_->undoStack.Count(), steps + 1);
  EXPECT_EQ(history_->depth, 0);
  history_->Undo();
  for (frObject* c = model->Ops()->GetDownObj(model); c; c = c->Ops()->GetRightObj(c))
    EXPECT_FALSE(auPoly::IsPoly(c)) << "undone";

  // A file without meshes selects nothing and leaves the selection as it was.
  doc_->DocOps()->ClearSelect(doc_);
  const std::string empty = Place(fs::path(kAssimpModels) / "wuson.dxf", "wuson.dxf");
  main_->PkgOps()->ImportDXF(main_, empty.c_str());
  EXPECT_EQ(doc_->selected->Count(), 0);
}

}  // namespace

// The content road: a model made in the tool (a World with a placed camera
// and two boxes flat-filled in plain colours, unlit) is saved as a ".mdl"
// unit file and read back; built into content (a web package and the content
// file naming it) it plays in kemra-play, whose first frame shows both boxes
// as the tool draws the read model through its camera (RenderModel on the
// authoring software device): every pixel the same within 1 per channel but
// for the player's loading bar. Both frames are saved for a person
// (SaveTestPicture: $KEMRA_PNG_DIR or the tests' temporary folder).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/scene/meshes/Poly.h"
#include "frame/ContentRoad.h"

namespace model_content_road_test {

using namespace content_road;

// The scene: two boxes of half-size 60 left and right of the origin before
// the camera, each flat-filled in its own colour.
constexpr REAL kBoxHalf = 60.0f;
struct BoxRow {
  const char* name;
  REAL at[3];
  ctColor color;
};
const BoxRow kBoxes[] = {
    {"LeftBox", {-110.0f, 0.0f, 0.0f}, {220, 40, 40, 255}},
    {"RightBox", {110.0f, 20.0f, 80.0f}, {40, 60, 220, 255}},
};

class ModelContentRoadTest : public ContentRoadTest {
 protected:
  // The model as the tool makes one: the World with its placed
  // camera and two boxes made as kcontent makes the sample's cube, drawn
  // without material or lights in their wire colour.
  auModel* MakeModel() {
    auModel* model = MakeWorld();
    for (const BoxRow& row : kBoxes) {
      auGeometry* box = NewUnit("auGeometry", model, row.name, "Poly");
      auto* mesh = static_cast<Poly*>(box->GetMdGeom());
      ContentMakeBox(mesh, kBoxHalf);
      mesh->SetRenderStyle(mdMAT_FLATSHADE);
      mesh->ResetFlag(mdOBJ_LIGHTING);
      mesh->wireColor = row.color;
      const fxMat4 at = Placed(row.at);
      box->GeoOps()->SetRelMatrix(box, &at);
    }
    return model;
  }
};

TEST_F(ModelContentRoadTest, AModelPlaysInThePlayerAsTheToolDrawsIt) {
  auModel* made = MakeModel();
  Save(made, "K:\\road.mdl");

  // Read back: the world, its camera and both boxes with their meshes.
  auModel* model = auModel::AsModel(Read("K:\\road.mdl", pool_));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(Outline(model), "auModel World");
  EXPECT_TRUE(model->GetMdGeom()->IsA(WorldClass()));
  std::vector<std::string> children;
  auRnView* camera = nullptr;
  for (frObject* c = model->Ops()->GetDownObj(model); c; c = c->Ops()->GetRightObj(c)) {
    children.push_back(Outline(c));
    Geometry* engine = static_cast<auGeometry*>(c)->GetMdGeom();
    if (engine->IsA(CameraExClass())) camera = static_cast<auRnView*>(c);
    if (engine->IsA(PolyClass())) {
      auto* mesh = static_cast<Poly*>(engine);
      EXPECT_EQ(Count(mesh->hRelVerts), 8) << children.back();
      EXPECT_EQ(Count(mesh->hPolys), 12) << children.back();
    }
  }
  EXPECT_EQ(children,
            (std::vector<std::string>{"dgRnCamera Camera", "auGeometry LeftBox", "auGeometry RightBox"}));
  ASSERT_NE(camera, nullptr);

  BuildContent("K:\\road.mdl", dir_ / "content");
  const Rgb played = Play(dir_ / "content" / "content.kwc");
  ASSERT_EQ(played.size(), static_cast<size_t>(3 * kWidth * kHeight));
  EXPECT_TRUE(SaveFrame("ModelContentRoad", "player", played));
  EXPECT_TRUE(Shows(played, kBoxes[0].color, 0, kWidth / 2)) << "the left box";
  EXPECT_TRUE(Shows(played, kBoxes[1].color, kWidth / 2, kWidth)) << "the right box";

  // The tool's frame of the read model against the player's.
  const Rgb drawn = DrawInTool(model, camera);
  ASSERT_EQ(drawn.size(), played.size());
  EXPECT_TRUE(SaveFrame("ModelContentRoad", "tool", drawn));
  EXPECT_EQ(PixelsApart(drawn, played), 0);
  // The model as it was made draws so too: its file kept what draws.
  auRnView* madeCamera = static_cast<auRnView*>(made->Ops()->GetDownObj(made));
  EXPECT_EQ(DrawInTool(made, madeCamera), drawn);
}

// A mesh's record whose triangles name vertices it does not give (an
// offset past the vertices, one that is no multiple of 3, one below 0) is
// refused with 12 naming the mesh: drawn or edited, the mesh would be read
// past its vertex array. The same record with its triangles in range reads,
// and so does a poly unit's whose shade array has a count no mesh of its
// kind has: its read makes the shading anew.
TEST_F(ModelContentRoadTest, AMeshRecordWhoseTrianglesMissItsVerticesIsRefused) {
  struct Case {
    const char* unit;
    const char* triangle;
    const char* more;  // further properties
    INT32 code;
  };
  const auto record = [](const Case& c) {
    return std::string(
               "File Geometry\r\n{\r\n\tfileVersion 202;\r\n\tversion { 5, 0 } ;\r\n\tauthor \"\";\r\n"
               "\tcopyright \"\";\r\n};\r\n") +
           c.unit + " Mesh\r\n{\r\n\tClass { \"" + c.unit + "\", \"Poly\" } ;\r\n\tProperties { } ;\r\n" +
           "\tProperties { hPolys, { 1, " + c.triangle + " }, hRelVerts, { 3, 0, 0, 0, 1, 0, 0, 0, 1, 0 }" +
           c.more + " } ;\r\n};\r\n";
  };
  const char* const kShade = ", hShadeArray, { 1, 5, 5, 5, 5 }";
  const Case cases[] = {
      {"auGeometry", "0, 3, 6", "", exErrNone},        {"auGeometry", "0, 3, 9", "", exErrFileCorrupt},
      {"auGeometry", "0, 4, 6", "", exErrFileCorrupt}, {"auGeometry", "-3, 3, 6", "", exErrFileCorrupt},
      {"auPoly", "0, 3, 6", kShade, exErrNone},        {"auPoly", "0, 3, 9", kShade, exErrFileCorrupt}};
  frObjectClass* readers = frObjectClassDesc();
  for (const Case& c : cases) {
    const std::string text = record(c);
    fiSys* fi = host_->GetFiSys();
    fiFile* ms = fi->Ops()->OpenMemoryStream(fi, 0, 0, fiModeReadWrite);
    ms->vtbl->Write(ms, text.data(), static_cast<INT32>(text.size()), nullptr);
    ms->vtbl->Seek(ms, 0);
    frObject* read = nullptr;
    trText in(host_);
    in.OpenStream(ms, TRUE);
    std::string message;
    const INT32 code = Raised(
        [&] {
          if (readers->Ops()->ReadFileStart(readers, &in, kGeometryFileKind, kGeometryFileLowestVersion,
                                            kGeometryFileVersion)) {
            ReadArgs args{&in, pool_, nullptr, 0};
            read = readers->Ops()->ReadObjectList(readers, &args);
          }
        },
        &message);
    in.Close();
    ms->vtbl->Release(ms);
    EXPECT_EQ(code, c.code) << c.unit << " " << c.triangle;
    if (c.code != exErrNone) {
      EXPECT_EQ(message, "Mesh") << c.unit << " " << c.triangle;
    }
    EXPECT_EQ(read != nullptr, c.code == exErrNone) << c.unit << " " << c.triangle;
    if (read) read->Ops()->HDispose(read);
  }
}

// A web package whose every write fails (the full device) raises the
// stream's error, 6, and the stream is released once: released in the
// handler and again after the frame, it crashed the builder.
TEST_F(ModelContentRoadTest, APackageThatCannotBeWrittenRaisesTheStreamsError) {
  Pool* package = NewPackagePool();
  std::string error;
  EXPECT_EQ(Raised([&] { ContentWriteWebPackage(host_, package, "/dev/full", &error); }), exErrWriteFailed);
  package->vtbl->Release(package);
}

}  // namespace model_content_road_test

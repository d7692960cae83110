// The content road of an edited mesh: a poly unit made in the tool, a roof
// of three panels with a sharp ridge and a shallow crease, is edited as a
// user edits it (a corner dragged through the selection as the tool's
// controller sends the drag, a vertex inserted inside a triangle, the crease
// angle set to 30 through the unit's UISetProp), saved as a ".mdl" unit
// file and read back holding the edits and the per-corner normals the
// crease angle gives; built into content it plays in kemra-play, whose
// first frame equals the tool's RenderModel of the read model within 1 per
// channel but for the player's loading bar.
//
// The roof is flat-filled without lights: each triangle takes the facet
// shade of its own plane (0.49 |N.z| + 0.49), so the three panels show
// three tones, but the shading normals do not reach the picture. The engine
// reads them only under the sphere styles, where they index the sphere map
// of the camera's light material, lit by the frame's lights; a model file
// carries neither a camera's material nor a light until the material and
// light units read and write them, so the road checks the per-corner
// normals in the arrays read back.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Poly.h"
#include "frame/ContentRoad.h"
#include "frame/auPoly.h"
#include "frame/frSelect.h"
#include "support/ArrayReals.h"

namespace poly_content_road_test {

using namespace content_road;

using Vec = std::array<REAL, 3>;

// The roof's profile in the xz plane from left to right: vertex i (0 to 3)
// lies at y = 80 above profile point i and vertex 4 + i at y = -80 below
// it. Between them three panels, each a quad of two triangles wound as the
// engine's boxes wind the faces the camera sees (clockwise on the screen), so
// that their shading normals point away from the camera (+z): the left panel
// rising to the ridge nearest the camera, the right one falling from it (the
// ridge's panels 79 degrees apart), and the far one flat at z = 0, 24
// degrees from the right one.
constexpr REAL kProfile[4][2] = {{-130, 60}, {-60, -40}, {30, 0}, {110, 0}};
constexpr REAL kHalfHeight = 80;
const ctColor kRoofColor{240, 200, 80, 255};

// The edits: the far panel's top outer corner dragged outward in the
// panel's own plane, a vertex inserted inside triangle 0 (half the top left
// corner and a quarter of each bottom one of the left panel), and the
// crease angle that keeps the ridge sharp and smooths the shallow crease.
constexpr INT32 kDragged = 3;
const Vec kDrag = {40, 0, 0};
const fxVect3 kInserted = {-112.5f, 0, 35};
constexpr INT8 kCreaseAngle = 30;

enum Panel { kLeft, kRight, kFar };

// The unit normal of the panel over profile points p to p + 1, facing +z.
Vec PanelNormal(INT32 panel) {
  const REAL dx = kProfile[panel + 1][0] - kProfile[panel][0];
  const REAL dz = kProfile[panel + 1][1] - kProfile[panel][1];
  const REAL length = std::sqrt(dx * dx + dz * dz);
  return {-dz / length, 0, dx / length};
}

// The roof after the edits: its triangles (vertex indices) with their
// panels. Triangle 0 went and its three parts about the new vertex 8 came
// last.
struct TriangleRow {
  std::array<INT32, 3> verts;
  Panel panel;
};
const TriangleRow kEditedTriangles[] = {
    {{0, 1, 5}, kLeft}, {{1, 6, 5}, kRight}, {{1, 2, 6}, kRight}, {{2, 7, 6}, kFar},
    {{2, 3, 7}, kFar},  {{0, 5, 8}, kLeft},  {{5, 4, 8}, kLeft},  {{4, 0, 8}, kLeft},
};

class PolyContentRoadTest : public ContentRoadTest {
 protected:
  // The world with its camera and the roof, flat-filled unlit in its wire
  // colour, its texture coordinates, bounds and shading made.
  auModel* MakeModel() {
    auModel* model = MakeWorld();
    auto* roof = NewUnit<auPoly>("auPoly", model, "Roof", "Poly");
    Poly* poly = roof->GetMdPoly();
    for (REAL y : {kHalfHeight, -kHalfHeight})
      for (const auto& p : kProfile) {
        const REAL v[3] = {p[0], y, p[1]};
        poly->hRelVerts = uArray::AddElems(poly->hRelVerts, v, 1, nullptr);
      }
    for (INT32 i = 0; i < 3; ++i) {
      const VertConnect quad[2] = {{3 * i, 3 * (5 + i), 3 * (4 + i)}, {3 * i, 3 * (i + 1), 3 * (5 + i)}};
      for (const VertConnect& t : quad) poly->hPolys = uArray::AddElems(poly->hPolys, t, 1, nullptr);
    }
    poly->SetRenderStyle(mdMAT_FLATSHADE);
    poly->ResetFlag(mdOBJ_LIGHTING);
    poly->wireColor = kRoofColor;
    roof->MeshOps()->SetMapOnPolys(roof, TRUE, 2);
    roof->PolyOps()->UpdateVertChange(roof);
    return model;
  }

  // The three edits, each one step of the host's undo history (kept
  // without limit, as the tool keeps it).
  void Edit(auPoly* roof) {
    UndoHistory* undo = host_->undoHistory;
    undo->Clear();
    undo->SetLimit(-1);
    frSelect selection;
    ASSERT_NE(selection.Select(roof, kPartVertex, kDragged, kSelectAdd), nullptr);
    fxMat4 step = fxIdentityMat4;
    step.mX = kDrag[0];
    step.mY = kDrag[1];
    step.mZ = kDrag[2];
    XformRec xform{howXForm_Matrix4, nullptr, 0, &step};
    undo->BeginGroup();
    selection.SendMessage(auMsgTransformBegin, nullptr);
    selection.SendMessage(auMsgTransform, &xform);
    selection.SendMessage(auMsgTransformEnd, nullptr);
    undo->EndGroup();

    roof->PolyOps()->UIInsertPolyVert(roof, 0, &kInserted);

    // The crease angle as the properties pane sets it: the engine mesh's
    // field found by name, set through the unit's UISetProp.
    moPropId id{};
    ASSERT_TRUE(roof->Ops()->GetPropInfo(roof, "curveThresh", TRUE, &id));
    ASSERT_EQ(id.size, 1u);
    roof->Ops()->UISetProp(roof, &id, &kCreaseAngle, frUpdPropChanged);

    INT32 steps = 0;
    for (frSlistNode* g = undo->undoStack.head; g; g = g->next) ++steps;
    EXPECT_EQ(steps, 3);
  }

  static std::vector<INT32> Offsets(uArray* a) {
    std::vector<INT32> out;
    for (INT32 t = 0; t < Count(a); ++t)
      for (INT32 k = 0; k < 3; ++k) out.push_back(static_cast<const INT32*>(uArray::GetElemPtr(a, t))[k]);
    return out;
  }
};

// The roof's screen point of a place in the world, through the camera.
std::array<INT32, 2> OnScreen(REAL x, REAL y, REAL z) {
  const REAL scale = kViewDistance / (z - kCameraZ);
  return {static_cast<INT32>(kWidth / 2 + x * scale), static_cast<INT32>(kHeight / 2 - y * scale)};
}

TEST_F(PolyContentRoadTest, AnEditedMeshPlaysInThePlayerAsTheToolDrawsIt) {
  auModel* made = MakeModel();
  auto* madeRoof = static_cast<auPoly*>(made->Ops()->GetRightObj(made->Ops()->GetDownObj(made)));
  ASSERT_TRUE(auPoly::IsPoly(madeRoof));
  ASSERT_EQ(madeRoof->editLevel, geoSubEdit);
  Edit(madeRoof);
  Save(made, "K:\\roof.mdl");

  // Read back: the camera and the roof, whose arrays are the edited ones.
  auModel* model = auModel::AsModel(Read("K:\\roof.mdl", pool_));
  ASSERT_NE(model, nullptr);
  auto* camera = static_cast<auRnView*>(model->Ops()->GetDownObj(model));
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(Outline(camera), "dgRnCamera Camera");
  auto* roof = static_cast<auPoly*>(camera->Ops()->GetRightObj(camera));
  ASSERT_NE(roof, nullptr);
  EXPECT_EQ(Outline(roof), "auPoly Roof");
  ASSERT_TRUE(auPoly::IsPoly(roof));
  Poly* poly = roof->GetMdPoly();
  Poly* madePoly = madeRoof->GetMdPoly();
  EXPECT_EQ(ArrayReals(poly->hRelVerts), ArrayReals(madePoly->hRelVerts));
  EXPECT_EQ(Offsets(poly->hPolys), Offsets(madePoly->hPolys));
  EXPECT_EQ(ArrayReals(poly->hShadeArray), ArrayReals(madePoly->hShadeArray));

  // The edits: the dragged corner, the inserted vertex and the triangles
  // about it.
  ASSERT_EQ(Count(poly->hRelVerts), 9);
  const auto vertex = [&](INT32 i) {
    const auto* v = static_cast<const REAL*>(uArray::GetElemPtr(poly->hRelVerts, i));
    return Vec{v[0], v[1], v[2]};
  };
  EXPECT_EQ(vertex(kDragged), (Vec{kProfile[3][0] + kDrag[0], kHalfHeight, kProfile[3][1]}));
  EXPECT_EQ(vertex(7), (Vec{kProfile[3][0], -kHalfHeight, kProfile[3][1]}));
  EXPECT_EQ(vertex(8), (Vec{kInserted[0], kInserted[1], kInserted[2]}));
  std::vector<INT32> offsets;
  for (const TriangleRow& t : kEditedTriangles)
    for (INT32 v : t.verts) offsets.push_back(3 * v);
  EXPECT_EQ(Offsets(poly->hPolys), offsets);

  // Crease angle 30: a normal per corner. A corner on the shallow crease
  // (vertices 2 and 6) takes both panels' normals, weighted by their
  // corner angles of 90 degrees a panel there; every other corner, the
  // ridge's too, keeps its own panel's normal.
  EXPECT_EQ(poly->curveThresh, kCreaseAngle);
  EXPECT_EQ(poly->normsOnPoly, 1);
  ASSERT_EQ(Count(poly->hShadeArray), 3 * static_cast<INT32>(std::size(kEditedTriangles)));
  const Vec right = PanelNormal(kRight), far = PanelNormal(kFar);
  Vec crease = {right[0] + far[0], right[1] + far[1], right[2] + far[2]};
  const REAL length = std::sqrt(crease[0] * crease[0] + crease[1] * crease[1] + crease[2] * crease[2]);
  for (REAL& c : crease) c /= length;
  for (INT32 t = 0; t < static_cast<INT32>(std::size(kEditedTriangles)); ++t)
    for (INT32 k = 0; k < 3; ++k) {
      const TriangleRow& row = kEditedTriangles[t];
      const INT32 v = row.verts[k];
      const bool onCrease = row.panel != kLeft && (v == 2 || v == 6);
      const Vec expected = onCrease ? crease : PanelNormal(row.panel);
      const auto* n = static_cast<const REAL*>(uArray::GetElemPtr(poly->hShadeArray, 3 * t + k));
      for (INT32 i = 0; i < 3; ++i)
        EXPECT_NEAR(n[i], expected[i], 1e-5) << "triangle " << t << " corner " << k;
      EXPECT_EQ(n[3], 1.0f) << "triangle " << t << " corner " << k;
    }

  BuildContent("K:\\roof.mdl", dir_ / "content");
  const Rgb played = Play(dir_ / "content" / "content.kwc");
  ASSERT_EQ(played.size(), static_cast<size_t>(3 * kWidth * kHeight));
  EXPECT_TRUE(SaveFrame("PolyContentRoad", "edited-player", played));

  // Each panel in its own tone: the roof's colour scaled by the facet
  // shade 0.49 |N.z| + 0.49 of the panel's normal (truncated to 8 bits, as
  // the flat filler scales a channel), taken here from the roof's profile;
  // the left panel, turned furthest from the viewer, darkest. The far panel
  // is sampled inside the dragged corner, where it reaches only after the
  // drag, and past the corner's new edge the background shows.
  struct Sample {
    Panel panel;
    Vec at;
  };
  const Sample samples[] = {{kLeft, {-95, 40, 10}}, {kRight, {-15, 40, -20}}, {kFar, {140, 70, 0}}};
  for (const Sample& s : samples) {
    const std::array<INT32, 2> at = OnScreen(s.at[0], s.at[1], s.at[2]);
    const UINT8* px = PixelAt(played, at[0], at[1]);
    const REAL shade = std::fabs(PanelNormal(s.panel)[2]) * 0.49f + 0.49f;
    const auto level = static_cast<UINT32>(shade * 255.0f);
    const UINT8 roof[3] = {kRoofColor.red, kRoofColor.green, kRoofColor.blue};
    for (INT32 c = 0; c < 3; ++c)
      EXPECT_NEAR(px[c], roof[c] * level >> 8, kChannelTolerance) << "panel " << s.panel << " channel " << c;
  }
  const std::array<INT32, 2> past = OnScreen(155, 70, 0);
  EXPECT_EQ(PixelAt(played, past[0], past[1])[0], 0) << "past the dragged corner";

  // The tool's frame of the read model against the player's, and the
  // model as it was edited draws so too.
  const Rgb drawn = DrawInTool(model, camera);
  ASSERT_EQ(drawn.size(), played.size());
  EXPECT_TRUE(SaveFrame("PolyContentRoad", "edited-tool", drawn));
  EXPECT_EQ(PixelsApart(drawn, played), 0);
  EXPECT_EQ(DrawInTool(made, static_cast<auRnView*>(made->Ops()->GetDownObj(made))), drawn);
}

}  // namespace poly_content_road_test

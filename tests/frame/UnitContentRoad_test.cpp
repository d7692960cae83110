// The content roads of the mesh tools: a cylinder skinned by its chain of
// links (AttachBones) with its top link turned; a poly turned into a wing
// and promoted once (made with no undo history recording, where the
// exchange releases the poly at once: the wing took its name after it and
// read freed memory); a box with a base and a target morph at weight 0.5
// and a sphere reduced to half its vertices. Each model is saved as a
// ".mdl" unit file, read back, built into content and played by
// kemra-play, whose first frame equals the tool's RenderModel of the read
// model within 1 per channel but for the player's loading bar. The meshes
// are flat-filled unlit in their wire colour, so each facet shows the
// shade of its own plane.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/kernel/PtrList.h"
#include "core/math/fxMat4.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/uArray.h"
#include "core/render/mdLightAttributes.h"
#include "core/render/mdMaterialAttrs.h"
#include "core/scene/meshes/Link.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/meshes/SubMap.h"
#include "core/scene/meshes/Wing.h"
#include "core/scene/world/Light.h"
#include "core/scene/world/Particle.h"
#include "core/texture/rnTexMap.h"
#include "frame/ContentRoad.h"
#include "frame/DigiModel.h"
#include "frame/TestMesh.h"
#include "frame/auLight.h"
#include "frame/auLink.h"
#include "frame/auMaterial.h"
#include "frame/auMorph.h"
#include "frame/auParticle.h"
#include "frame/auPoly.h"
#include "frame/auSprite.h"
#include "frame/auSubMap.h"
#include "frame/auWing.h"
#include "frame/frSelect.h"

namespace unit_content_road_test {

using namespace content_road;

struct SkinRefLink {
  INT32 parent;
  REAL translation[3];
  REAL inside, outside, falloff;
};

#include "data/frame/SkinReference.inc"

constexpr INT32 kSkinVerts = sizeof kSkinRefVerts / sizeof kSkinRefVerts[0];

// A placement turning the unit's z axis up the screen (world y) and its x
// axis along the view (world z), so that a link turned about its x axis
// bends in the screen's plane; then moved to at.
fxMat4 Upright(REAL x, REAL y, REAL z) {
  fxMat4 m = fxIdentityMat4;
  m.mXX = 0, m.mXY = 0, m.mXZ = 1;
  m.mYX = 1, m.mYY = 0, m.mYZ = 0;
  m.mZX = 0, m.mZY = 1, m.mZZ = 0;
  m.mX = x, m.mY = y, m.mZ = z;
  return m;
}

// A mesh flat-filled unlit in the colour.
void FlatUnlit(auGeometry* unit, const ctColor& color) {
  unit->GeoOps()->SetRenderStyle(unit, mdMAT_FLATSHADE);
  Geometry* mesh = unit->GetMdGeom();
  mesh->ResetFlag(mdOBJ_LIGHTING);
  mesh->wireColor = color;
}

constexpr REAL kBrickHalf = 96;  // half the brick square's side

class UnitContentRoadTest : public ContentRoadTest {
 protected:
  // The read model's camera (its first child) and the frames of the player
  // and of the tool, saved under the names; every pixel alike.
  void PlayAndCompare(auModel* model, const CHAR* file, const char* folder, const char* name,
                      UINT32 readFlags = 0, bool fiveBitMaps = false) {
    auto* camera = static_cast<auRnView*>(model->Ops()->GetDownObj(model));
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(Outline(camera), "dgRnCamera Camera");
    const fs::path content = dir_ / (std::string("content-") + name);
    BuildContent(file, content, readFlags);
    played_ = Play(content / "content.kwc");
    ASSERT_EQ(played_.size(), static_cast<size_t>(3 * kWidth * kHeight));
    EXPECT_TRUE(SaveFrame(folder, (std::string(name) + "-player").c_str(), played_));
    drawn_ = DrawInTool(model, camera);
    ASSERT_EQ(drawn_.size(), played_.size());
    EXPECT_TRUE(SaveFrame(folder, (std::string(name) + "-tool").c_str(), drawn_));
    // Built content keeps 5 bits a channel of a map's texels: where maps
    // show, the frames are set against each other so cut.
    Rgb tool = drawn_, player = played_;
    if (fiveBitMaps)
      for (Rgb* frame : {&tool, &player})
        for (UINT8& c : *frame) c &= 0xF8;
    EXPECT_EQ(PixelsApart(tool, player), 0);
  }

  // A square of 192 units, its corners at the corners of ImageMagick's
  // brick wall (32 x 32 texels) which it wears unlit, facing the camera at
  // the origin.
  void BrickSquare(auModel* model, auPoly** square, auMaterial** brick) {
    fs::copy_file(fs::path(KEMRA_MESH_DATA) / "brick001.bmp", dir_ / "brick001.bmp",
                  fs::copy_options::overwrite_existing);
    auto* made = NewUnit<auPoly>("auPoly", model, "Wall", "Poly");
    constexpr REAL s = kBrickHalf;
    test_mesh::Fill(made, {{-s, s, 0}, {s, s, 0}, {s, -s, 0}, {-s, -s, 0}}, {{0, 1, 2}, {0, 2, 3}});
    made->MeshOps()->SetMapOnPolys(made, TRUE, 2);
    const REAL sts[2][3][2] = {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}}};
    for (INT32 t = 0; t < 2; ++t) {
      polyInfo info{};
      info.index = t;
      made->PolyOps()->GetPolyInfo(made, &info);
      for (INT32 k = 0; k < 3; ++k) made->PolyOps()->SetSTCoord(made, &info, k, &sts[t][k]);
    }
    const std::string list = std::string("K:\\") + '\0' + "brick001.bmp" + '\0' + '\0';
    auMaterial::AddFiles(pool_, nullptr, 0, list.data());
    auMaterial* found = nullptr;
    PoolIterator walk(pool_, auMaterialClass(), 0);
    while (spHandle* unit = walk.Next()) found = static_cast<auMaterial*>(unit);
    ASSERT_NE(found, nullptr);
    made->Ops()->HandleMessage(made, 9, 0, 0, found);
    ASSERT_EQ(made->GeoOps()->GetMaterial(made), found);
    made->GetMdPoly()->ResetFlag(mdOBJ_LIGHTING);
    *square = made;
    *brick = found;
  }

  Rgb played_, drawn_;
};

// The screen point of a place in the world, through the camera.
std::array<INT32, 2> OnScreen(REAL x, REAL y, REAL z) {
  const REAL scale = kViewDistance / (z - kCameraZ);
  return {static_cast<INT32>(kWidth / 2 + x * scale), static_cast<INT32>(kHeight / 2 - y * scale)};
}

// Whether the pixel shows anything but the black background.
bool Lit(const Rgb& rgb, const std::array<INT32, 2>& at) {
  const UINT8* p = PixelAt(rgb, at[0], at[1]);
  return p[0] || p[1] || p[2];
}

// The cylinder of the skinning reference, standing upright 200 before the
// camera, bound to its chain of three links by AttachBones; the top link
// turned 45 degrees bends the top of the cylinder sideways on the screen.
// Read back, the links keep their weights and the turn, and both frames
// show the bent cylinder.
TEST_F(UnitContentRoadTest, ASkinnedCylinderPlaysBentAsTheToolDrawsIt) {
  const ctColor kSkin{90, 200, 120, 255};
  constexpr REAL kAt[3] = {0, -60, 0};
  auModel* made = MakeWorld();
  auto* mesh = NewUnit<auPoly>("auPoly", made, "Cylinder", "Poly");
  std::vector<std::array<REAL, 3>> verts;
  std::vector<std::array<INT32, 3>> tris;
  for (const auto& v : kSkinRefVerts) verts.push_back({v[0], v[1], v[2]});
  for (const auto& t : kSkinRefTris) tris.push_back({t[0], t[1], t[2]});
  test_mesh::Fill(mesh, verts, tris);
  mesh->GetMdPoly()->cull = 0;
  FlatUnlit(mesh, kSkin);
  mesh->GeoOps()->SetEditLevel(mesh, geoObjectEdit);
  const fxMat4 upright = Upright(kAt[0], kAt[1], kAt[2]);
  mesh->GeoOps()->SetRelMatrix(mesh, &upright);
  mesh->GeoOps()->ComputeBounds(mesh);

  std::vector<auLink*> links;
  for (const SkinRefLink& l : kSkinRefLinks) {
    auto* link = NewUnit<auLink>("auLink", l.parent < 0 ? nullptr : links[l.parent], "Bone", "Link");
    // The chain is laid out where the mesh stands: the root at the mesh's
    // placement, which it keeps when it goes under the mesh.
    fxMat4 m = l.parent < 0 ? upright : fxIdentityMat4;
    fxMat4PostTranslate(m, l.translation);
    link->GeoOps()->SetRelMatrix(link, &m);
    link->insideRadius = l.inside;
    link->outsideRadius = l.outside;
    link->falloff = l.falloff;
    links.push_back(link);
  }
  mesh->PolyOps()->AttachBones(mesh, links[0]);
  links[0]->LinkOps()->HBindXform(links[0]);
  fxMat4 turned;
  std::copy(kSkinRefTurnedRel, kSkinRefTurnedRel + 12, &turned.mXX);
  links[kSkinRefTurnedLink]->GeoOps()->SetRelMatrix(links[kSkinRefTurnedLink], &turned);
  mesh->GeoOps()->ComputeBounds(mesh);
  // The bones are hidden, as for any content: a visible link is drawn by
  // the player (its device shows links) as a figure of 70 units, the
  // radius a link has without its unit, where the tool draws its radii.
  for (auLink* link : links) link->UnitOps()->SetLayer(link, link->UnitOps()->GetLayer(link) & ~1u);
  Save(made, "K:\\skinned.mdl");

  // Read back: the mesh with its proxy link and the chain below it.
  auModel* model = auModel::AsModel(Read("K:\\skinned.mdl", pool_));
  ASSERT_NE(model, nullptr);
  frObject* camera = model->Ops()->GetDownObj(model);
  ASSERT_NE(camera, nullptr);
  auto* cylinder = static_cast<auPoly*>(camera->Ops()->GetRightObj(camera));
  ASSERT_TRUE(auPoly::IsPoly(cylinder));
  std::vector<auLink*> read;
  for (frObject* o = cylinder->GetMdLinkProxy(); o; o = o->Ops()->GetDownObj(o))
    read.push_back(static_cast<auLink*>(o));
  ASSERT_EQ(read.size(), links.size());
  for (size_t k = 0; k < links.size(); ++k)
    EXPECT_EQ(read[k]->GetMdLink()->FractNum(), links[k]->GetMdLink()->FractNum()) << k;
  for (INT32 v = 0; v < kSkinVerts; ++v) {
    vertInfo info{v, {}, {}};
    cylinder->PolyOps()->GetWorldVertInfo(cylinder, &info);
    fxVect3 expected;
    const fxVect3 local = {kSkinRefTurnedVerts[v][0], kSkinRefTurnedVerts[v][1], kSkinRefTurnedVerts[v][2]};
    fxVect3Transform(upright, local, expected);
    for (INT32 i = 0; i < 3; ++i) EXPECT_NEAR(info.point[i], expected[i], 1e-3f) << v << " " << i;
  }

  PlayAndCompare(model, "K:\\skinned.mdl", "UnitContentRoad", "skinned");
  // Each ring of the skinned cylinder shows at its centre as the reference
  // moves it; at the ring pulled furthest (7 to the side, 97 up) the
  // straight cylinder's edge is background.
  for (INT32 ring = 0; ring < kSkinVerts / 8; ++ring) {
    fxVect3 centre = {0, 0, 0};
    for (INT32 k = 0; k < 8; ++k)
      for (INT32 i = 0; i < 3; ++i) centre[i] += kSkinRefTurnedVerts[8 * ring + k][i] / 8;
    fxVect3 world;
    fxVect3Transform(upright, centre, world);
    EXPECT_TRUE(Lit(played_, OnScreen(world[0], world[1], world[2]))) << "ring " << ring;
  }
  EXPECT_FALSE(Lit(played_, OnScreen(kAt[0] + 8, kAt[1] + 100, kAt[2])));
}

// A cube made as a poly, turned so that three faces show, becomes a wing
// (UIPolyToWing) and is promoted once: its base level is the cube's first
// subdivision, of quads, which the player smooths further as it draws.
// Read back, the wing keeps the promoted base, and both frames show the
// rounded cube.
TEST_F(UnitContentRoadTest, APromotedWingPlaysAsTheToolDrawsIt) {
  const ctColor kWingColor{230, 150, 60, 255};
  auModel* made = MakeWorld();
  auto* poly = NewUnit<auPoly>("auPoly", made, "Block", "Poly");
  constexpr REAL h = 60;
  test_mesh::Fill(
      poly,
      {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}, {-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}},
      {{0, 2, 1},
       {0, 3, 2},
       {4, 5, 6},
       {4, 6, 7},
       {0, 1, 5},
       {0, 5, 4},
       {1, 2, 6},
       {1, 6, 5},
       {2, 3, 7},
       {2, 7, 6},
       {3, 0, 4},
       {3, 4, 7}});
  fxMat4 turn = fxIdentityMat4;
  fxMat4RotateY(turn, 35);
  fxMat4RotateX(turn, 25);
  poly->GeoOps()->SetRelMatrix(poly, &turn);
  auto* wing = NewUnit<auWing>("auWing", nullptr, "Block", "Wing");
  wing->WingOps()->UIPolyToWing(wing, poly);
  ASSERT_EQ(made->Ops()->GetRightObj(made->Ops()->GetDownObj(made)), wing);
  FlatUnlit(wing, kWingColor);
  Wing* engine = wing->GetMdWing();
  engine->LodDepth = 2;
  Wing::AddToLodDepth(engine);
  wing->WingOps()->PromoteLOD(wing);
  const std::array<INT32, 3> promoted = {engine->NumVerts(0), engine->NumEdges(0), engine->NumFaces(0)};
  EXPECT_EQ(promoted, (std::array<INT32, 3>{38, 72, 36}));
  Save(made, "K:\\wing.mdl");

  auModel* model = auModel::AsModel(Read("K:\\wing.mdl", pool_));
  ASSERT_NE(model, nullptr);
  frObject* camera = model->Ops()->GetDownObj(model);
  ASSERT_NE(camera, nullptr);
  frObject* read = camera->Ops()->GetRightObj(camera);
  ASSERT_TRUE(auWing::IsWing(read));
  Wing* readWing = static_cast<auWing*>(read)->GetMdWing();
  EXPECT_EQ((std::array<INT32, 3>{readWing->NumVerts(0), readWing->NumEdges(0), readWing->NumFaces(0)}),
            promoted);

  PlayAndCompare(model, "K:\\wing.mdl", "UnitContentRoad", "wing");
  // The wing stands at the centre of the frame.
  EXPECT_TRUE(Lit(played_, {kWidth / 2, kHeight / 2}));
}

// A UV sphere of the radius: rings of the segments between two poles,
// its triangles wound as the engine's boxes wind the faces the camera sees.
void FillSphere(auPoly* mesh, REAL radius, INT32 rings, INT32 segments) {
  std::vector<std::array<REAL, 3>> verts = {{0, radius, 0}};
  for (INT32 r = 1; r < rings; ++r)
    for (INT32 k = 0; k < segments; ++k) {
      const double polar = M_PI * r / rings, around = 2 * M_PI * k / segments;
      verts.push_back({static_cast<REAL>(radius * std::sin(polar) * std::cos(around)),
                       static_cast<REAL>(radius * std::cos(polar)),
                       static_cast<REAL>(radius * std::sin(polar) * std::sin(around))});
    }
  verts.push_back({0, -radius, 0});
  const INT32 bottom = static_cast<INT32>(verts.size()) - 1;
  const auto at = [&](INT32 r, INT32 k) { return 1 + (r - 1) * segments + k % segments; };
  std::vector<std::array<INT32, 3>> tris;
  for (INT32 k = 0; k < segments; ++k) {
    tris.push_back({0, at(1, k + 1), at(1, k)});
    for (INT32 r = 1; r + 1 < rings; ++r) {
      tris.push_back({at(r, k), at(r, k + 1), at(r + 1, k + 1)});
      tris.push_back({at(r, k), at(r + 1, k + 1), at(r + 1, k)});
    }
    tris.push_back({bottom, at(rings - 1, k), at(rings - 1, k + 1)});
  }
  test_mesh::Fill(mesh, verts, tris);
}

// Two meshes: a box with a base morph and a target morph whose top is 60
// higher, at weight 0.5, so that the top stands 30 higher; and a sphere
// reduced to half its vertices (GradeSelectList over all of them, then
// ReduceVertSelectList until half are gone). Read back, the morphs keep
// their shapes and weight and the sphere its vertices; both frames show
// the raised box and the coarser sphere.
TEST_F(UnitContentRoadTest, AMorphedAndAReducedMeshPlayAsTheToolDrawsThem) {
  const ctColor kBoxColor{200, 80, 200, 255}, kSphereColor{80, 180, 230, 255};
  constexpr REAL kHalf = 50, kRaise = 60, kWeight = 0.5f;
  auModel* made = MakeWorld();

  auto* box = NewUnit<auPoly>("auPoly", made, "Morphed", "Poly");
  ContentMakeBox(box->GetMdPoly(), kHalf);
  FlatUnlit(box, kBoxColor);
  const REAL leftAt[3] = {-100, -20, 0};
  fxMat4 placed = Placed(leftAt);
  fxMat4RotateY(placed, 30);
  box->GeoOps()->SetRelMatrix(box, &placed);
  box->GeoOps()->ComputeBounds(box);
  // The base holds the box as it is; the target, made with the top
  // raised, the offsets; then the top comes down again.
  box->PolyOps()->UICreateMorph(box);
  const INT32 corners = box->PolyOps()->GetNumVerts(box);
  const auto raise = [&](REAL by) {
    for (INT32 v = 0; v < corners; ++v) {
      vertInfo info{v, {}, {}};
      box->PolyOps()->GetVertInfo(box, &info);
      if (info.point[1] < kHalf - 1) continue;
      info.point[1] += by;
      box->PolyOps()->SetVertInfo(box, &info);
    }
  };
  raise(kRaise);
  box->PolyOps()->UICreateMorph(box);
  raise(-kRaise);
  auto* base = static_cast<auMorph*>(box->Ops()->GetDownObj(box));
  ASSERT_NE(base, nullptr);
  auto* target = static_cast<auMorph*>(base->Ops()->GetRightObj(base));
  ASSERT_NE(target, nullptr);
  // The weight set as the view's morph keys set it: '2' ten times, 0.05
  // each. The tool's next frame blends the target into the box's vertices,
  // which the file keeps.
  for (INT32 press = 0; press < 10; ++press) {
    INT32 key = '2';
    target->Ops()->HandleMessage(target, auMsgMorphKey, 0, 0, &key);
  }
  ASSERT_NEAR(target->GetWeight(), kWeight, 1e-6f);
  DrawInTool(made, static_cast<auRnView*>(made->Ops()->GetDownObj(made)));

  auto* sphere = NewUnit<auPoly>("auPoly", made, "Reduced", "Poly");
  FillSphere(sphere, 70, 10, 16);
  FlatUnlit(sphere, kSphereColor);
  const REAL rightAt[3] = {100, 0, 50};
  const fxMat4 sphereAt = Placed(rightAt);
  sphere->GeoOps()->SetRelMatrix(sphere, &sphereAt);
  const INT32 full = sphere->PolyOps()->GetNumVerts(sphere);
  {
    frSelect list;
    for (INT32 v = 0; v < full; ++v) list.Select(sphere, kPartVertex, v, kSelectAdd);
    sphere->MeshOps()->GradeSelectList(sphere, &list);
    REAL least = 0;
    while (sphere->PolyOps()->GetNumVerts(sphere) > full / 2 &&
           sphere->MeshOps()->ReduceVertSelectList(sphere, &list, TRUE, &least, FALSE)) {
    }
    list.Clear();
  }
  ASSERT_EQ(sphere->PolyOps()->GetNumVerts(sphere), full / 2);
  sphere->GeoOps()->ComputeBounds(sphere);
  const INT32 reducedTris = sphere->PolyOps()->GetNumPolys(sphere);
  Save(made, "K:\\shapes.mdl");

  auModel* model = auModel::AsModel(Read("K:\\shapes.mdl", pool_));
  ASSERT_NE(model, nullptr);
  frObject* camera = model->Ops()->GetDownObj(model);
  ASSERT_NE(camera, nullptr);
  auto* readBox = static_cast<auPoly*>(camera->Ops()->GetRightObj(camera));
  ASSERT_NE(readBox, nullptr);
  EXPECT_EQ(Outline(readBox), "auPoly Morphed");
  std::vector<std::string> morphs;
  for (frObject* c = readBox->Ops()->GetDownObj(readBox); c; c = c->Ops()->GetRightObj(c))
    morphs.push_back(Outline(c));
  ASSERT_EQ(morphs.size(), 2u);
  auto* readTarget = static_cast<auMorph*>(
      readBox->Ops()->GetDownObj(readBox)->Ops()->GetRightObj(readBox->Ops()->GetDownObj(readBox)));
  EXPECT_NEAR(readTarget->GetWeight(), kWeight, 1e-6f);
  // The box's top corners, blended, stand kRaise x kWeight higher.
  INT32 raised = 0;
  for (INT32 v = 0; v < corners; ++v) {
    vertInfo info{v, {}, {}};
    readBox->PolyOps()->GetVertInfo(readBox, &info);
    if (info.point[1] < 0) continue;
    EXPECT_NEAR(info.point[1], kHalf + kRaise * kWeight, 1e-4f) << v;
    ++raised;
  }
  EXPECT_EQ(raised, 4);
  auto* readSphere = static_cast<auPoly*>(readBox->Ops()->GetRightObj(readBox));
  ASSERT_NE(readSphere, nullptr);
  EXPECT_EQ(readSphere->PolyOps()->GetNumVerts(readSphere), full / 2);
  EXPECT_EQ(readSphere->PolyOps()->GetNumPolys(readSphere), reducedTris);

  PlayAndCompare(model, "K:\\shapes.mdl", "UnitContentRoad", "shapes");
  // The box's top stands kRaise x kWeight higher: above the unmorphed top,
  // on the box's axis, the box shows; further up, background.
  EXPECT_TRUE(Lit(played_, OnScreen(leftAt[0], leftAt[1] + kHalf + kRaise * kWeight - 5, leftAt[2])));
  EXPECT_FALSE(Lit(played_, OnScreen(leftAt[0], leftAt[1] + kHalf + kRaise * kWeight + 15, leftAt[2])));
  EXPECT_TRUE(Lit(played_, OnScreen(rightAt[0], rightAt[1], rightAt[2])));
}

// The 32-bit texels of a map, row by row.
std::vector<UINT32> Texels(rnTexMap* map) {
  std::vector<UINT32> out;
  for (INT32 y = 0; map && y < map->txHeight; ++y) {
    const auto* row = reinterpret_cast<const UINT32*>(map->Data() + y * map->txRowBytes);
    out.insert(out.end(), row, row + map->txWidth);
  }
  return out;
}

// A square wearing ImageMagick's brick wall (32 x 32 texels, its corners at
// the picture's corners) and, as its child, a sub-map of 12 x 8 texels at
// texel (10, 6): its map cut from the square's texture (GetParentMap) and
// turned into a decal by inverting its colours. Saved with the pictures
// embedded and read back, the sub-map keeps its map; the player patches
// it into the square's texture as the tool does, so the decal shows in
// both frames. Built into content the maps keep 5 bits a channel, so the
// tool's frame is set against the player's so cut.
TEST_F(UnitContentRoadTest, ASubMapDecalPlaysAsTheToolDrawsIt) {
  auModel* made = MakeWorld();
  auPoly* square = nullptr;
  auMaterial* brick = nullptr;
  ASSERT_NO_FATAL_FAILURE(BrickSquare(made, &square, &brick));
  auto* decal = NewUnit<auSubMap>("auSubMap", square, "Patch", "SubMap");
  const fxCubeBounds box{0, -8, 0, 12, 0, 0};
  decal->BoxOps()->SetBounds(decal, &box);
  const REAL patchAt[3] = {10, -6, 0};
  const fxMat4 patchMat = Placed(patchAt);
  decal->GeoOps()->SetRelMatrix(decal, &patchMat);
  rnTexMap* cut = nullptr;
  ASSERT_EQ(Raised([&] { cut = decal->SubMapOps()->GetParentMap(decal); }), exErrNone);
  ASSERT_NE(cut, nullptr);
  ASSERT_EQ(cut->txWidth, 12);
  ASSERT_EQ(cut->txHeight, 8);
  rnTexMap* wall = brick->MatOps()->GetTexMap(brick, 0);
  const std::vector<UINT32> wallTexels = Texels(wall), cutTexels = Texels(cut);
  for (INT32 y = 0; y < 8; ++y)
    for (INT32 x = 0; x < 12; ++x)
      ASSERT_EQ(cutTexels[y * 12 + x], wallTexels[(6 + y) * 32 + 10 + x]) << x << " " << y;
  for (INT32 y = 0; y < 8; ++y) {
    auto* row = reinterpret_cast<UINT32*>(cut->Data() + y * cut->txRowBytes);
    for (INT32 x = 0; x < 12; ++x) row[x] ^= 0x00F8F8F8u;
  }
  const std::vector<UINT32> decalTexels = Texels(cut);
  // Hidden, as the links are: a hidden sub-map still patches its parent's
  // texture, but its corners and centre are not drawn (the player's device
  // shows both).
  decal->UnitOps()->SetLayer(decal, decal->UnitOps()->GetLayer(decal) & ~1u);
  Save(made, "K:\\decal.mdl", wfEmbedFiles);

  auModel* model = auModel::AsModel(Read("K:\\decal.mdl", pool_, rfReadEmbeds));
  ASSERT_NE(model, nullptr);
  frObject* camera = model->Ops()->GetDownObj(model);
  ASSERT_NE(camera, nullptr);
  auto* readSquare = static_cast<auPoly*>(camera->Ops()->GetRightObj(camera));
  ASSERT_NE(readSquare, nullptr);
  auto* readDecal = static_cast<auSubMap*>(readSquare->Ops()->GetDownObj(readSquare));
  ASSERT_NE(readDecal, nullptr);
  EXPECT_EQ(Outline(readDecal), "auSubMap Patch");
  auMaterial* readPatch = readDecal->GeoOps()->GetMaterial(readDecal);
  ASSERT_NE(readPatch, nullptr);
  EXPECT_EQ(Texels(readPatch->MatOps()->GetTexMap(readPatch, 0)), decalTexels);

  const fs::path content = dir_ / "content-decal";
  BuildContent("K:\\decal.mdl", content, rfReadEmbeds);
  played_ = Play(content / "content.kwc");
  ASSERT_EQ(played_.size(), static_cast<size_t>(3 * kWidth * kHeight));
  EXPECT_TRUE(SaveFrame("UnitContentRoad", "decal-player", played_));
  drawn_ = DrawInTool(model, static_cast<auRnView*>(camera));
  EXPECT_TRUE(SaveFrame("UnitContentRoad", "decal-tool", drawn_));
  Rgb cut5 = drawn_;
  for (UINT8& c : cut5) c &= 0xF8;
  EXPECT_EQ(PixelsApart(cut5, played_), 0);
  // The decal's middle texel (16, 10) shows inverted in both frames: the
  // square spans 192 units of 32 texels at depth 400, 0.8 pixels a unit.
  const INT32 x = static_cast<INT32>(kWidth / 2 + (-kBrickHalf + 6 * 16.5f) * 0.8f);
  const INT32 y = static_cast<INT32>(kHeight / 2 - (kBrickHalf - 6 * 10.5f) * 0.8f);
  const UINT32 texel = decalTexels[4 * 12 + 6];
  const UINT8* p = PixelAt(played_, x, y);
  EXPECT_EQ((std::array<INT32, 3>{p[0], p[1], p[2]}),
            (std::array<INT32, 3>{static_cast<INT32>(texel >> 16 & 0xF8),
                                  static_cast<INT32>(texel >> 8 & 0xF8), static_cast<INT32>(texel & 0xF8)}));
}

// A texture painted in the view: the brick square drawn in the texel view
// (each pixel its texel, each cell the square's id and texel index), a
// rectangle of the view painted over (brush alpha 100, the rest left
// unpainted) and the view handed to the world model's paint transfer with
// nothing selected. The texels under the rectangle take the paint, those
// away from it keep the wall; saved with the pictures embedded, built and
// played, the painted patch shows in the player's frame as in the tool's.
TEST_F(UnitContentRoadTest, ATexturePaintedInTheViewPlaysAsTheToolDrawsIt) {
  auModel* made = MakeWorld("DigiModel");
  auto* world = DigiModel::Of(made);
  ASSERT_NE(world, nullptr);
  auPoly* square = nullptr;
  auMaterial* brick = nullptr;
  ASSERT_NO_FATAL_FAILURE(BrickSquare(made, &square, &brick));
  auto* camera = static_cast<auRnView*>(made->Ops()->GetDownObj(made));
  const std::vector<UINT32> wall = Texels(brick->MatOps()->GetTexMap(brick, 0));
  ASSERT_EQ(wall.size(), 32u * 32u);

  constexpr UINT32 kPaint = 0x00C08040;  // red C0, green 80, blue 40
  // The painted rectangle: 40 x 40 pixels about the middle of the view,
  // some 8 x 8 of the wall's texels (4.8 pixels a texel).
  const INT32 bounds[4] = {kWidth / 2 - 20, kHeight / 2 - 20, kWidth / 2 + 20, kHeight / 2 + 20};
  rnRender* device = nullptr;
  ASSERT_EQ(CreateSoftwareRenderer(host_, &device), 0);
  ASSERT_EQ(SetUpCameraSoftDevice(device, kWidth, kHeight, camera->GetMdCamera()->attributes), 0u);
  device->Ops()->SetRenderStyle(device, mdMAT_UNUSED1);
  device->Ops()->BeginUpdate(device);
  made->ModelOps()->RenderModel(made, camera, device, FALSE);
  device->Ops()->EndUpdate(device);
  rnPort* port = SoftRenderDevice::Of(device)->framePort;
  port->vtbl->LockPixels(port);
  for (INT32 y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<UINT32*>(port->pixels + y * port->rowBytes);
    for (INT32 x = 0; x < kWidth; ++x) {
      const bool painted = x >= bounds[0] && x < bounds[2] && y >= bounds[1] && y < bounds[3];
      row[x] = painted ? 0x64000000u | kPaint : row[x] | 0xFF000000u;
    }
  }
  port->vtbl->UnlockPixels(port);
  const INT32 whole[4] = {0, 0, kWidth, kHeight};
  world->DigiOps()->CompositeSTs(world, device, whole);
  device->vtbl->Release(device);

  // Texel (s, t) lies at 4.8 (s + 0.5) - 76.8 pixels from the middle.
  const std::vector<UINT32> painted = Texels(brick->MatOps()->GetTexMap(brick, 0));
  for (INT32 t = 0; t < 32; ++t)
    for (INT32 s = 0; s < 32; ++s) {
      const REAL dx = 4.8f * (s + 0.5f) - 76.8f, dy = 4.8f * (t + 0.5f) - 76.8f;
      const REAL out = std::max(std::abs(dx), std::abs(dy));
      if (out < 14)
        EXPECT_EQ(painted[t * 32 + s] & 0xFFFFFF, kPaint) << "texel " << s << " " << t;
      else if (out > 30)
        EXPECT_EQ(painted[t * 32 + s], wall[t * 32 + s]) << "texel " << s << " " << t;
    }

  Save(made, "K:\\painted.mdl", wfEmbedFiles);
  auModel* model = auModel::AsModel(Read("K:\\painted.mdl", pool_, rfReadEmbeds));
  ASSERT_NE(model, nullptr);
  PlayAndCompare(model, "K:\\painted.mdl", "UnitContentRoad", "painted", rfReadEmbeds, true);
  const UINT8* p = PixelAt(played_, kWidth / 2, kHeight / 2);
  EXPECT_EQ((std::array<INT32, 3>{p[0], p[1], p[2]}), (std::array<INT32, 3>{0xC0, 0x80, 0x40}));
}

// The digitizer world model as the model document makes it: a DigiModel
// with the placed camera as its first child; a grid of 24 x 18 quads, 12
// units apart, lit and sphere-shaded in white, facing the camera at the
// origin; a spot light 300 before it shining along +z onto it, a cone of
// 30 degrees; a sprite wearing a picture; and a particle system of 200. Lights reach a mesh only
// through the camera's light map, so the camera gets one and its light
// model is switched on; the map's blank picture travels embedded. Read
// back and played, the lit frame is the tool's, and the light changes the
// grid's shade.
TEST_F(UnitContentRoadTest, ASpotLitWorldModelPlaysAsTheToolDrawsIt) {
  auto* made = NewUnit<DigiModel>("DigiModel", nullptr, "World", "World");
  auto* eye = NewUnit<auRnView>("dgRnCamera", made, "Camera", "CameraEx");
  eye->ViewOps()->SetProjection(eye, FALSE, kViewDistance);
  eye->ViewOps()->SetYon(eye, kYon);
  eye->ViewOps()->SetHither(eye, kHither);
  const REAL cameraAt[3] = {0.0f, 0.0f, kCameraZ};
  const fxMat4 cameraMat = Placed(cameraAt);
  eye->GeoOps()->SetWorldMatrix(eye, &cameraMat);

  // The camera's light map, as a user gives a view one: a new material of
  // one 128 x 128 map dropped on the camera (which makes its attributes
  // light attributes), set to be shaded as a light map every frame, under
  // lights switched on in the camera's light model.
  auMaterial* lightMap = auMaterial::UINewMaterial(pool_, "Camera", 7, 7);
  ASSERT_NE(lightMap, nullptr);
  PtrList dropped{};
  dropped.Append(lightMap);
  made->DigiOps()->DropOnGeometry(made, &dropped, eye);
  dropped.Clear();
  ASSERT_EQ(eye->GeoOps()->GetMaterial(eye), lightMap);
  Material* shades = lightMap->GetMdMaterial();
  mdMaterialAttrs attrs{};
  shades->Ops()->GetNthAttr(shades, 0, &attrs);
  attrs.flags = maAutoUpdate;
  attrs.ka = 0.2f;
  shades->Ops()->SetNthAttr(shades, 0, &attrs);
  eye->GetMdCamera()->lightModel.lightsActive = TRUE;

  auto* grid = NewUnit<auPoly>("auPoly", made, "Floor", "Poly");
  constexpr INT32 kColumns = 24, kRows = 18;
  constexpr REAL kStep = 12;
  std::vector<std::array<REAL, 3>> verts;
  std::vector<std::array<INT32, 3>> tris;
  for (INT32 r = 0; r <= kRows; ++r)
    for (INT32 c = 0; c <= kColumns; ++c)
      verts.push_back({(c - kColumns / 2) * kStep, (kRows / 2 - r) * kStep, 0});
  for (INT32 r = 0; r < kRows; ++r)
    for (INT32 c = 0; c < kColumns; ++c) {
      const INT32 a = r * (kColumns + 1) + c, b = a + 1, d = a + kColumns + 1, e = d + 1;
      tris.push_back({a, b, e});
      tris.push_back({a, e, d});
    }
  test_mesh::Fill(grid, verts, tris);
  grid->GeoOps()->SetRenderStyle(grid, mdMAT_SPHERE_FLATSHADE);
  grid->GetMdPoly()->SetFlag(mdOBJ_LIGHTING);
  grid->GetMdPoly()->wireColor = ctColor{240, 240, 240, 255};
  grid->GeoOps()->ComputeBounds(grid);

  auto* lamp = NewUnit<auLight>("auLight", made, "Spot", "Light");
  mdLightAttributes& a = lamp->GetMdLight()->lightAttrs;
  a.shadeSpotlight = TRUE;
  a.SpotAngle = 30;
  a.SpotFalloffAngle = 10;
  const REAL lampAt[3] = {0, 0, -300};
  const fxMat4 lampMat = Placed(lampAt);
  lamp->GeoOps()->SetRelMatrix(lamp, &lampMat);
  // Hidden, as the links are: a hidden light still lights, but its wire
  // figure is not drawn (the player's device shows it).
  lamp->UnitOps()->SetLayer(lamp, lamp->UnitOps()->GetLayer(lamp) & ~1u);

  // A sprite wearing ImageMagick's brick wall (32 x 32) as its material,
  // at the grid's upper right, before it.
  fs::copy_file(fs::path(KEMRA_MESH_DATA) / "brick001.bmp", dir_ / "brick001.bmp");
  auto* badge = NewUnit<auSprite>("auSprite", made, "Badge", "mdSprite");
  badge->SpriteOps()->LoadTexture(badge, "K:\\brick001.bmp");
  ASSERT_NE(badge->GeoOps()->GetMaterial(badge), nullptr);
  const REAL badgeAt[3] = {100, 60, -50};
  const fxMat4 badgeMat = Placed(badgeAt);
  badge->GeoOps()->SetRelMatrix(badge, &badgeMat);

  // 200 particles (the default count) over a box before the grid; made
  // again from their settings when read. Neither first frame shows them.
  auto* sparks = NewUnit<auParticle>("auParticle", made, "Sparks", "Particle");
  mdParticleSetting settings;
  auParticle::DefaultSettings(&settings);
  settings.posDistribution = {-100, -60, -80, 100, 60, -20};
  sparks->ParticleOps()->SetParticle(sparks, &settings);
  ASSERT_EQ(sparks->GetMdParticle()->relParticles->GetNumElements(), 200);
  Save(made, "K:\\lit.mdl", wfEmbedFiles);

  auModel* model = auModel::AsModel(Read("K:\\lit.mdl", pool_, rfReadEmbeds));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(Outline(model), "DigiModel World");
  std::vector<std::string> children;
  for (frObject* c = model->Ops()->GetDownObj(model); c; c = c->Ops()->GetRightObj(c))
    children.push_back(Outline(c));
  EXPECT_EQ(children, (std::vector<std::string>{"dgRnCamera Camera", "auPoly Floor", "auLight Spot",
                                                "auSprite Badge", "auParticle Sparks"}));

  PlayAndCompare(model, "K:\\lit.mdl", "UnitContentRoad", "lit", rfReadEmbeds, true);
  // The sprite shows its brick texels around its place in both frames.
  const auto badgeOnScreen = OnScreen(badgeAt[0], badgeAt[1], badgeAt[2]);
  for (const Rgb* frame : {&played_, &drawn_}) {
    INT32 brick = 0;
    for (INT32 y = badgeOnScreen[1] - 10; y < badgeOnScreen[1] + 10; ++y)
      for (INT32 x = badgeOnScreen[0] - 10; x < badgeOnScreen[0] + 10; ++x) {
        const UINT8* p = PixelAt(*frame, x, y);
        brick += p[0] > p[2] + 40;
      }
    EXPECT_GT(brick, 100);
  }
  // With the light's brightness at 0 the grid keeps only the light map's
  // ambient shade: the light changes every pixel of the grid.
  auto* camera = static_cast<auRnView*>(model->Ops()->GetDownObj(model));
  auto* readLamp = static_cast<auLight*>(camera->Ops()->GetRightObj(camera->Ops()->GetRightObj(camera)));
  ASSERT_EQ(Outline(readLamp), "auLight Spot");
  readLamp->GetMdLight()->lightAttrs.brightness = 0;
  const Rgb dark = DrawInTool(model, camera);
  EXPECT_TRUE(SaveFrame("UnitContentRoad", "lit-off", dark));
  const auto [gridLeft, gridTop] = OnScreen(-kColumns / 2 * kStep, kRows / 2 * kStep, 0);
  const INT32 gridPixels = (kWidth - 2 * gridLeft) * (kHeight - 2 * gridTop);
  EXPECT_GT(PixelsApart(dark, drawn_), gridPixels * 9 / 10);
  readLamp->GetMdLight()->lightAttrs.brightness = 1;

  // Reading makes the particles anew from their settings, inactive, and a
  // built package has nothing that runs them, so neither first frame holds
  // a living particle. Switched on, they are born over the document's update
  // cycles (a tenth of the system's time each; start ages spread over its
  // life of 20), yet the software device draws no particle, so the tool's
  // frame stays as it was.
  frObject* readBadge = readLamp->Ops()->GetRightObj(readLamp);
  auto* readSparks = static_cast<auParticle*>(readBadge->Ops()->GetRightObj(readBadge));
  ASSERT_EQ(Outline(readSparks), "auParticle Sparks");
  EXPECT_FALSE(readSparks->IsActive());
  readSparks->ParticleOps()->SetActive(readSparks, TRUE);
  auto* digi = static_cast<DigiModel*>(model);
  for (INT32 cycle = 0; cycle < 30; ++cycle) digi->DigiOps()->Update(digi);
  const Particle* running = readSparks->GetMdParticle();
  EXPECT_TRUE(running->active);
  EXPECT_GT(running->waitingIndex, 0);
  EXPECT_NE(running->activeIndex, -1);
  const Rgb sparkling = DrawInTool(model, camera);
  EXPECT_TRUE(SaveFrame("UnitContentRoad", "lit-particles", sparkling));
  EXPECT_EQ(PixelsApart(sparkling, drawn_), 0);
}

}  // namespace unit_content_road_test

// The reference scene of the render device comparisons (ReferenceScene.h).
#include "support/ReferenceScene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/piCom.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxMat4.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/render/GdiDrawDevice.h"
#include "core/render/PngExporter.h"
#include "core/render/cvRender.h"
#include "core/render/mdLightAttributes.h"
#include "core/render/mdMaterialAttrs.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/world/Camera.h"
#include "core/scene/world/Light.h"
#include "core/scene/world/World.h"
#include "core/scene/world/mdSprite.h"
#include "core/texture/rnTexMap.h"
#include "support/DibContext.h"
#include "support/NewNamed.h"
#include "support/TestOsWindow.h"
#include "support/TestWinSvc.h"
#include "view/cvRenderView.h"

// Everything of this file lives in the scene's namespace: the support
// files share one translation unit in the unity build.
namespace reference_scene {
namespace {

// The world's measures. The grid's plane lies kGridDepth in front of the
// camera, its cells kCellWidth x kCellHeight world units; a view whose grid
// is G pixels wide gets the view distance kGridDepth x G / kGridWidth, so a
// world unit on that plane is G / kGridWidth pixels at every size.
constexpr REAL kGridDepth = 4000.0f;
constexpr REAL kCellWidth = 1000.0f, kCellHeight = 750.0f;
constexpr REAL kGridWidth = kColumns * kCellWidth;
// Objects: a cube's half size, a quad's half width and height, and how far a
// flat backing lies behind what it backs.
constexpr REAL kSceneCubeHalf = 170.0f;
constexpr REAL kQuadHalfW = 330.0f, kQuadHalfH = 240.0f;
constexpr REAL kBackingBehind = 150.0f;
// The light: a point light above the grid's front; its falloff distance is
// in the device's units (72 world units each at scale 1).
constexpr REAL kLightAt[3] = {-600.0f, 1800.0f, 2600.0f};
constexpr REAL kLightBrightness = 0.8f, kLightFalloff = 100.0f;
// The camera's light map: side, ambient, diffuse, specular, exponent.
constexpr INT32 kSceneLightMapSide = 128;
constexpr REAL kSceneAmbient = 0.25f, kSceneDiffuse = 0.55f, kSceneSpecular = 0.3f, kSceneRoughness = 3.0f;
// The corner sprite's style: drawn at the view's bottom-right corner.
constexpr INT32 kCornerStyle = 0x7F7F7F7F;
// The line colours: the world's (outlines) and the wireframe cube's.
constexpr ctColor kOutlineColor{255, 60, 200, 255};
constexpr ctColor kWireColor{80, 255, 120, 255};
// Flat fills take their object's line colour: the backings', the
// half-transparent quad's and the outlined cube's.
constexpr ctColor kBackingColor{70, 110, 255, 255};
constexpr ctColor kTransColor{255, 80, 40, 255};
constexpr ctColor kOutlinedColor{255, 220, 40, 255};

const CHAR* const kCellNames[kCells] = {"orient-shade", "map-quad",   "proj-map",    "mask-map",
                                        "alpha-tint",   "alpha-comp", "sprite",      "sphere-map",
                                        "bump-sphere",  "wireframe",  "outline",     "double-sided",
                                        "flat-shade",   "smooth-map", "trans-shade", "corner-sprite"};

// The world position of a cell's centre on the grid's plane.
void CellCentre(INT32 cell, REAL* at) {
  at[0] = (static_cast<REAL>(cell % kColumns) - 1.5f) * kCellWidth;
  at[1] = (1.5f - static_cast<REAL>(cell / kColumns)) * kCellHeight;
  at[2] = kGridDepth;
}

// A placement: turned about x, then y, then moved to the cell's centre and
// dz further from the camera.
fxMat4 Placement(INT32 cell, REAL turnX, REAL turnY, REAL dz = 0.0f) {
  fxMat4 m = fxIdentityMat4;
  if (turnX != 0.0f) fxMat4RotateX(m, turnX);
  if (turnY != 0.0f) fxMat4RotateY(m, turnY);
  REAL at[3];
  CellCentre(cell, at);
  m.mX = at[0];
  m.mY = at[1];
  m.mZ = at[2] + dz;
  return m;
}

UINT32 Texel(UINT32 a, UINT32 r, UINT32 g, UINT32 b) { return a << 24 | r << 16 | g << 8 | b; }

// A 32-bit map of side x side texels from f(x, y).
template <class F>
rnTexMap* MakeMap(Pool* pool, INT32 side, UINT8 flags, F f) {
  rnTexMap* map = NewTexMap(pool, side, side, 32);
  auto* texels = static_cast<UINT32*>(rnTexMap::GetDataPtr(map));
  const INT32 pitch = map->txRowBytes / 4;
  for (INT32 y = 0; y < side; ++y)
    for (INT32 x = 0; x < side; ++x) texels[y * pitch + x] = f(x, y);
  map->SetFlags(static_cast<UINT8>(map->Flags() | flags));
  return map;
}

// A triangle mesh. Quads are given as four corner numbers clockwise as the
// camera sees the front (the engine's front winding), each with its four
// texture corners (0, 0), (0, 1), (1, 1), (1, 0) in that order.
struct MeshShape {
  const REAL (*verts)[3];
  INT32 numVerts;
  const INT32 (*quads)[4];
  INT32 numQuads;
};

Poly* MakeMesh(Pool* pool, const CHAR* name, const MeshShape& shape, INT32 style, INT32 cell) {
  auto* p = NewNamed<Poly>(PolyClass(), pool, name);
  for (INT32 v = 0; v < shape.numVerts; ++v) p->hRelVerts = p->hRelVerts->AddElem(shape.verts[v], nullptr);
  static const REAL kSt[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  static const INT32 kTris[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (INT32 q = 0; q < shape.numQuads; ++q)
    for (const auto& tri : kTris) {
      const INT32 offsets[3] = {3 * shape.quads[q][tri[0]], 3 * shape.quads[q][tri[1]],
                                3 * shape.quads[q][tri[2]]};
      p->hPolys = p->hPolys->AddElem(offsets, nullptr);
      for (INT32 k : tri) p->hInterps = p->hInterps->AddElem(kSt[k], nullptr);
    }
  p->renderStyle = static_cast<INT8>(style);
  p->curveThresh = 30;
  p->objectId = ObjectId(cell);
  p->wireColor = ctColor{255, 255, 255, 255};
  REAL lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  for (INT32 v = 0; v < shape.numVerts; ++v)
    for (INT32 k = 0; k < 3; ++k)
      lo[k] = std::min(lo[k], shape.verts[v][k]), hi[k] = std::max(hi[k], shape.verts[v][k]);
  const fxCubeBounds box{lo[0], lo[1], std::min(lo[2], -1.0f), hi[0], hi[1], std::max(hi[2], 1.0f)};
  p->Ops()->SetRelCube(p, &box);
  return p;
}

const REAL kCubeVerts[8][3] = {
    {-kSceneCubeHalf, -kSceneCubeHalf, -kSceneCubeHalf}, {kSceneCubeHalf, -kSceneCubeHalf, -kSceneCubeHalf},
    {-kSceneCubeHalf, kSceneCubeHalf, -kSceneCubeHalf},  {kSceneCubeHalf, kSceneCubeHalf, -kSceneCubeHalf},
    {-kSceneCubeHalf, -kSceneCubeHalf, kSceneCubeHalf},  {kSceneCubeHalf, -kSceneCubeHalf, kSceneCubeHalf},
    {-kSceneCubeHalf, kSceneCubeHalf, kSceneCubeHalf},   {kSceneCubeHalf, kSceneCubeHalf, kSceneCubeHalf}};
// Outward faces, clockwise seen from outside.
const INT32 kCubeFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
const MeshShape kCube{kCubeVerts, 8, kCubeFaces, 6};

const REAL kQuadVerts[4][3] = {{-kQuadHalfW, -kQuadHalfH, 0},
                               {-kQuadHalfW, kQuadHalfH, 0},
                               {kQuadHalfW, kQuadHalfH, 0},
                               {kQuadHalfW, -kQuadHalfH, 0}};
const INT32 kQuadFace[1][4] = {{0, 1, 2, 3}};
const MeshShape kQuad{kQuadVerts, 4, kQuadFace, 1};

// The backing: a flat quad a little larger than kQuad.
const REAL kBackingVerts[4][3] = {{-kQuadHalfW - 60, -kQuadHalfH - 60, 0},
                                  {-kQuadHalfW - 60, kQuadHalfH + 60, 0},
                                  {kQuadHalfW + 60, kQuadHalfH + 60, 0},
                                  {kQuadHalfW + 60, -kQuadHalfH - 60, 0}};
const MeshShape kBacking{kBackingVerts, 4, kQuadFace, 1};

// The folded sheet: two panels meeting at x = 0, the left one wound to face
// the camera, the right one wound away from it (seen from its back).
const REAL kSheetVerts[6][3] = {{-320, -230, 120}, {-320, 230, 120}, {0, 230, -120},
                                {0, -230, -120},   {320, 230, 120},  {320, -230, 120}};
const INT32 kSheetFaces[2][4] = {{0, 1, 2, 3}, {3, 5, 4, 2}};
const MeshShape kSheet{kSheetVerts, 6, kSheetFaces, 2};

// The corner sprite: a sprite whose Display draws its map with the corner
// style, which a sprite's own style cannot ask for (a stored 0x7F7F7F7F
// reads as unset).
void CornerSpriteDisplay(Geometry* self, RenderArgs* args) {
  auto* s = static_cast<mdSprite*>(self);
  rnRender* device = args ? args->renderH.get() : nullptr;
  if (!device) return;
  const rnRenderMethods* ops = device->Ops();
  rnTexMap* map = GeometryImageMap(s, s->textureIndex, device);
  if (!map) return;
  ops->SetObjectInfo(device, s->objectId);
  fxMat4 V;
  fxMat4Mul(s->absMat, args->viewMat, V);
  ops->RenderSprite(device, map, V.Row(3), kCornerStyle);
  ops->SetObjectInfo(device, 0);
}

const GeometryMethods* CornerSpriteMethods() {
  static const GeometryMethods* table = [] {
    GeometryMethods t = *mdSprite::Methods();
    t.Display = CornerSpriteDisplay;
    return MakeStaticTable(t);
  }();
  return table;
}

}  // namespace

const CHAR* CellName(INT32 cell) { return cell >= 0 && cell < kCells ? kCellNames[cell] : "?"; }

Rect GridRect(INT32 width, INT32 height) {
  const INT32 w = std::min(width, height * 4 / 3);
  const INT32 h = w * 3 / 4;
  const INT32 left = (width - w) / 2, top = (height - h) / 2;
  return Rect{left, top, left + w, top + h};
}

Rect CellRect(INT32 cell, INT32 width, INT32 height) {
  const Rect g = GridRect(width, height);
  const INT32 c = cell % kColumns, r = cell / kColumns;
  const INT32 w = g.right - g.left, h = g.bottom - g.top;
  return Rect{g.left + w * c / kColumns, g.top + h * r / kRows, g.left + w * (c + 1) / kColumns,
              g.top + h * (r + 1) / kRows};
}

}  // namespace reference_scene

spInstance* ReferenceScene::NewHost() {
  spInstance* host = spInstance::Create();
  host->Init();
  spClassTable* classes = host->GetSpClassTable();
  classes->Ops()->InitAuthoringClasses(classes);
  void* svc = nullptr;
  CreateOsSupSvc(host, &svc);
  host->SetService(spSvcOSSUP, svc);
  CreateTestWinSvc(host, &svc);
  host->SetService(spSvcOSWIN, svc);
  return host;
}

ReferenceScene::ReferenceScene(spInstance* host) : host_(host) {
  if (!host_) {
    host_ = NewHost();
    ownHost_ = true;
  }
  mmSys* mm = host_->GetMmSys();
  pool_ = mm->vtbl->NewPool(mm);
  StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool_);
  if (!ObjRefTableOfPool(pool_)) spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool_);
  view_ = static_cast<cvRender*>(cvRenderClass()->vtbl->New(cvRenderClass(), pool_));
  Build();
}

ReferenceScene::~ReferenceScene() {
  if (host_->view.get() == view_) host_->view = nullptr;
  view_->vtbl->Release(view_);
  world_->vtbl->Release(world_);
  window_.reset();
  if (draw_) draw_->vtbl->Release(draw_);
  dib_.reset();
  pool_->vtbl->Release(pool_);
  if (ownHost_) host_->vtbl->Release(host_);
}

void ReferenceScene::Build() {
  using namespace reference_scene;
  world_ = NewNamed<World>(WorldClass(), pool_, "ReferenceWorld");
  // The device draws outlines in the model's line colour.
  world_->wireColor = kOutlineColor;
  std::vector<Geometry*> top;

  // The camera at the origin looking along +z; its material holds the light
  // map that the sphere styles take as their second map.
  camera_ = NewNamed<Camera>(CameraClass(), pool_, "Camera");
  camera_->lightModel.lightsActive = TRUE;
  auto* lights = NewNamed<Material>(MaterialClass(), pool_, "LightMap");
  lights->Ops()->AttachMap(lights, NewTexMap(pool_, kSceneLightMapSide, kSceneLightMapSide, 32), 0);
  Material::SyncAttrs(lights, FALSE);
  mdMaterialAttrs attrs{};
  lights->Ops()->GetNthAttr(lights, 0, &attrs);
  attrs.flags = maAutoUpdate;
  attrs.ka = kSceneAmbient;
  attrs.kd = kSceneDiffuse;
  attrs.ks = kSceneSpecular;
  attrs.roughness = kSceneRoughness;
  for (INT32 i = 0; i < 256; ++i)
    attrs.ramp[i] =
        ctIndexColor{static_cast<UINT8>(i), static_cast<UINT8>(i), static_cast<UINT8>(255 - i / 2), 0};
  lights->Ops()->SetNthAttr(lights, 0, &attrs);
  camera_->Ops()->SetMaterial(camera_, lights);
  top.push_back(camera_);

  // The point light of the light list.
  mdLightAttributes la{};
  la.shadeNormals = TRUE;
  la.shadeFalloff = TRUE;
  la.brightness = kLightBrightness;
  la.falloffDist = kLightFalloff;
  light_ = NewNamed<Light>(LightClass(), pool_, "Light");
  light_->lightAttrs = la;
  fxMat4 lightAt = fxIdentityMat4;
  lightAt.mX = kLightAt[0];
  lightAt.mY = kLightAt[1];
  lightAt.mZ = kLightAt[2];
  light_->Ops()->SetRelMat(light_, &lightAt);
  top.push_back(light_);

  // The textures.
  rnTexMap* checker = MakeMap(pool_, 32, 0, [](INT32 x, INT32 y) {
    const bool on = ((x >> 3) ^ (y >> 3)) & 1;
    return on ? Texel(255, 230, 200, 40) : Texel(255, 30, 90, 200 - 4 * y);
  });
  rnTexMap* projChecker = MakeMap(pool_, 32, 0, [](INT32 x, INT32 y) {
    const bool on = ((x >> 2) ^ (y >> 2)) & 1;
    return on ? Texel(255, 250, 250, 250) : Texel(255, 200, 30, 30);
  });
  rnTexMap* mask = MakeMap(pool_, 32, 0, [](INT32 x, INT32 y) {
    const INT32 dx = (x & 15) - 8, dy = (y & 15) - 8;
    return dx * dx + dy * dy < 36 ? 0u : Texel(255, 40 + 6 * x, 220, 60);
  });
  auto alphaMap = [this](UINT8 flag) {
    return MakeMap(pool_, 32, flag, [](INT32 x, INT32 y) {
      return Texel(static_cast<UINT32>(8 * x + 7), 255 - 6 * y, 60 + 5 * x, 240);
    });
  };
  rnTexMap* tint = alphaMap(txHasAlphaTint);
  rnTexMap* comp = alphaMap(txHasAlphaComp);
  rnTexMap* quadrants = MakeMap(pool_, 8, 0, [](INT32 x, INT32 y) {
    static const UINT32 kColours[4] = {Texel(255, 220, 60, 60), Texel(255, 60, 220, 60),
                                       Texel(255, 60, 60, 220), Texel(255, 220, 220, 60)};
    return kColours[(y / 4) * 2 + x / 4];
  });
  // Heights in the top byte: round bumps on a 16-texel pitch.
  rnTexMap* bumps = MakeMap(pool_, 32, txHasBump, [](INT32 x, INT32 y) {
    const REAL dx = static_cast<REAL>((x & 15) - 8), dy = static_cast<REAL>((y & 15) - 8);
    const REAL h = std::max(0.0f, 64.0f - dx * dx - dy * dy);
    return Texel(static_cast<UINT32>(h * 3.0f), 180, 150, 120);
  });
  rnTexMap* disc = MakeMap(pool_, 16, 0, [](INT32 x, INT32 y) {
    const INT32 dx = 2 * x - 15, dy = 2 * y - 15;
    return dx * dx + dy * dy < 225 ? Texel(255, 255, 16 * x, 16 * y) : 0u;
  });
  rnTexMap* corner =
      MakeMap(pool_, 8, 0, [](INT32 x, INT32 y) { return Texel(255, 32 * x, 255, 32 * y + 1); });

  auto material = [this](const CHAR* name, rnTexMap* map) {
    auto* m = NewNamed<Material>(MaterialClass(), pool_, name);
    if (map) m->Ops()->AttachMap(m, map, 0);
    materials_.push_back(m);
    return m;
  };
  auto place = [&top](Geometry* g, const fxMat4& at) {
    fxMat4 m = at;
    g->Ops()->SetRelMat(g, &m);
    top.push_back(g);
  };
  auto backing = [&](INT32 cell, const CHAR* name) {
    Poly* b = MakeMesh(pool_, name, kBacking, mdMAT_FLATSHADE, cell);
    b->wireColor = kBackingColor;
    place(b, Placement(cell, 0, 0, kBackingBehind));
  };

  // Row 0.
  place(MakeMesh(pool_, "OrientShade", kCube, mdMAT_ORIENTSHADE, kOrientShade),
        Placement(kOrientShade, 25, 35));
  Poly* mapQuad = MakeMesh(pool_, "MapQuad", kQuad, mdMAT_MAP, kMapQuad);
  mapQuad->Ops()->SetMaterial(mapQuad, material("Checker", checker));
  place(mapQuad, Placement(kMapQuad, 55, 15));
  Poly* projQuad = MakeMesh(pool_, "ProjMap", kQuad, mdMAT_PROJ, kProjMap);
  projQuad->Ops()->SetMaterial(projQuad, material("ProjChecker", projChecker));
  place(projQuad, Placement(kProjMap, 55, -15));
  Poly* maskQuad = MakeMesh(pool_, "MaskMap", kQuad, mdMAT_MASK_MAP, kMaskMap);
  maskQuad->Ops()->SetMaterial(maskQuad, material("Mask", mask));
  place(maskQuad, Placement(kMaskMap, 0, 20));
  backing(kMaskMap, "MaskBacking");

  // Row 1.
  Poly* tintQuad = MakeMesh(pool_, "AlphaTint", kQuad, mdMAT_MAP, kAlphaTint);
  tintQuad->Ops()->SetMaterial(tintQuad, material("Tint", tint));
  place(tintQuad, Placement(kAlphaTint, 0, 0));
  backing(kAlphaTint, "TintBacking");
  Poly* compQuad = MakeMesh(pool_, "AlphaComp", kQuad, mdMAT_MAP, kAlphaComp);
  compQuad->Ops()->SetMaterial(compQuad, material("Comp", comp));
  place(compQuad, Placement(kAlphaComp, 0, 0));
  backing(kAlphaComp, "CompBacking");
  auto* sprite = NewNamed<mdSprite>(mdSpriteClass(), pool_, "Sprite");
  sprite->Ops()->SetMaterial(sprite, material("Disc", disc));
  sprite->objectId = ObjectId(kSprite);
  place(sprite, Placement(kSprite, 0, 0));
  Poly* sphere = MakeMesh(pool_, "SphereMap", kCube, mdMAT_SPHERE_MAP, kSphereMap);
  sphere->Ops()->SetMaterial(sphere, material("Quadrants", quadrants));
  sphere->SetFlag(mdOBJ_LIGHTING);
  Poly::UpdateVertShadeArray(sphere);
  place(sphere, Placement(kSphereMap, -20, 30));

  // Row 2.
  Poly* bump = MakeMesh(pool_, "BumpSphere", kQuad, mdMAT_SPHERE_MAP, kBumpSphere);
  bump->Ops()->SetMaterial(bump, material("Bumps", bumps));
  bump->SetFlag(mdOBJ_LIGHTING);
  Poly::UpdateVertShadeArray(bump);
  place(bump, Placement(kBumpSphere, 15, 20));
  Poly* wire = MakeMesh(pool_, "Wireframe", kCube, mdMAT_WIREFRAME, kWireframe);
  wire->wireColor = kWireColor;
  place(wire, Placement(kWireframe, 25, -35));
  Poly* outline = MakeMesh(pool_, "Outline", kCube, mdMAT_FLATSHADE | mdMAT_OUTLINE, kOutline);
  outline->wireColor = kOutlinedColor;
  place(outline, Placement(kOutline, -25, 35));
  Poly* sheet = MakeMesh(pool_, "DoubleSided", kSheet, mdMAT_FLATSHADE, kDoubleSided);
  sheet->cull = 0;
  place(sheet, Placement(kDoubleSided, 20, 0));

  // Row 3.
  place(MakeMesh(pool_, "FlatShade", kCube, mdMAT_FLATSHADE, kFlatShade), Placement(kFlatShade, -30, -40));
  Poly* smooth = MakeMesh(pool_, "SmoothMap", kQuad, mdMAT_MAP | mdMAT_ANTIALIAS, kSmoothMap);
  smooth->Ops()->SetMaterial(smooth, material("SmoothChecker", checker));
  place(smooth, Placement(kSmoothMap, 50, 25));
  Poly* trans = MakeMesh(pool_, "TransShade", kQuad, mdMAT_TRANSSHADE, kTransShade);
  trans->Ops()->SetMaterial(trans, material("NoMap", nullptr));
  trans->wireColor = kTransColor;
  place(trans, Placement(kTransShade, 0, -20));
  backing(kTransShade, "TransBacking");
  auto* cornerSprite = NewNamed<mdSprite>(mdSpriteClass(), pool_, "CornerSprite");
  cornerSprite->vtbl = CornerSpriteMethods();
  cornerSprite->Ops()->SetMaterial(cornerSprite, material("Corner", corner));
  cornerSprite->objectId = ObjectId(kCornerSprite);
  place(cornerSprite, Placement(kCornerSprite, 0, 0));

  // The tree: every object a child of the world, in reverse so that the
  // world's child list runs in cell order.
  for (auto it = top.rbegin(); it != top.rend(); ++it) (*it)->Ops()->Attach(*it, world_);
  // The light binds itself to each frame from its update task; a tree built
  // by hand registers it as a loaded one would.
  light_->Ops()->OnAttach(light_);
  view_->hModel = world_;
}

void ReferenceScene::Resize(INT32 width, INT32 height) {
  if (width == width_ && height == height_) return;
  window_.reset();
  if (draw_) draw_->vtbl->Release(draw_);
  dib_ = std::make_unique<DibContext>(width, height);
  draw_ = CreateGdiDrawDevice(pool_, dib_->dc());
  window_ = std::make_unique<TestOsWindow>(pool_, draw_);
  view_->SetWindow(window_->window());
  const INT32 bounds[4] = {0, 0, width, height};
  view_->Ops()->SetRenderBounds(view_, bounds);
  view_->Ops()->SetDisplayBounds(view_, bounds);
  width_ = width;
  height_ = height;
}

INT32 ReferenceScene::InitDevice(rnRender* device, INT32 width, INT32 height) {
  const INT32 bounds[4] = {0, 0, width, height};
  rnScreenMode mode{};
  mode.structSize = sizeof mode;
  mode.size[0] = width;
  mode.size[1] = height;
  const INT32 result = static_cast<INT32>(device->Ops()->InitRender(device, bounds, &mode));
  const ctColor black{0, 0, 0, 255};
  device->Ops()->SetBackColor(device, &black);
  return result;
}

void ReferenceScene::Draw(rnRender* device, INT32 width, INT32 height) {
  using namespace reference_scene;
  Resize(width, height);
  // The view distance that gives the grid's plane its pixel scale.
  const Rect grid = GridRect(width, height);
  mdCameraSettings settings{};
  camera_->GetAttributes(&settings);
  settings.viewDistance = kGridDepth * static_cast<REAL>(grid.right - grid.left) / kGridWidth;
  settings.hither = -0.5f * settings.viewDistance;
  settings.yon = 2.0f * kGridDepth;
  settings.orthographic = FALSE;
  camera_->SetAttributes(&settings);

  device->vtbl->AddRef(device);
  cvRender* oldView = host_->view;
  host_->view = view_;
  view_->render = device;
  // The view hands the device its projection only when the distance changes:
  // each device hears it afresh.
  view_->viewDistance = 0.0f;
  view_->Ops()->SetCamera(view_, camera_);
  view_->Ops()->RenderPump(view_);
  view_->render = nullptr;
  host_->view = oldView;
  device->vtbl->Release(device);
}

const UINT32* ReferenceScene::Frame() const {
  return dib_ ? static_cast<const UINT32*>(dib_->bits()) : nullptr;
}

bool ReferenceScene::SavePng(const char* name) const { return SaveFramePng(name, Frame(), width_, height_); }

bool SaveFramePng(const char* name, const UINT32* pixels, INT32 width, INT32 height) {
  const char* dir = std::getenv("KEMRA_PNG_DIR");
  if (!dir || !*dir || !pixels) return false;
  PngExporter png(std::string(dir) + "/" + name + ".png");
  PngExporter::SetPicture(&png, 32, width, height, 4 * width, pixels);
  PngExporter::Write(&png);
  return png.written;
}

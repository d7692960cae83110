// The reference world of the render tests (RenderWorld.h).
#include "support/RenderWorld.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxMat4.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/render/PngExporter.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/cvRender.h"
#include "core/render/mdLightAttributes.h"
#include "core/render/mdMaterialAttrs.h"
#include "core/render/rnPort.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/meshes/Wing.h"
#include "core/scene/world/Camera.h"
#include "core/scene/world/Light.h"
#include "core/scene/world/World.h"
#include "core/scene/world/mdSprite.h"
#include "core/texture/rnTexMap.h"
#include "support/NewNamed.h"
#include "support/RecordingDrawDevice.h"
#include "support/TestOsWindow.h"
#include "support/TestWinSvc.h"
#include "view/cvRenderView.h"

using namespace render_world;

namespace {

// Only the offset differs from identity, so objects placed with this matrix are neither turned nor
// scaled.
fxMat4 Translation(const REAL* at) {
  fxMat4 m = fxIdentityMat4;
  m.mX = at[0];
  m.mY = at[1];
  m.mZ = at[2];
  return m;
}

}  // namespace

// Builds everything in dependency order: the host with its classes and services, a pool from that
// host, then the device and view, then the scene objects in that pool, and last the tree and the
// view's links to it. The destructor undoes these steps, so a new member has to find its place in
// both.
RenderWorld::RenderWorld() : host_(spInstance::Create()) {
  host_->Init();
  spClassTable* classes = host_->GetSpClassTable();
  classes->Ops()->InitAuthoringClasses(classes);
  // One pointer serves both services in turn: each is handed to the host before the next create
  // call overwrites it.
  void* svc = nullptr;
  CreateOsSupSvc(host_, &svc);
  host_->SetService(spSvcOSSUP, svc);
  CreateTestWinSvc(host_, &svc);
  host_->SetService(spSvcOSWIN, svc);
  mmSys* mm = host_->GetMmSys();
  pool_ = mm->vtbl->NewPool(mm);
  StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool_);
  // Materials are held through the pool's object reference table.
  if (!ObjRefTableOfPool(pool_)) spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool_);

  // The device and the view.
  CreateSoftwareRenderer(host_, &device_);
  // The same rectangle goes to the device's InitRender and to the view's render and display
  // bounds, which keeps one view pixel equal to one device pixel.
  const INT32 bounds[4] = {0, 0, kWidth, kHeight};
  rnScreenMode mode{};
  mode.structSize = sizeof mode;
  mode.size[0] = kWidth;
  mode.size[1] = kHeight;
  device_->Ops()->InitRender(device_, bounds, &mode);
  const ctColor black{0, 0, 0, 255};
  device_->Ops()->SetBackColor(device_, &black);
  // The window is built on this draw device, so the draw device has to exist first and has to
  // outlive the window.
  draw_ = std::make_unique<RecordingDrawDevice>(pool_);
  window_ = std::make_unique<TestOsWindow>(pool_, draw_->device());
  view_ = static_cast<cvRender*>(cvRenderClass()->vtbl->New(cvRenderClass(), pool_));
  view_->SetWindow(window_->window());
  view_->Ops()->SetRenderBounds(view_, bounds);
  view_->Ops()->SetDisplayBounds(view_, bounds);
  host_->view = view_;

  world_ = NewNamed<World>(WorldClass(), pool_, "World");

  // The camera at the origin, its material holding the sphere light map.
  // The camera shades it before the frame's lights are bound; the cube
  // (lit below) shades it again from the point light and the spotlight.
  camera_ = NewNamed<Camera>(CameraClass(), pool_, "Camera");
  // The settings are read before they are changed, so fields not named here keep the camera's own
  // values when they are written back.
  mdCameraSettings settings{};
  camera_->GetAttributes(&settings);
  settings.viewDistance = kViewDistance;
  settings.hither = kHither;
  settings.yon = kYon;
  settings.orthographic = FALSE;
  camera_->SetAttributes(&settings);
  camera_->lightModel.lightsActive = TRUE;
  lightMaterial_ = NewNamed<Material>(MaterialClass(), pool_, "Lights");
  lightMap_ = NewTexMap(pool_, kLightMapSide, kLightMapSide, 32);
  lightMaterial_->Ops()->AttachMap(lightMaterial_, lightMap_, 0);
  Material::SyncAttrs(lightMaterial_, FALSE);
  // Attribute 0 goes with the map attached as number 0. It is read, changed and written back;
  // flags is replaced as a whole, while fields not assigned here stay as they were read.
  mdMaterialAttrs attrs{};
  lightMaterial_->Ops()->GetNthAttr(lightMaterial_, 0, &attrs);
  attrs.flags = maAutoUpdate;
  attrs.ka = kAmbient;
  attrs.kd = kDiffuse;
  attrs.ks = kSpecular;
  attrs.roughness = kRoughness;
  // The three components run differently, so they can be told apart in a rendered pixel: entry 200
  // holds 200, 55 and 100.
  for (INT32 i = 0; i < 256; ++i)
    attrs.ramp[i] =
        ctIndexColor{static_cast<UINT8>(i), static_cast<UINT8>(255 - i), static_cast<UINT8>(i / 2), 0};
  lightMaterial_->Ops()->SetNthAttr(lightMaterial_, 0, &attrs);
  camera_->Ops()->SetMaterial(camera_, lightMaterial_);

  // A point light and a spotlight.
  mdLightAttributes point{};
  point.shadeNormals = TRUE;
  point.shadeFalloff = TRUE;
  point.brightness = kBrightness;
  point.falloffDist = kFalloffDist;
  point_ = NewNamed<Light>(LightClass(), pool_, "Point");
  point_->lightAttrs = point;
  fxMat4 at = Translation(kPointAt);
  point_->Ops()->SetRelMat(point_, &at);
  // Starts as a copy of the point light, so shading by normals, falloff, brightness and falloff
  // distance are shared; a change to those fields above changes both lights.
  mdLightAttributes spot = point;
  spot.shadeSpotlight = TRUE;
  spot.SpotAngle = 40.0f;
  spot.SpotFalloffAngle = 10.0f;
  spot.noFalloffDist = kSpotNoFalloff;
  spot_ = NewNamed<Light>(LightClass(), pool_, "Spot");
  spot_->lightAttrs = spot;

  // The cube: eight corners, two triangles a face, each face drawing one
  // quadrant of the map (coordinates 0.05 .. 0.45 inside it).
  cube_ = static_cast<Poly*>(PolyClass()->vtbl->New(PolyClass(), pool_));
  cube_->Ops()->SetName(cube_, "Cube");
  // The bits of c choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is therefore
  // (+, -, +). The face table below relies on this numbering.
  for (INT32 c = 0; c < 8; ++c) {
    const REAL v[3] = {c & 1 ? kCubeHalf : -kCubeHalf, c & 2 ? kCubeHalf : -kCubeHalf,
                       c & 4 ? kCubeHalf : -kCubeHalf};
    cube_->hRelVerts = cube_->hRelVerts->AddElem(v, nullptr);
  }
  // Faces as corner quads (outward winding seen from outside).
  static const INT32 kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                     {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (INT32 f = 0; f < 6; ++f) {
    // There are six faces but four quadrants, so faces 4 and 5 reuse quadrants 0 and 1. Face 3
    // gets s0 = t0 = 0.5, and its coordinates run from 0.55 to 0.95. The margin of 0.05 keeps them
    // off the border between two colours.
    const INT32 q = f % 4;
    const REAL s0 = (q & 1) * 0.5f, t0 = (q >> 1) * 0.5f;
    const REAL st[4][2] = {{s0 + 0.05f, t0 + 0.05f},
                           {s0 + 0.45f, t0 + 0.05f},
                           {s0 + 0.45f, t0 + 0.45f},
                           {s0 + 0.05f, t0 + 0.45f}};
    // Splits the quad along the diagonal from corner 0 to corner 2; both triangles keep the quad's
    // winding.
    const INT32 corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& tri : corners) {
      // A polygon refers to its vertices by the index of their first coordinate, three numbers to
      // a vertex, hence the factor 3. Face 1 begins with corners 4, 5 and 7, which gives 12, 15
      // and 21.
      const INT32 offsets[3] = {3 * kFaces[f][tri[0]], 3 * kFaces[f][tri[1]], 3 * kFaces[f][tri[2]]};
      cube_->hPolys = cube_->hPolys->AddElem(offsets, nullptr);
      // Texture coordinates are stored per triangle corner, not per vertex, in the same order as
      // the offsets: 36 entries for the 12 triangles. A corner shared by three faces can so have a
      // different place in the map on each.
      for (INT32 k : tri) cube_->hInterps = cube_->hInterps->AddElem(st[k], nullptr);
    }
  }
  cube_->renderStyle = mdMAT_SPHERE_MAP;
  cube_->cull = 0;
  cube_->curveThresh = 30;
  cube_->objectId = kCubeId;
  // Lit: its display shades the camera's light map at the cube's centre.
  cube_->SetFlag(mdOBJ_LIGHTING);
  // Called once the vertices, the triangles and curveThresh are all set; geometry added later
  // would need another call.
  Poly::UpdateVertShadeArray(cube_);
  cubeMaterial_ = NewNamed<Material>(MaterialClass(), pool_, "CubeMap");
  rnTexMap* cubeMap = NewTexMap(pool_, 4, 4, 32);
  auto* texels = static_cast<UINT32*>(rnTexMap::GetDataPtr(cubeMap));
  for (INT32 y = 0; y < 4; ++y)
    for (INT32 x = 0; x < 4; ++x) {
      // Integer division groups the texels in 2 x 2 blocks: texel (3, 1) takes colour 1 and texel
      // (0, 2) takes colour 2. The three bytes become red, green and blue under a full alpha.
      const UINT8* c = kQuadrant[(y / 2) * 2 + x / 2];
      texels[y * 4 + x] = 0xFF000000u | UINT32{c[0]} << 16 | UINT32{c[1]} << 8 | c[2];
    }
  cubeMaterial_->Ops()->AttachMap(cubeMaterial_, cubeMap, 0);
  cube_->Ops()->SetMaterial(cube_, cubeMaterial_);
  // The position is written after the turn, so the cube's centre ends at kCubeAt whatever the turn
  // does to the offset.
  fxMat4 cubeMat = fxIdentityMat4;
  fxMat4RotateY(cubeMat, kCubeTurn);
  cubeMat.mX = kCubeAt[0];
  cubeMat.mY = kCubeAt[1];
  cubeMat.mZ = kCubeAt[2];
  cube_->Ops()->SetRelMat(cube_, &cubeMat);
  // The bounds are in the cube's own coordinates, before the turn and the move.
  const fxCubeBounds box{-kCubeHalf, -kCubeHalf, -kCubeHalf, kCubeHalf, kCubeHalf, kCubeHalf};
  cube_->Ops()->SetRelCube(cube_, &box);

  // The pyramid: base corners 0 .. 3, apex 4, four triangles to the apex;
  // one normal per vertex (the default crease angle), drawn with the cube's
  // map inside its first quadrant. It is not lit: it shows the light map
  // as the cube left it.
  pyramid_ = static_cast<Poly*>(PolyClass()->vtbl->New(PolyClass(), pool_));
  pyramid_->Ops()->SetName(pyramid_, "Pyramid");
  {
    const REAL ph = kPyramidHalf;
    const REAL verts[5][3] = {{-ph, -ph, 0}, {ph, -ph, 0}, {ph, ph, 0}, {-ph, ph, 0}, {0, 0, -kPyramidRise}};
    // The apex takes (0.25, 0.25), the middle of the square that the base corners span in the map.
    const REAL st[5][2] = {{0.05f, 0.05f}, {0.45f, 0.05f}, {0.45f, 0.45f}, {0.05f, 0.45f}, {0.25f, 0.25f}};
    for (const auto& v : verts) pyramid_->hRelVerts = pyramid_->hRelVerts->AddElem(v, nullptr);
    // Side f joins base corners f and f + 1 to the apex, and the remainder closes the ring: side 3
    // uses corners 3, 0 and 4, offsets 9, 0 and 12. The base itself gets no triangle.
    for (INT32 f = 0; f < 4; ++f) {
      const INT32 corners[3] = {f, (f + 1) % 4, 4};
      const INT32 offsets[3] = {3 * corners[0], 3 * corners[1], 3 * corners[2]};
      pyramid_->hPolys = pyramid_->hPolys->AddElem(offsets, nullptr);
      for (INT32 k : corners) pyramid_->hInterps = pyramid_->hInterps->AddElem(st[k], nullptr);
    }
    pyramid_->renderStyle = mdMAT_SPHERE_MAP;
    pyramid_->cull = 0;
    pyramid_->objectId = kPyramidId;
    Poly::UpdateVertShadeArray(pyramid_);
    pyramid_->Ops()->SetMaterial(pyramid_, cubeMaterial_);
    fxMat4 pyramidMat = Translation(kPyramidAt);
    pyramid_->Ops()->SetRelMat(pyramid_, &pyramidMat);
    const fxCubeBounds pyramidBox{-ph, -ph, -kPyramidRise, ph, ph, 0};
    pyramid_->Ops()->SetRelCube(pyramid_, &pyramidBox);
  }

  // The winged-edge square, flat shaded.
  wing_ = static_cast<Wing*>(WingClass()->vtbl->New(WingClass(), pool_));
  wing_->Ops()->SetName(wing_, "Wing");
  const REAL h = kWingHalf;
  const REAL corners[4][3] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
  for (const auto& v : corners) Wing::AddVert(wing_, 0, v, 0);
  // The first pass creates the face; later passes fetch it again as the last one, so no pointer is
  // carried across a call that adds to the wing. The edges run 0-1, 1-2, 2-3 and 3-0, closing the
  // square. The texture coordinates stay zero because the wing is given no material.
  for (INT32 j = 0; j < 4; ++j) {
    const REAL st[2] = {0, 0};
    mdWFace* face = j == 0 ? Wing::AddFace(wing_, 0) : wing_->Faces(0) + wing_->NumFaces(0) - 1;
    Wing::AddBaseFaceEdge(wing_, 0, face, st, j, (j + 1) % 4, 0);
  }
  Wing::SetEdgeWeights(wing_);
  // Taken after the four edges are in, so the count includes whatever they added.
  wing_->stNormBase = wing_->NumSTNorms();
  wing_->LodDepth = 1;
  wing_->uiLodDepth = 0;
  Wing::AddToLodDepth(wing_);
  wing_->cull = 0;
  wing_->renderStyle = mdMAT_FLATSHADE;
  wing_->objectId = kWingId;
  fxMat4 wingMat = Translation(kWingAt);
  wing_->Ops()->SetRelMat(wing_, &wingMat);
  // The square is flat, so the box is given one unit of depth on either side to keep it from
  // having no thickness.
  const fxCubeBounds wingBox{-h, -h, -1, h, h, 1};
  wing_->Ops()->SetRelCube(wing_, &wingBox);

  // The sprite with its 8 x 8 map.
  sprite_ = static_cast<mdSprite*>(mdSpriteClass()->vtbl->New(mdSpriteClass(), pool_));
  sprite_->Ops()->SetName(sprite_, "Sprite");
  auto* spriteMaterial = NewNamed<Material>(MaterialClass(), pool_, "SpriteMap");
  rnTexMap* spriteMap = NewTexMap(pool_, 8, 8, 32);
  auto* sp = static_cast<UINT32*>(rnTexMap::GetDataPtr(spriteMap));
  // Each texel spells out its own position: red is 16 times x, green 16 times y, and blue is fixed
  // at 99. Texel (3, 5) is (48, 80, 99), so a sampled pixel tells which texel it came from. The
  // largest value, 112, fits its byte.
  for (INT32 y = 0; y < 8; ++y)
    for (INT32 x = 0; x < 8; ++x)
      sp[y * 8 + x] = 0xFF000000u | UINT32(16 * x) << 16 | UINT32(16 * y) << 8 | 99u;
  spriteMaterial->Ops()->AttachMap(spriteMaterial, spriteMap, 0);
  sprite_->Ops()->SetMaterial(sprite_, spriteMaterial);
  fxMat4 spriteMat = Translation(kSpriteAt);
  sprite_->Ops()->SetRelMat(sprite_, &spriteMat);

  // The tree: World > [Camera, Point > Spot, Cube, Pyramid, Wing, Sprite].
  for (Geometry* g :
       {static_cast<Geometry*>(sprite_), static_cast<Geometry*>(wing_), static_cast<Geometry*>(pyramid_),
        static_cast<Geometry*>(cube_), static_cast<Geometry*>(point_), static_cast<Geometry*>(camera_)})
    g->Ops()->Attach(g, world_);
  // The spotlight hangs under the point light, not directly under the world, and no matrix is set
  // for it here.
  spot_->Ops()->Attach(spot_, point_);
  // The lights bind themselves to each frame from their update tasks; a
  // tree built by hand registers them as a loaded one would.
  point_->Ops()->OnAttach(point_);
  spot_->Ops()->OnAttach(spot_);

  // Adds a reference for the pointer stored in the view, apart from the one that the destructor
  // gives up through device_.
  device_->vtbl->AddRef(device_);
  view_->render = device_;
  view_->hModel = world_;
  view_->Ops()->SetCamera(view_, camera_);
}

// The host lets go of the view before the view is released. The window goes before the draw device
// it was built on, the pool after the objects made in it, and the host last, since the pool came
// from its memory system.
RenderWorld::~RenderWorld() {
  host_->view = nullptr;
  view_->vtbl->Release(view_);
  world_->vtbl->Release(world_);
  device_->vtbl->Release(device_);
  window_.reset();
  draw_.reset();
  pool_->vtbl->Release(pool_);
  host_->vtbl->Release(host_);
}

// Renders one frame; Pixel and SavePng read what the latest call left in the device.
void RenderWorld::Pump() { view_->Ops()->RenderPump(view_); }

// Reads the software device's frame port, not the window: the port's pixels when set, otherwise
// its own buffer. Rows are rowBytes apart, so with 1280 bytes a row, pixel (2, 1) starts at byte
// 1288. The coordinates are not checked and must lie inside the frame. The copy through memcpy
// avoids reading bytes through a UINT32 pointer.
UINT32 RenderWorld::Pixel(INT32 x, INT32 y) const {
  rnPort* port = SoftRenderDevice::Of(device_)->framePort;
  const UINT8* bytes = port->pixels ? port->pixels.get() : static_cast<const UINT8*>(port->ownPixels.get());
  UINT32 p;
  std::memcpy(&p, bytes + static_cast<size_t>(y) * port->rowBytes + 4 * static_cast<size_t>(x), 4);
  return p;
}

// Does nothing when the variable is unset or empty, so tests can call it unconditionally. The
// device itself hands its back port to the exporter, and the caller is not told whether a file was
// written.
void RenderWorld::SavePng(const char* name) const {
  const char* dir = std::getenv("KEMRA_PNG_DIR");
  if (!dir || !*dir) return;
  PngExporter png(std::string(dir) + "/" + name + ".png");
  device_->Ops()->SaveBackPort(device_, &png);
}

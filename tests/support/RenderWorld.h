// The reference world of the render tests, drawn by the software device
// through a render view's frame pump: a camera at the origin looking along
// +z whose material holds a 128 x 128 sphere light map (shaded at the cube's
// centre from the point light and the spotlight), a textured cube
// in mdMAT_SPHERE_MAP turned about y (each face drawing one quadrant of a
// four-colour map), a smooth-shaded pyramid in mdMAT_SPHERE_MAP (the
// cube's map, its first quadrant), a flat winged-edge square (drawn through RenderPolys)
// and a sprite. The numbers below are the scene's; world_reference.py
// works out the expected pixels from the same numbers.
#pragma once

#include <memory>

#include "core/render/ctColor.h"
#include "generic/Types.h"

struct spInstance;
struct Pool;
struct rnRender;
struct cvRender;
struct World;
struct Camera;
struct Light;
struct Poly;
struct Wing;
struct mdSprite;
struct Material;
struct rnTexMap;
class RecordingDrawDevice;
class TestOsWindow;

namespace render_world {
constexpr INT32 kWidth = 320, kHeight = 240;
constexpr REAL kViewDistance = 400.0f;
constexpr REAL kHither = -350.0f, kYon = 4000.0f;
// The cube: half-size, centre, turn about y in degrees, object id.
constexpr REAL kCubeHalf = 40.0f;
constexpr REAL kCubeAt[3] = {-60.0f, 10.0f, 300.0f};
constexpr REAL kCubeTurn = 30.0f;
constexpr INT16 kCubeId = 5;
// The cube map's four quadrant colours (red, green, blue), 4 x 4 texels.
constexpr UINT8 kQuadrant[4][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {200, 200, 40}};
// The light map: its side, ambient, diffuse and specular factors and
// specular exponent; ramp[i] = (i, 255 - i, i / 2).
constexpr INT32 kLightMapSide = 128;
constexpr REAL kAmbient = 0.2f, kDiffuse = 0.5f, kSpecular = 0.3f, kRoughness = 2.0f;
// The point light (the spotlight hangs from it, at its place): position,
// brightness, falloff distance; the spotlight's no-falloff distance.
constexpr REAL kPointAt[3] = {-200.0f, 150.0f, 0.0f};
constexpr REAL kBrightness = 0.5f, kFalloffDist = 20.0f, kSpotNoFalloff = 2.0f;
// The smooth pyramid: a square base (half-size) at its centre and an apex
// risen toward the eye; one normal per vertex, so its sphere coordinates
// (and light texels) change across every face; object id.
constexpr REAL kPyramidAt[3] = {70.0f, 25.0f, 300.0f};
constexpr REAL kPyramidHalf = 30.0f, kPyramidRise = 20.0f;
constexpr INT16 kPyramidId = 7;
// The winged-edge square: centre, half-size, object id.
constexpr REAL kWingAt[3] = {90.0f, -40.0f, 250.0f};
constexpr REAL kWingHalf = 30.0f;
constexpr INT16 kWingId = 9;
// The sprite: position and its 8 x 8 map's texel (x, y) = (16 x, 16 y, 99).
constexpr REAL kSpriteAt[3] = {60.0f, 60.0f, 300.0f};
}  // namespace render_world

class RenderWorld {
 public:
  RenderWorld();
  ~RenderWorld();
  RenderWorld(const RenderWorld&) = delete;
  RenderWorld& operator=(const RenderWorld&) = delete;

  // One frame of the view's pump.
  void Pump();

  spInstance* host() const { return host_; }
  Pool* pool() const { return pool_; }
  rnRender* device() const { return device_; }
  cvRender* view() const { return view_; }
  World* world() const { return world_; }
  Camera* camera() const { return camera_; }
  Poly* cube() const { return cube_; }
  Poly* pyramid() const { return pyramid_; }
  Wing* wing() const { return wing_; }
  mdSprite* sprite() const { return sprite_; }
  rnTexMap* lightMap() const { return lightMap_; }
  // The frame buffer's pixel (x, y), 0xAARRGGBB.
  UINT32 Pixel(INT32 x, INT32 y) const;
  // Writes the frame as NAME.png into $KEMRA_PNG_DIR when it is set.
  void SavePng(const char* name) const;

 private:
  spInstance* host_ = nullptr;
  Pool* pool_ = nullptr;
  rnRender* device_ = nullptr;
  std::unique_ptr<RecordingDrawDevice> draw_;
  std::unique_ptr<TestOsWindow> window_;
  cvRender* view_ = nullptr;
  World* world_ = nullptr;
  Camera* camera_ = nullptr;
  Material* lightMaterial_ = nullptr;
  rnTexMap* lightMap_ = nullptr;
  Light* point_ = nullptr;
  Light* spot_ = nullptr;
  Poly* cube_ = nullptr;
  Material* cubeMaterial_ = nullptr;
  Poly* pyramid_ = nullptr;
  Wing* wing_ = nullptr;
  mdSprite* sprite_ = nullptr;
};

// The reference scene that render devices are compared on: a world built in
// code (a camera over a 4 x 4 grid of cells, one render style in each, its
// textures made here) drawn through a render view's frame pump, so that
// every device receives the same calls. The scene draws at any size: the
// grid fills the largest 4:3 rectangle centred in the view, and the camera's
// view distance grows with that rectangle's width, so each cell's contents
// stay inside the cell's rectangle (CellRect) at every size. The view shows
// each frame in a window whose pixels are kept (Frame), whichever device drew
// it; the frame can be written as a PNG into $KEMRA_PNG_DIR.
//
// One scene serves one device: texture maps keep the data of the device that
// bound them (side planes, reduced levels), and the device calls back the
// view of the host it was made with, so the scene is built on that host.
#pragma once

#include <memory>
#include <vector>

#include "generic/Types.h"

struct spInstance;
struct Pool;
struct rnRender;
struct cvRender;
struct World;
struct Camera;
struct Light;
struct Geometry;
struct Material;
struct rnTexMap;
class TestOsWindow;
class DibContext;
struct osDevice;

namespace reference_scene {

constexpr INT32 kColumns = 4, kRows = 4, kCells = kColumns * kRows;

// The cells, row by row from the top left; each names the render style its
// object shows.
enum Cell : INT32 {
  kOrientShade,   // a turned cube, mdMAT_ORIENTSHADE (12)
  kMapQuad,       // a quad tilted in depth, mdMAT_MAP (1)
  kProjMap,       // the same quad, mdMAT_PROJ (2)
  kMaskMap,       // a quad with transparent texels over a flat backing, mdMAT_MASK_MAP (3)
  kAlphaTint,     // mdMAT_MAP with an alpha-tinted side plane over a flat backing
  kAlphaComp,     // mdMAT_MAP with an alpha-composited side plane over a flat backing
  kSprite,        // a sprite at the cell's projected centre (texels 0 transparent)
  kSphereMap,     // a turned cube, mdMAT_SPHERE_MAP (17) over the light map lit from the light list
  kBumpSphere,    // a quad, mdMAT_SPHERE_MAP with a bump map as map 0
  kWireframe,     // a turned cube, mdMAT_WIREFRAME (5)
  kOutline,       // a turned cube, flat with mdMAT_OUTLINE
  kDoubleSided,   // a folded sheet, one side wound each way, not culled
  kFlatShade,     // a turned cube, mdMAT_FLATSHADE (0)
  kSmoothMap,     // a tilted quad, mdMAT_MAP with mdMAT_ANTIALIAS
  kTransShade,    // a half-transparent quad over a flat backing, mdMAT_TRANSSHADE (13)
  kCornerSprite,  // a sprite drawn with style 0x7F7F7F7F at the view's bottom-right corner
};

const CHAR* CellName(INT32 cell);

// A screen rectangle: left and top inside, right and bottom outside.
struct Rect {
  INT32 left, top, right, bottom;
  bool Contains(INT32 x, INT32 y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The grid: the largest 4:3 rectangle centred in a view of width x height.
Rect GridRect(INT32 width, INT32 height);
// Cell `cell`'s part of the grid. The corner sprite lies in kCornerSprite's
// rectangle when the view is 4:3 (it is placed from the view's corner).
Rect CellRect(INT32 cell, INT32 width, INT32 height);

// Object ids: cell c's objects answer c + 1 (backings and sprites too).
constexpr INT16 ObjectId(INT32 cell) { return static_cast<INT16>(cell + 1); }

}  // namespace reference_scene

class ReferenceScene {
 public:
  // Builds the world in a new pool of `host`, which must be the host the
  // device is made with, with the authoring classes and the OS services
  // installed (NewHost makes such a host). With none the scene makes its own
  // host (for the in-engine software device).
  explicit ReferenceScene(spInstance* host = nullptr);
  ~ReferenceScene();
  ReferenceScene(const ReferenceScene&) = delete;
  ReferenceScene& operator=(const ReferenceScene&) = delete;

  // A host set up as the scene needs it; the caller releases it.
  static spInstance* NewHost();

  // Readies `device` for frames of width x height: InitRender on (0, 0,
  // width, height) and a black background. Answers InitRender's result.
  static INT32 InitDevice(rnRender* device, INT32 width, INT32 height);

  // One frame of the view's pump drawn by `device` (readied by InitDevice at
  // the same size) and shown in the scene's window. The view holds the
  // device only during the call.
  void Draw(rnRender* device, INT32 width, INT32 height);

  spInstance* host() const { return host_; }
  Pool* pool() const { return pool_; }
  World* world() const { return world_; }
  Camera* camera() const { return camera_; }
  cvRender* view() const { return view_; }

  // The window's pixels after the last Draw, 0xAARRGGBB, top row first,
  // width() x height().
  const UINT32* Frame() const;
  INT32 width() const { return width_; }
  INT32 height() const { return height_; }
  UINT32 Pixel(INT32 x, INT32 y) const { return Frame()[static_cast<size_t>(y) * width_ + x]; }
  // Writes the last frame as NAME.png into $KEMRA_PNG_DIR when it is set;
  // answers whether a file was written.
  bool SavePng(const char* name) const;

 private:
  void Build();
  void Resize(INT32 width, INT32 height);

  spInstance* host_ = nullptr;
  bool ownHost_ = false;
  Pool* pool_ = nullptr;
  cvRender* view_ = nullptr;
  World* world_ = nullptr;
  Camera* camera_ = nullptr;
  Light* light_ = nullptr;
  std::vector<Material*> materials_;
  std::unique_ptr<DibContext> dib_;
  osDevice* draw_ = nullptr;
  std::unique_ptr<TestOsWindow> window_;
  INT32 width_ = 0, height_ = 0;
};

// Writes `pixels` (0xAARRGGBB, top row first) as NAME.png into
// $KEMRA_PNG_DIR when it is set; answers whether a file was written.
bool SaveFramePng(const char* name, const UINT32* pixels, INT32 width, INT32 height);

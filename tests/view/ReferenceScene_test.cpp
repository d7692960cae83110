// The reference scene (tests/support/ReferenceScene.h) drawn by the
// in-engine software device at several sizes: every cell shows its object
// and nothing reaches past its cell (by pixels and by the object ids of the
// info buffer), nothing is drawn outside the grid, the window shows the
// device's frame, both sprites sit where the placement rules put them, the
// line styles draw in their colours, the half-transparent cell matches
// reference_scene_reference.py pixel by pixel, and the same scene drawn
// twice, or by two scenes, gives the same frame. The frames are written as
// PNGs into $KEMRA_PNG_DIR.
#include "support/ReferenceScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPort.h"
#include "support/ScreenQuad.h"

// A named namespace: the render tests share one translation unit in the
// unity build, and the scene's names stay here.
namespace reference_scene_test {

using namespace reference_scene;

#include "render/ReferenceSceneReference.inc"

constexpr UINT32 kRgb = 0xFFFFFF;

// A scene with its own host and an in-engine software device readied at
// width x height.
struct SoftScene {
  ReferenceScene scene;
  rnRender* device = nullptr;
  SoftScene(INT32 width, INT32 height) {
    CreateSoftwareRenderer(scene.host(), &device);
    EXPECT_EQ(ReferenceScene::InitDevice(device, width, height), 0);
  }
  ~SoftScene() { device->vtbl->Release(device); }
  void Draw(INT32 width, INT32 height, INT32 frames = 2) {
    for (INT32 i = 0; i < frames; ++i) scene.Draw(device, width, height);
  }
  std::vector<UINT32> Frame() const {
    std::vector<UINT32> f(scene.Frame(), scene.Frame() + static_cast<size_t>(scene.width()) * scene.height());
    for (UINT32& p : f) p &= kRgb;
    return f;
  }
  // The device's own frame buffer pixel.
  UINT32 PortPixel(INT32 x, INT32 y) const {
    rnPort* port = SoftRenderDevice::Of(device)->framePort;
    const UINT8* bytes = port->pixels ? port->pixels.get() : static_cast<const UINT8*>(port->ownPixels.get());
    UINT32 p;
    std::memcpy(&p, bytes + static_cast<size_t>(y) * port->rowBytes + 4 * static_cast<size_t>(x), 4);
    return p & kRgb;
  }
  INT32 Info(INT32 x, INT32 y) const {
    const INT32 pt[2] = {x, y};
    return device->Ops()->GetObjectInfo(device, pt);
  }
};

// The cell whose rectangle holds (x, y), or -1.
INT32 CellAt(INT32 x, INT32 y, INT32 width, INT32 height) {
  for (INT32 c = 0; c < kCells; ++c)
    if (CellRect(c, width, height).Contains(x, y)) return c;
  return -1;
}

struct SizeCase {
  INT32 width, height;
};

TEST(ReferenceScene, EveryCellShowsItsObjectAndNothingLeavesItsCell) {
  const SizeCase kSizes[] = {{640, 480}, {160, 120}, {400, 200}};
  for (const SizeCase& size : kSizes) {
    const INT32 W = size.width, H = size.height;
    SCOPED_TRACE(std::to_string(W) + " x " + std::to_string(H));
    SoftScene s(W, H);
    s.Draw(W, H);
    s.scene.SavePng(("reference_scene_" + std::to_string(W) + "x" + std::to_string(H)).c_str());
    const std::vector<UINT32> frame = s.Frame();
    const bool fourByThree = W * 3 == H * 4;
    // The corner sprite's rectangle by the placement rule: 8 x 8 texels,
    // right edge 4 and bottom edge 20 pixels inside the view.
    const Rect corner{W - 4 - 8, H - 20 - 8, W - 4, H - 20};

    INT32 lit[kCells] = {};
    INT32 outsideGrid = 0, strayInfo = 0;
    for (INT32 y = 0; y < H; ++y)
      for (INT32 x = 0; x < W; ++x) {
        const UINT32 p = frame[static_cast<size_t>(y) * W + x];
        ASSERT_EQ(p, s.PortPixel(x, y)) << "window and frame differ at " << x << ", " << y;
        const INT32 cell = CellAt(x, y, W, H);
        if (p != 0) {
          if (cell >= 0)
            ++lit[cell];
          else if (!corner.Contains(x, y) && outsideGrid++ < 3)
            ADD_FAILURE() << "pixel outside the grid at " << x << ", " << y;
        }
        // An object id names the object of the cell the pixel lies in.
        const INT32 info = s.Info(x, y);
        const INT32 owner = corner.Contains(x, y) ? kCornerSprite : cell;
        if (info != 0 && info != ObjectId(owner) && strayInfo++ < 3)
          ADD_FAILURE() << "object " << info << " at " << x << ", " << y << " in cell " << CellName(owner);
      }
    EXPECT_EQ(outsideGrid, 0);
    EXPECT_EQ(strayInfo, 0);
    for (INT32 c = 0; c < kCells; ++c) {
      if (c == kCornerSprite && !fourByThree) continue;
      const Rect r = CellRect(c, W, H);
      const INT32 area = (r.right - r.left) * (r.bottom - r.top);
      // A filled object covers a good part of its cell; lines and sprites less.
      const INT32 least = c == kWireframe ? area / 50 : (c == kSprite || c == kCornerSprite) ? 40 : area / 8;
      EXPECT_GE(lit[c], least) << CellName(c);
      EXPECT_LT(lit[c], area) << CellName(c) << " fills its whole cell";
    }

    // The corner sprite: its texels exactly, (32 x, 255, 32 y + 1).
    for (INT32 y = 0; y < 8; ++y)
      for (INT32 x = 0; x < 8; ++x)
        EXPECT_EQ(frame[static_cast<size_t>(corner.top + y) * W + corner.left + x],
                  UINT32(32 * x) << 16 | 255u << 8 | UINT32(32 * y + 1))
            << "corner sprite texel " << x << ", " << y;

    // The projected sprite: its 16 x 16 disc centred on the projection of the
    // cell's centre (500, 375) on the grid's plane, where a world unit is
    // (grid width / 4000) pixels; texels outside the disc are transparent.
    const Rect grid = GridRect(W, H);
    const double scale = (grid.right - grid.left) / 4000.0;
    const double cx = W / 2 + 500.0 * scale, cy = H / 2 - 375.0 * scale;
    INT32 left = W, top = H;
    const Rect cell = CellRect(kSprite, W, H);
    for (INT32 y = cell.top; y < cell.bottom; ++y)
      for (INT32 x = cell.left; x < cell.right; ++x)
        if (frame[static_cast<size_t>(y) * W + x]) left = std::min(left, x), top = std::min(top, y);
    // The disc's leftmost opaque texels lie in column 1, its topmost in row 1.
    --left, --top;
    EXPECT_NEAR(left, std::floor(cx) - 8, 1.0);
    EXPECT_NEAR(top, std::floor(cy) - 8, 1.0);
    for (INT32 y = 0; y < 16; ++y)
      for (INT32 x = 0; x < 16; ++x) {
        const INT32 dx = 2 * x - 15, dy = 2 * y - 15;
        const UINT32 want = dx * dx + dy * dy < 225 ? 0xFF0000u | UINT32(16 * x) << 8 | UINT32(16 * y) : 0u;
        EXPECT_EQ(frame[static_cast<size_t>(top + y) * W + left + x], want)
            << "sprite texel " << x << ", " << y;
      }
  }
}

// The wireframe draws in its object's line colour, the outline in the
// world's.
TEST(ReferenceScene, WireframeAndOutlineDrawInTheirLineColours) {
  const INT32 W = 640, H = 480;
  SoftScene s(W, H);
  s.Draw(W, H);
  const std::vector<UINT32> frame = s.Frame();
  const struct {
    INT32 cell;
    UINT32 colour;
    INT32 least;  // pixels; the outline shows where the faces leave its pixels
  } kLines[] = {{kWireframe, 0x50FF78, 200}, {kOutline, 0xFF3CC8, 40}};
  for (const auto& line : kLines) {
    const Rect r = CellRect(line.cell, W, H);
    INT32 n = 0;
    for (INT32 y = r.top; y < r.bottom; ++y)
      for (INT32 x = r.left; x < r.right; ++x) n += frame[static_cast<size_t>(y) * W + x] == line.colour;
    EXPECT_GE(n, line.least) << CellName(line.cell);
  }
}

// The half-transparent cell, pixel by pixel against
// reference_scene_reference.py: the quad halves its flat colour over the
// backing's and over the background; pixels within 1.5 pixels of an edge
// are not judged.
TEST(ReferenceScene, HalfTransparentCellMatchesTheReference) {
  const INT32 W = 640, H = 480;
  SoftScene s(W, H);
  s.Draw(W, H);
  const std::vector<UINT32> frame = s.Frame();
  const Rect r = CellRect(kTransShade, W, H);
  INT32 judged[4] = {}, wrong = 0;
  for (INT32 y = r.top; y < r.bottom; ++y)
    for (INT32 x = r.left; x < r.right; ++x) {
      const REAL px = x + 0.5f, py = y + 0.5f;
      const REAL inQuad = QuadEdgeDistance(kTransCorners, px, py);
      const REAL inBacking = QuadEdgeDistance(kBackingCorners, px, py);
      if (std::fabs(inQuad) < 1.5f || std::fabs(inBacking) < 1.5f) continue;
      const INT32 kind = (inQuad > 0 ? 2 : 0) + (inBacking > 0 ? 1 : 0);
      static const UINT32 kWant[4] = {0, kBackingColour, kTransOverBlack, kTransOverBacking};
      ++judged[kind];
      const UINT32 p = frame[static_cast<size_t>(y) * W + x];
      if (p != kWant[kind] && wrong++ < 5)
        ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << p << " for " << kWant[kind];
    }
  EXPECT_EQ(wrong, 0);
  // Background, backing alone, the quad's sliver below the backing, the quad
  // over the backing.
  const INT32 kLeast[4] = {1000, 200, 10, 2000};
  for (INT32 kind = 0; kind < 4; ++kind) EXPECT_GT(judged[kind], kLeast[kind]) << "kind " << kind;
}

// Frames are reproducible: the same scene drawn again, and a second scene on
// its own host and device, give the same pixels.
TEST(ReferenceScene, FramesRepeatExactly) {
  const INT32 W = 160, H = 120;
  SoftScene a(W, H), b(W, H);
  a.Draw(W, H);
  const std::vector<UINT32> first = a.Frame();
  a.Draw(W, H, 1);
  b.Draw(W, H);
  EXPECT_TRUE(a.Frame() == first);
  EXPECT_TRUE(b.Frame() == first);
}

}  // namespace reference_scene_test

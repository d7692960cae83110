// The sample world (build/samples/world.kwc) drawn without shell or core:
// the package is loaded whole into an engine host of its own, its models
// are attached to its world as the world's start attaches them, and a
// render view pumps frames through the in-engine software device of the
// player's configuration into a window whose pixels are kept. The clock is
// the fake one: each frame sets it, so frames depend on the content only.
// These are the reference frames the player's end-to-end test compares its
// own with, and the benchmark's peer.
//
// Time: the cube's track starts at the first frame drawn (its script
// attaches the track on its first update), so frame times count from the
// first call of Draw.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "generic/Types.h"

struct spInstance;
struct Pool;
struct rnRender;
struct cvRender;
struct World;
struct Geometry;
struct osDevice;
class TestOsWindow;
class DibContext;

class SampleWorld {
 public:
  // Loads the world package (a host path) for frames of width x height.
  // The fake clock is taken for the object's life and then given back as it
  // was (cleared, or at the time it showed).
  SampleWorld(const std::string& worldFile, INT32 width, INT32 height);
  ~SampleWorld();
  SampleWorld(const SampleWorld&) = delete;
  SampleWorld& operator=(const SampleWorld&) = delete;

  // The package loaded and its world "World" found; else Draw does nothing
  // and error() tells the engine error (or 13: no world).
  bool loaded() const { return world_ != nullptr; }
  INT32 error() const { return error_; }

  // One frame of the view's pump, `ms` milliseconds after the first frame
  // (the first call draws at its own time; times must not go back).
  void Draw(UINT32 ms);
  // Frame `frame` (1-based) of a run at `fps` frames a second whose first
  // frame is frame 1: Draw((frame - 1) * 1000 / fps). Frames are drawn in
  // order; the ones in between are drawn too, so every update runs.
  void DrawFrame(INT32 frame, INT32 fps);
  INT32 framesDrawn() const { return frames_; }

  // The window's pixels after the last Draw, 0xAARRGGBB, top row first.
  const UINT32* Frame() const;
  INT32 width() const { return width_; }
  INT32 height() const { return height_; }
  UINT32 Pixel(INT32 x, INT32 y) const { return Frame()[static_cast<size_t>(y) * width_ + x]; }
  // The last frame as RGB bytes, top row first, as kemra-play's PNG frames
  // read back (empty before the first Draw).
  std::vector<UINT8> FrameRgb() const;
  // Writes the last frame as a PNG file; answers whether it was written.
  bool WritePng(const std::string& path) const;

  spInstance* host() const { return host_; }
  Pool* pool() const { return pool_; }
  World* world() const { return world_; }
  cvRender* view() const { return view_; }
  // The geometry of that name in the world's tree, or null.
  Geometry* Find(const char* name) const;

 private:
  spInstance* host_ = nullptr;
  Pool* pool_ = nullptr;
  World* world_ = nullptr;
  rnRender* device_ = nullptr;
  cvRender* view_ = nullptr;
  std::unique_ptr<DibContext> dib_;
  osDevice* draw_ = nullptr;
  std::unique_ptr<TestOsWindow> window_;
  INT32 width_ = 0, height_ = 0;
  INT32 error_ = 0;
  INT32 frames_ = 0;
  UINT32 startMs_ = 0;
  std::optional<UINT32> savedClock_;
};

// The path of the built sample's world package, from the build folder the
// tests and benchmarks are given (KEMRA_SAMPLE_DIR), else "".
std::string SampleWorldFile();

// The share of pixels of two RGB frames with a channel more than 3 apart;
// all of them (1) when the sizes differ or the frames are empty.
inline double ShareBeyond(const std::vector<UINT8>& a, const std::vector<UINT8>& b) {
  if (a.size() != b.size() || a.empty()) return 1.0;
  size_t beyond = 0;
  for (size_t i = 0; i < a.size(); i += 3) {
    bool far = false;
    for (size_t c = 0; c < 3; ++c) far = far || std::abs(int(a[i + c]) - int(b[i + c])) > 3;
    beyond += far;
  }
  return static_cast<double>(beyond) / static_cast<double>(a.size() / 3);
}

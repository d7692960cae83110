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

#include <memory>
#include <string>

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
  // The fake clock is taken for the object's life.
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
};

// The path of the built sample's world package, from the build folder the
// tests and benchmarks are given (KEMRA_SAMPLE_DIR), else "".
std::string SampleWorldFile();

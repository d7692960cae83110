// An independent rasteriser to compare the software device with: Mesa's
// software rasteriser (GALLIUM_DRIVER=softpipe unless the caller chose a
// driver) on EGL's surfaceless platform, drawing screen-space triangles into
// a framebuffer object of RGBA8 colour and 32-bit float depth, read back as
// frame pixels (0xAARRGGBB, top row first) and depths.
//
// Coordinates are the software device's: x and y in pixels with y downwards,
// a pixel's centre at (column + 0.5, row + 0.5); depths are mapped linearly
// from the caller's [zNear, zFar] onto Mesa's [0, 1] and back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct MesaVertex {
  float x, y, z;
};

// One flat-coloured triangle; color is a frame pixel 0xAARRGGBB.
struct MesaTriangle {
  MesaVertex v[3];
  uint32_t color;
};

// A 2-D texture: texels 0xAARRGGBB, rows from the top (t = 0 is the first
// row), repeating in both directions, sampled at the nearest texel or
// linearly between four.
struct MesaTexture {
  int width = 0, height = 0;
  std::vector<uint32_t> texels;
  bool linear = false;
};

// A vertex of a textured triangle: screen x and y, depth z, the projection
// factor w (d / (d + view z); 1 draws the texture affinely) and the plain
// (not premultiplied) coordinates of texture 0 and texture 1.
struct MesaTexVertex {
  float x, y, z, w;
  float s, t, s1, t1;
};
struct MesaTexTriangle {
  MesaTexVertex v[3];
};

// How textured triangles meet the frame.
struct MesaTexState {
  bool alphaTest = false;  // fragments whose texel alpha is 0 are dropped (depth untouched)
  bool blend = false;      // source over the frame by the texel's alpha
  bool modulate = false;   // texture 1 multiplies texture 0 (two units)
};

class MesaReference {
 public:
  // A context with a width x height target, or none with *why telling what
  // failed (no EGL display, no context, no framebuffer).
  static std::unique_ptr<MesaReference> Open(int width, int height, std::string* why);
  ~MesaReference();
  MesaReference(const MesaReference&) = delete;
  MesaReference& operator=(const MesaReference&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The renderer's name as GL reports it (for messages).
  std::string Renderer() const;

  // The depth range of the scene: a depth z is drawn at (z - zNear) / (zFar - zNear).
  void SetDepthRange(float zNear, float zFar);
  // Colour and depth cleared (depth in the caller's units, clamped to the range).
  void Clear(uint32_t color, float depth);
  // Triangles drawn with the depth test "strictly less" and depth writes on,
  // no blending, no culling.
  void DrawTriangles(const std::vector<MesaTriangle>& triangles);
  // Textured triangles, perspective-correct by each vertex's w, with the
  // same depth test; texture 1 is used only with state.modulate.
  void DrawTexturedTriangles(const std::vector<MesaTexTriangle>& triangles, const MesaTexture& texture0,
                             const MesaTexture* texture1, const MesaTexState& state);
  // Waits for every drawing command (glFinish).
  void Finish();
  // The pixels, rows from the top, 0xAARRGGBB.
  std::vector<uint32_t> ReadColor();
  // The depths in the caller's units, rows from the top.
  std::vector<float> ReadDepth();

 private:
  MesaReference() = default;
  struct State;
  std::unique_ptr<State> state_;
  int width_ = 0;
  int height_ = 0;
  float zNear_ = 0.0f;
  float zFar_ = 1.0f;
};

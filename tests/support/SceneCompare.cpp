// Comparing two devices' frames of the reference scene.
#include "support/SceneCompare.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace reference_scene {

// Averages the squared differences of the low three bytes of each pixel, so alpha never counts.
// The rectangle's right and bottom are exclusive and nothing is clipped, so it must lie within
// both frames.
double Psnr(const UINT32* a, const UINT32* b, INT32 width, const Rect& r) {
  double sum = 0.0;
  int64_t n = 0;
  for (INT32 y = r.top; y < r.bottom; ++y)
    for (INT32 x = r.left; x < r.right; ++x) {
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
      for (INT32 shift = 0; shift < 24; shift += 8) {
        const double d =
            static_cast<double>((a[i] >> shift) & 0xFF) - static_cast<double>((b[i] >> shift) & 0xFF);
        sum += d * d;
        ++n;
      }
    }
  // Zero error would divide by zero below, so it gets a fixed 99, as does an empty rectangle.
  // Channels all 5 apart give a mean of 25, about 34.2 dB.
  if (n == 0 || sum == 0.0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

double ComparisonGoal(INT32 cell) {
  switch (cell) {
    case kOrientShade:
    case kMapQuad:
    case kProjMap:
    case kMaskMap:
    case kAlphaTint:
    case kAlphaComp:
    case kSprite:
    case kCornerSprite:
      return 26.0;
    case kSphereMap:
    case kOutline:
    case kBumpSphere:
    case kWireframe:
      return 20.0;
    default:
      // Psnr cannot go below 0, as the mean is at most 255 squared, so this goal is always met.
      return 0.0;
  }
}

std::vector<UINT32> WindowFrame(HWND window, INT32 width, INT32 height) {
  std::vector<UINT32> out(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  platform::WindowPixelsView v{};
  // On failure the frame still has its full size, all zero, so indexing it stays valid.
  if (!platform::WindowPixels(window, &v) || !v.bits) return out;
  for (INT32 y = 0; y < height && y < v.height; ++y)
    for (INT32 x = 0; x < width && x < v.width; ++x) {
      UINT32 p = 0;
      // Rows are stepped by rowBytes, which need not equal 4 * width; memcpy needs no alignment.
      std::memcpy(&p, v.bits + static_cast<size_t>(y) * v.rowBytes + 4 * static_cast<size_t>(x), 4);
      out[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          0xFF000000u | (p & 0xFFFFFF);
    }
  return out;
}

void SaveComparison(const std::string& stem, const char* nameA, const UINT32* a, const char* nameB,
                    const UINT32* b, INT32 width, INT32 height) {
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  SaveFramePng((stem + "_" + nameA).c_str(), a, width, height);
  SaveFramePng((stem + "_" + nameB).c_str(), b, width, height);
  std::vector<UINT32> difference(n);
  for (size_t i = 0; i < n; ++i) {
    UINT32 d = 0xFF000000u;
    for (INT32 shift = 0; shift < 24; shift += 8) {
      const INT32 ca = static_cast<INT32>((a[i] >> shift) & 0xFF),
                  cb = static_cast<INT32>((b[i] >> shift) & 0xFF);
      // Each difference fits in 0 to 255, so no channel spills into the next: 0x10 against 0x30
      // gives 0x20.
      d |= static_cast<UINT32>(std::abs(ca - cb)) << shift;
    }
    difference[i] = d;
  }
  SaveFramePng((stem + "_difference").c_str(), difference.data(), width, height);
}

}  // namespace reference_scene

// kdump's description of cameras and lights in a pool image, read from the
// image's own bytes: a camera's projection, light model and light-map
// reference; a light's switches, colour, brightness, distances (stored and
// as editor distances) and spot angles.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/scene/world/Camera.h"
#include "core/scene/world/Light.h"
#include "kdump.h"

namespace {

// Copies the four bytes, since the offset need not be aligned for a REAL. There is no range check
// here: the caller must know that at + 4 lies within the image.
REAL KdSceneReal(const std::vector<UINT8>& b, size_t at) {
  REAL v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

const char* KdSceneYesNo(UINT32 word) { return word ? "yes" : "no"; }

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Reads the fields at the offsets of this build's Camera, so that layout must match the one stored
// in the image. The size test covers the block only; the caller must pass a block that lies wholly
// inside the image.
void DumpCamera(const std::vector<UINT8>& image, size_t data, UINT32 size) {
  if (size < sizeof(Camera)) {
    std::printf("    camera: %u bytes, too short\n", size);
    return;
  }
  // The attributes are read by position: three reals, the projection word (nonzero means
  // orthographic), then two signed integers. A change to their order in Camera must be followed
  // here.
  const size_t s = data + offsetof(Camera, attributes);
  std::printf("    camera: view distance %.6g, hither %.6g, yon %.6g, %s, size %d x %d\n",
              KdSceneReal(image, s), KdSceneReal(image, s + 4), KdSceneReal(image, s + 8),
              WordAt(image, s + 12) ? "orthographic" : "perspective",
              static_cast<INT32>(WordAt(image, s + 16)), static_cast<INT32>(WordAt(image, s + 20)));
  // Seven consecutive words: five reals, then the two switches at 20 and 24.
  const size_t m = data + offsetof(Camera, lightModel);
  std::printf("    light model: fog %.6g to %.6g, colour %.6g %.6g %.6g, fog %s, lights %s\n",
              KdSceneReal(image, m), KdSceneReal(image, m + 4), KdSceneReal(image, m + 8),
              KdSceneReal(image, m + 12), KdSceneReal(image, m + 16), KdSceneYesNo(WordAt(image, m + 20)),
              KdSceneYesNo(WordAt(image, m + 24)));
  // The reference is printed as the number stored in the image; it is not followed to a block.
  std::printf("    light map: reference %u, patch word 0x%08X\n",
              WordAt(image, data + offsetof(Camera, hMaterial)),
              WordAt(image, data + offsetof(Camera, patchCamera)));
}

void DumpLight(const std::vector<UINT8>& image, size_t data, UINT32 size) {
  if (size < sizeof(Light)) {
    std::printf("    light: %u bytes, too short\n", size);
    return;
  }
  // The switches, colour and brightness are read by position from here, the distances and angles
  // by their member offsets.
  const size_t a = data + offsetof(Light, lightAttrs);
  const REAL falloff = KdSceneReal(image, a + offsetof(mdLightAttributes, falloffDist));
  const REAL noFalloff = KdSceneReal(image, a + offsetof(mdLightAttributes, noFalloffDist));
  std::printf("    light: normals %s, falloff %s, spotlight %s, colour %.6g %.6g %.6g, brightness %.6g\n",
              KdSceneYesNo(WordAt(image, a)), KdSceneYesNo(WordAt(image, a + 4)),
              KdSceneYesNo(WordAt(image, a + 8)), KdSceneReal(image, a + 12), KdSceneReal(image, a + 16),
              KdSceneReal(image, a + 20), KdSceneReal(image, a + 24));
  // Each distance is shown as stored and, in brackets, times 72: a stored 1.5 prints as 1.5 (108).
  std::printf(
      "    distances: falloff %.6g (%.6g), no falloff %.6g (%.6g); spot angle %.6g, falloff angle %.6g\n",
      falloff, falloff * 72, noFalloff, noFalloff * 72,
      KdSceneReal(image, a + offsetof(mdLightAttributes, SpotAngle)),
      KdSceneReal(image, a + offsetof(mdLightAttributes, SpotFalloffAngle)));
}
#pragma GCC diagnostic pop

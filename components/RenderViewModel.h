// The view model the hardware render devices share: they project in their
// own code. A view distance d puts the eye at z = -d, the centre (cx, cy) is
// the middle of the view, y grows downwards on the screen, hither and yon
// bound the visible depths, and four planes through the eye and the view's
// edges bound the sides.
//
// A device type D has the REAL fields left, top, right, bottom, halfWidth,
// halfHeight (the centre), viewDistance, hither and yon, the planes
// (rnPlane[4] in rnViewPlaneEnum order), and answers
// `static bool Orthographic(const D*)`.
#pragma once

#include <cmath>
#include <cstring>

#include "core/render/rnRender.h"

namespace view_model {

// An orthographic view's distance and hither.
constexpr REAL kOrthoDistance = 14000.0f;
constexpr REAL kOrthoHither = -14000.0f;
// A projection change smaller than this leaves the view alone.
constexpr REAL kProjectEpsilon = 0.00001f;
// The hither never comes nearer to the eye than this part of d.
constexpr REAL kHitherFloor = 0.03125f;
// Degrees of one radian, as the level of detail turns a stored cosine back.
constexpr REAL kDegreesPerRadian = 57.29578f;
constexpr REAL kRadiansPerDegree = 3.14159265358979f / 180.0f;

// A plane (nx, ny, nz) / length with offset c / length; all zero when the
// normal has no length (a view of no size at distance 0).
inline void SetPlane(rnPlane& plane, REAL nx, REAL ny, REAL nz, REAL c) {
  const REAL length = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (!(length > 0.0f)) {
    plane = rnPlane{};
    return;
  }
  plane.normal[0] = nx / length;
  plane.normal[1] = ny / length;
  plane.normal[2] = nz / length;
  plane.offset = c / length;
}

// The four side planes: top (0, -d, a), left (d, 0, a), bottom (0, d, a),
// right (-d, 0, a), each over its length, with offset d a over the length,
// a being the distance of that edge from the centre.
template <class D>
void ComputePlanes(D* self) {
  const REAL d = self->viewDistance;
  const REAL top = self->halfHeight - self->top, left = self->halfWidth - self->left;
  const REAL bottom = self->bottom - self->halfHeight, right = self->right - self->halfWidth;
  SetPlane(self->planes[rnTOP], 0.0f, -d, top, d * top);
  SetPlane(self->planes[rnLEFT], d, 0.0f, left, d * left);
  SetPlane(self->planes[rnBOTTOM], 0.0f, d, bottom, d * bottom);
  SetPlane(self->planes[rnRIGHT], -d, 0.0f, right, d * right);
}

// The projection of one point of n values into dst; true when its depth was
// at or beyond the hither (not raised). The depth is the third value, or
// `depth` for a point of two.
template <class D>
bool ProjectOne(const D* self, INT32 n, REAL depth, const REAL* src, REAL* dst) {
  if (n < 2) return true;
  std::memmove(dst, src, static_cast<size_t>(n) * sizeof(REAL));
  REAL z = n >= 3 ? src[2] : depth;
  bool kept = true;
  if (z < self->hither) {
    z = self->hither;
    kept = false;
    if (n >= 3) dst[2] = z;
  }
  const REAL x = src[0], y = src[1];
  if (D::Orthographic(self)) {
    dst[0] = self->halfWidth + x;
    dst[1] = self->halfHeight - y;
    return kept;
  }
  // The perspective factor applies once to every value: x and y around the
  // centre, the depth (z d / (d + z)) and whatever the point carries after it.
  const REAL s = self->viewDistance / (z + self->viewDistance);
  dst[0] = self->halfWidth + s * x;
  dst[1] = self->halfHeight - s * y;
  for (INT32 i = 2; i < n; ++i) dst[i] *= s;
  return kept;
}

// Limits a projected point to the view bounds; true when it was inside.
template <class D>
bool ClampToView(const D* self, REAL* dst) {
  bool inside = true;
  if (dst[0] < self->left) {
    dst[0] = self->left;
    inside = false;
  } else if (dst[0] > self->right) {
    dst[0] = self->right;
    inside = false;
  }
  if (dst[1] < self->top) {
    dst[1] = self->top;
    inside = false;
  } else if (dst[1] > self->bottom) {
    dst[1] = self->bottom;
    inside = false;
  }
  return inside;
}

// A screen point (x, y, projected depth) back into view space.
template <class D>
void UnProject(const D* self, const REAL* src, REAL* dst) {
  const REAL x = src[0] - self->halfWidth, y = -(src[1] - self->halfHeight), z = src[2];
  dst[0] = x;
  dst[1] = y;
  dst[2] = z;
  if (D::Orthographic(self)) return;
  // The inverse of z' = z d / (d + z): z = z' d / (d - z'), and x and y
  // grow by the same factor.
  const REAL d = self->viewDistance;
  const REAL f = -d / (z - d);
  dst[0] = x * f;
  dst[1] = y * f;
  dst[2] = z * f;
}

}  // namespace view_model

// Shared by the winged-edge mesh tests: the mesh fixture (the polygon mesh
// host with the Wing class added), level 0 built from a face list the way
// AddPolyToWing builds it from triangles (boundary edges and their ends
// weigh 10000), a six-quad cube and open quad grids, and the five per-frame
// areas that the display pass otherwise cuts from the device's frame block.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "core/kernel/exSys.h"
#include "core/scene/meshes/Wing.h"
#include "platform/LowMemory.h"
#include "scene/PolyTestKit.h"
#include "support/ByteStream.h"

using WingFace = std::vector<INT32>;

class WingFixture : public PolyFixture {
 protected:
  void SetUp() override {
    PolyFixture::SetUp();
    if (spClass* cls = RegistryClass("Wing")) AddTestClasses(host_, {cls});
  }

  // A mesh as Init leaves it: defaults, texture and position arrays, level 0.
  Wing* NewWing() {
    spClass* cls = RegistryClass("Wing");
    auto* w = static_cast<Wing*>(cls->vtbl->New(cls, pool_));
    return w;
  }

  // Level 0 from positions and faces (corner lists, each turning the same way
  // seen from outside). With boundaryCreased, every edge with a free side and
  // its two ends weigh 10000. The texture coordinates of a corner are its
  // position's x and y; stNormBase takes the records made.
  static void BuildLevel0(Wing* w, const std::vector<PolyVert>& verts, const std::vector<WingFace>& faces,
                          bool boundaryCreased) {
    for (const PolyVert& v : verts) Wing::AddVert(w, 0, v.data(), 0);
    for (const WingFace& face : faces) {
      mdWFace* f = Wing::AddFace(w, 0);
      const INT32 n = static_cast<INT32>(face.size());
      for (INT32 j = 0; j < n; ++j) {
        const INT32 a = face[static_cast<size_t>(j)], b = face[static_cast<size_t>((j + 1) % n)];
        REAL st[2] = {verts[static_cast<size_t>(a)][0], verts[static_cast<size_t>(a)][1]};
        Wing::AddBaseFaceEdge(w, 0, f, st, a, b, 0);
      }
    }
    if (boundaryCreased) {
      for (INT32 i = 0; i < w->NumEdges(0); ++i) {
        mdWEdge* e = w->Edges(0) + i;
        if (e->face0 != 0xFFFF && e->face1 != 0xFFFF) continue;
        e->weight = kWingBoundaryWeight;
        for (UINT16 v : {e->vert0, e->vert1})
          if (v != 0xFFFF) w->Verts(0)[v].weight = kWingBoundaryWeight;
      }
    }
    w->stNormBase = w->STNorms->numElems;
  }

  // The cube of side 2 about the origin; corner i has x = bit 0, y = bit 1,
  // z = bit 2; faces turn counter-clockwise seen from outside.
  static std::vector<PolyVert> CubeVerts() {
    std::vector<PolyVert> v;
    for (INT32 i = 0; i < 8; ++i)
      v.push_back({static_cast<REAL>(i & 1) * 2 - 1, static_cast<REAL>((i >> 1) & 1) * 2 - 1,
                   static_cast<REAL>((i >> 2) & 1) * 2 - 1});
    return v;
  }
  static std::vector<WingFace> CubeQuads() {
    return {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  }

  // An open grid of w x h quads over (w + 1) x (h + 1) vertices in the plane
  // z = 0, vertex (x, y) at index y (w + 1) + x.
  static std::vector<PolyVert> GridVerts(INT32 w, INT32 h) {
    std::vector<PolyVert> v;
    for (INT32 y = 0; y <= h; ++y)
      for (INT32 x = 0; x <= w; ++x) v.push_back({static_cast<REAL>(x), static_cast<REAL>(y), 0.0f});
    return v;
  }
  static std::vector<WingFace> GridQuads(INT32 w, INT32 h) {
    std::vector<WingFace> f;
    for (INT32 y = 0; y < h; ++y)
      for (INT32 x = 0; x < w; ++x) {
        const INT32 a = y * (w + 1) + x;
        f.push_back({a, a + 1, a + w + 2, a + w + 1});
      }
    return f;
  }
};

// A new pool with the string and reference tables a saved pool has.
inline Pool* WingSavedPool(mmSys* mm) {
  Pool* pool = mm->vtbl->NewPool(mm);
  StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
  spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool);
  return pool;
}

// Writes the whole pool (released then) and loads the image back: the code
// the load raised and, without one, the loaded pool in *loaded.
inline INT32 WingWriteAndReload(mmSys* mm, Pool* pool, Pool** loaded) {
  ByteStream out;
  MarkArgs mark{0, FALSE};
  EXPECT_EQ(RaisedCode([&] { pool->vtbl->WriteToStream(pool, &out, &mark); }), exErrNone);
  pool->vtbl->Release(pool);
  ByteStream in(out.bytes);
  *loaded = nullptr;
  return RaisedCode([&] { *loaded = mm->vtbl->LoadPool(mm, &in, nullptr, 0, nullptr); });
}

// The five per-frame areas of a display pass, sized for the mesh's built
// levels as the display sizes them (the top level's vertices, the most faces
// of a smoothed level), in low memory; level 0's positions are
// put into the position area as the display does without a link (the
// identity for the render matrix). Cleared from the mesh when it goes.
class WingFrameAreas {
 public:
  explicit WingFrameAreas(Wing* w) : w_(w) {
    const INT32 top = w->allocLodDepth - 1;
    const INT32 v = w->NumVerts(top);
    INT32 f = top >= 1 ? 0 : w->NumVertValues();
    for (INT32 l = 0; l < top; ++l) f = std::max(f, w->NumFaces(l));
    ptr32<mdValues>* fields[4] = {&w->vertValueBuff0, &w->vertValueBuff1, &w->normalValueBuff0,
                                  &w->normalValueBuff1};
    for (INT32 i = 0; i < 4; ++i) *fields[i] = areas_[i] = NewArea(sizes_[i] = v);
    w->faceValueBuff = areas_[4] = NewArea(sizes_[4] = f);
    for (INT32 i = 0; i < w->NumVertValues(); ++i) areas_[0][i] = w->VertValues()[i];
  }
  ~WingFrameAreas() {
    w_->vertValueBuff0 = w_->vertValueBuff1 = nullptr;
    w_->normalValueBuff0 = w_->normalValueBuff1 = nullptr;
    w_->faceValueBuff = nullptr;
    for (mdValues* a : areas_) platform::LowFree(a);
  }
  WingFrameAreas(const WingFrameAreas&) = delete;
  WingFrameAreas& operator=(const WingFrameAreas&) = delete;

  // No write went past the end of an area (each is followed by a marker).
  bool Intact() const {
    for (INT32 i = 0; i < 5; ++i)
      for (REAL c : areas_[i][sizes_[i]].values)
        if (c != kMarker) return false;
    return true;
  }

 private:
  static constexpr REAL kMarker = -7777.0f;
  static mdValues* NewArea(INT32 n) {
    auto* a = static_cast<mdValues*>(platform::LowAlloc(sizeof(mdValues) * static_cast<size_t>(n + 1)));
    std::memset(static_cast<void*>(a), 0, sizeof(mdValues) * static_cast<size_t>(n));
    a[n] = {{kMarker, kMarker, kMarker}};
    return a;
  }
  Wing* w_;
  mdValues* areas_[5] = {};
  INT32 sizes_[5] = {};
};

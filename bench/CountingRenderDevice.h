// A render device that counts the calls a frame makes and draws nothing:
// the peer-free device the traversal and view benchmarks time against.
// Its base table answers the four operations a geometry's Display calls;
// a benchmark adds the slots its own path reaches before making the device.
#pragma once

#include <cstring>

#include "core/kernel/piCom.h"
#include "core/render/rnRender.h"
#include "core/scene/geometry/Geometry.h"
#include "platform/LowMemory.h"

inline INT32 countingDeviceCalls = 0;

inline BOOL CountingGetRenderFlag(rnRender*, INT32) {
  ++countingDeviceCalls;
  return TRUE;
}
inline void CountingSetLineColor(rnRender*, const ctColor*, ctColor* oldColor) {
  ++countingDeviceCalls;
  if (oldColor) *oldColor = ctColor{255, 255, 255, 255};
}
inline void CountingSetObjectInfo(rnRender*, INT16) { ++countingDeviceCalls; }
inline void CountingRenderCenter(rnRender*, const REAL*) { ++countingDeviceCalls; }

// The table with the four display operations; every other slot empty.
inline rnRenderMethods CountingDeviceTable() {
  rnRenderMethods t{};
  t.GetRenderFlag = CountingGetRenderFlag;
  t.SetLineColor = CountingSetLineColor;
  t.SetObjectInfo = CountingSetObjectInfo;
  t.RenderCenter = CountingRenderCenter;
  return t;
}

// A device record in static low memory over `table`.
inline rnRender* MakeCountingDevice(const rnRenderMethods& table) {
  auto* d = static_cast<rnRender*>(platform::StaticAlloc(sizeof(rnRender), 4));
  std::memset(static_cast<void*>(d), 0, sizeof(rnRender));
  d->vtbl = MakeStaticTable(table);
  return d;
}

// A geometry of `cls` at (x, y, z), turned a little about z, with a radius
// of 1 and its vertices shown, attached below `parent` when there is one.
inline Geometry* NewCountedGeometry(spClass* cls, Pool* pool, REAL x, REAL y, REAL z, Geometry* parent) {
  auto* g = static_cast<Geometry*>(cls->vtbl->New(cls, pool));
  fxMat4 m = {0.8f, 0.6f, 0, -0.6f, 0.8f, 0, 0, 0, 1, x, y, z};
  g->Ops()->SetRelMat(g, &m);
  g->relRadius = 1.0f;
  g->flags |= mdOBJ_SHOWVERTS;
  if (parent) g->Ops()->Attach(g, parent);
  return g;
}

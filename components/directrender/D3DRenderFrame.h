// The Direct3D device's frame: PerformUpdateRender draws one scene, or, when
// global anti-aliasing is on and the view asks for a refined frame, 5 or 9
// scenes shifted by sub-pixel offsets that the screen blends in system
// memory (DDrawScreen::Accumulate). Only the first pass walks the world:
// every batch the drawing flushes then, and every sprite, is recorded with
// the device state it draws with, and the later passes replay the records
// with their vertices moved by the pass's offset.
#pragma once

#include "components/directrender/D3DRenderDraw.h"

struct D3DFrame {
  // rnRender operation.
  static void PerformUpdateRender(rnRender* self, void* model, void* parms);

  // The recorder, called by every triangle routine as it flushes its batch:
  // the device's triangle count, `verticesPerPrimitive` x `valuesPerVertex`
  // values per triangle, the second array too when asked. 1 when recorded
  // or not recording, 0 when no record could be made (the refined frame
  // then ends after its first pass).
  static BOOL RecordBatch(D3DRenderDevice* self, BOOL secondArray, INT32 verticesPerPrimitive,
                          INT32 valuesPerVertex, D3DTriangleRoutine routine);
  // A sprite, drawn again by RenderSprite (projected anew, no offset) in
  // the later passes; answers as RecordBatch.
  static BOOL RecordSprite(D3DRenderDevice* self, void* map, const REAL* point, INT32 style);
  // Draws every record again, its vertices moved by (dx, dy) pixels.
  static void ReplayRecords(D3DRenderDevice* self, REAL dx, REAL dy);
  static void FreeRecords(D3DRenderDevice* self);
};

// Frames that an engine error ended, counted by the library.
INT32 DxFailedFrames();

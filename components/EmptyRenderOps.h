// The rnRender operations the hardware render devices leave empty or
// answer with a constant: no drawing, no state, no output written.
#pragma once

#include "core/render/rnRender.h"

namespace empty_render_ops {

inline void NoInvalRect(rnRender*, const INT32*) {}
inline void NoSetUpdateMode(rnRender*, BOOL) {}
// The mode passed to SetUpdateMode is dropped, so this reads 0 even right after a call that set 1.
inline BOOL NoGetUpdateMode(rnRender*) { return 0; }
// Unlike the neighbouring stubs this answers 1, so a caller that tests the result goes on with its
// update; the matching EndUpdate then has nothing to undo.
inline BOOL AlwaysBeginUpdate(rnRender*) { return 1; }
inline void NoEndUpdate(rnRender*) {}
inline void NoSetObjectInfo(rnRender*, INT16) {}
inline INT16 NoObjectInfo(rnRender*, const INT32*) { return -1; }
// The point is never read: each position gets the same positive depth, 65535 below the largest
// INT32.
inline INT32 FarZDepth(rnRender*, const INT32*) { return 0x7FFF0000; }
inline INT32 NoRenderInfo(rnRender*, const INT32*) { return 0; }
inline BOOL NoRenderLine(rnRender*, const rnLine*) { return 0; }
inline void NoRenderCircle(rnRender*, const REAL*, REAL) {}
// FillEmptyRenderOps does not install this stub, nor NoRenderPolys and NoRenderSprite below; a
// device that wants one of those slots empty must assign it itself.
inline void NoRenderPolyList(rnRender*, rnStyle, rnPolyList*) {}
inline void NoRenderPolys(rnRender*, rnStyle, REAL*, INT32, INT32, ptr32<rnTexMap>*) {}
inline void NoRenderSprite(rnRender*, void*, const REAL*, INT32) {}
inline void NoRenderParticle(rnRender*, const REAL*, const REAL*, const INT32*, INT32, const ctColor*,
                             void*) {}
// The null handle is harmless to pass on, because NoEndParticleSystem ignores its argument.
inline pVOID NoBeginParticleSystem(rnRender*, void*, INT32) { return 0; }
inline void NoEndParticleSystem(rnRender*, pVOID) {}
inline rnBackPort* NoEnterBackPort(rnRender*) { return nullptr; }
inline void NoExitBackPort(rnRender*) {}
inline void NoPerformRender(rnRender*) {}
inline void NoSetBackImageOffset(rnRender*, const INT32*) {}
inline void NoSetBackImage(rnRender*, void*) {}
// Null even after SetBackImage, since that stub keeps no pointer; the image stays wholly the
// caller's.
inline void* NoGetBackImage(rnRender*) { return nullptr; }
inline void NoSetBackgroundView(rnRender*, const fxMat4*, const REAL*, const REAL*) {}
inline void NoSetRenderStyle(rnRender*, INT32) {}
inline rnStretchMode NoStretchMode(rnRender*) { return rnStretchNone; }
inline void NoScreenMode(rnRender*) {}
inline void NoRender3Line(rnRender*, const rnLine*, const ctColor*) {}
inline INT32 NoPixelCount(rnRender*) { return 0; }
inline void NoRenderEdges(rnRender*, rnStyle, REAL*, INT32, INT32, ptr32<rnTexMap>*) {}
inline void NoRenderVert(rnRender*, const REAL*) {}
inline void NoRenderBounds(rnRender*, const fxMat4*, const fxCubeBounds*) {}
inline void NoSaveBackPort(rnRender*, BitmapExporter*) {}
inline void NoRenderAxis(rnRender*, const fxMat4*) {}
inline void NoSetBackImageTime(rnRender*, REAL) {}
inline void NoRenderVerts(rnRender*, rnPolyList*) {}
inline void NoRenderSelectPoly(rnRender*, const REAL*) {}
// Reports 1 without touching the buffer or taking anything from the pool, so the dispose stub has
// nothing to give back. A caller must not read the 1 as proof that the buffer was filled.
inline INT32 OneInitInfoBuffer(rnRender*, Pool*, rnInfoBuffer*, const INT32*) { return 1; }
inline void NoDisposeInfoBuffer(rnRender*, rnInfoBuffer*) {}
inline void NoSetInfoBuffer(rnRender*, rnInfoBuffer*, const INT32*) {}
// Neither count is written, not even to 0, so a caller has to initialise both variables before the
// call.
inline void NoTextureCount(rnRender*, INT32*, INT32*) {}

// Sets every slot of `m` the hardware devices both leave empty or constant;
// a device fills its own slots after.
inline void FillEmptyRenderOps(rnRenderMethods& m) {
  // Each assignment is unconditional and replaces what the slot held. Slots not named here keep
  // their contents, so the table must already be initialised when it comes in.
  m.InvalRect = NoInvalRect;
  m.SetUpdateMode = NoSetUpdateMode;
  m.GetUpdateMode = NoGetUpdateMode;
  m.BeginUpdate = AlwaysBeginUpdate;
  m.EndUpdate = NoEndUpdate;
  m.SetObjectInfo = NoSetObjectInfo;
  m.GetObjectInfo = NoObjectInfo;
  m.GetZDepth = FarZDepth;
  m.GetRenderInfo = NoRenderInfo;
  m.RenderLine = NoRenderLine;
  m.RenderCircle = NoRenderCircle;
  m.RenderParticle = NoRenderParticle;
  m.BeginParticleSystem = NoBeginParticleSystem;
  m.EndParticleSystem = NoEndParticleSystem;
  m.EnterBackPort = NoEnterBackPort;
  m.ExitBackPort = NoExitBackPort;
  m.PerformRender = NoPerformRender;
  m.SetBackImageOffset = NoSetBackImageOffset;
  m.SetBackImage = NoSetBackImage;
  m.GetBackImage = NoGetBackImage;
  m.SetBackgroundView = NoSetBackgroundView;
  m.SetRenderStyle = NoSetRenderStyle;
  m.GetStretchMode = NoStretchMode;
  // Begin and end share one stub because neither changes state, so unbalanced calls have no
  // effect.
  m.BeginScreenMode = NoScreenMode;
  m.EndScreenMode = NoScreenMode;
  m.Render3Line = NoRender3Line;
  m.RenderEdges = NoRenderEdges;
  m.RenderVert = NoRenderVert;
  m.Render3Bounds = NoRenderBounds;
  m.SaveBackPort = NoSaveBackPort;
  m.RenderBounds = NoRenderBounds;
  m.RenderAxis = NoRenderAxis;
  m.SetBackImageTime = NoSetBackImageTime;
  // The vertex stub also fits the centre and selected-vertex slots, whose signatures are the same.
  m.RenderCenter = NoRenderVert;
  m.RenderVerts = NoRenderVerts;
  m.RenderSelectPoly = NoRenderSelectPoly;
  m.RenderSelectVert = NoRenderVert;
  m.Render3Axis = NoRenderAxis;
  m.InitInfoBuffer = OneInitInfoBuffer;
  m.DisposeInfoBuffer = NoDisposeInfoBuffer;
  m.SetInfoBuffer = NoSetInfoBuffer;
  // Clearing shares the dispose stub: the buffer's contents stay as they were.
  m.ClearInfoBuffer = NoDisposeInfoBuffer;
  m.GetTextureCount = NoTextureCount;
}

}  // namespace empty_render_ops

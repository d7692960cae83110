// The Direct3D device's drawing: the routine table, the triangle pipeline,
// the drawing routines, poly lists, loose triangles and sprites.
#include "components/directrender/D3DRenderDraw.h"

namespace {
using Dx = D3DRenderDevice;
}  // namespace

D3DTriangleRoutine DxRoutineOfStyle(INT32) { return nullptr; }

void D3DDraw::RenderPolyList(rnRender*, rnStyle, rnPolyList*) {}
void D3DDraw::RenderPolys(rnRender*, rnStyle, REAL*, INT32, INT32, ptr32<rnTexMap>*) {}
void D3DDraw::RenderSprite(rnRender*, void*, const REAL*, INT32) {}
D3DTriangleRoutine D3DDraw::SelectTriangleRoutine(Dx*, INT32, rnTexMap* const*, INT32) { return nullptr; }
INT32 D3DDraw::SubmitTriangle(Dx*, D3DTriangleRoutine, const REAL*, const REAL*, const REAL*, INT32) { return 0; }
HRESULT D3DDraw::FlushBatch(Dx*, D3DTriangleRoutine) { return 0; }
void D3DDraw::ProjectVertex(const Dx*, const REAL*, REAL*, INT32) {}
void D3DDraw::BatchVertex(const Dx*, const REAL*, REAL*, INT32) {}
HRESULT D3DDraw::EmitFlat(Dx*, const REAL*, const REAL*, const REAL*, INT32) { return kDxFailure; }
HRESULT D3DDraw::EmitTextured(Dx*, const REAL*, const REAL*, const REAL*, INT32) { return kDxFailure; }
HRESULT D3DDraw::EmitWire(Dx*, const REAL*, const REAL*, const REAL*, INT32) { return kDxFailure; }
HRESULT D3DDraw::EmitOutline(Dx*, const REAL*, const REAL*, const REAL*, INT32) { return kDxFailure; }
HRESULT D3DDraw::EmitSphereFlat(Dx*, const REAL*, const REAL*, const REAL*, INT32) { return kDxFailure; }
HRESULT D3DDraw::EmitSphereMapped(Dx*, const REAL*, const REAL*, const REAL*, INT32) { return kDxFailure; }
HRESULT D3DDraw::EmitAlphaEnvironment(Dx*, const REAL*, const REAL*, const REAL*, INT32) { return kDxFailure; }
HRESULT D3DDraw::EmitShadeTwoStage(Dx*, const REAL*, const REAL*, const REAL*, INT32) { return kDxFailure; }
HRESULT D3DDraw::EmitLightMapped(Dx*, const REAL*, const REAL*, const REAL*, INT32) { return kDxFailure; }

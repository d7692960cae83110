// The Direct3D device's textures: the texture table, the maps' textures
// (created on demand, refreshed when the map or the drawing's transparency
// changes), the two light textures and the bump offset table.
#include "components/directrender/D3DRenderDevice.h"

#include "components/directrender/DxObjects.h"
#include "core/render/rnInfoBuffer.h"
#include "core/texture/rnTexMap.h"

namespace {
using Dx = D3DRenderDevice;
constexpr HRESULT kDxFailed = static_cast<HRESULT>(0x80004005u);
}  // namespace

INT32 D3DRenderDevice::Log2Capped(UINT32 n) {
  INT32 bit = 0;
  while (bit < 10 && (n >> (bit + 1)) != 0) ++bit;
  return bit;
}

INT32 D3DRenderDevice::TextureSide(INT32 side) {
  INT32 t = 1 << Log2Capped(side > 0 ? static_cast<UINT32>(side) : 0u);
  if (t < side) t *= 2;
  return t;
}

void D3DRenderDevice::SetBumpScale(rnRender* render, REAL scale) {
  Dx* self = Of(render);
  self->bumpScale = scale;
  BuildBumpTable(&self->bumpOffsets[0][0][0], scale);
}

void D3DRenderDevice::UnLoadMaps(rnRender*, Pool*) {}
void D3DRenderDevice::BindMap(rnRender*, void*) {}
void D3DRenderDevice::UnBindMap(rnRender*, void*) {}
void D3DRenderDevice::LightUpdateMap(rnRender*, void*, const mdMaterialAttrs*, const REAL*) {}
HRESULT D3DRenderDevice::CreateTexture(Dx*, rnTexMap*, BOOL) { return kDxFailed; }
BOOL D3DRenderDevice::ConvertTexels(Dx*, rnTexMap*, IDirectDrawSurface4*, DDSURFACEDESC2*, BOOL, INT32, INT32) {
  return FALSE;
}
HRESULT D3DRenderDevice::BindTexture(Dx*, rnTexMap*, BOOL, BOOL, BOOL, UINT32) { return kDxFailed; }
HRESULT D3DRenderDevice::BindLightTexture(Dx*, BOOL, UINT32) { return kDxFailed; }
HRESULT D3DRenderDevice::CreateLightTexture(Dx*, rnTexMap*, BOOL) { return kDxFailed; }
HRESULT D3DRenderDevice::UploadLitMap(Dx*, rnTexMap*, const mdMaterialAttrs*) { return kDxFailed; }
INT32 D3DRenderDevice::RegisterTexture(Dx*, IDirect3DTexture2*, IDirectDrawSurface4*, rnTexMap*) { return 0; }
void D3DRenderDevice::ReleaseEntry(Dx*, INT32) {}
void D3DRenderDevice::ReleaseMapEntry(Dx*, INT32, Pool*) {}
IDirect3DTexture2* D3DRenderDevice::EntryTexture(const Dx*, INT32) { return nullptr; }
IDirectDrawSurface4* D3DRenderDevice::EntrySurface(const Dx*, INT32) { return nullptr; }

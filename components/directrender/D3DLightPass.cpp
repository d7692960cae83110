// The Direct3D device's light pass: bump-mapped and shade-mapped materials
// get a light texture that the device rasterises itself from the batch and
// blends over the base texture.
#include "components/directrender/D3DRenderDevice.h"

namespace {
constexpr HRESULT kDxFailed = static_cast<HRESULT>(0x80004005u);
}  // namespace

HRESULT D3DRenderDevice::RenderLightPass(D3DRenderDevice*, rnTexMap*, rnTexMap*, UINT32, REAL*, INT32, BOOL) {
  return kDxFailed;
}

void D3DRenderDevice::RasterizeLightTriangle(D3DRenderDevice*, const DDSURFACEDESC2&, rnTexMap*,
                                             const DDSURFACEDESC2&, REAL* const[3], INT32, BOOL) {}

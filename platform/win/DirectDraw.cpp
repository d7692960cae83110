// The built-in "ddraw.dll": its exports, the DirectDraw object, surfaces and
// clippers.
#include "platform/win/DirectDraw.h"

#include <cstring>

#include "platform/win/DirectXShared.h"

namespace platform {
namespace {

HRESULT DdEnumerateEx(LPDDENUMCALLBACKEXA callback, void* context, uint32_t flags) {
  const HRESULT fail = DxFails("DirectDrawEnumerateExA");
  DxTrace("DirectDrawEnumerateExA", {static_cast<double>(flags)}, "DirectDrawEnumerateExA(" + DxHex(flags) + ")",
          fail);
  if (fail) return fail;
  if (!callback) return DDERR_INVALIDPARAMS;
  const DirectDrawConfig config = GetDirectDrawConfig();
  for (const DirectDrawDriverConfig& d : config.drivers) {
    GUID guid = d.guid;
    std::string description = d.description, name = d.name;
    if (!callback(d.hasGuid ? &guid : nullptr, description.data(), name.data(), context, d.monitor)) break;
  }
  return DD_OK;
}

HRESULT DdCreate(GUID* driver, IDirectDraw** out, void* outer) {
  const HRESULT fail = DxFails("DirectDrawCreate");
  DxTrace("DirectDrawCreate", {driver ? 1.0 : 0.0}, "DirectDrawCreate(" + DxGuidText(driver) + ")",
          fail ? fail : DDERR_GENERIC);
  if (out) *out = nullptr;
  (void)outer;
  return fail ? fail : DDERR_GENERIC;
}

}  // namespace

void (*DirectDrawExport(const char* name))() {
  if (!name) return nullptr;
  {
    std::lock_guard<std::recursive_mutex> hold(Dx().lock);
    for (const std::string& missing : Dx().missingExports)
      if (missing == name) return nullptr;
  }
  if (std::strcmp(name, "DirectDrawEnumerateExA") == 0) return reinterpret_cast<void (*)()>(&DdEnumerateEx);
  if (std::strcmp(name, "DirectDrawCreate") == 0) return reinterpret_cast<void (*)()>(&DdCreate);
  return nullptr;
}

void SetDirectDrawSurfacesLost(bool lost) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  Dx().allLost = lost;
}

void SetDirectDrawSurfaceLost(IDirectDrawSurface4*) {}

void ResetDirectDraw() {
  DxModule& m = Dx();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  m.config = DefaultDirectDrawConfig();
  m.failures.clear();
  m.traceOn = false;
  m.trace.clear();
  m.stillDrawing = 0;
  m.allLost = false;
  m.absent = false;
  m.missingExports.clear();
  m.currentMode = {};
}

DirectDrawModeEntry DirectDrawCurrentMode() {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  return Dx().currentMode.width ? Dx().currentMode : Dx().config.desktop;
}

uint32_t Direct3DRenderState(IDirect3DDevice3*, uint32_t) { return 0; }
uint32_t Direct3DLightState(IDirect3DDevice3*, uint32_t) { return 0; }
uint32_t Direct3DStageState(IDirect3DDevice3*, uint32_t, uint32_t) { return 0; }
IDirect3DTexture2* Direct3DStageTexture(IDirect3DDevice3*, uint32_t) { return nullptr; }
bool DirectDrawSurfacePixels(IDirectDrawSurface4*, std::vector<uint32_t>*, uint32_t*, uint32_t*) { return false; }

}  // namespace platform

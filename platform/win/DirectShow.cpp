// The filter graph and the built-in video renderer module "kemravid.ax"
// over FFmpeg's libraries (see DirectShow.h).
#include "platform/win/DirectShow.h"

namespace platform {

bool DirectShowBuilt() { return false; }
void (*VideoRendererExport(const char*))() { return nullptr; }
bool VideoRendererPresent() { return false; }
HRESULT DirectShowClassObject(REFCLSID, REFIID, void** out) {
  if (out) *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}
void SetVideoRendererAbsent(bool) {}
void SetDirectShowImageFormat(uint16_t, bool) {}
void ResetDirectShow() {}
int DirectShowObjectsAlive() { return 0; }

}  // namespace platform

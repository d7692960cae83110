// The software device in its player configuration: the device of the
// software render component, chosen at run time by its method table. Its
// per-pixel buffer holds 4-byte depth cells and no object info (the
// rasteriser and fillers take their cell type from the buffer), it keeps the
// object number sign-extended rather than shifted, and it leaves out the
// authoring aids: no back-image timing, no picture export, no axes, circles
// or bounds.
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/render/SoftRenderDevice.h"

namespace {

INT32 PlayerInitInfoBuffer(rnRender* self, Pool* pool, rnInfoBuffer* iBuffer, const INT32* bounds) {
  return InitInfoBufferOf<rnDepthCell>(pool, iBuffer, bounds,
                                       self ? SoftRenderDevice::Of(self)->bumpScale : 1.0f);
}

void PlayerSetInfoBuffer(rnRender*, rnInfoBuffer* iBuffer, const INT32* bounds) {
  SetInfoBufferOf<rnDepthCell>(iBuffer, bounds);
}

void PlayerClearInfoBuffer(rnRender*, rnInfoBuffer* iBuffer) {
  if (iBuffer) SetInfoBufferOf<rnDepthCell>(iBuffer, iBuffer->bounds);
}

void PlayerSetObjectInfo(rnRender* self, INT16 info) {
  SoftRenderDevice::Of(self)->infoBuffer.info = static_cast<UINT32>(static_cast<INT32>(info));
}

INT16 PlayerGetObjectInfo(rnRender*, const INT32*) { return 0; }
INT32 PlayerGetRenderInfo(rnRender*, const INT32*) { return 0; }

INT32 PlayerGetZDepth(rnRender* self, const INT32* point) {
  return GetZDepthOf<rnDepthCell>(&SoftRenderDevice::Of(self)->infoBuffer, point);
}

void PlayerSetBackImageTime(rnRender*, REAL) {}
void PlayerSaveBackPort(rnRender*, BitmapExporter*) {}
void PlayerRenderAxis(rnRender*, const fxMat4*) {}
void PlayerRenderCircle(rnRender*, const REAL*, REAL) {}
void PlayerRenderBounds(rnRender*, const fxMat4*, const fxCubeBounds*) {}

}  // namespace

const SoftRenderDeviceMethods* SoftRenderDevice::PlayerMethods() {
  static const SoftRenderDeviceMethods* table = [] {
    SoftRenderDeviceMethods m = *Methods();
    m.InitInfoBuffer = PlayerInitInfoBuffer;
    m.SetInfoBuffer = PlayerSetInfoBuffer;
    m.ClearInfoBuffer = PlayerClearInfoBuffer;
    m.SetObjectInfo = PlayerSetObjectInfo;
    m.GetObjectInfo = PlayerGetObjectInfo;
    m.GetRenderInfo = PlayerGetRenderInfo;
    m.GetZDepth = PlayerGetZDepth;
    m.SetBackImageTime = PlayerSetBackImageTime;
    m.SaveBackPort = PlayerSaveBackPort;
    m.RenderAxis = PlayerRenderAxis;
    m.Render3Axis = PlayerRenderAxis;
    m.RenderCircle = PlayerRenderCircle;
    m.RenderBounds = PlayerRenderBounds;
    m.Render3Bounds = PlayerRenderBounds;
    return MakeStaticTable(m);
  }();
  return table;
}

INT32 CreatePlayerSoftwareRenderer(spInstance* host, rnRender** out) {
  const INT32 result = CreateSoftwareRenderer(host, out);
  if (out && *out) (*out)->vtbl = SoftRenderDevice::PlayerMethods();
  return result;
}

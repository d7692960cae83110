// The OpenGL device's view, projection, state, object buffer, level of
// detail and lights. Placeholders until they are built: each does nothing
// and answers 0.
#include "components/openglrender/OpenGLRenderDevice.h"

void OpenGLRenderDevice::SetViewProject(rnRender*, BOOL, REAL) {}
void OpenGLRenderDevice::GetViewProject(rnRender*, BOOL*, REAL*) {}
void OpenGLRenderDevice::SetViewHither(rnRender*, REAL) {}
REAL OpenGLRenderDevice::GetViewHither(rnRender*) { return 0; }
void OpenGLRenderDevice::SetViewYon(rnRender*, REAL) {}
REAL OpenGLRenderDevice::GetViewYon(rnRender*) { return 0; }
void OpenGLRenderDevice::SetViewClearBackground(rnRender*, BOOL) {}
void OpenGLRenderDevice::ComputeViewPlanes(OpenGLRenderDevice*) {}
void OpenGLRenderDevice::GetViewPlanes(rnRender*, rnPlane*) {}
void OpenGLRenderDevice::GetViewBounds(rnRender*, REAL*) {}
REAL OpenGLRenderDevice::GetViewDistance(rnRender*) { return 0; }
void OpenGLRenderDevice::GetViewOffset(rnRender*, REAL*) {}
void OpenGLRenderDevice::ProjectPointNoClip(rnRender*, INT32, REAL, const REAL*, REAL*) {}
BOOL OpenGLRenderDevice::ProjectPoint(rnRender*, INT32, REAL, const REAL*, REAL*) { return FALSE; }
void OpenGLRenderDevice::ProjectVerts(rnRender*, INT32, INT32, INT32, const REAL*, REAL*) {}
BOOL OpenGLRenderDevice::ProjectandClipVerts(rnRender*, INT32, INT32, INT32, const REAL*, REAL*) { return FALSE; }
void OpenGLRenderDevice::UnProjectPoint(rnRender*, const REAL*, REAL*) {}
void OpenGLRenderDevice::SetRenderFlag(rnRender* self, INT32 flag, BOOL setIt) {
  OpenGLRenderDevice* d = Of(self);
  d->renderFlags = setIt ? (d->renderFlags | static_cast<UINT32>(flag)) : (d->renderFlags & ~static_cast<UINT32>(flag));
}
BOOL OpenGLRenderDevice::GetRenderFlag(rnRender* self, INT32 flag) {
  return (Of(self)->renderFlags & static_cast<UINT32>(flag)) != 0;
}
void OpenGLRenderDevice::SetLineColor(rnRender*, const ctColor*, ctColor*) {}
void OpenGLRenderDevice::SetCanAlpha(rnRender*, BOOL) {}
void OpenGLRenderDevice::SetBackColor(rnRender* self, const ctColor* c) {
  if (c) Of(self)->DeviceOps()->SetClearColor(self, c->red / 255.0f, c->green / 255.0f, c->blue / 255.0f, 1.0f);
}
void OpenGLRenderDevice::ResetPolyCount(rnRender*) {}
INT32 OpenGLRenderDevice::GetPolyCount(rnRender*) { return 0; }
UINT32 OpenGLRenderDevice::AllocObj(rnRender*, UINT32) { return 0; }
rnObj* OpenGLRenderDevice::GetObjPtr(rnRender*, UINT32) { return nullptr; }
UINT32 OpenGLRenderDevice::AllocPolylist(rnRender*, UINT32, UINT32, UINT32) { return 0; }
void OpenGLRenderDevice::BeginSortGroup(rnRender*) {}
void OpenGLRenderDevice::EndSortGroup(rnRender*) {}
void OpenGLRenderDevice::SetLevelOfDetail(rnRender*, REAL, REAL, REAL, REAL) {}
void OpenGLRenderDevice::GetLevelOfDetail(rnRender*, REAL*, REAL*, REAL*, REAL*) {}
void OpenGLRenderDevice::LightObjBind(rnRender*, const mdLightAttributes*, const fxMat4*) {}
void OpenGLRenderDevice::LightViewBind(rnRender*, const mdLightModelAttributes*) {}
void OpenGLRenderDevice::CreateLightList(OpenGLRenderDevice*) {}
void OpenGLRenderDevice::ClearLights(OpenGLRenderDevice*) {}

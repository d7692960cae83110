// The OpenGL device's texture slots. Placeholders until they are built:
// no map gets a texture.
#include "components/openglrender/OpenGLRenderDevice.h"

void OpenGLRenderDevice::BindMap(rnRender*, void*) {}
void OpenGLRenderDevice::UnBindMap(rnRender*, void*) {}
void OpenGLRenderDevice::UnLoadMaps(rnRender*, Pool*) {}
void OpenGLRenderDevice::SetBumpScale(rnRender* self, REAL scale) { Of(self)->bumpScale = scale; }
void OpenGLRenderDevice::LightUpdateMap(rnRender*, void*, const mdMaterialAttrs*, const REAL*) {}
BOOL OpenGLRenderDevice::PrepareMap(OpenGLRenderDevice*, rnTexMap*, BOOL) { return FALSE; }
BOOL OpenGLRenderDevice::BindTexture(OpenGLRenderDevice*, rnTexMap*, BOOL, BOOL, BOOL) { return FALSE; }
BOOL OpenGLRenderDevice::UploadMap(OpenGLRenderDevice*, rnTexMap*, BOOL, INT32, INT32) { return FALSE; }
void OpenGLRenderDevice::ReleaseSlot(OpenGLRenderDevice*, INT32, Pool*) {}

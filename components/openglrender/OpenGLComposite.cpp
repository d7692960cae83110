// The compositing step (OpenGLComposite.h).
#include "components/openglrender/OpenGLComposite.h"

BOOL Composite(OpenGLRenderDevice* self, rnTexMap* map0, rnTexMap* map1, GlCompositeVertex* vertices,
               INT32 count) {
  (void)map0;
  (void)map1;
  const REAL width = self->width > 0 ? REAL(self->width) : 1.0f;
  const REAL height = self->height > 0 ? REAL(self->height) : 1.0f;
  for (INT32 i = 0; i < count; ++i) {
    GlCompositeVertex& v = vertices[i];
    v.w = 1.0f;
    v.s0 = v.x / width;
    v.t0 = v.y / height;
  }
  self->state &= ~UINT32(glsCompositeNew);
  return FALSE;
}

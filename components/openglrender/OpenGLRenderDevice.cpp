// The OpenGL device: set-up, frame, overlay strip, refined frames, release,
// the operations it leaves empty, and its table.
#include "components/openglrender/OpenGLRenderDevice.h"

#include <algorithm>
#include <cstring>

#include "components/ComponentEntry.h"
#include "components/EmptyRenderOps.h"
#include "components/JitterPattern.h"
#include "components/openglrender/ExtensionCheck.h"
#include "components/openglrender/GlDeviceHelpers.h"
#include "components/openglrender/OpenGLRenderBatch.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/osWindow.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/taskSvc.h"
#include "core/render/cvRender.h"
#include "core/render/rnPort.h"
#include "core/render/rnPortSvc.h"
#include "core/scene/geometry/Geometry.h"
#include "core/texture/rnLightList.h"

using namespace empty_render_ops;

namespace {

// Fills the table's ClipPolygon slot: it answers 0 and touches neither buffer, so a caller must
// not expect clipped vertices in the output.
BOOL NoClipPolygon(rnRender*, INT32, REAL*, REAL*) { return 0; }

// The component's release: the component object is told before the device
// goes.
UINT32 GlComponentRelease(spService* self) {
  // The call is made on each release, not just the last, because the reference count is looked at
  // afterwards, inside Release.
  ComponentDeviceReleasing(static_cast<rnRender*>(self));
  return OpenGLRenderDevice::Release(self);
}

}  // namespace

namespace {

// Frames that a raised engine error ended (counted, not reported).
INT32 g_glFailedFrames = 0;

constexpr UINT32 kStripTexelsTag = FourCC("rStr");
constexpr UINT32 kRefineTag = FourCC("rAcc");
constexpr UINT32 kBatchTag = FourCC("rBat");
constexpr UINT32 kSideTag = FourCC("rGlN");

// The arrow keys that interrupt refined passes (left, up, right, down).
constexpr INT32 kFirstArrowKey = 37;
// The four key codes are contiguous and this one is included, so the scan in GlUserInterrupts runs
// with <= over 37, 38, 39 and 40.
constexpr INT32 kLastArrowKey = 40;

// The refined frame's two buffers go on every path.
void GlFreeRefineBuffers(OpenGLRenderDevice* self) {
  // Both pointers are nulled after the free because GlFreeResources calls this too and must not
  // meet a block that PerformUpdateRender has already given back.
  FreeComponentBlock(self->accumPixels.get());
  FreeComponentBlock(self->passPixels.get());
  self->accumPixels = nullptr;
  self->passPixels = nullptr;
}

// Everything InitRender made, in the reverse order; what was not made is
// skipped, so a failed set-up and a released device leave nothing.
void GlFreeResources(OpenGLRenderDevice* self) {
  // Textures can be deleted only while their context is current, so this step comes before
  // wglDeleteContext. It also comes before side is freed, since the generated names are stored
  // there.
  if (self->context && GlMakeCurrent(self)) {
    self->Ops()->UnLoadMaps(self, nullptr);
    for (INT32 i : {kGlCompositeTexture, kGlStripTexture}) {
      const GLuint name = self->TextureName(i);
      // glIsTexture answers false for a name that was generated but not yet bound, so the delete
      // is limited to names that have become textures.
      if (name && glIsTexture(name)) glDeleteTextures(1, &name);
    }
  }
  // This runs even when the context could not be made current above: the context is deselected
  // first, then deleted, and the null field keeps a second call out.
  if (self->context) {
    wglMakeCurrent(0, 0);
    wglDeleteContext(self->context);
    self->context = 0;
  }
  if (self->dc) {
    // A DC goes back with the window it was got from. InitRender frees before it stores a new
    // window, so self->window still names the old one here.
    ReleaseDC(self->window, self->dc);
    self->dc = 0;
  }
  FreeComponentBlock(self->stripTexels.get());
  self->stripTexels = nullptr;
  // The widths go to 0 along with the buffer and the texture. ExitDevice judges by them, and a
  // stale width would make it update a texture that the next context does not have.
  self->stripTexelsWidth = 0;
  self->stripTextureWidth = 0;
  GlFreeRefineBuffers(self);
  FreeComponentBlock(self->compositeBuffer.get());
  FreeComponentBlock(self->compositeMask.get());
  self->compositeBuffer = nullptr;
  self->compositeMask = nullptr;
  if (self->lightList) {
    FreeLightList(self->lightList);
    self->lightList = nullptr;
  }
  FreeComponentBlock(self->objectBuffer.get());
  FreeComponentBlock(self->objectSpare.get());
  self->objectBuffer = nullptr;
  self->objectSpare = nullptr;
  self->objectUsed = 0;
  FreeComponentBlock(self->batchBuffer.get());
  self->batchBuffer = nullptr;
  // batchNext points into the batch buffer, so it must not outlive it.
  self->batchNext = nullptr;
  FreeComponentBlock(self->batchCopy.get());
  self->batchCopy = nullptr;
  FreeComponentBlock(self->compositeSource.get());
  self->compositeSource = nullptr;
  FreeComponentBlock(self->side.get());
  self->side = nullptr;
  if (rnPort* strip = self->stripPort) {
    // The field is cleared before the port is released, so EnterDevice and ExitDevice, which
    // return early on a null port, cannot reach a port that is going away.
    self->stripPort = nullptr;
    strip->vtbl->Release(strip);
  }
}

// Whether the user asked to interact during refined passes: the mouse moved
// since the passes began, a mouse button is down, or an arrow key is.
BOOL GlUserInterrupts(spInstance* host, const INT32* cursorAtStart) {
  osSupSvc* support = host ? host->GetOsSup() : nullptr;
  // Without a host or its support service there is nothing to ask, and the refined passes run to
  // their end.
  if (!support) return FALSE;
  const osSupSvcMethods* ops = support->Ops();
  INT32 cursor[2] = {0, 0};
  ops->GetCursorPosition(support, cursor);
  // One pixel of movement on either axis is enough. The comparison is with the position read
  // before the first pass, not with the previous pass.
  if (cursor[0] != cursorAtStart[0] || cursor[1] != cursorAtStart[1]) return TRUE;
  if (ops->IsPrimaryButtonDown(support) || ops->IsSecondaryButtonDown(support)) return TRUE;
  for (INT32 key = kFirstArrowKey; key <= kLastArrowKey; ++key)
    if (ops->IsKeyDownNow(support, key)) return TRUE;
  return FALSE;
}

// The world draws itself into the frame under an error frame; a raised
// error ends the frame (FALSE) and is counted.
BOOL GlRenderWorld(OpenGLRenderDevice* self, cvRender* view, void* model, RenderArgs* args) {
  if (args) {
    // Asked for again on each call, so that in a refined frame the model gets planes and bounds
    // fetched after that pass's jitter was set.
    self->Ops()->GetViewPlanes(self, args->viewPlanes);
    self->Ops()->GetViewBounds(self, args->viewBounds);
  }
  // Colour and depth are cleared for each refined pass as well. Nothing is lost, because the
  // passes so far are held in accumPixels and not in the frame.
  self->Ops()->ClearDisplay(self);
  BOOL ok = TRUE;
  // Both ways out pop the error frame. On a raise the answer turns FALSE, which makes the refined
  // path drop its blended image, while the single-pass path ignores it and keeps what was drawn.
  exTRY {
    view->Ops()->HRenderGeom(view, static_cast<Geometry*>(model), args);
    exPopTry(FALSE);
  }
  exCATCH {
    ++g_glFailedFrames;
    ok = FALSE;
    exPopTry(FALSE);
  }
  exEND
  return ok;
}

void GlClearFrameLights(OpenGLRenderDevice* self) {
  if (self->renderFlags & rlFlags_NEED_SHADING) OpenGLRenderDevice::ClearLights(self);
}

}  // namespace

UINT32 OpenGLRenderDevice::Release(spService* service) {
  auto* self = static_cast<OpenGLRenderDevice*>(service);
  // A count of 1 means this call gives up the last reference. The resources must go before
  // spService::Release, after which the object may no longer exist.
  if (self->refCount == 1) GlFreeResources(self);
  return spService::Release(service);
}

// Answers 0 on success and -1 as a UINT32 on failure. A failure part-way leaves what was already
// made in the fields; the next InitRender or the last Release frees it through GlFreeResources.
UINT32 OpenGLRenderDevice::InitRender(rnRender* render, const INT32* tbounds, rnScreenMode* mode) {
  OpenGLRenderDevice* self = Of(render);
  if (!tbounds) return static_cast<UINT32>(-1);
  // A second set-up starts over.
  GlFreeResources(self);
  Pool* pool = PoolOf(self);
  spInstance* host = HostOfPool(pool);
  self->host = host;
  // The subtraction is unsigned because a signed one could overflow, which is undefined. Bounds of
  // 0 and 640 give 640; a left of -2147483648 with a right of 2147483647 wraps to -1, which the
  // test below refuses.
  self->width = static_cast<INT32>(static_cast<UINT32>(tbounds[2]) - static_cast<UINT32>(tbounds[0]));
  self->height = static_cast<INT32>(static_cast<UINT32>(tbounds[3]) - static_cast<UINT32>(tbounds[1]));
  if (self->width <= 0 || self->height <= 0) return static_cast<UINT32>(-1);
  self->halfWidth = self->width * 0.5f;
  self->halfHeight = self->height * 0.5f;
  self->Ops()->SetBumpScale(self, 1.0f);
  // Colours keep their alpha until SetCanAlpha says otherwise.
  self->canAlpha = TRUE;
  self->left = static_cast<REAL>(tbounds[0]);
  self->top = static_cast<REAL>(tbounds[1]);
  self->right = static_cast<REAL>(tbounds[2]);
  self->bottom = static_cast<REAL>(tbounds[3]);

  // Goes through the device's table, so a replaced entry is honoured and can refuse the set-up by
  // answering FALSE.
  if (!self->DeviceOps()->SetDeviceOptions(self, tbounds, mode)) return static_cast<UINT32>(-1);

  BOOL made = FALSE;
  // AllocOrRaise raises on failure, so made turns TRUE only once the last block exists. The side
  // block is zeroed so that texture names read as 0 until glGenTextures fills them, and
  // GlFreeResources skips a name of 0.
  exTRY {
    self->objectBuffer = static_cast<UINT8*>(AllocOrRaise(pool, kGlObjectBlockBytes, kGlObjectTag));
    self->objectSpare = static_cast<UINT8*>(AllocOrRaise(pool, kGlObjectBlockBytes, kGlObjectTag));
    self->objectUsed = 0;
    self->side = static_cast<OpenGLDeviceSide*>(AllocOrRaise(pool, sizeof(OpenGLDeviceSide), kSideTag));
    std::memset(static_cast<void*>(self->side.get()), 0, sizeof(OpenGLDeviceSide));
    self->batchBuffer = static_cast<UINT8*>(AllocOrRaise(pool, kGlBatchBytes, kBatchTag));
    self->batchNext = self->batchBuffer;
    self->batchCount = 0;
    made = TRUE;
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
  if (!made) return static_cast<UINT32>(-1);

  self->Ops()->SetLevelOfDetail(self, 2.5f, 2.0f, 2.5f, 3.0f);
  CreateLightList(self);

  // The window: the view's window object, else the mode's window.
  cvRender* view = host ? host->GetView() : nullptr;
  osWindow* win = view ? view->GetWindow() : nullptr;
  // With no view window and no mode this is 0. GetDC(0) then answers the screen's DC, but
  // GetClientRect fails for a null window, so the check below ends the set-up.
  self->window = win ? win->window : (mode ? mode->win : 0);
  self->dc = GetDC(self->window);
  if (!self->dc || !GetClientRect(self->window, &self->clientRect)) return static_cast<UINT32>(-1);

  // The pixel format: RGBA with 8 bits a channel, double-buffered, and a
  // depth buffer: the device depth-tests, so 24 depth bits are asked for.
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cRedBits = pfd.cGreenBits = pfd.cBlueBits = pfd.cAlphaBits = 8;
  pfd.cAccumBits = 32;
  pfd.cAccumRedBits = pfd.cAccumGreenBits = pfd.cAccumBlueBits = pfd.cAccumAlphaBits = 8;
  pfd.cDepthBits = 24;
  // ChoosePixelFormat picks the nearest format on offer, so the depths above are requests and not
  // guarantees. The format must be set before wglCreateContext, because the context takes it from
  // the DC.
  const int32_t format = ChoosePixelFormat(self->dc, &pfd);
  if (!format || !SetPixelFormat(self->dc, format, &pfd)) return static_cast<UINT32>(-1);

  // A context that cannot be made, or made current, fails the set-up, so
  // the view tries the next component.
  self->context = wglCreateContext(self->dc);
  if (!self->context) return static_cast<UINT32>(-1);
  if (!wglMakeCurrent(self->dc, self->context)) return static_cast<UINT32>(-1);

  // glGetString and wglGetProcAddress both need a current context, so these queries cannot move
  // above wglMakeCurrent.
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  self->anisotropic = ExtensionSupported(extensions, "GL_EXT_texture_filter_anisotropic");
  self->maxAnisotropy = 0.0f;
  // Asked only when the extension is listed, since the enum is otherwise a GL error. maxAnisotropy
  // stays 0 without it.
  if (self->anisotropic) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &self->maxAnisotropy);
  // Combining textures needs the two unit entry points as well.
  OpenGLDeviceSide* side = self->side;
  side->activeTexture = reinterpret_cast<PFNGLACTIVETEXTUREARBPROC>(wglGetProcAddress("glActiveTextureARB"));
  side->clientActiveTexture =
      reinterpret_cast<PFNGLCLIENTACTIVETEXTUREARBPROC>(wglGetProcAddress("glClientActiveTextureARB"));
  // Needs the extension and both entry points. wglGetProcAddress answers null for a function it
  // does not have, and drawing with two units would then call through null.
  self->envCombine = ExtensionSupported(extensions, "GL_EXT_texture_env_combine") && side->activeTexture &&
                     side->clientActiveTexture;

  glEnable(GL_DEPTH_TEST);
  // Less-or-equal, not GL's default of less, lets a fragment at the depth already stored pass, so
  // a surface drawn again at the same depth is not rejected.
  glDepthFunc(GL_LEQUAL);
  // This only reserves names. The strip's texture gets its storage in ExitDevice, the first time a
  // strip is drawn.
  glGenTextures(kGlTextureNames, side->textureNames);
  std::memset(static_cast<void*>(self->slots), 0, sizeof self->slots);

  rnPortSvc* ports = host ? host->GetRnPort() : nullptr;
  const INT32 strip[4] = {0, 0, self->width, kGlStripRows};
  self->stripPort = ports ? ports->Ops()->CreatePort(ports, pool, strip, 4, 0, nullptr) : nullptr;
  if (!self->stripPort) return static_cast<UINT32>(-1);

  if (mode) {
    SetScreenMode(self, mode);
  } else {
    // Without a mode, a local one carrying the device's own size keeps width and height as they
    // are, and the values SetScreenMode writes back land in this local.
    rnScreenMode own{};
    own.structSize = sizeof own;
    own.size[0] = self->width;
    own.size[1] = self->height;
    SetScreenMode(self, &own);
  }
  // Depth 1 is the farthest value, so after a clear the less-or-equal test lets the first fragment
  // at each pixel through.
  glClearDepth(1.0);
  // Applies a colour that SetClearColor may have stored before there was a context to give it to.
  glClearColor(self->clearColor[0], self->clearColor[1], self->clearColor[2], self->clearColor[3]);
  // The first frame is drawn under the overlay projection too.
  GlSetOverlayProjection(self);
  return 0;
}

BOOL OpenGLRenderDevice::SetDeviceOptions(rnRender* render, const INT32*, const rnScreenMode* mode) {
  OpenGLRenderDevice* self = Of(render);
  // A missing mode counts as level 0, which clears both refinement bits, and PerformUpdateRender
  // then draws single passes.
  const INT32 level = mode ? mode->globalAA : 0;
  if (level == 0)
    self->renderFlags &= ~static_cast<UINT32>(rlFlags_GLOBAL_AA_MEDIUM | rlFlags_GLOBAL_AA_HIGH);
  if (level == 1) self->renderFlags |= rlFlags_GLOBAL_AA_MEDIUM;
  if (level == 2) self->renderFlags |= rlFlags_GLOBAL_AA_HIGH;
  return TRUE;
}

void OpenGLRenderDevice::SetScreenMode(rnRender* render, const rnScreenMode* mode) {
  OpenGLRenderDevice* self = Of(render);
  if (!mode) return;
  self->width = mode->size[0];
  self->height = mode->size[1];
  // The mode is also an output: bpp and hardware are written through the const pointer, so the
  // caller's structure must lie in writable memory.
  auto* written = const_cast<rnScreenMode*>(mode);
  written->bpp = 4;
  written->hardware = 1;
}

INT32 OpenGLRenderDevice::GetScreenDepth(rnRender*) { return 32; }

void OpenGLRenderDevice::GetScreenSize(rnRender* self, INT32* size) {
  size[0] = Of(self)->width;
  size[1] = Of(self)->height;
}

// The bounds start at 0 wherever the view lies: a device set up without a mode on 10, 20, 650, 500
// answers 0, 0, 640, 480.
void OpenGLRenderDevice::GetDeviceBounds(rnRender* self, INT32* bounds) {
  bounds[0] = 0;
  bounds[1] = 0;
  bounds[2] = Of(self)->width;
  bounds[3] = Of(self)->height;
}

void OpenGLRenderDevice::ClearDisplay(rnRender* render) {
  // GL calls act on whichever context is current, so without this device's own context the clear
  // is skipped and does not land in another one.
  if (!GlMakeCurrent(Of(render))) return;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void OpenGLRenderDevice::DisplayRender(rnRender* render, osDevice*, const INT32*, BOOL, BOOL) {
  OpenGLRenderDevice* self = Of(render);
  GlRunTimers(self);
  if (!GlMakeCurrent(self)) return;
  // The projection stays in force after the swap, so the next frame begins under it, as InitRender
  // arranges for the first.
  GlSetOverlayProjection(self);
  SwapBuffers(self->dc);
}

// Locks and clears the strip, so each successful call needs an ExitDevice to unlock, upload and
// draw it. Both old-device outputs receive the strip's own device, not a previous one, and
// ExitDevice ignores them. With no strip the answer is null and the outputs are left alone.
osDevice* OpenGLRenderDevice::EnterDevice(rnRender* render, osDevice** oldPort, osDevice** oldDevice) {
  OpenGLRenderDevice* self = Of(render);
  rnPort* strip = self->stripPort;
  if (!strip) return nullptr;
  strip->vtbl->LockPixels(strip);
  strip->vtbl->Clear(strip);
  osDevice* device = strip->vtbl->GetDrawDevice(strip);
  if (oldPort) *oldPort = device;
  if (oldDevice) *oldDevice = device;
  return device;
}

void OpenGLRenderDevice::ExitDevice(rnRender* render, osDevice*, osDevice*) {
  OpenGLRenderDevice* self = Of(render);
  rnPort* strip = self->stripPort;
  if (!strip) return;
  const INT32 viewWidth = self->width;
  const INT32 used = (self->renderFlags & rlFlags_ONLY_PROGRESS) && viewWidth > kGlProgressWidth
                         ? kGlProgressWidth
                         : viewWidth;
  // The buffer is made once, for the widest strip (the whole view); the
  // texture grows when a strip needs more than it has.
  const INT32 widest = GlNextPowerOfTwo(std::max(viewWidth, 1));
  if (self->stripTexelsWidth < widest) {
    // A wider view than the buffer was made for: the buffer goes and the
    // texture is made anew at its new width.
    FreeComponentBlock(self->stripTexels.get());
    self->stripTexels = nullptr;
    self->stripTextureWidth = 0;
  }
  if (!self->stripTexels) {
    self->stripTexels = static_cast<UINT8*>(
        AllocOrRaise(PoolOf(self), static_cast<UINT32>(widest) * kGlStripRows * 4, kStripTexelsTag));
    self->stripTexelsWidth = widest;
  }
  const INT32 needed = GlNextPowerOfTwo(std::max(used, 1));
  // A texture that is wide enough is kept: after one of 1024, a strip needing 256 still uses 1024
  // and just draws a smaller part of it.
  const BOOL exists = self->stripTextureWidth >= needed;
  const INT32 textureWidth = exists ? self->stripTextureWidth : needed;
  // The rows, red and blue swapped, into rows of the texture's width.
  const INT32 columns = std::min({textureWidth, viewWidth, strip->bounds[2] - strip->bounds[0]});
  UINT8* texels = self->stripTexels;
  const UINT8* pixels = strip->pixels;
  if (pixels) {
    for (INT32 y = 0; y < kGlStripRows; ++y) {
      // The two strides differ: the source steps by the port's rowBytes, the target by the
      // texture's full width, because the upload reads rows packed at that width.
      const UINT8* from = pixels + static_cast<size_t>(y) * strip->rowBytes;
      UINT8* to = texels + static_cast<size_t>(y) * textureWidth * 4;
      for (INT32 x = 0; x < columns; ++x) {
        to[4 * x] = from[4 * x + 2];
        to[4 * x + 1] = from[4 * x + 1];
        to[4 * x + 2] = from[4 * x];
        to[4 * x + 3] = from[4 * x + 3];
      }
    }
  }
  // Unlocked before the context check, so the lock taken in EnterDevice is undone even when
  // nothing can be drawn.
  strip->vtbl->UnlockPixels(strip);
  if (!GlMakeCurrent(self)) return;

  const GLuint name = self->TextureName(kGlStripTexture);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (exists) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, textureWidth, kGlStripRows, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, textureWidth, kGlStripRows, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texels);
    // Wrap and filter settings belong to the texture object, so they are set when its storage is
    // made and hold for the later in-place updates.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    self->stripTextureWidth = textureWidth;
  }
  // The environment belongs to the unit, not the texture: the strip is
  // drawn as it is whatever the drawing left set.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

  // The strip at the projection's origin, which is the view's bottom-left
  // (0..width, 0..height runs upwards): the overlays lie in the bottom rows
  // as on the other devices, where the view's banner takes its clicks. The
  // texture's first row, the strip's top, goes at the quad's top.
  const GLfloat s = static_cast<GLfloat>(used) / static_cast<GLfloat>(textureWidth);
  const GLfloat top = static_cast<GLfloat>(kGlStripRows);
  const GLfloat bottom = 0.0f;
  glEnable(GL_TEXTURE_2D);
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(0.0f, top);
  glTexCoord2f(s, 0.0f);
  glVertex2f(static_cast<GLfloat>(used), top);
  glTexCoord2f(s, 1.0f);
  glVertex2f(static_cast<GLfloat>(used), bottom);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2f(0.0f, bottom);
  glEnd();
}

void OpenGLRenderDevice::PerformUpdateRender(rnRender* render, void* model, void* parms) {
  OpenGLRenderDevice* self = Of(render);
  spInstance* host = GlHostOf(self);
  cvRender* view = host ? host->GetView() : nullptr;
  if (!view || !model) return;
  GlRunTimers(self);
  self->outlineColor = static_cast<const Geometry*>(model)->wireColor;
  auto* args = static_cast<RenderArgs*>(parms);
  const UINT32 aa = self->renderFlags & (rlFlags_GLOBAL_AA_MEDIUM | rlFlags_GLOBAL_AA_HIGH);
  const BOOL high = (self->renderFlags & rlFlags_GLOBAL_AA_HIGH) != 0;
  // The high count wins if both refinement bits are set. SetJitterPattern gets the same high flag
  // below, so the pattern and the count agree.
  self->passCount = high ? kJitterPassesHigh : kJitterPassesMedium;
  if (!GlMakeCurrent(self)) return;

  // The refined path needs a refinement bit and args with a nonzero motion. Otherwise one pass is
  // drawn, with jitter zeroed so that the image is not shifted.
  if (!aa || !args || !args->motion) {
    self->jitter[0] = self->jitter[1] = 0.0f;
    GlRenderWorld(self, view, model, args);
    GlClearFrameLights(self);
    return;
  }

  // The refined frame: the passes drawn at their offsets, read back and
  // blended in memory, the result drawn back into the frame.
  self->DeviceOps()->SetJitterPattern(self, high);
  const INT32 w = self->width, h = self->height;
  const UINT32 bytes = static_cast<UINT32>(w) * static_cast<UINT32>(h) * 4;
  BOOL made = FALSE;
  exTRY {
    self->accumPixels = static_cast<UINT8*>(AllocOrRaise(PoolOf(self), bytes, kRefineTag));
    self->passPixels = static_cast<UINT8*>(AllocOrRaise(PoolOf(self), bytes, kRefineTag));
    made = TRUE;
    exPopTry(FALSE);
  }
  exCATCH {
    ++g_glFailedFrames;
    exPopTry(FALSE);
  }
  exEND
  if (!made) {
    // If the second allocation raised, the first buffer is still held, so both go here and the
    // call ends without drawing the world.
    GlFreeRefineBuffers(self);
    return;
  }
  self->refining = TRUE;
  glDisable(GL_TEXTURE_2D);
  // Rows of 4-byte pixels are already multiples of 4, so no padding is added and a read fills
  // exactly w * h * 4 bytes.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  INT32 cursorAtStart[2] = {0, 0};
  if (osSupSvc* support = host->GetOsSup()) support->Ops()->GetCursorPosition(support, cursorAtStart);
  BOOL whole = TRUE;
  for (INT32 i = 0; i < self->passCount; ++i) {
    self->jitter[0] = self->jitterPattern[i][0];
    self->jitter[1] = self->jitterPattern[i][1];
    if (!GlRenderWorld(self, view, model, args)) {
      whole = FALSE;
      break;
    }
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    // The first pass becomes the running image as it stands, so passWeights[0] is not used here;
    // later passes are blended into it with their own weights.
    if (i == 0) {
      glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, self->accumPixels.get());
    } else {
      glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, self->passPixels.get());
      BlendJitterPass(self->accumPixels, self->passPixels, static_cast<size_t>(w) * h, self->passWeights[i]);
    }
    GlClearFrameLights(self);
    // Tested after the pass has been read, so even an interruption in the first round leaves a
    // complete image in accumPixels.
    if (GlUserInterrupts(host, cursorAtStart)) {
      // Written to the caller's structure: if the same args come back unchanged, the next call
      // takes the single-pass path.
      args->motion = 0;
      break;
    }
  }
  // An interrupted run still counts as whole and shows the passes blended so far. Only a raised
  // error skips the draw, since that frame may be incomplete.
  if (whole) {
    glDisable(GL_BLEND);
    // Pixels are read and drawn from the bottom row up, so no flip is needed, but the raster
    // position passes through the current matrices: 0, 0 is the view's bottom-left only under the
    // overlay projection.
    glRasterPos2i(0, 0);
    glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, self->accumPixels.get());
  }
  glEnable(GL_TEXTURE_2D);
  self->refining = FALSE;
  // Cleared so that projections made after the frame do not carry the last pass's offset.
  self->jitter[0] = self->jitter[1] = 0.0f;
  GlFreeRefineBuffers(self);
}

void OpenGLRenderDevice::SetJitterPattern(rnRender* self, BOOL high) {
  OpenGLRenderDevice* d = Of(self);
  FillJitterPattern(high, d->jitterPattern, d->passWeights);
}

void OpenGLRenderDevice::SetClearColor(rnRender* self, REAL red, REAL green, REAL blue, REAL alpha) {
  OpenGLRenderDevice* d = Of(self);
  d->clearColor[0] = red;
  d->clearColor[1] = green;
  d->clearColor[2] = blue;
  d->clearColor[3] = alpha;
  // The colour is stored first, so a call without a usable context is not lost; InitRender hands
  // the stored colour to GL.
  if (GlMakeCurrent(d)) glClearColor(red, green, blue, alpha);
}

BOOL OpenGLRenderDevice::ExtensionSupported(const char* extensions, const char* name) {
  return GlExtensionListed(extensions, name) ? TRUE : FALSE;
}

const OpenGLRenderDeviceMethods* OpenGLRenderMethods() {
  // Built at the first call and kept in a function static, so later calls answer the same table.
  static const OpenGLRenderDeviceMethods* table = [] {
    using D = OpenGLRenderDevice;
    OpenGLRenderDeviceMethods m{};
    // The order matters: the service methods and the empty operations are laid down first and the
    // device's own entries then replace them. Filling the defaults later would overwrite the
    // device's entries.
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    FillEmptyRenderOps(m);
    // Replaces the Release that came with the base methods, so that the component hears of it
    // before the device's own Release runs.
    m.Release = GlComponentRelease;
    m.SetViewProject = D::SetViewProject;
    m.ClearDisplay = D::ClearDisplay;
    m.DisplayRender = D::DisplayRender;
    m.ProjectPointNoClip = D::ProjectPointNoClip;
    m.ProjectVerts = D::ProjectVerts;
    m.ProjectPoint = D::ProjectPoint;
    m.ProjectandClipVerts = D::ProjectandClipVerts;
    m.RenderPolyList = GlRenderPolyList;
    m.RenderPolys = GlRenderPolys;
    m.RenderSprite = GlRenderSprite;
    m.GetViewPlanes = D::GetViewPlanes;
    m.GetViewBounds = D::GetViewBounds;
    m.GetViewDistance = D::GetViewDistance;
    m.GetViewOffset = D::GetViewOffset;
    m.ResetPolyCount = D::ResetPolyCount;
    m.GetPolyCount = D::GetPolyCount;
    m.GetDeviceBounds = D::GetDeviceBounds;
    m.EnterDevice = D::EnterDevice;
    m.ExitDevice = D::ExitDevice;
    m.UnProjectPoint = D::UnProjectPoint;
    m.SetLineColor = D::SetLineColor;
    m.SetScreenMode = D::SetScreenMode;
    m.GetScreenDepth = D::GetScreenDepth;
    m.GetScreenSize = D::GetScreenSize;
    m.SetRenderFlag = D::SetRenderFlag;
    m.GetRenderFlag = D::GetRenderFlag;
    m.SetBackColor = D::SetBackColor;
    m.GetViewProject = D::GetViewProject;
    m.SetViewHither = D::SetViewHither;
    m.GetViewHither = D::GetViewHither;
    m.SetViewYon = D::SetViewYon;
    m.GetViewYon = D::GetViewYon;
    m.SetViewClearBackground = D::SetViewClearBackground;
    m.PerformUpdateRender = D::PerformUpdateRender;
    m.LightObjBind = D::LightObjBind;
    m.LightViewBind = D::LightViewBind;
    m.AllocObj = D::AllocObj;
    m.GetObjPtr = D::GetObjPtr;
    m.AllocPolylist = D::AllocPolylist;
    m.BeginSortGroup = D::BeginSortGroup;
    m.EndSortGroup = D::EndSortGroup;
    m.GetPixelCount = NoPixelCount;
    m.SetBumpScale = D::SetBumpScale;
    m.SetCanAlpha = D::SetCanAlpha;
    m.InitRender = D::InitRender;
    m.SetLevelOfDetail = D::SetLevelOfDetail;
    m.LightUpdateMap = D::LightUpdateMap;
    m.GetLevelOfDetail = D::GetLevelOfDetail;
    m.BindMap = D::BindMap;
    m.UnBindMap = D::UnBindMap;
    m.UnLoadMaps = D::UnLoadMaps;
    m.SetDeviceOptions = D::SetDeviceOptions;
    m.SetJitterPattern = D::SetJitterPattern;
    m.ClipPolygon = NoClipPolygon;
    m.SetClearColor = D::SetClearColor;
    // m is a local of this lambda, so its own address must not be handed out; the table answered
    // has to outlive the call.
    return MakeStaticTable(m);
  }();
  return table;
}

// What the DirectDraw and Direct3D stand-ins share inside the platform
// library: the configuration, switches, trace and handle table, and the
// object classes behind the interfaces.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/Direct3D.h"
#include "platform/win/Gl.h"
#include "platform/win/Wgl.h"

namespace platform {

struct DxModule {
  std::recursive_mutex lock;  // every call holds it
  DirectDrawConfig config;
  std::vector<DirectDrawFailure> failures;
  bool traceOn = false;
  std::vector<DirectDrawCall> trace;
  int32_t stillDrawing = 0;
  bool allLost = false;
  bool absent = false;
  std::vector<std::string> missingExports;
  // The handle table: handle → object and kind.
  struct Entry {
    IDirectXUnknown* object;
    DirectXKind kind;
  };
  std::unordered_map<uint32_t, Entry> handles;
  std::unordered_map<const IDirectXUnknown*, uint32_t> handleOf;  // the reverse
  uint32_t nextHandle = 0x44440000u;
  int alive[16] = {};
  // The display mode set by an exclusive DirectDraw object (0 x 0: none).
  DirectDrawModeEntry currentMode{};
  // Texture memory as a driver keeps it: the system copies of released
  // texture levels, cleared, wait here for a new level of their size, and
  // the OpenGL textures of released textures for a new texture of their
  // shape, so that making a texture neither allocates nor clears memory
  // nor asks OpenGL for storage (both are bounded; ended with the context).
  std::vector<std::vector<uint8_t>> spareTexels;
  size_t spareTexelBytes = 0;
  struct SpareGlTexture {
    GLuint name;
    uint32_t width, height, levels;
  };
  std::vector<SpareGlTexture> spareGlTextures;
  // The pixels a blit carries between two surfaces (kept between blits).
  std::vector<uint32_t> bltPixels;
};

DxModule& Dx();

// Whether the call fails now: 0, or the result it answers (a failure's
// skip and times are counted down).
HRESULT DxFails(const char* call, uint32_t caps = 0);
// Appends a call to the trace (when it is on).
void DxTrace(const char* name, std::vector<double> args, std::string text, HRESULT result);
// Whether the trace is on: calls made often build their trace text only
// then.
bool DxTracing();

// The reference count of a stand-in object of its own (material, device,
// viewport), under the stand-in's lock; each release is traced by the
// interface's name and the last one deletes the object.
inline uint32_t DxAddRefCount(uint32_t& count) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  return ++count;
}
template <class T>
uint32_t DxReleaseCount(T* object, uint32_t& count, const char* name) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  const uint32_t n = --count;
  if (DxTracing()) {
    const std::string release = std::string(name) + "::Release";
    DxTrace(release.c_str(), {}, release + "() = " + std::to_string(n), 0);
  }
  if (n == 0) delete object;
  return n;
}
// Registers an object under a new handle; Unregister ends the handle.
uint32_t DxRegister(IDirectXUnknown* object, DirectXKind kind);
void DxUnregister(uint32_t handle);
// Ends the OpenGL context once no stand-in object is left.
void DxModuleEmpty();

// Names of states and flags, for the trace.
std::string DxRenderStateName(uint32_t state);
std::string DxStageStateName(uint32_t state);
std::string DxLightStateName(uint32_t state);
std::string DxCapsText(uint32_t caps);
std::string DxHex(uint32_t value);
std::string DxHr(HRESULT result);
std::string DxGuidText(const GUID* guid);

}  // namespace platform

namespace platform {

// ---- OpenGL ------------------------------------------------------------------

// The entry points beyond OpenGL 1.1 the stand-in uses (framebuffer
// objects, multitexture, the secondary colour), fetched once.
struct DxGl {
  void (*genFramebuffers)(GLsizei, GLuint*) = nullptr;
  void (*bindFramebuffer)(GLenum, GLuint) = nullptr;
  void (*deleteFramebuffers)(GLsizei, const GLuint*) = nullptr;
  void (*framebufferTexture2D)(GLenum, GLenum, GLenum, GLuint, GLint) = nullptr;
  void (*genRenderbuffers)(GLsizei, GLuint*) = nullptr;
  void (*bindRenderbuffer)(GLenum, GLuint) = nullptr;
  void (*deleteRenderbuffers)(GLsizei, const GLuint*) = nullptr;
  void (*renderbufferStorage)(GLenum, GLenum, GLsizei, GLsizei) = nullptr;
  void (*framebufferRenderbuffer)(GLenum, GLenum, GLenum, GLuint) = nullptr;
  GLenum (*checkFramebufferStatus)(GLenum) = nullptr;
  void (*activeTexture)(GLenum) = nullptr;
  void (*clientActiveTexture)(GLenum) = nullptr;
  void (*secondaryColorPointer)(GLint, GLenum, GLsizei, const void*) = nullptr;
  void (*provokingVertex)(GLenum) = nullptr;  // optional
  bool complete = false;
  bool anisotropy = false;
  float maxAnisotropy = 1.0f;
};
const DxGl& DxGlEntries();

// Makes the stand-in's OpenGL context current for the scope (made once per
// process on a memory device context, Wgl.h); `ok` is false when there is
// none. The context current before stays current on other threads' terms:
// a different context current on this thread is made current again at the
// end of the scope.
class DxGlScope {
 public:
  DxGlScope();
  ~DxGlScope();
  DxGlScope(const DxGlScope&) = delete;
  DxGlScope& operator=(const DxGlScope&) = delete;
  bool ok;

 private:
  HGLRC previous_;
  HDC previousDc_;
};

// ---- Objects -------------------------------------------------------------------

struct DxSurface;
struct DxDevice;

// The DirectDraw object: one count shared by its three interfaces.
struct DxDirectDraw {
  struct Draw final : IDirectDraw {
    DxDirectDraw* owner;
    HRESULT QueryInterface(const GUID* iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
  } first;
  IDirectDraw4* draw4 = nullptr;  // DirectDraw.cpp
  IDirect3D3* d3d = nullptr;      // Direct3D.cpp
  uint32_t count = 1;
  int driver = 0;  // index in the configuration
  HWND window = 0;
  uint32_t level = 0;
  bool modeSet = false;
  std::vector<DxSurface*> surfaces;  // alive, made by this object
  uint32_t handles[3] = {};
  DxDirectDraw();
  ~DxDirectDraw();
  uint32_t AddRef();
  uint32_t Release();
};

enum class DxSurfaceKind { kPrimary, kDevice, kZBuffer, kTexture, kSystem };

struct DxTextureFace final : IDirect3DTexture2 {
  DxSurface* surface;
  HRESULT QueryInterface(const GUID* iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
};

struct DxClipper final : IDirectDrawClipper {
  uint32_t count = 1;
  HWND window = 0;
  uint32_t handle = 0;
  DxClipper();
  ~DxClipper();
  HRESULT QueryInterface(const GUID* iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT SetHWnd(uint32_t flags, HWND window) override;
};

struct DxSurface final : IDirectDrawSurface4 {
  uint32_t count = 1;
  DxDirectDraw* owner;  // null once the DirectDraw object went
  DxSurfaceKind kind;
  uint32_t width = 0, height = 0;
  DDSCAPS2 caps{};
  DDPIXELFORMAT format{};
  uint32_t mipCount = 1;
  int32_t pitch = 0;
  bool lost = false;
  bool locked = false;
  bool lockReadOnly = false;
  bool dcOut = false;
  bool hasKey = false;
  DDCOLORKEY key{};
  DxClipper* clipper = nullptr;  // one reference held
  // Attached: the back buffer of a flipping primary, the next mip level,
  // the z-buffer of a 3-D device surface (one reference held).
  DxSurface* backBuffer = nullptr;
  DxSurface* nextLevel = nullptr;
  DxSurface* zbuffer = nullptr;
  DxSurface* top = nullptr;  // a mip level's top level (itself for the top)
  uint32_t level = 0;
  // System memory: a DIB section and a memory device context.
  HBITMAP dib = 0;
  HDC memoryDc = 0;
  HGDIOBJ oldBitmap = 0;
  uint8_t* bits = nullptr;
  // A texture's system copy, or a 3-D device surface's pixels while locked
  // or out as a device context.
  std::vector<uint8_t> copy;
  // OpenGL: a texture (a texture's top level, made at its first draw; a
  // 3-D device surface's colour), its keyed copy (0 until drawn with a
  // colour key; stale flag), a framebuffer (3-D device), a renderbuffer
  // (z-buffer). A texture level's system copy reaches OpenGL when the
  // texture is next drawn with (texelsStale: written since).
  GLuint glTexture = 0;
  GLuint glKeyed = 0;
  bool keyedStale = true;
  bool texelsStale = true;
  GLuint glFramebuffer = 0;
  GLuint glRenderbuffer = 0;
  DxTextureFace texture;
  uint32_t handle = 0;
  uint32_t textureHandle = 0;

  DxSurface(DxDirectDraw* owner, DxSurfaceKind kind);
  ~DxSurface();
  uint32_t Bytes() const { return (format.dwRGBBitCount + 7) / 8; }
  // Whether the surface lives in video memory and can be lost: system
  // memory and managed textures never are.
  bool Losable() const {
    if (kind == DxSurfaceKind::kSystem) return false;
    if (kind == DxSurfaceKind::kTexture)
      return !(caps.dwCaps2 & DDSCAPS2_TEXTUREMANAGE) && !(caps.dwCaps & DDSCAPS_SYSTEMMEMORY);
    return true;
  }
  // Reads or writes a rectangle as 32-bit 0xAARRGGBB pixels (read rows
  // outPitch pixels apart, 0 for the rectangle's width: a 3-D device
  // surface only).
  bool ReadPixels(const RECT& r, uint32_t* out, int32_t outPitch = 0);
  bool WritePixels(const RECT& r, const uint32_t* in);
  // Notes that a texture level's system copy was written: OpenGL gets it
  // when the texture is next drawn with.
  void TexelsWritten();
  // The OpenGL texture of a texture's top level with every level's written
  // texels uploaded (made, or taken from the released ones, at the first
  // draw); 0 without a context.
  GLuint GlTexture();
  // The keyed copy, made again when stale.
  GLuint Keyed();
  // Binds the framebuffer of a 3-D device surface (with its z-buffer).
  bool BindFramebuffer();
  HWND Window() const;

  HRESULT QueryInterface(const GUID* iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT AddAttachedSurface(IDirectDrawSurface4* surface) override;
  HRESULT Blt(RECT* destination, IDirectDrawSurface4* src, RECT* source, uint32_t flags,
              DDBLTFX* fx) override;
  HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface4** out) override;
  HRESULT Flip(IDirectDrawSurface4* target, uint32_t flags) override;
  HRESULT GetClipper(IDirectDrawClipper** out) override;
  HRESULT GetDC(HDC* out) override;
  HRESULT IsLost() override;
  HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, uint32_t flags, HANDLE event) override;
  HRESULT ReleaseDC(HDC dc) override;
  HRESULT Restore() override;
  HRESULT SetClipper(IDirectDrawClipper* clipper) override;
  HRESULT SetColorKey(uint32_t flags, DDCOLORKEY* key) override;
  HRESULT Unlock(RECT* rect) override;
  HRESULT GetDDInterface(void** out) override;
};

// A pixel of a format as 0xAARRGGBB (alpha 255 for a format without it),
// and back.
uint32_t DxToArgb(const DDPIXELFORMAT& format, uint32_t pixel);
uint32_t DxFromArgb(const DDPIXELFORMAT& format, uint32_t argb);
// The RGB pixel format of a display depth.
DDPIXELFORMAT DxDisplayFormat(uint32_t bits);

// Made by the Direct3D interface (Direct3D.cpp).
IDirect3D3* DxNewDirect3D(DxDirectDraw* owner);
void DxDeleteDirect3D(IDirect3D3* d3d);

}  // namespace platform

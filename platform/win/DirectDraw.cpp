// The built-in "ddraw.dll": its exports, the DirectDraw object, surfaces and
// clippers, and the OpenGL context the stand-in draws with.
#include "platform/win/DirectDraw.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "platform/win/DirectXShared.h"
#include "platform/win/WglShared.h"
#include "platform/win/WindowPlace.h"

namespace platform {
namespace {

// Serves a DirectDraw interface family from ordinary memory, DIB sections, OpenGL and window
// pixels. DirectDrawExport hands out the two entry points; DdCreate makes a DxDirectDraw, whose
// IDirectDraw4 face creates surfaces and clippers. Blits, flips and window output pass between
// surface kinds as 32-bit ARGB words through ReadPixels and WritePixels, while texture texels
// reach OpenGL late, when GlTexture or Keyed finds them stale. The objects share the module state
// behind Dx() and its recursive lock, and one lazily made OpenGL context that DxGlScope makes
// current for a block. DxModuleEmpty drops the pooled memory and textures before it ends that
// context.
constexpr GLenum kDxFramebuffer = 0x8D40;
constexpr GLenum kDxRenderbuffer = 0x8D41;
constexpr GLenum kDxColorAttachment0 = 0x8CE0;
constexpr GLenum kDxDepthAttachment = 0x8D00;
constexpr GLenum kDxDepthStencilAttachment = 0x821A;
constexpr GLenum kDxDepth24Stencil8 = 0x88F0;
constexpr GLenum kDxDepthComponent24 = 0x81A6;
constexpr GLenum kDxFramebufferComplete = 0x8CD5;
constexpr GLenum kDxTextureMaxLevel = 0x813D;
// How much released texture memory, and how many released OpenGL
// textures, wait for new textures.
constexpr size_t kDxSpareTexelBytes = size_t{64} << 20;
// This limit counts textures, while the limit above counts bytes: 64 << 20 is 67,108,864 bytes,
// room for sixteen released 1024 x 1024 levels of 4 bytes a texel. Whatever would exceed a limit
// is freed at once instead of pooled.
constexpr size_t kDxSpareGlTextures = 64;

// The stand-in's OpenGL context: made with the first object that needs it
// on a 1 x 1 memory device context, ended when the last stand-in object
// goes.
struct DxContext {
  HDC dc = 0;
  HBITMAP bitmap = 0;
  // The bitmap the device context came with. It has to be selected back before `bitmap` is
  // deleted, because GDI does not delete a bitmap that is still selected into a device context.
  HGDIOBJ old = 0;
  HGLRC context = 0;
};

// The holder is allocated once and never destroyed, so objects released late in process exit still
// find it. A zero `context` field means there is no context now, and the next DxMakeContext builds
// one.
DxContext& DxGlContext() {
  static DxContext* c = new DxContext;
  return *c;
}

// Builds the device context, a 1 x 1 bitmap, a pixel format and the OpenGL context, in that order,
// since each needs the one before. Calling it again with a context alive costs nothing. The
// bitmap's size does not limit drawing, which goes to the surfaces' own framebuffers.
bool DxMakeContext() {
  DxContext& c = DxGlContext();
  if (c.context) return true;
  c.dc = CreateCompatibleDC(0);
  if (!c.dc) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 1;
  // A negative height asks for a top-down bitmap, the row order used for the bitmaps throughout
  // this code.
  info.bmiHeader.biHeight = -1;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  c.bitmap = CreateDIBSection(c.dc, &info, DIB_RGB_COLORS, &bits, 0, 0);
  if (c.bitmap) c.old = SelectObject(c.dc, c.bitmap);
  PIXELFORMATDESCRIPTOR request{};
  request.nSize = sizeof request;
  request.nVersion = 1;
  request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
  request.iPixelType = PFD_TYPE_RGBA;
  request.cColorBits = 32;
  const int32_t format = c.bitmap ? ChoosePixelFormat(c.dc, &request) : 0;
  // WGL creates a context only for a device context whose pixel format is already set, so a format
  // of 0 or a failed SetPixelFormat leaves `context` zero and falls into the clean-up below.
  if (format && SetPixelFormat(c.dc, format, &request)) c.context = wglCreateContext(c.dc);
  if (!c.context) {
    if (c.old) SelectObject(c.dc, c.old);
    if (c.bitmap) DeleteObject(c.bitmap);
    DeleteDC(c.dc);
    // Resetting the fields leaves no stale handles behind, so a later call starts again from
    // nothing instead of working with deleted objects.
    c = DxContext{};
    return false;
  }
  return true;
}

// Undoes DxMakeContext in reverse and does nothing without a context. OpenGL names still kept
// elsewhere mean nothing afterwards, which is why DxModuleEmpty empties the texture pool first.
void DxEndContext() {
  DxContext& c = DxGlContext();
  if (!c.context) return;
  wglDeleteContext(c.context);
  if (c.old) SelectObject(c.dc, c.old);
  DeleteObject(c.bitmap);
  DeleteDC(c.dc);
  c = DxContext{};
}

// Looks one entry point up by name and stores it with the type of the field it goes into. The
// answer tells whether it was found, so the caller can combine many look-ups into one flag.
template <class F>
bool DxFetchGl(F* f, const char* name) {
  *f = reinterpret_cast<F>(GlEntry(name));
  return *f != nullptr;
}

}  // namespace

// Fetches the entry points once, on the first call, and keeps them for the life of the process.
// DxGlScope refuses to open unless `complete` is set, so code inside an open scope may call the
// required entries without testing each pointer.
const DxGl& DxGlEntries() {
  static const DxGl entries = [] {
    DxGl e;
    // The single & is deliberate in effect: unlike &&, it evaluates each operand, so one absent
    // entry does not leave the later pointers unfetched.
    e.complete = DxFetchGl(&e.genFramebuffers, "glGenFramebuffers") &
                 DxFetchGl(&e.bindFramebuffer, "glBindFramebuffer") &
                 DxFetchGl(&e.deleteFramebuffers, "glDeleteFramebuffers") &
                 DxFetchGl(&e.framebufferTexture2D, "glFramebufferTexture2D") &
                 DxFetchGl(&e.genRenderbuffers, "glGenRenderbuffers") &
                 DxFetchGl(&e.bindRenderbuffer, "glBindRenderbuffer") &
                 DxFetchGl(&e.deleteRenderbuffers, "glDeleteRenderbuffers") &
                 DxFetchGl(&e.renderbufferStorage, "glRenderbufferStorage") &
                 DxFetchGl(&e.framebufferRenderbuffer, "glFramebufferRenderbuffer") &
                 DxFetchGl(&e.checkFramebufferStatus, "glCheckFramebufferStatus") &
                 DxFetchGl(&e.activeTexture, "glActiveTexture") &
                 DxFetchGl(&e.clientActiveTexture, "glClientActiveTexture") &
                 DxFetchGl(&e.secondaryColorPointer, "glSecondaryColorPointer");
    // Fetched outside the `complete` test, so this entry may be null while the rest works. A user
    // of it has to check the pointer first.
    DxFetchGl(&e.provokingVertex, "glProvokingVertex");
    return e;
  }();
  return entries;
}

DxGlScope::DxGlScope() : ok(false), previous_(wglGetCurrentContext()), previousDc_(wglGetCurrentDC()) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  if (!DxGlEntries().complete || !DxMakeContext()) return;
  DxContext& c = DxGlContext();
  // Made current again unless it still is: code outside the platform's
  // contexts (a test's own EGL context) may have made another current
  // meanwhile.
  ok = WglStillCurrent(c.context, c.dc) || wglMakeCurrent(c.dc, c.context) != 0;
  if (ok) {
    // The anisotropy limit, read once with a context current.
    static bool probed = false;
    if (!probed) {
      probed = true;
      const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
      auto& e = const_cast<DxGl&>(DxGlEntries());
      e.anisotropy = extensions && std::strstr(extensions, "GL_EXT_texture_filter_anisotropic");
      if (e.anisotropy) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &e.maxAnisotropy);
    }
  }
}

DxGlScope::~DxGlScope() {
  if (ok && previous_ && previous_ != DxGlContext().context) wglMakeCurrent(previousDc_, previous_);
}

// ---- Formats -----------------------------------------------------------------

namespace {

// A channel of a pixel widened to 8 bits (the top bits repeated).
uint32_t DxChannel(uint32_t pixel, uint32_t mask) {
  // A channel the format does not have reads as full, 255. The test also protects the loop below,
  // which would not find a set bit in a zero mask.
  if (!mask) return 255;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  // Counts the run of set bits from `shift` upward; a mask is taken to be one unbroken run. For
  // the mask 0x07E0 the shift is 5 and the count 6.
  uint32_t bits = 0;
  while (shift + bits < 32 && ((mask >> (shift + bits)) & 1)) ++bits;
  uint32_t v = (pixel & mask) >> shift;
  if (bits >= 8) return v >> (bits - 8);
  uint32_t out = 0;
  // Appends copies of the value until at least 8 bits are filled, and the line after drops the
  // surplus low bits. With 5 bits, 16 (10000) becomes the ten bits 1000010000, which is 528, and
  // 528 >> 2 gives 132. The largest value, 31, gives 1023 >> 2 = 255, so full brightness stays
  // full.
  for (int filled = 0; filled < 8; filled += static_cast<int>(bits)) out = (out << bits) | v;
  return (out >> ((((8 + bits - 1) / bits) * bits) - 8)) & 0xFF;
}

// An 8-bit channel narrowed into a mask (its top bits kept).
uint32_t DxPack(uint32_t value, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  uint32_t bits = 0;
  while (shift + bits < 32 && ((mask >> (shift + bits)) & 1)) ++bits;
  // The reverse of DxChannel: the top bits are kept without rounding, so a value widened there
  // narrows back to itself. For 5 bits, 132 >> 3 is 16 again. Masks wider than 8 bits get the
  // value at their top, with zeros below it.
  uint32_t v = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
  return (v << shift) & mask;
}

// n words of a row: each (from & keep) | set, four at a time (`to` and
// `from` may be the same row).
void DxKeepWords(uint32_t* to, const uint32_t* from, int32_t n, uint32_t keep, uint32_t set) {
  // Both constants are spread over four lanes. The loads and stores are the unaligned kind, so
  // rows may begin at any word, such as the left edge of a rectangle in the middle of a surface.
  const __m128i k = _mm_set1_epi32(static_cast<int>(keep)), o = _mm_set1_epi32(static_cast<int>(set));
  int32_t x = 0;
  for (; x + 4 <= n; x += 4)
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(to + x),
        _mm_or_si128(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x)), k), o));
  // The last zero to three words, where a full group of four would run past the end of the row.
  for (; x < n; ++x) to[x] = (from[x] & keep) | set;
}

// Whether the format is 32-bit with red, green and blue in the bytes of an
// ARGB word, so that the conversions keep the word: *keep receives the bits
// it holds, with the alpha byte only when the format has that alpha.
bool DxIsXrgb(const DDPIXELFORMAT& f, uint32_t* keep) {
  // The masks are compared as well as the bit count, because a 32-bit format with red and blue
  // exchanged still needs the channel-by-channel conversion. On a false answer `keep` is left as
  // the caller set it.
  if (f.dwRGBBitCount != 32 || f.dwRBitMask != 0xFF0000u || f.dwGBitMask != 0xFF00u || f.dwBBitMask != 0xFFu)
    return false;
  const bool alpha = (f.dwFlags & DDPF_ALPHAPIXELS) != 0;
  if (alpha && f.dwRGBAlphaBitMask != 0xFF000000u) return false;
  *keep = alpha ? 0xFFFFFFFFu : 0xFFFFFFu;
  return true;
}

}  // namespace

// The fast path fills the bits the format lacks with ones: a pixel 0x00123456 without an alpha
// channel becomes 0xFF123456, while with alpha `~keep` is 0 and the word passes unchanged.
uint32_t DxToArgb(const DDPIXELFORMAT& f, uint32_t pixel) {
  // Without an alpha channel the alpha reads as 255.
  if (uint32_t keep = 0; DxIsXrgb(f, &keep)) return (pixel & keep) | ~keep;
  const uint32_t alpha = (f.dwFlags & DDPF_ALPHAPIXELS) ? DxChannel(pixel, f.dwRGBAlphaBitMask) : 255;
  return alpha << 24 | DxChannel(pixel, f.dwRBitMask) << 16 | DxChannel(pixel, f.dwGBitMask) << 8 |
         DxChannel(pixel, f.dwBBitMask);
}

// Converts back into the surface's format. Bits outside the format's masks come out as zero, so a
// 32-bit pixel without an alpha channel stores a top byte of 0. Alpha is written only when the
// format's flags declare it.
uint32_t DxFromArgb(const DDPIXELFORMAT& f, uint32_t argb) {
  if (uint32_t keep = 0; DxIsXrgb(f, &keep)) return argb & keep;
  uint32_t p = DxPack((argb >> 16) & 0xFF, f.dwRBitMask) | DxPack((argb >> 8) & 0xFF, f.dwGBitMask) |
               DxPack(argb & 0xFF, f.dwBBitMask);
  if (f.dwFlags & DDPF_ALPHAPIXELS) p |= DxPack(argb >> 24, f.dwRGBAlphaBitMask);
  return p;
}

// The format a surface gets when its description names none. The depths 16, 24 and 32 give
// direct-colour masks; another depth gives a description without masks, which CreateSurface then
// turns down for system and texture surfaces when the depth is not one of those three.
DDPIXELFORMAT DxDisplayFormat(uint32_t bits) {
  switch (bits) {
    case 16:
      return DirectDrawRgbFormat(16, 0xF800, 0x07E0, 0x001F, 0);
    case 24:
      return DirectDrawRgbFormat(24, 0xFF0000, 0xFF00, 0xFF, 0);
    case 32:
      return DirectDrawRgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0);
    default: {
      DDPIXELFORMAT f{};
      f.dwSize = sizeof f;
      f.dwFlags = 0x20;  // palette-indexed, 8 bits
      f.dwRGBBitCount = bits;
      return f;
    }
  }
}

namespace {

// Assembles the pixel byte by byte, lowest byte first, so `p` needs no alignment, which matters
// for 3-byte pixels.
uint32_t DxReadPixel(const uint8_t* p, uint32_t bytes) {
  switch (bytes) {
    case 1:
      return p[0];
    case 2:
      return static_cast<uint32_t>(p[0] | p[1] << 8);
    case 3:
      return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
    default:
      // The top byte is made unsigned before it is shifted, since 0x80 << 24 does not fit a signed
      // 32-bit integer.
      return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
  }
}

void DxWritePixel(uint8_t* p, uint32_t bytes, uint32_t v) {
  for (uint32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string DxRectText(const RECT* r) {
  if (!r) return "null";
  return "(" + std::to_string(r->left) + ", " + std::to_string(r->top) + ", " + std::to_string(r->right) +
         ", " + std::to_string(r->bottom) + ")";
}

// Each object's trace name.
std::string DxSurfaceCall(const char* method) { return std::string("IDirectDrawSurface4::") + method; }

// The parts of a rectangle inside [0, w) x [0, h).
bool DxClip(RECT* r, int32_t w, int32_t h) {
  // Changes the rectangle in place even when the answer is false. In that case its edges may be
  // crossed, so the caller must replace it rather than use it, as Blt does.
  r->left = std::max(r->left, 0);
  r->top = std::max(r->top, 0);
  r->right = std::min(r->right, w);
  r->bottom = std::min(r->bottom, h);
  return r->left < r->right && r->top < r->bottom;
}

}  // namespace

// ---- The DirectDraw object ----------------------------------------------------

namespace {

// The IDirectDraw4 face of a DxDirectDraw. It has no count of its own: references go to the owner,
// which deletes this face in its own destructor.
struct DxDraw4Impl final : IDirectDraw4 {
  DxDirectDraw* owner;
  HRESULT QueryInterface(const GUID* iid, void** out) override {
    // Sent to the first interface, so the same identifier gives the same pointer from either face,
    // IUnknown included. The call shows in the trace under the IDirectDraw name.
    return owner->first.QueryInterface(iid, out);
  }
  uint32_t AddRef() override { return owner->AddRef(); }
  uint32_t Release() override {
    // The last release deletes the owner and this object with it. What follows may therefore use
    // the local `n` but no member.
    const uint32_t n = owner->Release();
    if (DxTracing())
      DxTrace("IDirectDraw4::Release", {}, "IDirectDraw4::Release() = " + std::to_string(n), 0);
    return n;
  }

  // Returns a pointer into the configuration passed in, so that copy has to outlive it. The range
  // is checked on each use because the configuration can be replaced after the object was made
  // with its driver index.
  const DirectDrawDriverConfig* Driver(DirectDrawConfig& config) const {
    if (owner->driver < 0 || owner->driver >= static_cast<int>(config.drivers.size())) return nullptr;
    return &config.drivers[owner->driver];
  }

  HRESULT CreateClipper(uint32_t flags, IDirectDrawClipper** out, void* outer) override {
    std::lock_guard<std::recursive_mutex> hold(Dx().lock);
    HRESULT hr = DxFails("IDirectDraw4::CreateClipper");
    if (!hr && !out) hr = DDERR_INVALIDPARAMS;
    if (!hr && outer) hr = DDERR_NOAGGREGATION;
    // The output is cleared on failure too, so a caller that ignores the result holds null rather
    // than an old pointer.
    if (out) *out = nullptr;
    if (!hr) *out = new DxClipper;
    if (DxTracing())
      DxTrace("IDirectDraw4::CreateClipper", {static_cast<double>(flags)},
              "IDirectDraw4::CreateClipper(" + DxHex(flags) + ") = " + DxHr(hr), hr);
    return hr;
  }

  HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface4** out, void* outer) override;

  // Calls back with a fresh description of each configured mode that passes the filter fields
  // whose flags are set. It works on a copy of the configuration and holds no lock of its own
  // while it calls, so the callback may call back into the module. The trace entry is written
  // first and so comes before the entries of calls the callback makes.
  HRESULT EnumDisplayModes(uint32_t flags, DDSURFACEDESC2* desc, void* context,
                           LPDDENUMMODESCALLBACK2 callback) override {
    HRESULT hr = DxFails("IDirectDraw4::EnumDisplayModes");
    if (DxTracing())
      DxTrace("IDirectDraw4::EnumDisplayModes", {static_cast<double>(flags)},
              "IDirectDraw4::EnumDisplayModes(" + DxHex(flags) + ") = " + DxHr(hr), hr);
    if (hr) return hr;
    if (!callback) return DDERR_INVALIDPARAMS;
    const DirectDrawConfig config = GetDirectDrawConfig();
    for (const DirectDrawModeEntry& m : config.modes) {
      if (desc) {
        if ((desc->dwFlags & DDSD_WIDTH) && desc->dwWidth != m.width) continue;
        if ((desc->dwFlags & DDSD_HEIGHT) && desc->dwHeight != m.height) continue;
        if ((desc->dwFlags & DDSD_PIXELFORMAT) && desc->ddpfPixelFormat.dwRGBBitCount != m.bits) continue;
        // The refresh rate travels in the mip-map count field, which ModeDesc fills in the same
        // way.
        if ((desc->dwFlags & DDSD_REFRESHRATE) && desc->dwMipMapCount != m.refresh) continue;
      }
      DDSURFACEDESC2 d = ModeDesc(m);
      if (callback(&d, context) == DDENUMRET_CANCEL) break;
    }
    return DD_OK;
  }

  static DDSURFACEDESC2 ModeDesc(const DirectDrawModeEntry& m) {
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    d.dwWidth = m.width;
    d.dwHeight = m.height;
    // Bits are rounded up to whole bytes: 640 pixels at 16 bits give 640 * 2 = 1280 bytes a row.
    d.lPitch = static_cast<int32_t>(m.width * ((m.bits + 7) / 8));
    d.dwMipMapCount = m.refresh;
    d.ddpfPixelFormat = DxDisplayFormat(m.bits);
    return d;
  }

  HRESULT GetCaps(DDCAPS* hardware, DDCAPS* emulation) override {
    HRESULT hr = DxFails("IDirectDraw4::GetCaps");
    DirectDrawConfig config = GetDirectDrawConfig();
    const DirectDrawDriverConfig* d = Driver(config);
    if (!hr && !d) hr = DDERR_GENERIC;
    // Each structure given must carry the exact size of DDCAPS, because the whole structure is
    // overwritten below. At least one of the two has to be given.
    if (!hr && ((hardware && hardware->dwSize != sizeof(DDCAPS)) ||
                (emulation && emulation->dwSize != sizeof(DDCAPS)) || (!hardware && !emulation)))
      hr = DDERR_INVALIDPARAMS;
    if (!hr) {
      if (hardware) *hardware = d->hardware;
      if (emulation) *emulation = d->emulation;
    }
    if (DxTracing())
      DxTrace("IDirectDraw4::GetCaps", {hardware ? 1.0 : 0.0, emulation ? 1.0 : 0.0},
              "IDirectDraw4::GetCaps() = " + DxHr(hr), hr);
    return hr;
  }

  HRESULT GetDisplayMode(DDSURFACEDESC2* out) override {
    HRESULT hr = DxFails("IDirectDraw4::GetDisplayMode");
    if (!hr && !out) hr = DDERR_INVALIDPARAMS;
    if (!hr) *out = ModeDesc(DirectDrawCurrentMode());
    if (DxTracing())
      DxTrace("IDirectDraw4::GetDisplayMode", {}, "IDirectDraw4::GetDisplayMode() = " + DxHr(hr), hr);
    return hr;
  }

  HRESULT GetAvailableVidMem(DDSCAPS2* caps, uint32_t* total, uint32_t* free) override {
    HRESULT hr = DxFails("IDirectDraw4::GetAvailableVidMem");
    DirectDrawConfig config = GetDirectDrawConfig();
    const DirectDrawDriverConfig* d = Driver(config);
    if (!hr && !d) hr = DDERR_GENERIC;
    if (!hr) {
      // Both figures come from the driver's configuration as they stand: surfaces made earlier do
      // not reduce them, and the capabilities asked for affect just the trace.
      if (total) *total = d->videoMemoryTotal;
      if (free) *free = d->videoMemoryFree;
    }
    if (DxTracing())
      DxTrace("IDirectDraw4::GetAvailableVidMem", {static_cast<double>(caps ? caps->dwCaps : 0)},
              "IDirectDraw4::GetAvailableVidMem(" + DxCapsText(caps ? caps->dwCaps : 0) + ") = " + DxHr(hr),
              hr);
    return hr;
  }

  HRESULT SetCooperativeLevel(HWND window, uint32_t flags) override {
    std::lock_guard<std::recursive_mutex> hold(Dx().lock);
    HRESULT hr = DxFails("IDirectDraw4::SetCooperativeLevel");
    // The exclusive level is accepted only together with the full-screen flag and, by the next
    // test, a window that exists. Other levels take the window unchecked.
    if (!hr && (flags & DDSCL_EXCLUSIVE) && !(flags & DDSCL_FULLSCREEN)) hr = DDERR_INVALIDPARAMS;
    if (!hr && (flags & DDSCL_EXCLUSIVE) && !IsWindow(window)) hr = DDERR_INVALIDPARAMS;
    if (!hr) {
      // Leaving the exclusive level gives the desktop its mode back.
      const uint32_t before = owner->level;
      owner->window = window;
      owner->level = flags;
      // `before` was read ahead of the overwrite for this comparison. An empty current mode has
      // width 0, which DirectDrawCurrentMode reads as the desktop's. A mode set without ever
      // taking the exclusive level stays until this object is destroyed.
      if ((before & DDSCL_EXCLUSIVE) && !(flags & DDSCL_EXCLUSIVE) && owner->modeSet) {
        owner->modeSet = false;
        Dx().currentMode = {};
      }
    }
    std::string text = "IDirectDraw4::SetCooperativeLevel(" + DxHex(window) + ", ";
    text += flags == DDSCL_NORMAL ? "DDSCL_NORMAL" : DxHex(flags);
    if (DxTracing())
      DxTrace("IDirectDraw4::SetCooperativeLevel", {static_cast<double>(window), static_cast<double>(flags)},
              text + ") = " + DxHr(hr), hr);
    return hr;
  }

  HRESULT SetDisplayMode(uint32_t width, uint32_t height, uint32_t bits, uint32_t refresh,
                         uint32_t flags) override {
    std::lock_guard<std::recursive_mutex> hold(Dx().lock);
    HRESULT hr = DxFails("IDirectDraw4::SetDisplayMode");
    // The engine sets modes at the normal level too: any level may.
    if (!hr) {
      // Starts from refusal and lets any matching entry lift it. A refresh of 0 accepts whatever
      // rate the entry has and is recorded as 60 below.
      hr = DDERR_INVALIDMODE;
      for (const DirectDrawModeEntry& m : Dx().config.modes)
        if (m.width == width && m.height == height && m.bits == bits && (!refresh || m.refresh == refresh))
          hr = DD_OK;
    }
    if (!hr) {
      Dx().currentMode = {width, height, bits, refresh ? refresh : 60};
      // Marks this object as the one that has to give the desktop mode back, in
      // SetCooperativeLevel or in its destructor.
      owner->modeSet = true;
    }
    if (DxTracing())
      DxTrace("IDirectDraw4::SetDisplayMode",
              {static_cast<double>(width), static_cast<double>(height), static_cast<double>(bits),
               static_cast<double>(refresh), static_cast<double>(flags)},
              "IDirectDraw4::SetDisplayMode(" + std::to_string(width) + ", " + std::to_string(height) + ", " +
                  std::to_string(bits) + ", " + std::to_string(refresh) + ", " + DxHex(flags) +
                  ") = " + DxHr(hr),
              hr);
    return hr;
  }
};

}  // namespace

// Builds the three faces together, so QueryInterface later only hands out pointers that already
// exist. The owner pointers are set before the faces are registered. The driver index is not known
// here; DdCreate fills it in afterwards.
DxDirectDraw::DxDirectDraw() {
  first.owner = this;
  auto* d4 = new DxDraw4Impl;
  d4->owner = this;
  draw4 = d4;
  d3d = DxNewDirect3D(this);
  handles[0] = DxRegister(&first, DirectXKind::kDirectDraw);
  handles[1] = DxRegister(draw4, DirectXKind::kDirectDraw);
  handles[2] = DxRegister(d3d, DirectXKind::kDirect3D);
}

DxDirectDraw::~DxDirectDraw() {
  // Surfaces hold no reference to this object and can outlive it. Clearing their owner keeps their
  // destructors from touching the list that goes away here, and makes GetDDInterface on them fail
  // instead of returning a dead object.
  for (DxSurface* s : surfaces) s->owner = nullptr;
  if (modeSet) Dx().currentMode = {};
  for (uint32_t h : handles) DxUnregister(h);
  // Cast to the concrete class so that the whole face is destroyed, not just the interface it is
  // held through.
  delete static_cast<DxDraw4Impl*>(draw4);
  DxDeleteDirect3D(d3d);
}

uint32_t DxDirectDraw::AddRef() {
  // The lock is recursive because releases nest: a surface's destructor releases its back buffer,
  // mip levels, z-buffer and clipper while the outer Release still holds the lock.
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  return ++count;
}

uint32_t DxDirectDraw::Release() {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  const uint32_t n = --count;
  // The lock belongs to the module and not to this object, so it can still be released after the
  // object is gone.
  if (n == 0) delete this;
  return n;
}

HRESULT DxDirectDraw::Draw::QueryInterface(const GUID* iid, void** out) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  HRESULT hr = DxFails("IDirectDraw::QueryInterface");
  if (!hr && !out) hr = DDERR_INVALIDPARAMS;
  if (out) *out = nullptr;
  if (!hr && iid) {
    // IUnknown is answered with this one face whichever face was asked, which keeps the COM rule
    // that an object is recognised by a single IUnknown pointer.
    if (*iid == IID_IDirectDraw || *iid == IID_IUnknown)
      *out = static_cast<IDirectDraw*>(this);
    else if (*iid == IID_IDirectDraw4)
      *out = owner->draw4;
    else if (*iid == IID_IDirect3D3) {
      // This interface has a failure switch of its own, so it can be made to fail while the other
      // identifiers still succeed. `hr` then stays set and no reference is added below.
      hr = DxFails("QueryInterface(IDirect3D3)");
      if (!hr) *out = owner->d3d;
    } else
      hr = E_NOINTERFACE;
    // One reference for the pointer handed out, added on the shared count, so it does not matter
    // through which face it is released.
    if (!hr) owner->AddRef();
  } else if (!hr) {
    hr = E_NOINTERFACE;
  }
  if (DxTracing())
    DxTrace("IDirectDraw::QueryInterface", {},
            "IDirectDraw::QueryInterface(" + DxGuidText(iid) + ") = " + DxHr(hr), hr);
  return hr;
}

uint32_t DxDirectDraw::Draw::AddRef() { return owner->AddRef(); }

uint32_t DxDirectDraw::Draw::Release() {
  const uint32_t n = owner->Release();
  if (DxTracing()) DxTrace("IDirectDraw::Release", {}, "IDirectDraw::Release() = " + std::to_string(n), 0);
  return n;
}

// ---- Clippers ---------------------------------------------------------------------

DxClipper::DxClipper() { handle = DxRegister(this, DirectXKind::kClipper); }
// Unregisters the handle only. The window is not owned by the clipper and is left alone.
DxClipper::~DxClipper() { DxUnregister(handle); }

HRESULT DxClipper::QueryInterface(const GUID* iid, void** out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (!iid || !(*iid == IID_IDirectDrawClipper || *iid == IID_IUnknown)) return E_NOINTERFACE;
  AddRef();
  *out = static_cast<IDirectDrawClipper*>(this);
  return DD_OK;
}

uint32_t DxClipper::AddRef() {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  return ++count;
}

uint32_t DxClipper::Release() {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  const uint32_t n = --count;
  // The trace is written before the deletion.
  if (DxTracing())
    DxTrace("IDirectDrawClipper::Release", {}, "IDirectDrawClipper::Release() = " + std::to_string(n), 0);
  if (n == 0) delete this;
  return n;
}

HRESULT DxClipper::SetHWnd(uint32_t flags, HWND w) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  HRESULT hr = DxFails("IDirectDrawClipper::SetHWnd");
  // A null window is accepted and takes the window away; surfaces using this clipper then fall
  // back to the cooperative window, as DxSurface::Window shows.
  if (!hr && w && !IsWindow(w)) hr = DDERR_INVALIDPARAMS;
  if (!hr) window = w;
  if (DxTracing())
    DxTrace("IDirectDrawClipper::SetHWnd", {static_cast<double>(flags), static_cast<double>(w)},
            "IDirectDrawClipper::SetHWnd(" + DxHex(flags) + ", " + DxHex(w) + ") = " + DxHr(hr), hr);
  return hr;
}

// ---- Surfaces -----------------------------------------------------------------------

DxSurface::DxSurface(DxDirectDraw* o, DxSurfaceKind k) : owner(o), kind(k) {
  // A surface starts as the top of its own chain. CreateSurface redirects `top` for the lower
  // levels of a mip-mapped texture, so code can go through `top` without asking whether there are
  // levels.
  top = this;
  texture.surface = this;
  handle = DxRegister(this, DirectXKind::kSurface);
  // Only textures get a second handle, for the IDirect3DTexture2 face stored inside the surface.
  // It is no separate object and shares the surface's count.
  if (k == DxSurfaceKind::kTexture) textureHandle = DxRegister(&texture, DirectXKind::kTexture);
  if (owner) owner->surfaces.push_back(this);
}

DxSurface::~DxSurface() {
  // Levels still held elsewhere outlive the texture they were part of (and
  // reach OpenGL as textures of their own).
  for (DxSurface* l = nextLevel; l; l = l->nextLevel)
    if (l->top == this) {
      // A level that lives on becomes its own top, so it no longer points at the texture being
      // destroyed. Marking it stale makes GlTexture upload its texels again, since the OpenGL
      // texture that held them belonged to the old top.
      l->top = l;
      l->texelsStale = true;
    }
  if (backBuffer) backBuffer->Release();
  // Each level owns the reference to the next one down, so this release runs down the chain and
  // stops at a level somebody else still holds.
  if (nextLevel) nextLevel->Release();
  if (zbuffer) zbuffer->Release();
  if (clipper) clipper->Release();
  if (memoryDc) {
    // The original bitmap goes back before the device context and then the DIB are deleted,
    // because a bitmap still selected cannot be deleted.
    SelectObject(memoryDc, oldBitmap);
    DeleteDC(memoryDc);
  }
  if (dib) DeleteObject(dib);
  DxModule& m = Dx();
  if (kind == DxSurfaceKind::kTexture && !copy.empty() &&
      m.spareTexelBytes + copy.size() <= kDxSpareTexelBytes) {
    // The memory waits, cleared, for the next level of its size.
    std::memset(copy.data(), 0, copy.size());
    // Counted before the move, which leaves `copy` without its memory. The total must match the
    // pool's contents, as DxMakeTexture subtracts the same size when it takes a block out.
    m.spareTexelBytes += copy.size();
    m.spareTexels.push_back(std::move(copy));
  }
  if (kind == DxSurfaceKind::kTexture && glTexture && top == this &&
      m.spareGlTextures.size() < kDxSpareGlTextures) {
    // Pooled with its size and level count, because GlTexture reuses storage only for exactly the
    // same shape. Setting the name to 0 afterwards keeps the code below from deleting what the
    // pool now owns.
    m.spareGlTextures.push_back({glTexture, width, height, mipCount});
    glTexture = 0;
  }
  // The scope is opened only when a name is left to delete, so a surface that never reached OpenGL
  // does not create a context just to be destroyed.
  if (glTexture || glKeyed || glFramebuffer || glRenderbuffer) {
    DxGlScope scope;
    if (scope.ok) {
      const DxGl& gl = DxGlEntries();
      if (glTexture && top == this) glDeleteTextures(1, &glTexture);
      if (glKeyed) glDeleteTextures(1, &glKeyed);
      if (glFramebuffer) gl.deleteFramebuffers(1, &glFramebuffer);
      if (glRenderbuffer) gl.deleteRenderbuffers(1, &glRenderbuffer);
    }
  }
  if (owner) {
    auto& list = owner->surfaces;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  if (textureHandle) DxUnregister(textureHandle);
  DxUnregister(handle);
}

// The window whose pixels a primary surface stands for: the clipper's when it has one, else the
// window given to SetCooperativeLevel, and 0 when the DirectDraw object is already gone.
HWND DxSurface::Window() const {
  if (clipper && clipper->window) return clipper->window;
  return owner ? owner->window : 0;
}

HRESULT DxSurface::QueryInterface(const GUID* iid, void** out) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  HRESULT hr = DxFails("IDirectDrawSurface4::QueryInterface");
  if (!hr && !out) hr = DDERR_INVALIDPARAMS;
  if (out) *out = nullptr;
  if (!hr) {
    if (iid && (*iid == IID_IDirectDrawSurface4 || *iid == IID_IUnknown))
      *out = static_cast<IDirectDrawSurface4*>(this);
    else if (iid && *iid == IID_IDirect3DTexture2 && kind == DxSurfaceKind::kTexture)
      *out = static_cast<IDirect3DTexture2*>(&texture);
    else
      hr = E_NOINTERFACE;
    // The surface and its texture face share this count. The lock is already held, so it is raised
    // directly.
    if (!hr) ++count;
  }
  if (DxTracing())
    DxTrace("IDirectDrawSurface4::QueryInterface", {},
            DxSurfaceCall("QueryInterface(") + DxGuidText(iid) + ") = " + DxHr(hr), hr);
  return hr;
}

uint32_t DxSurface::AddRef() {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  return ++count;
}

uint32_t DxSurface::Release() {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  const uint32_t n = --count;
  if (DxTracing())
    DxTrace("IDirectDrawSurface4::Release", {static_cast<double>(handle)},
            DxSurfaceCall("Release() = ") + std::to_string(n), 0);
  if (n == 0) delete this;
  return n;
}

HRESULT DxTextureFace::QueryInterface(const GUID* iid, void** out) {
  return surface->QueryInterface(iid, out);
}
uint32_t DxTextureFace::AddRef() { return surface->AddRef(); }
uint32_t DxTextureFace::Release() {
  // Traced before the release, which may destroy the surface and this face within it. The
  // surface's own Release adds a second trace entry.
  if (DxTracing()) DxTrace("IDirect3DTexture2::Release", {}, "IDirect3DTexture2::Release()", 0);
  return surface->Release();
}

// Needs an open DxGlScope and leaves the framebuffer bound on success. It answers false for kinds
// other than 3-D device surfaces and for one whose framebuffer was never made.
bool DxSurface::BindFramebuffer() {
  if (kind != DxSurfaceKind::kDevice || !glFramebuffer) return false;
  DxGlEntries().bindFramebuffer(kDxFramebuffer, glFramebuffer);
  return true;
}

// Reads a rectangle as ARGB words, top row first and packed at the rectangle's width. The
// rectangle is not clipped here: memory-backed kinds need it inside the surface, while a primary
// surface takes screen coordinates. False means the pixels could not be had, as for a z-buffer.
bool DxSurface::ReadPixels(const RECT& r, uint32_t* out, int32_t outPitch) {
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  // `outPitch` is the length of an output row in words, with 0 meaning packed. Only device
  // surfaces can space the rows out, through OpenGL's pack row length.
  if (outPitch && outPitch != w && kind != DxSurfaceKind::kDevice) return false;
  switch (kind) {
    case DxSurfaceKind::kSystem:
    case DxSurfaceKind::kTexture: {
      const uint8_t* base = kind == DxSurfaceKind::kSystem ? bits : copy.data();
      if (!base) return false;
      const uint32_t bytes = Bytes();
      if (uint32_t keep = 0; DxIsXrgb(format, &keep)) {
        for (int32_t y = 0; y < h; ++y)
          DxKeepWords(out + static_cast<ptrdiff_t>(y) * w,
                      reinterpret_cast<const uint32_t*>(base + (r.top + y) * pitch) + r.left, w, keep, ~keep);
      } else {
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x)
            out[y * w + x] =
                DxToArgb(format, DxReadPixel(base + (r.top + y) * pitch + (r.left + x) * bytes, bytes));
      }
      return true;
    }
    case DxSurfaceKind::kDevice: {
      DxGlScope scope;
      if (!scope.ok || !BindFramebuffer()) return false;
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      // 0 makes OpenGL use the rectangle's width. The setting belongs to the context and would
      // affect later reads, so it is put back to 0 after this one.
      glPixelStorei(GL_PACK_ROW_LENGTH, outPitch);
      // The framebuffer's row 0 is the surface's top row.
      glReadPixels(r.left, r.top, w, h, GL_BGRA_EXT, GL_UNSIGNED_BYTE, out);
      glPixelStorei(GL_PACK_ROW_LENGTH, 0);
      return true;
    }
    case DxSurfaceKind::kPrimary: {
      WindowPixelsView view{};
      if (!WindowPixels(Window(), &view) || !view.bits) return false;
      POINT origin{0, 0};
      ClientToScreen(Window(), &origin);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          // Turns screen coordinates into client ones. With the client area starting at x = 100
          // and a rectangle starting at 90, the first ten columns give cx from -10 to -1 and read
          // as opaque black, and the eleventh reads client column 0.
          const int32_t cx = r.left + x - origin.x, cy = r.top + y - origin.y;
          out[y * w + x] =
              cx >= 0 && cy >= 0 && cx < view.width && cy < view.height
                  ? 0xFF000000u | (DxReadPixel(view.bits + cy * view.rowBytes + cx * 4, 4) & 0xFFFFFF)
                  : 0xFF000000u;
        }
      return true;
    }
    default:
      return false;
  }
}

// The counterpart of ReadPixels, taking packed ARGB words. A memory surface needs the rectangle
// inside it, while a primary surface's is in screen coordinates and is cut to the client area
// here; if nothing remains the answer is still true.
bool DxSurface::WritePixels(const RECT& r, const uint32_t* in) {
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  switch (kind) {
    case DxSurfaceKind::kSystem:
    case DxSurfaceKind::kTexture: {
      uint8_t* base = kind == DxSurfaceKind::kSystem ? bits : copy.data();
      if (!base) return false;
      const uint32_t bytes = Bytes();
      if (uint32_t keep = 0; DxIsXrgb(format, &keep)) {
        // The words as they are, row by row.
        for (int32_t y = 0; y < h; ++y) {
          auto* row = reinterpret_cast<uint32_t*>(base + (r.top + y) * pitch) + r.left;
          for (int32_t x = 0; x < w; ++x) row[x] = in[y * w + x] & keep;
        }
      } else {
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x)
            DxWritePixel(base + (r.top + y) * pitch + (r.left + x) * bytes, bytes,
                         DxFromArgb(format, in[y * w + x]));
      }
      // Tells OpenGL's side that its copy is out of date; the upload itself waits for the next
      // GlTexture or Keyed.
      if (kind == DxSurfaceKind::kTexture) TexelsWritten();
      return true;
    }
    case DxSurfaceKind::kDevice: {
      DxGlScope scope;
      if (!scope.ok) return false;
      glBindTexture(GL_TEXTURE_2D, glTexture);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      // Writes into the texture attached to the surface's framebuffer, so later drawing and
      // reading of the framebuffer see these pixels. Row 0 of the input lands in row 0, as
      // ReadPixels expects.
      glTexSubImage2D(GL_TEXTURE_2D, 0, r.left, r.top, w, h, GL_BGRA_EXT, GL_UNSIGNED_BYTE, in);
      return true;
    }
    case DxSurfaceKind::kPrimary: {
      WindowPixelsView view{};
      if (!WindowPixels(Window(), &view) || !view.bits) return false;
      POINT origin{0, 0};
      ClientToScreen(Window(), &origin);
      // The columns inside the client area, row by row.
      const int32_t x0 = std::max(0, origin.x - r.left), x1 = std::min(w, origin.x + view.width - r.left);
      for (int32_t y = 0; y < h && x0 < x1; ++y) {
        const int32_t cy = r.top + y - origin.y;
        if (cy < 0 || cy >= view.height) continue;
        auto* row = reinterpret_cast<uint32_t*>(view.bits + cy * view.rowBytes);
        const uint32_t* from = in + static_cast<size_t>(y) * w;
        // Maps an input column to a client column. With the client area at x = 100 and 30 wide,
        // and a rectangle from 90 that is 50 wide, x0 is 10, x1 is min(50, 40) = 40 and the shift
        // is -10, so inputs 10 to 39 fill client columns 0 to 29.
        const int32_t shift = r.left - origin.x;
        for (int32_t x = x0; x < x1; ++x) row[x + shift] = from[x] & 0xFFFFFF;
      }
      return true;
    }
    default:
      return false;
  }
}

// The plain texture is tracked level by level, but the keyed copy is rebuilt as a whole and
// belongs to the top, so a write to any level marks the top's keyed copy as well.
void DxSurface::TexelsWritten() {
  texelsStale = true;
  keyedStale = true;
  top->keyedStale = true;
}

// Returns the OpenGL texture of the whole chain, bound to the active unit, after uploading the
// levels written since the last call. A context must be current. A lower level asks its top, so
// one chain has one texture.
GLuint DxSurface::GlTexture() {
  if (top != this) return top->GlTexture();
  DxModule& m = Dx();
  bool made = false;
  if (!glTexture) {
    // A released texture's storage of the same shape, else new storage
    // given the texels directly.
    for (size_t i = m.spareGlTextures.size(); i-- > 0;) {
      const DxModule::SpareGlTexture& t = m.spareGlTextures[i];
      if (t.width == width && t.height == height && t.levels == mipCount) {
        glTexture = t.name;
        m.spareGlTextures.erase(m.spareGlTextures.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
    if (!glTexture) {
      glGenTextures(1, &glTexture);
      made = true;
    }
    glBindTexture(GL_TEXTURE_2D, glTexture);
    // Tells OpenGL where the chain ends. Without it a texture with fewer levels than a full chain
    // down to 1 x 1 counts as incomplete under a mip-mapping filter. A pooled texture already has
    // the value, as its level count is equal.
    if (made) glTexParameteri(GL_TEXTURE_2D, kDxTextureMaxLevel, static_cast<GLint>(mipCount - 1));
    // Neither new nor reused storage holds this chain's texels, so all the levels have to be
    // uploaded in the loop below.
    for (DxSurface* s = this; s; s = s->nextLevel) s->texelsStale = true;
  } else {
    glBindTexture(GL_TEXTURE_2D, glTexture);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  std::vector<uint32_t> argb;
  for (DxSurface* s = this; s && s->level - level < mipCount; s = s->nextLevel) {
    if (!s->texelsStale) continue;
    // Levels are counted from this surface, so a level that outlived its texture and was number 1
    // there becomes OpenGL's level 0.
    const auto glLevel = static_cast<GLint>(s->level - level);
    s->texelsStale = false;
    // Texels of the 32-bit format with masks 0xFF0000, 0xFF00 and 0xFF and
    // alpha 0xFF000000 are OpenGL's BGRA bytes as they are; other formats
    // are widened (alpha 255 without an alpha channel).
    const void* texels = s->copy.data();
    // The direct path relies on rows of exactly width * 4 bytes, which DxMakeTexture gives 32-bit
    // textures. A 32-bit format without alpha still goes through ReadPixels, because its unused
    // byte has to become 255.
    if (uint32_t keep = 0; !DxIsXrgb(s->format, &keep) || keep != 0xFFFFFFFFu) {
      argb.resize(static_cast<size_t>(s->width) * s->height);
      s->ReadPixels(RECT{0, 0, static_cast<int32_t>(s->width), static_cast<int32_t>(s->height)}, argb.data());
      texels = argb.data();
    }
    // `made` is true only for a name generated in this call, whose levels have no storage yet.
    // Otherwise the storage exists and just its contents are replaced.
    if (made)
      glTexImage2D(GL_TEXTURE_2D, glLevel, GL_RGBA8, static_cast<GLsizei>(s->width),
                   static_cast<GLsizei>(s->height), 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, texels);
    else
      glTexSubImage2D(GL_TEXTURE_2D, glLevel, 0, 0, static_cast<GLsizei>(s->width),
                      static_cast<GLsizei>(s->height), GL_BGRA_EXT, GL_UNSIGNED_BYTE, texels);
  }
  return glTexture;
}

// Returns the copy of the texture in which keyed texels are transparent, rebuilding the levels
// after a texel or key change. Unlike GlTexture it returns an up-to-date copy without binding it,
// so the caller has to bind the name. A context must be current.
GLuint DxSurface::Keyed() {
  if (top != this) return top->Keyed();
  if (!glKeyed) {
    glGenTextures(1, &glKeyed);
    keyedStale = true;
  }
  if (!keyedStale) return glKeyed;
  keyedStale = false;
  glBindTexture(GL_TEXTURE_2D, glKeyed);
  glTexParameteri(GL_TEXTURE_2D, kDxTextureMaxLevel, static_cast<GLint>(mipCount - 1));
  // Texels whose red, green and blue lie within the key's range (each
  // channel of the key's low and high values) become transparent.
  const uint32_t low = DxToArgb(format, key.dwColorSpaceLowValue),
                 high = DxToArgb(format, key.dwColorSpaceHighValue);
  for (DxSurface* s = this; s; s = s->nextLevel) {
    std::vector<uint32_t> argb(static_cast<size_t>(s->width) * s->height);
    const uint32_t bytes = s->Bytes();
    for (uint32_t y = 0; y < s->height; ++y)
      for (uint32_t x = 0; x < s->width; ++x) {
        uint32_t p = DxToArgb(s->format, DxReadPixel(s->copy.data() + y * s->pitch + x * bytes, bytes));
        bool keyed = true;
        // Visits blue, green and red, and one channel out of range is enough to keep the texel. In
        // a 16-bit 5-6-5 texture with both key values 0xF81F, low and high widen to red 255, green
        // 0, blue 255, so exactly that colour is keyed. Alpha is not compared.
        for (int shift = 0; shift < 24; shift += 8) {
          const uint32_t c = (p >> shift) & 0xFF;
          if (c < ((low >> shift) & 0xFF) || c > ((high >> shift) & 0xFF)) keyed = false;
        }
        if (keyed)
          p &= 0x00FFFFFF;
        else if ((p >> 24) == 0)
          p |= 0x01000000;
        argb[y * s->width + x] = p;
      }
    glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(s->level), GL_RGBA8, static_cast<GLsizei>(s->width),
                 static_cast<GLsizei>(s->height), 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, argb.data());
  }
  return glKeyed;
}

// Attaches a z-buffer as the depth part of this surface's framebuffer. It accepts one z-buffer, of
// the same size, on a 3-D device surface, and holds a reference to it until this surface is
// destroyed.
HRESULT DxSurface::AddAttachedSurface(IDirectDrawSurface4* other) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  auto* z = static_cast<DxSurface*>(other);
  HRESULT hr = DxFails("IDirectDrawSurface4::AddAttachedSurface");
  if (!hr && (!z || z->kind != DxSurfaceKind::kZBuffer)) hr = DDERR_CANNOTATTACHSURFACE;
  if (!hr && kind != DxSurfaceKind::kDevice) hr = DDERR_CANNOTATTACHSURFACE;
  if (!hr && zbuffer) hr = DDERR_SURFACEALREADYATTACHED;
  if (!hr && (z->width != width || z->height != height)) hr = DDERR_INVALIDPARAMS;
  if (!hr) {
    DxGlScope scope;
    const DxGl& gl = DxGlEntries();
    if (!scope.ok) {
      hr = DDERR_GENERIC;
    } else {
      // The depth storage is made at the first attachment and stays with the z-buffer surface, so
      // attaching the same one elsewhere reuses it. Whether it has stencil bits follows the
      // z-buffer's format, and the attachment point below must follow it too.
      if (!z->glRenderbuffer) {
        gl.genRenderbuffers(1, &z->glRenderbuffer);
        gl.bindRenderbuffer(kDxRenderbuffer, z->glRenderbuffer);
        gl.renderbufferStorage(
            kDxRenderbuffer,
            (z->format.dwFlags & DDPF_STENCILBUFFER) ? kDxDepth24Stencil8 : kDxDepthComponent24,
            static_cast<GLsizei>(width), static_cast<GLsizei>(height));
      }
      gl.bindFramebuffer(kDxFramebuffer, glFramebuffer);
      gl.framebufferRenderbuffer(
          kDxFramebuffer,
          (z->format.dwFlags & DDPF_STENCILBUFFER) ? kDxDepthStencilAttachment : kDxDepthAttachment,
          kDxRenderbuffer, z->glRenderbuffer);
      if (gl.checkFramebufferStatus(kDxFramebuffer) != kDxFramebufferComplete) {
        gl.framebufferRenderbuffer(kDxFramebuffer, kDxDepthAttachment, kDxRenderbuffer, 0);
        hr = DDERR_GENERIC;
      } else {
        z->AddRef();
        zbuffer = z;
      }
    }
  }
  if (DxTracing())
    DxTrace("IDirectDrawSurface4::AddAttachedSurface", {static_cast<double>(z ? z->handle : 0)},
            DxSurfaceCall("AddAttachedSurface(") + DxHex(z ? z->handle : 0) + ") = " + DxHr(hr), hr);
  return hr;
}

// Copies or fills a rectangle without stretching. Lost surfaces are reported before locked ones,
// and z-buffers are refused. The rectangles are made equal in size, clipped together, and then the
// pixels go through ARGB words, which converts between the two formats on the way.
HRESULT DxSurface::Blt(RECT* destination, IDirectDrawSurface4* srcFace, RECT* source, uint32_t flags,
                       DDBLTFX* fx) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  auto* src = static_cast<DxSurface*>(srcFace);
  HRESULT hr = DxFails("IDirectDrawSurface4::Blt");
  if (!hr && (lost || (src && src->lost))) hr = DDERR_SURFACELOST;
  if (!hr && (locked || (src && src->locked))) hr = DDERR_SURFACEBUSY;
  // Without a source, the fill flag and the structure with the fill colour are both needed. When a
  // source is given it is copied, whatever the fill flag says.
  if (!hr && !src && !((flags & DDBLT_COLORFILL) && fx)) hr = DDERR_INVALIDPARAMS;
  if (!hr && (kind == DxSurfaceKind::kZBuffer || (src && src->kind == DxSurfaceKind::kZBuffer)))
    hr = DDERR_UNSUPPORTED;
  if (!hr) {
    // The destination rectangle: a primary surface's in screen coordinates,
    // clipped to its window's client area (nothing to draw outside it).
    RECT d =
        destination ? *destination : RECT{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    // The whole of a primary surface means its window's client area, placed in screen coordinates,
    // since ReadPixels and WritePixels take a primary's rectangles that way.
    if (kind == DxSurfaceKind::kPrimary && !destination) {
      POINT origin{0, 0};
      ClientToScreen(Window(), &origin);
      RECT client{};
      GetClientRect(Window(), &client);
      d = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    }
    RECT s =
        source ? *source
               : (src ? RECT{0, 0, static_cast<int32_t>(src->width), static_cast<int32_t>(src->height)} : d);
    // From here on both rectangles have the same width and height, which clipBoth depends on. A
    // 100 x 50 destination with a 64 x 64 source copies 64 x 50 from the two top left corners.
    if (src) {
      // The same size: the smaller of the two.
      const int32_t w = std::min(d.right - d.left, s.right - s.left);
      const int32_t h = std::min(d.bottom - d.top, s.bottom - s.top);
      d.right = d.left + w;
      d.bottom = d.top + h;
      s.right = s.left + w;
      s.bottom = s.top + h;
    }
    // Clipped to both surfaces (a primary surface's pixels are clipped to
    // its window as they are written).
    auto clipBoth = [&](RECT* a, RECT* b, int32_t w, int32_t h) {
      // Clips `a` and moves the edges of `b` by the same amounts, so the pixels stay paired. With
      // a = (-10, 0, 90, 50), b = (0, 0, 100, 50) and a 64 x 64 surface, `a` becomes (0, 0, 64,
      // 50) and `b` (10, 0, 74, 50). If nothing is left, both end up with no area.
      RECT c = *a;
      if (!DxClip(&c, w, h)) c = RECT{a->left, a->top, a->left, a->top};
      b->left += c.left - a->left;
      b->top += c.top - a->top;
      b->right -= a->right - c.right;
      b->bottom -= a->bottom - c.bottom;
      *a = c;
    };
    if (kind != DxSurfaceKind::kPrimary)
      clipBoth(&d, &s, static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (src && src->kind != DxSurfaceKind::kPrimary)
      clipBoth(&s, &d, static_cast<int32_t>(src->width), static_cast<int32_t>(src->height));
    // Equal for `s` as well after the clipping. When either is zero, nothing is copied and the
    // call still succeeds.
    const int32_t cw = d.right - d.left, ch = d.bottom - d.top;
    uint32_t keep = 0;
    if (cw > 0 && ch > 0 && src && src->kind == DxSurfaceKind::kDevice && kind == DxSurfaceKind::kSystem &&
        !((flags & DDBLT_KEYSRC) && src->hasKey) && DxIsXrgb(format, &keep) && bits) {
      // A 3-D device surface's pixels straight into system memory of its
      // own format, as a driver's blit would copy them.
      if (!src->ReadPixels(s, reinterpret_cast<uint32_t*>(bits + d.top * pitch) + d.left, pitch / 4)) {
        hr = DDERR_GENERIC;
      } else if (keep != 0xFFFFFFFFu) {
        // The read-back wrote OpenGL's alpha into the top byte. A format without alpha keeps that
        // byte at 0, as DxFromArgb does on the general path, so both paths leave the same words in
        // memory.
        for (int32_t y = 0; y < ch; ++y) {
          auto* row = reinterpret_cast<uint32_t*>(bits + (d.top + y) * pitch) + d.left;
          DxKeepWords(row, row, cw, keep, 0);
        }
      }
    } else if (cw > 0 && ch > 0) {
      // The module's scratch rows: no memory made and cleared per blit.
      std::vector<uint32_t>& pixels = Dx().bltPixels;
      // Resizing may leave pixels of an earlier blit in the buffer; the read or the fill below
      // overwrites all of them before use. The source is read completely before the destination is
      // written, so overlapping rectangles of one surface copy correctly.
      pixels.resize(static_cast<size_t>(cw) * ch);
      if (src) {
        if (!src->ReadPixels(s, pixels.data())) hr = DDERR_GENERIC;
        if (!hr && (flags & DDBLT_KEYSRC) && src->hasKey) {
          // Source-keyed: the keyed pixels leave the destination as it was.
          std::vector<uint32_t> under(pixels.size());
          if (ReadPixels(d, under.data())) {
            const uint32_t low = DxToArgb(src->format, src->key.dwColorSpaceLowValue) & 0xFFFFFF;
            const uint32_t high = DxToArgb(src->format, src->key.dwColorSpaceHighValue) & 0xFFFFFF;
            for (size_t i = 0; i < pixels.size(); ++i) {
              const uint32_t c = pixels[i] & 0xFFFFFF;
              if (c >= low && c <= high) pixels[i] = under[i];
            }
          }
        }
      } else {
        // The fill colour is in the destination's own format. On a 5-6-5 surface 0xF800 widens to
        // 0xFFFF0000 here, and WritePixels narrows it back to 0xF800.
        std::fill(pixels.begin(), pixels.end(), DxToArgb(format, fx->dwFillColor));
      }
      if (!hr && !WritePixels(d, pixels.data())) hr = DDERR_GENERIC;
    }
  }
  if (DxTracing())
    DxTrace(
        "IDirectDrawSurface4::Blt",
        {static_cast<double>(handle), static_cast<double>(src ? src->handle : 0), static_cast<double>(flags)},
        DxSurfaceCall("Blt(") + DxRectText(destination) + ", " + DxHex(src ? src->handle : 0) + ", " +
            DxRectText(source) + ", " + DxHex(flags) + ") = " + DxHr(hr),
        hr);
  return hr;
}

// Hands out the back buffer, the next mip level or the z-buffer, the first of these that is both
// asked for and present. A caller walks a mip chain by asking each level in turn; the last level
// answers DDERR_NOTFOUND, which ends the walk.
HRESULT DxSurface::GetAttachedSurface(DDSCAPS2* want, IDirectDrawSurface4** out) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  HRESULT hr = DxFails("IDirectDrawSurface4::GetAttachedSurface");
  if (!hr && (!want || !out)) hr = DDERR_INVALIDPARAMS;
  if (out) *out = nullptr;
  if (!hr) {
    DxSurface* found = nullptr;
    if ((want->dwCaps & DDSCAPS_BACKBUFFER) && backBuffer)
      found = backBuffer;
    else if ((want->dwCaps & DDSCAPS_MIPMAP) && nextLevel)
      found = nextLevel;
    else if ((want->dwCaps & DDSCAPS_ZBUFFER) && zbuffer)
      found = zbuffer;
    if (!found) {
      hr = DDERR_NOTFOUND;
    } else {
      // The reference belongs to the caller, who has to release it; the surface keeps its own.
      found->AddRef();
      *out = found;
    }
  }
  if (DxTracing())
    DxTrace("IDirectDrawSurface4::GetAttachedSurface", {static_cast<double>(want ? want->dwCaps : 0)},
            DxSurfaceCall("GetAttachedSurface(") + DxCapsText(want ? want->dwCaps : 0) + ") = " + DxHr(hr),
            hr);
  return hr;
}

// Shows the back buffer by copying it to the window. The two surfaces do not change places, so
// pointers to the back buffer stay valid and its picture is still there afterwards. The target and
// the flags are only traced.
HRESULT DxSurface::Flip(IDirectDrawSurface4* target, uint32_t flags) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  HRESULT hr = DxFails("IDirectDrawSurface4::Flip");
  if (!hr && (kind != DxSurfaceKind::kPrimary || !backBuffer)) hr = DDERR_NOTFLIPPABLE;
  if (!hr && (lost || backBuffer->lost)) hr = DDERR_SURFACELOST;
  if (!hr) {
    // The back buffer's picture goes to the cooperative window's client area.
    const int32_t w = static_cast<int32_t>(std::min(width, backBuffer->width));
    const int32_t h = static_cast<int32_t>(std::min(height, backBuffer->height));
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    POINT origin{0, 0};
    ClientToScreen(Window(), &origin);
    if (!backBuffer->ReadPixels(RECT{0, 0, w, h}, pixels.data()) ||
        !WritePixels(RECT{origin.x, origin.y, origin.x + w, origin.y + h}, pixels.data()))
      hr = DDERR_GENERIC;
  }
  if (DxTracing())
    DxTrace("IDirectDrawSurface4::Flip", {target ? 1.0 : 0.0, static_cast<double>(flags)},
            DxSurfaceCall("Flip(") + DxHex(flags) + ") = " + DxHr(hr), hr);
  return hr;
}

HRESULT DxSurface::GetClipper(IDirectDrawClipper** out) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  HRESULT hr = DxFails("IDirectDrawSurface4::GetClipper");
  if (!hr && !out) hr = DDERR_INVALIDPARAMS;
  if (out) *out = nullptr;
  if (!hr && !clipper) hr = DDERR_NOTFOUND;
  if (!hr) {
    clipper->AddRef();
    *out = clipper;
  }
  if (DxTracing())
    DxTrace("IDirectDrawSurface4::GetClipper", {}, DxSurfaceCall("GetClipper() = ") + DxHr(hr), hr);
  return hr;
}

// Lends out a device context on the surface's pixels. A system surface's context draws straight
// into its memory, while a 3-D device surface's draws into a copy. One context at a time may be
// out, and not while the surface is locked.
HRESULT DxSurface::GetDC(HDC* out) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  HRESULT hr = DxFails("IDirectDrawSurface4::GetDC");
  if (!hr && !out) hr = DDERR_INVALIDPARAMS;
  if (out) *out = 0;
  if (!hr && Dx().stillDrawing > 0) {
    // Each answer uses up one of the requested refusals, so a caller that keeps retrying gets
    // through in the end. A call without an output pointer does not count.
    --Dx().stillDrawing;
    hr = DDERR_WASSTILLDRAWING;
  }
  if (!hr && lost) hr = DDERR_SURFACELOST;
  if (!hr && dcOut) hr = DDERR_DCALREADYCREATED;
  if (!hr && locked) hr = DDERR_SURFACEBUSY;
  if (!hr && kind != DxSurfaceKind::kSystem && kind != DxSurfaceKind::kDevice) hr = DDERR_CANTCREATEDC;
  if (!hr && kind == DxSurfaceKind::kDevice) {
    // A 3-D device surface lends its pixels to a DIB section while the
    // context is out; ReleaseDC writes them back.
    if (!dib) {
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = static_cast<int32_t>(width);
      // Top-down, and 32-bit rows need no padding, so the memory has exactly the packed layout
      // ReadPixels fills. The DIB and its device context are kept for later calls and freed with
      // the surface.
      info.bmiHeader.biHeight = -static_cast<int32_t>(height);
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      void* p = nullptr;
      dib = CreateDIBSection(0, &info, DIB_RGB_COLORS, &p, 0, 0);
      bits = static_cast<uint8_t*>(p);
      memoryDc = dib ? CreateCompatibleDC(0) : 0;
      if (memoryDc) oldBitmap = SelectObject(memoryDc, dib);
    }
    if (!memoryDc || !ReadPixels(RECT{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)},
                                 reinterpret_cast<uint32_t*>(bits)))
      hr = DDERR_CANTCREATEDC;
  }
  // Reached by system surfaces without a device context, such as the 24-bit ones, whose pixels
  // CreateSurface keeps in plain memory.
  if (!hr && !memoryDc) hr = DDERR_CANTCREATEDC;
  if (!hr) {
    dcOut = true;
    *out = memoryDc;
  }
  if (DxTracing())
    DxTrace("IDirectDrawSurface4::GetDC", {static_cast<double>(handle)},
            DxSurfaceCall("GetDC() = ") + DxHr(hr), hr);
  return hr;
}

HRESULT DxSurface::ReleaseDC(HDC dc) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  HRESULT hr = DxFails("IDirectDrawSurface4::ReleaseDC");
  // Takes back only the context that GetDC lent out, and only while it is out, so a second release
  // fails.
  if (!hr && (!dcOut || dc != memoryDc)) hr = DDERR_INVALIDPARAMS;
  if (!hr) {
    dcOut = false;
    // Only a device surface needs its pixels carried back to OpenGL. Drawing on a system surface
    // went into its own memory already.
    if (kind == DxSurfaceKind::kDevice) {
      std::vector<uint32_t> pixels(reinterpret_cast<uint32_t*>(bits),
                                   reinterpret_cast<uint32_t*>(bits) + static_cast<size_t>(width) * height);
      WritePixels(RECT{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)}, pixels.data());
    }
  }
  if (DxTracing())
    DxTrace("IDirectDrawSurface4::ReleaseDC", {static_cast<double>(handle)},
            DxSurfaceCall("ReleaseDC() = ") + DxHr(hr), hr);
  return hr;
}

HRESULT DxSurface::IsLost() {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  HRESULT hr = DxFails("IDirectDrawSurface4::IsLost");
  if (!hr && lost) hr = DDERR_SURFACELOST;
  if (DxTracing())
    DxTrace("IDirectDrawSurface4::IsLost", {static_cast<double>(handle)},
            DxSurfaceCall("IsLost() = ") + DxHr(hr), hr);
  return hr;
}

// Gives the caller a pointer to the pixels and a description of the surface. A bad rectangle is
// refused, not clipped. Primary surfaces and z-buffers have no memory to point at and are refused
// as well.
HRESULT DxSurface::Lock(RECT* rect, DDSURFACEDESC2* desc, uint32_t flags, HANDLE event) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  (void)event;
  HRESULT hr = DxFails("IDirectDrawSurface4::Lock");
  if (!hr && !desc) hr = DDERR_INVALIDPARAMS;
  if (!hr && lost) hr = DDERR_SURFACELOST;
  if (!hr && (locked || dcOut)) hr = DDERR_SURFACEBUSY;
  if (!hr && (kind == DxSurfaceKind::kPrimary || kind == DxSurfaceKind::kZBuffer)) hr = DDERR_UNSUPPORTED;
  RECT r{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  if (!hr && rect) {
    r = *rect;
    if (r.left < 0 || r.top < 0 || r.right > static_cast<int32_t>(width) ||
        r.bottom > static_cast<int32_t>(height) || r.left >= r.right || r.top >= r.bottom)
      hr = DDERR_INVALIDPARAMS;
  }
  if (!hr && kind == DxSurfaceKind::kDevice) {
    // Device pixels live in OpenGL, so they are read into `copy` for the time of the lock. The
    // whole surface is read even for a small rectangle, which fits Unlock writing the whole
    // surface back.
    copy.resize(static_cast<size_t>(width) * height * 4);
    if (!ReadPixels(RECT{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)},
                    reinterpret_cast<uint32_t*>(copy.data())))
      hr = DDERR_GENERIC;
  }
  if (!hr) {
    uint8_t* base = kind == DxSurfaceKind::kSystem ? bits : copy.data();
    // The caller's size is saved across the clearing of the structure and put back, while the
    // other fields are replaced.
    const uint32_t size = desc->dwSize;
    *desc = DDSURFACEDESC2{};
    desc->dwSize = size;
    desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_LPSURFACE |
                    (mipCount > 1 ? DDSD_MIPMAPCOUNT : 0) | (hasKey ? DDSD_CKSRCBLT : 0);
    desc->dwWidth = width;
    desc->dwHeight = height;
    desc->lPitch = pitch;
    desc->dwMipMapCount = mipCount;
    // Points at the rectangle's first pixel, with the pitch still that of the whole surface. For
    // 16-bit pixels, a pitch of 1280 and a rectangle starting at (10, 2), the offset is 2 * 1280 +
    // 10 * 2 = 2580 bytes.
    desc->lpSurface = base + r.top * pitch + r.left * static_cast<int32_t>(Bytes());
    desc->ddckCKSrcBlt = key;
    desc->ddpfPixelFormat = format;
    desc->ddsCaps = caps;
    locked = true;
    // Remembered for Unlock, which skips the upload for a read-only lock. Changes made under such
    // a lock to a device surface are dropped.
    lockReadOnly = (flags & DDLOCK_READONLY) != 0;
  }
  if (DxTracing())
    DxTrace("IDirectDrawSurface4::Lock", {static_cast<double>(handle), static_cast<double>(flags)},
            DxSurfaceCall("Lock(") + DxRectText(rect) + ", " + DxHex(flags) + ") = " + DxHr(hr), hr);
  return hr;
}

HRESULT DxSurface::Unlock(RECT* rect) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  HRESULT hr = DxFails("IDirectDrawSurface4::Unlock");
  if (!hr && !locked) hr = DDERR_NOTLOCKED;
  if (!hr) {
    locked = false;
    // System surfaces need nothing here, as the caller wrote into their memory. A texture is only
    // marked and uploads at its next use, while a device surface is written back at once. The
    // rectangle passed in does not narrow any of this.
    if (!lockReadOnly) {
      if (kind == DxSurfaceKind::kTexture) TexelsWritten();
      if (kind == DxSurfaceKind::kDevice)
        WritePixels(RECT{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)},
                    reinterpret_cast<const uint32_t*>(copy.data()));
    }
    // Swapping with an empty vector gives the memory back, which clearing would not do. A
    // texture's `copy` is its actual storage and must stay.
    if (kind == DxSurfaceKind::kDevice) std::vector<uint8_t>().swap(copy);
  }
  if (DxTracing())
    DxTrace("IDirectDrawSurface4::Unlock", {static_cast<double>(handle)},
            DxSurfaceCall("Unlock(") + DxRectText(rect) + ") = " + DxHr(hr), hr);
  return hr;
}

HRESULT DxSurface::Restore() {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  HRESULT hr = DxFails("IDirectDrawSurface4::Restore");
  // Only the mark is removed. The pixels were never discarded, so nothing has to be loaded again.
  if (!hr) lost = false;
  if (DxTracing())
    DxTrace("IDirectDrawSurface4::Restore", {static_cast<double>(handle)},
            DxSurfaceCall("Restore() = ") + DxHr(hr), hr);
  return hr;
}

HRESULT DxSurface::SetClipper(IDirectDrawClipper* face) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  auto* c = static_cast<DxClipper*>(face);
  HRESULT hr = DxFails("IDirectDrawSurface4::SetClipper");
  if (!hr) {
    // The new clipper gains its reference before the old one is released, so setting the same
    // clipper again cannot destroy it in between. Null simply detaches the old one.
    if (c) c->AddRef();
    if (clipper) clipper->Release();
    clipper = c;
  }
  if (DxTracing())
    DxTrace("IDirectDrawSurface4::SetClipper", {static_cast<double>(c ? c->handle : 0)},
            DxSurfaceCall("SetClipper(") + DxHex(c ? c->handle : 0) + ") = " + DxHr(hr), hr);
  return hr;
}

HRESULT DxSurface::SetColorKey(uint32_t flags, DDCOLORKEY* k) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  HRESULT hr = DxFails("IDirectDrawSurface4::SetColorKey");
  if (!hr && !(flags & DDCKEY_SRCBLT)) hr = DDERR_UNSUPPORTED;
  if (!hr) {
    // A null key removes the key. The keyed texture copy depends on the range, so it is marked for
    // rebuilding even though no texel changed.
    hasKey = k != nullptr;
    key = k ? *k : DDCOLORKEY{};
    top->keyedStale = true;
  }
  if (DxTracing())
    DxTrace("IDirectDrawSurface4::SetColorKey",
            {static_cast<double>(flags), static_cast<double>(k ? k->dwColorSpaceLowValue : 0),
             static_cast<double>(k ? k->dwColorSpaceHighValue : 0)},
            DxSurfaceCall("SetColorKey(") + DxHex(flags) + ", " +
                (k ? DxHex(k->dwColorSpaceLowValue) + ".." + DxHex(k->dwColorSpaceHighValue)
                   : std::string("null")) +
                ") = " + DxHr(hr),
            hr);
  return hr;
}

HRESULT DxSurface::GetDDInterface(void** out) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  HRESULT hr = DxFails("IDirectDrawSurface4::GetDDInterface");
  if (!hr && !out) hr = DDERR_INVALIDPARAMS;
  if (out) *out = nullptr;
  // The surface keeps no reference to its DirectDraw object, whose destructor clears `owner`. From
  // then on this call has no object to return.
  if (!hr && !owner) hr = DDERR_INVALIDOBJECT;
  if (!hr) {
    owner->AddRef();
    *out = owner->draw4;
  }
  if (DxTracing())
    DxTrace("IDirectDrawSurface4::GetDDInterface", {}, DxSurfaceCall("GetDDInterface() = ") + DxHr(hr), hr);
  return hr;
}

// ---- Making surfaces --------------------------------------------------------------

namespace {

// A surface's pixels in DIB-section memory, with a memory device context.
bool DxMakeDib(DxSurface* s) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<int32_t>(s->width);
  // A negative height stores the top row first, so that row y starts at y * pitch as ReadPixels
  // and WritePixels assume.
  info.bmiHeader.biHeight = -static_cast<int32_t>(s->height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<uint16_t>(s->format.dwRGBBitCount);
  void* p = nullptr;
  s->dib = CreateDIBSection(0, &info, DIB_RGB_COLORS, &p, 0, 0);
  if (!s->dib) return false;
  s->bits = static_cast<uint8_t*>(p);
  // DIB rows are padded to 4 bytes. A width of 101 at 16 bits is 1616 bits, (1616 + 31) / 32 gives
  // 51 words, so the pitch is 204 bytes, not 202.
  s->pitch = static_cast<int32_t>(((s->width * s->format.dwRGBBitCount + 31) / 32) * 4);
  // Failing to get a device context does not fail the surface: its memory can still be locked and
  // blitted, and GetDC is what refuses.
  s->memoryDc = CreateCompatibleDC(0);
  if (s->memoryDc) s->oldBitmap = SelectObject(s->memoryDc, s->dib);
  return true;
}

// Makes a colour texture and a framebuffer that draws into it. On failure the names made so far
// stay in the surface, and CreateSurface's release of it deletes them through the destructor.
HRESULT DxMakeDevice(DxSurface* s) {
  DxGlScope scope;
  if (!scope.ok) return DDERR_GENERIC;
  const DxGl& gl = DxGlEntries();
  glGenTextures(1, &s->glTexture);
  glBindTexture(GL_TEXTURE_2D, s->glTexture);
  // OpenGL's default minifying filter expects mip levels. This texture has just one, so a filter
  // without them is needed for it to count as complete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(s->width), static_cast<GLsizei>(s->height), 0,
               GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
  gl.genFramebuffers(1, &s->glFramebuffer);
  gl.bindFramebuffer(kDxFramebuffer, s->glFramebuffer);
  gl.framebufferTexture2D(kDxFramebuffer, kDxColorAttachment0, GL_TEXTURE_2D, s->glTexture, 0);
  if (gl.checkFramebufferStatus(kDxFramebuffer) != kDxFramebufferComplete) return DDERR_OUTOFVIDEOMEMORY;
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  return DD_OK;
}

// A texture level's system copy: a released level's of the same size when
// one waits (cleared when it was released), else new memory. OpenGL sees
// the texture at its first draw (DxSurface::GlTexture).
HRESULT DxMakeTexture(DxSurface* s) {
  // Texture rows are not padded, unlike DIB rows, so memory can be matched by its byte size alone.
  // A released 256 x 256 level of 16 bits and a new 128 x 256 level of 32 bits both take 131,072
  // bytes and can share a block.
  s->pitch = static_cast<int32_t>(s->width * s->Bytes());
  const size_t bytes = static_cast<size_t>(s->pitch) * s->height;
  auto& spare = Dx().spareTexels;
  for (size_t i = spare.size(); i-- > 0;)
    if (spare[i].size() == bytes) {
      s->copy.swap(spare[i]);
      // Moves the emptied entry to the end so that it can be dropped without shifting the others;
      // the pool's order carries no meaning.
      spare[i].swap(spare.back());
      spare.pop_back();
      Dx().spareTexelBytes -= bytes;
      return DD_OK;
    }
  s->copy.assign(bytes, 0);
  return DD_OK;
}

}  // namespace

// Checks the description, picks the kind from the capability bits, makes the surface with its
// attached parts and hands it out. The surface is linked to its parts as they are made, so one
// release on failure frees whatever exists by then.
HRESULT DxDraw4Impl::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface4** out, void* outer) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  const uint32_t capsWord = desc ? desc->ddsCaps.dwCaps : 0;
  // The capability bits are passed along so that a failure switch can be limited to surfaces of
  // certain capabilities.
  HRESULT hr = DxFails("IDirectDraw4::CreateSurface", capsWord);
  if (out) *out = nullptr;
  if (!hr && (!desc || !out || !(desc->dwFlags & DDSD_CAPS))) hr = DDERR_INVALIDPARAMS;
  if (!hr && outer) hr = DDERR_NOAGGREGATION;
  DxSurface* made = nullptr;
  if (!hr) {
    const DirectDrawModeEntry mode = DirectDrawCurrentMode();
    const uint32_t caps = desc->ddsCaps.dwCaps;
    DxSurfaceKind kind = DxSurfaceKind::kSystem;
    // The order decides when several bits are set: a texture that is also a 3-D device becomes a
    // texture, and a primary with the 3-D device bit stays a primary, the bit then choosing the
    // kind of its back buffer.
    if (caps & DDSCAPS_PRIMARYSURFACE)
      kind = DxSurfaceKind::kPrimary;
    else if (caps & DDSCAPS_ZBUFFER)
      kind = DxSurfaceKind::kZBuffer;
    else if (caps & DDSCAPS_TEXTURE)
      kind = DxSurfaceKind::kTexture;
    else if (caps & DDSCAPS_3DDEVICE)
      kind = DxSurfaceKind::kDevice;
    uint32_t w = (desc->dwFlags & DDSD_WIDTH) ? desc->dwWidth : 0;
    uint32_t h = (desc->dwFlags & DDSD_HEIGHT) ? desc->dwHeight : 0;
    if (kind == DxSurfaceKind::kPrimary) {
      w = mode.width;
      h = mode.height;
    }
    // The upper limit also keeps offsets in range: 16384 rows of 16384 * 4 bytes are 2^30 bytes,
    // which fits a signed 32-bit integer. A width or height the description does not flag counts
    // as 0 and is refused here.
    if (!w || !h || w > 16384 || h > 16384) hr = DDERR_INVALIDPARAMS;
    if (!hr && kind == DxSurfaceKind::kPrimary && (caps & DDSCAPS_FLIP) &&
        (!(desc->dwFlags & DDSD_BACKBUFFERCOUNT) || desc->dwBackBufferCount < 1))
      hr = DDERR_INVALIDPARAMS;
    if (!hr) {
      made = new DxSurface(owner, kind);
      made->width = w;
      made->height = h;
      made->caps = desc->ddsCaps;
      made->format = kind == DxSurfaceKind::kZBuffer ? DirectDrawZFormat(24, 0) : DxDisplayFormat(mode.bits);
      // A caller's format replaces the display's default, except on a primary surface. Device
      // surfaces are set to 32 bits further down whatever was asked.
      if ((desc->dwFlags & DDSD_PIXELFORMAT) && kind != DxSurfaceKind::kPrimary)
        made->format = desc->ddpfPixelFormat;
      if (kind != DxSurfaceKind::kZBuffer && kind != DxSurfaceKind::kDevice &&
          kind != DxSurfaceKind::kPrimary) {
        const uint32_t bits = made->format.dwRGBBitCount;
        if (bits != 16 && bits != 24 && bits != 32) hr = DDERR_INVALIDPARAMS;
      }
      if (!hr && (desc->dwFlags & DDSD_CKSRCBLT)) {
        made->hasKey = true;
        made->key = desc->ddckCKSrcBlt;
      }
      if (!hr) {
        switch (kind) {
          case DxSurfaceKind::kSystem:
            made->caps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
            if (made->format.dwRGBBitCount == 24) {
              // 24-bit pixels live in `copy` with rows padded to 4 bytes, and `bits` points into
              // that vector, so it must not be resized while the surface lives.
              made->pitch = static_cast<int32_t>(((w * 24 + 31) / 32) * 4);
              made->copy.assign(static_cast<size_t>(made->pitch) * h, 0);
              made->bits = made->copy.data();
            } else if (!DxMakeDib(made)) {
              hr = DDERR_OUTOFMEMORY;
            }
            break;
          case DxSurfaceKind::kDevice:
            made->format = DxDisplayFormat(32);
            made->pitch = static_cast<int32_t>(w * 4);
            hr = DxMakeDevice(made);
            break;
          case DxSurfaceKind::kTexture: {
            uint32_t levels = 1;
            if ((caps & DDSCAPS_MIPMAP) && (caps & DDSCAPS_COMPLEX)) {
              // The levels asked for, else down to 1 x 1.
              uint32_t most = 1;
              // Halves both sides until they are 1, never going below 1. For 64 x 16 the levels
              // are 64 x 16, 32 x 8, 16 x 4, 8 x 2, 4 x 1, 2 x 1 and 1 x 1, so `most` ends at 7. A
              // larger requested count is cut to this.
              for (uint32_t a = w, b = h; a > 1 || b > 1; a = std::max(1u, a / 2), b = std::max(1u, b / 2))
                ++most;
              levels = (desc->dwFlags & DDSD_MIPMAPCOUNT) && desc->dwMipMapCount
                           ? std::min(desc->dwMipMapCount, most)
                           : most;
            }
            made->mipCount = levels;
            hr = DxMakeTexture(made);
            DxSurface* above = made;
            for (uint32_t i = 1; !hr && i < levels; ++i) {
              auto* next = new DxSurface(owner, DxSurfaceKind::kTexture);
              next->width = std::max(1u, above->width / 2);
              next->height = std::max(1u, above->height / 2);
              next->caps = made->caps;
              next->format = made->format;
              next->top = made;
              next->level = i;
              // The levels from this one to the end, so it could serve as a texture of its own.
              // With 7 levels in all, level 2 counts 5.
              next->mipCount = levels - i;
              hr = DxMakeTexture(next);
              // The reference made with `new` passes to the level above. It is linked before `hr`
              // is looked at, so the release on failure reaches this level too.
              above->nextLevel = next;
              above = next;
            }
            break;
          }
          case DxSurfaceKind::kPrimary:
            made->pitch = static_cast<int32_t>(w * 4);
            made->format = DxDisplayFormat(32);
            if (caps & DDSCAPS_FLIP) {
              auto* back = new DxSurface(
                  owner, (caps & DDSCAPS_3DDEVICE) ? DxSurfaceKind::kDevice : DxSurfaceKind::kSystem);
              back->width = w;
              back->height = h;
              // The back buffer's capabilities are the primary's without the bits that mark a
              // primary or front buffer, plus the back-buffer bit. One back buffer is made,
              // whatever count of one or more was asked for.
              back->caps.dwCaps =
                  (caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) | DDSCAPS_BACKBUFFER;
              back->format = DxDisplayFormat(32);
              back->pitch = static_cast<int32_t>(w * 4);
              // Linked before its storage is made, so that a failure there is cleaned up by
              // releasing the primary.
              made->backBuffer = back;
              hr = back->kind == DxSurfaceKind::kDevice ? DxMakeDevice(back)
                                                        : (DxMakeDib(back) ? DD_OK : DDERR_OUTOFMEMORY);
            }
            break;
          case DxSurfaceKind::kZBuffer:
            made->pitch = static_cast<int32_t>(w * 4);
            break;
        }
      }
      if (hr) {
        made->Release();
        made = nullptr;
      } else {
        *out = made;
        // While the lost switch is on, new surfaces start lost as well. The walk covers the mip
        // levels and the back buffer; a null back buffer just gives an empty inner loop.
        for (DxSurface* part : {made, made->backBuffer}) {
          for (DxSurface* level = part; level; level = level->nextLevel)
            level->lost = Dx().allLost && level->Losable();
        }
      }
    }
  }
  if (DxTracing())
    DxTrace("IDirectDraw4::CreateSurface",
            {static_cast<double>(capsWord), static_cast<double>(desc ? desc->dwWidth : 0),
             static_cast<double>(desc ? desc->dwHeight : 0), static_cast<double>(made ? made->handle : 0)},
            "IDirectDraw4::CreateSurface(" + DxCapsText(capsWord) + ", " +
                std::to_string(desc ? desc->dwWidth : 0) + " x " + std::to_string(desc ? desc->dwHeight : 0) +
                ") = " + DxHr(hr),
            hr);
  return hr;
}

// ---- The exports -----------------------------------------------------------------

namespace {

// Calls back with each configured driver until the callback answers false. The trace entry comes
// first, and no lock is held here during the callbacks.
HRESULT DdEnumerateEx(LPDDENUMCALLBACKEXA callback, void* context, uint32_t flags) {
  const HRESULT fail = DxFails("DirectDrawEnumerateExA");
  if (DxTracing())
    DxTrace("DirectDrawEnumerateExA", {static_cast<double>(flags)},
            "DirectDrawEnumerateExA(" + DxHex(flags) + ") = " + DxHr(fail), fail);
  if (fail) return fail;
  if (!callback) return DDERR_INVALIDPARAMS;
  const DirectDrawConfig config = GetDirectDrawConfig();
  for (const DirectDrawDriverConfig& d : config.drivers) {
    GUID guid = d.guid;
    // The callback takes pointers it could write through, so it gets copies made for each driver
    // and not the configuration's strings.
    std::string description = d.description, name = d.name;
    // A driver without an identifier is announced with a null GUID pointer, and DdCreate accepts a
    // null pointer for that same driver.
    if (!callback(d.hasGuid ? &guid : nullptr, description.data(), name.data(), context, d.monitor)) break;
  }
  return DD_OK;
}

HRESULT DdCreate(GUID* driver, IDirectDraw** out, void* outer) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  HRESULT hr = DxFails("DirectDrawCreate");
  if (out) *out = nullptr;
  if (!hr && !out) hr = DDERR_INVALIDPARAMS;
  if (!hr && outer) hr = DDERR_NOAGGREGATION;
  int index = -1;
  if (!hr) {
    const DirectDrawConfig& config = Dx().config;
    static const GUID kZero{};
    const bool primary = !driver || *driver == kZero;
    // The test on `index` ends the loop at the first match, so of several drivers without a GUID
    // the earliest in the configuration is the primary.
    for (size_t i = 0; i < config.drivers.size() && index < 0; ++i)
      if (primary ? !config.drivers[i].hasGuid
                  : (config.drivers[i].hasGuid && config.drivers[i].guid == *driver))
        index = static_cast<int>(i);
    if (index < 0) hr = DDERR_INVALIDPARAMS;
  }
  DxDirectDraw* made = nullptr;
  if (!hr) {
    made = new DxDirectDraw;
    // The driver is remembered by its position in the configuration, which IDirectDraw4 looks up
    // again on each query.
    made->driver = index;
    *out = &made->first;
  }
  if (DxTracing())
    DxTrace("DirectDrawCreate", {driver ? 1.0 : 0.0, static_cast<double>(made ? made->handles[0] : 0)},
            "DirectDrawCreate(" + DxGuidText(driver) + ") = " + DxHr(hr), hr);
  return hr;
}

}  // namespace

// Finds an entry point by its exact name, or gives null for an unknown one or one switched off
// through SetDirectDrawExportMissing. The pointer has a generic function type and must be cast
// back to the entry's real signature before it is called.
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

// Frees what the module keeps between objects. The pooled textures go while their context exists,
// and the inner scope closes before the context is ended, so a caller's own context is current
// again by then.
void DxModuleEmpty() {
  DxModule& m = Dx();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  // Looks for an existing context first, because opening a scope would otherwise create one merely
  // to delete from it.
  if (!m.spareGlTextures.empty() && DxGlContext().context) {
    DxGlScope scope;
    if (scope.ok)
      for (const DxModule::SpareGlTexture& t : m.spareGlTextures) glDeleteTextures(1, &t.name);
  }
  m.spareGlTextures.clear();
  m.spareTexels.clear();
  m.spareTexelBytes = 0;
  std::vector<uint32_t>().swap(m.bltPixels);
  DxEndContext();
}

void SetDirectDrawSurfacesLost(bool lost) {
  DxModule& m = Dx();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  m.allLost = lost;
  // Turning the switch on marks the surfaces that exist, found through the registered handles.
  // Turning it off affects only surfaces made later; those already marked wait for their Restore.
  if (lost)
    for (const auto& [handle, entry] : m.handles)
      if (entry.kind == DirectXKind::kSurface && static_cast<DxSurface*>(entry.object)->Losable())
        static_cast<DxSurface*>(entry.object)->lost = true;
}

void SetDirectDrawSurfaceLost(IDirectDrawSurface4* surface) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  if (surface) static_cast<DxSurface*>(surface)->lost = true;
}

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
  // An empty mode has width 0 and so means the desktop's mode of the configuration restored above.
  m.currentMode = {};
}

DirectDrawModeEntry DirectDrawCurrentMode() {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  // Width 0 stands for no mode set, which works because SetDisplayMode stores only modes found in
  // the configured list.
  return Dx().currentMode.width ? Dx().currentMode : Dx().config.desktop;
}

// Reads the pixels whether or not the surface is lost or locked. Primary surfaces are refused
// along with z-buffers, and the width and height are written only on success.
bool DirectDrawSurfacePixels(IDirectDrawSurface4* face, std::vector<uint32_t>* pixels, uint32_t* width,
                             uint32_t* height) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  auto* s = static_cast<DxSurface*>(face);
  if (!s || !pixels || s->kind == DxSurfaceKind::kZBuffer || s->kind == DxSurfaceKind::kPrimary) return false;
  pixels->assign(static_cast<size_t>(s->width) * s->height, 0);
  if (!s->ReadPixels(RECT{0, 0, static_cast<int32_t>(s->width), static_cast<int32_t>(s->height)},
                     pixels->data()))
    return false;
  // Drops the alpha byte, so surfaces with and without an alpha channel compare equal when their
  // colours do.
  for (uint32_t& p : *pixels) p &= 0xFFFFFF;
  if (width) *width = s->width;
  if (height) *height = s->height;
  return true;
}

}  // namespace platform

// Pixel formats and rendering contexts on Mesa through EGL's surfaceless
// platform. A context is an EGL desktop compatibility context; making it
// current on a device context binds a framebuffer object of the size of the
// bitmap that device context draws on (made on first use per pair, remade
// when the size changed), with the attachments the device context's pixel
// format has. SwapBuffers reads the frame back into that bitmap.
#include "platform/win/Wgl.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "platform/win/EglLoader.h"
#include "platform/win/Gl.h"
#include "platform/win/WglShared.h"

namespace platform {
namespace {

// Framebuffer-object constants (OpenGL 3.0).
constexpr GLenum kFramebuffer = 0x8D40;
constexpr GLenum kRenderbuffer = 0x8D41;
constexpr GLenum kColorAttachment0 = 0x8CE0;
// Pairs with kDepth24Stencil8: one renderbuffer then serves both depth and stencil.
// kDepthAttachment pairs with kDepthComponent24 in the same way, for a format without stencil.
constexpr GLenum kDepthStencilAttachment = 0x821A;
constexpr GLenum kDepthAttachment = 0x8D00;
constexpr GLenum kDepth24Stencil8 = 0x88F0;
constexpr GLenum kDepthComponent24 = 0x81A6;
constexpr GLenum kFramebufferComplete = 0x8CD5;

// The entry points the platform itself uses (not recorded).
struct GlEntries {
  void (*genFramebuffers)(GLsizei, GLuint*) = nullptr;
  void (*bindFramebuffer)(GLenum, GLuint) = nullptr;
  void (*deleteFramebuffers)(GLsizei, const GLuint*) = nullptr;
  void (*genRenderbuffers)(GLsizei, GLuint*) = nullptr;
  void (*bindRenderbuffer)(GLenum, GLuint) = nullptr;
  void (*deleteRenderbuffers)(GLsizei, const GLuint*) = nullptr;
  void (*renderbufferStorage)(GLenum, GLenum, GLsizei, GLsizei) = nullptr;
  void (*framebufferRenderbuffer)(GLenum, GLenum, GLenum, GLuint) = nullptr;
  GLenum (*checkFramebufferStatus)(GLenum) = nullptr;
  void (*viewport)(GLint, GLint, GLsizei, GLsizei) = nullptr;
  void (*finish)() = nullptr;
  void (*readPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) = nullptr;
  void (*pixelStorei)(GLenum, GLint) = nullptr;
  void (*getIntegerv)(GLenum, GLint*) = nullptr;
  // The three multitexture pointers may stay null without making the table incomplete, so each use
  // tests its pointer first.
  void (*activeTexture)(GLenum) = nullptr;
  void (*clientActiveTexture)(GLenum) = nullptr;
  void (*multiTexCoord2f)(GLenum, GLfloat, GLfloat) = nullptr;
  // True when every entry point above the multitexture ones was found. BindFramebuffer and
  // SwapBuffers refuse to work without it, and after that they call the pointers with no further
  // tests.
  bool complete = false;
};

// Looks one entry point up by name and stores it in *f with that field's own function type. The
// answer tells whether it was found; a missing one leaves null in the field.
template <class F>
bool Fetch(F* f, const char* name) {
  *f = reinterpret_cast<F>(EglProcAddress(name));
  return *f != nullptr;
}

// The table is filled on the first call and kept for the life of the process, missing entries
// included. The first call must therefore come after EGL is loaded; the callers here reach it only
// once a context has been made current.
const GlEntries& Entries() {
  static const GlEntries entries = [] {
    GlEntries e;
    // The lookups are joined with & and not &&, so each of them runs even after one has failed and
    // every pointer that exists gets filled in.
    e.complete =
        Fetch(&e.genFramebuffers, "glGenFramebuffers") & Fetch(&e.bindFramebuffer, "glBindFramebuffer") &
        Fetch(&e.deleteFramebuffers, "glDeleteFramebuffers") &
        Fetch(&e.genRenderbuffers, "glGenRenderbuffers") & Fetch(&e.bindRenderbuffer, "glBindRenderbuffer") &
        Fetch(&e.deleteRenderbuffers, "glDeleteRenderbuffers") &
        Fetch(&e.renderbufferStorage, "glRenderbufferStorage") &
        Fetch(&e.framebufferRenderbuffer, "glFramebufferRenderbuffer") &
        Fetch(&e.checkFramebufferStatus, "glCheckFramebufferStatus") & Fetch(&e.viewport, "glViewport") &
        Fetch(&e.finish, "glFinish") & Fetch(&e.readPixels, "glReadPixels") &
        Fetch(&e.pixelStorei, "glPixelStorei") & Fetch(&e.getIntegerv, "glGetIntegerv");
    // These results are left out of `complete` on purpose: a driver without multitexture can still
    // draw and swap, and wglGetProcAddress then answers null for the name.
    Fetch(&e.activeTexture, "glActiveTextureARB");
    Fetch(&e.clientActiveTexture, "glClientActiveTextureARB");
    Fetch(&e.multiTexCoord2f, "glMultiTexCoord2fARB");
    return e;
  }();
  return entries;
}

// The table of pixel formats: 1 has no depth or stencil, 2 has 24-bit depth
// and 8-bit stencil; both RGBA8, double-buffered, drawing to a window with
// OpenGL, no accumulation or auxiliary buffers.
PIXELFORMATDESCRIPTOR FormatEntry(uint8_t depth, uint8_t stencil) {
  PIXELFORMATDESCRIPTOR p{};
  p.nSize = sizeof(PIXELFORMATDESCRIPTOR);
  p.nVersion = 1;
  p.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  p.iPixelType = PFD_TYPE_RGBA;
  p.cColorBits = 32;
  p.cRedBits = 8;
  // The shifts describe a pixel as the 32-bit value 0xAARRGGBB, which lies in little-endian memory
  // as blue, green, red, alpha. That is the byte order SwapBuffers reads and writes.
  p.cRedShift = 16;
  p.cGreenBits = 8;
  p.cGreenShift = 8;
  p.cBlueBits = 8;
  p.cBlueShift = 0;
  p.cAlphaBits = 8;
  p.cAlphaShift = 24;
  p.cDepthBits = depth;
  p.cStencilBits = stencil;
  p.iLayerType = PFD_MAIN_PLANE;
  return p;
}
// A format's number is its index here plus 1. The order matters: ChoosePixelFormat takes the first
// entry that fits, so the one without depth and stencil has to come before the richer one.
const PIXELFORMATDESCRIPTOR kFormats[] = {FormatEntry(0, 0), FormatEntry(24, 8)};
constexpr int32_t kFormatCount = static_cast<int32_t>(sizeof kFormats / sizeof kFormats[0]);

// A framebuffer object of one context for one device context.
struct Framebuffer {
  // OpenGL names valid only in the context that made them; 0 means not made. `depth` holds the
  // combined depth and stencil buffer when the format has stencil.
  GLuint framebuffer = 0, colour = 0, depth = 0;
  // The size the storage was made with. It can differ from the bitmap's present size until the
  // next wglMakeCurrent compares the two.
  int32_t width = 0, height = 0;
};

// The object behind an HGLRC, shared between the handle table and whoever looked it up. It does
// not end its EGL context itself: wglDeleteContext, or the failure path of wglCreateContext, has
// to do that before the last reference goes.
struct WglContext : KernelObject {
  EGLContext context = EGL_NO_CONTEXT;
  // The number, from 1, of the pixel format the context was made for. wglMakeCurrent accepts only
  // a device context with the same format.
  int32_t format = 0;
  // Set after the first successful binding and not reset, so a viewport the caller chose survives
  // later bindings, even to another device context or a resized bitmap.
  bool viewportSet = false;
  std::map<HDC, Framebuffer> framebuffers;  // guarded by the state's lock
  ~WglContext() override;
};

// State shared by all threads. `lock` guards every member except `live`, which is atomic so that
// the destructor of a context can lower it without the lock. The mutex is not recursive: code that
// holds it must not call Fails, Display or GetPixelFormat, which take it themselves.
struct WglState {
  std::mutex lock;
  // Set at the first attempt to open the display, whether or not it worked, so `display` and `why`
  // keep that first outcome.
  bool tried = false;
  EGLDisplay display = EGL_NO_DISPLAY;
  std::string why;
  std::map<HDC, int32_t> formats;  // the format each device context took
  // One flag for each step, not a count: arming a step twice before it runs still gives a single
  // failure.
  bool failNext[static_cast<int>(WglStep::kCount)] = {};
  bool failAlways[static_cast<int>(WglStep::kCount)] = {};
  std::set<std::string> hidden;
  bool withhold = false;
  std::atomic<uint32_t> live{0};
};

// The object is made on first use and never deleted, so contexts destroyed late in process exit
// can still reach it. The environment is read only at that moment; changing the variables
// afterwards has no effect.
WglState& State() {
  static WglState* s = [] {
    auto* state = new WglState;
    if (const char* names = std::getenv("KEMRA_GL_HIDE_EXTENSIONS")) {
      std::istringstream in(names);
      std::string name;
      while (in >> name) state->hidden.insert(name);
    }
    const char* withhold = std::getenv("KEMRA_GL_NO_PROC_ADDRESS");
    // Unset, empty and "0" leave the entry points available; any other value, such as "1",
    // withholds them.
    state->withhold = withhold && *withhold && std::strcmp(withhold, "0") != 0;
    return state;
  }();
  return *s;
}

// Balances the increment in wglCreateContext. The count falls when the last reference to the
// record goes, not at the moment the EGL context is destroyed.
WglContext::~WglContext() { --State().live; }

// Whether the step fails now (an armed failure is used up).
bool Fails(WglStep step) {
  WglState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  const int i = static_cast<int>(step);
  // A lasting failure is tested first and leaves a one-time failure of the same step armed for
  // later.
  if (s.failAlways[i]) return true;
  if (!s.failNext[i]) return false;
  s.failNext[i] = false;
  return true;
}

// The process's display, initialised once (the lock held).
EGLDisplay DisplayLocked(WglState& s) {
  // A failed attempt is not repeated: later calls get EGL_NO_DISPLAY at once and `why` still holds
  // the first reason.
  if (s.tried) return s.display;
  s.tried = true;
  if (!LoadEgl()) {
    s.why = EglLoadFailure();
    return EGL_NO_DISPLAY;
  }
  // The surfaceless platform is reached through an extension function. When that is absent,
  // `display` stays EGL_NO_DISPLAY and the test below reports it like a refused display.
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(EglProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay display = EGL_NO_DISPLAY;
  if (getPlatformDisplay)
    display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) {
    s.why = "no EGL display on the surfaceless platform";
    return EGL_NO_DISPLAY;
  }
  EGLint major = 0, minor = 0;
  if (!platform::EglLib().eglInitialize(display, &major, &minor)) {
    s.why = "eglInitialize failed";
    return EGL_NO_DISPLAY;
  }
  // EGL starts each thread on OpenGL ES, so desktop OpenGL has to be chosen explicitly. This
  // binding holds for the calling thread only, and wglCreateContext repeats it for its own thread.
  if (!platform::EglLib().eglBindAPI(EGL_OPENGL_API)) {
    s.why = "no desktop OpenGL";
    return EGL_NO_DISPLAY;
  }
  // Stored only after every step has succeeded, so a display found here is initialised and known
  // to offer desktop OpenGL.
  s.display = display;
  return display;
}

EGLDisplay Display() {
  WglState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return DisplayLocked(s);
}

// The size of the bitmap a device context draws on; false when it has none
// of 32 bits.
bool TargetOf(HDC dc, GdiBitmapView* view) {
  if (!GdiContextPixels(dc, view)) return false;
  // Only 32-bit pixels qualify because SwapBuffers writes four bytes for each one; an empty bitmap
  // is refused because a framebuffer needs a nonzero size.
  return view->bits && view->bitsPerPixel == 32 && view->width > 0 && view->height > 0;
}

// The calling thread's current context and device context.
thread_local HGLRC t_context = 0;
// Set and cleared together with t_context. SwapBuffers works only for this device context, even if
// the context holds framebuffers for others.
thread_local HDC t_dc = 0;

// The context that owns the names must be current. Resetting f to zeros marks it as not made,
// which is what lets BindFramebuffer build it anew at another size.
void DeleteFramebuffer(const GlEntries& e, Framebuffer& f) {
  if (f.framebuffer) e.deleteFramebuffers(1, &f.framebuffer);
  if (f.colour) e.deleteRenderbuffers(1, &f.colour);
  if (f.depth) e.deleteRenderbuffers(1, &f.depth);
  f = Framebuffer{};
}

// Binds (making it when needed) the context's framebuffer for dc; the
// context is current. False when it cannot be completed.
bool BindFramebuffer(WglContext& c, HDC dc, const GdiBitmapView& target) {
  const GlEntries& e = Entries();
  if (!e.complete) return false;
  std::lock_guard<std::mutex> hold(State().lock);
  // The lookup adds an empty entry for a device context seen for the first time. It is filled
  // below, or erased again if the framebuffer turns out incomplete.
  Framebuffer& f = c.framebuffers[dc];
  if (f.framebuffer && (f.width != target.width || f.height != target.height)) DeleteFramebuffer(e, f);
  if (!f.framebuffer) {
    // The index is valid because SetPixelFormat stores only numbers within the table and
    // wglCreateContext refuses a device context without one.
    const PIXELFORMATDESCRIPTOR& format = kFormats[c.format - 1];
    f.width = target.width;
    f.height = target.height;
    e.genFramebuffers(1, &f.framebuffer);
    e.bindFramebuffer(kFramebuffer, f.framebuffer);
    e.genRenderbuffers(1, &f.colour);
    e.bindRenderbuffer(kRenderbuffer, f.colour);
    e.renderbufferStorage(kRenderbuffer, GL_RGBA8, f.width, f.height);
    e.framebufferRenderbuffer(kFramebuffer, kColorAttachment0, kRenderbuffer, f.colour);
    // Format 1 gets colour only. Format 2, with 24 and 8 bits, gets one kDepth24Stencil8 buffer on
    // the combined attachment point.
    if (format.cDepthBits || format.cStencilBits) {
      e.genRenderbuffers(1, &f.depth);
      e.bindRenderbuffer(kRenderbuffer, f.depth);
      const bool stencil = format.cStencilBits != 0;
      e.renderbufferStorage(kRenderbuffer, stencil ? kDepth24Stencil8 : kDepthComponent24, f.width, f.height);
      e.framebufferRenderbuffer(kFramebuffer, stencil ? kDepthStencilAttachment : kDepthAttachment,
                                kRenderbuffer, f.depth);
    }
    // On failure the entry must go too, or SwapBuffers would find a framebuffer of the right
    // device context with nothing behind it.
    if (e.checkFramebufferStatus(kFramebuffer) != kFramebufferComplete) {
      DeleteFramebuffer(e, f);
      c.framebuffers.erase(dc);
      return false;
    }
  }
  // Needed when an existing framebuffer is reused, for example when one context alternates between
  // two device contexts; a framebuffer made just above is already bound.
  e.bindFramebuffer(kFramebuffer, f.framebuffer);
  if (!c.viewportSet) {
    // As on a window's first binding, the viewport covers the frame.
    e.viewport(0, 0, f.width, f.height);
    c.viewportSet = true;
  }
  return true;
}

// The multitexture entry points handed out: recorded, then called through.
void RecordedActiveTexture(GLenum unit) {
  GlRecordNamed("glActiveTextureARB", {static_cast<double>(unit)});
  if (Entries().activeTexture) Entries().activeTexture(unit);
}
void RecordedClientActiveTexture(GLenum unit) {
  GlRecordNamed("glClientActiveTextureARB", {static_cast<double>(unit)});
  if (Entries().clientActiveTexture) Entries().clientActiveTexture(unit);
}
void RecordedMultiTexCoord2f(GLenum unit, GLfloat s, GLfloat t) {
  GlRecordNamed("glMultiTexCoord2fARB", {static_cast<double>(unit), s, t});
  if (Entries().multiTexCoord2f) Entries().multiTexCoord2f(unit, s, t);
}

}  // namespace

// Drops the hidden names and joins the rest with single blanks: "A B C" with B hidden gives "A C".
// With nothing hidden the caller's own pointer comes back; otherwise the text sits in a buffer of
// the calling thread and lasts until that thread filters again.
const char* WglFilterExtensions(const char* extensions) {
  thread_local std::string filtered;
  WglState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.hidden.empty()) return extensions;
  filtered.clear();
  std::istringstream in(extensions);
  std::string name;
  while (in >> name) {
    if (s.hidden.count(name)) continue;
    if (!filtered.empty()) filtered += ' ';
    filtered += name;
  }
  return filtered.c_str();
}

void WglFailNext(WglStep step) {
  WglState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.failNext[static_cast<int>(step)] = true;
}

// Switching this off does not disarm a failure set by WglFailNext; WglClearFailures clears both
// kinds.
void WglFailAlways(WglStep step, bool on) {
  WglState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.failAlways[static_cast<int>(step)] = on;
}

void WglClearFailures() {
  WglState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  for (int i = 0; i < static_cast<int>(WglStep::kCount); ++i) s.failNext[i] = s.failAlways[i] = false;
}

std::vector<std::string> WglHideExtensions(const std::vector<std::string>& names) {
  WglState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  // Copied before the set is replaced, so a caller can pass the answer back to restore the earlier
  // state. It comes out sorted and without duplicates.
  std::vector<std::string> before(s.hidden.begin(), s.hidden.end());
  s.hidden = std::set<std::string>(names.begin(), names.end());
  return before;
}

// Affects later lookups only: entry points already handed out keep working.
bool WglWithholdProcAddress(bool on) {
  WglState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  const bool before = s.withhold;
  s.withhold = on;
  return before;
}

uint32_t WglLiveContexts() { return State().live.load(); }

bool WglAvailable(std::string* why) {
  WglState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  // The first call opens the display as a side effect; afterwards it only reports the remembered
  // outcome.
  const bool ok = DisplayLocked(s) != EGL_NO_DISPLAY;
  if (why) *why = ok ? "" : s.why;
  return ok;
}

}  // namespace platform

int32_t ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) {
  // The failure test stands last, so an armed failure is used up only by a call that names a
  // request and a known device context.
  if (!request || !platform::FindHandle(dc) || platform::Fails(platform::WglStep::kChoosePixelFormat))
    return 0;
  if (request->iPixelType != PFD_TYPE_RGBA) return 0;
  // Only these three flags are weighed. Others in the request, such as PFD_STEREO, are ignored and
  // do not cause a refusal.
  const uint32_t needed = request->dwFlags & (PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER);
  for (int32_t i = 0; i < platform::kFormatCount; ++i) {
    const PIXELFORMATDESCRIPTOR& f = platform::kFormats[i];
    if ((f.dwFlags & needed) != needed) continue;
    if (request->cColorBits > f.cColorBits || request->cAlphaBits > f.cAlphaBits) continue;
    // The first format with enough bits wins. A request for 16-bit depth passes over format 1 (16
    // > 0) and gets format 2; one for 32-bit depth exceeds both and gets 0.
    if (request->cDepthBits > f.cDepthBits || request->cStencilBits > f.cStencilBits) continue;
    return i + 1;
  }
  return 0;
}

int32_t SetPixelFormat(HDC dc, int32_t format, const PIXELFORMATDESCRIPTOR*) {
  if (format < 1 || format > platform::kFormatCount || !platform::FindHandle(dc)) return 0;
  if (platform::Fails(platform::WglStep::kSetPixelFormat)) return 0;
  platform::WglState& s = platform::State();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.formats.find(dc);
  // The first choice is final. After format 2 was set, setting 2 again answers 1, and setting 1
  // answers 0 and changes nothing.
  if (it != s.formats.end()) return it->second == format ? 1 : 0;
  s.formats[dc] = format;
  return 1;
}

int32_t DescribePixelFormat(HDC, int32_t format, uint32_t size, PIXELFORMATDESCRIPTOR* out) {
  if (format < 1 || format > platform::kFormatCount) return 0;
  // A null `out` or too small a size skips the copy but still answers the count, so a caller can
  // ask for the count alone with format 1.
  if (out && size >= sizeof(PIXELFORMATDESCRIPTOR)) *out = platform::kFormats[format - 1];
  return platform::kFormatCount;
}

int32_t GetPixelFormat(HDC dc) {
  platform::WglState& s = platform::State();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.formats.find(dc);
  return it == s.formats.end() ? 0 : it->second;
}

HGLRC wglCreateContext(HDC dc) {
  const int32_t format = GetPixelFormat(dc);
  if (!format || platform::Fails(platform::WglStep::kCreateContext)) return 0;
  EGLDisplay display = platform::Display();
  if (display == EGL_NO_DISPLAY) return 0;
  const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                               EGL_NONE};
  // The chosen API is a per-thread setting in EGL, and the display may have been opened on another
  // thread.
  platform::EglLib().eglBindAPI(EGL_OPENGL_API);
  // No EGL config is named because the context draws into framebuffer objects and never onto an
  // EGL surface; the pixel format takes effect later, in BindFramebuffer. No objects are shared
  // with another context.
  EGLContext context =
      platform::EglLib().eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) return 0;
  auto record = std::make_shared<platform::WglContext>();
  record->context = context;
  record->format = format;
  // Counted before the handle is added, so that when AddHandle fails the record's destructor
  // brings the count back down.
  ++platform::State().live;
  HGLRC handle = platform::AddHandle(record);
  if (!handle) {
    platform::EglLib().eglDestroyContext(display, context);
    record->context = EGL_NO_CONTEXT;
  }
  return handle;
}

int32_t wglMakeCurrent(HDC dc, HGLRC context) {
  EGLDisplay display = platform::Display();
  // Releasing ignores dc and succeeds even when there is no display.
  if (!context) {
    if (display != EGL_NO_DISPLAY)
      platform::EglLib().eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    platform::t_context = 0;
    platform::t_dc = 0;
    return 1;
  }
  auto record = platform::FindHandleOf<platform::WglContext>(context);
  platform::GdiBitmapView target{};
  // All of this is checked before EGL is touched, so a refusal here leaves the thread's previous
  // context current.
  if (!record || display == EGL_NO_DISPLAY || !platform::TargetOf(dc, &target) ||
      GetPixelFormat(dc) != record->format || platform::Fails(platform::WglStep::kMakeCurrent))
    return 0;
  if (!platform::EglLib().eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, record->context)) return 0;
  // By now the previous context has been replaced, so a failure from here on leaves the thread
  // with no current context instead of bringing the old one back.
  if (!platform::BindFramebuffer(*record, dc, target)) {
    platform::EglLib().eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    platform::t_context = 0;
    platform::t_dc = 0;
    return 0;
  }
  platform::t_context = context;
  platform::t_dc = dc;
  return 1;
}

int32_t wglDeleteContext(HGLRC context) {
  auto record = platform::FindHandleOf<platform::WglContext>(context);
  if (!record) return 0;
  EGLDisplay display = platform::Display();
  // The framebuffers go with the context: it is made current to delete them,
  // and the thread's own context is current again afterwards.
  const HGLRC previous = platform::t_context;
  const HDC previousDc = platform::t_dc;
  if (display != EGL_NO_DISPLAY && record->context != EGL_NO_CONTEXT &&
      platform::EglLib().eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, record->context)) {
    const platform::GlEntries& e = platform::Entries();
    // The guard ends with this block; the wglMakeCurrent call further down takes the same lock and
    // would deadlock if it were still held.
    std::lock_guard<std::mutex> hold(platform::State().lock);
    if (e.complete)
      for (auto& [dc, f] : record->framebuffers) platform::DeleteFramebuffer(e, f);
    record->framebuffers.clear();
  }
  // EGL puts off destroying a context that is current, so it is released first. This also covers
  // deleting the thread's own current context.
  if (display != EGL_NO_DISPLAY)
    platform::EglLib().eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  platform::t_context = 0;
  platform::t_dc = 0;
  if (display != EGL_NO_DISPLAY && record->context != EGL_NO_CONTEXT)
    platform::EglLib().eglDestroyContext(display, record->context);
  record->context = EGL_NO_CONTEXT;
  CloseHandle(context);
  // Restoring goes through wglMakeCurrent so that the framebuffer is bound and the thread's values
  // are set again. It is skipped when the deleted context was the current one, which leaves none.
  if (previous && previous != context) wglMakeCurrent(previousDc, previous);
  return 1;
}

HGLRC wglGetCurrentContext() { return platform::t_context; }

namespace platform {

bool WglStillCurrent(HGLRC context, HDC dc) {
  // The record kept here is compared first, then EGL's own idea of the current context, so a
  // change made directly through EGL is noticed as well as a deleted handle.
  if (!context || t_context != context || t_dc != dc) return false;
  auto record = FindHandleOf<WglContext>(context);
  return record && platform::EglLib().eglGetCurrentContext() == record->context;
}

}  // namespace platform
HDC wglGetCurrentDC() { return platform::t_dc; }

PROC wglGetProcAddress(const char* name) {
  // Entry points are given only to a thread that has a current context.
  if (!name || !platform::t_context) return nullptr;
  {
    platform::WglState& s = platform::State();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.withhold) return nullptr;
  }
  // The recording wrapper is handed out only when the driver has the function, so a caller testing
  // for null still learns what is supported. Names other than the three multitexture ones go
  // straight to the driver's function.
  if (std::strcmp(name, "glActiveTextureARB") == 0)
    return platform::Entries().activeTexture ? reinterpret_cast<PROC>(platform::RecordedActiveTexture)
                                             : nullptr;
  if (std::strcmp(name, "glClientActiveTextureARB") == 0)
    return platform::Entries().clientActiveTexture
               ? reinterpret_cast<PROC>(platform::RecordedClientActiveTexture)
               : nullptr;
  if (std::strcmp(name, "glMultiTexCoord2fARB") == 0)
    return platform::Entries().multiTexCoord2f ? reinterpret_cast<PROC>(platform::RecordedMultiTexCoord2f)
                                               : nullptr;
  return reinterpret_cast<PROC>(platform::EglProcAddress(name));
}

int32_t SwapBuffers(HDC dc) {
  // Tested before anything else, so an armed failure is used up even by a call with no current
  // context.
  if (platform::Fails(platform::WglStep::kSwapBuffers)) return 0;
  platform::GdiBitmapView target{};
  if (!platform::t_context || platform::t_dc != dc || !platform::TargetOf(dc, &target)) return 0;
  auto record = platform::FindHandleOf<platform::WglContext>(platform::t_context);
  if (!record) return 0;
  int32_t width = 0, height = 0;
  {
    // Only the size is copied under the lock, which is released before the slow read of the frame.
    std::lock_guard<std::mutex> hold(platform::State().lock);
    auto it = record->framebuffers.find(dc);
    if (it == record->framebuffers.end()) return 0;
    width = it->second.width;
    height = it->second.height;
  }
  const platform::GlEntries& e = platform::Entries();
  if (!e.complete) return 0;
  e.finish();
  // OpenGL's rows run from the bottom: the frame is read, then each row is
  // written to the bitmap's row counted from the top; bytes come as blue,
  // green, red, alpha and the fourth is cleared.
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
  // The pack settings belong to the caller's context, so they are saved and put back. Alignment 4
  // and row length 0 make each row exactly width * 4 bytes, the layout the frame buffer is sized
  // for; a longer row length would write past its end.
  GLint packAlignment = 4, packRowLength = 0;
  e.getIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
  e.getIntegerv(GL_PACK_ROW_LENGTH, &packRowLength);
  e.pixelStorei(GL_PACK_ALIGNMENT, 4);
  e.pixelStorei(GL_PACK_ROW_LENGTH, 0);
  e.readPixels(0, 0, width, height, GL_BGRA_EXT, GL_UNSIGNED_BYTE, frame.data());
  e.pixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  e.pixelStorei(GL_PACK_ROW_LENGTH, packRowLength);
  // The bitmap may have changed size since the framebuffer was made, so only the common area is
  // copied, aligned at the top left. A 100 by 50 frame on an 80 by 60 bitmap copies 50 rows of 80
  // pixels.
  const int32_t rows = std::min(height, target.height);
  const int32_t columns = std::min(width, target.width);
  for (int32_t y = 0; y < rows; ++y) {
    // Here y counts from the top of the picture. For a frame and bitmap of 4 rows, y = 0 reads
    // frame row 3 and writes bitmap row 0 when the bitmap is top-down, or row 3 when it is stored
    // bottom-up.
    const uint8_t* from = frame.data() + static_cast<size_t>(height - 1 - y) * width * 4;
    uint8_t* to =
        target.bits + static_cast<size_t>(target.topDown ? y : target.height - 1 - y) * target.rowBytes;
    for (int32_t x = 0; x < columns; ++x) {
      to[4 * x] = from[4 * x];
      to[4 * x + 1] = from[4 * x + 1];
      to[4 * x + 2] = from[4 * x + 2];
      to[4 * x + 3] = 0;
    }
  }
  return 1;
}

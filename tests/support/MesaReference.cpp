// Mesa through EGL's surfaceless platform: a desktop OpenGL compatibility
// context made current without a surface, drawing into a framebuffer object.
#include "support/MesaReference.h"

#define EGL_EGLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>

// Renders triangles with fixed-function OpenGL into an offscreen framebuffer and reads the pixels
// and depths back. Open sets up the display, the context, the entry points, the framebuffer and
// the fixed drawing state in that order, and gives up with a reason at the first step that fails.
// The methods that issue GL commands make their own context current first, so calls on several
// references may be interleaved on one thread. SetDepthRange only stores limits: Clear, the draw
// methods and ReadDepth convert with them, so the range must be set before the clear and kept
// until the depths are read.
struct MesaReference::State {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  GLuint framebuffer = 0;
  GLuint colour = 0;
  GLuint depth = 0;
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;

  // The framebuffer binding belongs to the context, so this alone brings the right drawing target
  // back.
  void MakeCurrent() const { eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context); }
};

namespace {

// F is deduced from the field, so the cast matches its type. A failed lookup stores null, which
// the destructor tests for before it calls a delete function.
template <class F>
bool Load(F* f, const char* name) {
  *f = reinterpret_cast<F>(eglGetProcAddress(name));
  return *f != nullptr;
}

}  // namespace

std::unique_ptr<MesaReference> MesaReference::Open(int width, int height, std::string* why) {
  std::string ignored;
  if (!why) why = &ignored;
  if (width <= 0 || height <= 0) {
    *why = "no size";
    return nullptr;
  }
  // The reference is Mesa's plain software rasteriser unless the caller
  // (a benchmark) chose another driver.
  setenv("GALLIUM_DRIVER", "softpipe", 0);
  // The constructor is private, so make_unique cannot reach it. From here each early return runs
  // the destructor on a half-built object, which is why the handles start at their "none" values.
  std::unique_ptr<MesaReference> ref(new MesaReference);
  ref->state_ = std::make_unique<State>();
  ref->width_ = width;
  ref->height_ = height;
  State& s = *ref->state_;
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay)
    s.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  // Also catches a missing eglGetPlatformDisplayEXT, since display then keeps its initial value.
  if (s.display == EGL_NO_DISPLAY) {
    *why = "no EGL display on the surfaceless platform";
    return nullptr;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(s.display, &major, &minor)) {
    s.display = EGL_NO_DISPLAY;
    *why = "eglInitialize failed";
    return nullptr;
  }
  // The bound API decides which kind of context eglCreateContext makes, and EGL starts out with
  // OpenGL ES, so this must come first.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    *why = "no desktop OpenGL";
    return nullptr;
  }
  const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  // Finding no config is not a failure: a context that never gets a surface can be created without
  // one.
  if (!eglChooseConfig(s.display, attributes, &config, 1, &configs) || configs < 1)
    config = EGL_NO_CONFIG_KHR;
  s.context = eglCreateContext(s.display, config, EGL_NO_CONTEXT, nullptr);
  if (s.context == EGL_NO_CONTEXT) {
    *why = "no OpenGL context";
    return nullptr;
  }
  if (!eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.context)) {
    *why = "the context cannot be made current without a surface";
    return nullptr;
  }
  if (!Load(&s.genFramebuffers, "glGenFramebuffers") || !Load(&s.bindFramebuffer, "glBindFramebuffer") ||
      !Load(&s.genRenderbuffers, "glGenRenderbuffers") || !Load(&s.bindRenderbuffer, "glBindRenderbuffer") ||
      !Load(&s.renderbufferStorage, "glRenderbufferStorage") ||
      !Load(&s.framebufferRenderbuffer, "glFramebufferRenderbuffer") ||
      !Load(&s.checkFramebufferStatus, "glCheckFramebufferStatus") ||
      !Load(&s.deleteFramebuffers, "glDeleteFramebuffers") ||
      !Load(&s.deleteRenderbuffers, "glDeleteRenderbuffers")) {
    *why = "no framebuffer objects";
    return nullptr;
  }
  // This framebuffer stays bound for the context's whole life; no later method binds it again.
  s.genFramebuffers(1, &s.framebuffer);
  s.bindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
  s.genRenderbuffers(1, &s.colour);
  s.bindRenderbuffer(GL_RENDERBUFFER, s.colour);
  s.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  s.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.colour);
  s.genRenderbuffers(1, &s.depth);
  s.bindRenderbuffer(GL_RENDERBUFFER, s.depth);
  s.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, width, height);
  s.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s.depth);
  if (s.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    *why = "the framebuffer is incomplete";
    return nullptr;
  }
  // A context first made current without a surface has an empty viewport, so the size must be
  // given here.
  glViewport(0, 0, width, height);
  // Window coordinates are the caller's pixels: x to the right, y down.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Passing height as the bottom edge turns y over: at height 100, y = 25 lands 75 rows above GL's
  // bottom row. The far value of -1 makes depth come out as 2z - 1, so 0.25 becomes -0.5 and is
  // stored as 0.25 again.
  glOrtho(0.0, width, height, 0.0, 0.0, -1.0);  // depth 0 maps to -1 (near), 1 to +1 (far)
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Triangles of either winding must appear, and blending or dithering would change the colours to
  // be compared. Later methods rely on this state and put back what they alter.
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDisable(GL_DITHER);
  glShadeModel(GL_FLAT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  return ref;
}

MesaReference::~MesaReference() {
  if (!state_) return;
  State& s = *state_;
  if (s.context != EGL_NO_CONTEXT) {
    // The deletes act on the current context, which may be another reference's at this point.
    s.MakeCurrent();
    if (s.deleteFramebuffers && s.framebuffer) s.deleteFramebuffers(1, &s.framebuffer);
    if (s.deleteRenderbuffers) {
      if (s.colour) s.deleteRenderbuffers(1, &s.colour);
      if (s.depth) s.deleteRenderbuffers(1, &s.depth);
    }
    // Released before it is destroyed, because EGL puts off destroying a context that is still
    // current.
    eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(s.display, s.context);
  }
  // The display stays initialised: EGL keeps one per platform and process,
  // and other references may still use it.
}

std::string MesaReference::Renderer() const {
  state_->MakeCurrent();
  const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return r ? r : "";
}

void MesaReference::SetDepthRange(float zNear, float zFar) {
  zNear_ = zNear;
  // An empty or reversed range becomes one unit long, so (5, 5) gives 5 to 6; the other methods
  // divide by this length.
  zFar_ = zFar > zNear ? zFar : zNear + 1.0f;
}

void MesaReference::Clear(uint32_t color, float depth) {
  state_->MakeCurrent();
  glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
               (color >> 24) / 255.0f);
  // With a range of 10 to 30, a depth of 15 clears to 0.25.
  const double d = (static_cast<double>(depth) - zNear_) / (static_cast<double>(zFar_) - zNear_);
  glClearDepth(std::clamp(d, 0.0, 1.0));
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void MesaReference::DrawTriangles(const std::vector<MesaTriangle>& triangles) {
  state_->MakeCurrent();
  // Vertex depths are not clamped as Clear's is: with a range of 10 to 30, z = 35 maps to 1.25 and
  // that part of the triangle is clipped away.
  const double scale = 1.0 / (static_cast<double>(zFar_) - zNear_);
  glBegin(GL_TRIANGLES);
  for (const MesaTriangle& t : triangles) {
    glColor4ub((t.color >> 16) & 0xFF, (t.color >> 8) & 0xFF, t.color & 0xFF, t.color >> 24);
    for (const MesaVertex& v : t.v) glVertex3d(v.x, v.y, (v.z - zNear_) * scale);
  }
  glEnd();
}

namespace {

// Leaves the texture bound to the active unit, so the caller selects the unit first and deletes
// the returned name afterwards. The texels must number at least width * height, as GL reads that
// many through the pointer.
GLuint UploadTexture(const MesaTexture& texture) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // GL_BGRA with 8-bit bytes reads B, G, R, A from memory: the texel order.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width, texture.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
               texture.texels.data());
  const GLint filter = texture.linear ? GL_LINEAR : GL_NEAREST;
  // GL's default minifying filter needs mipmaps; with level 0 alone the texture would be
  // incomplete and not be sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  return name;
}

}  // namespace

void MesaReference::DrawTexturedTriangles(const std::vector<MesaTexTriangle>& triangles,
                                          const MesaTexture& texture0, const MesaTexture* texture1,
                                          const MesaTexState& state) {
  state_->MakeCurrent();
  // Asking for modulate with a null texture1 draws texture 0 alone.
  const bool two = state.modulate && texture1;
  glActiveTexture(GL_TEXTURE0);
  const GLuint name0 = UploadTexture(texture0);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  GLuint name1 = 0;
  if (two) {
    glActiveTexture(GL_TEXTURE1);
    name1 = UploadTexture(*texture1);
    glEnable(GL_TEXTURE_2D);
    // Unit 1 multiplies unit 0's result, alpha included, so the alpha test and the blend below see
    // the product of both textures.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  if (state.alphaTest) {
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
  }
  if (state.blend) {
    glEnable(GL_BLEND);
    // The factors apply to the alpha channel too: alpha 0.5 over 1 leaves 0.75.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  // A vertex (x, y, z) / w in clip space with clip w = 1 / w lands at (x, y,
  // z) and interpolates its coordinates perspective-correctly.
  const double scale = 1.0 / (static_cast<double>(zFar_) - zNear_);
  glColor4ub(255, 255, 255, 255);
  glBegin(GL_TRIANGLES);
  for (const MesaTexTriangle& t : triangles) {
    for (const MesaTexVertex& v : t.v) {
      // With w = 0.5, q is 2: x = 100 is sent as 200 and the division by clip w restores 100.
      // Depth is multiplied likewise, so it too returns to its mapped value. A w of zero or less
      // counts as 1.
      const double q = v.w > 0.0f ? 1.0 / v.w : 1.0;
      glMultiTexCoord2f(GL_TEXTURE0, v.s, v.t);
      if (two) glMultiTexCoord2f(GL_TEXTURE1, v.s1, v.t1);
      glVertex4d(v.x * q, v.y * q, (v.z - zNear_) * scale * q, q);
    }
  }
  glEnd();
  // DrawTriangles expects blending, alpha test and texturing to be off.
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  // Enabling a texture target concerns the active unit only, so unit 1 is switched off before unit
  // 0 is selected.
  if (two) {
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &name1);
    glActiveTexture(GL_TEXTURE0);
  }
  glDisable(GL_TEXTURE_2D);
  glDeleteTextures(1, &name0);
}

void MesaReference::Finish() {
  state_->MakeCurrent();
  glFinish();
}

std::vector<uint32_t> MesaReference::ReadColor() {
  state_->MakeCurrent();
  std::vector<uint32_t> rows(static_cast<size_t>(width_) * height_);
  // GL_BGRA with 8-bit bytes gives B, G, R, A in memory: the frame's order.
  glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
  // GL delivers the bottom row first, so the rows are turned over: at height 4, output row 0 comes
  // from row 3.
  std::vector<uint32_t> out(rows.size());
  for (int y = 0; y < height_; ++y)
    std::copy_n(rows.begin() + static_cast<ptrdiff_t>(height_ - 1 - y) * width_, width_,
                out.begin() + static_cast<ptrdiff_t>(y) * width_);
  return out;
}

std::vector<float> MesaReference::ReadDepth() {
  state_->MakeCurrent();
  std::vector<float> rows(static_cast<size_t>(width_) * height_);
  glReadPixels(0, 0, width_, height_, GL_DEPTH_COMPONENT, GL_FLOAT, rows.data());
  std::vector<float> out(rows.size());
  // Undoes the drawing's mapping: with a range of 10 to 30, a stored 0.25 returns 15. A clear
  // depth beyond the range comes back as the nearer limit.
  const double range = static_cast<double>(zFar_) - zNear_;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      out[static_cast<size_t>(y) * width_ + x] =
          static_cast<float>(zNear_ + range * rows[static_cast<size_t>(height_ - 1 - y) * width_ + x]);
  return out;
}

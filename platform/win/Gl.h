// OpenGL 1.1 and the two GLU calls in the shape the render components call
// them. Every call goes to the rendering context that wglMakeCurrent (Wgl.h)
// made current on the calling thread; the platform reaches Mesa through EGL
// (Wgl.cpp) and fetches each entry point by name, so no other code includes
// a system OpenGL header.
//
// For tests the calls can be recorded: while recording is on, every call
// listed here (and the multitexture entry points wglGetProcAddress hands
// out) is appended, in call order, with its numeric arguments, before it is
// carried out. glGetString(GL_EXTENSIONS) answers the extension string less
// the names a test (or KEMRA_GL_HIDE_EXTENSIONS) hid (Wgl.h).
#pragma once

#include "platform/Exports.h"
// Declares the GL types, constants and functions that rendering code uses, plus the interface that
// records calls. Two lists, KEMRA_GL_CALLS and KEMRA_GLU_CALLS, drive the functions: they expand
// here into prototypes and in Gl.cpp into bodies, so a signature is written once. A body fetches
// its entry point on first use, records its arguments, then calls through; without an entry point
// it still records, then returns zero. Constants carry GL's own numbers because they are passed on
// untranslated and appear unchanged in the record. The record is a single state shared by all
// threads, filled between GlRecordStart and GlRecordStop and emptied by GlRecordTake.
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>
#include <vector>

typedef unsigned int GLenum;
typedef unsigned char GLboolean;
typedef unsigned int GLbitfield;
// Spelled signed because the signedness of plain char depends on the platform.
typedef signed char GLbyte;
typedef short GLshort;
typedef int GLint;
// Signed, so a negative size compiles and is passed on as it is; GL itself rejects it with
// GL_INVALID_VALUE.
typedef int GLsizei;
typedef unsigned char GLubyte;
typedef unsigned short GLushort;
// The same C++ type as GLenum and GLbitfield, so the compiler does not notice a texture name and
// an enum passed in swapped places.
typedef unsigned int GLuint;
// Recorded widened to double, which keeps the float's rounding: 0.1f is recorded as about
// 0.100000001, so compare it with 0.1f and not 0.1. Values such as 0.5 match exactly.
typedef float GLfloat;
// The type does no clamping. An out-of-range value is recorded and passed to GL as given; limiting
// it to 0 to 1 is GL's work.
typedef float GLclampf;
typedef double GLdouble;
typedef double GLclampd;
// An alias of void, so a const GLvoid* parameter takes a pointer to any object type without a
// cast.
typedef void GLvoid;

// Booleans, errors, primitives.
constexpr GLboolean GL_FALSE = 0;
constexpr GLboolean GL_TRUE = 1;
// Also what glGetError answers when its entry point could not be fetched, because the body then
// returns GLenum(). This value alone therefore does not prove that GL carried out the calls before
// it.
constexpr GLenum GL_NO_ERROR = 0;
constexpr GLenum GL_INVALID_ENUM = 0x0500;
constexpr GLenum GL_INVALID_VALUE = 0x0501;
constexpr GLenum GL_INVALID_OPERATION = 0x0502;
constexpr GLenum GL_OUT_OF_MEMORY = 0x0505;
// Zero is a real primitive here, so it cannot serve as a marker for "no primitive". GL_NO_ERROR
// and GL_ZERO are 0 too: a recorded 0 gets its meaning from the call's name and the argument's
// position.
constexpr GLenum GL_POINTS = 0x0000;
constexpr GLenum GL_LINES = 0x0001;
constexpr GLenum GL_LINE_LOOP = 0x0002;
constexpr GLenum GL_TRIANGLES = 0x0004;
constexpr GLenum GL_TRIANGLE_FAN = 0x0006;
// The gaps in this run (3 and 5) belong to GL's strip primitives, so the values must not be
// renumbered to close them.
constexpr GLenum GL_QUADS = 0x0007;

// Buffers.
constexpr GLbitfield GL_DEPTH_BUFFER_BIT = 0x00000100;
constexpr GLbitfield GL_STENCIL_BUFFER_BIT = 0x00000400;
// The buffer bits are distinct so that they can be joined with |. Clearing colour and depth passes
// 0x4000 | 0x0100 = 0x4100, which the record holds as the single number 16640.
constexpr GLbitfield GL_COLOR_BUFFER_BIT = 0x00004000;

// Depth and alpha functions.
constexpr GLenum GL_NEVER = 0x0200;
constexpr GLenum GL_LESS = 0x0201;
constexpr GLenum GL_EQUAL = 0x0202;
// The low three bits say which outcomes pass: 1 for less, 2 for equal, 4 for greater. GL_LEQUAL is
// 1 + 2 = 3, GL_NOTEQUAL is 1 + 4 = 5, and GL_ALWAYS is all three, 7. glDepthFunc and glAlphaFunc
// share these values.
constexpr GLenum GL_LEQUAL = 0x0203;
constexpr GLenum GL_GREATER = 0x0204;
constexpr GLenum GL_NOTEQUAL = 0x0205;
constexpr GLenum GL_GEQUAL = 0x0206;
constexpr GLenum GL_ALWAYS = 0x0207;

// Blend factors.
constexpr GLenum GL_ZERO = 0;
constexpr GLenum GL_ONE = 1;
constexpr GLenum GL_SRC_COLOR = 0x0300;
constexpr GLenum GL_ONE_MINUS_SRC_COLOR = 0x0301;
constexpr GLenum GL_SRC_ALPHA = 0x0302;
// Each one-minus factor is its plain factor plus one. With GL_SRC_ALPHA as source factor and this
// as destination factor, a source alpha of 0.25 weighs the new colour by 0.25 and the stored one
// by 0.75; the call is recorded as 770, 771.
constexpr GLenum GL_ONE_MINUS_SRC_ALPHA = 0x0303;
// Reads the alpha stored in the framebuffer. Where the framebuffer has no alpha planes
// (GL_ALPHA_BITS is 0) it counts as 1, so blending by it depends on the context's pixel format.
constexpr GLenum GL_DST_ALPHA = 0x0304;
constexpr GLenum GL_ONE_MINUS_DST_ALPHA = 0x0305;
constexpr GLenum GL_DST_COLOR = 0x0306;
constexpr GLenum GL_ONE_MINUS_DST_COLOR = 0x0307;

// Faces, polygon modes, shading.
constexpr GLenum GL_FRONT = 0x0404;
constexpr GLenum GL_BACK = 0x0405;
constexpr GLenum GL_FRONT_AND_BACK = 0x0408;
constexpr GLenum GL_CW = 0x0900;
// GL's initial front face. Winding is judged after projection, so a transform that mirrors, such
// as glScalef with one negative factor, turns counter-clockwise triangles clockwise and makes
// culling drop the other side.
constexpr GLenum GL_CCW = 0x0901;
// A polygon mode, not the primitive GL_POINTS; GL_LINE and GL_LINES differ in the same way. Both
// are GLenum, so a mix-up compiles and shows up as GL_INVALID_ENUM from glGetError.
constexpr GLenum GL_POINT = 0x1B00;
constexpr GLenum GL_LINE = 0x1B01;
constexpr GLenum GL_FILL = 0x1B02;
constexpr GLenum GL_FLAT = 0x1D00;
constexpr GLenum GL_SMOOTH = 0x1D01;

// Capabilities (glEnable, glDisable, glIsEnabled).
constexpr GLenum GL_LINE_SMOOTH = 0x0B20;
constexpr GLenum GL_CULL_FACE = 0x0B44;
constexpr GLenum GL_DEPTH_TEST = 0x0B71;
constexpr GLenum GL_ALPHA_TEST = 0x0BC0;
constexpr GLenum GL_DITHER = 0x0BD0;
constexpr GLenum GL_BLEND = 0x0BE2;
// Restricts glClear as well as drawing, so a full clear needs this turned off or the scissor box
// set to the whole surface.
constexpr GLenum GL_SCISSOR_TEST = 0x0C11;
// Serves both as a capability and as the target of glBindTexture and the glTex calls. Binding a
// texture does not enable texturing; that takes a separate glEnable on the active unit.
constexpr GLenum GL_TEXTURE_2D = 0x0DE1;
constexpr GLenum GL_POLYGON_OFFSET_FILL = 0x8037;
// The three array names are switched with glEnableClientState and glDisableClientState, not
// glEnable, although glIsEnabled answers for them.
constexpr GLenum GL_VERTEX_ARRAY = 0x8074;
constexpr GLenum GL_COLOR_ARRAY = 0x8076;
// Applies to the unit last chosen with glClientActiveTextureARB, so each unit's coordinate array
// is switched separately.
constexpr GLenum GL_TEXTURE_COORD_ARRAY = 0x8078;

// State queries (glGetIntegerv, glGetFloatv).
constexpr GLenum GL_CURRENT_COLOR = 0x0B00;
constexpr GLenum GL_LINE_WIDTH = 0x0B21;
// Writes two values, the front mode and then the back mode, so the caller's buffer needs room for
// both even if they are equal.
constexpr GLenum GL_POLYGON_MODE = 0x0B40;
constexpr GLenum GL_SHADE_MODEL = 0x0B54;
// Writes two values, near and then far.
constexpr GLenum GL_DEPTH_RANGE = 0x0B70;
constexpr GLenum GL_DEPTH_WRITEMASK = 0x0B72;
constexpr GLenum GL_DEPTH_CLEAR_VALUE = 0x0B73;
constexpr GLenum GL_DEPTH_FUNC = 0x0B74;
constexpr GLenum GL_MATRIX_MODE = 0x0BA0;
// Writes four values: x, y, width and height, in the order glViewport takes them.
constexpr GLenum GL_VIEWPORT = 0x0BA2;
// Writes sixteen values in column order, the layout glLoadMatrixf reads, so a saved matrix can be
// loaded back as it is. Translation sits in elements 12 to 14.
constexpr GLenum GL_MODELVIEW_MATRIX = 0x0BA6;
constexpr GLenum GL_PROJECTION_MATRIX = 0x0BA7;
constexpr GLenum GL_ALPHA_TEST_FUNC = 0x0BC1;
constexpr GLenum GL_ALPHA_TEST_REF = 0x0BC2;
constexpr GLenum GL_BLEND_DST = 0x0BE0;
constexpr GLenum GL_BLEND_SRC = 0x0BE1;
constexpr GLenum GL_COLOR_CLEAR_VALUE = 0x0C22;
constexpr GLenum GL_PERSPECTIVE_CORRECTION_HINT = 0x0C50;
constexpr GLenum GL_UNPACK_ROW_LENGTH = 0x0CF2;
// Row starts in client memory are rounded up to this many bytes, 4 unless changed. A GL_RGB byte
// image 3 pixels wide has 9-byte rows that GL steps by 12; tightly packed data needs an alignment
// of 1 or it is read skewed.
constexpr GLenum GL_UNPACK_ALIGNMENT = 0x0CF5;
constexpr GLenum GL_PACK_ROW_LENGTH = 0x0D02;
// The same rounding for data GL writes out, as in glReadPixels and glGetTexImage. A buffer sized
// for tight rows is overrun if the padding is not counted.
constexpr GLenum GL_PACK_ALIGNMENT = 0x0D05;
constexpr GLenum GL_MAX_TEXTURE_SIZE = 0x0D33;
constexpr GLenum GL_RED_BITS = 0x0D52;
constexpr GLenum GL_GREEN_BITS = 0x0D53;
constexpr GLenum GL_BLUE_BITS = 0x0D54;
constexpr GLenum GL_ALPHA_BITS = 0x0D55;
constexpr GLenum GL_DEPTH_BITS = 0x0D56;
constexpr GLenum GL_STENCIL_BITS = 0x0D57;
// Gives the name bound on the active unit, which code that binds a texture of its own needs in
// order to restore the caller's.
constexpr GLenum GL_TEXTURE_BINDING_2D = 0x8069;

// Hints.
constexpr GLenum GL_DONT_CARE = 0x1100;
constexpr GLenum GL_FASTEST = 0x1101;
constexpr GLenum GL_NICEST = 0x1102;

// Pixel data.
constexpr GLenum GL_UNSIGNED_BYTE = 0x1401;
constexpr GLenum GL_UNSIGNED_SHORT = 0x1403;
constexpr GLenum GL_UNSIGNED_INT = 0x1405;
constexpr GLenum GL_FLOAT = 0x1406;
constexpr GLenum GL_DEPTH_COMPONENT = 0x1902;
constexpr GLenum GL_RED = 0x1903;
constexpr GLenum GL_ALPHA = 0x1906;
constexpr GLenum GL_RGB = 0x1907;
constexpr GLenum GL_RGBA = 0x1908;
constexpr GLenum GL_LUMINANCE = 0x1909;
constexpr GLenum GL_RGB8 = 0x8051;
constexpr GLenum GL_RGBA8 = 0x8058;
// Names the byte order of client pixels and is not an internal format: pass it as format to
// glTexImage2D, with GL_RGBA8 or the like as internalformat.
constexpr GLenum GL_BGRA_EXT = 0x80E1;

// Matrices.
constexpr GLenum GL_MODELVIEW = 0x1700;
constexpr GLenum GL_PROJECTION = 0x1701;
// Chooses the texture matrix stack in glMatrixMode. glPushMatrix, glPopMatrix and the load calls
// act on whichever stack was chosen last, so code that switches modes must switch back.
constexpr GLenum GL_TEXTURE = 0x1702;

// Strings.
constexpr GLenum GL_VENDOR = 0x1F00;
constexpr GLenum GL_RENDERER = 0x1F01;
constexpr GLenum GL_VERSION = 0x1F02;
// The one name whose answer glGetString passes through WglFilterExtensions; the rest come back as
// GL gave them. A null answer is returned unfiltered, so check for null before searching the
// string.
constexpr GLenum GL_EXTENSIONS = 0x1F03;

// Textures.
constexpr GLenum GL_TEXTURE_WIDTH = 0x1000;
constexpr GLenum GL_TEXTURE_HEIGHT = 0x1001;
constexpr GLenum GL_TEXTURE_INTERNAL_FORMAT = 0x1003;
constexpr GLenum GL_TEXTURE_ENV_MODE = 0x2200;
constexpr GLenum GL_TEXTURE_ENV_COLOR = 0x2201;
// The target argument of the glTexEnv calls, while GL_TEXTURE_ENV_MODE and GL_TEXTURE_ENV_COLOR
// are parameter names that go second.
constexpr GLenum GL_TEXTURE_ENV = 0x2300;
constexpr GLenum GL_MODULATE = 0x2100;
constexpr GLenum GL_DECAL = 0x2101;
constexpr GLenum GL_REPLACE = 0x1E01;
constexpr GLenum GL_NEAREST = 0x2600;
constexpr GLenum GL_LINEAR = 0x2601;
constexpr GLenum GL_NEAREST_MIPMAP_NEAREST = 0x2700;
constexpr GLenum GL_LINEAR_MIPMAP_NEAREST = 0x2701;
constexpr GLenum GL_NEAREST_MIPMAP_LINEAR = 0x2702;
// The first word tells how texels are sampled within a level, the last how levels are joined. This
// one blends four texels in each of two levels and then blends the two results.
constexpr GLenum GL_LINEAR_MIPMAP_LINEAR = 0x2703;
// Takes just GL_NEAREST or GL_LINEAR, since mipmaps play no part in magnification.
constexpr GLenum GL_TEXTURE_MAG_FILTER = 0x2800;
// Starts out as a mipmap filter, so a texture given level 0 alone is incomplete and draws as if
// texturing were off until this is set to GL_NEAREST or GL_LINEAR, or the other levels are
// supplied.
constexpr GLenum GL_TEXTURE_MIN_FILTER = 0x2801;
constexpr GLenum GL_TEXTURE_WRAP_S = 0x2802;
constexpr GLenum GL_TEXTURE_WRAP_T = 0x2803;
constexpr GLenum GL_CLAMP = 0x2900;
constexpr GLenum GL_REPEAT = 0x2901;

// GL_EXT_texture_filter_anisotropic.
constexpr GLenum GL_TEXTURE_MAX_ANISOTROPY_EXT = 0x84FE;
// A query for glGetFloatv that gives the upper limit for GL_TEXTURE_MAX_ANISOTROPY_EXT. It is
// valid if the extension is present; otherwise GL raises GL_INVALID_ENUM and leaves the caller's
// variable unwritten.
constexpr GLenum GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT = 0x84FF;

// GL_EXT_texture_env_combine.
constexpr GLenum GL_COMBINE_EXT = 0x8570;
constexpr GLenum GL_COMBINE_RGB_EXT = 0x8571;
// The combine settings, for colour and alpha alike, take effect while GL_TEXTURE_ENV_MODE is
// GL_COMBINE_EXT; under another mode they are stored but unused.
constexpr GLenum GL_COMBINE_ALPHA_EXT = 0x8572;
constexpr GLenum GL_RGB_SCALE_EXT = 0x8573;
constexpr GLenum GL_ADD_SIGNED_EXT = 0x8574;
constexpr GLenum GL_INTERPOLATE_EXT = 0x8575;
constexpr GLenum GL_CONSTANT_EXT = 0x8576;
constexpr GLenum GL_PRIMARY_COLOR_EXT = 0x8577;
// The result of the unit before; on unit 0 it is the same as GL_PRIMARY_COLOR_EXT.
constexpr GLenum GL_PREVIOUS_EXT = 0x8578;
constexpr GLenum GL_SOURCE0_RGB_EXT = 0x8580;
constexpr GLenum GL_SOURCE1_RGB_EXT = 0x8581;
constexpr GLenum GL_SOURCE0_ALPHA_EXT = 0x8588;
constexpr GLenum GL_SOURCE1_ALPHA_EXT = 0x8589;
constexpr GLenum GL_OPERAND0_RGB_EXT = 0x8590;
// Operands take blend factor names as their values, such as GL_SRC_COLOR or
// GL_ONE_MINUS_SRC_ALPHA, to say which part of the source is read and whether it is inverted.
constexpr GLenum GL_OPERAND1_RGB_EXT = 0x8591;
constexpr GLenum GL_OPERAND0_ALPHA_EXT = 0x8598;
constexpr GLenum GL_OPERAND1_ALPHA_EXT = 0x8599;

// The multitexture units (glActiveTextureARB, glClientActiveTextureARB).
constexpr GLenum GL_TEXTURE0_ARB = 0x84C0;
// Units are numbered consecutively, so unit n is GL_TEXTURE0_ARB + n. The multitexture calls take
// this enum and not the bare index.
constexpr GLenum GL_TEXTURE1_ARB = 0x84C1;

// GLU errors.
constexpr GLint GLU_INVALID_ENUM = 100900;
// GLint, to match what the two GLU functions return. They return 0 for success, and also when the
// GLU library or the entry point could not be loaded, so 0 does not by itself prove that an image
// was written.
constexpr GLint GLU_INVALID_VALUE = 100901;
constexpr GLint GLU_OUT_OF_MEMORY = 100902;

// The calls: X(result, name, (parameters), (argument names)). Each is an
// ordinary function of that name; recording lists its numeric arguments
// (a pointer as 1 when set, 0 when null).
#define KEMRA_GL_CALLS(X)                                                                                    \
  X(void, glAlphaFunc, (GLenum func, GLclampf ref), (func, ref))                                             \
  X(void, glBegin, (GLenum mode), (mode))                                                                    \
  X(void, glBindTexture, (GLenum target, GLuint texture), (target, texture))                                 \
  X(void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))                                 \
  X(void, glClear, (GLbitfield mask), (mask))                                                                \
  X(void, glClearColor, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha),                       \
    (red, green, blue, alpha))                                                                               \
  X(void, glClearDepth, (GLclampd depth), (depth))                                                           \
  X(void, glColor3f, (GLfloat red, GLfloat green, GLfloat blue), (red, green, blue))                         \
  X(void, glColor4f, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha))   \
  X(void, glColor4ub, (GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha), (red, green, blue, alpha))  \
  X(void, glColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha),                    \
    (red, green, blue, alpha))                                                                               \
  X(void, glColorPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer),                  \
    (size, type, stride, pointer))                                                                           \
  X(void, glCopyTexSubImage2D,                                                                               \
    (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,              \
     GLsizei height),                                                                                        \
    (target, level, xoffset, yoffset, x, y, width, height))                                                  \
  X(void, glCullFace, (GLenum mode), (mode))                                                                 \
  X(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))                              \
  X(void, glDepthFunc, (GLenum func), (func))                                                                \
  X(void, glDepthMask, (GLboolean flag), (flag))                                                             \
  X(void, glDepthRange, (GLclampd zNear, GLclampd zFar), (zNear, zFar))                                      \
  X(void, glDisable, (GLenum cap), (cap))                                                                    \
  X(void, glDisableClientState, (GLenum array), (array))                                                     \
  X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))                     \
  X(void, glDrawPixels, (GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels),   \
    (width, height, format, type, pixels))                                                                   \
  X(void, glEnable, (GLenum cap), (cap))                                                                     \
  X(void, glEnableClientState, (GLenum array), (array))                                                      \
  X(void, glEnd, (), ())                                                                                     \
  X(void, glFinish, (), ())                                                                                  \
  X(void, glFlush, (), ())                                                                                   \
  X(void, glFrontFace, (GLenum mode), (mode))                                                                \
  X(void, glGenTextures, (GLsizei n, GLuint * textures), (n, textures))                                      \
  X(GLenum, glGetError, (), ())                                                                              \
  X(void, glGetFloatv, (GLenum pname, GLfloat * params), (pname, params))                                    \
  X(void, glGetIntegerv, (GLenum pname, GLint * params), (pname, params))                                    \
  X(void, glGetTexImage, (GLenum target, GLint level, GLenum format, GLenum type, GLvoid * pixels),          \
    (target, level, format, type, pixels))                                                                   \
  X(void, glGetTexLevelParameteriv, (GLenum target, GLint level, GLenum pname, GLint * params),              \
    (target, level, pname, params))                                                                          \
  X(void, glGetTexParameteriv, (GLenum target, GLenum pname, GLint * params), (target, pname, params))       \
  X(void, glHint, (GLenum target, GLenum mode), (target, mode))                                              \
  X(GLboolean, glIsEnabled, (GLenum cap), (cap))                                                             \
  X(GLboolean, glIsTexture, (GLuint texture), (texture))                                                     \
  X(void, glLineWidth, (GLfloat width), (width))                                                             \
  X(void, glLoadIdentity, (), ())                                                                            \
  X(void, glLoadMatrixf, (const GLfloat* m), (m))                                                            \
  X(void, glMatrixMode, (GLenum mode), (mode))                                                               \
  X(void, glOrtho,                                                                                           \
    (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar),           \
    (left, right, bottom, top, zNear, zFar))                                                                 \
  X(void, glPixelStorei, (GLenum pname, GLint param), (pname, param))                                        \
  X(void, glPixelZoom, (GLfloat xfactor, GLfloat yfactor), (xfactor, yfactor))                               \
  X(void, glPolygonMode, (GLenum face, GLenum mode), (face, mode))                                           \
  X(void, glPopMatrix, (), ())                                                                               \
  X(void, glPushMatrix, (), ())                                                                              \
  X(void, glRasterPos2i, (GLint x, GLint y), (x, y))                                                         \
  X(void, glReadPixels,                                                                                      \
    (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid * pixels),          \
    (x, y, width, height, format, type, pixels))                                                             \
  X(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))               \
  X(void, glScalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                            \
  X(void, glShadeModel, (GLenum mode), (mode))                                                               \
  X(void, glTexCoord2f, (GLfloat s, GLfloat t), (s, t))                                                      \
  X(void, glTexCoord4f, (GLfloat s, GLfloat t, GLfloat r, GLfloat q), (s, t, r, q))                          \
  X(void, glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer),               \
    (size, type, stride, pointer))                                                                           \
  X(void, glTexEnvf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param))                   \
  X(void, glTexEnvfv, (GLenum target, GLenum pname, const GLfloat* params), (target, pname, params))         \
  X(void, glTexEnvi, (GLenum target, GLenum pname, GLint param), (target, pname, param))                     \
  X(void, glTexImage2D,                                                                                      \
    (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,          \
     GLenum format, GLenum type, const GLvoid* pixels),                                                      \
    (target, level, internalformat, width, height, border, format, type, pixels))                            \
  X(void, glTexParameterf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param))             \
  X(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))               \
  X(void, glTexSubImage2D,                                                                                   \
    (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, \
     GLenum type, const GLvoid* pixels),                                                                     \
    (target, level, xoffset, yoffset, width, height, format, type, pixels))                                  \
  X(void, glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                        \
  X(void, glVertex2f, (GLfloat x, GLfloat y), (x, y))                                                        \
  X(void, glVertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                          \
  X(void, glVertexPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer),                 \
    (size, type, stride, pointer))                                                                           \
  X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))

// GLU, from the system's GLU library: the same recording.
#define KEMRA_GLU_CALLS(X)                                                                            \
  X(GLint, gluScaleImage,                                                                             \
    (GLenum format, GLint widthin, GLint heightin, GLenum typein, const void* datain, GLint widthout, \
     GLint heightout, GLenum typeout, void* dataout),                                                 \
    (format, widthin, heightin, typein, datain, widthout, heightout, typeout, dataout))               \
  X(GLint, gluBuild2DMipmaps,                                                                         \
    (GLenum target, GLint components, GLint width, GLint height, GLenum format, GLenum type,          \
     const void* data),                                                                               \
    (target, components, width, height, format, type, data))

// Leaves its fourth argument unused, since a prototype needs no argument names. Gl.cpp uses that
// list for both the recording and the real call, so its order must match the parameters: swapping
// two names of the same type would compile and swap the values.
#define KEMRA_GL_DECLARE(result, name, parameters, arguments) result name parameters;
// Turns an entry such as X(void, glClear, (GLbitfield mask), (mask)) into void glClear(GLbitfield
// mask). A call added to the list therefore gets its prototype here and its body in Gl.cpp with no
// further edit.
KEMRA_GL_CALLS(KEMRA_GL_DECLARE)
KEMRA_GLU_CALLS(KEMRA_GL_DECLARE)
#undef KEMRA_GL_DECLARE
// The extension string less the names hidden for tests (Wgl.h).
const GLubyte* glGetString(GLenum name);

// The multitexture entry points, as wglGetProcAddress hands them out.
typedef void (*PFNGLACTIVETEXTUREARBPROC)(GLenum texture);
// Selects the unit for glTexCoordPointer and the coordinate array switch, while the other type's
// function selects the unit for texture binding and environment. Code that sets up a second unit
// generally has to move both.
typedef void (*PFNGLCLIENTACTIVETEXTUREARBPROC)(GLenum texture);

namespace platform {

// One recorded call: its name and its arguments as numbers.
struct GlCall {
  // The function's name as spelled in the call lists, without arguments.
  std::string name;
  // In parameter order, and empty for calls such as glEnd. glBindTexture(GL_TEXTURE_2D, 7) gives
  // 3553, 7. What a pointer refers to is not kept, so two uploads of different pixels with equal
  // sizes and formats look the same.
  std::vector<double> args;
};

// Recording: Start empties the record and turns it on; Take hands back the
// calls so far and empties the record (recording stays as it is); Stop turns
// it off. Calls on every thread are recorded.
void GlRecordStart();
// Swaps the list out under the recorder's lock, so a call from another thread lands either in this
// result or in the next, never in both. It also works after GlRecordStop, which leaves the
// recorded calls in place.
std::vector<GlCall> GlRecordTake();
// Calls test the flag again once they hold the lock, so nothing is appended after this returns,
// even by a thread that saw recording on just before.
void GlRecordStop();

}  // namespace platform

KEMRA_PLATFORM_API_END

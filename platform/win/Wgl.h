// Pixel formats and OpenGL rendering contexts in the shape the OpenGL render
// component calls them, on Mesa through EGL: one EGL display per process on
// Mesa's surfaceless platform (llvmpipe; softpipe when GALLIUM_DRIVER asks),
// desktop compatibility-profile contexts. There is no screen: a device
// context's pixel format is backed by a framebuffer object of the size of
// the bitmap it draws on (a window's client pixels, Gdi.h), with RGBA8
// colour, 24-bit depth and 8-bit stencil, and SwapBuffers copies the frame
// into those pixels.
//
// Pixel formats are numbered from 1 in a small table (DescribePixelFormat
// answers the count); a device context takes one format once. Rendering
// contexts are 32-bit handles of the platform's handle table.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Gdi.h"
#include "platform/win/Handles.h"

typedef HANDLE HGLRC;  // 0 is none
typedef void (*PROC)();

// The pixel format descriptor (40 bytes).
struct PIXELFORMATDESCRIPTOR {
  uint16_t nSize;     // 40
  uint16_t nVersion;  // 1
  uint32_t dwFlags;   // PFD_ flags
  uint8_t iPixelType;
  uint8_t cColorBits;
  uint8_t cRedBits;
  uint8_t cRedShift;
  uint8_t cGreenBits;
  uint8_t cGreenShift;
  uint8_t cBlueBits;
  uint8_t cBlueShift;
  uint8_t cAlphaBits;
  uint8_t cAlphaShift;
  uint8_t cAccumBits;
  uint8_t cAccumRedBits;
  uint8_t cAccumGreenBits;
  uint8_t cAccumBlueBits;
  uint8_t cAccumAlphaBits;
  uint8_t cDepthBits;
  uint8_t cStencilBits;
  uint8_t cAuxBuffers;
  uint8_t iLayerType;
  uint8_t bReserved;
  uint32_t dwLayerMask;
  uint32_t dwVisibleMask;
  uint32_t dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

constexpr uint32_t PFD_DOUBLEBUFFER = 0x00000001;
constexpr uint32_t PFD_STEREO = 0x00000002;
constexpr uint32_t PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr uint32_t PFD_DRAW_TO_BITMAP = 0x00000008;
constexpr uint32_t PFD_SUPPORT_GDI = 0x00000010;
constexpr uint32_t PFD_SUPPORT_OPENGL = 0x00000020;
constexpr uint8_t PFD_TYPE_RGBA = 0;
constexpr uint8_t PFD_TYPE_COLORINDEX = 1;
constexpr uint8_t PFD_MAIN_PLANE = 0;

// The format of the table that best matches the request (RGBA, OpenGL and
// window drawing asked for; colour, alpha, depth and stencil bits at least
// those asked where the table has them); 0 when none fits.
int32_t ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request);
// Gives the device context the format (once; the same format again is
// accepted). Nonzero on success.
int32_t SetPixelFormat(HDC dc, int32_t format, const PIXELFORMATDESCRIPTOR* request);
// Fills *out (when given and size is at least 40) with format's descriptor;
// answers the number of formats, 0 for a format out of range.
int32_t DescribePixelFormat(HDC dc, int32_t format, uint32_t size, PIXELFORMATDESCRIPTOR* out);
// The format a device context took (0 for none).
int32_t GetPixelFormat(HDC dc);

// A rendering context for a device context with a pixel format; 0 on failure.
HGLRC wglCreateContext(HDC dc);
// Makes the context current on the calling thread and draws into dc's
// framebuffer; a context of 0 makes none current. Nonzero on success.
int32_t wglMakeCurrent(HDC dc, HGLRC context);
// Ends the context (made not current first when it is). Nonzero on success.
int32_t wglDeleteContext(HGLRC context);
HGLRC wglGetCurrentContext();
HDC wglGetCurrentDC();
// The extension entry point of that name for the current context, or null
// (also when a test withholds the entry points).
PROC wglGetProcAddress(const char* name);
// Finishes the current frame of dc's framebuffer and copies it into the
// pixels dc draws on: rows flipped (OpenGL's first row is the bottom),
// bytes blue, green, red, 0. Nonzero on success.
int32_t SwapBuffers(HDC dc);

namespace platform {

// The steps a test can make fail (the next call of each fails once armed;
// WglFailAlways keeps failing until cleared).
enum class WglStep : int32_t {
  kChoosePixelFormat = 0,
  kSetPixelFormat,
  kCreateContext,
  kMakeCurrent,
  kSwapBuffers,
  kCount
};
void WglFailNext(WglStep step);
void WglFailAlways(WglStep step, bool on);
void WglClearFailures();

// Names taken out of glGetString(GL_EXTENSIONS). The environment variable
// KEMRA_GL_HIDE_EXTENSIONS (names separated by blanks) hides names from
// the start; a test replaces the set and is handed the one before.
std::vector<std::string> WglHideExtensions(const std::vector<std::string>& names);
// wglGetProcAddress answers null while set; KEMRA_GL_NO_PROC_ADDRESS=1 sets
// it from the start. Answers the setting before.
bool WglWithholdProcAddress(bool on);

// Contexts alive (made and not yet deleted).
uint32_t WglLiveContexts();
// Whether the platform can make contexts at all (an EGL display with desktop
// OpenGL); `why` tells what failed.
bool WglAvailable(std::string* why);

}  // namespace platform

KEMRA_PLATFORM_API_END

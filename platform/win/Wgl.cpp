// Pixel formats and rendering contexts (not yet on Mesa: every step fails).
#include "platform/win/Wgl.h"

#include <string>

#include "platform/win/WglShared.h"

int32_t ChoosePixelFormat(HDC, const PIXELFORMATDESCRIPTOR*) { return 0; }
int32_t SetPixelFormat(HDC, int32_t, const PIXELFORMATDESCRIPTOR*) { return 0; }
int32_t DescribePixelFormat(HDC, int32_t, uint32_t, PIXELFORMATDESCRIPTOR*) { return 0; }
int32_t GetPixelFormat(HDC) { return 0; }
HGLRC wglCreateContext(HDC) { return 0; }
int32_t wglMakeCurrent(HDC, HGLRC) { return 0; }
int32_t wglDeleteContext(HGLRC) { return 0; }
HGLRC wglGetCurrentContext() { return 0; }
HDC wglGetCurrentDC() { return 0; }
PROC wglGetProcAddress(const char*) { return nullptr; }
int32_t SwapBuffers(HDC) { return 0; }

namespace platform {

void WglFailNext(WglStep) {}
void WglFailAlways(WglStep, bool) {}
void WglClearFailures() {}
void WglHideExtensions(const std::vector<std::string>&) {}
void WglWithholdProcAddress(bool) {}
uint32_t WglLiveContexts() { return 0; }
bool WglAvailable(std::string* why) {
  if (why) *why = "not built";
  return false;
}
const char* WglFilterExtensions(const char* extensions) { return extensions; }

}  // namespace platform

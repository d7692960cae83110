// KemraEdit [--window] [--screenshot FILE] [--desktop NAME] [FILE]: the
// script editor. A script opens as a document; a path holding ".err" (such
// as the builder's build log) is loaded into the error list instead.
#include <vector>

#include "core/kernel/spInstance.h"
#include "core/picture/PngWriter.h"
#include "editor/SrceditApp.h"
#include "engine/EngineConfiguration.h"
#include "platform/mfc/ProgramStart.h"
#include "platform/win/User.h"
#include "platform/win/WindowTree.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's fake stack would move locals above 2 GiB.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=0"; }
#endif

namespace {

CSrceditApp theApp;

// The main window's frame as a PNG.
bool WriteWindowPicture(HWND window, const std::string& file) {
  platform::WindowPixelsView v{};
  if (!window || !platform::WindowFramePixels(window, &v) || !v.bits) return false;
  std::vector<uint8_t> rgb(static_cast<size_t>(v.width) * v.height * 3);
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x) {
      const uint8_t* s = v.bits + static_cast<size_t>(y) * v.rowBytes + x * 4;
      uint8_t* d = &rgb[(static_cast<size_t>(y) * v.width + x) * 3];
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  return WritePng(file, v.width, v.height, 3, rgb.data(), v.width * 3);
}

}  // namespace

int main(int argc, char** argv) {
  // The editor's composition root: the engine's (docs/composition.md).
  InstallEngineConfiguration();
  return AfxRunProgram(argc, argv, "KemraEdit",
                       "usage: KemraEdit [--window] [--screenshot FILE] [--desktop NAME] [FILE]\n",
                       kEngineVersion, WriteWindowPicture);
}

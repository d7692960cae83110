// rarir [--window] [--screenshot FILE] [--desktop NAME] [PAGE | DOCUMENT]:
// the script debugger. A page (.htm, .html) opens as a new document named
// after it with ".scp"; a ".scp" document reads its page, scripts and
// breakpoints; either starts debugging at once.
#include <vector>

#include "core/picture/PngWriter.h"
#include "platform/mfc/ProgramStart.h"
#include "platform/win/User.h"
#include "platform/win/WindowTree.h"
#include "rarir/RarirApp.h"

namespace {

CRarirApp theApp;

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
  return AfxRunProgram(argc, argv, "rarir",
                       "usage: rarir [--window] [--screenshot FILE] [--desktop NAME] [PAGE | DOCUMENT]\n",
                       nullptr, WriteWindowPicture);
}

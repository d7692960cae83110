// The engine's picture files go through the platform's PNG writer.
#include "core/picture/PngWriter.h"

#include <cstdlib>

#include "platform/PngFile.h"

bool WritePng(const std::string& path, int32_t width, int32_t height, int32_t channels, const uint8_t* rows,
              int32_t rowBytes) {
  return platform::WritePngFile(path, width, height, channels, rows, rowBytes);
}

std::string PngFolder(const std::string& fallback) {
  const char* dir = std::getenv("KEMRA_PNG_DIR");
  return dir && *dir ? std::string(dir) : fallback;
}

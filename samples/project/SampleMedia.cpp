// kemra_sample_media FOLDER: writes the second sample's media into FOLDER
// at build time, so no binary file is checked in: "checker.bmp", the box's
// texture (64 x 64 pixels in squares of 8, written by the engine's picture
// writer), and "chime.wav", the chime the project carries (0.5 s of a 660 Hz
// sine fading out, 22050 samples a second, 16-bit mono PCM). Exit status 0,
// else 1 after a message.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "core/picture/Picture.h"
#include "engine/EngineConfiguration.h"
#include "platform/LowThread.h"
#include "platform/Paths.h"

namespace {

constexpr int kSide = 64, kSquare = 8;
constexpr uint32_t kLight = 0xFFEBEBE1u, kDark = 0xFF2850C8u;  // 0xAARRGGBB
constexpr int kRate = 22050;
constexpr double kHertz = 660.0, kSeconds = 0.5, kAmplitude = 0.5;

bool WriteChecker(const std::string& path) {
  BuilderHost* host = OpenBuilderHost(0);
  if (!host) return false;
  std::vector<uint32_t> pixels(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      pixels[y * kSide + x] = ((x / kSquare + y / kSquare) & 1) ? kDark : kLight;
  const std::string engine = platform::EnginePath(path.c_str());
  const BOOL written =
      WritePictureFile(host, engine.c_str(), 32, 24, pixels.data(), kSide, kSide, kSide * 4, nullptr);
  CloseBuilderHost(host);
  return written;
}

void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A RIFF WAVE file of one "fmt " chunk (PCM) and one "data" chunk.
bool WriteChime(const std::string& path) {
  const int frames = static_cast<int>(kRate * kSeconds);
  std::vector<uint8_t> file;
  const auto tag = [&](const char* t) { file.insert(file.end(), t, t + 4); };
  tag("RIFF");
  Put(file, 36 + 2 * frames, 4);
  tag("WAVE");
  tag("fmt ");
  Put(file, 16, 4);
  Put(file, 1, 2);  // PCM
  Put(file, 1, 2);  // mono
  Put(file, kRate, 4);
  Put(file, kRate * 2, 4);  // bytes a second
  Put(file, 2, 2);          // block align
  Put(file, 16, 2);         // bits
  tag("data");
  Put(file, 2 * frames, 4);
  const double pi = std::acos(-1.0);
  for (int i = 0; i < frames; ++i) {
    const double fade = 1.0 - static_cast<double>(i) / frames;
    const double v = kAmplitude * fade * std::sin(2.0 * pi * kHertz * i / kRate);
    Put(file, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0))), 2);
  }
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  return std::fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: kemra_sample_media FOLDER\n", stderr);
    return 1;
  }
  InstallEngineConfiguration();
  const std::string folder = argv[1];
  const int code = platform::RunOnLowStack([&] {
    if (!WriteChecker(folder + "/checker.bmp")) {
      std::fprintf(stderr, "kemra_sample_media: cannot write %s/checker.bmp\n", folder.c_str());
      return 1;
    }
    if (!WriteChime(folder + "/chime.wav")) {
      std::fprintf(stderr, "kemra_sample_media: cannot write %s/chime.wav\n", folder.c_str());
      return 1;
    }
    return 0;
  });
  return code;
}

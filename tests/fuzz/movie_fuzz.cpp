// libFuzzer target for the DirectShow stand-in (movie files come from
// anywhere a user picks them): the bytes are written as a file and opened
// through the filter graph as the video service opens a movie. A graph
// that builds is then asked for its duration and size and for its image
// at several times and depths (the size and a middle byte choose the
// depth and the steps, so that a seed file is a movie as it stands), played
// on the fake clock with its events and sound polled, moved, paused and
// stopped. Every call must answer without a fault; an image must be as
// large as its header says; and no object may be left alive. Seeds:
// movie_seeds (tests/fuzz/movie_seeds.cpp).
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/win/Gdi.h"
#include "support/MovieGraph.h"

namespace {

void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "movie_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

const std::string& MovieFuzzPath() {
  static const std::string path = "/tmp/kemra-movie-fuzz-" + std::to_string(getpid()) + ".avi";
  return path;
}

void Exercise(MovieGraph& g, uint8_t choice) {
  double duration = -1;
  Check(g.position->get_Duration(&duration) == S_OK && duration >= 0 && std::isfinite(duration));
  int32_t width = 0, height = 0;
  const bool video = g.video->GetVideoSize(&width, &height) == S_OK;
  if (video) Check(width > 0 && height > 0);
  static const struct {
    uint16_t bits;
    bool masks;
  } kDepths[] = {{32, false}, {24, false}, {16, true}, {8, false}, {4, false}, {16, false}, {32, true}};
  const auto& depth = kDepths[choice % 7];
  platform::SetDirectShowImageFormat(depth.bits, depth.masks);
  if (video) {
    for (double at : {0.0, duration * 0.5, duration, duration * 0.25, 1e9, -3.0}) {
      const std::vector<uint8_t> image = g.ImageAt(at);
      if (image.empty()) continue;
      BITMAPINFOHEADER h;
      Check(image.size() >= sizeof h);
      std::memcpy(&h, image.data(), sizeof h);
      Check(h.biWidth == width && h.biHeight == -height && h.biBitCount == depth.bits);
      const uint64_t rows = (uint64_t{static_cast<uint32_t>(width)} * h.biBitCount + 31) / 32 * 4 * height;
      Check(image.size() >= sizeof h + rows);
    }
  }
  int32_t volume = 0;
  if (g.audio->get_Volume(&volume) == S_OK) g.audio->put_Balance(-(choice % 100) * 100);
  if (g.control->Run() != S_OK) return;
  int32_t code = 0;
  intptr_t p1 = 0, p2 = 0;
  for (int i = 0; i < 6; ++i) {
    platform::AdvanceFakeClock(70 + 40u * (choice & 3));
    while (g.events->GetEvent(&code, &p1, &p2, 0) == S_OK) Check(code == EC_COMPLETE);
    if (i == 2) g.position->put_CurrentPosition(duration * 0.6);
  }
  g.control->Pause();
  g.control->Stop();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    platform::SetFakeClock(1000);
    platform::SetAudioCapture(false);
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  FILE* f = std::fopen(MovieFuzzPath().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  {
    MovieGraph g(platform::EnginePath(MovieFuzzPath().c_str()));
    if (SUCCEEDED(g.built)) Exercise(g, static_cast<uint8_t>(size * 31 + data[size / 2]));
  }
  Check(platform::DirectShowObjectsAlive() == 0);
  return 0;
}

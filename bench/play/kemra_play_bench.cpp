// play_bench [FRAMES]: frames a second of kemra-play's headless loop on the
// built sample (no PNG written) against the in-engine software device
// drawing the same world through a render view without shell or core
// (SampleWorld): the same 320 x 240 window, the same fake-clock times (one
// frame period of 15 frames a second a tick), the same number of frames
// (300 unless given). The two take turns three times and each keeps its
// fastest run, so both meet the same load on the machine. Prints both
// rates and the ratio (kemra-play / reference; the goal is at least 0.95).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/EngineConfiguration.h"
#include "platform/Clock.h"
#include "platform/LowThread.h"
#include "shell/play/PlayHost.h"
#include "support/SampleWorld.h"

namespace {

constexpr INT32 kWidth = 320, kHeight = 240, kFps = 15;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// kemra-play's loop alone: the content opened and the core started first.
double PlayRate(INT32 frames, INT32* status) {
  PlayOptions options;
  options.content = (std::filesystem::path(SampleWorldFile()).parent_path() / "sample.kwc").string();
  options.frames = frames;
  options.fps = kFps;
  platform::SetFakeClock(1000);
  auto* host = new PlayHost(options);
  *status = host->Open();
  double rate = 0;
  if (*status == 0) {
    const auto start = std::chrono::steady_clock::now();
    *status = RunPlayHeadless(host, options, nullptr);
    rate = frames / Seconds(start);
  }
  platform::ClearFakeClock();
  host->Close();
  delete host;
  return rate;
}

// The same frames drawn by the software device through a render view.
double ReferenceRate(INT32 frames) {
  SampleWorld sample(SampleWorldFile(), kWidth, kHeight);
  if (!sample.loaded()) return 0;
  const auto start = std::chrono::steady_clock::now();
  for (INT32 k = 0; k < frames; ++k) sample.Draw(static_cast<UINT32>(k * (1000 / kFps)));
  return frames / Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  // The composition root of the program's own engine host (the reference
  // drawing); the core library installs its own.
  InstallEngineConfiguration();
  const INT32 frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  return platform::RunOnLowStack([&] {
    double play = 0, reference = 0;
    for (int turn = 0; turn < 3; ++turn) {
      INT32 status = 0;
      play = std::max(play, PlayRate(frames, &status));
      if (status != 0) {
        std::fprintf(stderr, "play_bench: kemra-play ended with %d\n", status);
        return 1;
      }
      const double drawn = ReferenceRate(frames);
      if (drawn <= 0) {
        std::fprintf(stderr, "play_bench: the sample world did not load (%s)\n", SampleWorldFile().c_str());
        return 1;
      }
      reference = std::max(reference, drawn);
    }
    std::printf("kemra-play headless: %d frames, %.1f frames/s\n", frames, play);
    std::printf("software device through a render view: %.1f frames/s\n", reference);
    std::printf("ratio kemra-play / reference: %.3f (goal >= 0.95)\n", play / reference);
    return 0;
  });
}

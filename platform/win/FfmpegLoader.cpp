// FFmpeg's libraries opened with dlopen and their functions looked up by
// name, once per process (see FfmpegLoader.h). Compiled only where the
// libraries' headers are (KEMRA_DIRECTSHOW).
#if KEMRA_DIRECTSHOW

#include "platform/win/FfmpegLoader.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>

namespace platform {
namespace {

// The sonames, in FfmpegLibrary's order: each library's name and the major
// version of its headers.
// clang-format off
const char* const kFfmpegSonames[kFfmpegLibraries] = {
    "libavutil.so."     AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so."    AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so."    AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so."   AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};
// clang-format on

// Whether KEMRA_FFMPEG_ABSENT names the library: its soname up to ".so".
bool TakenAsAbsent(const char* soname) {
  const char* absent = std::getenv("KEMRA_FFMPEG_ABSENT");
  if (!absent) return false;
  const std::string name(soname, std::strstr(soname, ".so") - soname);
  const std::string list = std::string(",") + absent + ",";
  return list.find("," + name + ",") != std::string::npos;
}

struct FfmpegLoad {
  FfmpegCalls calls;
  bool loaded = false;
  std::string failure;
};

FfmpegLoad Load() {
  FfmpegLoad load;
  void* libraries[kFfmpegLibraries] = {};
  // The libraries opened before a failure stay open, as a whole load stays:
  // closing them unmapped the blocks their start-up keeps in their globals
  // (and their dependencies'), which the leak checker then met as lost.
  // There is no second attempt, so they cost nothing more.
  auto fail = [&](std::string line) {
    load.failure = std::move(line);
    std::fprintf(stderr, "%s\n", load.failure.c_str());
    return load;
  };
  const std::string lead = "kemra: movies cannot play: FFmpeg's library ";
  for (int i = 0; i < kFfmpegLibraries; ++i) {
    const char* soname = kFfmpegSonames[i];
    if (TakenAsAbsent(soname)) return fail(lead + soname + " is missing (KEMRA_FFMPEG_ABSENT)");
    libraries[i] = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!libraries[i]) {
      const char* why = dlerror();
      return fail(lead + soname + " could not be loaded: " + (why ? why : "not found"));
    }
  }
  const char* lacking = nullptr;
  int in = 0;
  auto find = [&](int library, const char* name, auto& entry) {
    if (lacking) return;
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(libraries[library], name));
    if (!entry) {
      lacking = name;
      in = library;
    }
  };
#define KEMRA_FFMPEG_FIND(library, name) find(library, #name, load.calls.name);
  KEMRA_FFMPEG_CALLS(KEMRA_FFMPEG_FIND)
#undef KEMRA_FFMPEG_FIND
  if (lacking) return fail(lead + kFfmpegSonames[in] + " has no function " + lacking);
  // The libraries log to standard error by default; the graph reports
  // through its results alone.
  load.calls.av_log_set_level(AV_LOG_QUIET);
  load.loaded = true;
  return load;
}

// Loaded once, kept for the process (the libraries are never closed).
std::once_flag gLoadOnce;
const FfmpegLoad* gLoad = nullptr;
std::atomic<bool> gLoadDone{false};

const FfmpegLoad& Loaded() {
  std::call_once(gLoadOnce, [] {
    gLoad = new FfmpegLoad(Load());
    gLoadDone = true;
  });
  return *gLoad;
}

}  // namespace

const FfmpegCalls* LoadFfmpeg() {
  const FfmpegLoad& load = Loaded();
  return load.loaded ? &load.calls : nullptr;
}

const char* FfmpegLoadFailure() {
  // Asking must not load: before the first load there is nothing to tell.
  return gLoadDone ? gLoad->failure.c_str() : "";
}

}  // namespace platform

#endif  // KEMRA_DIRECTSHOW

// kemra-play CONTENT [options]: plays a content file or an http:// URL
// through the shell code and the core, headless unless --window (see
// PlayOptions.h, PlayHost.h). The exit status is 0 when the main scene
// loaded, else the engine's error number or one of the host's own.
#include <cstdio>
#include <string>
#include <vector>

#include "core/kernel/spInstance.h"
#include "generic/ProgramInfo.h"
#include "platform/LowThread.h"
#include "shell/play/PlayHost.h"
#include "shell/play/PlayWindow.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's fake stack would move locals above 2 GiB.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=0"; }
#endif

namespace {

// kemra-play's composition root. The program carries no engine of its own
// (the core library it loads installs its own configuration when it makes
// an instance): only the presenter's window mode.
void InstallPlayConfiguration() { SetPlayWindowHook(RunPlayWindow); }

}  // namespace

int main(int argc, char** argv) {
  if (AnswerProgramInfo(argc, argv, "kemra-play", PlayUsage(), kEngineVersion)) return 0;
  const std::vector<std::string> args(argv + 1, argv + argc);
  PlayOptions options;
  std::string error;
  if (!ParsePlayOptions(args, &options, &error)) {
    std::fprintf(stderr, "kemra-play: %s\n%s", error.c_str(), PlayUsage());
    return playExitBadCommandLine;
  }
  InstallPlayConfiguration();
  return platform::RunOnLowStack([&] { return RunPlay(options); });
}

// Runs a fuzz target's input function over files without libFuzzer, as the
// fuzzer runs its seeds: "PROGRAM TARGET FILE|FOLDER...", each folder's
// regular files run in name order. The normal build compiles every target
// into one of a few such programs (grouped by the libraries they link) and
// runs each over its seeds, so a target that no longer builds, or whose
// checks a seed breaks, fails in CI rather than in a later fuzz run. The
// file's name is printed before it runs: a target's check aborts.
#include "tests/fuzz/FuzzReplay.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "generic/ProgramInfo.h"

// Under AddressSanitizer (a sanitizer build of the tests), whose fake stack
// would move locals above 2 GiB.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=0"; }

int main(int argc, char** argv) {
  const std::string program = std::filesystem::path(argv[0]).filename().string();
  std::string usage = "usage: " + program + " TARGET FILE|FOLDER...\n       " + program +
                      " --help | -h | --version\ntargets:";
  for (size_t i = 0; i < kFuzzReplayTargetCount; ++i) usage += std::string(" ") + kFuzzReplayTargets[i].name;
  usage += "\n";
  if (AnswerProgramInfo(argc, argv, program.c_str(), usage.c_str())) return 0;
  const FuzzReplayTarget* target = nullptr;
  for (size_t i = 0; argc > 1 && i < kFuzzReplayTargetCount; ++i)
    if (std::strcmp(kFuzzReplayTargets[i].name, argv[1]) == 0) target = &kFuzzReplayTargets[i];
  if (!target) {
    std::fputs(usage.c_str(), stderr);
    return 1;
  }
  std::vector<std::filesystem::path> files;
  for (int i = 2; i < argc; ++i) {
    const std::filesystem::path arg(argv[i]);
    std::error_code ec;
    if (std::filesystem::is_directory(arg, ec)) {
      std::vector<std::filesystem::path> inside;
      for (const auto& entry : std::filesystem::directory_iterator(arg, ec))
        if (entry.is_regular_file()) inside.push_back(entry.path());
      std::sort(inside.begin(), inside.end());
      files.insert(files.end(), inside.begin(), inside.end());
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "no input files\n");
    return 1;
  }
  FuzzReplayRoot();
  // As libFuzzer does: the initialiser sees the command line first.
  if (target->initialize) target->initialize(&argc, &argv);
  for (const std::filesystem::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      return 1;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("%s (%zu bytes)\n", file.c_str(), bytes.size());
    std::fflush(stdout);
    target->testOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("%s: %zu inputs run\n", target->name, files.size());
  return 0;
}

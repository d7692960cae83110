// The file browser's list against a plain walk of the same folders: a
// generated tree of 20,000 files in 2,000 folders (40 folders of 49
// subfolders each, ten files in every folder), a third of the files of a
// type the "All" tab shows, scanned into a FileList (SetFolder, then
// RefreshFiles) against a recursive std::filesystem walk that collects the
// same matching names; each side five times, in turn, after one untimed run
// of each. Goal: at most 2. Reported: both times, the ratio, the goal and
// whether it is met, and the files each side found.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "BenchGoal.h"
#include "BuilderBenchTool.h"
#include "platform/LowThread.h"
#include "revuriz/project/FileBrowserPanel.h"
#include "revuriz/project/FileList.h"

namespace file_browser_bench {

namespace fs = std::filesystem;

constexpr double kGoal = 2.0;
constexpr INT32 kTopFolders = 40;
constexpr INT32 kSubfolders = 49;  // each: 40 + 40 x 49 = 2,000 folders
constexpr INT32 kFilesEach = 10;   // 20,000 files
constexpr INT32 kRounds = 5;
constexpr char kDrive = 'V';
// Every third file is of a type "All" shows, the others not.
const char* const kExtensions[] = {".wav", ".txt", ".dat", ".bmp", ".doc", ".log", ".dxf", ".htm", ".c"};
const std::set<std::string> kAllTypes = {".dxf", ".mdl", ".pic", ".pct", ".bmp", ".jpg", ".tga", ".wav",
                                         ".aif", ".mid", ".mp3", ".bvr", ".ksc", ".tav", ".tsk", ".phn"};

void MakeFiles(const fs::path& dir, INT32* serial) {
  fs::create_directories(dir);
  for (INT32 i = 0; i < kFilesEach; ++i, ++*serial)
    std::ofstream(dir / ("f" + std::to_string(*serial) + kExtensions[*serial % 9]), std::ios::binary) << "x";
}

// The tree under folder/tree; its drive path.
std::string MakeTree(const fs::path& folder) {
  INT32 serial = 0;
  for (INT32 t = 0; t < kTopFolders; ++t) {
    const fs::path top = folder / "tree" / ("top" + std::to_string(t));
    MakeFiles(top, &serial);
    for (INT32 s = 0; s < kSubfolders; ++s) MakeFiles(top / ("sub" + std::to_string(s)), &serial);
  }
  return std::string(1, kDrive) + ":\\tree";
}

// The plain side: the names of the files whose four-character extension
// code (three letters after the dot, lower-cased) is one of "All"'s.
INT32 PlainWalk(const fs::path& root, std::set<std::string>* names) {
  names->clear();
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::string ext = e.path().extension().string().substr(0, 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (kAllTypes.count(ext)) names->insert(e.path().filename().string());
  }
  return static_cast<INT32>(names->size());
}

// The files (entries without children) of the list.
INT32 ListedFiles(FileList* list) {
  INT32 n = 0;
  frTreeIterator it = frTreeIteratorAtRoot(list, kIterAll);
  while (frTreeEntry* e = it.Next())
    if (e != list->root && !e->HasChildren()) ++n;
  return n;
}

struct BrowserRun {
  double list = 0, plain = 0;
  INT32 listed = 0, walked = 0;
  const char* failed = nullptr;
};

BrowserRun Run() {
  BrowserRun run;
  BuilderBenchTool tool("file-browser-", kDrive);
  const std::string root = MakeTree(tool.folder);
  auto* list = new FileList(tool.app->GetFrameWindow(), frRect{41, 24, 241, 324}, kWinVScroll);
  list->SetFilter(kFileBrowserTabs[0].types);
  std::set<std::string> names;
  // One untimed run of each: the folders are in the system's caches for both.
  list->SetFolder(root.c_str());
  PlainWalk(tool.folder / "tree", &names);
  for (INT32 round = 0; round < kRounds; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    if (round % 2)
      list->RefreshFiles();
    else
      list->SetFolder(root.c_str());
    auto t1 = std::chrono::steady_clock::now();
    run.walked = PlainWalk(tool.folder / "tree", &names);
    auto t2 = std::chrono::steady_clock::now();
    run.list += benchgoal::Milliseconds(t1 - t0);
    run.plain += benchgoal::Milliseconds(t2 - t1);
  }
  run.listed = ListedFiles(list);
  if (run.listed != run.walked) run.failed = "the list and the walk found different files";
  delete list;
  return run;
}

void BM_FileBrowserScan(benchmark::State& state) {
  BrowserRun result;
  for (auto _ : state) {
    platform::RunOnLowStack([&] {
      result = Run();
      return 0;
    });
    state.SetIterationTime((result.list + result.plain) / 1000.0);
  }
  if (result.failed) {
    state.SkipWithError(result.failed);
    return;
  }
  const double ratio = benchgoal::CountRatio(state, "list_ms", result.list, "plain_ms", result.plain, kGoal);
  std::printf(
      "scan 20,000 files in 2,000 folders: list %.2f ms, plain walk %.2f ms, ratio %.3f, goal at most %.1f: "
      "%s; "
      "files %d and %d\n",
      result.list, result.plain, ratio, kGoal, benchgoal::Verdict(ratio, kGoal), result.listed,
      result.walked);
}
BENCHMARK(BM_FileBrowserScan)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace file_browser_bench

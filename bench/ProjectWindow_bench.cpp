// The project window against the document alone, one run each:
// - opening a project of 2,000 items in 20 packages (100 each: models,
//   behaviours, pictures and sounds, every item with a file of its own) as
//   the window does it: the host reads the project file, the window is made
//   on the document with its tree of packages, kind folders and items, and
//   drawn; against the host's read of the same file alone, five times each
//   in turn. Goal: at most 1.3.
// - adding 500 pictures through the window's AddFileList (the file dialog's
//   list: one undo group in one build log bracket, each item brought into
//   view in the tree); against blDoc::AddFile of the same 500 paths into the
//   same package of a document without a window; both after an untimed
//   add of another 500 pictures without a window. Goal: at most 1.2.
// Reported: both times, the ratio, the goal and whether it is met, and the
// tree's entries or the items added on each side.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchGoal.h"
#include "BenchProjectText.h"
#include "BuilderBenchTool.h"
#include "authoring/host/BuilderHost.h"
#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "core/kernel/exSys.h"
#include "frame/frTreeWalker.h"
#include "framework/frTree.h"
#include "framework/osWinSvc.h"
#include "platform/LowThread.h"
#include "platform/win/Registry.h"
#include "revuriz/project/ProjectList.h"
#include "revuriz/project/ProjectPanel.h"

namespace project_window_bench {

namespace fs = std::filesystem;

constexpr double kOpenGoal = 1.3;
constexpr double kAddFilesGoal = 1.2;
constexpr INT32 kOpenPackages = 20;
constexpr INT32 kOpenItemsEach = 100;  // per package: 2,000 items
constexpr INT32 kAddedPictures = 500;
constexpr INT32 kOpenRounds = 5;  // opens of each side, in turn
constexpr char kDrive = 'W';
const frRect kPanelBounds{41, 24, 241, 324};

// The tool started on a run folder of its own, and the builder host the
// runs open projects with.
class WindowBenchTool : public BuilderBenchTool {
 public:
  WindowBenchTool() : BuilderBenchTool("project-window-", kDrive), builder(AsBuilderHost(host)) {}

  // The project file read by the host; null when it raised.
  blDoc* Read(const std::string& path) {
    blDoc* doc = nullptr;
    exTRY {
      doc = builder->Ops()->OpenProject(builder, path.c_str(), TRUE);
      exPopTry(FALSE);
    }
    exCATCH {
      doc = nullptr;
      exPopTry(FALSE);
    }
    exEND
    return doc;
  }
  // A document without a window goes as a failed open's does.
  void Drop(blDoc* doc) {
    if (!doc) return;
    if (builder->project == doc) builder->project = nullptr;
    blDoc::Release(doc);
  }
  // The window on the document, shown and drawn.
  ProjectPanel* Show(blDoc* doc) {
    auto* panel = new ProjectPanel(app, doc, kPanelBounds);
    panel->Show(TRUE);
    panel->UpdateNow();
    return panel;
  }
  // The window goes unasked, its document with it.
  static void Close(ProjectPanel* panel) {
    if (panel) panel->frDock::Close();
  }

  BuilderHost* builder = nullptr;
};

using BenchItem = benchproject::Item;

// A project file of the packages (the first the main one), each holding
// the items (class, name, path).
std::string ProjectText(const std::vector<std::vector<BenchItem>>& packages) {
  std::vector<benchproject::Package> named;
  for (size_t p = 0; p < packages.size(); ++p)
    named.push_back({p == 0 ? "Main" : "Package" + std::to_string(p) + "x", p == 0 ? 4 : 0, packages[p]});
  return benchproject::ProjectText("game", "", named);
}

fs::path MediaFolder() { return fs::path(KEMRA_BENCH_DIR) / "../tests/data/revuriz/project/media"; }

// The 2,000-item project: its files copied from the test project's media.
std::string MakeOpenProject(const fs::path& folder) {
  struct Source {
    const char* itemClass;
    const char* letter;
    const char* file;
    const char* extension;
  };
  const Source sources[] = {{"blGeometry", "m", "cube.mdl", ".mdl"},
                            {"blBehavior", "b", "spin.bvr", ".bvr"},
                            {"blMaterial", "p", "picture.bmp", ".bmp"},
                            {"blSound", "s", "voice8k.wav", ".wav"}};
  fs::create_directories(folder / "open" / "media");
  std::vector<std::vector<BenchItem>> packages(kOpenPackages);
  for (INT32 p = 0; p < kOpenPackages; ++p)
    for (INT32 i = 0; i < kOpenItemsEach; ++i) {
      const Source& s = sources[i % 4];
      // Names end in a letter: no numbered picture sequence.
      const std::string name = std::string(s.letter) + std::to_string(p) + "n" + std::to_string(i) + "x";
      fs::copy_file(MediaFolder() / s.file, folder / "open" / "media" / (name + s.extension),
                    fs::copy_options::overwrite_existing);
      packages[p].push_back(
          {s.itemClass, name, std::string(1, kDrive) + ":\\open\\media\\" + name + s.extension});
    }
  std::ofstream(folder / "open" / "game.bld", std::ios::binary) << ProjectText(packages);
  return std::string(1, kDrive) + ":\\open\\game.bld";
}

// An empty project of one package, and the 500 pictures in a folder of
// their own: the project's path, and the file dialog's list (the folder,
// then each name, each ended by a NUL, then an empty name).
std::string MakeAddProject(const fs::path& folder, const std::string& side, std::string* list,
                           std::vector<std::string>* paths) {
  const fs::path root = folder / side;
  fs::create_directories(root / "pictures");
  const std::string drive = std::string(1, kDrive) + ":\\" + side;
  *list = drive + "\\pictures";
  list->push_back('\0');
  paths->clear();
  for (INT32 i = 0; i < kAddedPictures; ++i) {
    const std::string name = "pic" + std::to_string(i) + "x.bmp";
    fs::copy_file(MediaFolder() / "picture.bmp", root / "pictures" / name,
                  fs::copy_options::overwrite_existing);
    *list += name;
    list->push_back('\0');
    paths->push_back(drive + "\\pictures\\" + name);
  }
  list->push_back('\0');
  std::ofstream(root / "game.bld", std::ios::binary) << ProjectText({{}});
  return drive + "\\game.bld";
}

// The entries of the window's tree.
INT32 TreeEntries(ProjectPanel* panel) {
  ProjectList* tree = panel ? panel->GetList() : nullptr;
  if (!tree) return 0;
  INT32 n = 0;
  frTreeIterator it(tree, tree->Root(), 1);
  while (it.Next()) ++n;
  return n;
}

// The package's items.
INT32 ItemsOf(blDoc* doc) {
  blPackage* package = doc ? blDoc::GetFirstPackage(doc) : nullptr;
  if (!package) return 0;
  INT32 n = 0;
  frTreeWalker walk(package, frWalkChildren);
  while (walk.Next()) ++n;
  return n;
}

// One side-by-side run: the window's and the document's times, what each
// side counted, and why it failed (null when it did not).
struct WindowRun {
  double window = 0, alone = 0;
  INT32 windowCount = 0, aloneCount = 0;
  const char* failed = nullptr;
};

void Report(benchmark::State& state, const char* what, const WindowRun& run, double goal,
            const char* counted) {
  if (run.failed) {
    state.SkipWithError(run.failed);
    return;
  }
  const double ratio = benchgoal::CountRatio(state, "window_ms", run.window, "alone_ms", run.alone, goal);
  std::printf("%s: window %.2f ms, document alone %.2f ms, ratio %.3f, goal at most %.1f: %s; %s %d and %d\n",
              what, run.window, run.alone, ratio, goal, benchgoal::Verdict(ratio, goal), counted,
              run.windowCount, run.aloneCount);
}

// The packages of the document.
INT32 PackagesOf(blDoc* doc) {
  INT32 n = 0;
  for (blPackage* p = doc ? blDoc::GetFirstPackage(doc) : nullptr; p;) {
    ++n;
    frObject* next = p->Ops()->GetRightObj(p);
    p = next && blPackage::IsPackage(next) ? static_cast<blPackage*>(next) : nullptr;
  }
  return n;
}

WindowRun OpenRun() {
  WindowRun run;
  WindowBenchTool tool;
  if (!tool.builder) {
    run.failed = "no builder host";
    return run;
  }
  const std::string path = MakeOpenProject(tool.folder);
  // A read before the timed ones: the files and classes are warm for both.
  tool.Drop(tool.Read(path));

  for (INT32 round = 0; round < kOpenRounds && !run.failed; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    blDoc* doc = tool.Read(path);
    ProjectPanel* panel = doc ? tool.Show(doc) : nullptr;
    auto t1 = std::chrono::steady_clock::now();
    run.windowCount = TreeEntries(panel);
    WindowBenchTool::Close(panel);
    if (!panel) tool.Drop(doc);

    auto t2 = std::chrono::steady_clock::now();
    blDoc* plain = tool.Read(path);
    auto t3 = std::chrono::steady_clock::now();
    run.aloneCount = PackagesOf(plain);
    tool.Drop(plain);
    if (!panel || !plain) run.failed = "the project could not be opened";
    run.window += benchgoal::Milliseconds(t1 - t0);
    run.alone += benchgoal::Milliseconds(t3 - t2);
  }
  return run;
}

// The paths added with blDoc::AddFile into the first package of the project
// read without a window, each after the one before: the time, and the items
// of the package afterwards.
struct AloneAdd {
  bool read = false;
  double milliseconds = 0;
  INT32 items = 0;
};
AloneAdd AddAlone(WindowBenchTool& tool, const std::string& project, const std::vector<std::string>& paths) {
  AloneAdd out;
  blDoc* plain = tool.Read(project);
  blPackage* package = plain ? blDoc::GetFirstPackage(plain) : nullptr;
  if (!package) {
    tool.Drop(plain);
    return out;
  }
  out.read = true;
  auto t0 = std::chrono::steady_clock::now();
  exTRY {
    blObject* previous = nullptr;
    for (const std::string& path : paths)
      if (blObject* added = blDoc::AddFile(plain, path.c_str(), package, previous)) previous = added;
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
  auto t1 = std::chrono::steady_clock::now();
  out.milliseconds = benchgoal::Milliseconds(t1 - t0);
  out.items = ItemsOf(plain);
  tool.Drop(plain);
  return out;
}

WindowRun AddFilesRun() {
  WindowRun run;
  WindowBenchTool tool;
  if (!tool.builder) {
    run.failed = "no builder host";
    return run;
  }
  std::string windowList, aloneList, warmList;
  std::vector<std::string> windowPaths, alonePaths, warmPaths;
  const std::string windowProject = MakeAddProject(tool.folder, "window", &windowList, &windowPaths);
  const std::string aloneProject = MakeAddProject(tool.folder, "alone", &aloneList, &alonePaths);
  const std::string warmProject = MakeAddProject(tool.folder, "warm", &warmList, &warmPaths);
  // An add of the same kind before the timed ones: the classes, the
  // pictures' reader and the heap are warm for both sides alike (else the
  // side timed first pays alone for growing the process's memory).
  AddAlone(tool, warmProject, warmPaths);

  blDoc* doc = tool.Read(windowProject);
  ProjectPanel* panel = doc ? tool.Show(doc) : nullptr;
  if (!panel) {
    tool.Drop(doc);
    run.failed = "the project could not be opened";
    return run;
  }
  auto t0 = std::chrono::steady_clock::now();
  exTRY {
    panel->AddFileList(windowList.data(), kAddToSelected);
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
  auto t1 = std::chrono::steady_clock::now();
  run.windowCount = ItemsOf(doc);
  WindowBenchTool::Close(panel);

  const AloneAdd alone = AddAlone(tool, aloneProject, alonePaths);
  if (!alone.read) {
    run.failed = "the project could not be read";
    return run;
  }
  run.aloneCount = alone.items;
  run.window = benchgoal::Milliseconds(t1 - t0);
  run.alone = alone.milliseconds;
  return run;
}

// Each run on a thread of a low stack, as the tool's own.
template <class Run>
void WindowBench(benchmark::State& state, Run run, const char* what, double goal, const char* counted) {
  WindowRun result;
  for (auto _ : state) {
    platform::RunOnLowStack([&] {
      result = run();
      return 0;
    });
    state.SetIterationTime((result.window + result.alone) / 1000.0);
  }
  Report(state, what, result, goal, counted);
}

void BM_ProjectWindowOpen(benchmark::State& state) {
  WindowBench(state, OpenRun, "open 2,000 items in 20 packages", kOpenGoal, "tree entries and packages");
}
BENCHMARK(BM_ProjectWindowOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ProjectWindowAddFiles(benchmark::State& state) {
  WindowBench(state, AddFilesRun, "add 500 pictures", kAddFilesGoal, "objects in the package");
}
BENCHMARK(BM_ProjectWindowAddFiles)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace project_window_bench

// Saving a project for the web, one run each:
// - a built project of 50 packages (the main one first; each holds a model,
//   a behaviour, a picture and a sound, copies of the test project's media)
//   saved by blDoc::SaveAsWeb (every package's pool loaded afresh, cleaned
//   up and written as a web package, then the main web file and the page),
//   against writing the same 50 pools, loaded outside the timed part, with
//   blWriteWebFile alone. Goal: the save takes at most 2 times the writes.
// - a seekable stream of a 600-second transform track (a key a second)
//   saved by blPackage::SaveAsStream, against blWriteStreamFile writing the
//   same pool and the same block data (each block's stream data written by
//   the track's own WriteStream, as the save writes it). Goal: at most 1.5.
// Reported: both times, the ratio, the goal and whether it is met, and the
// bytes written on each side.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchBuilderHost.h"
#include "BenchGoal.h"
#include "BenchProjectText.h"
#include "authoring/host/BuilderHost.h"
#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "builder/blWebFile.h"
#include "builder/blWebSave.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/scene/behaviors/BeXform.h"
#include "platform/LowThread.h"
#include "support/TestHost.h"

namespace web_save_bench {

namespace fs = std::filesystem;

constexpr double kWebSaveGoal = 2.0;
constexpr double kStreamSaveGoal = 1.5;
constexpr INT32 kWebBenchPackages = 50;
constexpr INT32 kStreamSeconds = 600;

using BenchPackage = benchproject::Package;

// The project file of the packages, stored at `stored`.
std::string ProjectText(const std::string& stored, const std::vector<BenchPackage>& packages) {
  return benchproject::ProjectText("web", stored, packages);
}

// The page template the save's page is written from, in the program
// folder's "web".
void WriteBenchTemplate(const fs::path& folder) {
  fs::create_directories(folder / "web");
  std::ofstream(folder / "web" / "template.htt", std::ios::binary)
      << "<html><body>\n<object width=\"{WIDTH}\" height=\"{HEIGHT}\">\n"
         "<param name=\"URL\" value=\"{PLAYER_FILE_NAME}\"></object>\n{BEHAVIOR_BUTTONS}\n</body></html>\n";
}

// The 50 packages' project: each package a copy of the test project's
// model, behaviour, picture and sound.
void MakeWebProject(const fs::path& folder, char drive) {
  const fs::path media = fs::path(KEMRA_BENCH_DIR) / "../tests/data/revuriz/project/media";
  fs::create_directories(folder / "media");
  struct Source {
    const char* itemClass;
    const char* letter;
    const char* file;
    const char* extension;
  };
  const Source sources[] = {{"blGeometry", "m", "cube.mdl", ".mdl"},
                            {"blBehavior", "b", "spin.bvr", ".bvr"},
                            {"blMaterial", "p", "picture.bmp", ".bmp"},
                            {"blSound", "s", "music22k.wav", ".wav"}};
  std::vector<BenchPackage> packages;
  for (INT32 p = 0; p < kWebBenchPackages; ++p) {
    BenchPackage package{p == 0 ? "Main" : "Pack" + std::to_string(p) + "x", p == 0 ? 4 : 0, {}};
    for (const Source& s : sources) {
      const std::string name = std::string(s.letter) + std::to_string(p) + "x";
      fs::copy_file(media / s.file, folder / "media" / (name + s.extension),
                    fs::copy_options::overwrite_existing);
      package.items.push_back({s.itemClass, name, std::string(1, drive) + ":\\media\\" + name + s.extension});
    }
    packages.push_back(package);
  }
  std::ofstream(folder / "web.bld", std::ios::binary)
      << ProjectText(std::string(1, drive) + ":\\web.bld", packages);
}

// The stream's behaviour file: a transform track of kStreamSeconds with a
// key a second, moving along x.
void WriteLongTrack(const fs::path& file) {
  std::string keys;
  for (INT32 i = 0; i <= kStreamSeconds; ++i) {
    if (i) keys += ",\r\n\t\t";
    char key[160];
    std::snprintf(key, sizeof key, "%g, { 1, 0, 0, 0, 1, 0, 0, 0, 1, %d, %d, 0 }",
                  static_cast<double>(i) / kStreamSeconds, i, (i * 7) % 50);
    keys += key;
  }
  std::ofstream(file, std::ios::binary)
      << "File Behavior\r\n{\r\n\tfileVersion 201;\r\n\tversion { 5, 0} ;\r\n\tauthor \"Bench\";\r\n"
         "\tcopyright \"Kemra\";\r\n};\r\nauBeXform Long\r\n{\r\n\tClass { \"auBeXform\", \"BeXform\"} ;\r\n"
         "\tProperties { } ;\r\n\tProperties { hName, \"Long\", beFlags, 4, tag, \"Long\", geomTag, "
         "\"Mover\", "
         "timeBase, "
      << kStreamSeconds << ", curve, { curveType, 0, trackCounts, { 0, 0, 0, 0, 0, 0, 0} } } ;\r\n\tkeys { "
      << kStreamSeconds + 1 << ", { " << keys << " } } ;\r\n};\r\n";
}

// The stream project: a main package with a model, and the stream package
// "Long" with the long track.
void MakeStreamProject(const fs::path& folder, char drive) {
  const fs::path media = fs::path(KEMRA_BENCH_DIR) / "../tests/data/revuriz/project/media";
  fs::create_directories(folder / "media");
  fs::copy_file(media / "cube.mdl", folder / "media" / "cube.mdl", fs::copy_options::overwrite_existing);
  WriteLongTrack(folder / "media" / "long.bvr");
  const std::string d(1, drive);
  const std::vector<BenchPackage> packages = {
      {"Main", 4, {{"blGeometry", "cube", d + ":\\media\\cube.mdl"}}},
      {"Long", 1, {{"blBehavior", "Long", d + ":\\media\\long.bvr"}}}};
  std::ofstream(folder / "stream.bld", std::ios::binary) << ProjectText(d + ":\\stream.bld", packages);
}

// The project opened and built; null when either raised.
blDoc* OpenAndBuild(BuilderHost* host, const std::string& path) {
  blDoc* doc = nullptr;
  const INT32 raised = RaisedCode([&] {
    doc = host->Ops()->OpenProject(host, path.c_str(), TRUE);
    if (doc) host->Ops()->BuildProject(host, FALSE);
  });
  return raised ? nullptr : doc;
}

std::vector<blPackage*> PackagesOf(blDoc* doc) {
  std::vector<blPackage*> packages;
  for (blPackage* p = doc->DocOps()->GetFirstPackage(doc); p;) {
    packages.push_back(p);
    frObject* next = p->Ops()->GetRightObj(p);
    p = next && blPackage::IsPackage(next) ? static_cast<blPackage*>(next) : nullptr;
  }
  return packages;
}

// The files' sizes in a folder.
uintmax_t FolderBytes(const fs::path& folder) {
  uintmax_t bytes = 0;
  std::error_code ignored;
  for (const auto& e : fs::directory_iterator(folder, ignored))
    if (e.is_regular_file()) bytes += e.file_size();
  return bytes;
}

// One open file stream for writing; its length after `write`, -1 when it
// did not open or the write raised.
template <typename F>
INT32 WriteFile(BuilderHost* host, const std::string& path, F write) {
  fiSys* files = host->GetFiSys();
  fiFile* stream = files->Ops()->OpenFile(files, path.c_str(), fiModeWrite, 0);
  if (!stream) return -1;
  INT32 length = -1;
  if (RaisedCode([&] { length = write(stream); }) != 0) length = -1;
  stream->vtbl->Release(stream);
  return length;
}

void BM_WebSaveAgainstWebFiles(benchmark::State& state) {
  const char* failed = nullptr;
  double saveMs = 0, plainMs = 0;
  uintmax_t savedBytes = 0, plainBytes = 0;
  for (auto _ : state) {
    platform::RunOnLowStack([&] {
      BenchBuilderHost bench("websavebench-", 'W');
      MakeWebProject(bench.folder, 'W');
      WriteBenchTemplate(bench.folder);
      BuilderHost* host = bench.Open();
      blDoc* doc = host ? OpenAndBuild(host, "W:\\web.bld") : nullptr;
      if (!doc) {
        failed = "the project did not open and build";
        return 0;
      }
      blSaveWebParms parms;
      std::memset(&parms, 0, sizeof parms);
      auto t0 = std::chrono::steady_clock::now();
      const BOOL saved = doc->DocOps()->SaveAsWeb(doc, &parms);
      saveMs = benchgoal::Milliseconds(std::chrono::steady_clock::now() - t0);
      if (!saved) failed = "the web save failed";
      savedBytes = FolderBytes(bench.folder / "Web");
      if (savedBytes == 0) failed = "no web file was written";

      // The same pools, each loaded outside the timed part and written as
      // a web package of the same version.
      fs::create_directories(bench.folder / "Plain");
      plainMs = 0;
      plainBytes = 0;
      for (blPackage* p : PackagesOf(doc)) {
        Pool* pool = p->BlOps()->LoadChunk(p);
        if (!pool) {
          failed = "a package's pool did not load";
          continue;
        }
        CHAR name[blNameSize] = "";
        p->Ops()->GetName(p, name);
        const blWebFileArgs args{kWebVersion50, FALSE, FALSE, nullptr};
        pool->version = kWebVersion50;
        t0 = std::chrono::steady_clock::now();
        const INT32 length = WriteFile(host, std::string("W:\\Plain\\") + name + ".kwc",
                                       [&](fiFile* stream) { return blWriteWebFile(stream, pool, &args); });
        plainMs += benchgoal::Milliseconds(std::chrono::steady_clock::now() - t0);
        if (length < 0) failed = "a plain write failed";
        plainBytes += length > 0 ? static_cast<uintmax_t>(length) : 0;
        p->BlOps()->UnloadChunk(p);
      }
      state.SetIterationTime((saveMs + plainMs) / 1000.0);
      blDoc::Release(doc);
      host->project = nullptr;
      return 0;
    });
  }
  if (failed) {
    state.SkipWithError(failed);
    return;
  }
  const double ratio = benchgoal::CountRatio(state, "save_ms", saveMs, "write_ms", plainMs, kWebSaveGoal);
  std::printf(
      "web save (%d packages): SaveAsWeb %.1f ms (%ju bytes in Web), blWriteWebFile alone %.1f ms (%ju "
      "bytes), "
      "ratio %.2f, goal at most %.1f: %s\n",
      kWebBenchPackages, saveMs, savedBytes, plainMs, plainBytes, ratio, kWebSaveGoal,
      benchgoal::Verdict(ratio, kWebSaveGoal));
}
BENCHMARK(BM_WebSaveAgainstWebFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// What the plain stream's block callback writes with: the track.
struct PlainBlocks {
  Object* track;
};

// Every object of the subtree from `o` (itself first) writes its stream
// data for the block.
void WriteTree(Object* o, WriteStreamArgs* args, INT32 depth) {
  if (!o || depth > 64) return;
  o->Ops()->WriteStream(o, args);
  for (Object* c = o->GetChild(); c; c = c->GetNext()) WriteTree(c, args, depth + 1);
}

BOOL WritePlainBlock(fiFile* stream, INT32, REAL start, void* user) {
  auto* blocks = static_cast<PlainBlocks*>(user);
  WriteStreamArgs args{28, start, 2.0f, stream, 0, 0, TRUE};
  WriteTree(blocks->track, &args, 0);
  return TRUE;
}

void BM_StreamSaveAgainstStreamFile(benchmark::State& state) {
  const char* failed = nullptr;
  double saveMs = 0, plainMs = 0;
  uintmax_t savedBytes = 0;
  INT32 plainBytes = 0, blocks = 0;
  for (auto _ : state) {
    platform::RunOnLowStack([&] {
      BenchBuilderHost bench("streamsavebench-", 'V');
      MakeStreamProject(bench.folder, 'V');
      BuilderHost* host = bench.Open();
      blDoc* doc = host ? OpenAndBuild(host, "V:\\stream.bld") : nullptr;
      const std::vector<blPackage*> packages = doc ? PackagesOf(doc) : std::vector<blPackage*>{};
      if (packages.size() != 2) {
        failed = "the stream project did not open and build";
        return 0;
      }
      blPackage* stream = packages[1];
      blSaveWebParms parms;
      std::memset(&parms, 0, sizeof parms);
      parms.version = kWebVersion50;
      parms.streamPkg = stream;
      fs::create_directories(bench.folder / "WebSeekable");
      auto t0 = std::chrono::steady_clock::now();
      const BOOL saved = stream->PkgOps()->SaveAsStream(stream, "V:\\WebSeekable\\Long.kws", &parms);
      saveMs = benchgoal::Milliseconds(std::chrono::steady_clock::now() - t0);
      if (!saved) failed = "the stream save failed";
      std::error_code ignored;
      savedBytes = fs::file_size(bench.folder / "WebSeekable" / "Long.kws", ignored);
      if (!saved || savedBytes == 0 || savedBytes == static_cast<uintmax_t>(-1))
        failed = "no stream was written";

      // The same pool, loaded outside the timed part, and the same blocks.
      Pool* pool = stream->BlOps()->LoadChunk(stream);
      ModelArray* models = pool ? pool->root2 : nullptr;
      spHandle* track = models ? models->Ops()->FindObject(models, BeXformClass(), nullptr) : nullptr;
      if (!track) {
        failed = "the stream's track was not found";
        if (pool) stream->BlOps()->UnloadChunk(stream);
        return 0;
      }
      pool->version = kWebVersion50;
      PlainBlocks user{static_cast<Object*>(track)};
      blStreamFileArgs args{};
      args.version = kWebVersion50;
      args.seekable = TRUE;
      args.durationMs = static_cast<UINT32>(kStreamSeconds) * 1000u;
      args.writeBlock = &WritePlainBlock;
      args.user = &user;
      t0 = std::chrono::steady_clock::now();
      plainBytes =
          WriteFile(host, "V:\\Plain.kws", [&](fiFile* s) { return blWriteStreamFile(s, pool, &args); });
      plainMs = benchgoal::Milliseconds(std::chrono::steady_clock::now() - t0);
      blocks = args.blocks;
      if (plainBytes < 0) failed = "the plain stream write failed";
      stream->BlOps()->UnloadChunk(stream);
      state.SetIterationTime((saveMs + plainMs) / 1000.0);
      blDoc::Release(doc);
      host->project = nullptr;
      return 0;
    });
  }
  if (failed) {
    state.SkipWithError(failed);
    return;
  }
  const double ratio = benchgoal::CountRatio(state, "save_ms", saveMs, "write_ms", plainMs, kStreamSaveGoal);
  std::printf(
      "stream save (%d s, %d blocks, seekable): SaveAsStream %.1f ms (%ju bytes), blWriteStreamFile alone "
      "%.1f ms (%d bytes), ratio %.2f, goal at most %.1f: %s\n",
      kStreamSeconds, blocks, saveMs, savedBytes, plainMs, plainBytes, ratio, kStreamSaveGoal,
      benchgoal::Verdict(ratio, kStreamSaveGoal));
}
BENCHMARK(BM_StreamSaveAgainstStreamFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace web_save_bench

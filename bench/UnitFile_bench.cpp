// Geometry files of 20,001 records (a root unit, 100 groups of 199 units,
// each record with its "Class" and two filled "Properties" statements), as
// the writer lays them out:
// - reading the file into a fresh pool (ReadFileStart, ReadObjectList: every
//   unit and engine object made, placed and read) against the text property
//   stream passing over the same records and statements (SkipValue) (goal
//   at most 2);
// - WriteFile of the tree read against the stream writing the same
//   records and statements, value by value, into a file (goal at most 1.5).
// Pools are made and released outside the timed part.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "BenchBuilderHost.h"
#include "BenchRace.h"
#include "authoring/host/BuilderHost.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/text/trText.h"
#include "frame/auObject.h"
#include "frame/frObjectClass.h"
#include "platform/LowThread.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"

namespace {

constexpr INT32 kUnitBenchGroups = 100;
constexpr INT32 kUnitBenchLeaves = 199;  // per group: 1 + 100 x (1 + 199) = 20,001 records

// One record's statements as the writer gives them.
std::string UnitBenchRecord(const std::string& name, INT32 id, INT32 depth, const std::string& inside) {
  const std::string t(static_cast<size_t>(depth), '\t');
  return t + "auObject " + name + "\r\n" + t + "{\r\n" + t + "\tClass { \"auObject\", \"Object\"} ;\r\n" + t +
         "\tProperties { frameFlags, 1, modTime, 0, filename, \"\"} ;\r\n" + t + "\tProperties { hName, \"" +
         name + "\", flags, 0, id, " + std::to_string(id) + "} ;\r\n" + inside + t + "};\r\n";
}

// The tree's file read once and saved by the engine. Each benchmark makes
// its own world on its low stack and ends it there: a world kept to the end
// of the run would keep its host, its pools (some 60 MB of low memory) and
// the drive and program name it set into every benchmark after it.
struct UnitBenchWorld {
  UnitBenchWorld() {
    host = bench.Open();
    if (!host) return;
    host->Ops()->LoadScriptTypes(host, host->pool);
    // The file: the text made here, read once and saved by the engine, so
    // that both sides read what the writer writes.
    std::string groups;
    INT32 id = 2;
    for (INT32 g = 0; g < kUnitBenchGroups; ++g) {
      std::string leaves;
      for (INT32 l = 0; l < kUnitBenchLeaves; ++l)
        leaves += UnitBenchRecord("Leaf" + std::to_string(g) + "x" + std::to_string(l), id++, 2, "");
      groups += UnitBenchRecord("Group" + std::to_string(g), id++, 1, leaves);
    }
    std::string text =
        "File Geometry\r\n{\r\n\tfileVersion 202;\r\n\tversion { 5, 0} ;\r\n\tauthor \"\";\r\n\tcopyright "
        "\"\";\r\n};\r\n" +
        UnitBenchRecord("Root", 1, 0, groups);
    FILE* f = std::fopen((folder / "made.mdl").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    pool = NewPool();
    root = Read("U:\\made.mdl", pool);
    WriteArgs wr{nullptr, 0, 0};
    if (root) root->Ops()->WriteFile(root, "U:\\tree.mdl", &wr);
  }

  ~UnitBenchWorld() {
    if (root) root->Ops()->HDispose(root);
    if (pool) pool->vtbl->Release(pool);
  }
  UnitBenchWorld(const UnitBenchWorld&) = delete;
  UnitBenchWorld& operator=(const UnitBenchWorld&) = delete;

  Pool* NewPool() const {
    mmSys* manager = host->GetMmSys();
    return manager->vtbl->NewPool(manager);
  }

  frObject* Read(const CHAR* path, Pool* into) const {
    frObjectClass* readers = frObjectClassDesc();
    trText in(host);
    in.OpenRead(path);
    if (!readers->Ops()->ReadFileStart(readers, &in, kGeometryFileKind, kGeometryFileLowestVersion,
                                       kGeometryFileVersion))
      return nullptr;
    ReadArgs args{&in, into, nullptr, 0};
    return readers->Ops()->ReadObjectList(readers, &args);
  }

  // The peer of a read: every record and statement passed over.
  void Skip(trStruct* in) const {
    const trStructMethods* m = in->vtbl;
    CHAR tag[kIdentSize], name[kIdentSize], token[kIdentSize];
    m->ReadIdentifier(in, tag, sizeof tag);
    m->ReadString(in, name, sizeof name);
    m->ExpectListBegin(in);
    for (const CHAR* statement : {"Class", "Properties", "Properties"}) {
      m->ExpectName(in, statement);
      m->SkipValue(in);
    }
    while (m->PeekToken(in, token, sizeof token) && std::strcmp(token, "}") != 0) Skip(in);
    m->ReadBlockEnd(in);
  }
  void SkipFile(const CHAR* path) const {
    trText in(host);
    in.OpenRead(path);
    trStruct::CheckFileHeader(&in, kGeometryFileKind, kGeometryFileLowestVersion, kGeometryFileVersion);
    Skip(&in);
  }

  // The peer of a save: the same records and statements written value by
  // value into a file.
  void WriteRecord(trStruct* out, frObject* o) const {
    const trStructMethods* m = out->vtbl;
    CHAR name[kIdentSize];
    o->Ops()->GetName(o, name);
    m->BeginBlock(out, "auObject", name);
    m->WriteName(out, "Class");
    m->BeginList(out);
    m->WriteString(out, "auObject");
    m->WriteString(out, "Object");
    m->EndList(out);
    m->EndStatement(out);
    m->WriteName(out, "Properties");
    m->BeginList(out);
    m->WriteToken(out, "frameFlags");
    m->WriteUInt(out, o->frameFlags);
    m->WriteToken(out, "modTime");
    m->WriteUInt(out, o->modTime);
    m->WriteToken(out, "filename");
    m->WriteString(out, "");
    m->EndList(out);
    m->EndStatement(out);
    m->WriteName(out, "Properties");
    m->BeginList(out);
    m->WriteToken(out, "hName");
    m->WriteString(out, name);
    m->WriteToken(out, "flags");
    m->WriteUInt(out, 0);
    m->WriteToken(out, "id");
    m->WriteUInt(out, 1);
    m->EndList(out);
    m->EndStatement(out);
    for (frObject* c = o->Ops()->GetDownObj(o); c; c = c->Ops()->GetRightObj(c)) WriteRecord(out, c);
    m->EndBlock(out);
  }
  void WriteFile(const CHAR* path) const {
    trText out(host);
    out.OpenWrite(path, 0);
    trStruct::WriteFileHeader(&out, kGeometryFileKind, kGeometryFileVersion);
    WriteRecord(&out, root);
    out.Close();
  }

  // The host in a folder of its own, closed (and the folder's drive and
  // the program's name taken back) after everything below.
  BenchBuilderHost bench{"unitbench-", 'U'};
  const std::filesystem::path& folder = bench.folder;
  BuilderHost* host = nullptr;
  Pool* pool = nullptr;
  frObject* root = nullptr;
};

// Engine code runs on a low stack: each benchmark's loop runs on one.
void BM_UnitFileReadAgainstSkipping(benchmark::State& state) {
  platform::RunOnLowStack([&] {
    UnitBenchWorld w;
    if (!w.root) {
      state.SkipWithError("the tree did not read");
      return 0;
    }
    double engine = 0, plain = 0;
    for (auto _ : state) {
      Pool* pool = w.NewPool();
      auto t0 = std::chrono::steady_clock::now();
      frObject* read = w.Read("U:\\tree.mdl", pool);
      auto t1 = std::chrono::steady_clock::now();
      w.SkipFile("U:\\tree.mdl");
      auto t2 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(read);
      engine += BenchSeconds(t1 - t0);
      plain += BenchSeconds(t2 - t1);
      state.SetIterationTime(BenchSeconds(t2 - t0));
      read->Ops()->HDispose(read);
      pool->vtbl->Release(pool);
    }
    BenchReport(state, engine, plain, "read_ms", "skip_ms");
    return 0;
  });
}
BENCHMARK(BM_UnitFileReadAgainstSkipping)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_UnitFileWriteAgainstStream(benchmark::State& state) {
  platform::RunOnLowStack([&] {
    UnitBenchWorld w;
    if (!w.root) {
      state.SkipWithError("the tree did not read");
      return 0;
    }
    WriteArgs wr{nullptr, 0, 0};
    BOOL saved = TRUE;
    BenchRace(
        state, [&] { saved &= w.root->Ops()->WriteFile(w.root, "U:\\saved.mdl", &wr); },
        [&] { w.WriteFile("U:\\stream.mdl"); }, "writefile_ms", "stream_ms");
    if (!saved) state.SkipWithError("a save failed");
    return 0;
  });
}
BENCHMARK(BM_UnitFileWriteAgainstStream)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

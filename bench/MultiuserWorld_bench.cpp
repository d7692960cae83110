// One update frame of a multiuser world holding 1,000 moving remote objects
// (every identifier found, every copy's relative matrix set) against
// copying the same list's numbers straight into 1,000 matrices. The copies
// are made by an untimed first frame; each iteration moves every object.
// The counters give µs per frame and the ratio (frame / plain copy).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "BenchHost.h"
#include "core/math/fxMat4.h"
#include "core/scene/world/MultiuserConnection.h"
#include "core/scene/world/MultiuserWorld.h"

namespace {

// A list of `count` entries named "Car", identifiers 1..n, all
// under the world, at x = identifier + shift.
class MuBenchList final : public MultiuserUpdateList {
 public:
  INT32 count = 0;
  // Raised by one before each timed frame, so no frame finds an object where the last one left it;
  // the untimed first frame runs at 0.
  REAL shift = 0;
  INT32 GetCount() override { return count; }
  UINT32 GetID(INT32 i) override { return static_cast<UINT32>(i) + 1; }
  UINT32 GetParentID(INT32) override { return 0; }
  INT32 Visit(INT32) override { return 0; }
  // Copies four bytes, the three letters and the closing null, and ignores the length argument, so
  // the buffer must hold at least four.
  void GetName(INT32, CHAR* buffer, INT32) override { std::memcpy(buffer, "Car", 4); }
  // Works from the index, not the identifier: with shift 3, index 4 (identifier 5) gets x = 7, y =
  // 3, z = 0.
  void GetPosition(INT32 i, REAL* p) override {
    p[0] = static_cast<REAL>(i) + shift;
    p[1] = shift;
    p[2] = 0;
  }
  // Writes nine numbers in a row, so the caller must pass room for a whole 3 x 3 rotation.
  void GetRotation(INT32, REAL* r) override {
    static const REAL identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(r, identity, sizeof identity);
  }
};

// The sending and setting calls are empty, so an object adds no transport work to the timed frame.
// Delete frees the object itself, which therefore has to come from new.
class MuBenchShared final : public MultiuserGeometry {
 public:
  explicit MuBenchShared(UINT32 id) : MultiuserGeometry(id) {}
  void Delete(INT32) override { delete this; }
  void Initialize() override {}
  void Send() override {}
  void Withdraw() override {}
  void SetPosition(const REAL*) override {}
  void SetPosition(REAL, REAL, REAL) override {}
  void SetRotation(const REAL*) override {}
  void SetRotation(REAL, REAL, REAL, REAL, REAL, REAL, REAL, REAL, REAL) override {}
  void SetName(const CHAR*) override {}
};

// The list is a member, so the pointer from GetUpdateList holds only while the service lives.
// Local and remote objects are the same class, told apart by nothing but the identifier passed in.
class MuBenchService final : public MultiuserService {
 public:
  MuBenchList list;
  void Delete(INT32) override { delete this; }
  void Disconnect() override {}
  MultiuserUpdateList* GetUpdateList() override { return &list; }
  MultiuserGeometry* NewLocalObject(INT32, UINT32 id) override { return new MuBenchShared(id); }
  MultiuserGeometry* NewRemoteObject(INT32, UINT32 id) override { return new MuBenchShared(id); }
};

class MuBenchServer final : public MultiuserServer {
 public:
  void Delete(INT32) override { delete this; }
};

// A null parent leaves the new object unattached, as for the world itself.
Object* MuBenchNew(Pool* pool, spClass* cls, const char* name, Object* parent) {
  auto* o = static_cast<Object*>(cls->vtbl->New(cls, pool));
  o->Ops()->SetName(o, name);
  if (parent) o->Ops()->Attach(o, parent);
  return o;
}

double MuBenchSeconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_MultiuserUpdateFrameVsPlainCopy(benchmark::State& state) {
  BenchHost& b = TheBenchHost();
  const INT32 objects = static_cast<INT32>(state.range(0));
  auto* world = static_cast<MultiuserWorld*>(MuBenchNew(b.pool, MultiuserWorldClass(), "World", nullptr));
  Object* tmpl = MuBenchNew(b.pool, GeometryClass(), "ObjTemplate", world);
  // Bears the same name that MuBenchList::GetName gives for every entry.
  MuBenchNew(b.pool, GeometryClass(), "Car", tmpl);
  // Cleared before the start phase; the server and service are put in by hand below.
  world->connectOnStartup = FALSE;
  world->Ops()->DoPhase(world, wpStart);
  auto* service = new MuBenchService;
  service->list.count = objects;
  // The cap is set through the class, not this world, so it outlasts the run and is put back to
  // 1000 at the end. The run with 4,000 objects needs it raised.
  MultiuserWorld::SetRemoteCap(objects);
  world->pServer = MultiuserHandles::Add(new MuBenchServer);
  world->pService = MultiuserHandles::Add(service);
  world->Ops()->PopulateSharedObjArray(world);
  world->Ops()->GetUpdatesFromServer(world);  // the copies, untimed
  std::vector<fxMat4> plainMats(static_cast<size_t>(objects), fxIdentityMat4);
  MultiuserUpdateList* list = &service->list;
  double frame = 0, plain = 0;
  for (auto _ : state) {
    // Moves every object before the clock starts, so the change itself is not timed.
    service->list.shift += 1;
    auto t0 = std::chrono::steady_clock::now();
    world->Ops()->GetUpdatesFromServer(world);
    benchmark::ClobberMemory();
    auto t1 = std::chrono::steady_clock::now();
    // Reads the same list at the same shift as the frame just did, so both sides handle equal
    // numbers.
    const INT32 n = list->GetCount();
    for (INT32 i = 0; i < n; ++i) {
      REAL position[3];
      fxMat4& m = plainMats[static_cast<size_t>(i)];
      list->GetPosition(i, position);
      // The nine rotation numbers go in from mXX onwards, which relies on the matrix keeping them
      // side by side.
      list->GetRotation(i, &m.mXX);
      m.mX = position[0];
      m.mY = position[1];
      m.mZ = position[2];
    }
    benchmark::DoNotOptimize(plainMats.data());
    benchmark::ClobberMemory();
    auto t2 = std::chrono::steady_clock::now();
    frame += MuBenchSeconds(t1 - t0);
    plain += MuBenchSeconds(t2 - t1);
    // The reported time spans both halves; the counters below separate them.
    state.SetIterationTime(MuBenchSeconds(t2 - t0));
  }
  // Fails the run if the world does not hold one shared object per entry, since the frame would
  // then have done different work from the plain copy.
  if (world->pSharedObjArray->GetNumElements() != objects) state.SkipWithError("copies missing");
  world->Ops()->DoPhase(world, wpStop);
  world->Ops()->HDispose(world);
  MultiuserWorld::SetRemoteCap(1000);
  const double runs = static_cast<double>(state.iterations());
  // Mean per iteration in microseconds: 0.5 s over 1,000 iterations gives 500.
  state.counters["frame_us"] = frame * 1e6 / runs;
  state.counters["plain_us"] = plain * 1e6 / runs;
  state.counters["ratio"] = plain > 0 ? frame / plain : 0;
}
// 1,000 objects, and 4,000 to show how the frame's cost grows.
BENCHMARK(BM_MultiuserUpdateFrameVsPlainCopy)
    ->Arg(1000)
    ->Arg(4000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5);

}  // namespace

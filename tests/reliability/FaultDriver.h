// Runs a scenario once to count its requests of memory and file writes
// (FaultInjector), then once per failure point with that request failing,
// each run in a fresh host, and checks after every run what the engine
// promises when a request fails:
// - the run raised 1 ("Out of memory") after a failed request of memory, 6
//   ("Write to file failed") after a failed write, or finished normally (a
//   path that does without what it could not get, as the typed text reader
//   does with an array it cannot make, or mmLow's other way of taking a
//   segment); what a normal finish wrote the scenario checks on disk; a
//   failed flush or close of a stream with written bytes raised 6 (no path
//   retries them, so a normal finish reports lost bytes as saved);
// - once the scenario has let go of what a normal run made, the heap holds
//   no more live blocks of any tag than before the run (blocks are counted
//   by tag, not located: a host's tables may grow and move for good),
//   every live block names a pool of the pool table (or none), and every
//   pool of the table is a live pool record at its own place;
// - every block of the ordinary low heap taken during the run is given back
//   (in a program with the low heap's wrappers);
// - the process has as many open files as before;
// - the scenario's own check passes (the files it wrote, what it registered).
// A scenario with more requests than the bound has its failure points
// sampled evenly, the first and the last among them.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "support/FaultInjector.h"
#include "support/TestHost.h"

// One run of a scenario: made in a fresh host with everything the run needs
// (files written, inputs built); Run is the part under injection, Finish lets
// go of what Run made (called whatever Run raised), CheckAfter looks at
// what else the scenario promises after it: the files on disk, what is
// registered (empty when all is as promised).
class FaultRun {
 public:
  virtual ~FaultRun() = default;
  virtual spInstance* host() const = 0;
  virtual void Run() = 0;
  virtual void Finish() {}
  virtual std::string CheckAfter(INT32 /*code*/) { return {}; }
};

// What a run raises when the path it drives answers FALSE instead of raising
// (a reader that refuses, a compile that reports its error): allowed after
// any failed request, never in the normal run.
constexpr INT32 kAnsweredFalse = 1000;

struct FaultScenario {
  std::string name;
  std::function<std::unique_ptr<FaultRun>()> make;
  std::string needs;  // a file the scenario reads, made by another program; empty for none
};

struct FaultReport {
  int64_t requests = 0;  // counted in the normal run
  int64_t run = 0;       // failure points run
  std::vector<std::string> faults;
};

namespace faultdrv {

// Live blocks of the heap by tag (for an engine object its class): the
// tables a host keeps may grow or move while a run adds to them and stay
// so (the class table of a compile), so blocks are counted, not located.
inline std::map<UINT32, INT32> LiveBlocks(mmSys* mm) {
  std::map<UINT32, INT32> live;
  mmBlockWalker walk(mm->heap);
  while (mmBlockHeader* h = walk.Next())
    if (h->refCount) ++live[h->tag];
  return live;
}

// Empty when the heap walker and the pool table agree.
inline std::string PoolTableFault(mmSys* mm) {
  std::set<const void*> pools;
  for (INT32 i = 1; i < mm->poolTableCapacity; ++i) {
    Pool* p = mm->poolTable.get()[i];
    if (!p) continue;
    mmBlockHeader* h = FindLiveBlock(mm->heap, p);
    if (!h) return "pool table entry " + std::to_string(i) + " is no live block";
    if (p->poolId != i)
      return "pool table entry " + std::to_string(i) + " holds a pool of id " + std::to_string(p->poolId);
    pools.insert(p);
  }
  mmBlockWalker walk(mm->heap);
  while (mmBlockHeader* h = walk.Next()) {
    if (!h->refCount || !h->pool.get()) continue;
    if (!pools.count(h->pool.get())) {
      char text[96];
      std::snprintf(text, sizeof text, "live block %p (tag %08x, %u bytes) names a pool not in the table",
                    static_cast<void*>(h), h->tag, h->size);
      return text;
    }
  }
  return {};
}

inline INT32 OpenFiles() {
  INT32 n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// The tags with more live blocks now than before, and how many more.
inline std::string Describe(const std::map<UINT32, INT32>& before, const std::map<UINT32, INT32>& now) {
  std::string text;
  for (const auto& [tag, n] : now) {
    const auto it = before.find(tag);
    const INT32 more = n - (it == before.end() ? 0 : it->second);
    if (more <= 0) continue;
    char line[64];
    std::snprintf(line, sizeof line, " %d of tag %08x '%c%c%c%c'", more, tag, static_cast<char>(tag & 0x7F),
                  static_cast<char>((tag >> 8) & 0x7F), static_cast<char>((tag >> 16) & 0x7F),
                  static_cast<char>((tag >> 24) & 0x7F));
    text += line;
  }
  return text;
}

// Codes allowed after failing a request of the kind.
inline bool Allowed(FaultKind kind, INT32 code) {
  if (code == kAnsweredFalse && kind != FaultKind::kNone) return true;
  switch (kind) {
    case FaultKind::kNone:
      return code == exErrNone;
    case FaultKind::kBlock:
      return code == exErrNone || code == exErrOutOfMemory;
    case FaultKind::kWrite:
      return code == exErrNone || code == exErrWriteFailed;
    case FaultKind::kFlush:
    case FaultKind::kClose:
      return code == exErrWriteFailed;
    case FaultKind::kLow:
    case FaultKind::kLowHeap:
      return code == exErrNone || code == exErrOutOfMemory;
  }
  return false;
}

// One run with request failAt failing (0: none); empty when it keeps every
// promise.
inline std::string RunOnce(FaultInjector& inject, const FaultScenario& s, int64_t failAt, int64_t* counted) {
  std::unique_ptr<FaultRun> run = s.make();
  mmSys* mm = run->host()->GetMmSys();
  const std::map<UINT32, INT32> before = LiveBlocks(mm);
  const INT32 files = OpenFiles();
  inject.Arm(failAt);
  const INT32 code = RaisedCode([&] { run->Run(); });
  inject.Disarm();
  if (counted) *counted = inject.Requests();
  const FaultKind kind = inject.Failed();
  std::string fault;
  auto add = [&](const std::string& what) {
    if (fault.empty())
      fault = "request " + std::to_string(failAt) + " (" + FaultKindName(kind) + "), code " +
              std::to_string(code) + ":";
    fault += " " + what + ";";
  };
  if (!Allowed(kind, code)) add("the code is not the one of the failed request");
  const INT32 finish = RaisedCode([&] { run->Finish(); });
  if (finish) add("letting go of the run raised " + std::to_string(finish));
  const std::map<UINT32, INT32> after = LiveBlocks(mm);
  if (std::string more = Describe(before, after); !more.empty()) add("live blocks left by the run:" + more);
  if (std::string table = PoolTableFault(mm); !table.empty()) add(table);
  if (const int64_t held = inject.LowHeapHeld())
    add(std::to_string(held) + " blocks of the low heap taken by the run are still held");
  if (OpenFiles() != files) add("open files " + std::to_string(files) + " -> " + std::to_string(OpenFiles()));
  if (std::string disk = run->CheckAfter(code); !disk.empty()) add(disk);
  return fault;
}

// The failure points 1..n, or `bound` of them spread evenly.
inline std::vector<int64_t> Points(int64_t n, int64_t bound) {
  std::vector<int64_t> points;
  if (n <= bound) {
    for (int64_t i = 1; i <= n; ++i) points.push_back(i);
    return points;
  }
  for (int64_t i = 0; i < bound; ++i) points.push_back(1 + i * (n - 1) / (bound - 1));
  return points;
}

}  // namespace faultdrv

inline FaultReport DriveFaults(const FaultScenario& s, int64_t bound) {
  FaultInjector inject;
  FaultReport report;
  const auto start = std::chrono::steady_clock::now();
  if (std::string normal = faultdrv::RunOnce(inject, s, 0, &report.requests); !normal.empty()) {
    report.faults.push_back("the normal run: " + normal);
    return report;
  }
  std::vector<int64_t> points = faultdrv::Points(report.requests, bound);
  // FAULT_POINT=n runs that failure point alone (for a debugger).
  if (const char* only = std::getenv("FAULT_POINT")) points = {std::atoll(only)};
  for (int64_t p : points) {
    ++report.run;
    if (std::string f = faultdrv::RunOnce(inject, s, p, nullptr); !f.empty()) report.faults.push_back(f);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("[faults] %-40s %6lld failure points, %6lld run%s, %.1f s\n", s.name.c_str(),
              static_cast<long long>(report.requests), static_cast<long long>(report.run),
              report.run < report.requests ? " (sampled evenly)" : "", seconds);
  std::fflush(stdout);
  return report;
}

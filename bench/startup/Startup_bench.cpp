// startup_bench [ROUNDS]: how soon the programs do their first useful step,
// each against a peer that does the same small job, as wall time of the
// whole process (start-up, the job, the exit). The benchmark pins itself to
// the processor it starts on, so that every program it starts runs on that
// one core; the two sides of each row take turns, ROUNDS times (7 unless
// given, at least 5), and each keeps its fastest run, so both meet the same
// load on the machine. Rows, each with its goal:
//   kscc compiling a 10-line script / luac5.4 compiling a 10-line Lua file  <= 5
//   kdump --png of a 1 KB JPEG / djpeg of the same JPEG                      <= 5
//   kemra-play --frames 1 of the sample, less the same on an empty world     <= 0.15 s
//   revuriz --screenshot / the window system drawing a frame alone          <= 2
// The inputs are written into a fresh folder first (the JPEG by cjpeg from a
// picture made here), the empty world is built with the sample by kcontent;
// the tool runs on a desktop of its own and with settings of its own.
// luac5.4 and the JPEG tools come from Debian (lua5.4, libjpeg-turbo-progs:
// scripts/setup). Exit status 0 when every side ran, else 1.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Program {
  std::vector<std::string> argv;
  std::vector<std::string> env;  // added to the benchmark's own
};

// Runs the program to its end, its output to /dev/null; the wall seconds,
// or a negative number when it did not start or did not end with 0.
double Run(const Program& p) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), p.env.begin(), p.env.end());
  std::vector<char*> envp, argv;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = p.argv;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  int status = 0;
  if (spawned == 0) waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// A row's two sides, taking turns; each side's fastest run.
struct Best {
  double measured = 1e9, peer = 1e9;
  bool ok = true;
};

Best Race(const Program& measured, const Program& peer, int rounds) {
  Best best;
  for (int r = 0; r < rounds && best.ok; ++r) {
    const double a = Run(measured), b = Run(peer);
    if (a < 0 || b < 0) {
      std::fprintf(stderr, "startup_bench: %s did not run\n", (a < 0 ? measured : peer).argv[0].c_str());
      best.ok = false;
    }
    best.measured = std::min(best.measured, a);
    best.peer = std::min(best.peer, b);
  }
  return best;
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

// The picture of the kdump row: 54 x 48 colour ramps, a PPM for cjpeg (about
// 1 KB as a JPEG of quality 85).
void WriteRampPicture(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6 54 48 255\n";
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 54; ++x)
      out << static_cast<char>(x * 5) << static_cast<char>(y * 5) << static_cast<char>((x + y) * 2);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = std::max(5, argc > 1 ? std::atoi(argv[1]) : 7);
  // One core for every program started from here on.
  const int cpu = sched_getcpu();
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu < 0 ? 0 : cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) std::fprintf(stderr, "startup_bench: not pinned\n");

  char pattern[] = "/tmp/kemra_startup_bench_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path dir = pattern;
  // The script rows' sources: ten lines each, alike in what they declare.
  std::ofstream(dir / "counter.ksc") << "class Counter : Object {\n"
                                        "  int32 ticks;\n"
                                        "  int32 total;\n"
                                        "  boolean OnUpdate() {\n"
                                        "    ticks = ticks + 1;\n"
                                        "    total = total + ticks;\n"
                                        "    if (ticks > 10) { ticks = 0; }\n"
                                        "    return true;\n"
                                        "  }\n"
                                        "}\n";
  std::ofstream(dir / "counter.lua")
      << "local Counter = {}\n"
         "Counter.__index = Counter\n"
         "function Counter.new() return setmetatable({ticks = 0, total = 0}, Counter) end\n"
         "function Counter:update()\n"
         "  self.ticks = self.ticks + 1\n"
         "  self.total = self.total + self.ticks\n"
         "  if self.ticks > 10 then self.ticks = 0 end\n"
         "  return true\n"
         "end\n"
         "return Counter\n";
  WriteRampPicture(dir / "ramp.ppm");
  const std::string jpeg = (dir / "ramp.jpg").string();
  if (Run({{"cjpeg", "-quality", "85", "-outfile", jpeg, (dir / "ramp.ppm").string()}, {}}) < 0) {
    std::fprintf(stderr, "startup_bench: cjpeg did not run (libjpeg-turbo-progs)\n");
    return 1;
  }
  const std::string settings = (dir / "settings").string();
  const std::vector<std::string> ownSettings = {"XDG_CONFIG_HOME=" + settings + "/config",
                                                "XDG_CACHE_HOME=" + settings + "/cache",
                                                "XDG_DATA_HOME=" + settings + "/data"};
  const std::string desktop = "startup-bench-" + std::to_string(getpid());

  bool ran = true;
  std::printf("start-up, pinned to processor %d, fastest of %d rounds each (wall ms, process start to end)\n",
              cpu, rounds);

  const Best compile =
      Race({{KEMRA_KSCC, "-o", (dir / "counter.pool").string(), (dir / "counter.ksc").string()}, {}},
           {{"luac5.4", "-o", (dir / "counter.luac").string(), (dir / "counter.lua").string()}, {}}, rounds);
  ran &= compile.ok;
  const double compileRatio = compile.measured / compile.peer;
  std::printf("kscc 10 lines %.1f ms / luac5.4 10 lines %.1f ms: ratio %.2f (goal <= 5) %s\n",
              compile.measured * 1e3, compile.peer * 1e3, compileRatio,
              Verdict(compile.ok && compileRatio <= 5));

  const Best dump = Race({{KEMRA_KDUMP, "--png", (dir / "ramp.png").string(), jpeg}, {}},
                         {{"djpeg", "-outfile", (dir / "ramp.out.ppm").string(), jpeg}, {}}, rounds);
  ran &= dump.ok;
  const double dumpRatio = dump.measured / dump.peer;
  std::printf("kdump --png %ju-byte JPEG %.1f ms / djpeg %.1f ms: ratio %.2f (goal <= 5) %s\n",
              static_cast<uintmax_t>(fs::file_size(jpeg)), dump.measured * 1e3, dump.peer * 1e3, dumpRatio,
              Verdict(dump.ok && dumpRatio <= 5));

  const Best play = Race({{KEMRA_PLAY, KEMRA_SAMPLE_CONTENT, "--frames", "1"}, {}},
                         {{KEMRA_PLAY, KEMRA_EMPTY_CONTENT, "--frames", "1"}, {}}, rounds);
  ran &= play.ok;
  const double over = play.measured - play.peer;
  std::printf(
      "kemra-play --frames 1: sample %.1f ms, empty world %.1f ms: %.1f ms over (goal <= 150 ms) %s\n",
      play.measured * 1e3, play.peer * 1e3, over * 1e3, Verdict(play.ok && over <= 0.15));

  const Best tool =
      Race({{KEMRA_REVURIZ, "--desktop", desktop, "--screenshot", (dir / "tool.png").string()}, ownSettings},
           {{KEMRA_WINDOW_PEER, (dir / "frame.png").string()}, {}}, rounds);
  ran &= tool.ok;
  const double toolRatio = tool.measured / tool.peer;
  std::printf("revuriz --screenshot %.1f ms / window system alone %.1f ms: ratio %.2f (goal <= 2) %s\n",
              tool.measured * 1e3, tool.peer * 1e3, toolRatio, Verdict(tool.ok && toolRatio <= 2));

  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return ran ? 0 : 1;
}

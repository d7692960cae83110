// khcisim [PTY]: the digitizer's electronics module as the tests' double
// (tests/support/HciModuleDouble.h) answers it, for trying the tool's
// digitizer by hand. With PTY (one end of a pair, as `socat -d -d
// pty,raw,echo=0,link=/tmp/arm pty,raw,echo=0,link=/tmp/tool` makes) it
// serves on that device, and the tool's COM1 is set to the other end; without
// one it makes a pair of its own and prints the device to give the tool. The
// arm's first joint turns slowly and its first button goes down every few
// seconds, so the tool's 3D cursor visibly follows. Ends on Ctrl+C.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "support/HciModuleDouble.h"

namespace {

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))) {
    std::fputs("usage: khcisim [PTY]\n", argc == 2 ? stdout : stderr);
    return argc == 2 ? 0 : 2;
  }
  auto owned = argc == 2 ? std::make_unique<HciModuleDouble>(argv[1]) : std::make_unique<HciModuleDouble>();
  HciModuleDouble& module = *owned;
  if (!module.IsOpen()) {
    std::fprintf(stderr, "khcisim: cannot open %s\n", argc == 2 ? argv[1] : "a pseudo-terminal pair");
    return 1;
  }
  if (argc == 1) std::printf("khcisim: the module answers on %s\n", module.DevicePath().c_str());
  std::fflush(stdout);
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  module.SetPacing(false);
  module.Start();
  int32_t counts[7] = {0, 4096, 8192, 2048, 2048, 1024, 0};
  for (int tick = 0; !g_stop; ++tick) {
    counts[0] = (counts[0] + 16) & 0x3FFF;
    module.SetEncoders(counts);
    module.SetButtons(tick % 100 < 10 ? 1 : 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  module.Stop();
  return 0;
}

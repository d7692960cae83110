// The composition root of a fuzz target that carries the player core:
// libFuzzer calls the initialiser once, before the first input, and it
// installs the core's configuration (InstallPlayerConfiguration), as the
// core library does from its create export.
#include "player/PlayerConfiguration.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InstallPlayerConfiguration();
  return 0;
}

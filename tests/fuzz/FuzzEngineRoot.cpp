// The composition root of a fuzz target that links the engine: libFuzzer
// calls the initialiser once, before the first input, and it installs the
// engine's configuration (InstallEngineConfiguration).
#include "engine/EngineConfiguration.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InstallEngineConfiguration();
  return 0;
}

// The composition root of a replay program whose targets link the engine:
// the engine's configuration (InstallEngineConfiguration).
#include "engine/EngineConfiguration.h"
#include "tests/fuzz/FuzzReplay.h"

void FuzzReplayRoot() { InstallEngineConfiguration(); }

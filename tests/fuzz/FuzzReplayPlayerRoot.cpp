// The composition root of the replay program whose targets carry the player
// core: the core's configuration (InstallPlayerConfiguration).
#include "player/PlayerConfiguration.h"
#include "tests/fuzz/FuzzReplay.h"

void FuzzReplayRoot() { InstallPlayerConfiguration(); }

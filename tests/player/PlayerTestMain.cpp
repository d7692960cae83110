// The main of the player core's tests, which carry the core in their own
// process: their composition root is the core's (InstallPlayerConfiguration),
// made before any test runs, as the core library makes it from its create
// export. A test that puts its own hook or access table in place restores
// the installed one when it ends.
#include "player/PlayerConfiguration.h"
#include "support/LowTestMain.h"

int main(int argc, char** argv) { return RunLowTests(argc, argv, InstallPlayerConfiguration); }

// The main of the test programs that link the whole engine: their
// composition root is the engine's (InstallEngineConfiguration), made before
// any test runs. A test that puts its own hook or access table in place
// restores the installed one when it ends.
#include "engine/EngineConfiguration.h"
#include "support/LowTestMain.h"

int main(int argc, char** argv) { return RunLowTests(argc, argv, InstallEngineConfiguration); }

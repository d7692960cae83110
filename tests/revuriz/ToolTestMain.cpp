// The main of the authoring tool's tests, which make the tool's host and
// application in their own process: their composition root is the tool's
// (InstallToolConfiguration), made before any test runs. A test that puts
// its own hook or access table in place restores the installed one when it
// ends.
#include "revuriz/ToolConfiguration.h"
#include "support/LowTestMain.h"

int main(int argc, char** argv) { return RunLowTests(argc, argv, InstallToolConfiguration); }

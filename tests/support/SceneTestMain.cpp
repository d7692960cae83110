// The main of the test programs that link the engine up to the scene layer
// alone: their composition root is that layer's configuration
// (InstallSceneConfiguration), made before any test runs, so a call into a
// layer above fails to link. A test that puts its own hook or access table
// in place restores the installed one when it ends.
#include "core/scene/SceneConfiguration.h"
#include "support/LowTestMain.h"

int main(int argc, char** argv) { return RunLowTests(argc, argv, InstallSceneConfiguration); }

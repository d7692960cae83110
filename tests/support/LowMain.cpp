// The main of the test programs below the engine's configuration: the
// kernel's own tests and the shells' (which carry no engine). Their
// composition root installs nothing: the kernel runs on its own
// configuration (spConfiguration.h), the shells on the platform alone.
#include "support/LowTestMain.h"

namespace {

void InstallKernelTestConfiguration() {}

}  // namespace

int main(int argc, char** argv) { return RunLowTests(argc, argv, InstallKernelTestConfiguration); }

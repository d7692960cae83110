// A program on the window framework alone: every object of kemra_framework
// is linked in (whole archive) with the engine below it and nothing of the
// authoring tool, so a framework call into the tool's files fails to link
// here. Its composition root is the engine's and the framework's; run, it
// answers 0 when no application exists yet.
#include "engine/EngineConfiguration.h"
#include "framework/FrameworkConfiguration.h"
#include "framework/frApp.h"
#include "framework/osWinSvc.h"

int main() {
  InstallEngineConfiguration();
  InstallFrameworkConfiguration();
  return frApp::Current() == nullptr && osWinSvcApplication() == nullptr ? 0 : 1;
}

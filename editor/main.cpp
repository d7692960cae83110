// KemraEdit [--window] [--screenshot FILE] [--desktop NAME] [FILE]: the
// script editor. A script opens as a document; a path holding ".err" (such
// as the builder's build log) is loaded into the error list instead.
#include <vector>

#include "core/kernel/spInstance.h"
#include "core/picture/WindowPng.h"
#include "editor/SrceditApp.h"
#include "engine/EngineConfiguration.h"
#include "platform/mfc/ProgramStart.h"
#include "platform/win/User.h"
#include "platform/win/WindowTree.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's fake stack would move locals above 2 GiB.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=0"; }
#endif

namespace {

CSrceditApp theApp;

}  // namespace

int main(int argc, char** argv) {
  // The editor's composition root: the engine's (docs/composition.md).
  InstallEngineConfiguration();
  return AfxRunProgram(argc, argv, "KemraEdit",
                       "usage: KemraEdit [--window] [--screenshot FILE] [--desktop NAME] [FILE]\n",
                       kEngineVersion, WriteWindowFramePng);
}

// The plug-in library "NPKemra": its four exports. The browser finds the
// entry table and its function table through the first three; the fourth is
// the native method of the plug-in's Java class.
#include "shell/FramePump.h"
#include "shell/ShellDownload.h"
#include "shell/netscape/NpApi.h"
#include "shell/netscape/NpJava.h"
#include "shell/netscape/NpPlugin.h"

extern "C" {

__attribute__((visibility("default"))) NPError NP_GetEntryPoints(NPPluginFuncs* functions) {
  return NP_GetEntryPointsImpl(functions);
}

__attribute__((visibility("default"))) NPError NP_Initialize(NPNetscapeFuncs* browser) {
  return NP_InitializeImpl(browser);
}

__attribute__((visibility("default"))) NPError NP_Shutdown() { return NP_ShutdownImpl(); }

// The JRI stub of KemraPlayer.Do (String).
__attribute__((visibility("default"))) void Java_KemraPlayer_Do_stub(JRIEnv* env, jref self, jref text) {
  native_KemraPlayer_Do(env, self, text);
}

}  // extern "C"

namespace {

// The library's unload: the window classes whose procedures live in it go
// with it, so a later window of their names never calls into code that went.
__attribute__((destructor)) void DetachLibrary() {
  ShellDownload::Detach();
  UnregisterFramePumpClass();
}

}  // namespace

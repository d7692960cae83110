// The host's messages into the tool's Messages window.
#include "core/kernel/HostOutput.h"
#include "framework/frApp.h"
#include "revuriz/BuilderApp.h"

// Prints text in the Messages window when the application is a BuilderApp; otherwise, or on null,
// it does nothing. Both ways return 0.
INT32 ShowHostMessage(frApp* application, const CHAR* text) {
  if (!application || !text || !application->IsKindOf(kTagBuilderApp)) return 0;
  auto* app = static_cast<BuilderApp*>(application);
  const BOOL show = !IsNextMessageQuiet();
  app->GetMessagesWindow();
  app->PrintMessage(text, show);
  return 0;
}

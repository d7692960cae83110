// The process-wide pointer to the running authoring application.
#include "core/kernel/AuthoringApp.h"

#include "core/kernel/osWinSvc.h"
#include "core/kernel/spInstance.h"

namespace {

// Holds the pointer to the running application and finds its main window through the host's window
// service.
AuthoringApp* gRunningAuthoringApp = nullptr;

}  // namespace

HWND AuthoringApp::GetMainWindow() const {
  // A null host gives a null service, so one test below covers both.
  osWinSvc* windows = host_ ? host_->GetOsWin() : nullptr;
  return windows ? windows->Ops()->GetFrameWindow(windows) : 0;
}

AuthoringApp* GetAuthoringApp() { return gRunningAuthoringApp; }

void SetAuthoringApp(AuthoringApp* app) { gRunningAuthoringApp = app; }

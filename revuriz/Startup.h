// The authoring tool's process entry: the single-instance test and
// hand-over, start-up (atoms, COM, the host and the services the tool
// supplies), the application's run, and shutdown in a fixed order.
#pragma once

#include <functional>

#include "authoring/host/BuilderHost.h"
#include "core/kernel/spInstance.h"
#include "platform/win/Library.h"
#include "revuriz/BuilderApp.h"

// The process-wide values WinMain sets once.
struct RevurizProcess {
  HMODULE module = 0;
  CHAR* commandLine = nullptr;  // the fixed global copy; the service owns it once bound
  spInstance* host = nullptr;
  BuilderApp* app = nullptr;
  // What makes this start one a running copy cannot serve (the main sets
  // "--screenshot" for a screenshot run), or null. A batch run ("/batch")
  // is never handed over either.
  const CHAR* ownRun = nullptr;
};
RevurizProcess& TheProcess();

// The exit status of a start that found a running copy on its desktop and
// could not hand its run to it.
constexpr INT32 kRevurizRunningCopyRefused = 3;

// Single-instance test under the start lock, then StartApplication. 1 when
// the command line went to (or was dropped at) a running copy, and
// kRevurizRunningCopyRefused when a running copy was found but this start
// is a screenshot or batch run, which only a copy of its own can serve.
// Either way one line on standard error names the running copy's process.
INT32 WinMain(HMODULE instance, HMODULE previous, const CHAR* commandLine, INT32 show);
INT32 StartApplication();
void InitAtomsAndCom();
void RegisterWindowAtoms();
spInstance* CreateHost();
// The authoring host's own initialisation (CreateHost's step 2): the
// engine's services, then the authoring classes. FALSE when it fails.
BOOL InitAuthoringHost(spInstance* host);
void BindHostToWindowSystem(spInstance* host);
INT32 RunApplication();
void ReleaseHost();

// The service factories CreateHost calls, in order: the window-system
// service (4), the input service (5), the video service (17) and the
// file-dialog service (19). The video service is videoSvc.cpp's; the
// file-dialog service is spStdFile.cpp's.
INT32 CreateVideoSvc(spInstance* host, void** out);
INT32 CreateStdFileSvc(spInstance* host, void** out);

// Seams for tests and the program: the host's initialisation, the atom
// table's add, and what the application does once constructed (before Run).
struct RevurizSeams {
  std::function<BOOL(spInstance*)> initHost;       // default: spInstance::Init and the authoring classes
  std::function<ATOM(const CHAR*)> addAtom;        // default: GlobalAddAtomA
  std::function<void(BuilderApp*)> onApplication;  // default: nothing
};
RevurizSeams& Seams();

// WinMain, StartApplication and the steps they run.
//
// Mended: two starts at once could both miss the other's frame and both
// open one. A start lock (a named mutex per user and desktop) is held from
// the search for a running frame until this copy's frame is published, so
// the second start finds the first's frame and hands its command line over.
#include "revuriz/Startup.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/kernel/HostMessages.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spClassTable.h"
#include "core/net/inet.h"
#include "framework/WindowAtoms.h"
#include "framework/osCommandLine.h"
#include "framework/osWinSvc.h"
#include "platform/win/AppStart.h"
#include "platform/win/Atoms.h"
#include "platform/win/Desktop.h"
#include "platform/win/Dialogs.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/Resources.h"
#include "platform/win/WindowPlace.h"
#include "revuriz/videoSvc.h"

namespace {

HANDLE g_startLock = 0;

void LetGoOfStartLock() {
  if (!g_startLock) return;
  platform::ReleaseStartLock(g_startLock);
  g_startLock = 0;
}

}  // namespace

BOOL InitAuthoringHost(spInstance* host) {
  if (!host->Init()) return FALSE;
  spClassTable* classes = host->GetSpClassTable();
  if (!classes) return FALSE;
  classes->Ops()->InitAuthoringClasses(classes);
  return TRUE;
}

namespace {

// What keeps this start from being handed to a running copy, or null.
const CHAR* OwnRun(const CHAR* commandLine) {
  if (TheProcess().ownRun) return TheProcess().ownRun;
  if (CommandLineHasSwitch(commandLine, "batch")) return "a batch run (/batch)";
  return nullptr;
}

// Hands the command line to the running copy's frame and says so on
// standard error; 1. A start the running copy cannot serve hands nothing
// over and says why; kRevurizRunningCopyRefused.
INT32 HandOver(HWND frame, const CHAR* commandLine) {
  const INT32 running = platform::WindowProcess(frame);
  if (const CHAR* own = OwnRun(commandLine)) {
    std::fprintf(stderr,
                 "revuriz: a revuriz runs on this desktop (process %d); %s cannot be handed to it, "
                 "nothing was handed over\n",
                 running, own);
    return kRevurizRunningCopyRefused;
  }
  if (!IsWindowEnabled(frame) || !commandLine || !*commandLine)
    std::fprintf(stderr,
                 "revuriz: a revuriz runs on this desktop (process %d); nothing was handed over to it%s\n",
                 running, commandLine && *commandLine ? " (it is busy in a dialog)" : "");
  else
    std::fprintf(stderr, "revuriz: a revuriz runs on this desktop (process %d); handed over to it: %s\n",
                 running, commandLine);
  SetForegroundWindow(frame);
  ShowWindow(frame, SW_SHOWNORMAL);
  UpdateWindow(frame);
  if (!IsWindowEnabled(frame) || !commandLine || !*commandLine) return 1;
  COPYDATASTRUCT data{};
  data.dwData = 1;
  data.cbData = static_cast<UINT32>(std::strlen(commandLine) + 1);
  data.lpData = const_cast<CHAR*>(commandLine);
  SendMessageA(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  return 1;
}

}  // namespace

RevurizProcess& TheProcess() {
  static RevurizProcess process;
  return process;
}

RevurizSeams& Seams() {
  static RevurizSeams seams;
  return seams;
}

INT32 WinMain(HMODULE instance, HMODULE, const CHAR* commandLine, INT32) {
  g_startLock = platform::TakeStartLock("revuriz");
  if (HWND frame = FindWindowA("MFRM", nullptr)) {
    LetGoOfStartLock();
    return HandOver(frame, commandLine);
  }
  RevurizProcess& p = TheProcess();
  p.module = instance;
  p.commandLine = nullptr;
  if (commandLine && *commandLine) {
    const size_t n = std::strlen(commandLine) + 1;
    p.commandLine = static_cast<CHAR*>(GlobalLock(GlobalAlloc(GMEM_FIXED, n)));
    if (p.commandLine) std::memcpy(p.commandLine, commandLine, n);
  }
  AuthApp::onFramePublished = LetGoOfStartLock;
  const INT32 code = StartApplication();
  AuthApp::onFramePublished = nullptr;
  LetGoOfStartLock();  // a start that never made its frame
  return code;
}

INT32 StartApplication() {
  InitAtomsAndCom();
  spInstance* host = CreateHost();
  if (!host) {
    CoUninitialize();
    return 0;
  }
  BindHostToWindowSystem(host);
  const INT32 code = RunApplication();
  ReleaseHost();
  CoUninitialize();
  return code;
}

void InitAtomsAndCom() {
  RegisterWindowAtoms();
  CoInitialize(nullptr);
}

void RegisterWindowAtoms() {
  const auto add = [](const CHAR* name) {
    return Seams().addAtom ? Seams().addAtom(name) : GlobalAddAtomA(name);
  };
  g_windowAtoms.myFont = add("MyFont");
  g_windowAtoms.refToWindow = add("RefToWindow");
  g_windowAtoms.prevWindowProc = add("PrevWindowProc");
  g_windowAtoms.windowToService = add("WindowToService");
  if (g_windowAtoms.myFont == g_windowAtoms.refToWindow) {
    // No application exists yet to own the host's message box: the box is
    // shown here under the product caption, as the host's would be.
    constexpr const CHAR* kAtomsMessage = "Error initializing Windows atoms";
    if (GetAuthoringApp()) {
      ShowMessageF("%s", kAtomsMessage);
    } else {
      CHAR caption[256] = "Kemra Revuriz";
      LoadStringA(TheProcess().module, 18, caption, sizeof caption);
      MessageBoxA(0, kAtomsMessage, caption, MB_OK);
    }
  }
}

spInstance* CreateHost() {
  RevurizProcess& p = TheProcess();
  BuilderHost* host = BuilderHost::Construct();
  if (!host) return nullptr;
  p.host = host;
  host->vtbl->AddRef(host);
  host->SetAppInstance(ptr32<void>::FromWord(p.module).get());
  const BOOL ok = Seams().initHost ? Seams().initHost(host) : InitAuthoringHost(host);
  if (!ok) {
    host->vtbl->Release(host);
    p.host = nullptr;
    return nullptr;
  }
  struct Factory {
    INT32 slot;
    spServiceFactory make;
  };
  static const Factory kFactories[] = {
      {spSvcOSWIN, CreateOsWinSvc},
      {spSvcOSSUP, CreateOsSupSvc},
      {spSvcVIDEO, CreateVideoSvc},
      {spSvcSTDFILE, CreateStdFileSvc},
  };
  for (const Factory& f : kFactories) {
    void* service = nullptr;
    if (f.make(host, &service) == 0 && service) host->SetService(f.slot, service);
  }
  host->Ops()->Start(host);
  return host;
}

void BindHostToWindowSystem(spInstance* host) {
  RevurizProcess& p = TheProcess();
  host->SetAppInstance(ptr32<void>::FromWord(p.module).get());
  if (osWinSvcFull* svc = OsWinSvcOf(host)) {
    osWinSvcBind(svc, p.module, p.commandLine);
    p.commandLine = nullptr;  // the service owns it now
  }
  SetErrorMode(SEM_FAILCRITICALERRORS);
}

INT32 RunApplication() {
  RevurizProcess& p = TheProcess();
  auto* app = new BuilderApp(p.host);
  p.app = app;
  if (Seams().onApplication) Seams().onApplication(app);
  const INT32 code = app->Run();
  // The download worker reports to the frame: it ends before the frame does.
  if (inet* net = p.host->GetInet()) inet::WaitForDownload(net);
  delete app;
  p.app = nullptr;
  return code;
}

void ReleaseHost() {
  RevurizProcess& p = TheProcess();
  if (p.host) p.host->vtbl->Release(p.host);
  p.host = nullptr;
}

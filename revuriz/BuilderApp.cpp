// BuilderApp: construction and destruction, Run, error reports, names,
// colours, the current object and panel, the title and the render device.
// The documents, panels and dialogs the tool opens come with later work;
// their operations here are seams answering none, 0 or Cancel.
#include "revuriz/BuilderApp.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/exSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/net/inet.h"
#include "core/prefs/DigiPrefs.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnRender.h"
#include "digi/Digitizer.h"
#include "framework/PropEditAccess.h"
#include "framework/frFrameWindow.h"
#include "framework/frOutputWindow.h"
#include "framework/frToolPalette.h"
#include "framework/osWinSvc.h"
#include "platform/win/User.h"
#include "revuriz/AboutBox.h"
#include "revuriz/BuilderAppProject.h"
#include "revuriz/BuilderAppWeb.h"
#include "revuriz/DigiAppAccess.h"
#include "revuriz/DigitizerDialog.h"
#include "revuriz/EditorProgram.h"
#include "revuriz/UndoCommands.h"
#include "revuriz/behavior/BehaviorPanel.h"
#include "revuriz/project/ConflictDialog.h"
#include "revuriz/project/ObjectBrowser.h"
#include "revuriz/project/ProjectPanel.h"
#include "revuriz/tools/ToolState.h"

namespace {

BuilderApp* g_builderApp = nullptr;
RenderDeviceFactory g_renderFactory = CreateSoftwareRenderer;

constexpr UINT32 kStrCaption = 18;       // "Kemra Revuriz"
constexpr UINT32 kStrCaptionNamed = 19;  // "Kemra Revuriz - %s"
constexpr UINT32 kStrErrorBase = 64;     // + engine error code
constexpr const CHAR* kReservedName = "world";
constexpr const CHAR* kReservedNameMessage = "The name 'world' is reserved";
constexpr const CHAR* kBadNameMessage =
    "Names must start with a letter and contain only letters, numbers, underscores (_) and dashes (-)";

// String `id` of the tool's string table into buffer; 0 when missing.
INT32 LoadToolString(spInstance* host, UINT32 id, CHAR* buffer, INT32 size) {
  buffer[0] = 0;
  osSupSvc* sup = host ? host->GetOsSup() : nullptr;
  if (!sup) return 0;
  return sup->Ops()->LoadString(sup, id, buffer, size);
}

// The text with its first "%s" replaced by value; the string table's text
// is never used as a format.
void SubstituteName(const CHAR* pattern, const CHAR* value, CHAR* out, size_t size) {
  const CHAR* at = std::strstr(pattern, "%s");
  if (!at) {
    std::snprintf(out, size, "%s", pattern);
    return;
  }
  std::snprintf(out, size, "%.*s%s%s", static_cast<int>(at - pattern), pattern, value, at + 2);
}

// The properties pane's call to the Browser it sits in: the Browser shows
// its selection in the mode.
void BrowserShowSelection(frWindow* browser, INT32 mode) {
  if (!browser || !browser->IsKindOf(kTagObjectBrowser)) return;
  auto* b = static_cast<ObjectBrowser*>(browser);
  b->ShowSelection(mode, b->selection);
}

}  // namespace

void InstallBrowserPropEditAccess() {
  // Only the Browser's call is the tool's so far: the builder's items and the
  // project panel are not built yet, so their calls answer none.
  static const PropEditAccess access{
      .loadObject = nullptr,
      .unloadChunk = nullptr,
      .getObjectClass = nullptr,
      .fileBuilderClass = nullptr,
      .scriptFirstClass = nullptr,
      .scriptApply = nullptr,
      .projectFileItem = nullptr,
      .builderObjectOf = nullptr,
      .rootBlObj = nullptr,
      .makeViewer = nullptr,
      .loadScriptClass = nullptr,
      .showSelection = BrowserShowSelection,
  };
  SetPropEditAccess(&access);
}

void SetRenderDeviceFactory(RenderDeviceFactory factory) {
  g_renderFactory = factory ? factory : CreateSoftwareRenderer;
}

BuilderApp::BuilderApp(spInstance* hostInstance) : AuthApp(hostInstance) {
  g_builderApp = this;
  buildLogDepth = 0;
  buildLogFile = nullptr;
  splash = nullptr;
  RegisterEditors();
  BuilderHost* bh = AsBuilderHost(hostInstance);
  if (bh) {
    bh->Ops()->SetMessageCallback(bh, OnHostMessage, this);
    bh->Ops()->CreatePrefs(bh, this);
  }
  pool = hostInstance ? hostInstance->pool.get() : nullptr;
  backColor = ctColor{0xFF, 0xFF, 0xFF, 0xFF};
  groundScale = 1.0f;
  UpdateTitle(nullptr);
  osWinSvcFull* svc = OsWinSvcOf(hostInstance);
  batch = svc && svc->Ops()->HasSwitch(svc, "batch") ? TRUE : FALSE;
  SetOutputLogging(TRUE);
  if (bh && bh->undoHistory && bh->digiPrefs) bh->undoHistory->SetLimit(bh->digiPrefs->undoLimit);
}

BuilderApp::~BuilderApp() {
  // The frame's windows go after this, in no set order: no tool may keep a
  // view that goes before the tool's button.
  ForgetToolTarget(nullptr);
  delete toolState;
  toolState = nullptr;
  if (BuilderHost* bh = AsBuilderHost(GetHost())) {
    bh->Ops()->DestroyPrefs(bh);
    if (bh->messageUserData == this) bh->Ops()->SetMessageCallback(bh, nullptr, nullptr);
  }
  // After the preferences, which write the list's statement.
  DeleteEditorPrograms(this);
  if (g_builderApp == this) g_builderApp = nullptr;
}

BuilderApp* BuilderApp::Current() { return g_builderApp; }

UINT32 BuilderApp::GetTag() { return kTagBuilderApp; }

BOOL BuilderApp::IsKindOf(UINT32 tag) { return tag == kTagBuilderApp || AuthApp::IsKindOf(tag); }

INT32 BuilderApp::Run() {
  exTRY {
    running = TRUE;
    ShowSplashScreen(this);
    // The digitizer when the preference asks for it; the main window
    // layout: the tool palette, the Tools window and the Browser.
    if (BuilderHost* bh = AsBuilderHost(GetHost()); bh && bh->digiPrefs && bh->digiPrefs->digitizer)
      SetDigitizer(TRUE);
    BuildToolPalette();
    OpenToolsWindows();
    OpenBrowsers();
    if (BuilderHost* bh = AsBuilderHost(GetHost())) bh->Ops()->ScanScriptPath(bh);
    RunStartupUpdateCheck(this);
    RunBatchCommandLine(this);
    while (running) PumpOnce();
  }
  exCATCH {
    // An error of the start-up steps skips the loop; it goes on to the
    // next outer frame once the shutdown steps below have run.
    exMarkRethrow();
  }
  exEND
  if (inet* net = GetHost() ? GetHost()->GetInet() : nullptr) inet::WaitForDownload(net);
  // A palette the desktop closed before the loop ended is gone already.
  if (ToolPaletteLives()) {
    // The palette's buttons go with it: the commands and keys find none.
    frWindow* palette = toolPalette;
    toolPalette = nullptr;
    axisTool = nullptr;
    panTool = moveTool = nullptr;
    for (frToolButton*& b : toolButtons) b = nullptr;
    palette->Close();
  }
  SetDigitizer(FALSE);
  exPopTry(FALSE);
  return exitCode;
}

void BuilderApp::ReportError() {
  CHAR text[2 * kLastErrorTextBytes + 64];
  FormatLastError(GetHost(), text, sizeof text);
  if (batch) {
    OutputPrintf(GetHost(), "%s", text);
  } else {
    ShowMessage(text);
  }
  LastError().message[0] = 0;
}

void BuilderApp::SetCurrentPanel(frWindow* panel) {
  if (panel && !panel->IsKindOf(kTagViewWindow)) return;
  AuthApp::SetCurrentPanel(panel);
}

// Seams: the project commands and the small dialogs fill these.
frWindow* BuilderApp::FindModelDocumentByFile(const CHAR*) { return nullptr; }

void BuilderApp::SetCurrentObject(frObject* object) {
  if (!running) {
    currentObject = nullptr;
    return;
  }
  currentObject = object;
  BroadcastState(kNoticeCurrentObject, LowWord(object));
}

rnRender* BuilderApp::CreateRenderComponent(frWindow*, const INT32* bounds, INT32 kind, rnScreenMode* mode) {
  rnRender* device = nullptr;
  exTRY {
    if (kind == kRenderKindSoftware && g_renderFactory(GetHost(), &device) != 0) device = nullptr;
    if (device && device->Ops()->InitRender(device, bounds, mode) != 0) {
      rnRender* failed = device;
      device = nullptr;
      failed->vtbl->Release(failed);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    if (device) device->vtbl->Release(device);
    device = nullptr;
    exPopTry(FALSE);
  }
  exEND
  return device;
}

// The arm's pose (always one while it is open: the identity when its packet
// failed), TRUE while a button is down; recorded poses, when a list is
// installed, stand in for the arm.
BOOL BuilderApp::ReadDigitizerPose(REAL* transform) {
  if (digitizer == 0) return FALSE;
  if (HasRecordedDigitizerPoses()) return ReadRecordedDigitizerPose(transform);
  return ::ReadDigitizerPose(transform) != 0;
}
void BuilderApp::ShowMessage(const CHAR* text) { ShowMessageF("%s", text ? text : ""); }
// The Messages window: 300 x 180 at the work area's right edge, hidden
// rather than deleted when the user closes it.
frWindow* BuilderApp::GetMessagesWindow() {
  osWinSvcFull* svc = GetService();
  if (messagesWindow || !svc || !GetFrameWindow()) return messagesWindow;
  INT32 work[4] = {0, 0, 0, 0};
  svc->Ops()->GetWorkArea(svc, work);
  const frRect bounds{work[2] - 310, 40, work[2] - 10, 220};
  messagesWindow = new frOutputWindow(GetFrameWindow(), bounds, "Messages", kTagMessagesLayout, 0);
  messagesWindow->stateFlags |= kWinStateHideOnClose;
  return messagesWindow;
}

void BuilderApp::CloseMessagesWindow() {
  if (frWindow* window = messagesWindow) {
    messagesWindow = nullptr;
    window->Destroy(1);
  }
}

void BuilderApp::PrintMessage(const CHAR* text, BOOL show) {
  frWindow* window = GetMessagesWindow();
  if (window && window->IsKindOf(kTagOutw))
    frOutputWindow::Printf(static_cast<frOutputWindow*>(window), show, "%s", text ? text : "");
}
// The name-conflict question (1 merge, 2 cancel, 3 replace); a batch run
// has nobody to ask and cancels.
INT32 BuilderApp::AskNameConflict(const CHAR* name) {
  if (batch) return kConflictCancelItem;
  auto* dialog = new ConflictDialog(name);
  const INT32 answer = dialog->RunModal(nullptr);
  delete dialog;
  return answer;
}

frWindow* BuilderApp::GetProjectPanel() { return FindWindowByTag(kTagProjectPanel); }

void BuilderApp::UnbindMapInViews(void*) {}

frView* BuilderApp::GetActiveViewPane() {
  // The pane counts only while it still lies inside a 3D view window that
  // is open in the frame.
  frLink* frame = GetFrameWindow();
  for (frLink* l = activeRenderPane; l && frame; l = l->Parent()) {
    if (l->IsKindOf(kTagViewWindow) && l->Parent() == frame) return activeRenderPane;
  }
  return nullptr;
}

INT32 BuilderApp::RouteToEditors(frObject* object, frEvent* event) {
  if (!running) {
    currentObject = nullptr;
    return 0;
  }
  if (!event) return 0;
  // The model document of the object (or of the current object), the
  // behaviour panel and the project window, each through its own routing (a
  // window's HandleEvent would climb back to this object). The model
  // document answers the undo commands it keeps.
  frObject* model = object ? object : currentObject;
  if (frWindow* doc = model ? FindModelDocument(model) : nullptr; doc && IsUndoCommand(event))
    if (doc->HandleEvent(event)) return 1;
  if (frWindow* behaviors = FindWindowByTag(kTagBehaviorPanel); behaviors && behaviors->IsKindOf(kTagStandIn))
    if (static_cast<BehaviorPanel*>(behaviors)->RouteCommand(event)) return 1;
  if (ProjectPanel* project = FindProjectPanel(this)) return project->RouteCommand(event);
  return 0;
}

BOOL BuilderApp::ValidateName(const CHAR* text, BOOL report) {
  const CHAR* message = nullptr;
  if (!text) text = "";
  if (strcasecmp(text, kReservedName) == 0) {
    message = kReservedNameMessage;
  } else if (!std::isalpha(static_cast<unsigned char>(text[0]))) {
    message = kBadNameMessage;
  } else {
    for (const CHAR* c = text; *c; ++c) {
      const unsigned char u = static_cast<unsigned char>(*c);
      if (!std::isalnum(u) && u != '_' && u != '-') {
        message = kBadNameMessage;
        break;
      }
    }
  }
  if (message && report) ShowMessage(message);
  return message == nullptr;
}

void BuilderApp::OpenInBrowser(frObject*) {}

void BuilderApp::BroadcastState(INT32 what, UINT32 value) {
  AppStateNotice notice{what, value};
  Broadcast(nullptr, kNotifyAppState, &notice);
}

namespace {

UINT32 ColorWord(ctColor c) {
  UINT32 w;
  std::memcpy(&w, &c, sizeof w);
  return w;
}

}  // namespace

void BuilderApp::SetForeColor(ctColor color) {
  foreColor = color;
  BroadcastState(kNoticeForeColor, ColorWord(color));
}

void BuilderApp::SetBackColor(ctColor color) {
  backColor = color;
  BroadcastState(kNoticeBackColor, ColorWord(color));
}

// The arm on serial port 1 at 72 units an inch, asking the user whether to
// retry after failed reads; recorded poses, when a list is installed, stand
// in for it without a port.
UINT32 BuilderApp::SetDigitizer(BOOL on) {
  if ((digitizer != 0) == (on != FALSE)) return digitizer;
  if (!on) {
    digitizer = 0;
    CloseDigitizer();
    return 0;
  }
  if (HasRecordedDigitizerPoses() || OpenDigitizer(72.0f, ConfirmDigitizerRetry)) {
    digitizer = 1;
    return digitizer;
  }
  ShowMessage("Digitizer initialization failed.");
  return digitizer;
}

void BuilderApp::UpdateTitle(const CHAR* name) {
  CHAR pattern[256];
  CHAR title[512];
  if (name) {
    if (!LoadToolString(GetHost(), kStrCaptionNamed, pattern, sizeof pattern)) std::strcpy(pattern, "%s");
    SubstituteName(pattern, name, title, sizeof title);
  } else {
    if (!LoadToolString(GetHost(), kStrCaption, title, sizeof title)) title[0] = 0;
  }
  if (HWND frame = GetMainWindow()) SetWindowTextA(frame, title);
}

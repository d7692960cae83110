// The application base: construction, the loop cycle with its error
// reporting, the application-wide commands and the broadcasts to the
// frame's windows.
#include "framework/frApp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/exSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/taskSvc.h"
#include "frame/frObject.h"
#include "framework/WindowLayout.h"
#include "framework/frClipboard.h"
#include "framework/frFrameWindow.h"
#include "framework/frMenuItem.h"
#include "framework/frView.h"
#include "framework/osWinSvc.h"

namespace {

frApp* g_frApp = nullptr;
frLastError g_lastError{};
std::thread::id g_interfaceThread;

// Priorities of the update tasks a cycle runs.
constexpr UINT32 kLowestUpdatePriority = 1;
constexpr UINT32 kHighestUpdatePriority = 0xFFFF;

void RunDueTimers(spInstance* host) {
  if (taskSvc* tasks = host ? host->GetTask() : nullptr) tasks->Ops()->RunTimers(tasks);
}

void RunDueUpdateTasks(spInstance* host) {
  if (taskSvc* tasks = host ? host->GetTask() : nullptr)
    tasks->Ops()->RunUpdateTasks(tasks, kLowestUpdatePriority, kHighestUpdatePriority);
}

// Copies at most size − 1 characters and always ends the text.
void CopyText(CHAR* to, INT32 size, const CHAR* from) {
  if (size <= 0) return;
  std::snprintf(to, static_cast<size_t>(size), "%s", from ? from : "");
}

}  // namespace

frLastError& LastError() { return g_lastError; }

INT32 CaptureLastError() {
  frLastError& e = g_lastError;
  e.code = exGetErrorCode();
  e.line = exGetErrorLine();
  // The service's texts are read into a buffer of our own size: at most 255
  // characters and the NUL, whatever the service holds.
  exGetErrorFile(e.file, kLastErrorTextBytes);
  e.file[kLastErrorTextBytes - 1] = 0;
  exGetErrorMessage(e.message, kLastErrorTextBytes);
  e.message[kLastErrorTextBytes - 1] = 0;
  return e.code;
}

void FormatLastError(spInstance* host, CHAR* text, INT32 size) {
  if (!text || size <= 0) return;
  const frLastError& e = g_lastError;
  CHAR base[kLastErrorTextBytes] = {};
  osSupSvc* sup = host ? host->GetOsSup() : nullptr;
  const INT32 length = sup && e.code >= 0
                           ? sup->Ops()->LoadString(sup, kErrorStringBase + static_cast<UINT32>(e.code), base,
                                                    kLastErrorTextBytes)
                           : 0;
  if (length <= 0) std::snprintf(base, sizeof base, "Error %ld", static_cast<long>(e.code));
  // The string-table text and the message are arguments, never formats.
  if (e.message[0])
    std::snprintf(text, static_cast<size_t>(size), "%s: '%s'", base, e.message);
  else
    CopyText(text, size, base);
}

BOOL frAppIsInterfaceThread() { return g_frApp && std::this_thread::get_id() == g_interfaceThread; }

void frAppOnAllocationFailure() {
  // A raise jumps to the innermost frame of the error service, which belongs
  // to the user-interface thread: only there, and only inside a frame, does
  // a failed allocation become error 1. Elsewhere the language's own failure
  // stands (a raise without a frame would end the process).
  exSys* sys = frAppIsInterfaceThread() ? exGetSys() : nullptr;
  if (sys && sys->depth >= 0) exThrow(exErrOutOfMemory, exNoWhere);
  // exThrow returns while the innermost frame already holds an error.
  throw std::bad_alloc();
}

frApp* frApp::Current() { return g_frApp; }

frApp::frApp(spInstance* h) : frEventNode(nullptr), host(h) {
  g_frApp = this;
  Init(nullptr);
}

frApp::frApp(spInstance* h, const INT32* frameRect) : frEventNode(nullptr), host(h) {
  g_frApp = this;
  Init(frameRect);
}

void frAppUpdateSink(frObject* object, INT32 reason, INT32 parm) {
  if (frApp* app = frApp::Current())
    app->Broadcast(object, reason,
                   reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<UINT32>(parm))));
}

void frApp::Init(const INT32* frameRect) {
  g_interfaceThread = std::this_thread::get_id();
  frameWindow = new frFrameWindow(this, frameRect);
  clipboard = new frClipboard();
  std::set_new_handler(frAppOnAllocationFailure);
  currentPanel = nullptr;
  currentToolButton = nullptr;
  lastReportedError = exErrNone;
  exitCode = 0;
  pumpWait = TRUE;
  currentLayouts = new WindowLayoutList();
  defaultLayouts = new WindowLayoutList();
}

frApp::~frApp() {
  if (UndoHistory* undo = GetUndoHistory()) undo->Clear();
  if (frameWindow) {
    frFrameWindow* frame = frameWindow;
    frameWindow = nullptr;
    frame->Destroy(1);
  }
  delete clipboard;
  clipboard = nullptr;
  delete defaultLayouts;
  delete currentLayouts;
  defaultLayouts = currentLayouts = nullptr;
  keyListeners.clear();
  commandListeners.clear();
  idleListeners.clear();
  if (std::get_new_handler() == frAppOnAllocationFailure) std::set_new_handler(nullptr);
  if (g_frApp == this) g_frApp = nullptr;
}

UINT32 frApp::GetTag() { return kTagFapp; }

BOOL frApp::IsKindOf(UINT32 tag) { return tag == kTagFapp || frEventNode::IsKindOf(tag); }

frEventNode* frApp::GetFocusTarget() { return this; }

INT32 frApp::HandleEvent(frEvent* event) { return OnEvent(event); }

osWinSvcFull* frApp::GetService() const { return OsWinSvcOf(host); }

UndoHistory* frApp::GetUndoHistory() const {
  BuilderHost* builder = AsBuilderHost(host);
  return builder ? builder->undoHistory : nullptr;
}

INT32 frApp::Run() {
  running = TRUE;
  while (running) PumpOnce();
  return exitCode;
}

frEventNode* frApp::GetToolController(UINT32) { return nullptr; }

void frApp::PumpOnce() {
  if (beforePump) beforePump();
  INT32 captured = 0;
  exTRY {
    RunDueTimers(host);
    RunDueUpdateTasks(host);
    if (frameWindow) frameWindow->Idle(pumpWait);
    RunDueTimers(host);
    // A listener may leave the list while it is told: the walk goes over a
    // copy and skips those no longer listed.
    const std::vector<frWindow*> idle = idleListeners;
    osWinSvcFull* svc = GetService();
    for (frWindow* w : idle) {
      if (std::find(idleListeners.begin(), idleListeners.end(), w) == idleListeners.end()) continue;
      frEvent event{};
      event.type = frNULL;
      if (svc) svc->Ops()->DeliverEvent(svc, w, &event);
      RunDueTimers(host);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    captured = CaptureLastError();
    if (!captured) captured = g_lastError.code = exCaught_;
    if (UndoHistory* undo = GetUndoHistory()) undo->AbortGroup();
    if (osSupSvc* sup = host ? host->GetOsSup() : nullptr) {
      sup->cursorLock = 0;
      sup->Ops()->SetCursorShape(sup, kCursorArrow);
    }
    exPopTry(FALSE);
  }
  exEND
  if (captured != 0 && captured != lastReportedError) {
    lastReportedError = captured;
    ReportError();
    g_lastError.message[0] = 0;
  }
  RunDueTimers(host);
  if (running && onIdle) onIdle(this);
}

void frApp::ReportError() {
  CHAR text[2 * kLastErrorTextBytes + 8];
  FormatLastError(host, text, sizeof text);
  ShowMessageF("%s", text);
  g_lastError.message[0] = 0;
}

INT32 frApp::OnEvent(frEvent* event) {
  if (!event) return 0;
  UndoHistory* undo = GetUndoHistory();
  switch (event->type) {
    case frMENU:
      switch (event->value) {
        case kCmdToggleUndo:
          if (undo) undo->ToggleUndo();
          return 1;
        case kCmdUndo:
          if (undo) undo->Undo();
          return 1;
        case kCmdRedo:
          if (undo) undo->Redo();
          return 1;
        case kCmdExitCommand:
          running = FALSE;
          return 1;
        default:
          return 0;
      }
    case frMENUINIT: {
      auto* item = FromLowWord<frMenuItem>(event->value);
      if (!item) return 0;
      const BOOL canUndo = undo && undo->undoStack.head != nullptr;
      const BOOL canRedo = undo && undo->redoStack.head != nullptr;
      BOOL enable = FALSE;
      switch (item->id) {
        case kCmdToggleUndo:
          enable = undo && (undo->undoNext ? canUndo : canRedo);
          break;
        case kCmdUndo:
          enable = canUndo;
          break;
        case kCmdRedo:
          enable = canRedo;
          break;
        case kCmdExitCommand:
          enable = TRUE;
          break;
        default:
          return 0;
      }
      if (!enable) return 0;
      item->Enable(TRUE);
      return 1;
    }
    case frDROP_DRAG:
      if (osSupSvc* sup = host ? host->GetOsSup() : nullptr) sup->Ops()->SetCursorShape(sup, kCursorDrop);
      return 1;
    default:
      return 0;
  }
}

void frApp::Broadcast(void* source, INT32 type, void* data) {
  if (!frameWindow) return;
  if (type == 2 || type == 12 || type == 31) {
    // These notifications may take windows out of the frame: walk a copy and
    // tell only those still in it. A window that left may be gone as well,
    // so it is looked for among the frame's children, never read itself.
    std::vector<frLink*> children;
    for (frLink* c = frameWindow->FirstChild(); c; c = c->Next()) children.push_back(c);
    for (frLink* c : children) {
      frLink* live = frameWindow ? frameWindow->FirstChild() : nullptr;
      while (live && live != c) live = live->Next();
      if (live && live->IsKindOf(kTagView)) static_cast<frView*>(live)->Notify(source, type, data);
    }
    return;
  }
  for (frLink* c = frameWindow->FirstChild(); c; c = c->Next())
    if (c->IsKindOf(kTagView)) static_cast<frView*>(c)->Notify(source, type, data);
}

frWindow* frApp::FindWindowByTag(UINT32 tag) {
  if (!frameWindow) return nullptr;
  for (frLink* c = frameWindow->FirstChild(); c; c = c->Next())
    if (c->IsKindOf(tag)) return static_cast<frWindow*>(c);
  return nullptr;
}

void frApp::SetCurrentPanel(frWindow* panel) { currentPanel = panel; }

namespace {

void PrependListener(std::vector<frWindow*>& list, frWindow* window) {
  if (window) list.insert(list.begin(), window);
}

void RemoveListener(std::vector<frWindow*>& list, frWindow* window) {
  auto at = std::find(list.begin(), list.end(), window);
  if (at != list.end()) list.erase(at);
}

}  // namespace

void frApp::AddIdleListener(frWindow* window) { PrependListener(idleListeners, window); }
void frApp::RemoveIdleListener(frWindow* window) { RemoveListener(idleListeners, window); }
void frApp::AddKeyListener(frWindow* window) { PrependListener(keyListeners, window); }
void frApp::RemoveKeyListener(frWindow* window) { RemoveListener(keyListeners, window); }
void frApp::AddCommandListener(frWindow* window) { PrependListener(commandListeners, window); }
void frApp::RemoveCommandListener(frWindow* window) { RemoveListener(commandListeners, window); }

// frApp: the framework's application object ('fapp'). An event node
// without parent that owns the main frame window object (whose parent it
// is, so events that no window handles climb to it), the listener lists,
// the window layout lists and the clipboard object; it runs the loop one
// cycle at a time, reports each distinct error that escapes a cycle once,
// and answers Undo, Redo, Toggle Undo and Exit with their enable queries.
// Exactly one application exists; the framework reaches it through
// frApp::Current, which the most derived constructor sets.
#pragma once

#include <functional>
#include <vector>

#include "core/kernel/exCodes.h"
#include "core/kernel/frEvent.h"
#include "framework/frEventNode.h"

struct spInstance;
struct UndoHistory;
struct osWinSvcFull;
class frFrameWindow;
class frView;
class frWindow;
class frClipboard;
struct frObject;
class WindowLayoutList;

// The application-wide commands.
constexpr UINT32 kCmdToggleUndo = 40009;
constexpr UINT32 kCmdUndo = 40010;
constexpr UINT32 kCmdRedo = 40011;
constexpr UINT32 kCmdExitCommand = 40017;

// Error texts are string-table entries from this id on (64 + code).
constexpr UINT32 kErrorStringBase = 64;
// Cursor kinds of the input service.
constexpr INT32 kCursorArrow = 1;
constexpr INT32 kCursorDrop = 5;

// The last error a handler caught, as CaptureLastError copied it: the
// texts hold at most 255 characters and the NUL.
constexpr INT32 kLastErrorTextBytes = 256;
struct frLastError {
  INT32 code;
  INT32 line;
  CHAR file[kLastErrorTextBytes];
  CHAR message[kLastErrorTextBytes];
};
// The program-wide record (user-interface thread).
frLastError& LastError();

// Copies the error service's current code, line, file and message into
// LastError(); answers the code.
INT32 CaptureLastError();

// The text ReportError shows for the captured error: string 64 + code
// ("Error %ld" without one), then ": '<message>'" when a message was
// captured. Never used as a format. Cut to size − 1 characters.
void FormatLastError(spInstance* host, CHAR* text, INT32 size);

class frApp : public frEventNode {
 public:
  // The application without a frame rectangle (the frame takes the work
  // area) and with one (left, top, right, bottom).
  explicit frApp(spInstance* host);
  frApp(spInstance* host, const INT32* frameRect);
  ~frApp() override;

  static frApp* Current();

  // frTag / frEventNode.
  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  frEventNode* GetFocusTarget() override;
  INT32 HandleEvent(frEvent* event) override;

  // The application's own operations, in this order.
  virtual INT32 Run();
  // The interaction controller a view pane of that kind uses; none here.
  virtual frEventNode* GetToolController(UINT32 paneTag);
  virtual void PumpOnce();
  virtual void ReportError();
  virtual INT32 OnEvent(frEvent* event);
  virtual void Broadcast(void* source, INT32 type, void* data);
  virtual frWindow* FindWindowByTag(UINT32 tag);
  virtual void SetCurrentPanel(frWindow* panel);

  spInstance* GetHost() const { return host; }
  osWinSvcFull* GetService() const;
  UndoHistory* GetUndoHistory() const;
  frFrameWindow* GetFrameWindow() const { return frameWindow; }
  frWindow* GetCurrentPanel() const { return currentPanel; }
  BOOL IsRunning() const { return running; }
  // The window-system service resets this on a key, a command, an opened
  // document and a press, so the same error is reported again after a new
  // user action.
  void ResetLastReportedError() { lastReportedError = exErrNone; }

  // The listener lists. A window adds itself when it is made (in front, so
  // the newest is asked first) and removes itself when it ends; the lists
  // never own their windows. Idle listeners get frNULL every cycle; key and
  // command listeners are offered the keys, commands and enable queries
  // that the target window left unhandled.
  void AddIdleListener(frWindow* window);
  void RemoveIdleListener(frWindow* window);
  void AddKeyListener(frWindow* window);
  void RemoveKeyListener(frWindow* window);
  void AddCommandListener(frWindow* window);
  void RemoveCommandListener(frWindow* window);
  const std::vector<frWindow*>& IdleListeners() const { return idleListeners; }
  const std::vector<frWindow*>& KeyListeners() const { return keyListeners; }
  const std::vector<frWindow*>& CommandListeners() const { return commandListeners; }

  // Fields, in order.
  frFrameWindow* frameWindow = nullptr;
  std::vector<frWindow*> idleListeners;
  BOOL running = FALSE;
  frClipboard* clipboard = nullptr;  // made by Init after the frame
  frWindow* currentPanel = nullptr;
  WindowLayoutList* currentLayouts = nullptr;
  WindowLayoutList* defaultLayouts = nullptr;
  frWindow* currentToolButton = nullptr;
  spInstance* host = nullptr;
  INT32 lastReportedError = exErrNone;
  INT32 exitCode = 0;
  std::vector<frWindow*> commandListeners;
  std::vector<frWindow*> keyListeners;
  BOOL pumpWait = TRUE;

  // Program seams, not operations: run before each cycle (the presenter's
  // turn) and after each cycle while running (the first is the first idle).
  std::function<void()> beforePump;
  std::function<void(frApp*)> onIdle;

 protected:
  // Frame, clipboard, allocation-failure handler, cleared state, layouts.
  void Init(const INT32* frameRect);
};

// The authoring units' update sink (frObject::SetUpdateSink): a unit's
// notice reaches every window through the application's broadcast, the
// parameter as the data word; nothing while no application exists. The
// framework's configuration installs it (FrameworkConfiguration.h).
void frAppUpdateSink(frObject* object, INT32 reason, INT32 parm);

// The allocation-failure handler Init installs: on the user-interface
// thread inside an error frame it raises error 1; elsewhere (another
// thread, or no frame armed) it is the language's own failure.
void frAppOnAllocationFailure();
// The thread the application was made on.
BOOL frAppIsInterfaceThread();

// AuthApp ('Auth'): the authoring tools' application, an frApp with the
// editor-program list and the tool link's receiver list, and the kernel's
// AuthoringApp (host, batch mode, update notices) for the layers below.
// The tool's own application derives from it. The tool link records each
// typed message it is handed and the receiver list stays empty: the tool
// registers no receivers, and the editor programs come later.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/kernel/AuthoringApp.h"
#include "revuriz/frApp.h"
#include "revuriz/frFrameWindow.h"

class EditorProgramList;

// A typed message for the tool link: {data word, kind, length, data, sender}.
struct ToolMessage {
  UINT32 dataWord;
  UINT32 kind;
  UINT32 length;
  const CHAR* data;
  UINT32 sender;
};

// What the tool link was handed.
struct RecordedToolMessage {
  UINT32 dataWord;
  UINT32 kind;
  UINT32 length;
  std::string data;  // the bytes as they came (length of them)
  UINT32 sender;
};

// An event as the application's delivery log keeps it.
struct RecordedEvent {
  INT32 type;
  UINT32 value;
  UINT32 modifiers;
  UINT32 message;    // the window message, 0 for none
  std::string path;  // frOPENDOCUMENT: the path text
};

// A receiver of typed messages: (key, data, length) → a reply buffer or none.
typedef void* (*ToolReceiverCallback)(UINT32 key, const void* data, UINT32 length);
struct ToolReceiver {
  UINT32 key;  // FourCC
  ToolReceiverCallback callback;
};

class AuthApp : public frApp, public AuthoringApp {
 public:
  // Makes the frame (its window object and kind-6 platform window) and
  // publishes it on the desktop; the frame takes the rectangle when one is
  // given, else the work area.
  explicit AuthApp(spInstance* host);
  AuthApp(spInstance* host, const INT32* frameRect);
  ~AuthApp() override;

  // The application when it is an AuthApp, else null.
  static AuthApp* Current();

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;

  // The window-system service's delivery of one event to a window: its focus
  // target handles it (what it leaves climbs to the application); without a
  // window the application handles it. Each delivery is logged in `events`.
  using frApp::HandleEvent;
  INT32 HandleEvent(frWindow* target, frEvent* event);

  // The tool link: a message record from another tool.
  void OnToolMessage(const ToolMessage& message);
  // The receiver for a key, or null.
  const ToolReceiver* FindReceiver(UINT32 key) const;

  // The splash screen: shown while set; the first handled user action ends
  // it (the splash dialog's EndModal with 1 once the dialogs come).
  BOOL IsSplashShown() const { return splashShown; }
  void EndSplash();

  // AuthoringApp's: updates and messages go nowhere until the tool's windows come.
  void SendUpdate(frObject*, UINT32, UINT32) override {}
  void Message(INT32, void*, void*) override {}

  spInstance* GetHost() const { return frApp::GetHost(); }

  EditorProgramList* editorPrograms = nullptr;  // none until the editor programs come
  std::vector<ToolReceiver> receivers;
  std::vector<RecordedToolMessage> toolMessages;
  BOOL splashShown = FALSE;
  INT32 splashEnds = 0;

  // The delivery log, and the commands whose enable queries the delivery
  // answers itself (for windows a test stands in for; Exit is the
  // application's own).
  std::vector<RecordedEvent> events;
  std::vector<UINT32> enabledCommands;

  // Called once the frame exists (the start lock is let go then).
  static std::function<void()> onFramePublished;

 private:
  void PublishFrame();
};

// AuthApp ('Auth'): the authoring tools' application, an frApp with the
// editor-program list and the tool link (the handlers of typed messages
// from other tools), and the kernel's AuthoringApp (host, batch mode, update
// notices) for the layers below. The tool's own application derives from
// it; the tool registers no handlers itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/kernel/AuthoringApp.h"
#include "framework/frApp.h"
#include "framework/frFrameWindow.h"
#include "revuriz/ToolLink.h"

class EditorProgramList;

// An event as the application's delivery log keeps it.
struct RecordedEvent {
  INT32 type;
  UINT32 value;
  UINT32 modifiers;
  UINT32 message;    // the window message, 0 for none
  std::string path;  // frOPENDOCUMENT: the path text
};

// Installs the window-system service's calls into the application
// (osWinSvcAppAccess): the application is the AuthApp in force; events to
// windows go through its HandleEvent and its delivery log, other tools'
// messages and command-line settings to its tool link, each posted event
// ends its splash screen, and the frame's end stops the video service. The
// tool's configuration installs it (ToolConfiguration.h).
void InstallAuthAppServiceAccess();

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

  // A message record from another tool, handed to the tool link.
  void OnToolMessage(const ToolMessage& message);
  // The tool link, made by the constructor, living as long as the application.
  ToolLink* GetToolLink() const { return toolLink; }

  // The splash screen: shown while set; the first handled user action ends
  // it (the splash dialog's EndModal with 1 once the dialogs come).
  BOOL IsSplashShown() const { return splashShown; }
  void EndSplash();

  // AuthoringApp's: updates and messages go nowhere until the tool's windows come.
  void SendUpdate(frObject*, UINT32, UINT32) override {}
  void Message(INT32, void*, void*) override {}

  spInstance* GetHost() const { return frApp::GetHost(); }

  EditorProgramList* editorPrograms = nullptr;  // none until the editor programs come
  ToolLink* toolLink = nullptr;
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

// The application object as the window-system service meets it: a
// stand-in of the authoring application ('Auth') that makes the main frame
// (a kind-6 platform window), runs the pump loop while its running flag is
// set, records every event the service delivers and every tool-link record
// it is handed, ends on Exit (40017) with its exit code, and waits for the
// URL service's download worker before it is torn down. The seams of the
// real application's Run (splash, digitizer, layout, update check) are
// there and do nothing; the idle seam serves --screenshot.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/kernel/AuthoringApp.h"
#include "core/kernel/frEvent.h"
#include "revuriz/frWindow.h"

struct osWinSvcFull;

constexpr UINT32 kCmdExitCommand = 40017;

// A typed message for the tool link: {data word, kind, length, data, sender}.
struct ToolMessage {
  UINT32 dataWord;
  UINT32 kind;
  UINT32 length;
  const CHAR* data;
  UINT32 sender;
};

// What the stand-in saw.
struct RecordedEvent {
  INT32 type;
  UINT32 value;
  UINT32 modifiers;
  UINT32 message;    // the window message, 0 for none
  std::string path;  // frOPENDOCUMENT: the path text
};
struct RecordedToolMessage {
  UINT32 dataWord;
  UINT32 kind;
  UINT32 length;
  std::string data;  // the bytes as they came (length of them)
  UINT32 sender;
};

class AuthApp final : public AuthoringApp {
 public:
  // Makes the frame (its window object and kind-6 platform window) through
  // the host's window-system service, titled with string 18.
  explicit AuthApp(spInstance* host);
  ~AuthApp() override;

  static AuthApp* Current();
  UINT32 GetTag() const { return kTagAuth; }

  // The pump: arms a handler frame, sets the running flag, runs the seams,
  // pumps until Exit, then waits for the download worker; the exit code.
  INT32 Run();
  // One pump step: the service's loop (waiting for the first message when
  // asked) inside a handler frame whose error is recorded, then the idle seam.
  void PumpOnce(BOOL wait);

  INT32 HandleEvent(frWindow* target, frEvent* event);
  void OnToolMessage(const ToolMessage& message);

  // AuthoringApp's.
  void SendUpdate(frObject*, UINT32, UINT32) override {}
  void Message(INT32, void*, void*) override {}

  // The listener lists: windows offered the keys, and the commands and
  // enable queries, that their target left unhandled. A window adds itself
  // when created (in front, so the newest is asked first) and removes
  // itself when it ends.
  void AddKeyListener(frWindow* window);
  void RemoveKeyListener(frWindow* window);
  void AddCommandListener(frWindow* window);
  void RemoveCommandListener(frWindow* window);
  const std::vector<frWindow*>& KeyListeners() const { return keyListeners_; }
  const std::vector<frWindow*>& CommandListeners() const { return commandListeners_; }

  // The splash screen: shown while set; the first handled user action ends
  // it (the splash dialog's EndModal with 1 once the dialogs come).
  BOOL IsSplashShown() const { return splashShown; }
  void EndSplash();

  BOOL running = FALSE;
  // The code of the last error the loop reported; a new user action clears it
  // so that the same error is reported again.
  INT32 lastReportedError = 0;
  BOOL splashShown = FALSE;
  INT32 splashEnds = 0;
  INT32 exitCode = 0;
  frWindow* frame = nullptr;
  std::vector<RecordedEvent> events;
  std::vector<RecordedToolMessage> toolMessages;
  std::vector<INT32> errorsReported;  // codes the pump step caught
  // The commands whose menu items the stand-in enables (its own Exit; a
  // test adds those a focused window would enable).
  std::vector<UINT32> enabledCommands{kCmdExitCommand};
  // Called after each pump step while running (the first is the first idle).
  std::function<void(AuthApp*)> onIdle;
  // The pump's manner: wait in the loop for the first message (headless),
  // or not, with a turn of the caller's (the presenter's) before each step.
  BOOL waitInLoop = TRUE;
  std::function<void()> beforePump;
  // Called once the frame exists (the start lock is let go then).
  static std::function<void()> onFramePublished;

 private:
  osWinSvcFull* service_ = nullptr;
  frEventNode* node_ = nullptr;
  std::vector<frWindow*> keyListeners_;
  std::vector<frWindow*> commandListeners_;
};

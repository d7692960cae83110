// The running authoring application as the kernel reaches it: one
// process-wide pointer, set by the application's constructor and null in
// programs without one (the script editor, the exporter, the player). The
// kernel reads the host, the batch-mode flag and the main window from it.
#pragma once

#include "generic/Types.h"
#include "platform/win/User.h"

struct spInstance;
struct frObject;

// Messages the engine sends the application.
constexpr INT32 amAppGroupName = 33;

class AuthoringApp {
 public:
  AuthoringApp(const AuthoringApp&) = delete;
  AuthoringApp& operator=(const AuthoringApp&) = delete;

  spInstance* GetHost() const { return host_; }
  // TRUE when the program runs with the "batch" switch: messages go to the
  // log file instead of message boxes.
  BOOL IsBatchMode() const { return batchMode_; }
  // The main frame window from the host's window-system service; 0 without
  // a host or service, or before the frame exists.
  HWND GetMainWindow() const;

  // Passes an update notice (reason, parameter) for an authoring unit on to
  // the unit's views.
  virtual void SendUpdate(frObject* unit, UINT32 reason, UINT32 parameter) = 0;
  // The application's message operation: a message from a sender (0: the
  // engine) with its parameter. The engine sends amAppGroupName with a group
  // name of up to 64 characters each time a group name command is
  // performed; what the application does with it is its own.
  virtual void Message(INT32 message, void* sender, void* parameter) = 0;

 protected:
  AuthoringApp(spInstance* host, BOOL batchMode) : host_(host), batchMode_(batchMode) {}
  // The tool's application learns the switch once its frame's service has
  // the command line.
  void SetBatchMode(BOOL on) { batchMode_ = on; }
  virtual ~AuthoringApp() = default;

 private:
  spInstance* host_;
  BOOL batchMode_;
};

// The running application, or null. The application stores itself while it
// is constructed and clears the pointer when destroyed; user-interface thread only.
AuthoringApp* GetAuthoringApp();
void SetAuthoringApp(AuthoringApp* app);

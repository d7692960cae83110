// The browser host harness of the control tests: the platform's control host
// (platform/win/ControlHost.h) with, when the page asks for it, a fake of the
// debugger's debug-control object in low memory that the page window's
// external object hands out as "KemraDebugControl".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win/ControlHost.h"

struct IDebugTarget;
struct IDebugControl2;

// The debugger's debug-control object as a page in the debugger offers it:
// a method-table object in low memory (its address fits the VT_I4 that
// carries it). It keeps the connected target as the debugger does.
struct FakeDebugControl {
  std::vector<std::string> connectVersions;  // every connect's version text
  int32_t disconnects = 0;
  int32_t failedDisconnects = 0;
  IDebugTarget* target = nullptr;     // the connected target
  int32_t singleStep = 0;             // the debugger's single-step state, told on connect
  std::vector<std::string> messages;  // messages shown (a wrong version)
  int32_t references = 1;
  IDebugControl2* object = nullptr;  // the low-memory object the page hands out

  // Switches single stepping as the debugger's user would (told to a connected target).
  HRESULT SwitchSingleStep(int32_t on);
};

class BrowserHost : public ControlHost {
 public:
  explicit BrowserHost(BrowserPage page);
  // Closes the control before its debug control goes.
  ~BrowserHost();

  FakeDebugControl* DebugControl() const { return debug_.get(); }

 private:
  std::unique_ptr<FakeDebugControl> debug_;
};

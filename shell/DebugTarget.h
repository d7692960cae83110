// The control's side of the debug link: the interface the script debugger's
// debug-control object holds on the control that connected to it (the
// debugger switches single stepping through it and releases it at
// disconnect). A component object interface of natural size: it lives
// outside engine data.
#pragma once

#include "platform/win/Com.h"

// {2EF227CA-11AA-11D2-BA3A-0060081AEDA8}
constexpr GUID IID_IDebugTarget = {
    0x2EF227CA, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};

// The version text a control gives the debug control when it connects.
constexpr const char* kDebugTargetVersion = "5.0.1.3749";

struct IDebugTarget : IUnknown {
  // The debugger ends its session: the control takes the debug control back
  // from its core and releases it.
  virtual HRESULT EndSession() = 0;
  // Single stepping of the core's script machine on (1) or off (0).
  virtual HRESULT SetSingleStep(int32_t doSingle) = 0;

 protected:
  ~IDebugTarget() = default;
};

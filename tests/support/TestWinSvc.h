// The window-system service (service 4) of a test application: a service in
// the host's pool whose main frame is a hidden window of the calling thread.
// The frame's procedure stores the frame in the service while it handles
// WM_CREATE and hands WM_USER+1 to the URL service's CompleteDownload, as the
// authoring application's frame does. Only the main-window and
// module-instance queries and the foreground test of both configurations are
// filled (TRUE until a test sets another answer); the window framework's
// other slots stay null.
#pragma once

#include <functional>

#include "core/kernel/osWinSvc.h"

// The factory (host, out service): the service with one reference and its
// frame made on the calling thread. 0 on success.
INT32 CreateTestWinSvc(spInstance* host, void** out);

// The answer of every test service's foreground test; the previous one is
// answered.
BOOL SetTestForeground(BOOL answer);

// Takes and dispatches the calling thread's messages (PeekMessageA,
// TranslateMessage, DispatchMessageA) until done() holds or timeoutMs have
// passed; answers done().
bool PumpMessagesUntil(const std::function<bool()>& done, uint32_t timeoutMs);

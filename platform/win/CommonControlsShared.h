// What InitCommonControlsEx calls to register the common control classes.
// Inside the platform library only.
#pragma once

namespace platform {

// Registers "SysTabControl32" (TabControl.cpp).
void RegisterTabControlClass();
// Registers "msctls_progress32" (ProgressBar.cpp).
void RegisterProgressBarClass();

}  // namespace platform

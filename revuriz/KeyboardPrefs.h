// The keyboard statement of the tool's preferences file reaches the
// window-system service's current accelerator table through the access
// installed here: read, the table replaces the service's bindings; written,
// it comes from them.
#pragma once

// Installs the preferences' keyboard access (the tool's configuration does
// so, ToolConfiguration.h).
void InstallKeyboardPrefs();

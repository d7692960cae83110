// The window layout block of the tool's preferences file reaches the
// application's two layout lists (framework/WindowLayout.h) through the
// access installed here.
#pragma once

// Installs the preferences' access to the application's lists (the tool's
// configuration does so, ToolConfiguration.h): Revuriz.prf's 'wifo' block is read
// into the default list of the host's application and copied into its
// current list; writing merges the current list into the default list when
// savewinfo is set and writes the default list.
void InstallWindowLayoutPrefs();

// How the authoring tool ties itself into the desktop: its document kinds
// in the settings store, its HTML Help documentation, the web addresses of
// the Help menu, and the check for a newer version (on request, or once a
// day at start), which downloads a small version file (UpdateVersionFile.h)
// and offers the page it names in dialog 360.
#pragma once

#include "generic/Types.h"
#include "revuriz/UpdateVersionFile.h"

class BuilderApp;

// Resources.
constexpr UINT32 kStrDocumentationFile = 28;   // "docs\revuriz.chm", below the program folder
constexpr UINT32 kStrDocumentationTopic = 29;  // its start topic
constexpr UINT32 kStrVersionFile = 30;         // the address of the version file
constexpr UINT32 kStrNoNewerVersion = 32;
constexpr UINT32 kDlgNewerVersion = 360;
// Dialog 360's items by their number in the template: Yes, No, the check box
// (control 1001) "Check automatically ...", the question (control 1002),
// formatted with the version.
constexpr INT32 kNewerVersionCheckItem = 3;
constexpr INT32 kNewerVersionTextItem = 4;

// Registers one document kind under HKEY_CLASSES_ROOT: the extension's key
// names the ProgID, the ProgID's key holds the description, its DefaultIcon
// the program file with the icon index (when given), its shell\open\command
// the quoted program (the command text, or this program for an empty text)
// and the quoted "%1" (when a command is given). FALSE when a key or value
// could not be written: the type's registration stops there.
BOOL RegisterFileType(const CHAR* extension, const CHAR* progId, const CHAR* description, const CHAR* icon,
                      const CHAR* command);

// The start-up step of Run: the daily check when the preference
// autoCheckUpdate is set. Batch runs show nothing and check nothing.
void RunStartupUpdateCheck(BuilderApp* app);

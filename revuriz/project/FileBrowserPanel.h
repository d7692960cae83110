// FileBrowserPanel ('blfp'): the stand-in for the file browser panel until
// the project windows come: a panel that shows one folder. The script-folder
// flag is kept as given.
#pragma once

#include "revuriz/StandInPanel.h"

constexpr UINT32 kTagFileBrowserPanel = MakeTag("blfp");
constexpr INT32 kFileBrowserPathSize = 256;

class FileBrowserPanel : public StandInPanel {
 public:
  FileBrowserPanel(BuilderApp* app, const CHAR* folder, const frRect& bounds, INT32 flags, BOOL scriptFolder);

  // The folder's path (kFileBrowserPathSize bytes).
  void GetFolder(CHAR* out) const;
  const CHAR* Folder() const { return folder; }

  CHAR folder[kFileBrowserPathSize] = {};
  BOOL scriptFolder = FALSE;
};

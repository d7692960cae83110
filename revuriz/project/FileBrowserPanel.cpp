// FileBrowserPanel: a panel of one folder.
#include "revuriz/project/FileBrowserPanel.h"

#include <cstdio>
#include <cstring>

FileBrowserPanel::FileBrowserPanel(BuilderApp* application, const CHAR* path, const frRect& bounds,
                                   INT32 flags, BOOL scripts)
    : StandInPanel(application, kTagFileBrowserPanel, nullptr, bounds, flags), scriptFolder(scripts) {
  std::snprintf(folder, sizeof folder, "%s", path ? path : "");
}

void FileBrowserPanel::GetFolder(CHAR* out) const { std::memcpy(out, folder, sizeof folder); }

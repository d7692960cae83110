// BuilderPrefsDialog: stand-in (see the header).
#include "revuriz/project/BuilderPrefsDialog.h"

#include "revuriz/BuilderApp.h"

BuilderPrefsDialog::BuilderPrefsDialog() : frDialog(kDlgBuildPrefs, TRUE, kWinSystemMenu) {}

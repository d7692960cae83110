// BuilderPrefsDialog: stand-in for the Builder Preferences dialog until the
// project windows come: the plain framework dialog of resource 218, run
// modally; OK and Cancel end it and nothing is stored.
#pragma once

#include "framework/frDialog.h"

class BuilderPrefsDialog : public frDialog {
 public:
  BuilderPrefsDialog();
};

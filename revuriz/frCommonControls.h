// The common-control classes the tab strip and the progress bar need,
// asked of the platform once per program run before the first such window
// is made.
#pragma once

#include "generic/Types.h"

// Asks InitCommonControlsEx for the classes of `classes` (ICC_TAB_CLASSES
// or ICC_PROGRESS_CLASS) unless this run asked for them already.
void frEnsureCommonControls(UINT32 classes);

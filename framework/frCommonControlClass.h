// The native class of a tab strip or progress bar, whose common-control
// classes are asked of the system before the first such window is made.
#pragma once

#include "generic/Types.h"

// Answers className after asking InitCommonControlsEx for `classes`
// (ICC_TAB_CLASSES or ICC_PROGRESS_CLASS) when this run has not asked for
// them yet (frCommonControlsFirstUse's flags).
const CHAR* frCommonControlClass(UINT32 classes, const CHAR* className);

// The name counter the view, camera, layer and sprite units share for their
// default names ("View", "Camera", "Layer" or "Sprite" followed by it): one
// counter for the program run, apart from the one every unit's UniqueName
// counts with, so that the first view is View1 and a layer made after it
// Layer2 whatever other units were named in between.
#pragma once

#include "generic/Types.h"

// Raises the counter and answers its new value (the first is 1).
INT32 auNextViewNameCount();
// The last value given (0 before the first).
INT32 auViewNameCount();

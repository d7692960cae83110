// The Boolean operations of the poly unit (auPolyBoolean.cpp) fill their
// slots of its table; this header holds the one switch they offer.
#pragma once

#include "generic/Types.h"

// The trim passes over pairs of triangles whose boxes lie apart, which
// cannot cross (on, the start); off, it tries every pair, as the plain
// loops do. The tests and the benchmark compare the two; answers the
// previous setting.
BOOL SetBooleanBoxSkip(BOOL on);

// The Boolean operations of the poly unit (auPolyBoolean.cpp) fill their
// slots of its table; this header holds the one switch they offer.
#pragma once

#include "generic/Types.h"

// The trim passes over pairs of triangles whose boxes lie apart, which
// cannot cross, and the marks try a ray only against the triangles whose
// boxes it passes through (on, the start); off, the trim tries every pair
// and the marks every triangle, as the plain loops do. The tests and the
// benchmark compare the two; answers the previous setting.
BOOL SetBooleanBoxSkip(BOOL on);

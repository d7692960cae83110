// The device of `openglrender`, the OpenGL device. It is not built yet: the
// library loads and states its name and version, and its export makes
// nothing, as when its device's method table cannot be had.
#include "components/ComponentEntry.h"

INT32 MakeComponentDevice(spInstance*, rnRender**) { return -1; }

// What the OpenGL device's code needs of its component library when the
// component tests compile it in: no component object follows the device.
#include "components/ComponentEntry.h"

void ComponentDeviceReleasing(rnRender*) {}

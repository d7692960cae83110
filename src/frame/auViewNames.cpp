// The shared counter of the view, camera, layer and sprite names.
#include "frame/auViewNames.h"

namespace {
INT32 g_viewNameCounter = 0;
}  // namespace

INT32 auNextViewNameCount() { return ++g_viewNameCounter; }
INT32 auViewNameCount() { return g_viewNameCounter; }

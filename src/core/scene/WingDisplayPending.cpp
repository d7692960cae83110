// Temporary stand-ins for the winged-edge mesh's display operations that
// its method table references, so the mesh links and its tests run before
// the display is merged: Geometry's display and no detail or particle
// transform. The build leaves this file out once WingDisplay.cpp exists.
#include "core/scene/Wing.h"

void Wing::Display(Geometry* self, RenderArgs* args) { Geometry::Display(self, args); }
void Wing::EvaluateDetail(Wing*, RenderArgs*, fxMat4*) {}
void Wing::TransformParticle(Wing*, REAL*, INT32) {}

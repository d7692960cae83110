// The end of an engine copy's method-table registry (piCom.h): a library
// that carries its own engine copy frees the registry as it unloads, since
// nothing of that copy reads its tables again.
#pragma once

void ReleaseMethodTableRegistry();

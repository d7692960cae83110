// The composition root of a replay program whose targets carry no engine
// (the shells' and the control's readers): nothing to install.
#include "tests/fuzz/FuzzReplay.h"

void FuzzReplayRoot() {}

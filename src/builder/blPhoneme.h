// blPhoneme: the builder item of a phoneme template. It adds nothing to
// blObject's record; its descriptor lets a tree walk pick phoneme templates
// out of the project tree.
#pragma once

#include "builder/blObject.h"

struct blPhoneme : blObject {};
static_assert(sizeof(blPhoneme) == 56);

// The descriptor ("blPhoneme" under "blObject"), built on first use.
spClass* blPhonemeClass();

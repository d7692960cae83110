// The URL service's player request (PlayerRequestUrl.cpp): opens a URL as a
// progressive stream filling the preload request `object` (an
// oftPreloadRec whose reserved[0] is the URL's content kind and
// reserved[1] the low word of its post data, or 0). Non-zero: requested.
#pragma once

#include "generic/Types.h"

struct inet;

INT32 PlayerRequestUrl(inet* self, const CHAR* location, void* object);

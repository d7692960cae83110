// The player's settings as the core reads them now: ReadCoreProfile resets
// the defaults (Hardware 2, everything else 0, no bandwidth limit) until the
// profile file's reader comes; the POST permission dialog answers No until
// the player's dialogs come.
#pragma once

#include "generic/Types.h"

struct PlayerInstance;

void PlayerReadCoreProfile(PlayerInstance* p);
void PlayerWriteCoreProfile(PlayerInstance* p);
// Whether the user lets the content post to `url`'s host.
BOOL PlayerAskPostPermission(PlayerInstance* p, const CHAR* url);

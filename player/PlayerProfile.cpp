// Defaults of the core's settings and the answers of the dialogs that are
// not built yet.
#include "player/PlayerProfile.h"

#include <cstring>

#include "player/PlayerInstance.h"

void PlayerReadCoreProfile(PlayerInstance* p) {
  std::memset(p->settings.get(), 0, sizeof(ProfileSettings));
  p->settings->Hardware = 2;
  p->throttle->rate = 0;
}

void PlayerWriteCoreProfile(PlayerInstance*) {}

BOOL PlayerAskPostPermission(PlayerInstance*, const CHAR*) { return FALSE; }

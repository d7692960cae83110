// The player's hooks of the component manager: the libraries live in the
// host site's shared folder under "core". Downloads of components, of the
// manifest and of the core itself come with the player's download rows;
// until then every request is declined.
#pragma once

#include "core/net/ComponentManager.h"

// The site's shared folder joined with "core" (out: 256 bytes; empty when
// there is no site, no folder or no file service).
void PlayerGetCoreFolder(ComponentManager* self, CHAR* out);
// The core folder joined with a component's file name, then ".dll" (out:
// 256 bytes; empty when there is no core folder or the name does not fit).
void PlayerGetModulePath(ComponentManager* self, const CHAR* file, CHAR* out);

// The player's hooks (the rows above, downloads declined).
const ComponentHooks* PlayerComponentHooks();
// The component manager of the player configuration: the engine's, with
// the player's hooks.
INT32 CreatePlayerComponentManager(spInstance* host, void** out);

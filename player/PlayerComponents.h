// The player's hooks of the component manager: the libraries live in the
// host site's shared folder under "core"; the manifest in the site's user
// folder from site version 4 (where the shells copy the installed one),
// in its shared folder below. Components, the manifest and the
// core itself are fetched from the site's download base (site version 3
// and above) once the site grants the download, through the player
// instance's URL loads; a library comes with its detached signature (the
// package's URL with ".sig"), which the manager checks before it installs
// anything. After a new core, the site is asked to restart the content.
#pragma once

#include "core/net/ComponentManager.h"

// The site's shared folder joined with "core" (out: 256 bytes; empty when
// there is no site, no folder or no file service).
void PlayerGetCoreFolder(ComponentManager* self, CHAR* out);
// The core folder joined with a component's file name, then ".dll" (out:
// 256 bytes; empty when there is no core folder or the name does not fit).
void PlayerGetModulePath(ComponentManager* self, const CHAR* file, CHAR* out);

// The folder of the component manifest: the site's user folder from site
// version 4, its shared folder below (out: 256 bytes; empty when none).
void PlayerGetBaseLocation(ComponentManager* self, CHAR* out);
// The base URL of downloads (out: 256 bytes): TRUE when the site, at
// version 3 or above, gives one.
BOOL PlayerGetDownloadBase(ComponentManager* self, CHAR* out);
// The URL of a download (out: `size` bytes): for the core, base + name +
// ".kwn"; else base + the engine's "major.minor" + "/win/" + name + ".kwn".
// FALSE when it does not fit.
BOOL PlayerComponentUrl(ComponentManager* self, const CHAR* base, const CHAR* name, BOOL core, CHAR* out,
                        size_t size);
// The URL of the manifest: base + "major.minor" + "/win/" + the manifest's name.
BOOL PlayerManifestUrl(ComponentManager* self, const CHAR* base, CHAR* out, size_t size);
// Asks the site (version 3 and above) to restart the content; FALSE below.
BOOL PlayerRequestRestart(ComponentManager* self);

// The player's hooks (the rows above and the downloads).
const ComponentHooks* PlayerComponentHooks();
// The component manager of the player configuration: the engine's, with
// the player's hooks.
INT32 CreatePlayerComponentManager(spInstance* host, void** out);

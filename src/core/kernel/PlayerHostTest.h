// How the kernel tells a player host from an authoring one (OnPlayerHost,
// spInstance.h). The player configuration installs a test that recognises
// its own hosts without asking them (a player host's application type asks
// its site); without one the host's application type decides.
#pragma once

struct spInstance;

void SetPlayerHostTest(bool (*isPlayer)(const spInstance* host));

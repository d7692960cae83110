// The player core's composition root (PlayerConfiguration.cpp): the one call
// that installs everything the core's engine copy reaches through hooks and
// access tables. KemraCreateInstance makes it before every instance; a
// program that carries the core in itself makes it from its main, before
// its first CoreCreateInstance.
#pragma once

// The engine's configuration first (InstallEngineConfiguration), then the
// core's vector routines and the player's own hooks, each over the
// authoring one it replaces. A second call installs everything again.
void InstallPlayerConfiguration();

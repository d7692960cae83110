// The engine's composition root: the one place that lists everything. It
// installs the authoring configuration (every service factory, every class
// row) and the access tables through which lower layers reach the upper ones.
// Nothing installs itself: every program's own root calls
// InstallEngineConfiguration first (docs/composition.md lists them).
#pragma once

#include "core/kernel/spInstance.h"

// The service factory table of the authoring configuration (spInstanceFactories.cpp).
const spFactoryTable& AuthoringFactoryTable();

// Installs the configuration and the access tables; a second call installs
// them again (over anything a test put in their place).
void InstallEngineConfiguration();

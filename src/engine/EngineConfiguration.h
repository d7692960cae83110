// The engine's composition root: the one place that lists everything. It
// installs the authoring configuration (every service factory, every class
// row) and the access tables through which lower layers reach the upper ones
// before a program's main runs; programs and test executables link it whole
// (CMake target kemra_engine).
#pragma once

#include "core/kernel/spInstance.h"

// The service factory table of the authoring configuration (spInstanceFactories.cpp).
const spFactoryTable& AuthoringFactoryTable();

// Installs the configuration and the access tables (again); the program's
// start does it once by itself.
void InstallEngineConfiguration();

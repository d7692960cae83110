// The builder's answers to the authoring units below it
// (frame/frBuilderAccess.h): a unit's project document, the project's main
// package, a package's chunk lent and given back, the mark of a package
// whose scripts changed, the selection, and the builder items of the units'
// engine objects.
#pragma once

// Fills the units' builder table with the builder's operations and installs
// it.
void InstallBuilderFrameAccess();

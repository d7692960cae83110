// The builder's answers to the authoring units below it
// (frame/frBuilderAccess.h): the project's main package, a package's chunk
// lent and given back, and the mark of a package whose scripts changed.
#pragma once

// Fills the units' builder table with the builder's operations and installs
// it.
void InstallBuilderFrameAccess();

// The authoring layer's part of a composition root: the tables through which
// a lower row of the layer (the frame, the builder) and the kernel's
// preferences reach a higher one. The engine's root installs it, so every
// program that can make an authoring host has it (docs/composition.md).
#pragma once

// In layer order: the builder preferences' recent lists (kernel), the
// units' builder (frame to builder), the frame's edits into a host's undo
// history (frame to authoring host). A second call installs them again.
void InstallAuthoringConfiguration();

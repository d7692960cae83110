// The window framework's part of a composition root: what the authoring
// frame and the framework's own window-system service reach of the
// framework's windows and application base. A program on the framework
// calls it after the engine's configuration (docs/composition.md).
#pragma once

// In layer order: the frame's update sink and popup menu access, then the
// window-system service's calls into the frame window and the widgets. A
// second call installs them again (over anything a test put in their place).
void InstallFrameworkConfiguration();

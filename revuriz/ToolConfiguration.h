// The authoring tool's composition root: the one call that installs every
// hook and access table the tool's program has, in layer order. revuriz's
// main makes it first, as do the programs that start the tool in their own
// process (its tests, the benchmarks, the fuzz targets that make its
// application); docs/composition.md lists what it installs.
#pragma once

// The engine's configuration (the authoring layer's part with it), the
// window framework's, then the tool's own. A second call installs
// everything again (over anything a test put in its place).
void InstallToolConfiguration();

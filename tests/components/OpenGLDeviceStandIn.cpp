// What the OpenGL and Direct3D devices' code needs of its component library
// when the component tests and the benchmarks compile it in: no component object
// follows the device, and blocks go back to their pools as the entry gives
// them back.
#include "components/ComponentEntry.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"

void ComponentDeviceReleasing(rnRender*) {}

void FreeComponentBlock(void* block) {
  if (!block) return;
  Pool* pool = PoolOf(block);
  pool->vtbl->ReleaseBlock(pool, block);
}

// Writes "camlight.pool" into the folder given: a pool image whose root is a
// camera (orthographic, 640 x 480) beside a light with a falloff distance
// of 72, saved without marking. kdump's test lists both from it.
#include <cstdio>
#include <string>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/scene/Camera.h"
#include "core/scene/Light.h"
#include "tests/fuzz/SeedFiles.h"

namespace {

int Run(const std::string& folder) {
  return SeedWithHost([&](spInstance* host) {
    mmSys* mm = host->GetMmSys();
    Pool* pool = mm->vtbl->NewPool(mm);
    auto* camera = static_cast<Camera*>(CameraClass()->vtbl->New(CameraClass(), pool));
    mdCameraSettings settings;
    camera->GetAttributes(&settings);
    settings.orthographic = TRUE;
    settings.size[0] = 640;
    settings.size[1] = 480;
    camera->SetAttributes(&settings);
    auto* light = static_cast<Light*>(LightClass()->vtbl->New(LightClass(), pool));
    light->lightAttrs.shadeFalloff = TRUE;  // the setters store distances only for a fading light
    light->Ops()->SetFalloffDist(light, 72.0f);
    pool->root4 = camera;
    SeedWriteFile(folder, "camlight.pool", SeedPoolImage(pool));
    pool->vtbl->Release(pool);
  });
}

}  // namespace

int main(int argc, char** argv) { return SeedMain(argc, argv, "camlight_pool", Run); }

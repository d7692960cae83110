// Writes two pool images into the folder given, saved without marking, for
// kdump's tests: "camlight.pool", whose root is a camera (orthographic,
// 640 x 480) beside a light with a falloff distance of 72, and
// "skinning.pool", a bone with three whole vertices and one weighted one
// beside a skin with its empty arrays.
#include <cstdio>
#include <string>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/scene/meshes/Link.h"
#include "core/scene/meshes/Skindef.h"
#include "core/scene/meshes/VertArray.h"
#include "core/scene/world/Camera.h"
#include "core/scene/world/Light.h"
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

    Pool* skins = mm->vtbl->NewPool(mm);
    auto* link = static_cast<Link*>(LinkClass()->vtbl->New(LinkClass(), skins));
    const INT32 whole[3] = {0, 3, 6};
    link->hAbsVertsArray = uArray::AddElems(link->hAbsVertsArray, whole, 3, nullptr);
    const mdFracVert weighted{0.5f, 9};
    link->hFracVertsArray = uArray::AddElems(link->hFracVertsArray, &weighted, 1, nullptr);
    SkindefClass()->vtbl->New(SkindefClass(), skins);
    skins->root4 = link;
    SeedWriteFile(folder, "skinning.pool", SeedPoolImage(skins));
    skins->vtbl->Release(skins);
  });
}

}  // namespace

int main(int argc, char** argv) { return SeedMain(argc, argv, "camlight_pool", Run); }

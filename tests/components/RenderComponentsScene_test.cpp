// The reference scene drawn by `softrender` (loaded by the component
// manager from the components folder of the build) and by the test
// program's own software device in the player configuration, on one host,
// with the show flags off and the plain routines (feature word 0): both
// frames, as the window shows them and as the devices hold them, are the
// same byte for byte at every size. A mismatch is told per cell, and the
// frames and their difference are written as PNGs into $KEMRA_PNG_DIR.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spInstance.h"
#include "core/net/ComponentManager.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPort.h"
#include "platform/win/Sync.h"
#include "support/ReferenceScene.h"

namespace fs = std::filesystem;
using namespace reference_scene;

namespace {

BOOL Accept(BOOL, const CHAR*, void*) { return TRUE; }

// The device's frame buffer rows, width x height pixels of 4 bytes.
std::vector<UINT8> PortBytes(rnRender* device, INT32 width, INT32 height) {
  rnPort* port = SoftRenderDevice::Of(device)->framePort;
  const UINT8* bytes = port->pixels ? port->pixels.get() : static_cast<const UINT8*>(port->ownPixels.get());
  std::vector<UINT8> out;
  for (INT32 y = 0; y < height; ++y) {
    const UINT8* row = bytes + static_cast<size_t>(y) * port->rowBytes;
    out.insert(out.end(), row, row + 4 * static_cast<size_t>(width));
  }
  return out;
}

void ShowFlagsOff(rnRender* device) {
  for (INT32 flag : {rlFlags_SHOW_MDLINKS, rlFlags_SHOW_AXIS, rlFlags_SHOW_VERTS})
    device->Ops()->SetRenderFlag(device, flag, FALSE);
}

TEST(RenderComponentScene, SoftrenderDrawsAsTheInEngineDevice) {
  const fs::path locks = fs::temp_directory_path() /
                         ("kemra-rcomp-scene-locks-" + std::to_string(reinterpret_cast<uintptr_t>(&locks)));
  platform::SetLockFolder(locks.c_str());
  setenv("KEMRA_CPU_FEATURES", "0", 1);
  spInstance* host = ReferenceScene::NewHost();
  ComponentManager* manager = host->GetComponentManager();
  ASSERT_NE(manager, nullptr);
  manager->Ops()->RequestComponent(manager, "render.sw.32", spCallbackRegistry::Register(&Accept), nullptr);
  auto* component = reinterpret_cast<rnRender*>(manager->Ops()->TakeComponent(manager, "render.sw.32"));
  ASSERT_NE(component, nullptr);
  ASSERT_NE(component->component.get(), nullptr);  // the library's device, with its component object
  rnRender* engine = nullptr;
  ASSERT_EQ(CreatePlayerSoftwareRenderer(host, &engine), 0);

  struct Size {
    INT32 width, height;
  };
  for (const Size size : {Size{320, 240}, Size{640, 480}, Size{173, 131}}) {
    const INT32 w = size.width, h = size.height;
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    ReferenceScene componentScene(host), engineScene(host);
    ASSERT_EQ(ReferenceScene::InitDevice(component, w, h), 0);
    ASSERT_EQ(ReferenceScene::InitDevice(engine, w, h), 0);
    ShowFlagsOff(component);
    ShowFlagsOff(engine);
    for (INT32 frame = 0; frame < 2; ++frame) {
      componentScene.Draw(component, w, h);
      engineScene.Draw(engine, w, h);
    }
    const std::vector<UINT8> componentPort = PortBytes(component, w, h), enginePort = PortBytes(engine, w, h);
    EXPECT_TRUE(componentPort == enginePort);
    const UINT32* a = componentScene.Frame();
    const UINT32* b = engineScene.Frame();
    std::vector<UINT32> difference(static_cast<size_t>(w) * h, 0);
    INT32 perCell[kCells] = {};
    INT32 outside = 0, total = 0;
    for (INT32 y = 0; y < h; ++y)
      for (INT32 x = 0; x < w; ++x) {
        const size_t i = static_cast<size_t>(y) * w + x;
        if (a[i] == b[i]) continue;
        difference[i] = 0xFFFFFFFF;
        ++total;
        INT32 cell = -1;
        for (INT32 c = 0; c < kCells && cell < 0; ++c)
          if (CellRect(c, w, h).Contains(x, y)) cell = c;
        cell >= 0 ? ++perCell[cell] : ++outside;
      }
    for (INT32 c = 0; c < kCells; ++c) EXPECT_EQ(perCell[c], 0) << CellName(c);
    EXPECT_EQ(outside, 0);
    const std::string stem = "components_scene_" + std::to_string(w) + "x" + std::to_string(h);
    componentScene.SavePng((stem + "_softrender").c_str());
    if (total) {
      engineScene.SavePng((stem + "_engine").c_str());
      SaveFramePng((stem + "_difference").c_str(), difference.data(), w, h);
    }
    // The scenes' pools go: each device lets go of the maps it bound there.
    component->Ops()->UnLoadMaps(component, componentScene.pool());
    engine->Ops()->UnLoadMaps(engine, engineScene.pool());
  }
  component->vtbl->Release(component);
  engine->vtbl->Release(engine);
  host->vtbl->Release(host);
  unsetenv("KEMRA_CPU_FEATURES");
  platform::SetLockFolder(nullptr);
  std::error_code ignored;
  fs::remove_all(locks, ignored);
}

}  // namespace

// The reference scene drawn by `softrender` (loaded by the component
// manager from the components folder of the build) and by the test
// program's own software device in the player configuration, on one host,
// with the show flags off. With the plain routines (a processor that is
// not Intel's: feature word 0) both frames, as the window shows them and as
// the devices hold them, are the same byte for byte at every size; with
// the SSE2 routines in the library they differ by at most 1 per channel. A
// mismatch is told per cell, and the frames and their difference are
// written as PNGs into $KEMRA_PNG_DIR. The library installs the routine
// sets its processor's feature word names, checked by identity in its own
// symbol table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxRoutines.h"
#include "core/net/ComponentManager.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPort.h"
#include "platform/ModuleSymbols.h"
#include "platform/win/Sync.h"
#include "platform/win/SystemInfo.h"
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

// Fake processors by the feature word they report: another vendor gives
// 0; family 15 gives class 0 with its feature bits.
platform::FakeSystem ProcessorOf(INT32 word) {
  platform::FakeSystem sys{586, "GenuineIntel", 2, 0xF29, 0, true, 2, 5, 0};
  if (word == 0) std::memcpy(sys.vendor, "AuthenticAMD", 13);
  if (word & 0x100) sys.leaf1Edx |= 1u << 23;
  if (word & 0x200) sys.leaf1Edx |= 1u << 25;
  if (word & 0x400) sys.leaf1Edx |= 1u << 26;
  return sys;
}

// A host, softrender's device (made while the fake processor of `word` is
// in place) and the test program's own software device.
class SceneDevices {
 public:
  explicit SceneDevices(INT32 word)
      : locks_(fs::temp_directory_path() /
               ("kemra-rcomp-scene-locks-" + std::to_string(reinterpret_cast<uintptr_t>(this)))) {
    platform::SetLockFolder(locks_.c_str());
    host_ = ReferenceScene::NewHost();
    ComponentManager* manager = host_->GetComponentManager();
    const platform::FakeSystem sys = ProcessorOf(word);
    platform::SetFakeSystem(&sys);
    if (manager) {
      manager->Ops()->RequestComponent(manager, "render.sw.32", spCallbackRegistry::Register(&Accept),
                                       nullptr);
      component_ = reinterpret_cast<rnRender*>(manager->Ops()->TakeComponent(manager, "render.sw.32"));
    }
    platform::SetFakeSystem(nullptr);
    CreatePlayerSoftwareRenderer(host_, &engine_);
  }
  ~SceneDevices() {
    if (component_) component_->vtbl->Release(component_);
    if (engine_) engine_->vtbl->Release(engine_);
    host_->vtbl->Release(host_);
    platform::SetLockFolder(nullptr);
    std::error_code ignored;
    fs::remove_all(locks_, ignored);
  }
  spInstance* host() const { return host_; }
  rnRender* component() const { return component_; }
  rnRender* engine() const { return engine_; }

  // An address of the library's own code, by which its symbols are found.
  const void* LibraryAnchor() const {
    return reinterpret_cast<const void*>(component_->Ops()->SetRenderFlag);
  }
  const void* LibrarySymbol(const char* name) const {
    return platform::ModuleSymbolAddress(LibraryAnchor(), name);
  }

 private:
  fs::path locks_;
  spInstance* host_ = nullptr;
  rnRender* component_ = nullptr;
  rnRender* engine_ = nullptr;
};

// Draws the scene with both devices at each size; every channel of the two
// frames lies within `tolerance` of the other's.
void CompareScenes(const SceneDevices& d, INT32 tolerance, const char* tag) {
  rnRender* component = d.component();
  rnRender* engine = d.engine();
  struct Size {
    INT32 width, height;
  };
  for (const Size size : {Size{320, 240}, Size{640, 480}, Size{173, 131}}) {
    const INT32 w = size.width, h = size.height;
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    ReferenceScene componentScene(d.host()), engineScene(d.host());
    ASSERT_EQ(ReferenceScene::InitDevice(component, w, h), 0);
    ASSERT_EQ(ReferenceScene::InitDevice(engine, w, h), 0);
    ShowFlagsOff(component);
    ShowFlagsOff(engine);
    for (INT32 frame = 0; frame < 2; ++frame) {
      componentScene.Draw(component, w, h);
      engineScene.Draw(engine, w, h);
    }
    auto near = [tolerance](UINT32 a, UINT32 b) {
      for (int shift = 0; shift < 32; shift += 8) {
        const INT32 ca = static_cast<INT32>(a >> shift & 0xFF), cb = static_cast<INT32>(b >> shift & 0xFF);
        if (std::abs(ca - cb) > tolerance) return false;
      }
      return true;
    };
    const std::vector<UINT8> componentPort = PortBytes(component, w, h), enginePort = PortBytes(engine, w, h);
    ASSERT_EQ(componentPort.size(), enginePort.size());
    INT32 portMismatches = 0;
    for (size_t i = 0; i < componentPort.size(); ++i)
      if (std::abs(componentPort[i] - enginePort[i]) > tolerance) ++portMismatches;
    EXPECT_EQ(portMismatches, 0);
    const UINT32* a = componentScene.Frame();
    const UINT32* b = engineScene.Frame();
    std::vector<UINT32> difference(static_cast<size_t>(w) * h, 0);
    INT32 perCell[kCells] = {};
    INT32 outside = 0, total = 0;
    for (INT32 y = 0; y < h; ++y)
      for (INT32 x = 0; x < w; ++x) {
        const size_t i = static_cast<size_t>(y) * w + x;
        if (near(a[i], b[i])) continue;
        difference[i] = 0xFFFFFFFF;
        ++total;
        INT32 cell = -1;
        for (INT32 c = 0; c < kCells && cell < 0; ++c)
          if (CellRect(c, w, h).Contains(x, y)) cell = c;
        cell >= 0 ? ++perCell[cell] : ++outside;
      }
    for (INT32 c = 0; c < kCells; ++c) EXPECT_EQ(perCell[c], 0) << CellName(c);
    EXPECT_EQ(outside, 0);
    const std::string stem =
        std::string("components_scene_") + tag + "_" + std::to_string(w) + "x" + std::to_string(h);
    componentScene.SavePng((stem + "_softrender").c_str());
    if (total) {
      engineScene.SavePng((stem + "_engine").c_str());
      SaveFramePng((stem + "_difference").c_str(), difference.data(), w, h);
    }
    // The scenes' pools go: each device lets go of the maps it bound there.
    component->Ops()->UnLoadMaps(component, componentScene.pool());
    engine->Ops()->UnLoadMaps(engine, engineScene.pool());
  }
}

TEST(RenderComponentScene, SoftrenderDrawsAsTheInEngineDevice) {
  SceneDevices d(0);
  ASSERT_NE(d.component(), nullptr);
  ASSERT_NE(d.component()->component.get(), nullptr);  // the library's device, with its component object
  ASSERT_NE(d.engine(), nullptr);
  CompareScenes(d, 0, "plain");
}

TEST(RenderComponentScene, SoftrenderWithSse2DrawsWithinOne) {
  SceneDevices d(0x703);
  ASSERT_NE(d.component(), nullptr);
  ASSERT_NE(d.engine(), nullptr);
  const auto* table = static_cast<const fxRoutineTable*>(d.LibrarySymbol("fxRoutines"));
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(reinterpret_cast<const void*>(table->copy), d.LibrarySymbol("Sse2Copy"));
  CompareScenes(d, 1, "sse2");
}

// Each feature word puts its sets into the library's own table.
TEST(RenderComponentScene, SoftrenderInstallsTheSetsOfItsFeatureWord) {
  struct Case {
    INT32 word;
    const char *fill, *copy;
    bool sse;
  } cases[] = {
      {0, "PlainFill", "PlainCopy", false},
      {0x100, "MmxFill", "MmxCopy", false},
      {0x300, "MmxFill", "MmxCopy", true},
      {0x700, "Sse2Fill", "Sse2Copy", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    SceneDevices d(c.word);
    ASSERT_NE(d.component(), nullptr);
    const auto* table = static_cast<const fxRoutineTable*>(d.LibrarySymbol("fxRoutines"));
    ASSERT_NE(table, nullptr);
    auto is = [&](auto entry, const char* name) {
      const void* expected = d.LibrarySymbol(name);
      EXPECT_NE(expected, nullptr) << name;
      EXPECT_EQ(reinterpret_cast<const void*>(entry), expected) << name;
    };
    is(table->fill, c.fill);
    is(table->copy, c.copy);
    is(table->dot, c.sse ? "SseDot" : "fxVect3Dot");
    is(table->transform, c.sse ? "SseTransform" : "fxVect3Transform");
    is(table->normalise, c.sse ? "SseNormalise" : "PlainNormalise");
    is(table->magnitude, c.sse ? "SseMagnitude" : "fxVect3Magnitude");
    is(table->orient, c.sse ? "SseOrient" : "fxVect3Orient");
  }
}

}  // namespace

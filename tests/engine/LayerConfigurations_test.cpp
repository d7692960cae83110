// Each engine layer's configuration and the root's join of them: every
// layer's class rows stand in the engine's registration list as the layer
// keeps them, the root's service factories are the layers' rows, and a host
// under a layer's configuration knows the classes and services of that layer
// and those below it, none of a layer above.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/kernel/spClassRows.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spConfiguration.h"
#include "core/kernel/spInstance.h"
#include "core/render/RenderConfiguration.h"
#include "core/scene/SceneConfiguration.h"
#include "core/sound/MediaConfiguration.h"
#include "engine/EngineConfiguration.h"
#include "engine/spClassRegistry.h"
#include "script/ScriptConfiguration.h"

namespace {

bool SameRow(const spClassEntry& a, const spClassEntry& b) {
  return std::strcmp(a.name, b.name) == 0 && std::strcmp(a.superName, b.superName) == 0 &&
         a.instanceSize == b.instanceSize && a.guid == b.guid && a.engineClass == b.engineClass &&
         a.variable == b.variable && a.flags == b.flags && a.descriptor == b.descriptor;
}

class LayerConfigurationTest : public testing::Test {
 protected:
  void TearDown() override { InstallEngineConfiguration(); }
};

TEST(LayerRowsTest, EveryLayerRowStandsOnceInTheEnginesListAsTheLayerKeepsIt) {
  INT32 count = 0;
  const spClassEntry* list = AuthoringClassList(&count);
  for (INT32 i = 0; i < count; ++i) ASSERT_NE(list[i].name, nullptr) << "row " << i << " was not found";
  const struct {
    const char* layer;
    spClassRows rows;
  } kLayers[] = {
      {"kernel stream", KernelStreamClassRows()},
      {"script", ScriptClassRows()},
      {"render", RenderClassRows()},
      {"sound", SoundClassRows()},
      {"scene", SceneClassRows()},
  };
  for (const auto& layer : kLayers) {
    ASSERT_GT(layer.rows.count, 0) << layer.layer;
    for (INT32 r = 0; r < layer.rows.count; ++r) {
      const spClassEntry& row = layer.rows.rows[r];
      SCOPED_TRACE(std::string(layer.layer) + " " + row.name);
      EXPECT_NE(row.descriptor, nullptr);
      INT32 found = 0;
      for (INT32 i = 0; i < count; ++i)
        if (std::strcmp(list[i].name, row.name) == 0) {
          ++found;
          EXPECT_TRUE(SameRow(list[i], row));
          EXPECT_EQ(AuthoringClassDescriptor(i), row.descriptor());
        }
      EXPECT_EQ(found, 1);
    }
  }
}

TEST(LayerRowsTest, TheRootsFactoriesAreTheLayersRows) {
  const spFactoryTable& kernel = KernelFactoryTable();
  const spFactoryTable& script = ScriptFactoryTable();
  const spFactoryTable& media = MediaFactoryTable();
  const spFactoryTable& scene = SceneFactoryTable();
  const spFactoryTable& root = AuthoringFactoryTable();
  for (size_t i = 0; i < sizeof(root.factory) / sizeof(root.factory[0]); ++i) {
    SCOPED_TRACE(i);
    // The root's own rows: the system and utility modules (the modules layer's).
    if (i != spSvcSYSTEM && i != spSvcUTILITY) EXPECT_EQ(root.factory[i], scene.factory[i]);
    // Each layer's table keeps the one below and adds services no lower one had.
    if (kernel.factory[i]) EXPECT_EQ(script.factory[i], kernel.factory[i]);
    if (script.factory[i]) EXPECT_EQ(media.factory[i], script.factory[i]);
    if (media.factory[i]) EXPECT_EQ(scene.factory[i], media.factory[i]);
  }
  EXPECT_EQ(kernel.factory[spSvcSCRIPT], nullptr);
  EXPECT_NE(script.factory[spSvcSCRIPT], nullptr);
  EXPECT_EQ(script.factory[spSvcWAVE], nullptr);
  EXPECT_NE(media.factory[spSvcWAVE], nullptr);
  EXPECT_EQ(media.factory[spSvcPHYS], nullptr);
  EXPECT_NE(scene.factory[spSvcPHYS], nullptr);
  EXPECT_EQ(scene.factory[spSvcSYSTEM], nullptr);
  EXPECT_NE(root.factory[spSvcSYSTEM], nullptr);
}

// A host made under each layer's class registration: the classes of its
// layer and those below are registered with their superclasses, a class of
// a layer above is not; the root's knows them all. (The layers' programs
// carry their own layout records; this program's are the whole engine's, so
// the layers' classes are added here without records.)
TEST_F(LayerConfigurationTest, AHostKnowsTheClassesOfItsLayerAndThoseBelow) {
  const char* const kProbes[] = {"Object",   "InetStream", "Script",  "Sound",
                                 "rnTexMap", "Geometry",   "cvRender"};
  const struct {
    const char* layer;
    spConfiguration configuration;
    size_t known;  // probes known, from the first
  } kCases[] = {
      {"script", {.factories = &ScriptFactoryTable(), .RegisterClasses = AddScriptClasses}, 3},
      {"media", {.factories = &MediaFactoryTable(), .RegisterClasses = AddMediaClasses}, 5},
      {"scene", {.factories = &SceneFactoryTable(), .RegisterClasses = AddSceneClasses}, 6},
      {"engine", {.factories = &AuthoringFactoryTable(), .RegisterClasses = RegisterAuthoringClasses}, 7},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.layer);
    SetConfiguration(&c.configuration);
    spInstance* host = spInstance::Create();
    ASSERT_TRUE(host->Init());
    spClassTable* classes = host->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    for (size_t p = 0; p < sizeof(kProbes) / sizeof(kProbes[0]); ++p) {
      spClass* cls = classes->Ops()->FindClassByName(classes, kProbes[p]);
      EXPECT_EQ(cls != nullptr, p < c.known) << kProbes[p];
      if (cls && p) EXPECT_NE(cls->superClass.get(), nullptr) << kProbes[p];
    }
    host->vtbl->Release(host);
  }
}

}  // namespace

// The service factory table of the authoring configuration, indexed by
// StdServices: the kernel's own services, then each layer's rows in layer
// order, then the modules layer's (the system and utility modules, which
// reach the scene). Empty entries: the application's own services (4, 5, 17, 19),
// netUDP (18, never filled) and the cache (29, player only).
#include "core/kernel/spConfiguration.h"
#include "core/kernel/spInstance.h"
#include "core/scene/SceneConfiguration.h"
#include "core/sound/MediaConfiguration.h"
#include "engine/EngineConfiguration.h"
#include "script/ScriptConfiguration.h"
#include "script/scSystem.h"
#include "script/scUtility.h"

const spFactoryTable& AuthoringFactoryTable() {
  static const spFactoryTable table = [] {
    spFactoryTable t = KernelFactoryTable();
    AddScriptFactories(&t);
    AddMediaFactories(&t);
    AddSceneFactories(&t);
    t.factory[spSvcSYSTEM] = CreateScSystem;
    t.factory[spSvcUTILITY] = CreateScUtility;
    return t;
  }();
  return table;
}

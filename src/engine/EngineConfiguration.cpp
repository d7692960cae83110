// Installs the authoring configuration and the upper layers' access tables
// into the kernel when the program starts.
#include "engine/EngineConfiguration.h"

#include "authoring/host/BuilderHost.h"
#include "core/files/KepFile.h"
#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/spConfiguration.h"
#include "core/net/InetStream.h"
#include "core/scene/behaviors/InetStreamBehaviors.h"
#include "core/scene/geometry/GeometryUnit.h"
#include "core/sound/Sound.h"
#include "engine/spClassRegistry.h"
#include "frame/auGeometry.h"
#include "script/ScriptSvc.h"
#include "script/spClassLayouts.h"
#include "view/cvRenderView.h"

namespace {

const spConfiguration& EngineConfiguration() {
  static const spConfiguration configuration = {&AuthoringFactoryTable(), RegisterAuthoringClasses};
  return configuration;
}

// Runs while the program starts, before main: every host made afterwards
// gets the whole engine.
[[maybe_unused]] const bool g_installed = (InstallEngineConfiguration(), true);

}  // namespace

void InstallEngineConfiguration() {
  SetConfiguration(&EngineConfiguration());
  SetAuthoringAccess(AuthoringAccessOfTools());
  SetClassLayoutBuilder(ClassLayoutBuilder());
  SetSlotDispatch(ScriptDispatchSlot);
  SetInetStreamSoundAccess(SoundStreamAccess());
  SetInetStreamBehaviorAccess(InetStreamBehaviors());
  SetInetStreamViewAccess(cvRenderInetViewAccess());
  SetKepDropSounds(SoundDropPool);
  SetGeometryUnitAccess(auGeometryUnitAccess());
}

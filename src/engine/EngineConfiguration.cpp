// Installs the authoring configuration and the upper layers' access tables
// into the kernel when the program starts.
#include "engine/EngineConfiguration.h"

#include "authoring/host/BuilderHost.h"
#include "core/files/KepFile.h"
#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/spConfiguration.h"
#include "core/net/InetStream.h"
#include "core/scene/behaviors/InetStreamBehaviors.h"
#include "core/scene/geometry/Geometry.h"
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

// The sound service's reader of a track object's place: a live geometry's
// world position (the translation row of its world transform).
BOOL GeometryTrackPosition(spInstance* host, spHandle* track, REAL* position) {
  if (!SoundIsObjectOf(host, track, SoundGeometryClass(host))) return FALSE;
  const REAL* at = static_cast<Geometry*>(track)->absMat.Row(3);
  position[0] = at[0];
  position[1] = at[1];
  position[2] = at[2];
  return TRUE;
}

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
  SetWaveTrackPositionReader(GeometryTrackPosition);
  SetGeometryUnitAccess(auGeometryUnitAccess());
}

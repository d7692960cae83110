// The engine's part of every program's composition root: installs the
// authoring configuration and the upper layers' access tables into the
// kernel, in one call a program's root makes first (docs/composition.md).
#include "engine/EngineConfiguration.h"

#include "authoring/AuthoringConfiguration.h"
#include "authoring/host/BuilderHost.h"
#include "core/files/KepFile.h"
#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/spConfiguration.h"
#include "core/net/InetStream.h"
#include "core/scene/behaviors/InetStreamBehaviors.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/geometry/GeometryUnit.h"
#include "core/scene/meshes/Link.h"
#include "core/scene/meshes/Poly.h"
#include "core/sound/Sound.h"
#include "engine/spClassRegistry.h"
#include "frame/auGeometry.h"
#include "script/ScriptSvc.h"
#include "script/spClassLayouts.h"
#include "view/cvRenderView.h"

namespace {

const spConfiguration& EngineConfiguration() {
  static const spConfiguration configuration = {.factories = &AuthoringFactoryTable(),
                                                .RegisterClasses = RegisterAuthoringClasses};
  return configuration;
}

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

// In layer order: the kernel's configuration and the readers the kernel,
// the media and the scene layers reach upward through; last the authoring
// layer's own, which every program that makes an authoring host needs.
void InstallEngineConfiguration() {
  SetConfiguration(&EngineConfiguration());            // kernel: factories and class rows
  SetAuthoringAccess(AuthoringAccessOfTools());        // kernel: the authoring host's answers
  SetClassLayoutBuilder(ClassLayoutBuilder());         // kernel: 'Info' records from the type model
  SetSlotDispatch(ScriptDispatchSlot);                 // kernel: native slots of script classes
  SetInetStreamSoundAccess(SoundStreamAccess());       // kernel: the stream's pacing sound
  SetInetStreamBehaviorAccess(InetStreamBehaviors());  // kernel: the stream target's behaviours
  SetInetStreamViewAccess(cvRenderInetViewAccess());   // kernel: the view's movie and times
  SetKepDropSounds(SoundDropPool);                     // kernel: a content file's sounds dropped
  SetWaveTrackPositionReader(GeometryTrackPosition);   // media: a track object's place
  SetPolyLinkDisplay(LinkPolyDisplay);                 // scene: a mesh's links skinned into its polys
  SetGeometryUnitAccess(auGeometryUnitAccess());       // scene: the geometry's authoring unit
  InstallAuthoringConfiguration();                     // authoring: the frame's builder and undo recorders
}

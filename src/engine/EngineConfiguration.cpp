// The engine's part of every program's composition root: installs the
// authoring configuration and the upper layers' access tables into the
// kernel, in one call a program's root makes first (docs/composition.md).
#include "engine/EngineConfiguration.h"

#include "authoring/AuthoringConfiguration.h"
#include "authoring/host/BuilderHost.h"
#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/spConfiguration.h"
#include "core/net/InetStream.h"
#include "core/scene/SceneConfiguration.h"
#include "core/scene/geometry/GeometryUnit.h"
#include "core/scene/meshes/Link.h"
#include "core/sound/MediaConfiguration.h"
#include "engine/spClassRegistry.h"
#include "frame/auGeometry.h"
#include "frame/auLink.h"
#include "script/ScriptConfiguration.h"
#include "view/cvRenderView.h"

namespace {

const spConfiguration& EngineConfiguration() {
  static const spConfiguration configuration = {.factories = &AuthoringFactoryTable(),
                                                .RegisterClasses = RegisterAuthoringClasses};
  return configuration;
}

}  // namespace

// In layer order: the script, media and scene layers' hooks as their own
// configurations install them, then the kernel's configuration and the
// readers the kernel and the scene layer reach the layers above through;
// last the authoring layer's own, which every program that makes an
// authoring host needs.
void InstallEngineConfiguration() {
  InstallScriptLayer();                               // kernel: layouts from the type model, script slots
  InstallMediaLayer();                                // kernel: the stream's sound, a content file's sounds
  InstallSceneLayer();                                // kernel, media, scene: behaviours, track place, links
  SetConfiguration(&EngineConfiguration());           // kernel: factories and class rows
  SetAuthoringAccess(AuthoringAccessOfTools());       // kernel: the authoring host's answers
  SetInetStreamViewAccess(cvRenderInetViewAccess());  // kernel: the view's movie and times
  SetGeometryUnitAccess(auGeometryUnitAccess());      // scene: the geometry's authoring unit
  SetLinkUnitSource(auLinkUnitSource);                // scene: a link's radii from its unit
  InstallAuthoringConfiguration();                    // authoring: the frame's builder and undo recorders
}

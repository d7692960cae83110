// The authoring tools' answers to the layers below (AuthoringAccess): the
// host's message output, compile counts, preferences, type model and
// project, and what a package's or unit's builder item says.
#include <cstring>

#include "authoring/host/BuilderHost.h"
#include "authoring/host/ProjectMainPackagePool.h"
#include "builder/blObject.h"
#include "builder/blPackage.h"
#include "builder/blScript.h"
#include "core/kernel/AuthoringAccess.h"
#include "frame/auObject.h"
#include "frame/frObject.h"
#include "frame/frTreeWalker.h"

namespace {

// The unit after `after` in the pre-order walk from unit, of class cls,
// named name (case-sensitive; any name when null). The walk starts again
// from its root on each call, so a tree edited between calls is walked as it
// now stands.
spHandle* UnitWalk(spHandle* unit, UINT32 flags, spClass* cls, const CHAR* name, spHandle* after) {
  auto* start = static_cast<frObject*>(unit);
  if (!auObject::IsUnit(start)) return nullptr;
  frTreeWalker walk(start, flags, cls);
  BOOL passed = after == nullptr;
  while (frObject* o = walk.Next()) {
    if (!passed) {
      passed = o == after;
      continue;
    }
    if (!name) return o;
    CHAR own[kIdentSize] = "";
    o->Ops()->GetName(o, own);
    if (std::strcmp(own, name) == 0) return o;
  }
  return nullptr;
}

const AuthoringAccess kToolsAccess = {
    .IsAuthoringHost = [](spInstance* host) -> BOOL { return AsBuilderHost(host) ? TRUE : FALSE; },
    .SendMessage = [](spInstance* host, const CHAR* text) -> INT32 {
      BuilderHost* authoring = AsBuilderHost(host);
      return authoring ? authoring->Ops()->SendMessage(authoring, text) : 0;
    },
    .CountCompileMessage =
        [](spInstance* host, BOOL warning) {
          if (BuilderHost* authoring = AsBuilderHost(host))
            ++(warning ? authoring->warningCount : authoring->errorCount);
        },
    .BuilderPrefsOf = [](spInstance* host) -> BuilderPrefs* {
      BuilderHost* authoring = AsBuilderHost(host);
      return authoring ? authoring->builderPrefs : nullptr;
    },
    .ApplicationOf = [](spInstance* host) -> void* {
      BuilderHost* authoring = AsBuilderHost(host);
      return authoring ? authoring->prefsOwner : nullptr;
    },
    .DigiPrefsOf = [](spInstance* host) -> DigiPrefs* {
      BuilderHost* authoring = AsBuilderHost(host);
      return authoring ? authoring->digiPrefs : nullptr;
    },
    .PublisherOf = [](spInstance* host) -> WebPagePublisher* {
      BuilderHost* authoring = AsBuilderHost(host);
      return authoring ? authoring->publisher : nullptr;
    },
    .TypeModelOf = [](spInstance* host) -> TypeModel* {
      // Another host kind could answer appIApp3 without the authoring
      // fields behind it: only a host with the authoring host's table has them.
      BuilderHost* authoring = AsBuilderHost(host);
      if (!authoring || host->vtbl.get() != static_cast<const spInstanceMethods*>(BuilderHost::Methods()))
        return nullptr;
      return authoring->typeModel;
    },
    .MainPackagePool = ProjectMainPackagePool,
    .PackageItemStreamed = [](spHandle* builder) -> BOOL {
      auto* item = static_cast<frObject*>(builder);
      return blPackage::IsPackage(item) && (static_cast<blPackage*>(item)->pkgFlags & blPkgfStream) != 0;
    },
    .PackageItemURL = [](spHandle* builder) -> const CHAR* {
      auto* item = static_cast<frObject*>(builder);
      return blPackage::IsPackage(item) ? blPackage::GetURL(static_cast<blPackage*>(item)) : nullptr;
    },
    // Only a script item carries the used mark: a unit whose item is a
    // script not marked used is left out; any other unit counts as used.
    .UnitItemUnused = [](spHandle* unit) -> BOOL {
      auto* object = static_cast<frObject*>(unit);
      if (!auObject::IsUnit(object)) return FALSE;
      auto* au = static_cast<auObject*>(object);
      blObject* item = au->UnitOps()->GetBlObj(au);
      return item && blScript::IsScript(item) && !static_cast<blScript*>(item)->used;
    },
    .UnitWalk = UnitWalk,
};

}  // namespace

const AuthoringAccess* AuthoringAccessOfTools() { return &kToolsAccess; }

// The main package pool of the authoring host's current project.
#include "authoring/host/ProjectMainPackagePool.h"

#include "authoring/host/BuilderHost.h"
#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "core/files/Package.h"

Pool* ProjectMainPackagePool(spInstance* host) {
  BuilderHost* authoring = AsBuilderHost(host);
  if (!authoring || !authoring->project) return nullptr;
  blPackage* main = blDoc::FindMainPackage(authoring->project);
  if (!main || !main->mdpkg) return nullptr;
  return main->mdpkg->GetPool();
}

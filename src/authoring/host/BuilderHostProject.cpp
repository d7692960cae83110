// The authoring host's project operations: a new project, opening one and
// building it. Errors on the way clear the host's project pointer (and, for
// a build, the building flag) and are raised again to the caller.
#include <cstring>

#include "authoring/host/BuilderHost.h"
#include "builder/blDoc.h"
#include "builder/blDocSvc.h"
#include "builder/blPackage.h"
#include "core/files/fiSys.h"
#include "core/kernel/exSys.h"
#include "core/prefs/BuilderPrefs.h"
#include "frame/frTreeWalker.h"

namespace {

constexpr INT32 kBuilderHostPathSize = 256;

}  // namespace

blDoc* BuilderHost::NewProject(BuilderHost* self) {
  CHAR path[kBuilderHostPathSize] = "";
  if (fiSys* fi = self->GetFiSys()) {
    CHAR folder[kBuilderHostPathSize] = "";
    fi->Ops()->GetProgramFolder(fi, folder);
    fi->Ops()->JoinPath(fi, path, folder, "untitled.bld");
  }
  return self->Ops()->OpenProject(self, path, FALSE);
}

blDoc* BuilderHost::OpenProject(BuilderHost* self, const CHAR* path, BOOL load) {
  self->Ops()->ReloadClasses(self);
  self->project = nullptr;
  blDoc* document = nullptr;
  exTRY {
    if (load && path && path[0]) {
      document = blDocSvc::ReadFile(self, path);
      self->project = document;
      CHAR name[blNameSize];
      document->Ops()->GetName(document, name);
      if (CHAR* extension = std::strrchr(name, '.')) *extension = 0;
      document->Ops()->SetName(document, name);
      if (self->builderPrefs) self->builderPrefs->SetDocument(path);
    } else {
      document = blDocSvc::NewDocument(self, path ? path : "");
      self->project = document;
    }
    exPopTry(FALSE);
  }
  exCATCH {
    // The host lets go of the document before it goes: releasing it
    // disposes objects that ask the host for its current project.
    self->project = nullptr;
    if (document) blDoc::Release(document);
    exRethrow();
    return nullptr;
  }
  exEND
  return document;
}

void BuilderHost::BuildProject(BuilderHost* self, BOOL force) {
  blDoc* project = self->project;
  if (!project) {
    exTHROW(exErrInvalidParam);  // no project to build
    return;
  }
  CHAR filename[kBuilderHostPathSize] = "";
  CHAR name[kBuilderHostPathSize] = "";
  project->Ops()->GetFilename(project, filename);
  if (fiSys* fi = self->GetFiSys()) fi->Ops()->SplitPath(fi, filename, nullptr, name);
  exTRY {
    frTreeWalker walk(project, frWalkChildren, blPackageClass());
    self->building = TRUE;
    blDoc::ClearSelect(project);
    // Shared by every build: a build may clear them, none sets them again.
    BOOL scriptsOk = TRUE;
    BOOL buildOk = TRUE;
    blPackage* mainPackage = blDoc::FindMainPackage(project);
    if (mainPackage) {
      blDoc::SelectBuildObject(project, mainPackage);
      mainPackage->PkgOps()->BuildPackage(mainPackage, &scriptsOk, &buildOk);
    }
    while (frObject* o = walk.Next()) {
      auto* package = static_cast<blPackage*>(o);
      if (package == mainPackage) continue;
      blDoc::SelectBuildObject(project, package);
      package->PkgOps()->BuildPackage(package, &scriptsOk, &buildOk);
    }
    // Whether a package that did not change clears buildOk is the
    // builder's affair: when it does, a build with force FALSE of an
    // unchanged project fails here too.
    if (!scriptsOk || (!force && !buildOk)) {
      exSetErrorMessage(name);
      exTHROW(exErrBuildFailed);
    } else {
      blDoc::UpdateCameraSizes(project);
      blDoc::SelectBuildObject(project, project);
      self->building = FALSE;
    }
    exPopTry(FALSE);
  }
  exCATCH {
    self->building = FALSE;
    self->project = nullptr;
    exRethrow();
  }
  exEND
}

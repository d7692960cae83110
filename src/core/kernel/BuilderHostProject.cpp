// The authoring host's project operations: a new project, opening one and
// building it.
#include "core/kernel/BuilderHost.h"

blDoc* BuilderHost::NewProject(BuilderHost*) { return nullptr; }

blDoc* BuilderHost::OpenProject(BuilderHost*, const CHAR*, BOOL) { return nullptr; }

void BuilderHost::BuildProject(BuilderHost*, BOOL) {}

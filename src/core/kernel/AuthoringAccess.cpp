// The installed authoring host answers and the "none" answers.
#include "core/kernel/AuthoringAccess.h"

namespace {

const AuthoringAccess kNoAuthoring = {
    [](spInstance*) -> BOOL { return FALSE; },
    [](spInstance*, const CHAR*) -> INT32 { return 0; },
    [](spInstance*, BOOL) {},
    [](spInstance*) -> BuilderPrefs* { return nullptr; },
    [](spInstance*) -> DigiPrefs* { return nullptr; },
    [](spInstance*) -> TypeModel* { return nullptr; },
    [](spInstance*) -> Pool* { return nullptr; },
    [](spHandle*) -> BOOL { return FALSE; },
    [](spHandle*) -> const CHAR* { return nullptr; },
    [](spHandle*) -> BOOL { return FALSE; },
};
const AuthoringAccess* g_authoring = &kNoAuthoring;

}  // namespace

const AuthoringAccess* SetAuthoringAccess(const AuthoringAccess* access) {
  const AuthoringAccess* previous = g_authoring;
  g_authoring = access ? access : &kNoAuthoring;
  return previous;
}

const AuthoringAccess& Authoring() { return *g_authoring; }

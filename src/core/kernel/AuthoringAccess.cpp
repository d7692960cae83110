// The installed authoring host answers and the "none" answers.
#include "core/kernel/AuthoringAccess.h"

namespace {

// Keeps one process-wide table of function pointers through which other code reaches the authoring
// layer. This default table fills its entries with stubs, so callers can call through Authoring()
// before anything is installed. SetAuthoringAccess swaps the whole table by pointer and hands back
// the old one, which lets a caller restore it.
const AuthoringAccess kNoAuthoring = {
    .IsAuthoringHost = [](spInstance*) -> BOOL { return FALSE; },
    .SendMessage = [](spInstance*, const CHAR*) -> INT32 { return 0; },
    .CountCompileMessage = [](spInstance*, BOOL) {},
    .BuilderPrefsOf = [](spInstance*) -> BuilderPrefs* { return nullptr; },
    .ApplicationOf = [](spInstance*) -> void* { return nullptr; },
    .DigiPrefsOf = [](spInstance*) -> DigiPrefs* { return nullptr; },
    .PublisherOf = [](spInstance*) -> WebPagePublisher* { return nullptr; },
    .TypeModelOf = [](spInstance*) -> TypeModel* { return nullptr; },
    .MainPackagePool = [](spInstance*) -> Pool* { return nullptr; },
    .PackageItemStreamed = [](spHandle*) -> BOOL { return FALSE; },
    .PackageItemURL = [](spHandle*) -> const CHAR* { return nullptr; },
    .UnitItemUnused = [](spHandle*) -> BOOL { return FALSE; },
    .UnitWalk = [](spHandle*, UINT32, spClass*, const CHAR*, spHandle*) -> spHandle* { return nullptr; },
};
const AuthoringAccess* g_authoring = &kNoAuthoring;

}  // namespace

const AuthoringAccess* SetAuthoringAccess(const AuthoringAccess* access) {
  const AuthoringAccess* previous = g_authoring;
  // Null selects the default table, so the dereference in Authoring() stays valid. Only the
  // pointer is kept: an installed table must outlive its use.
  g_authoring = access ? access : &kNoAuthoring;
  return previous;
}

const AuthoringAccess& Authoring() { return *g_authoring; }

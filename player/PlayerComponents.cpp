// The component manager's folder rows of the player configuration.
#include "player/PlayerComponents.h"

#include <cstring>

#include "core/files/fiSys.h"
#include "player/PlayerInstance.h"
#include "shell/ShellSite.h"

namespace {

constexpr size_t kFolderBytes = sizeof(FILENAME);

BOOL DeclineRequest(ComponentManager*, ComponentRequest*) { return FALSE; }

}  // namespace

void PlayerGetCoreFolder(ComponentManager* self, CHAR* out) {
  out[0] = 0;
  auto* p = static_cast<PlayerInstance*>(spService::GetInst(self));
  IShellSite* site = p ? p->site.get() : nullptr;
  fiSys* fs = p ? p->GetFiSys() : nullptr;
  const CHAR* shared = site ? site->vtbl->GetSharedFolder(site) : nullptr;
  if (!fs || !shared || !*shared || std::strlen(shared) + 6 > kFolderBytes) return;
  fs->Ops()->JoinPath(fs, out, shared, "core");
}

void PlayerGetModulePath(ComponentManager* self, const CHAR* file, CHAR* out) {
  FILENAME folder;
  PlayerGetCoreFolder(self, folder);
  out[0] = 0;
  auto* p = static_cast<PlayerInstance*>(spService::GetInst(self));
  fiSys* fs = p ? p->GetFiSys() : nullptr;
  if (!fs || !folder[0] || !file || std::strlen(folder) + std::strlen(file) + 6 > kFolderBytes) return;
  fs->Ops()->JoinPath(fs, out, folder, file);
  std::strcat(out, ".dll");
}

const ComponentHooks* PlayerComponentHooks() {
  static const ComponentHooks* hooks = MakeStaticTable(ComponentHooks{
      PlayerGetCoreFolder, DeclineRequest, DeclineRequest, DeclineRequest, DeclineRequest, DeclineRequest});
  return hooks;
}

INT32 CreatePlayerComponentManager(spInstance* host, void** out) {
  INT32 rc = CreateComponentManager(host, out);
  if (rc == 0 && *out) static_cast<ComponentManager*>(*out)->hooks = PlayerComponentHooks();
  return rc;
}

// The player's calls into the script system module, kept apart from the
// player instance's declarations (both name the preload flags).
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/spInstance.h"
#include "player/PlayerMessages.h"
#include "script/scSystem.h"

namespace {

constexpr UINT32 kTextTag = FourCC("Str ");

// A copy of the text in a block of the host's pool: the module reads only
// texts a script could hand it.
CHAR* PoolText(Pool* pool, const CHAR* text) {
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<CHAR*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(n), kTextTag));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

}  // namespace

void PlayerScriptNavigate(spInstance* host, const CHAR* url, const CHAR* target) {
  auto* system = host ? static_cast<scSystem*>(host->GetService(spSvcSYSTEM)) : nullptr;
  Pool* pool = host ? host->pool.get() : nullptr;
  if (!system || !pool || !url || !target) return;
  CHAR* u = PoolText(pool, url);
  CHAR* t = PoolText(pool, target);
  if (u && t) system->Ops()->Navigate(system, u, t);
  if (u) pool->vtbl->ReleaseBlock(pool, u);
  if (t) pool->vtbl->ReleaseBlock(pool, t);
}

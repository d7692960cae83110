// The player's forms of World::DoCommand, World::OnPreload and
// World::OnCommand (PlayerWorldCommands.h).
//
// Mended: a tail that runs at once does not call DoCommand from inside the
// command that produced it. The outermost tail runs a loop, and a tail made
// while that loop runs waits for the loop's next turn, so a line of any
// number of commands runs on a stack of fixed depth.
#include "player/PlayerWorldCommands.h"

#include <cstring>

#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/render/cvRender.h"
#include "core/render/rnRender.h"
#include "core/scene/behaviors/BeTask.h"
#include "core/scene/world/World.h"
#include "core/text/scKeywords.h"
#include "core/text/spString.h"
#include "platform/LowMemory.h"
#include "player/PlayerInstance.h"
#include "script/scSystem.h"

namespace {

constexpr INT32 kMovieKind = 1;
constexpr INT32 kDefaultMovieRate = 15;
constexpr INT32 kTailString = 3;  // the package file's header string that makes tails run at once

// The world's player instance, or null for a world of another host.
PlayerInstance* CmdPlayerOfWorld(World* world) {
  spInstance* host = spHandle::GetSpInstance(world);
  if (!host || host->vtbl.get() != static_cast<const spInstanceMethods*>(PlayerInstance::Methods()))
    return nullptr;
  return static_cast<PlayerInstance*>(host);
}

bool CmdIs(const CHAR* verb, const CHAR* name) { return verb && CompareNoCase(verb, name) == 0; }

// The tails of one line run here, one after the other: the loop state of
// the engine thread.
struct TailLoop {
  bool running = false;
  World* next = nullptr;  // the world whose tail waits for the loop's next turn
};
thread_local TailLoop t_tails;

// The tail becomes the instance's linear-stream command (a copy it owns;
// the one it replaces is freed) and runs through the world's DoCommand.
void CmdRunTailAtOnce(PlayerInstance* p, World* world, const CHAR* tail) {
  const size_t n = std::strlen(tail) + 1;
  auto* copy = static_cast<CHAR*>(platform::LowAlloc(n));
  if (!copy) return;
  std::memcpy(copy, tail, n);
  if (CHAR* old = p->linearStreamCommand) platform::LowFree(old);
  p->linearStreamCommand = copy;
  if (t_tails.running) {
    t_tails.next = world;
    return;
  }
  struct Loop {
    Loop() { t_tails.running = true; }
    ~Loop() { t_tails = TailLoop{}; }
  } loop;
  for (World* w = world; w; w = t_tails.next) {
    t_tails.next = nullptr;
    w->Ops()->DoCommand(w, p->linearStreamCommand);
  }
}

BOOL CmdDoCommand(World* world, const CHAR* command) {
  PlayerInstance* p = CmdPlayerOfWorld(world);
  if (!p) return FALSE;
  spInstance* host = p;
  KeywordVal* list = command ? KvalParse(PoolOf(world), command) : nullptr;
  if (!list) return TRUE;
  const CHAR* cmd = KvalFind(host, list, "cmd");
  // While the content's linear stream is held, only that command itself
  // (the same text, not an equal copy) may load or play.
  if (p->linearStreamCommand && command != p->linearStreamCommand.get() &&
      (CmdIs(cmd, "play") || CmdIs(cmd, "load"))) {
    World::FreeCommandList(world, list);
    return TRUE;
  }
  const CHAR* pkg = KvalFind(host, list, "pkg");
  if (!pkg) {
    world->Ops()->OnPreload(world, nullptr, TRUE, list, nullptr);
    return TRUE;
  }
  const UINT32 flags = PlayerCommandShowsProgress(world, list, cmd) ? UINT32{prufShowProgress} : 0u;
  // The world's OnPreload frees the list when the package arrives (at
  // once when it is loaded already). A refused URL leaves it to the pool:
  // whether a failing load already handed it over is not known here.
  p->Ops()->OpenUrl(p, pkg, world, LowWord(list), flags);
  return TRUE;
}

BOOL CmdOnPreload(World* world, Package* pkg, BOOL success, void* parms, fiFile* stream) {
  PlayerInstance* p = CmdPlayerOfWorld(world);
  if (!p) return FALSE;
  spInstance* host = p;
  auto* list = static_cast<KeywordVal*>(parms);
  struct FreeList {  // also when a verb raises an engine error
    World* world;
    KeywordVal* list;
    ~FreeList() { World::FreeCommandList(world, list); }
  } owner{world, list};
  if (pkg && pkg->Ops()->GetRawData(pkg)) World::ConvertRawData(world, pkg, list, stream);
  if (!list || !success) return TRUE;
  if (const CHAR* cmd = KvalFind(host, list, "cmd")) world->Ops()->OnCommand(world, cmd, pkg, list, stream);
  const CHAR* tail = KvalFindTail(host, list, FALSE);
  cvRender* view = p->GetView();
  if (!tail || !view) return TRUE;
  KepFile* file = PoolOf(world)->file;
  if (file && file->strings[kTailString])
    CmdRunTailAtOnce(p, world, tail);
  else
    view->Ops()->AddCommand(view, tail);
  return TRUE;
}

BOOL CmdOnCommand(World* world, const CHAR* verb, Package* pkg, KeywordVal* list, fiFile* stream,
                  BOOL* result) {
  PlayerInstance* p = CmdPlayerOfWorld(world);
  if (!p) return FALSE;
  spInstance* host = p;
  *result = FALSE;
  if (auto* task = reinterpret_cast<spHandle*>(world->Ops()->GetTask(world)))
    if (const BeTaskMethods* ops = BeTaskOpsOf(task))
      if (ops->OnCommand(reinterpret_cast<BeTask*>(task), verb, pkg, list, stream)) {
        *result = TRUE;
        return TRUE;
      }
  if (!verb) return TRUE;
  if (CmdIs(verb, "load")) {
    world->Ops()->DoLoad(world, pkg, list);
    *result = TRUE;
    return TRUE;
  }
  if (CmdIs(verb, "remove")) {
    world->Ops()->DoRemove(world, pkg, list);
    *result = TRUE;
    return TRUE;
  }
  cvRender* view = p->GetView();
  if (CmdIs(verb, "DumpTree")) {
    if (scSystem* sys = host->GetSystemSvc()) sys->Ops()->DumpTree(sys, world);
    return TRUE;
  }
  if (CmdIs(verb, "ShowPerf")) {
    if (view) view->flags ^= cvfShowPerformance;
    return TRUE;
  }
  if (CmdIs(verb, "UnloadTextures")) {
    if (rnRender* device = view ? view->render.get() : nullptr) device->Ops()->UnLoadMaps(device, nullptr);
    return TRUE;
  }
  if (CmdIs(verb, "PrepareToClose")) {
    p->Ops()->CloseDialogs(p);
    return TRUE;
  }
  if (CmdIs(verb, "PausePlayer")) {
    if (view) view->Ops()->Pause(view);
    return TRUE;
  }
  if (CmdIs(verb, "ResumePlayer")) {
    if (view) view->Ops()->Resume(view);
    return TRUE;
  }
  if (CmdIs(verb, "WriteMovie")) {
    if (view)
      view->Ops()->WriteMovie(view, kMovieKind, KvalFindInt(host, list, "rate", kDefaultMovieRate),
                              KvalFind(host, list, "file"));
    return TRUE;
  }
  if (CmdIs(verb, "CloseMovie")) {
    if (view) view->Ops()->CloseMovie(view);
    return TRUE;
  }
  // A command for a named geometry goes to it; "World" (with its case)
  // stays with the world, and so does a name that finds the world itself,
  // which would come straight back here.
  const CHAR* obj = KvalFind(host, list, "obj");
  if (obj && std::strcmp(obj, "World") != 0) {
    Object* found = world->Ops()->HFind(world, obj, GeometryClass());
    if (!found) return TRUE;
    if (found != world) {
      auto* g = static_cast<Geometry*>(found);
      *result = GeometryOpsOf(g)->OnCommand(g, verb, pkg, list, stream);
      return TRUE;
    }
  }
  if (CmdIs(verb, "play")) {
    *result = world->Ops()->DoPlay(world, pkg, list, stream);
    return TRUE;
  }
  if (CmdIs(verb, "set")) World::SetCommand(world, list);
  return TRUE;
}

const WorldPlayerCommands kPlayerCommands = {
    .DoCommand = CmdDoCommand,
    .OnPreload = CmdOnPreload,
    .OnCommand = CmdOnCommand,
};

}  // namespace

BOOL PlayerCommandShowsProgress(World* world, KeywordVal* list, const CHAR* cmd) {
  spInstance* host = spHandle::GetSpInstance(world);
  INT32 choice = -1;
  if (WorldHasKeyword(list, "progress"))
    choice = WorldYesNo(KvalFind(host, list, "progress"));
  else if (WorldHasKeyword(list, "prg"))
    choice = WorldYesNo(KvalFind(host, list, "prg"));
  else
    choice = CmdIs(cmd, "play") ? 1 : 0;
  return choice == 1;
}

void PlayerInstallWorldCommands() { SetWorldPlayerCommands(&kPlayerCommands); }

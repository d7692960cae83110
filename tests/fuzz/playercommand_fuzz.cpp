// libFuzzer target for the page's commands and URLs in the player core. The
// input's first byte picks the road: bit 0 clear, the rest is a command line
// handed to the player's World::DoCommand (bit 1: the package file makes
// tails run at once) on a new world in a view over a package file, through
// the recording site; bit 0 set, the rest is a URL (and, after a zero byte,
// post data) opened through the URL service's request with the content
// kind and flags of bits 2 to 7, its query built, and its drive mapped.
// Every stream a request made is given back and every block freed, so the
// heap must walk after each input. Seeds: tests/data/fuzz/playercommand.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/files/KepFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/net/InetStream.h"
#include "core/net/inet.h"
#include "core/objects/StrTable.h"
#include "core/scene/world/World.h"
#include "player/CoreInstance.h"
#include "player/PlayerRequestUrl.h"
#include "player/PlayerStreams.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/player/PlayerTestKit.h"
#include "tests/support/TestShellSite.h"

namespace {

constexpr size_t kMaxText = 4096;
// clang-format off
const UINT32 kKinds[] = {pckWebFile, pckStream, pckMp3, pckComponent, pckRaw, pckWebFile, pckStream, pckRaw};
// clang-format on

// The view's operations a verb reaches, doing nothing.
const cvRenderMethods* QuietViewMethods() {
  static const cvRenderMethods* table = [] {
    auto* t = static_cast<cvRenderMethods*>(platform::LowAlloc(sizeof(cvRenderMethods)));
    std::memset(static_cast<void*>(t), 0, sizeof(cvRenderMethods));
    t->SetProgress = [](cvRender*, BOOL, INT32) {};
    t->Pause = [](cvRender*) -> BOOL { return TRUE; };
    t->Resume = [](cvRender*) {};
    t->WriteMovie = [](cvRender*, INT32, INT32, const CHAR*) -> BOOL { return FALSE; };
    t->CloseMovie = [](cvRender*) {};
    t->AddCommand = [](cvRender*, const CHAR*) {};
    return t;
  }();
  return table;
}

struct Core {
  CoreInstance* core = nullptr;
  TestShellSite* site = nullptr;
  std::unique_ptr<pkgtest::TempDir> dir;
  std::unique_ptr<playertest::ViewOverPackage> view;
  size_t startCopies = 0;  // the site's low texts made before the first input
};

Core& TheCore() {
  static Core* c = [] {
    auto* made = new Core;
    CoreModuleAttach(0);
    made->site = TestShellSite::Create();
    made->site->answerRequest = true;
    CoreCreateInstance(&made->core);
    CoreStartBlock b = made->site->StartBlock("/nonexistent/main.kwc", "main.kwc", 64, 48);
    made->core->vtbl->Start(made->core, &b);
    made->dir = std::make_unique<pkgtest::TempDir>();
    made->view = std::make_unique<playertest::ViewOverPackage>(
        made->core->player, playertest::WriteEmptyPackage(*made->dir), "http://example.test/page/main.kwc");
    made->view->record->vtbl = QuietViewMethods();
    made->startCopies = made->site->lowCopies.size();
    return made;
  }();
  return *c;
}

// Gives back every stream the host was handed during the input.
void ReleaseStreams(Core& c) {
  for (UINT32 word : c.site->requested) c.core->vtbl->ReleaseStream(c.core, word);
  for (const TestShellRecord& r : c.site->records) c.core->vtbl->ReleaseStream(c.core, r.stream);
  c.site->requested.clear();
  c.site->records.clear();
  std::vector<std::string>().swap(c.site->calls);
}

void RunCommand(Core& c, const std::string& text, bool tailsAtOnce) {
  PlayerInstance* p = c.core->player;
  KepFile* file = c.view->file;
  file->strings[3] = tailsAtOnce ? const_cast<CHAR*>(c.site->Text("linear")) : nullptr;
  mmSys* mm = p->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  pool->file = file;
  StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
  auto* world = static_cast<World*>(WorldClass()->vtbl->New(WorldClass(), pool));
  auto* line = static_cast<CHAR*>(platform::LowAlloc(text.size() + 1));
  std::memcpy(line, text.c_str(), text.size() + 1);
  exTRY {
    world->Ops()->DoCommand(world, line);
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
  platform::LowFree(line);
  if (p->linearStreamCommand) platform::LowFree(p->linearStreamCommand);
  p->linearStreamCommand = nullptr;
  file->strings[3] = nullptr;
  ReleaseStreams(c);
  pool->vtbl->Release(pool);
}

void RunUrl(Core& c, UINT8 mode, const std::string& text) {
  PlayerInstance* p = c.core->player;
  const size_t zero = text.find('\0');
  const std::string url = text.substr(0, zero);
  const std::string post = zero == std::string::npos ? "" : text.substr(zero + 1);
  auto* net = static_cast<PlayerInet*>(p->GetInet());
  c.site->requestCaps = (mode >> 5) & 3;
  Pool* pool = p->pool;
  auto* r = static_cast<oftPreloadRec*>(pool->vtbl->Alloc(pool, sizeof(oftPreloadRec), FourCC("Preq")));
  std::memset(static_cast<void*>(r), 0, sizeof *r);
  r->reserved[0] = kKinds[(mode >> 2) & 7];
  r->reserved[1] = zero == std::string::npos ? 0 : LowWord(c.site->Text(post.c_str()));
  r->preloadFlags = ((mode & 0x80) ? prufPermitData : 0) | ((mode & 0x10) ? prufGet : 0) | prufShowProgress;
  const CHAR* u = c.site->Text(url.c_str());
  exTRY {
    net->Ops()->RequestUrl(net, u, r);
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
  ReleaseStreams(c);
  FuzzCheck(r->streamObject.get() == nullptr, "every stream is given back");
  pool->vtbl->ReleaseBlock(pool, r);
  CHAR query[kPlayerMaxGetUrl];
  PlayerBuildQueryUrl(url.c_str(), post.c_str(), query, sizeof query);
  CHAR volume[256];
  net->Ops()->IsLocalDriveUrl(net, u);
  net->Ops()->GetUrlVolumeInfo(net, u, volume);
}

void FuzzOne(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxText) return;
  Core& c = TheCore();
  CoreBindInstance(c.core->player);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1)
    RunUrl(c, data[0], text);
  else
    RunCommand(c, text.substr(0, text.find('\0')), (data[0] & 2) != 0);
  // Low texts of the site are kept until it goes: drop them per input.
  for (size_t i = c.startCopies; i < c.site->lowCopies.size(); ++i) platform::LowFree(c.site->lowCopies[i]);
  c.site->lowCopies.resize(c.startCopies);
  FuzzCheck(LiveBlocks(c.core->player->GetMmSys()) >= 0, "the heap walks");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Runner().Run([&] { FuzzOne(data, size); });
  return 0;
}

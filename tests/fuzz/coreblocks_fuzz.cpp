// libFuzzer target for the core instance's host entry points: the input is a
// sequence of operations, each an operation byte and 20 bytes of words, run
// against one started core (its engine made on a missing content file).
// Stream words are taken from the input as they stand, name one of the
// instance's own streams the host still feeds, or one it has finished with;
// the host keeps the reference protocol (each stream is made with the URL
// service's reference and the host's, and the host gives its own back once,
// with its last block or ReleaseStream). Every block comes from the input, including start blocks whose
// content is the input's bytes in memory or in a file. After each input the heap must walk cleanly, the
// thread's current instance must be the core's, and no stream word a host
// hands in may be trusted unless it names a live stream of this instance.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/kernel/frEvent.h"
#include "core/net/InetStream.h"
#include "platform/LowMemory.h"
#include "platform/win/PopupMenus.h"
#include "player/CoreInstance.h"
#include "player/PlayerStreams.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/TestShellSite.h"

namespace {

struct Core {
  CoreInstance* core = nullptr;
  TestShellSite* site = nullptr;
  std::vector<UINT32> streams;  // streams the host still feeds
  std::vector<UINT32> done;     // streams the host has finished with (perhaps freed since)
  std::string file;             // the content file a start reads
};

// The stream reader's stand-in: takes some blocks; one it refuses ends the
// stream, as a reader's failure does.
BOOL AcceptFeed(InetStream* s, INT32 length, IShellStream*, BOOL, BOOL) {
  if (length % 3 != 0) return TRUE;
  s->state = kInetStateHalted;
  return FALSE;
}

Core& TheCore() {
  static Core* c = [] {
    auto* made = new Core;
    CoreModuleAttach(0);
    SetPlayerStreamFeed(&AcceptFeed);
    made->site = TestShellSite::Create();
    CoreCreateInstance(&made->core);
    CoreStartBlock b{};
    b.size = 80;
    b.site = made->site;
    b.right = 64;
    b.bottom = 48;
    b.pageUrl = made->site->Text("http://example.test/page/");
    b.contentFile = made->site->Text("/nonexistent/main.kwc");
    b.contentUrl = made->site->Text("main.kwc");
    made->core->vtbl->Start(made->core, &b);
    made->file = (made->site->root / "content.kep").string();
    return made;
  }();
  return *c;
}

struct Words {
  const uint8_t* p;
  size_t left;
  UINT32 Next() {
    UINT32 w = 0;
    for (int i = 0; i < 4; ++i) w |= static_cast<UINT32>(Byte()) << (8 * i);
    return w;
  }
  uint8_t Byte() {
    if (!left) return 0;
    --left;
    return *p++;
  }
};

void FuzzOne(const uint8_t* data, size_t size) {
  Core& c = TheCore();
  CoreInstance* core = c.core;
  const CoreInstanceMethods* m = core->vtbl;
  PlayerInstance* player = core->player;
  Words in{data, size};
  // Low copies of this input's texts and bytes, freed at the end.
  std::vector<void*> low;
  auto lowCopy = [&](const void* bytes, size_t n) {
    void* q = platform::LowAlloc(n ? n : 1);
    if (n) std::memcpy(q, bytes, n);
    low.push_back(q);
    return q;
  };
  TestShellStream* reader = TestShellStream::Create(std::vector<UINT8>(data, data + size));
  for (int step = 0; step < 64 && in.left; ++step) {
    const uint8_t op = in.Byte();
    UINT32 w[5];
    for (UINT32& x : w) x = in.Next();
    // A stream word: the input's own, or one of the instance's streams.
    UINT32 stream = w[0];
    size_t at = 0;
    const bool own = (op & 0x80) && !c.streams.empty();
    if (own) {
      at = w[0] % c.streams.size();
      stream = c.streams[at];
    } else if ((op & 0x40) && !c.done.empty()) {
      stream = c.done[w[0] % c.done.size()];
    }
    auto finish = [&] {
      if (!own) return;
      c.done.push_back(stream);
      c.streams.erase(c.streams.begin() + static_cast<std::ptrdiff_t>(at));
    };
    switch (op % 12) {
      case 0: {  // a new stream of the instance
        CoreBindInstance(player);
        spClass* cls = InetStreamClass();
        auto* s = static_cast<InetStream*>(cls->vtbl->New(cls, player->pool));
        s->vtbl->AddRef(s);  // the URL service's reference and the host's
        s->pull = w[1] & 1;
        s->stalled = (w[1] >> 1) & 1;
        c.streams.push_back(LowWord(s));
        break;
      }
      case 1: {
        StreamDataBlock b{};
        b.size = w[1] & 0x3F;
        b.stream = stream;
        b.reader = reader;
        b.url = (w[2] & 1) ? static_cast<const CHAR*>(lowCopy("http://example.test/a.kws", 26)) : nullptr;
        b.length = static_cast<INT32>(w[2] >> 8);
        b.first = w[3] & 1;
        b.last = (w[3] >> 1) & 1;
        b.failed = (w[3] >> 2) & 1;
        b.bufferTime = static_cast<INT32>(w[4] & 0xFFFF);
        b.totalLength = w[4];
        if (!own) b.last = 0;  // a host ends only the streams it feeds
        m->StreamData(core, &b);
        if (b.size >= 48 && b.last) finish();
        break;
      }
      case 2: {
        LoadStateBlock b{12, stream, 0};
        m->GetLoadState(core, &b);
        break;
      }
      case 3:
        if (own) {
          m->ReleaseStream(core, stream);
          finish();
        }
        break;
      case 4: {
        StreamSeekBlock b{12, stream, w[1]};
        m->SeekStream(core, &b);
        break;
      }
      case 5: {
        frEvent e{};
        std::memcpy(&e, w, sizeof w);
        e.size &= 0x3F;
        e.osEvent[0] = 0;
        platform::QueuePopupMenuAnswer(w[4] & 3);
        m->InputEvent(core, &e);
        break;
      }
      case 6: {
        WindowMessageBlock b{28, 0, 0, w[1] & 0x3FF, w[2], w[3], 0};
        platform::QueuePopupMenuAnswer(w[4] & 3);
        m->WindowMessage(core, &b);
        break;
      }
      case 7:
        m->MenuCommand(core, static_cast<INT32>(w[1]));
        break;
      case 8: {  // a start with the input's bytes as content, in memory or in a file
        CoreStartBlock b{};
        b.size = 60 + static_cast<INT32>(w[1] % 24);
        b.site = c.site;
        b.right = static_cast<INT32>(w[2] & 0x3FF);
        b.bottom = static_cast<INT32>(w[3] & 0x3FF);
        b.pageUrl = static_cast<const CHAR*>(lowCopy("http://example.test/page/", 26));
        b.contentUrl = static_cast<const CHAR*>(lowCopy("main.kep", 9));
        b.hardware = static_cast<INT32>(w[4] % 3);
        if (w[4] & 4) {
          std::ofstream(c.file, std::ios::binary).write(reinterpret_cast<const char*>(data), size);
          b.contentFile = static_cast<const CHAR*>(lowCopy(c.file.c_str(), c.file.size() + 1));
        } else {
          b.contentData = lowCopy(data, size);
          b.contentLength = static_cast<UINT32>(size);
        }
        m->Start(core, &b);
        break;
      }
      case 9: {
        std::string text(reinterpret_cast<const char*>(in.p), in.left < 32 ? in.left : 32);
        m->Do(core, static_cast<const CHAR*>(lowCopy(text.c_str(), std::strlen(text.c_str()) + 1)));
        break;
      }
      case 10: {
        FrameLockBlock f{};
        f.size = static_cast<INT32>(w[1] & 0x3F);
        if (m->LockFrame(core, &f)) m->UnlockFrame(core, &f);
        INT32 bounds[4] = {static_cast<INT32>(w[1]), static_cast<INT32>(w[2]), static_cast<INT32>(w[3]),
                           static_cast<INT32>(w[4])};
        m->SetDisplayBounds(core, bounds);
        m->SetBounds(core, bounds, bounds);
        m->SetRect(core, bounds);
        WindowPlaceBlock place{36, 0, 0, bounds[0], bounds[1], bounds[0], bounds[1], bounds[2], bounds[3]};
        m->SetWindow(core, &place);
        break;
      }
      default:
        m->Idle(core);
        break;
    }
    FuzzCheck(CurrentPlayerInstance() == player, "the core's instance is current");
  }
  m->Stop(core);
  // Drop the streams this input made that are still live.
  CoreBindInstance(player);
  for (auto* words : {&c.streams, &c.done}) {
    for (UINT32 word : *words)
      while (InetStream* s = PlayerFindStream(player, word)) s->vtbl->Release(s);
    words->clear();
  }
  reader->vtbl->Release(reader);
  for (void* q : low) platform::LowFree(q);
  // The site's records would grow with every input.
  for (auto* v : {&c.site->calls, &c.site->events, &c.site->errors, &c.site->menu, &c.site->status,
                  &c.site->navigations})
    std::vector<std::string>().swap(*v);
  FuzzCheck(LiveBlocks(player->GetMmSys()) >= 0, "the heap walks");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Runner().Run([&] { FuzzOne(data, size); });
  return 0;
}

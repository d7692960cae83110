// libFuzzer target for the plug-in's browser streams: the plug-in host
// harness feeds NPKemra (linked in) stream sequences decoded from the bytes,
// before and after a stand-in core exists: embeds with chosen attributes,
// the answers to the browser's requests (MIME types, bodies, announced
// lengths, pieces at chosen offsets, network errors), the core's own
// requests, posts and dropped requests through the site, the clock (frame
// timer ticks, restarts), page commands from Java and window messages.
// Every input ends with every embed destroyed and every byte the plug-in
// took from the browser's allocator given back.
//
// The first byte picks the browser's minor version (8 to 11), the second
// its Java runtime and user agent; then operations follow, one byte each
// with their arguments (npstream_seeds.py writes the seeds).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../netscape/NpStandInRecord.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/win/Library.h"
#include "platform/win/LocalMemory.h"
#include "platform/win/Registry.h"
#include "platform/win/ShFolder.h"
#include "platform/win/Sync.h"
#include "platform/win/User.h"
#include "platform/win/WindowMessages.h"
#include "shell/ShellSite.h"
#include "shell/netscape/NpJava.h"
#include "shell/netscape/NpPlugin.h"
#include "support/NpHostHarness.h"

namespace {

using nptest::Embed;
using nptest::HarnessOptions;
using nptest::NpHarness;
using nptest::Route;

// Aborts instead of using assert, so the check also holds in builds with NDEBUG and libFuzzer
// keeps the input as a finding.
void Check(bool ok) {
  if (!ok) std::abort();
}

// Reads the input front to back. Once the bytes run out, U8 answers 0 and at stays put, so an
// operation can decode its arguments from a cut-off input without checking first.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t U8() { return at < size ? data[at++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | U8() << 8); }
  // Takes a length byte, caps it at most, then copies that many bytes or as many as are left. With
  // a length byte of 200 and the default cap, 64 bytes are taken and the following ones are
  // decoded as further arguments or operations. The text may hold zero bytes.
  std::string Text(size_t most = 64) {
    const size_t n = std::min<size_t>(U8(), most);
    std::string s;
    for (size_t i = 0; i < n && at < size; ++i) s.push_back(static_cast<char>(data[at++]));
    return s;
  }
};

// Builds a body with a 132-byte header: the tag, the version at offset 4, the header's own length
// at offset 8, and zeros after that. The extra bytes count on from their offset, so extra = 3
// gives 135 bytes ending in 132, 133, 134.
std::string Content(size_t extra, int32_t version) {
  std::string bytes(132 + extra, '\0');
  std::memcpy(bytes.data(), "CNEK", 4);
  std::memcpy(bytes.data() + 4, &version, 4);
  const uint32_t length = 132;
  std::memcpy(bytes.data() + 8, &length, 4);
  for (size_t i = 132; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i);
  return bytes;
}

// Set once by the initializer and shared by all inputs, so Run has to clear it before each one.
NpStandInRecord* gRecord = nullptr;
HMODULE gCore = 0;

// A low copy of a text (post records carry 32-bit words).
CHAR* Low(const std::string& text) {
  // LPTR zero-fills the block, so the extra byte is already the terminator. The result is null
  // when the allocation fails, and the caller frees it with LocalFree.
  auto* p = static_cast<CHAR*>(LocalAlloc(LPTR, text.size() + 1));
  if (p) std::memcpy(p, text.data(), text.size());
  return p;
}

void Run(Input& in) {
  HarnessOptions options;
  options.minor = 8 + in.U8() % 4;
  const uint8_t browser = in.U8();
  options.java = (browser & 1) != 0;
  options.kemraClass = (browser & 2) == 0;
  if (browser & 4) options.userAgent = "Mozilla/4.0 (compatible; MSIE 5.0)";
  // The low three bits are the switches above and the upper five choose the chunk size: 0x18 gives
  // 1 + 3 * 512 = 1537. The leading 1 keeps the size from being zero.
  options.chunk = 1 + (browser >> 3) * 512;
  options.pageLocation = "http://pages.example/site/page.html";
  nptest::NpExports exports{
      NP_GetEntryPointsImpl, NP_InitializeImpl, NP_ShutdownImpl,
      [](JRIEnv* env, jref self, jref text) { native_KemraPlayer_Do(env, self, text); }};
  gRecord->Clear();
  platform::ClearMessageBoxes();
  {
    // The harness lives in this inner scope so that it is gone before the plug-in's global counts
    // are checked at the end.
    NpHarness b(exports, options);
    std::vector<Embed*> embeds;
    static const char* const kTypes[] = {"application/x-kemra-player", "text/html",
                                         "application/x-kemra-stream", "application/x-kemra-download",
                                         "application/octet-stream"};
    static const char* const kUrls[] = {
        "a.bin",     "b.kws", "c.mp3", "file:///tmp/x.kwc", "http://pages.example/site/x.kwc",
        "d.jpg?x#y", "dir/"};
    // Each step uses up at least its operation byte, and the cap of 64 bounds the run for long
    // inputs.
    for (int steps = 0; in.More() && steps < 64; ++steps) {
      // Read again at each step, since an earlier operation may have changed it. While it is null,
      // the operations that go through the site do nothing.
      IShellSite* site = gRecord->site;
      switch (in.U8() % 11) {
        case 0: {  // an embed
          const uint8_t mask = in.U8();
          const uint8_t which = in.U8();
          // A value of 3 modulo 4 reads a text even when the mask leaves SRC out, so the position
          // in the input depends on this byte as well as on the mask.
          std::string src = which % 4 == 0   ? "content/a.kwc"
                            : which % 4 == 1 ? "../data/a.kwc"
                            : which % 4 == 2 ? "http://pages.example/x/a.kwc"
                                             : in.Text();
          nptest::Attributes a;
          if (mask & 1) a.push_back({"name", "p" + std::to_string(embeds.size())});
          if (mask & 2) a.push_back({"SRC", src});
          if (mask & 4) a.push_back({"width", std::to_string(1 + in.U8())});
          if (mask & 8) a.push_back({"height", std::to_string(1 + in.U8())});
          // The cast to a signed byte lets negative rates through: 200 becomes -56.
          if (mask & 16) a.push_back({"framerate", std::to_string(static_cast<int8_t>(in.U8()))});
          if (mask & 32) a.push_back({"buffertime", std::to_string(static_cast<int8_t>(in.U8()))});
          if (mask & 64) a.push_back({"bgcolor", in.Text(12)});
          if (mask & 128) a.push_back({"coreversion", in.Text(40)});
          // Only embeds that were really made are kept, as the list is what gets indexed, messaged
          // and destroyed later.
          if (Embed* e = b.New(a)) embeds.push_back(e);
          break;
        }
        case 1: {  // the answer to the next request, then it is served
          if (b.Queue().empty()) break;
          Route r;
          r.type = kTypes[in.U8() % 5];
          const uint8_t body = in.U8();
          // Two cases give well-formed headers, with version 224 or one from 200 to 229, one gives
          // arbitrary text, and the last leaves the body empty.
          switch (body % 4) {
            case 0:
              r.body = Content(in.U8(), 224);
              break;
            case 1:
              r.body = Content(in.U8(), 200 + in.U8() % 30);
              break;
            case 2:
              r.body = in.Text(255);
              break;
            default:
              break;
          }
          const uint8_t flags = in.U8();
          r.unknownLength = (flags & 1) != 0;
          r.fail = (flags & 2) != 0;
          if (flags & 4) r.failAfter = in.U8();
          if (flags & 8) {
            // The first offset is signed and may be negative. The second is shifted by the top
            // three flag bits, so it reaches at most 65535 << 7 = 8388480, which still fits. The
            // body's halves and the stray text can therefore overlap, leave gaps or arrive out of
            // order.
            const int32_t o1 = static_cast<int16_t>(in.U16()), o2 = static_cast<int32_t>(in.U16())
                                                                    << (flags >> 5);
            r.pieces = {{0, r.body.substr(0, r.body.size() / 2)},
                        {o1, in.Text()},
                        {o2, r.body.substr(r.body.size() / 2)}};
          }
          // The route is set under the URL at the front of the queue just before serving, so that
          // this request gets the answer decoded above.
          b.SetRoute(b.Queue().front().url, r);
          b.ServeOne();
          break;
        }
        case 2:  // the clock
          b.Advance(in.U8() * 4u);
          break;
        case 3:  // the core asks for a URL
          if (site) {
            const uint8_t u = in.U8();
            const std::string url = u % 8 == 7 ? in.Text() : kUrls[u % 7];
            // The request tag is a number from 1 to 256 dressed as a pointer, so it is never null.
            // DropRequests below takes 0 to 255 and may name an earlier request or none.
            site->vtbl->RequestUrl(site, url.c_str(), reinterpret_cast<void*>(uintptr_t{1u + in.U8()}));
          }
          break;
        case 4: {  // Java's Do
          const uint8_t k = in.U8();
          const std::string text = in.Text();
          // With no embed left the call is still made, with a null embed.
          b.JavaDo(embeds.empty() ? nullptr : embeds[k % embeds.size()], text);
          break;
        }
        case 5: {  // an embed goes
          if (embeds.empty()) break;
          const size_t k = in.U8() % embeds.size();
          b.Destroy(embeds[k]);
          // The pointer must leave the list here, or the final loop would destroy the embed a
          // second time.
          embeds.erase(embeds.begin() + static_cast<std::ptrdiff_t>(k));
          break;
        }
        case 6:
          if (site) site->vtbl->SetFrameRate(site, static_cast<int8_t>(in.U8()));
          break;
        case 7:
          if (site) site->vtbl->RequestRestart(site);
          break;
        case 8:
          if (site) {
            ShellPostRecord* post = static_cast<ShellPostRecord*>(LocalAlloc(LPTR, sizeof(ShellPostRecord)));
            CHAR* url = Low(kUrls[in.U8() % 7]);
            CHAR* body = Low(in.Text());
            if (post && url && body) {
              post->size = sizeof *post;
              post->url = url;
              post->body = body;
              // Measured with strlen because the text may contain a zero byte, in which case the
              // body ends there.
              post->bodyLength = static_cast<INT32>(std::strlen(body));
              post->request = reinterpret_cast<void*>(uintptr_t{1u + in.U8()});
              site->vtbl->PostUrl(site, post);
            }
            // The three blocks stay owned here and go as soon as PostUrl returns, so the receiver
            // has to copy what it needs later. LocalFree accepts null, which covers a failed
            // allocation.
            LocalFree(post);
            LocalFree(url);
            LocalFree(body);
          }
          break;
        case 9: {  // a window message
          if (embeds.empty()) break;
          Embed* e = embeds[in.U8() % embeds.size()];
          static const uint32_t kMessages[] = {WM_COMMAND,        WM_LBUTTONDOWN, WM_PAINT,  WM_TIMER,
                                               WM_PALETTECHANGED, WM_RBUTTONDOWN, WM_KEYDOWN};
          const uint32_t message = kMessages[in.U8() % 7];
          const LPARAM l = static_cast<LPARAM>(in.U16()) << 16 | in.U16();
          SendMessageA(e->window, message, message == WM_COMMAND ? 5001 : message == WM_TIMER ? 1 : 0, l);
          break;
        }
        default:
          if (site) site->vtbl->DropRequests(site, reinterpret_cast<void*>(uintptr_t{in.U8()}));
          break;
      }
    }
    b.Serve(64);
    if (std::getenv("NPSTREAM_TRACE"))
      std::fprintf(stderr, "starts %d idles %d blocks %zu calls %zu\n", gRecord->starts, gRecord->idles,
                   gRecord->blocks.size(), gRecord->calls.size());
    for (Embed* e : embeds) b.Destroy(e);
    // Counted only after every remaining embed is destroyed, and while the harness that keeps the
    // count still exists.
    Check(b.LiveAllocations() == 0);
  }
  // These counts belong to the plug-in and not to the harness, so anything left would carry over
  // into the next input.
  Check(NpLiveInstances() == 0);
  Check(NpWaitingCount() == 0);
  Check(!NpCoreDownloadRunning());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  namespace fs = std::filesystem;
  // Static because the exit handler has no captures. It is constructed before the handler is
  // registered, so it is destroyed only after the handler has run. The process id in the name
  // keeps parallel jobs apart.
  static fs::path root;
  root = fs::temp_directory_path() / ("npstream-fuzz-" + std::to_string(::getpid()));
  for (const char* d : {"data", "tmp", "settings", "windows", "locks"}) fs::create_directories(root / d);
  // The run's folders go when it ends (a run stopped by a finding keeps them).
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  });
  fs::permissions(root / "locks", fs::perms::owner_all, fs::perm_options::replace);
  setenv("KEMRA_PROGRAM_FILES", KEMRA_NP_FUZZ_PROGRAMS, 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("TMPDIR", (root / "tmp").c_str(), 1);
  platform::SetSettingsFolder((root / "settings").c_str());
  platform::SetWindowsFolder((root / "windows").c_str());
  platform::SetLockFolder((root / "locks").c_str());
  platform::SetFakeClock(1000);
  // Loaded after the environment, folders and clock are set, so that code run by the load already
  // sees them.
  gCore = LoadLibraryA(
      platform::EnginePath((std::string(KEMRA_NP_FUZZ_PROGRAMS) + "/Kemra/core/rudo224.dll").c_str())
          .c_str());
  auto of = reinterpret_cast<NpStandInRecordFn>(GetProcAddress(gCore, "NpStandInRecordOf"));
  // Stops at setup, because Run uses the record without a null check.
  if (!of) std::abort();
  gRecord = of();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  Run(in);
  return 0;
}

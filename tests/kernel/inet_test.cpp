// The URL service: the location texts, resolving and same-site tests from
// tables of cases, drive letters of file locations, and downloads from a
// loopback server delivered through the test application's main window.
#include "core/net/inet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/text/spString.h"
#include "platform/Paths.h"
#include "platform/win/Internet.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHost.h"
#include "support/TestWinSvc.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kPumpLimitMs = 10000;  // the longest a test waits for a completion

// A fresh folder that is also the internet cache; removed (and the cache
// restored) when it goes, after the host that downloads into it.
struct CacheFolder {
  // The steady clock's tick count in the name gives each fixture its own folder. Only the folder
  // itself is created here: the cache is set to a "cache" subfolder that may not exist yet, so
  // files that a test writes straight into `path` stay outside the cache.
  CacheFolder() {
    auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    path = fs::temp_directory_path() / ("inet-" + std::to_string(tick));
    fs::create_directories(path);
    platform::SetInternetCacheFolder((path / "cache").c_str());
  }
  // The cache setting is reset before the folder it points into is deleted. The `error_code` form
  // of `remove_all` reports a failure through `ignored` instead of throwing, since an exception
  // leaving a destructor would end the test program.
  ~CacheFolder() {
    platform::SetInternetCacheFolder(nullptr);
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

// A host with the file service (6), the test window-system service (4) and
// the URL service (20).
class InetTest : public testing::Test {
 protected:
  // `net_` is fetched once, after the URL service is in its slot. It is a plain pointer, so a test
  // that releases the service must not use `net_` afterwards.
  InetTest() {
    Add(spSvcFILE, CreateFiSys);
    Add(spSvcOSWIN, CreateTestWinSvc);
    Add(spSvcINET, CreateInet);
    net_ = host()->GetInet();
  }

  // ASSERT_EQ returns from the enclosing function on failure, which a constructor does not allow,
  // so the registration sits in a void function. When the factory fails, the slot is left as it
  // was.
  void Add(INT32 index, spServiceFactory factory) {
    void* svc = nullptr;
    ASSERT_EQ(factory(host(), &svc), 0);
    host()->SetService(index, svc);
  }

  spInstance* host() const { return host_.host(); }
  const inetMethods* ops() const { return net_->Ops(); }

  // The text of a string block, which is then freed; "(null)" for none.
  static std::string Take(CHAR* block) {
    if (!block) return "(null)";
    // The copy has to be made before the block goes back to its pool. The pool is found through
    // the block's own header, so the caller need not know which pool the text came from.
    std::string text = block;
    Pool* pool = BlockHeader(block)->pool;
    pool->vtbl->ReleaseBlock(pool, block);
    return text;
  }

  // The order of these members matters: they are destroyed from last to first, so `host_` goes
  // while the folder still exists and `cache_` removes it afterwards.
  CacheFolder cache_;
  TestHost host_;
  inet* net_ = nullptr;
};

// --- Location texts ---------------------------------------------------------

TEST_F(InetTest, FileNameAndExtension) {
  struct Case {
    const char* location;
    // Size of the output buffer, terminator included. For "file.kwc" a size of 5 leaves four
    // characters, "file", a size of 3 leaves "fi" and ".k", and a size of 1 leaves just the
    // terminator.
    INT32 size;
    const char* name;
    const char* extension;
  };
  // clang-format off
  const Case cases[] = {
      // location                          size  name             extension
      {"http://h.com/dir/file.kwc?x=1",    256,  "file.kwc",      ".kwc"},
      {"http://h.com/dir/file.kwc#top",    256,  "file.kwc",      ".kwc"},
      {"http://h.com/get?f=a/b.kwc",       256,  "get",           ""},
      {"http://h.com/dir/",                256,  "",              ""},
      {"http://h.com/dir/file",            256,  "file",          ""},  // no "." of the host or a folder
      {"http://h.com/d.v2/file",           256,  "file",          ""},
      {"file:///C:/dir/a.kwc",             256,  "a.kwc",         ".kwc"},
      {"C:\\dir\\b.tar.gz",                256,  "b.tar.gz",      ".gz"},
      {"name.kwc=3",                       256,  "name.kwc",      ".kwc"},
      {"http://h.com/dir/file.kwc",        5,    "file",          ".kwc"},
      {"http://h.com/dir/file.kwc",        3,    "fi",            ".k"},
      {"http://h.com/dir/file.kwc",        1,    "",              ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Both buffers start with other text, so a row that expects "" passes only if the call really
    // writes an empty string. A call that returned without touching its output would leave "junk"
    // and fail.
    CHAR name[256] = "junk";
    CHAR extension[256] = "junk";
    ops()->GetUrlFileName(net_, c.location, name, c.size);
    ops()->GetUrlExtension(net_, c.location, extension, c.size);
    EXPECT_STREQ(name, c.name) << c.location << " size " << c.size;
    EXPECT_STREQ(extension, c.extension) << c.location << " size " << c.size;
  }
}

TEST_F(InetTest, ResolveUrl) {
  // Each "../" drops one folder of the base. From "/dir/page.htm" one step reaches the root of the
  // host and gives "/x.kwc"; a second step has no folder left to drop, and the result is no block
  // at all rather than a location cut short. A leading "/" goes back to the host, or to the drive
  // for a file location. Backslashes of the base are kept, while an appended name may be joined
  // with "/".
  struct Case {
    const char* base;
    const char* location;
    const char* result;  // "(null)" for none
  };
  // clang-format off
  const Case cases[] = {
      // base                           location            result
      {"http://h.com/dir/page.htm",     "a.kwc",            "http://h.com/dir/a.kwc"},
      {"http://h.com/dir/page.htm",     "/b/c.kwc",         "http://h.com/b/c.kwc"},
      {"http://h.com/dir/page.htm",     "../x.kwc",         "http://h.com/x.kwc"},
      {"http://h.com/dir/page.htm",     "../../x.kwc",      "(null)"},
      {"http://h.com/a/b/page.htm",     "../../x.kwc",      "http://h.com/x.kwc"},
      {"http://h.com/page.htm",         "/p.kwc",           "http://h.com/p.kwc"},
      {"http://h.com/page.htm",         "../p.kwc",         "(null)"},
      {"http://h.com/dir/page.htm?q=1", "a.kwc?x=1#top",    "http://h.com/dir/a.kwc?x=1#top"},
      {"http://h.com/dir/",             "a.kwc",            "http://h.com/dir/a.kwc"},
      {"http://h.com/dir/page.htm",     "ftp://o.net/x",    "ftp://o.net/x"},
      {nullptr,                         "a.kwc",            "a.kwc"},
      {"http://h.com",                  "a.kwc",            "http://h.com/a.kwc"},  // no path: keep the host
      {"http://h.com",                  "/p.kwc",           "http://h.com/p.kwc"},
      {"http://h.com",                  "../p.kwc",         "(null)"},
      {"file:///C:/dir/page.kwc",       "/p.kwc",           "file:///C:/p.kwc"},
      {"file:///C:/dir/page.kwc",       "../p.kwc",         "file:///C:/p.kwc"},
      {"C:\\dir\\sub\\page.kwc",        "../x.kwc",         "C:\\dir\\x.kwc"},
      {"C:\\dir\\page.kwc",             "a.kwc",            "C:\\dir/a.kwc"},
      {"dir\\page.kwc",                 "/x.kwc",           "dir/x.kwc"},
      {"page.kwc",                      "a.kwc",            "a.kwc"},  // a bare name is no folder
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(Take(ops()->ResolveUrl(net_, c.base, c.location)), c.result) << c.base << " + " << c.location;
}

TEST_F(InetTest, BaseLocation) {
  // With no base set, the location comes back unchanged, as it does from ResolveUrl with a null
  // base.
  EXPECT_EQ(Take(ops()->ResolveAgainstBase(net_, "a.kwc")), "a.kwc");
  ops()->SetBaseUrl(net_, "http://h.com/dir/page.htm");
  ops()->SetBaseUrl(net_, "http://h.com/other/page.htm");  // replaces (and frees) the first copy
  // The tag shows that the service holds a string block of its own, not the pointer to the literal
  // passed in.
  EXPECT_EQ(BlockHeader(net_->baseUrl.get())->tag, FourCC("Str "));
  EXPECT_EQ(Take(ops()->ResolveAgainstBase(net_, "a.kwc")), "http://h.com/other/a.kwc");
  ops()->SetBaseUrl(net_, nullptr);
  EXPECT_EQ(net_->baseUrl.get(), nullptr);
}

TEST_F(InetTest, IsSameSite) {
  // In these rows http and https count as the same scheme and hosts are compared without regard to
  // case. Two file locations match even on different drives, while rtsp does not match http on the
  // same host. Two identical ftp locations still answer FALSE, so equal texts alone do not make a
  // same site.
  struct Case {
    const char* a;
    const char* b;
    BOOL same;
  };
  // clang-format off
  const Case cases[] = {
      {"http://site.com/a",             "http://site.com/b",              TRUE},
      {"http://Site.COM/a",             "https://site.com/b",             TRUE},
      {"http://site.com",               "http://site.com/x",              TRUE},
      {"rtsp://media.com/a",            "rtsp://MEDIA.com/b",             TRUE},
      {"file:///C:/a.kwc",              "file:///D:/b.kwc",               TRUE},
      {"http://site.com/a",             "http://site.com.attacker.net/b", FALSE},  // a prefix is not the host
      {"http://site.com.attacker.net/", "http://site.com/",               FALSE},
      {"http://site.com/",              "http://site.comx/",              FALSE},
      {"http://site.com/a",             "file:///C:/a.kwc",               FALSE},
      {"rtsp://site.com/a",             "http://site.com/a",              FALSE},
      {"ftp://site.com/a",              "ftp://site.com/a",               FALSE},
      {"http:/site.com/a",              "http://site.com/a",              FALSE},  // no "//"
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(ops()->IsSameSite(net_, c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST_F(InetTest, SchemesEqualityAndHost) {
  // The file test needs "file:/" in either case: one slash is enough, but "file:C:/x" without it
  // fails.
  EXPECT_TRUE(ops()->IsFileUrl(net_, "FILE:/C:/x"));
  EXPECT_FALSE(ops()->IsFileUrl(net_, "file:C:/x"));
  EXPECT_TRUE(ops()->IsWebLocation(net_, "HTTPS://h.com"));
  // The colon is part of the scheme test, otherwise "httpx" would pass as a longer spelling of
  // "http".
  EXPECT_FALSE(ops()->IsWebLocation(net_, "httpx://h.com"));
  EXPECT_TRUE(ops()->IsCdUrl(net_, "cd:/track1"));
  EXPECT_TRUE(ops()->IsRtspLocation(net_, "RTSP://m.com/a"));
  EXPECT_TRUE(ops()->UrlHasPrefix(net_, "Http://h.com", "http:"));
  // The text ends before the prefix does, which must answer FALSE without reading past the
  // terminator.
  EXPECT_FALSE(ops()->UrlHasPrefix(net_, "ht", "http:"));
  EXPECT_FALSE(ops()->IsFileUrl(net_, nullptr));

  // Case is ignored and "\" equals "/", but a trailing slash still makes two locations different.
  EXPECT_TRUE(ops()->UrlEquals(net_, "HTTP://A.com/x\\y", "http://a.COM/x/y"));
  EXPECT_FALSE(ops()->UrlEquals(net_, "http://a/x", "http://a/x/"));
  EXPECT_TRUE(ops()->UrlEquals(net_, "", ""));

  // GetHost is given no buffer size, so a caller has to provide the full 256 bytes. The result is
  // everything between "//" and the next "/", with user name and port left in.
  CHAR host[256];
  ops()->GetHost(net_, "http://user@h.com:80/x", host);
  EXPECT_STREQ(host, "user@h.com:80");
  // Without a scheme there is no host, and the output is emptied; the host of the previous call
  // must not remain.
  ops()->GetHost(net_, "h.com/x", host);
  EXPECT_STREQ(host, "");
  std::string longHost = "http://" + std::string(300, 'a');
  ops()->GetHost(net_, longHost.c_str(), host);
  EXPECT_EQ(std::string(host), std::string(255, 'a'));  // cut to the 256-byte output

  // This configuration has no hosting page.
  EXPECT_EQ(ops()->RequestUrl(net_, "http://h.com/a.kwc", nullptr), 0);
  EXPECT_FALSE(ops()->CanHostPost(net_));
}

TEST_F(InetTest, DriveLetters) {
  // S is mapped to a folder that exists and Q is explicitly unmapped, so the results do not depend
  // on drives set up elsewhere.
  platform::SetDriveFolder('S', cache_.path.c_str());
  platform::SetDriveFolder('Q', nullptr);
  struct Case {
    const char* location;
    BOOL local;
  };
  // clang-format off
  const Case cases[] = {
      {"file:///S:/x.kwc", TRUE},
      {"file://S|/x.kwc",  TRUE},
      {"file:///Q:/x.kwc", FALSE},  // no such drive
      {"file:///S",        FALSE},  // the text ends first
      {"file:S:/x.kwc",    FALSE},  // no "://"
      {"http://h.com/x",   FALSE},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(ops()->IsLocalDriveUrl(net_, c.location), c.local) << c.location;
  CHAR volume[256] = "junk";
  EXPECT_TRUE(ops()->GetUrlVolumeInfo(net_, "file:///S:/x.kwc", volume));
  EXPECT_STREQ(volume, "");  // Linux volumes have no label the platform reads
  EXPECT_FALSE(ops()->GetUrlVolumeInfo(net_, "file:///S", volume));
  // Drive mappings belong to the platform layer and outlive the fixture; left in place, S would
  // point to a deleted folder. The checks above are EXPECTs, so this line runs even when one of
  // them fails.
  platform::SetDriveFolder('S', nullptr);
}

// --- Downloads --------------------------------------------------------------

// What a completion callback saw.
struct DownloadDelivery {
  // Owned copies, so the tests can look at them after the callback has returned.
  std::string location;
  std::string path;  // "(null)" for none
  UINT32 user;
  std::thread::id thread;
};
// The callback is a plain function with only a number for context, so its results go to a global.
// There is no lock: this relies on completions running on the thread that pumps messages, which
// the first download test checks.
std::vector<DownloadDelivery> g_downloads;

// Only `path` may be null, as it is for a failed download; `location` is turned into a string
// without a check.
void Record(const CHAR* location, const CHAR* path, UINT32 user) {
  g_downloads.push_back({location, path ? path : "(null)", user, std::this_thread::get_id()});
}

// Turns the engine's path into one the host can open. An unmappable path gives "(no path)", but a
// file that cannot be opened gives an empty string, so compare against text that is not empty.
std::string FileText(const std::string& enginePath) {
  std::string hostPath;
  if (!platform::HostPath(enginePath.c_str(), &hostPath)) return "(no path)";
  std::ifstream in(hostPath, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DownloadTest : public InetTest {
 protected:
  // The list outlives each test, and the waits below count its entries, so leftovers would end a
  // wait too early.
  DownloadTest() { g_downloads.clear(); }

  // `count` is the total since the test began, not the number of further deliveries: a test that
  // already has one waits for 2 to get the next.
  bool PumpUntilDelivered(size_t count) {
    return PumpMessagesUntil([count] { return g_downloads.size() >= count; }, kPumpLimitMs);
  }

  // Waits until the main window's queue holds a completion, without taking it.
  static bool CompletionQueued() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPumpLimitMs);
    MSG msg;
    // Both ends of the filter are the completion message, so other messages are passed over.
    // PM_NOREMOVE leaves it queued; pumping here would dispatch it and run the callback.
    while (!PeekMessageA(&msg, 0, inetDownloadDone, inetDownloadDone, PM_NOREMOVE)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
};

TEST_F(DownloadTest, ServedFileArrivesOnTheEngineThread) {
  LoopbackHttpServer server({{"/dir/world.kwc", LoopbackHttpServer::Response::Ok("world bytes")}});
  std::string location = server.Url("/dir/world.kwc");
  ASSERT_TRUE(inet::StartDownload(net_, location.c_str(), Record, 7));
  // This must be an ASSERT: after a timeout the list is empty and `g_downloads[0]` would be out of
  // range.
  ASSERT_TRUE(PumpUntilDelivered(1));
  const DownloadDelivery& d = g_downloads[0];
  EXPECT_EQ(d.location, location);
  EXPECT_EQ(d.user, 7u);
  EXPECT_EQ(d.thread, std::this_thread::get_id());
  EXPECT_EQ(FileText(d.path), "world bytes");
  std::string cacheFolder = platform::EnginePath((cache_.path / "cache").c_str());
  EXPECT_EQ(d.path.rfind(cacheFolder + "\\", 0), 0u) << d.path;  // in the cache, under the location's name
  // The prefix check above and this check of the last name leave open which folders the cache puts
  // in between.
  EXPECT_EQ(d.path.substr(d.path.rfind('\\') + 1), "world.kwc");
}

TEST_F(DownloadTest, MissingFileDeliversNoPath) {
  // With no files to serve, the request fails, yet the caller still gets one completion, with its
  // own location and a null path.
  LoopbackHttpServer server({});
  std::string location = server.Url("/missing.kwc");
  ASSERT_TRUE(inet::StartDownload(net_, location.c_str(), Record, 1));
  ASSERT_TRUE(PumpUntilDelivered(1));
  EXPECT_EQ(g_downloads[0].location, location);
  EXPECT_EQ(g_downloads[0].path, "(null)");
}

// The second download starts before the first completion is delivered:
// each completion still carries its own location and file.
TEST_F(DownloadTest, EachDownloadKeepsItsOwnRecord) {
  LoopbackHttpServer server({{"/one.kwc", LoopbackHttpServer::Response::Ok("first")},
                             {"/two.kwc", LoopbackHttpServer::Response::Chunked("second")}});
  std::string one = server.Url("/one.kwc"), two = server.Url("/two.kwc");
  ASSERT_TRUE(inet::StartDownload(net_, one.c_str(), Record, 1));
  // Once the completion is queued the first transfer no longer blocks another start, but its
  // callback has not run. The second download therefore begins while the first record is still
  // pending, and a single shared record would be overwritten.
  ASSERT_TRUE(CompletionQueued());
  ASSERT_TRUE(inet::StartDownload(net_, two.c_str(), Record, 2));
  inet::WaitForDownload(net_);
  ASSERT_TRUE(PumpUntilDelivered(2));
  ASSERT_EQ(g_downloads.size(), 2u);
  EXPECT_EQ(g_downloads[0].location, one);
  EXPECT_EQ(g_downloads[0].user, 1u);
  EXPECT_EQ(FileText(g_downloads[0].path), "first");
  EXPECT_EQ(g_downloads[1].location, two);
  EXPECT_EQ(g_downloads[1].user, 2u);
  EXPECT_EQ(FileText(g_downloads[1].path), "second");
}

TEST_F(DownloadTest, RefusedLocationsAndSecondRequest) {
  LoopbackHttpServer server({{"/slow.kwc", LoopbackHttpServer::Response::Held("slow")}});
  std::string prefix = server.Url("/");
  // Pads the location to exactly 255 characters whatever the length of the server's prefix: a
  // prefix of 23 characters gets 232 letters. One more letter makes 256, the first length that is
  // refused.
  std::string longest = prefix + std::string(255 - prefix.size(), 'a');
  std::string tooLong = longest + "a";
  EXPECT_FALSE(inet::StartDownload(net_, tooLong.c_str(), Record, 0));  // 256 characters
  EXPECT_FALSE(inet::StartDownload(net_, nullptr, Record, 0));

  std::string slow = server.Url("/slow.kwc");
  ASSERT_TRUE(inet::StartDownload(net_, slow.c_str(), Record, 1));
  // The server holds its reply until Release, so the first transfer is certain to be running at
  // this point.
  EXPECT_FALSE(inet::StartDownload(net_, slow.c_str(), Record, 2));  // one runs
  server.Release();
  ASSERT_TRUE(PumpUntilDelivered(1));
  EXPECT_EQ(FileText(g_downloads[0].path), "slow");

  ASSERT_TRUE(inet::StartDownload(net_, longest.c_str(), Record, 3));  // 255 characters
  ASSERT_TRUE(PumpUntilDelivered(2));
  // The longest accepted location comes back whole, not cut by the record that carries it.
  EXPECT_EQ(g_downloads[1].location, longest);
  EXPECT_EQ(g_downloads[1].path, "(null)");  // the server knows no such file
}

// A name with a blank travels escaped and comes back as the cached file's name.
TEST_F(DownloadTest, EscapedLocation) {
  CHAR escaped[64];
  ASSERT_TRUE(EscapeUrl("my file.kwc", escaped, sizeof escaped, FALSE));
  EXPECT_STREQ(escaped, "my%20file.kwc");
  // The route is written in its escaped form because that is the text the request carries.
  LoopbackHttpServer server({{"/my%20file.kwc", LoopbackHttpServer::Response::Ok("spaced")}});
  std::string location = server.Url("/") + escaped;
  CHAR name[64], plain[64];
  ops()->GetUrlFileName(net_, location.c_str(), name, sizeof name);
  UnescapeUrl(name, plain, sizeof plain);
  EXPECT_STREQ(plain, "my file.kwc");

  ASSERT_TRUE(inet::StartDownload(net_, location.c_str(), Record, 0));
  ASSERT_TRUE(PumpUntilDelivered(1));
  EXPECT_EQ(FileText(g_downloads[0].path), "spaced");
  EXPECT_EQ(g_downloads[0].path.substr(g_downloads[0].path.rfind('\\') + 1), "my file.kwc");
}

// A completion still queued when the service goes is dropped with its
// record; a forged record is ignored.
TEST_F(DownloadTest, StaleAndForgedCompletionsAreIgnored) {
  LoopbackHttpServer server({{"/a.kwc", LoopbackHttpServer::Response::Ok("a")}});
  std::string location = server.Url("/a.kwc");
  ASSERT_TRUE(inet::StartDownload(net_, location.c_str(), Record, 0));
  ASSERT_TRUE(CompletionQueued());
  // The host's slot is emptied before the service is released, so the host is not left holding a
  // pointer to it.
  host()->SetService(spSvcINET, nullptr);
  net_->vtbl->Release(net_);
  // The condition is never true, so this pumps for its whole 20 ms and gives a completion that
  // wrongly survived the chance to arrive.
  PumpMessagesUntil([] { return false; }, 20);
  EXPECT_TRUE(g_downloads.empty());

  // A zeroed record that StartDownload never made, handed over directly. It has no callback, so it
  // has to be rejected before anything in it is used.
  inetDownload forged{};
  inet::CompleteDownload(&forged);
  EXPECT_TRUE(g_downloads.empty());
}

// Releasing the service while a server drips its reply: the download ends at
// its deadline, so the release returns, and nothing is left in the cache
// although the server would have finished the file a few seconds later.
TEST_F(DownloadTest, ReleaseDuringADrippingDownload) {
  std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(100, 'x');
  LoopbackHttpServer server({{"/drip.kwc", LoopbackHttpServer::Response::Drip(reply, 20)}});
  platform::InternetLimits limits;
  // The short limit has to be in force before the download starts. It is platform state rather
  // than part of the fixture, so it is put back below for later tests.
  limits.deadlineMs = 300;
  platform::SetInternetLimits(&limits);
  std::string location = server.Url("/drip.kwc");
  ASSERT_TRUE(inet::StartDownload(net_, location.c_str(), Record, 0));
  host()->SetService(spSvcINET, nullptr);
  net_->vtbl->Release(net_);
  platform::SetInternetLimits(nullptr);
  EXPECT_TRUE(g_downloads.empty());
  // The cache folder may never have been created, and `is_empty` throws for a missing path, so
  // existence is tested first.
  EXPECT_TRUE(!fs::exists(cache_.path / "cache") || fs::is_empty(cache_.path / "cache"));
}

TEST_F(DownloadTest, LocalFileLocation) {
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // download starts.
  std::ofstream(cache_.path / "local.kwc") << "local";
  std::string location = "file://" + (cache_.path / "local.kwc").string();
  ASSERT_TRUE(inet::StartDownload(net_, location.c_str(), Record, 0));
  ASSERT_TRUE(PumpUntilDelivered(1));
  // A local file is delivered as its own path, not as a copy in the cache.
  EXPECT_EQ(g_downloads[0].path, platform::EnginePath((cache_.path / "local.kwc").c_str()));
}

}  // namespace

// The HTTP client against the loopback server (framings, redirects, errors,
// POST, time limits), downloads into the internet cache, "file:" locations
// and the connected-state query.
#include "platform/win/Internet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/HttpClient.h"
#include "platform/Paths.h"
#include "support/LoopbackHttpServer.h"

namespace {

namespace fs = std::filesystem;
using platform::HttpResult;
using Response = LoopbackHttpServer::Response;

// n interim replies, more than a client accepts when n is 5 or more.
std::string ContinueReplies(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "HTTP/1.1 100 Continue\r\n\r\n";
  return out;
}

TEST(HttpClientTest, ResponsesFromTheLoopbackServer) {
  LoopbackHttpServer server(
      {
          {"/plain", Response::Ok("hello")},
          {"/chunked", Response::Chunked("a body in several chunks")},
          {"/close", Response::Raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the end")},
          {"/trailer", Response::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                     "3;ext=1\r\nabc\r\n0\r\nX-Trailer: 1\r\n\r\n")},
          {"/interim",
           Response::Raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")},
          {"/moved", Response::Redirect(302, "/plain")},
          {"/dir/relative", Response::Redirect(307, "target")},
          {"/dir/target", Response::Ok("relative")},
          {"/loop", Response::Redirect(302, "/loop")},
          {"/gone", Response::Status(410, "gone")},
          {"/cut", Response::Raw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc")},
          {"/badchunk", Response::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")},
          {"/nothttp", Response::Raw("SSH-2.0-other\r\n\r\n")},
          {"/two%20words?q=1", Response::Ok("escaped")},
          {"/dir/query", Response::Redirect(302, "target?next=http://elsewhere/")},
          {"/dir/target?next=http://elsewhere/", Response::Ok("query kept")},
          {"/interims", Response::Raw(ContinueReplies(5) + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")},
      },
      32);
  // The status and body are checked on failures too, since they show how far the exchange got.
  // "/cut" and "/badchunk" fail after a good header, so the status is 200, and "/cut" keeps the 3
  // bytes of its promised 10. "/loop" ends with the 302 of the last redirect. Where no final
  // header was understood, or nothing was sent, the status is 0. An error status such as 404 is
  // still HttpResult::Ok, because the exchange itself worked.
  struct Case {
    std::string url;
    HttpResult result;
    int32_t status;
    std::string body;
  };
  // clang-format off
  const Case cases[] = {
      {server.Url("/plain"),                   HttpResult::Ok,                200, "hello"},
      {server.Url("/chunked"),                 HttpResult::Ok,                200, "a body in several chunks"},
      {server.Url("/close"),                   HttpResult::Ok,                200, "until the end"},
      {server.Url("/trailer"),                 HttpResult::Ok,                200, "abc"},
      {server.Url("/interim"),                 HttpResult::Ok,                200, "ok"},
      {server.Url("/moved"),                   HttpResult::Ok,                200, "hello"},
      {server.Url("/dir/relative"),            HttpResult::Ok,                200, "relative"},
      {server.Url("/loop"),                    HttpResult::TooManyRedirects,  302, ""},
      {server.Url("/missing"),                 HttpResult::Ok,                404, "not found"},
      {server.Url("/gone"),                    HttpResult::Ok,                410, "gone"},
      {server.Url("/cut"),                     HttpResult::ProtocolError,     200, "abc"},
      {server.Url("/badchunk"),                HttpResult::ProtocolError,     200, ""},
      {server.Url("/nothttp"),                 HttpResult::ProtocolError,     0,   ""},
      {server.Url("/two words?q=1#fragment"),  HttpResult::Ok,                200, "escaped"},
      {server.Url("/dir/query"),               HttpResult::Ok,                200, "query kept"},
      {server.Url("/interims"),                HttpResult::ProtocolError,     0,   ""},
      {"https://127.0.0.1/x",                  HttpResult::UnsupportedScheme, 0,   ""},
      {"http:///x",                            HttpResult::BadUrl,            0,   ""},
      {"http://127.0.0.1:99999/x",             HttpResult::BadUrl,            0,   ""},
      {"no location",                          HttpResult::BadUrl,            0,   ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Request and response are new for each case, so a status or body left from the case before
    // cannot satisfy the checks.
    platform::HttpRequest request;
    request.url = c.url;
    platform::HttpResponse response;
    EXPECT_EQ(platform::HttpFetch(request, &response), c.result) << c.url;
    EXPECT_EQ(response.status, c.status) << c.url;
    EXPECT_EQ(response.body, c.body) << c.url;
  }
}

// A redirect to another server; the answer names the location that answered.
TEST(HttpClientTest, RedirectToAnotherServer) {
  // Must start first: the other server's redirect needs this one's full location, port included.
  LoopbackHttpServer target({{"/b", Response::Ok("b")}});
  LoopbackHttpServer start({{"/a", Response::Redirect(301, target.Url("/b"))}});
  platform::HttpRequest request;
  request.url = start.Url("/a");
  platform::HttpResponse response;
  ASSERT_EQ(platform::HttpFetch(request, &response), HttpResult::Ok);
  // The final location, not the one in the request, which still names the first server.
  EXPECT_EQ(response.url, target.Url("/b"));
  EXPECT_EQ(response.body, "b");
}

TEST(HttpClientTest, FormPost) {
  LoopbackHttpServer server({
      {"/form", Response::Ok("thanks")},
      {"/see", Response::Redirect(303, "/form")},
      {"/keep", Response::Redirect(307, "/form")},
  });
  std::string reply;
  // PostForm answers 0 for success and an INET_E_ code otherwise. Unlike HttpFetch, it turns a 404
  // into a failure, as the "/nothing" call below shows.
  EXPECT_EQ(platform::PostForm(server.Url("/form").c_str(), "a=1&b=two+words", &reply), 0);
  EXPECT_EQ(reply, "thanks");
  EXPECT_EQ(platform::PostForm(server.Url("/see").c_str(), "c=3", &reply), 0);
  EXPECT_EQ(platform::PostForm(server.Url("/keep").c_str(), "d=4", &reply), 0);
  EXPECT_EQ(platform::PostForm(server.Url("/nothing").c_str(), "e=5", &reply), INET_E_OBJECT_NOT_FOUND);

  auto requests = server.Requests();
  // Four calls make six requests, as each redirect is a second one: 0 is "/form", 1 "/see", 2 its
  // GET of "/form", 3 "/keep", 4 its repeated POST to "/form", and 5 "/nothing". The indexes below
  // rely on this order.
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].body, "a=1&b=two+words");
  EXPECT_EQ(requests[2].method, "GET");  // 303 continues with GET and no body
  EXPECT_EQ(requests[2].body, "");
  EXPECT_EQ(requests[4].method, "POST");  // 307 repeats the POST
  EXPECT_EQ(requests[4].body, "d=4");
}

TEST(HttpClientTest, SinkTimeoutAndRefusal) {
  LoopbackHttpServer server({{"/data", Response::Ok("data")}, {"/held", Response::Held("late")}});
  platform::HttpRequest request;
  platform::HttpResponse response;
  request.url = server.Url("/data");
  std::string sunk;
  // The sink gets the body in pieces of whatever size arrives, so it appends. Answering true asks
  // for more; answering false, as refuse does below, ends the fetch with SinkFailed.
  auto keep = [&sunk](const char* data, size_t n) {
    sunk.append(data, n);
    return true;
  };
  EXPECT_EQ(platform::HttpFetch(request, &response, {}, keep), HttpResult::Ok);
  EXPECT_EQ(sunk, "data");
  // What went to the sink is not also kept in the response.
  EXPECT_EQ(response.body, "");
  request.url = server.Url("/missing");  // a failure's body never reaches the sink
  // The result is Ok although the status is 404, so a caller with a sink has to look at the status
  // to learn that nothing was delivered.
  EXPECT_EQ(platform::HttpFetch(request, &response, {}, keep), HttpResult::Ok);
  EXPECT_EQ(sunk, "data");
  request.url = server.Url("/data");
  auto refuse = [](const char*, size_t) { return false; };
  EXPECT_EQ(platform::HttpFetch(request, &response, {}, refuse), HttpResult::SinkFailed);

  platform::HttpOptions quick;
  // Short enough to keep the test quick, while the server holds its answer back. The same options
  // serve the refused connection below.
  quick.timeoutMs = 100;
  request.url = server.Url("/held");
  EXPECT_EQ(platform::HttpFetch(request, &response, quick), HttpResult::Timeout);

  uint16_t closedPort = 0;
  {
    // Listening yields a free port number, and leaving the block gives the port up again. The
    // fetch below thus meets a port where nothing listens, and must report CannotConnect rather
    // than run into the time limit.
    platform::TcpSocket listener;
    ASSERT_TRUE(listener.ListenLoopback(&closedPort));
  }
  request.url = "http://127.0.0.1:" + std::to_string(closedPort) + "/";
  EXPECT_EQ(platform::HttpFetch(request, &response, quick), HttpResult::CannotConnect);
}

// A folder of the test that is also the internet cache.
class CacheTest : public testing::Test {
 protected:
  // The clock's tick in the name keeps runs from sharing a folder. Only the parent is created
  // here; "cache" is left to the download code, which lets a test check that a failed download did
  // not even leave that folder behind.
  CacheTest() {
    auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    folder_ = fs::temp_directory_path() / ("internet-" + std::to_string(tick));
    fs::create_directories(folder_);
    platform::SetInternetCacheFolder((folder_ / "cache").c_str());
  }
  // The cache folder and the S: drive are settings outside the fixture, so they are put back
  // before the folder they point to is deleted. The error_code form of remove_all reports a
  // failure without throwing, which a destructor must not do.
  ~CacheTest() override {
    platform::SetInternetCacheFolder(nullptr);
    platform::SetDriveFolder('S', nullptr);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Reads a file by the path the program was given, going through HostPath to find it on the host.
  // A file that does not exist reads as "", which the eviction test relies on, while a path that
  // cannot be translated gives "(no path)".
  static std::string Text(const char* enginePath) {
    std::string hostPath;
    if (!platform::HostPath(enginePath, &hostPath)) return "(no path)";
    std::ifstream in(hostPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The files in the cache, temporary ones among them.
  size_t CachedFiles() const {
    size_t n = 0;
    // The iterator throws on a folder that does not exist, and after failed downloads there may be
    // none; that counts as 0 files.
    if (fs::exists(folder_ / "cache"))
      for (const auto& e : fs::recursive_directory_iterator(folder_ / "cache")) n += e.is_regular_file();
    return n;
  }

  fs::path folder_;
};

TEST_F(CacheTest, DownloadToCacheFile) {
  LoopbackHttpServer server({{"/pkg/world%201.kwc?v=2", Response::Chunked("chunked world")}});
  char path[256];
  std::string url = server.Url("/pkg/world%201.kwc?v=2");
  ASSERT_EQ(URLDownloadToCacheFileA(nullptr, url.c_str(), path, sizeof path, 0, nullptr), 0);
  EXPECT_EQ(Text(path), "chunked world");
  std::string cache = platform::EnginePath((folder_ / "cache").c_str());
  // rfind from position 0 matches only at the start, so this asks whether the path begins with the
  // cache folder. The added backslash keeps a sibling whose name merely starts with "cache" from
  // matching.
  EXPECT_EQ(std::string(path).rfind(cache + "\\", 0), 0u) << path;
  // The name is cut off at the last backslash by hand, as the answer is an engine path and not a
  // host one. The file's name is the decoded last part of the location, with "?v=2" dropped:
  // "world%201.kwc" becomes "world 1.kwc".
  EXPECT_EQ(fs::path(std::string(path).substr(std::string(path).rfind('\\') + 1)), "world 1.kwc");
  // Again: the same file, replaced.
  ASSERT_EQ(URLDownloadToCacheFileA(nullptr, url.c_str(), path, sizeof path, 0, nullptr), 0);
  // Temporary files count as well, so the second download left neither a duplicate nor a partial
  // file.
  EXPECT_EQ(CachedFiles(), 1u);

  // Eight bytes cannot hold the path. The buffer starts as "junk" so that the empty string below
  // proves the call cleared it, instead of leaving old text or a cut-off path.
  char small[8] = "junk";
  EXPECT_EQ(URLDownloadToCacheFileA(nullptr, url.c_str(), small, sizeof small, 0, nullptr), E_OUTOFMEMORY);
  EXPECT_STREQ(small, "");
}

TEST_F(CacheTest, FailuresLeaveNothing) {
  // Promises 9 bytes and ends after 3, so the failure comes when part of the file has already
  // arrived.
  LoopbackHttpServer server({{"/cut.kwc", Response::Raw("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc")}});
  struct Case {
    std::string url;
    HRESULT result;
  };
  // clang-format off
  const Case cases[] = {
      {server.Url("/missing.kwc"),  INET_E_OBJECT_NOT_FOUND},
      {server.Url("/cut.kwc"),      INET_E_DOWNLOAD_FAILURE},
      {"ftp://127.0.0.1/x.kwc",     INET_E_UNKNOWN_PROTOCOL},
      {"nothing",                   INET_E_INVALID_URL},
  };
  // clang-format on
  for (const Case& c : cases) {
    char path[256] = "junk";
    EXPECT_EQ(URLDownloadToCacheFileA(nullptr, c.url.c_str(), path, sizeof path, 0, nullptr), c.result)
        << c.url;
    EXPECT_STREQ(path, "") << c.url;
  }
  EXPECT_EQ(CachedFiles(), 0u);
  char path[256];
  // Any non-null address will do, as the first argument must be null. The expected E_INVALIDARG is
  // about that argument and not about the location.
  int caller = 0;
  EXPECT_EQ(URLDownloadToCacheFileA(&caller, "file:///x", path, sizeof path, 0, nullptr), E_INVALIDARG);
}

// A server that drips, one that sends too many interim replies and bodies
// past the limit in each framing: each download fails well before the
// server would finish, and the cache is left empty (no file, no folder).
TEST_F(CacheTest, BoundedDownloadsLeaveNothing) {
  const std::string big(2000, 'x');
  std::string chunkedBig = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Chunk sizes are hexadecimal: "64" is 100 bytes, so 20 chunks carry 2000. Each is far below the
  // limit of 1000, which means only a running total can catch this body; the eleventh chunk takes
  // it past.
  for (int i = 0; i < 20; ++i) chunkedBig += "64\r\n" + big.substr(0, 100) + "\r\n";
  LoopbackHttpServer server({
      {"/drip.kwc",
       Response::Drip("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n" + big.substr(0, 500), 20)},
      {"/interims.kwc", Response::Raw(ContinueReplies(5) + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")},
      {"/length.kwc", Response::Ok(big)},
      {"/chunked.kwc", Response::Raw(chunkedBig + "0\r\n\r\n")},
      {"/close.kwc", Response::Raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big)},
      {"/form", Response::Ok(big)},
  });
  platform::InternetLimits limits;
  // Stops "/drip.kwc", whose 500 bytes are within the size limit, so time alone can end it. The
  // other bodies over the limit are 2000 bytes and come without delay.
  limits.deadlineMs = 1000;
  limits.maxFileBytes = 1000;
  limits.maxFormReplyBytes = 1000;
  // Holds for the downloads and PostForm alike until it is called with nullptr, so it has to be
  // undone before the test ends.
  platform::SetInternetLimits(&limits);
  struct Case {
    std::string target;
    HRESULT result;
  };
  // clang-format off
  const Case cases[] = {
      {"/drip.kwc",      INET_E_CONNECTION_TIMEOUT},
      {"/interims.kwc",  INET_E_DOWNLOAD_FAILURE},
      {"/length.kwc",    INET_E_DOWNLOAD_FAILURE},
      {"/chunked.kwc",   INET_E_DOWNLOAD_FAILURE},
      {"/close.kwc",     INET_E_DOWNLOAD_FAILURE},
  };
  // clang-format on
  for (const Case& c : cases) {
    char path[256] = "junk";
    std::string url = server.Url(c.target);
    EXPECT_EQ(URLDownloadToCacheFileA(nullptr, url.c_str(), path, sizeof path, 0, nullptr), c.result) << url;
    EXPECT_STREQ(path, "") << url;
  }
  std::string reply;
  // A form's reply has a limit of its own; 2000 bytes against 1000 fail even though the server
  // answered 200.
  EXPECT_EQ(platform::PostForm(server.Url("/form").c_str(), "a=1", &reply), INET_E_DOWNLOAD_FAILURE);
  platform::SetInternetLimits(nullptr);
  // Stricter than CachedFiles() being 0, which would overlook an empty subfolder left by a failed
  // download.
  EXPECT_TRUE(!fs::exists(folder_ / "cache") || fs::is_empty(folder_ / "cache"));
}

// Past the cache's limit the oldest location goes; the newest stays even
// when it alone is over the limit.
TEST_F(CacheTest, CacheLimitEvictsTheOldest) {
  LoopbackHttpServer server({{"/a.kwc", Response::Ok("aaaaa")}, {"/b.kwc", Response::Ok("bbbbbbbb")}});
  platform::InternetLimits limits;
  // The first file's 5 bytes fit. With the second's 8 the total is 13, over 10, so the first has
  // to go; the 8 that remain fit again.
  limits.maxCacheBytes = 10;
  platform::SetInternetLimits(&limits);
  char a[256], b[256];
  ASSERT_EQ(URLDownloadToCacheFileA(nullptr, server.Url("/a.kwc").c_str(), a, sizeof a, 0, nullptr), 0);
  EXPECT_EQ(Text(a), "aaaaa");
  ASSERT_EQ(URLDownloadToCacheFileA(nullptr, server.Url("/b.kwc").c_str(), b, sizeof b, 0, nullptr), 0);
  platform::SetInternetLimits(nullptr);
  EXPECT_EQ(Text(b), "bbbbbbbb");
  // Empty because the file is gone; its path still translates, or this would read "(no path)".
  EXPECT_EQ(Text(a), "");
  EXPECT_EQ(CachedFiles(), 1u);
}

TEST_F(CacheTest, FileLocationsAnswerTheirOwnFile) {
  fs::create_directories(folder_ / "dir");
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // looked up. The space in its name lets the cases compare "%20" with a plain space.
  std::ofstream(folder_ / "dir" / "a b.kwc") << "local";
  // Makes S:\dir\a b.kwc name the file just written, which the drive forms of the location below
  // depend on.
  platform::SetDriveFolder('S', folder_.c_str());
  std::string hostForm = "file://" + (folder_ / "dir" / "a%20b.kwc").string();
  // Asked of EnginePath rather than spelled out, as the temporary folder differs from run to run.
  std::string own = platform::EnginePath((folder_ / "dir" / "a b.kwc").c_str());
  // On success the path is that of the file itself, not of a copy in the cache. On failure it is
  // "", which the "junk" put in the buffer beforehand makes a real check.
  struct Case {
    std::string url;
    HRESULT result;
    std::string path;
  };
  // clang-format off
  const Case cases[] = {
      {"file:///S:/dir/a%20b.kwc",       0,                         "S:\\dir\\a b.kwc"},
      {"file://S|/dir/a b.kwc",          0,                         "S:\\dir\\a b.kwc"},
      {"FILE:S:\\dir\\a b.kwc",          0,                         "S:\\dir\\a b.kwc"},
      {"file://localhost/S:/dir/a b.kwc", 0,                        "S:\\dir\\a b.kwc"},
      {hostForm,                            0,                         own},
      {"file:///S:/dir/none.kwc",        INET_E_RESOURCE_NOT_FOUND, ""},
      {"file:///S:/dir",                 INET_E_RESOURCE_NOT_FOUND, ""},  // a folder
      {"file://server/share/a.kwc",      INET_E_RESOURCE_NOT_FOUND, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    char path[256] = "junk";
    EXPECT_EQ(URLDownloadToCacheFileA(nullptr, c.url.c_str(), path, sizeof path, 0, nullptr), c.result)
        << c.url;
    EXPECT_EQ(std::string(path), c.path) << c.url;
  }
}

// A cache folder that others may change is refused before anything is
// fetched or written.
TEST_F(CacheTest, CacheFolderOthersMayChangeIsRefused) {
  LoopbackHttpServer server({{"/a.kwc", Response::Chunked("bytes")}});
  fs::create_directories(folder_ / "cache");
  // Gives write permission to the group and to everyone else. The folder has to be made here
  // first, as the fixture leaves it uncreated.
  fs::permissions(folder_ / "cache", fs::perms::all);
  char path[256] = "junk";
  EXPECT_EQ(URLDownloadToCacheFileA(nullptr, server.Url("/a.kwc").c_str(), path, sizeof path, 0, nullptr),
            E_FAIL);
  EXPECT_STREQ(path, "");
  // The server would have answered "/a.kwc" properly, so the empty folder shows that the refusal
  // came from its permissions.
  EXPECT_EQ(CachedFiles(), 0u);
}

TEST(InternetQueryOptionTest, ConnectedState) {
  INTERNET_CONNECTED_INFO info{};
  // Goes in as the size of the buffer and comes back as the size written.
  uint32_t length = sizeof info;
  ASSERT_TRUE(InternetQueryOptionA(0, INTERNET_OPTION_CONNECTED_STATE, &info, &length));
  EXPECT_EQ(length, sizeof info);
  // Either state passes, since the machine running the test may or may not have a network; only a
  // value that is neither one fails.
  EXPECT_TRUE(info.dwConnectedState == INTERNET_STATE_CONNECTED ||
              info.dwConnectedState == INTERNET_STATE_DISCONNECTED);
  length = sizeof info - 1;
  EXPECT_FALSE(InternetQueryOptionA(0, INTERNET_OPTION_CONNECTED_STATE, &info, &length));
  // Set afresh after the short-buffer call, so that the two calls below have a large enough
  // buffer. Each then differs from the successful call in one argument, first the option and then
  // the handle, and that argument alone must cause the refusal.
  length = sizeof info;
  EXPECT_FALSE(InternetQueryOptionA(0, 49, &info, &length));
  EXPECT_FALSE(InternetQueryOptionA(4, INTERNET_OPTION_CONNECTED_STATE, &info, &length));
}

}  // namespace

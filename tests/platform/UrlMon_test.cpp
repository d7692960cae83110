// URL monikers against the loopback server: the callback's sequence on the
// binding thread (bind information, start, progress with the cache file
// name, data through a stream that answers E_PENDING when empty, stop),
// aborting, failures before any data, POST bodies in global memory with the
// negotiated body type, the content length, relative monikers, "file:"
// locations and the synchronous download to a file.
#include "platform/win/UrlMon.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Paths.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/User.h"
#include "support/LoopbackHttpServer.h"

namespace {

namespace fs = std::filesystem;
using Response = LoopbackHttpServer::Response;

// Records every call, reads the stream on every data notification, and can
// abort at a chosen notification or refuse to read.
struct Recorder final : IBindStatusCallback, IHttpNegotiate {
  // One entry per noted callback, in arrival order. Data entries read "data" with " first" and "
  // last" appended from the flags, so a one-shot download gives "data first last".
  std::vector<std::string> calls;
  std::string data;
  std::string cacheFile;
  std::vector<HRESULT> readResults;  // the last Read of each data notification
  uint32_t bindFlags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE;
  std::string postBody;  // posted when not empty
  const char16_t* extraHeaders = nullptr;
  // Compared with a counter that starts at 0, so 0 aborts in the first notification and the
  // default -1 matches none.
  int abortAtData = -1;  // abort during the n-th data notification
  bool readData = true;
  // Stays 0 when the length query fails, which is how a test tells that no length was sent.
  uint32_t contentLength = 0;
  bool stopped = false;
  HRESULT stopResult = S_OK;
  // Must be set before binding starts, because Note compares each call's thread with it; Bind does
  // this.
  std::thread::id thread;
  bool allOnOneThread = true;
  // Holds a counted reference from OnStartBinding until OnStopBinding, and is null outside that
  // span.
  IBinding* binding = nullptr;
  // Starts at 1 for the test that owns the recorder on its stack. Release only counts down and
  // deletes nothing, so the recorder must outlive the binding.
  uint32_t references = 1;
  int dataCount = 0;

  void Note(const std::string& call) {
    calls.push_back(call);
    if (std::this_thread::get_id() != thread) allOnOneThread = false;
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    // Both interfaces bring their own IUnknown, so the cast picks one. IID_IUnknown gets the same
    // pointer as IID_IBindStatusCallback, which keeps the object's COM identity stable.
    if (iid == IID_IUnknown || iid == IID_IBindStatusCallback)
      *out = static_cast<IBindStatusCallback*>(this);
    else if (iid == IID_IHttpNegotiate)
      *out = static_cast<IHttpNegotiate*>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++references; }
  uint32_t Release() override { return --references; }
  HRESULT OnStartBinding(uint32_t, IBinding* b) override {
    Note("start");
    binding = b;
    binding->AddRef();
    return S_OK;
  }
  HRESULT GetPriority(int32_t*) override { return E_NOTIMPL; }
  HRESULT OnLowResource(uint32_t) override { return S_OK; }
  HRESULT OnProgress(uint32_t, uint32_t, uint32_t status, LPCOLESTR text) override {
    // Other progress codes are left out of the call list, since the tests compare positions in it
    // and extra entries would shift them.
    if (status == BINDSTATUS_CACHEFILENAMEAVAILABLE) {
      cacheFile = platform::WideToAnsi(text, std::char_traits<char16_t>::length(text));
      Note("cachefile");
    }
    return S_OK;
  }
  HRESULT OnStopBinding(HRESULT result, LPCOLESTR) override {
    Note("stop");
    stopped = true;
    stopResult = result;
    if (binding) binding->Release();
    binding = nullptr;
    return S_OK;
  }
  HRESULT GetBindInfo(uint32_t* flags, BINDINFO* info) override {
    Note("bindinfo");
    *flags = bindFlags;
    // An empty body leaves the BINDINFO untouched, so the request keeps its default verb.
    // Otherwise the bytes go into a new global block, and the recorder keeps no handle to it.
    if (!postBody.empty()) {
      info->dwBindVerb = BINDVERB_POST;
      info->stgmedData.tymed = TYMED_HGLOBAL;
      info->stgmedData.hGlobal = GlobalAlloc(GMEM_FIXED, postBody.size());
      std::memcpy(GlobalLock(info->stgmedData.hGlobal), postBody.data(), postBody.size());
      GlobalUnlock(info->stgmedData.hGlobal);
      // The exact length travels separately, because a global block may be larger than what was
      // asked for. For "a=1&b=two" it is 9, with no terminator counted.
      info->cbstgmedData = static_cast<uint32_t>(postBody.size());
    }
    return S_OK;
  }
  HRESULT OnDataAvailable(uint32_t flags, uint32_t size, FORMATETC*, STGMEDIUM* medium) override {
    std::string call = "data";
    if (flags & BSCF_FIRSTDATANOTIFICATION) call += " first";
    if (flags & BSCF_LASTDATANOTIFICATION) call += " last";
    Note(call);
    EXPECT_EQ(medium->tymed, TYMED_ISTREAM);
    // The length is asked for once, at the first data, through the binding saved by
    // OnStartBinding.
    if (flags & BSCF_FIRSTDATANOTIFICATION) {
      IWinInetHttpInfo* info = nullptr;
      if (binding && binding->QueryInterface(IID_IWinInetHttpInfo, reinterpret_cast<void**>(&info)) == S_OK) {
        // The number flag makes the answer a 32-bit value instead of text, so the buffer size
        // passed in is 4 bytes.
        uint32_t length = 0, bytes = 4;
        if (info->QueryInfo(HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &bytes, nullptr,
                            nullptr) == S_OK)
          contentLength = length;
        info->Release();
      }
    }
    // The counter advances on every notification, even when nothing is aborted. The abort comes
    // before the read below, so the stream is still read after it.
    if (dataCount++ == abortAtData && binding) binding->Abort();
    if (readData) {
      // Deliberately small, so a body takes many reads: 100000 bytes need at least 14286. Bytes
      // are appended only on S_OK, so a short read must also return S_OK, with E_PENDING or
      // S_FALSE following on a read of its own.
      char buffer[7];
      uint32_t read = 0;
      HRESULT hr;
      while ((hr = medium->pstm->Read(buffer, sizeof buffer, &read)) == S_OK) data.append(buffer, read);
      // The loop ends on the first result other than S_OK, so this is E_PENDING when the stream is
      // empty for now and S_FALSE at its end.
      readResults.push_back(hr);
    }
    (void)size;
    return S_OK;
  }
  HRESULT OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }
  HRESULT BeginningTransaction(LPCOLESTR, LPCOLESTR, uint32_t, LPOLESTR* additional) override {
    Note("negotiate");
    *additional = nullptr;
    if (extraHeaders) {
      // Counts the terminator, and each char16_t takes two bytes. The string comes from the COM
      // task allocator because the caller of BeginningTransaction is the one to free it.
      const size_t n = std::char_traits<char16_t>::length(extraHeaders) + 1;
      *additional = static_cast<LPOLESTR>(CoTaskMemAlloc(n * 2));
      std::memcpy(*additional, extraHeaders, n * 2);
    }
    return S_OK;
  }
  HRESULT OnResponse(uint32_t, LPCOLESTR, LPCOLESTR, LPOLESTR*) override { return S_OK; }
};

// Gives each test its own temporary folder with the download cache inside it, and a Bind helper
// that runs one binding to its end by dispatching this thread's messages.
class UrlMonTest : public testing::Test {
 protected:
  void SetUp() override {
    // The clock's tick count makes the folder name differ from run to run.
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    folder_ = fs::temp_directory_path() / ("urlmon-" + std::to_string(tick));
    fs::create_directories(folder_);
    platform::SetInternetCacheFolder((folder_ / "cache").c_str());
  }
  // An aborted download's worker may still be clearing its cache folder and
  // posting its last notice: the test waits for it and takes what it posted,
  // so no later test finds it in this thread's queue.
  void TearDown() override {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (platform::UrlTransfersRunning() > 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(platform::UrlTransfersRunning(), 0);
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    // The cache setting is process-wide, so it is reset before the folder it names is deleted.
    platform::SetInternetCacheFolder(nullptr);
    std::error_code ec;
    // Tries for about a second, 100 times with 10 ms between. The error_code overloads keep a
    // failed removal from throwing out of TearDown.
    for (int i = 0; i < 100 && fs::exists(folder_, ec); ++i) {
      fs::remove_all(folder_, ec);
      if (fs::exists(folder_, ec)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Binds `url` with the recorder and takes messages until it stopped (10 s at most).
  HRESULT Bind(const std::string& url, Recorder* recorder, IMoniker* base = nullptr) {
    // Set first, so that no callback is noted against an empty thread id.
    recorder->thread = std::this_thread::get_id();
    IMoniker* moniker = nullptr;
    const std::u16string wide = platform::AnsiToWide(url.c_str());
    HRESULT hr = CreateURLMoniker(base, wide.c_str(), &moniker);
    if (FAILED(hr)) return hr;
    IBindCtx* context = nullptr;
    EXPECT_EQ(CreateAsyncBindCtx(0, recorder, nullptr, &context), S_OK);
    // Starts as a non-null dummy so the check after the call proves that BindToStorage cleared it.
    void* out = reinterpret_cast<void*>(1);
    hr = moniker->BindToStorage(context, nullptr, IID_IStream, &out);
    EXPECT_EQ(out, nullptr);
    // Both references are dropped before the messages are taken, so the running binding has to
    // keep alive whatever it still needs.
    context->Release();
    moniker->Release();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Callbacks arrive while messages are dispatched, so without this loop the download would not
    // reach the recorder. Any other bind result skips it.
    while (hr == MK_S_ASYNCHRONOUS && !recorder->stopped && std::chrono::steady_clock::now() < end) {
      MSG msg;
      if (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // This is the result of starting the binding, not of the download. It is MK_S_ASYNCHRONOUS
    // even after a timeout, so tests look at stopped and stopResult as well.
    return hr;
  }

  fs::path folder_;
};

TEST_F(UrlMonTest, BindingDrivesTheCallbackOnTheBindingThread) {
  const std::string body(100000, 'k');
  LoopbackHttpServer server(
      {{"/content.kwc", Response::Ok(body)}, {"/chunked", Response::Chunked("abcdefghij")}});
  Recorder r;
  ASSERT_EQ(Bind(server.Url("/content.kwc"), &r), MK_S_ASYNCHRONOUS);
  ASSERT_TRUE(r.stopped);
  EXPECT_EQ(r.stopResult, S_OK);
  EXPECT_TRUE(r.allOnOneThread);
  EXPECT_EQ(r.data, body);
  EXPECT_EQ(r.contentLength, body.size());
  // bind information, negotiation and start first; the cache file before the first data; stop last.
  ASSERT_GE(r.calls.size(), 6u);
  EXPECT_EQ(r.calls[0], "bindinfo");
  EXPECT_EQ(r.calls[1], "negotiate");
  EXPECT_EQ(r.calls[2], "start");
  EXPECT_EQ(r.calls[3], "cachefile");
  // A prefix test, because the first notification may also be the last and then reads "data first
  // last".
  EXPECT_TRUE(r.calls[4].rfind("data first", 0) == 0) << r.calls[4];
  // The entry before "stop" is the final data notification. In the shortest run of six calls it is
  // the same entry as calls[4].
  EXPECT_EQ(r.calls[r.calls.size() - 2].find("last") != std::string::npos, true);
  EXPECT_EQ(r.calls.back(), "stop");
  // Every notification but the last ran out of bytes while more could come
  // (or the download ended meanwhile: the stream is live).
  for (size_t i = 0; i + 1 < r.readResults.size(); ++i)
    EXPECT_TRUE(r.readResults[i] == E_PENDING || r.readResults[i] == S_FALSE) << r.readResults[i];
  EXPECT_EQ(r.readResults.back(), S_FALSE);
  // The cache file holds the download.
  std::string host;
  // The recorded name is a path in the platform's form and has to be turned into a host path
  // before the standard library can open it.
  ASSERT_TRUE(platform::HostPath(r.cacheFile.c_str(), &host));
  std::ifstream in(host, std::ios::binary);
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), body);

  // Without a Content-Length the length query has no answer.
  Recorder chunked;
  ASSERT_EQ(Bind(server.Url("/chunked"), &chunked), MK_S_ASYNCHRONOUS);
  EXPECT_EQ(chunked.data, "abcdefghij");
  EXPECT_EQ(chunked.contentLength, 0u);
}

TEST_F(UrlMonTest, FailuresBeforeDataGiveOnlyTheStop) {
  LoopbackHttpServer server({{"/gone", Response::Status(404, "no")}});
  struct Case {
    std::string url;
    HRESULT result;
  } cases[] = {
      {server.Url("/gone"), INET_E_OBJECT_NOT_FOUND},
      {"http://127.0.0.1:1/nothing", INET_E_CANNOT_CONNECT},
      {"file:///no/such/file.kwc", INET_E_RESOURCE_NOT_FOUND},
  };
  // Binding succeeds in every case, even for the refused connection and the absent file; the
  // failure arrives only as the result of OnStopBinding.
  for (const Case& c : cases) {
    Recorder r;
    ASSERT_EQ(Bind(c.url, &r), MK_S_ASYNCHRONOUS) << c.url;
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.stopResult, c.result) << c.url;
    // Comparing the whole list also proves that no cache file was announced and no data
    // notification came.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"bindinfo", "negotiate", "start", "stop"})) << c.url;
  }
}

TEST_F(UrlMonTest, AbortStopsWithEAbortAndNothingAfter) {
  LoopbackHttpServer server(
      {{"/slow", Response::Drip("HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n" + std::string(40, 'x'), 2)}});
  Recorder r;
  r.abortAtData = 0;
  ASSERT_EQ(Bind(server.Url("/slow"), &r), MK_S_ASYNCHRONOUS);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.stopResult, E_ABORT);
  ASSERT_GE(r.calls.size(), 2u);
  // The exact text matters: without " last" the abort came while the download was unfinished.
  EXPECT_EQ(r.calls[r.calls.size() - 2], "data first");
  EXPECT_EQ(r.calls.back(), "stop");
}

TEST_F(UrlMonTest, PostSendsTheGlobalMemoryBodyWithTheNegotiatedType) {
  LoopbackHttpServer server({{"/form", Response::Ok("answer")}});
  Recorder r;
  r.postBody = "a=1&b=two";
  r.extraHeaders = u"Content-Type: application/x-www-form-urlencoded\r\n";
  ASSERT_EQ(Bind(server.Url("/form"), &r), MK_S_ASYNCHRONOUS);
  EXPECT_EQ(r.stopResult, S_OK);
  EXPECT_EQ(r.data, "answer");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, "a=1&b=two");
  EXPECT_EQ(requests[0].contentType, "application/x-www-form-urlencoded");
}

TEST_F(UrlMonTest, RelativeMonikersAndFileLocations) {
  LoopbackHttpServer server({{"/dir/data.bin", Response::Ok("relative")}});
  IMoniker* page = nullptr;
  // The page itself is not served, as a base moniker only lends its URL and is never fetched.
  const std::u16string pageUrl = platform::AnsiToWide(server.Url("/dir/page.html").c_str());
  ASSERT_EQ(CreateURLMoniker(nullptr, pageUrl.c_str(), &page), S_OK);
  IMoniker* relative = nullptr;
  // The name replaces the last segment of the base, so "/dir/page.html" and "data.bin" give
  // "/dir/data.bin".
  ASSERT_EQ(CreateURLMoniker(page, u"data.bin", &relative), S_OK);
  LPOLESTR name = nullptr;
  ASSERT_EQ(relative->GetDisplayName(nullptr, nullptr, &name), S_OK);
  EXPECT_EQ(platform::WideToAnsi(name, std::char_traits<char16_t>::length(name)),
            server.Url("/dir/data.bin"));
  // GetDisplayName hands over a task-allocated string that the caller frees.
  CoTaskMemFree(name);
  relative->Release();
  Recorder r;
  ASSERT_EQ(Bind("data.bin", &r, page), MK_S_ASYNCHRONOUS);
  EXPECT_EQ(r.data, "relative");
  page->Release();

  // A local file: its own file is the cache file.
  const fs::path file = folder_ / "local.kwc";
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // binding reads them.
  std::ofstream(file, std::ios::binary) << "local bytes";
  Recorder local;
  ASSERT_EQ(Bind("file://" + file.string(), &local), MK_S_ASYNCHRONOUS);
  EXPECT_EQ(local.stopResult, S_OK);
  EXPECT_EQ(local.data, "local bytes");
  EXPECT_EQ(local.cacheFile, platform::EnginePath(file.c_str()));
  EXPECT_EQ(local.calls[local.calls.size() - 2], "data first last");
}

TEST_F(UrlMonTest, DownloadToFileIsSynchronous) {
  LoopbackHttpServer server(
      {{"/content.kwc", Response::Ok("content bytes")}, {"/gone", Response::Status(410, "")}});
  const std::string target = platform::EnginePath((folder_ / "kmr1.tmp").c_str());
  EXPECT_EQ(URLDownloadToFileA(nullptr, server.Url("/content.kwc").c_str(), target.c_str(), 0, nullptr),
            S_OK);
  std::ifstream in(folder_ / "kmr1.tmp", std::ios::binary);
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), "content bytes");
  // Status 410 gives the same result as 404 does for a binding.
  EXPECT_EQ(URLDownloadToFileA(nullptr, server.Url("/gone").c_str(), target.c_str(), 0, nullptr),
            INET_E_OBJECT_NOT_FOUND);
  // The first download had put a file here, so a failed one must also remove an older target.
  EXPECT_FALSE(fs::exists(folder_ / "kmr1.tmp"));
  EXPECT_EQ(URLDownloadToFileA(nullptr, "", target.c_str(), 0, nullptr), E_INVALIDARG);
}

}  // namespace

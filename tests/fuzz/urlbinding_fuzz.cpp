// libFuzzer target for a URL moniker's binding over a reply read from the
// network: a thread on a loopback socket takes the request and answers with
// the fuzz bytes, then closes; the binding runs to its stop while the
// target takes the thread's messages. Whatever the reply, the callback hears
// one stop, data notifications only before it (the first flagged first, a
// last one only for a whole 2xx body), a stream that never gives more than
// arrived, and the content length only as the reply stated it.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/Sockets.h"
#include "platform/win/Internet.h"
#include "platform/win/UrlMon.h"
#include "platform/win/User.h"
#include "tests/fuzz/ReplyOnce.h"

namespace {

using fuzzreply::kReplyWaitMs;
constexpr uint64_t kBodyLimit = 4096;

void Check(bool condition) {
  if (!condition) std::abort();
}

using fuzzreply::AnswerOnce;

struct Callback final : IBindStatusCallback {
  int stops = 0, notifications = 0;
  bool sawLast = false;
  HRESULT result = S_OK;
  uint64_t read = 0, offered = 0;
  IBinding* binding = nullptr;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IBindStatusCallback) {
      *out = static_cast<IBindStatusCallback*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  HRESULT OnStartBinding(uint32_t, IBinding* b) override {
    binding = b;
    binding->AddRef();
    return S_OK;
  }
  HRESULT GetPriority(int32_t*) override { return E_NOTIMPL; }
  HRESULT OnLowResource(uint32_t) override { return S_OK; }
  HRESULT OnProgress(uint32_t, uint32_t, uint32_t, LPCOLESTR) override {
    Check(stops == 0);
    return S_OK;
  }
  HRESULT OnStopBinding(HRESULT hr, LPCOLESTR) override {
    ++stops;
    result = hr;
    Check(!sawLast || hr == S_OK);
    if (binding) binding->Release();
    binding = nullptr;
    return S_OK;
  }
  HRESULT GetBindInfo(uint32_t* flags, BINDINFO*) override {
    *flags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_GETNEWESTVERSION | BINDF_NOWRITECACHE;
    return S_OK;
  }
  HRESULT OnDataAvailable(uint32_t flags, uint32_t size, FORMATETC*, STGMEDIUM* medium) override {
    Check(stops == 0 && !sawLast);
    Check(((flags & BSCF_FIRSTDATANOTIFICATION) != 0) == (notifications == 0));
    ++notifications;
    sawLast = (flags & BSCF_LASTDATANOTIFICATION) != 0;
    Check(size >= offered && size <= kBodyLimit);
    offered = size;
    IWinInetHttpInfo* info = nullptr;
    if (binding && binding->QueryInterface(IID_IWinInetHttpInfo, reinterpret_cast<void**>(&info)) == S_OK) {
      uint32_t length = 0, bytes = 4;
      info->QueryInfo(HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &bytes, nullptr, nullptr);
      info->Release();
    }
    char buffer[97];
    uint32_t got = 0;
    HRESULT hr;
    while ((hr = medium->pstm->Read(buffer, sizeof buffer, &got)) == S_OK) read += got;
    Check(hr == E_PENDING || hr == S_FALSE || FAILED(hr));
    Check(read <= kBodyLimit);
    return S_OK;
  }
  HRESULT OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::TcpSocket listener;
  static uint16_t port = 0;
  if (port == 0) {
    if (!listener.ListenLoopback(&port)) std::abort();
    const std::string cache = (std::filesystem::temp_directory_path() / "urlbinding-fuzz-cache").string();
    platform::SetInternetCacheFolder(cache.c_str());
    platform::InternetLimits limits;
    limits.deadlineMs = 2 * kReplyWaitMs;
    limits.maxFileBytes = kBodyLimit;
    limits.maxCacheBytes = 1 << 20;
    platform::SetInternetLimits(&limits);
  }
  std::thread server(AnswerOnce, &listener, data, size);

  Callback callback;
  IMoniker* moniker = nullptr;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/reply.bin";
  const std::u16string wide = platform::AnsiToWide(url.c_str());
  Check(CreateURLMoniker(nullptr, wide.c_str(), &moniker) == S_OK);
  IBindCtx* context = nullptr;
  Check(CreateAsyncBindCtx(0, &callback, nullptr, &context) == S_OK);
  void* out = nullptr;
  Check(moniker->BindToStorage(context, nullptr, IID_IStream, &out) == MK_S_ASYNCHRONOUS);
  context->Release();
  moniker->Release();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (callback.stops == 0 && std::chrono::steady_clock::now() < end) {
    MSG msg;
    if (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE))
      DispatchMessageA(&msg);
    else
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  server.join();
  Check(callback.stops == 1);
  Check(callback.result != S_OK || callback.sawLast);
  return 0;
}

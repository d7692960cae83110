// libFuzzer target for the HTTP client's reading of a reply: a thread on a
// loopback socket takes the request and answers with the fuzz bytes, then
// closes. The fetch follows no redirect (a fuzzed Location could name any
// host) and has a short deadline and a body limit; whatever the reply, the
// fetch ends with a result, and a kept or sunk body never passes the limit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/HttpClient.h"
#include "platform/Sockets.h"
#include "tests/fuzz/ReplyOnce.h"

namespace {

using fuzzreply::kReplyWaitMs;
constexpr uint64_t kReplyBodyLimit = 4096;

void CheckReply(bool condition) {
  if (!condition) std::abort();
}

using fuzzreply::AnswerOnce;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::TcpSocket listener;
  static uint16_t port = 0;
  if (port == 0 && !listener.ListenLoopback(&port)) std::abort();
  std::thread server(AnswerOnce, &listener, data, size);

  platform::HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(port) + "/reply";
  platform::HttpOptions options;
  options.timeoutMs = kReplyWaitMs;
  options.deadlineMs = 2 * kReplyWaitMs;
  options.maxRedirects = 0;
  options.maxBodyBytes = kReplyBodyLimit;
  platform::HttpResponse response;
  uint64_t sunk = 0;
  bool useSink = size > 0 && (data[size - 1] & 1);
  platform::HttpSink sink = [&sunk](const char*, size_t n) {
    sunk += n;
    return true;
  };
  platform::HttpResult r = platform::HttpFetch(request, &response, options, useSink ? sink : nullptr);
  server.join();
  CheckReply(response.body.size() <= kReplyBodyLimit && sunk <= kReplyBodyLimit);
  CheckReply(r != platform::HttpResult::Ok || response.status >= 200);
  return 0;
}

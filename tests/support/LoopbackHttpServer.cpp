// The loopback server: a small HTTP/1.1 responder, one request per
// connection ("Connection: close").
#include "support/LoopbackHttpServer.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kIoTimeoutMs = 2000;  // the longest wait for a client's bytes
// Checked before each read of the head, so the head can pass it by up to one buffer.
constexpr size_t kMaxRequestBytes = 1 << 20;

using Clock = std::chrono::steady_clock;

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values, which
// it does not allow.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A raw text replaces the whole reply, so status, location and body are then ignored.
std::string Compose(const LoopbackHttpServer::Response& r) {
  if (!r.raw.empty()) return r.raw;
  std::string out = "HTTP/1.1 " + std::to_string(r.status) + " Status\r\nConnection: close\r\n";
  if (!r.location.empty()) out += "Location: " + r.location + "\r\n";
  if (!r.chunked) return out + "Content-Length: " + std::to_string(r.body.size()) + "\r\n\r\n" + r.body;
  out += "Transfer-Encoding: chunked\r\n\r\n";
  // Five bytes to a chunk, so that even short bodies arrive in several: 12 bytes go as chunks of
  // 5, 5 and 2, then the closing chunk of size 0. An empty body sends the closing chunk alone.
  for (size_t i = 0; i < r.body.size(); i += 5) {
    std::string part = r.body.substr(i, 5);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    out += size + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(std::map<std::string, Response> routes, int32_t maxRequests,
                                       uint32_t lifetimeMs)
    : routes_(std::move(routes)) {
  // Without a listener no thread starts, which is why the destructor asks joinable() first.
  if (!listener_.ListenLoopback(&port_)) return;
  thread_ = std::thread([this, maxRequests, lifetimeMs] { Run(maxRequests, lifetimeMs); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  {
    std::lock_guard<std::mutex> g(lock_);
    // Set under the lock so that a waiter between its test and its sleep cannot miss the
    // notification.
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::string LoopbackHttpServer::Url(const std::string& target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + target;
}

void LoopbackHttpServer::Release() {
  {
    std::lock_guard<std::mutex> g(lock_);
    released_ = true;
  }
  changed_.notify_all();
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::Requests() const {
  std::lock_guard<std::mutex> g(lock_);
  return requests_;
}

void LoopbackHttpServer::Run(int32_t maxRequests, uint32_t lifetimeMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(lifetimeMs);
  // Only accepted connections count towards maxRequests, even those whose request turns out
  // malformed. The deadline is tested between connections, so a held or dripped reply can outlast
  // it.
  for (int32_t served = 0; served < maxRequests && Clock::now() < deadline;) {
    {
      std::lock_guard<std::mutex> g(lock_);
      if (stopping_) break;
    }
    platform::TcpSocket client;
    if (listener_.Accept(&client, 5) != platform::SocketResult::Ok) continue;
    Serve(client);
    ++served;
  }
  listener_.Close();
}

bool LoopbackHttpServer::WaitForRelease() {
  std::unique_lock<std::mutex> g(lock_);
  // A release is not used up by the reply it frees: later held replies pass at once. Stopping also
  // wakes the wait, so that the destructor's join can finish.
  changed_.wait(g, [this] { return released_ || stopping_; });
  return released_;
}

bool LoopbackHttpServer::PauseUnlessStopping(uint32_t ms) {
  std::unique_lock<std::mutex> g(lock_);
  // wait_for gives the predicate's last value, so the result is true when the pause ran its full
  // time.
  return !changed_.wait_for(g, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void LoopbackHttpServer::Serve(platform::TcpSocket& client) {
  std::string data;
  size_t headEnd;
  // The head may come in pieces; whatever arrives after its blank line is kept as the start of the
  // body.
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    char buffer[4096];
    size_t got = 0;
    if (data.size() > kMaxRequestBytes ||
        client.Receive(buffer, sizeof buffer, &got, kIoTimeoutMs) != platform::SocketResult::Ok || got == 0)
      return;
    data.append(buffer, got);
  }
  Request request;
  size_t lineEnd = data.find("\r\n");
  std::string line = data.substr(0, lineEnd);
  // "GET /a HTTP/1.1" has its spaces at 3 and 6, giving the target "/a". With a single space both
  // searches meet and the request is dropped.
  size_t space1 = line.find(' '), space2 = line.rfind(' ');
  if (space1 == std::string::npos || space2 <= space1) return;
  request.method = line.substr(0, space1);
  request.target = line.substr(space1 + 1, space2 - space1 - 1);
  size_t length = 0;
  // The last header's line end is the one at headEnd, so the step past it ends the loop.
  for (size_t at = lineEnd + 2; at < headEnd;) {
    size_t end = data.find("\r\n", at);
    std::string header = data.substr(at, end - at);
    at = end + 2;
    size_t colon = header.find(':');
    if (colon == std::string::npos) continue;
    std::string name = Lower(header.substr(0, colon));
    size_t valueStart = header.find_first_not_of(' ', colon + 1);
    std::string value = valueStart == std::string::npos ? std::string() : header.substr(valueStart);
    if (name == "content-length") length = std::strtoul(value.c_str(), nullptr, 10);
    if (name == "content-type") request.contentType = value;
  }
  request.body = data.substr(headEnd + 4);
  while (request.body.size() < length && length <= kMaxRequestBytes) {
    char buffer[4096];
    size_t got = 0;
    if (client.Receive(buffer, sizeof buffer, &got, kIoTimeoutMs) != platform::SocketResult::Ok || got == 0)
      return;
    request.body.append(buffer, got);
  }
  {
    std::lock_guard<std::mutex> g(lock_);
    // Recorded before any hold, so a test can see the request while its reply is still waiting.
    requests_.push_back(request);
  }
  Response response;
  // The target must match a route exactly, query included.
  auto route = routes_.find(request.target);
  if (route != routes_.end()) {
    response = route->second;
  } else {
    response.status = 404;
    response.body = "not found";
  }
  if (response.held && !WaitForRelease()) return;
  std::string reply = Compose(response);
  if (response.dripMs == 0) {
    client.SendAll(reply.data(), reply.size(), kIoTimeoutMs);
    return;
  }
  for (char c : reply)  // until the client goes or the server stops
    if (client.SendAll(&c, 1, kIoTimeoutMs) != platform::SocketResult::Ok ||
        !PauseUnlessStopping(response.dripMs))
      return;
}

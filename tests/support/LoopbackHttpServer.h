// An HTTP server on 127.0.0.1 for tests: it serves a fixed map of request
// targets to responses on a port the system chooses, one connection at a
// time on a thread of its own, and records every request it reads. It stops
// by itself after a number of requests or a lifetime, whichever comes first,
// and when it goes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Sockets.h"

class LoopbackHttpServer {
 public:
  struct Response {
    int32_t status = 200;
    std::string body;
    std::string location;  // sent as a Location header when not empty
    bool chunked = false;  // the body in chunks of at most 5 bytes, else with Content-Length
    bool held = false;     // answered only after Release() (or when the server stops)
    std::string raw;       // when not empty, sent as it stands instead of all of the above
    uint32_t dripMs = 0;   // when not 0, the reply is sent one byte at a time, this far apart

    static Response Ok(std::string body) { return With(200, std::move(body)); }
    static Response Status(int32_t status, std::string body) { return With(status, std::move(body)); }
    static Response Chunked(std::string body) {
      Response r = Ok(std::move(body));
      r.chunked = true;
      return r;
    }
    static Response Held(std::string body) {
      Response r = Ok(std::move(body));
      r.held = true;
      return r;
    }
    static Response Redirect(int32_t status, std::string location) {
      Response r = With(status, std::string());
      r.location = std::move(location);
      return r;
    }
    static Response Raw(std::string text) {
      Response r;
      r.raw = std::move(text);
      return r;
    }
    static Response Drip(std::string text, uint32_t dripMs) {
      Response r = Raw(std::move(text));
      r.dripMs = dripMs;
      return r;
    }

   private:
    static Response With(int32_t status, std::string body) {
      Response r;
      r.status = status;
      r.body = std::move(body);
      return r;
    }
  };

  struct Request {
    std::string method;
    std::string target;  // as received: the escaped path and query
    std::string contentType;
    std::string body;
  };

  // Targets not in the map get 404 with a short body.
  explicit LoopbackHttpServer(std::map<std::string, Response> routes, int32_t maxRequests = 16,
                              uint32_t lifetimeMs = 20000);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by target.
  std::string Url(const std::string& target) const;
  // Lets held responses be sent.
  void Release();
  // The requests read so far, in order.
  std::vector<Request> Requests() const;

 private:
  void Run(int32_t maxRequests, uint32_t lifetimeMs);
  void Serve(platform::TcpSocket& client);
  bool WaitForRelease();
  bool PauseUnlessStopping(uint32_t ms);  // false when the server stops

  std::map<std::string, Response> routes_;
  platform::TcpSocket listener_;
  uint16_t port_ = 0;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool released_ = false;
  bool stopping_ = false;
  std::vector<Request> requests_;
  std::thread thread_;
};

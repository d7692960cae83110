// TCP connections for the HTTP client and the tests' loopback server: connect
// with a time limit, listen on 127.0.0.1, and send and receive with a time
// limit per call. Nothing here raises; every call answers a SocketResult.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class SocketResult {
  Ok,
  Timeout,       // the time limit passed first
  HostNotFound,  // the name resolves to no address
  Refused,       // no address accepted the connection
  Error,         // anything else the system reports
};

// One TCP socket; closed when it goes. Movable, not copyable.
class TcpSocket {
 public:
  TcpSocket() = default;
  ~TcpSocket();
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Resolves host (a name or a numeric address) and tries each address in
  // turn within timeoutMs in all.
  SocketResult Connect(const std::string& host, uint16_t port, uint32_t timeoutMs);
  // Listens on 127.0.0.1 at a port the system chooses; *port receives it.
  bool ListenLoopback(uint16_t* port);
  // Waits up to timeoutMs for the next connection of a listening socket.
  SocketResult Accept(TcpSocket* out, uint32_t timeoutMs);
  // Sends all n bytes, waiting up to timeoutMs whenever the peer is slow.
  SocketResult SendAll(const void* data, size_t n, uint32_t timeoutMs);
  // Receives what has arrived, up to n bytes, waiting up to timeoutMs for
  // the first byte; *got is 0 when the peer has closed its side.
  SocketResult Receive(void* data, size_t n, size_t* got, uint32_t timeoutMs);

  bool IsOpen() const { return fd_ >= 0; }
  void Close();

 private:
  int fd_ = -1;
};

}  // namespace platform

KEMRA_PLATFORM_API_END

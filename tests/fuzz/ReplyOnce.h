// The fuzzed peer of the HTTP targets: one connection taken on a loopback
// listener, its request head read, and the fuzzer's bytes sent as the reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Sockets.h"

namespace fuzzreply {

constexpr uint32_t kReplyWaitMs = 200;

inline void AnswerOnce(platform::TcpSocket* listener, const uint8_t* data, size_t size) {
  platform::TcpSocket client;
  if (listener->Accept(&client, kReplyWaitMs) != platform::SocketResult::Ok) return;
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    size_t got = 0;
    if (client.Receive(buffer, sizeof buffer, &got, kReplyWaitMs) != platform::SocketResult::Ok || got == 0)
      return;
    request.append(buffer, got);
  }
  client.SendAll(data, size, kReplyWaitMs);
}

}  // namespace fuzzreply

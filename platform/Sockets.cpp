// TCP sockets over POSIX: every socket is non-blocking, and each call waits
// with poll() for at most its time limit. Name resolution (getaddrinfo) is
// the one step without a limit of ours.
#include "platform/Sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, at least 0.
int Remaining(Clock::time_point deadline) {
  // The cast drops the fraction, so 0.9 ms left already counts as 0. The floor at 0 matters
  // because poll takes a negative time as no limit.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the events on fd; Ok when they came, else Timeout or Error.
SocketResult Wait(int fd, short events, uint32_t timeoutMs) {
  pollfd p{fd, events, 0};
  // Fixed before the loop, so a signal that interrupts poll does not restart the limit: after 300
  // of 1000 ms the next round waits 700.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int n = ::poll(&p, 1, Remaining(deadline));
    // Also reached when poll reports only an error or a hang-up, so Ok means that the next call on
    // fd has an answer, not that it succeeds.
    if (n > 0) return SocketResult::Ok;
    if (n == 0) return SocketResult::Timeout;
    if (errno != EINTR) return SocketResult::Error;
  }
}

int NewSocket(int family) { return ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

}  // namespace

TcpSocket::~TcpSocket() { Close(); }

TcpSocket::TcpSocket(TcpSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    Close();
    // Leaves -1 behind, so that other's destructor does not close the descriptor now held here.
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void TcpSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

SocketResult TcpSocket::Connect(const std::string& host, uint16_t port, uint32_t timeoutMs) {
  Close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list)
    return SocketResult::HostNotFound;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  SocketResult result = SocketResult::Refused;
  for (addrinfo* a = list; a; a = a->ai_next) {
    int fd = NewSocket(a->ai_family);
    if (fd < 0) continue;
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      SocketResult waited = Wait(fd, POLLOUT, static_cast<uint32_t>(Remaining(deadline)));
      int error = 0;
      socklen_t length = sizeof error;
      // A socket turns writable when the connect fails as well, so SO_ERROR decides: 0 means
      // connected, otherwise the next address gets its turn.
      if (waited == SocketResult::Ok && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
          error == 0)
        rc = 0;
      else if (waited == SocketResult::Timeout)
        result = SocketResult::Timeout;
    }
    if (rc == 0) {
      fd_ = fd;
      result = SocketResult::Ok;
      break;
    }
    ::close(fd);
    // The addresses share one deadline: with 5000 ms and a silent first address, the second is not
    // tried.
    if (Remaining(deadline) == 0) {
      result = SocketResult::Timeout;
      break;
    }
  }
  ::freeaddrinfo(list);
  return result;
}

bool TcpSocket::ListenLoopback(uint16_t* port) {
  Close();
  int fd = NewSocket(AF_INET);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the system for a free one; getsockname reads the choice back after bind.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  *port = ntohs(address.sin_port);
  return true;
}

SocketResult TcpSocket::Accept(TcpSocket* out, uint32_t timeoutMs) {
  SocketResult waited = Wait(fd_, POLLIN, timeoutMs);
  if (waited != SocketResult::Ok) return waited;
  int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  // The waiting connection can be gone between poll and accept4; the resulting EAGAIN comes back
  // as Timeout even if time was left.
  if (fd < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? SocketResult::Timeout : SocketResult::Error;
  // Closed only now, so a failed accept leaves out's old socket open.
  out->Close();
  out->fd_ = fd;
  return SocketResult::Ok;
}

SocketResult TcpSocket::SendAll(const void* data, size_t n, uint32_t timeoutMs) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE, which ends the
    // process by default.
    ssize_t sent = ::send(fd_, p, n, MSG_NOSIGNAL);
    if (sent > 0) {
      p += sent;
      n -= static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Each wait gets the full timeoutMs again, so the whole call can take longer. On a failure
      // some bytes may already be sent, and the caller is not told how many.
      SocketResult waited = Wait(fd_, POLLOUT, timeoutMs);
      if (waited != SocketResult::Ok) return waited;
      continue;
    }
    return SocketResult::Error;
  }
  return SocketResult::Ok;
}

SocketResult TcpSocket::Receive(void* data, size_t n, size_t* got, uint32_t timeoutMs) {
  *got = 0;
  for (;;) {
    // Tried before any wait, so data already there is returned at once. n must be above 0, or a
    // count of 0 no longer means that the peer closed.
    ssize_t r = ::recv(fd_, data, n, 0);
    if (r >= 0) {
      *got = static_cast<size_t>(r);
      return SocketResult::Ok;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return SocketResult::Error;
    SocketResult waited = Wait(fd_, POLLIN, timeoutMs);
    if (waited != SocketResult::Ok) return waited;
  }
}

}  // namespace platform

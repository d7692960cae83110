// Serial ports over termios (see the header). The device is opened without
// blocking; a read waits on the platform's clock between looks at the input
// queue, so its time-outs follow GetTickCount, fake or real. termios2 serves
// every rate: the standard ones by their codes, the others as an arbitrary
// rate (BOTHER). This file includes the kernel's termios2 header, which
// cannot meet the C library's <termios.h> in one translation unit, so it is
// built outside the unity batches.
#include "platform/win/Comm.h"

#include <asm/termbits.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/Clock.h"
#include "platform/win/Registry.h"

namespace platform {
namespace comm {

constexpr const char* kPortsKey = "Software\\Kemra Entertainment\\Serial Ports";

// What the handles of one device have moved since the process began: the
// bytes that sit in a device's queue outlive the handle that left them.
struct DeviceTotals {
  std::atomic<uint64_t> written{0};
  std::atomic<uint64_t> taken{0};
};

struct CommObject : KernelObject {
  int fd = -1;
  std::string device;
  uint32_t access = 0;
  COMMTIMEOUTS timeouts{};
  DCB dcb{};
  DeviceTotals* totals = nullptr;
  std::mutex ioLock;
  ~CommObject() override;
};

struct OpenPorts {
  std::mutex lock;
  std::set<CommObject*> ports;
  std::map<std::string, DeviceTotals> totals;
};
OpenPorts& Ports() {
  static OpenPorts* p = new OpenPorts;  // never destroyed: handles may outlive static destruction
  return *p;
}

CommObject::~CommObject() {
  {
    std::lock_guard<std::mutex> g(Ports().lock);
    Ports().ports.erase(this);
  }
  if (fd >= 0) {
    ioctl(fd, TIOCNXCL);  // the exclusive mark would outlive us while another opener holds the device
    close(fd);
  }
}

std::shared_ptr<CommObject> Find(HANDLE h) { return FindHandleOf<CommObject>(h); }

// The device of COM<port>: the settings store's text, else /dev/ttyS<port - 1>.
std::string DevicePath(int32_t port) {
  char name[8];
  std::snprintf(name, sizeof name, "COM%d", port);
  HKEY key = 0;
  std::string device;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kPortsKey, 0, 0, &key) == 0) {
    char value[512];
    uint32_t size = sizeof value, type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<uint8_t*>(value), &size) == 0 &&
        type == REG_SZ && size > 0) {
      value[sizeof value - 1] = 0;
      device = value;
    }
    RegCloseKey(key);
  }
  if (device.empty()) device = "/dev/ttyS" + std::to_string(port - 1);
  return device;
}

uint32_t Waiting(int fd) {
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? static_cast<uint32_t>(n) : 0;
}

// Takes up to `count` waiting bytes without blocking; -1 on a failed read.
int64_t TakeWaiting(CommObject& c, uint8_t* to, uint32_t count) {
  uint32_t total = 0;
  while (total < count) {
    ssize_t n = read(c.fd, to + total, count - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0) return total ? static_cast<int64_t>(total) : -1;
    if (n == 0) break;
    total += static_cast<uint32_t>(n);
  }
  c.totals->taken += total;
  return total;
}

// One millisecond of the platform's clock. Under the real clock the wait
// also ends when input arrives.
void WaitForInput(int fd) {
  if (IsFakeClock()) {
    Sleep(1);
    return;
  }
  pollfd p{fd, POLLIN, 0};
  poll(&p, 1, 1);
}

struct RateCode {
  uint32_t rate;
  uint32_t code;
};
constexpr RateCode kRateCodes[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

}  // namespace comm

bool IsCommPortName(const char* path, int32_t* port) {
  if (!path) return false;
  if (std::strncmp(path, "\\\\.\\", 4) == 0) path += 4;
  if (std::strlen(path) != 4 || std::toupper(static_cast<unsigned char>(path[0])) != 'C' ||
      std::toupper(static_cast<unsigned char>(path[1])) != 'O' ||
      std::toupper(static_cast<unsigned char>(path[2])) != 'M' || path[3] < '1' || path[3] > '4')
    return false;
  if (port) *port = path[3] - '0';
  return true;
}

HANDLE OpenCommPort(int32_t port, uint32_t access, uint32_t /*share: the device is always exclusive*/,
                    uint32_t disposition) {
  using comm::CommObject;
  if (port < 1 || port > 4 || disposition != 3 /* OPEN_EXISTING */) return INVALID_HANDLE_VALUE;
  auto c = std::make_shared<CommObject>();
  c->device = comm::DevicePath(port);
  c->access = access;
  c->fd = open(c->device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (c->fd < 0) return INVALID_HANDLE_VALUE;
  if (!isatty(c->fd) || ioctl(c->fd, TIOCEXCL) != 0) return INVALID_HANDLE_VALUE;
  c->dcb.DCBlength = sizeof(DCB);
  {
    std::lock_guard<std::mutex> g(comm::Ports().lock);
    c->totals = &comm::Ports().totals[c->device];
    comm::Ports().ports.insert(c.get());
  }
  HANDLE h = AddHandle(c);
  return h ? h : INVALID_HANDLE_VALUE;
}

bool IsCommHandle(HANDLE h) { return comm::Find(h) != nullptr; }

int32_t ReadComm(HANDLE h, void* buffer, uint32_t count, uint32_t* done) {
  if (done) *done = 0;
  auto c = comm::Find(h);
  if (!c || !buffer) return 0;
  std::lock_guard<std::mutex> g(c->ioLock);
  auto* to = static_cast<uint8_t*>(buffer);
  const COMMTIMEOUTS t = c->timeouts;
  const bool immediate =
      t.ReadIntervalTimeout == MAXDWORD && !t.ReadTotalTimeoutMultiplier && !t.ReadTotalTimeoutConstant;
  const bool total = t.ReadTotalTimeoutMultiplier || t.ReadTotalTimeoutConstant;
  const uint64_t totalMs = uint64_t{t.ReadTotalTimeoutMultiplier} * count + t.ReadTotalTimeoutConstant;
  const bool interval = t.ReadIntervalTimeout && t.ReadIntervalTimeout != MAXDWORD;
  const uint32_t start = GetTickCount();
  uint32_t lastByte = start;
  uint32_t got = 0;
  for (;;) {
    const int64_t n = comm::TakeWaiting(*c, to + got, count - got);
    if (n < 0) {
      if (done) *done = got;
      return 0;
    }
    const uint32_t now = GetTickCount();
    if (n > 0) lastByte = now;
    got += static_cast<uint32_t>(n);
    // Tick counts are compared as unsigned differences, which the wrap of
    // the 32-bit counter does not disturb.
    if (got == count || immediate || (total && now - start >= totalMs) ||
        (interval && got > 0 && now - lastByte >= t.ReadIntervalTimeout))
      break;
    comm::WaitForInput(c->fd);
  }
  if (done) *done = got;
  return 1;
}

int32_t WriteComm(HANDLE h, const void* buffer, uint32_t count, uint32_t* done) {
  if (done) *done = 0;
  auto c = comm::Find(h);
  if (!c || (!buffer && count)) return 0;
  std::lock_guard<std::mutex> g(c->ioLock);
  const auto* from = static_cast<const uint8_t*>(buffer);
  uint32_t total = 0;
  while (total < count) {
    ssize_t n = write(c->fd, from + total, count - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{c->fd, POLLOUT, 0};
      poll(&p, 1, 10);
      continue;
    }
    if (n <= 0) break;
    total += static_cast<uint32_t>(n);
  }
  c->totals->written += total;
  if (done) *done = total;
  return total == count;
}

bool CommTrafficOfDevice(const char* devicePath, CommTraffic* out) {
  *out = CommTraffic{};
  bool found = false;
  std::lock_guard<std::mutex> g(comm::Ports().lock);
  for (comm::CommObject* c : comm::Ports().ports) {
    if (c->device != devicePath) continue;
    out->waiting += comm::Waiting(c->fd);
    found = true;
  }
  const auto t = comm::Ports().totals.find(devicePath);
  if (t != comm::Ports().totals.end()) {
    out->written = t->second.written;
    out->taken = t->second.taken;
  }
  return found;
}

}  // namespace platform

int32_t SetupComm(HANDLE h, uint32_t /*inQueue*/, uint32_t /*outQueue*/) {
  return platform::comm::Find(h) ? 1 : 0;
}

int32_t GetCommTimeouts(HANDLE h, COMMTIMEOUTS* timeouts) {
  auto c = platform::comm::Find(h);
  if (!c || !timeouts) return 0;
  std::lock_guard<std::mutex> g(c->ioLock);
  *timeouts = c->timeouts;
  return 1;
}

int32_t SetCommTimeouts(HANDLE h, const COMMTIMEOUTS* timeouts) {
  auto c = platform::comm::Find(h);
  if (!c || !timeouts) return 0;
  std::lock_guard<std::mutex> g(c->ioLock);
  c->timeouts = *timeouts;
  return 1;
}

int32_t BuildCommDCBA(const char* text, DCB* dcb) {
  if (!text || !dcb) return 0;
  DCB d = *dcb;
  d.flags |= 1;  // binary mode, the only one a serial device has
  const char* p = text;
  while (*p) {
    while (*p == ' ') ++p;
    if (!*p) break;
    const char* eq = std::strchr(p, '=');
    if (!eq) return 0;
    const std::string key(p, eq);
    const char* value = eq + 1;
    const char* end = value;
    while (*end && *end != ' ') ++end;
    const std::string word(value, end);
    p = end;
    if (word.empty()) return 0;
    char* stop = nullptr;
    if (key == "baud") {
      const unsigned long rate = std::strtoul(word.c_str(), &stop, 10);
      if (*stop || rate == 0 || rate > 0xFFFFFFFFul) return 0;
      d.BaudRate = static_cast<uint32_t>(rate);
    } else if (key == "parity") {
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
      if (word.size() != 1 || (c != 'N' && c != 'O' && c != 'E')) return 0;
      d.Parity = c == 'N' ? NOPARITY : c == 'O' ? ODDPARITY : EVENPARITY;
      d.flags = c == 'N' ? d.flags & ~2u : d.flags | 2u;
    } else if (key == "data") {
      const unsigned long bits = std::strtoul(word.c_str(), &stop, 10);
      if (*stop || bits < 5 || bits > 8) return 0;
      d.ByteSize = static_cast<uint8_t>(bits);
    } else if (key == "stop") {
      if (word != "1" && word != "2") return 0;
      d.StopBits = word == "1" ? ONESTOPBIT : TWOSTOPBITS;
    } else {
      return 0;
    }
  }
  *dcb = d;
  return 1;
}

int32_t SetCommState(HANDLE h, const DCB* dcb) {
  auto c = platform::comm::Find(h);
  if (!c || !dcb || dcb->DCBlength != sizeof(DCB) || dcb->BaudRate == 0 || dcb->ByteSize < 5 ||
      dcb->ByteSize > 8)
    return 0;
  std::lock_guard<std::mutex> g(c->ioLock);
  termios2 t{};
  if (ioctl(c->fd, TCGETS2, &t) != 0) return 0;
  // Raw: no input or output processing, no echo, no signals, reads take
  // what is there.
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag |= dcb->ByteSize == 5 ? CS5 : dcb->ByteSize == 6 ? CS6 : dcb->ByteSize == 7 ? CS7 : CS8;
  if (dcb->Parity != NOPARITY) t.c_cflag |= PARENB | (dcb->Parity == ODDPARITY ? PARODD : 0);
  if (dcb->StopBits == TWOSTOPBITS) t.c_cflag |= CSTOPB;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  uint32_t code = BOTHER;
  for (const auto& r : platform::comm::kRateCodes)
    if (r.rate == dcb->BaudRate) code = r.code;
  t.c_cflag |= code;
  t.c_ispeed = t.c_ospeed = dcb->BaudRate;
  if (ioctl(c->fd, TCSETS2, &t) != 0) return 0;
  // A device that cannot keep the rate changes it silently: read it back.
  termios2 now{};
  if (ioctl(c->fd, TCGETS2, &now) != 0 || now.c_ospeed != dcb->BaudRate) return 0;
  c->dcb = *dcb;
  return 1;
}

int32_t GetCommState(HANDLE h, DCB* dcb) {
  auto c = platform::comm::Find(h);
  if (!c || !dcb) return 0;
  std::lock_guard<std::mutex> g(c->ioLock);
  *dcb = c->dcb;
  return 1;
}

int32_t ClearCommError(HANDLE h, uint32_t* errors, COMSTAT* stat) {
  auto c = platform::comm::Find(h);
  if (!c) return 0;
  std::lock_guard<std::mutex> g(c->ioLock);
  if (errors) *errors = 0;
  if (stat) {
    int out = 0;
    stat->flags = 0;
    stat->cbInQue = platform::comm::Waiting(c->fd);
    stat->cbOutQue = ioctl(c->fd, TIOCOUTQ, &out) == 0 && out > 0 ? static_cast<uint32_t>(out) : 0;
  }
  return 1;
}

int32_t PurgeComm(HANDLE h, uint32_t flags) {
  auto c = platform::comm::Find(h);
  if (!c) return 0;
  std::lock_guard<std::mutex> g(c->ioLock);
  if (flags & PURGE_RXCLEAR) {
    c->totals->taken += platform::comm::Waiting(c->fd);  // discarded bytes count as taken
    if (ioctl(c->fd, TCFLSH, TCIFLUSH) != 0) return 0;
  }
  if ((flags & PURGE_TXCLEAR) && ioctl(c->fd, TCFLSH, TCOFLUSH) != 0) return 0;
  return 1;
}

// The desktop broker: a Unix socket per process that has top-level windows,
// served by a thread of its own, and the proxies that reach the windows of
// the other processes through those sockets.
//
// Every exchange is one connection: the asking side connects, writes one
// request and reads one answer. A message is a header of three 32-bit words
// (the mark "KDSK", the kind, the body's length) and the body; words are
// little-endian. A body longer than the largest WM_COPYDATA data and its
// fields, a wrong mark, an unknown kind or a body whose fields do not fill it
// exactly ends the connection unanswered.
#include "platform/win/Desktop.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Paths.h"
#include "platform/win/Atoms.h"
#include "platform/win/Dialogs.h"
#include "platform/win/LastError.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"

namespace platform {
namespace {

constexpr uint32_t kDeskMark = 0x4B53444Bu;  // "KDSK" in memory order
constexpr uint32_t kDeskAnswer = 0x80000000u;
enum : uint32_t {
  kDeskList = 1,
  kDeskEnabled = 2,
  kDeskGetProp = 3,
  kDeskForeground = 4,
  kDeskShow = 5,
  kDeskUpdate = 6,
  kDeskCopyData = 7,
};
// The longest text a message carries (a class name, a title, a property name).
constexpr uint32_t kDeskMaxText = 1024;
// The most windows one list names.
constexpr uint32_t kDeskMaxListed = 4096;
// The longest body: a WM_COPYDATA request's fields and its largest data; a
// list of the most windows with the longest texts would be longer, so a list
// is cut to fit.
constexpr uint32_t kDeskMaxBody = kDesktopMaxData + 32;
// Connections served at once; more are closed at once.
constexpr int kDeskMaxConnections = 32;
// How long a request may take to arrive once connected, and how long the
// answer to anything but WM_COPYDATA may take, in milliseconds.
constexpr int kDeskRequestLimitMs = 10000;
constexpr int kDeskAnswerLimitMs = 5000;
// The most proxies a process keeps.
constexpr size_t kDeskMaxProxies = 4096;

// ---- Message bodies ---------------------------------------------------------

struct DeskWriter {
  std::vector<uint8_t> bytes;
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  void Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  }
  void Text(const std::string& text) {
    U32(static_cast<uint32_t>(text.size()));
    Bytes(text.data(), text.size());
  }
};

struct DeskReader {
  const uint8_t* p;
  size_t left;
  bool U32(uint32_t* v) {
    if (left < 4) return false;
    *v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    p += 4;
    left -= 4;
    return true;
  }
  bool U64(uint64_t* v) {
    uint32_t low, high;
    if (!U32(&low) || !U32(&high)) return false;
    *v = uint64_t{high} << 32 | low;
    return true;
  }
  bool Bytes(const uint8_t** data, uint32_t size) {
    if (left < size) return false;
    *data = p;
    p += size;
    left -= size;
    return true;
  }
  bool Text(std::string* text) {
    uint32_t size;
    const uint8_t* data;
    if (!U32(&size) || size > kDeskMaxText || !Bytes(&data, size)) return false;
    if (std::memchr(data, 0, size)) return false;  // texts hold no NUL
    text->assign(reinterpret_cast<const char*>(data), size);
    return true;
  }
  bool End() const { return left == 0; }
};

// Where a connection's bytes come from and go to: a socket, or memory for
// the fuzz target.
struct DeskChannel {
  virtual ~DeskChannel() = default;
  virtual bool Read(void* data, size_t size) = 0;
  virtual bool Write(const void* data, size_t size) = 0;
};

struct DeskSocketChannel : DeskChannel {
  int fd;
  explicit DeskSocketChannel(int f) : fd(f) {}
  bool Read(void* data, size_t size) override {
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
      const ssize_t n = recv(fd, p, size, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  bool Write(const void* data, size_t size) override {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
      const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
};

struct DeskMemoryChannel : DeskChannel {
  const uint8_t* p;
  size_t left;
  bool Read(void* data, size_t size) override {
    if (left < size) return false;
    std::memcpy(data, p, size);
    p += size;
    left -= size;
    return true;
  }
  bool Write(const void*, size_t) override { return true; }
};

bool WriteDeskMessage(DeskChannel& c, uint32_t kind, const std::vector<uint8_t>& body) {
  DeskWriter header;
  header.U32(kDeskMark);
  header.U32(kind);
  header.U32(static_cast<uint32_t>(body.size()));
  header.Bytes(body.data(), body.size());
  return c.Write(header.bytes.data(), header.bytes.size());
}

// One whole message; false for a wrong mark, a body too long, or a
// connection that ended first.
bool ReadDeskMessage(DeskChannel& c, uint32_t* kind, std::vector<uint8_t>* body) {
  uint8_t raw[12];
  if (!c.Read(raw, sizeof(raw))) return false;
  DeskReader r{raw, sizeof(raw)};
  uint32_t mark, length;
  r.U32(&mark);
  r.U32(kind);
  r.U32(&length);
  if (mark != kDeskMark || length > kDeskMaxBody) return false;
  body->resize(length);
  return length == 0 || c.Read(body->data(), length);
}

// ---- The desktop's folder ---------------------------------------------------

struct DesktopState {
  std::mutex lock;
  std::string name;  // empty: KEMRA_DESKTOP's, else "default"
  bool folderSet = false;
  std::string folder;
  // Publishing.
  bool published = false;
  bool refused = false;  // the folder was refused: not tried again until the desktop changes
  int listenFd = -1;
  std::string socketPath;
  std::atomic<int> connections{0};
  std::atomic<int> answering{0};  // requests being answered by the socket threads
  // The proxies: a handle per window of another process.
  std::map<std::pair<int32_t, uint32_t>, HWND> proxies;
};

// At exit, answers still being written are let go first (for at most a
// second): a window that quits in answer to a message, as a hand-over's
// receiver may, still gives its sender the answer it returned.
void AwaitDeskAnswers();

DesktopState& DesktopStore() {
  static DesktopState* s = [] {
    auto* state = new DesktopState;  // the socket thread may outlive static destruction
    std::atexit(AwaitDeskAnswers);
    return state;
  }();
  return *s;
}

void AwaitDeskAnswers() {
  const DesktopState& s = DesktopStore();
  for (int waited = 0; s.answering.load() > 0 && waited < 1000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool ValidDesktopName(const char* name) {
  const size_t n = std::strlen(name);
  if (n == 0 || n > 64 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p; ++p) {
    const char c = *p;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    if (!plain) return false;
  }
  return true;
}

// The folder of the desktop `name` (valid), not made.
std::string FolderOfDesktop(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (runtime && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
    return std::string(runtime) + "/kemra-desktops/" + name;
  return "/tmp/kemra-desktops-" + std::to_string(getuid()) + "/" + name;
}

// The name as configured; call with the lock held.
std::string ConfiguredName(const DesktopState& s) {
  if (!s.name.empty()) return s.name;
  const char* env = std::getenv("KEMRA_DESKTOP");
  return env && ValidDesktopName(env) ? env : "default";
}

// The folder as configured, not yet made; call with the lock held.
std::string ConfiguredFolder(DesktopState& s) {
  if (s.folderSet) return s.folder;
  return FolderOfDesktop(ConfiguredName(s));
}

bool FillDeskAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof(address->sun_path)) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool PeerIsThisUser(int fd, int32_t* pid) {
  ucred cred{};
  socklen_t size = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof(cred)) return false;
  if (pid) *pid = cred.pid;
  return cred.uid == getuid();
}

// ---- This process's windows --------------------------------------------------

// A window of this process that is not a child (it may have an owner).
bool IsOwnTopLevel(HWND window) {
  if (!window || !IsWindow(window)) return false;
  return !GetParent(window) || !(static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)) & WS_CHILD);
}

std::string DeskClassNameOf(HWND window) {
  char name[kDeskMaxText + 1];
  const int32_t n = GetClassNameA(window, name, sizeof(name));
  return std::string(name, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string DeskTextOf(HWND window) {
  char text[kDeskMaxText + 1];
  const int32_t n = GetWindowTextA(window, text, sizeof(text));
  return std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
}

// While a thread waits for another process's answer, the messages other
// threads (the socket thread among them) send to its windows are delivered.
void ServeIncomingSends() {
  MSG m;
  PeekMessageA(&m, 0, 0, 0, PM_NOREMOVE);
}

std::atomic<uint32_t> gDeskEnumerations{0};
std::atomic<uint32_t> gDeskCopyDataSent{0};

// ---- Proxies ------------------------------------------------------------------

struct RemoteWindow : KernelObject {
  int32_t pid;
  uint32_t id;
};

HWND ProxyFor(int32_t pid, uint32_t id) {
  // The window functions hand proxies to the calls below from the first
  // proxy on.
  static const RemoteWindowCalls kCalls{.isRemote = IsRemoteWindow,
                                        .send = RemoteSendMessage,
                                        .isEnabled = RemoteIsWindowEnabled,
                                        .show = RemoteShowWindow,
                                        .update = RemoteUpdateWindow,
                                        .setForeground = RemoteSetForegroundWindow};
  static const bool installed = (SetRemoteWindowCalls(&kCalls), true);
  (void)installed;
  DesktopState& s = DesktopStore();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.proxies.find({pid, id});
  if (it != s.proxies.end() && FindHandleOf<RemoteWindow>(it->second)) return it->second;
  if (it == s.proxies.end() && s.proxies.size() >= kDeskMaxProxies) return 0;
  HWND& slot = s.proxies[{pid, id}];
  auto proxy = std::make_shared<RemoteWindow>();
  proxy->pid = pid;
  proxy->id = id;
  slot = AddHandle(proxy);
  return slot;
}

// ---- Serving requests ------------------------------------------------------

// Answers one request into `answer`; false for a malformed one.
bool AnswerDeskRequest(uint32_t kind, const std::vector<uint8_t>& body, int32_t peerPid, DeskWriter* answer) {
  DeskReader r{body.data(), body.size()};
  if (kind == kDeskList) {
    if (!r.End()) return false;
    std::vector<HWND> own = TopLevelWindows();
    DeskWriter entries;
    uint32_t count = 0;
    for (HWND w : own) {
      if (count == kDeskMaxListed) break;
      DeskWriter entry;
      entry.U32(w);
      entry.Text(DeskClassNameOf(w));
      entry.Text(DeskTextOf(w));
      if (entries.bytes.size() + entry.bytes.size() + 4 > kDeskMaxBody) break;
      entries.Bytes(entry.bytes.data(), entry.bytes.size());
      ++count;
    }
    answer->U32(count);
    answer->Bytes(entries.bytes.data(), entries.bytes.size());
    return true;
  }
  uint32_t id;
  if (!r.U32(&id)) return false;
  const HWND window = id;
  switch (kind) {
    case kDeskEnabled:
    case kDeskForeground:
    case kDeskUpdate: {
      if (!r.End()) return false;
      int32_t result = 0;
      if (IsOwnTopLevel(window)) {
        if (kind == kDeskEnabled) result = IsWindowEnabled(window);
        if (kind == kDeskForeground) result = SetForegroundWindow(window);
        if (kind == kDeskUpdate) result = UpdateWindow(window);
      }
      answer->U32(static_cast<uint32_t>(result));
      return true;
    }
    case kDeskShow: {
      uint32_t command;
      if (!r.U32(&command) || !r.End()) return false;
      const int32_t result = IsOwnTopLevel(window) ? ShowWindow(window, static_cast<int32_t>(command)) : 0;
      answer->U32(static_cast<uint32_t>(result));
      return true;
    }
    case kDeskGetProp: {
      std::string name;
      if (!r.Text(&name) || !r.End() || name.empty()) return false;
      answer->U32(IsOwnTopLevel(window) ? GetPropA(window, name.c_str()) : 0);
      return true;
    }
    case kDeskCopyData: {
      uint32_t sender, size;
      uint64_t kindOfData;
      const uint8_t* data;
      if (!r.U32(&sender) || !r.U64(&kindOfData) || !r.U32(&size) || size > kDesktopMaxData ||
          !r.Bytes(&data, size) || !r.End())
        return false;
      LRESULT result = 0;
      if (IsOwnTopLevel(window)) {
        // Exactly cbData bytes, and a NUL after them that cbData does not
        // count, so a receiver that reads the data as a text stops there.
        std::vector<uint8_t> copy(size + 1u, 0);
        if (size) std::memcpy(copy.data(), data, size);
        COPYDATASTRUCT cds{static_cast<uintptr_t>(kindOfData), size, size ? copy.data() : nullptr};
        const HWND from = sender && peerPid > 0 ? ProxyFor(peerPid, sender) : 0;
        result = SendMessageA(window, WM_COPYDATA, from, reinterpret_cast<LPARAM>(&cds));
      }
      answer->U64(static_cast<uint64_t>(result));
      return true;
    }
    default:
      return false;
  }
}

// Serves the requests of one connection until it ends or sends one that is
// malformed.
void ServeDeskRequests(DeskChannel& c, int32_t peerPid) {
  uint32_t kind;
  std::vector<uint8_t> body;
  std::atomic<int>& answering = DesktopStore().answering;
  while (ReadDeskMessage(c, &kind, &body)) {
    DeskWriter answer;
    ++answering;
    const bool answered = AnswerDeskRequest(kind, body, peerPid, &answer) &&
                          WriteDeskMessage(c, kind | kDeskAnswer, answer.bytes);
    --answering;
    if (!answered) return;
  }
}

void ServeConnection(int fd) {
  int32_t pid = 0;
  if (PeerIsThisUser(fd, &pid)) {
    timeval limit{kDeskRequestLimitMs / 1000, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    DeskSocketChannel c(fd);
    ServeDeskRequests(c, pid);
  }
  close(fd);
  --DesktopStore().connections;
}

void AcceptLoop(int listenFd) {
  DesktopState& s = DesktopStore();
  for (;;) {
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      close(listenFd);  // shut down
      return;
    }
    if (++s.connections > kDeskMaxConnections) {
      --s.connections;
      close(fd);
      continue;
    }
    try {
      std::thread(ServeConnection, fd).detach();
    } catch (...) {
      --s.connections;
      close(fd);
    }
  }
}

void StopDesktopAtExit() { StopDesktopWindows(); }

// ---- Asking other processes -----------------------------------------------

// The processes that publish on the desktop, in order of their process ids,
// this one left out.
std::vector<int32_t> DesktopPeers(const std::string& folder) {
  std::vector<int32_t> peers;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return peers;
  while (dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    const char* dot = std::strchr(name, '.');
    if (!dot || dot == name || std::strcmp(dot, ".sock") != 0 || dot - name > 9) continue;
    bool digits = true;
    for (const char* p = name; p < dot; ++p) digits = digits && *p >= '0' && *p <= '9';
    if (!digits) continue;
    const int32_t pid = static_cast<int32_t>(std::atoi(name));
    if (pid > 0 && pid != getpid()) peers.push_back(pid);
  }
  closedir(dir);
  std::sort(peers.begin(), peers.end());
  return peers;
}

// A connection to the process's socket, its user checked; -1 when it cannot
// be had. A socket nobody listens on is removed.
int ConnectPeer(int32_t pid) {
  std::string folder;
  if (!DesktopFolder(&folder)) return -1;
  const std::string path = folder + "/" + std::to_string(pid) + ".sock";
  sockaddr_un address;
  if (!FillDeskAddress(path, &address)) return -1;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != getuid()) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    const int error = errno;
    close(fd);
    struct stat now;
    if (error == ECONNREFUSED && lstat(path.c_str(), &now) == 0 && now.st_ino == st.st_ino &&
        now.st_dev == st.st_dev)
      unlink(path.c_str());  // its process has ended
    return -1;
  }
  int32_t peer = 0;
  if (!PeerIsThisUser(fd, &peer) || peer != pid) {
    close(fd);
    return -1;
  }
  return fd;
}

// One exchange with the process: false when it cannot be reached, ends
// before answering, or answers out of form. A thread that waits for a
// WM_COPYDATA answer serves the messages sent to its own windows meanwhile.
bool AskPeer(int32_t pid, uint32_t kind, const std::vector<uint8_t>& body, std::vector<uint8_t>* answer,
             bool serveWhileWaiting) {
  const int fd = ConnectPeer(pid);
  if (fd < 0) return false;
  if (!serveWhileWaiting) {
    timeval limit{kDeskAnswerLimitMs / 1000, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  }
  DeskSocketChannel c(fd);
  bool ok = WriteDeskMessage(c, kind, body);
  if (ok && serveWhileWaiting) {
    pollfd p{fd, POLLIN, 0};
    for (;;) {
      const int n = poll(&p, 1, 2);
      if (n > 0) break;
      if (n < 0 && errno != EINTR) break;
      ServeIncomingSends();
    }
  }
  uint32_t answered = 0;
  ok = ok && ReadDeskMessage(c, &answered, answer) && answered == (kind | kDeskAnswer);
  close(fd);
  return ok;
}

std::shared_ptr<RemoteWindow> ProxyOf(HWND window) {
  return window ? FindHandleOf<RemoteWindow>(window) : nullptr;
}

// A request about the proxied window with a 32-bit answer; 0 when it fails.
uint32_t AskWord(HWND window, uint32_t kind, const DeskWriter& extra) {
  auto proxy = ProxyOf(window);
  if (!proxy) return 0;
  DeskWriter body;
  body.U32(proxy->id);
  body.Bytes(extra.bytes.data(), extra.bytes.size());
  std::vector<uint8_t> answer;
  if (!AskPeer(proxy->pid, kind, body.bytes, &answer, false)) return 0;
  DeskReader r{answer.data(), answer.size()};
  uint32_t result = 0;
  return r.U32(&result) && r.End() ? result : 0;
}

struct ListedWindow {
  HWND window;
  std::string className;
  std::string text;
};

// Reads the answer to a list request: the windows' ids (not yet proxies),
// classes and texts; false when it is out of form.
bool ParseList(const uint8_t* data, size_t size, std::vector<ListedWindow>* listed) {
  DeskReader r{data, size};
  uint32_t count;
  if (!r.U32(&count) || count > kDeskMaxListed) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t id;
    ListedWindow l;
    if (!r.U32(&id) || id == 0 || !r.Text(&l.className) || !r.Text(&l.text)) return false;
    l.window = id;
    listed->push_back(std::move(l));
  }
  return r.End();
}

// The top-level windows of the other processes on the desktop.
std::vector<ListedWindow> DesktopWindows() {
  std::vector<ListedWindow> all;
  std::string folder;
  if (!DesktopFolder(&folder)) return all;
  for (int32_t pid : DesktopPeers(folder)) {
    std::vector<uint8_t> answer;
    std::vector<ListedWindow> listed;
    if (!AskPeer(pid, kDeskList, {}, &answer, false) || !ParseList(answer.data(), answer.size(), &listed))
      continue;
    for (ListedWindow& l : listed) {
      l.window = ProxyFor(pid, l.window);
      if (l.window) all.push_back(std::move(l));
    }
  }
  return all;
}

bool SameClassName(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool WindowMatches(const std::string& className, const std::string& text, const char* wantedClass,
                   const char* wantedText) {
  return (!wantedClass || SameClassName(className, wantedClass)) && (!wantedText || text == wantedText);
}

}  // namespace

bool SetDesktopName(const char* name) {
  if (name && !ValidDesktopName(name)) return false;
  StopDesktopWindows();
  DesktopState& s = DesktopStore();
  std::lock_guard<std::mutex> g(s.lock);
  s.name = name ? name : "";
  s.refused = false;
  return true;
}

void SetDesktopFolder(const char* folder) {
  StopDesktopWindows();
  DesktopState& s = DesktopStore();
  std::lock_guard<std::mutex> g(s.lock);
  s.folderSet = folder != nullptr;
  s.folder = folder ? folder : "";
  s.refused = false;
}

bool DesktopFolder(std::string* out) {
  std::string folder;
  {
    DesktopState& s = DesktopStore();
    std::lock_guard<std::mutex> g(s.lock);
    folder = ConfiguredFolder(s);
  }
  if (!MakePrivateFolders(folder, false)) return false;
  *out = folder;
  return true;
}

bool DesktopFolderOf(const char* name, std::string* out) {
  if (!name || !ValidDesktopName(name)) return false;
  *out = FolderOfDesktop(name);
  return true;
}

std::string DesktopName() {
  DesktopState& s = DesktopStore();
  std::lock_guard<std::mutex> g(s.lock);
  return ConfiguredName(s);
}

bool PublishDesktopWindows() {
  DesktopState& s = DesktopStore();
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (s.published) return true;
    if (s.refused) return false;
  }
  std::string folder;
  if (!DesktopFolder(&folder)) {
    std::lock_guard<std::mutex> g(s.lock);
    s.refused = true;
    return false;
  }
  const std::string pid = std::to_string(getpid());
  const std::string path = folder + "/" + pid + ".sock";
  const std::string staging = folder + "/" + pid + ".new";
  sockaddr_un address;
  if (!FillDeskAddress(path, &address) || !FillDeskAddress(staging, &address)) return false;
  std::lock_guard<std::mutex> g(s.lock);
  if (s.published) return true;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Bound and listening under a name of its own first, then renamed into
  // place: a socket under its final name always answers, so one that
  // refuses is dead.
  unlink(staging.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 16) != 0 ||
      rename(staging.c_str(), path.c_str()) != 0) {
    unlink(staging.c_str());
    close(fd);
    return false;
  }
  try {
    std::thread(AcceptLoop, fd).detach();
  } catch (...) {
    unlink(path.c_str());
    close(fd);
    return false;
  }
  s.listenFd = fd;
  s.socketPath = path;
  s.published = true;
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(StopDesktopAtExit);
  }
  return true;
}

void StopDesktopWindows() {
  DesktopState& s = DesktopStore();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.published) return;
  unlink(s.socketPath.c_str());
  shutdown(s.listenFd, SHUT_RDWR);  // ends the accepting thread, which leaves the descriptor open
  s.published = false;
}

HANDLE TakeStartLock(const char* program) {
  std::string folder;
  if (!program || !DesktopFolder(&folder)) return 0;
  // The desktop by a hash of its folder, so the name stays short.
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : folder) hash = (hash ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof(hex), "%016llx", static_cast<unsigned long long>(hash));
  const std::string name = std::string(program) + "-start-" + hex;
  const HANDLE lock = CreateMutexA(nullptr, 0, name.c_str());
  if (!lock) return 0;
  const uint32_t waited = WaitForSingleObject(lock, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(lock);
    return 0;
  }
  return lock;
}

void ReleaseStartLock(HANDLE lock) {
  if (!lock) return;
  ReleaseMutex(lock);
  CloseHandle(lock);
}

bool IsRemoteWindow(HWND window) { return ProxyOf(window) != nullptr; }

int32_t WindowProcess(HWND window) {
  if (!window) return 0;
  if (auto proxy = ProxyOf(window)) return proxy->pid;
  return IsWindow(window) ? static_cast<int32_t>(getpid()) : 0;
}

DesktopCounts GetDesktopCounts() { return DesktopCounts{gDeskEnumerations.load(), gDeskCopyDataSent.load()}; }

LRESULT RemoteSendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  auto proxy = ProxyOf(window);
  if (!proxy || message != WM_COPYDATA || !lParam) return 0;
  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  if (cds->cbData > kDesktopMaxData || (cds->cbData && !cds->lpData)) return 0;
  // The sending window travels as this process's own handle; the receiver
  // reaches it through its own proxy.
  const HWND sender = static_cast<HWND>(wParam);
  DeskWriter body;
  body.U32(proxy->id);
  body.U32(sender && IsOwnTopLevel(sender) && PublishDesktopWindows() ? sender : 0);
  body.U64(cds->dwData);
  body.U32(cds->cbData);
  body.Bytes(cds->lpData, cds->cbData);
  ++gDeskCopyDataSent;
  std::vector<uint8_t> answer;
  if (!AskPeer(proxy->pid, kDeskCopyData, body.bytes, &answer, true)) return 0;
  DeskReader r{answer.data(), answer.size()};
  uint64_t result = 0;
  return r.U64(&result) && r.End() ? static_cast<LRESULT>(result) : 0;
}

int32_t RemoteShowWindow(HWND window, int32_t command) {
  DeskWriter extra;
  extra.U32(static_cast<uint32_t>(command));
  return static_cast<int32_t>(AskWord(window, kDeskShow, extra));
}

int32_t RemoteUpdateWindow(HWND window) { return static_cast<int32_t>(AskWord(window, kDeskUpdate, {})); }

int32_t RemoteIsWindowEnabled(HWND window) { return static_cast<int32_t>(AskWord(window, kDeskEnabled, {})); }

int32_t RemoteSetForegroundWindow(HWND window) {
  return static_cast<int32_t>(AskWord(window, kDeskForeground, {}));
}

HANDLE RemoteGetProp(HWND window, const char* name) {
  if (!name || !ProxyOf(window)) return 0;
  std::string text;
  if (reinterpret_cast<uintptr_t>(name) < 0x10000) {
    // An atom names the property in this process; its text names it there.
    char atomName[256];
    const uint32_t n =
        GlobalGetAtomNameA(static_cast<ATOM>(reinterpret_cast<uintptr_t>(name)), atomName, sizeof(atomName));
    if (n == 0) return 0;
    text.assign(atomName, n);
  } else {
    text = name;
  }
  if (text.empty() || text.size() > kDeskMaxText) return 0;
  DeskWriter extra;
  extra.Text(text);
  return AskWord(window, kDeskGetProp, extra);
}

size_t ReadDesktopListBytes(const uint8_t* data, size_t size) {
  std::vector<ListedWindow> listed;
  return ParseList(data, size, &listed) ? listed.size() : 0;
}

void ServeDesktopBytes(const uint8_t* data, size_t size) {
  DeskMemoryChannel c;
  c.p = data;
  c.left = size;
  ServeDeskRequests(c, 0);
}

}  // namespace platform

HWND FindWindowA(const char* className, const char* windowName) {
  for (HWND w : platform::TopLevelWindows())
    if (platform::WindowMatches(platform::DeskClassNameOf(w), platform::DeskTextOf(w), className, windowName))
      return w;
  for (const platform::ListedWindow& l : platform::DesktopWindows())
    if (platform::WindowMatches(l.className, l.text, className, windowName)) return l.window;
  return 0;
}

int32_t EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return 0;
  ++platform::gDeskEnumerations;
  for (HWND w : platform::TopLevelWindows())
    if (!proc(w, lParam)) return 0;
  for (const platform::ListedWindow& l : platform::DesktopWindows())
    if (!proc(l.window, lParam)) return 0;
  return 1;
}

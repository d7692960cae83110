// Window classes, windows and per-thread message queues. One lock guards the
// class table and every queue; procedures are always called outside it, so
// a procedure may post, create and destroy freely.
#include "platform/win/User.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Clock.h"
#include "platform/LowMemory.h"
#include "platform/win/Desktop.h"
#include "platform/win/Input.h"
#include "platform/win/LastError.h"
#include "platform/win/Menus.h"
#include "platform/win/MultimediaTimer.h"
#include "platform/win/WindowMessages.h"

namespace platform {
namespace {

// The most window extra bytes a class may ask for.
constexpr int32_t kWindowMaxExtraBytes = 64;

struct WindowClass {
  WNDPROC proc;
  WNDCLASSA info{};      // as registered; the names point at the strings below
  std::string name;      // as registered
  std::string menuName;  // empty when none
  bool hasMenuName = false;
  int32_t windows = 0;  // live windows of the class
};

struct Window : KernelObject {
  WNDPROC proc = nullptr;
  std::shared_ptr<WindowClass> windowClass;
  uint32_t thread = 0;
  bool alive = true;        // guarded by the state's lock
  bool destroying = false;  // touched by the owning thread only
  // The client area, fixed at creation.
  int32_t width = 0;
  int32_t height = 0;
  std::shared_ptr<uint8_t> pixels;  // width x height 32-bit pixels, or null
  std::vector<RECT> invalid;        // guarded by the state's lock
  HWND parent = 0;                  // set at creation
  std::string text;                 // the name given at creation
  bool visible = false;             // guarded by the state's lock
  // The window words, guarded by the state's lock.
  LONG_PTR userData = 0;
  std::vector<uint8_t> extra;  // the class's window extra bytes
};

// The largest client area a window holds pixels for.
constexpr int64_t kWindowMaxPixelBytes = int64_t{256} << 20;

// Zeroed low memory for a client area, null when there is none to hold.
std::shared_ptr<uint8_t> WindowMakePixels(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  const int64_t bytes = int64_t{width} * height * 4;
  if (bytes > kWindowMaxPixelBytes) return nullptr;
  auto* bits = static_cast<uint8_t*>(LowAlloc(static_cast<size_t>(bytes)));
  if (!bits) return nullptr;
  std::memset(bits, 0, static_cast<size_t>(bytes));
  return std::shared_ptr<uint8_t>(bits, [](uint8_t* p) { LowFree(p); });
}

struct Queue {
  std::deque<MSG> messages;
  bool quit = false;  // PostQuitMessage was called and WM_QUIT not yet taken
  int32_t exitCode = 0;
  std::condition_variable ready;
};

struct State {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<WindowClass>> classes;  // by upper-case name
  std::unordered_map<uint32_t, std::shared_ptr<Queue>> queues;  // by thread
  std::vector<HWND> shownTopLevel;                              // in the order they were shown
  std::vector<HWND> topLevel;                                   // the windows without a parent, oldest first
  ATOM nextAtom = 0xC000;
};

State& Shared() {
  static State s;
  return s;
}

// A thread's number: given on first use and never reused, so a new thread
// never inherits the queue of one that has ended.
uint32_t ThisThread() {
  static std::atomic<uint32_t> next{1};
  thread_local uint32_t id = next++;
  return id;
}

std::string ClassKey(const char* name) {
  std::string key(name);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// The queue of a thread, made when first needed. Call with the lock held.
Queue& QueueOf(State& s, uint32_t thread) {
  std::shared_ptr<Queue>& q = s.queues[thread];
  if (!q) q = std::make_shared<Queue>();
  return *q;
}

std::shared_ptr<Window> FindWindow(HWND window) { return FindHandleOf<Window>(window); }

bool Matches(const MSG& m, HWND window, uint32_t first, uint32_t last) {
  if (window && m.hwnd != window) return false;
  return (first == 0 && last == 0) || (m.message >= first && m.message <= last);
}

// Takes or reads the first matching message. Call with the lock held.
bool Take(Queue& q, MSG* msg, HWND window, uint32_t first, uint32_t last, bool remove) {
  for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
    if (!Matches(*it, window, first, last)) continue;
    *msg = *it;
    if (remove) q.messages.erase(it);
    return true;
  }
  if (!q.quit) return false;
  MSG quit{0, WM_QUIT, static_cast<WPARAM>(q.exitCode), 0, GetTickCount(), {0, 0}};
  if (Matches(quit, window, first, last)) {
    *msg = quit;
    if (remove) q.quit = false;
    return true;
  }
  return false;
}

// Removes a window that is ending (or never got its handle: 0): no more
// messages reach it.
void Retire(State& s, Window& w, HWND window) {
  std::lock_guard<std::mutex> g(s.lock);
  if (!w.alive) return;
  w.alive = false;
  --w.windowClass->windows;
  if (!window) return;
  std::erase(s.shownTopLevel, window);
  std::erase(s.topLevel, window);
  Queue& q = QueueOf(s, w.thread);
  for (auto it = q.messages.begin(); it != q.messages.end();)
    it = it->hwnd == window ? q.messages.erase(it) : ++it;
}

}  // namespace
}  // namespace platform

using platform::Shared;
using platform::State;

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
  if (!windowClass || !windowClass->lpszClassName || !windowClass->lpszClassName[0] ||
      !windowClass->lpfnWndProc || windowClass->cbWndExtra < 0 ||
      windowClass->cbWndExtra > platform::kWindowMaxExtraBytes || windowClass->cbClsExtra < 0)
    return 0;
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  auto& entry = s.classes[platform::ClassKey(windowClass->lpszClassName)];
  if (entry || s.nextAtom == 0xFFFF) return 0;
  entry = std::make_shared<platform::WindowClass>();
  entry->proc = windowClass->lpfnWndProc;
  entry->info = *windowClass;
  entry->name = windowClass->lpszClassName;
  entry->hasMenuName = windowClass->lpszMenuName != nullptr;
  // A menu named by number (MAKEINTRESOURCEA) keeps its number.
  if (entry->hasMenuName && reinterpret_cast<uintptr_t>(windowClass->lpszMenuName) >= 0x10000)
    entry->menuName = windowClass->lpszMenuName;
  return s.nextAtom++;
}

int32_t GetClassInfoA(uint32_t, const char* className, WNDCLASSA* out) {
  if (!className) return 0;
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.classes.find(platform::ClassKey(className));
  if (it == s.classes.end()) return 0;
  if (out) {
    const platform::WindowClass& c = *it->second;
    *out = c.info;
    out->lpszClassName = c.name.c_str();
    out->lpszMenuName = !c.hasMenuName                                                       ? nullptr
                        : reinterpret_cast<uintptr_t>(c.info.lpszMenuName) < 0x10000 ? c.info.lpszMenuName
                                                                                      : c.menuName.c_str();
  }
  return 1;
}

int32_t UnregisterClassA(const char* className, uint32_t) {
  if (!className) return 0;
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.classes.find(platform::ClassKey(className));
  if (it == s.classes.end() || it->second->windows > 0) return 0;
  s.classes.erase(it);
  return 1;
}

HWND CreateWindowExA(uint32_t exStyle, const char* className, const char* windowName, uint32_t style,
                     int32_t x, int32_t y, int32_t width, int32_t height, HWND parent, uint32_t menu,
                     uint32_t instance, void* param) {
  if (!className) return 0;
  State& s = Shared();
  auto w = std::make_shared<platform::Window>();
  {
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.classes.find(platform::ClassKey(className));
    if (it == s.classes.end()) return 0;
    w->windowClass = it->second;
    w->proc = it->second->proc;
    w->thread = platform::ThisThread();
    w->width = width;
    w->height = height;
    w->pixels = platform::WindowMakePixels(width, height);
    w->parent = parent;
    if (windowName) w->text = windowName;
    w->extra.assign(static_cast<size_t>(it->second->info.cbWndExtra), 0);
    ++w->windowClass->windows;
    platform::QueueOf(s, w->thread);
  }
  HWND window = platform::AddHandle(w);
  if (!window) {
    platform::Retire(s, *w, 0);
    return 0;
  }
  CREATESTRUCTA create{param, instance, menu,  parent,     height,    width,
                       y,     x,        style, windowName, className, exStyle};
  if (w->proc(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    platform::Retire(s, *w, window);
    CloseHandle(window);
    return 0;
  }
  if (!parent) {
    {
      std::lock_guard<std::mutex> g(s.lock);
      if (w->alive) s.topLevel.push_back(window);
    }
    platform::PublishDesktopWindows();  // other processes find it from now on
  }
  if (style & WS_VISIBLE) ShowWindow(window, SW_SHOW);
  return window;
}

int32_t ShowWindow(HWND window, int32_t command) {
  auto w = platform::FindWindow(window);
  if (!w) return platform::RemoteShowWindow(window, command);
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  if (!w->alive) return 0;
  const bool was = w->visible;
  w->visible = command != SW_HIDE;
  if (!w->parent && w->visible != was) {
    if (w->visible)
      s.shownTopLevel.push_back(window);
    else
      std::erase(s.shownTopLevel, window);
  }
  return was ? 1 : 0;
}

int32_t IsWindowVisible(HWND window) {
  auto w = platform::FindWindow(window);
  if (!w) return 0;
  std::lock_guard<std::mutex> g(Shared().lock);
  return w->alive && w->visible ? 1 : 0;
}

int32_t GetClassNameA(HWND window, char* name, int32_t size) {
  auto w = platform::FindWindow(window);
  if (!w || !name || size <= 0) return 0;
  const std::string& className = w->windowClass->name;
  const size_t count = std::min(className.size(), static_cast<size_t>(size - 1));
  std::memcpy(name, className.data(), count);
  name[count] = 0;
  return static_cast<int32_t>(count);
}

int32_t GetWindowTextA(HWND window, char* text, int32_t size) {
  auto w = platform::FindWindow(window);
  if (!w || !text || size <= 0) return 0;
  const size_t count = std::min(w->text.size(), static_cast<size_t>(size - 1));
  std::memcpy(text, w->text.data(), count);
  text[count] = 0;
  return static_cast<int32_t>(count);
}

namespace platform {
namespace {

// Window timers: one periodic multimedia event each, whose callback only
// posts. A record lives until its event is killed (which waits for a
// callback under way), so the callback may read it.
struct WindowTimer {
  HWND window;
  uintptr_t id;
  TIMERPROC proc;
  uint32_t event = 0;
};

struct WindowTimerTable {
  std::mutex lock;
  std::map<std::pair<HWND, uintptr_t>, std::unique_ptr<WindowTimer>> timers;
};

WindowTimerTable& WindowTimers() {
  static WindowTimerTable* t = new WindowTimerTable;  // callbacks may run while the process ends
  return *t;
}

void WindowTimerFired(uint32_t, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  const auto* t = reinterpret_cast<const WindowTimer*>(user);
  auto w = FindWindow(t->window);
  if (!w) return;
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  if (!w->alive) return;
  Queue& q = QueueOf(s, w->thread);
  for (const MSG& m : q.messages)
    if (m.hwnd == t->window && m.message == WM_TIMER && m.wParam == t->id) return;
  try {
    q.messages.push_back(
        MSG{t->window, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc), GetTickCount(), {0, 0}});
  } catch (const std::bad_alloc&) {
    return;
  }
  q.ready.notify_all();
}

// Ends timers already taken out of the table.
void EndWindowTimers(std::vector<std::unique_ptr<WindowTimer>>& ended) {
  for (auto& t : ended)
    if (t->event) timeKillEvent(t->event);
  ended.clear();
}

void KillWindowTimers(HWND window) {
  WindowTimerTable& table = WindowTimers();
  std::vector<std::unique_ptr<WindowTimer>> ended;
  {
    std::lock_guard<std::mutex> g(table.lock);
    for (auto it = table.timers.begin(); it != table.timers.end();) {
      if (it->first.first == window) {
        ended.push_back(std::move(it->second));
        it = table.timers.erase(it);
      } else {
        ++it;
      }
    }
  }
  EndWindowTimers(ended);
}

}  // namespace
}  // namespace platform

uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t elapse, TIMERPROC proc) {
  if (!id || !IsWindow(window)) return 0;
  TIMECAPS caps{};
  timeGetDevCaps(&caps, sizeof(caps));
  const uint32_t delay = std::clamp(elapse, std::max(USER_TIMER_MINIMUM, caps.wPeriodMin), caps.wPeriodMax);
  auto timer = std::make_unique<platform::WindowTimer>(platform::WindowTimer{window, id, proc});
  platform::WindowTimerTable& table = platform::WindowTimers();
  std::vector<std::unique_ptr<platform::WindowTimer>> ended;
  {
    std::lock_guard<std::mutex> g(table.lock);
    auto& slot = table.timers[{window, id}];
    if (slot) ended.push_back(std::move(slot));
    timer->event = timeSetEvent(delay, 0, platform::WindowTimerFired,
                                reinterpret_cast<uintptr_t>(timer.get()), TIME_PERIODIC);
    if (timer->event) {
      slot = std::move(timer);
    } else {
      table.timers.erase({window, id});
    }
  }
  const bool armed = !timer;
  platform::EndWindowTimers(ended);
  // A window destroyed meanwhile keeps no timer.
  if (armed && !IsWindow(window)) platform::KillWindowTimers(window);
  return armed ? id : 0;
}

int32_t KillTimer(HWND window, uintptr_t id) {
  platform::WindowTimerTable& table = platform::WindowTimers();
  std::vector<std::unique_ptr<platform::WindowTimer>> ended;
  {
    std::lock_guard<std::mutex> g(table.lock);
    auto it = table.timers.find({window, id});
    if (it == table.timers.end()) return 0;
    ended.push_back(std::move(it->second));
    table.timers.erase(it);
  }
  platform::EndWindowTimers(ended);
  return 1;
}

int32_t DestroyWindow(HWND window) {
  auto w = platform::FindWindow(window);
  if (!w || w->thread != platform::ThisThread() || w->destroying || !IsWindow(window)) return 0;
  w->destroying = true;
  w->proc(window, WM_DESTROY, 0, 0);
  platform::MenusWindowDestroyed(window);
  platform::Retire(Shared(), *w, window);
  platform::KillWindowTimers(window);
  CloseHandle(window);
  return 1;
}

HWND GetParent(HWND window) {
  auto w = platform::FindWindow(window);
  return w ? w->parent : 0;
}

namespace platform {
namespace {

// The window word at `index`: the user data, or LONG_PTR-wide extra bytes.
// Call with the lock held; null with last error set when there is none.
LONG_PTR* WindowWord(Window& w, int32_t index, LONG_PTR* extraWord) {
  if (index == GWLP_USERDATA) return &w.userData;
  if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w.extra.size()) {
    std::memcpy(extraWord, w.extra.data() + index, sizeof(LONG_PTR));
    return extraWord;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return nullptr;
}

}  // namespace
}  // namespace platform

LONG_PTR GetWindowLongPtrA(HWND window, int32_t index) {
  auto w = platform::FindWindow(window);
  if (!w) return 0;
  std::lock_guard<std::mutex> g(Shared().lock);
  if (index == GWLP_WNDPROC) return reinterpret_cast<LONG_PTR>(w->proc);
  LONG_PTR extraWord = 0;
  const LONG_PTR* word = platform::WindowWord(*w, index, &extraWord);
  return word ? *word : 0;
}

LONG_PTR SetWindowLongPtrA(HWND window, int32_t index, LONG_PTR value) {
  auto w = platform::FindWindow(window);
  if (!w) return 0;
  std::lock_guard<std::mutex> g(Shared().lock);
  if (index == GWLP_WNDPROC) {
    // A window subclassed: its procedure replaced (a null one is refused).
    if (!value) return 0;
    const WNDPROC previous = w->proc;
    w->proc = reinterpret_cast<WNDPROC>(value);
    return reinterpret_cast<LONG_PTR>(previous);
  }
  LONG_PTR extraWord = 0;
  LONG_PTR* word = platform::WindowWord(*w, index, &extraWord);
  if (!word) return 0;
  const LONG_PTR previous = *word;
  if (word == &extraWord) {
    std::memcpy(w->extra.data() + index, &value, sizeof(LONG_PTR));
  } else {
    *word = value;
  }
  return previous;
}

int32_t IsWindow(HWND window) {
  auto w = platform::FindWindow(window);
  if (!w) return 0;
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  return w->alive ? 1 : 0;
}

int32_t PostMessageA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  auto w = platform::FindWindow(window);
  if (!w) return 0;
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  if (!w->alive) return 0;
  platform::Queue& q = platform::QueueOf(s, w->thread);
  try {  // worker threads post: nothing may leave them as an exception
    q.messages.push_back(MSG{window, message, wParam, lParam, GetTickCount(), {0, 0}});
  } catch (const std::bad_alloc&) {
    return 0;
  }
  q.ready.notify_all();
  return 1;
}

void PostQuitMessage(int32_t exitCode) {
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  platform::Queue& q = platform::QueueOf(s, platform::ThisThread());
  q.quit = true;
  q.exitCode = exitCode;
  q.ready.notify_all();
}

int32_t PeekMessageA(MSG* msg, HWND window, uint32_t first, uint32_t last, uint32_t remove) {
  if (!msg) return 0;
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  platform::Queue& q = platform::QueueOf(s, platform::ThisThread());
  return platform::Take(q, msg, window, first, last, (remove & PM_REMOVE) != 0) ? 1 : 0;
}

int32_t GetMessageA(MSG* msg, HWND window, uint32_t first, uint32_t last) {
  if (!msg) return -1;
  if (window) {
    auto w = platform::FindWindow(window);
    if (!w || w->thread != platform::ThisThread() || !IsWindow(window)) return -1;
  }
  State& s = Shared();
  std::unique_lock<std::mutex> g(s.lock);
  platform::Queue& q = platform::QueueOf(s, platform::ThisThread());
  while (!platform::Take(q, msg, window, first, last, true)) q.ready.wait(g);
  return msg->message == WM_QUIT ? 0 : 1;
}

int32_t WaitMessage() {
  State& s = Shared();
  std::unique_lock<std::mutex> g(s.lock);
  platform::Queue& q = platform::QueueOf(s, platform::ThisThread());
  while (q.messages.empty() && !q.quit) q.ready.wait(g);
  return 1;
}

// A key going down posts the character it types: letters (capitals while
// Shift is down), digits, space, and the backspace, tab, return and escape
// controls. Other keys type nothing, and so does a key whose text the
// desktop delivers apart (the presenter's).
int32_t TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return 0;
  if (static_cast<uint32_t>(msg->lParam) & platform::kKeyTextApart) return 0;
  const auto key = static_cast<int32_t>(msg->wParam);
  const bool shift = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
  int32_t ch = 0;
  if (key >= 'A' && key <= 'Z')
    ch = shift ? key : key - 'A' + 'a';
  else if ((key >= '0' && key <= '9') || key == VK_SPACE || key == VK_BACK || key == VK_TAB ||
           key == VK_RETURN || key == VK_ESCAPE)
    ch = key;
  if (!ch) return 0;
  const uint32_t message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  return PostMessageA(msg->hwnd, message, static_cast<WPARAM>(ch), msg->lParam) ? 1 : 0;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  auto w = platform::FindWindow(msg->hwnd);
  if (!w || w->thread != platform::ThisThread() || !IsWindow(msg->hwnd)) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProcA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (platform::MenuDefaultProc(window, message, wParam, lParam, &result)) return result;
  return 0;
}

int32_t IsChild(HWND parent, HWND window) {
  if (!parent) return 0;
  for (HWND w = GetParent(window); w; w = GetParent(w))
    if (w == parent) return 1;
  return 0;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(window, message, wParam, lParam) : 0;
}

LRESULT SendMessageA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  auto w = platform::FindWindow(window);
  if (!w) return platform::RemoteSendMessage(window, message, wParam, lParam);
  if ( w->thread != platform::ThisThread() || !IsWindow(window)) return 0;
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> g(Shared().lock);
    proc = w->proc;
  }
  return proc(window, message, wParam, lParam);
}

namespace {
thread_local HWND tFocus = 0;
}  // namespace

HWND SetFocus(HWND window) {
  if (window) {
    auto w = platform::FindWindow(window);
    if (!w || w->thread != platform::ThisThread() || !IsWindow(window)) return 0;
  }
  const HWND previous = GetFocus();
  tFocus = window;
  return previous;
}

HWND GetFocus() { return tFocus && IsWindow(tFocus) ? tFocus : 0; }

int32_t UpdateWindow(HWND window) {
  if (!platform::FindWindow(window)) return platform::RemoteUpdateWindow(window);
  if (!IsWindow(window)) return 0;
  SendMessageA(window, WM_PAINT, 0, 0);
  return 1;
}

// Message boxes: recorded and answered from the queue a test fills. A lock
// of their own, since any thread may show one.
namespace platform {
namespace {

struct MessageBoxState {
  std::mutex lock;
  std::vector<MessageBoxShown> shown;
  std::deque<int32_t> answers;
};

MessageBoxState& MessageBoxes() {
  static MessageBoxState s;
  return s;
}

}  // namespace

const std::vector<MessageBoxShown>& MessageBoxesShown() { return MessageBoxes().shown; }

void QueueMessageBoxAnswer(int32_t answer) {
  MessageBoxState& s = MessageBoxes();
  std::lock_guard<std::mutex> g(s.lock);
  s.answers.push_back(answer);
}

void ClearMessageBoxes() {
  MessageBoxState& s = MessageBoxes();
  std::lock_guard<std::mutex> g(s.lock);
  s.shown.clear();
  s.answers.clear();
}

}  // namespace platform

int32_t MessageBoxA(HWND owner, const char* text, const char* caption, uint32_t flags) {
  platform::MessageBoxState& s = platform::MessageBoxes();
  std::lock_guard<std::mutex> g(s.lock);
  s.shown.push_back(platform::MessageBoxShown{owner, text ? text : "", caption ? caption : "", flags});
  if (s.answers.empty()) return IDOK;
  int32_t answer = s.answers.front();
  s.answers.pop_front();
  return answer;
}

int32_t GetClientRect(HWND window, RECT* out) {
  auto w = platform::FindWindow(window);
  if (!w) return 0;
  if (out) *out = RECT{0, 0, w->width, w->height};
  return 1;
}

int32_t InvalidateRect(HWND window, const RECT* rect, int32_t) {
  auto w = platform::FindWindow(window);
  if (!w) return 0;
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  w->invalid.push_back(rect ? *rect : RECT{0, 0, w->width, w->height});
  return 1;
}

namespace platform {

bool WindowPixels(HWND window, WindowPixelsView* out) {
  auto w = FindWindow(window);
  if (!w) return false;
  if (out) *out = WindowPixelsView{w->pixels.get(), w->width, w->height, w->width * 4, w->pixels};
  return true;
}

std::vector<HWND> TopLevelWindows() {
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  return std::vector<HWND>(s.topLevel.rbegin(), s.topLevel.rend());
}

std::vector<HWND> ShownTopLevelWindows() {
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  return s.shownTopLevel;
}

std::vector<RECT> WindowInvalidRects(HWND window) {
  auto w = FindWindow(window);
  if (!w) return {};
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  return w->invalid;
}

void ClearWindowInvalidRects(HWND window) {
  auto w = FindWindow(window);
  if (!w) return;
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  w->invalid.clear();
}

}  // namespace platform

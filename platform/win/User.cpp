// Window classes, windows, the window tree's bookkeeping and per-thread
// message queues. One lock guards the class table, the tree and every queue
// (WindowTreeState.h); procedures are always called outside it, so a
// procedure may post, send, create and destroy freely.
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
#include "platform/Presenter.h"
#include "platform/win/Atoms.h"
#include "platform/win/Desktop.h"
#include "platform/win/Input.h"
#include "platform/win/LastError.h"
#include "platform/win/MessageBoxWindow.h"
#include "platform/win/MultimediaTimer.h"
#include "platform/win/ScrollBarsState.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTreeState.h"

namespace platform {

namespace {

// Ends a thread's queue with the thread: the sends still waiting for it
// answer 0, and later sends to its windows answer 0 at once, so no sender
// waits for a thread that is gone.
struct QueueLife {
  uint32_t thread = 0;
  ~QueueLife() {
    State& s = Shared();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.queues.find(thread);
    if (it == s.queues.end()) return;
    Queue& q = *it->second;
    q.dead = true;
    for (auto& m : q.sent) {
      m->done = true;
      WakeQueue(QueueOf(s, m->sender));
    }
    q.sent.clear();
  }
};

}  // namespace

// The platform library is loaded with the program, never opened later, so
// its thread-local words take the initial-exec model: a plain read off the
// thread pointer in place of a call per use (these two are read on every
// window call).
uint32_t ThisThread() {
  static std::atomic<uint32_t> next{1};
  [[gnu::tls_model("initial-exec")]] thread_local uint32_t id = 0;
  if (id) return id;
  id = next++;
  [[gnu::tls_model("initial-exec")]] thread_local QueueLife life;
  life.thread = id;
  return id;
}

Queue& QueueOf(State& s, uint32_t thread) {
  std::shared_ptr<Queue>& q = s.queues[thread];
  if (!q) q = std::make_shared<Queue>();
  return *q;
}

Queue& ThisThreadQueue(State& s) {
  // A queue is never taken out of the table, so the thread keeps its address.
  [[gnu::tls_model("initial-exec")]] thread_local Queue* mine = nullptr;
  if (!mine) mine = &QueueOf(s, ThisThread());
  return *mine;
}

namespace {

// A handle never names anything again once closed, so a window found by
// its handle stays the answer until DestroyWindow closes that handle; it
// then counts a generation on, which empties every thread's cache.
std::atomic<uint32_t> gWindowHandleGeneration{0};

struct WindowCacheEntry {
  HWND window = 0;
  uint32_t generation = 0;
  std::weak_ptr<Window> object;
};

constexpr size_t kWindowCacheEntries = 16;

}  // namespace

std::shared_ptr<Window> FindWindow(HWND window) {
  [[gnu::tls_model("initial-exec")]] thread_local WindowCacheEntry cache[kWindowCacheEntries];
  WindowCacheEntry& e = cache[(window >> 2) % kWindowCacheEntries];
  const uint32_t generation = gWindowHandleGeneration.load(std::memory_order_acquire);
  if (window && e.window == window && e.generation == generation)
    if (auto w = e.object.lock()) return w;
  auto w = FindHandleOf<Window>(window);
  if (w) {
    e.window = window;
    e.generation = generation;
    e.object = w;
  }
  return w;
}

void WindowHandleClosed() {
  gWindowHandleGeneration.fetch_add(1, std::memory_order_acq_rel);
  CountWindowChange();
}

Window* LiveWindow(HWND window, std::shared_ptr<Window>* keep) {
  *keep = FindWindow(window);
  return *keep && (*keep)->alive ? keep->get() : nullptr;
}

namespace {

// The most window extra bytes a class may ask for.
constexpr int32_t kWindowMaxExtraBytes = 64;

// The largest window a window holds pixels for.
constexpr int64_t kWindowMaxPixelBytes = int64_t{256} << 20;

// Zeroed low memory for a window, null when there is none to hold.
std::shared_ptr<uint8_t> WindowMakePixels(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  const int64_t bytes = int64_t{width} * height * 4;
  if (bytes > kWindowMaxPixelBytes) return nullptr;
  // LowAlloc's memory reads zero already.
  auto* bits = static_cast<uint8_t*>(LowAlloc(static_cast<size_t>(bytes)));
  if (!bits) return nullptr;
  return std::shared_ptr<uint8_t>(bits, [](uint8_t* p) { LowFree(p); });
}

std::string ClassKey(const char* name) {
  std::string key(name);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

bool Matches(const MSG& m, HWND window, uint32_t first, uint32_t last) {
  if (window && m.hwnd != window) return false;
  return (first == 0 && last == 0) || (m.message >= first && m.message <= last);
}

// A WM_PAINT for a visible window of the thread with an update region,
// parents before their children, lower siblings before higher ones. Call with the lock held.
bool PaintMessage(State& s, uint32_t thread, MSG* msg, HWND window, uint32_t first, uint32_t last) {
  MSG paint{0, WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
  if (!Matches(MSG{window, WM_PAINT, 0, 0, 0, {0, 0}}, window, first, last)) return false;
  std::vector<HWND> todo(s.topLevel.rbegin(), s.topLevel.rend());
  while (!todo.empty()) {
    HWND h = todo.back();
    todo.pop_back();
    auto w = FindWindow(h);
    if (!w || !w->alive || !w->visible) continue;
    if (w->thread == thread && w->hasUpdate && (!window || window == h)) {
      paint.hwnd = h;
      *msg = paint;
      return true;
    }
    // The bottom child first: the ones above it paint over it.
    for (HWND c : w->children) todo.push_back(c);
  }
  return false;
}

// Takes or reads the first matching message: posted ones, then WM_QUIT,
// then a WM_PAINT (which stays until the window is validated). Call with
// the lock held.
bool Take(State& s, Queue& q, MSG* msg, HWND window, uint32_t first, uint32_t last, bool remove) {
  for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
    if (!Matches(*it, window, first, last)) continue;
    *msg = *it;
    if (remove) {
      // The thread's GetKeyState now answers as of this message.
      if (it->keys) q.keys = std::move(it->keys);
      if (it == q.messages.begin())
        q.messages.pop_front();
      else
        q.messages.erase(it);
    }
    return true;
  }
  if (q.quit) {
    MSG quit{0, WM_QUIT, static_cast<WPARAM>(q.exitCode), 0, GetTickCount(), {0, 0}};
    if (Matches(quit, window, first, last)) {
      *msg = quit;
      if (remove) q.quit = false;
      return true;
    }
  }
  return PaintMessage(s, ThisThread(), msg, window, first, last);
}

// Runs the sends waiting for the calling thread, one at a time, with the
// lock held on entry and exit (released around each procedure).
void ServeSent(State& s, std::unique_lock<std::mutex>& g) {
  Queue& q = ThisThreadQueue(s);
  while (!q.sent.empty()) {
    std::shared_ptr<SentMessage> m = q.sent.front();
    q.sent.pop_front();
    std::shared_ptr<Window> keep;
    Window* w = LiveWindow(m->window, &keep);
    WNDPROC proc = w ? w->proc : nullptr;
    g.unlock();
    const LRESULT result = proc ? proc(m->window, m->message, m->wParam, m->lParam) : 0;
    g.lock();
    m->result = result;
    m->done = true;
    WakeQueue(QueueOf(s, m->sender));
  }
}

// Ends the sends still waiting for a window that is going: their senders
// get 0. Call with the lock held.
void DropSentTo(State& s, Queue& q, HWND window) {
  for (auto it = q.sent.begin(); it != q.sent.end();) {
    if ((*it)->window != window) {
      ++it;
      continue;
    }
    (*it)->done = true;
    WakeQueue(QueueOf(s, (*it)->sender));
    it = q.sent.erase(it);
  }
}

}  // namespace

RECT NonClientWidths(uint32_t style, uint32_t exStyle, bool menu) {
  constexpr int32_t kBorder = 1, kDialogFrame = 3, kThickFrame = 4, kCaption = 18, kToolCaption = 12;
  constexpr int32_t kMenuBar = 20, kClientEdge = 2;
  RECT f{};
  int32_t side = 0;
  if ((style & WS_CAPTION) == WS_CAPTION) {
    side = kBorder + kDialogFrame;
    f.top = (exStyle & WS_EX_TOOLWINDOW) ? kToolCaption : kCaption;
  } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
    side = kDialogFrame;
  } else if (style & WS_BORDER) {
    side = kBorder;
  }
  if (style & WS_THICKFRAME) side += kThickFrame;
  if (exStyle & WS_EX_CLIENTEDGE) side += kClientEdge;
  f.left = side;
  f.right = side;
  f.top += side + (menu ? kMenuBar : 0);
  f.bottom = side;
  return f;
}

POINT ClientOriginLocked(State& s, HWND window) {
  auto w = FindWindow(window);
  return w ? ClientOriginOfLocked(s, *w) : POINT{0, 0};
}

std::atomic<uint64_t> gWindowChanges{1};

POINT ClientOriginOfLocked(State& s, const Window& window) {
  const uint64_t changes = gWindowChanges.load(std::memory_order_acquire);
  if (window.originChanges == changes) return window.clientOrigin;
  POINT at{window.rect.left + window.nonClient.left, window.rect.top + window.nonClient.top};
  for (HWND h = window.parent; h;) {
    std::shared_ptr<Window> keep;
    const Window* w = FindWindowLocked(s, h, &keep);
    if (!w) break;
    at.x += w->rect.left + w->nonClient.left;
    at.y += w->rect.top + w->nonClient.top;
    h = w->parent;
  }
  window.clientOrigin = at;
  window.originChanges = changes;
  return at;
}

void PlaceWindowLocked(Window& w, const RECT& rect) {
  CountWindowChange();
  w.rect = rect;
  const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width != w.pixelWidth || height != w.pixelHeight) {
    auto pixels = WindowMakePixels(width, height);
    // What was drawn stays where it was (top-left).
    if (pixels && w.pixels) {
      const int32_t rows = std::min(height, w.pixelHeight), cols = std::min(width, w.pixelWidth);
      for (int32_t y = 0; y < rows; ++y)
        std::memcpy(pixels.get() + static_cast<size_t>(y) * width * 4,
                    w.pixels.get() + static_cast<size_t>(y) * w.pixelWidth * 4,
                    static_cast<size_t>(cols) * 4);
    }
    w.pixels = pixels;
    w.pixelWidth = pixels ? width : 0;
    w.pixelHeight = pixels ? height : 0;
  }
}

void RecomputeNonClient(Window& w) {
  CountWindowChange();
  w.nonClient = NonClientWidths(w.style, w.exStyle, HasMenuBar(w));
  AddScrollBarWidths(w, &w.nonClient);
}

void InvalidateLocked(Window& w, const RECT* rect, bool erase, bool frame) {
  RECT r = rect ? *rect : RECT{0, 0, ClientWidth(w), ClientHeight(w)};
  // The record keeps the latest rectangles only: a window invalidated
  // for ever (a drag repainting under the mouse) must not grow for ever.
  if (w.invalid.size() >= kInvalidRectsKept)
    w.invalid.erase(w.invalid.begin(), w.invalid.begin() + kInvalidRectsKept / 2);
  w.invalid.push_back(r);
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, ClientWidth(w));
  r.bottom = std::min(r.bottom, ClientHeight(w));
  if (frame) w.frameWanted = true;
  if (erase) w.eraseWanted = true;
  if (r.left >= r.right || r.top >= r.bottom) {
    if (frame && !w.hasUpdate) {
      w.hasUpdate = true;
      w.update = RECT{0, 0, 0, 0};
    }
    return;
  }
  if (!w.hasUpdate || w.update.left >= w.update.right || w.update.top >= w.update.bottom) {
    w.update = r;
  } else {
    w.update = RECT{std::min(w.update.left, r.left), std::min(w.update.top, r.top),
                    std::max(w.update.right, r.right), std::max(w.update.bottom, r.bottom)};
  }
  w.hasUpdate = true;
}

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
  const uintptr_t menuWord = reinterpret_cast<uintptr_t>(windowClass->lpszMenuName);
  entry->hasMenuName = menuWord != 0;
  entry->menuNameIsId = menuWord != 0 && menuWord < 0x10000;
  if (entry->hasMenuName && !entry->menuNameIsId) entry->menuName = windowClass->lpszMenuName;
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
    out->lpszMenuName = c.menuNameIsId ? c.info.lpszMenuName : c.hasMenuName ? c.menuName.c_str() : nullptr;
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
  // No window is larger than the screen and its frame (a size of millions
  // would ask for gigabytes of pixels).
  width = std::min(width, GetSystemMetrics(SM_CXMAXTRACK));
  height = std::min(height, GetSystemMetrics(SM_CYMAXTRACK));
  State& s = Shared();
  auto w = std::make_shared<platform::Window>();
  const bool child = (style & WS_CHILD) != 0;
  if (child && !IsWindow(parent)) return 0;
  // A top-level window's owner is the top-level window above the one given.
  HWND owner = child ? 0 : GetAncestor(parent, GA_ROOT);
  HMENU windowMenu = child ? 0 : menu;
  if (!child && !windowMenu) {
    WNDCLASSA info{};
    if (GetClassInfoA(instance, className, &info) && info.lpszMenuName)
      windowMenu = platform::LoadClassMenu(instance, info.lpszMenuName);
  }
  {
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.classes.find(platform::ClassKey(className));
    if (it == s.classes.end()) return 0;
    w->windowClass = it->second;
    w->proc = it->second->proc;
    w->thread = platform::ThisThread();
    w->parent = child ? parent : 0;
    w->owner = owner;
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->id = child ? menu : 0;
    w->menu = windowMenu;
    w->enabled = (style & WS_DISABLED) == 0;
    platform::RecomputeNonClient(*w);
    platform::PlaceWindowLocked(*w, RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)});
    if (windowName) w->text = windowName;
    w->extra.assign(static_cast<size_t>(it->second->info.cbWndExtra), 0);
    ++w->windowClass->windows;
    w->queue = &platform::QueueOf(s, w->thread);
  }
  HWND window;
  {
    std::lock_guard<std::mutex> g(s.lock);
    window = platform::AddHandle(w);
    if (window) s.live.Add(window, w);
  }
  if (!window) {
    platform::Retire(s, *w, 0);
    return 0;
  }
  platform::LinkWindow(window);
  CREATESTRUCTA create{param,      instance,  windowMenu, child ? parent : owner, height, width, y, x, style,
                       windowName, className, exStyle};
  if (w->proc(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1 || !IsWindow(window) ||
      w->proc(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    if (IsWindow(window)) DestroyWindow(window);
    return 0;
  }
  if (!IsWindow(window)) return 0;
  platform::SendSizeAndMove(window);
  if (!child) platform::PublishDesktopWindows();  // other processes find it from now on
  if (style & WS_VISIBLE) ShowWindow(window, SW_SHOW);
  return window;
}

namespace platform {

void Retire(State& s, Window& w, HWND window) {
  std::lock_guard<std::mutex> g(s.lock);
  if (!w.alive) return;
  w.alive = false;
  CountWindowChange();
  --w.windowClass->windows;
  if (!window) return;
  s.live.Remove(window);
  WindowPropsEnded();
  std::erase(s.shownTopLevel, window);
  std::erase(s.topLevel, window);
  if (w.parent)
    if (auto parent = FindWindow(w.parent)) std::erase(parent->children, window);
  if (s.active == window) s.active = 0;
  if (s.capture == window) s.capture = 0;
  if (s.lastPress.window == window) s.lastPress = State::Press{};
  Queue& q = QueueOf(s, w.thread);
  if (q.focus == window) q.focus = 0;
  for (auto it = q.messages.begin(); it != q.messages.end();)
    it = it->hwnd == window ? q.messages.erase(it) : ++it;
  DropSentTo(s, q, window);
}

int32_t PendingSendsToThisThread() {
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  return static_cast<int32_t>(QueueOf(s, ThisThread()).sent.size());
}

}  // namespace platform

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
  if (index == GWLP_WNDPROC) {
    // A window subclassed: its procedure replaced (a null one is refused).
    const WNDPROC proc = platform::ProcOfWord(value);
    if (!proc) return 0;
    std::lock_guard<std::mutex> g(Shared().lock);
    const WNDPROC previous = w->proc;
    w->proc = proc;
    platform::CountWindowChange();
    return reinterpret_cast<LONG_PTR>(previous);
  }
  std::lock_guard<std::mutex> g(Shared().lock);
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
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  return platform::LiveWindowLocked(s, window) ? 1 : 0;
}

int32_t PostMessageA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  const platform::Window* w = platform::LiveWindowLocked(s, window);
  if (!w) return 0;
  platform::Queue& q = *w->queue;
  POINT at{0, 0};
  std::shared_ptr<const platform::KeyStates> keys;
  if (platform::CarriesKeyStates(message)) {
    // The version read first: a snapshot taken after it is as new or newer.
    const uint64_t version = platform::KeyStatesVersion();
    if (!s.postedKeys || s.postedKeysVersion != version) {
      platform::InputPostState(nullptr, &s.postedKeys);
      s.postedKeysVersion = version;
    }
    keys = s.postedKeys;
  }
  GetCursorPos(&at);
  try {  // worker threads post: nothing may leave them as an exception
    q.messages.emplace_back(MSG{window, message, wParam, lParam, GetTickCount(), at}, std::move(keys));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  platform::WakeQueue(q);
  return 1;
}

void PostQuitMessage(int32_t exitCode) {
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  platform::Queue& q = platform::QueueOf(s, platform::ThisThread());
  q.quit = true;
  q.exitCode = exitCode;
  platform::WakeQueue(q);
}

int32_t PeekMessageA(MSG* msg, HWND window, uint32_t first, uint32_t last, uint32_t remove) {
  if (!msg) return 0;
  State& s = Shared();
  std::unique_lock<std::mutex> g(s.lock);
  platform::Queue& q = platform::ThisThreadQueue(s);
  if (!q.sent.empty()) platform::ServeSent(s, g);
  return platform::Take(s, q, msg, window, first, last, (remove & PM_REMOVE) != 0) ? 1 : 0;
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
  for (;;) {
    platform::ServeSent(s, g);
    if (platform::Take(s, q, msg, window, first, last, true)) break;
    platform::WaitQueue(q, g);
  }
  return msg->message == WM_QUIT ? 0 : 1;
}

int32_t WaitMessage() {
  State& s = Shared();
  std::unique_lock<std::mutex> g(s.lock);
  platform::Queue& q = platform::QueueOf(s, platform::ThisThread());
  MSG paint{};
  for (;;) {
    platform::ServeSent(s, g);
    if (!q.messages.empty() || q.quit || platform::PaintMessage(s, platform::ThisThread(), &paint, 0, 0, 0))
      return 1;
    platform::WaitQueue(q, g);
  }
}

// A key going down posts the character it types: letters (capitals while
// Shift is down), digits, space, and the backspace, tab, return and escape
// controls. Other keys type nothing, and so does a key whose text the
// desktop delivers apart (the presenter's).
int32_t TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return 0;
  if (static_cast<uint32_t>(msg->lParam) & platform::kKeyTextApart) return 0;
  const auto key = static_cast<int32_t>(msg->wParam);
  int32_t ch = 0;
  // Ctrl (without Alt: that is AltGr) with a letter types its control
  // character (Ctrl+V: 0x16), as the keyboard was when the key was taken.
  const bool control = (GetKeyState(VK_CONTROL) & 0x8000) && !(GetKeyState(VK_MENU) & 0x8000);
  if (key >= 'A' && key <= 'Z' && control)
    ch = key - 'A' + 1;
  else if (key >= 'A' && key <= 'Z')
    ch = (GetAsyncKeyState(VK_SHIFT) & 0x8000) ? key : key - 'A' + 'a';
  else if ((key >= '0' && key <= '9') || key == VK_SPACE || key == VK_BACK || key == VK_TAB ||
           key == VK_RETURN || key == VK_ESCAPE)
    ch = key;
  if (!ch) return 0;
  const uint32_t message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  return PostMessageA(msg->hwnd, message, static_cast<WPARAM>(ch), msg->lParam) ? 1 : 0;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  // WM_PAINT's bookkeeping after the procedure is on the window as it was
  // found, even one the procedure ended.
  std::shared_ptr<platform::Window> painted;
  if (msg->message == WM_PAINT) painted = platform::FindWindow(msg->hwnd);
  // The thread remembers the procedure of the window it last dispatched to
  // while no window changes (a run of messages to one window asks the same).
  struct Remembered {
    HWND window = 0;
    uint64_t changes = 0;
    WNDPROC proc = nullptr;
  };
  [[gnu::tls_model("initial-exec")]] thread_local Remembered last;
  WNDPROC proc;
  if (last.window == msg->hwnd && last.changes == platform::gWindowChanges.load(std::memory_order_acquire)) {
    proc = last.proc;
  } else {
    State& s = Shared();
    std::lock_guard<std::mutex> g(s.lock);
    const platform::Window* live = platform::LiveWindowLocked(s, msg->hwnd);
    if (!live || live->thread != platform::ThisThread()) return 0;
    proc = live->proc;
    last = Remembered{msg->hwnd, platform::gWindowChanges.load(std::memory_order_acquire), proc};
  }
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  const LRESULT result = proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  // A procedure that painted without BeginPaint leaves the update region:
  // it is taken, or the window would be asked to paint for ever.
  if (painted) {
    platform::Window* w = painted.get();
    bool frame;
    {
      std::lock_guard<std::mutex> g(Shared().lock);
      frame = w->frameWanted;
      if (w->hasUpdate) platform::RepaintAboveLocked(msg->hwnd, *w);
      w->hasUpdate = false;
      w->update = RECT{};
      w->eraseWanted = false;
      w->frameWanted = false;
    }
    if (frame) platform::RedrawFrame(msg->hwnd);
  }
  return result;
}

// A send to a window of the calling thread calls its procedure at once;
// one to another thread's window waits in that thread's queue of sends
// until the thread serves it (in its GetMessageA, PeekMessageA or
// WaitMessage, or while it waits in a send of its own), and the sender
// serves the sends to its own windows meanwhile. A window that goes while
// the send waits answers 0.
LRESULT SendMessageA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  State& s = Shared();
  std::unique_lock<std::mutex> g(s.lock);
  std::shared_ptr<platform::Window> keep;
  const platform::Window* w = platform::FindWindowLocked(s, window, &keep);
  if (!w) {
    g.unlock();
    return platform::SendToRemote(window, message, wParam, lParam);
  }
  if (!w->alive) return 0;
  const uint32_t self = platform::ThisThread();
  if (w->thread == self) {
    const WNDPROC proc = w->proc;
    g.unlock();
    return proc(window, message, wParam, lParam);
  }
  auto sent =
      std::make_shared<platform::SentMessage>(platform::SentMessage{window, message, wParam, lParam, self});
  platform::Queue& target = platform::QueueOf(s, w->thread);
  if (target.dead) return 0;
  target.sent.push_back(sent);
  platform::WakeQueue(target);
  platform::Queue& mine = platform::QueueOf(s, self);
  for (;;) {
    platform::ServeSent(s, g);
    if (sent->done) break;
    platform::WaitQueue(mine, g);
  }
  return sent->result;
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
  platform::WakeQueue(q);
}

// Ends timers already taken out of the table.
void EndWindowTimers(std::vector<std::unique_ptr<WindowTimer>>& ended) {
  for (auto& t : ended)
    if (t->event) timeKillEvent(t->event);
  ended.clear();
}

}  // namespace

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
  {
    platform::MessageBoxState& s = platform::MessageBoxes();
    std::lock_guard<std::mutex> g(s.lock);
    s.shown.push_back(platform::MessageBoxShown{owner, text ? text : "", caption ? caption : "", flags});
    if (!s.answers.empty()) {
      const int32_t answer = s.answers.front();
      s.answers.pop_front();
      return answer;
    }
  }
  // With nobody to answer but a person at the presenter, the box is shown
  // to them (the lock is not held: the wait runs the program's messages).
  if (platform::PresenterRunning()) return platform::AskPersonInMessageBox(owner, text, caption, flags);
  return IDOK;
}

// The window tree (WindowTree.h): places, z-order, showing, destruction,
// enabling, activation and focus, painting, the non-client area and the
// injected input. The state lives in WindowTreeState.h under its one lock;
// every message is sent with the lock released.
#include "platform/win/WindowTree.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/ClipBoxes.h"
#include "platform/win/Input.h"
#include "platform/win/Resources.h"
#include "platform/win/ScrollBarsState.h"
#include "platform/win/WindowTreeState.h"

namespace platform {
namespace {

// Carries out the window calls on one shared state: relations and z-order, visibility, activation,
// focus, capture, painting and input targets. A call usually looks the window up, reads or changes
// the state under the lock, copies what it needs and releases the lock before sending messages,
// because a procedure may call straight back in and the mutex is not recursive. A handler may also
// destroy the window, so liveness is tested again after a send. Sibling lists run from top to
// bottom, and invalidation leaves marks on a window that BeginPaint later takes away.
std::shared_ptr<Window> LiveWindowOf(HWND window) {
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  return s.live.Get(window);
}

// The sibling list a window stands in. Call with the lock held.
std::vector<HWND>* SiblingsOf(State& s, const Window& w) {
  // A window without a parent stands in the top-level list. A null answer means the parent's
  // handle no longer resolves, so callers test for it. The pointer leads into the shared state and
  // is good only while the lock is held.
  if (!w.parent) return &s.topLevel;
  auto parent = FindWindow(w.parent);
  return parent ? &parent->children : nullptr;
}

// Puts the window at the top of its siblings (below the topmost windows
// unless it is one), then its owned windows above it. Call with the lock held.
void RaiseLocked(State& s, HWND window, Window& w) {
  std::vector<HWND>* list = SiblingsOf(s, w);
  if (!list) return;
  std::erase(*list, window);
  // Finds the insertion index: 0 for a topmost window, else just past the leading topmost ones.
  // With T1 and T2 topmost, raising B in [T1, T2, A, B] gives [T1, T2, B, A].
  size_t at = 0;
  if (!(w.exStyle & WS_EX_TOPMOST))
    while (at < list->size()) {
      auto other = FindWindow((*list)[at]);
      // Stopping at the first window that is not topmost relies on the topmost ones standing
      // together at the front of the list.
      if (!other || !(other->exStyle & WS_EX_TOPMOST)) break;
      ++at;
    }
  list->insert(list->begin() + static_cast<std::ptrdiff_t>(at), window);
  if (w.parent) return;
  // Owned windows stay above their owner, in their own order.
  std::vector<HWND> owned;
  // The owned windows are gathered first, because the recursive raise erases from and inserts into
  // the very list this loop walks.
  for (HWND h : s.topLevel)
    if (auto o = FindWindow(h); o && o->owner == window) owned.push_back(h);
  // Taken from the back, since each raise lands above the one before. Owned windows P over Q are
  // raised as Q, then P, which leaves P over Q over the owner.
  for (auto it = owned.rbegin(); it != owned.rend(); ++it)
    if (auto o = FindWindow(*it)) RaiseLocked(s, *it, *o);
}

// Answers null for a window that has ended, so callers can skip the send. The lock covers just the
// read, and the procedure is then called without it.
WNDPROC ProcOf(HWND window) {
  auto w = FindWindow(window);
  if (!w) return nullptr;
  std::lock_guard<std::mutex> g(Shared().lock);
  return w->alive ? w->proc : nullptr;
}

// The hooks.
std::mutex gHookLock;
MenuBarPainter gMenuBarPainter = nullptr;
ClassMenuLoader gClassMenuLoader = nullptr;
// Read on every DefWindowProcA without the lock; changed under it.
std::array<std::atomic<DefWindowProcHook>, 4> gDefHooks{};
// The pointer is kept, not the table's contents, so the table must stay in place as long as it is
// registered.
const RemoteWindowCalls* gRemote = nullptr;

// Returns the table when its isRemote claims the window, else null. That question is asked with
// the hook lock held, so isRemote must not call the functions here that take this lock. The other
// entries of the table are called after it is released.
const RemoteWindowCalls* Remote(HWND window) {
  std::lock_guard<std::mutex> g(gHookLock);
  return gRemote && gRemote->isRemote && gRemote->isRemote(window) ? gRemote : nullptr;
}

// The procedure table behind GWL_WNDPROC's 32-bit words.
constexpr uint32_t kProcWordBase = 0x7E500000u;
// Room for 65536 words, from 0x7E500000 to 0x7E50FFFF.
constexpr uint32_t kProcWordLimit = 0x10000u;
std::mutex gProcLock;
// A word is the base plus an index into this table, so entries must keep their places: the table
// grows at its end and nothing is removed. A word handed out once therefore keeps naming the same
// procedure.
std::vector<WNDPROC>& ProcTable() {
  static std::vector<WNDPROC> table;
  return table;
}

// The update region's hand-over to BeginPaint.
struct PaintTake {
  RECT rect{};
  bool erase = false;
  bool frame = false;
};

}  // namespace

// Gives a procedure a word that fits in 32 bits. The same procedure gets the same word each time,
// and the third new one gets 0x7E500002. 0 stands for a null procedure or for a full table.
LONG WindowProcWord(WNDPROC proc) {
  if (!proc) return 0;
  std::lock_guard<std::mutex> g(gProcLock);
  std::vector<WNDPROC>& table = ProcTable();
  auto it = std::find(table.begin(), table.end(), proc);
  if (it == table.end()) {
    if (table.size() >= kProcWordLimit) return 0;
    table.push_back(proc);
    it = table.end() - 1;
  }
  return static_cast<LONG>(kProcWordBase + static_cast<uint32_t>(it - table.begin()));
}

// Tests the range alone. A word in the range whose index was not handed out yet passes here and
// gets null from ProcOfWord.
bool IsProcWord(LONG_PTR value) {
  const auto word = static_cast<uintptr_t>(value);
  return word >= kProcWordBase && word < kProcWordBase + kProcWordLimit;
}

// Takes either form. A value in the word range goes through the table, and anything else is taken
// to be a procedure's address. CallWindowProcA can therefore be given a word from GetWindowLongA
// or a plain function pointer.
WNDPROC ProcOfWord(LONG_PTR value) {
  const auto word = static_cast<uintptr_t>(value);
  if (IsProcWord(value)) {
    std::lock_guard<std::mutex> g(gProcLock);
    const size_t index = word - kProcWordBase;
    return index < ProcTable().size() ? ProcTable()[index] : nullptr;
  }
  return reinterpret_cast<WNDPROC>(value);
}

LRESULT SendToRemote(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  const RemoteWindowCalls* r = Remote(window);
  return r && r->send ? r->send(window, message, wParam, lParam) : 0;
}

// The window is put in front of its siblings first, and RaiseLocked then settles the real place:
// below the topmost siblings unless it is topmost itself, with windows it already owns above it.
void LinkWindow(HWND window) {
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  auto w = FindWindow(window);
  if (!w || !w->alive) return;
  if (w->parent) {
    auto parent = FindWindow(w->parent);
    if (parent) parent->children.insert(parent->children.begin(), window);
  } else {
    s.topLevel.insert(s.topLevel.begin(), window);
  }
  RaiseLocked(s, window, *w);
}

// Tells the window its present client size and position, whatever they were before, so callers
// decide whether anything changed. The values are copied under the lock, and WM_MOVE still carries
// that copy if the WM_SIZE handler moves the window again.
void SendSizeAndMove(HWND window) {
  auto w = LiveWindowOf(window);
  if (!w) return;
  int32_t width, height;
  POINT origin;
  uint32_t kind;
  {
    std::lock_guard<std::mutex> g(Shared().lock);
    width = ClientWidth(*w);
    height = ClientHeight(*w);
    // WM_MOVE names the client area's corner, not the frame's, in the parent's client coordinates.
    // A window at left 100 with a 4-pixel frame reports 104.
    origin = POINT{w->rect.left + w->nonClient.left, w->rect.top + w->nonClient.top};
    kind = w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
  }
  SendMessageA(window, WM_SIZE, kind, MAKELPARAM(width, height));
  SendMessageA(window, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
}

// The loader is copied out and called with the hook lock released, so it may itself register
// hooks.
HMENU LoadClassMenu(uint32_t instance, const char* menuName) {
  ClassMenuLoader loader;
  {
    std::lock_guard<std::mutex> g(gHookLock);
    loader = gClassMenuLoader;
  }
  return loader ? loader(instance, menuName) : 0;
}

void SetMenuBarPainter(MenuBarPainter painter) {
  std::lock_guard<std::mutex> g(gHookLock);
  gMenuBarPainter = painter;
}

void SetClassMenuLoader(ClassMenuLoader loader) {
  std::lock_guard<std::mutex> g(gHookLock);
  gClassMenuLoader = loader;
}

// Registering the same hook twice leaves one entry. A new one goes to the first free slot, which
// may be one freed in front of older hooks, so the calling order is slot order. When all four are
// taken the hook is not kept.
void AddDefWindowProcHook(DefWindowProcHook hook) {
  std::lock_guard<std::mutex> g(gHookLock);
  for (const auto& slot : gDefHooks)
    if (slot.load(std::memory_order_relaxed) == hook) return;
  for (auto& slot : gDefHooks)
    if (!slot.load(std::memory_order_relaxed)) {
      // The release store pairs with the acquire loads in DefHooksTake: a thread that sees the
      // hook also sees what was set up before it was registered.
      slot.store(hook, std::memory_order_release);
      return;
    }
}

// A DefHooksTake already under way works from its own copy of the slots, so the hook can still be
// called for a short while after this returns. What the hook uses has to outlast such a call.
void RemoveDefWindowProcHook(DefWindowProcHook hook) {
  std::lock_guard<std::mutex> g(gHookLock);
  for (auto& slot : gDefHooks)
    if (slot.load(std::memory_order_relaxed) == hook) slot.store(nullptr, std::memory_order_release);
}

void SetRemoteWindowCalls(const RemoteWindowCalls* calls) {
  std::lock_guard<std::mutex> g(gHookLock);
  gRemote = calls;
}

}  // namespace platform

using platform::Shared;
using platform::State;
using platform::Window;

// Showing and hiding.

int32_t ShowWindow(HWND window, int32_t command) {
  // The result is whether the window was shown before the call, not whether the call worked. A
  // handle unknown here is offered to the process that may own it.
  auto w = platform::FindWindow(window);
  if (!w) {
    const platform::RemoteWindowCalls* r = platform::Remote(window);
    return r && r->show ? r->show(window, command) : 0;
  }
  State& s = Shared();
  bool was, now, sizeChanged = false, activate, topLevel;
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (!w->alive) return 0;
    was = w->visible;
    now = command != SW_HIDE;
    const bool minimize =
        command == SW_SHOWMINIMIZED || command == SW_MINIMIZE || command == SW_SHOWMINNOACTIVE;
    const bool maximize = command == SW_SHOWMAXIMIZED;
    const bool restore = command == SW_RESTORE || command == SW_SHOWNORMAL;
    // A command that shows without minimising brings a minimised window back, even SW_SHOWNA. A
    // window that is maximised but not minimised stays so under SW_SHOWNA, and goes back to normal
    // for SW_RESTORE or SW_SHOWNORMAL. SW_HIDE changes neither flag, so a window shown again with
    // SW_SHOWNA keeps its maximised state.
    if (now && (minimize != w->minimized || (maximize && !w->maximized) ||
                (restore && (w->minimized || w->maximized)))) {
      w->minimized = minimize;
      w->maximized = maximize;
      sizeChanged = true;
    }
    topLevel = !w->parent;
    activate = now && topLevel && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
               command != SW_SHOWMINNOACTIVE && command != SW_MINIMIZE;
  }
  if (was != now) {
    // Sent before the flag changes, so the handler still finds the old visibility. The lock is
    // free meanwhile and the handler may destroy the window, hence the second look at alive before
    // anything is written.
    SendMessageA(window, WM_SHOWWINDOW, now ? 1 : 0, 0);
    std::lock_guard<std::mutex> g(s.lock);
    if (!w->alive) return 0;
    w->visible = now;
    if (topLevel) {
      // This list keeps the order in which windows were shown, newest last. It is separate from
      // the z-order of topLevel.
      if (now)
        s.shownTopLevel.push_back(window);
      else
        std::erase(s.shownTopLevel, window);
    }
    if (now) platform::InvalidateLocked(*w, nullptr, true, true);
  }
  if (sizeChanged) platform::SendSizeAndMove(window);
  // Comes after the size messages, so a window learns its size before its activation. A disabled
  // window is shown without becoming active.
  if (activate && IsWindowEnabled(window)) {
    // GetActiveWindow answers for the calling thread's windows, so this hand-over happens when the
    // window's own thread hides it.
    SetActiveWindow(window);
  } else if (!now && was && topLevel && GetActiveWindow() == window) {
    // The active window hidden: its owner, else the next shown window, takes over.
    HWND next = GetWindow(window, GW_OWNER);
    if (!next || !IsWindowVisible(next))
      for (HWND h : platform::TopLevelWindows())
        if (h != window && IsWindowVisible(h) && IsWindowEnabled(h)) {
          next = h;
          break;
        }
    SetActiveWindow(next);
  }
  return was ? 1 : 0;
}

int32_t IsWindowVisible(HWND window) {
  auto w = platform::FindWindow(window);
  if (!w) return 0;
  std::lock_guard<std::mutex> g(Shared().lock);
  // Climbs the parent links: one hidden or ended window on the way up makes the whole answer 0,
  // even if the window's own flag is set. Owners are not asked.
  for (Window* p = w.get(); p;) {
    if (!p->alive || !p->visible) return 0;
    if (!p->parent) break;
    auto parent = platform::FindWindow(p->parent);
    p = parent.get();
  }
  return 1;
}

namespace platform {
namespace {

// The window's text as WM_GETTEXT answers it: cut to size - 1 bytes and
// ended with a zero; the bytes copied.
int32_t CopyWindowText(HWND window, char* text, int32_t size) {
  auto w = FindWindow(window);
  if (!w || !text || size <= 0) return 0;
  std::lock_guard<std::mutex> g(Shared().lock);
  // One byte is kept for the ending zero. The text "Example" read with size 5 gives "Exam" and the
  // result 4.
  const size_t count = std::min(w->text.size(), static_cast<size_t>(size - 1));
  std::memcpy(text, w->text.data(), count);
  text[count] = 0;
  return static_cast<int32_t>(count);
}

// WM_SETTEXT's default: the text kept, a shown caption drawn again.
int32_t StoreWindowText(HWND window, const char* text) {
  auto w = LiveWindowOf(window);
  if (!w) return 0;
  bool caption;
  {
    std::lock_guard<std::mutex> g(Shared().lock);
    // Null is stored as an empty title, because a std::string cannot be assigned from a null
    // pointer.
    w->text = text ? text : "";
    // WS_CAPTION is made of two bits, so both must be set. WS_BORDER alone shares one of them and
    // has no caption to draw.
    caption = (w->style & WS_CAPTION) == WS_CAPTION && w->visible;
  }
  // Left until the lock is released, because RedrawFrame takes the lock itself and sends
  // WM_NCPAINT.
  if (caption) RedrawFrame(window);
  return 1;
}

// Whether the window belongs to the calling thread: the text calls reach
// such a window through its procedure, another thread's window directly, so
// a thread reading a title never waits for the window's thread.
bool OwnThreadWindow(HWND window) {
  auto w = FindWindow(window);
  if (!w) return false;
  std::lock_guard<std::mutex> g(Shared().lock);
  return w->alive && w->thread == ThisThread();
}

}  // namespace
}  // namespace platform

int32_t GetWindowTextA(HWND window, char* text, int32_t size) {
  if (!text || size <= 0) return 0;
  if (!platform::OwnThreadWindow(window)) return platform::CopyWindowText(window, text, size);
  // Leaves an empty string in the buffer if the procedure does not answer WM_GETTEXT.
  text[0] = 0;
  return static_cast<int32_t>(
      SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
}

int32_t SetWindowTextA(HWND window, const char* text) {
  if (!platform::OwnThreadWindow(window)) return platform::StoreWindowText(window, text);
  return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? 1 : 0;
}

// Reads the stored text instead of sending WM_GETTEXTLENGTH. DefWindowProcA answers that message
// by calling this function, so sending it from here would go round for ever.
int32_t GetWindowTextLengthA(HWND window) {
  auto w = platform::FindWindow(window);
  if (!w) return 0;
  std::lock_guard<std::mutex> g(Shared().lock);
  return static_cast<int32_t>(w->text.size());
}

int32_t GetClassNameA(HWND window, char* out, int32_t size) {
  auto w = platform::FindWindow(window);
  if (!w || !out || size <= 0) return 0;
  const std::string& name = w->windowClass->name;
  const size_t count = std::min(name.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, name.data(), count);
  out[count] = 0;
  return static_cast<int32_t>(count);
}

// Destruction: owned windows first, then WM_DESTROY to the window and down
// through its children (parents first), then WM_NCDESTROY from the deepest
// child up, each window's handle ending after its own WM_NCDESTROY.

namespace platform {
namespace {

// Sends WM_DESTROY on the way down and notes the windows on the way back up. For A with children B
// and C, and D inside B, the messages go A, B, D, C, and the order list becomes D, B, C, A.
void DestroyTree(HWND window, std::vector<HWND>* order) {
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> g(Shared().lock);
    auto w = FindWindow(window);
    if (!w) return;
    // A copy, because handlers may change the child list during the walk. A child that a handler
    // has already destroyed is passed over when its handle no longer resolves.
    children = w->children;
  }
  if (WNDPROC proc = ProcOf(window)) proc(window, WM_DESTROY, 0, 0);
  for (HWND child : children) DestroyTree(child, order);
  order->push_back(window);
}

}  // namespace
}  // namespace platform

int32_t DestroyWindow(HWND window) {
  auto w = platform::FindWindow(window);
  State& s = Shared();
  {
    std::lock_guard<std::mutex> g(s.lock);
    // Only the window's thread destroys it, or any thread once that one has ended.
    if (!w || !w->alive || w->destroying ||
        (w->thread != platform::ThisThread() && !platform::QueueOf(s, w->thread).dead))
      return 0;
    // Set before any message goes out, so a handler that calls DestroyWindow again on the same
    // window gets 0 instead of starting a second round.
    w->destroying = true;
  }
  // Owned windows end first.
  if (!w->parent) {
    // Collected first, because destroying an owned window changes the top-level list. Windows
    // owned by those in turn are handled by the recursive call.
    std::vector<HWND> owned;
    {
      std::lock_guard<std::mutex> g(s.lock);
      for (HWND h : s.topLevel)
        if (auto o = platform::FindWindow(h); o && o->owner == window) owned.push_back(h);
    }
    for (HWND h : owned) DestroyWindow(h);
  }
  // Hidden first: activation moves to the owner or the next shown window.
  if (IsWindowVisible(window) || GetActiveWindow() == window) {
    bool active = false;
    {
      std::lock_guard<std::mutex> g(s.lock);
      active = s.active == window;
      // The flag is cleared directly, so no WM_SHOWWINDOW is sent for a window hidden by its
      // destruction. From here on, the search for a successor treats it as hidden.
      w->visible = false;
      std::erase(s.shownTopLevel, window);
    }
    if (active) {
      HWND next = w->owner;
      // The owner takes over if it is shown and enabled, else the highest top-level window that is
      // both. With none left, next is 0 and the process has no active window.
      if (!next || !IsWindowVisible(next) || !IsWindowEnabled(next)) {
        next = 0;
        for (HWND h : platform::TopLevelWindows())
          if (h != window && IsWindowVisible(h) && IsWindowEnabled(h)) {
            next = h;
            break;
          }
      }
      SetActiveWindow(next);
      std::lock_guard<std::mutex> g(s.lock);
      // SetActiveWindow may have been refused, or a handler may have activated this window again.
      // A window about to end must not stay recorded as active.
      if (s.active == window) s.active = 0;
    }
  }
  {
    std::lock_guard<std::mutex> g(s.lock);
    platform::Queue& q = platform::QueueOf(s, w->thread);
    if (q.focus && platform::FindWindow(q.focus)) {
      // Climbs from the focus window through its parents. Meeting this window means the focus lies
      // in the tree being destroyed, and it is dropped without WM_KILLFOCUS.
      for (HWND h = q.focus; h;) {
        if (h == window) {
          q.focus = 0;
          break;
        }
        auto p = platform::FindWindow(h);
        h = p ? p->parent : 0;
      }
    }
    if (s.capture && s.capture == window) {
      s.capture = 0;
      // Counts the change so that threads drop the capture answer they remember in
      // CaptureForInput.
      platform::CountWindowChange();
    }
  }
  std::vector<HWND> order;
  platform::DestroyTree(window, &order);
  // The deepest children end first (the order is children before parents).
  for (HWND h : order) {
    auto e = platform::FindWindow(h);
    if (!e) continue;
    // ProcOf needs a live window behind a handle that still resolves, so WM_NCDESTROY has to go
    // out before the window is retired and its handle closed.
    if (WNDPROC proc = platform::ProcOf(h)) proc(h, WM_NCDESTROY, 0, 0);
    platform::Retire(s, *e, h);
    platform::KillWindowTimers(h);
    CloseHandle(h);
    platform::WindowHandleClosed();
  }
  return 1;
}

// The tree's relations.

HWND GetParent(HWND window) {
  // A top-level window answers with its owner, so a nonzero result does not prove that the window
  // is a child. GetAncestor with GA_PARENT gives the parent alone.
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  std::shared_ptr<platform::Window> keep;
  const platform::Window* w = platform::FindWindowLocked(s, window, &keep);
  if (!w) return 0;
  return w->parent ? w->parent : w->owner;
}

int32_t IsChild(HWND parent, HWND window) {
  if (!parent) return 0;
  // Follows parent links to any depth. Owners do not count, and a window is not its own child.
  std::lock_guard<std::mutex> g(Shared().lock);
  auto w = platform::FindWindow(window);
  for (HWND h = w ? w->parent : 0; h;) {
    if (h == parent) return 1;
    auto p = platform::FindWindow(h);
    h = p ? p->parent : 0;
  }
  return 0;
}

HWND GetWindow(HWND window, uint32_t relation) {
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  auto w = platform::FindWindow(window);
  if (!w || !w->alive) return 0;
  // A child has no owner in this sense, so it answers 0. The remaining relations need a sibling
  // list, while this one and GW_CHILD are answered before it is looked up.
  if (relation == GW_OWNER) return w->parent ? 0 : w->owner;
  if (relation == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
  const std::vector<HWND>* list = platform::SiblingsOf(s, *w);
  if (!list || list->empty()) return 0;
  // Next means lower in the z-order. In [A, B, C] the window after A is B and the one before C is
  // B, while before A and after C the answer is 0.
  auto it = std::find(list->begin(), list->end(), window);
  switch (relation) {
    case GW_HWNDFIRST:
      return list->front();
    case GW_HWNDLAST:
      return list->back();
    case GW_HWNDNEXT:
      return it == list->end() || it + 1 == list->end() ? 0 : *(it + 1);
    case GW_HWNDPREV:
      return it == list->end() || it == list->begin() ? 0 : *(it - 1);
    default:
      return 0;
  }
}

HWND GetTopWindow(HWND window) {
  if (window) return GetWindow(window, GW_CHILD);
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  return s.topLevel.empty() ? 0 : s.topLevel.front();
}

HWND GetAncestor(HWND window, uint32_t flags) {
  std::lock_guard<std::mutex> g(Shared().lock);
  auto w = platform::FindWindow(window);
  if (!w || !w->alive) return 0;
  // The parent alone, which is 0 for a top-level window. The climb to the root below also serves
  // flags this function does not know.
  if (flags == GA_PARENT) return w->parent;
  HWND root = window;
  while (w && w->parent) {
    root = w->parent;
    w = platform::FindWindow(root);
  }
  // From the top-level window on through the owners. For a button in a dialog owned by a main
  // window, GA_ROOT gives the dialog and GA_ROOTOWNER the main window.
  if (flags == GA_ROOTOWNER)
    while (w && w->owner) {
      root = w->owner;
      w = platform::FindWindow(root);
    }
  return root;
}

// Enabling.

int32_t EnableWindow(HWND window, int32_t enable) {
  // The result tells whether the window was disabled before the call: 1 when it was, 0 when it was
  // enabled or does not exist.
  auto w = platform::LiveWindowOf(window);
  if (!w) return 0;
  bool was;
  {
    std::lock_guard<std::mutex> g(Shared().lock);
    was = w->enabled;
    w->enabled = enable != 0;
    // CaptureForInput remembers whether the capture window is enabled, so this change has to be
    // counted for the next call to look again.
    platform::CountWindowChange();
  }
  if (was != (enable != 0)) {
    if (!enable) {
      // A disabled window may not keep the focus, for itself or a child inside it. It is taken
      // away before WM_ENABLE, so the handler already finds it gone. GetFocus answers for the
      // calling thread.
      HWND focus = GetFocus();
      if (focus && (focus == window || IsChild(window, focus))) SetFocus(0);
    }
    SendMessageA(window, WM_ENABLE, enable ? 1 : 0, 0);
  }
  return was ? 0 : 1;
}

int32_t IsWindowEnabled(HWND window) {
  auto w = platform::FindWindow(window);
  if (!w) {
    const platform::RemoteWindowCalls* r = platform::Remote(window);
    return r && r->isEnabled ? r->isEnabled(window) : 0;
  }
  // Asks about this window alone. Whether a disabled parent blocks input is what
  // EnabledWithAncestors answers.
  std::lock_guard<std::mutex> g(Shared().lock);
  return w->alive && w->enabled ? 1 : 0;
}

// Activation and focus.

namespace platform {
namespace {

// The top-level windows of a thread.
std::vector<HWND> ThreadTopLevel(uint32_t thread) {
  // Returns a copy, so the caller can send messages to each window without holding the lock or
  // minding changes to the list.
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  std::vector<HWND> out;
  for (HWND h : s.topLevel)
    if (auto w = FindWindow(h); w && w->alive && w->thread == thread) out.push_back(h);
  return out;
}

uint32_t ThreadOf(HWND window) {
  auto w = FindWindow(window);
  return w ? w->thread : 0;
}

// Does the whole change of activation and returns the window that was active before. Window 0
// deactivates without a successor, and `state` is the WM_ACTIVATE word the new window receives.
HWND Activate(HWND window, uint32_t state) {
  State& s = Shared();
  HWND old;
  {
    std::lock_guard<std::mutex> g(s.lock);
    old = s.active;
    // A window whose handle no longer resolves counts as none, so nobody is told that it lost the
    // activation.
    if (old && !FindWindow(old)) old = 0;
    if (old == window) {
      // Already active: the window comes to the top, but no messages are sent. This also ends the
      // recursion when an activation handler activates the same window again.
      if (auto w = FindWindow(window)) RaiseLocked(s, window, *w);
      return old;
    }
    // Recorded before the messages below, so handlers that ask for the active window get the new
    // one.
    s.active = window;
    if (auto w = FindWindow(window)) RaiseLocked(s, window, *w);
  }
  // No window counts as thread 0. Going from none to a window therefore differs in thread too, and
  // that thread's windows receive WM_ACTIVATEAPP.
  const uint32_t oldThread = old ? ThreadOf(old) : 0, newThread = window ? ThreadOf(window) : 0;
  // A window under the top-level window losing the activation loses the capture.
  const HWND capture = GetCapture();
  if (capture && old && GetAncestor(capture, GA_ROOT) == old) ReleaseCapture();
  // A window of another thread hears of the change when that thread takes
  // its messages: the caller never waits for a thread that may be blocked
  // (an engine stopped at a break on a debug thread), as the system delivers
  // another thread's activation through its queue.
  const uint32_t self = ThisThread();
  auto tell = [self](HWND h, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (ThreadOf(h) == self)
      SendMessageA(h, message, wParam, lParam);
    else
      PostMessageA(h, message, wParam, lParam);
  };
  // The old window hears first, then the new one. Each side is checked with IsWindow just before
  // its turn, because an earlier handler may have destroyed it.
  if (old && IsWindow(old)) {
    tell(old, WM_NCACTIVATE, 0, static_cast<LPARAM>(window));
    tell(old, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(window));
    if (oldThread != newThread)
      for (HWND h : ThreadTopLevel(oldThread)) tell(h, WM_ACTIVATEAPP, 0, 0);
  }
  if (window && IsWindow(window)) {
    if (oldThread != newThread)
      for (HWND h : ThreadTopLevel(newThread)) tell(h, WM_ACTIVATEAPP, 1, 0);
    // WM_NCACTIVATE repaints the caption, and the WM_ACTIVATE after it lets DefWindowProcA put the
    // focus into the window.
    tell(window, WM_NCACTIVATE, 1, static_cast<LPARAM>(old));
    tell(window, WM_ACTIVATE, state, static_cast<LPARAM>(old));
  }
  return old;
}

}  // namespace

// Unlike SetActiveWindow, this neither climbs to the top-level window nor asks whether it is
// enabled, so the caller must pass a window fit to be active.
HWND ActivateTopLevel(HWND window, uint32_t state) { return Activate(window, state); }

}  // namespace platform

// A child activates the top-level window it stands in. A disabled one is refused with 0, and 0 as
// the argument leaves the process with no active window.
HWND SetActiveWindow(HWND window) {
  if (window) {
    window = GetAncestor(window, GA_ROOT);
    if (!window || !IsWindowEnabled(window)) return 0;
  }
  return platform::Activate(window, WA_ACTIVE);
}

HWND GetActiveWindow() {
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  auto w = platform::FindWindow(s.active);
  // A window of another thread answers 0, even though it is the active one. ActiveWindowOfProcess
  // answers across threads.
  return w && w->alive && w->thread == platform::ThisThread() ? s.active : 0;
}

HWND SetFocus(HWND window) {
  State& s = Shared();
  // What the caller gets back. The window that receives WM_KILLFOCUS is read again after the
  // activation, because that step can move the focus itself.
  const HWND before = GetFocus();
  if (window) {
    auto w = platform::LiveWindowOf(window);
    // Each thread's queue has its own focus, so a thread cannot give the focus to another thread's
    // window.
    if (!w || w->thread != platform::ThisThread()) return 0;
    HWND root = GetAncestor(window, GA_ROOT);
    // For a child of an inactive window, the default WM_ACTIVATE first calls SetFocus on the
    // top-level window. The active window is recorded by then, so that inner call does not
    // activate again. Afterwards the top-level window is the previous focus and hands it on to the
    // child.
    if (platform::ActiveWindowOfProcess() != root) platform::Activate(root, WA_ACTIVE);
    if (!IsWindow(window)) return 0;
  }
  HWND previous;
  {
    std::lock_guard<std::mutex> g(s.lock);
    platform::Queue& q = platform::QueueOf(s, platform::ThisThread());
    previous = q.focus && platform::FindWindow(q.focus) ? q.focus : 0;
    // The activation may have given it the focus already.
    if (previous == window) return before;
  }
  // The queue still names the old window while this is handled, so GetFocus inside WM_KILLFOCUS
  // gives the window that is losing the focus.
  if (previous) SendMessageA(previous, WM_KILLFOCUS, static_cast<WPARAM>(window), 0);
  {
    std::lock_guard<std::mutex> g(s.lock);
    platform::QueueOf(s, platform::ThisThread()).focus = window;
  }
  // The WM_KILLFOCUS handler may have destroyed the window, so it is checked before it is told.
  if (window && IsWindow(window)) SendMessageA(window, WM_SETFOCUS, static_cast<WPARAM>(previous), 0);
  return before;
}

HWND GetFocus() {
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  const HWND focus = platform::QueueOf(s, platform::ThisThread()).focus;
  auto w = platform::FindWindow(focus);
  // A focus window that has ended reads as none, even if the queue still holds its handle.
  return w && w->alive ? focus : 0;
}

HWND SetCapture(HWND window) {
  if (!IsWindow(window)) return 0;
  State& s = Shared();
  HWND previous;
  {
    std::lock_guard<std::mutex> g(s.lock);
    // The capture is one for the whole process, not one for each thread. Taking it again for the
    // same window sends no WM_CAPTURECHANGED.
    previous = s.capture;
    s.capture = window;
    platform::CountWindowChange();
  }
  if (previous && previous != window && IsWindow(previous))
    SendMessageA(previous, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(window));
  return previous;
}

int32_t ReleaseCapture() {
  HWND previous;
  {
    State& s = Shared();
    std::lock_guard<std::mutex> g(s.lock);
    previous = s.capture;
    // Cleared before the message, so the handler finds no capture and may take a new one that
    // stays. The result is 1 even when nothing had the capture.
    s.capture = 0;
    platform::CountWindowChange();
  }
  if (previous && IsWindow(previous)) SendMessageA(previous, WM_CAPTURECHANGED, 0, 0);
  return 1;
}

HWND GetCapture() {
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  return s.capture;
}

HWND GetForegroundWindow() { return platform::ActiveWindowOfProcess(); }

int32_t SetForegroundWindow(HWND window) {
  if (!platform::FindWindow(window)) {
    const platform::RemoteWindowCalls* r = platform::Remote(window);
    return r && r->setForeground ? r->setForeground(window) : 0;
  }
  if (!IsWindow(window)) return 0;
  HWND root = GetAncestor(window, GA_ROOT);
  // The top-level window decides: a disabled one refuses, whatever the state of the child that was
  // passed.
  if (!IsWindowEnabled(root)) return 0;
  platform::Activate(root, WA_ACTIVE);
  return 1;
}

int32_t IsIconic(HWND window) {
  auto w = platform::LiveWindowOf(window);
  if (!w) return 0;
  std::lock_guard<std::mutex> g(Shared().lock);
  return w->minimized ? 1 : 0;
}

int32_t IsZoomed(HWND window) {
  auto w = platform::LiveWindowOf(window);
  if (!w) return 0;
  std::lock_guard<std::mutex> g(Shared().lock);
  return w->maximized ? 1 : 0;
}

// Places.

int32_t SetWindowPos(HWND window, HWND insertAfter, int32_t x, int32_t y, int32_t width, int32_t height,
                     uint32_t flags) {
  auto w = platform::LiveWindowOf(window);
  if (!w) return 0;
  // No window is larger than the screen and its frame.
  width = std::min(width, GetSystemMetrics(SM_CXMAXTRACK));
  // This and the line above only cap the size. The values still have no effect when SWP_NOSIZE is
  // set.
  height = std::min(height, GetSystemMetrics(SM_CYMAXTRACK));
  State& s = Shared();
  bool moved = false, sized = false;
  {
    std::lock_guard<std::mutex> g(s.lock);
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
      // Moving keeps the size, and sizing below starts from the moved corner. From {10, 10, 110,
      // 60}, x 20, y 30 and size 200 by 100 give {20, 30, 120, 80} and then {20, 30, 220, 130}.
      r = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
      moved = r.left != w->rect.left || r.top != w->rect.top;
    }
    if (!(flags & SWP_NOSIZE)) {
      // A negative width or height becomes 0, so right and bottom do not fall before left and top.
      r.right = r.left + std::max(width, 0);
      r.bottom = r.top + std::max(height, 0);
      sized = r.right - r.left != w->rect.right - w->rect.left ||
              r.bottom - r.top != w->rect.bottom - w->rect.top;
    }
    platform::PlaceWindowLocked(*w, r);
    if (flags & SWP_FRAMECHANGED) platform::RecomputeNonClient(*w);
    if (!(flags & SWP_NOZORDER)) {
      std::vector<HWND>* list = platform::SiblingsOf(s, *w);
      // The style bit changes before the window is raised, because RaiseLocked reads it to choose
      // between the very top and the place below the topmost windows.
      if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
      if (list && insertAfter == HWND_BOTTOM) {
        std::erase(*list, window);
        list->push_back(window);
      } else if (list && insertAfter != HWND_TOP && insertAfter != HWND_TOPMOST &&
                 insertAfter != HWND_NOTOPMOST &&
                 std::find(list->begin(), list->end(), insertAfter) != list->end() && insertAfter != window) {
        std::erase(*list, window);
        // The position is looked up again because the erase shifted the list. Putting A after C in
        // [A, B, C, D] gives [B, C, D] and then [B, C, A, D].
        list->insert(std::find(list->begin(), list->end(), insertAfter) + 1, window);
      } else {
        // HWND_TOP, both topmost values and an insertAfter that is no sibling of the window all
        // end in a raise.
        platform::RaiseLocked(s, window, *w);
      }
    }
    // Counts every call that gets this far, also one that changes nothing, for WindowPosCalls.
    ++w->posCalls;
    w->lastPosFlags = flags;
    if ((moved || sized || (flags & SWP_FRAMECHANGED)) && !(flags & SWP_NOREDRAW) && w->visible)
      platform::InvalidateLocked(*w, nullptr, true, true);
  }
  if (moved || sized) platform::SendSizeAndMove(window);
  // Shown without activation, since the flags below decide on that. This runs after the size and
  // move messages, so the window appears in its new place.
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  // Brought to the top: activated too, unless told not to.
  if (!(flags & (SWP_NOACTIVATE | SWP_NOZORDER)) &&
      (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST) && !w->parent && IsWindowVisible(window))
    SetActiveWindow(window);
  return 1;
}

int32_t MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, int32_t repaint) {
  return SetWindowPos(window, 0, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

int32_t GetWindowRect(HWND window, RECT* out) {
  auto w = platform::LiveWindowOf(window);
  if (!w || !out) return 0;
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  POINT origin{0, 0};
  // The stored rectangle is relative to the parent's client area. A child at {10, 20, 60, 50} in a
  // parent whose client origin is (100, 80) answers {110, 100, 160, 130}.
  if (w->parent) origin = platform::ClientOriginLocked(s, w->parent);
  *out = RECT{w->rect.left + origin.x, w->rect.top + origin.y, w->rect.right + origin.x,
              w->rect.bottom + origin.y};
  return 1;
}

int32_t GetClientRect(HWND window, RECT* out) {
  auto w = platform::FindWindow(window);
  if (!w) return 0;
  std::lock_guard<std::mutex> g(Shared().lock);
  if (out) *out = RECT{0, 0, platform::ClientWidth(*w), platform::ClientHeight(*w)};
  return 1;
}

int32_t AdjustWindowRectEx(RECT* rect, uint32_t style, int32_t menu, uint32_t exStyle) {
  if (!rect) return 0;
  // The rectangle passed in is the wanted client area, and each side moves outward by its own
  // width. The top takes in the caption and menu bar as well as the frame.
  const RECT f = platform::NonClientWidths(style, exStyle, menu != 0);
  rect->left -= f.left;
  rect->top -= f.top;
  rect->right += f.right;
  rect->bottom += f.bottom;
  return 1;
}

int32_t AdjustWindowRect(RECT* rect, uint32_t style, int32_t menu) {
  return AdjustWindowRectEx(rect, style, menu, 0);
}

namespace platform {
namespace {

// The last window a thread converted points for, with its client origin in
// screen coordinates and the count of window changes it was found at.
struct RememberedOrigin {
  // 0 marks a record not filled yet. ScreenOriginOf tests for a nonzero window first, so an empty
  // record cannot match.
  HWND window = 0;
  uint64_t changes = 0;
  POINT origin{0, 0};
};
// One record for each thread, so it is read and written without a lock.
[[gnu::tls_model("initial-exec")]] thread_local RememberedOrigin gLastOrigin;

// ScreenOriginOf's way through the lock, which remembers what it found.
[[gnu::noinline]] bool ScreenOriginLocked(HWND window, POINT* origin) {
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  const Window* w = LiveWindowLocked(s, window);
  if (!w) return false;
  *origin = ClientOriginOfLocked(s, *w);
  // Stored with the change count the window carries for its origin, read under the same lock. The
  // record is used again only while the global count still equals it.
  gLastOrigin = RememberedOrigin{window, w->originChanges, *origin};
  return true;
}

// The client origin of a live window in screen coordinates; false for a
// window that is not live. The thread remembers the last window's answer
// while no window changes (gWindowChanges), so a run of conversions for one
// window (every mouse message has some) takes the lock once.
inline bool ScreenOriginOf(HWND window, POINT* origin) {
  const RememberedOrigin& last = gLastOrigin;
  // A counted change makes the records of all threads stale at once, without reaching into them.
  if (window && last.window == window && last.changes == gWindowChanges.load(std::memory_order_acquire)) {
    *origin = last.origin;
    return true;
  }
  return ScreenOriginLocked(window, origin);
}

}  // namespace
}  // namespace platform

// With a client origin of (104, 122), the client point (5, 5) becomes (109, 127), and
// ScreenToClient turns it back. On failure the point is left as it was.
int32_t ClientToScreen(HWND window, POINT* point) {
  POINT origin;
  if (!point || !platform::ScreenOriginOf(window, &origin)) return 0;
  point->x += origin.x;
  point->y += origin.y;
  return 1;
}

int32_t ScreenToClient(HWND window, POINT* point) {
  POINT origin;
  if (!point || !platform::ScreenOriginOf(window, &origin)) return 0;
  point->x -= origin.x;
  point->y -= origin.y;
  return 1;
}

// Window words.

int32_t GetWindowLongA(HWND window, int32_t index) {
  auto w = platform::LiveWindowOf(window);
  if (!w) return 0;
  if (index == GWL_WNDPROC) {
    WNDPROC proc;
    {
      std::lock_guard<std::mutex> g(Shared().lock);
      proc = w->proc;
    }
    // Asked for after the block has released the state's lock, since the procedure table has a
    // lock of its own and the two need not be held together.
    return platform::WindowProcWord(proc);
  }
  std::lock_guard<std::mutex> g(Shared().lock);
  switch (index) {
    case GWL_STYLE:
      // Visibility and enabling are kept as flags outside the style word, so the two bits are
      // added here from the current state.
      return static_cast<int32_t>(w->style | (w->visible ? WS_VISIBLE : 0) | (w->enabled ? 0 : WS_DISABLED));
    case GWL_EXSTYLE:
      return static_cast<int32_t>(w->exStyle);
    case GWL_ID:
      return static_cast<int32_t>(w->id);
    case GWL_USERDATA:
      return static_cast<int32_t>(w->userData);
    default:
      return 0;
  }
}

LONG SetWindowLongA(HWND window, int32_t index, LONG value) {
  auto w = platform::LiveWindowOf(window);
  if (!w) return 0;
  if (index == GWL_WNDPROC) {
    // Only a word of the table names a procedure: a 32-bit value cannot
    // hold a procedure's address.
    const auto word = static_cast<LONG_PTR>(static_cast<uint32_t>(value));
    // The range is tested before ProcOfWord is asked, because that function would take any other
    // value for an address.
    const WNDPROC proc = platform::IsProcWord(word) ? platform::ProcOfWord(word) : nullptr;
    if (!proc) return 0;
    WNDPROC previous;
    {
      std::lock_guard<std::mutex> g(Shared().lock);
      previous = w->proc;
      w->proc = proc;
      platform::CountWindowChange();
    }
    // The previous procedure goes back as a word, which the caller can hand to CallWindowProcA to
    // pass messages on.
    return platform::WindowProcWord(previous);
  }
  std::lock_guard<std::mutex> g(Shared().lock);
  LONG previous = 0;
  switch (index) {
    case GWL_STYLE:
      previous = static_cast<LONG>(w->style);
      // The two state bits are dropped, so this call neither shows nor enables a window;
      // ShowWindow and EnableWindow do that with their messages.
      w->style = static_cast<uint32_t>(value) & ~(WS_VISIBLE | WS_DISABLED);
      // The frame widths follow from the style, so they are worked out again at once. No message
      // and no repaint comes from here; SetWindowPos with SWP_FRAMECHANGED marks the frame for
      // painting.
      platform::RecomputeNonClient(*w);
      return previous;
    case GWL_EXSTYLE:
      previous = static_cast<LONG>(w->exStyle);
      w->exStyle = static_cast<uint32_t>(value);
      platform::RecomputeNonClient(*w);
      return previous;
    case GWL_ID:
      previous = static_cast<LONG>(w->id);
      w->id = static_cast<uint32_t>(value);
      return previous;
    case GWL_USERDATA:
      previous = static_cast<LONG>(w->userData);
      w->userData = value;
      return previous;
    default:
      return 0;
  }
}

int32_t GetDlgCtrlID(HWND window) { return GetWindowLongA(window, GWL_ID); }

LRESULT CallWindowProcA(WNDPROC proc, HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  // A null procedure, or a word with no table entry, gives no target and the answer 0.
  const WNDPROC target = platform::ProcOfWord(reinterpret_cast<LONG_PTR>(proc));
  return target ? target(window, message, wParam, lParam) : 0;
}

// Menus.

HMENU GetMenu(HWND window) {
  auto w = platform::LiveWindowOf(window);
  if (!w) return 0;
  std::lock_guard<std::mutex> g(Shared().lock);
  return w->parent ? 0 : w->menu;
}

int32_t SetMenu(HWND window, HMENU menu) {
  auto w = platform::LiveWindowOf(window);
  if (!w) return 0;
  {
    std::lock_guard<std::mutex> g(Shared().lock);
    if (w->parent) return 0;
    w->menu = menu;
    // Adding or removing a menu bar changes the client area's height, which is also why WM_SIZE
    // and WM_MOVE follow once the lock is released.
    platform::RecomputeNonClient(*w);
    if (w->visible) platform::InvalidateLocked(*w, nullptr, true, true);
  }
  platform::SendSizeAndMove(window);
  return 1;
}

int32_t DrawMenuBar(HWND window) {
  if (!platform::LiveWindowOf(window)) return 0;
  // The menu bar is painted as part of the frame, so the whole frame is drawn again.
  platform::RedrawFrame(window);
  return 1;
}

// System colours: the classic scheme.

namespace platform {
namespace {

// The index is the COLOR_ number, so the order is fixed. Window classes name the same entries plus
// one: a background of 6 means entry 5, the white window colour.
constexpr COLORREF kSysColors[] = {
    RGB(192, 192, 192),  // scroll bar
    RGB(0, 128, 128),    // desktop
    RGB(0, 0, 128),      // active caption
    RGB(128, 128, 128),  // inactive caption
    RGB(192, 192, 192),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(192, 192, 192),  // active border
    RGB(192, 192, 192),  // inactive border
    RGB(128, 128, 128),  // application workspace
    RGB(0, 0, 128),      // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(192, 192, 192),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(192, 192, 192),  // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(0, 0, 0),        // 3D dark shadow
    RGB(223, 223, 223),  // 3D light
    RGB(0, 0, 0),        // tip text
    RGB(255, 255, 225),  // tip background
};
constexpr int32_t kSysColorCount = static_cast<int32_t>(sizeof(kSysColors) / sizeof(kSysColors[0]));

}  // namespace
}  // namespace platform

COLORREF GetSysColor(int32_t index) {
  return index >= 0 && index < platform::kSysColorCount ? platform::kSysColors[index] : 0;
}

// Each brush is made at the first request and then shared by later callers, so a caller must not
// delete it.
HBRUSH GetSysColorBrush(int32_t index) {
  if (index < 0 || index >= platform::kSysColorCount) return 0;
  static std::mutex lock;
  static std::array<HBRUSH, platform::kSysColorCount> brushes{};
  std::lock_guard<std::mutex> g(lock);
  if (!brushes[static_cast<size_t>(index)])
    brushes[static_cast<size_t>(index)] = CreateSolidBrush(platform::kSysColors[index]);
  return brushes[static_cast<size_t>(index)];
}

// Update regions and painting.

int32_t InvalidateRect(HWND window, const RECT* rect, int32_t erase) {
  State& s = Shared();
  {
    std::lock_guard<std::mutex> g(s.lock);
    platform::Window* w = platform::LiveWindowLocked(s, window);
    if (!w) return 0;
    platform::InvalidateLocked(*w, rect, erase != 0, false);
    // No message is posted here. Waking the queue lets a waiting thread notice that painting is
    // due.
    platform::WakeQueue(*w->queue);
  }
  return 1;
}

int32_t ValidateRect(HWND window, const RECT* rect) {
  auto w = platform::LiveWindowOf(window);
  if (!w) return 0;
  std::lock_guard<std::mutex> g(Shared().lock);
  // The update region is a single rectangle, so it goes only when it is covered completely. With
  // {10, 10, 50, 50} waiting, validating {0, 0, 40, 60} changes nothing. Null covers everything
  // and cancels the frame's repaint too.
  if (!rect || (rect->left <= w->update.left && rect->top <= w->update.top &&
                rect->right >= w->update.right && rect->bottom >= w->update.bottom)) {
    w->hasUpdate = false;
    w->update = RECT{};
    w->eraseWanted = false;
    if (!rect) w->frameWanted = false;
  }
  return 1;
}

int32_t GetUpdateRect(HWND window, RECT* out, int32_t erase) {
  auto w = platform::LiveWindowOf(window);
  if (!w) return 0;
  bool has, wantErase;
  {
    std::lock_guard<std::mutex> g(Shared().lock);
    // An update flag with an empty rectangle counts as nothing to paint.
    has = w->hasUpdate && w->update.left < w->update.right && w->update.top < w->update.bottom;
    if (out) *out = has ? w->update : RECT{};
    wantErase = erase && has && w->eraseWanted;
    // The erase is claimed under the lock before the message goes out, so a BeginPaint that
    // follows does not erase a second time. The update region itself stays.
    if (wantErase) w->eraseWanted = false;
  }
  if (wantErase) {
    HDC dc = GetDC(window);
    SendMessageA(window, WM_ERASEBKGND, static_cast<WPARAM>(dc), 0);
    ReleaseDC(window, dc);
  }
  return has ? 1 : 0;
}

int32_t UpdateWindow(HWND window) {
  auto w = platform::FindWindow(window);
  if (!w) {
    const platform::RemoteWindowCalls* r = platform::Remote(window);
    return r && r->update ? r->update(window) : 0;
  }
  if (!IsWindow(window)) return 0;
  bool paint;
  {
    std::lock_guard<std::mutex> g(Shared().lock);
    // Paints at once through the procedure instead of waiting for the queue. A hidden window keeps
    // its update region until it is shown.
    paint = w->hasUpdate && w->visible;
  }
  if (paint) SendMessageA(window, WM_PAINT, 0, 0);
  return 1;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (!paint) return 0;
  *paint = PAINTSTRUCT{};
  auto w = platform::LiveWindowOf(window);
  if (!w) return 0;
  bool erase, frame;
  {
    std::lock_guard<std::mutex> g(Shared().lock);
    const bool has = w->hasUpdate && w->update.left < w->update.right && w->update.top < w->update.bottom;
    // Without a usable update rectangle the program is told to paint the whole client area, so a
    // BeginPaint outside a due repaint still gives a useful rectangle.
    paint->rcPaint = has ? w->update : RECT{0, 0, platform::ClientWidth(*w), platform::ClientHeight(*w)};
    if (!w->hasUpdate) paint->rcPaint = RECT{0, 0, platform::ClientWidth(*w), platform::ClientHeight(*w)};
    // Decides whether WM_ERASEBKGND is sent below. If the procedure answers 0, fErase becomes 1,
    // which tells the program that the background is still its own to draw.
    erase = w->eraseWanted;
    frame = w->frameWanted;
    platform::RepaintAboveLocked(window, *w);
    // The marks are taken before any message is sent. What a handler invalidates during WM_NCPAINT
    // or WM_ERASEBKGND then counts as a new update instead of being wiped.
    w->hasUpdate = false;
    w->update = RECT{};
    w->eraseWanted = false;
    w->frameWanted = false;
  }
  if (frame) SendMessageA(window, WM_NCPAINT, 1, 0);
  paint->hdc = GetDC(window);
  if (paint->hdc) {
    platform::GdiContextPlace place{};
    // The place is read first and only its clip is changed, so the rest of it goes back unaltered.
    // Drawing is then held to rcPaint, the erase below included.
    platform::GdiGetContextPlace(paint->hdc, &place);
    place.clipped = true;
    place.clip = paint->rcPaint;
    platform::GdiSetContextPlace(paint->hdc, place);
  }
  if (erase && paint->hdc)
    paint->fErase = SendMessageA(window, WM_ERASEBKGND, static_cast<WPARAM>(paint->hdc), 0) ? 0 : 1;
  return paint->hdc;
}

int32_t EndPaint(HWND window, const PAINTSTRUCT* paint) {
  // Only the device context is given back. The update region was already taken in BeginPaint, so
  // anything invalidated since stays due.
  if (paint && paint->hdc) ReleaseDC(window, paint->hdc);
  return 1;
}

// Painting a window draws over the windows that share its pixels above it:
// its shown children, and the shown siblings above it that overlap it (with
// their children) paint again after it.
namespace platform {

static void InvalidateTreeLocked(HWND window) {
  auto w = FindWindow(window);
  // A hidden window cuts off its whole subtree, since nothing below it can be seen.
  if (!w || !w->alive || !w->visible) return;
  InvalidateLocked(*w, nullptr, true, true);
  // This depends on InvalidateLocked having just added one rectangle to the list. If it ever adds
  // none, or more than one, this line must change with it.
  w->invalid.pop_back();  // not the program's own
  for (HWND c : w->children) InvalidateTreeLocked(c);
}

void RepaintAboveLocked(HWND window, Window& w) {
  for (HWND c : w.children) InvalidateTreeLocked(c);
  // Just children of one parent are compared with their siblings; a top-level window stops after
  // its own children.
  if (!w.parent) return;
  auto parent = FindWindow(w.parent);
  if (!parent) return;
  for (HWND sibling : parent->children) {
    // The list runs from top to bottom, so what comes before the window lies above it, and the
    // rest below is not painted over.
    if (sibling == window) break;
    auto o = FindWindow(sibling);
    // Edges that only touch do not overlap: {0, 0, 10, 10} and {10, 0, 20, 10} share no pixel.
    if (o && o->visible && o->rect.left < w.rect.right && w.rect.left < o->rect.right &&
        o->rect.top < w.rect.bottom && w.rect.top < o->rect.bottom)
      InvalidateTreeLocked(sibling);
  }
}

}  // namespace platform

// Hit testing.

HWND ChildWindowFromPoint(HWND parent, POINT point) {
  auto w = platform::LiveWindowOf(parent);
  if (!w) return 0;
  std::lock_guard<std::mutex> g(Shared().lock);
  // The point is in the parent's client coordinates. Outside the client area the answer is 0, and
  // inside it but over no child, the parent itself.
  if (point.x < 0 || point.y < 0 || point.x >= platform::ClientWidth(*w) ||
      point.y >= platform::ClientHeight(*w))
    return 0;
  // The first match is the highest child. Only this one level is searched, hidden children are
  // skipped, and disabled ones still count.
  for (HWND h : w->children) {
    auto c = platform::FindWindow(h);
    if (c && c->alive && c->visible && point.x >= c->rect.left && point.x < c->rect.right &&
        point.y >= c->rect.top && point.y < c->rect.bottom)
      return h;
  }
  return parent;
}

HWND WindowFromPoint(POINT point) {
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  HWND found = 0;
  // Takes the highest shown window whose full frame holds the point. If none does, the loop below
  // does not start and the answer is 0.
  for (HWND h : s.topLevel) {
    auto w = platform::FindWindow(h);
    if (w && w->alive && w->visible && point.x >= w->rect.left && point.x < w->rect.right &&
        point.y >= w->rect.top && point.y < w->rect.bottom) {
      found = h;
      break;
    }
  }
  // Down through the children whose rectangle holds the point.
  for (HWND h = found; h;) {
    auto w = platform::FindWindow(h);
    const POINT origin = platform::ClientOriginLocked(s, h);
    // The screen point is turned into this window's client coordinates, in which the children's
    // rectangles are kept.
    const POINT local{point.x - origin.x, point.y - origin.y};
    HWND next = 0;
    // A point on the window's own frame or caption goes no deeper, so that window stays the
    // answer.
    if (local.x >= 0 && local.y >= 0 && local.x < platform::ClientWidth(*w) &&
        local.y < platform::ClientHeight(*w))
      for (HWND c : w->children) {
        auto cw = platform::FindWindow(c);
        if (cw && cw->alive && cw->visible && local.x >= cw->rect.left && local.x < cw->rect.right &&
            local.y >= cw->rect.top && local.y < cw->rect.bottom) {
          next = c;
          break;
        }
      }
    if (!next) break;
    found = next;
    h = next;
  }
  return found;
}

namespace platform {
namespace {

// The parts of a window's non-client area, in window coordinates.
struct FrameParts {
  RECT window{};       // 0, 0, width, height
  RECT client{};       // the client area
  RECT caption{};      // empty when none
  RECT menuBar{};      // empty when none
  int32_t side = 0;    // frame width of each side
  int32_t sizing = 0;  // the sizing part of it
  RECT sysBox{}, closeBox{}, maxBox{}, minBox{};
  bool caption3d = false;
};

// Right and bottom are exclusive, so boxes side by side never both claim a pixel. An empty box
// holds no point, which is how parts that are absent drop out of the hit test.
bool InRect(const RECT& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Both the painting and the hit test take the layout from here, so a button is hit where it is
// drawn. It reads the window's fields, so call it with the lock held.
FrameParts PartsOf(const Window& w) {
  FrameParts p;
  const int32_t width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
  p.window = RECT{0, 0, width, height};
  p.client = RECT{w.nonClient.left, w.nonClient.top, width - w.nonClient.right, height - w.nonClient.bottom};
  p.side = w.nonClient.left;
  p.sizing = (w.style & WS_THICKFRAME) ? 4 : 0;
  int32_t y = p.side;
  if ((w.style & WS_CAPTION) == WS_CAPTION) {
    const int32_t h = (w.exStyle & WS_EX_TOOLWINDOW) ? 12 : 18;
    p.caption = RECT{p.side, p.side, width - p.side, p.side + h};
    y += h;
    if (w.style & WS_SYSMENU) {
      const int32_t box = h - 2;
      // For a 200-pixel-wide window with a 4-pixel side and an 18-pixel caption, the caption is
      // {4, 4, 196, 22} and a box is 16 pixels. The close box is {179, 5, 195, 21}, the maximise
      // box {161, 5, 177, 21} and the minimise box {145, 5, 161, 21}.
      p.closeBox =
          RECT{p.caption.right - 1 - box, p.caption.top + 1, p.caption.right - 1, p.caption.bottom - 1};
      // A tool window's lower caption has the close box alone, without a system box or the other
      // two.
      if (!(w.exStyle & WS_EX_TOOLWINDOW)) {
        p.sysBox =
            RECT{p.caption.left + 1, p.caption.top + 1, p.caption.left + 1 + box, p.caption.bottom - 1};
        // Either style is enough to lay out both boxes.
        if (w.style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
          p.maxBox = RECT{p.closeBox.left - 2 - box, p.closeBox.top, p.closeBox.left - 2, p.closeBox.bottom};
          p.minBox = RECT{p.maxBox.left - box, p.maxBox.top, p.maxBox.left, p.maxBox.bottom};
        }
      }
    }
  }
  // The bar starts below the caption, or directly below the frame when there is none, as y has
  // moved only if a caption was laid out.
  if (HasMenuBar(w)) p.menuBar = RECT{p.side, y, width - p.side, y + 20};
  return p;
}

int32_t HitTest(HWND window, int32_t sx, int32_t sy) {
  auto w = LiveWindowOf(window);
  if (!w) return HTNOWHERE;
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  POINT origin{0, 0};
  if (w->parent) origin = ClientOriginLocked(s, w->parent);
  // From screen to window coordinates, with (0, 0) at the frame's corner. A child's rectangle is
  // relative to its parent's client area, so that origin comes off as well.
  const int32_t x = sx - origin.x - w->rect.left, y = sy - origin.y - w->rect.top;
  const FrameParts p = PartsOf(*w);
  if (!InRect(p.window, x, y)) return HTNOWHERE;
  if (InRect(p.client, x, y)) return HTCLIENT;
  if (const int32_t bar = ScrollBarHitLocked(*w, x, y); bar != HTNOWHERE) return bar;
  if (InRect(p.menuBar, x, y)) return HTMENU;
  // The boxes lie inside the caption rectangle, so they have to be tested before it, or a press on
  // them would count as the caption.
  if (InRect(p.closeBox, x, y)) return HTCLOSE;
  if (InRect(p.maxBox, x, y)) return HTMAXBUTTON;
  if (InRect(p.minBox, x, y)) return HTMINBUTTON;
  if (InRect(p.sysBox, x, y)) return HTSYSMENU;
  if (InRect(p.caption, x, y)) return HTCAPTION;
  if (p.sizing) {
    // Corners reach 18 pixels beyond the frame's width, which makes them easier to hit. With a
    // side of 4 in a window 150 high, (2, 10) is the top left corner and (2, 100) the left edge.
    const int32_t width = p.window.right, height = p.window.bottom, corner = p.side + 18;
    const bool left = x < p.side, right = x >= width - p.side, top = y < p.side,
               bottom = y >= height - p.side;
    if (left || right || top || bottom) {
      const bool nearLeft = x < corner, nearRight = x >= width - corner;
      const bool nearTop = y < corner, nearBottom = y >= height - corner;
      if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
      if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
      if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
      if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
      if (left) return HTLEFT;
      if (right) return HTRIGHT;
      if (top) return HTTOP;
      return HTBOTTOM;
    }
  }
  // What remains is frame that cannot be sized, or a non-client pixel that none of the parts
  // claims.
  return HTBORDER;
}

}  // namespace

void FillBox(HDC dc, const RECT& r, COLORREF color) {
  // An empty box draws nothing, so callers can pass parts that are absent or strips that have
  // shrunk to zero.
  if (r.left >= r.right || r.top >= r.bottom) return;
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void RaisedEdge(HDC dc, const RECT& r) {
  // The light edges go first and the dark ones over them, so the top right and bottom left pixels
  // end up dark.
  FillBox(dc, RECT{r.left, r.top, r.right, r.top + 1}, GetSysColor(COLOR_BTNHIGHLIGHT));
  FillBox(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, GetSysColor(COLOR_BTNHIGHLIGHT));
  FillBox(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, GetSysColor(COLOR_3DDKSHADOW));
  FillBox(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, GetSysColor(COLOR_3DDKSHADOW));
}

namespace {

void CaptionButton(HDC dc, const RECT& r, char glyph) {
  // A box that was not laid out has equal sides and is skipped, so the caller need not ask which
  // buttons exist.
  if (r.left >= r.right) return;
  FillBox(dc, r, GetSysColor(COLOR_BTNFACE));
  RaisedEdge(dc, r);
  const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
  const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  switch (glyph) {
    case 'x':
      // Draws both diagonals at once, a two-pixel run for each in every one of the seven rows.
      for (int32_t i = -3; i <= 3; ++i) {
        FillBox(dc, RECT{cx + i, cy + i, cx + i + 2, cy + i + 1}, ink);
        FillBox(dc, RECT{cx + i, cy - i, cx + i + 2, cy - i + 1}, ink);
      }
      break;
    case '_':
      FillBox(dc, RECT{cx - 3, cy + 2, cx + 3, cy + 4}, ink);
      break;
    case 'o':
      // A window outline 9 pixels wide and 8 high, whose top line is two pixels thick to suggest a
      // caption.
      FillBox(dc, RECT{cx - 4, cy - 4, cx + 5, cy - 2}, ink);
      FillBox(dc, RECT{cx - 4, cy - 4, cx - 3, cy + 4}, ink);
      FillBox(dc, RECT{cx + 4, cy - 4, cx + 5, cy + 4}, ink);
      FillBox(dc, RECT{cx - 4, cy + 3, cx + 5, cy + 4}, ink);
      break;
    default:
      FillBox(dc, RECT{cx - 4, cy - 1, cx + 4, cy + 1}, ink);
      break;
  }
}

// The default WM_NCPAINT: the frame in the border colour with its edges,
// the caption bar with the title and its boxes, then the menu bar through
// the painter hook.
void PaintFrame(HWND window) {
  auto w = LiveWindowOf(window);
  if (!w) return;
  FrameParts p;
  std::string title;
  bool active, edge3d;
  int32_t inset;
  {
    std::lock_guard<std::mutex> g(Shared().lock);
    // Everything needed is copied under the lock, because drawing and the menu bar painter run
    // without it.
    p = PartsOf(*w);
    title = w->text;
    inset = w->captionInset;
    active = w->activeCaption;
    edge3d = (w->style & (WS_DLGFRAME | WS_THICKFRAME)) || (w->exStyle & WS_EX_DLGMODALFRAME);
  }
  // With no frame, caption or menu bar, the scroll bars are the only non-client part that may need
  // drawing.
  if (p.side == 0 && p.caption.left >= p.caption.right && p.menuBar.left >= p.menuBar.right) {
    PaintWindowScrollBars(window);
    return;
  }
  HDC dc = GetWindowDC(window);
  if (!dc) return;
  const RECT& r = p.window;
  // The frame: every pixel between the window's edge and the client area.
  FillBox(dc, RECT{0, 0, r.right, p.client.top},
          GetSysColor(active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER));
  FillBox(dc, RECT{0, p.client.bottom, r.right, r.bottom}, GetSysColor(COLOR_ACTIVEBORDER));
  FillBox(dc, RECT{0, p.client.top, p.client.left, p.client.bottom}, GetSysColor(COLOR_ACTIVEBORDER));
  FillBox(dc, RECT{p.client.right, p.client.top, r.right, p.client.bottom}, GetSysColor(COLOR_ACTIVEBORDER));
  if (edge3d) {
    // The raised edge goes over the outermost pixels of the strips just filled. A window with a
    // plain border gets a one-pixel line there instead.
    RaisedEdge(dc, r);
  } else if (p.side > 0) {
    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    FillBox(dc, RECT{0, 0, r.right, 1}, frame);
    FillBox(dc, RECT{0, r.bottom - 1, r.right, r.bottom}, frame);
    FillBox(dc, RECT{0, 0, 1, r.bottom}, frame);
    FillBox(dc, RECT{r.right - 1, 0, r.right, r.bottom}, frame);
  }
  if (p.caption.left < p.caption.right) {
    FillBox(dc, p.caption, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    if (!title.empty()) {
      // A negative height asks for the height of the characters, not of the whole line. A caption
      // of 18 pixels gives -12, and a tool window's 12 gives -6.
      HFONT font =
          CreateFontA(-(p.caption.bottom - p.caption.top - 6), 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
      HGDIOBJ old = font ? SelectObject(dc, font) : 0;
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
      // The title starts 3 pixels after the system box, or at the caption inset if that is further
      // right, and ends 2 pixels before the leftmost button. With the 200-pixel window laid out in
      // PartsOf, that is from 24 to 143.
      RECT text{std::max(p.sysBox.right > 0 ? p.sysBox.right + 3 : p.caption.left + 3, inset), p.caption.top,
                (p.minBox.left > 0     ? p.minBox.left
                 : p.closeBox.left > 0 ? p.closeBox.left
                                       : p.caption.right) -
                    2,
                p.caption.bottom};
      DrawTextA(dc, title.c_str(), static_cast<int32_t>(title.size()), &text,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      if (font) {
        // The earlier font is selected again first, because a font should not be deleted while a
        // device context still uses it.
        SelectObject(dc, old);
        DeleteObject(font);
      }
    }
    if (p.sysBox.left < p.sysBox.right) {
      FillBox(dc, p.sysBox, GetSysColor(COLOR_BTNFACE));
      RaisedEdge(dc, p.sysBox);
      const int32_t cy = (p.sysBox.top + p.sysBox.bottom) / 2;
      FillBox(dc, RECT{p.sysBox.left + 3, cy - 1, p.sysBox.right - 3, cy + 1}, GetSysColor(COLOR_BTNTEXT));
    }
    CaptionButton(dc, p.minBox, '_');
    CaptionButton(dc, p.maxBox, 'o');
    CaptionButton(dc, p.closeBox, 'x');
  }
  if (p.menuBar.left < p.menuBar.right) {
    FillBox(dc, p.menuBar, GetSysColor(COLOR_MENU));
    MenuBarPainter painter;
    {
      std::lock_guard<std::mutex> g(gHookLock);
      // Copied so that the painter runs without the hook lock and may use the window calls freely.
      painter = gMenuBarPainter;
    }
    if (painter) painter(window, dc, &p.menuBar);
  }
  ReleaseDC(window, dc);
  PaintWindowScrollBars(window);
}

// The class background: COLOR_x + 1 for a system colour, else a brush.
HBRUSH ClassBrush(const Window& w) {
  const uint32_t brush = w.windowClass->info.hbrBackground;
  if (brush == 0) return 0;
  // Values from 1 to the number of system colours are taken as colour numbers plus one, so 6 is
  // entry 5. Anything larger is a brush handle, and 0 means the class does not erase.
  if (brush <= static_cast<uint32_t>(kSysColorCount))
    return GetSysColorBrush(static_cast<int32_t>(brush) - 1);
  return brush;
}

}  // namespace

bool SetCaptionInset(HWND window, int32_t pixels) {
  auto w = LiveWindowOf(window);
  if (!w) return false;
  std::lock_guard<std::mutex> g(Shared().lock);
  // Measured from the window's left edge, with negative values taken as 0. Nothing is redrawn
  // here; the next frame painting uses it.
  w->captionInset = std::max<int32_t>(0, pixels);
  return true;
}

void RedrawFrame(HWND window) {
  // Sent through the window's procedure, so a program that paints its own frame gets its turn.
  // Nothing is sent while the window or a parent is hidden.
  if (IsWindowVisible(window)) SendMessageA(window, WM_NCPAINT, 1, 0);
}

namespace {

// The hooks registered when the call began, in their order, until one takes
// the message (its answer in `result`; each starts from 0).
bool DefHooksTake(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Ties the four loads below to the size of the slot array: whoever adds slots must add loads
  // too.
  static_assert(std::tuple_size_v<decltype(gDefHooks)> == 4);
  const DefWindowProcHook hooks[4] = {
      gDefHooks[0].load(std::memory_order_acquire), gDefHooks[1].load(std::memory_order_acquire),
      gDefHooks[2].load(std::memory_order_acquire), gDefHooks[3].load(std::memory_order_acquire)};
  for (const DefWindowProcHook hook : hooks) {
    *result = 0;
    if (hook && hook(window, message, wParam, lParam, result)) return true;
  }
  return false;
}

}  // namespace

}  // namespace platform

// The default procedure.

LRESULT DefWindowProcA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  // The hooks come before the default handling, so one that takes a message replaces the answer
  // below entirely.
  if (LRESULT result; platform::DefHooksTake(window, message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_NCCREATE:
      // A nonzero answer lets the creation go on.
      return 1;
    case WM_NCHITTEST:
      // The halves are signed 16-bit numbers, as a screen point can be negative: 0xFFF6 is -10.
      return platform::HitTest(window, static_cast<int16_t>(lParam & 0xFFFF),
                               static_cast<int16_t>((lParam >> 16) & 0xFFFF));
    case WM_NCPAINT:
      platform::PaintFrame(window);
      return 0;
    case WM_NCACTIVATE: {
      auto w = platform::LiveWindowOf(window);
      if (!w) return 1;
      {
        std::lock_guard<std::mutex> g(Shared().lock);
        // The caption's look is kept apart from the active window itself, so PaintFrame draws what
        // this message last said.
        w->activeCaption = wParam != 0;
      }
      platform::RedrawFrame(window);
      return 1;
    }
    case WM_ACTIVATE:
      if ((wParam & 0xFFFF) != WA_INACTIVE && !IsIconic(window)) {
        HWND focus = GetFocus();
        // A focus already inside the window is left alone, so a child that an earlier handler
        // chose keeps it. A minimised window is not given the focus at all.
        if (!focus || (focus != window && !IsChild(window, focus))) SetFocus(window);
      }
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    case platform::kRoutedMouseMessage:
      return platform::FinishRoutedMouse(window, wParam, lParam);
    case WM_ERASEBKGND: {
      auto w = platform::LiveWindowOf(window);
      if (!w) return 0;
      HBRUSH brush = platform::ClassBrush(*w);
      // With no class brush the answer is 0, and BeginPaint passes that on to the program as
      // fErase.
      if (!brush) return 0;
      RECT r{};
      GetClientRect(window, &r);
      FillRect(static_cast<HDC>(wParam), &r, brush);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Painting nothing still matters: BeginPaint takes the update region away and has the frame
      // and background drawn. Without it the window would remain due for painting.
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SETTEXT:
      return platform::StoreWindowText(window, reinterpret_cast<const char*>(lParam));
    case WM_GETTEXT:
      return platform::CopyWindowText(window, reinterpret_cast<char*>(lParam), static_cast<int32_t>(wParam));
    case WM_SETFONT:
      // Kept for WM_GETFONT; lParam asks for the window to be drawn again.
      if (auto w = platform::LiveWindowOf(window)) {
        {
          std::lock_guard<std::mutex> g(Shared().lock);
          w->font = static_cast<uint32_t>(wParam);
        }
        if (lParam) InvalidateRect(window, nullptr, 1);
      }
      return 0;
    case WM_GETFONT: {
      auto w = platform::LiveWindowOf(window);
      if (!w) return 0;
      std::lock_guard<std::mutex> g(Shared().lock);
      return static_cast<LRESULT>(w->font);
    }
    case WM_GETTEXTLENGTH:
      return GetWindowTextLengthA(window);
    case WM_NCLBUTTONDOWN:
      // Posted, not sent, so the handling of this press finishes before the window may be
      // destroyed.
      if (wParam == HTCLOSE) PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, lParam);
      if (wParam == HTVSCROLL || wParam == HTHSCROLL) {
        platform::PressWindowScrollBar(window, static_cast<int32_t>(wParam),
                                       static_cast<int16_t>(lParam & 0xFFFF),
                                       static_cast<int16_t>((lParam >> 16) & 0xFFFF));
        return 0;
      }
      // A press on the caption moves the window, one on the sizing frame sizes it.
      platform::BeginFrameMove(
          window, static_cast<int32_t>(wParam),
          POINT{static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)});
      return 0;
    case WM_MOUSEWHEEL:
      // A child that does not scroll hands the wheel to its parent.
      if (static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)) & WS_CHILD)
        if (const HWND parent = GetParent(window)) return SendMessageA(parent, message, wParam, lParam);
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the top-level window.
      if (wParam == static_cast<WPARAM>(VK_F4) && ((lParam >> 16) & KF_ALTDOWN))
        if (const HWND root = GetAncestor(window, GA_ROOT)) SendMessageA(root, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked off before comparing, so a command with some of them set
      // still matches. Closing goes through WM_CLOSE, which gives the program a chance to refuse.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(window, WM_CLOSE, 0, 0);
      if ((wParam & 0xFFF0) == SC_MINIMIZE) ShowWindow(window, SW_MINIMIZE);
      if ((wParam & 0xFFF0) == SC_MAXIMIZE) ShowWindow(window, SW_SHOWMAXIMIZED);
      if ((wParam & 0xFFF0) == SC_RESTORE) ShowWindow(window, SW_RESTORE);
      return 0;
    default:
      return 0;
  }
}

// The test and presenter views.

namespace platform {

namespace {

// A shown child that lies wholly inside its parents' client areas draws
// into its top-level window's pixels, so the top-level window shows it;
// any other child keeps pixels of its own. Call with the lock held.
bool SharedChildView(const Window& w, bool whole, WindowPixelsView* out) {
  if (!w.parent || !w.visible) return false;
  // Starts at the child's frame corner or its client corner, in its parent's client coordinates,
  // according to the view that is asked for.
  int32_t x = whole ? w.rect.left : w.rect.left + w.nonClient.left;
  int32_t y = whole ? w.rect.top : w.rect.top + w.nonClient.top;
  const int32_t width = whole ? w.rect.right - w.rect.left : ClientWidth(w);
  const int32_t height = whole ? w.rect.bottom - w.rect.top : ClientHeight(w);
  if (width <= 0 || height <= 0) return false;
  std::shared_ptr<Window> p = FindWindow(w.parent);
  while (p) {
    // The test is made against every parent in turn, in that parent's client coordinates. One that
    // is hidden or cuts off part of the rectangle ends the sharing.
    if (!p->alive || !p->visible || x < 0 || y < 0 || x + width > ClientWidth(*p) ||
        y + height > ClientHeight(*p))
      return false;
    // Adding the frame widths turns client into window coordinates, and adding the rectangle's
    // corner below goes on to the next parent's client area. A top-level window stops in between,
    // because its pixels start at its frame.
    x += p->nonClient.left;
    y += p->nonClient.top;
    if (!p->parent) break;
    x += p->rect.left;
    y += p->rect.top;
    p = FindWindow(p->parent);
  }
  // Here p is the top-level window. At four bytes a pixel and 200 pixels a row, the point (14, 42)
  // starts at byte (42 * 200 + 14) * 4 = 33656.
  if (!p || !p->pixels) return false;
  *out = WindowPixelsView{p->pixels.get() + (static_cast<size_t>(y) * p->pixelWidth + x) * 4, width, height,
                          p->pixelWidth * 4, p->pixels};
  return true;
}

}  // namespace

bool WindowPixels(HWND window, WindowPixelsView* out) {
  auto w = FindWindow(window);
  if (!w) return false;
  std::lock_guard<std::mutex> g(Shared().lock);
  WindowPixelsView shared{};
  // Gives the client area. A child that draws into its top-level window gets a view into those
  // pixels, with that window's row length, so step by the stride and not by the width.
  if (SharedChildView(*w, false, &shared)) {
    if (out) *out = shared;
    return true;
  }
  if (out) {
    const int32_t width = ClientWidth(*w), height = ClientHeight(*w);
    // Without pixels, or with an empty client area, the view has a null pointer and a size of 0,
    // yet the result is still true because the window exists.
    uint8_t* bits = w->pixels && width > 0 && height > 0
                        ? w->pixels.get() +
                              (static_cast<size_t>(w->nonClient.top) * w->pixelWidth + w->nonClient.left) * 4
                        : nullptr;
    *out = WindowPixelsView{bits, bits ? width : 0, bits ? height : 0, w->pixelWidth * 4, w->pixels};
  }
  return true;
}

bool WindowFramePixels(HWND window, WindowPixelsView* out) {
  auto w = FindWindow(window);
  if (!w) return false;
  std::lock_guard<std::mutex> g(Shared().lock);
  WindowPixelsView shared{};
  // The same choice as in WindowPixels, but for the whole window with its frame.
  if (SharedChildView(*w, true, &shared)) {
    if (out) *out = shared;
    return true;
  }
  if (out)
    *out = WindowPixelsView{w->pixels.get(), w->pixelWidth, w->pixelHeight, w->pixelWidth * 4, w->pixels};
  return true;
}

bool WindowClientOffset(HWND window, POINT* out) {
  auto w = FindWindow(window);
  if (!w) return false;
  std::lock_guard<std::mutex> g(Shared().lock);
  if (out) *out = POINT{w->nonClient.left, w->nonClient.top};
  return true;
}

std::vector<HWND> ShownTopLevelWindows() {
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  return s.shownTopLevel;
}

std::vector<RECT> WindowInvalidRects(HWND window) {
  auto w = FindWindow(window);
  if (!w) return {};
  std::lock_guard<std::mutex> g(Shared().lock);
  // Reading leaves the list in place; it goes on growing until ClearWindowInvalidRects is called.
  return w->invalid;
}

void ClearWindowInvalidRects(HWND window) {
  auto w = FindWindow(window);
  if (!w) return;
  std::lock_guard<std::mutex> g(Shared().lock);
  w->invalid.clear();
}

std::vector<HWND> TopLevelWindows() {
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  return s.topLevel;
}

HWND ActiveWindowOfProcess() {
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  auto w = FindWindow(s.active);
  return w && w->alive ? s.active : 0;
}

HWND KeyTargetWindow() {
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  auto w = FindWindow(s.active);
  if (!w || !w->alive) return 0;
  // The focus is taken from the queue of the active window's thread, which need not be the
  // caller's. If that thread has no live focus window, the keys go to the active window itself.
  const HWND focus = QueueOf(s, w->thread).focus;
  auto f = FindWindow(focus);
  return f && f->alive ? focus : s.active;
}

namespace {

// Whether the window and those above it are enabled, as far as they are
// this process's: `remote` gets the first that is not (0: none), whose
// answer is its process's. Call with the lock held.
bool EnabledChainLocked(State& s, HWND window, HWND* remote) {
  for (HWND h = window; h;) {
    // A live window straight from the state; only another (one ended, or
    // none of this process) needs the handle table.
    const Window* w = LiveWindowLocked(s, h);
    if (!w) {
      std::shared_ptr<Window> keep;
      // The handle is not known in this process, so the climb ends here. True means that nothing
      // found so far is disabled, and the caller must still ask about `remote`.
      if (!FindWindowLocked(s, h, &keep)) {
        *remote = h;
        return true;
      }
      return false;  // found but not live: it has ended
    }
    if (!w->enabled) return false;
    h = w->parent;
  }
  return true;
}

bool RemoteEnabledWithAncestors(HWND remote) {
  const RemoteWindowCalls* r = Remote(remote);
  // No registered table, or one without isEnabled, counts as disabled.
  return r && r->isEnabled && r->isEnabled(remote);
}

}  // namespace

bool EnabledWithAncestors(HWND window) {
  HWND remote = 0;
  {
    State& s = Shared();
    std::lock_guard<std::mutex> g(s.lock);
    if (!EnabledChainLocked(s, window, &remote)) return false;
  }
  // The other process is asked after the lock is released, so a slow answer does not hold up the
  // window calls of this one.
  return !remote || RemoteEnabledWithAncestors(remote);
}

HWND CaptureForInput(bool* enabled, POINT* point) {
  // The thread remembers the last answer while no window changes (a run of
  // moves under one capture asks the same), unless another process's
  // window answered for the chain.
  struct Remembered {
    uint64_t changes = 0;
    HWND capture = 0;
    bool enabled = false;
    bool live = false;
    POINT origin{0, 0};
  };
  [[gnu::tls_model("initial-exec")]] thread_local Remembered last;
  // On a match nothing is locked. The point is changed in place from screen to the capture
  // window's client coordinates; without a capture neither the point nor `enabled` is touched.
  if (last.changes == gWindowChanges.load(std::memory_order_acquire)) {
    if (!last.capture) return 0;
    *enabled = last.enabled;
    // A capture window that is not live here has no known origin, so its point stays in screen
    // coordinates.
    if (last.live) {
      point->x -= last.origin.x;
      point->y -= last.origin.y;
    }
    return last.capture;
  }
  HWND capture, remote = 0;
  {
    State& s = Shared();
    std::lock_guard<std::mutex> g(s.lock);
    // The count and the capture are read under one lock, so the record belongs to the state it was
    // taken from.
    Remembered found{gWindowChanges.load(std::memory_order_acquire), s.capture};
    capture = s.capture;
    if (capture) {
      *enabled = found.enabled = EnabledChainLocked(s, capture, &remote);
      if (const Window* w = LiveWindowLocked(s, capture)) {
        found.live = true;
        found.origin = ClientOriginOfLocked(s, *w);
        point->x -= found.origin.x;
        point->y -= found.origin.y;
      }
    }
    // When another process has a say, the record is emptied. Its window can be enabled or disabled
    // without moving the count here, so the next call must ask again.
    last = remote ? Remembered{} : found;
  }
  if (!capture) return 0;
  if (*enabled && remote) *enabled = RemoteEnabledWithAncestors(remote);
  return capture;
}

void SetWindowFrameStyle(HWND window, uint32_t style) {
  auto w = FindWindow(window);
  if (!w) return;
  std::lock_guard<std::mutex> g(Shared().lock);
  // Whether the window is a child stays as it was made, and the state bits are dropped. The style
  // 0x50C00000 (child, visible, caption) set on a top-level window is stored as 0x00C00000.
  w->style = (w->style & WS_CHILD) | (style & ~(WS_VISIBLE | WS_DISABLED | WS_CHILD));
  RecomputeNonClient(*w);
}

uint32_t WindowFrameStyle(HWND window) {
  auto w = FindWindow(window);
  if (!w) return 0;
  std::lock_guard<std::mutex> g(Shared().lock);
  // The child bit is left out, since SetWindowFrameStyle cannot change it either.
  return w->style & ~WS_CHILD;
}

int32_t WindowPosCalls(HWND window, uint32_t* lastFlags) {
  auto w = FindWindow(window);
  // Cleared first, so the caller reads 0 and not an old value when the window does not exist.
  if (lastFlags) *lastFlags = 0;
  if (!w) return 0;
  std::lock_guard<std::mutex> g(Shared().lock);
  if (lastFlags) *lastFlags = w->lastPosFlags;
  return w->posCalls;
}

}  // namespace platform

// The window system's shared state, for its own files only (User.cpp,
// WindowTree.cpp, WindowPlace.cpp): windows, classes, the per-thread queues
// with their sent messages, and the tree. One lock guards all of it; window
// procedures are always called outside it.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/Handles.h"
#include "platform/win/KeyStates.h"
#include "platform/win/WindowTree.h"

namespace platform {

struct WindowClass {
  WNDPROC proc;
  WNDCLASSA info{};      // as registered; the names point at the strings below
  std::string name;      // as registered
  std::string menuName;  // empty when none
  bool hasMenuName = false;
  bool menuNameIsId = false;  // an integer resource id in info.lpszMenuName
  int32_t windows = 0;        // live windows of the class
};

struct ScrollBarState;  // ScrollBars.cpp
struct Queue;           // below

// How many of a window's InvalidateRect rectangles its record keeps: past
// that the older half goes.
inline constexpr size_t kInvalidRectsKept = 1024;

struct Window : KernelObject {
  WNDPROC proc = nullptr;
  std::shared_ptr<WindowClass> windowClass;
  uint32_t thread = 0;
  Queue* queue = nullptr;   // the thread's queue (no queue ever leaves the state)
  bool alive = true;        // guarded by the state's lock
  bool destroying = false;  // guarded by the state's lock
  // The tree, guarded by the state's lock.
  HWND parent = 0;             // for a child (WS_CHILD)
  HWND owner = 0;              // for a top-level window
  std::vector<HWND> children;  // in z-order, top first
  uint32_t style = 0;
  uint32_t exStyle = 0;
  uint32_t id = 0;                  // a child's id
  HMENU menu = 0;                   // a top-level window's menu
  RECT rect{};                      // the whole window, in the parent's client (or screen) coordinates
  RECT nonClient{};                 // the non-client widths of each side
  std::shared_ptr<uint8_t> pixels;  // the whole window's 32-bit pixels, or null
  int32_t pixelWidth = 0;
  int32_t pixelHeight = 0;
  std::string text;
  bool visible = false;
  bool enabled = true;
  bool minimized = false;
  bool maximized = false;
  bool activeCaption = false;  // the caption is drawn active
  int32_t captionInset = 0;    // the window x the caption's title starts at, at least
  // The update region: a bounding rectangle in client coordinates.
  bool hasUpdate = false;
  RECT update{};
  bool eraseWanted = false;
  bool frameWanted = false;   // the non-client area is to be drawn
  std::vector<RECT> invalid;  // each InvalidateRect, for the tests (the latest kInvalidRectsKept at most)
  // The window words.
  LONG_PTR userData = 0;
  std::vector<uint8_t> extra;  // the class's window extra bytes
  // Placement bookkeeping for the tests and the presenter.
  int32_t posCalls = 0;
  uint32_t lastPosFlags = 0;
  // The font WM_SETFONT gave the window (WM_GETFONT answers it).
  uint32_t font = 0;
  // Its scroll bars (ScrollBars.cpp), by SB_HORZ, SB_VERT and SB_CTL: made
  // when first set or read.
  std::shared_ptr<ScrollBarState> scrollBars[3];
  // The client origin in screen coordinates as last found, with the count of
  // window changes it was found at (guarded by the state's lock;
  // ClientOriginOfLocked keeps it).
  mutable POINT clientOrigin{0, 0};
  mutable uint64_t originChanges = 0;
};

// A message sent from one thread to a window of another: the sender waits
// until the window's thread has run the procedure.
struct SentMessage {
  HWND window;
  uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
  uint32_t sender;  // the sending thread
  LRESULT result = 0;
  bool done = false;
};

// A posted message; a key or mouse message also holds the keyboard as it
// was when it was posted (null for the others).
struct QueuedMessage : MSG {
  QueuedMessage(const MSG& m) : MSG(m) {}  // NOLINT: a message queues as it is
  QueuedMessage(const MSG& m, std::shared_ptr<const KeyStates> k) : MSG(m), keys(std::move(k)) {}
  std::shared_ptr<const KeyStates> keys;
};

struct Queue {
  std::deque<QueuedMessage> messages;
  std::deque<std::shared_ptr<SentMessage>> sent;  // waiting to be served by this thread
  bool quit = false;                              // PostQuitMessage was called and WM_QUIT not yet taken
  int32_t exitCode = 0;
  HWND focus = 0;
  bool dead = false;  // its thread has ended
  // The keyboard as the last key or mouse message taken found it (GetKeyState).
  std::shared_ptr<const KeyStates> keys;
  std::condition_variable ready;
  int32_t waiting = 0;  // threads waiting on `ready`, which only they need told
};

// Tells the threads waiting for the queue that something came. Call with
// the lock held, as every wait on `ready` is made.
inline void WakeQueue(Queue& q) {
  if (q.waiting) q.ready.notify_all();
}
// Waits until the queue is told, the lock `g` held on entry and exit.
inline void WaitQueue(Queue& q, std::unique_lock<std::mutex>& g) {
  ++q.waiting;
  q.ready.wait(g);
  --q.waiting;
}

// The live windows by handle. A handle's middle bits are its slot in the
// handle table, unique among open handles, so a window is found at that
// index of a vector, with no hashing; a handle whose index is taken (which
// the handle table's layout never allows) goes to a map beside it.
class LiveWindows {
 public:
  Window* Find(HWND window) const {
    const size_t i = IndexOf(window);
    if (i < slots_.size() && slots_[i].window == window) return slots_[i].object.get();
    return others_.empty() ? nullptr : FindOther(window);
  }
  std::shared_ptr<Window> Get(HWND window) const {
    const size_t i = IndexOf(window);
    if (i < slots_.size() && slots_[i].window == window) return slots_[i].object;
    const auto it = others_.find(window);
    return it == others_.end() ? nullptr : it->second;
  }
  void Add(HWND window, std::shared_ptr<Window> object) {
    const size_t i = IndexOf(window);
    if (i >= slots_.size()) slots_.resize(i + 1);
    if (slots_[i].window == 0) {
      slots_[i] = Slot{window, std::move(object)};
    } else {
      others_.emplace(window, std::move(object));
    }
  }
  void Remove(HWND window) {
    const size_t i = IndexOf(window);
    if (i < slots_.size() && slots_[i].window == window) {
      slots_[i] = Slot{};
    } else {
      others_.erase(window);
    }
  }

 private:
  struct Slot {
    HWND window = 0;
    std::shared_ptr<Window> object;
  };
  static size_t IndexOf(HWND window) { return (window >> 2) & 0xFFFFF; }
  Window* FindOther(HWND window) const {
    const auto it = others_.find(window);
    return it == others_.end() ? nullptr : it->second.get();
  }
  std::vector<Slot> slots_;
  std::unordered_map<HWND, std::shared_ptr<Window>> others_;
};

struct State {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<WindowClass>> classes;  // by upper-case name
  std::unordered_map<uint32_t, std::shared_ptr<Queue>> queues;  // by thread
  std::vector<HWND> shownTopLevel;                              // in the order they were shown
  std::vector<HWND> topLevel;                                   // every top-level window, z-order, top first
  HWND active = 0;                                              // the active top-level window of the process
  HWND capture = 0;                                             // the mouse capture
  // The last press, which a second one may make a double click.
  struct Press {
    HWND window = 0;       // 0: none pending
    uint32_t message = 0;  // the client press message (WM_LBUTTONDOWN, ...)
    bool client = false;   // in the client area (else the non-client one)
    uint32_t time = 0;     // GetTickCount
    POINT at{0, 0};        // the screen point
  } lastPress;
  ATOM nextAtom = 0xC000;
  // The windows that have a handle and have not ended (alive), by handle,
  // so a caller holding the lock finds them without the handle table's lock
  // or a count of references: an entry is made with the handle and goes in
  // Retire, before the handle closes.
  LiveWindows live;
  // The keyboard the last key or mouse message posted took, at its version
  // (KeyStatesVersion): the next ones share it until a key changes.
  std::shared_ptr<const KeyStates> postedKeys;
  uint64_t postedKeysVersion = 0;
};

// The one state, made on first use; inline, so that each call checks it is
// made in place instead of calling out (every window call reaches it).
inline State& Shared() {
  static State s;
  return s;
}
// A thread's number: given on first use and never reused.
uint32_t ThisThread();
// A mouse event for a window of another thread, posted to that window
// (wParam: the message in the low word, the key flags in the high word;
// lParam: the screen point) and routed on its thread when its default
// procedure takes it (FinishRoutedMouse, InputRoute.cpp).
constexpr uint32_t kRoutedMouseMessage = 0x03E0;
LRESULT FinishRoutedMouse(HWND window, WPARAM wParam, LPARAM lParam);
// The queue of a thread, made when first needed. Call with the lock held.
Queue& QueueOf(State& s, uint32_t thread);
// The calling thread's queue (QueueOf(s, ThisThread())). Call with the lock held.
Queue& ThisThreadQueue(State& s);
std::shared_ptr<Window> FindWindow(HWND window);
// Call after closing a window's handle: FindWindow forgets what it found.
void WindowHandleClosed();
// A live window (as FindWindow finds it, alive), else null. Call with the
// lock held: the answer stays valid while it is held.
inline Window* LiveWindowLocked(State& s, HWND window) { return s.live.Find(window); }
// The window FindWindow finds, for a caller holding the lock: a live one
// straight from the state (valid while the lock is held), any other (one
// that has ended but whose handle is still open) kept in `keep`.
inline Window* FindWindowLocked(State& s, HWND window, std::shared_ptr<Window>* keep) {
  if (Window* w = LiveWindowLocked(s, window)) return w;
  *keep = FindWindow(window);
  return keep->get();
}
// A live window (alive under the lock), else null. Call with the lock held.
Window* LiveWindow(HWND window, std::shared_ptr<Window>* keep);

// The non-client widths of a style (the menu bar counted when menu is set).
RECT NonClientWidths(uint32_t style, uint32_t exStyle, bool menu);
// Whether the window has a menu bar. Call with the lock held.
inline bool HasMenuBar(const Window& w) { return !(w.style & WS_CHILD) && w.menu != 0; }
// The client rectangle's size of a window. Call with the lock held.
inline int32_t ClientWidth(const Window& w) {
  return std::max<int32_t>(0, w.rect.right - w.rect.left - w.nonClient.left - w.nonClient.right);
}
inline int32_t ClientHeight(const Window& w) {
  return std::max<int32_t>(0, w.rect.bottom - w.rect.top - w.nonClient.top - w.nonClient.bottom);
}
// The client origin in screen coordinates. Call with the lock held.
POINT ClientOriginLocked(State& s, HWND window);
// The same for a window already at hand. Call with the lock held.
POINT ClientOriginOfLocked(State& s, const Window& window);
// Counts every change of what the input's way reads of the windows: a
// rectangle or frame widths set (a parent is set only with them, as the
// window is made), a window enabled or disabled, a procedure replaced, the
// capture set or released, a window ending, a handle closing. Counted under
// the lock, read with or without it: what a thread found at one count
// (a client origin, a procedure, the capture) holds while the count stays.
extern std::atomic<uint64_t> gWindowChanges;
inline void CountWindowChange() { gWindowChanges.fetch_add(1, std::memory_order_acq_rel); }
// Sets the window's rectangle, remaking its pixels when the size changed.
// Call with the lock held.
void PlaceWindowLocked(Window& w, const RECT& rect);
// Recomputes the non-client widths after a style or menu change. Call with
// the lock held.
void RecomputeNonClient(Window& w);
// Adds a rectangle (client coordinates; null: the whole client area) to the
// update region. Call with the lock held.
void InvalidateLocked(Window& w, const RECT* rect, bool erase, bool frame);

}  // namespace platform

namespace platform {

// Removes a window that is ending (or never got its handle: 0) from the
// tree and the queues: no more messages reach it.
void Retire(State& s, Window& w, HWND window);
// Activates a top-level window (0: none) with a WA_* state, as a click or
// SetActiveWindow does; answers the window that was active.
HWND ActivateTopLevel(HWND window, uint32_t state);
// Puts a new window on top of its siblings.
void LinkWindow(HWND window);
// Sends WM_SIZE and WM_MOVE with the window's client size and origin.
void SendSizeAndMove(HWND window);
// The class menu of a new top-level window, through the loader hook.
HMENU LoadClassMenu(uint32_t instance, const char* menuName);
// Whether the value is a GWL_WNDPROC word of the procedure table.
bool IsProcWord(LONG_PTR value);
// The procedure a GWL_WNDPROC word or a procedure pointer names; null for none.
WNDPROC ProcOfWord(LONG_PTR value);
// A send to a handle that names no local window: a remote one's, or 0.
LRESULT SendToRemote(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// Ends the window's timers.
void KillWindowTimers(HWND window);
// Marks the windows that share the window's pixels above it to paint again
// (its shown children, the overlapping shown siblings above it). Call with
// the lock held.
void RepaintAboveLocked(HWND window, Window& w);
// Sends WM_NCPAINT to a shown window: its frame drawn again.
void RedrawFrame(HWND window);
// Fills the rectangle of the context with the colour (nothing when empty).
void FillBox(HDC dc, const RECT& r, COLORREF color);
// A raised 3D edge around the rectangle: light top-left, shadow bottom-right.
void RaisedEdge(HDC dc, const RECT& r);

}  // namespace platform

// The virtual keyboard and mouse: one process-wide state under a lock,
// written by the test driver and read by the Windows-shaped calls, and the
// keyboard's snapshots that input messages carry to GetKeyState.
#include "platform/win/Input.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/win/KeyStates.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"
#include "platform/win/WindowTreeState.h"

namespace {

constexpr int32_t kInputDefaultDoubleClickSize = 4;     // pixels
constexpr uint32_t kInputDefaultDoubleClickTime = 500;  // milliseconds
constexpr uint8_t kInputKeyDown = 0x80;
constexpr uint8_t kInputKeyToggled = 0x01;
constexpr int32_t kSizingFrame = 4;  // SM_CXFRAME, SM_CYFRAME

// The keys change under the lock, the cursor without it, and both are read
// without it (every mouse message reads them): each key's byte and the
// cursor's two words are written and read whole, as atomics.
struct InputState {
  std::mutex lock;
  uint8_t keys[256] = {};
  bool swapped = false;
  std::atomic<uint64_t> cursor{0};  // x in the low word, y in the high one
  int32_t doubleClickWidth = kInputDefaultDoubleClickSize;
  int32_t doubleClickHeight = kInputDefaultDoubleClickSize;
  uint32_t doubleClickTime = kInputDefaultDoubleClickTime;
  bool failKeyboardState = false;
  uint32_t epoch = 0;  // InputReset's count
  // Counts each change of the keys, made under the lock as the snapshot goes.
  std::atomic<uint64_t> version{1};
  // The keys as a snapshot, made again only after a key changed (every
  // input message holds one: a run of mouse moves shares it).
  std::shared_ptr<const platform::KeyStates> snapshot;
};

// Made before any code runs (every member starts constant), so reaching it
// takes no guard.
constinit InputState gInputState;

InputState& InputShared() { return gInputState; }

uint8_t InputKeyNow(InputState& s, int32_t key) {
  return std::atomic_ref<uint8_t>(s.keys[key]).load(std::memory_order_acquire);
}

void StoreInputKey(InputState& s, int32_t key, uint8_t value) {
  std::atomic_ref<uint8_t>(s.keys[key]).store(value, std::memory_order_release);
}

POINT InputCursorNow(const InputState& s) {
  const uint64_t packed = s.cursor.load(std::memory_order_acquire);
  return POINT{static_cast<int32_t>(static_cast<uint32_t>(packed)),
               static_cast<int32_t>(static_cast<uint32_t>(packed >> 32))};
}

void StoreInputCursor(InputState& s, POINT at) {
  s.cursor.store(static_cast<uint64_t>(static_cast<uint32_t>(at.x)) |
                     (static_cast<uint64_t>(static_cast<uint32_t>(at.y)) << 32),
                 std::memory_order_release);
}

// The snapshot of the keys now. Call with the input lock held.
std::shared_ptr<const platform::KeyStates> KeySnapshotLocked(InputState& s) {
  if (!s.snapshot) {
    auto made = std::make_shared<platform::KeyStates>();
    std::memcpy(made->keys.data(), s.keys, sizeof s.keys);
    made->epoch = s.epoch;
    s.snapshot = std::move(made);
  }
  return s.snapshot;
}

}  // namespace

int32_t GetKeyboardState(uint8_t* keys) {
  InputState& s = InputShared();
  std::lock_guard<std::mutex> g(s.lock);
  if (!keys || s.failKeyboardState) {
    s.failKeyboardState = false;
    return 0;
  }
  std::memcpy(keys, s.keys, sizeof s.keys);
  return 1;
}

int16_t GetAsyncKeyState(int32_t key) {
  if (key < 0 || key > 255) return 0;
  return (InputKeyNow(InputShared(), key) & kInputKeyDown) ? static_cast<int16_t>(0x8000) : 0;
}

int32_t GetSystemMetrics(int32_t index) {
  InputState& s = InputShared();
  std::lock_guard<std::mutex> g(s.lock);
  switch (index) {
    case SM_SWAPBUTTON:
      return s.swapped ? 1 : 0;
    case SM_CXDOUBLECLK:
      return s.doubleClickWidth;
    case SM_CYDOUBLECLK:
      return s.doubleClickHeight;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 16;
    case SM_CYCAPTION:
      return 18;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CYMENU:
      return 20;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return kSizingFrame;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CYSMCAPTION:
      return 12;
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
      int32_t size[2] = {0, 0};
      platform::GetScreenSize(&size[0], &size[1]);
      return size[index == SM_CXSCREEN ? 0 : 1];
    }
    case SM_CXMAXTRACK:
    case SM_CYMAXTRACK: {
      int32_t size[2] = {0, 0};
      platform::GetScreenSize(&size[0], &size[1]);
      return size[index == SM_CXMAXTRACK ? 0 : 1] + 2 * kSizingFrame;
    }
    default:
      return 0;
  }
}

int16_t GetKeyState(int32_t key) {
  if (key < 0 || key > 255) return 0;
  std::shared_ptr<const platform::KeyStates> taken;
  {
    platform::State& s = platform::Shared();
    std::lock_guard<std::mutex> g(s.lock);
    taken = platform::QueueOf(s, platform::ThisThread()).keys;
  }
  return platform::KeyStateOf(taken.get(), key);
}

uint32_t GetDoubleClickTime() {
  InputState& s = InputShared();
  std::lock_guard<std::mutex> g(s.lock);
  return s.doubleClickTime;
}

int32_t GetCursorPos(POINT* point) {
  if (!point) return 0;
  *point = InputCursorNow(InputShared());
  return 1;
}

namespace platform {

void InputSetKey(int32_t key, bool down) {
  if (key < 0 || key > 255) return;
  InputState& s = InputShared();
  std::lock_guard<std::mutex> g(s.lock);
  const uint8_t was = s.keys[key];
  uint8_t k = was;
  if (down && !(k & kInputKeyDown)) k ^= kInputKeyToggled;
  k = static_cast<uint8_t>(down ? (k | kInputKeyDown) : (k & ~kInputKeyDown));
  StoreInputKey(s, key, k);
  if (k != was) {
    s.snapshot.reset();
    s.version.fetch_add(1, std::memory_order_release);
  }
}

void InputSwapButtons(bool swapped) {
  InputState& s = InputShared();
  std::lock_guard<std::mutex> g(s.lock);
  s.swapped = swapped;
}

void InputMoveCursor(int32_t x, int32_t y) { StoreInputCursor(InputShared(), POINT{x, y}); }

void InputSetDoubleClick(int32_t width, int32_t height, uint32_t milliseconds) {
  InputState& s = InputShared();
  std::lock_guard<std::mutex> g(s.lock);
  s.doubleClickWidth = width;
  s.doubleClickHeight = height;
  s.doubleClickTime = milliseconds;
}

void InputFailNextKeyboardState() {
  InputState& s = InputShared();
  std::lock_guard<std::mutex> g(s.lock);
  s.failKeyboardState = true;
}

void InputReset() {
  InputState& s = InputShared();
  std::lock_guard<std::mutex> g(s.lock);
  for (int32_t key = 0; key < 256; ++key) StoreInputKey(s, key, 0);
  s.swapped = false;
  StoreInputCursor(s, POINT{0, 0});
  s.doubleClickWidth = kInputDefaultDoubleClickSize;
  s.doubleClickHeight = kInputDefaultDoubleClickSize;
  s.doubleClickTime = kInputDefaultDoubleClickTime;
  s.failKeyboardState = false;
  ++s.epoch;
  s.snapshot.reset();
  s.version.fetch_add(1, std::memory_order_release);
}

std::shared_ptr<const KeyStates> CurrentKeyStates() {
  InputState& s = InputShared();
  std::lock_guard<std::mutex> g(s.lock);
  return KeySnapshotLocked(s);
}

void InputPostState(POINT* cursor, std::shared_ptr<const KeyStates>* keys) {
  InputState& s = InputShared();
  std::lock_guard<std::mutex> g(s.lock);
  if (cursor) *cursor = InputCursorNow(s);
  if (keys) *keys = KeySnapshotLocked(s);
}

uint64_t KeyStatesVersion() { return InputShared().version.load(std::memory_order_acquire); }

bool CarriesKeyStates(uint32_t message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK);
}

int16_t KeyStateOf(const KeyStates* taken, int32_t key) {
  if (key < 0 || key > 255 || !taken) return 0;
  {
    InputState& s = InputShared();
    std::lock_guard<std::mutex> g(s.lock);
    if (taken->epoch != s.epoch) return 0;
  }
  const uint8_t k = taken->keys[static_cast<size_t>(key)];
  return static_cast<int16_t>(((k & kInputKeyDown) ? 0x8000 : 0) | ((k & kInputKeyToggled) ? 0x0001 : 0));
}

}  // namespace platform

// The clipboard (Clipboard.h): one store for the process under a lock, the
// formats in the order they were set.
#include "platform/win/Clipboard.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/win/WindowTreeState.h"

namespace platform {
namespace {

struct ClipboardStore {
  std::mutex lock;
  uint32_t openThread = 0;  // 0: closed
  HWND openWindow = 0;
  HWND owner = 0;
  std::vector<std::pair<uint32_t, HGLOBAL>> blocks;  // in the order set
};

ClipboardStore& ClipboardShared() {
  static ClipboardStore* s = new ClipboardStore;
  return *s;
}

// Whether the calling thread holds the clipboard open. Call with the lock held.
bool ClipboardOpenedHereLocked(const ClipboardStore& s) { return s.openThread != 0 && s.openThread == ThisThread(); }

void ClipboardFreeBlocksLocked(ClipboardStore& s) {
  for (auto& [format, block] : s.blocks) GlobalFree(block);
  s.blocks.clear();
}

}  // namespace

bool ClipboardPutText(HWND owner, const std::string& text) {
  const size_t length = std::strlen(text.c_str());
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, length + 1);
  if (!block) return false;
  if (char* p = static_cast<char*>(GlobalLock(block))) {
    std::memcpy(p, text.data(), length);
    p[length] = 0;
    GlobalUnlock(block);
  }
  if (!OpenClipboard(owner)) {
    GlobalFree(block);
    return false;
  }
  EmptyClipboard();
  const bool stored = SetClipboardData(CF_TEXT, block) != 0;
  if (!stored) GlobalFree(block);
  CloseClipboard();
  return stored;
}

bool ClipboardGetText(HWND window, std::string* out) {
  if (!OpenClipboard(window)) return false;
  const HGLOBAL block = GetClipboardData(CF_TEXT);
  const char* p = block ? static_cast<const char*>(GlobalLock(block)) : nullptr;
  if (p) {
    // Read to the first zero, never past the block.
    const size_t size = GlobalSize(block);
    out->assign(p, static_cast<const char*>(std::memchr(p, 0, size)) ? std::strlen(p) : size);
    GlobalUnlock(block);
  }
  CloseClipboard();
  return p != nullptr;
}

void ClipboardReset() {
  ClipboardStore& s = ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  ClipboardFreeBlocksLocked(s);
  s.openThread = 0;
  s.openWindow = 0;
  s.owner = 0;
}

}  // namespace platform

int32_t OpenClipboard(HWND window) {
  platform::ClipboardStore& s = platform::ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.openThread != 0 && !platform::ClipboardOpenedHereLocked(s)) return 0;
  s.openThread = platform::ThisThread();
  s.openWindow = window;
  return 1;
}

int32_t CloseClipboard() {
  platform::ClipboardStore& s = platform::ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  if (!platform::ClipboardOpenedHereLocked(s)) return 0;
  s.openThread = 0;
  s.openWindow = 0;
  return 1;
}

int32_t EmptyClipboard() {
  platform::ClipboardStore& s = platform::ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  if (!platform::ClipboardOpenedHereLocked(s)) return 0;
  platform::ClipboardFreeBlocksLocked(s);
  s.owner = s.openWindow;
  return 1;
}

HGLOBAL SetClipboardData(uint32_t format, HGLOBAL data) {
  platform::ClipboardStore& s = platform::ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  if (!platform::ClipboardOpenedHereLocked(s) || format == 0 || data == 0) return 0;
  auto it = std::find_if(s.blocks.begin(), s.blocks.end(), [&](const auto& b) { return b.first == format; });
  if (it == s.blocks.end()) {
    s.blocks.emplace_back(format, data);
  } else {
    if (it->second != data) GlobalFree(it->second);
    it->second = data;
  }
  return data;
}

HGLOBAL GetClipboardData(uint32_t format) {
  platform::ClipboardStore& s = platform::ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  if (!platform::ClipboardOpenedHereLocked(s)) return 0;
  for (const auto& [f, block] : s.blocks)
    if (f == format) return block;
  return 0;
}

int32_t IsClipboardFormatAvailable(uint32_t format) {
  platform::ClipboardStore& s = platform::ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  return std::any_of(s.blocks.begin(), s.blocks.end(), [&](const auto& b) { return b.first == format; }) ? 1 : 0;
}

int32_t CountClipboardFormats() {
  platform::ClipboardStore& s = platform::ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  return static_cast<int32_t>(s.blocks.size());
}

uint32_t EnumClipboardFormats(uint32_t format) {
  platform::ClipboardStore& s = platform::ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  if (!platform::ClipboardOpenedHereLocked(s)) return 0;
  if (format == 0) return s.blocks.empty() ? 0 : s.blocks.front().first;
  for (size_t i = 0; i + 1 < s.blocks.size(); ++i)
    if (s.blocks[i].first == format) return s.blocks[i + 1].first;
  return 0;
}

HWND GetClipboardOwner() {
  platform::ClipboardStore& s = platform::ClipboardShared();
  HWND owner;
  {
    std::lock_guard<std::mutex> g(s.lock);
    owner = s.owner;
  }
  return owner && IsWindow(owner) ? owner : 0;
}

HWND GetOpenClipboardWindow() {
  platform::ClipboardStore& s = platform::ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  return s.openThread ? s.openWindow : 0;
}

// The clipboard (Clipboard.h): one store for the process under a lock, the
// formats in the order they were set, and the registered format names.
#include "platform/win/Clipboard.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/win/CodePages.h"
#include "platform/win/WindowTreeState.h"

namespace platform {
namespace {

// Holds the process's clipboard contents, who has it open, and the registered format names,
// guarded by one lock. A program opens it, empties it, sets blocks and closes it; the open thread
// is checked on each of these steps. The store owns the blocks it holds and frees them when they
// are replaced or emptied. The sequence number, compared with its value at opening, tells
// CloseClipboard whether to publish to the desktop. The desktop callbacks run outside the lock,
// because they may call back into these functions and the mutex is not recursive.
struct ClipboardStore {
  std::mutex lock;
  uint32_t openThread = 0;  // 0: closed (or held by another program)
  HWND openWindow = 0;
  bool heldByOther = false;  // another program has it open
  HWND owner = 0;
  std::vector<std::pair<uint32_t, HGLOBAL>> blocks;  // in the order set
  uint32_t sequence = 0;                             // grows with every change of the contents
  uint32_t opens = 0;                                // successful opens
  uint32_t sequenceAtOpen = 0;                       // the sequence when the present opening began
  ClipboardDesktopLink desktop{nullptr, nullptr};
  std::vector<std::string> names;  // registered formats: 0xC000 + position
};

// The two ends leave room for 0x4000 (16384) registered names.
constexpr uint32_t kFirstRegisteredFormat = 0xC000;
constexpr uint32_t kLastRegisteredFormat = 0xFFFF;

// The store is never deleted, so a call made while static objects are destroyed at exit still
// finds a live lock.
ClipboardStore& ClipboardShared() {
  static ClipboardStore* s = new ClipboardStore;
  return *s;
}

// Whether the calling thread holds the clipboard open. Call with the lock held.
bool ClipboardOpenedHereLocked(const ClipboardStore& s) {
  return s.openThread != 0 && s.openThread == ThisThread();
}

// The sequence grows even when there was nothing to free, so emptying an empty clipboard counts as
// a change and is published on closing.
void ClipboardFreeBlocksLocked(ClipboardStore& s) {
  for (auto& [format, block] : s.blocks) GlobalFree(block);
  s.blocks.clear();
  ++s.sequence;
}

// The desktop's fetch, taken under the lock and called outside it.
void ClipboardFetchDesktop() {
  ClipboardStore& s = ClipboardShared();
  void (*fetch)();
  {
    std::lock_guard<std::mutex> g(s.lock);
    fetch = s.desktop.fetch;
  }
  if (fetch) fetch();
}

// The CF_TEXT held, to its first zero and never past its block; false when
// there is none. Call with the lock held.
bool ClipboardTextLocked(const ClipboardStore& s, std::string* out) {
  // There is at most one block per format, so the first match settles it. A block holding "abc", a
  // zero and more bytes gives "abc"; one without a zero gives all its bytes.
  for (const auto& [format, block] : s.blocks) {
    if (format != CF_TEXT) continue;
    const char* p = static_cast<const char*>(GlobalLock(block));
    if (!p) return false;
    const size_t size = GlobalSize(block);
    const void* zero = std::memchr(p, 0, size);
    out->assign(p, zero ? static_cast<const char*>(zero) - p : size);
    GlobalUnlock(block);
    return true;
  }
  return false;
}

// Format names match without regard to case (ASCII letters).
bool ClipboardSameName(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  // The bytes go to tolower as unsigned char, because a negative char there is undefined
  // behaviour.
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A moveable block holding the bytes; 0 when memory fails.
HGLOBAL ClipboardBlockOf(const void* bytes, size_t size) {
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return 0;
  // With size 0 nothing is copied, so `bytes` may then be null.
  if (size) {
    if (void* p = GlobalLock(block)) {
      std::memcpy(p, bytes, size);
      GlobalUnlock(block);
    }
  }
  return block;
}

}  // namespace

// Stores the text up to its first zero as the only format. The block is made before the clipboard
// is opened, so running out of memory leaves the old contents alone. Once SetClipboardData accepts
// the block it belongs to the store; on each failing path it is freed here. Closing then hands the
// new text to the desktop.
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

// The block stays the clipboard's, so it is copied while the clipboard is still open and other
// threads cannot empty it. Without text the answer is false and `out` keeps its old value.
bool ClipboardGetText(HWND window, std::string* out) {
  if (!OpenClipboard(window)) return false;
  const HGLOBAL block = GetClipboardData(CF_TEXT);
  const char* p = block ? static_cast<const char*>(GlobalLock(block)) : nullptr;
  if (p) {
    // Read to the first zero, never past the block.
    const size_t size = GlobalSize(block);
    // strlen runs only after memchr has found a zero inside the block; otherwise the block's size
    // is the length.
    out->assign(p, static_cast<const char*>(std::memchr(p, 0, size)) ? std::strlen(p) : size);
    GlobalUnlock(block);
  }
  CloseClipboard();
  return p != nullptr;
}

// Closes and empties the clipboard whoever has it open, and publishes nothing. The registered
// names, the open count and the desktop link stay, and the sequence goes on growing.
void ClipboardReset() {
  ClipboardStore& s = ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  ClipboardFreeBlocksLocked(s);
  s.openThread = 0;
  s.openWindow = 0;
  s.heldByOther = false;
  s.owner = 0;
}

// Replaces the whole contents with this one format, and only while nobody has the clipboard open.
// No owner window remains, and the desktop is not told. The sequence grows by two, once for the
// freeing and once for the new block.
bool ClipboardPutFromOtherProgram(uint32_t format, const void* bytes, size_t size) {
  if (format == 0) return false;
  const HGLOBAL block = ClipboardBlockOf(bytes, size);
  if (!block) return false;
  ClipboardStore& s = ClipboardShared();
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.heldByOther && s.openThread == 0) {
      ClipboardFreeBlocksLocked(s);
      s.owner = 0;
      s.blocks.emplace_back(format, block);
      ++s.sequence;
      return true;
    }
  }
  GlobalFree(block);
  return false;
}

bool ClipboardHoldByOtherProgram() {
  ClipboardStore& s = ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  // An opening by this process and a hold by another program exclude each other; OpenClipboard
  // tests the same flag from its side.
  if (s.heldByOther || s.openThread != 0) return false;
  s.heldByOther = true;
  return true;
}

void ClipboardReleaseByOtherProgram() {
  ClipboardStore& s = ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  s.heldByOther = false;
}

// Unlike EnumClipboardFormats this needs no opening and does not fetch from the desktop.
std::vector<uint32_t> ClipboardFormatList() {
  ClipboardStore& s = ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  std::vector<uint32_t> formats;
  for (const auto& [format, block] : s.blocks) formats.push_back(format);
  return formats;
}

// Repeated openings by the thread that already has it open are counted too.
uint32_t ClipboardOpenCount() {
  ClipboardStore& s = ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  return s.opens;
}

// Callers copy the function pointers under the lock and call them after it, so an old callback may
// still run once after this returns. It has to stay callable until then.
void SetClipboardDesktopLink(ClipboardDesktopLink link) {
  ClipboardStore& s = ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  s.desktop = link;
}

// Converts to UTF-8 up to the first zero and turns each CR LF into LF; a CR on its own is kept.
// Three bytes are the most needed, as code page 1252 has no character above U+FFFF: the euro sign,
// byte 0x80, is U+20AC and becomes E2 82 AC.
std::string DesktopTextOfClipboardText(const std::string& cp1252) {
  std::string out;
  out.reserve(cp1252.size());
  for (size_t i = 0; i < cp1252.size() && cp1252[i] != 0; ++i) {
    const uint8_t byte = static_cast<uint8_t>(cp1252[i]);
    if (byte == '\r' && i + 1 < cp1252.size() && cp1252[i + 1] == '\n') continue;
    const uint32_t c = Cp1252ToWide(byte);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Decodes UTF-8 up to the first zero and writes '?' for what is malformed or has no place in code
// page 1252. A decoding error costs only the bytes already read, so the text after it survives.
std::string ClipboardTextOfDesktopText(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.c_str());
  const uint8_t* end = s + std::strlen(utf8.c_str());
  while (s < end) {
    const uint8_t lead = *s++;
    uint32_t c = lead;
    int more = 0;
    uint32_t least = 0;  // the smallest character of that length: shorter forms are malformed
    if (lead >= 0xF0 && lead < 0xF5) {
      more = 3, c &= 0x07, least = 0x10000;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      more = 2, c &= 0x0F, least = 0x800;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      more = 1, c &= 0x1F, least = 0x80;
    } else if (lead >= 0x80) {
      out += '?';  // a stray continuation byte or an impossible lead
      continue;
    }
    bool whole = true;
    for (; more > 0; --more) {
      // The byte that breaks a sequence is not consumed but starts the next round: E2 82 41 gives
      // "?A".
      if (s >= end || (*s & 0xC0) != 0x80) {
        whole = false;
        break;
      }
      c = (c << 6) | (*s++ & 0x3Fu);
    }
    uint8_t byte = '?';
    // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), surrogates, and characters
    // above U+FFFF, which the cast to char16_t below would cut to a different character. U+1F600
    // therefore gives a single '?'.
    if (!whole || c < least || c > 0xFFFF || (c >= 0xD800 && c < 0xE000)) {
      byte = '?';
    } else if (c == '\n') {
      // A bare LF gains a CR, while one that already follows a CR does not get a second.
      if (out.empty() || out.back() != '\r') out += '\r';
      byte = '\n';
    } else if (!WideToCp1252(static_cast<char16_t>(c), &byte)) {
      byte = '?';
    }
    out += static_cast<char>(byte);
  }
  return out;
}

}  // namespace platform

int32_t OpenClipboard(HWND window) {
  // The fetch comes before the lock and before sequenceAtOpen is noted, so what it brings in is
  // not taken for a change of this opening and published back.
  platform::ClipboardFetchDesktop();
  platform::ClipboardStore& s = platform::ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.heldByOther) return 0;
  // The same thread may open it again with the same window. Openings are not nested: one
  // CloseClipboard ends them all.
  if (s.openThread != 0 && (!platform::ClipboardOpenedHereLocked(s) || s.openWindow != window)) return 0;
  // Opening again keeps the first mark, so changes made before it are still published.
  if (s.openThread == 0) s.sequenceAtOpen = s.sequence;
  s.openThread = platform::ThisThread();
  s.openWindow = window;
  ++s.opens;
  return 1;
}

int32_t CloseClipboard() {
  platform::ClipboardStore& s = platform::ClipboardShared();
  void (*publish)(const std::string*) = nullptr;
  std::string text;
  bool hasText = false;
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (!platform::ClipboardOpenedHereLocked(s)) return 0;
    s.openThread = 0;
    s.openWindow = 0;
    // An opening that only read leaves the sequence alone and publishes nothing. The text is
    // copied under the lock because another thread may open and empty the clipboard as soon as it
    // is free. Contents without text are published as null.
    if (s.sequence != s.sequenceAtOpen && s.desktop.publish) {
      publish = s.desktop.publish;
      hasText = platform::ClipboardTextLocked(s, &text);
    }
  }
  // The desktop hears of the change outside the lock.
  if (publish) publish(hasText ? &text : nullptr);
  return 1;
}

int32_t EmptyClipboard() {
  platform::ClipboardStore& s = platform::ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  if (!platform::ClipboardOpenedHereLocked(s)) return 0;
  platform::ClipboardFreeBlocksLocked(s);
  // Ownership passes to the window given to OpenClipboard, which may be 0; then there is no owner.
  s.owner = s.openWindow;
  return 1;
}

// On success the store owns the handle and the caller must not free it; on 0 it is still the
// caller's.
HGLOBAL SetClipboardData(uint32_t format, HGLOBAL data) {
  platform::ClipboardStore& s = platform::ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  if (!platform::ClipboardOpenedHereLocked(s) || format == 0 || data == 0) return 0;
  auto it = std::find_if(s.blocks.begin(), s.blocks.end(), [&](const auto& b) { return b.first == format; });
  if (it == s.blocks.end()) {
    s.blocks.emplace_back(format, data);
  } else {
    // Setting the same handle again must not free it, or the store would keep a dead block. A
    // replaced format keeps its place in the order.
    if (it->second != data) GlobalFree(it->second);
    it->second = data;
  }
  ++s.sequence;
  return data;
}

// The handle answered still belongs to the store: the caller must not free it, and it dies when
// the format is replaced or the clipboard emptied.
HGLOBAL GetClipboardData(uint32_t format) {
  platform::ClipboardStore& s = platform::ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  if (!platform::ClipboardOpenedHereLocked(s)) return 0;
  for (const auto& [f, block] : s.blocks)
    if (f == format) return block;
  return 0;
}

// Needs no opening, so it fetches from the desktop itself to answer for the present contents.
int32_t IsClipboardFormatAvailable(uint32_t format) {
  platform::ClipboardFetchDesktop();
  platform::ClipboardStore& s = platform::ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  return std::any_of(s.blocks.begin(), s.blocks.end(), [&](const auto& b) { return b.first == format; }) ? 1
                                                                                                         : 0;
}

int32_t CountClipboardFormats() {
  platform::ClipboardFetchDesktop();
  platform::ClipboardStore& s = platform::ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  return static_cast<int32_t>(s.blocks.size());
}

// Start with 0 and pass each answer back in. With CF_TEXT and then 0xC000 set, the answers are
// CF_TEXT, 0xC000 and 0. An unknown format also answers 0, just like the end of the list.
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
  // IsWindow is asked after the lock is released, so the window code is not entered with the
  // clipboard locked. An owner destroyed since then reads as none.
  return owner && IsWindow(owner) ? owner : 0;
}

HWND GetOpenClipboardWindow() {
  platform::ClipboardStore& s = platform::ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  // An answer of 0 can mean closed or opened without a window.
  return s.openThread ? s.openWindow : 0;
}

uint32_t GetClipboardSequenceNumber() {
  platform::ClipboardStore& s = platform::ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  return s.sequence;
}

// A name's position is its number: the first gets 0xC000, the third 0xC002. Names are never
// removed, so a number stays valid for the life of the process, and asking again in another letter
// case gives the same one.
uint32_t RegisterClipboardFormatA(const char* name) {
  if (!name || !name[0]) return 0;
  platform::ClipboardStore& s = platform::ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  for (size_t i = 0; i < s.names.size(); ++i)
    if (platform::ClipboardSameName(s.names[i], name))
      return platform::kFirstRegisteredFormat + static_cast<uint32_t>(i);
  if (platform::kFirstRegisteredFormat + s.names.size() > platform::kLastRegisteredFormat) return 0;
  s.names.emplace_back(name);
  return platform::kFirstRegisteredFormat + static_cast<uint32_t>(s.names.size() - 1);
}

int32_t GetClipboardFormatNameA(uint32_t format, char* out, int32_t size) {
  platform::ClipboardStore& s = platform::ClipboardShared();
  std::lock_guard<std::mutex> g(s.lock);
  // The lower bound is tested first, because the unsigned subtraction after it would wrap for a
  // smaller format. Predefined formats such as CF_TEXT thus answer 0.
  if (format < platform::kFirstRegisteredFormat ||
      format - platform::kFirstRegisteredFormat >= s.names.size() || !out || size <= 0)
    return 0;
  const std::string& name = s.names[format - platform::kFirstRegisteredFormat];
  // A name too long for the buffer is cut to leave room for the zero: "Palette" with size 5 writes
  // "Pale" and answers 4.
  const size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, name.data(), n);
  out[n] = 0;
  return static_cast<int32_t>(n);
}

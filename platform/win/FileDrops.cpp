// Drop blocks and their queries, DragAcceptFiles and the drop driver.
#include "platform/win/FileDrops.h"

#include <cstring>

namespace {

// A locked drop block: the header and the bytes of the names, or nothing
// when the handle holds no block that could be one. Unlocks when it ends.
class DropView {
 public:
  explicit DropView(HDROP drop) : drop_(drop) {
    const size_t size = GlobalSize(drop);
    if (size < sizeof(DROPFILES)) return;
    auto* bytes = static_cast<const char*>(GlobalLock(drop));
    if (!bytes) return;
    locked_ = true;
    std::memcpy(&head_, bytes, sizeof head_);
    if (head_.fWide != 0 || head_.pFiles < sizeof(DROPFILES) || head_.pFiles > size) return;
    names_ = bytes + head_.pFiles;
    end_ = bytes + size;
  }
  ~DropView() {
    if (locked_) GlobalUnlock(drop_);
  }
  DropView(const DropView&) = delete;
  DropView& operator=(const DropView&) = delete;

  bool valid() const { return locked_ && names_; }
  const DROPFILES& head() const { return head_; }

  // Walks the names: calls visit(index, text, length) for each until it
  // answers false; answers the number of names walked. A name that runs
  // to the end of the block without its NUL ends there.
  template <typename Visit>
  uint32_t Walk(Visit visit) const {
    uint32_t count = 0;
    for (const char* p = names_; p < end_ && *p;) {
      const void* nul = std::memchr(p, 0, static_cast<size_t>(end_ - p));
      const char* stop = nul ? static_cast<const char*>(nul) : end_;
      if (!visit(count, p, static_cast<size_t>(stop - p))) return count + 1;
      ++count;
      p = stop + 1;
    }
    return count;
  }

 private:
  HDROP drop_;
  bool locked_ = false;
  DROPFILES head_{};
  const char* names_ = nullptr;
  const char* end_ = nullptr;
};

}  // namespace

uint32_t DragQueryFileA(HDROP drop, uint32_t index, char* out, uint32_t size) {
  DropView view(drop);
  if (!view.valid()) return 0;
  if (index == 0xFFFFFFFFu) return view.Walk([](uint32_t, const char*, size_t) { return true; });
  uint32_t answer = 0;
  view.Walk([&](uint32_t i, const char* text, size_t length) {
    if (i != index) return true;
    if (!out) {
      answer = static_cast<uint32_t>(length);
    } else if (size > 0) {
      const size_t copied = length < size - 1 ? length : size - 1;
      std::memcpy(out, text, copied);
      out[copied] = 0;
      answer = static_cast<uint32_t>(copied);
    }
    return false;
  });
  return answer;
}

int32_t DragQueryPoint(HDROP drop, POINT* point) {
  DropView view(drop);
  if (!view.valid() || !point) return 0;
  *point = view.head().pt;
  return view.head().fNC == 0 ? 1 : 0;
}

void DragFinish(HDROP drop) { GlobalFree(drop); }

namespace platform {

HDROP MakeDropBlock(const std::vector<std::string>& names, POINT point, bool nonClient) {
  size_t bytes = sizeof(DROPFILES) + 1;  // the list's closing NUL
  // A name ends at its first NUL; an empty one would end the list, so it is left out.
  for (const std::string& name : names) {
    const size_t length = std::strlen(name.c_str());
    if (length) bytes += length + 1;
  }
  const HDROP drop = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (!drop) return 0;
  auto* block = static_cast<char*>(GlobalLock(drop));
  DROPFILES head{};
  head.pFiles = sizeof(DROPFILES);
  head.pt = point;
  head.fNC = nonClient ? 1 : 0;
  head.fWide = 0;
  std::memcpy(block, &head, sizeof head);
  char* p = block + sizeof(DROPFILES);
  for (const std::string& name : names) {
    const size_t length = std::strlen(name.c_str());
    if (!length) continue;
    std::memcpy(p, name.c_str(), length);
    p += length + 1;
  }
  GlobalUnlock(drop);
  return drop;
}

}  // namespace platform

void DragAcceptFiles(HWND, int32_t) {}

namespace platform {

HWND DropFiles(const std::vector<std::string>&, POINT) { return 0; }

}  // namespace platform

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

void DragAcceptFiles(HWND window, int32_t accept) {
  if (!IsWindow(window)) return;
  const uint32_t style = static_cast<uint32_t>(GetWindowLongA(window, GWL_EXSTYLE));
  const uint32_t changed = accept ? style | WS_EX_ACCEPTFILES : style & ~WS_EX_ACCEPTFILES;
  if (changed != style) SetWindowLongA(window, GWL_EXSTYLE, static_cast<LONG>(changed));
}

namespace platform {

HWND DropFiles(const std::vector<std::string>& paths, POINT screenPoint) {
  bool any = false;
  for (const std::string& path : paths) any = any || (!path.empty() && path[0] != 0);
  if (!any) return 0;
  // The window under the point or the nearest of its ancestors that takes
  // files; a top-level window ends the search.
  HWND target = WindowFromPoint(screenPoint);
  while (target && !(static_cast<uint32_t>(GetWindowLongA(target, GWL_EXSTYLE)) & WS_EX_ACCEPTFILES)) {
    if (!(static_cast<uint32_t>(GetWindowLongA(target, GWL_STYLE)) & WS_CHILD)) return 0;
    target = GetParent(target);
  }
  if (!target) return 0;
  // A window under a disabled window (a modal dialog is up) takes no drop,
  // as it takes no input.
  for (HWND w = target; w;
       w = (static_cast<uint32_t>(GetWindowLongA(w, GWL_STYLE)) & WS_CHILD) ? GetParent(w) : 0) {
    if (!IsWindowEnabled(w)) return 0;
  }
  POINT at = screenPoint;
  ScreenToClient(target, &at);
  RECT client{0, 0, 0, 0};
  GetClientRect(target, &client);
  const bool nonClient =
      at.x < client.left || at.y < client.top || at.x >= client.right || at.y >= client.bottom;
  const HDROP drop = MakeDropBlock(paths, at, nonClient);
  if (!drop) return 0;
  if (!PostMessageA(target, WM_DROPFILES, drop, 0)) {
    GlobalFree(drop);
    return 0;
  }
  return target;
}

}  // namespace platform

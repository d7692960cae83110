// Recorded clip boxes of device contexts (ClipBoxes.h).
#include "platform/win/ClipBoxes.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace {

struct ClipState {
  std::mutex lock;
  std::unordered_map<HDC, RECT> boxes;
};

ClipState& Clips() {
  static ClipState s;
  return s;
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

int32_t IntersectClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!dc) return 0;
  ClipState& s = Clips();
  std::lock_guard<std::mutex> g(s.lock);
  RECT box{left, top, right, bottom};
  auto it = s.boxes.find(dc);
  if (it != s.boxes.end()) {
    const RECT& was = it->second;
    box = RECT{std::max(was.left, left), std::max(was.top, top), std::min(was.right, right),
               std::min(was.bottom, bottom)};
  }
  s.boxes[dc] = box;
  return Empty(box) ? NULLREGION : SIMPLEREGION;
}

int32_t GetClipBox(HDC dc, RECT* out) {
  if (!out) return 0;
  ClipState& s = Clips();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.boxes.find(dc);
  *out = it == s.boxes.end() ? RECT{} : it->second;
  return it == s.boxes.end() || Empty(*out) ? NULLREGION : SIMPLEREGION;
}

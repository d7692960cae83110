// Shell change notices, recorded.
#include "platform/win/ShellNotify.h"

#include <mutex>

namespace platform {
namespace {

// Keeps every notice passed to SHChangeNotify in one process-wide list behind a mutex;
// ShellNotices hands out a copy, so callers read it without the lock.
struct ShellNoticeLog {
  std::mutex lock;
  std::vector<ShellNotice> notices;
};

ShellNoticeLog& NoticeLog() {
  static ShellNoticeLog log;
  return log;
}

}  // namespace

std::vector<ShellNotice> ShellNotices() {
  std::lock_guard<std::mutex> g(NoticeLog().lock);
  return NoticeLog().notices;
}

void ClearShellNotices() {
  std::lock_guard<std::mutex> g(NoticeLog().lock);
  NoticeLog().notices.clear();
}

}  // namespace platform

void SHChangeNotify(int32_t eventId, uint32_t flags, const void* item1, const void* item2) {
  std::lock_guard<std::mutex> g(platform::NoticeLog().lock);
  // Of the items only whether they were null is kept; the pointers are not followed or stored.
  platform::NoticeLog().notices.push_back({eventId, flags, item1 != nullptr, item2 != nullptr});
}

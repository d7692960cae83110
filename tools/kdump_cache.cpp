// kdump on a content cache index ("cache.dir", first bytes "cach"): the
// header (first entry, used length, limit), one line per entry (offset,
// length, data size, flags, data file name, key) walked as far as the
// lengths allow, then the cache's own validator's verdict. A damaged index,
// which the cache treats as missing, is error 12.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/files/fiCache.h"
#include "kdump.h"

namespace {

INT32 Word(const std::vector<UINT8>& b, size_t at) {
  INT32 v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A zero-terminated text of at most `limit` bytes at `at`, cut at the end.
std::string TextAt(const std::vector<UINT8>& b, size_t at, size_t limit) {
  std::string s;
  for (size_t i = at; i < b.size() && i < at + limit && b[i]; ++i)
    s += (b[i] >= 0x20 && b[i] < 0x7F) ? static_cast<char>(b[i]) : '?';
  return s;
}

}  // namespace

bool IsCacheIndexBytes(const std::vector<UINT8>& bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "cach", 4) == 0;
}

int DumpCacheIndex(const std::vector<UINT8>& b) {
  std::printf("cache index: %zu bytes, first entry %d, used length %d, limit %d\n", b.size(), Word(b, 4),
              Word(b, 8), Word(b, 12));
  const INT32 used = Word(b, 8);
  size_t end = used > 0 && static_cast<size_t>(used) < b.size() ? static_cast<size_t>(used) : b.size();
  for (size_t at = 16; at + kCacheEntryFixed <= end;) {
    const INT32 length = Word(b, at);
    const INT32 flags = Word(b, at + 8);
    std::printf(
        "%6zu: length %d, size %d, flags %d%s, file \"%s\", key \"%s\"\n", at, length, Word(b, at + 4), flags,
        (flags & kCacheEntryLocked) ? " (locked)" : "", TextAt(b, at + 12, 16).c_str(),
        TextAt(b, at + kCacheEntryFixed, length > kCacheEntryFixed ? length - kCacheEntryFixed : 0).c_str());
    if (length < kCacheEntryFixed) break;
    at += static_cast<size_t>(length);
  }
  const char* fault = CacheIndexFault(b.data(), static_cast<int64_t>(b.size()));
  if (!fault) {
    std::printf("index is sound\n");
    return 0;
  }
  std::printf("index is damaged: %s\n", fault);
  return Fail(exErrFileCorrupt);
}

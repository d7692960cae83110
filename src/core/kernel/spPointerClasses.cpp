// Reading and writing the pointer-class table, and the table of a host's
// module (its 'PtrC' resource).
#include "core/kernel/spPointerClasses.h"

#include <cstring>

#include "core/kernel/spInstance.h"
#include "platform/win/Resources.h"

namespace {

// Turns pointer-class entries into a flat byte table and back, and fetches the table of a host's
// module. WritePointerClasses and ReadPointerClasses mirror each other field by field, so a change
// to one needs the same change in the other. HostPointerClasses answers the override below when
// one is set, and otherwise parses the module's resource.
const std::vector<spPointerClassEntry>* g_pointerClassOverride = nullptr;

// Low byte first whatever the machine's byte order: 0x01020304 is stored as 04 03 02 01.
void PointerClassPutWord(std::vector<UINT8>* bytes, UINT32 word) {
  for (int i = 0; i < 4; ++i) bytes->push_back(static_cast<UINT8>(word >> (8 * i)));
}

void PointerClassPutName(std::vector<UINT8>* bytes, const std::string& name) {
  bytes->insert(bytes->end(), name.begin(), name.end());
  bytes->push_back(0);
}

// A reader over the bytes that fails for good at the first read past them.
class PointerClassReader {
 public:
  PointerClassReader(const UINT8* bytes, UINT32 size) : at_(bytes), end_(bytes + size) {}

  bool Word(UINT32* word) {
    // Compares the distance left, so no pointer beyond the end is ever formed.
    if (end_ - at_ < 4) return false;
    *word = static_cast<UINT32>(at_[0]) | static_cast<UINT32>(at_[1]) << 8 |
            static_cast<UINT32>(at_[2]) << 16 | static_cast<UINT32>(at_[3]) << 24;
    at_ += 4;
    return true;
  }
  bool Name(std::string* name) {
    // The search is bounded by the bytes left, so an unterminated name fails instead of running
    // on.
    const void* zero = std::memchr(at_, 0, static_cast<size_t>(end_ - at_));
    if (!zero) return false;
    const auto* stop = static_cast<const UINT8*>(zero);
    name->assign(reinterpret_cast<const char*>(at_), static_cast<size_t>(stop - at_));
    at_ = stop + 1;
    return true;
  }
  bool AtEnd() const { return at_ == end_; }
  UINT32 Left() const { return static_cast<UINT32>(end_ - at_); }

 private:
  const UINT8* at_;
  const UINT8* end_;
};

}  // namespace

std::vector<UINT8> WritePointerClasses(const std::vector<spPointerClassEntry>& entries) {
  std::vector<UINT8> bytes;
  PointerClassPutWord(&bytes, static_cast<UINT32>(entries.size()));
  for (const spPointerClassEntry& e : entries) {
    PointerClassPutWord(&bytes, e.offset);
    PointerClassPutName(&bytes, e.className);
    PointerClassPutName(&bytes, e.targetName);
  }
  return bytes;
}

bool ReadPointerClasses(const UINT8* bytes, UINT32 size, std::vector<spPointerClassEntry>* out) {
  out->clear();
  if (!bytes) return false;
  PointerClassReader in(bytes, size);
  UINT32 count = 0;
  // An entry takes at least 6 bytes: a count beyond that is no table.
  if (!in.Word(&count) || count > in.Left() / 6u) return false;
  // The check above bounds this allocation: 100 bytes leave 96 after the count, so at most 16
  // entries.
  out->reserve(count);
  for (UINT32 i = 0; i < count; ++i) {
    spPointerClassEntry e{};
    if (!in.Word(&e.offset) || !in.Name(&e.className) || !in.Name(&e.targetName)) {
      // Drops the entries already read, so a caller never sees part of a table.
      out->clear();
      return false;
    }
    out->push_back(std::move(e));
  }
  if (in.AtEnd()) return true;
  out->clear();
  return false;
}

std::vector<spPointerClassEntry> HostPointerClasses(spInstance* host) {
  if (g_pointerClassOverride) return *g_pointerClassOverride;
  HMODULE module = host ? host->appInstance.word() : 0;
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), kPointerClassResourceType);
  const void* bytes = found ? LockResource(LoadResource(module, found)) : nullptr;
  std::vector<spPointerClassEntry> entries;
  // The result can be ignored because a failed read leaves entries empty.
  if (bytes) ReadPointerClasses(static_cast<const UINT8*>(bytes), SizeofResource(module, found), &entries);
  return entries;
}

void SetPointerClassOverride(const std::vector<spPointerClassEntry>* table) {
  // Keeps the pointer, not a copy: the table must outlive its use here.
  g_pointerClassOverride = table;
}

const std::vector<spPointerClassEntry>* PointerClassOverride() { return g_pointerClassOverride; }

// Resource look-up over a module's parsed tables. A resource handle is an
// object of the handle table that refers to its module's tables weakly and
// names an entry; each entry gets one handle, made when it is first found
// and closed with its module's tables.
#include "platform/win/Resources.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/win/LastError.h"
#include "platform/win/MachineSeams.h"

namespace platform {
namespace {

// The weak pointer matters: the tables close their handles only when they are destroyed, so a
// handle that owned them would keep both alive for good.
struct ResourceObject : KernelObject {
  std::weak_ptr<const ModuleResources> module;
  size_t index = 0;
};

// Folds a to z only, so bytes outside ASCII must match exactly. The end is tested after the
// mismatch, so "ab" against "abc" fails at zero against C.
bool SameText(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
    char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
    if (x != y) return false;
    if (x == 0) return true;
  }
}

// Whether an entry's number or text is the one asked for.
bool Matches(uint32_t number, const char* text, const char* asked) {
  // Integer 0 and a null pointer are the same here, so an entry numbered 0 can't be found by
  // number.
  if (!asked) return false;
  // Must come before SameText: an integer name is a small number in a pointer's place and can't be
  // read as text.
  if (IS_INTRESOURCE(asked)) return text == nullptr && number == reinterpret_cast<uintptr_t>(asked);
  return text != nullptr && SameText(text, asked);
}

// Expects a module already resolved by the caller, and refuses a handle found in another module.
// The answer points into the tables, so the caller must hold `keep` for as long as it uses the
// entry.
const ResourceEntry* EntryOf(HMODULE module, HRSRC resource, std::shared_ptr<const ModuleResources>* keep) {
  auto object = FindHandleOf<ResourceObject>(resource);
  if (!object) return nullptr;
  auto r = object->module.lock();
  if (!r || r != ResourcesOf(module) || object->index >= r->entries.size()) return nullptr;
  *keep = r;
  return &r->entries[object->index];
}

}  // namespace

ModuleResources::~ModuleResources() {
  // The list is empty if nothing was ever found, and a 0 in it marks an entry nobody asked for.
  for (uint32_t h : handles)
    if (h) CloseHandle(h);
}

}  // namespace platform

HRSRC FindResourceA(HMODULE module, const char* name, const char* type) {
  // The return address has to be taken in the called function itself, where it still lies in the
  // module that made the call.
  module = platform::ResolveModule(module, __builtin_return_address(0));
  auto r = platform::ResourcesOf(module);
  if (!r) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  for (size_t i = 0; i < r->entries.size(); ++i) {
    const platform::ResourceEntry& e = r->entries[i];
    if (!platform::Matches(e.type, e.typeName, type) || !platform::Matches(e.id, e.name, name)) continue;
    // Held over both the test and the store, so two threads finding the same entry get one handle.
    std::lock_guard<std::mutex> g(r->handleLock);
    // Slots run parallel to the entries and are made at the first successful find.
    if (r->handles.size() < r->entries.size()) r->handles.resize(r->entries.size(), 0);
    if (r->handles[i] == 0) {
      auto object = std::make_shared<platform::ResourceObject>();
      object->module = r;
      object->index = i;
      r->handles[i] = platform::AddHandle(std::move(object));
    }
    return r->handles[i];
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return 0;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  module = platform::ResolveModule(module, __builtin_return_address(0));
  std::shared_ptr<const platform::ModuleResources> keep;
  return platform::EntryOf(module, resource, &keep) ? resource : 0;
}

const void* LockResource(HGLOBAL loaded) {
  auto object = platform::FindHandleOf<platform::ResourceObject>(loaded);
  if (!object) return nullptr;
  auto r = object->module.lock();
  return r && object->index < r->entries.size() ? r->entries[object->index].data : nullptr;
}

int32_t FreeResource(HGLOBAL) { return 0; }

// Leaves both outputs untouched when it answers false.
bool platform::ResourceBytesOf(HRSRC resource, const void** data, uint32_t* size) {
  auto object = FindHandleOf<ResourceObject>(resource);
  if (!object || !data || !size) return false;
  auto r = object->module.lock();
  if (!r || object->index >= r->entries.size()) return false;
  *data = r->entries[object->index].data;
  *size = r->entries[object->index].size;
  return true;
}

uint32_t SizeofResource(HMODULE module, HRSRC resource) {
  module = platform::ResolveModule(module, __builtin_return_address(0));
  std::shared_ptr<const platform::ModuleResources> keep;
  const platform::ResourceEntry* e = platform::EntryOf(module, resource, &keep);
  return e ? e->size : 0;
}

namespace platform {
namespace {

struct StringTexts {
  std::mutex lock;
  std::map<uint32_t, std::string> texts;
};

StringTexts& SetStrings() {
  static StringTexts s;
  return s;
}

// A module that is not registered does not count as the program, but 0 does.
bool IsProgramModule(HMODULE module) {
  std::string file;
  bool program = false;
  return module == 0 || (RegisteredModuleFile(module, &file, &program) && program);
}

// Copies a string set for the program, if there is one.
bool LoadSetString(HMODULE module, uint32_t id, char* buffer, int32_t size, int32_t* copied) {
  // Held through the copy, since SetProgramString may replace or erase the text from another
  // thread.
  std::lock_guard<std::mutex> g(SetStrings().lock);
  auto found = SetStrings().texts.find(id);
  if (found == SetStrings().texts.end() || !IsProgramModule(module)) return false;
  const std::string& text = found->second;
  // Needs size of at least 1, which LoadStringA checks. With "Hello", size 6 copies all 5 bytes,
  // while size 4 copies 3 and the terminator.
  size_t n = text.size() < static_cast<size_t>(size) ? text.size() : static_cast<size_t>(size) - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  *copied = static_cast<int32_t>(n);
  return true;
}

}  // namespace

// A null text removes the entry, so the module's own string shows again; an empty text stays set
// and hides it.
void SetProgramString(uint32_t id, const char* text) {
  std::lock_guard<std::mutex> g(SetStrings().lock);
  if (text)
    SetStrings().texts[id] = text;
  else
    SetStrings().texts.erase(id);
}

}  // namespace platform

int32_t LoadStringA(HMODULE module, uint32_t id, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  // Resolved before FindResourceA is called, because the return address seen there would lie in
  // this function.
  module = platform::ResolveModule(module, __builtin_return_address(0));
  int32_t copied = 0;
  if (platform::LoadSetString(module, id, buffer, size, &copied)) return copied;
  // A larger id would lose its high bits in the cast: 0x10001 would find string 1. Such ids can
  // only come from SetProgramString.
  HRSRC found =
      id <= 0xFFFF ? FindResourceA(module, MAKEINTRESOURCEA(static_cast<uint16_t>(id)), RT_STRING) : 0;
  std::shared_ptr<const platform::ModuleResources> keep;
  const platform::ResourceEntry* e = found ? platform::EntryOf(module, found, &keep) : nullptr;
  if (!e) {
    buffer[0] = 0;
    return 0;
  }
  uint32_t n = e->size < static_cast<uint32_t>(size) ? e->size : static_cast<uint32_t>(size) - 1;
  std::memcpy(buffer, e->data, n);
  buffer[n] = 0;
  return static_cast<int32_t>(n);
}

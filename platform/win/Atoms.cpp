// Global atoms and window properties (Atoms.h), each table under one lock.
#include "platform/win/Atoms.h"

#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/win/Desktop.h"

namespace platform {
namespace {

constexpr ATOM kFirstAtom = 0xC000;

struct AtomEntry {
  std::string name;
  int32_t count = 0;
  std::string key;  // the name in upper case: its property key
};

struct AtomState {
  std::mutex lock;
  std::map<std::string, ATOM> byName;  // by upper-case text
  std::map<ATOM, AtomEntry> byAtom;
  uint32_t next = kFirstAtom;
  std::unordered_map<HWND, std::map<std::string, HANDLE>> props;  // by window, then by upper-case name
};

AtomState& Atoms() {
  static AtomState s;
  return s;
}

std::string Upper(const char* text) {
  std::string key(text);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

bool IsIntAtom(const char* name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

// Window procedures read a property by its atom on every message, so each
// thread remembers its last such read of a live window. Every change that
// could alter the answer (a property set or removed, an atom added or
// deleted, a window ending) counts one on, which forgets it.
std::atomic<uint32_t> gPropChanges{0};

void PropsChanged() { gPropChanges.fetch_add(1, std::memory_order_acq_rel); }

struct PropRead {
  HWND window = 0;
  uintptr_t atom = 0;
  uint32_t changes = 0;
  HANDLE value = 0;
};

PropRead& LastPropRead() {
  [[gnu::tls_model("initial-exec")]] thread_local PropRead last;
  return last;
}

// The property key of a name: an atom's own key, or a text name's upper
// case made in `scratch`; null for an integer atom that names nothing.
// Call with the lock held.
const std::string* PropKey(AtomState& s, const char* name, std::string* scratch) {
  if (!IsIntAtom(name)) {
    *scratch = Upper(name);
    return scratch;
  }
  auto it = s.byAtom.find(static_cast<ATOM>(reinterpret_cast<uintptr_t>(name)));
  return it == s.byAtom.end() ? nullptr : &it->second.key;
}

}  // namespace

int32_t GlobalAtomCount(ATOM atom) {
  AtomState& s = Atoms();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.byAtom.find(atom);
  return it == s.byAtom.end() ? 0 : it->second.count;
}

void WindowPropsEnded() { PropsChanged(); }

}  // namespace platform

using platform::Atoms;
using platform::AtomState;

ATOM GlobalAddAtomA(const char* name) {
  if (!name || platform::IsIntAtom(name)) return 0;
  AtomState& s = Atoms();
  std::lock_guard<std::mutex> g(s.lock);
  const std::string key = platform::Upper(name);
  auto it = s.byName.find(key);
  if (it != s.byName.end()) {
    ++s.byAtom[it->second].count;
    return it->second;
  }
  // Atoms are never reused until the numbers run out.
  for (uint32_t tries = 0; tries < 0x4000; ++tries) {
    const ATOM atom = static_cast<ATOM>(s.next);
    s.next = s.next >= 0xFFFF ? platform::kFirstAtom : s.next + 1;
    if (s.byAtom.count(atom)) continue;
    s.byName[key] = atom;
    s.byAtom[atom] = platform::AtomEntry{name, 1, key};
    platform::PropsChanged();
    return atom;
  }
  return 0;
}

ATOM GlobalFindAtomA(const char* name) {
  if (!name || platform::IsIntAtom(name)) return 0;
  AtomState& s = Atoms();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.byName.find(platform::Upper(name));
  return it == s.byName.end() ? 0 : it->second;
}

ATOM GlobalDeleteAtom(ATOM atom) {
  AtomState& s = Atoms();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.byAtom.find(atom);
  if (it == s.byAtom.end()) return atom;
  if (--it->second.count <= 0) {
    s.byName.erase(it->second.key);
    s.byAtom.erase(it);
    platform::PropsChanged();
  }
  return 0;
}

uint32_t GlobalGetAtomNameA(ATOM atom, char* out, int32_t size) {
  AtomState& s = Atoms();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.byAtom.find(atom);
  if (it == s.byAtom.end() || !out || size <= 0) return 0;
  const std::string& name = it->second.name;
  const size_t n = name.size() < static_cast<size_t>(size - 1) ? name.size() : static_cast<size_t>(size - 1);
  name.copy(out, n);
  out[n] = 0;
  return static_cast<uint32_t>(n);
}

int32_t SetPropA(HWND window, const char* name, HANDLE value) {
  if (!name || !IsWindow(window)) return 0;
  AtomState& s = Atoms();
  std::lock_guard<std::mutex> g(s.lock);
  std::string scratch;
  const std::string* key = platform::PropKey(s, name, &scratch);
  if (!key) return 0;
  s.props[window][*key] = value;
  platform::PropsChanged();
  return 1;
}

HANDLE GetPropA(HWND window, const char* name) {
  if (!name) return 0;
  const auto atom = reinterpret_cast<uintptr_t>(name);
  platform::PropRead& last = platform::LastPropRead();
  const uint32_t changes = platform::gPropChanges.load(std::memory_order_acquire);
  if (platform::IsIntAtom(name) && window && last.window == window && last.atom == atom &&
      last.changes == changes)
    return last.value;
  if (!IsWindow(window)) return platform::RemoteGetProp(window, name);
  AtomState& s = Atoms();
  std::lock_guard<std::mutex> g(s.lock);
  std::string scratch;
  const std::string* key = platform::PropKey(s, name, &scratch);
  if (!key) return 0;
  HANDLE value = 0;
  if (auto w = s.props.find(window); w != s.props.end())
    if (auto it = w->second.find(*key); it != w->second.end()) value = it->second;
  if (platform::IsIntAtom(name)) last = platform::PropRead{window, atom, changes, value};
  return value;
}

HANDLE RemovePropA(HWND window, const char* name) {
  if (!name) return 0;
  AtomState& s = Atoms();
  std::lock_guard<std::mutex> g(s.lock);
  std::string scratch;
  const std::string* key = platform::PropKey(s, name, &scratch);
  if (!key) return 0;
  auto w = s.props.find(window);
  if (w == s.props.end()) return 0;
  auto it = w->second.find(*key);
  if (it == w->second.end()) return 0;
  const HANDLE value = it->second;
  w->second.erase(it);
  if (w->second.empty()) s.props.erase(w);
  platform::PropsChanged();
  return value;
}

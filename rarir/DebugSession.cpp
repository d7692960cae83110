// The debug session's state: the lock and the break event, the windows and
// the page, the script table with its name parts, and the ordered list of
// breakpoints.
#include "rarir/DebugSession.h"

#include <cctype>
#include <cstring>

#include "platform/win/Sync.h"
#include "platform/win/Threads.h"
#include "rarir/ScriptText.h"

namespace {

// The script table grows by this many records at a time.
constexpr size_t kScriptGrowth = 16;

// The name part of a path: the text after its last ':' or '\' (a path of
// forward slashes alone is a name as a whole), cut to the name field.
void NamePart(const CHAR* path, CHAR (&name)[kScriptNameChars]) {
  // Each separator moves the start forward, so "C:\src\Main.as" gives "Main.as", and a path that
  // ends in a separator gives an empty name.
  const CHAR* part = path;
  for (const CHAR* p = path; *p; ++p)
    if (*p == ':' || *p == '\\') part = p + 1;
  std::strncpy(name, part, kScriptNameChars - 1);
  name[kScriptNameChars - 1] = 0;
}

bool SameIgnoringCase(const CHAR* a, const CHAR* b) {
  for (;; ++a, ++b) {
    // The cast matters: tolower is undefined for negative values, which a signed character above
    // 127 would give.
    const int x = std::tolower(static_cast<unsigned char>(*a));
    const int y = std::tolower(static_cast<unsigned char>(*b));
    if (x != y) return false;
    if (x == 0) return true;
  }
}

// Copies at most size - 1 characters of the text and terminates.
void CopyCut(CHAR* buffer, UINT32 size, const CHAR* text) {
  // The size must be at least 1, since size - 1 would wrap at 0; the public getters turn away
  // sizes below 2 beforehand.
  std::strncpy(buffer, text, size - 1);
  buffer[size - 1] = 0;
}

// Constructed with the program's other statics, before main.
DebugSession theSession;

}  // namespace

DebugSession& TheDebugSession() { return theSession; }

DebugSession::DebugSession() {
  breakEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  lock = CreateMutexA(nullptr, FALSE, nullptr);
}

DebugSession::~DebugSession() {
  // A record has no destructor of its own, so its owned text is freed here by hand.
  for (ScriptRecord& r : scripts) FreeScriptText(r.text);
  CloseHandle(breakEvent);
  CloseHandle(lock);
}

// A Windows mutex may be taken again by the thread that holds it, and each Lock then needs its own
// Unlock.
void DebugSession::Lock() { WaitForSingleObject(lock, INFINITE); }

void DebugSession::Unlock() { ReleaseMutex(lock); }

void DebugSession::GetWindowRect(RECT* out) const {
  if (out) *out = windowRect;
}

void DebugSession::SetWindowRect(const RECT* rect) {
  if (rect) windowRect = *rect;
}

INT32 DebugSession::GetStopped(CDebugControl** control) const {
  if (control) *control = stoppedControl;
  return stopped;
}

void DebugSession::SetStopped(INT32 flag, CDebugControl* control) {
  stoppedControl = control;
  if (flag) {
    stopped = 1;
    // Drops a signal that no engine consumed, which would otherwise let the next wait through at
    // once.
    ResetEvent(breakEvent);
  } else {
    stopped = 0;
    // If nobody is waiting, the event stays signalled until one wait consumes it or the next stop
    // resets it.
    SetEvent(breakEvent);
  }
}

void DebugSession::SetPage(const CHAR* text) {
  if (!text) return;
  // strncpy fills the rest of the field with zeros, so a shorter page leaves nothing of the
  // previous one for GetPage's fixed-length copy to pick up.
  std::strncpy(page, text, kPageChars);
  page[kPageChars - 1] = 0;
}

void DebugSession::GetPage(CHAR* buffer, UINT32 size) const {
  if (!buffer || size == 0) return;
  // Keeps the copy inside the page field; for a larger buffer the terminator then lands at index
  // 255.
  if (size > kPageChars) size = kPageChars;
  std::memcpy(buffer, page, size);
  buffer[size - 1] = 0;
}

const ScriptRecord* DebugSession::Record(INT32 index) const {
  return index >= 0 && index < ScriptCount() ? &scripts[index] : nullptr;
}

ScriptRecord* DebugSession::Record(INT32 index) {
  return index >= 0 && index < ScriptCount() ? &scripts[index] : nullptr;
}

INT32 DebugSession::AddScript(const CHAR* path) {
  if (!path) return -1;
  // Growing can move the records, so a ScriptRecord pointer must not be kept across this call. The
  // index stays good, as records are only appended.
  if (scripts.size() == scripts.capacity()) scripts.reserve(scripts.size() + kScriptGrowth);
  ScriptRecord& r = scripts.emplace_back();
  // Allowed because a record holds only plain values, pointers and arrays; a member such as
  // std::string would rule it out.
  std::memset(&r, 0, sizeof(r));
  NamePart(path, r.name);
  CopyCut(r.path, kScriptPathChars, path);
  return ScriptCount() - 1;
}

INT32 DebugSession::FindScript(const CHAR* path) const {
  if (!path) return -1;
  CHAR name[kScriptNameChars];
  NamePart(path, name);
  // Only name parts are compared, so "C:\a\Main.as" finds a record made from "D:\b\main.as". With
  // equal names the lowest index wins.
  for (size_t i = 0; i < scripts.size(); ++i)
    if (SameIgnoringCase(scripts[i].name, name)) return static_cast<INT32>(i);
  return -1;
}

INT32 DebugSession::IsScriptLoaded(INT32 index) const {
  const ScriptRecord* r = Record(index);
  return r ? r->loaded : 0;
}

void DebugSession::SetScriptLoaded(INT32 index, INT32 value) {
  if (ScriptRecord* r = Record(index)) r->loaded = value;
}

ScriptText* DebugSession::GetScriptText(INT32 index) const {
  const ScriptRecord* r = Record(index);
  return r ? r->text : nullptr;
}

void DebugSession::SetScriptText(INT32 index, ScriptText* text) {
  ScriptRecord* r = Record(index);
  // For an index outside the table the text is not taken over and remains the caller's.
  if (!r) return;
  // Setting the same text again must not free it, as the record goes on using it.
  if (r->text != text) FreeScriptText(r->text);
  r->text = text;
}

void DebugSession::GetScriptName(INT32 index, CHAR* buffer, UINT32 size) const {
  if (!buffer || size < 2) return;
  const ScriptRecord* r = Record(index);
  CopyCut(buffer, size, r ? r->name : "");
}

void DebugSession::GetScriptPath(INT32 index, CHAR* buffer, UINT32 size) const {
  if (!buffer || size < 2) return;
  const ScriptRecord* r = Record(index);
  CopyCut(buffer, size, r ? r->path : "");
}

void DebugSession::SetScriptPath(INT32 index, const CHAR* path) {
  ScriptRecord* r = Record(index);
  if (!r || !path) return;
  // The old path is wiped before the copy, so the argument must not point into this record's own
  // path.
  std::memset(r->path, 0, sizeof(r->path));
  CopyCut(r->path, kScriptPathChars, path);
}

size_t DebugSession::IndexOf(const BreakpointEntry* entry) const {
  // Compares addresses without reading through the pointer, so null or an entry already removed
  // simply gives the list's size.
  size_t i = 0;
  while (i < breakpoints.size() && breakpoints[i].get() != entry) ++i;
  return i;
}

BreakpointEntry* DebugSession::AddBreakpoint(INT32 scriptIndex, UINT32 line) {
  // An existing entry keeps its state and condition, so adding a disabled breakpoint again does
  // not enable it.
  if (BreakpointEntry* existing = FindBreakpoint(scriptIndex, line)) return existing;
  size_t at = 0;
  while (at < breakpoints.size()) {
    const BreakpointEntry& e = *breakpoints[at];
    // Stops at the first entry that sorts after the new one. With (0,5), (0,12), (1,3) in the
    // list, (0,8) is inserted at position 1.
    if (e.scriptIndex > scriptIndex || (e.scriptIndex == scriptIndex && e.line > line)) break;
    ++at;
  }
  // Each entry has its own allocation, so the pointers handed out stay valid while the list shifts
  // or grows, until that entry is removed.
  auto entry = std::make_unique<BreakpointEntry>(BreakpointEntry{scriptIndex, line, 1, std::string()});
  BreakpointEntry* made = entry.get();
  breakpoints.insert(breakpoints.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  return made;
}

BreakpointEntry* DebugSession::FindBreakpoint(INT32 scriptIndex, UINT32 line) const {
  for (const auto& e : breakpoints)
    if (e->scriptIndex == scriptIndex && e->line == line) return e.get();
  return nullptr;
}

BreakpointEntry* DebugSession::FirstBreakpoint(INT32 scriptIndex) const {
  for (const auto& e : breakpoints)
    if (scriptIndex == -1 || e->scriptIndex == scriptIndex) return e.get();
  return nullptr;
}

BreakpointEntry* DebugSession::NextBreakpoint(INT32 scriptIndex, const BreakpointEntry* entry) const {
  const size_t i = IndexOf(entry);
  // Covers both the last entry and one that is not in the list, for which i is already the size.
  if (i + 1 >= breakpoints.size()) return nullptr;
  BreakpointEntry* next = breakpoints[i + 1].get();
  // The order keeps a script's entries side by side, so the first entry of another script ends the
  // walk.
  return scriptIndex == -1 || next->scriptIndex == scriptIndex ? next : nullptr;
}

void DebugSession::GetBreakpoint(const BreakpointEntry* entry, INT32* scriptIndex, UINT32* line,
                                 INT32* state) const {
  if (!entry) return;
  if (scriptIndex) *scriptIndex = entry->scriptIndex;
  if (line) *line = entry->line;
  if (state) *state = entry->state;
}

void DebugSession::GetBreakpointWithCondition(const BreakpointEntry* entry, INT32* scriptIndex, UINT32* line,
                                              INT32* state, std::string* condition) const {
  if (!entry) return;
  GetBreakpoint(entry, scriptIndex, line, state);
  if (condition) *condition = entry->condition;
}

void DebugSession::SetBreakpointState(BreakpointEntry* entry, INT32 state) {
  if (entry) entry->state = state;
}

void DebugSession::SetBreakpointStateAndCondition(BreakpointEntry* entry, INT32 state,
                                                  const CHAR* condition) {
  if (!entry) return;
  entry->state = state;
  // A null condition makes the breakpoint unconditional.
  entry->condition = condition ? condition : "";
}

void DebugSession::RemoveBreakpoint(BreakpointEntry* entry) {
  const size_t i = IndexOf(entry);
  // Erasing frees the entry, so a caller walking the list must fetch the next one first. An
  // unknown entry removes nothing.
  if (i < breakpoints.size()) breakpoints.erase(breakpoints.begin() + static_cast<std::ptrdiff_t>(i));
}

// The debugger's session state, shared by its user-interface thread and its
// debug thread (which runs the browser, the player control and the engine):
// the running debug thread, the two windows, the page to open, whether the
// engine waits at a break and for which debug control, the event it waits
// on, the table of script source files and the user's breakpoints. One
// mutex guards it; every operation but Lock and Unlock expects it held.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "generic/Types.h"
#include "platform/win/Handles.h"
#include "platform/win/User.h"

class CDbgThread;
struct CDebugControl;
struct ScriptText;

// Field widths: a name part and a path, each with its terminating zero.
constexpr UINT32 kScriptNameChars = 64;
constexpr UINT32 kScriptPathChars = 256;
constexpr UINT32 kPageChars = 256;

// One source file the session knows. Its index in the table is the script
// index used everywhere in the debugger; records are only appended.
struct ScriptRecord {
  INT32 loaded;                 // 1 once the source was opened and read
  ScriptText* text;             // the loaded source, owned; null until loaded
  CHAR name[kScriptNameChars];  // the name part of the path
  CHAR path[kScriptPathChars];  // the path as the compiler, a document or a search gave it
};

// One user breakpoint; at most one per script index and line.
struct BreakpointEntry {
  INT32 scriptIndex;
  UINT32 line;            // 1-based source line
  INT32 state;            // 1 enabled, 0 disabled
  std::string condition;  // empty when unconditional
};

class DebugSession {
 public:
  // Creates the mutex (not owned) and the auto-reset event (not signalled).
  DebugSession();
  // Frees every record's text, closes the event and the mutex.
  ~DebugSession();
  DebugSession(const DebugSession&) = delete;
  DebugSession& operator=(const DebugSession&) = delete;

  // Waits without limit for the mutex; releases it.
  void Lock();
  void Unlock();

  CDbgThread* GetThread() const { return thread; }
  void SetThread(CDbgThread* t) { thread = t; }
  HWND GetMainWindow() const { return mainWindow; }
  void SetMainWindow(HWND w) { mainWindow = w; }
  HWND GetDebugWindow() const { return debugWindow; }
  void SetDebugWindow(HWND w) { debugWindow = w; }
  // The step flag is also written without the lock (the debug control's
  // SetStepping), so it is an atomic word.
  INT32 GetStepFlag() const { return stepFlag.load(); }
  void SetStepFlag(INT32 flag) { stepFlag.store(flag); }
  // Copies the debug frame's rectangle out or in; nothing for null.
  void GetWindowRect(RECT* out) const;
  void SetWindowRect(const RECT* rect);

  // Whether the engine waits at a break; the control that stopped it (or
  // was last resumed) goes through the pointer when it is not null.
  INT32 GetStopped(CDebugControl** control) const;
  // A non-zero flag enters the stopped state and resets the event; 0 leaves
  // it and sets the event, which releases exactly one waiting engine.
  void SetStopped(INT32 flag, CDebugControl* control);
  HANDLE GetBreakEvent() const { return breakEvent; }

  // The page: at most 255 characters are kept. GetPage copies into a buffer
  // of `size` characters (cut to 256) and terminates at size - 1; nothing
  // for a null buffer or a size of 0.
  void SetPage(const CHAR* text);
  void GetPage(CHAR* buffer, UINT32 size) const;

  // --- Script table ---
  INT32 ScriptCount() const { return static_cast<INT32>(scripts.size()); }
  // Appends a record for the path: its name part (the text after the last
  // ':' or '\', at most 63 characters) and the path (at most 255). Answers
  // the new index; -1 for a null path.
  INT32 AddScript(const CHAR* path);
  // The first record whose name equals the path's name part, letter case
  // aside; -1 when none or for a null path.
  INT32 FindScript(const CHAR* path) const;
  // Reads and writes of a record's fields: an index outside the table reads
  // as 0 or null and writes nothing. A new text replaces (and frees) the
  // record's old one.
  INT32 IsScriptLoaded(INT32 index) const;
  void SetScriptLoaded(INT32 index, INT32 value);
  ScriptText* GetScriptText(INT32 index) const;
  void SetScriptText(INT32 index, ScriptText* text);
  // Copy at most size - 1 characters and terminate; nothing for a null
  // buffer or a size below 2; an index outside the table gives "".
  void GetScriptName(INT32 index, CHAR* buffer, UINT32 size) const;
  void GetScriptPath(INT32 index, CHAR* buffer, UINT32 size) const;
  // Replaces the path (at most 255 characters) of a record in the table.
  void SetScriptPath(INT32 index, const CHAR* path);

  // --- Breakpoints, ordered by script index and then line ---
  INT32 BreakpointCount() const { return static_cast<INT32>(breakpoints.size()); }
  // The entry of the pair: an existing one unchanged, else a new enabled,
  // unconditional one inserted in order.
  BreakpointEntry* AddBreakpoint(INT32 scriptIndex, UINT32 line);
  BreakpointEntry* FindBreakpoint(INT32 scriptIndex, UINT32 line) const;
  // The first entry of the script, or of all for script index -1.
  BreakpointEntry* FirstBreakpoint(INT32 scriptIndex) const;
  // The entry after `entry`; null at the end or, for a script index other
  // than -1, when the next belongs to another script.
  BreakpointEntry* NextBreakpoint(INT32 scriptIndex, const BreakpointEntry* entry) const;
  // Each out pointer may be null.
  void GetBreakpoint(const BreakpointEntry* entry, INT32* scriptIndex, UINT32* line, INT32* state) const;
  void GetBreakpointWithCondition(const BreakpointEntry* entry, INT32* scriptIndex, UINT32* line,
                                  INT32* state, std::string* condition) const;
  void SetBreakpointState(BreakpointEntry* entry, INT32 state);
  void SetBreakpointStateAndCondition(BreakpointEntry* entry, INT32 state, const CHAR* condition);
  // Unlinks and frees the entry.
  void RemoveBreakpoint(BreakpointEntry* entry);

 private:
  // The position of an entry in the list, or breakpoints.size() when it is none of ours.
  size_t IndexOf(const BreakpointEntry* entry) const;
  const ScriptRecord* Record(INT32 index) const;
  ScriptRecord* Record(INT32 index);

  // Fields in the order the session keeps them.
  CDbgThread* thread = nullptr;
  HWND mainWindow = 0;
  HWND debugWindow = 0;
  RECT windowRect = {0, 0, 640, 480};
  std::atomic<INT32> stepFlag{0};
  INT32 stopped = 0;
  CDebugControl* stoppedControl = nullptr;
  HANDLE breakEvent = 0;
  HANDLE lock = 0;
  CHAR page[kPageChars] = {};
  std::vector<ScriptRecord> scripts;  // grown 16 records at a time
  std::vector<std::unique_ptr<BreakpointEntry>> breakpoints;
};

// The process's one session, constructed before main runs.
DebugSession& TheDebugSession();

// The debugger's document: the ".scp" archive both ways, new and opened
// documents, and loading script sources into their line tables.
#include "rarir/RarirDoc.h"

#include <cstring>
#include <vector>

#include "platform/mfc/Archive.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/DefDlgProc.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Files.h"
#include "platform/win/Menus.h"
#include "platform/win/PopupMenus.h"
#include "platform/win/Resources.h"
#include "platform/win/User.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"
#include "rarir/DbgThread.h"
#include "rarir/DebugControl.h"
#include "rarir/DebugSession.h"
#include "rarir/RarirDialogs.h"
#include "rarir/ScriptText.h"

namespace {

// A regular file opened for shared reading; INVALID_HANDLE_VALUE when the
// path names none (a folder, a device or a FIFO is refused before it is
// opened: a FIFO's opening would wait for a writer and a device never ends).
HANDLE OpenRegularFile(const CHAR* path) {
  platform::FileStamp stamp;
  // Null and empty paths are refused here, so callers can pass a stored path unchecked and need
  // only compare the result with INVALID_HANDLE_VALUE.
  if (!path || !path[0] || !platform::GetFileStamp(path, &stamp)) return INVALID_HANDLE_VALUE;
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
}

// The whole of an open file of 1 to kMostDocumentFileBytes bytes; false for
// an empty or larger file or a failed read.
bool ReadOpenFile(HANDLE file, std::vector<UINT8>* out) {
  // Seeking to the end gives the size: the return value is its low 32 bits and `high` the rest. A
  // nonzero `high` means 4 GB or more and is refused along with an empty file.
  INT32 high = 0;
  const UINT32 size = SetFilePointer(file, 0, &high, FILE_END);
  if (size == INVALID_SET_FILE_POINTER || high != 0 || size == 0 || size > kMostDocumentFileBytes)
    return false;
  // The size query left the position at the end, and ReadFile starts at the current position, so
  // without this rewind it would read nothing.
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0) return false;
  out->resize(size);
  UINT32 done = 0;
  // A short read counts as failure, so a true result means `out` holds exactly `size` bytes.
  return ReadFile(file, out->data(), size, &done, nullptr) && done == size;
}

// What a ".scp" archive holds, read whole before anything reaches the session.
struct ScpContents {
  std::string page;
  std::string scriptFolder;
  RECT windowRect;
  std::vector<std::string> paths;
  struct Breakpoint {
    // `script` is a position in this struct's `paths`, counted from 0. It matches a session index
    // only when saving; loading has to translate it.
    INT32 script, line, state;
  };
  std::vector<Breakpoint> breakpoints;
};

// Reads the archive in the order it is stored. Every count is believed only
// when the bytes left can hold that many entries (a string takes at least
// one byte, a breakpoint twelve), so a damaged count cannot make the reader
// reserve memory the file does not back; a breakpoint naming a script
// outside the file's own list is damage too.
ScpContents ReadScp(CArchive& ar) {
  ScpContents scp;
  ar >> scp.page >> scp.scriptFolder;
  ar >> scp.windowRect.left >> scp.windowRect.top >> scp.windowRect.right >> scp.windowRect.bottom;
  INT32 count;
  ar >> count;
  // The smallest entry is one byte, so with 10 bytes left a count of 10 passes and 11 throws
  // before the resize.
  if (count < 0 || static_cast<UINT32>(count) > ar.BytesLeft())
    throw CArchiveException(CArchiveException::endOfFile);
  scp.paths.resize(static_cast<size_t>(count));
  for (std::string& path : scp.paths) ar >> path;
  ar >> count;
  // Three INT32 values make 12 bytes, so 30 bytes left can back at most 2 breakpoints and a count
  // of 3 throws.
  if (count < 0 || static_cast<UINT32>(count) > ar.BytesLeft() / 12)
    throw CArchiveException(CArchiveException::endOfFile);
  scp.breakpoints.resize(static_cast<size_t>(count));
  for (ScpContents::Breakpoint& b : scp.breakpoints) {
    ar >> b.script >> b.line >> b.state;
    // With two paths only 0 and 1 pass. Serialize relies on this check when it uses the value as a
    // subscript without testing it again.
    if (b.script < 0 || static_cast<size_t>(b.script) >= scp.paths.size())
      throw CArchiveException(CArchiveException::badIndex);
  }
  return scp;
}

// Must write the fields in exactly the order and widths ReadScp reads them, each count ahead of
// its entries. The archive carries no field names, so a change to one function needs the same
// change in the other.
void WriteScp(CArchive& ar, const ScpContents& scp) {
  ar << scp.page << scp.scriptFolder;
  ar << scp.windowRect.left << scp.windowRect.top << scp.windowRect.right << scp.windowRect.bottom;
  ar << static_cast<INT32>(scp.paths.size());
  for (const std::string& path : scp.paths) ar << path;
  ar << static_cast<INT32>(scp.breakpoints.size());
  for (const ScpContents::Breakpoint& b : scp.breakpoints) ar << b.script << b.line << b.state;
}

}  // namespace

// The framework creates the document from its run-time class with no arguments, which is how the
// constructor comes to fall back on TheDebugSession().
IMPLEMENT_DYNCREATE(CRarirDoc, CDocument)

BEGIN_MESSAGE_MAP(CRarirDoc, CDocument)
ON_COMMAND(kCommandGo, OnDebugGo)
ON_COMMAND(kCommandStep, OnDebugStep)
ON_COMMAND(kCommandPause, OnDebugPause)
ON_COMMAND(kCommandKill, OnDebugKill)
ON_COMMAND(kCommandRemoveAll, OnRemoveAllBreakpoints)
ON_COMMAND(kCommandProperties, OnProperties)
ON_COMMAND_RANGE(kFirstScriptCommand, kLastScriptCommand, OnShowScript)
ON_UPDATE_COMMAND_UI(kCommandGo, OnUpdateCommand)
ON_UPDATE_COMMAND_UI(kCommandStep, OnUpdateCommand)
ON_UPDATE_COMMAND_UI(kCommandPause, OnUpdateCommand)
ON_UPDATE_COMMAND_UI(kCommandKill, OnUpdateCommand)
ON_UPDATE_COMMAND_UI(kCommandRemoveAll, OnUpdateCommand)
ON_UPDATE_COMMAND_UI(kCommandProperties, OnUpdateCommand)
END_MESSAGE_MAP()

CRarirDoc::CRarirDoc(DebugSession* s) : session(s ? *s : TheDebugSession()) {}

// One handler serves all the mapped commands; m_nID tells IsCommandEnabled which one is being
// asked about.
void CRarirDoc::OnUpdateCommand(CCmdUI* pCmdUI) { pCmdUI->Enable(IsCommandEnabled(pCmdUI->m_nID)); }

BOOL CRarirDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  tabWidth = 4;
  // -1 matches no script index, so a first OnShowScript for script 0 is not dismissed as already
  // shown.
  shownScript = -1;
  breakScript = -1;
  breakLine = 0;
  editable = 1;
  return TRUE;
}

BOOL CRarirDoc::OnOpenDocument(LPCTSTR path) {
  const CHAR* dot = std::strrchr(path, '.');
  // A web page is not an archive: it starts a new document with that page to debug. The match is
  // on the text after the last dot and is case-sensitive, so "a.b.html" is a page while "a.HTML"
  // is read as an archive.
  if (dot && (std::strcmp(dot, ".htm") == 0 || std::strcmp(dot, ".html") == 0)) {
    OnNewDocument();
    page = path;
    return TRUE;
  }
  std::vector<UINT8> bytes;
  const HANDLE file = OpenRegularFile(path);
  bool read = false;
  if (file != INVALID_HANDLE_VALUE) {
    read = ReadOpenFile(file, &bytes);
    // The bytes are in memory by now, so the file is not held open while Serialize runs, which may
    // wait on a file dialog.
    CloseHandle(file);
  }
  if (read) {
    try {
      CArchive ar(bytes.data(), bytes.size());
      DeleteContents();
      Serialize(ar);
      // Has to follow Serialize, because LoadScriptSource sets the modified flag for each script
      // it gives a text; otherwise a document just opened would count as changed.
      SetModifiedFlag(FALSE);
      return TRUE;
    } catch (const CArchiveException&) {
    }
  }
  // Reached when the file could not be read and when the archive threw. The lock covers only
  // fetching the window, not the message box, which waits for the user.
  session.Lock();
  const HWND owner = session.GetMainWindow();
  session.Unlock();
  MessageBoxA(owner, kFailedToOpenDocument, kDocumentCaption, MB_OK | MB_ICONEXCLAMATION);
  return FALSE;
}

void CRarirDoc::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // Taken under the lock, written after it.
    ScpContents scp;
    scp.page = page;
    scp.scriptFolder = scriptFolder;
    session.Lock();
    session.GetWindowRect(&scp.windowRect);
    // Paths are pushed from index 0 without gaps, so each session index equals its position in the
    // file and b.script can be stored unchanged. One lock around both loops keeps the two lists in
    // step.
    for (INT32 i = 0; i < session.ScriptCount(); ++i) {
      CHAR path[kScriptPathChars];
      session.GetScriptPath(i, path, sizeof(path));
      scp.paths.push_back(path);
    }
    // A script of -1 walks the breakpoints of all scripts, where LoadScriptSource passes an index
    // to get one script's.
    for (BreakpointEntry* e = session.FirstBreakpoint(-1); e; e = session.NextBreakpoint(-1, e)) {
      ScpContents::Breakpoint b;
      UINT32 line;
      session.GetBreakpoint(e, &b.script, &line, &b.state);
      b.line = static_cast<INT32>(line);
      scp.breakpoints.push_back(b);
    }
    session.Unlock();
    WriteScp(ar, scp);
    return;
  }

  // A damaged archive throws here, before the page, the folder or the session is assigned anything
  // from it.
  ScpContents scp = ReadScp(ar);
  // The file's script indices are positions in its own list; its scripts
  // go after those the session already has (a second document in the same
  // process), so its breakpoints and loads are moved with them.
  std::vector<INT32> indices;
  page = scp.page;
  scriptFolder = scp.scriptFolder;
  session.Lock();
  session.SetWindowRect(&scp.windowRect);
  // Position in `indices` is the file's index and the value is the session's. If AddScript returns
  // 2 and 3 for the file's two scripts, a stored breakpoint on script 1 is added to script 3.
  for (const std::string& path : scp.paths) indices.push_back(session.AddScript(path.c_str()));
  for (const ScpContents::Breakpoint& b : scp.breakpoints) {
    BreakpointEntry* e =
        session.AddBreakpoint(indices[static_cast<size_t>(b.script)], static_cast<UINT32>(b.line));
    if (e) session.SetBreakpointState(e, b.state);
  }
  const HWND main = session.GetMainWindow();
  session.Unlock();
  // The fifth popup of the main frame's menu, "&Windows".
  const HMENU windows = main ? GetSubMenu(GetMenu(main), 4) : 0;
  // Runs after the unlock because LoadScriptSource takes the lock itself and may open a dialog.
  // The breakpoints are already in the session, so each load can mark their lines.
  for (INT32 index : indices) LoadScriptSource(index, windows);
}

// Looks for the source in three places: the script's stored path, then its name inside
// scriptFolder, then wherever the user points. A path found by the second or third way replaces
// the stored one. `menu` may be 0, in which case no item is added.
void CRarirDoc::LoadScriptSource(INT32 index, HMENU menu) {
  CHAR name[kScriptNameChars];
  CHAR path[kScriptPathChars];
  session.Lock();
  const INT32 loaded = session.IsScriptLoaded(index);
  session.GetScriptName(index, name, sizeof(name));
  session.GetScriptPath(index, path, sizeof(path));
  session.Unlock();
  // Also keeps a second call from appending the same menu item again.
  if (loaded) return;
  HANDLE file = OpenRegularFile(path);
  if (file == INVALID_HANDLE_VALUE && !scriptFolder.empty()) {
    const std::string found = scriptFolder + "\\" + name;
    file = OpenRegularFile(found.c_str());
    if (file != INVALID_HANDLE_VALUE) {
      session.Lock();
      session.SetScriptPath(index, found.c_str());
      session.Unlock();
    }
  }
  if (file == INVALID_HANDLE_VALUE) {
    const std::string chosen = AskForScript(name);
    if (chosen.empty()) return;  // cancelled: not loaded, asked for again later
    file = OpenRegularFile(chosen.c_str());
    if (file == INVALID_HANDLE_VALUE) return;
    session.Lock();
    session.SetScriptPath(index, chosen.c_str());
    session.Unlock();
  }
  session.Lock();
  // Set before the content is read, so a file that opens but proves empty or too large still
  // counts as loaded and the user is not asked for it again.
  session.SetScriptLoaded(index, 1);
  session.Unlock();
  std::vector<UINT8> bytes;
  const bool read = ReadOpenFile(file, &bytes);
  CloseHandle(file);
  if (!read) return;  // empty or unreadable: loaded without a text
  ScriptText* text = BuildScriptText(index, reinterpret_cast<const CHAR*>(bytes.data()),
                                     static_cast<UINT32>(bytes.size()), tabWidth);
  if (!text) return;
  session.Lock();
  session.SetScriptText(index, text);
  // Breakpoints can be older than the text, as when an archive is opened, so their markers are put
  // on the new lines now: any nonzero state shows as enabled.
  for (BreakpointEntry* e = session.FirstBreakpoint(index); e; e = session.NextBreakpoint(index, e)) {
    INT32 state;
    UINT32 line;
    session.GetBreakpoint(e, nullptr, &line, &state);
    SetLineMarker(text, line, state ? kEnabledMarker : kDisabledMarker);
  }
  session.Unlock();
  // The script index is the offset into the command range, so script 3 gets kFirstScriptCommand +
  // 3 and OnShowScript subtracts it back. A script past the end of the range keeps its text but
  // gets no item.
  const UINT32 command = kFirstScriptCommand + static_cast<UINT32>(index);
  if (menu && command <= kLastScriptCommand) AppendMenuA(menu, MF_STRING, command, name);
  SetModifiedFlag();
}

// Refreshes the script items and answers the number of scripts in the session, which can exceed
// the number of items.
INT32 CRarirDoc::UpdateScriptMenu(HMENU menu) {
  session.Lock();
  const INT32 count = session.ScriptCount();
  for (INT32 i = 0; i < count && kFirstScriptCommand + static_cast<UINT32>(i) <= kLastScriptCommand; ++i) {
    // LoadScriptSource appends an item only after storing a text, so a script without one has
    // nothing to update.
    if (!session.GetScriptText(i)) continue;
    const UINT32 command = kFirstScriptCommand + static_cast<UINT32>(i);
    EnableMenuItem(menu, command, MF_BYCOMMAND | MF_ENABLED);
    CheckMenuItem(menu, command, MF_BYCOMMAND | (i == shownScript ? MF_CHECKED : MF_UNCHECKED));
  }
  session.Unlock();
  return count;
}

std::string CRarirDoc::AskForScript(const CHAR* name) const {
  session.Lock();
  const HWND owner = session.GetMainWindow();
  session.Unlock();
  // Serves both ways: the dialog starts with this pattern as its file name and overwrites it with
  // the chosen path.
  CHAR file[260] = "*.ksc";
  const std::string title = std::string("Find script file ") + name;
  // Pairs of description and pattern, each ended by a null. The list needs one more null at its
  // end, which the literal's own terminator supplies.
  static const CHAR kFilter[] = "KemraScript files\0*.ksc;*.tav\0All files\0*.*\0";
  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = kFilter;
  dialog.lpstrFile = file;
  dialog.nMaxFile = sizeof(file);
  dialog.lpstrInitialDir = scriptFolder.empty() ? nullptr : scriptFolder.c_str();
  dialog.lpstrTitle = title.c_str();
  dialog.Flags = OFN_FILEMUSTEXIST;
  dialog.lpstrDefExt = "ksc";
  // Cancel and a dialog error both give an empty string, which LoadScriptSource takes as no
  // choice.
  if (!GetOpenFileNameA(&dialog)) return "";
  return file;
}

// The page and step flag go into the session before the thread starts, so the engine finds them
// there. Editing is then off until OnBreak or OnDebugKill turns it on.
void CRarirDoc::StartSession(INT32 stepFlag) {
  session.Lock();
  session.SetPage(page.c_str());
  session.SetStepFlag(stepFlag);
  session.Unlock();
  editable = 0;
  StartDebugThread(session);
}

// Sets the stepping mode first and clears the stop last. Anything else the engine must see on
// release has to be set on the control before this call, as OnDebugKill does with `killed`.
void CRarirDoc::Resume(CDebugControl* control, INT32 stepping) {
  control->SetStepping(stepping);
  editable = 0;
  session.Lock();
  session.SetStopped(0, control);
  session.Unlock();
}

// Go has three cases: no thread starts a session, a stopped engine is resumed without stepping,
// and a running one is left alone.
void CRarirDoc::OnDebugGo() {
  CDebugControl* control = nullptr;
  session.Lock();
  const bool running = session.GetThread() != nullptr;
  const bool stopped = session.GetStopped(&control) != 0;
  const INT32 breakpoints = session.BreakpointCount();
  session.Unlock();
  breakLine = 0;
  if (!running) {
    // With no breakpoints the engine stops at the first line that runs.
    StartSession(breakpoints == 0 ? 1 : 0);
    return;
  }
  if (!stopped || !control) return;
  Resume(control, 0);
  UpdateAllViews(nullptr, kHintGo);
  session.Lock();
  const HWND debugWindow = session.GetDebugWindow();
  session.Unlock();
  if (debugWindow) SetForegroundWindow(debugWindow);
}

void CRarirDoc::OnDebugStep() {
  CDebugControl* control = nullptr;
  session.Lock();
  const bool running = session.GetThread() != nullptr;
  const bool stopped = session.GetStopped(&control) != 0;
  session.Unlock();
  if (!running) {
    breakLine = 0;
    StartSession(1);
    return;
  }
  // The break line stays until the next stop.
  if (stopped && control) Resume(control, 1);
}

void CRarirDoc::OnDebugPause() {
  CDebugControl* control = nullptr;
  session.Lock();
  const bool running = session.GetThread() != nullptr;
  const bool stopped = session.GetStopped(&control) != 0;
  session.Unlock();
  // Pausing is a request to step made to a running engine, so the stop arrives later through
  // OnBreak. Before a control is known there is nothing to ask and the command does nothing.
  if (running && control && !stopped) control->SetStepping(1);
}

void CRarirDoc::OnDebugKill() {
  CDebugControl* control = nullptr;
  session.Lock();
  const HWND debugWindow = session.GetDebugWindow();
  const bool stopped = session.GetStopped(&control) != 0;
  session.Unlock();
  if (!debugWindow) return;
  // An engine waiting at a stop is released first, so that it can run on to its end when the
  // window closes.
  if (stopped && control) {
    // The engine never stops again once released.
    control->killed = 1;
    Resume(control, 0);
    UpdateAllViews(nullptr, kHintGo);
  }
  // Must come after Resume, which turns editing off.
  editable = 1;
  // Posted rather than sent, so this call does not wait for the debug window to handle the close.
  PostMessageA(debugWindow, WM_CLOSE, 0, 0);
  UpdateAllViews(nullptr, kHintKill);
}

void CRarirDoc::OnRemoveAllBreakpoints() {
  if (!editable) return;
  CDebugControl* control = nullptr;
  bool removed = false;
  session.Lock();
  const bool stopped = session.GetStopped(&control) != 0;
  // Takes the first entry until none is left, since stepping on from an entry already removed
  // would not be valid. Script, line and state are read before the removal for the same reason.
  while (BreakpointEntry* e = session.FirstBreakpoint(-1)) {
    INT32 script, state;
    UINT32 line;
    session.GetBreakpoint(e, &script, &line, &state);
    if (ScriptText* text = session.GetScriptText(script)) SetLineMarker(text, line, kNoBreakpointMarker);
    // Only an enabled breakpoint is disarmed in the engine, and only at a stop; a disabled one
    // just loses its marker and its entry.
    if (stopped && control && state) control->DisarmBreakpoint(script, line);
    session.RemoveBreakpoint(e);
    removed = true;
  }
  session.Unlock();
  if (removed) SetModifiedFlag();
  UpdateAllViews(nullptr, kHintRemoveAll);
}

void CRarirDoc::OnProperties() {
  CDocPropertiesDialog dialog;
  dialog.pageText = page;
  dialog.folderText = scriptFolder;
  session.Lock();
  const HWND owner = session.GetMainWindow();
  session.Unlock();
  if (dialog.DoModal(owner) != IDOK) return;
  // A new page reaches the session only at the next StartSession, so changing it here does not
  // disturb a session under way.
  page = dialog.pageText;
  scriptFolder = dialog.folderText;
  SetModifiedFlag();
}

void CRarirDoc::OnShowScript(UINT32 command) {
  if (command < kFirstScriptCommand || command > kLastScriptCommand) return;
  const INT32 index = static_cast<INT32>(command - kFirstScriptCommand);
  if (index == shownScript) return;
  shownScript = index;
  UpdateAllViews(nullptr, kHintShowScript);
}

// Copies the stop's place from the control into the document, switches the view to the script that
// stopped and allows editing again until the next Resume.
void CRarirDoc::OnBreak() {
  CDebugControl* control = nullptr;
  session.Lock();
  const bool stopped = session.GetStopped(&control) != 0;
  session.Unlock();
  if (!stopped || !control) return;
  shownScript = breakScript = control->breakScript;
  breakLine = control->breakLine;
  editable = 1;
  UpdateAllViews(nullptr, kHintBreak);
}

BOOL CRarirDoc::IsCommandEnabled(UINT32 command) const {
  CDebugControl* control = nullptr;
  session.Lock();
  const bool stopped = session.GetStopped(&control) != 0;
  const bool debugWindow = session.GetDebugWindow() != 0;
  const INT32 breakpoints = session.BreakpointCount();
  const INT32 scripts = session.ScriptCount();
  const INT32 index = static_cast<INT32>(command - kFirstScriptCommand);
  // The range test comes first, so a command below the script range, whose `index` is meaningless,
  // never reaches GetScriptText.
  const bool scriptText =
      command >= kFirstScriptCommand && index < scripts && session.GetScriptText(index) != nullptr;
  session.Unlock();
  // A control is known from the session's first stop until its thread ends.
  const bool known = control != nullptr;
  switch (command) {
    case kCommandGo:
    case kCommandStep:
      // Go and Step need a page and either a stop or no known control; Pause below needs a known
      // control that is not stopped, so the two groups are never enabled together.
      return !page.empty() && (stopped || !known);
    case kCommandPause:
      return !page.empty() && known && !stopped;
    case kCommandKill:
      return debugWindow;
    case kCommandRemoveAll:
      return editable && breakpoints > 0;
    case kCommandProperties:
      return TRUE;
  }
  // Script commands fall through the switch to here and are enabled only once their script has a
  // text to show.
  return command >= kFirstScriptCommand && command <= kLastScriptCommand && scriptText;
}

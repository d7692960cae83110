// The open and save dialogs: a modal dialog of the window system with the
// folder choice, the file list, the name field, the type list, OK and
// Cancel, and the caller's template as a child dialog whose procedure is
// the caller's hook. Paths are engine paths in drive form; the file system
// is reached through Folders.h and Files.h. A test drives the dialog as a
// user would (QueueFileDialogAnswer), a person through the presenter; both
// have the dialog keys (DialogKeys.h): Enter opens or saves, Escape
// cancels, Tab and Shift+Tab move the focus.
#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/Presenter.h"
#include "platform/win/Buttons.h"
#include "platform/win/ComboBox.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/DialogKeys.h"
#include "platform/win/Dialogs.h"
#include "platform/win/EditControl.h"
#include "platform/win/Files.h"
#include "platform/win/Folders.h"
#include "platform/win/ListBox.h"
#include "platform/win/Resources.h"
#include "platform/win/Statics.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"

namespace platform {
// A named namespace: its short names stay apart from other files' in a
// unity build.
namespace file_dialogs {

// RegisterFileDialogClass and RunFileDialog must use the same class name, or CreateWindowExA finds
// no class and the dialog ends with CDERR_INITIALIZATION.
constexpr const char* kFileDialogClass = "KemraFileDialog";
// Bounds on what the dialog reads of the caller's filter and the folder.
constexpr size_t kFilterBytesMax = 8192;
constexpr size_t kFilterEntriesMax = 64;
// Counts the entries looked at, not those listed: "." and "..", and files no pattern matches, use
// it up too.
constexpr size_t kFolderEntriesMax = 20000;
// Confirm cuts a longer typed text to this length; ChooseFirstFolder drops a longer initial name
// altogether.
constexpr size_t kNameBytesMax = 4096;
// The list's entry data: what an entry stands for.
constexpr LPARAM kEntryFile = 0;
// Folder and parent entries are shown in brackets, which SelectedEntry strips again; file entries
// are shown as they are.
constexpr LPARAM kEntryFolder = 1;
constexpr LPARAM kEntryParent = 2;

// The state shared between dialogs and the code that drives them. The lock is held while a dialog
// takes an answer or adds its record. Each dialog that opens its window takes at most one answer,
// oldest first, and adds one record as it finishes.
struct FileDialogQueue {
  std::mutex lock;
  std::vector<FileDialogShown> shown;
  std::deque<FileDialogAnswer> answers;
};

FileDialogQueue& FileDialogStore() {
  static FileDialogQueue* s = new FileDialogQueue;  // kept for dialogs that end at exit
  return *s;
}

// RunFileDialog clears this on entry and sets it on finishing, so a cancelled dialog leaves 0 and
// only a failed one leaves a code. Each thread has its own.
thread_local uint32_t tLastDialogError = 0;

// One open file dialog, reached from its window's user data.
struct FileDialog {
  // Borrowed from the caller for the length of RunFileDialog. Confirm writes the results into it,
  // and the hook is handed the same pointer.
  OPENFILENAMEA* ofn = nullptr;
  bool save = false;
  HWND window = 0;
  HWND child = 0;  // the caller's template, or an empty one for a hook alone
  std::vector<std::pair<int32_t, HWND>> controls;
  std::vector<std::pair<std::string, std::string>> filters;  // name, patterns
  // Counts from 0 while the caller's nFilterIndex counts from 1: an index of 2 becomes type 1 here
  // and is written back as 2.
  size_t type = 0;                                           // the filter chosen
  // While this is not empty it outranks the chosen type; choosing a type clears it.
  std::string pattern;                                       // a pattern typed in place of the type's
  std::string folder;  // drive form, no trailing separator but at a root
  // Set by End. The message loops watch it, and RunFileDialog destroys the window only after they
  // have stopped.
  bool ended = false;
  // 1 when a name was accepted, 0 when cancelled or failed; the error tells those two apart.
  int32_t result = 0;
  uint32_t error = 0;
};

// Null before RunFileDialog stores the pointer and after it clears it, so messages sent while the
// window is created or destroyed get the default handling.
FileDialog* DialogOf(HWND window) {
  return reinterpret_cast<FileDialog*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

HWND Control(const FileDialog& d, int32_t id) {
  for (const auto& [cid, w] : d.controls)
    if (cid == id) return w;
  return 0;
}

// The buffer has one byte more than the length, for the terminator. The final resize keeps only
// what was really copied, should the text have become shorter in between.
std::string WindowText(HWND window) {
  const int32_t n = GetWindowTextLengthA(window);
  if (n <= 0) return {};
  std::string text(static_cast<size_t>(n) + 1, '\0');
  GetWindowTextA(window, text.data(), n + 1);
  text.resize(strnlen(text.c_str(), text.size()));
  return text;
}

// A path that does not exist is neither a folder nor a file, so a false answer here does not mean
// that there is a file.
bool IsFolderPath(const std::string& path) {
  const uint32_t a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFilePath(const std::string& path) {
  const uint32_t a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The full drive-form path of `path`, empty when it has none.
std::string FullPath(const std::string& path) {
  char buffer[MAX_PATH];
  // A result of 0 is a failure, and one as large as the buffer means the path did not fit. Both
  // give an empty text, which Confirm reports as a name that is not valid.
  const uint32_t n = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
  if (n == 0 || n >= sizeof buffer) return {};
  std::string out(buffer, n);
  // A folder keeps no trailing separator, except a drive's root ("C:\").
  if (out.size() > 3 && (out.back() == '\\' || out.back() == '/')) out.pop_back();
  return out;
}

// A root in drive form is three characters, "C:\", and already ends in its separator. JoinPath
// relies on that to make "C:\a.txt" and not "C:\\a.txt".
bool IsRoot(const std::string& folder) { return folder.size() <= 3; }

std::string JoinPath(const std::string& folder, const std::string& name) {
  return IsRoot(folder) ? folder + name : folder + "\\" + name;
}

// "D:x", "\x" and "/x" also count, though they lack a drive or a folder. PathOfName then passes
// them on without the dialog's folder, and GetFullPathNameA completes them.
bool IsAbsoluteName(const std::string& name) {
  return (name.size() >= 2 && name[1] == ':') || (!name.empty() && (name[0] == '\\' || name[0] == '/'));
}

// The full path of a name typed in the folder.
std::string PathOfName(const FileDialog& d, const std::string& name) {
  return FullPath(IsAbsoluteName(name) ? name : JoinPath(d.folder, name));
}

// Folds the ASCII letters alone; other bytes must match exactly.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "*" any run, "?" one character, letters without case; one backtrack
// point, so the cost stays within name × pattern.
bool MatchPattern(const std::string& name, const std::string& pattern) {
  // "*.*" also takes names without a dot, such as "README", which the general matching below would
  // refuse.
  if (pattern == "*.*" || pattern == "*") return true;
  // starP is the last star met and starN the place in the name where its run ends. On a mismatch
  // the run grows by one and matching resumes after the star. With "a.b.txt" and "*.txt" the run
  // grows from "" to "a", the dot matches but "b" is not "t", so it grows to "a." and then "a.b",
  // after which ".txt" fits to the end.
  size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up, so what remains of the pattern must have been stars, each standing for an
  // empty run: "a*" matches "a", but "a?" does not.
  return p == pattern.size();
}

// Patterns are split at semicolons and one match is enough. Spaces around a pattern are dropped,
// so "*.bmp; *.tga" works as two patterns, and empty pieces match nothing.
bool MatchPatterns(const std::string& name, const std::string& patterns) {
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    std::string one = patterns.substr(start, end - start);
    // For a piece of spaces alone the search gives npos, and the erase then empties the piece.
    one.erase(0, one.find_first_not_of(' '));
    while (!one.empty() && one.back() == ' ') one.pop_back();
    if (!one.empty() && MatchPattern(name, one)) return true;
    // At the last piece end is the text's size, so start passes it by one and the loop stops.
    start = end + 1;
  }
  return false;
}

// The caller's filter: pairs of texts ended by an empty one, read within
// the bounds.
std::vector<std::pair<std::string, std::string>> ReadFilters(const char* filter) {
  // "Text\0*.txt\0All\0*.*\0\0" gives two pairs. The empty name after the second one ends the
  // reading.
  std::vector<std::pair<std::string, std::string>> out;
  if (!filter) return out;
  size_t at = 0;
  while (out.size() < kFilterEntriesMax && at < kFilterBytesMax) {
    const size_t nameLength = strnlen(filter + at, kFilterBytesMax - at);
    // A name that reaches the bound without its terminator is dropped, as nothing after it could
    // be read within the bound.
    if (nameLength == 0 || at + nameLength >= kFilterBytesMax) break;
    std::string name(filter + at, nameLength);
    at += nameLength + 1;
    const size_t patternLength = strnlen(filter + at, kFilterBytesMax - at);
    // A pair is taken whole or not at all: without the end of its pattern the name is dropped too.
    if (at + patternLength >= kFilterBytesMax) break;
    out.emplace_back(name, std::string(filter + at, patternLength));
    at += patternLength + 1;
  }
  return out;
}

// Tells the caller's part of an event and waits for its answer. Without a child the answer is 0,
// which Confirm takes as consent. The notice lives on this stack frame, so a hook may use it only
// during the call.
LRESULT Notify(FileDialog& d, uint32_t code) {
  if (!d.child) return 0;
  OFNOTIFYA notice{};
  notice.hdr.hwndFrom = d.window;
  notice.hdr.code = code;
  notice.lpOFN = d.ofn;
  return SendMessageA(d.child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notice));
}

// A typed pattern comes first, then the chosen type's. Without filters there is no type to index,
// and all files are shown.
std::string CurrentPatterns(const FileDialog& d) {
  if (!d.pattern.empty()) return d.pattern;
  return d.type < d.filters.size() ? d.filters[d.type].second : std::string("*.*");
}

// The folder list: the drive's root and each folder down to the one shown.
void FillFolderList(FileDialog& d) {
  HWND list = Control(d, kFileDialogFolderList);
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  std::vector<std::string> chain;
  // Each backslash ends one folder of the chain. For "C:\Data\Movies" the one at 2 gives "C:\",
  // which keeps its separator, and the one at 7 gives "C:\Data"; the line after the loop adds the
  // whole path. A root is already complete after the loop, hence the test there.
  for (size_t at = d.folder.find('\\'); at != std::string::npos; at = d.folder.find('\\', at + 1))
    chain.push_back(d.folder.substr(0, at == 2 ? 3 : at));
  if (!IsRoot(d.folder)) chain.push_back(d.folder);
  for (const std::string& f : chain) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
  // The shown folder is the last of the chain, so it becomes the selection.
  SendMessageA(list, CB_SETCURSEL, chain.empty() ? 0 : chain.size() - 1, 0);
}

// The file list: "[..]" above a folder that is not a root, the folders as
// "[name]", then the files of the patterns, each in the order the folder
// search gives.
void FillFileList(FileDialog& d) {
  HWND list = Control(d, kFileDialogFileList);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  // The entry's kind goes into its item data, since its text cannot tell: a file may itself be
  // named "[a]". When the list refuses an entry there is no index to attach data to.
  auto add = [&](const std::string& text, LPARAM data) {
    const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (at >= 0) SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), data);
  };
  if (!IsRoot(d.folder)) add("[..]", kEntryParent);
  std::vector<std::string> folders, files;
  WIN32_FIND_DATAA found;
  // Searches for "*" and not for the chosen patterns, because folders are listed whatever the
  // patterns are; MatchPatterns is applied to files alone.
  HANDLE search = FindFirstFileA(JoinPath(d.folder, "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    const std::string patterns = CurrentPatterns(d);
    size_t seen = 0;
    // A continue in this loop still goes through the condition below, so skipped entries are
    // counted and the search moves on.
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        folders.push_back(name);
      else if (MatchPatterns(name, patterns))
        files.push_back(name);
    } while (++seen < kFolderEntriesMax && FindNextFileA(search, &found));
    FindClose(search);
  }
  // The search mixes files and folders. They were gathered apart so that the folders can be listed
  // first.
  for (const std::string& f : folders) add("[" + f + "]", kEntryFolder);
  for (const std::string& f : files) add(f, kEntryFile);
}

// The folder is set before the lists are filled, as both fill functions read it, and the hook is
// told last, when the dialog already shows the new folder.
void ShowFolder(FileDialog& d, const std::string& folder) {
  d.folder = folder;
  FillFolderList(d);
  FillFileList(d);
  Notify(d, CDN_FOLDERCHANGE);
}

// The selected entry of the file list: its text without brackets and what
// it stands for; false for none.
bool SelectedEntry(const FileDialog& d, std::string* name, LPARAM* kind) {
  HWND list = Control(d, kFileDialogFileList);
  const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (at < 0) return false;
  const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0);
  if (length < 0) return false;
  // LB_GETTEXT also writes a terminator that LB_GETTEXTLEN does not count, hence the extra byte,
  // which the resize below takes off again.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
  // The kind, not the text, decides whether brackets come off: a folder's "[Data]" becomes "Data",
  // while a file named "[a]" keeps its own.
  text.resize(static_cast<size_t>(length));
  *kind = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0);
  *name = *kind == kEntryFile ? text : text.substr(1, text.size() >= 2 ? text.size() - 2 : 0);
  return true;
}

void OpenFolderEntry(FileDialog& d, const std::string& name, LPARAM kind) {
  if (kind == kEntryParent) {
    // Cuts the last folder off: "C:\Data\Movies" gives "C:\Data". When the separator found is the
    // drive's, at 2, it is kept, so "C:\Data" gives "C:\" and not "C:".
    const size_t cut = d.folder.rfind('\\');
    if (cut != std::string::npos) ShowFolder(d, d.folder.substr(0, cut == 2 ? 3 : cut));
  } else {
    ShowFolder(d, JoinPath(d.folder, name));
  }
  // Confirm prefers the field to the list's selection, so a name left over from the former folder
  // would be taken at the next OK.
  SetWindowTextA(Control(d, kFileDialogNameField), "");
}

// Only records the outcome. The window and its controls still exist afterwards, so a handler may
// finish its work.
void End(FileDialog& d, int32_t result, uint32_t error) {
  d.ended = true;
  d.result = result;
  d.error = error;
}

// The names typed: several in double quotes when the dialog takes several,
// else the whole text as one name.
std::vector<std::string> TypedNames(const FileDialog& d, const std::string& text) {
  std::vector<std::string> names;
  // With the flag, "a.txt" "b.txt" in quotes gives two names; text between the quoted parts is
  // ignored, as is a quote that is never closed. Without the flag, quotes stay part of the one
  // name.
  if ((d.ofn->Flags & OFN_ALLOWMULTISELECT) && text.find('"') != std::string::npos) {
    size_t at = 0;
    while ((at = text.find('"', at)) != std::string::npos) {
      const size_t end = text.find('"', at + 1);
      if (end == std::string::npos) break;
      if (end > at + 1) names.push_back(text.substr(at + 1, end - at - 1));
      at = end + 1;
    }
    return names;
  }
  std::string one = text;
  one.erase(0, one.find_first_not_of(' '));
  while (!one.empty() && one.back() == ' ') one.pop_back();
  if (!one.empty()) names.push_back(one);
  return names;
}

// The message box is owned by the dialog and repeats its title. The answer is the button pressed.
int32_t Ask(const FileDialog& d, const std::string& text, uint32_t flags) {
  char caption[256] = "";
  GetWindowTextA(d.window, caption, sizeof caption);
  return MessageBoxA(d.window, text.c_str(), caption, flags);
}

// Copies the text with its terminator or leaves the buffer untouched: ten characters need a size
// of 11.
bool CopyOut(char* buffer, uint32_t size, const std::string& text) {
  if (!buffer || text.size() + 1 > size) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

// Confirms the names: checks them as the flags ask, lets the hook keep the
// dialog open, and writes the result.
void Confirm(FileDialog& d) {
  std::string text = WindowText(Control(d, kFileDialogNameField));
  if (text.size() > kNameBytesMax) text.resize(kNameBytesMax);
  // With nothing typed, OK acts on the list's selection. A folder is opened and the dialog goes
  // on; a file is treated as if its name had been typed.
  if (text.empty()) {
    std::string name;
    LPARAM kind = kEntryFile;
    if (!SelectedEntry(d, &name, &kind)) return;
    if (kind != kEntryFile) return OpenFolderEntry(d, name, kind);
    text = name;
  }
  const std::vector<std::string> names = TypedNames(d, text);
  if (names.empty()) return;
  OPENFILENAMEA& ofn = *d.ofn;
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    // Only a lone name can be a pattern. It replaces the type's patterns until a type is chosen
    // again.
    if (names.size() == 1 && name.find_first_of("*?") != std::string::npos) {
      d.pattern = name;  // a pattern typed shows the files it matches
      FillFileList(d);
      return;
    }
    std::string path = PathOfName(d, name);
    if (path.empty()) {
      Ask(d, name + "\nThe file name is not valid.", MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    // A lone folder name is a move and not a result, so the field is emptied for the next name.
    if (names.size() == 1 && IsFolderPath(path)) {
      ShowFolder(d, path);
      SetWindowTextA(Control(d, kFileDialogNameField), "");
      return;
    }
    const size_t cut = path.rfind('\\');
    const std::string base = path.substr(cut + 1);
    // The extension is added only if the last part has no dot: with "txt", "C:\Data\a" becomes
    // "C:\Data\a.txt", while "a.b" stays. It goes on the end of the path, so cut still marks the
    // last separator.
    if (ofn.lpstrDefExt && *ofn.lpstrDefExt && base.find('.') == std::string::npos)
      path += std::string(".") + ofn.lpstrDefExt;
    const std::string folder = path.substr(0, cut == 2 ? 3 : cut);
    if ((ofn.Flags & OFN_PATHMUSTEXIST) && !IsFolderPath(folder)) {
      Ask(d, path + "\nThe path does not exist.\nCheck the path and try again.", MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    // Asked after the extension was added, so that the checks and questions below concern the very
    // file that would be returned.
    const bool exists = IsFilePath(path);
    // This comes before the question about creating the file: when the file must exist, a missing
    // one is refused and never offered for creation.
    if (!d.save && (ofn.Flags & OFN_FILEMUSTEXIST) && !exists) {
      Ask(d, path + "\nFile not found.\nCheck the file name and try again.", MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    if (!d.save && (ofn.Flags & OFN_CREATEPROMPT) && !exists &&
        Ask(d, path + "\nThis file does not exist.\nCreate the file?", MB_YESNO | MB_ICONEXCLAMATION) !=
            IDYES)
      return;
    if (d.save && (ofn.Flags & OFN_OVERWRITEPROMPT) && exists &&
        Ask(d, path + " already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
      return;
    // The caller's structure has not been touched so far. One refused name returns from the loop
    // and leaves the dialog open, with nothing half written.
    paths.push_back(path);
  }
  // The result as the hook's CDM_GETFILEPATH sees it while it decides.
  if (paths.size() == 1) SetWindowTextA(Control(d, kFileDialogNameField), paths[0].c_str());
  // The hook has the last word, after the dialog's own checks and before results are written. Any
  // answer but 0 keeps the dialog open.
  if (Notify(d, CDN_FILEOK) != 0) return;
  ofn.nFilterIndex = static_cast<uint32_t>(d.type + 1);
  if (paths.size() == 1) {
    const std::string& path = paths[0];
    // For "C:\Data\a.txt" cut is 7 and dot is 9, so the file offset is 8 and the extension offset
    // 10. A dot before the last separator belongs to a folder: "C:\v1.2\a" has the extension
    // offset 0.
    const size_t cut = path.rfind('\\');
    const size_t dot = path.rfind('.');
    // A path that does not fit ends the dialog as a failure; the user is not asked for a shorter
    // one.
    if (!CopyOut(ofn.lpstrFile, ofn.nMaxFile, path)) return End(d, 0, FNERR_BUFFERTOOSMALL);
    ofn.nFileOffset = static_cast<uint16_t>(std::min<size_t>(cut + 1, 0xFFFF));
    ofn.nFileExtension =
        dot != std::string::npos && dot > cut ? static_cast<uint16_t>(std::min<size_t>(dot + 1, 0xFFFF)) : 0;
    // Unlike the path, the title is shortened to fit. The test for a size above 0 also keeps the
    // subtraction below from wrapping round.
    if (ofn.lpstrFileTitle && ofn.nMaxFileTitle > 0) {
      const std::string title = path.substr(cut + 1);
      const size_t n = std::min<size_t>(title.size(), ofn.nMaxFileTitle - 1);
      std::memcpy(ofn.lpstrFileTitle, title.c_str(), n);
      ofn.lpstrFileTitle[n] = 0;
    }
    return End(d, 1, 0);
  }
  // Several names: the folder, each name, every one ended by a zero, and a
  // final zero; whole or not at all.
  std::string list = d.folder;
  // The finished block reads "C:\Data", zero, "a.txt", zero, "b.txt", zero, zero. The names carry
  // no folder, which is why each path must lie in the folder shown.
  list.push_back('\0');
  for (const std::string& path : paths) {
    const size_t cut = path.rfind('\\');
    if (path.substr(0, cut == 2 ? 3 : cut) != d.folder) {
      Ask(d, path + "\nSeveral files are chosen from one folder.", MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    list += path.substr(cut + 1);
    list.push_back('\0');
  }
  list.push_back('\0');
  // The size counts the zeros, the final one included.
  if (!ofn.lpstrFile || list.size() > ofn.nMaxFile) return End(d, 0, FNERR_BUFFERTOOSMALL);
  std::memcpy(ofn.lpstrFile, list.data(), list.size());
  // Points at the first name, just past the folder's zero: 8 for "C:\Data".
  ofn.nFileOffset = static_cast<uint16_t>(std::min<size_t>(d.folder.size() + 1, 0xFFFF));
  ofn.nFileExtension = 0;
  return End(d, 1, 0);
}

// CDM_GETSPEC, CDM_GETFILEPATH, CDM_GETFOLDERPATH: the size the text needs.
LRESULT AnswerText(const std::string& text, WPARAM size, LPARAM buffer) {
  // No text answers -1. Otherwise the answer is the size needed, terminator included, whether or
  // not the buffer was large enough, so a caller can ask with size 0 first and then bring a buffer
  // that fits.
  if (text.empty()) return -1;
  CopyOut(reinterpret_cast<char*>(buffer), static_cast<uint32_t>(std::min<WPARAM>(size, 0xFFFFFFFFu)), text);
  return static_cast<LRESULT>(text.size() + 1);
}

LRESULT FileDialogProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  FileDialog* d = DialogOf(window);
  if (!d) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_COMMAND: {
      // The low word names the control and the high word says what happened to it.
      const int32_t id = static_cast<int32_t>(wParam & 0xFFFF);
      const uint32_t code = static_cast<uint32_t>(wParam >> 16) & 0xFFFF;
      if (id == IDOK && code == BN_CLICKED) {
        Confirm(*d);
      } else if (id == IDCANCEL && code == BN_CLICKED) {
        End(*d, 0, 0);
      } else if (id == kFileDialogFileList && code == LBN_SELCHANGE) {
        std::string name;
        LPARAM kind = kEntryFile;
        // Selecting a folder leaves the name field alone, so a name already typed survives
        // browsing through the list.
        if (SelectedEntry(*d, &name, &kind) && kind == kEntryFile)
          SetWindowTextA(Control(*d, kFileDialogNameField), name.c_str());
        Notify(*d, CDN_SELCHANGE);
      } else if (id == kFileDialogFileList && code == LBN_DBLCLK) {
        std::string name;
        LPARAM kind = kEntryFile;
        if (!SelectedEntry(*d, &name, &kind)) return 0;
        if (kind != kEntryFile) {
          OpenFolderEntry(*d, name, kind);
        } else {
          // A double click on a file goes the same way as typing its name and pressing OK, with
          // the same checks and questions.
          SetWindowTextA(Control(*d, kFileDialogNameField), name.c_str());
          Confirm(*d);
        }
      } else if (id == kFileDialogFolderList && code == CBN_SELCHANGE) {
        HWND list = Control(*d, kFileDialogFolderList);
        const LRESULT at = SendMessageA(list, CB_GETCURSEL, 0, 0);
        const LRESULT length = at < 0 ? -1 : SendMessageA(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0);
        if (length <= 0) return 0;
        std::string folder(static_cast<size_t>(length) + 1, '\0');
        SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(folder.data()));
        folder.resize(static_cast<size_t>(length));
        // Choosing the folder already shown neither reads it again nor tells the hook.
        if (folder != d->folder) ShowFolder(*d, folder);
      } else if (id == kFileDialogTypeList && code == CBN_SELCHANGE) {
        const LRESULT at = SendMessageA(Control(*d, kFileDialogTypeList), CB_GETCURSEL, 0, 0);
        if (at >= 0 && static_cast<size_t>(at) < d->filters.size()) {
          d->type = static_cast<size_t>(at);
          // Otherwise CurrentPatterns would go on preferring the typed pattern to the type just
          // chosen.
          d->pattern.clear();
          FillFileList(*d);
          Notify(*d, CDN_TYPECHANGE);
        }
      }
      return 0;
    }
    case WM_CLOSE:
      // Handled here because the default procedure would destroy the window, while RunFileDialog
      // still needs it and destroys it itself.
      End(*d, 0, 0);
      return 0;
    case CDM_GETSPEC:
      return AnswerText(WindowText(Control(*d, kFileDialogNameField)), wParam, lParam);
    case CDM_GETFILEPATH: {
      const std::vector<std::string> names = TypedNames(*d, WindowText(Control(*d, kFileDialogNameField)));
      // Several names have no single path, so they answer -1, as an empty field does.
      return AnswerText(names.size() == 1 ? PathOfName(*d, names[0]) : std::string(), wParam, lParam);
    }
    case CDM_GETFOLDERPATH:
      return AnswerText(d->folder, wParam, lParam);
    case CDM_HIDECONTROL: {
      // The control is hidden but still exists, so code that reads or fills it goes on working.
      // The answer is 0 for an id the dialog does not have.
      HWND control = Control(*d, static_cast<int32_t>(wParam));
      return control ? (ShowWindow(control, SW_HIDE), 1) : 0;
    }
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

void RegisterFileDialogClass() {
  // The class is registered once per process, whichever thread opens the first dialog.
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSA c{};
    c.lpfnWndProc = FileDialogProc;
    c.lpszClassName = kFileDialogClass;
    // A class background given as a system colour is its index plus one, as 0 would mean no brush.
    c.hbrBackground = static_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassA(&c);
  });
}

// The dialog's own part, in client pixels.
constexpr int32_t kClientWidth = 480;
// The lowest button ends at 252 + 24 = 276, which leaves a margin of 12 before the caller's part
// starts here.
constexpr int32_t kOwnPartHeight = 288;

void MakeControls(FileDialog& d, HMODULE module) {
  struct Item {
    int32_t id;
    const char* className;
    const char* text;
    uint32_t style;
    int32_t x, y, cx, cy;
  };
  // The controls are created in this order. A combo box's height of 200 includes its dropped list,
  // so it reaches past the controls below it only while open.
  const Item items[] = {
      {kFileDialogFolderLabel, "STATIC", "Look in:", 0, 8, 12, 90, 16},
      {kFileDialogFolderList, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 100, 8, 280, 200},
      {kFileDialogFileList, "LISTBOX", "", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 8, 38, 464, 176},
      {kFileDialogNameLabel, "STATIC", "File name:", 0, 8, 228, 90, 16},
      {kFileDialogNameField, "EDIT", "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 100, 224, 280, 22},
      {kFileDialogTypeLabel, "STATIC", "Files of type:", 0, 8, 258, 90, 16},
      {kFileDialogTypeList, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 100, 254, 280, 200},
      {IDOK, "BUTTON", d.save ? "Save" : "Open", BS_DEFPUSHBUTTON | WS_TABSTOP, 392, 222, 80, 24},
      {IDCANCEL, "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 392, 252, 80, 24},
  };
  for (const Item& item : items) {
    // For a child window the menu argument carries the control's id, which comes back in
    // WM_COMMAND.
    HWND w = CreateWindowExA(0, item.className, item.text, item.style | WS_CHILD | WS_VISIBLE, item.x, item.y,
                             item.cx, item.cy, d.window, static_cast<uint32_t>(item.id), module, nullptr);
    d.controls.emplace_back(item.id, w);
  }
  HWND types = Control(d, kFileDialogTypeList);
  for (const auto& [name, patterns] : d.filters)
    SendMessageA(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  SendMessageA(types, CB_SETCURSEL, static_cast<WPARAM>(d.type), 0);
}

// The caller's template (or an empty one, for a hook alone) as the child
// dialog below the dialog's own part; null bytes and 0 when there is none.
HWND MakeChild(FileDialog& d, HMODULE module) {
  OPENFILENAMEA& ofn = *d.ofn;
  // Without a hook or a template there is no child, and Notify then has nobody to tell.
  if (!(ofn.Flags & (OFN_ENABLEHOOK | OFN_ENABLETEMPLATE))) return 0;
  static const uint16_t kEmptyTemplate[] = {
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // no style, items, menu, class or caption
  };
  const void* bytes = kEmptyTemplate;
  uint32_t size = sizeof kEmptyTemplate;
  if (ofn.Flags & OFN_ENABLETEMPLATE) {
    HRSRC found = FindResourceA(ofn.hInstance, ofn.lpTemplateName, MAKEINTRESOURCEA(RT_DIALOG_ID));
    bytes = found ? LockResource(LoadResource(ofn.hInstance, found)) : nullptr;
    size = found ? SizeofResource(ofn.hInstance, found) : 0;
    if (!bytes) return 0;
  }
  // The part is a child whatever the template's own style says.
  std::vector<uint8_t> part(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
  if (part.size() < 4) return 0;
  // The first four bytes are taken as the style, lowest byte first, and are written back the same
  // way into the copy; the resource itself is not changed.
  uint32_t style = part[0] | part[1] << 8 | part[2] << 16 | static_cast<uint32_t>(part[3]) << 24;
  style = (style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME)) | WS_CHILD | WS_VISIBLE;
  for (int i = 0; i < 4; ++i) part[i] = static_cast<uint8_t>(style >> (8 * i));
  DLGPROC proc = ofn.Flags & OFN_ENABLEHOOK ? ofn.lpfnHook : nullptr;
  // A template without a hook still needs a procedure; this one answers 0, leaving each message to
  // the dialog's default handling.
  if (!proc) proc = [](HWND, uint32_t, WPARAM, LPARAM) -> intptr_t { return 0; };
  // The hook receives the caller's structure as the parameter of its WM_INITDIALOG.
  HWND child = CreateDialogIndirectParamA(module, part.data(), static_cast<uint32_t>(part.size()), d.window,
                                          proc, reinterpret_cast<LPARAM>(&ofn));
  if (child) {
    RECT r{};
    GetWindowRect(child, &r);
    // The part starts below the dialog's own controls and takes the full width whatever its
    // template says. Its height is kept up to 400 pixels; RunFileDialog measures it again to size
    // the dialog.
    MoveWindow(child, 0, kOwnPartHeight, kClientWidth, std::clamp<int32_t>(r.bottom - r.top, 0, 400), 1);
  }
  return child;
}

// The folder shown first: the initial folder, else the folder of the
// initial name (which keeps only its name), else the current folder.
void ChooseFirstFolder(FileDialog& d, std::string* name) {
  OPENFILENAMEA& ofn = *d.ofn;
  // The caller's buffer may lack a terminator, so no more than its stated size is read.
  std::string initial = ofn.lpstrFile ? std::string(ofn.lpstrFile, strnlen(ofn.lpstrFile, ofn.nMaxFile)) : "";
  if (initial.size() > kNameBytesMax) initial.clear();
  *name = initial;
  if (ofn.lpstrInitialDir && *ofn.lpstrInitialDir) {
    const std::string folder =
        FullPath(std::string(ofn.lpstrInitialDir, strnlen(ofn.lpstrInitialDir, MAX_PATH)));
    // An initial folder that does not exist is passed over, and the choices below are tried in its
    // place.
    if (!folder.empty() && IsFolderPath(folder)) d.folder = folder;
  }
  const size_t cut = initial.find_last_of("\\/");
  // An initial name that is itself a folder is no file name, so the field starts empty, even when
  // the initial folder has already been chosen.
  if (!initial.empty() && IsAbsoluteName(initial) && IsFolderPath(FullPath(initial))) {
    if (d.folder.empty()) d.folder = FullPath(initial);
    name->clear();
  } else if (cut != std::string::npos) {
    // The separator stays on for the lookup: for "C:\a.txt" this asks for "C:\", whereas "C:"
    // alone would mean the drive's current folder.
    const std::string folder = FullPath(initial.substr(0, cut + 1));
    if (d.folder.empty() && !folder.empty() && IsFolderPath(folder)) {
      d.folder = folder;
      *name = initial.substr(cut + 1);
    }
  }
  // With the line below this makes sure that the folder is not empty, which the path functions and
  // both lists depend on.
  if (d.folder.empty()) d.folder = FullPath(".");
  if (d.folder.empty()) d.folder = "C:\\";
}

// The messages waiting, the dialog's keys among them, until the dialog ends.
void DrainDialogMessages(const FileDialog& d) {
  MSG msg;
  // The end is tested before the next message is taken, so messages behind the one that ended the
  // dialog stay queued for the caller's own loop.
  while (!d.ended && PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The quit was meant for the application's loop, so it is posted again; the dialog, still
      // not ended, is then cancelled by RunFileDialog.
      PostQuitMessage(static_cast<int32_t>(msg.wParam));
      break;
    }
    if (!IsDialogMessageA(d.window, &msg)) DispatchMessageA(&msg);
  }
}

int32_t RunFileDialog(OPENFILENAMEA* ofn, bool save) {
  tLastDialogError = 0;
  // Without a structure there is nothing to record either, so this call leaves no entry among the
  // dialogs shown.
  if (!ofn) return 0;
  FileDialogShown shown{};
  shown.structSize = ofn->lStructSize;
  shown.owner = ofn->hwndOwner;
  shown.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
  shown.flags = ofn->Flags;
  shown.filterIndex = ofn->nFilterIndex;
  shown.defaultExtension = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
  // A template named by text is recorded as 0; only a number packed into the pointer gives an id.
  shown.templateId = (ofn->Flags & OFN_ENABLETEMPLATE) && IS_INTRESOURCE(ofn->lpTemplateName)
                         ? static_cast<int32_t>(reinterpret_cast<uintptr_t>(ofn->lpTemplateName))
                         : 0;
  // The exits below go through here, so that the thread's error and the record agree. The record
  // is captured by reference and holds whatever has been filled in by then, so an early failure
  // leaves its later fields empty.
  auto finish = [&](int32_t result, uint32_t error) {
    tLastDialogError = error;
    shown.result = result;
    shown.error = error;
    std::lock_guard<std::mutex> g(FileDialogStore().lock);
    FileDialogStore().shown.push_back(shown);
    return result;
  };
  if (ofn->lStructSize != sizeof(OPENFILENAMEA) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400A)
    return finish(0, CDERR_STRUCTSIZE);
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) return finish(0, FNERR_BUFFERTOOSMALL);
  FileDialog d;
  d.ofn = ofn;
  d.save = save;
  d.filters = ReadFilters(ofn->lpstrFilter);
  shown.filters = d.filters;
  // An index of 0 or one past the last filter selects the first.
  d.type = ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= d.filters.size() ? ofn->nFilterIndex - 1 : 0;
  std::string name;
  ChooseFirstFolder(d, &name);
  shown.initialName =
      ofn->lpstrFile ? std::string(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile)) : "";
  shown.folder = d.folder;
  // Checked before the window is made, so a missing template fails without a dialog appearing.
  if ((ofn->Flags & OFN_ENABLETEMPLATE) &&
      !FindResourceA(ofn->hInstance, ofn->lpTemplateName, MAKEINTRESOURCEA(RT_DIALOG_ID)))
    return finish(0, CDERR_FINDRESFAILURE);

  RegisterFileDialogClass();
  HMODULE module = ofn->hInstance;
  const char* caption = ofn->lpstrTitle && *ofn->lpstrTitle ? ofn->lpstrTitle : save ? "Save As" : "Open";
  uint32_t style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  if (ofn->Flags & OFN_ENABLESIZING) style |= WS_THICKFRAME;
  // The sizes are those of the client area; the frame and caption are added so that the controls
  // keep their room.
  RECT frame{0, 0, kClientWidth, kOwnPartHeight};
  AdjustWindowRectEx(&frame, style, 0, WS_EX_DLGMODALFRAME);
  // Stands in when there is no owner: with the 40 added below, the dialog then opens at 80, 80.
  RECT ownerRect{40, 40, 40, 40};
  if (ofn->hwndOwner) GetWindowRect(ofn->hwndOwner, &ownerRect);
  d.window = CreateWindowExA(WS_EX_DLGMODALFRAME, kFileDialogClass, caption, style, ownerRect.left + 40,
                             ownerRect.top + 40, frame.right - frame.left, frame.bottom - frame.top,
                             ofn->hwndOwner, 0, module, nullptr);
  if (!d.window) return finish(0, CDERR_INITIALIZATION);
  // From here on the window procedure finds the dialog. It points at a local variable, so it has
  // to be cleared before this function returns.
  SetWindowLongPtrA(d.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&d));
  MakeControls(d, module);
  SetWindowTextA(Control(d, kFileDialogNameField), name.c_str());
  FillFolderList(d);
  FillFileList(d);
  // Made after the controls and lists are filled, so a hook that asks for the name or folder while
  // it starts up already gets the real ones.
  d.child = MakeChild(d, module);
  if (d.child) {
    // The dialog grows by the caller's part.
    RECT part{};
    GetWindowRect(d.child, &part);
    // A part 100 pixels high gives a client height of 388.
    RECT grown{0, 0, kClientWidth, kOwnPartHeight + (part.bottom - part.top)};
    AdjustWindowRectEx(&grown, style, 0, WS_EX_DLGMODALFRAME);
    SetWindowPos(d.window, 0, 0, 0, grown.right - grown.left, grown.bottom - grown.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(d.window, SW_SHOW);
  SetFocus(Control(d, kFileDialogNameField));
  // Sent only now, when d.child is set and the window has its final size; Notify would have
  // reached nobody earlier.
  Notify(d, CDN_INITDONE);
  Notify(d, CDN_FOLDERCHANGE);

  bool answered = false;
  FileDialogAnswer answer{};
  {
    // The lock is held only for taking the answer. Driving the dialog under it would block for
    // good if the answer queued another one or opened a further file dialog, as the mutex cannot
    // be locked twice by one thread.
    std::lock_guard<std::mutex> g(FileDialogStore().lock);
    if (!FileDialogStore().answers.empty()) {
      answer = FileDialogStore().answers.front();
      FileDialogStore().answers.pop_front();
      answered = true;
    }
  }
  if (answered) {
    // An answer that drives the dialog itself comes first; its ok and path are then not looked at.
    if (answer.drive) {
      answer.drive(d.window);
    } else if (answer.ok) {
      // The name goes through the field and the button, so it meets the same checks, questions and
      // hook as one typed by a person.
      SetWindowTextA(Control(d, kFileDialogNameField), answer.path.c_str());
      SendMessageA(Control(d, IDOK), BM_CLICK, 0, 0);
    } else {
      SendMessageA(Control(d, IDCANCEL), BM_CLICK, 0, 0);
    }
    DrainDialogMessages(d);
  } else if (PresenterRunning()) {
    // A person answers, with the mouse or the dialog keys; a quit cancels.
    WaitForPersonAtDialog(d.window, ofn->hwndOwner, [&d] { return d.ended; });
  }
  // Reached with the dialog open when there was neither an answer nor a presenter, when a quit
  // came, or when the answer given was refused. It then counts as cancelled, so the call cannot
  // wait for ever.
  if (!d.ended) End(d, 0, 0);
  // Cleared first because destroying the window sends it messages, which must no longer reach the
  // dialog's handlers.
  SetWindowLongPtrA(d.window, GWLP_USERDATA, 0);
  DestroyWindow(d.window);  // the caller's part with it
  return finish(d.result, d.error);
}

}  // namespace file_dialogs

using file_dialogs::FileDialogStore;

// Answers are used in the order they were queued, one for each dialog, so a test queues them
// before it opens the dialogs.
void QueueFileDialogAnswer(const FileDialogAnswer& answer) {
  std::lock_guard<std::mutex> g(FileDialogStore().lock);
  FileDialogStore().answers.push_back(answer);
}

const std::vector<FileDialogShown>& FileDialogsShown() { return FileDialogStore().shown; }

// Answers not yet used go too, so that they cannot reach a later dialog.
void ClearFileDialogs() {
  std::lock_guard<std::mutex> g(FileDialogStore().lock);
  FileDialogStore().shown.clear();
  FileDialogStore().answers.clear();
}

}  // namespace platform

int32_t GetOpenFileNameA(OPENFILENAMEA* dialog) {
  return platform::file_dialogs::RunFileDialog(dialog, false);
}

int32_t GetSaveFileNameA(OPENFILENAMEA* dialog) {
  return platform::file_dialogs::RunFileDialog(dialog, true);
}

// Tells of the last dialog on the calling thread alone, and holds until that thread opens another.
uint32_t CommDlgExtendedError() { return platform::file_dialogs::tLastDialogError; }

// The platform service's folder searches and trees: the searches of the
// current folder, name lists of a folder, creating and removing folder
// trees, and the walks and searches over a tree.
//
// Mended faults:
// - Name lists, removals and tree walks search from the absolute form of
//   their folder instead of making it the process's current folder (which
//   a worker thread shares), so they leave the current folder alone.
// - Walks and tree searches keep the identities of the folders they entered:
//   a folder reached again (a link that leads back up the tree, or two links
//   to one folder) counts as done, so link loops end and no file is visited
//   twice.
// - RemoveFolder never follows a link: a link inside the tree (or the path
//   itself, when it is one) is removed as a link and what it leads to is
//   left untouched.
//
// Every search here reads only names and the folder and link bits, so all of
// them take the platform's basic listing, which asks no status of plain
// files and folders; the folder searches ask for folders alone.
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "core/files/fiSys.h"
#include "core/files/fiSysLocal.h"
#include "core/kernel/exSys.h"
#include "core/objects/uArray.h"
#include "core/text/spString.h"
#include "platform/win/Files.h"
#include "platform/win/Folders.h"

using fiLocal::Fits;

namespace {

bool IsFolderEntry(const WIN32_FIND_DATAA& e) { return (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool IsLinkEntry(const WIN32_FIND_DATAA& e) {
  return (e.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A folder the folder searches report: not "." or "..", nor any dotted name.
bool IsSubFolder(const WIN32_FIND_DATAA& e) { return IsFolderEntry(e) && e.cFileName[0] != '.'; }

void CopyName(CHAR* out, const WIN32_FIND_DATAA& e) { fiLocal::CopyPath(out, e.cFileName); }

// The search pattern of an extension code, whose bytes read as its letters:
// ".dll" gives "*.dll", 0 gives "*".
void PatternOf(UINT32 extension, CHAR* pattern) {
  pattern[0] = '*';
  pattern[1] = 0;
  for (INT32 i = 0; i < 4; ++i) {
    CHAR c = static_cast<CHAR>(extension >> (8 * i));
    if (c == 0) break;
    pattern[1 + i] = c;
    pattern[2 + i] = 0;
  }
}

// The searches of this file: names with their folder and link bits.
HANDLE FindFirstEntry(const CHAR* pattern, WIN32_FIND_DATAA* entry, UINT32 search = FindExSearchNameMatch) {
  return FindFirstFileExA(pattern, FindExInfoBasic, entry, search, nullptr, 0);
}

// A search of the entries of an absolute folder that match a pattern,
// closed when it ends.
class FolderSearch {
 public:
  explicit FolderSearch(const CHAR* folder, const CHAR* namePattern = "*") {
    CHAR pattern[256];
    if (fiLocal::ChildPath(folder, namePattern, pattern)) handle_ = FindFirstEntry(pattern, &entry_);
    more_ = handle_ != INVALID_HANDLE_VALUE;
  }
  ~FolderSearch() { Close(); }
  FolderSearch(const FolderSearch&) = delete;
  FolderSearch& operator=(const FolderSearch&) = delete;

  bool Opened() const { return handle_ != INVALID_HANDLE_VALUE; }
  // The next entry, or null at the end.
  const WIN32_FIND_DATAA* Next() {
    if (!more_) return nullptr;
    current_ = entry_;
    more_ = FindNextFileA(handle_, &entry_) != 0;
    return &current_;
  }
  void Close() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    more_ = false;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool more_ = false;
  WIN32_FIND_DATAA entry_;
  WIN32_FIND_DATAA current_;
};

// The folders a walk has entered, by identity.
typedef std::set<std::pair<uint64_t, uint64_t>> Visited;

// Enters a folder into the set; false when it cannot be identified or was
// entered before.
bool FirstVisit(const CHAR* folder, Visited* visited) {
  uint64_t volume, index;
  return platform::FileIdentity(folder, &volume, &index) && visited->insert({volume, index}).second;
}

// Appends one name as an element of the array's size (cut and terminated
// when the element is smaller). Growing may raise error 1.
void AppendName(uArray** array, const CHAR* name) {
  INT32 size = (*array)->GetElemSize();
  std::vector<CHAR> element(size > 0 ? static_cast<size_t>(size) : 1, 0);
  for (INT32 i = 0; i < size - 1 && name[i]; ++i) element[static_cast<size_t>(i)] = name[i];
  INT32 index;
  *array = (*array)->AddElem(element.data(), &index);
}

int CompareNames(const void* a, const void* b) {
  return StrCmpNoCase(static_cast<const CHAR*>(a), static_cast<const CHAR*>(b));
}

// Appends the entries of folder that `take` accepts, then sorts the whole
// array without regard to case. An error raised while the array grows
// closes the search and is passed on.
template <class Take>
void EnumInto(uArray** array, const CHAR* folder, const CHAR* pattern, Take take) {
  CHAR full[256];
  if (!array || !*array || !fiLocal::AbsolutePath(folder, full)) return;
  UINT32 a = GetFileAttributesA(full);
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return;  // nothing is added
  FolderSearch search(full, pattern);
  BOOL failed = FALSE;
  exTRY {
    while (const WIN32_FIND_DATAA* e = search.Next())
      if (take(*e)) AppendName(array, e->cFileName);
  }
  exCATCH {
    failed = TRUE;
    exMarkRethrow();
  }
  exEND
  search.Close();
  exPopTry(FALSE);
  if (failed) return;
  uArray* list = *array;
  if (list->GetNumElements() > 1)
    std::qsort(list->Ops()->GetElemPtr(list, 0), static_cast<size_t>(list->GetNumElements()),
               static_cast<size_t>(list->GetElemSize()), CompareNames);
}

BOOL RemoveTree(fiSys* self, const CHAR* folder) {
  for (;;) {
    bool removedFolder = false;
    FolderSearch search(folder);
    while (const WIN32_FIND_DATAA* e = search.Next()) {
      if (IsFolderEntry(*e) && e->cFileName[0] == '.') continue;
      CHAR child[256];
      if (!fiLocal::ChildPath(folder, e->cFileName, child)) return FALSE;
      if (IsLinkEntry(*e)) {
        BOOL gone = IsFolderEntry(*e) ? RemoveDirectoryA(child) : DeleteFileA(child);
        if (!gone) return FALSE;
      } else if (IsFolderEntry(*e)) {
        if (!RemoveTree(self, child)) return FALSE;
        removedFolder = true;
      } else if (!fiSys::DeleteFile(self, child)) {
        return FALSE;
      }
    }
    if (!removedFolder) break;  // after a removed sub-folder the search starts again
  }
  return RemoveDirectoryA(folder) != 0;
}

BOOL SearchTree(fiSys* self, const CHAR* folder, const CHAR* name, CHAR* out, Visited* visited) {
  if (!FirstVisit(folder, visited)) return FALSE;
  FolderSearch search(folder);
  while (const WIN32_FIND_DATAA* e = search.Next()) {
    CHAR child[256];
    if (!fiLocal::ChildPath(folder, e->cFileName, child)) continue;
    if (IsFolderEntry(*e)) {
      if (e->cFileName[0] != '.' && SearchTree(self, child, name, out, visited)) return TRUE;
    } else if (CompareNoCase(e->cFileName, name) == 0) {
      StrCopy(out, child);
      return TRUE;
    } else if (fiLocal::HasLinkExtension(e->cFileName)) {
      CHAR target[256];
      if (fiSys::ResolveShellLink(self, child, target) && SearchTree(self, target, name, out, visited))
        return TRUE;
    }
  }
  return FALSE;
}

INT32 Walk(fiSys* self, const CHAR* folder, fiWalkCallback callback, void* user, Visited* visited) {
  if (!FirstVisit(folder, visited)) return 1;
  FolderSearch search(folder);
  while (const WIN32_FIND_DATAA* e = search.Next()) {
    CHAR child[256];
    if (!fiLocal::ChildPath(folder, e->cFileName, child)) continue;
    CHAR target[256];
    if (IsFolderEntry(*e)) {
      if (e->cFileName[0] != '.' && !Walk(self, child, callback, user, visited)) return 0;
    } else if (fiLocal::HasLinkExtension(e->cFileName) && fiSys::ResolveShellLink(self, child, target)) {
      if (!Walk(self, target, callback, user, visited)) return 0;
    } else if (callback(child, user) == 0) {
      return 0;
    }
  }
  return 1;
}

// The folder a tree operation starts from: a linked folder's target, else
// the folder's absolute form.
bool TreeRoot(fiSys* self, const CHAR* folder, CHAR* root) {
  if (fiSys::IsShellLink(self, folder) && fiSys::ResolveShellLink(self, folder, root)) return true;
  return fiLocal::AbsolutePath(folder, root);
}

struct PathWanted {
  fiSys* self;
  const CHAR* path;
};

INT32 StopAtPath(const CHAR* visited, void* user) {
  auto* wanted = static_cast<PathWanted*>(user);
  return fiSys::ComparePaths(wanted->self, visited, wanted->path) == 0 ? 0 : 1;
}

}  // namespace

// Searches of the current folder.
fiFindHandle fiSys::FindFirstFile(fiSys* self, UINT32 extension, CHAR* out) {
  CHAR pattern[8];
  PatternOf(extension, pattern);
  WIN32_FIND_DATAA e;
  out[0] = 0;
  HANDLE h = FindFirstEntry(pattern, &e);
  if (h == INVALID_HANDLE_VALUE) return 0;
  if (!IsFolderEntry(e)) {
    CopyName(out, e);
    return h;
  }
  if (FindNextFile(self, h, out)) return h;
  ::FindClose(h);
  return 0;
}

BOOL fiSys::FindNextFile(fiSys*, fiFindHandle search, CHAR* out) {
  WIN32_FIND_DATAA e;
  while (FindNextFileA(search, &e)) {
    if (IsFolderEntry(e)) continue;
    CopyName(out, e);
    return TRUE;
  }
  return FALSE;
}

fiFindHandle fiSys::FindFirstFolder(fiSys* self, CHAR* out) {
  WIN32_FIND_DATAA e;
  out[0] = 0;
  HANDLE h = FindFirstEntry("*", &e, FindExSearchLimitToDirectories);
  if (h == INVALID_HANDLE_VALUE) return 0;
  if (IsSubFolder(e)) {
    CopyName(out, e);
    return h;
  }
  if (FindNextFolder(self, h, out)) return h;
  ::FindClose(h);
  return 0;
}

BOOL fiSys::FindNextFolder(fiSys*, fiFindHandle search, CHAR* out) {
  WIN32_FIND_DATAA e;
  while (FindNextFileA(search, &e)) {
    if (!IsSubFolder(e)) continue;
    CopyName(out, e);
    return TRUE;
  }
  return FALSE;
}

void fiSys::FindClose(fiSys*, fiFindHandle search) { ::FindClose(search); }

void fiSys::EnumFiles(fiSys*, uArray** array, const CHAR* folder, UINT32 extension) {
  CHAR pattern[8];
  PatternOf(extension, pattern);
  EnumInto(array, folder, pattern, [](const WIN32_FIND_DATAA& e) { return !IsFolderEntry(e); });
}

void fiSys::EnumFolders(fiSys*, uArray** array, const CHAR* folder) {
  EnumInto(array, folder, "*",
           [](const WIN32_FIND_DATAA& e) { return IsSubFolder(e) && e.cFileName[0] != 0; });
}

BOOL fiSys::CreateFolders(fiSys* self, const CHAR* path) {
  CHAR prefix[256];
  if (!fiLocal::CopyPath(prefix, path) || !fiLocal::WriteAllowed(self, path)) return FALSE;
  BOOL ok = TRUE;
  for (INT32 i = 1; path[i]; ++i) {
    if ((path[i] != '/' && path[i] != '\\') || path[i - 1] == ':') continue;
    prefix[i] = 0;
    if (!IsFolder(self, prefix) && !CreateDirectoryA(prefix, nullptr)) ok = FALSE;
    prefix[i] = path[i];
  }
  if (!IsFolder(self, path) && !CreateDirectoryA(path, nullptr)) ok = FALSE;
  return ok;
}

BOOL fiSys::RemoveFolder(fiSys* self, const CHAR* path) {
  CHAR full[256];
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!fiLocal::AbsolutePath(path, full) || !fiLocal::WriteAllowed(self, full) ||
      !GetFileAttributesExA(full, GetFileExInfoStandard, &data))
    return FALSE;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return RemoveDirectoryA(full) != 0;
  if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return FALSE;
  return RemoveTree(self, full);
}

BOOL fiSys::FindFileInTree(fiSys* self, CHAR* out, const CHAR* folder, const CHAR* name) {
  CHAR root[256];
  out[0] = 0;
  if (!Fits(name) || !*name || !TreeRoot(self, folder, root)) return FALSE;
  Visited visited;
  return SearchTree(self, root, name, out, &visited);
}

BOOL fiSys::FindPathInTree(fiSys* self, const CHAR* folder, const CHAR* path) {
  if (!Fits(path)) return FALSE;
  PathWanted wanted{self, path};
  return WalkFolderTree(self, folder, StopAtPath, &wanted) == 0;
}

INT32 fiSys::WalkFolderTree(fiSys* self, const CHAR* folder, fiWalkCallback callback, void* user) {
  CHAR root[256];
  if (!callback || !TreeRoot(self, folder, root)) return 1;  // nothing that can be searched
  Visited visited;
  return Walk(self, root, callback, user, &visited);
}

// What the file browser's list is made of: the table of file types that
// decides what a file becomes in the project, and the scan of a folder tree
// into entries (folders collapsed, links followed, order fixed), with the
// label each row shows below its parent.
#pragma once

#include <string>
#include <vector>

#include "core/files/fiSys.h"

struct spClass;

// One row of the file type table: a four-character extension (a dot and
// three lower-case letters), the builder class a file of that type becomes
// and the bitmap the file list draws for it. The table ends with a zero row.
struct FileTypeRow {
  CHAR extension[5];
  spClass* (*builderClass)();
  UINT32 bitmap;
};
extern const FileTypeRow kFileTypes[17];

// The extension code of a file name: the first four characters from its
// last dot (within the name, not the folders above it), the three after the
// dot lower-cased; a shorter extension keeps its terminator in the code, and
// a name without a dot gives an empty code. So "photo.JPG" gives ".jpg" and
// "photo.jpeg" gives ".jpe".
void FileTypeCode(const CHAR* path, CHAR code[4]);

// The builder class of a file by its extension code, or null.
spClass* FileTypeClass(const CHAR* path);
// The row of a file by its extension code, or null.
const FileTypeRow* FileTypeOf(const CHAR* path);

// The file types a list shows: at most 20 four-character codes.
struct FileTypeFilter {
  static constexpr INT32 kMax = 20;
  CHAR codes[kMax][4];
  INT32 count;

  // Reads consecutive four-character codes from a tab's data text.
  void SetFromText(const CHAR* text);
  bool Passes(const CHAR* path) const;
};

// An entry of the scanned tree: the full path of a file or folder and, for
// a folder, its children in display order.
struct FileScanEntry {
  std::string path;
  std::vector<FileScanEntry> children;
};

// Fills `parent` from the folder tree at `folder`, which may be a link. A
// folder entry without children is dropped, one with a single child is
// replaced by that child, one with more is kept; a "*.lnk" file is followed
// to its target (a folder is scanned like a subfolder, a file is filtered
// like any file, a broken link is left out). Children go folders first,
// then files, each group ascending by path ignoring case. A folder or link
// that leads back to a folder of the current branch is left out, as is any
// path longer than fiMaxPath. Moves the file service's current folder.
// False when the folder cannot be entered.
namespace FileScan {
bool ScanFolder(fiSys* files, const FileTypeFilter& filter, FileScanEntry* parent, const CHAR* folder);

// The label of a row: its path without the longest prefix it shares with its
// parent's path (compared ignoring case) and one backslash after it. Without
// a parent the whole path.
std::string Label(const std::string& path, const std::string* parentPath);
// Where that label starts in the path.
size_t LabelStart(const CHAR* path, const CHAR* parentPath);
}  // namespace FileScan

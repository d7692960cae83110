// The file type table and the folder scan of the file browser's list.
#include "revuriz/project/FileScan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>

#include "builder/blBeTask.h"
#include "builder/blBehavior.h"
#include "builder/blGeometry.h"
#include "builder/blMaterial.h"
#include "builder/blPhoneme.h"
#include "builder/blScript.h"
#include "builder/blSound.h"
#include "platform/win/Folders.h"

// clang-format off
const FileTypeRow kFileTypes[17] = {
  // extension  builder class     bitmap
  {".dxf",      blGeometryClass,  605},
  {".mdl",      blGeometryClass,  605},
  {".pic",      blMaterialClass,  607},
  {".pct",      blMaterialClass,  607},
  {".bmp",      blMaterialClass,  607},
  {".jpg",      blMaterialClass,  607},
  {".tga",      blMaterialClass,  607},
  {".wav",      blSoundClass,     606},
  {".aif",      blSoundClass,     606},
  {".mid",      blSoundClass,     606},
  {".mp3",      blSoundClass,     606},
  {".bvr",      blBehaviorClass,  604},
  {".tav",      blScriptClass,    621},
  {".ksc",      blScriptClass,    621},
  {".tsk",      blBeTaskClass,    906},
  {".phn",      blPhonemeClass,   2392},
  {"",          nullptr,          0},
};
// clang-format on

namespace FileScanLocal {

CHAR Lower(CHAR c) { return c >= 'A' && c <= 'Z' ? static_cast<CHAR>(c - 'A' + 'a') : c; }

bool SameCode(const CHAR* a, const CHAR* b) { return std::memcmp(a, b, 4) == 0; }

}  // namespace FileScanLocal

void FileTypeCode(const CHAR* path, CHAR code[4]) {
  std::memset(code, 0, 4);
  const CHAR* dot = nullptr;
  for (const CHAR* p = path; *p; ++p) {
    if (*p == '.') dot = p;
    if (*p == '\\' || *p == '/') dot = nullptr;
  }
  if (!dot) return;
  code[0] = '.';
  for (INT32 i = 1; i < 4 && dot[i]; ++i) code[i] = FileScanLocal::Lower(dot[i]);
}

const FileTypeRow* FileTypeOf(const CHAR* path) {
  CHAR code[4];
  FileTypeCode(path, code);
  for (const FileTypeRow* row = kFileTypes; row->builderClass; ++row)
    if (FileScanLocal::SameCode(row->extension, code)) return row;
  return nullptr;
}

spClass* FileTypeClass(const CHAR* path) {
  const FileTypeRow* row = FileTypeOf(path);
  return row ? row->builderClass() : nullptr;
}

void FileTypeFilter::SetFromText(const CHAR* text) {
  count = 0;
  while (count < kMax && std::strlen(text) >= 4) {
    std::memcpy(codes[count++], text, 4);
    text += 4;
  }
}

bool FileTypeFilter::Passes(const CHAR* path) const {
  CHAR code[4];
  FileTypeCode(path, code);
  if (code[0] == 0) return false;
  for (INT32 i = 0; i < count; ++i)
    if (FileScanLocal::SameCode(codes[i], code)) return true;
  return false;
}

namespace FileScanLocal {

// The folders of the branch being scanned, by identity (links followed), so
// that a folder or link leading back into one of them is not entered again.
typedef std::set<std::pair<uint64_t, uint64_t>> Branch;

// `folder` joined with `name`; false when the result does not fit a path.
// A path is never cut: a cut path would name another file.
bool ChildPath(const std::string& folder, const CHAR* name, std::string* out) {
  *out = folder;
  if (!out->empty() && out->back() != '\\') *out += '\\';
  *out += name;
  return out->size() <= static_cast<size_t>(fiMaxPath);
}

bool LinkName(const CHAR* name) {
  size_t n = std::strlen(name);
  if (n < 4) return false;
  const CHAR* e = name + n - 4;
  return e[0] == '.' && Lower(e[1]) == 'l' && Lower(e[2]) == 'n' && Lower(e[3]) == 'k';
}

INT32 CompareNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    CHAR x = Lower(a[i]), y = Lower(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool Scan(fiSys* files, const FileTypeFilter& filter, FileScanEntry* parent, const CHAR* path, Branch* branch,
          bool notLink);

// A subfolder (or a link's folder) scanned into a new entry and placed by
// the number of its children: none drops it, one moves that child up.
// `notLink`: the caller has just found that the path is no link.
void AddFolder(fiSys* files, const FileTypeFilter& filter, FileScanEntry* parent, const std::string& path,
               Branch* branch, bool notLink) {
  FileScanEntry entry;
  entry.path = path;
  if (!Scan(files, filter, &entry, path.c_str(), branch, notLink)) return;
  if (entry.children.size() == 1) {
    parent->children.push_back(std::move(entry.children[0]));
  } else if (entry.children.size() > 1) {
    parent->children.push_back(std::move(entry));
  }
}

// `notLink` spares the question whether the folder is a link when the caller
// has just asked it of the same path and found it is not.
bool Scan(fiSys* files, const FileTypeFilter& filter, FileScanEntry* parent, const CHAR* path, Branch* branch,
          bool notLink) {
  const fiSysMethods* fi = files->Ops();
  FILENAME folder;
  if (std::strlen(path) > static_cast<size_t>(fiMaxPath)) return false;
  std::strcpy(folder, path);
  if (!notLink) fi->ResolveIfLink(files, folder);
  if (!fi->SetCurrentFolder(files, folder)) return false;
  // The folder's identity is asked of the current folder it has just become,
  // which spares the walk along its whole path.
  uint64_t volume, index;
  if (!platform::FileIdentity(".", &volume, &index)) return false;
  std::pair<uint64_t, uint64_t> identity{volume, index};
  if (!branch->insert(identity).second) return false;

  // The names are taken before any recursion, which moves the current folder.
  std::vector<std::string> folders, fileNames;
  FILENAME name;
  if (fiFindHandle search = fi->FindFirstFolder(files, name)) {
    do {
      if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) folders.push_back(name);
    } while (fi->FindNextFolder(files, search, name));
    fi->FindClose(files, search);
  }
  if (fiFindHandle search = fi->FindFirstFile(files, 0, name)) {
    do fileNames.push_back(name);
    while (fi->FindNextFile(files, search, name));
    fi->FindClose(files, search);
  }

  std::string child;
  // A subfolder that is a link takes its target's path, as a link file does.
  for (const std::string& sub : folders) {
    if (!ChildPath(folder, sub.c_str(), &child)) continue;
    FILENAME target;
    std::strcpy(target, child.c_str());
    fi->ResolveIfLink(files, target);
    AddFolder(files, filter, parent, target, branch, child == target);
  }
  for (const std::string& file : fileNames) {
    if (!ChildPath(folder, file.c_str(), &child)) continue;
    if (LinkName(file.c_str())) {
      FILENAME target;
      if (!fi->ResolveShellLink(files, child.c_str(), target)) continue;
      if (fi->IsFolder(files, target)) {
        AddFolder(files, filter, parent, target, branch, false);
        continue;
      }
      child = target;
    }
    if (filter.Passes(child.c_str())) parent->children.push_back(FileScanEntry{child, {}});
  }

  std::stable_sort(parent->children.begin(), parent->children.end(),
                   [](const FileScanEntry& a, const FileScanEntry& b) {
                     bool folderA = !a.children.empty(), folderB = !b.children.empty();
                     if (folderA != folderB) return folderA;
                     return CompareNoCase(a.path, b.path) < 0;
                   });
  branch->erase(identity);
  return true;
}

}  // namespace FileScanLocal

namespace FileScan {

bool ScanFolder(fiSys* files, const FileTypeFilter& filter, FileScanEntry* parent, const CHAR* folder) {
  FileScanLocal::Branch branch;
  return FileScanLocal::Scan(files, filter, parent, folder, &branch, false);
}

std::string Label(const std::string& path, const std::string* parentPath) {
  if (!parentPath) return path;
  return path.substr(LabelStart(path.c_str(), parentPath->c_str()));
}

size_t LabelStart(const CHAR* path, const CHAR* parentPath) {
  size_t n = 0;
  while (path[n] && parentPath[n] && FileScanLocal::Lower(path[n]) == FileScanLocal::Lower(parentPath[n]))
    ++n;
  if (path[n] == '\\') ++n;
  return n;
}

}  // namespace FileScan

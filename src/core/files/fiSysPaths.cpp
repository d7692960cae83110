// The platform service's path texts: comparing, splitting and joining paths,
// relative paths, the full path and the colon form both ways, extensions and
// numbered names. Only GetFullPath, NormalizePath and ForceExtension look at
// the file system. Every result is built apart from the caller's buffers and
// copied in only when it fits 255 characters, so outputs may be inputs.
#include <string>

#include "core/files/fiSys.h"
#include "core/files/fiSysLocal.h"
#include "core/kernel/exSys.h"
#include "core/text/spString.h"
#include "platform/win/Folders.h"

using fiLocal::Fits;

namespace {

CHAR Lower(CHAR c) { return c >= 'A' && c <= 'Z' ? static_cast<CHAR>(c - 'A' + 'a') : c; }

// Copies text into out when it fits; false (out untouched) otherwise.
bool Store(CHAR* out, const std::string& text) {
  if (text.size() > static_cast<size_t>(fiMaxPath)) return false;
  StrCopy(out, text.c_str());
  return true;
}

// Sets the message, raises error 4 (invalid parameter) and leaves an empty output.
void RaiseInvalid(const std::string& message, CHAR* out) {
  out[0] = 0;
  exSetErrorMessage(message.substr(0, fiMaxPath).c_str());
  exTHROW(exErrInvalidParam);
}

// Where a name's extension starts: its last ".", or its end when it has
// none. A "." followed by a separator belongs to a folder, not to the name,
// so numbering never changes a folder's name.
size_t ExtensionStart(const std::string& name) {
  for (size_t i = name.size(); i-- > 0;) {
    if (name[i] == '.') return i;
    if (name[i] == '\\' || name[i] == '/' || name[i] == ':') break;
  }
  return name.size();
}

// Where the run of digits that ends `base` starts (base.size() when none).
size_t DigitRunStart(const std::string& base) {
  size_t i = base.size();
  while (i > 0 && IsAsciiDigit(base[i - 1])) --i;
  return i;
}

// The value of a digit run, wrapping at 32 bits.
INT32 RunValue(const std::string& digits) {
  UINT32 v = 0;
  for (CHAR c : digits) v = v * 10 + static_cast<UINT32>(c - '0');
  return static_cast<INT32>(v);
}

// Replaces every component with a "~" (a short name) by the long name the
// folder search reports for the path up to its end; others stay.
void ExpandShortNames(CHAR* full) {
  std::string s = full;
  for (size_t start = 0; start < s.size();) {
    size_t end = s.find_first_of("\\/", start);
    if (end == std::string::npos) end = s.size();
    if (s.find('~', start) < end) {
      WIN32_FIND_DATAA found;
      HANDLE h = FindFirstFileA(s.substr(0, end).c_str(), &found);
      if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
        s.replace(start, end - start, found.cFileName);
        end = start + std::string(found.cFileName).size();
      }
    }
    start = end + 1;
  }
  Store(full, s);
}

}  // namespace

INT32 fiSys::ComparePaths(fiSys*, const CHAR* a, const CHAR* b) {
  INT32 i = 0;
  for (; a[i] && b[i]; ++i) {
    bool same = Lower(a[i]) == Lower(b[i]) || (a[i] == '/' && b[i] == '\\') || (a[i] == '\\' && b[i] == '/');
    if (!same) break;
  }
  INT8 x = static_cast<INT8>(a[i]);
  INT8 y = static_cast<INT8>(b[i]);
  return x > y ? 1 : x < y ? -1 : 0;
}

INT32 fiSys::SplitPath(fiSys*, const CHAR* path, CHAR* folder, CHAR* name) {
  if (!Fits(path) || !*path) {
    if (folder) folder[0] = 0;
    if (name) name[0] = 0;
    return 0;
  }
  std::string p = path;
  size_t i = p.find_last_of("\\:");
  if (i == std::string::npos) {
    if (folder) folder[0] = 0;
    if (name) Store(name, p);
    return name ? 0 : -1;
  }
  std::string tail = p.substr(i + 1);
  if (folder) Store(folder, p.substr(0, i));
  if (!name) return static_cast<INT32>(i);
  Store(name, tail);
  return static_cast<INT32>(tail.size()) + 1;
}

// A "..\" (or "../") goes with the component before it. One that has no
// component before it (at the start, after a root, after another "..") is
// kept: removing it would change where the path leads. A result longer than
// 255 characters leaves the output empty.
void fiSys::JoinPath(fiSys*, CHAR* out, const CHAR* folder, const CHAR* name) {
  if (!Fits(folder) || !Fits(name)) {
    out[0] = 0;
    return;
  }
  if (!*folder || !*name) {
    fiLocal::CopyPath(out, *folder ? folder : name);
    return;
  }
  std::string s = folder;
  if (s.back() != '/' && s.back() != '\\') s += '\\';
  s += name;
  auto isSep = [](CHAR c) { return c == '/' || c == '\\' || c == ':'; };
  for (size_t k = 0; (k = s.find("..", k)) != std::string::npos;) {
    bool whole = (k == 0 || isSep(s[k - 1])) && k + 2 < s.size() && (s[k + 2] == '\\' || s[k + 2] == '/');
    if (!whole || k == 0 || s[k - 1] == ':') {
      k += 2;
      continue;
    }
    size_t start = k - 1;  // the separator before ".."
    while (start > 0 && !isSep(s[start - 1])) --start;
    std::string component = s.substr(start, k - 1 - start);
    if (component.empty() || component == "..") {
      k += 2;
      continue;
    }
    s.erase(start, k + 3 - start);
    k = start;
  }
  for (CHAR& c : s)
    if (c == '/') c = '\\';
  if (!Store(out, s)) out[0] = 0;
}

BOOL fiSys::MakeRelativePath(fiSys*, const CHAR* path, const CHAR* base, CHAR* out) {
  if (!Fits(path) || !Fits(base)) {
    out[0] = 0;
    return FALSE;
  }
  std::string p = path, b = base;
  size_t i = 0;
  bool shared = false;
  while (i < p.size() && i < b.size() && Lower(p[i]) == Lower(b[i])) {
    if (p[i] == ':' || p[i] == '\\') shared = true;
    ++i;
  }
  size_t rest, baseRest;
  if (i == b.size() && i < p.size() && p[i] == '\\') {
    rest = i + 1;  // the base ends where the path goes on into it
    baseRest = i;
  } else {
    size_t sep = i == 0 ? std::string::npos : p.find_last_of(":\\", i - 1);
    shared = sep != std::string::npos;
    rest = baseRest = shared ? sep + 1 : 0;
  }
  if (!shared) {
    Store(out, p);
    return FALSE;
  }
  std::string relative;
  for (size_t k = baseRest; k < b.size();) {
    size_t end = b.find('\\', k);
    if (end == std::string::npos) end = b.size();
    if (end > k) relative += "..\\";
    k = end + 1;
  }
  relative += p.substr(rest);
  if (!Store(out, relative)) {
    Store(out, p);
    return FALSE;
  }
  return TRUE;
}

// An empty path gives an empty colon form; a full path that does not fit
// 255 characters is invalid like one that keeps a "..\".
void fiSys::NormalizePath(fiSys* self, const CHAR* path, CHAR* out) {
  if (Fits(path) && !*path) {
    out[0] = 0;
    return;
  }
  CHAR full[256];
  if (GetFullPath(self, path, full) == 0)
    return RaiseInvalid(Fits(path) ? path : std::string(path, 255), out);
  if (FindSubstring(full, "..\\")) return RaiseInvalid(full, out);
  std::string colon;
  for (INT32 i = 0; full[i]; ++i) {
    if (full[i] != '\\') {
      colon += full[i];
    } else if (i == 0 || full[i - 1] != ':') {
      colon += ':';
    }
  }
  Store(out, colon);
}

// A result longer than 255 characters is as invalid as a misplaced "::".
void fiSys::ConvertColonPath(fiSys*, const CHAR* colonPath, CHAR* out) {
  if (!Fits(colonPath)) return RaiseInvalid(std::string(colonPath, 255), out);
  std::string c = colonPath, w;
  size_t first = c.find(':');
  for (size_t i = 0; i < c.size(); ++i) {
    if (c[i] != ':') {
      w += c[i];
    } else if (i == first && i == 0 && i + 1 < c.size() && c[i + 1] == ':') {
      w += "\\\\";
      ++i;
    } else if (i + 1 < c.size() && c[i + 1] == ':') {
      return RaiseInvalid(c.substr(i), out);
    } else {
      w += i == first ? ":\\" : "\\";
    }
  }
  if (!Store(out, w)) RaiseInvalid(c, out);
}

void fiSys::SetExtension(fiSys*, CHAR* name, const CHAR* extension) {
  if (!Fits(name) || !Fits(extension)) return;
  const CHAR* dot = FindLastChar(name, '.');
  if (!dot || CompareNoCase(dot, extension) != 0) StrCatFit(name, 256, extension);
}

BOOL fiSys::ForceExtension(fiSys* self, CHAR* name, const CHAR* extension) {
  if (!Fits(name) || !Fits(extension)) return FALSE;
  CHAR* dot = FindLastChar(name, '.');
  if (dot && CompareNoCase(dot, extension) == 0) return FALSE;
  if (dot && !IsFolder(self, name)) *dot = 0;  // a dotted folder name keeps its dot
  if (*extension) StrCatFit(name, 256, extension);
  return TRUE;
}

CHAR* fiSys::FindExtension(fiSys*, const CHAR* name) { return FindLastChar(name, '.'); }

bool IsPlainName(const CHAR* name) {
  if (!name || !*name || FindSubstring(name, "..")) return false;
  for (const CHAR* c = name; *c; ++c)
    if (*c == '\\' || *c == '/' || *c == ':') return false;
  return true;
}

INT32 fiSys::GetFullPath(fiSys*, const CHAR* path, CHAR* out) {
  CHAR full[256];
  if (!Fits(path) || !*path) {
    out[0] = 0;
    return 0;
  }
  if (!FindChar(path, ':') && !FindChar(path, '\\') && !FindChar(path, '/')) {
    StrCopy(full, path);  // a bare name stays a bare name
  } else {
    UINT32 n = GetFullPathNameA(path, 256, full, nullptr);
    if (n == 0 || n > fiMaxPath) {
      out[0] = 0;
      return 0;
    }
  }
  if (FindChar(full, '~')) ExpandShortNames(full);
  StrCopy(out, full);
  return StrLength(out);
}

// Numbered names. A result that would pass 255 characters leaves the name
// as it was.

INT32 fiSys::GetNameNumber(fiSys*, const CHAR* name) {
  if (!Fits(name)) return 0;
  std::string s = name;
  std::string base = s.substr(0, ExtensionStart(s));
  return RunValue(base.substr(DigitRunStart(base)));
}

void fiSys::AppendNameNumber(fiSys*, CHAR* name, INT32 number) {
  if (!Fits(name)) return;
  std::string s = name;
  size_t ext = ExtensionStart(s);
  std::string base = s.substr(0, ext);
  if (!base.empty() && IsAsciiDigit(base.back())) base += '_';
  CHAR digits[16];
  FormatDecimal(number, digits);
  Store(name, base + digits + s.substr(ext));
}

// The new number is written over the digit run keeping its width (its
// leading zeros); a carry out of the run widens it. 0 when the name did not
// fit any more and was left as it was.
INT32 fiSys::IncrementNameNumber(fiSys*, CHAR* name) {
  if (!Fits(name)) return 0;
  std::string s = name;
  size_t ext = ExtensionStart(s);
  std::string base = s.substr(0, ext);
  size_t run = DigitRunStart(base);
  std::string digits = base.substr(run);
  if (digits.empty()) {
    digits = "00001";
  } else {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }
  if (!Store(name, base.substr(0, run) + digits + s.substr(ext))) return 0;
  return RunValue(digits);
}

BOOL fiSys::NumberedNameExists(fiSys* self, const CHAR* name) {
  CHAR next[256];
  if (!fiLocal::CopyPath(next, name)) return FALSE;
  INT32 number = IncrementNameNumber(self, next);
  if (number == 0) return FALSE;
  if (number != 1 && GetNameNumber(self, name) != 1) return FALSE;
  return PathExists(self, next);
}

// -1 when the numbers run out of room before a free name is found (the
// loop would otherwise never end).
INT32 fiSys::MakeUniqueName(fiSys* self, const CHAR* name) {
  CHAR next[256];
  if (!fiLocal::CopyPath(next, name)) return -1;
  INT32 count = 0;
  while (PathExists(self, next)) {
    if (IncrementNameNumber(self, next) == 0) return -1;
    ++count;
  }
  return count;
}

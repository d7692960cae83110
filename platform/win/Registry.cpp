// The settings store behind the registry calls. The file holds one line
// "[key path]" per key, each followed by its values as "name=type:data":
//
//   [HKEY_CURRENT_USER\Software\Kemra Entertainment\Scrambler]
//   Key=sz:some text
//   HeaderValue=dword:1234abcd
//   Colours=hex(3):00ff7f
//
// A byte below 0x20, 0x7F, "%", "=", "[" and "]" in a path, name or text,
// and a ";" that begins a value's name (it would read as a comment), is
// written as "%" and two hex digits. Lines that do not parse are skipped.
#include "platform/win/Registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/Paths.h"
#include "platform/win/Handles.h"
#include "platform/win/MachineSeams.h"

namespace platform {
namespace {

struct StoredValue {
  std::string name;
  uint32_t type = REG_NONE;
  std::string data;  // REG_SZ without its terminator
};

struct StoredKey {
  std::string path;
  std::map<std::string, StoredValue> values;  // by lower-case name
};

typedef std::map<std::string, StoredKey> Store;  // by lower-case path

// An open key names its full path, root included.
struct RegistryKey : KernelObject {
  std::string path;
};

std::mutex gLock;             // serialises every call: reads, and read-change-write cycles
std::string gFolderOverride;  // under gLock

std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool NeedsEscape(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']';
}

std::string Escape(const std::string& s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    if (NeedsEscape(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescape(const std::string& s, std::string* out) {
  out->clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      *out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return false;
    int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    *out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

bool ParseHexBytes(const std::string& s, std::string* out) {
  if (s.size() % 2) return false;
  out->clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    *out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

// One value line "name=type:data"; false when it does not parse.
bool ParseValue(const std::string& line, StoredValue* v) {
  size_t eq = line.find('=');
  size_t colon = line.find(':', eq == std::string::npos ? 0 : eq);
  if (eq == std::string::npos || colon == std::string::npos) return false;
  if (!Unescape(line.substr(0, eq), &v->name)) return false;
  std::string type = line.substr(eq + 1, colon - eq - 1);
  std::string data = line.substr(colon + 1);
  if (type == "sz") {
    v->type = REG_SZ;
    return Unescape(data, &v->data) && v->data.find('\0') == std::string::npos;
  }
  if (type == "dword") {
    if (data.empty() || data.size() > 8) return false;
    uint32_t n = 0;
    for (char c : data) {
      int d = HexDigit(c);
      if (d < 0) return false;
      n = n << 4 | static_cast<uint32_t>(d);
    }
    v->type = REG_DWORD;
    v->data.assign(4, '\0');
    for (int i = 0; i < 4; ++i) v->data[i] = static_cast<char>(n >> (8 * i));
    return true;
  }
  if (type.size() > 5 && type.compare(0, 4, "hex(") == 0 && type.back() == ')') {
    char* end = nullptr;
    std::string number = type.substr(4, type.size() - 5);
    unsigned long t = std::strtoul(number.c_str(), &end, 10);
    if (*end || t > 0xFFFFFFFFul) return false;
    v->type = static_cast<uint32_t>(t);
    return ParseHexBytes(data, &v->data);
  }
  return false;
}

std::string FormatValue(const StoredValue& v) {
  std::string line = Escape(v.name);
  if (!line.empty() && line[0] == ';') line.replace(0, 1, "%3b");
  line += "=";
  char number[32];
  if (v.type == REG_SZ) return line + "sz:" + Escape(v.data);
  if (v.type == REG_DWORD && v.data.size() == 4) {
    uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(v.data[i]);
    std::snprintf(number, sizeof number, "dword:%08x", n);
    return line + number;
  }
  std::snprintf(number, sizeof number, "hex(%u):", v.type);
  line += number;
  for (unsigned char c : v.data) {
    std::snprintf(number, sizeof number, "%02x", c);
    line += number;
  }
  return line;
}

std::string DefaultSettingsFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/kemra";
  const char* home = std::getenv("HOME");
  return (home && home[0] ? std::string(home) : UserFallbackFolder()) + "/.config/kemra";
}

std::string Folder() { return gFolderOverride.empty() ? DefaultSettingsFolder() : gFolderOverride; }

std::string FilePath() { return Folder() + "/settings.reg"; }

// Reads the file into `store`. A missing file is an empty store; false when
// the file exists and cannot be read, or its folder is refused.
bool Load(Store* store) {
  store->clear();
  // Reading creates nothing; an existing folder is read only when it is the
  // user's own, so a file planted by someone else is never taken.
  std::string folder = Folder();
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0) return errno == ENOENT;
  if (!platform::MakePrivateFolders(folder)) return false;
  FILE* f = std::fopen(FilePath().c_str(), "rb");
  if (!f) return errno == ENOENT;
  StoredKey* key = nullptr;
  std::string line;
  for (int c = 0; c != EOF;) {
    line.clear();
    while ((c = std::fgetc(f)) != EOF && c != '\n') line += static_cast<char>(c);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      std::string path;
      key = nullptr;
      if (line.back() != ']' || !Unescape(line.substr(1, line.size() - 2), &path) || path.empty()) continue;
      key = &(*store)[Lower(path)];
      key->path = path;
      continue;
    }
    StoredValue v;
    if (key && ParseValue(line, &v)) key->values[Lower(v.name)] = v;
  }
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes the store to a temporary file beside the settings file and renames
// it over the old one, so the file is always whole.
bool Save(const Store& store) {
  std::string folder = Folder();
  if (!platform::MakePrivateFolders(folder)) return false;
  std::string text = "; Kemra settings\n";
  for (const auto& [lower, key] : store) {
    text += '[';
    text += Escape(key.path);
    text += "]\n";
    for (const auto& [name, value] : key.values) text += FormatValue(value) + "\n";
  }
  std::string temp = folder + "/settings.reg.XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), FilePath().c_str()) == 0) return true;
  unlink(temp.c_str());
  return false;
}

const char* RootName(HKEY key) {
  switch (key) {
    case HKEY_CLASSES_ROOT:
      return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER:
      return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE:
      return "HKEY_LOCAL_MACHINE";
    default:
      return nullptr;
  }
}

// The full path of an open key, or false for an unknown handle.
bool KeyPath(HKEY key, std::string* path) {
  if (const char* root = RootName(key)) {
    *path = root;
    return true;
  }
  std::shared_ptr<RegistryKey> k = FindHandleOf<RegistryKey>(key);
  if (!k) return false;
  *path = k->path;
  return true;
}

// The full path of `subKey` below an open key; empty components (doubled
// or outer "\") are dropped. False for an unknown handle.
bool FullPath(HKEY key, const char* subKey, std::string* path) {
  if (!KeyPath(key, path)) return false;
  std::string part;
  for (const char* p = subKey ? subKey : "";; ++p) {
    if (*p && *p != '\\') {
      part += *p;
      continue;
    }
    if (!part.empty()) *path += "\\" + part;
    part.clear();
    if (!*p) return true;
  }
}

// Adds the key at `path` and every key above it below the root that the
// store lacks; true when one was added.
bool AddKeys(Store* store, const std::string& path) {
  bool added = false;
  for (size_t end = path.find('\\'); end != std::string::npos; end = path.find('\\', end + 1)) {
    size_t next = path.find('\\', end + 1);
    std::string prefix = path.substr(0, next);
    StoredKey& k = (*store)[Lower(prefix)];
    if (k.path.empty()) {
      k.path = prefix;
      added = true;
    }
  }
  return added;
}

bool IsRootPath(const std::string& path) { return path.find('\\') == std::string::npos; }

int32_t OpenPath(const std::string& path, HKEY* out) {
  auto k = std::make_shared<RegistryKey>();
  k->path = path;
  HKEY h = AddHandle(k);
  if (!h) return ERROR_INVALID_HANDLE;
  *out = h;
  return ERROR_SUCCESS;
}

// The key a test made the store refuse to create (lower case; empty: none).
std::string& RefusedKey() {
  static std::string key;
  return key;
}

// Whether creating `path` is refused: it is the refused key or lies below it.
bool IsRefusedKey(const std::string& path) {
  const std::string& refused = RefusedKey();
  if (refused.empty()) return false;
  std::string lower = Lower(path);
  return lower == refused ||
         (lower.size() > refused.size() && lower.compare(0, refused.size(), refused) == 0 &&
          lower[refused.size()] == '\\');
}

}  // namespace

void RefuseSettingsKey(const char* path) {
  std::lock_guard<std::mutex> g(gLock);
  RefusedKey() = path ? Lower(path) : std::string();
}

void SetSettingsFolder(const char* folder) {
  std::lock_guard<std::mutex> g(gLock);
  gFolderOverride = folder ? folder : "";
}

std::string SettingsFilePath() {
  std::lock_guard<std::mutex> g(gLock);
  return FilePath();
}

}  // namespace platform

using namespace platform;

int32_t RegOpenKeyExA(HKEY key, const char* subKey, uint32_t, uint32_t, HKEY* out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> g(gLock);
  std::string path;
  if (!FullPath(key, subKey, &path)) return ERROR_INVALID_HANDLE;
  Store store;
  if (!IsRootPath(path) && (!Load(&store) || !store.count(Lower(path)))) return ERROR_FILE_NOT_FOUND;
  return OpenPath(path, out);
}

int32_t RegCreateKeyExA(HKEY key, const char* subKey, uint32_t, char*, uint32_t, uint32_t, void*, HKEY* out,
                        uint32_t* disposition) {
  if (!out) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> g(gLock);
  std::string path;
  if (!FullPath(key, subKey, &path)) return ERROR_INVALID_HANDLE;
  if (IsRefusedKey(path)) return ERROR_ACCESS_DENIED;
  Store store;
  if (!Load(&store)) return ERROR_WRITE_FAULT;
  bool created = AddKeys(&store, path);
  if (created && !Save(store)) return ERROR_WRITE_FAULT;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return OpenPath(path, out);
}

int32_t RegCloseKey(HKEY key) {
  if (RootName(key)) return ERROR_SUCCESS;
  if (!FindHandleOf<RegistryKey>(key) || !CloseHandle(key)) return ERROR_INVALID_HANDLE;
  return ERROR_SUCCESS;
}

int32_t RegQueryValueExA(HKEY key, const char* name, uint32_t*, uint32_t* type, uint8_t* data,
                         uint32_t* size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> g(gLock);
  std::string path;
  if (!KeyPath(key, &path)) return ERROR_INVALID_HANDLE;
  Store store;
  if (!Load(&store)) return ERROR_FILE_NOT_FOUND;
  auto k = store.find(Lower(path));
  if (k == store.end()) return ERROR_FILE_NOT_FOUND;
  auto v = k->second.values.find(Lower(name ? name : ""));
  if (v == k->second.values.end()) return ERROR_FILE_NOT_FOUND;
  std::string bytes = v->second.data;
  if (v->second.type == REG_SZ) bytes += '\0';
  if (type) *type = v->second.type;
  if (!size) return ERROR_SUCCESS;
  uint32_t room = *size;
  *size = static_cast<uint32_t>(bytes.size());
  if (!data) return ERROR_SUCCESS;
  if (room < bytes.size()) return ERROR_MORE_DATA;
  std::memcpy(data, bytes.data(), bytes.size());
  return ERROR_SUCCESS;
}

int32_t RegSetValueExA(HKEY key, const char* name, uint32_t, uint32_t type, const uint8_t* data,
                       uint32_t size) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  if (type == REG_DWORD && size != 4) return ERROR_INVALID_PARAMETER;
  StoredValue v;
  v.name = name ? name : "";
  v.type = type;
  if (data) v.data.assign(reinterpret_cast<const char*>(data), size);
  if (type == REG_SZ) v.data.resize(std::strlen(v.data.c_str()));
  std::lock_guard<std::mutex> g(gLock);
  std::string path;
  if (!KeyPath(key, &path)) return ERROR_INVALID_HANDLE;
  Store store;
  if (!Load(&store)) return ERROR_WRITE_FAULT;
  AddKeys(&store, path);
  StoredKey& k = store[Lower(path)];
  k.path = path;
  k.values[Lower(v.name)] = v;
  return Save(store) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

int32_t RegDeleteTreeA(HKEY key, const char* subKey) {
  std::lock_guard<std::mutex> g(gLock);
  std::string path;
  if (!FullPath(key, subKey, &path)) return ERROR_INVALID_HANDLE;
  if (IsRootPath(path)) return ERROR_ACCESS_DENIED;
  Store store;
  if (!Load(&store)) return ERROR_FILE_NOT_FOUND;
  const std::string lower = Lower(path);
  if (!store.count(lower)) return ERROR_FILE_NOT_FOUND;
  for (auto it = store.begin(); it != store.end();) {
    const bool below = it->first == lower || it->first.compare(0, lower.size() + 1, lower + "\\") == 0;
    it = below ? store.erase(it) : std::next(it);
  }
  return Save(store) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

// The browser control's small HTML reader (HtmlPage.h): a single pass over
// the page's bytes that reads tags, skips comments, declarations and the raw
// text of SCRIPT and STYLE elements, and keeps the OBJECT tags with their
// PARAMs.
#include "platform/win/HtmlPage.h"

#include <cstring>
#include <string_view>

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;  // lower-case name, resolved value

char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  return true;
}

// The first place of `what` at or after `from`, compared without case; npos when none.
size_t FindNoCase(std::string_view text, std::string_view what, size_t from) {
  if (what.empty() || text.size() < what.size()) return std::string_view::npos;
  for (size_t i = from; i + what.size() <= text.size(); ++i)
    if (LowerChar(text[i]) == LowerChar(what[0]) && SameNoCase(text.substr(i, what.size()), what)) return i;
  return std::string_view::npos;
}

// Appends character `code` as the page's one-byte text: codes above 255 have
// no byte and become '?'.
void AppendCode(std::string* out, uint32_t code) {
  out->push_back(code <= 0xFF ? static_cast<char>(code) : '?');
}

// An attribute value with its character references resolved; a reference
// that is not one of those known stays as it stands.
std::string ResolveReferences(std::string_view raw) {
  static const struct {
    const char* name;
    char c;
  } kNamed[] = {
      {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''},
  };
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    if (raw[i] != '&') {
      out.push_back(raw[i++]);
      continue;
    }
    bool taken = false;
    for (const auto& named : kNamed) {
      const size_t length = std::strlen(named.name);
      if (SameNoCase(raw.substr(i + 1, length), named.name)) {
        out.push_back(named.c);
        i += 1 + length;
        taken = true;
        break;
      }
    }
    if (taken) continue;
    if (i + 1 < raw.size() && raw[i + 1] == '#') {
      const bool hex = i + 2 < raw.size() && (raw[i + 2] == 'x' || raw[i + 2] == 'X');
      size_t j = i + (hex ? 3 : 2);
      uint32_t code = 0;
      size_t digits = 0;
      for (; j < raw.size() && digits < 8; ++j, ++digits) {
        const char c = raw[j];
        uint32_t d;
        if (c >= '0' && c <= '9')
          d = static_cast<uint32_t>(c - '0');
        else if (hex && LowerChar(c) >= 'a' && LowerChar(c) <= 'f')
          d = static_cast<uint32_t>(LowerChar(c) - 'a' + 10);
        else
          break;
        code = code * (hex ? 16 : 10) + d;
      }
      if (digits > 0 && j < raw.size() && raw[j] == ';') {
        AppendCode(&out, code);
        i = j + 1;
        continue;
      }
    }
    out.push_back(raw[i++]);
  }
  return out;
}

// Reads a start tag from just after its '<' to just after its '>': its name
// in lower case and its attributes. False when the page ends inside it.
bool ReadStartTag(std::string_view page, size_t* at, std::string* name, Attributes* attributes) {
  size_t i = *at;
  name->clear();
  attributes->clear();
  while (i < page.size() && !IsSpace(page[i]) && page[i] != '>' && page[i] != '/')
    name->push_back(LowerChar(page[i++]));
  for (;;) {
    while (i < page.size() && (IsSpace(page[i]) || page[i] == '/')) ++i;
    if (i >= page.size()) return false;
    if (page[i] == '>') {
      *at = i + 1;
      return true;
    }
    std::string attribute;
    // A name is at least one character, so every turn moves on.
    do {
      attribute.push_back(LowerChar(page[i++]));
    } while (i < page.size() && !IsSpace(page[i]) && page[i] != '>' && page[i] != '=' && page[i] != '/');
    while (i < page.size() && IsSpace(page[i])) ++i;
    std::string value;
    if (i < page.size() && page[i] == '=') {
      ++i;
      while (i < page.size() && IsSpace(page[i])) ++i;
      if (i >= page.size()) return false;
      if (page[i] == '"' || page[i] == '\'') {
        const size_t close = page.find(page[i], i + 1);
        if (close == std::string_view::npos) return false;
        value = ResolveReferences(page.substr(i + 1, close - i - 1));
        i = close + 1;
      } else {
        const size_t start = i;
        while (i < page.size() && !IsSpace(page[i]) && page[i] != '>') ++i;
        value = ResolveReferences(page.substr(start, i - start));
      }
    }
    attributes->emplace_back(std::move(attribute), std::move(value));
  }
}

// The first attribute of that name (as HTML takes it), or null.
const std::string* Attribute(const Attributes& attributes, std::string_view name) {
  for (const auto& a : attributes)
    if (a.first == name) return &a.second;
  return nullptr;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// "clsid:" and a class identifier, braces optional.
bool ReadClassId(std::string_view text, GUID* out) {
  text = Trimmed(text);
  if (text.size() < 6 || !SameNoCase(text.substr(0, 6), "clsid:")) return false;
  text = Trimmed(text.substr(6));
  std::u16string braced;
  if (text.size() == 36)
    braced = u"{";
  else if (text.size() != 38)
    return false;
  for (char c : text) braced.push_back(static_cast<unsigned char>(c));
  if (text.size() == 36) braced.push_back(u'}');
  return SUCCEEDED(CLSIDFromString(braced.c_str(), out));
}

// A size in whole pixels ("320" or "320px").
bool ReadPixels(std::string_view text, int32_t* out) {
  text = Trimmed(text);
  if (text.size() > 2 && SameNoCase(text.substr(text.size() - 2), "px")) text.remove_suffix(2);
  if (text.empty()) return false;
  int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > platform::kHtmlObjectMaxSize) return false;
  }
  *out = value;
  return true;
}

// The object an OBJECT tag asks for; false when it asks for none this
// browser can make.
bool ReadObject(const Attributes& attributes, platform::HtmlObject* object) {
  *object = platform::HtmlObject{};
  const std::string* classId = Attribute(attributes, "classid");
  if (!classId || !ReadClassId(*classId, &object->classId)) return false;
  if (const std::string* width = Attribute(attributes, "width"))
    if (!ReadPixels(*width, &object->width)) return false;
  if (const std::string* height = Attribute(attributes, "height"))
    if (!ReadPixels(*height, &object->height)) return false;
  if (const std::string* id = Attribute(attributes, "id")) object->id = *id;
  return true;
}

bool ReadPage(std::string_view page, std::vector<platform::HtmlObject>* objects) {
  size_t depth = 0;  // OBJECT elements open; those inside the first are its fallback content
  bool keep = false;
  platform::HtmlObject current;
  std::string name;
  Attributes attributes;
  for (size_t i = 0; i < page.size();) {
    const size_t open = page.find('<', i);
    if (open == std::string_view::npos) break;
    i = open;
    if (page.substr(i, 4) == "<!--") {
      const size_t close = page.find("-->", i + 4);
      if (close == std::string_view::npos) return false;
      i = close + 3;
    } else if (i + 1 < page.size() && (page[i + 1] == '!' || page[i + 1] == '?')) {
      const size_t close = page.find('>', i + 2);
      if (close == std::string_view::npos) return false;
      i = close + 1;
    } else if (i + 2 < page.size() && page[i + 1] == '/' && IsLetter(page[i + 2])) {
      size_t j = i + 2;
      name.clear();
      while (j < page.size() && !IsSpace(page[j]) && page[j] != '>' && page[j] != '/')
        name.push_back(LowerChar(page[j++]));
      const size_t close = page.find('>', j);
      if (close == std::string_view::npos) return false;
      i = close + 1;
      if (name == "object" && depth > 0 && --depth == 0 && keep) objects->push_back(std::move(current));
    } else if (i + 1 < page.size() && IsLetter(page[i + 1])) {
      i += 1;
      if (!ReadStartTag(page, &i, &name, &attributes)) return false;
      if (name == "script" || name == "style") {
        // Raw text up to the element's end tag, which the next turn reads.
        const size_t end = FindNoCase(page, "</" + name, i);
        if (end == std::string_view::npos) return false;
        i = end;
      } else if (name == "object") {
        if (depth++ == 0) keep = ReadObject(attributes, &current);
      } else if (name == "param" && depth == 1 && keep) {
        const std::string* paramName = Attribute(attributes, "name");
        const std::string* value = Attribute(attributes, "value");
        if (paramName && !paramName->empty()) current.params.emplace_back(*paramName, value ? *value : "");
      }
    } else {
      i += 1;  // a '<' that starts no tag is text
    }
  }
  return depth == 0;
}

}  // namespace

namespace platform {

bool ReadHtmlObjects(const char* data, size_t size, std::vector<HtmlObject>* objects) {
  objects->clear();
  if (!data && size) return false;
  if (ReadPage(std::string_view(data ? data : "", size), objects)) return true;
  objects->clear();
  return false;
}

}  // namespace platform

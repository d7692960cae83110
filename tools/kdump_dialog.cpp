// kdump --dialog ID FILE: a DIALOG resource of a program or library file
// (its resource section, read from the file without loading it) and its init
// data (type 240): the header, the font, and per item its class, style,
// resource id, item number, title and pixel rectangle. The rectangles use the
// base units the authoring tool's window-system service gives the dialog's
// font: the template's face at its point size in bold (96 dots an inch), or
// its default "MS Sans Serif" 16 pixels high, measured in the font table.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/kernel/exCodes.h"
#include "platform/ResourceImage.h"
#include "platform/win/Gdi.h"
#include "tools/kdump.h"

namespace {

// Reads the template's little-endian fields, never past its end.
struct KdDialogReader {
  const std::vector<UINT8>& b;
  size_t at = 0;
  bool ok = true;

  UINT32 U16() {
    if (!ok || b.size() - at < 2) return ok = false, 0;
    const UINT32 v = b[at] | b[at + 1] << 8;
    at += 2;
    return v;
  }
  UINT32 U32() {
    const UINT32 lo = U16();
    return lo | U16() << 16;
  }
  // A UTF-16 text shown as code page bytes ('?' beyond 255), cut at 255.
  std::string Text() {
    std::string s;
    for (UINT32 unit; (unit = U16()) != 0 && ok;)
      if (s.size() < 255) s += static_cast<char>(unit < 0x100 ? unit : '?');
    return s;
  }
  // A name or ordinal field: "#n" for an ordinal, else the text.
  std::string NameOrOrdinal() {
    if (ok && b.size() - at >= 2 && b[at] == 0xFF && b[at + 1] == 0xFF) {
      U16();
      return "#" + std::to_string(U16());
    }
    return Text();
  }
  void Align4() {
    while (ok && at % 4) at < b.size() ? ++at : (ok = false, at);
  }
};

const char* KdDialogAtomClass(const std::string& name) {
  static const char* const kClasses[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
  if (name.size() < 2 || name[0] != '#') return nullptr;
  const int atom = std::stoi(name.substr(1));
  return (atom & 0xF) < 6 && atom >= 0x80 && atom <= 0x85 ? kClasses[atom & 0xF] : nullptr;
}

// The average character width and height of the dialog's font.
void KdDialogBaseUnits(bool setFont, INT32 points, const std::string& face, INT32* w, INT32* h) {
  HFONT font = setFont
                   ? CreateFontA(-(points * 96) / 72, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, face.c_str())
                   : CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
  HDC dc = GetDC(0);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(0, dc);
  DeleteObject(font);
  *w = tm.tmAveCharWidth;
  *h = tm.tmHeight;
}

void KdDialogInitData(const std::vector<UINT8>& b) {
  std::printf("init data: %zu bytes\n", b.size());
  for (uint64_t at = 0; at + 8 <= b.size();) {
    const UINT32 id = b[at] | b[at + 1] << 8;
    const UINT32 message = b[at + 2] | b[at + 3] << 8;
    const UINT32 length = WordAt(b, static_cast<size_t>(at + 4));
    if (at + 8 + length >= b.size()) {
      std::printf("  id %u: data of %u bytes reaches the end: the walk stops\n", id, length);
      return;
    }
    std::string text(reinterpret_cast<const char*>(b.data() + at + 8), length);
    text = text.substr(0, text.find('\0'));
    std::printf("  id %u message 0x%04X \"%s\"\n", id, message, text.c_str());
    at += 8 + static_cast<uint64_t>(length);
  }
}

}  // namespace

int DumpDialogResource(const char* path, UINT32 id) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return Fail(exErrFileNotFound, path);
  const uint64_t fileSize = static_cast<uint64_t>(in.tellg());
  std::vector<UINT8> section;
  const platform::FileReader read = [&](uint64_t offset, void* buffer, size_t size) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size)));
  };
  std::vector<platform::ResourceEntry> entries;
  if (!platform::ReadElfSection(read, fileSize, platform::kResourceSection, &section) ||
      !platform::ParseResourceTables(section.data(), section.size(), &entries))
    return Fail(exErrFileCorrupt, "no resource section");
  const platform::ResourceEntry* dialog = nullptr;
  const platform::ResourceEntry* init = nullptr;
  for (const platform::ResourceEntry& e : entries) {
    if (e.typeName || e.name || e.id != id) continue;
    if (e.type == 5) dialog = &e;
    if (e.type == 240) init = &e;
  }
  if (!dialog) return Fail(exErrFileNotFound, ("DIALOG " + std::to_string(id)).c_str());
  const std::vector<UINT8> b(dialog->data, dialog->data + dialog->size);
  KdDialogReader r{b};
  const UINT32 style = r.U32();
  r.U32();
  const UINT32 count = r.U16();
  INT32 box[4];
  for (INT32& v : box) v = static_cast<INT16>(r.U16());
  const std::string menu = r.NameOrOrdinal();
  const std::string windowClass = r.NameOrOrdinal();
  const std::string title = r.Text();
  const bool setFont = (style & 0x40) != 0;
  INT32 points = 0;
  std::string face;
  if (setFont) {
    points = static_cast<INT32>(r.U16());
    face = r.Text();
  }
  if (!r.ok) return Fail(exErrFileCorrupt, "the template's header runs past its end");
  INT32 w = 0, h = 0;
  KdDialogBaseUnits(setFont, points, face, &w, &h);
  auto px = [&](INT32 x, INT32 y, INT32 cx, INT32 cy) {
    char s[96];
    std::snprintf(s, sizeof s, "(%d, %d, %d, %d)", (w + 1) * x / 4, h * y / 8, (w + 1) * (x + cx) / 4,
                  h * (y + cy) / 8);
    return std::string(s);
  };
  std::printf("DIALOG %u: %u bytes, style 0x%08X, %u items, (%d, %d, %d, %d) units = %s pixels\n", id,
              dialog->size, style, count, box[0], box[1], box[2], box[3],
              px(box[0], box[1], box[2], box[3]).c_str());
  std::printf("menu \"%s\", class \"%s\", title \"%s\"\n", menu.c_str(), windowClass.c_str(), title.c_str());
  if (setFont)
    std::printf("font \"%s\" %d points: base units %d x %d\n", face.c_str(), points, w, h);
  else
    std::printf("default font: base units %d x %d\n", w, h);
  for (UINT32 n = 1; n <= count; ++n) {
    r.Align4();
    const UINT32 itemStyle = r.U32();
    r.U32();
    INT32 v[4];
    for (INT32& x : v) x = static_cast<INT16>(r.U16());
    const UINT32 resourceId = r.U16();
    const std::string cls = r.NameOrOrdinal();
    const std::string text = r.NameOrOrdinal();
    const UINT32 extra = r.U16();
    if (r.ok && b.size() - r.at >= extra)
      r.at += extra;
    else
      r.ok = false;
    if (!r.ok) {
      std::printf("item %u: runs past the template's end\n", n);
      break;
    }
    const char* known = KdDialogAtomClass(cls);
    std::printf("item %u: %s style 0x%08X id %u \"%s\" %s\n", n, known ? known : ("\"" + cls + "\"").c_str(),
                itemStyle, resourceId, text.c_str(), px(v[0], v[1], v[2], v[3]).c_str());
  }
  if (init) KdDialogInitData(std::vector<UINT8>(init->data, init->data + init->size));
  return 0;
}

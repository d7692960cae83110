// krc: compiles a resource text file into a C++ source holding one resource
// table (platform/ResourceImage.h) in the section "kemra_rsrc", so that the
// program or library linking the source carries its resources where the
// platform layer finds them, both while it runs and in its file.
//
//   krc <resource file> <output .cpp> [<depfile>]
//
// The resource file, one statement a line ("#" or "//" starts a comment):
//   STRINGTABLE <id> "<text>"          a string of the string table (id 0 to 65535)
//   BINARY <type> <name> "<file>"      a file's bytes as a resource; type and
//                                      name are numbers or names of letters,
//                                      digits and "_"; the file is relative to
//                                      the resource file's folder
//   PICTURE <id> "<file>"              a text picture as a bitmap resource
//                                      (type 2: a 40-byte BITMAPINFOHEADER,
//                                      then bottom-up 24-bit rows padded to 4
//                                      bytes). The file: "//" lines are
//                                      comments; the first other line is the
//                                      palette, "palette" followed by pairs
//                                      <character>=<RRGGBB> (hex); every line
//                                      after it is one row of the picture
//                                      from the top, one palette character a
//                                      pixel, all rows equally wide
//   ICON <id> "<file>"                 a text picture as an icon image (type
//                                      3, RT_ICON, as LoadIconA and the image
//                                      lists read it): a BITMAPINFOHEADER of
//                                      twice the height, bottom-up 24-bit
//                                      rows, then the AND mask's bottom-up
//                                      rows of 1 bit a pixel (1 transparent),
//                                      both padded to 4 bytes; in its palette
//                                      <character>=none is transparent
//                                      (black in the colour rows)
//   DIALOG <id> <x> <y> <cx> <cy> "<caption>" [FONT <points> "<face>"]
//     <kind> <item id> <x> <y> <cx> <cy> "<text>" [<flag>...]
//     CONTROL "<class>" <item id> <x> <y> <cx> <cy> "<text>" [<flag>...]
//                                      one line per control
//   END                                a dialog template (type 5) in the
//                                      standard non-extended layout; the
//                                      kinds are DEFPUSHBUTTON, PUSHBUTTON,
//                                      CHECKBOX, AUTOCHECKBOX, STATE3,
//                                      AUTO3STATE, RADIOBUTTON,
//                                      AUTORADIOBUTTON, GROUPBOX, LTEXT,
//                                      CTEXT, RTEXT, ICON, EDITTEXT,
//                                      LISTBOX, COMBOBOX and SCROLLBAR
//                                      (sizes in dialog units); CONTROL
//                                      names its window class; flags:
//                                      MULTILINE and READONLY of an edit,
//                                      SORT of a list box, DROPDOWNLIST of a
//                                      combo box, and for any control GROUP
//                                      (WS_GROUP), DISABLED (WS_DISABLED)
//                                      and STYLE <number> (bits added)
//   DLGINIT <id>                       a dialog's init data (type 240): one
//     <item id> <message> "<text>"     record per line: the item's control
//   END                                id and the message (16 bits each; a
//                                      number, CB_ADDSTRING or
//                                      LB_ADDSTRING), the data's length (32
//                                      bits) and the data, the text with
//                                      its terminating zero; a zero word
//                                      ends the records
//   MENU <id>                          a menu bar (type 4) in the standard
//     POPUP "<title>" [<flag>...]      layout: a header of two zero words,
//       MENUITEM "<text>" <id> [<flag>...]  then per item a flag word
//       MENUITEM SEPARATOR             (0x10 a sub-menu, 0x80 the last item
//     END                              of its level, 0x1 GRAYED, 0x8
//   END                                CHECKED); a sub-menu's title and
//                                      items follow it, a command item's
//                                      id word and text; a separator is an
//                                      item of id 0 without text; texts are
//                                      UTF-16, ended by a zero unit
//   ACCELERATORS <id>                  an accelerator table (type 9): one
//     <key> <command> [<flag>...]      8-byte entry per line (flag word,
//   END                                key word, command word, zero word;
//                                      0x80 in the last entry's flags); the
//                                      key is a quoted character ("^X" for
//                                      Ctrl+X; with VIRTKEY a letter or
//                                      digit names its key) or, with
//                                      VIRTKEY, a number or a VK_ name; the
//                                      flags VIRTKEY (0x1), NOINVERT (0x2),
//                                      SHIFT (0x4), CONTROL (0x8) and ALT
//                                      (0x10)
//   TOOLBAR <id> <width> <height>      a toolbar (type 241): the version word
//     BUTTON <command>                 1, the button image's width and height,
//     SEPARATOR                        the item count, then one command word
//   END                                per item, 0 for a separator (16 bits
//                                      each); its images are the bitmap of
//                                      the same id, one cell a button
//   VERSIONINFO <id>                   a version resource (type 16,
//     FILEVERSION <a> <b> <c> <d>      RT_VERSION) in the standard
//     PRODUCTVERSION <a> <b> <c> <d>   VS_VERSIONINFO layout: the fixed file
//     VALUE "<key>" "<text>"           information (an application for 32-bit
//   END                                Windows; the product version is the
//                                      file's unless given), the VALUE lines
//                                      as the string table "040904B0" (US
//                                      English, Unicode) and its translation
// Texts take the escapes \\ \" \n \r \t and \xHH.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "generic/ProgramInfo.h"
#include "platform/ResourceImage.h"

namespace {

constexpr uint32_t kStringType = 6;        // RT_STRING
constexpr uint32_t kBitmapType = 2;        // RT_BITMAP
constexpr uint32_t kDialogType = 5;        // RT_DIALOG
constexpr uint32_t kMenuType = 4;          // RT_MENU
constexpr uint32_t kAcceleratorType = 9;   // RT_ACCELERATOR
constexpr uint32_t kDialogInitType = 240;  // RT_DLGINIT
constexpr uint32_t kToolbarType = 241;     // RT_TOOLBAR
constexpr uint32_t kIconType = 3;          // RT_ICON
constexpr uint32_t kVersionType = 16;      // RT_VERSION

// Window styles of dialog templates.
constexpr uint32_t kWsPopup = 0x80000000u;
constexpr uint32_t kWsChild = 0x40000000u;
constexpr uint32_t kWsVisible = 0x10000000u;
constexpr uint32_t kWsCaption = 0x00C00000u;
constexpr uint32_t kWsBorder = 0x00800000u;
constexpr uint32_t kWsSysMenu = 0x00080000u;
constexpr uint32_t kWsTabStop = 0x00010000u;
constexpr uint32_t kWsGroup = 0x00020000u;
constexpr uint32_t kWsDisabled = 0x08000000u;
constexpr uint32_t kWsVScroll = 0x00200000u;
constexpr uint32_t kDsModalFrame = 0x80;
constexpr uint32_t kDsSetFont = 0x40;

// The control kinds of a dialog line: window class atom and style.
struct ControlKind {
  const char* word;
  uint16_t classAtom;  // 0x80 button, 0x81 edit, 0x82 static, 0x83 list box, 0x84 scroll bar, 0x85 combo box
  uint32_t style;
};
// clang-format off
const ControlKind kControlKinds[] = {
    // word            class   style (beside WS_CHILD | WS_VISIBLE)
    {"DEFPUSHBUTTON",  0x80,   kWsTabStop | 0x1},    // BS_DEFPUSHBUTTON
    {"PUSHBUTTON",     0x80,   kWsTabStop | 0x0},    // BS_PUSHBUTTON
    {"CHECKBOX",       0x80,   kWsTabStop | 0x2},    // BS_CHECKBOX
    {"AUTOCHECKBOX",   0x80,   kWsTabStop | 0x3},    // BS_AUTOCHECKBOX
    {"RADIOBUTTON",    0x80,   kWsTabStop | 0x4},    // BS_RADIOBUTTON
    {"STATE3",         0x80,   kWsTabStop | 0x5},    // BS_3STATE
    {"AUTO3STATE",     0x80,   kWsTabStop | 0x6},    // BS_AUTO3STATE
    {"GROUPBOX",       0x80,   0x7},                 // BS_GROUPBOX
    {"AUTORADIOBUTTON", 0x80,  kWsTabStop | 0x9},    // BS_AUTORADIOBUTTON
    {"LTEXT",          0x82,   0x0},                 // SS_LEFT
    {"CTEXT",          0x82,   0x1},                 // SS_CENTER
    {"RTEXT",          0x82,   0x2},                 // SS_RIGHT
    {"ICON",           0x82,   0x3},                 // SS_ICON
    {"EDITTEXT",       0x81,   kWsTabStop | kWsBorder | 0x80},  // ES_AUTOHSCROLL
    {"LISTBOX",        0x83,   kWsTabStop | kWsBorder | kWsVScroll | 0x1},  // LBS_NOTIFY
    {"COMBOBOX",       0x85,   kWsTabStop | kWsVScroll | 0x2},  // CBS_DROPDOWN
    {"SCROLLBAR",      0x84,   0x0},                 // SBS_HORZ
};
// clang-format on
// A CONTROL line: a window class of its own name.
const ControlKind kNamedControl = {"CONTROL", 0, 0};

// The flags a control line may add to its style: those of one class
// (its atom), or of any (0).
struct ControlFlag {
  const char* word;
  uint16_t classAtom;
  uint32_t style;
};
const ControlFlag kControlFlags[] = {
    {"MULTILINE", 0x81, 0x4 | 0x40 | kWsVScroll},  // ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL
    {"READONLY", 0x81, 0x800},                     // ES_READONLY
    {"SORT", 0x83, 0x2},                           // LBS_SORT
    {"DROPDOWNLIST", 0x85, 0x3},                   // CBS_DROPDOWNLIST
    {"GROUP", 0, kWsGroup},
    {"DISABLED", 0, kWsDisabled},
};

struct Resource {
  uint32_t type = 0;
  std::string typeName;  // empty for an integer type
  uint32_t id = 0;
  std::string name;  // empty for an integer name
  std::string data;
};

struct Failure {
  std::string text;
};

// Reads the statements of one line.
class Line {
 public:
  Line(const std::string& text, const std::string& where) : s_(text), where_(where) {}

  [[noreturn]] void Fail(const std::string& what) const { throw Failure{where_ + ": " + what}; }

  void SkipBlanks() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r')) ++at_;
  }
  bool AtEnd() {
    SkipBlanks();
    return at_ >= s_.size() || s_[at_] == '#' || s_.compare(at_, 2, "//") == 0;
  }
  char Peek() {
    SkipBlanks();
    return at_ < s_.size() ? s_[at_] : '\0';
  }
  std::string Word() {
    SkipBlanks();
    size_t start = at_;
    while (at_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[at_])) || s_[at_] == '_')) ++at_;
    if (at_ == start) Fail("a number or a name expected");
    return s_.substr(start, at_ - start);
  }
  std::string Quoted() {
    SkipBlanks();
    if (at_ >= s_.size() || s_[at_] != '"') Fail("a quoted text expected");
    std::string out;
    for (++at_; at_ < s_.size() && s_[at_] != '"'; ++at_) {
      if (s_[at_] != '\\') {
        out += s_[at_];
        continue;
      }
      if (++at_ >= s_.size()) break;
      switch (s_[at_]) {
        case '\\':
          out += '\\';
          break;
        case '"':
          out += '"';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'x': {
          if (at_ + 2 >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[at_ + 1])) ||
              !std::isxdigit(static_cast<unsigned char>(s_[at_ + 2])))
            Fail("\\x needs two hexadecimal digits");
          out += static_cast<char>(std::stoi(s_.substr(at_ + 1, 2), nullptr, 16));
          at_ += 2;
          break;
        }
        default:
          Fail(std::string("unknown escape \\") + s_[at_]);
      }
    }
    if (at_ >= s_.size()) Fail("unterminated text");
    ++at_;
    return out;
  }

 private:
  const std::string& s_;
  std::string where_;
  size_t at_ = 0;
};

bool IsNumber(const std::string& w) {
  return !w.empty() && w.find_first_not_of("0123456789") == std::string::npos;
}

// Little-endian pieces of a dialog template.
void Put16(std::string* t, uint32_t v) {
  *t += static_cast<char>(v & 0xFF);
  *t += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string* t, uint32_t v) {
  Put16(t, v & 0xFFFF);
  Put16(t, v >> 16);
}
void PutWide(std::string* t, const std::string& text) {  // the text's bytes as UTF-16 code units
  for (unsigned char c : text) Put16(t, c);
  Put16(t, 0);
}
void Align4(std::string* t) {
  while (t->size() % 4) *t += '\0';
}

int16_t Unit(const Line& line, const std::string& w) {
  if (!IsNumber(w) || w.size() > 5 || std::stoul(w) > 0x7FFF) line.Fail("a size in dialog units expected");
  return static_cast<int16_t>(std::stoul(w));
}

// A style's bits: a decimal or 0x hexadecimal number of 32 bits.
uint32_t StyleNumber(const Line& line, const std::string& w) {
  const bool hex = w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X');
  const std::string digits = hex ? w.substr(2) : w;
  if (digits.empty() || digits.size() > (hex ? 8u : 10u) ||
      digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos ||
      std::stoull(digits, nullptr, hex ? 16 : 10) > 0xFFFFFFFFull)
    line.Fail("a style is a number of 32 bits");
  return static_cast<uint32_t>(std::stoull(digits, nullptr, hex ? 16 : 10));
}

// Reads the control lines of a DIALOG statement up to END and makes its
// template.
std::string DialogTemplate(Line& head, std::istream& in, const std::string& where, int* number) {
  int16_t box[4];
  for (int16_t& v : box) v = Unit(head, head.Word());
  std::string caption = head.Quoted();
  bool font = false;
  uint16_t points = 0;
  std::string face;
  if (!head.AtEnd()) {
    if (head.Word() != "FONT") head.Fail("FONT expected");
    font = true;
    points = static_cast<uint16_t>(Unit(head, head.Word()));
    face = head.Quoted();
  }
  struct Item {
    const ControlKind* kind;
    std::string className;  // a CONTROL line's
    uint16_t id;
    int16_t rect[4];
    std::string title;
    uint32_t flags;
  };
  std::vector<Item> items;
  std::string text;
  for (;;) {
    if (!std::getline(in, text)) head.Fail("END of the dialog expected");
    ++*number;
    Line line(text, where + ":" + std::to_string(*number));
    if (line.AtEnd()) continue;
    std::string word = line.Word();
    if (word == "END") {
      if (!line.AtEnd()) line.Fail("unexpected text after END");
      break;
    }
    Item item{};
    for (const ControlKind& k : kControlKinds)
      if (word == k.word) item.kind = &k;
    if (word == kNamedControl.word) {
      item.kind = &kNamedControl;
      item.className = line.Quoted();
      if (item.className.empty() || item.className.size() > 255)
        line.Fail("a class name of 1 to 255 characters");
    }
    if (!item.kind) line.Fail("unknown control kind " + word);
    std::string id = line.Word();
    if (!IsNumber(id) || id.size() > 5 || std::stoul(id) > 0xFFFF) line.Fail("a control id is a number");
    item.id = static_cast<uint16_t>(std::stoul(id));
    for (int16_t& v : item.rect) v = Unit(line, line.Word());
    item.title = line.Quoted();
    while (!line.AtEnd()) {
      const std::string flag = line.Word();
      if (flag == "STYLE") {
        item.flags |= StyleNumber(line, line.Word());
        continue;
      }
      const ControlFlag* found = nullptr;
      for (const ControlFlag& f : kControlFlags)
        if (flag == f.word && (f.classAtom == 0 || f.classAtom == item.kind->classAtom)) found = &f;
      if (!found) line.Fail("unexpected text after the control");
      item.flags |= found->style;
    }
    items.push_back(item);
  }
  std::string t;
  Put32(&t, kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame | (font ? kDsSetFont : 0));
  Put32(&t, 0);
  Put16(&t, static_cast<uint32_t>(items.size()));
  for (int16_t v : box) Put16(&t, static_cast<uint16_t>(v));
  Put16(&t, 0);  // no menu
  Put16(&t, 0);  // the standard dialog class
  PutWide(&t, caption);
  if (font) {
    Put16(&t, points);
    PutWide(&t, face);
  }
  for (const Item& item : items) {
    Align4(&t);  // each item starts on a 4-byte boundary of the template
    Put32(&t, kWsChild | kWsVisible | item.kind->style | item.flags);
    Put32(&t, 0);
    for (int16_t v : item.rect) Put16(&t, static_cast<uint16_t>(v));
    Put16(&t, item.id);
    if (item.kind->classAtom) {
      Put16(&t, 0xFFFF);
      Put16(&t, item.kind->classAtom);
    } else {
      PutWide(&t, item.className);
    }
    PutWide(&t, item.title);
    Put16(&t, 0);  // no creation data
  }
  return t;
}

// The lines of a block up to its END, comments and blank lines left out.
struct BlockLine {
  std::string text;
  std::string where;
};

bool NextLine(std::istream& in, const std::string& where, int* number, BlockLine* out) {
  std::string text;
  while (std::getline(in, text)) {
    ++*number;
    Line probe(text, "");
    if (probe.AtEnd()) continue;
    *out = BlockLine{text, where + ":" + std::to_string(*number)};
    return true;
  }
  return false;
}

// The menu flags a POPUP or MENUITEM line may end with.
uint32_t MenuFlags(Line& line) {
  uint32_t flags = 0;
  while (!line.AtEnd()) {
    const std::string w = line.Word();
    if (w == "GRAYED")
      flags |= 0x1;
    else if (w == "CHECKED")
      flags |= 0x8;
    else
      line.Fail("unknown menu flag " + w);
  }
  return flags;
}

struct MenuNode {
  uint32_t flags = 0;
  uint32_t id = 0;
  bool popup = false;
  std::string text;
  std::vector<MenuNode> items;
};

// Reads the items of one level up to its END.
std::vector<MenuNode> MenuItems(std::istream& in, const std::string& where, int* number, const Line& head,
                                int depth) {
  if (depth > 16) head.Fail("menus nest too deep");
  std::vector<MenuNode> items;
  BlockLine next;
  for (;;) {
    if (!NextLine(in, where, number, &next)) head.Fail("END of the menu expected");
    Line line(next.text, next.where);
    const std::string word = line.Word();
    if (word == "END") {
      if (!line.AtEnd()) line.Fail("unexpected text after END");
      break;
    }
    MenuNode node;
    if (word == "POPUP") {
      node.popup = true;
      node.text = line.Quoted();
      node.flags = MenuFlags(line);
      node.items = MenuItems(in, where, number, line, depth + 1);
      if (node.items.empty()) line.Fail("a sub-menu needs an item");
    } else if (word == "MENUITEM") {
      Line probe = line;
      probe.SkipBlanks();
      if (!probe.AtEnd() && probe.Peek() != '"') {
        if (line.Word() != "SEPARATOR") line.Fail("a quoted text or SEPARATOR expected");
        if (!line.AtEnd()) line.Fail("unexpected text after SEPARATOR");
      } else {
        node.text = line.Quoted();
        const std::string id = line.Word();
        if (!IsNumber(id) || id.size() > 5 || std::stoul(id) > 0xFFFF || std::stoul(id) == 0)
          line.Fail("a command id runs from 1 to 65535");
        node.id = static_cast<uint32_t>(std::stoul(id));
        node.flags = MenuFlags(line);
      }
    } else {
      line.Fail("POPUP, MENUITEM or END expected");
    }
    items.push_back(std::move(node));
  }
  return items;
}

void PutMenuItems(std::string* t, const std::vector<MenuNode>& items) {
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuNode& node = items[i];
    const uint32_t last = i + 1 == items.size() ? 0x80 : 0;
    Put16(t, node.flags | (node.popup ? 0x10 : 0) | last);
    if (!node.popup) Put16(t, node.id);
    PutWide(t, node.text);
    if (node.popup) PutMenuItems(t, node.items);
  }
}

const std::string kNoText;

std::string MenuTemplate(std::istream& in, const std::string& where, int* number) {
  Line head(kNoText, where + ":" + std::to_string(*number));
  std::vector<MenuNode> items = MenuItems(in, where, number, head, 0);
  if (items.empty()) head.Fail("a menu needs an item");
  std::string t;
  Put16(&t, 0);  // version
  Put16(&t, 0);  // header size
  PutMenuItems(&t, items);
  return t;
}

// Virtual keys an accelerator line may name.
struct KeyName {
  const char* name;
  uint16_t key;
};
// clang-format off
const KeyName kKeyNames[] = {
    {"VK_BACK", 0x08},   {"VK_TAB", 0x09},    {"VK_RETURN", 0x0D}, {"VK_CANCEL", 0x03},
    {"VK_ESCAPE", 0x1B}, {"VK_SPACE", 0x20},  {"VK_PRIOR", 0x21},  {"VK_NEXT", 0x22},
    {"VK_END", 0x23},    {"VK_HOME", 0x24},   {"VK_LEFT", 0x25},   {"VK_UP", 0x26},
    {"VK_RIGHT", 0x27},  {"VK_DOWN", 0x28},   {"VK_INSERT", 0x2D}, {"VK_DELETE", 0x2E},
    {"VK_MULTIPLY", 0x6A}, {"VK_ADD", 0x6B},  {"VK_SUBTRACT", 0x6D}, {"VK_DECIMAL", 0x6E},
    {"VK_DIVIDE", 0x6F}, {"VK_F1", 0x70},     {"VK_F2", 0x71},     {"VK_F3", 0x72},
    {"VK_F4", 0x73},     {"VK_F5", 0x74},     {"VK_F6", 0x75},     {"VK_F7", 0x76},
    {"VK_F8", 0x77},     {"VK_F9", 0x78},     {"VK_F10", 0x79},    {"VK_F11", 0x7A},
    {"VK_F12", 0x7B},
};
// clang-format on

uint32_t Number(const Line& line, const std::string& w, uint32_t max) {
  uint32_t v = 0;
  if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
    if (w.size() > 6 || w.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos)
      line.Fail("a bad number " + w);
    v = static_cast<uint32_t>(std::stoul(w.substr(2), nullptr, 16));
  } else {
    if (!IsNumber(w) || w.size() > 5) line.Fail("a bad number " + w);
    v = static_cast<uint32_t>(std::stoul(w));
  }
  if (v > max) line.Fail("number " + w + " too large");
  return v;
}

std::string AcceleratorTable(std::istream& in, const std::string& where, int* number) {
  Line head(kNoText, where + ":" + std::to_string(*number));
  struct Entry {
    uint32_t flags, key, command;
  };
  std::vector<Entry> entries;
  BlockLine next;
  for (;;) {
    if (!NextLine(in, where, number, &next)) head.Fail("END of the accelerators expected");
    Line line(next.text, next.where);
    line.SkipBlanks();
    Entry e{};
    bool character = false;
    std::string keyWord;
    std::string quoted;
    if (line.Peek() == '"') {
      character = true;
      quoted = line.Quoted();
    } else {
      keyWord = line.Word();
      if (keyWord == "END") {
        if (!line.AtEnd()) line.Fail("unexpected text after END");
        break;
      }
    }
    e.command = Number(line, line.Word(), 0xFFFF);
    while (!line.AtEnd()) {
      const std::string w = line.Word();
      if (w == "VIRTKEY")
        e.flags |= 0x1;
      else if (w == "NOINVERT")
        e.flags |= 0x2;
      else if (w == "SHIFT")
        e.flags |= 0x4;
      else if (w == "CONTROL")
        e.flags |= 0x8;
      else if (w == "ALT")
        e.flags |= 0x10;
      else
        line.Fail("unknown accelerator flag " + w);
    }
    if (character) {
      if (quoted.size() == 2 && quoted[0] == '^' && std::isalpha(static_cast<unsigned char>(quoted[1])) &&
          !(e.flags & 0x1)) {
        // "^X": the control character Ctrl+X types.
        e.key = static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(quoted[1]))) - 'A' + 1;
      } else if (quoted.size() == 1) {
        // A virtual key given as its character is the letter's or digit's own code.
        e.key = static_cast<uint8_t>((e.flags & 0x1) ? std::toupper(static_cast<unsigned char>(quoted[0]))
                                                     : quoted[0]);
      } else {
        line.Fail("an accelerator's character is one character, or ^ and a letter");
      }
    } else {
      if (!(e.flags & 0x1)) line.Fail("a key given by number or name needs VIRTKEY");
      bool named = false;
      for (const KeyName& k : kKeyNames)
        if (keyWord == k.name) {
          e.key = k.key;
          named = true;
        }
      if (!named) e.key = Number(line, keyWord, 0xFF);
    }
    if (!(e.flags & 0x1) && (e.flags & (0x4 | 0x8))) line.Fail("SHIFT and CONTROL need VIRTKEY");
    entries.push_back(e);
  }
  if (entries.empty()) head.Fail("an accelerator table needs an entry");
  std::string t;
  for (size_t i = 0; i < entries.size(); ++i) {
    Put16(&t, entries[i].flags | (i + 1 == entries.size() ? 0x80 : 0));
    Put16(&t, entries[i].key);
    Put16(&t, entries[i].command);
    Put16(&t, 0);
  }
  return t;
}

// The messages a DLGINIT record may name.
struct InitMessage {
  const char* name;
  uint16_t message;
};
const InitMessage kInitMessages[] = {
    {"CB_ADDSTRING", 0x0403},
    {"LB_ADDSTRING", 0x0180},
};

// Reads the records of a DLGINIT statement up to END: each the control id,
// the message, the data's length in 32 bits and the text with its zero;
// then the zero word that ends them.
std::string DialogInitData(std::istream& in, const std::string& where, int* number) {
  Line head(kNoText, where + ":" + std::to_string(*number));
  std::string t;
  BlockLine next;
  for (;;) {
    if (!NextLine(in, where, number, &next)) head.Fail("END of the init data expected");
    Line line(next.text, next.where);
    const std::string first = line.Word();
    if (first == "END") {
      if (!line.AtEnd()) line.Fail("unexpected text after END");
      break;
    }
    const uint32_t id = Number(line, first, 0xFFFF);
    const std::string word = line.Word();
    uint32_t message = 0;
    bool named = false;
    for (const InitMessage& m : kInitMessages)
      if (word == m.name) {
        message = m.message;
        named = true;
      }
    if (!named) message = Number(line, word, 0xFFFF);
    const std::string text = line.Quoted();
    if (!line.AtEnd()) line.Fail("unexpected text after the record");
    Put16(&t, id);
    Put16(&t, message);
    Put32(&t, static_cast<uint32_t>(text.size() + 1));
    t += text;
    t += '\0';
  }
  Put16(&t, 0);
  return t;
}

// A number or a name into (number, name).
void NumberOrName(const Line& line, const std::string& w, uint32_t* number, std::string* name) {
  if (IsNumber(w)) {
    if (w.size() > 5 || std::stoul(w) > 0xFFFF) line.Fail("numbers run from 0 to 65535");
    *number = static_cast<uint32_t>(std::stoul(w));
  } else {
    *name = w;
  }
}

std::string ReadFile(const std::filesystem::path& path, const Line& line) {
  std::ifstream in(path, std::ios::binary);
  if (!in) line.Fail("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A text picture (see PICTURE and ICON above): its rows from the top, one
// 0x00RRGGBB colour a pixel, and which pixels are transparent (a palette
// colour "none", allowed where `transparent` is).
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> colours;
  std::vector<uint8_t> clear;
};

Picture ReadPicture(const std::filesystem::path& path, const Line& line, bool transparent) {
  std::istringstream in(ReadFile(path, line));
  const std::string where = path.string();
  uint32_t colors[256];
  bool known[256] = {};
  bool none[256] = {};
  bool havePalette = false;
  std::vector<std::string> rows;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty() || text.rfind("//", 0) == 0) continue;
    const std::string at = where + ":" + std::to_string(number);
    if (!havePalette) {
      std::istringstream words(text);
      std::string word;
      words >> word;
      if (word != "palette") throw Failure{at + ": the palette line comes first"};
      while (words >> word) {
        const auto c = static_cast<unsigned char>(word[0]);
        if (word.size() == 6 && word.compare(1, 5, "=none") == 0) {
          if (!transparent) throw Failure{at + ": only an icon has transparent pixels"};
          colors[c] = 0;
          known[c] = none[c] = true;
          continue;
        }
        if (word.size() != 8 || word[1] != '=')
          throw Failure{at + ": palette entries are <character>=<RRGGBB>"};
        for (size_t i = 2; i < 8; ++i)
          if (!std::isxdigit(static_cast<unsigned char>(word[i])))
            throw Failure{at + ": colours are six hex digits"};
        colors[c] = static_cast<uint32_t>(std::stoul(word.substr(2), nullptr, 16));
        known[c] = true;
        none[c] = false;
      }
      havePalette = true;
      continue;
    }
    for (char ch : text)
      if (!known[static_cast<unsigned char>(ch)])
        throw Failure{at + ": '" + std::string(1, ch) + "' is not in the palette"};
    if (!rows.empty() && text.size() != rows[0].size()) throw Failure{at + ": rows differ in width"};
    rows.push_back(text);
  }
  if (rows.empty() || rows[0].empty()) throw Failure{where + ": a picture has at least one pixel"};
  if (rows.size() > 4096 || rows[0].size() > 4096)
    throw Failure{where + ": pictures are at most 4096 pixels a side"};
  Picture p;
  p.width = static_cast<uint32_t>(rows[0].size());
  p.height = static_cast<uint32_t>(rows.size());
  for (const std::string& row : rows)
    for (char ch : row) {
      p.colours.push_back(colors[static_cast<unsigned char>(ch)]);
      p.clear.push_back(none[static_cast<unsigned char>(ch)] ? 1 : 0);
    }
  return p;
}

// A picture's bottom-up rows of 24-bit pixels (blue, green, red), each
// padded to 4 bytes, after a BITMAPINFOHEADER whose height is
// `headerHeight`.
std::string Dib24(const Picture& p, uint32_t headerHeight, uint32_t imageBytes) {
  const uint32_t stride = (p.width * 3 + 3) & ~3u;
  std::string dib(40 + static_cast<size_t>(stride) * p.height, '\0');
  const uint32_t header[10] = {40, p.width, headerHeight, 1u | (24u << 16), 0, imageBytes, 0, 0, 0, 0};
  std::memcpy(&dib[0], header, sizeof header);
  for (uint32_t y = 0; y < p.height; ++y) {
    const uint32_t* row = &p.colours[static_cast<size_t>(p.height - 1 - y) * p.width];  // bottom-up
    char* out = &dib[40 + static_cast<size_t>(y) * stride];
    for (uint32_t x = 0; x < p.width; ++x) {
      out[x * 3] = static_cast<char>(row[x] & 0xFF);             // blue
      out[x * 3 + 1] = static_cast<char>((row[x] >> 8) & 0xFF);  // green
      out[x * 3 + 2] = static_cast<char>(row[x] >> 16);          // red
    }
  }
  return dib;
}

// A text picture as a DIB of 24-bit pixels.
std::string PictureDib(const std::filesystem::path& path, const Line& line) {
  const Picture p = ReadPicture(path, line, false);
  return Dib24(p, p.height, ((p.width * 3 + 3) & ~3u) * p.height);
}

// A text picture as an icon image: the DIB header with twice the height,
// the colour rows, then the AND mask's bottom-up rows of one bit a pixel
// (the leftmost pixel in the top bit; 1 transparent), each padded to 4
// bytes. Transparent pixels are black in the colour rows.
std::string IconImage(const std::filesystem::path& path, const Line& line) {
  const Picture p = ReadPicture(path, line, true);
  if (p.width > 256 || p.height > 256) throw Failure{path.string() + ": icons are at most 256 pixels a side"};
  const uint32_t stride = (p.width * 3 + 3) & ~3u, maskStride = (p.width + 31) / 32 * 4;
  std::string image = Dib24(p, p.height * 2, (stride + maskStride) * p.height);
  std::string mask(static_cast<size_t>(maskStride) * p.height, '\0');
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x)
      if (p.clear[static_cast<size_t>(p.height - 1 - y) * p.width + x])
        mask[static_cast<size_t>(y) * maskStride + x / 8] |= static_cast<char>(0x80 >> (x % 8));
  return image + mask;
}

// Reads the lines of a TOOLBAR statement up to END.
std::string ToolbarTable(Line& head, std::istream& in, const std::string& where, int* number) {
  const uint32_t width = Number(head, head.Word(), 0xFFFF), height = Number(head, head.Word(), 0xFFFF);
  if (width == 0 || height == 0) head.Fail("a toolbar's images are at least 1 x 1");
  std::vector<uint32_t> items;
  BlockLine next;
  for (;;) {
    if (!NextLine(in, where, number, &next)) head.Fail("END of the toolbar expected");
    Line line(next.text, next.where);
    const std::string word = line.Word();
    if (word == "END") {
      if (!line.AtEnd()) line.Fail("unexpected text after END");
      break;
    }
    if (word == "SEPARATOR") {
      items.push_back(0);
    } else if (word == "BUTTON") {
      const uint32_t command = Number(line, line.Word(), 0xFFFF);
      if (command == 0) line.Fail("a button's command is not 0, which marks a separator");
      items.push_back(command);
    } else {
      line.Fail("BUTTON, SEPARATOR or END expected");
    }
    if (!line.AtEnd()) line.Fail("unexpected text after the item");
  }
  if (items.size() > 0xFFFF) head.Fail("too many toolbar items");
  std::string t;
  Put16(&t, 1);
  Put16(&t, width);
  Put16(&t, height);
  Put16(&t, static_cast<uint32_t>(items.size()));
  for (uint32_t item : items) Put16(&t, item);
  return t;
}

// One block of a version resource: its length, the value's length (bytes,
// or for a text value its UTF-16 units with the zero), the type (1 text, 0
// binary), the key in UTF-16 with its zero, padding to 4 bytes, the value,
// then the children, each starting on a 4-byte boundary. The length counts
// all of it but the padding after the last child.
std::string VersionBlock(const std::string& key, const std::string& value, uint32_t valueLength, bool text,
                         const std::vector<std::string>& children) {
  std::string b;
  Put16(&b, 0);
  Put16(&b, valueLength);
  Put16(&b, text ? 1 : 0);
  PutWide(&b, key);
  Align4(&b);
  b += value;
  for (const std::string& child : children) {
    Align4(&b);
    b += child;
  }
  if (b.size() > 0xFFFF) throw Failure{"version block " + key + " too large"};
  b[0] = static_cast<char>(b.size() & 0xFF);
  b[1] = static_cast<char>(b.size() >> 8);
  return b;
}

// Reads the lines of a VERSIONINFO statement up to END and makes the
// standard version resource: the fixed file information, then one string
// table ("040904B0": US English, Unicode) of the VALUE lines, and the
// translation it names.
std::string VersionResource(std::istream& in, const std::string& where, int* number) {
  Line head(kNoText, where + ":" + std::to_string(*number));
  uint32_t fileVersion[4] = {}, productVersion[4] = {};
  bool haveFile = false, haveProduct = false;
  std::vector<std::pair<std::string, std::string>> values;
  BlockLine next;
  for (;;) {
    if (!NextLine(in, where, number, &next)) head.Fail("END of the version resource expected");
    Line line(next.text, next.where);
    const std::string word = line.Word();
    if (word == "END") {
      if (!line.AtEnd()) line.Fail("unexpected text after END");
      break;
    }
    if (word == "FILEVERSION" || word == "PRODUCTVERSION") {
      bool& have = word == "FILEVERSION" ? haveFile : haveProduct;
      if (have) line.Fail(word + " given twice");
      have = true;
      uint32_t* parts = word == "FILEVERSION" ? fileVersion : productVersion;
      for (int i = 0; i < 4; ++i) parts[i] = Number(line, line.Word(), 0xFFFF);
    } else if (word == "VALUE") {
      std::string key = line.Quoted(), text = line.Quoted();
      if (key.empty()) line.Fail("a value's key is not empty");
      for (const auto& v : values)
        if (v.first == key) line.Fail("value " + key + " given twice");
      values.emplace_back(std::move(key), std::move(text));
    } else {
      line.Fail("FILEVERSION, PRODUCTVERSION, VALUE or END expected");
    }
    if (!line.AtEnd()) line.Fail("unexpected text after the line");
  }
  if (!haveFile) head.Fail("a version resource needs its FILEVERSION");
  if (!haveProduct) std::copy(fileVersion, fileVersion + 4, productVersion);
  std::string fixed;
  Put32(&fixed, 0xFEEF04BDu);                                  // signature
  Put32(&fixed, 0x00010000u);                                  // structure version 1.0
  Put32(&fixed, fileVersion[0] << 16 | fileVersion[1]);        // file version, high
  Put32(&fixed, fileVersion[2] << 16 | fileVersion[3]);        // and low
  Put32(&fixed, productVersion[0] << 16 | productVersion[1]);  // product version, high
  Put32(&fixed, productVersion[2] << 16 | productVersion[3]);  // and low
  Put32(&fixed, 0x3F);                                         // the flags that are valid
  Put32(&fixed, 0);                                            // flags: none
  Put32(&fixed, 0x00040004u);                                  // VOS_NT_WINDOWS32
  Put32(&fixed, 1);                                            // VFT_APP
  Put32(&fixed, 0);                                            // subtype
  Put32(&fixed, 0);                                            // date, high
  Put32(&fixed, 0);                                            // and low
  std::vector<std::string> strings;
  for (const auto& v : values) {
    std::string wide;
    PutWide(&wide, v.second);
    strings.push_back(VersionBlock(v.first, wide, static_cast<uint32_t>(v.second.size() + 1), true, {}));
  }
  const std::string table = VersionBlock("040904B0", "", 0, true, strings);
  std::string translation;
  Put16(&translation, 0x0409);  // US English
  Put16(&translation, 1200);    // Unicode
  const std::string var = VersionBlock("Translation", translation, 4, false, {});
  return VersionBlock("VS_VERSION_INFO", fixed, static_cast<uint32_t>(fixed.size()), false,
                      {VersionBlock("StringFileInfo", "", 0, true, {table}),
                       VersionBlock("VarFileInfo", "", 0, true, {var})});
}

std::vector<Resource> Parse(const std::filesystem::path& source, std::vector<std::string>* inputs) {
  std::ifstream in(source);
  if (!in) throw Failure{"cannot read " + source.string()};
  std::vector<Resource> out;
  std::set<std::pair<std::string, std::string>> seen;  // (type, name) as written
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    Line line(text, source.string() + ":" + std::to_string(number));
    if (line.AtEnd()) continue;
    std::string keyword = line.Word();
    Resource r;
    std::string typeKey, nameKey;
    if (keyword == "STRINGTABLE") {
      r.type = kStringType;
      nameKey = line.Word();
      if (!IsNumber(nameKey)) line.Fail("a string's id is a number");
      NumberOrName(line, nameKey, &r.id, &r.name);
      r.data = line.Quoted();
      typeKey = std::to_string(kStringType);
    } else if (keyword == "BINARY") {
      typeKey = line.Word();
      NumberOrName(line, typeKey, &r.type, &r.typeName);
      nameKey = line.Word();
      NumberOrName(line, nameKey, &r.id, &r.name);
      std::filesystem::path file = source.parent_path() / line.Quoted();
      r.data = ReadFile(file, line);
      inputs->push_back(std::filesystem::absolute(file).string());
    } else if (keyword == "PICTURE") {
      r.type = kBitmapType;
      nameKey = line.Word();
      if (!IsNumber(nameKey)) line.Fail("a picture's id is a number");
      NumberOrName(line, nameKey, &r.id, &r.name);
      std::filesystem::path file = source.parent_path() / line.Quoted();
      r.data = PictureDib(file, line);
      inputs->push_back(std::filesystem::absolute(file).string());
      typeKey = std::to_string(kBitmapType);
    } else if (keyword == "DIALOG") {
      r.type = kDialogType;
      nameKey = line.Word();
      if (!IsNumber(nameKey)) line.Fail("a dialog's id is a number");
      NumberOrName(line, nameKey, &r.id, &r.name);
      r.data = DialogTemplate(line, in, source.string(), &number);
      typeKey = std::to_string(kDialogType);
    } else if (keyword == "DLGINIT") {
      r.type = kDialogInitType;
      nameKey = line.Word();
      if (!IsNumber(nameKey)) line.Fail("a dialog's id is a number");
      NumberOrName(line, nameKey, &r.id, &r.name);
      r.data = DialogInitData(in, source.string(), &number);
      typeKey = std::to_string(kDialogInitType);
    } else if (keyword == "MENU") {
      r.type = kMenuType;
      nameKey = line.Word();
      if (!IsNumber(nameKey)) line.Fail("a menu's id is a number");
      NumberOrName(line, nameKey, &r.id, &r.name);
      r.data = MenuTemplate(in, source.string(), &number);
      typeKey = std::to_string(kMenuType);
    } else if (keyword == "ACCELERATORS") {
      r.type = kAcceleratorType;
      nameKey = line.Word();
      if (!IsNumber(nameKey)) line.Fail("an accelerator table's id is a number");
      NumberOrName(line, nameKey, &r.id, &r.name);
      r.data = AcceleratorTable(in, source.string(), &number);
      typeKey = std::to_string(kAcceleratorType);
    } else if (keyword == "TOOLBAR") {
      r.type = kToolbarType;
      nameKey = line.Word();
      if (!IsNumber(nameKey)) line.Fail("a toolbar's id is a number");
      NumberOrName(line, nameKey, &r.id, &r.name);
      r.data = ToolbarTable(line, in, source.string(), &number);
      typeKey = std::to_string(kToolbarType);
    } else if (keyword == "ICON") {
      r.type = kIconType;
      nameKey = line.Word();
      if (!IsNumber(nameKey)) line.Fail("an icon's id is a number");
      NumberOrName(line, nameKey, &r.id, &r.name);
      std::filesystem::path file = source.parent_path() / line.Quoted();
      r.data = IconImage(file, line);
      inputs->push_back(std::filesystem::absolute(file).string());
      typeKey = std::to_string(kIconType);
    } else if (keyword == "VERSIONINFO") {
      r.type = kVersionType;
      nameKey = line.Word();
      if (!IsNumber(nameKey)) line.Fail("a version resource's id is a number");
      NumberOrName(line, nameKey, &r.id, &r.name);
      r.data = VersionResource(in, source.string(), &number);
      typeKey = std::to_string(kVersionType);
    } else {
      line.Fail("unknown statement " + keyword);
    }
    if (!line.AtEnd()) line.Fail("unexpected text after the statement");
    if (!seen.insert({typeKey, nameKey}).second)
      line.Fail("resource " + typeKey + " " + nameKey + " given twice");
    if (r.data.size() > platform::kMaxResourceSection) line.Fail("resource too large");
    out.push_back(std::move(r));
  }
  return out;
}

void Put(std::string* table, uint32_t at, uint32_t value) { std::memcpy(&(*table)[at], &value, 4); }

uint32_t Append(std::string* table, const std::string& bytes) {
  uint32_t at = static_cast<uint32_t>(table->size());
  *table += bytes;
  return at;
}

// The table in the layout of platform/ResourceImage.h.
std::string Build(const std::vector<Resource>& resources) {
  std::string t(platform::kResourceHeaderSize + resources.size() * platform::kResourceEntrySize, '\0');
  Put(&t, 0, platform::kResourceMagic);
  Put(&t, 8, static_cast<uint32_t>(resources.size()));
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    uint32_t e = static_cast<uint32_t>(platform::kResourceHeaderSize + i * platform::kResourceEntrySize);
    Put(&t, e, r.type);
    Put(&t, e + 4, r.typeName.empty() ? 0 : Append(&t, r.typeName + '\0'));
    Put(&t, e + 8, r.id);
    Put(&t, e + 12, r.name.empty() ? 0 : Append(&t, r.name + '\0'));
    while (t.size() % 4) t += '\0';
    Put(&t, e + 16, Append(&t, r.data));
    Put(&t, e + 20, static_cast<uint32_t>(r.data.size()));
  }
  while (t.size() % 8) t += '\0';
  if (t.size() > platform::kMaxResourceSection) throw Failure{"resources too large"};
  Put(&t, 4, static_cast<uint32_t>(t.size()));
  return t;
}

std::string Source(const std::string& table, const std::string& from) {
  std::ostringstream out;
  out << "// Generated by krc from " << from << ": edit that file instead.\n"
      << "#include <cstdint>\n\nnamespace {\n"
      << "__attribute__((section(\"" << platform::kResourceSection << "\"), used, aligned(8)))\n"
      << "const uint8_t kResources[" << table.size() << "] = {";
  for (size_t i = 0; i < table.size(); ++i) {
    if (i % 16 == 0) out << "\n   ";
    out << " 0x"
        << "0123456789abcdef"[static_cast<uint8_t>(table[i]) >> 4]
        << "0123456789abcdef"[static_cast<uint8_t>(table[i]) & 15] << ",";
  }
  out << "\n};\n}  // namespace\n";
  return out.str();
}

void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  if (!out.flush()) throw Failure{"cannot write " + path};
}

}  // namespace

constexpr const char* kKrcUsage =
    "usage: krc <resource file> <output .cpp> [<depfile>]\n"
    "       krc --help | -h | --version\n";

int main(int argc, char** argv) {
  if (AnswerProgramInfo(argc, argv, "krc", kKrcUsage)) return 0;
  if (argc < 3 || argc > 4) {
    std::fputs(kKrcUsage, stderr);
    return 2;
  }
  try {
    std::vector<std::string> inputs = {std::filesystem::absolute(argv[1]).string()};
    std::vector<Resource> resources = Parse(argv[1], &inputs);
    WriteFile(argv[2], Source(Build(resources), std::filesystem::path(argv[1]).filename().string()));
    if (argc == 4) {
      std::string dep = argv[2] + std::string(":");
      for (const std::string& input : inputs) {
        dep += " ";
        for (char c : input) dep += c == ' ' ? std::string("\\ ") : std::string(1, c);
      }
      std::ofstream(argv[3], std::ios::trunc) << dep << "\n";
    }
  } catch (const Failure& f) {
    std::fprintf(stderr, "krc: %s\n", f.text.c_str());
    return 1;
  }
  return 0;
}

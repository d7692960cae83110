// The test assembler of class images: one pass over the lines that emits the
// code and collects the header, then label fix-ups and the layout.
#include "support/scAssembler.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

#include "core/kernel/Bytecode.h"
#include "script/scOpcodes.h"

namespace {

// A label operand whose bytes were emitted as zeros. Run fills them in once every line is read,
// since a branch may name a label further down.
struct scAsmFixup {
  UINT32 at;     // first byte of the operand
  UINT32 pc;     // the opcode the offset counts from
  UINT32 width;  // 2 or 4 (high byte first), or 0: a little-endian switch word
  std::string label;
  int line;
};

// One row of the method table, in the order of the .method lines; .slot refers to rows by that
// order, counted from 0.
struct scAsmEntry {
  std::string label;  // empty: offset given
  UINT32 offset = 0;
  UINT16 args = 0, locals = 0, flags = 0, unused = 0;
  int line = 0;
};

// Line sends each line to Directive or Instr, which add to the members below; Run then resolves
// labels and writes the image from them. No member is reset between runs, so an object serves one
// call of Run.
class scAsm {
 public:
  bool Run(const std::string& text, std::vector<UINT8>* out, std::string* error);

 private:
  bool Fail(const std::string& what);
  bool Line(const std::vector<std::string>& tok);
  bool Directive(const std::vector<std::string>& tok);
  bool Instr(const std::vector<std::string>& tok, size_t first);
  bool Number(const std::string& t, int64_t lo, int64_t hi, int64_t* v);
  bool Name(const std::string& t, std::string* name);
  bool Guid(const std::string& t, GUID* g);
  bool Target(const std::string& t, UINT32 pc, UINT32 width);
  void Put(UINT32 value, UINT32 bytes);  // high byte first
  void PutLE(UINT32 value);

  std::vector<UINT8> code_;
  // Values are offsets from the start of the code, not of the image.
  std::map<std::string, UINT32> labels_;
  std::vector<scAsmFixup> fixups_;
  std::vector<scAsmEntry> entries_;
  std::vector<UINT32> lits_;
  struct Slot {
    UINT32 slot, entry;
    int line;
  };
  // Kept until the end because .methods, which bounds the slot numbers, may follow the .slot
  // lines.
  std::vector<Slot> slots_;
  std::string className_, superName_;
  UINT32 instanceSize_ = 0, numMethods_ = 0, numSuperMethods_ = 0;
  GUID uuid_{}, superUuid_{};
  // Set by the WIDE prefix and used up by the next instruction, which may stand on a later line.
  bool wide_ = false;
  int line_ = 0;
  std::string* error_ = nullptr;
};

// Returns false so that callers can write return Fail(...). The message takes line_, which the
// later passes of Run set back to the line that caused the entry.
bool scAsm::Fail(const std::string& what) {
  *error_ = "line " + std::to_string(line_) + ": " + what;
  return false;
}

// Words of a line up to its comment; a "quoted" word keeps its quotes.
std::vector<std::string> scAsmWords(const std::string& line) {
  std::vector<std::string> tok;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ';') break;
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    size_t j = i;
    if (c == '"') {
      // A backslash takes the next character with it, so an escaped quote does not end the word.
      // That step can run past the end of the line, hence the clamp; a word without its closing
      // quote is left for Name to reject.
      for (++j; j < line.size() && line[j] != '"'; ++j)
        if (line[j] == '\\') ++j;
      j = std::min(j + 1, line.size());
    } else {
      while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j])) && line[j] != ';') ++j;
    }
    tok.push_back(line.substr(i, j - i));
    i = j;
  }
  return tok;
}

// A label starts with a letter or underscore, so it cannot be confused with a number, which starts
// with a digit or a sign.
bool scAsmIsLabel(const std::string& t) {
  if (t.empty() || !(std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_')) return false;
  for (char c : t)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// Reads an optional sign and decimal or 0x digits; both bounds are inclusive and *v is written
// only on success. A leading zero does not mean octal: 010 is ten.
bool scAsm::Number(const std::string& t, int64_t lo, int64_t hi, int64_t* v) {
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  int base = 10;
  if (t.compare(i, 2, "0x") == 0 || t.compare(i, 2, "0X") == 0) {
    base = 16;
    i += 2;
  }
  // At least one and at most ten digits may follow the sign and prefix. Ten hex digits stay below
  // 2^40, so the sum cannot overflow 64 bits before the range test.
  if (i == t.size() || i + 10 < t.size()) return Fail("\"" + t + "\" is no number");
  int64_t n = 0;
  for (; i < t.size(); ++i) {
    const int d = std::isdigit(static_cast<unsigned char>(t[i])) ? t[i] - '0'
                  : std::isxdigit(static_cast<unsigned char>(t[i])) && base == 16
                      ? std::tolower(static_cast<unsigned char>(t[i])) - 'a' + 10
                      : -1;
    if (d < 0) return Fail("\"" + t + "\" is no number");
    n = n * base + d;
  }
  if (negative) n = -n;
  if (n < lo || n > hi) return Fail(t + " is outside " + std::to_string(lo) + " to " + std::to_string(hi));
  *v = n;
  return true;
}

// An unquoted word is taken as it stands, without escapes. In a quoted one, \x41 gives A and a
// backslash before another character gives that character, so \n is the letter n.
bool scAsm::Name(const std::string& t, std::string* name) {
  name->clear();
  if (t.empty() || t[0] != '"') {
    *name = t;
    return true;
  }
  if (t.size() < 2 || t.back() != '"') return Fail("unterminated text " + t);
  for (size_t i = 1; i + 1 < t.size(); ++i) {
    if (t[i] != '\\') {
      *name += t[i];
      continue;
    }
    // The escaped character must lie before the closing quote; otherwise the last quote was itself
    // escaped and the text never ended.
    if (++i + 1 >= t.size()) return Fail("bad escape in " + t);
    if (t[i] == 'x') {
      if (i + 3 >= t.size() || !std::isxdigit(static_cast<unsigned char>(t[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(t[i + 2])))
        return Fail("bad escape in " + t);
      *name += static_cast<char>(std::strtol(t.substr(i + 1, 2).c_str(), nullptr, 16));
      // Skips the first hex digit and lands on the second; the loop's own step then moves past it.
      i += 2;
    } else {
      *name += t[i];
    }
  }
  return true;
}

// Braces and dashes are dropped wherever they stand, leaving exactly 32 hex digits. For
// {00112233-4455-6677-8899-aabbccddeeff}, Data1 is 0x00112233, Data2 0x4455, Data3 0x6677, and
// Data4 starts with 0x88, 0x99.
bool scAsm::Guid(const std::string& t, GUID* g) {
  std::string hex;
  for (char c : t)
    if (c != '{' && c != '}' && c != '-') hex += c;
  if (hex.size() != 32 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return Fail("\"" + t + "\" is no GUID");
  auto part = [&](size_t at, size_t n) { return std::strtoul(hex.substr(at, n).c_str(), nullptr, 16); };
  g->Data1 = static_cast<UINT32>(part(0, 8));
  g->Data2 = static_cast<UINT16>(part(8, 4));
  g->Data3 = static_cast<UINT16>(part(12, 4));
  for (size_t i = 0; i < 8; ++i) g->Data4[i] = static_cast<UINT8>(part(16 + 2 * i, 2));
  return true;
}

// Put(0x1234, 2) emits 12 34. Higher bits of the value are cut off, so callers check the range
// first.
void scAsm::Put(UINT32 value, UINT32 bytes) {
  for (UINT32 i = bytes; i-- > 0;) code_.push_back(static_cast<UINT8>(value >> (8 * i)));
}

void scAsm::PutLE(UINT32 value) {
  for (UINT32 i = 0; i < 4; ++i) code_.push_back(static_cast<UINT8>(value >> (8 * i)));
}

// A branch operand: a label (fixed up later) or an offset from the opcode.
bool scAsm::Target(const std::string& t, UINT32 pc, UINT32 width) {
  if (scAsmIsLabel(t)) {
    // Recorded before the placeholder goes out, so that at is the index of its first byte. An
    // index stays valid while code_ grows.
    fixups_.push_back({static_cast<UINT32>(code_.size()), pc, width, t, line_});
    if (width == 0)
      PutLE(0);
    else
      Put(0, width);
    return true;
  }
  int64_t v;
  // Gives -32768 to 32767 for two bytes and the full signed 32-bit range for both four-byte forms.
  const int64_t lim = width == 2 ? 0x7FFF : 0x7FFFFFFF;
  if (!Number(t, -lim - 1, lim, &v)) return false;
  if (width == 0)
    PutLE(static_cast<UINT32>(v));
  else
    Put(static_cast<UINT32>(v), width);
  return true;
}

bool scAsm::Instr(const std::vector<std::string>& tok, size_t first) {
  std::string name = tok[first];
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Opcodes count from 1, and the index in kOpInfo is also the byte emitted. The name was raised
  // to upper case, so mnemonics may be written in either case.
  UINT32 op = 1;
  while (op <= kNumOpcodes && name != kOpInfo[op].name) ++op;
  if (op > kNumOpcodes) return Fail("unknown mnemonic " + tok[first]);
  const UINT32 pc = static_cast<UINT32>(code_.size());
  code_.push_back(static_cast<UINT8>(op));
  // The prefix may stand alone or share its line with the instruction it widens. In the second
  // case the nested call takes its own pc, so branch offsets count from the instruction, not from
  // WIDE.
  if (op == opWIDE) {
    wide_ = true;
    return first + 1 == tok.size() || Instr(tok, first + 1);
  }
  // Cleared for whatever instruction comes next, even one whose operand has no wide form, so the
  // prefix never reaches further than one instruction.
  const bool wide = wide_;
  wide_ = false;
  const scOperandFormat format = kOpInfo[op].format;
  const size_t given = tok.size() - first - 1;
  // A switch takes any number of operands from one up, so its count is compared with itself and
  // only the empty case is refused.
  const size_t want = format == ofNone     ? 0
                      : format == ofInc    ? 2
                      : format == ofCall   ? 4
                      : format == ofSwitch ? given
                                           : 1;
  if (given != want || (format == ofSwitch && given == 0))
    return Fail(name + " takes " +
                (format == ofSwitch ? "a default and pairs" : std::to_string(want) + " operands"));
  const std::string* a = &tok[first + 1];
  int64_t v, w;
  switch (format) {
    case ofNone:
      return true;
    case ofS8:
      if (!Number(a[0], -128, 127, &v)) return false;
      Put(static_cast<UINT32>(v), 1);
      return true;
    case ofS16:
      if (!Number(a[0], -32768, 32767, &v)) return false;
      Put(static_cast<UINT32>(v), 2);
      return true;
    case ofLit8:
      if (!Number(a[0], 0, 255, &v)) return false;
      Put(static_cast<UINT32>(v), 1);
      return true;
    case ofLit16:
    case ofU16:
      if (!Number(a[0], 0, 65535, &v)) return false;
      Put(static_cast<UINT32>(v), 2);
      return true;
    case ofSlot:
      if (!Number(a[0], 0, wide ? 65535 : 255, &v)) return false;
      Put(static_cast<UINT32>(v), wide ? 2 : 1);
      return true;
    // A slot and a signed amount, which widen together: two bytes in all, or four after WIDE.
    case ofInc:
      if (!Number(a[0], 0, wide ? 65535 : 255, &v) ||
          !Number(a[1], wide ? -32768 : -128, wide ? 32767 : 127, &w))
        return false;
      Put(static_cast<UINT32>(v), wide ? 2 : 1);
      Put(static_cast<UINT32>(w), wide ? 2 : 1);
      return true;
    case ofBranch16:
      return Target(a[0], pc, 2);
    case ofBranch32:
      return Target(a[0], pc, 4);
    case ofCall:
      for (int i = 0; i < 4; ++i) {
        if (!Number(a[i], 0, 255, &v)) return false;
        Put(static_cast<UINT32>(v), 1);
      }
      return true;
    // Zero bytes first bring the code to a multiple of 4, counted from its start. Then come
    // little-endian words: default offset, number of pairs, and a match and an offset per pair. A
    // default with 1:a 2:b thus takes six words, 24 bytes. The offsets count from the switch
    // opcode, not from the table.
    case ofSwitch: {
      while (code_.size() % 4) code_.push_back(0);
      if (!Target(a[0], pc, 0)) return false;
      PutLE(static_cast<UINT32>(given - 1));
      for (size_t i = 1; i < given; ++i) {
        const size_t colon = a[i].find(':');
        if (colon == std::string::npos) return Fail("switch pair " + a[i] + " is not match:target");
        if (!Number(a[i].substr(0, colon), INT32_MIN, INT32_MAX, &v)) return false;
        PutLE(static_cast<UINT32>(v));
        if (!Target(a[i].substr(colon + 1), pc, 0)) return false;
      }
      return true;
    }
  }
  return true;
}

bool scAsm::Directive(const std::vector<std::string>& tok) {
  const std::string& d = tok[0];
  const size_t n = tok.size() - 1;
  int64_t v, w;
  // Fail answers false, so a wrong count both records the message and ends the && chain of the
  // caller.
  auto count = [&](size_t want) {
    return n == want || Fail(d + " takes " + std::to_string(want) + " operands");
  };
  if (d == ".class" || d == ".super")
    return count(1) && Name(tok[1], d == ".class" ? &className_ : &superName_);
  if (d == ".size" || d == ".methods" || d == ".supermethods") {
    if (!count(1) || !Number(tok[1], 0, UINT32_MAX, &v)) return false;
    (d == ".size"      ? instanceSize_
     : d == ".methods" ? numMethods_
                       : numSuperMethods_) = static_cast<UINT32>(v);
    return true;
  }
  if (d == ".uuid" || d == ".superuuid") return count(1) && Guid(tok[1], d == ".uuid" ? &uuid_ : &superUuid_);
  if (d == ".slot") {
    if (!count(2) || !Number(tok[1], 0, kMaxScriptSlots - 1, &v) || !Number(tok[2], 0, 255, &w)) return false;
    slots_.push_back({static_cast<UINT32>(v), static_cast<UINT32>(w), line_});
    return true;
  }
  if (d == ".method") {
    // One code operand plus pairs makes the count odd: .method start args 2 locals 3 has five.
    if (n < 1 || n % 2 != 1) return Fail(".method takes a code label and keyword values");
    scAsmEntry e;
    e.line = line_;
    if (scAsmIsLabel(tok[1]))
      e.label = tok[1];
    else if (Number(tok[1], 0, UINT32_MAX, &v))
      e.offset = static_cast<UINT32>(v);
    else
      return false;
    UINT32 result = 0, fmask = 0;
    for (size_t i = 2; i < tok.size(); i += 2) {
      const std::string& key = tok[i];
      // These two are limited to a byte because they share the 16-bit flags.
      const int64_t hi = key == "result" || key == "fmask" ? 255 : 65535;
      if (!Number(tok[i + 1], 0, hi, &v)) return false;
      if (key == "args")
        e.args = static_cast<UINT16>(v);
      else if (key == "locals")
        e.locals = static_cast<UINT16>(v);
      else if (key == "result")
        result = static_cast<UINT32>(v);
      else if (key == "fmask")
        fmask = static_cast<UINT32>(v);
      else if (key == "unused")
        e.unused = static_cast<UINT16>(v);
      else
        return Fail("unknown .method keyword " + key);
    }
    // The result goes into the low byte and fmask into the high one: result 1 with fmask 2 gives
    // 0x0201.
    e.flags = static_cast<UINT16>(result | fmask << 8);
    entries_.push_back(e);
    return true;
  }
  if (d == ".lit") {
    for (size_t i = 1; i < tok.size(); ++i) {
      const std::string& t = tok[i];
      // Hex is tested first because its digits may include e: 0x1E is the integer 30, not a float.
      // Otherwise a point, an e or an n (as in inf and nan) makes the word a float, stored by its
      // bit pattern, so 1.0 becomes 0x3F800000.
      const bool hex = t.find("0x") != std::string::npos || t.find("0X") != std::string::npos;
      if (!hex && t.find_first_of(".eEnN") != std::string::npos) {
        char* end = nullptr;
        const float f = std::strtof(t.c_str(), &end);
        if (end != t.c_str() + t.size()) return Fail("\"" + t + "\" is no float");
        UINT32 bits;
        std::memcpy(&bits, &f, 4);
        lits_.push_back(bits);
      } else {
        // The range covers signed and unsigned spellings, so -1 and 0xFFFFFFFF give the same word.
        if (!Number(t, INT32_MIN, UINT32_MAX, &v)) return false;
        lits_.push_back(static_cast<UINT32>(v));
      }
    }
    return true;
  }
  // Raw data goes into the code at the current position without alignment, even for .word.
  if (d == ".byte" || d == ".word") {
    for (size_t i = 1; i < tok.size(); ++i) {
      if (!Number(tok[i], d == ".byte" ? -128 : INT32_MIN, d == ".byte" ? 255 : UINT32_MAX, &v)) return false;
      if (d == ".byte")
        code_.push_back(static_cast<UINT8>(v));
      else
        PutLE(static_cast<UINT32>(v));
    }
    // Raw bytes take the place of the instruction that a WIDE was waiting for, so the prefix must
    // not carry over to the one after them.
    wide_ = false;
    return true;
  }
  return Fail("unknown directive " + d);
}

bool scAsm::Line(const std::vector<std::string>& tok) {
  size_t first = 0;
  if (!tok.empty() && tok[0].size() > 1 && tok[0].back() == ':' &&
      scAsmIsLabel(tok[0].substr(0, tok[0].size() - 1))) {
    const std::string label = tok[0].substr(0, tok[0].size() - 1);
    // emplace leaves an existing entry alone and reports it, which catches a second definition.
    if (!labels_.emplace(label, static_cast<UINT32>(code_.size())).second)
      return Fail("label " + label + " defined twice");
    first = 1;
  }
  if (first == tok.size()) return true;
  if (tok[first][0] == '.') {
    // Only these two directives emit code, so only they give a label on the same line something to
    // mark.
    if (first != 0 && tok[first] != ".byte" && tok[first] != ".word") return Fail("a label marks code only");
    return Directive(std::vector<std::string>(tok.begin() + first, tok.end()));
  }
  return Instr(tok, first);
}

bool scAsm::Run(const std::string& text, std::vector<UINT8>* out, std::string* error) {
  error_ = error;
  size_t at = 0;
  // With <=, the text after the last newline is also read as a line, even when it is empty.
  while (at <= text.size()) {
    size_t eol = text.find('\n', at);
    if (eol == std::string::npos) eol = text.size();
    ++line_;
    if (!Line(scAsmWords(text.substr(at, eol - at)))) return false;
    at = eol + 1;
  }
  for (const scAsmFixup& f : fixups_) {
    line_ = f.line;
    auto l = labels_.find(f.label);
    if (l == labels_.end()) return Fail("label " + f.label + " is not defined");
    // With the opcode at 10 and the label at 4 the offset is -6, stored in a 16-bit branch as FF
    // FA.
    const int64_t off = static_cast<int64_t>(l->second) - f.pc;
    if (f.width == 2 && (off < -32768 || off > 32767))
      return Fail("branch to " + f.label + " is beyond 16 bits");
    // Branch operands get the highest byte first, so width 2 shifts by 8 and then 0; a switch
    // word, width 0, gets four bytes with the lowest first.
    for (UINT32 i = 0; i < (f.width ? f.width : 4); ++i)
      code_[f.at + i] = static_cast<UINT8>(off >> (8 * (f.width ? f.width - 1 - i : i)));
  }
  for (scAsmEntry& e : entries_) {
    line_ = e.line;
    // A numeric offset from .method is already in place.
    if (e.label.empty()) continue;
    auto l = labels_.find(e.label);
    if (l == labels_.end()) return Fail("label " + e.label + " is not defined");
    e.offset = l->second;
  }
  for (const Slot& s : slots_) {
    line_ = s.line;
    if (s.slot >= numMethods_) return Fail(".slot " + std::to_string(s.slot) + " is not below .methods");
  }
  while (code_.size() % 4) code_.push_back(0);

  // The image as the code generator lays it out.
  std::vector<UINT8> names(className_.begin(), className_.end());
  // Both names end in a NUL and the block is padded to 4 bytes: Foo and Ba take 4 + 3 bytes,
  // padded to 8.
  names.push_back(0);
  names.insert(names.end(), superName_.begin(), superName_.end());
  names.push_back(0);
  while (names.size() % 4) names.push_back(0);
  // One byte per method slot, holding a row number of the method table, or kNoMethod where no
  // .slot line names it. If a slot is given twice, the later line wins.
  std::vector<UINT8> slotMap(numMethods_, kNoMethod);
  for (const Slot& s : slots_) slotMap[s.slot] = static_cast<UINT8>(s.entry);
  while (slotMap.size() % 4) slotMap.push_back(0);

  // Nothing is written to out before this point, so a failed run leaves it as it was. Header
  // fields not set below stay zero.
  out->assign(sizeof(Bytecode), 0);
  // This pointer holds only until out grows, so the whole header is filled in before the first
  // insert.
  Bytecode* head = reinterpret_cast<Bytecode*>(out->data());
  head->numMethods = numMethods_;
  head->numSuperMethods = numSuperMethods_;
  head->instanceSize = instanceSize_;
  head->ourUuid = uuid_;
  head->superUuid = superUuid_;
  head->offClassName = sizeof(Bytecode);
  head->offSuperName = head->offClassName + static_cast<UINT32>(className_.size()) + 1;
  // Each offset is the previous one plus the padded size of that section, so this chain and the
  // inserts below must keep the same order.
  head->offIndex = sizeof(Bytecode) + static_cast<UINT32>(names.size());
  head->offMethods = head->offIndex + static_cast<UINT32>(slotMap.size());
  head->offLiterals = head->offMethods + static_cast<UINT32>(entries_.size() * sizeof(scMethodEntry));
  head->offCode = head->offLiterals + static_cast<UINT32>(lits_.size() * 4);

  out->insert(out->end(), names.begin(), names.end());
  out->insert(out->end(), slotMap.begin(), slotMap.end());
  for (const scAsmEntry& e : entries_) {
    // Filled by position: unused and locals come before args, unlike the order in scAsmEntry.
    const scMethodEntry m = {e.offset, e.unused, e.locals, e.args, e.flags};
    out->insert(out->end(), reinterpret_cast<const UINT8*>(&m),
                reinterpret_cast<const UINT8*>(&m) + sizeof m);
  }
  for (UINT32 w : lits_)
    for (UINT32 i = 0; i < 4; ++i) out->push_back(static_cast<UINT8>(w >> (8 * i)));
  out->insert(out->end(), code_.begin(), code_.end());
  return true;
}

}  // namespace

// A fresh assembler for each call keeps labels and code of one text out of the next. The error
// text is written only on failure.
bool scAssemble(const std::string& text, std::vector<UINT8>* out, std::string* error) {
  scAsm assembler;
  return assembler.Run(text, out, error);
}

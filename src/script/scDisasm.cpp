// Disassembly of compiled class images. The code section is printed in code
// order: where an entry's paths reach an instruction it is printed with its
// mnemonic, every other byte (padding, unreached or undecodable code) as
// .byte, so the text keeps every code byte and assembles back to it.
#include "script/scDisasm.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "core/kernel/Bytecode.h"
#include "script/scOpcodes.h"
#include "script/scVerify.h"

namespace {

// One call appends at most 255 characters, since vsnprintf cuts what does not fit the buffer. Text
// of open length, such as the class names and instruction lines in scDisassemble, is therefore
// appended with += instead.
void scDisasmPrint(std::string* out, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  *out += text;
}

// Marks (1) every instruction start that the entry's paths reach, without
// judging the code: a path ends at bytes that do not decode and at targets
// outside the code.
void scDisasmReach(const UINT8* code, UINT32 length, UINT32 entry, std::vector<UINT8>* start) {
  // A work list in place of recursion. The start marks double as the visited set: an offset is
  // pushed only when its mark is first set, so loops in the code end and a second entry stops
  // where an earlier one has been.
  std::vector<UINT32> work;
  auto reach = [&](int64_t t) {
    if (t >= 0 && t < length && !(*start)[t]) {
      (*start)[t] = 1;
      work.push_back(static_cast<UINT32>(t));
    }
  };
  reach(entry);
  while (!work.empty()) {
    const UINT32 pc = work.back();
    work.pop_back();
    scInstr in;
    // The mark stays on a start that does not decode. scDisassembleMethod reports such a start
    // with its reason, while scDisassemble prints it as a raw byte.
    if (scDecode(code, length, pc, &in) != drOk) continue;
    // Signed 64-bit sums keep a backward branch before offset 0 negative, so that reach drops it.
    // In UINT32 it would wrap to a large offset.
    const int64_t next = static_cast<int64_t>(pc) + in.length;
    const int64_t target = static_cast<int64_t>(pc) + in.operand;
    switch (kOpInfo[in.op].flow) {
      case flNext:
        reach(next);
        break;
      case flBranch:
      case flJsr:
        reach(target);
        reach(next);
        break;
      case flGoto:
        reach(target);
        break;
      case flSwitch:
        reach(pc + static_cast<int64_t>(SwitchDefault(code, in)));
        for (UINT32 i = 0; i < in.count; ++i) reach(pc + static_cast<int64_t>(SwitchOffset(code, in, i)));
        break;
      // Neither adds a path. The place a subroutine returns to is already reached as the next
      // instruction of its flJsr.
      case flRet:
      case flReturn:
        break;
    }
  }
}

// The code targets of a decoded instruction (branches, switch entries).
std::vector<int64_t> scDisasmTargets(const UINT8* code, UINT32 pc, const scInstr& in) {
  // Chosen by operand format rather than by flow, and without the fall-through, because only
  // targets written as operands need a label. Results may lie outside the code, so callers check
  // the range.
  std::vector<int64_t> t;
  switch (kOpInfo[in.op].format) {
    case ofBranch16:
    case ofBranch32:
      t.push_back(static_cast<int64_t>(pc) + in.operand);
      break;
    case ofSwitch:
      t.push_back(static_cast<int64_t>(pc) + SwitchDefault(code, in));
      for (UINT32 i = 0; i < in.count; ++i) t.push_back(static_cast<int64_t>(pc) + SwitchOffset(code, in, i));
      break;
    default:
      break;
  }
  return t;
}

// Mnemonic and operands; target(t) names a code target.
std::string scDisasmInstr(const UINT8* code, UINT32 pc, const scInstr& in,
                          const std::function<std::string(int64_t)>& target) {
  const scOpInfo& info = kOpInfo[in.op];
  std::string s = in.wide ? "WIDE " : "";
  s += info.name;
  switch (info.format) {
    case ofNone:
      break;
    case ofS8:
    case ofS16:
    case ofLit8:
    case ofLit16:
    case ofSlot:
    case ofU16:
      scDisasmPrint(&s, " %d", in.operand);
      break;
    case ofInc:
      scDisasmPrint(&s, " %d %d", in.operand, in.step);
      break;
    case ofBranch16:
    case ofBranch32:
      s += " " + target(static_cast<int64_t>(pc) + in.operand);
      break;
    case ofCall:
      scDisasmPrint(&s, " %u %u %u %u", in.call[0], in.call[1], in.call[2], in.call[3]);
      break;
    // The default target comes first without a match value, then one match:target pair per table
    // entry. All switch offsets count from the switch instruction itself, not from its table.
    case ofSwitch:
      s += " " + target(static_cast<int64_t>(pc) + SwitchDefault(code, in));
      for (UINT32 i = 0; i < in.count; ++i)
        s += " " + std::to_string(SwitchMatch(code, in, i)) + ":" +
             target(static_cast<int64_t>(pc) + SwitchOffset(code, in, i));
      break;
  }
  return s;
}

std::string scDisasmQuoted(const CHAR* text) {
  std::string s = "\"";
  for (const CHAR* p = text; *p; ++p) {
    // Unsigned, so that bytes from 0x80 up compare as large values even where CHAR is signed. Such
    // bytes and control characters become two hex digits: a tab prints as \x09.
    const UINT8 c = static_cast<UINT8>(*p);
    if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<CHAR>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      scDisasmPrint(&s, "\\x%02X", c);
    } else {
      s += static_cast<CHAR>(c);
    }
  }
  return s + "\"";
}

bool scDisasmGuidIsNull(const GUID& g) { return g == GUID{}; }

std::string scDisasmGuid(const GUID& g) {
  std::string s;
  scDisasmPrint(&s, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return s;
}

// Whether the instruction at pc prints as itself: it decodes, is an opcode,
// hides no other start, and its switch padding is zero as the assembler
// writes it.
bool scDisasmPrintable(const UINT8* code, UINT32 length, const std::vector<UINT8>& start, UINT32 pc,
                       scInstr* in) {
  if (scDecode(code, length, pc, in) != drOk || kOpInfo[in->op].name == nullptr) return false;
  // With starts at 10 and 11 and a three-byte instruction at 10, printing the first would swallow
  // the second. Offset 10 is refused here and becomes a raw byte, so 11 can still print as an
  // instruction.
  for (UINT32 i = pc + 1; i < pc + in->length; ++i)
    if (start[i]) return false;
  if (in->op == opSWITCH)
    for (UINT32 i = pc + 1; i < in->table; ++i)
      if (code[i] != 0) return false;
  return true;
}

}  // namespace

std::string scDisassemble(const Bytecode* bc, UINT32 size) {
  std::string out;
  std::string reason;
  scDisasmPrint(&out, "; Bytecode image of %u bytes\n", size);
  // Must come before any other read of the image: the offsets, names and tables used below are
  // taken from the header as they stand.
  if (!scVerifyHeader(bc, size, &reason)) {
    out += "; header refused: " + reason + "\n";
    return out;
  }
  scDisasmPrint(&out, "; offsets: class %u, super %u, index %u, methods %u, literals %u, code %u\n",
                bc->offClassName, bc->offSuperName, bc->offIndex, bc->offMethods, bc->offLiterals,
                bc->offCode);
  out += ".class " + scDisasmQuoted(bc->ClassName()) + "\n";
  out += ".super " + scDisasmQuoted(bc->SuperName()) + "\n";
  scDisasmPrint(&out, ".size %u\n.methods %u\n.supermethods %u\n", bc->instanceSize, bc->numMethods,
                bc->numSuperMethods);
  if (!scDisasmGuidIsNull(bc->ourUuid)) out += ".uuid " + scDisasmGuid(bc->ourUuid) + "\n";
  if (!scDisasmGuidIsNull(bc->superUuid)) out += ".superuuid " + scDisasmGuid(bc->superUuid) + "\n";
  for (UINT32 i = 0; i < bc->numMethods; ++i)
    if (bc->SlotMap()[i] != kNoMethod) scDisasmPrint(&out, ".slot %u %u\n", i, bc->SlotMap()[i]);

  const UINT8* code = bc->Code();
  const UINT32 length = size - bc->offCode;
  const UINT32 entries = bc->NumEntries();
  std::vector<scMethodEntry> entry(entries);
  if (entries) std::memcpy(entry.data(), bc->Methods(), entries * sizeof(scMethodEntry));

  // Instruction starts of all entries, then the items the code prints as.
  std::vector<UINT8> start(length, 0);
  for (const scMethodEntry& e : entry) scDisasmReach(code, length, e.codeOffset, &start);
  std::vector<UINT8> item(length, 0);  // 1 a raw byte, 2 an instruction
  std::vector<UINT8> labelled(length, 0);
  // One sweep in code order. Only the first byte of a printed instruction gets an item value; its
  // other bytes stay 0, which later tells them apart from raw bytes. A refused start advances by a
  // single byte, so the next offset gets its own chance.
  for (UINT32 pc = 0; pc < length;) {
    scInstr in;
    if (start[pc] && scDisasmPrintable(code, length, start, pc, &in)) {
      item[pc] = 2;
      for (int64_t t : scDisasmTargets(code, pc, in))
        if (t >= 0 && t < length) labelled[t] = 1;
      pc += in.length;
    } else {
      item[pc++] = 1;
    }
  }
  std::map<UINT32, UINT32> entryAt;  // code offset: the first entry there
  for (UINT32 m = 0; m < entries; ++m)
    if (entry[m].codeOffset < length) {
      // emplace keeps the first entry at an offset, so methods that share code share one label: if
      // entries 0 and 2 both start at offset 0, both .method lines name m0.
      entryAt.emplace(entry[m].codeOffset, m);
      labelled[entry[m].codeOffset] = 1;
    }
  // The print loop never stops at a byte whose item is 0, so a label kept there would be referred
  // to but never defined.
  for (UINT32 pc = 0; pc < length; ++pc)
    if (labelled[pc] && item[pc] == 0) labelled[pc] = 0;  // inside a printed instruction: by number
  auto label = [&](UINT32 pc) {
    auto e = entryAt.find(pc);
    return e != entryAt.end() ? "m" + std::to_string(e->second) : "L" + std::to_string(pc);
  };
  auto target = [&](int64_t t) -> std::string {
    if (t >= 0 && t < length && labelled[t]) return label(static_cast<UINT32>(t));
    return "";
  };

  for (UINT32 m = 0; m < entries; ++m) {
    const scMethodEntry& e = entry[m];
    out += ".method ";
    if (e.codeOffset < length && labelled[e.codeOffset])
      out += label(e.codeOffset);
    else
      out += std::to_string(e.codeOffset);
    // The low byte of flags is the result and the bits above it are the fmask: 0x0305 prints as
    // result 5 and fmask 3. A zero fmask or unused field is left out.
    scDisasmPrint(&out, " args %u locals %u result %u", e.numArgs, e.numLocals, e.flags & 0xFF);
    if (e.flags >> 8) scDisasmPrint(&out, " fmask %u", e.flags >> 8);
    if (e.unused) scDisasmPrint(&out, " unused %u", e.unused);
    out += "\n";
  }
  for (UINT32 i = 0; i < bc->NumLiterals(); ++i) {
    UINT32 word;
    std::memcpy(&word, bc->Literals() + i, 4);
    float f;
    std::memcpy(&f, &word, 4);
    // The hex word keeps the exact bits. The type of a literal is not known here, so both readings
    // follow it: 0x3F800000 shows as 1065353216 and 1.
    scDisasmPrint(&out, ".lit 0x%08X  ; #%u: %d, %g\n", word, i, static_cast<INT32>(word),
                  static_cast<double>(f));
  }

  // Trailing zero bytes that the assembler's padding to 4 writes again.
  UINT32 end = length;
  // A byte may go only if rounding the shortened length up to 4 gives the full length again. For
  // 12 bytes that allows cutting down to 9, as 8 would round to 8. A length that is no multiple of
  // 4 loses nothing, and instructions and labelled bytes are kept.
  while (end > 0 && item[end - 1] == 1 && code[end - 1] == 0 && !labelled[end - 1] &&
         ((end - 1 + 3) & ~3u) == length)
    --end;
  for (UINT32 pc = 0; pc < end;) {
    if (labelled[pc]) out += label(pc) + ":\n";
    if (item[pc] == 2) {
      scInstr in;
      // The result needs no check: item 2 was set only after the same decode succeeded.
      scDecode(code, length, pc, &in);
      out += "    " +
             scDisasmInstr(code, pc, in,
                           [&](int64_t t) {
                             std::string name = target(t);
                             if (!name.empty()) return name;
                             const int64_t off = t - pc;
                             // A target without a label is written as its distance from this
                             // instruction: from 20, target 25 gives +5 and target 12 gives -8,
                             // whose sign to_string supplies.
                             return (off >= 0 ? "+" : "") + std::to_string(off);
                           }) +
             "\n";
      pc += in.length;
      continue;
    }
    out += "    .byte";
    UINT32 n = 0;
    // At most eight bytes go on a line, and the run breaks early at a label or an instruction so
    // that the outer loop can print it. The first byte needs no test, its label being already
    // written.
    do scDisasmPrint(&out, " 0x%02X", code[pc++]);
    while (++n < 8 && pc < end && item[pc] == 1 && !labelled[pc]);
    out += "\n";
  }
  return out;
}

std::string scDisassembleMethod(const Bytecode* bc, UINT32 size, UINT32 method) {
  std::string out;
  std::string reason;
  // A refused header or a method number past the entries gives an empty text. The header is
  // checked first because NumEntries relies on it.
  if (!scVerifyHeader(bc, size, &reason) || method >= bc->NumEntries()) return out;
  scMethodEntry e;
  std::memcpy(&e, bc->Methods() + method, sizeof e);
  const UINT8* code = bc->Code();
  const UINT32 length = size - bc->offCode;
  // The header check does not settle an entry's code offset, so it is tested here before anything
  // is decoded from it.
  if (e.codeOffset >= length) {
    scDisasmPrint(&out, "    code offset %u lies outside the code of %u bytes\n", e.codeOffset, length);
    return out;
  }
  std::vector<UINT8> start(length, 0);
  scDisasmReach(code, length, e.codeOffset, &start);
  // Steps by byte, not by instruction length, so overlapping instructions reached by different
  // paths each get a line. Unreached bytes are left out, unlike in scDisassemble.
  for (UINT32 pc = 0; pc < length; ++pc) {
    if (!start[pc]) continue;
    scInstr in;
    switch (scDecode(code, length, pc, &in)) {
      case drOk:
        if (kOpInfo[in.op].name)
          scDisasmPrint(&out, "    %6u  %s\n", pc, scDisasmInstr(code, pc, in, [](int64_t t) {
                                                     return "@" + std::to_string(t);
                                                   }).c_str());
        else
          scDisasmPrint(&out, "    %6u  .byte 0x%02X  ; no opcode: skipped\n", pc, in.op);
        break;
      case drPastEnd:
        scDisasmPrint(&out, "    %6u  .byte 0x%02X  ; runs past the end of the code\n", pc, code[pc]);
        break;
      case drBadWide:
        scDisasmPrint(&out, "    %6u  WIDE  ; not followed by an indexed opcode\n", pc);
        break;
    }
  }
  return out;
}

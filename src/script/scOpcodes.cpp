// The instruction set as one table: mnemonic, operand format, stack effect
// and flow of every opcode byte, and the decoder of one instruction that the
// verifier and the disassembler share. A call's pops count its target only;
// its argc argument words come on top.
#include "script/scOpcodes.h"

// Rows 0 to 141 by opcode; the bytes above have no row and read as nothing.
// clang-format off
constexpr scOpInfo kOpInfo[256] = {
    //        mnemonic     format      pops pushes flow
    /*   0 */ {nullptr,     ofNone,     0, 0, flNext},
    /*   1 */ {"PUSHNULL",  ofNone,     0, 1, flNext},
    /*   2 */ {"PUSHM1",    ofNone,     0, 1, flNext},
    /*   3 */ {"PUSH0",     ofNone,     0, 1, flNext},
    /*   4 */ {"PUSH1",     ofNone,     0, 1, flNext},
    /*   5 */ {"PUSH2",     ofNone,     0, 1, flNext},
    /*   6 */ {"PUSH3",     ofNone,     0, 1, flNext},
    /*   7 */ {"PUSH4",     ofNone,     0, 1, flNext},
    /*   8 */ {"PUSH5",     ofNone,     0, 1, flNext},
    /*   9 */ {"PUSHF0",    ofNone,     0, 1, flNext},
    /*  10 */ {"PUSHF1",    ofNone,     0, 1, flNext},
    /*  11 */ {"PUSHF2",    ofNone,     0, 1, flNext},
    /*  12 */ {"PUSHB",     ofS8,       0, 1, flNext},
    /*  13 */ {"PUSHS",     ofS16,      0, 1, flNext},
    /*  14 */ {"LIT",       ofLit8,     0, 1, flNext},
    /*  15 */ {"LITW",      ofLit16,    0, 1, flNext},
    /*  16 */ {"LOAD",      ofSlot,     0, 1, flNext},
    /*  17 */ {"LOADF",     ofSlot,     0, 1, flNext},
    /*  18 */ {"LOADR",     ofSlot,     0, 1, flNext},
    /*  19 */ {"LOAD0",     ofNone,     0, 1, flNext},
    /*  20 */ {"LOAD1",     ofNone,     0, 1, flNext},
    /*  21 */ {"LOAD2",     ofNone,     0, 1, flNext},
    /*  22 */ {"LOAD3",     ofNone,     0, 1, flNext},
    /*  23 */ {"LOADF0",    ofNone,     0, 1, flNext},
    /*  24 */ {"LOADF1",    ofNone,     0, 1, flNext},
    /*  25 */ {"LOADF2",    ofNone,     0, 1, flNext},
    /*  26 */ {"LOADF3",    ofNone,     0, 1, flNext},
    /*  27 */ {"LOADR0",    ofNone,     0, 1, flNext},
    /*  28 */ {"LOADR1",    ofNone,     0, 1, flNext},
    /*  29 */ {"LOADR2",    ofNone,     0, 1, flNext},
    /*  30 */ {"LOADR3",    ofNone,     0, 1, flNext},
    /*  31 */ {"ALOAD",     ofNone,     2, 1, flNext},
    /*  32 */ {"ALOADF",    ofNone,     2, 1, flNext},
    /*  33 */ {"ALOADR",    ofNone,     2, 1, flNext},
    /*  34 */ {"ALOADB",    ofNone,     2, 1, flNext},
    /*  35 */ {"ALOADUS",   ofNone,     2, 1, flNext},
    /*  36 */ {"ALOADS",    ofNone,     2, 1, flNext},
    /*  37 */ {"STORE",     ofSlot,     1, 0, flNext},
    /*  38 */ {"STOREF",    ofSlot,     1, 0, flNext},
    /*  39 */ {"STORER",    ofSlot,     1, 0, flNext},
    /*  40 */ {"STORE0",    ofNone,     1, 0, flNext},
    /*  41 */ {"STORE1",    ofNone,     1, 0, flNext},
    /*  42 */ {"STORE2",    ofNone,     1, 0, flNext},
    /*  43 */ {"STORE3",    ofNone,     1, 0, flNext},
    /*  44 */ {"STOREF0",   ofNone,     1, 0, flNext},
    /*  45 */ {"STOREF1",   ofNone,     1, 0, flNext},
    /*  46 */ {"STOREF2",   ofNone,     1, 0, flNext},
    /*  47 */ {"STOREF3",   ofNone,     1, 0, flNext},
    /*  48 */ {"STORER0",   ofNone,     1, 0, flNext},
    /*  49 */ {"STORER1",   ofNone,     1, 0, flNext},
    /*  50 */ {"STORER2",   ofNone,     1, 0, flNext},
    /*  51 */ {"STORER3",   ofNone,     1, 0, flNext},
    /*  52 */ {"ASTORE",    ofNone,     3, 0, flNext},
    /*  53 */ {"ASTOREF",   ofNone,     3, 0, flNext},
    /*  54 */ {"ASTORER",   ofNone,     3, 0, flNext},
    /*  55 */ {"ASTOREB",   ofNone,     3, 0, flNext},
    /*  56 */ {"ASTOREUS",  ofNone,     3, 0, flNext},
    /*  57 */ {"ASTORES",   ofNone,     3, 0, flNext},
    /*  58 */ {"POP",       ofNone,     1, 0, flNext},
    /*  59 */ {"DUP",       ofNone,     1, 2, flNext},
    /*  60 */ {"DUPX1",     ofNone,     2, 3, flNext},
    /*  61 */ {"DUPX2",     ofNone,     3, 4, flNext},
    /*  62 */ {"DUP2",      ofNone,     2, 4, flNext},
    /*  63 */ {"DUP2X1",    ofNone,     3, 5, flNext},
    /*  64 */ {"DUP2X2",    ofNone,     4, 6, flNext},
    /*  65 */ {"SWAP",      ofNone,     2, 2, flNext},
    /*  66 */ {"ADD",       ofNone,     2, 1, flNext},
    /*  67 */ {"ADDF",      ofNone,     2, 1, flNext},
    /*  68 */ {"SUB",       ofNone,     2, 1, flNext},
    /*  69 */ {"SUBF",      ofNone,     2, 1, flNext},
    /*  70 */ {"MUL",       ofNone,     2, 1, flNext},
    /*  71 */ {"MULF",      ofNone,     2, 1, flNext},
    /*  72 */ {"DIV",       ofNone,     2, 1, flNext},
    /*  73 */ {"DIVF",      ofNone,     2, 1, flNext},
    /*  74 */ {"REM",       ofNone,     2, 1, flNext},
    /*  75 */ {"REMF",      ofNone,     2, 1, flNext},
    /*  76 */ {"NEG",       ofNone,     1, 1, flNext},
    /*  77 */ {"NEGF",      ofNone,     1, 1, flNext},
    /*  78 */ {"SHL",       ofNone,     2, 1, flNext},
    /*  79 */ {"SHR",       ofNone,     2, 1, flNext},
    /*  80 */ {"USHR",      ofNone,     2, 1, flNext},
    /*  81 */ {"AND",       ofNone,     2, 1, flNext},
    /*  82 */ {"OR",        ofNone,     2, 1, flNext},
    /*  83 */ {"XOR",       ofNone,     2, 1, flNext},
    /*  84 */ {"INC",       ofInc,      0, 0, flNext},
    /*  85 */ {"ITOF",      ofNone,     1, 1, flNext},
    /*  86 */ {"FTOI",      ofNone,     1, 1, flNext},
    /*  87 */ {"ITOB",      ofNone,     1, 1, flNext},
    /*  88 */ {"ITOUS",     ofNone,     1, 1, flNext},
    /*  89 */ {"ITOS",      ofNone,     1, 1, flNext},
    /*  90 */ {"CMPF",      ofNone,     2, 1, flNext},
    /*  91 */ {"CMPF2",     ofNone,     2, 1, flNext},
    /*  92 */ {"IFEQ",      ofBranch16, 1, 0, flBranch},
    /*  93 */ {"IFNE",      ofBranch16, 1, 0, flBranch},
    /*  94 */ {"IFLT",      ofBranch16, 1, 0, flBranch},
    /*  95 */ {"IFGE",      ofBranch16, 1, 0, flBranch},
    /*  96 */ {"IFGT",      ofBranch16, 1, 0, flBranch},
    /*  97 */ {"IFLE",      ofBranch16, 1, 0, flBranch},
    /*  98 */ {"IFCMPEQ",   ofBranch16, 2, 0, flBranch},
    /*  99 */ {"IFCMPNE",   ofBranch16, 2, 0, flBranch},
    /* 100 */ {"IFCMPLT",   ofBranch16, 2, 0, flBranch},
    /* 101 */ {"IFCMPGE",   ofBranch16, 2, 0, flBranch},
    /* 102 */ {"IFCMPGT",   ofBranch16, 2, 0, flBranch},
    /* 103 */ {"IFCMPLE",   ofBranch16, 2, 0, flBranch},
    /* 104 */ {"IFREFEQ",   ofBranch16, 2, 0, flBranch},
    /* 105 */ {"IFREFNE",   ofBranch16, 2, 0, flBranch},
    /* 106 */ {"GOTO",      ofBranch16, 0, 0, flGoto},
    /* 107 */ {"JSR",       ofBranch16, 0, 1, flJsr},
    /* 108 */ {"RET",       ofNone,     1, 0, flRet},
    /* 109 */ {"NOP",       ofNone,     0, 0, flNext},
    /* 110 */ {"SWITCH",    ofSwitch,   1, 0, flSwitch},
    /* 111 */ {"RETURNI",   ofNone,     1, 0, flReturn},
    /* 112 */ {"RETURNF",   ofNone,     1, 0, flReturn},
    /* 113 */ {"RETURNR",   ofNone,     1, 0, flReturn},
    /* 114 */ {"RETURN",    ofNone,     0, 0, flReturn},
    /* 115 */ {"ABORT",     ofNone,     0, 0, flReturn},
    /* 116 */ {"WIDE",      ofNone,     0, 0, flNext},
    /* 117 */ {"IFNULL",    ofBranch16, 1, 0, flBranch},
    /* 118 */ {"IFNONNULL", ofBranch16, 1, 0, flBranch},
    /* 119 */ {"GOTOW",     ofBranch32, 0, 0, flGoto},
    /* 120 */ {"JSRW",      ofBranch32, 0, 1, flJsr},
    /* 121 */ {"BREAK",     ofNone,     0, 0, flNext},
    /* 122 */ {"SUPER",     ofNone,     0, 0, flNext},
    /* 123 */ {"BUILTINS",  ofNone,     0, 1, flNext},
    /* 124 */ {"FRAME",     ofNone,     0, 1, flNext},
    /* 125 */ {"LITSTR",    ofLit8,     0, 1, flNext},
    /* 126 */ {"LITSTRW",   ofLit16,    0, 1, flNext},
    /* 127 */ {"CALL",      ofCall,     1, 0, flNext},
    /* 128 */ {"CALLI",     ofCall,     1, 1, flNext},
    /* 129 */ {"CALLF",     ofCall,     1, 1, flNext},
    /* 130 */ {"ADDK",      ofU16,      1, 1, flNext},
    /* 131 */ {"INDEX",     ofU16,      2, 1, flNext},
    /* 132 */ {"LDI",       ofNone,     1, 1, flNext},
    /* 133 */ {"STI",       ofNone,     2, 0, flNext},
    /* 134 */ {"LDS",       ofNone,     1, 1, flNext},
    /* 135 */ {"LDUS",      ofNone,     1, 1, flNext},
    /* 136 */ {"STS",       ofNone,     2, 0, flNext},
    /* 137 */ {"LDB",       ofNone,     1, 1, flNext},
    /* 138 */ {"LDUB",      ofNone,     1, 1, flNext},
    /* 139 */ {"STB",       ofNone,     2, 0, flNext},
    /* 140 */ {"ALOADUB",   ofNone,     2, 1, flNext},
    /* 141 */ {"STRDUP",    ofNone,     1, 1, flNext},
};
// clang-format on

namespace {

// Compares two texts at compile time, where the table check below needs it. The loop stops at the
// first difference or at the end of a, and the last comparison settles both cases: "LOAD" against
// "LOADF" stops at 0 and 'F' and gives false.
constexpr bool scOpSameText(const CHAR* a, const CHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}
// Proves that the rows agree with the opcode constants. The initialisers are placed by position
// and the numbers beside them are only comments, so a row added or dropped would shift every later
// opcode onto its neighbour's format and stack effect.
constexpr bool scOpRowsInPlace() {
  // Starts at 1 because row 0 has no mnemonic. A null name inside the range means that the table
  // has fewer rows than kNumOpcodes.
  for (UINT32 op = 1; op <= kNumOpcodes; ++op)
    if (kOpInfo[op].name == nullptr) return false;
  // Rows without an initialiser have a null name, so a named row just past the last opcode means
  // one row too many. The named opcodes are spread from LOAD at 16 to STRDUP at 141, so a shift in
  // between shows up at the next of them.
  return kOpInfo[kNumOpcodes + 1].name == nullptr && scOpSameText(kOpInfo[opLOAD].name, "LOAD") &&
         scOpSameText(kOpInfo[opASTORE].name, "ASTORE") && scOpSameText(kOpInfo[opINC].name, "INC") &&
         scOpSameText(kOpInfo[opIFCMPEQ].name, "IFCMPEQ") && scOpSameText(kOpInfo[opSWITCH].name, "SWITCH") &&
         scOpSameText(kOpInfo[opWIDE].name, "WIDE") && scOpSameText(kOpInfo[opCALL].name, "CALL") &&
         scOpSameText(kOpInfo[opSTRDUP].name, "STRDUP");
}
// A mismatch stops the build, so an opcode added to the enumeration needs its row here in the same
// change.
static_assert(scOpRowsInPlace());

}  // namespace

// Decodes the instruction at pc by the operand format of its table row, checking that the operand
// bytes lie inside the code before reading them. The caller must pass pc below length, since the
// opcode byte is read without a test. Operands are extracted but not judged: slot numbers, literal
// indexes and branch distances are left for the caller to check. On a result other than drOk, out
// may be partly filled and its length has not been computed.
scDecodeResult scDecode(const UINT8* code, UINT32 length, UINT32 pc, scInstr* out) {
  *out = scInstr{};
  UINT32 p = pc + 1;  // first operand byte
  UINT8 op = code[pc];
  // WIDE is a prefix: the next byte becomes the opcode and its operands double in width. Only slot
  // and increment formats have a wide form, so WIDE before ADD, or before another WIDE, gives
  // drBadWide.
  if (op == opWIDE) {
    // A prefix on the last byte of the code has no opcode to widen.
    if (p >= length) return drPastEnd;
    op = code[p++];
    const scOperandFormat f = kOpInfo[op].format;
    if (f != ofSlot && f != ofInc) return drBadWide;
    out->wide = TRUE;
  }
  // After a prefix this is the widened opcode, not WIDE; the wide flag alone tells the two forms
  // apart.
  out->op = op;
  // With pc below length, p is at most length here, so the subtraction cannot wrap; it gives 0
  // when the opcode is the last byte.
  const UINT32 left = length - p;  // operand bytes inside the code
  UINT32 need = 0;
  switch (kOpInfo[op].format) {
    case ofNone:
      break;
    case ofS8:
      if (left < 1) return drPastEnd;
      // Sign-extended: byte 0xFF gives -1.
      out->operand = static_cast<INT8>(code[p]);
      need = 1;
      break;
    case ofS16:
      if (left < 2) return drPastEnd;
      out->operand = ReadS16(code + p);
      need = 2;
      break;
    case ofLit8:
      if (left < 1) return drPastEnd;
      // Kept unsigned, unlike PUSHB's operand: byte 200 stays 200 here, where PUSHB would give
      // -56.
      out->operand = code[p];
      need = 1;
      break;
    // LITW, LITSTRW, ADDK and INDEX share this reading; values run from 0 to 65535 and are never
    // negative.
    case ofLit16:
    case ofU16:
      if (left < 2) return drPastEnd;
      out->operand = static_cast<INT32>(ReadU16(code + p));
      need = 2;
      break;
    case ofSlot:
      // One byte reaches slots 0 to 255, and the wide form's two bytes reach 65535. The opcodes
      // with the slot in their name, such as LOAD0, have format ofNone and do not come here.
      need = out->wide ? 2 : 1;
      if (left < need) return drPastEnd;
      out->operand = out->wide ? static_cast<INT32>(ReadU16(code + p)) : code[p];
      break;
    case ofInc:
      // Slot and step widen together. Bytes 84, 3, 255 decode as slot 3 and step -1; the wide form
      // takes two bytes for each.
      need = out->wide ? 4 : 2;
      if (left < need) return drPastEnd;
      if (out->wide) {
        out->operand = static_cast<INT32>(ReadU16(code + p));
        out->step = ReadS16(code + p + 2);
      } else {
        out->operand = code[p];
        out->step = static_cast<INT8>(code[p + 1]);
      }
      break;
    case ofBranch16:
      if (left < 2) return drPastEnd;
      // Signed, so a branch can go backwards. The distance is stored as read, and no target is
      // computed or checked here.
      out->operand = ReadS16(code + p);
      need = 2;
      break;
    case ofBranch32:
      if (left < 4) return drPastEnd;
      out->operand = ReadS32(code + p);
      need = 4;
      break;
    case ofCall:
      if (left < 4) return drPastEnd;
      // The four bytes are copied as they stand, without combining them into operand, so the
      // caller takes them apart.
      for (UINT32 i = 0; i < 4; ++i) out->call[i] = code[p + i];
      need = 4;
      break;
    case ofSwitch: {
      // Padding to a multiple of 4, then default, count and count pairs:
      // bounded in 64 bits, since the count is any 32-bit word.
      const uint64_t table = (static_cast<uint64_t>(p) + 3) & ~uint64_t{3};
      // The default and count words must both be inside the code before the count can be read.
      if (table + 8 > length) return drPastEnd;
      const UINT32 count = static_cast<UINT32>(ReadLE32(code + table + 4));
      // Each pair takes 8 bytes: a table at 8 with 2 pairs ends at 8 + 8 + 16 = 32. In 32 bits a
      // count of 0x20000000 would multiply to 0 and pass the bound below.
      const uint64_t end = table + 8 + 8 * static_cast<uint64_t>(count);
      if (end > length) return drPastEnd;
      // An offset from the start of the code; default, count and pairs stay there for the caller
      // to read, at table, table + 4 and from table + 8.
      out->table = static_cast<UINT32>(table);
      out->count = count;
      // Returns here because the padding makes the length differ from p + need. For the SWITCH at
      // pc 5 ending at 32 it is 27. The cast loses nothing, since end is no greater than length.
      out->length = static_cast<UINT32>(end) - pc;
      return drOk;
    }
  }
  // Measured from pc, so a WIDE prefix is counted: LOAD takes 2 bytes, and WIDE LOAD takes 1 + 1 +
  // 2 = 4. Adding this to pc gives the next instruction.
  out->length = p + need - pc;
  return drOk;
}

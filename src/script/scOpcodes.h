// The script machine's instruction set: one table of opcodes (mnemonic,
// operand format, stack effect) shared by the interpreter, the verifier, the
// disassembler and the assembler of the tests. 16- and 32-bit operands are
// stored high byte first; switch tables are native little-endian words.
#pragma once

#include "generic/Types.h"

// clang-format off
enum scOp : UINT8 {
  opPUSHNULL = 1, opPUSHM1, opPUSH0, opPUSH1, opPUSH2, opPUSH3, opPUSH4, opPUSH5,
  opPUSHF0, opPUSHF1, opPUSHF2, opPUSHB, opPUSHS, opLIT, opLITW,
  opLOAD, opLOADF, opLOADR, opLOAD0, opLOAD1, opLOAD2, opLOAD3,
  opLOADF0, opLOADF1, opLOADF2, opLOADF3, opLOADR0, opLOADR1, opLOADR2, opLOADR3,
  opALOAD, opALOADF, opALOADR, opALOADB, opALOADUS, opALOADS,
  opSTORE, opSTOREF, opSTORER, opSTORE0, opSTORE1, opSTORE2, opSTORE3,
  opSTOREF0, opSTOREF1, opSTOREF2, opSTOREF3, opSTORER0, opSTORER1, opSTORER2, opSTORER3,
  opASTORE, opASTOREF, opASTORER, opASTOREB, opASTOREUS, opASTORES,
  opPOP, opDUP, opDUPX1, opDUPX2, opDUP2, opDUP2X1, opDUP2X2, opSWAP,
  opADD, opADDF, opSUB, opSUBF, opMUL, opMULF, opDIV, opDIVF, opREM, opREMF, opNEG, opNEGF,
  opSHL, opSHR, opUSHR, opAND, opOR, opXOR, opINC, opITOF, opFTOI, opITOB, opITOUS, opITOS,
  opCMPF, opCMPF2, opIFEQ, opIFNE, opIFLT, opIFGE, opIFGT, opIFLE,
  opIFCMPEQ, opIFCMPNE, opIFCMPLT, opIFCMPGE, opIFCMPGT, opIFCMPLE, opIFREFEQ, opIFREFNE,
  opGOTO, opJSR, opRET, opNOP, opSWITCH, opRETURNI, opRETURNF, opRETURNR, opRETURN, opABORT,
  opWIDE, opIFNULL, opIFNONNULL, opGOTOW, opJSRW, opBREAK, opSUPER, opBUILTINS, opFRAME,
  opLITSTR, opLITSTRW, opCALL, opCALLI, opCALLF, opADDK, opINDEX,
  opLDI, opSTI, opLDS, opLDUS, opSTS, opLDB, opLDUB, opSTB, opALOADUB, opSTRDUP,
};
// clang-format on
static_assert(opSTRDUP == 141);
constexpr UINT32 kNumOpcodes = 141;  // opcodes 1 to 141; 0 and 142 to 255 are skipped

// How the bytes after an opcode read.
enum scOperandFormat : UINT8 {
  ofNone,      // no operand
  ofS8,        // PUSHB
  ofS16,       // PUSHS
  ofLit8,      // u8 literal index (LIT, LITSTR)
  ofLit16,     // u16 literal index (LITW, LITSTRW)
  ofSlot,      // u8 frame slot, u16 after WIDE (LOAD*, STORE*)
  ofInc,       // u8 slot and s8 step, u16 and s16 after WIDE
  ofBranch16,  // s16 offset from the opcode byte
  ofBranch32,  // s32 offset from the opcode byte (GOTOW, JSRW)
  ofSwitch,    // padding to a multiple of 4, default s32, count u32, count pairs
  ofCall,      // u8 kind, u8 mask, u8 argc, u8 slot
  ofU16,       // ADDK, INDEX
};

// How an opcode ends: falls through, branches as well, or does not go on.
enum scFlow : UINT8 {
  flNext,    // continues with the next instruction
  flBranch,  // conditional branch: the target or the next instruction
  flGoto,    // unconditional branch (GOTO, GOTOW)
  flJsr,     // subroutine call: the target, then (after RET) the next instruction
  flRet,     // continues at a popped return point
  flSwitch,  // one of the table's targets
  flReturn,  // leaves the method (RETURN*, ABORT)
};

struct scOpInfo {
  const CHAR* name;  // mnemonic; null for bytes that are no opcode
  scOperandFormat format;
  INT8 pops;    // stack words taken (a call: plus its argc and the target)
  INT8 pushes;  // stack words left
  scFlow flow;
};

// Indexed by the opcode byte, 256 entries; bytes 0 and 142..255 have a null name.
extern const scOpInfo kOpInfo[256];

// Big-endian operand reads, as the machine decodes them.
inline INT32 ReadS16(const UINT8* p) { return static_cast<INT16>(static_cast<UINT16>((p[0] << 8) | p[1])); }
inline UINT32 ReadU16(const UINT8* p) { return static_cast<UINT32>((p[0] << 8) | p[1]); }
inline INT32 ReadS32(const UINT8* p) {
  return static_cast<INT32>((static_cast<UINT32>(p[0]) << 24) | (static_cast<UINT32>(p[1]) << 16) |
                            (static_cast<UINT32>(p[2]) << 8) | p[3]);
}
// Switch table words are native little-endian.
inline INT32 ReadLE32(const UINT8* p) {
  return static_cast<INT32>(static_cast<UINT32>(p[0]) | (static_cast<UINT32>(p[1]) << 8) |
                            (static_cast<UINT32>(p[2]) << 16) | (static_cast<UINT32>(p[3]) << 24));
}

// One instruction as decoded; WIDE and the opcode it widens read as one
// instruction of 4 (LOAD*, STORE*) or 6 (INC) bytes.
struct scInstr {
  UINT32 length;  // bytes, WIDE included
  UINT8 op;       // the opcode; after WIDE the widened one; 0 and 142..255 as they are
  BOOL wide;
  INT32 operand;  // value, literal index, frame slot, u16 operand or branch offset
  INT32 step;     // INC: the step
  UINT8 call[4];  // calls: kind, mask, argc, slot
  UINT32 table;   // SWITCH: offset of the default word, 4-aligned from the code start
  UINT32 count;   // SWITCH: pairs
};

enum scDecodeResult : UINT8 {
  drOk,
  drPastEnd,  // an operand or the switch table runs past the end of the code
  drBadWide,  // WIDE not followed by LOAD, LOADF, LOADR, STORE, STOREF, STORER or INC
};

// Decodes the instruction at pc of the length code bytes (pc < length); a
// switch table is aligned from the code start, which the image keeps
// 4-aligned in memory.
scDecodeResult scDecode(const UINT8* code, UINT32 length, UINT32 pc, scInstr* out);
// Pair i of a decoded SWITCH: its match and its offset from the opcode byte.
inline INT32 SwitchMatch(const UINT8* code, const scInstr& in, UINT32 i) {
  return ReadLE32(code + in.table + 8 + 8 * i);
}
inline INT32 SwitchOffset(const UINT8* code, const scInstr& in, UINT32 i) {
  return ReadLE32(code + in.table + 12 + 8 * i);
}
inline INT32 SwitchDefault(const UINT8* code, const scInstr& in) { return ReadLE32(code + in.table); }

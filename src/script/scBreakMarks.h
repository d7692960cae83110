// Break marks: a debugger patches the break opcode (121) over an instruction
// start of proved code to stop there. The byte then reads 121 (GetOpcode
// answers it, and the machine's dispatch reaches its break handler), while
// the class keeps the byte the verifier proved, so the proof still holds and
// the machine runs that instruction once the debugger lets it go. Putting
// the proved byte back removes the mark. Every other change of a code byte
// makes the code stale, to be proved again before it runs.
#pragma once

#include <string>

#include "generic/Types.h"

struct Bytecode;
struct scCodeInfo;

// SetOpcode's rule for a write of `opcode` at `offset` (inside the code) of
// a code whose class proved it: true when the write was a mark's (a mark
// made at a proved instruction start, a mark kept by another 121, a mark
// removed by its proved byte); the proof holds. False when the write is an
// ordinary change that the caller makes and that leaves the code stale; a
// mark at the offset is dropped first.
bool scBreakMarkWrite(Bytecode* code, scCodeInfo* info, UINT32 offset, UINT32 opcode);

// The opcode the verifier proved at `offset` of the code: a mark's byte, or
// the code's own byte where there is no mark.
UINT32 scProvedOpcode(const Bytecode* code, const scCodeInfo* info, UINT32 offset);

// Proves a stale code again (scVerifyBytecode into info) with its marks'
// proved bytes in place of their break opcodes. A mark that no longer lies
// on an instruction start gets its byte back and goes.
bool scVerifyMarked(Bytecode* code, scCodeInfo* info, std::string* reason);

// Puts every mark's byte back and forgets the marks: the class that proved
// the code goes.
void scClearBreakMarks(Bytecode* code, scCodeInfo* info);

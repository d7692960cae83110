// The check a compiled class image passes before its class exists: package
// files are untrusted, so every offset, name, method entry and reachable
// instruction of a Bytecode is proved to stay inside its block and its frame
// before the machine may run it. What the check learns (the return points of
// JSR) goes with the class, so RET continues only where a JSR left.
#pragma once

#include <string>
#include <vector>

#include "generic/Types.h"

struct Bytecode;
struct spSlotInfo;

// What a method's start needs of its entry, taken from the proved image
// once (the image is sealed; only SetOpcode changes it, and only code bytes).
// 16 bytes, so that the count is the table's length by a shift.
struct alignas(16) scMethodFacts {
  UINT32 codeStart;   // of its first instruction, from the start of the Bytecode
  UINT32 frameWords;  // the object, the arguments and the locals
  UINT16 numArgs;     // argument words, the object not counted
  UINT16 kind;        // the entry's result kind (its flags' low byte)
  UINT32 stackWords;  // the most words its operand stack holds on any path
};
static_assert(sizeof(scMethodFacts) == 16);

// The roles of a code byte in the proved image (scCodeInfo::byteRoles).
constexpr UINT8 kProvedStart = 1;
constexpr UINT8 kProvedInside = 2;

// A break mark: the code byte at `offset` reads as the break opcode while
// the machine runs the instruction `proved` whose start it covers.
struct scBreakMark {
  UINT32 offset;
  UINT8 proved;
};

// What the verifier records of an image that passed.
struct scCodeInfo {
  UINT32 codeLength;  // code bytes checked
  // Per code byte: where a JSR or JSRW continues, 1 + the number of the one
  // method entry whose code holds it; else 0. An image whose return point
  // two entries reach is refused, so a RET that pops a forged address cannot
  // continue in another method's code under its own frame and depth.
  std::vector<UINT8> returnPoint;
  // Per code byte: kProvedStart where a reachable instruction of some entry
  // starts, kProvedInside where one continues; both where two entries decode
  // the bytes differently.
  std::vector<UINT8> byteRoles;
  BOOL stale;                          // SetOpcode changed the code since the check
  std::vector<scMethodFacts> methods;  // per method entry, in entry order
  // Break marks (scBreakMarks.h): code offsets at which SetOpcode put the
  // break opcode over an instruction start, with the byte proved there.
  std::vector<scBreakMark> marks;
  // The class's method table as its creation recorded it, with its length
  // and slot infos (null, 0, null for a class without slots): a script's
  // call reads them here instead of looking the table up in the registry.
  // They live as long as the class, as this record does.
  const void* table = nullptr;
  UINT32 tableSlots = 0;
  const spSlotInfo* slotInfos = nullptr;
  BOOL IsReturnPoint(UINT32 offset) const { return offset < codeLength && returnPoint[offset]; }
  // Where RET may continue in method entry `method`.
  BOOL IsReturnPointOf(UINT32 offset, UINT32 method) const {
    return offset < codeLength && returnPoint[offset] == method + 1;
  }
};

// Checks the image of the object (size bytes of block data, fixed fields
// included). On success fills info (when given; its marks are left as they
// are) and answers true; otherwise answers false with the reason in words in
// *reason.
bool scVerifyBytecode(const Bytecode* code, UINT32 size, scCodeInfo* info, std::string* reason);
// The part of that check that the code walk builds on: the offsets, names,
// counts and slot-map bytes. An image that passes it can be read by its
// offsets (the disassembler's condition).
bool scVerifyHeader(const Bytecode* code, UINT32 size, std::string* reason);

// Break marks of proved code: made, kept and removed by SetOpcode, read by
// the machine's break handler, undone for a new proof and when the class
// goes. A debugger's user-interface thread marks code while the engine's
// thread waits at a break, so the marks of every class share one lock.
#include "script/scBreakMarks.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/kernel/Bytecode.h"
#include "script/scDebugLink.h"
#include "script/scVerify.h"

namespace {

std::mutex& MarkLock() {
  static std::mutex* lock = new std::mutex;  // outlives the classes freed at exit
  return *lock;
}

std::vector<scBreakMark>::iterator FindMark(scCodeInfo* info, UINT32 offset) {
  return std::find_if(info->marks.begin(), info->marks.end(),
                      [offset](const scBreakMark& m) { return m.offset == offset; });
}

UINT8* CodeByte(Bytecode* code, UINT32 offset) { return code->Bytes() + code->offCode + offset; }

}  // namespace

bool scBreakMarkWrite(Bytecode* code, scCodeInfo* info, UINT32 offset, UINT32 opcode) {
  const UINT8 value = static_cast<UINT8>(opcode);
  std::lock_guard<std::mutex> g(MarkLock());
  UINT8* byte = CodeByte(code, offset);
  auto mark = FindMark(info, offset);
  if (mark != info->marks.end()) {
    if (value == kBreakOpcode) return true;
    const UINT8 proved = mark->proved;
    info->marks.erase(mark);
    *byte = proved;
    return value == proved;
  }
  // Only a start that no entry decodes otherwise takes a mark: a byte that
  // one entry reads as an operand must keep its value.
  if (value != kBreakOpcode || info->stale || offset >= info->byteRoles.size() ||
      info->byteRoles[offset] != kProvedStart)
    return false;
  // A break instruction of the image itself is already what it would be.
  if (*byte != kBreakOpcode) {
    info->marks.push_back(scBreakMark{offset, *byte});
    *byte = static_cast<UINT8>(kBreakOpcode);
  }
  return true;
}

UINT32 scProvedOpcode(const Bytecode* code, const scCodeInfo* info, UINT32 offset) {
  std::lock_guard<std::mutex> g(MarkLock());
  for (const scBreakMark& m : info->marks)
    if (m.offset == offset) return m.proved;
  return code->Code()[offset];
}

bool scVerifyMarked(Bytecode* code, scCodeInfo* info, std::string* reason) {
  const UINT32 size = BlockHeader(code)->size;
  // The proof is made into a record of its own and taken over under the
  // lock, where a marking thread reads the byte roles.
  scCodeInfo proof;
  bool proved = false;
  std::vector<scBreakMark> marks;
  {
    std::lock_guard<std::mutex> g(MarkLock());
    marks = info->marks;
  }
  if (marks.empty()) {
    proved = scVerifyBytecode(code, size, &proof, reason);
  } else {
    // The image as it runs, in a 4-aligned copy as the block is (a switch
    // table's place follows from the address of its instruction).
    std::vector<UINT32> copy((size + 3) / 4);
    std::memcpy(copy.data(), code, size);
    auto* image = reinterpret_cast<Bytecode*>(copy.data());
    for (const scBreakMark& m : marks) CodeByte(image, m.offset)[0] = m.proved;
    proved = scVerifyBytecode(image, size, &proof, reason);
  }
  if (!proved) return false;
  std::lock_guard<std::mutex> g(MarkLock());
  info->codeLength = proof.codeLength;
  info->returnPoint = std::move(proof.returnPoint);
  info->byteRoles = std::move(proof.byteRoles);
  info->methods = std::move(proof.methods);
  info->stale = FALSE;
  for (auto m = info->marks.begin(); m != info->marks.end();) {
    if (m->offset < info->byteRoles.size() && info->byteRoles[m->offset] == kProvedStart) {
      ++m;
      continue;
    }
    *CodeByte(code, m->offset) = m->proved;
    m = info->marks.erase(m);
  }
  return true;
}

void scClearBreakMarks(Bytecode* code, scCodeInfo* info) {
  std::lock_guard<std::mutex> g(MarkLock());
  for (const scBreakMark& m : info->marks) *CodeByte(code, m.offset) = m.proved;
  info->marks.clear();
}

// The image check of a Bytecode: the header and its areas, then, from every
// method entry, a walk over the instruction starts it reaches (a worklist,
// each start once per entry) that proves decoding, branch targets, frame
// slots, literal indices, switch tables, call masks and the stack depth.
#include "script/scVerify.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/kernel/Bytecode.h"
#include "script/ScriptSvc.h"
#include "script/scOpcodes.h"

namespace {

// No method can use more stack than the machine's whole stack holds.
constexpr INT32 kMaxVerifyDepth = static_cast<INT32>(kScriptStackBytes / 4);
// Slot-map bytes 0 to 254 name entries; more entries could never run.
constexpr UINT32 kVerifyMaxEntries = kNoMethod;

// Returns false in every case, so a check can report and leave in one return statement. With a
// null reason the text is not formatted at all; a text longer than 199 characters is cut by
// vsnprintf, not overrun.
bool scVerifyFail(std::string* reason, const char* format, ...) {
  if (reason) {
    char text[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *reason = text;
  }
  return false;
}

// A NUL inside [from, to) of the image, and fewer than 64 bytes before it.
bool scVerifyName(const UINT8* image, UINT32 from, UINT32 to, const char* what, std::string* reason) {
  // An empty name passes, since a NUL at from gives length 0. An empty area (from equal to to)
  // never enters the loop and fails as unterminated.
  for (UINT32 i = from; i < to; ++i) {
    if (image[i] != 0) continue;
    if (i - from >= kMaxClassNameBytes)
      return scVerifyFail(reason, "%s is %u bytes long; at most %u", what, i - from, kMaxClassNameBytes - 1);
    return true;
  }
  return scVerifyFail(reason, "%s is not terminated inside its area", what);
}

}  // namespace

// The checks build on each other: the size test must come first because it makes the header's
// fields readable, and the offset order must hold before any offsets are subtracted or used to
// index the image.
bool scVerifyHeader(const Bytecode* bc, UINT32 size, std::string* reason) {
  if (size < sizeof(Bytecode))
    return scVerifyFail(reason, "block of %u bytes is smaller than the %u-byte header", size,
                        static_cast<UINT32>(sizeof(Bytecode)));
  struct Bound {
    const char* name;
    UINT32 value;
  };
  // The areas in the order they must lie in the block. Each bound may equal the one before, which
  // is an empty area. Once the sequence is known not to descend, every later unsigned difference
  // of neighbouring offsets cannot wrap, and every area ends within size.
  const Bound order[] = {{"the header end", sizeof(Bytecode)},
                         {"offClassName", bc->offClassName},
                         {"offSuperName", bc->offSuperName},
                         {"offIndex", bc->offIndex},
                         {"offMethods", bc->offMethods},
                         {"offLiterals", bc->offLiterals},
                         {"offCode", bc->offCode},
                         {"the block end", size}};
  for (UINT32 i = 1; i < sizeof order / sizeof order[0]; ++i)
    if (order[i].value < order[i - 1].value)
      return scVerifyFail(reason, "%s %u lies before %s %u", order[i].name, order[i].value, order[i - 1].name,
                          order[i - 1].value);
  if (bc->numMethods > kMaxScriptSlots)
    return scVerifyFail(reason, "numMethods %u is above %u", bc->numMethods, kMaxScriptSlots);
  if (bc->numSuperMethods > bc->numMethods)
    return scVerifyFail(reason, "numSuperMethods %u is above numMethods %u", bc->numSuperMethods,
                        bc->numMethods);
  // The map takes one byte per method slot. Only a shorter area fails, so spare bytes may follow
  // the last slot.
  if (bc->offMethods - bc->offIndex < bc->numMethods)
    return scVerifyFail(reason, "slot map of %u bytes is shorter than numMethods %u",
                        bc->offMethods - bc->offIndex, bc->numMethods);
  if ((bc->offLiterals - bc->offMethods) % sizeof(scMethodEntry) != 0)
    return scVerifyFail(reason, "method entries of %u bytes are not whole 12-byte entries",
                        bc->offLiterals - bc->offMethods);
  if ((bc->offCode - bc->offLiterals) % 4 != 0)
    return scVerifyFail(reason, "literal table of %u bytes is not whole words",
                        bc->offCode - bc->offLiterals);
  // Aligning offCode also aligns the two tables before it: the literals are whole words and the
  // method entries whole 12-byte records, so counting back from offCode keeps offLiterals and
  // offMethods on multiples of 4.
  if (bc->offCode % 4 != 0) return scVerifyFail(reason, "offCode %u is not 4-aligned", bc->offCode);
  const UINT8* image = bc->Bytes();
  if (!scVerifyName(image, bc->offClassName, bc->offSuperName, "class name", reason)) return false;
  if (!scVerifyName(image, bc->offSuperName, bc->offIndex, "superclass name", reason)) return false;
  const UINT32 entries = bc->NumEntries();
  if (entries > kVerifyMaxEntries)
    return scVerifyFail(reason, "%u method entries; the slot map names at most %u", entries,
                        kVerifyMaxEntries);
  const UINT8* slots = bc->SlotMap();
  // A slot holds either kNoMethod or the index of an existing entry. With 3 entries, 0 to 2 and
  // kNoMethod pass and 3 fails.
  for (UINT32 i = 0; i < bc->numMethods; ++i)
    if (slots[i] != kNoMethod && slots[i] >= entries)
      return scVerifyFail(reason, "slot %u names method entry %u of %u", i, slots[i], entries);
  return true;
}

namespace {

// The frame slot that LOAD0 .. STORER3 name in their opcode, else -1.
INT32 scVerifyFixedSlot(UINT8 op) {
  // Each family has four consecutive opcodes, so the distance from its first is the slot: opLOADR0
  // + 2 gives 2.
  for (UINT8 first : {opLOAD0, opLOADF0, opLOADR0, opSTORE0, opSTOREF0, opSTORER0})
    if (op >= first && op < first + 4) return op - first;
  return -1;
}

// The walk of one method entry's code. The arrays span the code and are
// shared by the entries; each walk resets only the starts it touched.
class scMethodWalk {
 public:
  // Keeps references to the two shared vectors, so they must outlive the walk and keep their size
  // of one element per code byte.
  scMethodWalk(const UINT8* code, UINT32 length, UINT32 numLiterals, std::vector<UINT8>* returnPoint,
               std::vector<UINT8>* byteRoles)
      : code_(code),
        length_(length),
        numLiterals_(numLiterals),
        returnPoint_(*returnPoint),
        byteRoles_(*byteRoles),
        depth_(length, -1),
        inside_(length, 0) {}

  bool Run(UINT32 method, const scMethodEntry& entry, std::string* reason);
  // After a walk that passed: the deepest its stack gets.
  INT32 MaxDepth() const { return maxDepth_; }

 private:
  bool Fail(const char* format, ...);
  bool Reach(const char* how, UINT32 from, int64_t target, INT32 depth);
  bool Step(UINT32 pc);
  void Reset();

  const UINT8* code_;
  UINT32 length_;
  UINT32 numLiterals_;
  // Per code byte: 0, or 1 + the number of the method whose JSR returns there. Reset leaves it
  // alone, so that a later method sees the claims of earlier ones.
  std::vector<UINT8>& returnPoint_;
  std::vector<UINT8>& byteRoles_;  // kProvedStart and kProvedInside, over all entries
  std::vector<INT32> depth_;       // per code byte: stack words on entry to the instruction there, or -1
  std::vector<UINT8> inside_;      // per code byte: 1 inside an instruction, not its first byte
  // Starts that have a depth but are not yet decoded.
  std::vector<UINT32> work_;
  std::vector<std::pair<UINT32, UINT32>> starts_;  // instructions decoded in this walk: start, length
  UINT32 method_ = 0;
  UINT32 frame_ = 0;     // 1 + arguments + locals, at most 131071
  INT32 jsrDepth_ = -1;  // depth before every JSR of the method
  INT32 retDepth_ = -1;  // depth before every RET of the method
  UINT32 firstRet_ = 0;
  INT32 maxDepth_ = 0;
  std::string* reason_ = nullptr;
};

bool scMethodWalk::Fail(const char* format, ...) {
  if (reason_) {
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *reason_ = "method " + std::to_string(method_) + ": " + text;
  }
  return false;
}

// Enters an edge from the instruction at `from` to target at the given depth.
bool scMethodWalk::Reach(const char* how, UINT32 from, int64_t target, INT32 depth) {
  // The target comes in 64 bits, so a branch to before the code stays negative here instead of
  // wrapping to a large offset that might look valid.
  if (target < 0 || target >= length_)
    return Fail("%s at %u to %lld is outside the code of %u bytes", how, from, static_cast<long long>(target),
                length_);
  const UINT32 t = static_cast<UINT32>(target);
  // Catches a jump into an instruction already decoded. The opposite order, where the target is
  // reached first and a later instruction covers it, is caught in Step.
  if (inside_[t]) return Fail("%s at %u to %u is not an instruction start", how, from, t);
  // A start reached before must be reached with the same depth, and is not queued again. This is
  // what ends the walk on loops: each start enters work_ once, when its depth is first set.
  if (depth_[t] >= 0) {
    if (depth_[t] != depth)
      return Fail("stack depth at %u is %d from %u but %d elsewhere", t, depth, from, depth_[t]);
    return true;
  }
  depth_[t] = depth;
  work_.push_back(t);
  return true;
}

// Decodes one queued start, proves its operands against the frame and literal table, works out the
// stack depth after it and passes that depth along each outgoing edge through Reach. The depth at
// pc must already be set.
bool scMethodWalk::Step(UINT32 pc) {
  scInstr in;
  switch (scDecode(code_, length_, pc, &in)) {
    case drOk:
      break;
    case drPastEnd:
      return Fail("instruction at %u runs past the end of the code", pc);
    case drBadWide:
      return Fail("WIDE at %u is not followed by LOAD, LOADF, LOADR, STORE, STOREF, STORER or INC", pc);
  }
  for (UINT32 i = pc + 1; i < pc + in.length; ++i) {
    if (depth_[i] >= 0) return Fail("instruction at %u overlaps the instruction start %u", pc, i);
    if (inside_[i]) return Fail("instruction at %u overlaps another instruction at %u", pc, i);
    inside_[i] = 1;
    // Roles are only ever added and are not reset between entries, so a byte keeps what each
    // method's walk found about it.
    byteRoles_[i] |= kProvedInside;
  }
  byteRoles_[pc] |= kProvedStart;
  starts_.emplace_back(pc, in.length);

  const scOpInfo& info = kOpInfo[in.op];
  switch (info.format) {
    case ofLit8:
    case ofLit16:
      // The cast turns a negative operand into a huge unsigned value, so one comparison rejects
      // both ends of the range.
      if (static_cast<UINT32>(in.operand) >= numLiterals_)
        return Fail("literal %d at %u is not below the literal count %u", in.operand, pc, numLiterals_);
      break;
    case ofSlot:
    case ofInc:
      if (static_cast<UINT32>(in.operand) >= frame_)
        return Fail("frame slot %d at %u is not below the frame of %u words", in.operand, pc, frame_);
      break;
    case ofCall:
      // The mask frees argument words argc - 1 - b for its bits b.
      if (in.call[2] < 8 && (in.call[1] >> in.call[2]) != 0)
        return Fail("call at %u: mask 0x%02X names words beyond its %u arguments", pc, in.call[1],
                    in.call[2]);
      break;
    default:
      // LOAD0 .. STORER3 name their slot in the opcode.
      if (scVerifyFixedSlot(in.op) >= static_cast<int64_t>(frame_))
        return Fail("frame slot %d at %u is not below the frame of %u words", scVerifyFixedSlot(in.op), pc,
                    frame_);
      break;
  }

  const INT32 depth = depth_[pc];
  // A call takes its argument words on top of the fixed count in its table row. Underflow is
  // tested before the pushes are added, so pushes cannot hide missing words.
  const INT32 pops = info.pops + (info.format == ofCall ? in.call[2] : 0);
  if (depth < pops) return Fail("stack underflow at %u: %s takes %d words of %d", pc, info.name, pops, depth);
  const INT32 after = depth - pops + info.pushes;
  if (after > kMaxVerifyDepth) return Fail("stack deeper than %d words at %u", kMaxVerifyDepth, pc);
  if (after > maxDepth_) maxDepth_ = after;
  const UINT32 next = pc + in.length;
  // Branch offsets count from the first byte of the instruction, not from its end: operand -6 at
  // pc 20 leads to 14.
  const int64_t target = static_cast<int64_t>(pc) + in.operand;

  switch (info.flow) {
    case flNext:
      if (next >= length_) return Fail("code falls off the end after %u", pc);
      return Reach("fall-through", pc, next, after);
    case flBranch:
      if (next >= length_) return Fail("code falls off the end after %u", pc);
      return Reach("branch", pc, target, after) && Reach("fall-through", pc, next, after);
    case flGoto:
      return Reach("branch", pc, target, after);
    case flJsr:
      // The first JSR seen sets the depth for all others in the method. A shared subroutine can
      // then return to any of its callers with the same stack.
      if (jsrDepth_ < 0) jsrDepth_ = depth;
      if (depth != jsrDepth_) return Fail("JSR at %u at stack depth %d, another at %d", pc, depth, jsrDepth_);
      if (next >= length_) return Fail("code falls off the end after %u", pc);
      // The bounds test on next must come before this index. Within one method a return point may
      // be claimed again; a claim by another method fails.
      if (returnPoint_[next] != 0 && returnPoint_[next] != method_ + 1)
        return Fail("return point %u is also method %u's", next, returnPoint_[next] - 1u);
      // Entry numbers end at 254, as the header check limits the count, so number + 1 fits a byte
      // and 0 stays free for no claim.
      returnPoint_[next] = static_cast<UINT8>(method_ + 1);
      // The subroutine starts at the depth after the JSR's own stack effect, but the return point
      // continues at the depth before it. Run confirms at the end that the RETs match this.
      return Reach("subroutine call", pc, target, after) && Reach("return point", pc, next, depth);
    case flRet:
      // Only recorded here, because the method's JSRs may not all have been walked yet; Run
      // compares the two depths when the work list is empty.
      if (retDepth_ < 0) {
        retDepth_ = depth;
        firstRet_ = pc;
      }
      if (depth != retDepth_) return Fail("RET at %u at stack depth %d, another at %d", pc, depth, retDepth_);
      return true;
    case flSwitch:
      if (!Reach("switch", pc, static_cast<int64_t>(pc) + SwitchDefault(code_, in), after)) return false;
      // A match below its predecessor fails: 1, 5, 3 stops at index 2. Equal neighbours pass. The
      // default and every case are entered at the same depth.
      for (UINT32 i = 0; i < in.count; ++i) {
        if (i > 0 && SwitchMatch(code_, in, i) < SwitchMatch(code_, in, i - 1))
          return Fail("switch at %u: match %d after %d is not ascending", pc, SwitchMatch(code_, in, i),
                      SwitchMatch(code_, in, i - 1));
        if (!Reach("switch", pc, static_cast<int64_t>(pc) + SwitchOffset(code_, in, i), after)) return false;
      }
      return true;
    // No edge leaves a return, so this path ends here, whatever is left on the stack.
    case flReturn:
      return true;
  }
  return true;
}

// Undoes the last walk from its own lists instead of refilling the arrays, so the cost follows the
// code that was walked and not the whole code area. starts_ covers decoded instructions, work_
// those still queued when a walk stopped early.
void scMethodWalk::Reset() {
  for (auto [pc, length] : starts_) {
    depth_[pc] = -1;
    for (UINT32 i = pc + 1; i < pc + length; ++i) inside_[i] = 0;
  }
  for (UINT32 pc : work_) depth_[pc] = -1;
  starts_.clear();
  work_.clear();
}

// Walks everything reachable from one entry. method_ and reason_ are set before the first check
// because Fail uses both.
bool scMethodWalk::Run(UINT32 method, const scMethodEntry& entry, std::string* reason) {
  method_ = method;
  reason_ = reason;
  // Two arguments and three locals make a frame of 6 words, so slots 0 to 5 are valid. Slot 0
  // exists even without arguments or locals.
  frame_ = 1u + entry.numArgs + entry.numLocals;
  jsrDepth_ = -1;
  retDepth_ = -1;
  maxDepth_ = 0;
  Reset();
  if (entry.codeOffset >= length_)
    return Fail("code offset %u is outside the code of %u bytes", entry.codeOffset, length_);
  // A method starts with an empty operand stack. The offset must be checked first, as it indexes
  // depth_ directly.
  depth_[entry.codeOffset] = 0;
  work_.push_back(entry.codeOffset);
  while (!work_.empty()) {
    const UINT32 pc = work_.back();
    work_.pop_back();
    if (!Step(pc)) return false;
  }
  if (retDepth_ >= 0 && jsrDepth_ < 0) return Fail("RET at %u without a JSR", firstRet_);
  // A RET must see exactly one word more than the JSRs did: with JSRs at depth 2, RETs must be at
  // 3. A JSR without any reachable RET passes.
  if (retDepth_ >= 0 && retDepth_ != jsrDepth_ + 1)
    return Fail("RET at %u at stack depth %d; JSRs at %d", firstRet_, retDepth_, jsrDepth_);
  return true;
}

}  // namespace

// Runs the header check, then one walk per method entry, and stops at the first failure. The
// caller must own size readable bytes at code. info may be null for a bare check, and is written
// only after every entry has passed, so a failure leaves it as it was.
bool scVerifyBytecode(const Bytecode* code, UINT32 size, scCodeInfo* info, std::string* reason) {
  if (!scVerifyHeader(code, size, reason)) return false;
  // Cannot wrap, since the header check put offCode at or before size. With no code at all, any
  // method entry fails on its offset.
  const UINT32 length = size - code->offCode;
  std::vector<UINT8> returnPoint(length, 0);
  std::vector<UINT8> byteRoles(length, 0);
  std::vector<UINT32> stackWords(code->NumEntries(), 0);
  {
    // One walk serves all entries, so its arrays are allocated once. The block ends its life
    // before the vectors it refers to are moved into info.
    scMethodWalk walk(code->Code(), length, code->NumLiterals(), &returnPoint, &byteRoles);
    const scMethodEntry* entries = code->Methods();
    for (UINT32 m = 0; m < code->NumEntries(); ++m) {
      scMethodEntry entry;
      // Copied out bytewise, so reading an entry does not depend on the alignment of the block in
      // memory.
      std::memcpy(&entry, &entries[m], sizeof entry);
      if (!walk.Run(m, entry, reason)) return false;
      stackWords[m] = static_cast<UINT32>(walk.MaxDepth());
    }
  }
  if (info) {
    info->codeLength = length;
    info->returnPoint = std::move(returnPoint);
    info->byteRoles = std::move(byteRoles);
    info->stale = FALSE;
    const scMethodEntry* entries = code->Methods();
    info->methods.resize(code->NumEntries());
    for (UINT32 m = 0; m < code->NumEntries(); ++m) {
      scMethodEntry entry;
      std::memcpy(&entry, &entries[m], sizeof entry);
      // The code offset changes its base here, from the start of the code to the start of the
      // image: with offCode 200, offset 16 becomes 216. Only the low eight flag bits are kept, so
      // 0x0103 becomes 0x03.
      info->methods[m] =
          scMethodFacts{code->offCode + entry.codeOffset, 1u + entry.numArgs + entry.numLocals, entry.numArgs,
                        static_cast<UINT16>(entry.flags & 0xFFu), stackWords[m]};
    }
  }
  return true;
}

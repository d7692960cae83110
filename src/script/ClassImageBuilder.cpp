// The class image builder: the code, method entries, slot map, literals and
// line and context tables of one class, collected in buffers of the host's
// pool and laid out by Finish as a Bytecode with its Debugcode.
#include "script/ClassImageBuilder.h"

#include <cstring>

#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "script/TypeModel.h"
#include "script/scOpcodes.h"

namespace {

constexpr UINT32 kCibEntryBytes = sizeof(scMethodEntry);  // 12
constexpr UINT32 kCibRangeBytes = sizeof(scDebugRange);   // 12

// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8.
constexpr UINT32 CibPad4(UINT32 n) { return (n + 3u) & ~3u; }

// Writing byte by byte gives the same low-byte-first layout on any host and needs no aligned
// address. Bits above the sixteenth are dropped, so AddMethod checks its ranges before it calls
// this.
void CibPutLE16(UINT8* p, UINT32 v) {
  p[0] = static_cast<UINT8>(v);
  p[1] = static_cast<UINT8>(v >> 8);
}

void CibPutLE32(UINT8* p, UINT32 v) {
  p[0] = static_cast<UINT8>(v);
  p[1] = static_cast<UINT8>(v >> 8);
  p[2] = static_cast<UINT8>(v >> 16);
  p[3] = static_cast<UINT8>(v >> 24);
}

UINT32 CibGetLE32(const UINT8* p) {
  return static_cast<UINT32>(p[0]) | (static_cast<UINT32>(p[1]) << 8) | (static_cast<UINT32>(p[2]) << 16) |
         (static_cast<UINT32>(p[3]) << 24);
}

// The pool of the builder's buffers: the scratch pool of the host that
// serves the model's pool.
Pool* CibBufferPool(TypeModel* model) {
  // Falls back to the model's own pool when no host is found or the host has no pool.
  Pool* pool = model ? model->pool.get() : nullptr;
  spInstance* host = HostOfPool(pool);
  return host && host->pool.get() ? host->pool.get() : pool;
}

// Skipping null lets FreeBuffers and the failure paths of Finish pass pointers that were never
// allocated.
void CibReleaseInPool(Pool* pool, void* data) {
  if (pool && data) pool->vtbl->ReleaseBlock(pool, data);
}

}  // namespace

ClassImageBuilder::ClassImageBuilder(TypeModel* model, SymTok cls) : model_(model) {
  UINT32 slots = 0;
  UINT32 methods = 0;
  if (model) {
    slots = model->GetSlotCount(cls);
    methods = model->GetMethodCount(cls);
  }
  // AddMethod gives each method a slot of its own, so there must be at least as many slots as
  // methods: 2 slots and 5 methods start with 5 slots.
  Start(slots > methods ? slots : methods, methods);
}

ClassImageBuilder::ClassImageBuilder(TypeModel* model, UINT32 slotCount, UINT32 methodCount) : model_(model) {
  Start(slotCount > methodCount ? slotCount : methodCount, methodCount);
}

ClassImageBuilder::~ClassImageBuilder() { FreeBuffers(); }

// Pointers and capacities are reset together, so a second call releases nothing twice and Grow
// would allocate afresh.
void ClassImageBuilder::FreeBuffers() {
  CibReleaseInPool(pool_, header_);
  CibReleaseInPool(pool_, code_);
  CibReleaseInPool(pool_, lines_);
  CibReleaseInPool(pool_, contexts_);
  header_ = code_ = lines_ = contexts_ = nullptr;
  headerCapacity_ = codeCapacity_ = linesCapacity_ = contextsCapacity_ = 0;
}

void ClassImageBuilder::Start(UINT32 slotCount, UINT32 methodCount) {
  pool_ = CibBufferPool(model_);
  slotCount_ = slotCount;
  methodCount_ = methodCount;
  // The map is padded so that the 12-byte entries behind it start on a multiple of four.
  slotMapBytes_ = CibPad4(slotCount);
  // Without methods no header is allocated. AddMethod and AddLiteral then refuse, and Finish
  // writes the empty slot map itself.
  if (methodCount == 0) return;
  // The header area holds the slot map and every entry from the start; the
  // literals grow behind them.
  const uint64_t headerNeed = static_cast<uint64_t>(slotMapBytes_) + uint64_t{kCibEntryBytes} * methodCount;
  // The sum is kept in 64 bits so that a huge count cannot wrap below the limit.
  if (headerNeed > mmMaxBlockSize) {
    exTHROW(exErrOutOfMemory);
    return;
  }
  exTRY {
    UINT8* header = Grow(nullptr, &headerCapacity_, static_cast<UINT32>(headerNeed), kImageHeaderTag);
    if (header) {
      header_ = header;
      // The padding bytes of the map get the no-method mark too; entries and literal room start as
      // zero.
      std::memset(header_, kNoMethod, slotMapBytes_);
      std::memset(header_ + slotMapBytes_, 0, headerCapacity_ - slotMapBytes_);
    }
    if (UINT8* code = Grow(nullptr, &codeCapacity_, 1, kImageCodeTag)) code_ = code;
    if (UINT8* lines = Grow(nullptr, &linesCapacity_, 1, kImageLineTag)) lines_ = lines;
    if (UINT8* contexts = Grow(nullptr, &contextsCapacity_, 1, kImageContextTag)) contexts_ = contexts;
    exPopTry(FALSE);
  }
  exCATCH {
    // The constructor does not complete: its destructor will not run.
    FreeBuffers();
    exRethrow();
  }
  exEND
}

// The buffer with room for `needed` bytes: the same one, or grown by 4096
// bytes (more when needed asks more); a buffer of null is allocated. Raises
// 1 when it cannot grow; a raise that returns answers null and leaves the
// buffer and its capacity as they were.
UINT8* ClassImageBuilder::Grow(UINT8* buffer, UINT32* capacity, UINT32 needed, UINT32 tag) {
  if (buffer && needed <= *capacity) return buffer;
  if (!pool_ || needed > mmMaxBlockSize) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  // The result may lie at a new address, so callers must store it and drop pointers into the old
  // buffer. The capacity changes only after the pool has delivered.
  uint64_t size = buffer ? uint64_t{*capacity} + kImageBufferStep : uint64_t{kImageBufferStep};
  // One step was not enough, so the need itself is rounded up to whole steps: capacity 4096 and
  // need 10000 first give 8192, then 12288.
  if (size < needed) size = (uint64_t{needed} + kImageBufferStep - 1) / kImageBufferStep * kImageBufferStep;
  // Near the block limit the rounding may overshoot; the exact need was already checked against
  // the limit and still fits.
  if (size > mmMaxBlockSize) size = needed;
  void* data;
  if (!buffer) {
    data = AllocOrRaise(pool_, static_cast<UINT32>(size), tag);
  } else {
    data = pool_->vtbl->ResizeBlock(pool_, buffer, static_cast<UINT32>(size));
    if (!data) exTHROW(exErrOutOfMemory);
  }
  if (!data) return nullptr;
  *capacity = static_cast<UINT32>(size);
  return static_cast<UINT8*>(data);
}

void ClassImageBuilder::AppendRange(UINT8** table, UINT32* length, UINT32* capacity, UINT32 tag, UINT32 key,
                                    UINT32 first, UINT32 last) {
  // A range is three words: the key, the first code offset and the last one, which is included. If
  // growing fails, table and length stay as they were.
  UINT8* grown = Grow(*table, capacity, *length + kCibRangeBytes, tag);
  if (!grown) return;
  *table = grown;
  UINT8* at = grown + *length;
  CibPutLE32(at, key);
  CibPutLE32(at + 4, first);
  CibPutLE32(at + 8, last);
  *length += kCibRangeBytes;
}

void ClassImageBuilder::CloseRanges(UINT32 last) {
  // Each open flag is cleared before its append, so a raise there cannot lead to the same range
  // being appended again.
  if (lineOpen_) {
    lineOpen_ = FALSE;
    AppendRange(&lines_, &linesLength_, &linesCapacity_, kImageLineTag, linePos_, lineStart_, last);
  }
  if (contextOpen_) {
    contextOpen_ = FALSE;
    AppendRange(&contexts_, &contextsLength_, &contextsCapacity_, kImageContextTag, contextScope_,
                contextStart_, last);
  }
}

BOOL ClassImageBuilder::RoomForCode(UINT32 more) {
  // The code length never exceeds the block limit, so this subtraction cannot wrap, whereas adding
  // first could.
  if (more > mmMaxBlockSize - codeLength_) {
    exTHROW(exErrOutOfMemory);
    return FALSE;
  }
  UINT8* grown = Grow(code_, &codeCapacity_, codeLength_ + more, kImageCodeTag);
  if (!grown) return FALSE;
  code_ = grown;
  return TRUE;
}

// Appends one byte and extends or splits the line and context ranges by the current pos_ and
// scope_. With position 10 for bytes 0 to 2 and 14 from byte 3, the line table receives 10, 0, 2
// and a new range opens at 3. The offset is returned even when there was no room; only the
// unchanged code length shows that nothing was written.
UINT32 ClassImageBuilder::Emit(UINT8 byte) {
  const UINT32 at = codeLength_;
  if (!RoomForCode(1)) return at;
  // A range is closed and opened only for a byte that is written, so no
  // range ever ends before it begins.
  if (lineOpen_ && linePos_ != pos_) {
    lineOpen_ = FALSE;
    AppendRange(&lines_, &linesLength_, &linesCapacity_, kImageLineTag, linePos_, lineStart_, at - 1);
  }
  if (!lineOpen_) {
    lineOpen_ = TRUE;
    linePos_ = pos_;
    lineStart_ = at;
  }
  // Contexts are split independently of lines, so a new position within one scope leaves the
  // context range open.
  if (contextOpen_ && contextScope_ != scope_) {
    contextOpen_ = FALSE;
    AppendRange(&contexts_, &contextsLength_, &contextsCapacity_, kImageContextTag, contextScope_,
                contextStart_, at - 1);
  }
  if (!contextOpen_) {
    contextOpen_ = TRUE;
    contextScope_ = scope_;
    contextStart_ = at;
  }
  code_[codeLength_++] = byte;
  return at;
}

UINT32 ClassImageBuilder::EmitSequence(const UINT8* bytes, UINT32 count) {
  const UINT32 first = codeLength_;
  if (count == 0) return first;
  // The bytes may lie in the code itself, which growing may move.
  const UINT8* from = bytes;
  BOOL inCode = code_ && bytes >= code_ && bytes < code_ + codeCapacity_;
  // The source is remembered as an offset, because its old address may be invalid once the buffer
  // has grown.
  const size_t inCodeAt = inCode ? static_cast<size_t>(bytes - code_) : 0;
  // Room for the whole sequence is reserved here, so no Emit in the loop moves the code while it
  // is being read.
  if (!RoomForCode(count)) return first;
  if (inCode) from = code_ + inCodeAt;
  for (UINT32 i = 0; i < count; ++i) Emit(from[i]);
  return first;
}

// Returns the literal's index, sharing one entry among equal words. The search comes before the
// limit check, so a known word is still found when the table is full. The answer is -1 without a
// header, at the limit or when growing fails.
INT32 ClassImageBuilder::AddLiteral(UINT32 word) {
  if (!header_) return -1;
  // Literals lie behind the room for all planned entries, including those not yet added: 5 slots
  // and 3 methods put them at 8 + 36 = 44.
  UINT8* literals = header_ + slotMapBytes_ + kCibEntryBytes * methodCount_;
  for (UINT32 i = 0; i < literalCount_; ++i)
    if (CibGetLE32(literals + 4 * i) == word) return static_cast<INT32>(i);
  if (literalCount_ >= kMaxImageLiterals) return -1;
  const UINT32 used = slotMapBytes_ + kCibEntryBytes * methodCount_ + 4 * literalCount_;
  UINT8* grown = Grow(header_, &headerCapacity_, used + 4, kImageHeaderTag);
  if (!grown) return -1;
  header_ = grown;
  CibPutLE32(header_ + used, word);
  return static_cast<INT32>(literalCount_++);
}

// Fills the two operand bytes of an instruction already emitted at this offset. The distance
// counts from the opcode, is signed and is stored high byte first, unlike the words of the tables:
// from 100 to 90 is -10, stored as FF F6.
BOOL ClassImageBuilder::PatchOffset(UINT32 at, UINT32 target) {
  // The opcode and both operand bytes must exist; the 64-bit sum keeps a huge offset from wrapping
  // past the check.
  if (static_cast<uint64_t>(at) + 3 > codeLength_) return FALSE;
  const int64_t distance = static_cast<int64_t>(target) - static_cast<int64_t>(at);
  if (distance < -32768 || distance > 32767) return FALSE;
  const UINT32 bits = static_cast<UINT32>(distance) & 0xFFFFu;
  code_[at + 1] = static_cast<UINT8>(bits >> 8);
  code_[at + 2] = static_cast<UINT8>(bits);
  return TRUE;
}

BOOL ClassImageBuilder::AddMethod(UINT32 slot, UINT32 codeOffset, UINT32 unused, UINT32 localWords,
                                  UINT32 argWords, UINT32 flags) {
  // Every check comes before the first write, so a refused method leaves the map and the entries
  // unchanged.
  if (!header_ || slot >= slotCount_ || nextEntry_ >= methodCount_ || nextEntry_ >= kMaxImageEntries)
    return FALSE;
  if (localWords > kMaxEntryWords || argWords > kMaxEntryWords || unused > 0xFFFFu || flags > 0xFFFFu)
    return FALSE;
  // A slot already implemented would lose its first entry.
  if (header_[slot] != kNoMethod) return FALSE;
  // The map holds one byte per slot, the index of the entry; entries are numbered in the order of
  // the calls, not by slot.
  header_[slot] = static_cast<UINT8>(nextEntry_);
  UINT8* entry = header_ + slotMapBytes_ + kCibEntryBytes * nextEntry_;
  CibPutLE32(entry, codeOffset);
  CibPutLE16(entry + 4, unused);
  CibPutLE16(entry + 6, localWords);
  CibPutLE16(entry + 8, argWords);
  CibPutLE16(entry + 10, flags);
  ++nextEntry_;
  return TRUE;
}

// Reserves a switch whose cases are filled in later: the opcode, zeros up to a multiple of four, a
// default word, a count word and 8 bytes per case. With the opcode at 5 and two cases, bytes 6 and
// 7 are padding and the table takes 8 to 31. A switch that finds no room is not recorded, so
// AddCase refuses it.
UINT32 ClassImageBuilder::EmitSwitch(UINT32 caseCount) {
  const UINT32 sw = codeLength_;
  const UINT32 table = CibPad4(sw + 1);
  const uint64_t tableBytes = 8 + uint64_t{8} * caseCount;
  if (tableBytes + (table - sw) > mmMaxBlockSize - codeLength_) {
    exTHROW(exErrOutOfMemory);
    return sw;
  }
  // One growth for the whole instruction, then its bytes.
  if (!RoomForCode(static_cast<UINT32>(table - sw + tableBytes))) return sw;
  Emit(opSWITCH);
  while (codeLength_ % 4 != 0) Emit(0);
  // The zeros also set the case count to 0, from which AddCase counts up.
  for (uint64_t i = 0; i < tableBytes; ++i) Emit(0);
  // The table is kept as an offset, since later code may move the buffer.
  switches_.push_back({sw, table, caseCount});
  return sw;
}

const ClassImageBuilder::SwitchTable* ClassImageBuilder::FindSwitch(UINT32 sw) const {
  // Searching from the back finds the most recently emitted switch first.
  for (auto it = switches_.rbegin(); it != switches_.rend(); ++it)
    if (it->sw == sw) return &*it;
  return nullptr;
}

BOOL ClassImageBuilder::AddCase(UINT32 sw, INT32 value, UINT32 target) {
  const SwitchTable* t = FindSwitch(sw);
  if (!t) return FALSE;
  UINT8* table = code_ + t->table;
  const UINT32 count = CibGetLE32(table + 4);
  // The count stored in the code is also the next free pair; stopping at the reserved number keeps
  // the write inside the table.
  if (count >= t->capacity) return FALSE;
  UINT8* pair = table + 8 + 8 * count;
  CibPutLE32(pair, static_cast<UINT32>(value));
  // Distances count from the opcode, not from the pair. A target before the switch wraps to a
  // negative word: 16 - 40 is stored as -24.
  CibPutLE32(pair + 4, target - sw);
  CibPutLE32(table + 4, count + 1);
  return TRUE;
}

void ClassImageBuilder::SetDefault(UINT32 sw, UINT32 target) {
  if (const SwitchTable* t = FindSwitch(sw)) CibPutLE32(code_ + t->table, target - sw);
}

// Orders the pairs by signed value, so 5, -1, 3 become -1, 3, 5. Targets move with their values
// and need no change, being relative to the opcode. AddCase appends at the end, so sorting belongs
// after the last case.
void ClassImageBuilder::SortCases(UINT32 sw) {
  const SwitchTable* t = FindSwitch(sw);
  if (!t) return;
  UINT8* pairs = code_ + t->table + 8;
  const UINT32 count = CibGetLE32(code_ + t->table + 4);
  // Insertion sort: an element moves only past greater values, so equal
  // values keep the order they were added in (the machine takes the first).
  for (UINT32 i = 1; i < count; ++i) {
    UINT8 held[8];
    std::memcpy(held, pairs + 8 * i, 8);
    const INT32 value = static_cast<INT32>(CibGetLE32(held));
    UINT32 j = i;
    while (j > 0 && static_cast<INT32>(CibGetLE32(pairs + 8 * (j - 1))) > value) {
      std::memcpy(pairs + 8 * j, pairs + 8 * (j - 1), 8);
      --j;
    }
    std::memcpy(pairs + 8 * j, held, 8);
  }
}

// Copies everything collected into two new objects that refer to each other; the builder keeps its
// buffers until it is destroyed. The image holds, in order, the fixed fields, both names, the slot
// map, the entries, the literals and the code. Returns null when a raise returns instead of
// unwinding.
Bytecode* ClassImageBuilder::Finish(Pool* pool, spHandle* unit, const CHAR* unitFile, UINT32 instanceSize,
                                    UINT32 superSlots, const CHAR* name, const CHAR* superName,
                                    const GUID* uuid, const GUID* superUuid) {
  // 1. The open ranges end at the last code byte; the code is padded.
  if (codeLength_ > 0) CloseRanges(codeLength_ - 1);
  lineOpen_ = FALSE;
  contextOpen_ = FALSE;
  // Padding is written directly rather than through Emit, so it belongs to no range: 10 code bytes
  // end their ranges at 9 and gain two zeros.
  const UINT32 padded = CibPad4(codeLength_);
  if (padded != codeLength_) {
    if (!RoomForCode(padded - codeLength_)) return nullptr;
    std::memset(code_ + codeLength_, 0, padded - codeLength_);
    codeLength_ = padded;
  }

  // 2. The sizes. Entries are laid out for the methods added (the
  // generator adds one per method of the class); the literals follow them.
  const CHAR* className = name ? name : "";
  const CHAR* superText = superName ? superName : "";
  const size_t nameLength = std::strlen(className);
  const size_t superLength = std::strlen(superText);
  // This limit also makes the narrowing of the name lengths below lossless.
  if (nameLength + superLength + 2 > 0x10000u) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  const UINT32 pairBytes = static_cast<UINT32>(nameLength + 1 + superLength + 1);
  const UINT32 pairPadded = CibPad4(pairBytes);
  const UINT32 entryBytes = kCibEntryBytes * nextEntry_;
  const UINT32 literalBytes = 4 * literalCount_;
  const uint64_t headerLength = uint64_t{slotMapBytes_} + entryBytes + literalBytes;
  const uint64_t extra = pairPadded + headerLength + codeLength_;
  // The total is checked in 64 bits before it is narrowed for NewSized.
  if (extra > mmMaxBlockSize - sizeof(Bytecode)) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  const UINT32 tablesLength = linesLength_ + contextsLength_;

  Bytecode* bc = nullptr;
  Debugcode* dc = nullptr;
  BOOL failed = FALSE;
  exTRY {
    bc = reinterpret_cast<Bytecode*>(
        BytecodeClass::NewSized(BytecodeClassDesc(), pool, static_cast<UINT32>(extra)));
    if (!bc) exTHROW(exErrOutOfMemory);
    if (bc) {
      UINT8* image = bc->Bytes();
      const UINT32 offName = sizeof(Bytecode);
      std::memcpy(image + offName, className, nameLength + 1);
      std::memcpy(image + offName + nameLength + 1, superText, superLength + 1);
      // NewSized clears only the fixed fields, so every byte behind them, padding included, has to
      // be written here.
      std::memset(image + offName + pairBytes, 0, pairPadded - pairBytes);
      const UINT32 offIndex = offName + pairPadded;
      const UINT32 offMethods = offIndex + slotMapBytes_;
      const UINT32 offLiterals = offMethods + entryBytes;
      const UINT32 offCode = offLiterals + literalBytes;
      if (header_) {
        std::memcpy(image + offIndex, header_, slotMapBytes_);
        std::memcpy(image + offMethods, header_ + slotMapBytes_, entryBytes);
        // Literals are read from behind the planned entries but placed behind the added ones: with
        // 3 planned and 2 added, they move from 36 to 24 bytes past the map.
        std::memcpy(image + offLiterals, header_ + slotMapBytes_ + kCibEntryBytes * methodCount_,
                    literalBytes);
      } else {
        std::memset(image + offIndex, kNoMethod, slotMapBytes_);
      }
      if (codeLength_) std::memcpy(image + offCode, code_, codeLength_);
      // This is the number of slots, which is the length of the slot map, and not the number of
      // method entries.
      bc->numMethods = slotCount_;
      // CreateClassObj uses this as an upper bound on the entries it copies from the superclass's
      // table.
      bc->numSuperMethods = superSlots;
      bc->instanceSize = instanceSize;
      // Without an identifier the field keeps the zeros from NewSized.
      if (uuid) std::memcpy(&bc->ourUuid, uuid, sizeof(GUID));
      if (superUuid) std::memcpy(&bc->superUuid, superUuid, sizeof(GUID));
      bc->offClassName = offName;
      bc->offSuperName = offName + static_cast<UINT32>(nameLength) + 1;
      bc->offIndex = offIndex;
      bc->offMethods = offMethods;
      bc->offLiterals = offLiterals;
      bc->offCode = offCode;

      // 3. The Debugcode: fixed fields, line table, context table.
      dc = reinterpret_cast<Debugcode*>(BytecodeClass::NewSized(DebugcodeClassDesc(), pool, tablesLength));
      if (!dc) exTHROW(exErrOutOfMemory);
    }
    if (dc) {
      dc->byteCode = bc;
      dc->parent = unit;
      UINT8* at = reinterpret_cast<UINT8*>(dc) + sizeof(Debugcode);
      if (linesLength_) std::memcpy(at, lines_, linesLength_);
      if (contextsLength_) std::memcpy(at + linesLength_, contexts_, contextsLength_);
      // The line table ends where this offset points and the context table begins there; two line
      // ranges put it 24 bytes past the fixed fields.
      dc->offSymInfo = static_cast<UINT32>(sizeof(Debugcode)) + linesLength_;
      if (unitFile) {
        strHandle handle = 0;
        // Without a string table the filename stays zero and the image is still completed.
        if (StrTable* table = StrTableOfPool(pool)) {
          StrTable::Add(table, unitFile, &handle);
          dc->filename = handle;
        }
      }
      // 4. The Bytecode takes its Debugcode.
      bc->debugObj = dc;
    } else {
      // Reached when either allocation came back null and its raise returned.
      failed = TRUE;
    }
    exPopTry(FALSE);
  }
  // Either object may still be null here, and the release helper skips it, so whatever had been
  // allocated before the raise is freed.
  exCATCH {
    CibReleaseInPool(pool, dc);
    CibReleaseInPool(pool, bc);
    exRethrow();
    return nullptr;
  }
  exEND
  if (failed) {
    // A raise that returned: nothing of the image is kept.
    CibReleaseInPool(pool, dc);
    CibReleaseInPool(pool, bc);
    return nullptr;
  }
  return bc;
}

// The class image builder: for one script class (or one set of cue methods)
// it collects the code of every generated method with its method entries,
// the slot map, the de-duplicated literal words and the line and context
// tables, and finally lays them out as one Bytecode object with its
// Debugcode. GenerateCode (GenerateCode.h) writes the code through it.
//
// Buffers come from the host's pool: the header area 'sgc1' (slot map
// padded to 4, 12-byte method entries, literal words), the code 'sgc2', the
// line table 'sgc3' and the context table 'sgc4', each 4096 bytes at the
// start and growing by 4096; a builder for a method count of 0 allocates
// nothing. A buffer that cannot grow raises 1.
#pragma once

#include <vector>

#include "script/scSymbol.h"

struct Pool;
struct spHandle;
struct Bytecode;
struct TypeModel;

constexpr UINT32 kImageHeaderTag = FourCC("sgc1");
constexpr UINT32 kImageCodeTag = FourCC("sgc2");
constexpr UINT32 kImageLineTag = FourCC("sgc3");
constexpr UINT32 kImageContextTag = FourCC("sgc4");
constexpr UINT32 kImageBufferStep = 4096;

// Limits of what an image can encode. The slot map holds an entry number in
// a byte and 255 means "not implemented": at most 255 entries. Call
// instructions carry the slot and the argument count in a byte each;
// LITW and LITSTRW a 16-bit literal index; method entries 16-bit word counts.
constexpr UINT32 kMaxImageEntries = 255;
constexpr UINT32 kMaxCallSlot = 255;
constexpr UINT32 kMaxCallArgs = 255;
constexpr UINT32 kMaxImageLiterals = 65536;
constexpr UINT32 kMaxEntryWords = 65535;

class ClassImageBuilder {
 public:
  // For the class (its Class record or its Type): the slot count is the
  // larger of its numSlots and numMethods, the method count its numMethods.
  ClassImageBuilder(TypeModel* model, SymTok cls);
  // For a given slot and method count (cue methods: one slot per method).
  ClassImageBuilder(TypeModel* model, UINT32 slotCount, UINT32 methodCount);
  ~ClassImageBuilder();  // frees the four buffers
  ClassImageBuilder(const ClassImageBuilder&) = delete;
  ClassImageBuilder& operator=(const ClassImageBuilder&) = delete;

  // The node being generated: its position word and its scope (a method or
  // a Block record). Emit opens a new line range when the position differs
  // from the open one's, and a new context range when the scope does.
  void SetPosition(UINT32 pos) { pos_ = pos; }
  void SetScope(SymTok scope) { scope_ = scope; }
  UINT32 Position() const { return pos_; }
  SymTok Scope() const { return scope_; }

  // Appends one byte to the code and answers its offset; first, when the
  // node position differs from the open line range's, that range is closed
  // at the previous byte and a new one opened at this offset (the same for
  // the scope and the context table).
  UINT32 Emit(UINT8 byte);
  // Appends the bytes and answers the offset of the first.
  UINT32 EmitSequence(const UINT8* bytes, UINT32 count);
  // The index of an equal literal word, else the word appended; -1 without
  // a header area (a method count of 0) and when the image already holds
  // kMaxImageLiterals words.
  INT32 AddLiteral(UINT32 word);
  // Writes target - at, big-endian, into the two bytes after the operation
  // byte at `at`. FALSE (nothing written) when the distance does not fit a
  // signed 16-bit offset.
  BOOL PatchOffset(UINT32 at, UINT32 target);
  // Slot-map byte [slot] = the next entry number; writes the entry and
  // advances. FALSE (nothing written) for a slot outside the slot map, a
  // 256th entry, or word counts above kMaxEntryWords.
  BOOL AddMethod(UINT32 slot, UINT32 codeOffset, UINT32 unused, UINT32 localWords, UINT32 argWords,
                 UINT32 flags);
  // SWITCH, zero bytes up to the next multiple of 4 of the code offset after
  // its operation byte, then 8 + 8 x caseCount zero bytes (default offset,
  // pair count, pairs). Answers the offset of the SWITCH byte.
  UINT32 EmitSwitch(UINT32 caseCount);
  // Appends the pair (value, target - sw) and increases the pair count;
  // FALSE when the table already holds the case count it was made for.
  BOOL AddCase(UINT32 sw, INT32 value, UINT32 target);
  void SetDefault(UINT32 sw, UINT32 target);
  // Sorts the pairs by value, ascending, keeping the order of equal values.
  void SortCases(UINT32 sw);

  // Lays the image out as a Bytecode (BytecodeClass::NewSized in the pool)
  // with its Debugcode: the open ranges are closed at the last code byte,
  // the code padded to a multiple of 4. unit is the script's authoring unit
  // (the Debugcode's parent, may be null) and unitFile its source file name,
  // stored in the pool's string table (none when null). Names null give an
  // image without names (cue methods); uuid and superUuid null give zeros.
  Bytecode* Finish(Pool* pool, spHandle* unit, const CHAR* unitFile, UINT32 instanceSize, UINT32 superSlots,
                   const CHAR* name, const CHAR* superName, const GUID* uuid, const GUID* superUuid);

  // What has been built so far.
  TypeModel* Model() const { return model_; }
  UINT32 CodeLength() const { return codeLength_; }
  const UINT8* Code() const { return code_; }
  UINT8* Code() { return code_; }
  UINT32 SlotCount() const { return slotCount_; }
  UINT32 MethodCount() const { return methodCount_; }
  UINT32 LiteralCount() const { return literalCount_; }
  UINT32 EntryCount() const { return nextEntry_; }

 private:
  void Start(UINT32 slotCount, UINT32 methodCount);
  UINT8* Grow(UINT8* buffer, UINT32* capacity, UINT32 needed, UINT32 tag);
  void AppendRange(UINT8** table, UINT32* length, UINT32* capacity, UINT32 tag, UINT32 key, UINT32 first,
                   UINT32 last);
  void CloseRanges(UINT32 last);
  // Makes room for `more` code bytes; FALSE when the code cannot grow (a
  // raise that returned).
  BOOL RoomForCode(UINT32 more);
  void FreeBuffers();

  // A switch table EmitSwitch laid out: the SWITCH byte's offset, the
  // table's (4-aligned, from the code start) and the pairs it has room for.
  struct SwitchTable {
    UINT32 sw;
    UINT32 table;
    UINT32 capacity;
  };
  const SwitchTable* FindSwitch(UINT32 sw) const;

  TypeModel* model_;
  Pool* pool_ = nullptr;  // the host's pool: every buffer's
  UINT32 slotCount_ = 0;
  UINT32 methodCount_ = 0;
  UINT32 nextEntry_ = 0;
  UINT32 literalCount_ = 0;
  UINT32 slotMapBytes_ = 0;  // slotCount_ padded to 4

  UINT8* header_ = nullptr;  // slot map, entries, literals
  UINT32 headerCapacity_ = 0;
  UINT8* code_ = nullptr;
  UINT32 codeLength_ = 0;
  UINT32 codeCapacity_ = 0;
  UINT8* lines_ = nullptr;  // (position word, first, last) triples
  UINT32 linesLength_ = 0;
  UINT32 linesCapacity_ = 0;
  UINT8* contexts_ = nullptr;  // (scope SymTok, first, last) triples
  UINT32 contextsLength_ = 0;
  UINT32 contextsCapacity_ = 0;

  UINT32 pos_ = 0;
  SymTok scope_ = 0;
  BOOL lineOpen_ = FALSE;
  UINT32 linePos_ = 0;
  UINT32 lineStart_ = 0;
  BOOL contextOpen_ = FALSE;
  SymTok contextScope_ = 0;
  UINT32 contextStart_ = 0;

  std::vector<SwitchTable> switches_;  // in the order emitted
};

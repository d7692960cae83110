// Compiled script classes at run time: a Bytecode object carries, behind its
// 92 bytes of fields, the class image of the code generator (names, slot map,
// method entries, literals, code); a Debugcode maps source lines and symbol
// contexts to code offsets. When its pool loads, a Bytecode verifies its image
// and registers a script class whose method table sends the slots it
// implements to the script machine.
//
// The records are stored in pools and read by the pool loader, so they are
// declared here in the kernel; their operations are the script layer's
// (script/Bytecode.cpp), which the kernel reaches through the method table.
#pragma once

#include <cstring>

#include "core/kernel/spClass.h"
#include "core/kernel/spHandle.h"

struct Bytecode;
struct Debugcode;
struct scCodeInfo;

// One method entry of the image (12 bytes, little-endian).
struct scMethodEntry {
  UINT32 codeOffset;  // from the start of the code section
  UINT16 unused;      // the code generator's; never read at run time
  UINT16 numLocals;   // local words
  UINT16 numArgs;     // argument words, `this` not counted
  UINT16
  flags;  // low byte the result kind (1 integer or pointer, 2 float), high byte the float-argument mask
};
static_assert(sizeof(scMethodEntry) == 12);

// Slot-map byte of a slot the class does not implement.
constexpr UINT8 kNoMethod = 255;
// Override entries exist for slots 0 to 349.
constexpr UINT32 kMaxScriptSlots = 350;
// Class and superclass names are IDENT texts: at most 63 characters.
constexpr UINT32 kMaxClassNameBytes = 64;

// Bytecode's operations: the 17 of spHandle, then its own four.
struct BytecodeMethods : spHandleMethods {
  BOOL (*CreateClassObj)(Bytecode* self, Pool* pool);
  void (*SetClassInfo)(Bytecode* self);
  UINT32 (*GetOpcode)(Bytecode* self, UINT32 offset);
  UINT32 (*SetOpcode)(Bytecode* self, UINT32 offset, UINT32 opcode);
};
static_assert(sizeof(BytecodeMethods) == (methNumspHandle + 4) * 8);
SP_SLOT_LIST(BytecodeMethods, spHandleMethods, CreateClassObj, SetClassInfo, GetOpcode, SetOpcode);

// 92 bytes; every offset counts from the start of the object.
struct Bytecode {
  ptr32<const BytecodeMethods> vtbl;
  ptr32<Bytecode> nextCode;   // next Bytecode of the same Script object's chain
  ptr32<Debugcode> debugObj;  // its Debugcode, or null
  ptr32<void> hClassInfo;     // class-information block (spClassInfo format), or null
  ptr32<void> extraInfo;      // opaque block owned by the object
  ptr32<spClass> classRec;    // run time only: the class CreateClassObj made; never saved
  UINT32 numMethods;          // slots of the method table; also the slot map's length
  UINT32 numSuperMethods;     // slots of the superclass's table
  UINT32 instanceSize;
  GUID ourUuid;
  GUID superUuid;  // not consulted at run time
  UINT32 offClassName;
  UINT32 offSuperName;
  UINT32 offIndex;     // slot map
  UINT32 offMethods;   // method entries
  UINT32 offLiterals;  // literal words
  UINT32 offCode;      // code, 4-aligned in memory

  // The image, by its offsets (no checks: the verifier has passed it).
  const UINT8* Bytes() const { return reinterpret_cast<const UINT8*>(this); }
  UINT8* Bytes() { return reinterpret_cast<UINT8*>(this); }
  const CHAR* ClassName() const { return reinterpret_cast<const CHAR*>(Bytes() + offClassName); }
  const CHAR* SuperName() const { return reinterpret_cast<const CHAR*>(Bytes() + offSuperName); }
  const UINT8* SlotMap() const { return Bytes() + offIndex; }
  const scMethodEntry* Methods() const {
    return reinterpret_cast<const scMethodEntry*>(Bytes() + offMethods);
  }
  UINT32 NumEntries() const { return (offLiterals - offMethods) / sizeof(scMethodEntry); }
  const UINT32* Literals() const { return reinterpret_cast<const UINT32*>(Bytes() + offLiterals); }
  UINT32 NumLiterals() const { return (offCode - offLiterals) / 4; }
  const UINT8* Code() const { return Bytes() + offCode; }
  // Code bytes up to the end of the block.
  UINT32 CodeLength() const { return BlockHeader(this)->size - offCode; }

  static void Init(spHandle* self);
  static void Dispose(spHandle* self);
  static void Mark(spHandle* self, MarkArgs* args);
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);
  static void Unload(spHandle* self);
  static BOOL CreateClassObj(Bytecode* self, Pool* pool);
  static void SetClassInfo(Bytecode* self);
  static UINT32 GetOpcode(Bytecode* self, UINT32 offset);
  static UINT32 SetOpcode(Bytecode* self, UINT32 offset, UINT32 opcode);

  static const BytecodeMethods* MethodTable();
};
static_assert(sizeof(Bytecode) == 92);
static_assert(offsetof(Bytecode, classRec) == 20);
static_assert(offsetof(Bytecode, numMethods) == 24);
static_assert(offsetof(Bytecode, ourUuid) == 36);
static_assert(offsetof(Bytecode, superUuid) == 52);
static_assert(offsetof(Bytecode, offClassName) == 68);
static_assert(offsetof(Bytecode, offCode) == 88);

// One record of either Debugcode table (12 bytes).
struct scDebugRange {
  UINT32 key;    // line number, or the SymTok of the enclosing method or block
  UINT32 first;  // code offsets, from the start of the code section
  UINT32 last;
};
static_assert(sizeof(scDebugRange) == 12);

struct DebugcodeMethods : spHandleMethods {
  void (*GetFilename)(Debugcode* self, STRING buffer, UINT32 bufsize);
  UINT32 (*FindOffset)(Debugcode* self, UINT32 linenum);
  UINT32 (*FindLinenum)(Debugcode* self, UINT32 offset);
  UINT32 (*FindContext)(Debugcode* self, UINT32 offset);  // a SymTok
};
static_assert(sizeof(DebugcodeMethods) == (methNumspHandle + 4) * 8);
SP_SLOT_LIST(DebugcodeMethods, spHandleMethods, GetFilename, FindOffset, FindLinenum, FindContext);

// 20 bytes, then the line table up to offSymInfo, then the context table to
// the end of the block.
struct Debugcode {
  ptr32<const DebugcodeMethods> vtbl;
  ptr32<Bytecode> byteCode;
  ptr32<spHandle> parent;  // the script's authoring unit, or null
  strHandle filename;      // in the pool's string table
  UINT32 offSymInfo;

  static void Init(spHandle* self);
  static void Dispose(spHandle* self);
  static void Mark(spHandle* self, MarkArgs* args);
  static void GetFilename(Debugcode* self, STRING buffer, UINT32 bufsize);
  static UINT32 FindOffset(Debugcode* self, UINT32 linenum);
  static UINT32 FindLinenum(Debugcode* self, UINT32 offset);
  static UINT32 FindContext(Debugcode* self, UINT32 offset);

  static const DebugcodeMethods* MethodTable();
};
static_assert(sizeof(Debugcode) == 20);
static_assert(offsetof(Debugcode, offSymInfo) == 16);

// The descriptor classes: the 12 standard descriptor operations, then NewSized.
struct BytecodeClassMethods : spClassMethods {
  spHandle* (*NewSized)(spClass* self, Pool* pool, UINT32 extraBytes);
};
static_assert(sizeof(BytecodeClassMethods) == 13 * 8);
SP_SLOT_LIST(BytecodeClassMethods, spClassMethods, NewSized);

// NewSized: a block of instanceSize + extraBytes in the pool naming the
// descriptor, with the engine-object flag (Bytecode also the class-code
// flag), the first instanceSize bytes cleared, the extra bytes as they are,
// and the class's method table as the first word.
struct BytecodeClass {
  static spHandle* NewSized(spClass* self, Pool* pool, UINT32 extraBytes);
  // The descriptor table of both BytecodeClass and DebugcodeClass.
  static const BytecodeClassMethods* Methods();
};
spClass* BytecodeClassDesc();
spClass* DebugcodeClassDesc();

// Whether object is a Bytecode: its class is the native class of that name
// (a script class, which has code of its own, never counts). The kernel
// asks by name, since the descriptor belongs to the script layer.
inline BOOL IsBytecodeObject(const spHandle* object) {
  const spClass* cls = object ? object->GetClass() : nullptr;
  return cls && !cls->byteCode && cls->className && std::strcmp(cls->className, "Bytecode") == 0;
}

// The script class a Bytecode registers: the run-time descriptor, then what
// the verifier learned of the image. Allocated outside the engine heaps.
struct scScriptClass {
  spRuntimeClass cls;
  ptr32<scCodeInfo> info;
};
// The script class record of a class whose descriptor CreateClassObj made
// (its byteCode is set), else null.
scScriptClass* ScriptClassOf(spClass* cls);
struct spSlotInfo;
// The first slot of its native base class that a freshly built image
// implements with a method that slot's typed override entry cannot carry
// (other argument words or result kind, or a slot no script may override),
// as CreateClassObj would refuse it; -1 when all fit or the superclass is
// not registered. *slot gets that slot's info (null when the base has none).
INT32 BytecodeUnfitOverride(Bytecode* self, const spSlotInfo** slot);

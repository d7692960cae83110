// Class descriptors: one static record per class with its name, superclass,
// instance size, method table, identifier and persistent field layout. They
// create instances, answer kind-of questions and run the initialisation and
// disposal chains. Descriptors live in the low static region; a block's tag
// word refers to its descriptor.
#pragma once

#include "core/kernel/piCom.h"

struct Pool;
struct spClass;
struct spHandle;
struct spRuntimeClass;

// {1D584F6A-7639-4094-BDB0-D6AA27D42070}: the class-descriptor interface.
constexpr GUID IID_spClass = {0x1D584F6A, 0x7639, 0x4094, {0xBD, 0xB0, 0xD6, 0xAA, 0x27, 0xD4, 0x20, 0x70}};

enum spClassFlagsEnum : UINT32 {
  spfBuiltin = 1,   // code of the class is part of the program
  spfVariable = 2,  // instances are longer than instanceSize (arrays)
  spfRuntime = 4,   // field layout derived from the symbol table / layout records
};

// One handle-offset entry: bits 4..27 the field's word index, bits 2..3 the
// kind, bit 0 owned, bit 1 single, bit 28 temporary.
typedef UINT32 spHandleOffset;
enum spHandleOffsetBits : UINT32 {
  hoOwned = 0x1,
  hoSingle = 0x2,
  hoKindMask = 0xC,
  hoKindPointer = 0x0,
  hoKindObjRef = 0x4,
  hoKindString = 0x8,
  hoTemp = 0x10000000,
};
inline UINT32 HandleOffsetWord(spHandleOffset e) { return (e >> 4) & 0xFFFFFFu; }
inline UINT32 HandleOffsetKind(spHandleOffset e) { return e & hoKindMask; }
typedef UINT8 spSwapInfo;  // bits 6..7 size class, bits 0..5 run length - 1

constexpr INT32 kIdentSize = 64;  // an IDENT buffer: names up to 63 characters

// The class information record (hClassInfo; also the record format of the
// layout file and of the 'Info' resource): these three words, then
// numHandleOffsets 32-bit handle-offset entries, then swapInfoLen swap-run bytes.
struct spClassInfo {
  INT32 numHandleOffsets;
  INT32 swapInfoLen;  // bytes
  INT32 numMethods;

  spHandleOffset* HandleOffsets() { return reinterpret_cast<spHandleOffset*>(this + 1); }
  spSwapInfo* SwapInfo() { return reinterpret_cast<spSwapInfo*>(HandleOffsets() + numHandleOffsets); }
};
static_assert(sizeof(spClassInfo) == 12);

// Bytes of a record: (swapInfoLen + 4n + 15) with the two low bits cleared.
inline UINT32 ClassInfoLength(INT32 numHandleOffsets, INT32 swapInfoLen) {
  return (static_cast<UINT32>(swapInfoLen) + 4u * static_cast<UINT32>(numHandleOffsets) + 15u) & ~3u;
}

struct spClassMethods {
  HRESULT (*QueryInterface)(spClass* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(spClass* self);
  UINT32 (*Release)(spClass* self);
  spHandle* (*New)(spClass* self, Pool* pool);
  spHandle* (*Alloc)(spClass* self, Pool* pool);
  void (*GetName)(spClass* self, CHAR* ident);
  BOOL (*IsAEx)(spClass* self, spClass* base);
  spClass* (*GetBuiltinBaseClass)(spClass* self);
  void (*PerformInit)(spClass* self, spHandle* instance, spClass* base);
  void (*PerformDispose)(spClass* self, spHandle* instance, spClass* base);
  spClass* (*GetCommonBaseClass)(spClass* self, spClass* other);
  void (*GetUuid)(spClass* self, GUID* out);
};
static_assert(sizeof(spClassMethods) == 12 * 8);
SP_SLOT_LIST(spClassMethods, spNoSlots, QueryInterface, AddRef, Release, New, Alloc, GetName, IsAEx,
             GetBuiltinBaseClass, PerformInit, PerformDispose, GetCommonBaseClass, GetUuid);

// The standard descriptor (60 bytes).
struct spClass {
  ptr32<const spClassMethods> vtbl;
  ptr32<ptr32<const void>> singleton;  // the static variable holding the class's method table
  ptr32<void> hClassInfo;              // class information record, or null
  ptr32<void> byteCode;                // Bytecode of a script-defined class
  ptr32<const CHAR> className;
  ptr32<const CHAR> superName;  // empty for spHandle
  ptr32<spClass> superClass;    // resolved when registered
  UINT32 instanceSize;
  INT32 numMethods;
  INT32 numHandleOffsets;
  INT32 swapInfoLen;
  ptr32<spHandleOffset> handleOffsets;
  ptr32<spSwapInfo> swapInfo;
  UINT32 flags;  // spClassFlagsEnum
  ptr32<GUID> guid;

  // The class's method table (what instances carry in their first word).
  const void* MethodTable() const { return singleton ? singleton->get() : nullptr; }

  // The twelve operations of the standard descriptor, in slot order.
  static HRESULT QueryInterface(spClass* self, const GUID* iid, void** out);
  static UINT32 AddRef(spClass* self);
  static UINT32 Release(spClass* self);
  static spHandle* New(spClass* self, Pool* pool);
  static spHandle* Alloc(spClass* self, Pool* pool);
  static void GetName(spClass* self, CHAR* ident);
  static BOOL IsAEx(spClass* self, spClass* base);
  static spClass* GetBuiltinBaseClass(spClass* self);
  static void PerformInit(spClass* self, spHandle* instance, spClass* base);
  static void PerformDispose(spClass* self, spHandle* instance, spClass* base);
  static spClass* GetCommonBaseClass(spClass* self, spClass* other);
  static void GetUuid(spClass* self, GUID* out);

  // Whether objects of the class may exist: its method table holds every
  // base operation. A script class's table may lack them (no superclass to
  // copy from, or no slots at all), and an object of it would call null.
  static BOOL HasBaseOperations(const spClass* self);

  // Makes info the class's information record and copies or points the
  // descriptor's layout fields at it.
  static void SetClassInfo(spClass* self, spClassInfo* info);

  // The descriptor interface's table, shared by every standard descriptor.
  static const spClassMethods* Methods();

  // Descriptor construction: `self` is storage in the low static region,
  // `variable` the static variable that already holds the class's method
  // table. Leaves hClassInfo, byteCode, superClass, the layout fields, flags
  // (apart from spfVariable) and, where none is given, guid at zero. Names
  // and a GUID outside the static region are copied into it first
  // (StaticName), so that the 32-bit fields hold them for the life of the
  // program; ConstructRuntime keeps a low superclass name where it is.
  static void Construct(spClass* self, ptr32<const void>* variable, const CHAR* name, const CHAR* superName,
                        UINT32 instanceSize);
  static void ConstructWithGuid(spClass* self, ptr32<const void>* variable, const CHAR* name,
                                const CHAR* superName, UINT32 instanceSize, const GUID* guid);
  // A variable-size class with descriptor operations of its own (ops starts
  // with the twelve standard ones); guid may be null.
  static void ConstructVariable(spClass* self, const spClassMethods* ops, ptr32<const void>* variable,
                                const CHAR* name, const CHAR* superName, UINT32 instanceSize,
                                const GUID* guid);
  // A script class made at run time: the name (at most 63 characters) and
  // the GUID (when given) are copied into the descriptor.
  static void ConstructRuntime(spRuntimeClass* self, ptr32<const void>* variable, const CHAR* name,
                               const CHAR* superName, UINT32 instanceSize, const GUID* guid);

  // A standard descriptor in the static region with its own method-table
  // variable holding methods; guid may be null.
  static spClass* Create(const void* methods, const CHAR* name, const CHAR* superName, UINT32 instanceSize,
                         const GUID* guid);
};
static_assert(sizeof(spClass) == 60);
static_assert(offsetof(spClass, instanceSize) == 28);
static_assert(offsetof(spClass, flags) == 52);

// A class module's method-table variable: a word in the static region that
// holds the class's method table, as the descriptor's `singleton` names it.
ptr32<const void>* NewMethodVariable(const void* methods);

// A class name for a descriptor: a text of the static region as it is, any
// other (a literal of the program image, a buffer) copied into the static region.
const CHAR* StaticName(const CHAR* text);

// The run-time descriptor of a script-defined class (140 bytes).
struct spRuntimeClass : spClass {
  GUID ownGuid;
  CHAR nameBuffer[kIdentSize];
};
static_assert(sizeof(spRuntimeClass) == 140);

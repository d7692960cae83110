// The class table service (service 8, spSvcCLSTAB): every registered class
// descriptor in one array, lookups by name and by identifier, and the
// per-class layout records read from the program's 'Info' resource or
// written to the layout file.
#pragma once

#include "core/kernel/spService.h"

struct Pool;
struct spClass;
struct spClassInfo;
struct spClassTable;
struct uArray;
struct TypeModel;
struct Bytecode;

// Operations after the 18 of spService, in slot order. The layout builders
// (BuildClassLayout ... PadSwapRuns) belong to the type-layout code; a
// declared type is a symbol token (32 bits).
struct spClassTableMethods : spServiceMethods {
  void (*CreateTable)(spClassTable* self, Pool* pool);
  void (*InitAuthoringClasses)(spClassTable* self);
  void (*AddClass)(spClassTable* self, spClass* cls);
  void (*RemoveClass)(spClassTable* self, spClass* cls);
  spClass* (*FindClassByName)(spClassTable* self, const CHAR* name);
  spClass* (*FindClassByGuid)(spClassTable* self, const GUID* guid);
  void (*LoadInfoResource)(spClassTable* self, Pool* pool);
  spClassInfo* (*BuildClassLayout)(spClassTable* self, const CHAR* className, TypeModel* types, Pool* pool);
  void (*BuildClassLayouts)(spClassTable* self, TypeModel* types, Pool* pool, BOOL rebuild);
  BOOL (*WriteClassLayouts)(spClassTable* self, const CHAR* fileName);
  void (*BuildFieldLayout)(spClassTable* self, TypeModel* types, UINT32 declaredType, INT32 offset,
                           spClassInfo* record, UINT8* swapBuffer);
  void (*BuildStructLayout)(spClassTable* self, TypeModel* types, UINT32 type, INT32 offset,
                            spClassInfo* record, UINT8* swapBuffer);
  spClassInfo* (*BuildKeyLayout)(spClassTable* self, Bytecode* code, TypeModel* types);
  void (*PadSwapRuns)(spClassTable* self, spClassInfo* record, UINT8* swapBuffer, INT32 alignClass);
};
SP_SLOT_LIST(spClassTableMethods, spServiceMethods, CreateTable, InitAuthoringClasses, AddClass, RemoveClass,
             FindClassByName, FindClassByGuid, LoadInfoResource, BuildClassLayout, BuildClassLayouts,
             WriteClassLayouts, BuildFieldLayout, BuildStructLayout, BuildKeyLayout, PadSwapRuns);
constexpr INT32 spClassTableNumMethods = spServiceNumMethods + 14;
static_assert(sizeof(spClassTableMethods) == spClassTableNumMethods * 8);

// The layout builders behind the class table's layout slots: they read
// declarations through the script type model, so the script layer provides
// them and the composition root installs them. Until then a class table
// builds no layouts (BuildClassLayout answers null) and drops none.
struct spClassLayoutBuilder {
  spClassInfo* (*BuildClassLayout)(spClassTable* self, const CHAR* className, TypeModel* types, Pool* pool);
  void (*BuildClassLayouts)(spClassTable* self, TypeModel* types, Pool* pool, BOOL rebuild);
  void (*DropBuiltLayouts)(spClassTable* self);
  void (*BuildFieldLayout)(spClassTable* self, TypeModel* types, UINT32 declaredType, INT32 offset,
                           spClassInfo* record, UINT8* swapBuffer);
  void (*BuildStructLayout)(spClassTable* self, TypeModel* types, UINT32 type, INT32 offset,
                            spClassInfo* record, UINT8* swapBuffer);
  spClassInfo* (*BuildKeyLayout)(spClassTable* self, Bytecode* code, TypeModel* types);
  void (*PadSwapRuns)(spClassTable* self, spClassInfo* record, UINT8* swapBuffer, INT32 alignClass);
};

// Installs the builders (null: none); answers the previous ones.
const spClassLayoutBuilder* SetClassLayoutBuilder(const spClassLayoutBuilder* builder);

// The largest 'Info' resource, and the static area its records are copied into.
constexpr UINT32 kInfoResourceMax = 4096;
// The layout file a compile of the engine's declarations writes.
constexpr const CHAR* kClassLayoutFile = "system.ifo";

// 28 bytes in the host's pool. The first three fields are spService's, so
// the service base operations work on it (AsService); vtbl is typed with the
// table's own slots so callers reach them directly.
struct spClassTable {
  ptr32<const spClassTableMethods> vtbl;
  UINT32 refCount;
  ptr32<IKemraComponent> component;
  ptr32<uArray> classes;        // 4-byte descriptor pointers; entry 0 is always null
  ptr32<ptr32<spClass>> elems;  // the array's first element
  INT32 builtinCount;           // highest index holding a spfBuiltin class
  INT32 count;                  // entries in use, entry 0 included

  spService* AsService() { return reinterpret_cast<spService*>(this); }
  const spClassTableMethods* Ops() const { return vtbl; }

  // spService's Release, replaced: the last reference releases the class array first.
  static UINT32 Release(spService* self);

  // Operations in slot order.
  static void CreateTable(spClassTable* self, Pool* pool);
  static void InitAuthoringClasses(spClassTable* self);
  static void AddClass(spClassTable* self, spClass* cls);
  static void RemoveClass(spClassTable* self, spClass* cls);
  static spClass* FindClassByName(spClassTable* self, const CHAR* name);
  static spClass* FindClassByGuid(spClassTable* self, const GUID* guid);
  // Reads the records of the 'Info' resource (type "Info", id 1) of the
  // module of the pool's host: error 7 when the module has none, then as
  // LoadInfoRecords.
  static void LoadInfoResource(spClassTable* self, Pool* pool);

  // The layout builders (spClassLayouts.cpp). A record is the class
  // information record format; while it is built its block and the scratch
  // swap buffer's block (both memory-manager blocks) bound what is added:
  // an entry or swap byte past them, an array element beyond the buffer or
  // fields nested more than 64 levels deep raise 12. A member symbol may be
  // given as a declared type: it stands for its type, and the attributes
  // on it count as well as those along its type chain.
  //
  // The record of the class named className in the pool (tag 0), or null
  // when the model has no class type of that name; an error frees what was
  // taken and is passed on.
  static spClassInfo* BuildClassLayout(spClassTable* self, const CHAR* className, TypeModel* types,
                                       Pool* pool);
  // Builds and installs the record of every registered class that has none.
  // With rebuild the records built before (blocks of the memory manager)
  // are freed first, and only those: a record that is no block (from the
  // 'Info' resource) is never freed; it gives way to a derived record when
  // the model declares the class and stays otherwise.
  static void BuildClassLayouts(spClassTable* self, TypeModel* types, Pool* pool, BOOL rebuild);
  // Takes every listed class's record that is a block built in a pool away
  // (the next start-up reads the 'Info' records again): the descriptors of
  // the built-in classes outlive the table and the pool its records were
  // built in. A compiled
  // class's record is its Bytecode's and stays.
  static void DropBuiltLayouts(spClassTable* self);
  // Writes the record of each spfRuntime class with class information, from
  // index 1, to the file (kClassLayoutFile when null or empty) through the
  // platform service; FALSE when the file cannot be made or a write fails.
  static BOOL WriteClassLayouts(spClassTable* self, const CHAR* fileName);
  // Adds one field at offset: its swap run and its handle-offset entries.
  static void BuildFieldLayout(spClassTable* self, TypeModel* types, UINT32 declaredType, INT32 offset,
                               spClassInfo* record, UINT8* swapBuffer);
  // Adds every member of the structure or class type at offset + its offset.
  static void BuildStructLayout(spClassTable* self, TypeModel* types, UINT32 type, INT32 offset,
                                spClassInfo* record, UINT8* swapBuffer);
  // The record (tag 'eifo', numMethods 0) of the "Task" (a kind of BeTask)
  // or "Key" (a kind of BeScript) record type of a compiled class's class,
  // in the compiled class's pool; null without a class descriptor, for
  // other classes, or when no such structure is declared.
  static spClassInfo* BuildKeyLayout(spClassTable* self, Bytecode* code, TypeModel* types);
  // Pads the swap runs for a value of alignment class 0, 1 or 2.
  static void PadSwapRuns(spClassTable* self, spClassInfo* record, UINT8* swapBuffer, INT32 alignClass);

  // Whether the host's module (0: the program) carries the 'Info' resource.
  static BOOL HasInfoResource(spInstance* host);
  // The record walk of LoadInfoResource over the resource's bytes: each
  // registered spfRuntime class, from index 1, takes the next record; one
  // without class information gets a copy of it. Raises 4 for more than
  // kInfoResourceMax bytes, 12 for a record that runs past the end.
  static void LoadInfoRecords(spClassTable* self, const UINT8* bytes, UINT32 size);
  // The bytes WriteClassLayouts writes: the record of each spfRuntime class
  // (an empty one for a class without class information), from index 1,
  // back to back. Copies at most capacity bytes into buffer and answers the
  // total.
  static UINT32 CollectClassLayouts(spClassTable* self, UINT8* buffer, UINT32 capacity);

  // The entry at index (no bounds check).
  spClass* Entry(INT32 index) const { return elems.get()[index]; }

  static const spClassTableMethods* Methods();
};
static_assert(sizeof(spClassTable) == 28);
static_assert(offsetof(spClassTable, component) == offsetof(spService, component));
static_assert(offsetof(spClassTable, classes) == 12);
static_assert(offsetof(spClassTable, count) == 24);

// A count that changes whenever the entries of any class table change
// (a class added, removed or replaced): a name found before is found alike
// while it stays the same.
UINT32 ClassEntryChangeCount();

// The factory of service 8: the service in the host's pool with a new class
// array; nonzero (nothing kept) when that fails.
INT32 CreateSpClassTable(spInstance* host, void** out);

// The script symbol table scSymbol: one memory block holding a 20-byte header
// and every declared name's record back to back, with the names in a
// string table of its own. The Local (a compiled script's pool), Global (the
// project's main package) and System (the engine's declarations) scopes each
// keep one as their pool's root 3. Records refer to each other by SymTok,
// never by address, so a table is position-independent; its stored form is
// a 'SymT' chunk followed by the 'strT' chunk of its string table.
//
// 'SymT' chunk (binding, little-endian):
//   offset  0  4  "SymT" (bytes 53 79 6D 54)
//           4  4  table size in bytes = index x 4
//           8  4  index
//          12  4  rootId
//          16  4  type
//          20  4  strTab, always 0
//          24  .. the records from word 5 on: word k lies at offset 8 + 4 (k - 1)
#pragma once

#include <atomic>

#include "core/kernel/Pool.h"
#include "core/kernel/spHandle.h"

struct Pool;
struct StrTable;
struct fiFile;
struct scSymbol;

// A record's token: bits 0..29 its word number in its table (word 0 being
// the method-table word), bits 30..31 the SymTokLoc of that table. 0 is none.
typedef UINT32 SymTok;
// A name: bits 0..19 the string's index in the table's StrTable, bits 30..31
// the table's SymTokLoc; bits 20..29 carry nothing. 0 is none.
typedef UINT32 SymStr;

enum SymTokLoc : UINT32 {
  scLocLocal = 0,   // a compiled script's pool
  scLocGlobal = 1,  // the project's main package
  scLocSystem = 2,  // the engine's own declarations
  scLocMax = 3,
};

// Token and name words. Written as masks rather than left to 32-bit
// overflow: a word number times 4 is a byte offset only once the location
// bits are gone, and a string handle's pool bits (bits 20..31) must not
// reach the location bits of a name.
constexpr UINT32 symLocShift = 30;
constexpr UINT32 symWordMask = 0x3FFFFFFFu;
constexpr UINT32 symStrIdMask = 0x000FFFFFu;
constexpr UINT32 symOpenRange = 0x0FFFFFFFu;  // word part of an open package's rangeEnd

inline UINT32 SymLocOf(UINT32 tokOrStr) { return tokOrStr >> symLocShift; }
inline UINT32 SymWordOf(SymTok tok) { return tok & symWordMask; }
inline UINT32 SymStrIdOf(SymStr name) { return name & symStrIdMask; }
inline SymTok MakeSymTok(UINT32 loc, UINT32 word) { return (loc << symLocShift) | (word & symWordMask); }
inline SymStr MakeSymStr(UINT32 loc, UINT32 stringHandle) {
  return (stringHandle & symStrIdMask) ? (loc << symLocShift) | (stringHandle & symStrIdMask) : 0;
}

// Record kinds. The record sizes are GetSymbolSize's.
enum SymTag : UINT32 {
  scTagFree = 0,  // invalid
  scTagConstInt = 1,
  scTagConstFloat = 2,
  scTagType = 3,
  scTagTypedef = 4,
  scTagEnumField = 5,
  scTagEnum = 6,
  scTagField = 7,
  scTagStruct = 8,
  scTagBlock = 9,
  scTagArgs = 10,
  scTagMethod = 11,
  scTagClass = 12,
  scTagUuid = 13,
  scTagImport = 14,
  scTagPackage = 15,
  scTagRoot = 16,
  scTagFriend = 17,
  scTagAttr = 18,
  scTagMax = 19,
};

enum SymBaseType : UINT32 {
  symBOOLEAN = 1,
  symINT8 = 2,
  symUINT8 = 3,
  symINT16 = 4,
  symUINT16 = 5,
  symINT32 = 6,
  symUINT32 = 7,
  symFLOAT = 8,
  symENUM = 9,
  symARRAY = 10,
  symSTRUCT = 11,
  symCLASS = 12,
  symPOINTER = 13,
  symVOID = 14,
  symSTRING = 15,
  symMAXENUM = 16,
};

// Field (and Typedef) flags.
enum SymFieldFlags : UINT32 {
  symfArrayPending = 0x01,    // array declarator not yet applied
  symfPointerPending = 0x02,  // pointer declarator not yet applied
  symfPublic = 0x20,
  symfProtected = 0x40,
  symfPrivate = 0x80,
  symfAccessMask = 0xE0,
};

// Method flags: the kind in the low byte (none of the three: non-virtual),
// the access, one bit per float argument 0..6 from bit 8, and final.
enum SymMethodFlags : UINT32 {
  symmVirtual = 0x04,
  symmInline = 0x08,
  symmStatic = 0x10,
  symmPublic = 0x20,
  symmProtected = 0x40,
  symmPrivate = 0x80,
  symmFloatArg0 = 0x100,      // + argument number, for arguments 0 to 6
  symmFloatArgMask = 0xFF00,  // what GetFloatArgMask answers
  symmFinal = 0x20000,
};

// The header of every record (10 words; all fields 32-bit little-endian).
// Each kind's fields follow from byte 40 in the order declared (every field
// a 4-byte word; the tests check the offsets).
#pragma pack(push, 4)
struct SymRecord {
  UINT32 tag;       // SymTag
  SymStr name;      // Type records: the signature; argument, local, friend records: "<unnamed>"
  SymStr comment;   // documentation comment, or 0
  SymStr file;      // declaring source file, or 0
  INT32 line;       // source line, 0 when unknown
  SymTok nextSame;  // the previously named symbol of the same name
  SymTok parent;    // the enclosing record
  SymTok next;      // next sibling
  SymTok child;     // first child
  SymTok attrs;     // first attribute; attributes chain through next
};
static_assert(sizeof(SymRecord) == 40);
static_assert(offsetof(SymRecord, nextSame) == 20 && offsetof(SymRecord, attrs) == 36);

struct SymConstInt : SymRecord {
  INT32 value;
};
struct SymConstFloat : SymRecord {
  REAL value;
};
struct SymType : SymRecord {
  UINT32 baseType;  // SymBaseType
  SymTok target;    // pointed-to or element type, or the declaring Enum, Struct or Class
  UINT32 align;     // bytes
  UINT32 size;      // bytes
};
// A Field, and a Typedef (a field record whose tag was changed).
struct SymField : SymRecord {
  UINT32 flags;   // SymFieldFlags
  SymTok type;    // a Type or Typedef
  UINT32 size;    // bytes
  UINT32 count;   // array length while the declaration is built; 0 afterwards
  UINT32 offset;  // bytes into the struct, class, argument or local record
};
struct SymEnumField : SymRecord {
  INT32 value;
  UINT32 autoValue;  // 1 when the value was assigned by counting
};
struct SymEnum : SymRecord {
  SymTok enumType;
};
struct SymStruct : SymRecord {
  UINT32 size;
  SymTok structType;
};
// A Block (locals) or Args (parameters) record.
struct SymBlock : SymRecord {
  UINT32 size;   // end byte offset of its fields in the method frame
  UINT32 count;  // number of field children
};
struct SymMethod : SymRecord {
  UINT32 flags;  // SymMethodFlags
  SymTok returnType;
  UINT32 index;      // virtual slot; 0 for non-virtual methods
  UINT32 frameSize;  // bytes: 4 for this, the arguments, the deepest locals
  SymTok args;       // its Args record
  SymTok locals;     // the outermost Block of its body
  UINT32 body;       // compile-time handle of the body's parse tree
};
struct SymClass : SymRecord {
  UINT32 size;  // instance bytes
  SymTok classType;
  SymTok super;    // the superclass's Class record
  SymTok methods;  // first method; methods chain through next
  SymTok friends;  // first Friend record
  SymTok uuid;     // its Uuid record
  UINT32 numSlots;
  UINT32 numMethods;  // methods with a compiled body
};
struct SymUuid : SymRecord {
  GUID guid;
};
struct SymImport : SymRecord {
  UINT32 unused[3];  // nothing writes these; no record of the tag is made
};
struct SymPackage : SymRecord {
  SymTok rangeEnd;  // last record of the package; location | 0x0FFFFFFF while open
};
struct SymFriend : SymRecord {
  UINT32 flags;  // 0
  SymTok type;   // the friend class's Type
};
struct SymAttr : SymRecord {
  SymStr value;  // the value text, 0 without one
};
#pragma pack(pop)

static_assert(sizeof(SymConstInt) == 44 && sizeof(SymConstFloat) == 44);
static_assert(sizeof(SymType) == 56 && sizeof(SymField) == 60);
static_assert(sizeof(SymEnumField) == 48 && sizeof(SymEnum) == 44);
static_assert(sizeof(SymStruct) == 48 && sizeof(SymBlock) == 48);
static_assert(sizeof(SymMethod) == 68 && sizeof(SymClass) == 72);
static_assert(sizeof(SymUuid) == 56 && sizeof(SymImport) == 52);
static_assert(sizeof(SymPackage) == 44 && sizeof(SymFriend) == 48 && sizeof(SymAttr) == 44);

constexpr UINT32 kSymTableChunk = FourCC("SymT");
constexpr UINT32 kSymHeaderWords = 5;      // records begin at word 5
constexpr UINT32 kSymTableGrowth = 4096;   // spare bytes of a new table, and each growth step
constexpr UINT32 kSymMinChunkSize = 20;    // a table of the header alone: index 5, no records
constexpr UINT32 kSymMinRecordWords = 10;  // the smallest record: the header
// The largest table a chunk may give: within what one block may be.
constexpr UINT32 kSymTableMaxBytes = 0x7FFE0000u;

// scSymbol's operations after the 17 of spHandle, in slot order.
struct scSymbolMethods : spHandleMethods {
  scSymbol* (*AllocSymbol)(scSymbol* self, UINT32 type, SymTok* id);
  void* (*GetSymbolPtr)(scSymbol* self, SymTok id);
  UINT32 (*GetPackageCount)(scSymbol* self);
  SymTok (*GetPackageSymbol)(scSymbol* self, UINT32 index, CHAR* s, UINT32 maxlen);
  SymStr (*FindName)(scSymbol* self, const CHAR* s);
  SymStr (*AddName)(scSymbol* self, const CHAR* s);
  UINT32 (*GetName)(scSymbol* self, SymStr strID, CHAR* s, UINT32 maxlen);
  CHAR* (*GetNamePtr)(scSymbol* self, SymStr strID);
  SymTok (*SetToken)(scSymbol* self, SymStr strID, SymTok theVal);
  SymTok (*GetToken)(scSymbol* self, SymStr strID);
  BOOL (*SerializeToFile)(scSymbol* self, fiFile* theFile);
  BOOL (*SerializeFromFile)(scSymbol* self, fiFile* theFile, scSymbol** theTable);
  SymTok (*FindToken)(scSymbol* self, const CHAR* s, UINT32 type);
};
constexpr INT32 methNumscSymbol = methNumspHandle + 13;
static_assert(sizeof(scSymbolMethods) == methNumscSymbol * 8);
SP_SLOT_LIST(scSymbolMethods, spHandleMethods, AllocSymbol, GetSymbolPtr, GetPackageCount, GetPackageSymbol,
             FindName, AddName, GetName, GetNamePtr, SetToken, GetToken, SerializeToFile, SerializeFromFile,
             FindToken);

// The table header: the instance's 20 bytes. The records follow in the same
// block up to its end.
struct scSymbol : spHandle {
  UINT32 index;            // 32-bit words in use, word 0 counted; the next record goes here
  SymTok rootId;           // the Root record
  UINT32 type;             // SymTokLoc of this table
  ptr32<StrTable> strTab;  // the table's own string table (owned)

  const scSymbolMethods* Ops() const { return static_cast<const scSymbolMethods*>(vtbl.get()); }

  // Non-virtual accessors.
  UINT32 GetIndex() const { return index; }
  void SetIndex(UINT32 words) { index = words; }
  SymTok GetRootId() const { return rootId; }
  void SetRootId(SymTok id) { rootId = id; }
  UINT32 GetType() const { return type; }
  void SetType(UINT32 loc) { type = loc; }

  // Bytes of a record of the tag; raises 4 for a tag outside 1 to 18 and
  // answers 40 for it.
  static UINT32 GetSymbolSize(UINT32 type);
  // The same without raising: 0 for a tag outside 1 to 18.
  static UINT32 RecordSize(UINT32 type);

  // Replaced operations of spHandle. Mark marks the string table as
  // spHandle's does, except in web marking while the builder preference
  // debugWeb is off. Load does what spHandle's does (a chain only onto
  // the string table field, never into the records) and checks the
  // loaded header (error 12 for an index outside the block, a location
  // beyond System, or a string table that is no StrTable). Dispose (before
  // spHandle's, which the class chain runs) and Unload tell an installed
  // debugger link (scDebugLink.h) that the table goes.
  static void Dispose(spHandle* self);
  static void Unload(spHandle* self);
  static void Mark(spHandle* self, MarkArgs* args);
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);

  // Operations in slot order.
  //
  // Appends a zeroed record of the tag at word `index` and answers the
  // table, which may have moved (the pool's root 3 follows it): holders
  // re-read records after every allocation. A tag outside 1 to 18 raises 4
  // and appends nothing (*id 0).
  static scSymbol* AllocSymbol(scSymbol* self, UINT32 type, SymTok* id);
  // The record a token names. Null for 0, for a token of another location,
  // and for one that names no whole record of a known tag inside the words
  // in use: every record reached through a token fits its tag's size.
  static void* GetSymbolPtr(scSymbol* self, SymTok id);
  static UINT32 GetPackageCount(scSymbol* self);
  static SymTok GetPackageSymbol(scSymbol* self, UINT32 index, CHAR* s, UINT32 maxlen);
  static SymStr FindName(scSymbol* self, const CHAR* s);
  static SymStr AddName(scSymbol* self, const CHAR* s);
  // Names of another location, and ids that name no text of the string
  // table, resolve to nothing (0, an emptied buffer, null); nothing raises.
  static UINT32 GetName(scSymbol* self, SymStr strID, CHAR* s, UINT32 maxlen);
  static CHAR* GetNamePtr(scSymbol* self, SymStr strID);
  static SymTok SetToken(scSymbol* self, SymStr strID, SymTok theVal);
  static SymTok GetToken(scSymbol* self, SymStr strID);
  static BOOL SerializeToFile(scSymbol* self, fiFile* theFile);
  // Reads a 'SymT' chunk and the 'strT' chunk after it into this table.
  // Another magic reads nothing more and answers TRUE. A size below 20 (the
  // header words alone), no multiple of 4 or beyond kSymTableMaxBytes, or a
  // header that disagrees with the size or names a location beyond System,
  // raises 12 through the stream. A stream that ends early answers FALSE;
  // a size beyond the stream's data is never allocated whole, as the
  // records are read in growing steps. Only a whole good pair replaces the
  // table (its old string table is released); otherwise the table stays as
  // it was.
  static BOOL SerializeFromFile(scSymbol* self, fiFile* theFile, scSymbol** theTable);
  static SymTok FindToken(scSymbol* self, const CHAR* s, UINT32 type);

  static const scSymbolMethods* Methods();
};
static_assert(sizeof(scSymbol) == 20);
constexpr UINT32 kSymStrTabOffset = 16;  // byte offset of strTab (checked by the tests)

// The descriptor kind of scSymbol: the standard operations with New replaced.
struct scSymbolClass : spClass {
  // A table of 20 + 4096 bytes in the pool with index 5, no root, location
  // Local and a new string table of its own, stored as the pool's root 3
  // (the pool's root 0 stays as it was, and its flag "symbol-table root is
  // void" is cleared).
  static spHandle* New(spClass* self, Pool* pool);

  static const spClassMethods* Methods();
};

// The descriptor of scSymbol (20 bytes, super spHandle, variable size, no
// identifier), with the layout of its one reference field (strTab, owned),
// built on first use.
spClass* scSymbolClassDesc();

// The pool's symbol table when it has a usable one: a root 3 that is an
// scSymbol, the pool without the flag "symbol-table root is void", and a
// location below scLocMax. Else null. Inline: the compiler and the type
// model ask on every symbol access.
namespace scsymbol_class {
// The descriptor once made (scSymbolClassDesc), read without the guard of
// that function's static.
extern std::atomic<spClass*> made;
}  // namespace scsymbol_class
inline scSymbol* PoolSymbolTable(Pool* pool) {
  if (!pool || (pool->flags & poolfNoSymbols) || !pool->root3) return nullptr;
  scSymbol* table = pool->root3;
  spClass* cls = scsymbol_class::made.load(std::memory_order_acquire);
  if (!table->IsClass(cls ? cls : scSymbolClassDesc()) || table->type >= scLocMax) return nullptr;
  return table;
}

// Called after a symbol table has loaded, with the table: the player hands
// it to an attached script debugger. None until a configuration installs
// one (null removes it).
typedef void (*scSymbolLoadHook)(scSymbol* table);
void SetSymbolLoadHook(scSymbolLoadHook hook);

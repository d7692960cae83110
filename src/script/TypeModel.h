// The type model TypeModel: the one context through which the compiler and
// the rest of the system see declared types. It stands over up to three
// symbol tables at once (the Local, Global and System scopes, each the
// root 3 of its pool) and offers name lookup, type interning and the type
// queries. It owns nothing but its reference count: tables, names and
// symbols belong to their pools, and every query re-reads a table from its
// pool, since tables move when they grow.
//
// Queries on a missing symbol, on a token of a scope without a table, or on
// records a damaged table links in a loop answer 0, FALSE or an empty text;
// none of them raises.
#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

#include "script/scSymbol.h"

struct Pool;
struct fiFile;
struct SourceReader;
struct spHandle;
struct Bytecode;
class ClassImageBuilder;

// What ClassifyIdentifier answers: the scanner's token for the name.
enum scIdentifierClass : INT32 {
  scTokIdentifier = 257,  // value: the name added to the current scope
  scTokTypeName = 258,    // value: the Typedef, or the Type of an enum, struct or class
  scTokIntConst = 259,    // value: the integer
  scTokFloatConst = 260,  // value: the float's bits
};

// IsAssignable's conversion report.
enum scConversion : UINT32 {
  scConvNone = 0,
  scConvStringToBytes = 1,  // a string given where a pointer to int8 or uint8 is wanted
  scConvIntToFloat = 2,
};

// The interned base types, in the order of TypeModel::baseTypes.
enum scBaseTypeSlot : INT32 {
  scBtBoolean,
  scBtInt8,
  scBtUInt8,
  scBtInt16,
  scBtUInt16,
  scBtInt32,
  scBtUInt32,
  scBtFloat,
  scBtString,
  scBtVoid,
  scBtPointerToVoid,
  scBtCount,
};

// What ClassifyIdentifier learnt of a name's chain of records during one
// parse: the chain's first record then and the first record in it that
// classifies (0: none), valid while `generation` is the memos' own. A new
// record goes to the front of its name's chain, so a later walk stops where
// the remembered chain begins; removing a record from a chain or changing a
// record's tag (ClearName, TypedefFromField) starts a new generation.
struct NameMemo {
  SymTok head;
  SymTok match;
  UINT32 generation;
};
// What FindType learnt of a signature name's chain during one parse: the
// chain's first record and the record that ended it then, its length, and
// its Type records by base type, target and alignment, each list in chain
// order with the record's place counted from the chain's end (the size is
// not part of the key: a struct's or class's type gets its size after it is
// made, so it is compared at each look-up). Valid while `generation` is the
// memos' own; a new record goes to the front of the chain, and a walk takes
// the records before the remembered first one as it finds them.
struct TypeChainKey {
  UINT32 base;
  SymTok target;
  UINT32 align;
  bool operator==(const TypeChainKey&) const = default;
};
struct TypeChainKeyHash {
  size_t operator()(const TypeChainKey& k) const {
    return (size_t{k.base} * 0x9E3779B97F4A7C15ull) ^ (size_t{k.target} * 0xC2B2AE3D27D4EB4Full) ^ k.align;
  }
};
// A chain memo's Type records by key: an open-addressing table of keys, each
// with the newest of its records, and the records in one array, each linking
// to the next older one of its key (no allocation per key or record).
class TypeChainIndex {
 public:
  static constexpr UINT32 kNone = 0xFFFFFFFFu;
  struct Entry {
    SymTok tok;
    UINT32 fromEnd;  // the record's place counted from the chain's end
    UINT32 older;    // the next older entry of the same key, or kNone
  };
  // Puts a record in front of those of its key.
  void AddFront(const TypeChainKey& key, SymTok tok, UINT32 fromEnd);
  // The newest entry of the key, or kNone; then At(i).older down the list.
  UINT32 Newest(const TypeChainKey& key) const;
  const Entry& At(UINT32 i) const { return entries_[i]; }

 private:
  struct Slot {
    TypeChainKey key;
    UINT32 newest;  // kNone: the slot is free
  };
  void Grow();
  std::vector<Slot> slots_;  // a power of two in size, at most half in use
  std::vector<Entry> entries_;
  size_t keys_ = 0;
};
struct TypeChainMemo {
  SymTok head;
  SymTok end;
  UINT32 length;
  UINT32 generation;
  TypeChainIndex byKey;
};
struct NameMemos {
  std::unordered_map<SymStr, NameMemo> byName;
  std::unordered_map<SymStr, TypeChainMemo> typeChains;
  UINT32 generation = 1;
};

// A plain class without a method table, made in low memory (Create) and
// deleted at its last Release. The fields are in their stated order.
struct TypeModel {
  INT32 refCount;         // starts at 1
  ptr32<Pool> pool;       // new symbols go into this pool's table
  SymTok openPackage;     // the package being compiled, 0 when none
  SymTok packageEnd;      // the open package's range marker (location | 0x0FFFFFFF) while open
  UINT32 rarir;           // SymTokLoc of the table that receives new symbols
  ptr32<Pool> scopes[3];  // pools of the Local, Global and System scopes, by SymTokLoc
  SymTok currentClass;    // the class whose declaration is being read
  BOOL fileFormat;        // set only while type reference pages are written
  SymTok baseTypes[scBtCount];
  SymTok builtins;              // the Type of the struct scBuiltin (the built-in script modules), or 0
  ptr32<void> tree;             // the compile's parse tree and checker, set by the compile
  SymTok packageLast;           // the open package's last symbol as AppendToPackage left it, or 0
  struct NameMemos* nameMemos;  // while a parse runs: what ClassifyIdentifier found per name, or null

  explicit TypeModel(Pool* forPool);

  // A model over the pool: its table when it has a usable one (that table's
  // location is the current scope), else a new table of location theLoc
  // with its Root record (a System one with the base types interned). A
  // Local or Global scope takes the System table of the pool's host (the
  // host's pool, where the engine's declarations are loaded); a Local scope
  // takes mainPool's table as Global. Raises what making a table raises.
  static TypeModel* Create(Pool* pool, UINT32 theLoc, Pool* mainPool);
  UINT32 AddRef();
  UINT32 Release();

  // Names and lookup.
  // Inline: every symbol access of a compile comes through these two.
  scSymbol* GetTable(UINT32 loc) {
    if (loc >= scLocMax) return nullptr;
    scSymbol* table = PoolSymbolTable(scopes[loc]);
    return table && table->type == loc ? table : nullptr;
  }
  SymRecord* GetSymbol(SymTok tok) {
    scSymbol* table = GetTable(SymLocOf(tok));
    return table ? static_cast<SymRecord*>(table->Ops()->GetSymbolPtr(table, tok)) : nullptr;
  }
  SymStr FindName(const CHAR* text);
  SymStr AddName(const CHAR* text);
  void SetName(SymTok sym, SymStr name);
  void ClearName(SymTok sym);
  BOOL SameName(SymStr a, SymStr b);
  void GetNameText(SymStr name, CHAR* buf, UINT32 len);
  void GetTypeName(SymTok sym, CHAR* buf, UINT32 len);
  SymTok FindTypeByName(const CHAR* text);
  INT32 ClassifyIdentifier(const CHAR* text, UINT32* value);
  SymTok Lookup(SymStr name, SymTok rarirSym);
  SymTok FindInChain(SymTok first, SymStr name);
  SymTok FindMethod(SymTok cls, SymStr name);
  SymTok FindField(SymTok sym, const CHAR* text);

  // Packages.
  SymTok FindPackage(SymStr name);
  SymTok PackageOf(SymTok tok);
  SymTok FindDependentPackage(SymStr name);

  // Types. A symbol argument may be a Type, a Typedef, a Field or a Method,
  // which stand for their type.
  SymTok FindType(UINT32 base, SymTok target, UINT32 align, UINT32 size);
  SymTok InternType(UINT32 base, SymTok target, UINT32 align, UINT32 size);
  SymTok PointerTo(SymTok type);
  SymTok ArrayOf(SymTok type, UINT32 count);
  SymTok GetUnderlyingType(SymTok sym);
  SymTok ResolveType(SymTok sym);
  SymTok GetDeclaredType(SymTok sym);
  SymTok GetPointedType(SymTok type);
  SymTok GetElementType(SymTok type);
  SymTok GetCompoundSymbol(SymTok sym);
  UINT32 GetBaseType(SymTok sym);
  UINT32 GetSize(SymTok sym);
  UINT32 GetAlignment(SymTok sym);
  UINT32 GetFieldOffset(SymTok sym);
  SymTok GetThisType(SymTok rarirSym);
  SymTok GetSuperType(SymTok thisType);
  BOOL IsAssignable(SymTok to, SymTok from, UINT32* conversion);

  // Type predicates on the resolved type (IsType: the symbol itself is a
  // Type record), and field predicates by the parent of a Field.
  BOOL IsType(SymTok sym);
  BOOL IsInteger(SymTok sym);
  BOOL IsSigned(SymTok sym);
  BOOL IsFloat(SymTok sym);
  BOOL IsBoolean(SymTok sym);
  BOOL IsString(SymTok sym);
  BOOL IsArithmetic(SymTok sym);
  BOOL IsScalar(SymTok sym);
  BOOL IsLogical(SymTok sym);
  BOOL IsPointer(SymTok sym);
  BOOL IsArray(SymTok sym);
  BOOL IsEnum(SymTok sym);
  BOOL IsStruct(SymTok sym);
  BOOL IsClass(SymTok sym);
  BOOL IsArgument(SymTok sym);
  BOOL IsLocal(SymTok sym);
  BOOL IsClassField(SymTok sym);
  BOOL IsBuiltinModule(SymTok sym);

  // Symbols and members.
  UINT32 GetTag(SymTok sym);
  SymTok GetFirstChild(SymTok sym);
  SymTok GetNextSibling(SymTok sym);
  SymTok GetParent(SymTok sym);
  UINT32 CountChildren(SymTok sym);
  SymTok GetFirstMember(SymTok sym);
  SymTok GetNextMember(SymTok cls, SymTok member);

  // Methods and classes (a class argument may be its Class record or its Type).
  UINT32 GetArgCount(SymTok method);
  SymTok GetArgType(SymTok method, UINT32 n);
  UINT32 GetFloatArgMask(SymTok method);
  // The words a method's arguments take in its frame (`this` not counted)
  // and its result kind (spResultKind: real for a float result, none for
  // void, else integer), as its method entry and its slot's entry carry them.
  UINT32 GetArgWords(SymTok method);
  UINT32 GetResultKind(SymTok method);
  BOOL IsVirtualMethod(SymTok method);
  BOOL IsFinalMethod(SymTok method);
  INT32 GetMethodIndex(SymTok method);
  UINT32 GetSlotCount(SymTok cls);
  void SetSlotCount(SymTok cls, UINT32 count);
  UINT32 GetMethodCount(SymTok cls);
  void SetMethodCount(SymTok cls, UINT32 count);
  BOOL GetUuid(SymTok cls, GUID* out);
  BOOL IsKindOf(SymTok cls, const CHAR* text);

  // Enumerations (an enum argument may be its Enum record or its Type).
  SymTok FindEnumFieldByValue(SymTok enumSym, INT32 value);
  INT32 GetEnumValue(SymTok enumSym, const CHAR* text);
  INT32 GetEnumFieldValue(SymTok sym);

  // Attributes; names compare byte for byte.
  SymTok FindAttribute(SymTok sym, const CHAR* text);
  void GetAttributeValue(SymTok attr, CHAR* buf, UINT32 len);
  BOOL GetAttributeText(SymTok sym, const CHAR* text, CHAR* buf, UINT32 len);
  BOOL GetAttributeBool(SymTok sym, const CHAR* text);
  INT32 GetAttributeInt(SymTok sym, const CHAR* text, INT32 defaultValue);

  // Declarations (TypeModelDeclare.cpp): the records the parser's actions
  // make, name, chain and package, in the current scope's table. A record
  // operation answers 0 when the table cannot take it (after a raise that
  // returned). Method kinds are the parser's code: bits 0-1 0 virtual,
  // 1 inline, 2 static, 3 nonvirtual; bit 2 final.
  SymTok NewConstInt(SymStr name, INT32 value);
  SymTok NewConstFloat(SymStr name, UINT32 bits);
  SymTok NewEnum(SymStr name);
  SymTok NewEnumField(SymStr name, BOOL counted, INT32 value);
  SymTok NewField(SymStr name);
  SymTok NewPointerField(SymStr name);
  SymTok NewArrayField(SymStr name, UINT32 count);
  SymTok NewStruct(SymStr name);
  SymTok StructFromType(SymTok type);
  BOOL TypedefMatches(SymTok sym, SymTok type, INT32 form);  // form 0 the type, 1 pointer, 2 array
  SymTok NewAttr(SymStr name, SymStr value);
  void AppendAttrs(SymTok sym, SymTok attrs);
  SymTok NewMethod(SymStr name, SymTok returnType, UINT32 kind);
  SymTok NewFriend(SymTok type);
  SymTok NewUuid(const GUID& guid);
  SymTok NewClass(SymStr name, SymTok* pointerType);
  SymTok SetCurrentClass(SymTok type);
  SymTok AppendSymbols(SymTok first, SymTok second);
  // Links the chain `second` after `last`, the end of a chain, as
  // AppendSymbols does once it found that end: FALSE when either record is
  // missing or they are the same.
  BOOL LinkAfter(SymTok last, SymTok second);
  void SetAccess(SymTok sym, INT32 token);
  void DocumentSymbol(SymTok sym, SourceReader* reader);
  void ForgetPosition(SymTok sym);
  void AppendToPackage(SymTok sym);

  // Completion and layout of declarations (TypeModelLayout.cpp). An
  // operation given tooLarge sets it when it refused a declaration whose
  // size or offsets pass 31 bits.
  void CompleteEnum(SymTok enumSym, SymTok fields);
  // 0: an object by value, or too large.
  SymTok CompleteFields(SymTok type, SymTok fields, SymTok attrs, BOOL isParameter, BOOL* tooLarge = nullptr);
  // FALSE: it has fields already, or too large.
  BOOL CompleteStruct(SymTok structSym, SymTok fields, BOOL* tooLarge = nullptr);
  SymTok TypedefFromField(SymTok field);
  SymTok NewArgs(SymTok params, BOOL* tooLarge = nullptr);
  SymTok NewBlock(SymTok decls, BOOL* tooLarge = nullptr);
  BOOL LayoutBlock(SymTok block, UINT32 start);  // FALSE: not a Block, or too large
  BOOL AttachBlock(SymTok outer, SymTok inner);  // FALSE: not Blocks, or too large
  BOOL DefineMethod(SymTok method, SymTok args, UINT32 body, SourceReader* reader);  // FALSE: too large
  // The class, or 0 with the failure text in message (256 bytes).
  SymTok DefineClass(SymTok cls, SymTok superType, SymTok members, SourceReader* reader, CHAR* message);
  UINT32 AddMembers(SymTok cls, SymTok methods);  // the new numMethods
  void RemoveMembers(SymTok cls, SymTok methods);
  // A package opened in the current scope becomes openPackage; EndPackage
  // keeps it, or discards it with every record made since and their names.
  SymTok BeginPackage(const CHAR* text);
  void EndPackage(BOOL keep);
  // The semantic pass over every virtual method with a body of every class
  // of the open package (with the method as scope), each followed by the
  // missing return; the second form does the same for a chain of methods
  // (the top-level methods of a cue compile).
  void CheckMethodBodies();
  void CheckMethodBodies(SymTok firstMethod);

  // Code generation (GenerateClasses.cpp), after the checks passed. The
  // compile's parse tree (`tree`) receives the generation errors.
  //
  // For each class of the open package with a compiled method: one class
  // image (every virtual method with a body generated into it), laid out as
  // a Bytecode in the model's pool with the class's stored layout as
  // hClassInfo, its class object created and its class information and key
  // layout taken. unit and unitFile are the script's authoring unit and its
  // source file (for the Debugcode; both may be null). Answers the last
  // image, whose nextCode chain holds the others; null when there was
  // nothing to generate, or when a generation error was counted (every image
  // made is released then). The builder is freed on every path, raises
  // included.
  Bytecode* GenerateClasses(spHandle* unit, const CHAR* unitFile);
  // The cue form: the virtual methods with a body of the chain are numbered
  // 0, 1, 2 ... in their index and generated into one image without names,
  // sizes or identifiers. Null as above.
  Bytecode* GenerateClass(SymTok cls, SymTok methods);
  // One virtual method with a body into the builder: its code, then its
  // method entry at its slot. FALSE when the entry could not be added (the
  // error is counted).
  BOOL GenerateMethod(SymTok method, ClassImageBuilder* builder);

  // The diagnostic listing of the current scope's table (TypeModelListing.cpp).
  void ListSymbols(fiFile* out);

  // Helpers of the queries.
  template <class T>
  T* As(SymTok tok, UINT32 tag) {
    SymRecord* r = GetSymbol(tok);
    return r && r->tag == tag ? static_cast<T*>(r) : nullptr;
  }
  // The most steps a walk over chains may take: the records of all scopes.
  UINT32 StepLimit();
  const CHAR* NameText(SymStr name);
  SymTok ClassRecord(SymTok sym);  // a Class record itself, or the declaring record of a class type
  SymTok EnumRecord(SymTok sym);
  // A zeroed record of the tag in the current scope's table, named by name
  // (none for 0); 0 when the table cannot take it.
  SymTok NewRecord(UINT32 tag, SymStr name);

 private:
  void Open(UINT32 theLoc, Pool* mainPool);
  void FindBaseTypes();
  UINT32 ResolvedBase(SymTok sym);
};

// Walks every record of the Local and then the Global table in storage
// order, stepping by record size; a record of an unknown tag ends its table.
class SymbolIterator {
 public:
  void Init(TypeModel* model);
  SymTok Next();  // 0 at the end

 private:
  TypeModel* model_ = nullptr;
  UINT32 loc_ = scLocMax;
  UINT32 word_ = 0;
};

// Names of the base types for messages and pages, by base type code 1 to 15
// ("" for others), and of the scopes by location ("" beyond System).
const CHAR* BaseTypeName(UINT32 baseType);
const CHAR* ScopeName(UINT32 loc);

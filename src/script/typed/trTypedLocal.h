// What the typed text writer and reader share: the kind of a value by its
// resolved type, the bounds checks of the memory they touch, and the
// services they reach through a pool.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/typed/trTyped.h"

struct fiSys;
struct StrTable;
struct scSymbol;

// A value's form, by the base type of its resolved type.
enum trValueKind : INT32 {
  trvNone,      // void and anything unknown: nothing written or read
  trvBoolean,   // symBOOLEAN
  trvSigned,    // symINT8, symINT16, symINT32 that is not an object reference
  trvUnsigned,  // symUINT8, symUINT16, symUINT32
  trvObjRef,    // symINT32 of an object-reference type
  trvFloat,     // symFLOAT
  trvEnum,      // symENUM
  trvText,      // array of uint8
  trvArray,     // array of other elements
  trvFields,    // symSTRUCT, symCLASS
  trvDynArray,  // pointer to a uArray with a "...Base" element type
  trvPointer,   // any other pointer
  trvString,    // symSTRING: a string handle
};

struct trValueType {
  trValueKind kind;
  UINT32 base;      // SymBaseType of the resolved type
  SymTok resolved;  // the resolved Type record
  SymTok element;   // array and dynamic array: the element type
};

trValueType ClassifyValue(TypeModel* types, SymTok type, spHandle* owner);

// The attributes the typed reader and writer look up.
enum trAttr : UINT32 {
  trAttrNoWrite,
  trAttrOwn,
  trAttrRef,
  trAttrNoFieldNames,
  trAttrFilename,
  trAttrHex,
  trAttrCount
};

// A member's place and kind as the type model declares it.
struct trMemberFacts {
  SymTok tok;                // the member
  SymTok declared;           // GetDeclaredType
  SymTok parent;             // the declaring struct or class
  UINT32 offset;             // GetFieldOffset
  UINT32 size;               // GetSize
  UINT32 base;               // GetBaseType
  bool hasNext;              // a next sibling follows it in its declaring record
  bool noWrite;              // aNoWrite
  const trValueType* value;  // the declared type's kind
  std::string name;
};

// What the typed reader and writer ask of one type model's declarations,
// each answer looked up once and then remembered: attributes, kinds, sizes,
// member lists, members by name and class types by class name. It is bound
// to the tables the model stood over when it was made (their pools, their
// addresses and their used sizes), and kept only while a trTypedPass lasts,
// so that an object after object write or read asks the model once per class
// instead of once per field. Every answer is the model's own.
class trTypeFacts {
 public:
  explicit trTypeFacts(TypeModel* types);
  // Whether the model stands over the same tables, unchanged in size; the
  // model is then the one the facts ask from now on.
  bool Serves(TypeModel* types);
  TypeModel* Model() const { return types_; }

  bool Attr(SymTok sym, trAttr attr);
  bool WriterSkips(SymTok member);
  const trValueType& Value(SymTok type);
  SymTok Resolve(SymTok sym);
  UINT32 Base(SymTok sym);
  UINT32 Size(SymTok sym);
  const trMemberFacts& Member(SymTok member);
  // The members in GetFirstMember / GetNextMember order, at most StepLimit.
  const std::vector<SymTok>& Members(SymTok resolved);
  // FindField's member, null for none; a name no field has is looked up
  // every time.
  const trMemberFacts* Field(SymTok resolved, const CHAR* name);
  // The type named as the class, when it is a struct or class; else 0.
  SymTok ClassType(const CHAR* className);
  // SymbolName's text.
  const std::string& Name(SymTok sym);

 private:
  struct Print {
    Pool* pool;
    scSymbol* table;
    UINT32 index;
  };
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using ByText = std::unordered_map<std::string, SymTok, TextHash, std::equal_to<>>;
  static void Take(TypeModel* types, Print* print);

  TypeModel* types_;
  Print print_[3];
  std::unordered_map<SymTok, UINT32> attrs_;  // bit 2a set: looked up; bit 2a + 1: the answer
  std::unordered_map<SymTok, trValueType> values_;
  std::unordered_map<SymTok, SymTok> resolved_;
  std::unordered_map<SymTok, UINT32> bases_, sizes_;
  std::unordered_map<SymTok, trMemberFacts> members_;
  std::unordered_map<SymTok, std::vector<SymTok>> memberLists_;
  using FieldsByText = std::unordered_map<std::string, const trMemberFacts*, TextHash, std::equal_to<>>;
  std::unordered_map<SymTok, FieldsByText> fields_;
  SymTok lastFieldsOf_ = 0;  // the type whose names were looked up last, and its map
  FieldsByText* lastFields_ = nullptr;
  std::unordered_map<SymTok, std::string> names_;
  ByText classTypes_;
};

// The facts of a model in the pass running on this thread (one is opened
// when none runs; the caller holds a trTypedPass meanwhile).
trTypeFacts& TypeFactsOf(TypeModel* types);

// The bytes a scalar of a value's size occupies when loaded or stored by
// size: 2 when size is 2, 4 when 4, else 1.
inline UINT32 BySizeWidth(UINT32 size) { return size == 2 || size == 4 ? size : 1; }

// Whether `need` bytes fit a value of `size` bytes; raises 18 when not.
bool RoomFor(UINT32 need, UINT32 size);
// Whether a part of `partSize` bytes at `partOffset` lies inside a value of
// `size` bytes; raises 18 when not.
bool PartFits(UINT32 partOffset, UINT32 partSize, UINT32 size);

// Whether a member is left out of the text: aNoWrite, or a pointer without
// aOwn or aRef. The writer leaves it out and a positional reader skips it
// too, so that both see the same values in the same places.
bool WriterSkips(TypeModel* types, SymTok member);

// A symbol's name into kTypedTextRoom bytes ("" for none).
void SymbolName(TypeModel* types, SymTok sym, CHAR* out);

// The platform service of the pool's host; raises 4 when there is none.
fiSys* FileServiceOf(Pool* pool);
// The scratch pool of the pool's host (temporary buffers); raises 4 when there is none.
Pool* HostPoolOf(Pool* pool);

constexpr UINT32 kTypedTextRoom = 256;  // texts of at most 255 characters (names, paths, enumerators)
constexpr UINT32 kHexMaxBytes = 127;    // the longest aHex array written

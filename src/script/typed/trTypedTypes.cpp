// The type lookups by convention of the typed text values: object-reference
// types, companion record types, dynamic array element types and enumerations,
// the kind of a value by its resolved type, and the bounds checks.
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spInstance.h"
#include "script/TypeModel.h"
#include "script/scSymbol.h"
#include "script/typed/trTyped.h"
#include "script/typed/trTypedLocal.h"

namespace {

constexpr const CHAR* kObjRefTypeName = "spObjRef";
constexpr const CHAR* kObjectClassName = "Object";

// Whether the symbol is the typedef named spObjRef.
bool IsObjRefTypedef(TypeModel* types, SymTok sym) {
  SymRecord* r = types->GetSymbol(sym);
  // A missing record, another tag or a missing name text leaves name null, and the return below
  // turns that into false before strcmp could read it.
  const CHAR* name = r && r->tag == scTagTypedef ? types->NameText(r->name) : nullptr;
  return name && std::strcmp(name, kObjRefTypeName) == 0;
}

}  // namespace

// Follows the chain of underlying types from the declared type down, since the typedef's name or
// the aRef attribute may sit on any link. With a typedef A over spObjRef, A fails both tests, the
// next link passes by name and the result is TRUE.
BOOL IsObjRefType(TypeModel* types, SymTok type) {
  SymTok sym = type;
  // The step limit ends a chain that loops through several symbols; the test for next == sym ends
  // one that points at itself.
  for (UINT32 steps = types->StepLimit(); sym && steps; --steps) {
    if (IsObjRefTypedef(types, sym) || types->FindAttribute(sym, "aRef")) return TRUE;
    SymTok next = types->GetUnderlyingType(sym);
    if (next == sym) break;
    sym = next;
  }
  return FALSE;
}

// A name longer than 63 characters is not looked up cut short: a cut name
// could match another class's record type.
BOOL FindClassTypeWithSuffix(TypeModel* types, spClass** cls, const CHAR* suffix, SymTok* type) {
  *type = 0;
  // On entry *cls is the class to start from. On success it becomes the class whose name plus
  // suffix was found, possibly an ancestor; on failure it is where the walk stopped, the class
  // named Object or null.
  spClass* c = *cls;
  for (; c && !(c->className && std::strcmp(c->className, kObjectClassName) == 0); c = c->superClass) {
    CHAR name[kIdentSize];
    const CHAR* className = c->className ? c->className.get() : "";
    size_t a = std::strlen(className), b = std::strlen(suffix);
    // The sum must leave one byte for the terminator. A name that is too long skips just this
    // class, as continue still moves on to the superclass.
    if (a + b >= sizeof(name)) continue;
    std::memcpy(name, className, a);
    std::memcpy(name + a, suffix, b + 1);
    SymTok found = types->FindTypeByName(name);
    if (found && types->IsStruct(found)) {
      *type = found;
      *cls = c;
      return TRUE;
    }
  }
  *cls = c;
  return FALSE;
}

namespace {

constexpr UINT32 kTypeNameRoom = 256;  // names of at most 255 characters

// The type named as sym's name followed by suffix; 0 when there is none or
// the name would be longer than 255 characters (never looked up cut short).
SymTok FindTypeWithSuffix(TypeModel* types, SymTok sym, const CHAR* suffix) {
  CHAR name[kTypeNameRoom];
  types->GetTypeName(sym, name, kTypeNameRoom);
  size_t a = std::strlen(name), b = std::strlen(suffix);
  // With the suffix Base, a name of 251 characters makes 255 and fits beside its zero byte; one of
  // 252 makes 256 and gives 0.
  if (a + b >= kTypeNameRoom) return 0;
  std::memcpy(name + a, suffix, b + 1);
  return types->FindTypeByName(name);
}

}  // namespace

// The suffix goes on the name of the declared type, not of the resolved pointer: a typedef Points
// for a pointer to a uArray class looks up PointsBase. ClassifyValue takes a pointer for which
// this gives 0 as trvPointer.
SymTok FindArrayElementType(TypeModel* types, spHandle*, SymTok declaredType) {
  SymTok resolved = types->ResolveType(declaredType);
  if (!types->IsPointer(resolved)) return 0;
  SymTok pointed = types->ResolveType(types->GetPointedType(resolved));
  if (!types->IsClass(pointed) || !types->IsKindOf(pointed, "uArray")) return 0;
  return FindTypeWithSuffix(types, declaredType, "Base");
}

SymTok FindEnumType(TypeModel* types, SymTok declaredType) {
  UINT32 base = types->GetBaseType(declaredType);
  if (base == symENUM) return types->ResolveType(declaredType);
  // The test goes by the numeric order of the sym constants, so a base outside symINT8 to
  // symUINT32 gives 0 without a lookup by name.
  if (base < symINT8 || base > symUINT32) return 0;
  return FindTypeWithSuffix(types, declaredType, "Enum");
}

// The element is set for fixed arrays and for pointers to a uArray, and stays 0 for other kinds.
// Only symINT32 is tested for an object reference, so an unsigned type stays trvUnsigned even with
// aRef. A base without a case keeps trvNone.
trValueType ClassifyValue(TypeModel* types, SymTok type, spHandle* owner) {
  trValueType v{trvNone, types->GetBaseType(type), types->ResolveType(type), 0};
  switch (v.base) {
    case symBOOLEAN:
      v.kind = trvBoolean;
      break;
    case symINT8:
    case symINT16:
      v.kind = trvSigned;
      break;
    case symINT32:
      v.kind = IsObjRefType(types, type) ? trvObjRef : trvSigned;
      break;
    case symUINT8:
    case symUINT16:
    case symUINT32:
      v.kind = trvUnsigned;
      break;
    case symFLOAT:
      v.kind = trvFloat;
      break;
    case symENUM:
      v.kind = trvEnum;
      break;
    case symARRAY:
      v.element = types->GetElementType(v.resolved);
      v.kind = types->GetBaseType(v.element) == symUINT8 ? trvText : trvArray;
      break;
    case symSTRUCT:
    case symCLASS:
      v.kind = trvFields;
      break;
    case symPOINTER:
      v.element = FindArrayElementType(types, owner, type);
      v.kind = v.element ? trvDynArray : trvPointer;
      break;
    case symSTRING:
      v.kind = trvString;
      break;
    default:
      break;
  }
  return v;
}

// Type facts

namespace {

// trTypeFacts::Attr indexes this table with a trAttr, so the order of the names must follow that
// enumeration.
constexpr const CHAR* kAttrNames[trAttrCount] = {"aNoWrite",      "aOwn",      "aRef",
                                                 "aNoFieldNames", "aFilename", "aHex"};

// The facts of the pass on this thread: those in use, and those set aside
// when more models came than are kept, which a typed operation up the stack
// may still hold until the pass ends.
struct trPassState {
  // Counts the nested passes on this thread; both lists are emptied when the outermost one ends.
  INT32 depth = 0;
  std::vector<std::unique_ptr<trTypeFacts>> facts;
  std::vector<std::unique_ptr<trTypeFacts>> dropped;
};

trPassState& PassState() {
  thread_local trPassState state;
  return state;
}

// Facts of more models than this are dropped together (a pass meets one or
// two models: the host's and a script's).
constexpr size_t kMostFacts = 8;

}  // namespace

trTypedPass::trTypedPass() { ++PassState().depth; }

trTypedPass::~trTypedPass() {
  trPassState& state = PassState();
  if (--state.depth > 0) return;
  state.facts.clear();
  state.dropped.clear();
}

// Destroys the facts in use at once, whatever the depth, so a reference got from TypeFactsOf must
// not be used after this call unless its facts had already been set aside in dropped.
void trTypedPass::Forget() { PassState().facts.clear(); }

// Facts are found by comparing the model's tables, not its address. They sit behind unique_ptr, so
// the returned reference stays good when the vector grows or its entries move to dropped.
trTypeFacts& TypeFactsOf(TypeModel* types) {
  trPassState& state = PassState();
  for (auto& f : state.facts)
    if (f->Serves(types)) return *f;
  // The ninth model sets the first eight aside instead of destroying them. The moves leave null
  // pointers behind, hence the clear.
  if (state.facts.size() >= kMostFacts) {
    for (auto& f : state.facts) state.dropped.push_back(std::move(f));
    state.facts.clear();
  }
  state.facts.push_back(std::make_unique<trTypeFacts>(types));
  return *state.facts.back();
}

void trTypeFacts::Take(TypeModel* types, Print* print) {
  for (UINT32 loc = 0; loc < 3; ++loc) {
    scSymbol* table = types->GetTable(loc);
    print[loc] = Print{types->scopes[loc], table, table ? table->index : 0};
  }
}

trTypeFacts::trTypeFacts(TypeModel* types) : types_(types) { Take(types, print_); }

bool trTypeFacts::Serves(TypeModel* types) {
  Print now[3];
  Take(types, now);
  for (UINT32 loc = 0; loc < 3; ++loc)
    if (now[loc].pool != print_[loc].pool || now[loc].table != print_[loc].table ||
        now[loc].index != print_[loc].index)
      return false;
  // Another model object may show the same three tables, so later lookups must go through the
  // caller's model and not the earlier one.
  types_ = types;
  return true;
}

// Two bits per attribute: the lower says it was looked up, the upper that it is set. For attribute
// 2 these are 16 and 32, so a set one stores 48 and an absent one 16. A UINT32 has room for 16
// attributes.
bool trTypeFacts::Attr(SymTok sym, trAttr attr) {
  UINT32& known = attrs_[sym];
  const UINT32 looked = 1u << (2 * attr), yes = looked << 1;
  if (!(known & looked)) known |= looked | (types_->GetAttributeBool(sym, kAttrNames[attr]) ? yes : 0);
  return (known & yes) != 0;
}

bool trTypeFacts::WriterSkips(SymTok member) {
  if (Attr(member, trAttrNoWrite)) return true;
  return Base(member) == symPOINTER && !Attr(member, trAttrOwn) && !Attr(member, trAttrRef);
}

// Member keeps a pointer to the returned value, so the map must not move its elements when it
// grows. The cache is keyed by type alone, which is why no owner is passed.
const trValueType& trTypeFacts::Value(SymTok type) {
  auto found = values_.find(type);
  if (found != values_.end()) return found->second;
  return values_.emplace(type, ClassifyValue(types_, type, nullptr)).first->second;
}

// Resolve, Base and Size store a result of 0 like any other, so a symbol without an answer is
// asked about once.
SymTok trTypeFacts::Resolve(SymTok sym) {
  auto found = resolved_.find(sym);
  if (found != resolved_.end()) return found->second;
  return resolved_.emplace(sym, types_->ResolveType(sym)).first->second;
}

UINT32 trTypeFacts::Base(SymTok sym) {
  auto found = bases_.find(sym);
  if (found != bases_.end()) return found->second;
  return bases_.emplace(sym, types_->GetBaseType(sym)).first->second;
}

UINT32 trTypeFacts::Size(SymTok sym) {
  auto found = sizes_.find(sym);
  if (found != sizes_.end()) return found->second;
  return sizes_.emplace(sym, types_->GetSize(sym)).first->second;
}

const trMemberFacts& trTypeFacts::Member(SymTok member) {
  auto found = members_.find(member);
  if (found != members_.end()) return found->second;
  // The writer relies on hasNext: the member without a next sibling is the one after which it
  // closes the class section.
  trMemberFacts m{member,
                  types_->GetDeclaredType(member),
                  types_->GetParent(member),
                  types_->GetFieldOffset(member),
                  Size(member),
                  Base(member),
                  types_->GetNextSibling(member) != 0,
                  Attr(member, trAttrNoWrite),
                  nullptr,
                  Name(member)};
  m.value = &Value(m.declared);
  return members_.emplace(member, std::move(m)).first->second;
}

const std::vector<SymTok>& trTypeFacts::Members(SymTok resolved) {
  auto found = memberLists_.find(resolved);
  if (found != memberLists_.end()) return found->second;
  std::vector<SymTok> list;
  UINT32 steps = types_->StepLimit();
  for (SymTok m = types_->GetFirstMember(resolved); m && steps;
       m = types_->GetNextMember(resolved, m), --steps)
    list.push_back(m);
  return memberLists_.emplace(resolved, std::move(list)).first->second;
}

// The map of the last record used is remembered, so a run of lookups in one record skips the outer
// search. A name that is not found is not stored and goes to the model again next time.
const trMemberFacts* trTypeFacts::Field(SymTok resolved, const CHAR* name) {
  if (!lastFields_ || lastFieldsOf_ != resolved) {
    lastFields_ = &fields_[resolved];
    lastFieldsOf_ = resolved;
  }
  FieldsByText& byName = *lastFields_;
  auto found = byName.find(std::string_view(name));
  if (found != byName.end()) return found->second;
  SymTok field = types_->FindField(resolved, name);
  if (!field) return nullptr;
  const trMemberFacts* member = &Member(field);
  byName.emplace(name, member);
  return member;
}

// Stores 0 both for an unknown name and for one that is not a struct or class, so neither is
// looked up twice.
SymTok trTypeFacts::ClassType(const CHAR* className) {
  auto found = classTypes_.find(std::string_view(className));
  if (found != classTypes_.end()) return found->second;
  SymTok type = types_->FindTypeByName(className);
  UINT32 base = type ? types_->GetBaseType(type) : 0;
  if (base != symSTRUCT && base != symCLASS) type = 0;
  classTypes_.emplace(className, type);
  return type;
}

const std::string& trTypeFacts::Name(SymTok sym) {
  auto found = names_.find(sym);
  if (found != names_.end()) return found->second;
  CHAR name[kTypedTextRoom];
  SymbolName(types_, sym, name);
  return names_.emplace(sym, name).first->second;
}

// The same rule as trTypeFacts::WriterSkips, asked of the model directly without a pass; a change
// to one must be made to the other. A pointer is written only when marked aOwn or aRef.
bool WriterSkips(TypeModel* types, SymTok member) {
  if (types->GetAttributeBool(member, "aNoWrite")) return true;
  return types->GetBaseType(member) == symPOINTER && !types->GetAttributeBool(member, "aOwn") &&
         !types->GetAttributeBool(member, "aRef");
}

bool RoomFor(UINT32 need, UINT32 size) {
  if (need <= size) return true;
  exTHROW(exErrBufferTooSmall);
  return false;
}

bool PartFits(UINT32 partOffset, UINT32 partSize, UINT32 size) {
  // Subtracting avoids an overflow in the sum: with size 16, offset 8 and part size 0xFFFFFFFC the
  // sum would wrap to 4 and pass, while here the part is compared with 8 and refused.
  if (partOffset <= size && partSize <= size - partOffset) return true;
  exTHROW(exErrBufferTooSmall);
  return false;
}

// The buffer at out must hold kTypedTextRoom characters. A symbol without a record is looked up as
// name 0.
void SymbolName(TypeModel* types, SymTok sym, CHAR* out) {
  SymRecord* r = types->GetSymbol(sym);
  types->GetNameText(r ? r->name : 0, out, kTypedTextRoom);
}

// Like HostPoolOf, raises exErrInvalidParam when the pool has no host or the host lacks what is
// asked for.
fiSys* FileServiceOf(Pool* pool) {
  spInstance* host = HostOfPool(pool);
  fiSys* fi = host ? host->GetFiSys() : nullptr;
  if (!fi) exTHROW(exErrInvalidParam);
  return fi;
}

Pool* HostPoolOf(Pool* pool) {
  spInstance* host = HostOfPool(pool);
  Pool* scratch = host ? host->pool.get() : nullptr;
  if (!scratch) exTHROW(exErrInvalidParam);
  return scratch;
}

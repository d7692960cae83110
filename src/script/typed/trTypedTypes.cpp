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
#include "script/typed/trTyped.h"
#include "script/typed/trTypedLocal.h"

namespace {

constexpr const CHAR* kObjRefTypeName = "spObjRef";
constexpr const CHAR* kObjectClassName = "Object";

// Whether the symbol is the typedef named spObjRef.
bool IsObjRefTypedef(TypeModel* types, SymTok sym) {
  SymRecord* r = types->GetSymbol(sym);
  const CHAR* name = r && r->tag == scTagTypedef ? types->NameText(r->name) : nullptr;
  return name && std::strcmp(name, kObjRefTypeName) == 0;
}

}  // namespace

BOOL IsObjRefType(TypeModel* types, SymTok type) {
  SymTok sym = type;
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
  spClass* c = *cls;
  for (; c && !(c->className && std::strcmp(c->className, kObjectClassName) == 0); c = c->superClass) {
    CHAR name[kIdentSize];
    const CHAR* className = c->className ? c->className.get() : "";
    size_t a = std::strlen(className), b = std::strlen(suffix);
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
  if (a + b >= kTypeNameRoom) return 0;
  std::memcpy(name + a, suffix, b + 1);
  return types->FindTypeByName(name);
}

}  // namespace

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
  if (base < symINT8 || base > symUINT32) return 0;
  return FindTypeWithSuffix(types, declaredType, "Enum");
}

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
  if (partOffset <= size && partSize <= size - partOffset) return true;
  exTHROW(exErrBufferTooSmall);
  return false;
}

void SymbolName(TypeModel* types, SymTok sym, CHAR* out) {
  SymRecord* r = types->GetSymbol(sym);
  types->GetNameText(r ? r->name : 0, out, kTypedTextRoom);
}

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

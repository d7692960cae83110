// FrameRarir: symbol look-ups through the engine's tables, the walks over
// scopes (outer blocks first, base classes first), engine objects known by
// their block headers, and string ids resolved through the owning pool's
// list of string tables.
#include "rarir/FrameRarir.h"

#include <cstddef>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/objects/StrTable.h"
#include "rarir/EngineMemory.h"

namespace {

// Symbol tables come from content: a chain of owners, siblings or base
// classes that loops ends after this many steps.
constexpr UINT32 kWalkLimit = 65536;

// A string id's table index lies in its top 12 bits; ids whose index is 0
// name no loaded table and read as empty.
constexpr UINT32 kStringTableShift = 20;
constexpr UINT32 kStringIndexMask = 0xFFFFFu;

}  // namespace

UINT32 FrameRarir::FrameAddress() const { return EngineAddress(frame); }

UINT32 FrameRarir::ThisObject() const { return ReadEngineWord(FrameAddress()); }

scSymbol* FrameRarir::TableOf(SymTok token) const {
  switch (SymLocOf(token)) {
    case scLocLocal:
      return localSymbols;
    case scLocGlobal:
      return globalSymbols;
    case scLocSystem:
      return systemSymbols;
    default:
      return nullptr;  // bits 11 name no table
  }
}

const SymRecord* FrameRarir::GetSymbol(SymTok token) const {
  if (token == 0) return nullptr;
  scSymbol* table = TableOf(token);
  if (!table) return nullptr;
  const UINT32 at = EngineAddress(table->Ops()->GetSymbolPtr(table, token));
  const UINT32 size = scSymbol::RecordSize(ReadEngineWord(at));
  if (size == 0 || !EngineRangeReadable(at, size)) return nullptr;
  return reinterpret_cast<const SymRecord*>(static_cast<uintptr_t>(at));
}

UINT32 FrameRarir::TagOf(SymTok token) const {
  const SymRecord* r = GetSymbol(token);
  return r ? r->tag : scTagFree;
}

SymTok FrameRarir::OwnerOf(SymTok token) const {
  const SymRecord* r = GetSymbol(token);
  return r ? r->parent : 0;
}

SymTok FrameRarir::ChildOf(SymTok token) const {
  const SymRecord* r = GetSymbol(token);
  return r ? r->child : 0;
}

SymTok FrameRarir::SuperOf(SymTok token) const {
  const SymClass* c = SymbolAs<SymClass>(GetSymbol(token), scTagClass);
  return c ? c->super : 0;
}

void FrameRarir::GetSymbolName(SymTok token, CHAR* buffer, UINT32 size) const {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  const SymRecord* r = GetSymbol(token);
  if (!r || r->name == 0) return;
  scSymbol* table = TableOf(token);
  table->Ops()->GetName(table, r->name, buffer, size);
  buffer[size - 1] = 0;
}

SymTok FrameRarir::FindClassSymbol(const CHAR* className) const {
  for (scSymbol* table : {localSymbols, globalSymbols, systemSymbols}) {
    if (!table) continue;
    if (SymTok found = table->Ops()->FindToken(table, className, scTagClass)) return found;
  }
  return 0;
}

SymTok FrameRarir::ObjectClass(UINT32 pointer) const {
  if (pointer < kBlockHeaderBytes) return 0;
  mmBlockHeader header;
  if (!ReadEngineBytes(pointer - kBlockHeaderBytes, &header, sizeof(header))) return 0;
  if (header.magic != mmBlockMagic || !(header.flags & mmfObject)) return 0;
  const UINT32 namePointer = ReadEngineWord(header.tag + static_cast<UINT32>(offsetof(spClass, className)));
  CHAR name[kIdentSize];
  ReadEngineText(namePointer, name, sizeof(name));
  return name[0] ? FindClassSymbol(name) : 0;
}

SymTok FrameRarir::GetTypeOf(SymTok token) const {
  const SymRecord* r = GetSymbol(token);
  if (!r) return 0;
  SymTok type = 0;
  switch (r->tag) {
    case scTagType:
      type = token;
      break;
    case scTagTypedef:
    case scTagField:
      type = static_cast<const SymField*>(r)->type;
      break;
    case scTagMethod:
      type = static_cast<const SymMethod*>(r)->returnType;
      break;
    case scTagClass:
      type = static_cast<const SymClass*>(r)->classType;
      break;
    default:
      return 0;
  }
  for (UINT32 steps = kWalkLimit; steps; --steps) {
    const SymField* t = SymbolAs<SymField>(GetSymbol(type), scTagTypedef);
    if (!t) return type;
    type = t->type;
  }
  return 0;
}

INT32 FrameRarir::ResolveKind(SymTok token) const {
  const SymTok type = token ? GetTypeOf(token) : 0;
  if (type == 0) return symVOID;
  const SymType* t = SymbolAs<SymType>(GetSymbol(type), scTagType);
  return t ? static_cast<INT32>(t->baseType) : 0;
}

SymTok FrameRarir::GetClassOf(SymTok token) const {
  const SymType* t = SymbolAs<SymType>(GetSymbol(GetTypeOf(token)), scTagType);
  return t && (t->baseType == symSTRUCT || t->baseType == symCLASS) ? t->target : 0;
}

SymTok FrameRarir::GetPointedType(SymTok token, UINT32 value) const {
  if (SymTok actual = ObjectClass(value)) return actual;
  const SymType* t = SymbolAs<SymType>(GetSymbol(GetTypeOf(token)), scTagType);
  return t && t->baseType == symPOINTER ? t->target : 0;
}

SymTok FrameRarir::OuterScope(SymTok scope, UINT32 tag) const {
  if (tag == scTagClass) return SuperOf(scope);
  const SymTok owner = OwnerOf(scope);
  return TagOf(owner) == scTagBlock ? owner : 0;
}

SymTok FrameRarir::FirstMember(SymTok scope) const {
  const UINT32 tag = TagOf(scope);
  switch (tag) {
    case scTagStruct:
    case scTagArgs:
      return ChildOf(scope);
    case scTagBlock:
    case scTagClass: {
      // The outermost block, or the topmost class, that has members.
      SymTok first = 0;
      SymTok s = scope;
      for (UINT32 steps = kWalkLimit; s && steps; --steps) {
        if (SymTok child = ChildOf(s)) first = child;
        s = OuterScope(s, tag);
      }
      return first;
    }
    default:
      return 0;
  }
}

SymTok FrameRarir::NextMember(SymTok scope, SymTok member) const {
  const SymRecord* m = GetSymbol(member);
  if (!m) return 0;
  if (m->next) return m->next;
  const UINT32 tag = TagOf(scope);
  if (tag != scTagClass && tag != scTagBlock) return 0;
  // The scope nearest to the member's own, on the way from `scope` to it,
  // that has members; none when the member's scope is not on that way.
  const SymTok owner = m->parent;
  SymTok inner = 0;
  SymTok s = scope;
  for (UINT32 steps = kWalkLimit; s && steps; --steps) {
    if (s == owner) return inner ? ChildOf(inner) : 0;
    if (ChildOf(s)) inner = s;
    s = OuterScope(s, tag);
  }
  return 0;
}

SymTok FrameRarir::FindField(const CHAR* name, SymTok scope) const {
  CHAR memberName[kSymbolNameChars];
  SymTok m = FirstMember(scope);
  for (UINT32 steps = kWalkLimit; m && steps; --steps) {
    if (TagOf(m) == scTagField) {
      GetSymbolName(m, memberName, sizeof(memberName));
      if (std::strcmp(memberName, name) == 0) return m;
    }
    m = NextMember(scope, m);
  }
  return 0;
}

SymTok FrameRarir::EnclosingOfTag(SymTok token, UINT32 tag) const {
  SymTok s = token;
  for (UINT32 steps = kWalkLimit; s && steps; --steps) {
    const SymRecord* r = GetSymbol(s);
    if (!r) return 0;
    if (r->tag == tag) return s;
    s = r->parent;
  }
  return 0;
}

void FrameRarir::ReadString(SymTok token, UINT32 stringId, CHAR* buffer, UINT32 size) const {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  if (stringId == 0) return;
  // The object that owns the string: the one that runs the stopped method,
  // the word at the frame offset of its class's object, which is the
  // frame's first word.
  if (!EnclosingOfTag(token, scTagClass)) return;
  const UINT32 object = ThisObject();
  if (object < kBlockHeaderBytes) return;
  const UINT32 pool = ReadEngineWord(object - kBlockHeaderBytes + offsetof(mmBlockHeader, pool));
  if (!pool) return;
  // The id's top bits index the string tables the pool's manager keeps (the
  // pool table); the entry must be a live pool with a string table.
  const UINT32 tableIndex = stringId >> kStringTableShift;
  if (tableIndex < 1) return;
  const UINT32 manager = ReadEngineWord(pool + offsetof(Pool, manager));
  if (!manager) return;
  const UINT32 poolTable = ReadEngineWord(manager + offsetof(mmSys, poolTable));
  const UINT32 capacity = ReadEngineWord(manager + offsetof(mmSys, poolTableCapacity));
  if (!poolTable || tableIndex >= capacity) return;
  const UINT32 named = ReadEngineWord(poolTable + tableIndex * 4);
  const UINT32 strTab = named ? ReadEngineWord(named + offsetof(Pool, root0)) : 0;
  if (!strTab) return;

  // The entry in the string table's buffer table (a whole entry inside the
  // table, its text zero-terminated), copied as StrTable::Get copies it.
  // The buffer table follows the string table's method-table word.
  const UINT32 table = strTab + static_cast<UINT32>(sizeof(spHandle));
  bufTable head;
  if (!ReadEngineBytes(table, &head, sizeof(head))) return;
  const UINT32 words = head.Words();
  const UINT32 index = stringId & kStringIndexMask;
  if (index < head.FirstEntry() || index >= words || words - index < 3) return;
  bufEntry entry;
  if (!ReadEngineBytes(table + index * 4, &entry, sizeof(entry))) return;
  if (entry.length == 0 || words - index < BufEntryWords(entry.length)) return;
  const UINT32 text = table + index * 4 + bufEntryHeader;
  if (ReadEngineUInt8(text + entry.length - 1u) != 0 || !EngineRangeReadable(text, entry.length)) return;
  const UINT32 n = entry.length < size ? entry.length : size;
  ReadEngineBytes(text, buffer, n);
  buffer[n - 1] = 0;
}

UINT32 FrameRarir::ReadValue(INT32 kind, UINT32 address, UINT32 previous) {
  switch (kind) {
    case symBOOLEAN:
    case symINT32:
    case symUINT32:
    case symFLOAT:
    case symENUM:
    case symPOINTER:
    case symSTRING:
    case kThisKind:
      return ReadEngineWord(address);
    case symINT8:
      return static_cast<UINT32>(ReadEngineInt8(address));
    case symUINT8:
      return ReadEngineUInt8(address);
    case symINT16:
      return static_cast<UINT32>(ReadEngineInt16(address));
    case symUINT16:
      return ReadEngineUInt16(address);
    case symARRAY:
    case symSTRUCT:
    case symCLASS:
      return address;
    default:
      return previous;
  }
}

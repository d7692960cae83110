// TypeModel: its scopes and lifetime, names and the scope walk of Lookup,
// packages, type interning and resolution, and IsAssignable.
#include "script/TypeModel.h"

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "platform/LowMemory.h"
#include "script/TypeModelLocal.h"

namespace {

// clang-format off
const CHAR* const kBaseTypeNames[symMAXENUM] = {
    "", "boolean", "int8", "uint8", "int16", "uint16", "int32", "uint32", "float",
    "enum", "array", "struct", "class", "pointer", "void", "string"};
const CHAR* const kScopeNames[scLocMax] = {"Local", "Global", "System"};

// The interned base types (base type, alignment, size) in baseTypes order;
// pointer to void (13, void, 4, 4) follows them.
struct BaseTypeSpec {
  UINT32 base, align, size;
};
constexpr BaseTypeSpec kBaseTypes[scBtPointerToVoid] = {
//   base        align size
    {symBOOLEAN, 4,    4},
    {symINT8,    1,    1},
    {symUINT8,   1,    1},
    {symINT16,   2,    2},
    {symUINT16,  2,    2},
    {symINT32,   4,    4},
    {symUINT32,  4,    4},
    {symFLOAT,   4,    4},
    {symSTRING,  4,    4},
    {symVOID,    0,    0},
};
// clang-format on

// A Type record's name: the base type code, then the low byte of its target
// token when that byte is not 0.
struct Signature {
  CHAR text[3];
  Signature(UINT32 base, SymTok target) {
    text[0] = static_cast<CHAR>(base);
    text[1] = static_cast<CHAR>(target & 0xFFu);
    text[2] = 0;
  }
};

bool IsIntegerBase(UINT32 base) { return base >= symINT8 && base <= symUINT32; }

// The System pool a pool names: its host's pool, where the engine's
// declarations are loaded.
Pool* SystemPoolOf(Pool* pool) {
  mmSys* manager = pool ? pool->manager.get() : nullptr;
  spInstance* host = manager ? manager->host.get() : nullptr;
  return host ? host->pool.get() : nullptr;
}

// The word at byte 44 of a record: the `type` of a Typedef, Field or
// Friend, the `target` of a Type, the `structType` of a Struct, the
// `returnType` of a Method, the `classType` of a Class.
SymTok TypeWord(const SymRecord* r) { return static_cast<const SymField*>(r)->type; }

}  // namespace

const CHAR* BaseTypeName(UINT32 baseType) { return baseType < symMAXENUM ? kBaseTypeNames[baseType] : ""; }

const CHAR* ScopeName(UINT32 loc) { return loc < scLocMax ? kScopeNames[loc] : ""; }

// Lifetime

TypeModel::TypeModel(Pool* forPool)
    : refCount(1),
      pool(forPool),
      openPackage(0),
      packageEnd(0),
      rarir(scLocLocal),
      scopes{},
      currentClass(0),
      fileFormat(FALSE),
      baseTypes{},
      builtins(0),
      tree(nullptr),
      packageLast(0),
      nameMemos(nullptr) {}

TypeModel* TypeModel::Create(Pool* pool, UINT32 theLoc, Pool* mainPool) {
  TypeModel* model = platform::LowNew<TypeModel>(pool);
  if (!model) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  exTRY {
    model->Open(theLoc, mainPool);
    exPopTry(FALSE);
  }
  exCATCH {
    platform::LowDelete(model);
    model = nullptr;
    exRethrow();
  }
  exEND
  return model;
}

void TypeModel::Open(UINT32 theLoc, Pool* mainPool) {
  Pool* own = pool;
  if (!own) {
    exTHROW(exErrInvalidParam);
    return;
  }
  PoolHold hold(own);
  if (scSymbol* table = PoolSymbolTable(own)) {
    rarir = table->type;
    scopes[rarir] = own;
    if (rarir == scLocSystem) {
      FindBaseTypes();
      return;
    }
  } else {
    if (theLoc >= scLocMax) {
      exTHROW(exErrInvalidParam);
      return;
    }
    spClass* cls = scSymbolClassDesc();
    table = static_cast<scSymbol*>(cls->vtbl->New(cls, own));
    if (!table) return;
    table->SetType(theLoc);
    rarir = theLoc;
    scopes[theLoc] = own;
    SymStr name = AddName(ScopeName(theLoc));
    SymTok root = 0;
    table = GetTable(theLoc);
    table = table->Ops()->AllocSymbol(table, scTagRoot, &root);
    table->SetRootId(root);
    SetName(root, name);
    if (theLoc == scLocSystem) {
      for (INT32 i = 0; i < scBtPointerToVoid; ++i)
        baseTypes[i] = InternType(kBaseTypes[i].base, 0, kBaseTypes[i].align, kBaseTypes[i].size);
      baseTypes[scBtPointerToVoid] = InternType(symPOINTER, baseTypes[scBtVoid], 4, 4);
      return;
    }
  }
  Pool* system = SystemPoolOf(own);
  scSymbol* systemTable = system != own ? PoolSymbolTable(system) : nullptr;
  if (systemTable && systemTable->type == scLocSystem) {
    scopes[scLocSystem] = system;
    FindBaseTypes();
  }
  if (rarir == scLocLocal && PoolSymbolTable(mainPool)) scopes[scLocGlobal] = mainPool;
}

// Looks the base types and scBuiltin up, never creating them.
void TypeModel::FindBaseTypes() {
  for (INT32 i = 0; i < scBtPointerToVoid; ++i)
    baseTypes[i] = FindType(kBaseTypes[i].base, 0, kBaseTypes[i].align, kBaseTypes[i].size);
  baseTypes[scBtPointerToVoid] = FindType(symPOINTER, baseTypes[scBtVoid], 4, 4);
  builtins = FindTypeByName("scBuiltin");
}

UINT32 TypeModel::AddRef() { return static_cast<UINT32>(++refCount); }

UINT32 TypeModel::Release() {
  INT32 left = --refCount;
  if (left <= 0) {
    platform::LowDelete(this);
    return 0;
  }
  return static_cast<UINT32>(left);
}

// Names and lookup

UINT32 TypeModel::StepLimit() {
  UINT32 limit = 1;
  for (UINT32 loc = 0; loc < scLocMax; ++loc)
    if (scSymbol* table = GetTable(loc)) limit += table->index / kSymMinRecordWords + 1;
  return limit;
}

const CHAR* TypeModel::NameText(SymStr name) {
  scSymbol* table = GetTable(SymLocOf(name));
  return table ? table->Ops()->GetNamePtr(table, name) : nullptr;
}

SymStr TypeModel::FindName(const CHAR* text) {
  for (UINT32 loc = 0; loc < scLocMax; ++loc) {
    scSymbol* table = GetTable(loc);
    if (SymStr name = table ? table->Ops()->FindName(table, text) : 0) return name;
  }
  return 0;
}

SymStr TypeModel::AddName(const CHAR* text) {
  scSymbol* table = GetTable(rarir);
  return table ? table->Ops()->AddName(table, text) : 0;
}

void TypeModel::SetName(SymTok sym, SymStr name) {
  SymRecord* r = GetSymbol(sym);
  if (!r) return;
  scSymbol* names = GetTable(SymLocOf(name));
  SymTok previous = names ? names->Ops()->SetToken(names, name, sym) : 0;
  r->name = name;
  r->nextSame = previous;
}

void TypeModel::ClearName(SymTok sym) {
  SymRecord* r = GetSymbol(sym);
  if (!r) return;
  if (nameMemos) ++nameMemos->generation;
  scSymbol* names = GetTable(SymLocOf(r->name));
  if (names && r->name) {
    SymTok head = names->Ops()->GetToken(names, r->name);
    if (head == sym) {
      names->Ops()->SetToken(names, r->name, r->nextSame);
    } else {
      UINT32 steps = StepLimit();
      for (SymRecord* p = GetSymbol(head); p && steps; p = GetSymbol(p->nextSame), --steps)
        if (p->nextSame == sym) {
          p->nextSame = r->nextSame;
          break;
        }
    }
  }
  r->name = 0;
  r->nextSame = 0;
}

BOOL TypeModel::SameName(SymStr a, SymStr b) {
  if (SymLocOf(a) == SymLocOf(b)) return SymStrIdOf(a) == SymStrIdOf(b);
  const CHAR* x = NameText(a);
  return TextEquals(x, NameText(b)) ? TRUE : FALSE;
}

void TypeModel::GetNameText(SymStr name, CHAR* buf, UINT32 len) { CopyText(buf, len, NameText(name)); }

void TypeModel::GetTypeName(SymTok sym, CHAR* buf, UINT32 len) {
  SymRecord* r = GetSymbol(sym);
  if (!r) return CopyText(buf, len, "");
  if (r->tag == scTagType) return CopyText(buf, len, BaseTypeName(static_cast<SymType*>(r)->baseType));
  CopyText(buf, len, NameText(r->name));
}

namespace {

// Walks the records named text, scope by scope along each name's chain of
// records, and answers the first non-zero answer of match(record, token);
// zero when none gives one.
// The matches only read records, so the scopes' tables stay where they are
// for the whole walk and are looked up once (GetSymbol's answers, without
// finding the table again at every step of a long chain).
template <class Match>
auto FirstNamed(TypeModel* m, const CHAR* text, Match match) -> decltype(match(nullptr, SymTok{})) {
  UINT32 steps = m->StepLimit();
  scSymbol* tables[scLocMax];
  for (UINT32 loc = 0; loc < scLocMax; ++loc) tables[loc] = m->GetTable(loc);
  auto record = [&tables](SymTok tok) -> SymRecord* {
    scSymbol* t = SymLocOf(tok) < scLocMax ? tables[SymLocOf(tok)] : nullptr;
    return t ? static_cast<SymRecord*>(t->Ops()->GetSymbolPtr(t, tok)) : nullptr;
  };
  for (UINT32 loc = 0; loc < scLocMax; ++loc) {
    scSymbol* table = tables[loc];
    if (!table) continue;
    SymTok tok = table->Ops()->GetToken(table, table->Ops()->FindName(table, text));
    for (SymRecord* r; steps && (r = record(tok)); tok = r->nextSame, --steps)
      if (auto found = match(r, tok)) return found;
  }
  return {};
}

// How ClassifyIdentifier takes a record of the name: its token kind and
// value, or 0 for a record it skips.
INT32 Classify(SymRecord* r, SymTok tok, UINT32* value) {
  switch (r->tag) {
    case scTagConstInt:
      *value = static_cast<UINT32>(static_cast<SymConstInt*>(r)->value);
      return scTokIntConst;
    case scTagEnumField:
      *value = static_cast<UINT32>(static_cast<SymEnumField*>(r)->value);
      return scTokIntConst;
    case scTagConstFloat:
      std::memcpy(value, &static_cast<SymConstFloat*>(r)->value, sizeof(UINT32));
      return scTokFloatConst;
    case scTagTypedef:
      *value = tok;
      return scTokTypeName;
    case scTagEnum:
      *value = static_cast<SymEnum*>(r)->enumType;
      return scTokTypeName;
    case scTagStruct:
      *value = static_cast<SymStruct*>(r)->structType;
      return scTokTypeName;
    case scTagClass:
      *value = static_cast<SymClass*>(r)->classType;
      return scTokTypeName;
    default:
      return 0;
  }
}

}  // namespace

// The type a Typedef, Enum, Struct or Class record of the name declares.
SymTok TypeModel::FindTypeByName(const CHAR* text) {
  return FirstNamed(this, text, [](SymRecord* r, SymTok tok) -> SymTok {
    UINT32 type = 0;
    return Classify(r, tok, &type) == scTokTypeName ? type : 0;
  });
}

// FirstNamed for ClassifyIdentifier with the parse's memos: a chain's walk
// stops where the chain remembered from an earlier walk begins, whose
// answer is known, so that a name many records share (a field of every
// class) is not walked again at each use. Classify answers non-zero by the
// record's tag alone, which is what lets an answer be remembered.
INT32 ClassifyRemembered(TypeModel* m, NameMemos* memos, const CHAR* text, UINT32* value) {
  UINT32 steps = m->StepLimit();
  for (UINT32 loc = 0; loc < scLocMax; ++loc) {
    scSymbol* table = m->GetTable(loc);
    if (!table) continue;
    const SymStr name = table->Ops()->FindName(table, text);
    const SymTok head = table->Ops()->GetToken(table, name);
    NameMemo* memo = nullptr;
    if (name) {
      auto found = memos->byName.find(name);
      if (found != memos->byName.end() && found->second.generation == memos->generation)
        memo = &found->second;
    }
    bool known = false;  // the rest of the chain is remembered to hold no match
    SymTok tok = head;
    for (SymRecord* r; steps && (r = m->GetSymbol(tok)); tok = r->nextSame, --steps) {
      if (memo && tok == memo->head) {
        if (!memo->match) {
          known = true;
          break;
        }
        if (SymRecord* kept = m->GetSymbol(memo->match)) {
          if (INT32 kind = Classify(kept, memo->match, value)) {
            memo->head = head;
            return kind;
          }
        }
        memo = nullptr;  // not what was remembered: walk on
      }
      if (INT32 kind = Classify(r, tok, value)) {
        if (name) memos->byName[name] = {head, tok, memos->generation};
        return kind;
      }
    }
    // A chain walked to its end (or to its remembered part) holds no match.
    if (name && steps && (known || !m->GetSymbol(tok))) memos->byName[name] = {head, 0, memos->generation};
  }
  return 0;
}

INT32 TypeModel::ClassifyIdentifier(const CHAR* text, UINT32* value) {
  UINT32 v = 0;
  const INT32 classified =
      nameMemos ? ClassifyRemembered(this, nameMemos, text, &v)
                : FirstNamed(this, text, [&](SymRecord* r, SymTok tok) { return Classify(r, tok, &v); });
  if (INT32 kind = classified) {
    if (value) *value = v;
    return kind;
  }
  SymStr name = AddName(text);
  if (value) *value = name;
  return scTokIdentifier;
}

// From the innermost scope outward: a block or argument record's children,
// then its parent; a method's arguments, then its class; a class's fields,
// its methods, then its superclass, and after the last superclass the
// scBuiltin struct; a struct's children only.
SymTok TypeModel::Lookup(SymStr name, SymTok rarirSym) {
  SymTok scope = rarirSym;
  for (UINT32 steps = StepLimit(); scope && steps; --steps) {
    SymRecord* r = GetSymbol(scope);
    if (!r) return 0;
    SymTok found = 0;
    switch (r->tag) {
      case scTagBlock:
      case scTagArgs:
        if ((found = FindInChain(r->child, name))) return found;
        scope = r->parent;
        break;
      case scTagMethod: {
        auto* m = static_cast<SymMethod*>(r);
        SymBlock* args = As<SymBlock>(m->args, scTagArgs);
        if (args && (found = FindInChain(args->child, name))) return found;
        scope = m->parent;
        break;
      }
      case scTagClass: {
        auto* c = static_cast<SymClass*>(r);
        if ((found = FindInChain(c->child, name)) || (found = FindInChain(c->methods, name))) return found;
        scope = As<SymClass>(c->super, scTagClass) ? c->super : GetCompoundSymbol(builtins);
        break;
      }
      case scTagStruct:
        return FindInChain(r->child, name);
      default:
        return 0;
    }
  }
  return 0;
}

SymTok TypeModel::FindInChain(SymTok first, SymStr name) {
  SymTok tok = first;
  for (UINT32 steps = StepLimit(); steps; --steps) {
    SymRecord* r = GetSymbol(tok);
    if (!r) break;
    if (SameName(r->name, name)) return tok;
    tok = r->next;
  }
  return 0;
}

SymTok TypeModel::FindMethod(SymTok cls, SymStr name) {
  SymClass* c = As<SymClass>(ClassRecord(cls), scTagClass);
  return c ? FindInChain(c->methods, name) : 0;
}

SymTok TypeModel::FindField(SymTok sym, const CHAR* text) {
  SymRecord* r = GetSymbol(sym);
  if (r && r->tag == scTagType) r = GetSymbol(static_cast<SymType*>(r)->target);
  if (!r || (r->tag != scTagStruct && r->tag != scTagClass)) return 0;
  UINT32 steps = StepLimit();
  // A struct's fields; a class's, then its superclasses', nearest first.
  // Each holder counts as a step, so that a superclass loop of classes
  // without fields ends too.
  for (SymRecord* holder = r; holder && steps;) {
    --steps;
    SymTok tok = holder->child;
    for (SymRecord* f; steps && (f = GetSymbol(tok)); tok = f->next, --steps)
      if (f->tag == scTagField && TextEquals(NameText(f->name), text)) return tok;
    if (holder->tag != scTagClass) break;
    holder = As<SymClass>(static_cast<SymClass*>(holder)->super, scTagClass);
  }
  return 0;
}

// Packages

namespace {

bool InRange(SymTok package, SymTok rangeEnd, SymTok tok) {
  return SymLocOf(tok) == SymLocOf(package) && SymWordOf(tok) >= SymWordOf(package) &&
         SymWordOf(tok) <= SymWordOf(rangeEnd);
}

}  // namespace

SymTok TypeModel::FindPackage(SymStr name) {
  UINT32 steps = StepLimit();
  for (UINT32 loc = scLocLocal; loc <= scLocGlobal; ++loc) {
    scSymbol* table = GetTable(loc);
    SymRecord* root = table ? GetSymbol(table->rootId) : nullptr;
    SymTok tok = root ? root->child : 0;
    for (SymRecord* r; steps && (r = GetSymbol(tok)); tok = r->next, --steps)
      if (r->tag == scTagPackage && SameName(r->name, name)) return tok;
  }
  return 0;
}

SymTok TypeModel::PackageOf(SymTok tok) {
  UINT32 steps = StepLimit();
  for (UINT32 loc = scLocLocal; loc <= scLocGlobal; ++loc) {
    scSymbol* table = GetTable(loc);
    SymRecord* root = table ? GetSymbol(table->rootId) : nullptr;
    SymTok package = root ? root->child : 0;
    for (SymRecord* r; steps && (r = GetSymbol(package)); package = r->next, --steps)
      if (r->tag == scTagPackage && InRange(package, static_cast<SymPackage*>(r)->rangeEnd, tok))
        return package;
  }
  return 0;
}

SymTok TypeModel::FindDependentPackage(SymStr name) {
  if (openPackage) return 0;
  SymTok package = FindPackage(name);
  SymPackage* p = As<SymPackage>(package, scTagPackage);
  if (!p) return 0;
  const SymTok end = p->rangeEnd;
  SymbolIterator it;
  it.Init(this);
  for (SymTok tok; (tok = it.Next());) {
    if (InRange(package, end, tok)) continue;
    SymRecord* r = GetSymbol(tok);
    bool refers = false;
    switch (r->tag) {
      case scTagType:
      case scTagTypedef:
      case scTagField:
      case scTagStruct:
      case scTagMethod:
      case scTagFriend:
        refers = InRange(package, end, TypeWord(r));
        break;
      case scTagEnum:
        refers = InRange(package, end, static_cast<SymEnum*>(r)->enumType);
        break;
      case scTagClass:
        refers = InRange(package, end, static_cast<SymClass*>(r)->classType) ||
                 InRange(package, end, static_cast<SymClass*>(r)->super);
        break;
      default:
        break;
    }
    if (refers) return PackageOf(tok);
  }
  return 0;
}

// Types

namespace {

bool TypeMatches(const SymRecord* r, UINT32 base, SymTok target, UINT32 align, UINT32 size) {
  if (!r || r->tag != scTagType) return false;
  auto* t = static_cast<const SymType*>(r);
  return t->baseType == base && t->target == target && t->align == align && t->size == size;
}

// Adds a chain's Type record to its memo, in front of those of its key.
void RememberType(TypeChainMemo& memo, const SymRecord* r, SymTok tok, UINT32 fromEnd) {
  if (r->tag != scTagType) return;
  auto* t = static_cast<const SymType*>(r);
  memo.byKey.AddFront({t->baseType, t->target, t->align}, tok, fromEnd);
}

// FirstNamed for FindType with the parse's memos: a signature name is shared
// by every type whose target has the same low byte, so that its chain grows
// with the declarations; a walk goes only as far as the remembered chain's
// first record, and the rest is answered from the memo by the full key.
SymTok FindTypeRemembered(TypeModel* m, NameMemos* memos, const CHAR* text, UINT32 base, SymTok target,
                          UINT32 align, UINT32 size) {
  UINT32 steps = m->StepLimit();
  for (UINT32 loc = 0; loc < scLocMax; ++loc) {
    scSymbol* table = m->GetTable(loc);
    if (!table) continue;
    const SymStr name = table->Ops()->FindName(table, text);
    const SymTok head = table->Ops()->GetToken(table, name);
    TypeChainMemo* memo = nullptr;
    if (name) {
      auto found = memos->typeChains.find(name);
      if (found != memos->typeChains.end() && found->second.generation == memos->generation &&
          !m->GetSymbol(found->second.end))
        memo = &found->second;
    }
    if (memo) {
      // The records made since: in front of the remembered chain.
      std::vector<std::pair<SymTok, const SymRecord*>> fresh;
      SymTok tok = head;
      UINT32 budget = steps;
      for (const SymRecord* r; tok != memo->head && budget && (r = m->GetSymbol(tok));
           tok = r->nextSame, --budget)
        fresh.push_back({tok, r});
      if (tok == memo->head && budget) {
        SymTok answer = 0;
        UINT32 at = 0;  // the answer's place from the chain's front
        for (UINT32 i = 0; i < fresh.size() && !answer; ++i)
          if (TypeMatches(fresh[i].second, base, target, align, size)) {
            answer = fresh[i].first;
            at = i;
          }
        if (!answer) {
          for (UINT32 i = memo->byKey.Newest({base, target, align}); i != TypeChainIndex::kNone;
               i = memo->byKey.At(i).older) {
            const TypeChainIndex::Entry& kept = memo->byKey.At(i);
            if (TypeMatches(m->GetSymbol(kept.tok), base, target, align, size)) {
              answer = kept.tok;
              at = static_cast<UINT32>(fresh.size()) + memo->length - 1 - kept.fromEnd;
              break;
            }
          }
        }
        for (size_t i = fresh.size(); i-- > 0;)
          RememberType(*memo, fresh[i].second, fresh[i].first, memo->length++);
        memo->head = head;
        if (answer && at < steps) return answer;
        const UINT32 walked = memo->length;
        if (walked >= steps) return 0;
        steps -= walked;
        continue;
      }
      memos->typeChains.erase(name);
    }
    // The whole chain, remembered when it ends on a missing record.
    std::vector<std::pair<SymTok, const SymRecord*>> chain;
    SymTok tok = head;
    SymTok answer = 0;
    for (const SymRecord* r; steps && (r = m->GetSymbol(tok)); tok = r->nextSame, --steps) {
      chain.push_back({tok, r});
      if (!answer && TypeMatches(r, base, target, align, size)) answer = tok;
      if (answer && !name) return answer;
    }
    if (name && !m->GetSymbol(tok)) {
      TypeChainMemo& made = memos->typeChains[name];
      made = TypeChainMemo{head, tok, 0, memos->generation, {}};
      for (size_t i = chain.size(); i-- > 0;)
        RememberType(made, chain[i].second, chain[i].first, made.length++);
    }
    if (answer) return answer;
  }
  return 0;
}

}  // namespace

namespace {
// A key's first slot: the hash's high half folded into the low bits that the
// mask keeps.
size_t TypeChainHome(const TypeChainKey& key, size_t mask) {
  const size_t h = TypeChainKeyHash{}(key);
  return (h ^ (h >> 32)) & mask;
}
}  // namespace

void TypeChainIndex::AddFront(const TypeChainKey& key, SymTok tok, UINT32 fromEnd) {
  if ((keys_ + 1) * 2 > slots_.size()) Grow();
  const size_t mask = slots_.size() - 1;
  size_t at = TypeChainHome(key, mask);
  while (slots_[at].newest != kNone && !(slots_[at].key == key)) at = (at + 1) & mask;
  Slot& slot = slots_[at];
  if (slot.newest == kNone) {
    slot.key = key;
    ++keys_;
  }
  entries_.push_back({tok, fromEnd, slot.newest});
  slot.newest = static_cast<UINT32>(entries_.size() - 1);
}

UINT32 TypeChainIndex::Newest(const TypeChainKey& key) const {
  if (slots_.empty()) return kNone;
  const size_t mask = slots_.size() - 1;
  for (size_t at = TypeChainHome(key, mask);; at = (at + 1) & mask) {
    if (slots_[at].newest == kNone) return kNone;
    if (slots_[at].key == key) return slots_[at].newest;
  }
}

void TypeChainIndex::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{{}, kNone});
  const size_t mask = slots_.size() - 1;
  for (const Slot& kept : old) {
    if (kept.newest == kNone) continue;
    size_t at = TypeChainHome(kept.key, mask);
    while (slots_[at].newest != kNone) at = (at + 1) & mask;
    slots_[at] = kept;
  }
}

SymTok TypeModel::FindType(UINT32 base, SymTok target, UINT32 align, UINT32 size) {
  Signature sig(base, target);
  if (nameMemos) return FindTypeRemembered(this, nameMemos, sig.text, base, target, align, size);
  return FirstNamed(this, sig.text, [&](SymRecord* r, SymTok tok) -> SymTok {
    return TypeMatches(r, base, target, align, size) ? tok : 0;
  });
}

SymTok TypeModel::InternType(UINT32 base, SymTok target, UINT32 align, UINT32 size) {
  if (SymTok found = FindType(base, target, align, size)) return found;
  scSymbol* table = GetTable(rarir);
  if (!table) return 0;
  SymStr name = table->Ops()->AddName(table, Signature(base, target).text);
  SymTok tok = 0;
  table->Ops()->AllocSymbol(table, scTagType, &tok);
  SymType* t = As<SymType>(tok, scTagType);
  if (!t) return 0;
  t->baseType = base;
  t->target = target;
  t->align = align;
  t->size = size;
  SetName(tok, name);
  return tok;
}

SymTok TypeModel::PointerTo(SymTok type) { return InternType(symPOINTER, type, 4, 4); }

// The size wraps in 32 bits, as the stored size word does.
SymTok TypeModel::ArrayOf(SymTok type, UINT32 count) {
  return InternType(symARRAY, type, GetAlignment(type), count * GetSize(type));
}

// As GetDeclaredType, but a Typedef stands for the type it names.
SymTok TypeModel::GetUnderlyingType(SymTok sym) {
  SymField* d = As<SymField>(sym, scTagTypedef);
  return d ? d->type : GetDeclaredType(sym);
}

SymTok TypeModel::ResolveType(SymTok sym) {
  SymTok tok = GetUnderlyingType(sym);
  for (UINT32 steps = StepLimit(); steps; --steps) {
    SymRecord* r = GetSymbol(tok);
    if (!r) return 0;
    if (r->tag == scTagType) return tok;
    if (r->tag != scTagTypedef) return 0;
    tok = static_cast<SymField*>(r)->type;
  }
  return 0;
}

SymTok TypeModel::GetDeclaredType(SymTok sym) {
  SymRecord* r = GetSymbol(sym);
  if (!r) return 0;
  switch (r->tag) {
    case scTagType:
    case scTagTypedef:
      return sym;
    case scTagField:
      return static_cast<SymField*>(r)->type;
    case scTagMethod:
      return static_cast<SymMethod*>(r)->returnType;
    default:
      return 0;
  }
}

SymTok TypeModel::GetPointedType(SymTok type) {
  SymType* t = As<SymType>(ResolveType(type), scTagType);
  return t ? t->target : 0;
}

SymTok TypeModel::GetElementType(SymTok type) { return GetPointedType(type); }

SymTok TypeModel::GetCompoundSymbol(SymTok sym) {
  SymType* t = As<SymType>(ResolveType(sym), scTagType);
  if (!t || (t->baseType != symENUM && t->baseType != symSTRUCT && t->baseType != symCLASS)) return 0;
  return t->target;
}

UINT32 TypeModel::GetBaseType(SymTok sym) {
  SymType* t = As<SymType>(ResolveType(sym), scTagType);
  return t ? t->baseType : static_cast<UINT32>(symVOID);
}

UINT32 TypeModel::GetSize(SymTok sym) {
  SymRecord* r = GetSymbol(sym);
  if (!r) return 0;
  switch (r->tag) {
    case scTagType:
      return static_cast<SymType*>(r)->size;
    case scTagTypedef:
    case scTagField:
      return static_cast<SymField*>(r)->size;
    case scTagEnum:
      return 4;
    case scTagStruct:
      return static_cast<SymStruct*>(r)->size;
    case scTagBlock:
    case scTagArgs:
      return static_cast<SymBlock*>(r)->size;
    case scTagClass:
      return static_cast<SymClass*>(r)->size;
    default:
      return 0;
  }
}

UINT32 TypeModel::GetAlignment(SymTok sym) {
  switch (GetTag(sym)) {
    case scTagType:
    case scTagTypedef:
    case scTagField: {
      SymType* t = As<SymType>(ResolveType(sym), scTagType);
      return t ? t->align : 0;
    }
    case scTagEnum:
      return 4;
    default:
      return 0;
  }
}

UINT32 TypeModel::GetFieldOffset(SymTok sym) {
  SymField* f = As<SymField>(sym, scTagField);
  return f ? f->offset : 0;
}

SymTok TypeModel::GetThisType(SymTok rarirSym) {
  SymTok tok = rarirSym;
  for (UINT32 steps = StepLimit(); steps; --steps) {
    SymRecord* r = GetSymbol(tok);
    if (!r) return 0;
    if (r->tag == scTagClass) return PointerTo(static_cast<SymClass*>(r)->classType);
    tok = r->parent;
  }
  return 0;
}

SymTok TypeModel::GetSuperType(SymTok thisType) {
  if (GetBaseType(thisType) != symPOINTER) return 0;
  SymClass* c = As<SymClass>(ClassRecord(GetPointedType(thisType)), scTagClass);
  SymClass* super = c ? As<SymClass>(c->super, scTagClass) : nullptr;
  return super ? PointerTo(super->classType) : 0;
}

namespace {

// The pointer rule: `to` resolves to a pointer type.
BOOL PointerAssignable(TypeModel* m, SymTok to, SymTok from, UINT32* conversion) {
  SymTok want = m->ResolveType(m->GetPointedType(to));
  SymTok have = 0;
  switch (m->GetBaseType(from)) {
    case symPOINTER:
    case symARRAY:
      have = m->ResolveType(m->GetPointedType(from));
      break;
    case symSTRING: {
      UINT32 b = m->GetBaseType(want);
      if (conversion && (b == symINT8 || b == symUINT8)) *conversion = scConvStringToBytes;
      return FALSE;
    }
    default:
      return FALSE;
  }
  if (want && want == have) return TRUE;
  UINT32 wantBase = m->GetBaseType(want), haveBase = m->GetBaseType(have);
  if (wantBase == symCLASS && haveBase == symCLASS) {
    SymTok target = m->GetCompoundSymbol(want);
    SymTok cls = m->GetCompoundSymbol(have);
    for (UINT32 steps = m->StepLimit(); cls && steps; --steps) {
      if (cls == target) return TRUE;
      SymClass* c = m->As<SymClass>(cls, scTagClass);
      cls = c ? c->super : 0;
    }
  }
  return wantBase == symVOID || haveBase == symVOID ? TRUE : FALSE;
}

}  // namespace

BOOL TypeModel::IsAssignable(SymTok to, SymTok from, UINT32* conversion) {
  if (conversion) *conversion = scConvNone;
  SymTok t = ResolveType(to), f = ResolveType(from);
  if (!t || !f) return FALSE;
  if (t == f) return TRUE;
  SymType* tt = As<SymType>(t, scTagType);
  SymType* ft = As<SymType>(f, scTagType);
  const UINT32 tb = tt->baseType, fb = ft->baseType;
  if (tb != fb) {
    if (tb == symBOOLEAN) return IsIntegerBase(fb) ? TRUE : FALSE;
    if (IsIntegerBase(tb) || tb == symENUM) return IsIntegerBase(fb) || fb == symENUM ? TRUE : FALSE;
    if (tb == symFLOAT) {
      if (!IsIntegerBase(fb)) return FALSE;
      if (conversion) *conversion = scConvIntToFloat;
      return TRUE;
    }
    if (tb == symPOINTER) return PointerAssignable(this, t, f, conversion);
    return FALSE;
  }
  switch (tb) {
    case symARRAY: {
      const UINT32 toSize = tt->size, fromSize = ft->size;
      SymTok toElem = ResolveType(tt->target);
      return toElem && toElem == ResolveType(ft->target) && toSize == fromSize ? TRUE : FALSE;
    }
    case symPOINTER:
      return PointerAssignable(this, t, f, conversion);
    case symENUM:
    case symSTRUCT:
    case symCLASS:
      return tt->target == ft->target ? TRUE : FALSE;
    default:
      return TRUE;
  }
}

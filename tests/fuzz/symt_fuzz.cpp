// libFuzzer target for the 'SymT' chunk and the 'strT' chunk after it: the
// fuzz bytes are read into a new symbol table of a pool. The read either
// answers FALSE, raises 12, or gives a table over which a type model then
// runs its queries with every word of the table taken as a token (every
// record it answers lies whole inside the words in use, every name is a
// terminated text, every walk ends), whose string table still passes the
// check of a read table after those queries added names and types, and
// which writes a pair that reads back to the same bytes.
//
// Engine code runs on a low stack: one platform::LowThread, started with
// the first input, makes the host and then runs every input while the
// fuzzer's thread waits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmLow.h"
#include "core/objects/StrTable.h"
#include "core/objects/bufTable.h"
#include "script/TypeModel.h"
#include "tests/fuzz/ChunkFuzz.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/ByteStream.h"
#include "tests/support/TestHost.h"

namespace {

// Ends the run with the line of the failed check.
void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "symt_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

// A record answered for a token lies whole inside the words in use.
void CheckRecord(TypeModel* m, SymTok tok) {
  SymRecord* r = m->GetSymbol(tok);
  if (!r) return;
  scSymbol* t = m->GetTable(SymLocOf(tok));
  const UINT8* begin = reinterpret_cast<const UINT8*>(t) + kSymHeaderWords * 4;
  const UINT8* end = reinterpret_cast<const UINT8*>(t) + t->index * 4;
  const UINT8* at = reinterpret_cast<const UINT8*>(r);
  Check(at >= begin && at + scSymbol::RecordSize(r->tag) <= end && t->index * 4 <= BlockHeader(t)->size);
}

void CheckName(TypeModel* m, SymStr name) {
  CHAR small[8];
  m->GetNameText(name, small, sizeof(small));
  Check(std::strlen(small) < sizeof(small));
  const CHAR* text = m->NameText(name);
  if (text) Check(m->SameName(name, name));
}

// Every query of the model on one token, with `other` as a second argument.
void Query(TypeModel* m, SymTok tok, SymTok other) {
  CheckRecord(m, tok);
  SymRecord* r = m->GetSymbol(tok);
  SymStr name = r ? r->name : 0;
  CheckName(m, name);
  CHAR buffer[32];
  m->GetTypeName(tok, buffer, sizeof(buffer));
  for (SymTok t :
       {m->GetUnderlyingType(tok), m->ResolveType(tok), m->GetDeclaredType(tok), m->GetPointedType(tok),
        m->GetCompoundSymbol(tok), m->GetFirstChild(tok), m->GetNextSibling(tok), m->GetParent(tok),
        m->Lookup(name, tok), m->FindInChain(tok, name), m->FindMethod(tok, name), m->FindField(tok, "x"),
        m->PackageOf(tok), m->ClassRecord(tok), m->EnumRecord(tok), m->FindEnumFieldByValue(tok, 0),
        m->FindAttribute(tok, "x"), m->GetArgType(tok, 1)})
    CheckRecord(m, t);
  m->GetBaseType(tok);
  m->GetSize(tok);
  m->GetAlignment(tok);
  m->GetFieldOffset(tok);
  m->CountChildren(tok);
  m->GetArgCount(tok);
  m->GetFloatArgMask(tok);
  m->GetMethodIndex(tok);
  m->GetSlotCount(tok);
  m->GetEnumValue(tok, "x");
  m->GetEnumFieldValue(tok);
  m->IsKindOf(tok, "x");
  GUID guid;
  m->GetUuid(tok, &guid);
  for (BOOL (TypeModel::*p)(SymTok) :
       {&TypeModel::IsType,          &TypeModel::IsInteger,    &TypeModel::IsSigned,
        &TypeModel::IsFloat,         &TypeModel::IsBoolean,    &TypeModel::IsString,
        &TypeModel::IsArithmetic,    &TypeModel::IsScalar,     &TypeModel::IsLogical,
        &TypeModel::IsPointer,       &TypeModel::IsArray,      &TypeModel::IsEnum,
        &TypeModel::IsStruct,        &TypeModel::IsClass,      &TypeModel::IsArgument,
        &TypeModel::IsLocal,         &TypeModel::IsClassField, &TypeModel::IsBuiltinModule,
        &TypeModel::IsVirtualMethod, &TypeModel::IsFinalMethod})
    (m->*p)(tok);
  UINT32 conversion = 0;
  m->IsAssignable(tok, other, &conversion);
  Check(conversion <= scConvIntToFloat);
  m->GetAttributeText(tok, "x", buffer, sizeof(buffer));
  Check(std::strlen(buffer) < sizeof(buffer));
  m->GetAttributeBool(tok, "x");
  m->GetAttributeInt(tok, "x", 0);
  INT32 members = 0;
  for (SymTok f = m->GetFirstMember(tok); f && members < 64; f = m->GetNextMember(tok, f), ++members)
    CheckRecord(m, f);
  // These may make types and names: the table grows under the walk.
  CheckRecord(m, m->GetThisType(tok));
  CheckRecord(m, m->GetSuperType(tok));
}

void RunOne(const std::vector<UINT8>& bytes) {
  ChunkPool p;
  Pool* pool = p.pool;
  scSymbol* t = nullptr;
  BOOL ok = FALSE;
  INT32 code = p.Read(scSymbolClassDesc(), bytes, &t, &ok);
  Check(code == exErrNone || code == exErrFileCorrupt);
  Check(t == pool->root3.get());
  if (ok) {
    TypeModel* m = TypeModel::Create(pool, scLocLocal, nullptr);
    const UINT32 loc = t->type;
    Check(m->rarir == loc);
    // The table's own operations.
    UINT32 packages = t->Ops()->GetPackageCount(t);
    for (UINT32 i = 0; i <= packages && i < 16; ++i) {
      CHAR name[16];
      SymTok package = t->Ops()->GetPackageSymbol(t, i, name, sizeof(name));
      Check((package != 0) == (i < packages) && std::strlen(name) < sizeof(name));
      if (package) m->FindDependentPackage(m->GetSymbol(package)->name);
    }
    // Every word in use as a token, and a word beyond.
    const UINT32 words = t->index;
    SymTok previous = 0;
    for (UINT32 w = 0; w <= words; ++w) {
      SymTok tok = MakeSymTok(loc, w);
      Query(m, tok, previous);
      previous = tok;
      t = PoolSymbolTable(pool);
      SymRecord* r = m->GetSymbol(tok);
      const CHAR* text = r ? m->NameText(r->name) : nullptr;
      if (text) {
        SymTok found = t->Ops()->FindToken(t, text, r->tag);
        CheckRecord(m, found);
        UINT32 value = 0;
        m->ClassifyIdentifier(text, &value);
        m->FindTypeByName(text);
      }
    }
    SymbolIterator it;
    it.Init(m);
    for (SymTok tok; (tok = it.Next());) CheckRecord(m, tok);
    ByteStream listing;
    m->ListSymbols(&listing);
    m->Release();
    // The pair written reads back and writes the same bytes.
    t = PoolSymbolTable(pool);
    Check(t->strTab && BufTableCheck(t->strTab->GetBufTab()));
    ByteStream out;
    Check(t->Ops()->SerializeToFile(t, &out));
    scSymbol* back = nullptr;
    BOOL read = FALSE;
    Check(p.Read(scSymbolClassDesc(), out.bytes, &back, &read) == 0 && read);
    ByteStream second;
    Check(back->Ops()->SerializeToFile(back, &second) && second.bytes == out.bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<UINT8> bytes(data, data + size);
  Runner().Run([&] { RunOne(bytes); });
  return 0;
}

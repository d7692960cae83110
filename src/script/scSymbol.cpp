// scSymbol: records and their tokens, names through the table's own string
// table, packages of the root, the 'SymT' chunk both ways, the replaced
// spHandle operations and the descriptor whose New makes a pool's root 3.
#include "script/scSymbol.h"

#include <atomic>
#include <cstring>

#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/objects/StrTable.h"
#include "core/prefs/BuilderPrefs.h"
#include "platform/LowMemory.h"
#include "script/scDebugLink.h"

namespace {

std::atomic<scSymbolLoadHook> g_symbolLoadHook{nullptr};

// Record bytes by tag (binding); 0 for scTagFree.
// clang-format off
constexpr UINT8 kRecordSize[scTagMax] = {
//  Free ConstInt ConstFloat Type Typedef EnumField Enum Field Struct Block Args Method Class Uuid Import Package Root Friend Attr
    0,   44,      44,        56,  60,     48,       44,  60,   48,    48,   48,  68,    72,   56,  52,    44,     40,  48,    44};
// clang-format on
static_assert(kRecordSize[scTagConstInt] == sizeof(SymConstInt) && kRecordSize[scTagType] == sizeof(SymType));
static_assert(kRecordSize[scTagTypedef] == sizeof(SymField) && kRecordSize[scTagField] == sizeof(SymField));
static_assert(kRecordSize[scTagEnumField] == sizeof(SymEnumField) &&
              kRecordSize[scTagEnum] == sizeof(SymEnum));
static_assert(kRecordSize[scTagStruct] == sizeof(SymStruct) && kRecordSize[scTagArgs] == sizeof(SymBlock));
static_assert(kRecordSize[scTagMethod] == sizeof(SymMethod) && kRecordSize[scTagClass] == sizeof(SymClass));
static_assert(kRecordSize[scTagUuid] == sizeof(SymUuid) && kRecordSize[scTagImport] == sizeof(SymImport));
static_assert(kRecordSize[scTagPackage] == sizeof(SymPackage) && kRecordSize[scTagRoot] == sizeof(SymRecord));
static_assert(kRecordSize[scTagFriend] == sizeof(SymFriend) && kRecordSize[scTagAttr] == sizeof(SymAttr));

// A chunk's records are read in steps that grow with what arrived, so that
// a size beyond the stream's data costs no more memory than the data.
constexpr UINT32 kReadStep = 65536;

// The words in use that lie inside the block.
UINT32 UsedWords(const scSymbol* self) {
  UINT32 inBlock = BlockHeader(self)->size / 4;
  return self->index < inBlock ? self->index : inBlock;
}

// Chains (siblings, names) hold distinct records of one table; a walk that
// takes more steps than the table has records is in a loop of a damaged table.
UINT32 ChainLimit(const scSymbol* self) { return UsedWords(self) / kSymMinRecordWords + 1; }

SymRecord* Record(scSymbol* self, SymTok tok) {
  return static_cast<SymRecord*>(scSymbol::GetSymbolPtr(self, tok));
}

// The text of a name of this table, or null.
const CHAR* NameText(scSymbol* self, SymStr name, UINT32* length) {
  if (SymStrIdOf(name) == 0 || SymLocOf(name) != self->type || !self->strTab) return nullptr;
  return StrTable::Text(self->strTab, SymStrIdOf(name), length);
}

// The string-table entry of a name of this table, or 0 when it names none.
UINT32 NameEntry(scSymbol* self, SymStr name) {
  UINT32 id = SymStrIdOf(name);
  if (id == 0 || SymLocOf(name) != self->type || !self->strTab) return 0;
  return BufTableHeader(self->strTab->GetBufTab(), id) ? id : 0;
}

// Restores the pool's root 0 when a string table of another owner was made.
class RootZeroKeeper {
 public:
  explicit RootZeroKeeper(Pool* pool) : pool_(pool), kept_(pool->root0) {}
  ~RootZeroKeeper() { pool_->root0 = kept_; }
  RootZeroKeeper(const RootZeroKeeper&) = delete;
  RootZeroKeeper& operator=(const RootZeroKeeper&) = delete;

 private:
  Pool* pool_;
  StrTable* kept_;
};

StrTable* NewOwnStrTable(Pool* pool) {
  RootZeroKeeper keep(pool);
  spClass* cls = StrTableClassDesc();
  return static_cast<StrTable*>(cls->vtbl->New(cls, pool));
}

// The bytes a memory stream holds after its position, 0 for other streams
// (and for a stream whose table leaves the answers out).
UINT32 MemoryBytesLeft(fiFile* stream) {
  const fiFileMethods* ops = stream->vtbl;
  if (!ops->IsMemory || !ops->GetLength || !ops->Tell || !ops->IsMemory(stream)) return 0;
  const INT32 length = ops->GetLength(stream), at = ops->Tell(stream);
  return length > at && at >= 0 ? static_cast<UINT32>(length - at) : 0;
}

// Reads `bytes` bytes into a scratch block of the pool (*scratch, which the
// caller releases). FALSE on a short read. A memory stream that holds them
// all is read in one step (its data is there: the steps guard the memory
// against a size beyond the data, and each step's growth copies what came).
BOOL ReadBody(Pool* pool, fiFile* stream, UINT32 bytes, void** scratch) {
  UINT32 have = 0;
  const bool allThere = MemoryBytesLeft(stream) >= bytes;
  while (have < bytes) {
    UINT32 room = allThere           ? bytes
                  : have < kReadStep ? kReadStep
                                     : have;  // double what arrived, at least one step
    UINT32 want = bytes - have < room ? bytes - have : room;
    void* block = *scratch ? pool->vtbl->ResizeBlock(pool, *scratch, have + want)
                           : pool->vtbl->Alloc(pool, want, kSymTableChunk);
    if (!block) return FALSE;
    *scratch = block;
    if (!StreamReadAll(stream, static_cast<UINT8*>(block) + have, want)) return FALSE;
    have += want;
  }
  return TRUE;
}

// Puts a read table (the words from `index` on) and its string table in
// place of this table's, and releases the old string table.
scSymbol* Commit(scSymbol* self, const void* words, UINT32 size, StrTable* names) {
  if (BlockHeader(self)->size < size) {
    Pool* pool = PoolOf(self);
    self = static_cast<scSymbol*>(pool->vtbl->ResizeBlock(pool, self, size));
    if (!self) return nullptr;
  }
  StrTable* old = self->strTab;
  std::memcpy(&self->index, words, size - 4);
  self->strTab = names;
  if (old && old != names) old->vtbl->Release(old);
  return self;
}

// The class information of scSymbol: strTab (offset 16) is an owned
// pointer; one swap run of four words covers the header fields.
spClassInfo* LayoutRecord() {
  auto* info = static_cast<spClassInfo*>(platform::StaticAlloc(ClassInfoLength(1, 1), 4));
  info->numHandleOffsets = 1;
  info->swapInfoLen = 1;
  info->numMethods = methNumscSymbol;
  info->HandleOffsets()[0] = kSymStrTabOffset / 4 * 16 | hoOwned;
  info->SwapInfo()[0] = static_cast<spSwapInfo>(2u << 6 | (4u - 1u));
  return info;
}

// Tells the installed debugger link that the table goes.
void TellTableFreed(scSymbol* table) {
  const scDebugLink* link = scGetDebugLink();
  if (link && link->SymbolTableFreed) link->SymbolTableFreed(table);
}

}  // namespace

UINT32 scSymbol::RecordSize(UINT32 type) { return type < scTagMax ? kRecordSize[type] : 0u; }

UINT32 scSymbol::GetSymbolSize(UINT32 type) {
  UINT32 size = RecordSize(type);
  if (size) return size;
  exTHROW(exErrInvalidParam);
  return sizeof(SymRecord);
}

void scSymbol::Mark(spHandle* self, MarkArgs* args) {
  // Web marking keeps the symbol table only while debugWeb is on.
  if (args && args->type == mtMarkWeb && !BuilderPrefs::DebugWeb(spHandle::GetSpInstance(self))) return;
  spHandle::Mark(self, args);
}

void scSymbol::Load(spHandle* self, INT32 fixup, uArray* bindList) {
  mmBlockHeader* h = BlockHeader(self);
  if (h->size < sizeof(scSymbol)) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  // The records behind the header hold no pointers: the loading rule lets
  // the chain step onto the header's string table field alone.
  if (!LoadFields(self, fixup, bindList, nullptr)) return;
  auto* table = static_cast<scSymbol*>(self);
  if (table->index < kSymHeaderWords || table->index > h->size / 4 || table->type >= scLocMax ||
      (table->strTab && !table->strTab->IsClass(StrTableClassDesc()))) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  if (scSymbolLoadHook hook = g_symbolLoadHook.load()) hook(table);
}

void SetSymbolLoadHook(scSymbolLoadHook hook) { g_symbolLoadHook = hook; }

scSymbol* scSymbol::AllocSymbol(scSymbol* self, UINT32 type, SymTok* id) {
  if (id) *id = 0;
  UINT32 size = RecordSize(type);
  mmBlockHeader* h = BlockHeader(self);
  UINT32 at = self->index;
  if (!size || at < kSymHeaderWords || at > h->size / 4) {
    exTHROW(exErrInvalidParam);
    return self;
  }
  // One growth step always suffices: a record is at most 72 bytes.
  if (at * 4 + size > h->size) {
    Pool* pool = h->pool;
    PoolHold hold(pool);
    auto* moved = static_cast<scSymbol*>(pool->vtbl->ResizeBlock(pool, self, h->size + kSymTableGrowth));
    if (!moved) return self;
    self = moved;
  }
  UINT32* record = reinterpret_cast<UINT32*>(self) + at;
  std::memset(record, 0, size);
  record[0] = type;
  self->index = at + size / 4;
  if (id) *id = MakeSymTok(self->type, at);
  return self;
}

void* scSymbol::GetSymbolPtr(scSymbol* self, SymTok id) {
  if (id == 0 || SymLocOf(id) != self->type) return nullptr;
  UINT32 word = SymWordOf(id);
  UINT32 end = UsedWords(self);
  if (word < kSymHeaderWords || word >= end) return nullptr;
  UINT32* record = reinterpret_cast<UINT32*>(self) + word;
  const UINT32 tag = record[0];
  UINT32 size = tag < scTagMax ? kRecordSize[tag] : 0u;  // RecordSize, on every record access
  if (size == 0 || size / 4 > end - word) return nullptr;
  return record;
}

UINT32 scSymbol::GetPackageCount(scSymbol* self) {
  SymRecord* root = Record(self, self->rootId);
  UINT32 count = 0;
  UINT32 steps = ChainLimit(self);
  for (SymRecord* r = root ? Record(self, root->child) : nullptr; r && steps;
       r = Record(self, r->next), --steps)
    if (r->tag == scTagPackage) ++count;
  return count;
}

SymTok scSymbol::GetPackageSymbol(scSymbol* self, UINT32 index, CHAR* s, UINT32 maxlen) {
  if (s && maxlen) s[0] = 0;
  SymRecord* root = Record(self, self->rootId);
  UINT32 steps = ChainLimit(self);
  for (SymTok tok = root ? root->child : 0; steps; --steps) {
    SymRecord* r = Record(self, tok);
    if (!r) break;
    if (r->tag == scTagPackage && index-- == 0) {
      GetName(self, r->name, s, maxlen);
      return tok;
    }
    tok = r->next;
  }
  return 0;
}

SymStr scSymbol::FindName(scSymbol* self, const CHAR* s) {
  if (!s || !self->strTab) return 0;
  StrTable* names = self->strTab;
  return MakeSymStr(self->type, names->Ops()->Find(names, s));
}

SymStr scSymbol::AddName(scSymbol* self, const CHAR* s) {
  if (!s || !self->strTab) return 0;
  strHandle h = 0;
  StrTable* names = self->strTab;
  self->strTab = names->Ops()->Add(names, s, &h);
  return MakeSymStr(self->type, h);
}

UINT32 scSymbol::GetName(scSymbol* self, SymStr strID, CHAR* s, UINT32 maxlen) {
  if (s && maxlen) s[0] = 0;
  UINT32 length = 0;
  const CHAR* text = NameText(self, strID, &length);
  if (!text) return 0;
  if (s && maxlen) {
    UINT32 n = length < maxlen ? length : maxlen;
    std::memcpy(s, text, n);
    if (n < length) s[n - 1] = 0;
  }
  return length;
}

CHAR* scSymbol::GetNamePtr(scSymbol* self, SymStr strID) {
  UINT32 length = 0;
  return const_cast<CHAR*>(NameText(self, strID, &length));
}

SymTok scSymbol::SetToken(scSymbol* self, SymStr strID, SymTok theVal) {
  UINT32 entry = NameEntry(self, strID);
  if (!entry) return 0;
  StrTable* names = self->strTab;
  return names->Ops()->SetValue(names, entry, theVal);
}

SymTok scSymbol::GetToken(scSymbol* self, SymStr strID) {
  UINT32 entry = NameEntry(self, strID);
  if (!entry) return 0;
  StrTable* names = self->strTab;
  return names->Ops()->GetValue(names, entry);
}

// A table whose index lies outside its block (a damaged image) writes nothing.
BOOL scSymbol::SerializeToFile(scSymbol* self, fiFile* theFile) {
  if (!theFile || self->index < kSymHeaderWords || self->index > BlockHeader(self)->size / 4) return FALSE;
  const UINT32 head[2] = {kSymTableChunk, self->index * 4};
  if (!StreamWriteAll(theFile, head, sizeof(head))) return FALSE;
  StrTable* names = self->strTab;
  self->strTab = nullptr;  // stored as 0
  BOOL ok = StreamWriteAll(theFile, &self->index, head[1] - 4);
  self->strTab = names;
  if (ok && names) ok = names->Ops()->SerializeToFile(names, theFile);
  return ok ? TRUE : FALSE;
}

// The records are read into a scratch block and the string table into a new
// table; only when both arrived whole and the header agrees with the size
// are they put in place, so that a damaged or short chunk leaves the table
// (and its string table) as it was.
BOOL scSymbol::SerializeFromFile(scSymbol* self, fiFile* theFile, scSymbol** theTable) {
  if (theTable) *theTable = self;
  if (!theFile) return FALSE;
  UINT32 magic = 0, size = 0;
  if (!StreamReadAll(theFile, &magic, 4)) return FALSE;
  if (magic != kSymTableChunk) return TRUE;
  if (!StreamReadAll(theFile, &size, 4)) return FALSE;
  if (size < kSymMinChunkSize || (size & 3u) != 0 || size > kSymTableMaxBytes) {
    StreamRefuse(theFile);
    return FALSE;
  }
  Pool* pool = PoolOf(self);
  PoolHold hold(pool);
  void* scratch = nullptr;
  StrTable* names = nullptr;
  scSymbol* table = self;
  BOOL ok = FALSE;
  exTRY {
    if (ReadBody(pool, theFile, size - 4, &scratch)) {
      const UINT32* words = static_cast<const UINT32*>(scratch);  // index, rootId, type, strTab, records
      if (words[0] != size / 4 || words[2] >= scLocMax) {
        StreamRefuse(theFile);
      } else {
        names = NewOwnStrTable(pool);
        if (names && names->Ops()->SerializeFromFile(names, theFile, &names)) {
          if (scSymbol* committed = Commit(table, scratch, size, names)) {
            table = committed;
            names = nullptr;
            ok = TRUE;
          }
        }
      }
    }
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  if (names) names->vtbl->Release(names);
  if (scratch) pool->vtbl->ReleaseBlock(pool, scratch);
  if (theTable) *theTable = table;
  exPopTry(FALSE);
  return ok;
}

SymTok scSymbol::FindToken(scSymbol* self, const CHAR* s, UINT32 type) {
  SymTok tok = GetToken(self, FindName(self, s));
  for (UINT32 steps = ChainLimit(self); steps; --steps) {
    SymRecord* r = Record(self, tok);
    if (!r) break;
    if (type == 0 || r->tag == type) return tok;
    tok = r->nextSame;
  }
  return 0;
}

// A debugger that holds the table lets it go before it is freed (Dispose,
// which the class chain follows with spHandle's) or goes with its pool
// (Unload).
void scSymbol::Dispose(spHandle* self) { TellTableFreed(static_cast<scSymbol*>(self)); }

void scSymbol::Unload(spHandle* self) {
  TellTableFreed(static_cast<scSymbol*>(self));
  spHandle::Unload(self);
}

const scSymbolMethods* scSymbol::Methods() {
  static const scSymbolMethods* table = [] {
    scSymbolMethods t{};
    static_cast<spHandleMethods&>(t) = *spHandle::Methods();
    t.Dispose = Dispose;
    t.Unload = Unload;
    t.Mark = Mark;
    t.Load = Load;
    t.AllocSymbol = AllocSymbol;
    t.GetSymbolPtr = GetSymbolPtr;
    t.GetPackageCount = GetPackageCount;
    t.GetPackageSymbol = GetPackageSymbol;
    t.FindName = FindName;
    t.AddName = AddName;
    t.GetName = GetName;
    t.GetNamePtr = GetNamePtr;
    t.SetToken = SetToken;
    t.GetToken = GetToken;
    t.SerializeToFile = SerializeToFile;
    t.SerializeFromFile = SerializeFromFile;
    t.FindToken = FindToken;
    return MakeStaticTable(t);
  }();
  return table;
}

// scSymbolClass

spHandle* scSymbolClass::New(spClass* self, Pool* pool) {
  const UINT32 bytes = sizeof(scSymbol) + kSymTableGrowth;
  PoolHold hold(pool);  // making room may release pools that only the pool table holds
  auto* table = static_cast<scSymbol*>(pool->vtbl->Alloc(pool, bytes, LowWord(self)));
  if (!table) return nullptr;
  std::memset(static_cast<void*>(table), 0, bytes);
  mmMarkObject(table);
  table->vtbl = static_cast<const spHandleMethods*>(self->MethodTable());
  table->index = kSymHeaderWords;
  exTRY {
    table->strTab = NewOwnStrTable(pool);
    exPopTry(FALSE);
  }
  exCATCH {
    pool->vtbl->ReleaseBlock(pool, table);
    exRethrow();
  }
  exEND
  pool->root3 = table;
  pool->flags &= ~static_cast<UINT32>(poolfNoSymbols);
  self->vtbl->PerformInit(self, table, nullptr);
  return table;
}

const spClassMethods* scSymbolClass::Methods() {
  static const spClassMethods* table = [] {
    spClassMethods t = *spClass::Methods();
    t.New = New;
    return MakeStaticTable(t);
  }();
  return table;
}

namespace scsymbol_class {
std::atomic<spClass*> made{nullptr};
}  // namespace scsymbol_class

spClass* scSymbolClassDesc() {
  static spClass* cls = [] {
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(scSymbolClass), 4));
    spClass::ConstructVariable(self, scSymbolClass::Methods(), NewMethodVariable(scSymbol::Methods()),
                               "scSymbol", "spHandle", sizeof(scSymbol), nullptr);
    spClass::SetClassInfo(self, LayoutRecord());
    scsymbol_class::made.store(self, std::memory_order_release);
    return self;
  }();
  return cls;
}

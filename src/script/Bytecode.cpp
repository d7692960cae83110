// Bytecode: the compiled class image as an engine object. Its replaced
// spHandle operations, the four of its own, the script class it registers
// (descriptor, prototype word and method table, outside the engine heaps),
// and the descriptor class shared with Debugcode whose NewSized makes both.
#include "core/kernel/Bytecode.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/prefs/BuilderPrefs.h"
#include "platform/LowMemory.h"
#include "script/ScriptSvc.h"
#include "script/scBreakMarks.h"
#include "script/scDebugLink.h"
#include "script/scMachine.h"
#include "script/scVerify.h"

namespace {

// Field offsets of the layout record.
constexpr UINT32 kNextCodeAt = offsetof(Bytecode, nextCode);
constexpr UINT32 kDebugObjAt = offsetof(Bytecode, debugObj);
constexpr UINT32 kClassInfoAt = offsetof(Bytecode, hClassInfo);
constexpr UINT32 kExtraInfoAt = offsetof(Bytecode, extraInfo);
constexpr UINT32 kClassRecAt = offsetof(Bytecode, classRec);

// The script class records CreateClassObj made and not yet removed. A
// descriptor word read from engine data is looked up here before it is
// trusted as one of them.
struct ScriptClassRegistry {
  std::mutex lock;
  std::unordered_set<const spClass*> made;
};

ScriptClassRegistry& ScriptClasses() {
  static ScriptClassRegistry* registry = new ScriptClassRegistry;  // outlives every host
  return *registry;
}

bool IsMadeScriptClass(const spClass* cls) {
  ScriptClassRegistry& r = ScriptClasses();
  std::lock_guard<std::mutex> g(r.lock);
  return r.made.count(cls) != 0;
}

void RememberScriptClass(const spClass* cls, bool made) {
  ScriptClassRegistry& r = ScriptClasses();
  std::lock_guard<std::mutex> g(r.lock);
  if (made)
    r.made.insert(cls);
  else
    r.made.erase(cls);
}

// The class this Bytecode made, as classRec names it; null when classRec is
// null or names no class of this Bytecode.
spClass* OwnClass(const Bytecode* self) {
  spClass* cls = self->classRec;
  return cls && IsMadeScriptClass(cls) && cls->byteCode.get() == self ? cls : nullptr;
}

spClassTable* ClassTableOf(Bytecode* self) {
  spInstance* host = spHandle::GetSpInstance(reinterpret_cast<spHandle*>(self));
  return host ? host->GetSpClassTable() : nullptr;
}

// A name of the image for a message: the text at offset, cut at the block's
// end and at 63 characters; empty when the offset lies outside the block.
std::string ImageName(const Bytecode* self, UINT32 offset) {
  const UINT32 size = BlockHeader(self)->size;
  if (offset < sizeof(Bytecode) || offset >= size) return std::string();
  const CHAR* text = reinterpret_cast<const CHAR*>(self->Bytes() + offset);
  UINT32 room = size - offset < kMaxClassNameBytes - 1 ? size - offset : kMaxClassNameBytes - 1;
  return std::string(text, strnlen(text, room));
}

void RaiseWithText(INT32 code, const std::string& text) {
  exSetErrorMessage(text.c_str());
  exTHROW(code);
}

// The prototype-and-method-table record: the prototype word, then the
// table's 8-byte entries from the first 8-aligned address after it.
struct ScriptTable {
  void* record;
  ptr32<const void>* prototype;
  const void** entries;
};

ScriptTable NewScriptTable(UINT32 slots) {
  ScriptTable t{};
  t.record = platform::LowAlloc(8u + 8u * slots);
  if (!t.record) return t;
  t.prototype = static_cast<ptr32<const void>*>(t.record);
  uintptr_t at = (reinterpret_cast<uintptr_t>(t.record) + 4u + 7u) & ~uintptr_t{7};
  t.entries = reinterpret_cast<const void**>(at);
  *t.prototype = slots ? static_cast<const void*>(t.entries) : nullptr;
  return t;
}

// Frees the descriptor and what it owns outside the engine heaps: the
// prototype-and-method-table record (its table forgotten), the verifier's
// record and the descriptor itself.
void FreeScriptClass(scScriptClass* rec) {
  RememberScriptClass(&rec->cls, false);
  // A subclass made by an image of another pool may outlive this class
  // with its objects: it is linked past it to this class's superclass, so
  // that no class chain reaches the freed descriptor.
  {
    ScriptClassRegistry& r = ScriptClasses();
    std::lock_guard<std::mutex> g(r.lock);
    for (const spClass* made : r.made)
      if (made->superClass.get() == &rec->cls) const_cast<spClass*>(made)->superClass = rec->cls.superClass;
  }
  if (void* record = rec->cls.singleton.get()) {
    if (const void* table = rec->cls.MethodTable()) {
      const spSlotInfo* infos = MethodTableInfos(table, nullptr);
      ForgetMethodTable(table);
      if (infos) platform::LowFree(const_cast<spSlotInfo*>(infos));
    }
    platform::LowFree(record);
  }
  platform::LowDelete(rec->info.get());
  platform::LowFree(rec);
}

// The native base class of a script class whose superclass is super: the
// nearest class up the chain whose method table is native (in the static
// region). Its slot infos, or null, and its slot count (0 without one).
const spSlotInfo* NativeBaseInfos(spClass* super, UINT32* slots) {
  *slots = 0;
  for (spClass* c = super; c; c = c->superClass) {
    const void* table = c->MethodTable();
    if (!table || !platform::StaticContains(table)) continue;
    const spSlotInfo* infos = MethodTableInfos(table, slots);
    if (!infos) MethodTableSlots(table, slots);
    return infos;
  }
  return nullptr;
}

// The first slot the image implements below the native base's count that
// cannot be overridden (it has no override entry: over 15 words, or a
// signature that does not pass as words) or whose method entry differs
// from the slot in argument words or result kind; -1 when every one fits.
INT32 FirstUnfitOverride(const Bytecode* self, const spSlotInfo* infos, UINT32 nativeSlots) {
  const UINT8* map = self->SlotMap();
  for (UINT32 i = 0; i < self->numMethods && i < nativeSlots; ++i) {
    if (map[i] == kNoMethod) continue;
    if (!infos || !infos[i].thunk) return static_cast<INT32>(i);
    const scMethodEntry& e = self->Methods()[map[i]];
    if (e.numArgs != infos[i].argWords || (e.flags & 0xFFu) != infos[i].resultKind)
      return static_cast<INT32>(i);
  }
  return -1;
}

// The slot infos of a script class's table: the native base's below its
// count, the superclass's for the other inherited slots, and for a slot the
// script implements beyond the native base the untyped script entry with
// the method entry's words and result kind.
spSlotInfo* ScriptTableInfos(const Bytecode* self, spClass* super, UINT32 inherited,
                             const spSlotInfo* nativeInfos, UINT32 nativeSlots) {
  const UINT32 slots = self->numMethods;
  auto* infos = static_cast<spSlotInfo*>(platform::LowAlloc(sizeof(spSlotInfo) * slots));
  if (!infos) return nullptr;
  UINT32 superCount = 0;
  const spSlotInfo* superInfos = super ? MethodTableInfos(super->MethodTable(), &superCount) : nullptr;
  const UINT8* map = self->SlotMap();
  for (UINT32 i = 0; i < slots; ++i) {
    if (i < nativeSlots) {
      if (nativeInfos) infos[i] = nativeInfos[i];
    } else if (map[i] != kNoMethod) {
      const scMethodEntry& e = self->Methods()[map[i]];
      infos[i] = spSlotInfo{nullptr,
                            ScriptMethodThunk(i),
                            nullptr,
                            static_cast<UINT8>(e.numArgs < 255 ? e.numArgs : 255),
                            static_cast<UINT8>(e.flags & 0xFFu),
                            static_cast<UINT16>(8 * i)};
    } else if (i < inherited && i < superCount && superInfos) {
      infos[i] = superInfos[i];
    }
  }
  return infos;
}

// Removing the class (Dispose and Unload): out of the class table, then freed.
// The code keeps the bytes its class proved: break marks are undone.
void RemoveScriptClass(Bytecode* self) {
  spClass* cls = OwnClass(self);
  self->classRec = nullptr;
  if (!cls) return;
  scClearBreakMarks(self, reinterpret_cast<scScriptClass*>(cls)->info.get());
  if (spClassTable* table = ClassTableOf(self)) table->vtbl->RemoveClass(table, cls);
  FreeScriptClass(reinterpret_cast<scScriptClass*>(cls));
}

// Whether Mark keeps the Debugcode: always for mtMarkAll; for web and
// stream marks while debugWeb is on and the script's unit has no builder
// item or a used one.
bool MarksDebugcode(Bytecode* self, const MarkArgs* args) {
  const INT32 type = args ? args->type : static_cast<INT32>(mtMarkAll);
  if (type == mtMarkAll) return true;
  if (type != mtMarkWeb && type != mtMarkStream) return false;
  if (!BuilderPrefs::DebugWeb(spHandle::GetSpInstance(reinterpret_cast<spHandle*>(self)))) return false;
  Debugcode* debug = self->debugObj;
  spHandle* unit = debug ? debug->parent.get() : nullptr;
  return !Authoring().UnitItemUnused(unit);
}

// Frees a block the object owns through its pool.
void FreeOwnedBlock(ptr32<void>& field) {
  void* block = field;
  field = nullptr;
  if (!block) return;
  Pool* pool = PoolOf(block);
  pool->vtbl->ReleaseBlock(pool, block);
}

// A loaded block that the object owns: the loading mark is cleared. An
// engine object there would be freed by Dispose as a plain block.
bool TakeOwnedBlock(void* block) {
  if (!block) return true;
  mmBlockHeader* h = BlockHeader(block);
  h->flags &= static_cast<UINT8>(~mmfLoading);
  return !(h->flags & mmfObject);
}

// The class-information block of a loaded image: its counts must describe
// the block, and its handle-offset entries must name words of an instance
// of the class (instanceSize bytes) other than the method table, since the
// base operations write through them on every object of the class.
bool ClassInfoFits(const Bytecode* self) {
  const spClassInfo* info = static_cast<const spClassInfo*>(self->hClassInfo.get());
  if (!info) return true;
  const UINT32 size = BlockHeader(info)->size;
  if (size < sizeof(spClassInfo) || info->numHandleOffsets < 0 || info->swapInfoLen < 0) return false;
  const uint64_t need = sizeof(spClassInfo) + 4ull * static_cast<UINT32>(info->numHandleOffsets) +
                        static_cast<UINT32>(info->swapInfoLen);
  if (need > size) return false;
  const spHandleOffset* entries = reinterpret_cast<const spHandleOffset*>(info + 1);
  for (INT32 i = 0; i < info->numHandleOffsets; ++i) {
    const UINT32 word = HandleOffsetWord(entries[i]);
    if (word == 0 || 4ull * word + 4 > self->instanceSize) return false;
  }
  return true;
}

// The class information of Bytecode: nextCode a plain pointer; debugObj,
// hClassInfo and extraInfo owned; classRec temporary (never saved or
// marked). The swap runs cover the fields after the method table: eight
// words and the first word of ourUuid, its two halves and eight bytes, the
// same for superUuid, then the six offsets.
spClassInfo* BytecodeLayout() {
  constexpr spSwapInfo kSwap[] = {2u << 6 | 8u, 1u << 6 | 1u, 0u << 6 | 7u, 2u << 6 | 0u,
                                  1u << 6 | 1u, 0u << 6 | 7u, 2u << 6 | 5u};
  constexpr INT32 kSwapLen = static_cast<INT32>(sizeof(kSwap));
  auto* info = static_cast<spClassInfo*>(platform::StaticAlloc(ClassInfoLength(5, kSwapLen), 4));
  info->numHandleOffsets = 5;
  info->swapInfoLen = kSwapLen;
  info->numMethods = methNumspHandle + 4;
  spHandleOffset* e = info->HandleOffsets();
  e[0] = kNextCodeAt / 4 * 16;
  e[1] = kDebugObjAt / 4 * 16 | hoOwned;
  e[2] = kClassInfoAt / 4 * 16 | hoOwned;
  e[3] = kExtraInfoAt / 4 * 16 | hoOwned;
  e[4] = kClassRecAt / 4 * 16 | hoTemp;
  std::memcpy(info->SwapInfo(), kSwap, sizeof(kSwap));
  return info;
}

// spHandle's Copy, and the copy gets no class: classRec is never copied.
spHandle* CopyBytecode(spHandle* self, CopyArgs* args) {
  spHandle* copy = spHandle::Copy(self, args);
  if (copy) reinterpret_cast<Bytecode*>(copy)->classRec = nullptr;
  return copy;
}

// The private copies loading kept while a debugger link was installed (low
// heap, keyed by their Bytecode).
struct PrivateCopies {
  std::mutex lock;
  std::unordered_map<const Bytecode*, UINT8*> copies;
};

PrivateCopies& Copies() {
  static PrivateCopies* copies = new PrivateCopies;  // outlives the pools freed at exit
  return *copies;
}

// Keeps a copy of the whole block, its first word the block's byte size.
void KeepPrivateCopy(const Bytecode* self) {
  const UINT32 size = BlockHeader(self)->size;
  auto* copy = static_cast<UINT8*>(platform::LowAlloc(size));
  if (!copy) return;  // no copy: the debugger reads the code itself
  std::memcpy(copy, self, size);
  std::memcpy(copy, &size, 4);
  PrivateCopies& c = Copies();
  std::lock_guard<std::mutex> g(c.lock);
  UINT8*& slot = c.copies[self];
  if (slot) platform::LowFree(slot);
  slot = copy;
}

// Tells the link a loaded Bytecode goes, and drops its private copy.
void DropPrivateCopy(Bytecode* self) {
  UINT8* copy = nullptr;
  {
    PrivateCopies& c = Copies();
    std::lock_guard<std::mutex> g(c.lock);
    auto it = c.copies.find(self);
    if (it == c.copies.end()) return;
    copy = it->second;
    c.copies.erase(it);
  }
  if (const scDebugLink* link = scInstalledDebugLink.load(std::memory_order_acquire))
    if (link->ScriptFreed) link->ScriptFreed(self);
  platform::LowFree(copy);
}

}  // namespace

std::atomic<const scDebugLink*> scInstalledDebugLink{nullptr};

void scSetDebugLink(const scDebugLink* link) { scInstalledDebugLink.store(link, std::memory_order_release); }

const UINT8* BytecodePrivateCopy(const Bytecode* code) {
  PrivateCopies& c = Copies();
  std::lock_guard<std::mutex> g(c.lock);
  auto it = c.copies.find(code);
  return it == c.copies.end() ? nullptr : it->second;
}

INT32 BytecodeUnfitOverride(Bytecode* self, const spSlotInfo** slot) {
  *slot = nullptr;
  spClassTable* table = ClassTableOf(self);
  spClass* super =
      table && self->SuperName()[0] ? table->vtbl->FindClassByName(table, self->SuperName()) : nullptr;
  if (!super) return -1;
  UINT32 nativeSlots = 0;
  const spSlotInfo* infos = NativeBaseInfos(super, &nativeSlots);
  const INT32 unfit = FirstUnfitOverride(self, infos, nativeSlots);
  if (unfit >= 0 && infos) *slot = &infos[unfit];
  return unfit;
}

scScriptClass* ScriptClassOf(spClass* cls) { return scClassRecordOf(cls); }

void Bytecode::Init(spHandle*) {}

void Bytecode::Dispose(spHandle* s) {
  auto* self = reinterpret_cast<Bytecode*>(s);
  if (Debugcode* debug = self->debugObj) {
    self->debugObj = nullptr;
    debug->vtbl->Release(reinterpret_cast<spHandle*>(debug));
  }
  FreeOwnedBlock(self->hClassInfo);
  FreeOwnedBlock(self->extraInfo);
  RemoveScriptClass(self);
  DropPrivateCopy(self);
}

void Bytecode::Mark(spHandle* s, MarkArgs* args) {
  auto* self = reinterpret_cast<Bytecode*>(s);
  const ptr32<spClass> cls = self->classRec;
  const ptr32<Debugcode> debug = self->debugObj;
  self->classRec = nullptr;
  if (!MarksDebugcode(self, args)) self->debugObj = nullptr;
  spHandle::Mark(s, args);
  self->classRec = cls;
  self->debugObj = debug;
}

void Bytecode::Load(spHandle* s, INT32 fixup, uArray* bindList) {
  auto* self = reinterpret_cast<Bytecode*>(s);
  if (BlockHeader(self)->size < sizeof(Bytecode)) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  // classRec is a temporary field, which the loading rule clears; the class
  // CreateClassObj made while the pool was bound stays.
  spClass* cls = OwnClass(self);
  const BOOL loaded = spHandle::LoadFields(s, fixup, bindList, nullptr);
  self->classRec = cls;
  if (!loaded) return;
  Debugcode* debug = self->debugObj;
  Bytecode* next = self->nextCode;
  if ((debug && !reinterpret_cast<spHandle*>(debug)->IsClass(DebugcodeClassDesc())) ||
      (next && !reinterpret_cast<spHandle*>(next)->IsClass(BytecodeClassDesc())) ||
      !TakeOwnedBlock(self->hClassInfo) || !ClassInfoFits(self)) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  SetClassInfo(self);
  if (!TakeOwnedBlock(self->extraInfo)) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  // With a debugger link (the player's), the loaded code is kept as it
  // came and the debugger hears of it.
  if (const scDebugLink* link = scInstalledDebugLink.load(std::memory_order_acquire)) {
    KeepPrivateCopy(self);
    if (link->ScriptLoaded) link->ScriptLoaded(self);
  }
}

void Bytecode::Unload(spHandle* s) {
  RemoveScriptClass(reinterpret_cast<Bytecode*>(s));
  DropPrivateCopy(reinterpret_cast<Bytecode*>(s));
  spHandle::Unload(s);
}

BOOL Bytecode::CreateClassObj(Bytecode* self, Pool*) {
  if (self->classRec) return FALSE;
  // Package files are untrusted: the image is proved sound before anything
  // of it is used, a nameless (cue) image too.
  const UINT32 size = BlockHeader(self)->size;
  scCodeInfo* info = platform::LowNew<scCodeInfo>();
  if (!info) return FALSE;
  std::string reason;
  if (!scVerifyBytecode(self, size, info, &reason)) {
    platform::LowDelete(info);
    RaiseWithText(exErrFileCorrupt, ImageName(self, self->offClassName));
    return FALSE;
  }
  spClassTable* table = ClassTableOf(self);
  if (!self->ClassName()[0] || !table) {
    platform::LowDelete(info);
    return FALSE;
  }

  spClass* super = nullptr;
  UINT32 inherited = 0;  // entries copied from the superclass's table
  if (self->SuperName()[0]) {
    super = table->vtbl->FindClassByName(table, self->SuperName());
    if (!super) {
      platform::LowDelete(info);
      RaiseWithText(exErrNoSuperclass, self->SuperName());
      return FALSE;
    }
    // The superclass's table may be shorter than the image says (a
    // placeholder class shares spHandle's): the copy stops at its end. A
    // table of unknown length cannot be copied safely. An instance smaller
    // than the superclass's would let the inherited operations write past
    // the object.
    const void* superTable = super->MethodTable();
    UINT32 slots = 0;
    bool known = !superTable || MethodTableSlots(superTable, &slots);
    if (!known || self->instanceSize < super->instanceSize) {
      platform::LowDelete(info);
      RaiseWithText(exErrFileCorrupt, self->ClassName());
      return FALSE;
    }
    inherited = self->numSuperMethods < slots ? self->numSuperMethods : slots;
  }
  // A slot of the native base class is overridden through that class's
  // typed entry, which the method entry must match.
  UINT32 nativeSlots = 0;
  const spSlotInfo* nativeInfos = NativeBaseInfos(super, &nativeSlots);
  if (FirstUnfitOverride(self, nativeInfos, nativeSlots) >= 0) {
    platform::LowDelete(info);
    RaiseWithText(exErrFileCorrupt, self->ClassName());
    return FALSE;
  }

  auto* rec = static_cast<scScriptClass*>(platform::LowAlloc(sizeof(scScriptClass)));
  if (!rec) {
    platform::LowDelete(info);
    return FALSE;
  }
  // The superclass name is kept where it is: the superclass's own name
  // text, or the image's empty one (low, and it lives as long as the class).
  spClass::ConstructRuntime(&rec->cls, nullptr, self->ClassName(),
                            super ? super->className.get() : self->SuperName(), self->instanceSize,
                            &self->ourUuid);
  rec->info = info;
  const UINT32 slots = self->numMethods;
  ScriptTable t = NewScriptTable(slots);
  spSlotInfo* infos = slots ? ScriptTableInfos(self, super, inherited, nativeInfos, nativeSlots) : nullptr;
  if (!t.record || (slots && !infos)) {
    platform::LowFree(infos);
    platform::LowFree(t.record);
    platform::LowDelete(info);
    platform::LowFree(rec);
    return FALSE;
  }
  if (slots) {
    if (inherited) std::memcpy(t.entries, super->MethodTable(), 8u * inherited);
    const UINT8* map = self->SlotMap();
    for (UINT32 i = 0; i < slots; ++i)
      if (map[i] != kNoMethod) t.entries[i] = i < nativeSlots ? nativeInfos[i].thunk : ScriptMethodThunk(i);
    RecordMethodTable(t.entries, slots, infos);
    info->table = t.entries;
    info->tableSlots = slots;
    info->slotInfos = infos;
  }
  rec->cls.singleton = t.prototype;
  rec->cls.byteCode = self;
  RememberScriptClass(&rec->cls, true);
  self->classRec = &rec->cls;
  exTRY {
    table->vtbl->AddClass(table, &rec->cls);
    exPopTry(FALSE);
  }
  exCATCH {
    self->classRec = nullptr;
    FreeScriptClass(rec);
    exRethrow();
    return FALSE;
  }
  exEND
  return TRUE;
}

void Bytecode::SetClassInfo(Bytecode* self) {
  spClass* cls = self->classRec;
  if (!cls) return;
  if (auto* info = static_cast<spClassInfo*>(self->hClassInfo.get())) {
    spClass::SetClassInfo(cls, info);
    return;
  }
  cls->hClassInfo = nullptr;
  cls->numMethods = 0;
  cls->numHandleOffsets = 0;
  cls->swapInfoLen = 0;
  cls->handleOffsets = nullptr;
  cls->swapInfo = nullptr;
}

// Offsets count from the code section; only the block's end bounds them.
UINT32 Bytecode::GetOpcode(Bytecode* self, UINT32 offset) {
  const uint64_t at = static_cast<uint64_t>(self->offCode) + offset;
  return at < BlockHeader(self)->size ? self->Bytes()[at] : 0u;
}

// A method of the code running on this thread was proved against the bytes
// it runs, and its frame, stack depth and return points follow from them:
// a change under it (a script patching its own running code) is refused as
// the machine refuses a bad address, and the machine stops. A debugger's
// break opcode over an instruction start, and the proved byte put back over
// it, are break marks (scBreakMarks.h) that leave the proof standing.
// The code section lies behind the object's own fields: a code offset that
// says otherwise (an object without code, whose offset is 0) names none, or
// a patch would land on the method word.
UINT32 Bytecode::SetOpcode(Bytecode* self, UINT32 offset, UINT32 opcode) {
  const uint64_t at = static_cast<uint64_t>(self->offCode) + offset;
  if (self->offCode < sizeof(Bytecode) || at >= BlockHeader(self)->size) return 0;
  if (ScriptRunsCode(self)) {
    mmSys* manager = PoolOf(self)->manager;
    spInstance* host = manager ? manager->host.get() : nullptr;
    if (ScriptSvc* svc = host ? host->GetScriptSvc() : nullptr) svc->running = FALSE;
    exTHROW(exErrBadAddress);
    return 0;
  }
  const UINT32 old = self->Bytes()[at];
  scScriptClass* rec = ScriptClassOf(self->classRec);
  // A debugger's break mark leaves the proof as it is.
  if (rec && scBreakMarkWrite(self, rec->info.get(), offset, opcode)) return old;
  self->Bytes()[at] = static_cast<UINT8>(opcode);
  // The verifier's findings no longer describe the code.
  if (rec) rec->info->stale = TRUE;
  return old;
}

const BytecodeMethods* Bytecode::MethodTable() {
  static const BytecodeMethods* table = [] {
    BytecodeMethods t{};
    static_cast<spHandleMethods&>(t) = *spHandle::Methods();
    t.Init = Init;
    t.Dispose = Dispose;
    t.Copy = CopyBytecode;
    t.Mark = Mark;
    t.Load = Load;
    t.Unload = Unload;
    t.CreateClassObj = CreateClassObj;
    t.SetClassInfo = SetClassInfo;
    t.GetOpcode = GetOpcode;
    t.SetOpcode = SetOpcode;
    return MakeStaticTable(t);
  }();
  return table;
}

// BytecodeClass

spHandle* BytecodeClass::NewSized(spClass* self, Pool* pool, UINT32 extraBytes) {
  const UINT32 inst = self->instanceSize;
  if (extraBytes > mmMaxBlockSize - inst) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  PoolHold hold(pool);
  void* data = pool->vtbl->Alloc(pool, inst + extraBytes, LowWord(self));
  if (!data) return nullptr;
  std::memset(data, 0, inst);
  // A Bytecode's block also carries the flag that makes the pool loader
  // create its class.
  mmBlockHeader* h = BlockHeader(data);
  mmMarkObject(data);
  if (self == BytecodeClassDesc()) h->flags |= mmfClassCode;
  auto* object = static_cast<spHandle*>(data);
  object->vtbl = static_cast<const spHandleMethods*>(self->MethodTable());
  return object;
}

const BytecodeClassMethods* BytecodeClass::Methods() {
  static const BytecodeClassMethods* table = [] {
    BytecodeClassMethods t{};
    static_cast<spClassMethods&>(t) = *spClass::Methods();
    t.NewSized = NewSized;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* BytecodeClassDesc() {
  static spClass* cls = [] {
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructVariable(self, BytecodeClass::Methods(), NewMethodVariable(Bytecode::MethodTable()),
                               "Bytecode", "spHandle", sizeof(Bytecode), nullptr);
    spClass::SetClassInfo(self, BytecodeLayout());
    // Scripts never write a Bytecode: its code was proved before it ran.
    mmRegisterSealedClass(self);
    return self;
  }();
  return cls;
}

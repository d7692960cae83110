// The base operations of every engine object: reference counting on the
// block's count, disposal, copying into another pool, enumeration, marking,
// the saved pointer chain of a pool image, copying a whole object graph and
// changing an object's class. All of them walk the handle-offset entries of
// the object's class chain, so a class gets them without code of its own.
#include "core/kernel/spHandle.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/files/Document.h"
#include "core/files/KepFile.h"
#include "core/kernel/ListWordIndex.h"
#include "core/kernel/Pool.h"
#include "core/kernel/ScriptRuns.h"
#include "core/kernel/ScriptStack.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassInit.h"
#include "core/kernel/spHandleSvc.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "generic/Words.h"

namespace {

bool IsPointer(spHandleOffset e) { return HandleOffsetKind(e) == hoKindPointer; }
bool IsOwnedPointer(spHandleOffset e) { return IsPointer(e) && (e & hoOwned); }

// Whether the object's layout has a pointer field at that byte offset that
// Save may chain: a temporary field is never saved, so a chain onto it is
// made up.
bool IsSavedPointerField(spHandle* self, UINT32 offset) {
  return !spForEachHandleEntry(self, [&](spHandleOffset e, UINT32* field) {
    return !(IsPointer(e) && !(e & hoTemp) && static_cast<UINT32>(BytesOf(field) - BytesOf(self)) == offset);
  });
}

// Whether a saved chain may step onto the word at that byte offset of the
// object: a whole word after the method table and inside the block; within
// the instance a pointer field the class saves; beyond it (an array's
// elements) only the pointer word of an element in use, and only for a
// class whose elements hold one.
bool ChainMayStep(spHandle* self, UINT32 offset, const uArray* array, const spElementPointer* elements) {
  const UINT32 size = BlockHeader(self)->size;
  const UINT32 inst = self->GetClass()->instanceSize;
  if (offset < 4 || (offset & 3u) != 0 || size < 4 || offset > size - 4) return false;
  if (offset < inst) return IsSavedPointerField(self, offset);
  if (!elements) return false;
  const UINT32 at = offset - inst;
  const UINT32 elemSize = static_cast<UINT32>(elements->elemSize);
  return at % elemSize == elements->at && at / elemSize < static_cast<UINT32>(array->numElems);
}

spHandleSvc* HandleSvcOf(spHandle* self) {
  spInstance* host = spHandle::GetSpInstance(self);
  return host ? host->GetSpHandle() : nullptr;
}

// Releases a handle the way the handle service does (FreeHandle).
void FreeHandle(spHandleSvc* svc, UINT32 word) {
  HandleSvcOps(svc)->FreeHandle(svc, FromLowWord<void>(word));
}

// The pool that holds the string a handle names: the pool its bits 20..31
// name, or, when those are 0, the pool of the object that holds it.
INT32 StringPoolId(strHandle h, Pool* holder) {
  UINT32 id = h >> strPoolShift;
  return id != 0 ? static_cast<INT32>(id) : holder->poolId;
}

// Adds the class name to the string table of the pool (root 0).
void AddClassNameToStrTable(Pool* pool, spClass* cls) {
  StrTable* table = cls ? StrTableOfPool(pool) : nullptr;
  strHandle ignored;
  if (table) table->Ops()->Add(table, cls->className, &ignored);
}

// Undoes the conversions of a failed Copy: the spObjRef fields and owned
// pointers of the first `converted` entries of the copy are released.
void UndoCopiedFields(spHandle* copy, INT32 converted) {
  Pool* to = PoolOf(copy);
  spHandleSvc* svc = HandleSvcOf(copy);
  INT32 n = 0;
  spForEachHandleEntry(copy, [&](spHandleOffset e, UINT32* field) {
    if (n++ >= converted) return FALSE;
    if (*field == 0) return TRUE;
    if (HandleOffsetKind(e) == hoKindObjRef)
      ReleaseObjRef(to, *field);
    else if (IsOwnedPointer(e))
      FreeHandle(svc, *field);
    return TRUE;
  });
}

// The byte offsets a load's chain reaches, in the order pushed: on the
// stack for the few words an object usually chains, on the heap past them,
// so that loading an object takes no allocation of its own.
class LoadChainOffsets {
 public:
  void push_back(UINT32 offset) {
    if (count_ == kInline) spill_.assign(inline_, inline_ + kInline);
    if (count_ < kInline)
      inline_[count_] = offset;
    else
      spill_.push_back(offset);
    ++count_;
  }
  const UINT32* begin() const { return count_ <= kInline ? inline_ : spill_.data(); }
  const UINT32* end() const { return begin() + count_; }

 private:
  static constexpr size_t kInline = 16;
  UINT32 inline_[kInline];
  size_t count_ = 0;
  std::vector<UINT32> spill_;
};

// The callbacks an EnumArgs from a script may name (spAllowEnumCallback):
// a few, found by a scan.
struct AllowedEnumCallback {
  std::atomic<spEnumCallback> fn;
  std::atomic<spRecordGate> userCheck;
};
constexpr size_t kAllowedEnumCallbacks = 8;
AllowedEnumCallback allowedEnumCallbacks[kAllowedEnumCallbacks];
std::mutex allowedEnumLock;

}  // namespace

void spAllowEnumCallback(spEnumCallback fn, spRecordGate userCheck) {
  std::lock_guard<std::mutex> lock(allowedEnumLock);
  for (AllowedEnumCallback& a : allowedEnumCallbacks) {
    if (a.fn.load() == fn) return;
    if (!a.fn.load()) {
      a.userCheck.store(userCheck);
      a.fn.store(fn);
      return;
    }
  }
  std::abort();  // more native Enum callbacks than the table was made for
}

// A script's CopyArgs: the pool copied into an engine pool, the bind and
// fixup lists none or engine arrays (Copy adds to them and reads them back).
// The pool-list words are unused.
bool CopyArgsGate(const void* record, const spGateContext& gate) {
  const auto* args = static_cast<const CopyArgs*>(record);
  static constexpr spArgCheck kPool = spDefaultCheck<Pool*>(0);
  static constexpr spArgCheck kArray = spDefaultCheck<uArray*>(0);
  const UINT32 pool = args->toPool.word();
  return pool != 0 && gate.Passes(pool, kPool) && gate.Passes(args->hBinds.word(), kArray) &&
         gate.Passes(args->hFixups.word(), kArray);
}

// A script's EnumArgs: a callback the engine allowed, with the user words it
// follows passing its check; the class filter none or a class. Enum writes
// the object and field words itself before the callback reads them (mode 0,
// the object alone, leaves the field word as the script wrote it: refused).
bool EnumArgsGate(const void* record, const spGateContext& gate) {
  const auto* args = static_cast<const EnumArgs*>(record);
  static constexpr spArgCheck kClass = spDefaultCheck<spClass*>(0);
  if (args->mode == 0 || !args->callback || !gate.Passes(args->classFilter.word(), kClass)) return false;
  for (const AllowedEnumCallback& a : allowedEnumCallbacks) {
    const spEnumCallback fn = a.fn.load(std::memory_order_acquire);
    if (!fn) return false;
    if (fn == args->callback) {
      const spRecordGate userCheck = a.userCheck.load(std::memory_order_relaxed);
      return !userCheck || userCheck(record, gate);
    }
  }
  return false;
}

BOOL ChainWord(INT32 index, INT32 offset, INT32 fixup, UINT32* word) {
  const UINT32 step = fixup < 0 ? 0u : static_cast<UINT32>(fixup - offset) / 4u;
  if (index > 0xFFFF || step > 0xFFFFu) {
    exTHROW(exErrInvalidParam);
    return FALSE;
  }
  *word = static_cast<UINT32>(index) << 16 | step;
  return TRUE;
}

strHandle CopyStringToPool(strHandle h, Pool* source, Pool* target) {
  StrTable* table = StrTableOfPool(target);
  strHandle copied = 0;
  if (table) table->Ops()->CopyString(table, source, h, &copied);
  return copied;
}

HRESULT spHandle::QueryInterface(spHandle* self, const GUID* iid, void** out) {
  return QueryUnknownOnly(self, iid, out, AddRef);
}

UINT32 spHandle::AddRef(spHandle* self) {
  Pool* pool = PoolOf(self);
  return pool->vtbl->AddRefBlock(pool, self);
}

// The last reference of an object that a script method runs on (a script
// releasing itself) goes when the method returns: the method takes one of
// its own first, and a release of that one (a script releasing itself once
// more) is not made.
UINT32 spHandle::Release(spHandle* self) {
  mmBlockHeader* h = BlockHeader(self);
  if (h->refCount == 0) return 0;
  if (h->refCount == 1 && scRunningMethods && ScriptRunHold(self) && h->refCount == 1) return 1;
  if (h->refCount == 1) {
    spClass* cls = self->GetClass();
    if (cls) cls->vtbl->PerformDispose(cls, self, nullptr);
  }
  Pool* pool = h->pool;
  return pool->vtbl->ReleaseBlock(pool, self);
}

void spHandle::Init(spHandle*) {}

void spHandle::Dispose(spHandle* self) {
  Pool* pool = PoolOf(self);
  spHandleSvc* svc = HandleSvcOf(self);
  spForEachHandleEntry(self, [&](spHandleOffset e, UINT32* field) {
    if (*field == 0) return TRUE;
    if (HandleOffsetKind(e) == hoKindObjRef)
      ReleaseObjRef(pool, *field);
    else if (IsOwnedPointer(e))
      FreeHandle(svc, *field);
    return TRUE;
  });
}

spHandle* spHandle::Copy(spHandle* self, CopyArgs* args) {
  Pool* from = PoolOf(self);
  Pool* to = args->toPool;
  spHandle* copy = static_cast<spHandle*>(from->vtbl->CopyBlock(from, self, to));
  if (!copy) return nullptr;
  spHandleSvc* svc = HandleSvcOf(self);
  INT32 converted = 0;  // entries whose field of the copy has been converted
  exTRY {
    // Recorded before the fields are copied, and inside the frame so that a
    // failure to grow hBinds undoes the copy too: an owned link that leads
    // back here (a loaded image may hold a cycle of them) then finds this
    // copy instead of copying the object again without end.
    spHandleSvc::AddBind(args, self, copy);
    spForEachHandleEntry(copy, [&](spHandleOffset e, UINT32* field) {
      if (*field != 0) {
        switch (HandleOffsetKind(e)) {
          case hoKindObjRef:
            *field = CopyObjRef(*field, from, to, copy);
            break;
          case hoKindString:
            if (to != from && (*field & strIndexMask) != 0) {
              if (args->options & spCOPYINSTANCE)
                *field = (*field & strIndexMask) | static_cast<UINT32>(StringPoolId(*field, from))
                                                       << strPoolShift;
              else
                *field = CopyStringToPool(*field, from, to);
            }
            break;
          case hoKindPointer:
            if (!(e & hoOwned)) break;
            if ((args->options & spCOPYOWNED) || !(e & hoSingle)) {
              *field = LowWord(HandleSvcOps(svc)->CopyHandle(svc, FromLowWord<void>(*field), args));
            } else {
              void* shared = FromLowWord<void>(*field);
              Pool* owner = PoolOf(shared);
              owner->vtbl->AddRefBlock(owner, shared);
            }
            break;
          default:
            break;
        }
      }
      ++converted;
      return TRUE;
    });
    exPopTry(FALSE);
  }
  exCATCH {
    spHandleSvc::ForgetBind(args, copy);
    UndoCopiedFields(copy, converted);
    to->vtbl->ReleaseBlock(to, copy);
    exRethrow();
    return nullptr;
  }
  exEND
  return copy;
}

// The player visits no reference fields of the second kind (mode 2).
BOOL spHandle::Enum(spHandle* self, EnumArgs* args) {
  args->object = self;
  if (args->mode == 0) return args->callback(self, args);
  if (args->mode == 2 && OnPlayerHost(self)) return TRUE;
  UINT32 kind = args->mode == 1 ? hoKindPointer : args->mode == 2 ? hoKindObjRef : hoKindMask;
  return spForEachHandleEntry(self, [&](spHandleOffset e, UINT32* field) {
    if (HandleOffsetKind(e) != kind) return TRUE;
    args->field = field;
    return args->callback(self, args) ? TRUE : FALSE;
  });
}

void spHandle::Mark(spHandle* self, MarkArgs*) {
  spForEachHandleEntry(self, [](spHandleOffset e, UINT32* field) {
    if (IsPointer(e) && !(e & hoTemp) && *field != 0)
      BlockHeader(FromLowWord<void>(*field))->flags |= mmfMarked;
    return TRUE;
  });
}

void spHandle::PreSave(spHandle* self) { AddClassNameToStrTable(PoolOf(self), self->GetClass()); }

// tmpPool and newAddresses serve classes whose Save needs the image or the
// copies' addresses; the chain only needs the bind list.
INT32 spHandle::Save(spHandle* self, Pool*, uArray* bindList, uArray*) {
  INT32 fixup = -1;  // byte offset of the last kept field visited (the lowest)
  spForEachHandleEntry(self, [&](spHandleOffset e, UINT32* field) {
    switch (HandleOffsetKind(e)) {
      case hoKindString:
        *field &= strIndexMask;
        break;
      case hoKindPointer: {
        INT32 index = (e & hoTemp) || *field == 0 ? -1 : BindListIndex(bindList, *field);
        if (index < 0) {
          *field = 0;
          break;
        }
        const INT32 offset = static_cast<INT32>(BytesOf(field) - BytesOf(self));
        if (!ChainWord(index, offset, fixup, field)) return FALSE;
        fixup = offset;
        break;
      }
      default:
        break;
    }
    return TRUE;
  });
  return fixup;
}

void spHandle::Load(spHandle* self, INT32 fixup, uArray* bindList) {
  LoadFields(self, fixup, bindList, nullptr);
}

void spHandle::Unload(spHandle*) {}

void spHandle::OnPreload(spHandle*, Package*, BOOL, void*, fiFile*) {}

spInstance* spHandle::GetSpInstance(spHandle* self) {
  Pool* pool = PoolOf(self);
  return pool && pool->manager ? pool->manager->host.get() : nullptr;
}

spHandle* spHandle::CopyObject(spHandle* self, Pool* target, UINT32 options) {
  // The 32-byte argument record lives on the script machine's stack until
  // the copy ends, whatever way it ends. A host without the machine (one
  // started with the memory services only) keeps it in a native local.
  spInstance* host = GetSpInstance(self);
  ScriptSvc* script = host ? host->GetScriptSvc() : nullptr;
  ScriptStackGuard stack(script, sizeof(CopyArgs));  // raises 34 when it does not fit
  if (script && !stack.Data()) return nullptr;
  CopyArgs local;
  CopyArgs& args = script ? *static_cast<CopyArgs*>(stack.Data()) : local;
  args = CopyArgs{};
  // Every handle the copy meets is looked up among the pairs copied so
  // far: hashed, or a large graph would copy in quadratic time.
  const ListWordIndex copied(&args, &args.hBinds, 0);
  spHandle* copy = nullptr;
  exTRY {
    args.options = options;
    args.toPool = target;
    // Pairs of two words, room for 64.
    args.hBinds = NewArray(uArrayClassDesc(), target, 64, 8, 0);
    args.hFixups = NewArray(uArrayClassDesc(), target, 64, 8, 0);
    args.level = 0;
    copy = self->vtbl->Copy(self, &args);
    spHandleSvc* svc = HandleSvcOf(self);
    HandleSvcOps(svc)->ApplyFixups(svc, &args);
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  if (uArray* a = args.hBinds) a->vtbl->Release(a);
  if (uArray* a = args.hFixups) a->vtbl->Release(a);
  exPopTry(FALSE);
  return copy;
}

spHandle* spHandle::ChangeClass(spHandle* self, spClass* newClass) {
  spClass* cls = self->GetClass();
  spClass* common = cls->vtbl->GetCommonBaseClass(cls, newClass);
  Pool* pool = PoolOf(self);
  // The block takes a larger size before anything is disposed: a growth
  // that fails (no memory) leaves the object whole, of its old class, and
  // the error is passed on; where the raise returns here the object is
  // answered as it was. Shrinking never fails, so it waits for the Dispose.
  spHandle* object = self;
  if (newClass->instanceSize > BlockHeader(self)->size) {
    object = static_cast<spHandle*>(pool->vtbl->ResizeBlock(pool, self, newClass->instanceSize));
    if (!object) return self;
  }
  if (cls != common) cls->vtbl->PerformDispose(cls, object, common);
  if (newClass->instanceSize < BlockHeader(object)->size)
    object = static_cast<spHandle*>(pool->vtbl->ResizeBlock(pool, object, newClass->instanceSize));
  UINT32 kept = common ? common->instanceSize : 0;
  if (kept < newClass->instanceSize) std::memset(BytesOf(object) + kept, 0, newClass->instanceSize - kept);
  mmBlockChanged();
  BlockHeader(object)->tag = LowWord(newClass);
  object->vtbl = static_cast<const spHandleMethods*>(newClass->MethodTable());
  if (newClass == common) return object;
  // An Init that fails frees the object (as in New): null then, never the
  // freed block.
  return spInitOrRelease(newClass, object, common, pool);
}

// The image is content: Save leaves every pointer word either on the chain
// or 0, so anything else there is the file's own value, and a chain is
// followed only where Save makes one. Steps are positive, so the offsets
// strictly increase and the walk ends.
BOOL spHandle::LoadFields(spHandle* self, INT32 fixup, uArray* bindList, const spElementPointer* elements) {
  mmBlockHeader* h = BlockHeader(self);
  uArray* array = self->IsAFast(uArrayClassDesc()) ? static_cast<uArray*>(self) : nullptr;
  if (array && !uArray::CheckLoadedHeader(array)) return FALSE;
  if (!array) elements = nullptr;
  if (elements && array->elemSize != elements->elemSize) {
    exTHROW(exErrFileCorrupt);
    return FALSE;
  }
  LoadChainOffsets chained;  // byte offsets the chain reaches, ascending
  for (UINT32 offset = static_cast<UINT32>(fixup); fixup >= 0;) {
    if (!ChainMayStep(self, offset, array, elements)) {
      exTHROW(exErrFileCorrupt);
      return FALSE;
    }
    chained.push_back(offset);
    const UINT32 step = *reinterpret_cast<const UINT32*>(BytesOf(self) + offset) & 0xFFFFu;
    if (step == 0) break;
    offset += step * 4u;
  }

  // Every pointer word off the chain is cleared: the layout's pointer fields
  // (temporary ones too), and the pointer word of every element the block
  // holds, the spare room included (AddElems may hand out its elements
  // unwritten).
  // The same walk gives string fields their pool's bits (below), except a
  // string field on the chain: it takes them after the chain is followed,
  // as the last step.
  auto reached = [&](UINT32 offset) { return std::binary_search(chained.begin(), chained.end(), offset); };
  const UINT32 poolBits = static_cast<UINT32>(h->pool->poolId) << strPoolShift;
  auto poolString = [poolBits](UINT32* field) {
    if ((*field & strIndexMask) != 0) *field = (*field & strIndexMask) | poolBits;
  };
  bool stringOnChain = false;
  spForEachHandleEntry(self, [&](spHandleOffset e, UINT32* field) {
    if (IsPointer(e)) {
      if (!reached(static_cast<UINT32>(BytesOf(field) - BytesOf(self)))) *field = 0;
    } else if (HandleOffsetKind(e) == hoKindString) {
      if (reached(static_cast<UINT32>(BytesOf(field) - BytesOf(self))))
        stringOnChain = true;
      else
        poolString(field);
    }
    return TRUE;
  });
  if (elements) {
    const UINT32 inst = self->GetClass()->instanceSize;
    const UINT32 elemSize = static_cast<UINT32>(elements->elemSize);
    const UINT32 room = (h->size - inst) / elemSize;  // the header check keeps inst within the block
    auto next = std::lower_bound(chained.begin(), chained.end(), inst);
    for (UINT32 i = 0, offset = inst + elements->at; i < room; ++i, offset += elemSize) {
      while (next != chained.end() && *next < offset) ++next;
      if (next == chained.end() || *next != offset) *reinterpret_cast<UINT32*>(BytesOf(self) + offset) = 0;
    }
  }
  // The chain's words name bind positions in bits 16..31.
  const INT32 count = bindList ? bindList->GetNumElements() : 0;
  for (UINT32 offset : chained) {
    UINT32* word = reinterpret_cast<UINT32*>(BytesOf(self) + offset);
    const INT32 index = static_cast<INT32>(*word >> 16);
    *word = index < count
                ? static_cast<const PoolBindEntry*>(uArray::GetElemPtr(bindList, index))->block.word()
                : 0u;
  }

  // Giving a string field its pool's bits twice changes nothing more: the
  // walk again reaches those on the chain.
  if (stringOnChain)
    spForEachHandleEntry(self, [&](spHandleOffset e, UINT32* field) {
      if (HandleOffsetKind(e) == hoKindString) poolString(field);
      return TRUE;
    });
  h->flags &= static_cast<UINT8>(~mmfLoading);
  return TRUE;
}

// The package of the object's pool: the document of the pool's package file
// context knows it by its pool; null when the context has no document.
Package* spHandle::GetPackage(spHandle* self) {
  Pool* pool = PoolOf(self);
  KepFile* file = pool ? pool->file.get() : nullptr;
  Document* doc = file ? file->document.get() : nullptr;
  return doc ? doc->Ops()->FindPackagePool(doc, pool) : nullptr;
}

const spHandleMethods* spHandle::Methods() {
  static const spHandleMethods* table = MakeStaticTable(
      spHandleMethods{QueryInterface, AddRef, Release, Init, Dispose, Copy, Enum, Mark, PreSave, Save, Load,
                      Unload, OnPreload, GetSpInstance, CopyObject, ChangeClass, GetPackage});
  return table;
}

spClass* spHandleClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227A0, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    return spClass::Create(spHandle::Methods(), "spHandle", "", sizeof(spHandle), &kGuid);
  }();
  return cls;
}

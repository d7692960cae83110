// uArray: growth, insertion and removal of elements in the array's own block,
// the element-size conversion, the check of a loaded array's header, and the
// array classes' NewArray. Every size product is computed checked: a product
// that overflows 32 bits or exceeds the largest block raises error 1 instead
// of wrapping to a small block.
#include "core/objects/uArray.h"

#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "generic/Words.h"

namespace {

UINT32 InstanceSize(const uArray* self) { return self->GetClass()->instanceSize; }

// elemSize × n + extra, refused (FALSE) when it overflows or exceeds the
// largest block the memory manager gives.
bool ArrayBytes(INT32 elemSize, UINT32 n, UINT32 extra, UINT32* out) {
  UINT32 product;
  if (elemSize < 0 || __builtin_mul_overflow(static_cast<UINT32>(elemSize), n, &product) ||
      __builtin_add_overflow(product, extra, out) || *out > mmMaxBlockSize)
    return false;
  return true;
}

// The array's block resized to size bytes through its pool; the array's
// possibly new address, or the array as it was when the pool could not
// (its raise returned). Elements gained by a block that held none open to
// scripts as a new array's are (the heap gives them the state of the
// block's last word, there the closed element size).
uArray* ResizeArrayBlock(uArray* a, UINT32 size) {
  const UINT32 old = Pad4(BlockHeader(a)->size);
  const bool noElements = old <= InstanceSize(a);
  Pool* pool = BlockHeader(a)->pool;
  PoolHold hold(pool);
  void* moved = pool->vtbl->ResizeBlock(pool, a, size);
  if (!moved) return a;
  if (noElements) mmOpenObjectTail(moved, old);
  return static_cast<uArray*>(moved);
}

// Makes room for count more elements (count >= 0): when the block is smaller
// than the elements need, it grows through its pool to that size plus
// elemAlloc spare elements. Answers FALSE (after raising 1) when it cannot;
// *self is the array's possibly new address.
bool Grow(uArray** self, INT32 count) {
  uArray* a = *self;
  UINT32 inst = InstanceSize(a);
  UINT32 needed;
  UINT32 total = static_cast<UINT32>(a->numElems) + static_cast<UINT32>(count);  // both within INT32
  if (total > 0x7FFFFFFFu || !ArrayBytes(a->elemSize, total, inst, &needed)) {
    exTHROW(exErrOutOfMemory);
    return false;
  }
  if (BlockHeader(a)->size >= needed) return true;
  UINT32 size;
  if (!ArrayBytes(a->elemSize, static_cast<UINT32>(a->elemAlloc < 0 ? 0 : a->elemAlloc), needed, &size)) {
    exTHROW(exErrOutOfMemory);
    return false;
  }
  *self = ResizeArrayBlock(a, size);
  return BlockHeader(*self)->size >= size;
}

// A negative count or size asked of the array is no request it can meet.
bool Refused(INT32 n) {
  if (n >= 0) return false;
  exTHROW(exErrInvalidParam);
  return true;
}

}  // namespace

uArray* uArray::AddElems(uArray* self, const void* elems, INT32 count, INT32* outIndex) {
  if (Refused(count) || !Grow(&self, count)) return self;
  INT32 old = self->numElems;
  if (elems && count > 0)
    std::memcpy(GetElemPtr(self, old), elems, static_cast<UINT32>(count) * self->elemSize);
  self->numElems = old + count;
  if (outIndex) *outIndex = old;
  return self;
}

uArray* uArray::InsertElem(uArray* self, INT32 index, const void* elem) {
  return self->Ops()->InsertElems(self, index, 1, elem);
}

uArray* uArray::InsertElems(uArray* self, INT32 index, INT32 count, const void* elems) {
  if (Refused(count) || !Grow(&self, count)) return self;
  if (index < 0) index = 0;
  if (index > self->numElems) index = self->numElems;
  UINT32 size = static_cast<UINT32>(self->elemSize);
  std::memmove(GetElemPtr(self, index + count), GetElemPtr(self, index),
               static_cast<UINT32>(self->numElems - index) * size);
  if (elems && count > 0) std::memcpy(GetElemPtr(self, index), elems, static_cast<UINT32>(count) * size);
  self->numElems += count;
  return self;
}

void uArray::RemoveElem(uArray* self, INT32 index, void* out) {
  self->Ops()->RemoveElems(self, index, 1, out);
}

// An index outside the elements or a count below 1 removes nothing.
INT32 uArray::RemoveElems(uArray* self, INT32 index, INT32 count, void* out) {
  INT32 n = self->numElems;
  if (index < 0 || index >= n || count <= 0) return n;
  if (count > n - index) count = n - index;
  UINT32 size = static_cast<UINT32>(self->elemSize);
  if (out) std::memcpy(out, GetElemPtr(self, index), static_cast<UINT32>(count) * size);
  std::memmove(GetElemPtr(self, index), GetElemPtr(self, index + count),
               static_cast<UINT32>(n - index - count) * size);
  self->numElems = n - count;
  return self->numElems;
}

void uArray::GetElem(uArray* self, INT32 index, void* out) {
  std::memcpy(out, GetElemPtr(self, index), static_cast<UINT32>(self->elemSize));
}

void uArray::SetElem(uArray* self, INT32 index, const void* elem) {
  std::memcpy(GetElemPtr(self, index), elem, static_cast<UINT32>(self->elemSize));
}

void uArray::Clear(uArray* self) { self->numElems = 0; }

uArray* uArray::Resize(uArray* self, INT32 n) {
  if (n <= self->numElems) return self;
  UINT32 inst = InstanceSize(self);
  UINT32 needed;
  if (!ArrayBytes(self->elemSize, static_cast<UINT32>(n), inst, &needed)) {
    exTHROW(exErrOutOfMemory);
    return self;
  }
  if (BlockHeader(self)->size < needed) {
    self = ResizeArrayBlock(self, needed);
    if (BlockHeader(self)->size < needed) return self;
  }
  UINT32 used = GetElemOffset(self, self->numElems);
  std::memset(BytesOf(self) + used, 0, needed - used);
  return self;
}

uArray* uArray::SetNumElements(uArray* self, INT32 n) {
  if (Refused(n)) return self;
  self = self->Ops()->Resize(self, n);
  // A Resize that could not grow (its raise returned) leaves the count alone.
  UINT32 needed;
  if (n > self->numElems &&
      (!ArrayBytes(self->elemSize, static_cast<UINT32>(n), InstanceSize(self), &needed) ||
       BlockHeader(self)->size < needed))
    return self;
  self->numElems = n;
  return self;
}

// A negative n cuts every element.
void uArray::Truncate(uArray* self, INT32 n) {
  if (n < self->numElems) self->numElems = n < 0 ? 0 : n;
}

// The header comes from a file: a count, element size or growth step that
// does not fit would make element access and growth reach past the block.
BOOL uArray::CheckLoadedHeader(uArray* self) {
  const uint64_t block = BlockHeader(self)->size;
  const uint64_t inst = InstanceSize(self);
  if (self->numElems < 0 || self->elemSize < 1 || self->elemAlloc < 1 || block < inst ||
      static_cast<uint64_t>(self->numElems) * static_cast<uint64_t>(self->elemSize) > block - inst) {
    exTHROW(exErrFileCorrupt);
    return FALSE;
  }
  return TRUE;
}

BOOL uArray::CheckLoadedOwnedArray(spHandle* field) {
  if (!field || !field->IsClass(uArrayClassDesc())) {
    exTHROW(exErrFileCorrupt);
    return FALSE;
  }
  return CheckLoadedHeader(static_cast<uArray*>(field));
}

uArray* uArray::ResizeElems(uArray* self, INT32 newSize) {
  Pool* pool = BlockHeader(self)->pool;
  uArray* copy = NewArray(self->GetClass(), pool, self->elemAlloc, newSize, self->numElems);
  if (!copy) return nullptr;
  UINT32 from = static_cast<UINT32>(self->elemSize);
  UINT32 to = static_cast<UINT32>(copy->elemSize);
  UINT32 kept = from < to ? from : to;
  // NewArray leaves element bytes as the heap had them; the bytes an element
  // gains are zeroed so that no stale data is kept or saved with it.
  for (INT32 i = 0; i < self->numElems; ++i) {
    UINT8* dst = BytesOf(GetElemPtr(copy, i));
    std::memcpy(dst, GetElemPtr(self, i), kept);
    std::memset(dst + kept, 0, to - kept);
  }
  return copy;
}

const uArrayMethods* uArray::Methods() {
  static const uArrayMethods* table = [] {
    uArrayMethods t{};
    static_cast<spHandleMethods&>(t) = *spHandle::Methods();
    t.AddElems = AddElems;
    t.InsertElem = InsertElem;
    t.InsertElems = InsertElems;
    t.RemoveElem = RemoveElem;
    t.RemoveElems = RemoveElems;
    t.GetElem = GetElem;
    t.SetElem = SetElem;
    t.GetElemPtr = GetElemPtr;
    t.GetElemOffset = GetElemOffset;
    t.Clear = Clear;
    t.Resize = Resize;
    t.SetNumElements = SetNumElements;
    t.Truncate = Truncate;
    return MakeStaticTable(t);
  }();
  return table;
}

// uArrayClass

uArray* uArrayClass::NewArray(uArrayClass* self, Pool* pool, INT32 growth, INT32 elemSize, INT32 count) {
  if (growth < 1) growth = 1;
  if (elemSize < 1) elemSize = 1;
  if (count < 0) count = 0;
  // Both are kept in 16-bit fields: a larger value would be stored wrapped.
  if (growth > INT16_MAX || elemSize > INT16_MAX) {
    exTHROW(exErrInvalidParam);
    return nullptr;
  }
  UINT32 size;
  if (!ArrayBytes(elemSize, static_cast<UINT32>(growth) + static_cast<UINT32>(count), self->instanceSize,
                  &size)) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  void* data;
  {
    PoolHold hold(pool);  // making room must not release the pool being allocated in
    data = pool->vtbl->Alloc(pool, size, LowWord(self));
  }
  if (!data) return nullptr;
  mmMarkObject(data);
  std::memset(data, 0, self->instanceSize);
  auto* a = static_cast<uArray*>(data);
  a->vtbl = static_cast<const spHandleMethods*>(self->MethodTable());
  a->numElems = count;
  a->elemSize = static_cast<INT16>(elemSize);
  a->elemAlloc = static_cast<INT16>(growth);
  self->vtbl->PerformInit(self, a, nullptr);
  return a;
}

const uArrayClassMethods* uArrayClass::Methods() {
  static const uArrayClassMethods* table = [] {
    uArrayClassMethods t{};
    static_cast<spClassMethods&>(t) = *spClass::Methods();
    t.NewArray = NewArray;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* uArrayClassDesc() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227B3, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<uArrayClass*>(platform::StaticAlloc(sizeof(uArrayClass), 4));
    spClass::ConstructVariable(self, uArrayClass::Methods(), NewMethodVariable(uArray::Methods()), "uArray",
                               "spHandle", sizeof(uArray), &kGuid);
    // The element count, growth step and element size bound every element
    // access native code makes: never a script's to store.
    mmRegisterClosedWords(self, (uint64_t{1} << (offsetof(uArray, numElems) / 4)) |
                                    (uint64_t{1} << (offsetof(uArray, elemAlloc) / 4)));
    return self;
  }();
  return cls;
}

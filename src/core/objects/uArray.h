// The engine's growable array object uArray: a 12-byte header (method
// table, element count, growth step, element size) followed directly by the
// elements in the same memory block, so an array lives in a pool, is saved
// with it and is referenced like any object. Also the array classes'
// descriptor kind uArrayClass, whose NewArray makes arrays.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/kernel/spClass.h"
#include "core/kernel/spHandle.h"

struct uArray;
struct uArrayClass;

// uArray's operations after the 17 of spHandle, in slot order.
struct uArrayMethods : spHandleMethods {
  uArray* (*AddElems)(uArray* self, const void* elems, INT32 count, INT32* outIndex);
  uArray* (*InsertElem)(uArray* self, INT32 index, const void* elem);
  uArray* (*InsertElems)(uArray* self, INT32 index, INT32 count, const void* elems);
  void (*RemoveElem)(uArray* self, INT32 index, void* out);
  INT32 (*RemoveElems)(uArray* self, INT32 index, INT32 count, void* out);
  void (*GetElem)(uArray* self, INT32 index, void* out);
  void (*SetElem)(uArray* self, INT32 index, const void* elem);
  void* (*GetElemPtr)(uArray* self, INT32 index);
  UINT32 (*GetElemOffset)(uArray* self, INT32 index);
  void (*Clear)(uArray* self);
  uArray* (*Resize)(uArray* self, INT32 n);
  uArray* (*SetNumElements)(uArray* self, INT32 n);
  void (*Truncate)(uArray* self, INT32 n);
};
constexpr INT32 methNumuArray = methNumspHandle + 13;
static_assert(sizeof(uArrayMethods) == methNumuArray * 8);
SP_SLOT_LIST(uArrayMethods, spHandleMethods, AddElems, InsertElem, InsertElems, RemoveElem, RemoveElems,
             GetElem, SetElem, GetElemPtr, GetElemOffset, Clear, Resize, SetNumElements, Truncate);

// The array (12 bytes; element i at byte instanceSize + i × elemSize of the
// object, where instanceSize is its class's). The block's size is the
// capacity. Element access does not check bounds: callers stay within
// numElems, which a loaded array's header has been checked to keep inside
// its block.
struct uArray : spHandle {
  INT32 numElems;   // elements in use
  INT16 elemAlloc;  // growth step: spare elements added whenever the block must grow
  INT16 elemSize;   // bytes per element

  const uArrayMethods* Ops() const { return static_cast<const uArrayMethods*>(vtbl.get()); }

  // Inline accessors.
  uArray* AddElem(const void* elem, INT32* outIndex) { return Ops()->AddElems(this, elem, 1, outIndex); }
  INT32 GetNumElements() const { return numElems; }
  // AddElems of one element of type T (the array's element size): a plain
  // array whose block has room already takes it inline, any other through
  // its operation. Answers the array as AddElems does.
  template <class T>
  static uArray* AddOne(uArray* self, const T& elem, INT32* outIndex) {
    const INT32 n = self->numElems;
    const uint64_t needed = uint64_t{self->GetClass()->instanceSize} + (uint64_t{1} + n) * sizeof(T);
    if (self->Ops()->AddElems == &uArray::AddElems && self->elemSize == static_cast<INT16>(sizeof(T)) &&
        n >= 0 && n < 0x7FFFFFFF && needed <= mmMaxBlockSize && BlockHeader(self)->size >= needed) {
      std::memcpy(GetElemPtr(self, n), &elem, sizeof(T));
      self->numElems = n + 1;
      if (outIndex) *outIndex = n;
      return self;
    }
    return self->Ops()->AddElems(self, &elem, 1, outIndex);
  }
  INT32 GetElemSize() const { return elemSize; }
  void SetElemSize(INT16 n) { elemSize = n; }

  // Operations in slot order. Those that grow answer the array's address,
  // which may have moved: callers store it.
  static uArray* AddElems(uArray* self, const void* elems, INT32 count, INT32* outIndex);
  static uArray* InsertElem(uArray* self, INT32 index, const void* elem);
  static uArray* InsertElems(uArray* self, INT32 index, INT32 count, const void* elems);
  static void RemoveElem(uArray* self, INT32 index, void* out);
  static INT32 RemoveElems(uArray* self, INT32 index, INT32 count, void* out);
  static void GetElem(uArray* self, INT32 index, void* out);
  static void SetElem(uArray* self, INT32 index, const void* elem);
  // Element i lies at byte instanceSize + i × elemSize of the object. Both
  // are inline: loops over elements call them once an element.
  static void* GetElemPtr(uArray* self, INT32 index) {
    return reinterpret_cast<UINT8*>(self) + GetElemOffset(self, index);
  }
  static UINT32 GetElemOffset(uArray* self, INT32 index) {
    return self->GetClass()->instanceSize + static_cast<UINT32>(index) * static_cast<UINT32>(self->elemSize);
  }
  static void Clear(uArray* self);
  static uArray* Resize(uArray* self, INT32 n);
  static uArray* SetNumElements(uArray* self, INT32 n);
  static void Truncate(uArray* self, INT32 n);

  // The check of a loaded array's header, part of the loading rule that
  // every array class's Load follows (spHandle::LoadFields): the element
  // count at least 0, the element size and the growth step at least 1 (as
  // NewArray makes them; a 16-bit word of 0x8000 or more reads below 0),
  // and the elements in use (instance size + count × element size) inside
  // the block. Raises 12 and answers FALSE otherwise.
  static BOOL CheckLoadedHeader(uArray* self);
  // The check of an array that a loaded object's field owns: a plain
  // uArray whose header fits its block. The array classes built on uArray
  // (a pool's model array, its reference table, object arrays) are never an
  // object's own array: content naming one there would have the owner
  // rewrite, widen or release the pool's own tables. Raises 12 and answers
  // FALSE otherwise.
  static BOOL CheckLoadedOwnedArray(spHandle* field);

  // A new array of the same class in the same pool with the same growth step
  // and count and the new element size; each element's first min(old, new)
  // bytes are copied. The caller replaces and releases the old array.
  static uArray* ResizeElems(uArray* self, INT32 newSize);

  // The table of uArray (spHandle's 17 operations, then the 13 above).
  static const uArrayMethods* Methods();
};
static_assert(sizeof(uArray) == 12);

// The array classes' descriptor operations: the twelve of spClass, then NewArray.
struct uArrayClassMethods : spClassMethods {
  uArray* (*NewArray)(uArrayClass* self, Pool* pool, INT32 growth, INT32 elemSize, INT32 count);
};
static_assert(sizeof(uArrayClassMethods) == 13 * 8);
SP_SLOT_LIST(uArrayClassMethods, spClassMethods, NewArray);

// The variable-size descriptor of an array class: a standard descriptor with
// spfVariable whose operation table is a uArrayClassMethods.
struct uArrayClass : spClass {
  const uArrayClassMethods* Ops() const { return static_cast<const uArrayClassMethods*>(vtbl.get()); }

  // Growth step and element size are at least 1, count at least 0; the block
  // holds elemSize × (growth + count) bytes after the instance. The instance
  // part is zeroed, the element bytes are not; PerformInit runs last.
  static uArray* NewArray(uArrayClass* self, Pool* pool, INT32 growth, INT32 elemSize, INT32 count);

  // The descriptor table of the array classes (spClass's, then NewArray).
  static const uArrayClassMethods* Methods();
};
static_assert(sizeof(uArrayClass) == sizeof(spClass));

// The descriptor of uArray ({2EF227B3-11AA-11D2-BA3A-0060081AEDA8}, 12 bytes,
// super spHandle, variable size), a uArrayClass built on first use.
spClass* uArrayClassDesc();

// NewArray through the descriptor's table; cls is an array class's descriptor.
inline uArray* NewArray(spClass* cls, Pool* pool, INT32 growth, INT32 elemSize, INT32 count) {
  auto* arrays = static_cast<uArrayClass*>(cls);
  return arrays->Ops()->NewArray(arrays, pool, growth, elemSize, count);
}

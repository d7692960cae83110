// uArrayRef: the wrapper's operations over uArray's table, keeping the
// array's address whenever an operation may move it.
#include "core/objects/uArrayRef.h"

#include <cstring>

// An elemSize of 0 selects value mode: elements are 4 bytes wide and byPointer_ stays false, so
// SetValue answers the value it replaces.
uArrayRef::uArrayRef(Pool* pool, INT32 elemSize, INT32 growth)
    : array_(NewArray(uArrayClassDesc(), pool, growth, elemSize ? elemSize : 4, 0)),
      byPointer_(elemSize != 0) {}

uArrayRef::uArrayRef(uArray* array) : array_(array), byPointer_(array && array->elemSize != 0) {}

void uArrayRef::Free() {
  if (!array_) return;
  uArray* a = array_;
  // Cleared before Release, so a second Free finds nothing to release.
  array_ = nullptr;
  a->vtbl->Release(a);
}

INT32 uArrayRef::Append(const void* elem) {
  // Stays -1 when the array could not grow, since AddElems writes the index only after adding.
  INT32 index = -1;
  array_ = array_->Ops()->AddElems(array_, elem, 1, &index);
  return index;
}

void uArrayRef::Insert(INT32 index, const void* elem) {
  array_ = array_->Ops()->InsertElem(array_, index, elem);
}

void uArrayRef::GetElem(INT32 index, void* out) const { array_->Ops()->GetElem(array_, index, out); }

void uArrayRef::Remove(INT32 index, void* out) { array_->Ops()->RemoveElem(array_, index, out); }

void* uArrayRef::GetPtr(INT32 index) const { return array_->Ops()->GetElemPtr(array_, index); }

UINT32 uArrayRef::RemoveValue(INT32 index) {
  // Read first: RemoveElem moves the later elements down over this one.
  UINT32 value = GetValue(index);
  array_->Ops()->RemoveElem(array_, index, nullptr);
  return value;
}

UINT32 uArrayRef::GetValue(INT32 index) const {
  // An element shorter than a word gives its bytes and zeros above them.
  UINT32 value = 0;
  const UINT32 size = static_cast<UINT32>(array_->elemSize);
  // Copies at most 4 bytes: a 2-byte element 34 12 gives 0x1234, an 8-byte one its first four
  // bytes.
  std::memcpy(&value, GetPtr(index), size < sizeof value ? size : sizeof value);
  return value;
}

UINT32 uArrayRef::SetValue(INT32 index, const void* elem) {
  UINT32 old = byPointer_ ? 0 : GetValue(index);
  array_->Ops()->SetElem(array_, index, elem);
  return old;
}

// Exchange sort in place: pass i leaves the smallest remaining element at i, so 3,1,2 becomes
// 1,3,2, then 1,2,3. Equal elements may change order.
void uArrayRef::Sort(Compare compare) {
  const INT32 n = Count();
  const UINT32 size = static_cast<UINT32>(array_ ? array_->elemSize : 0);
  for (INT32 i = 0; i < n; ++i) {
    for (INT32 j = i + 1; j < n; ++j) {
      UINT8* a = static_cast<UINT8*>(GetPtr(i));
      UINT8* b = static_cast<UINT8*>(GetPtr(j));
      if (compare(a, b) <= 0) continue;
      // Swapping bytewise handles any element size without a temporary buffer.
      for (UINT32 k = 0; k < size; ++k) {
        const UINT8 t = a[k];
        a[k] = b[k];
        b[k] = t;
      }
    }
  }
}

// uArrayRef: a small wrapper that native code uses to hold one uArray and
// reach its elements without going through the method table at every call
// site. Growing operations keep the array's new address, so a caller holds
// the wrapper and never the array itself.
#pragma once

#include "core/objects/uArray.h"

struct Pool;

// Two modes. By pointer (an element size was given, or an existing array
// was wrapped): elements are records of that size, handed in and out by
// address. By value (element size 0): elements are 4-byte values, and
// setting one answers the value it replaced. Element arguments are
// addresses in both modes (a native address does not fit a 4-byte word); in
// value mode the address is that of the 4-byte value. Like uArray itself,
// element access does not check bounds: callers stay below Count().
class uArrayRef {
 public:
  // A new array in pool with the growth step (at least 1); element size 0
  // makes an array of 4-byte values.
  uArrayRef(Pool* pool, INT32 elemSize, INT32 growth);
  // Wraps an existing array (or none); by pointer when its element size is
  // not 0.
  explicit uArrayRef(uArray* array);

  // Releases the array; the wrapper then holds none.
  void Free();

  uArray* Array() const { return array_; }
  BOOL ByPointer() const { return byPointer_; }
  INT32 Count() const { return array_ ? array_->numElems : 0; }

  // Adds the element at the end and answers its index.
  INT32 Append(const void* elem);
  void Insert(INT32 index, const void* elem);
  void GetElem(INT32 index, void* out) const;
  void Remove(INT32 index, void* out);
  void* GetPtr(INT32 index) const;

  // The 4-byte value at index (the element's first word; an element shorter
  // than 4 bytes reads as its bytes widened with zeros), removed or read.
  UINT32 RemoveValue(INT32 index);
  UINT32 GetValue(INT32 index) const;
  // Copies the element at elem into index. Answers 0 by pointer, and the
  // value it replaced in value mode.
  UINT32 SetValue(INT32 index, const void* elem);

  // A plain exchange sort: for every pair i < j, the elements swap when
  // compare(element i, element j) answers more than 0. compare gets the
  // elements' addresses.
  typedef INT32 (*Compare)(const void* a, const void* b);
  void Sort(Compare compare);

 private:
  uArray* array_;
  BOOL byPointer_;
};

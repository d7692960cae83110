// The host's reader of one download (IShellStream): the core's stream
// reader takes the bytes of each data block from it. After the three base
// operations: a query, a copy (a second reader on the same download), abort
// and Read. Declarations only: the shells implement it.
#pragma once

#include "generic/Types.h"
#include "generic/ptr32.h"

struct IShellStream;

struct IShellStreamMethods {
  HRESULT (*QueryInterface)(IShellStream* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(IShellStream* self);
  UINT32 (*Release)(IShellStream* self);
  INT32 (*Query)(IShellStream* self);
  IShellStream* (*Copy)(IShellStream* self);
  void (*Abort)(IShellStream* self);
  // Up to `maximum` bytes into buffer, the count read in *count: 0 or -1 is
  // success (the count may be 0), any other result a read failure.
  INT32 (*Read)(IShellStream* self, void* buffer, INT32 maximum, INT32* count);
};
static_assert(sizeof(IShellStreamMethods) == 7 * 8);

struct IShellStream {
  ptr32<const IShellStreamMethods> vtbl;
};

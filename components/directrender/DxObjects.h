// The device block keeps "ddraw" objects as 32-bit handles: what they
// name, and their release.
#pragma once

#include "generic/Types.h"
#include "platform/win/Direct3D.h"

template <class T>
struct DxKindOf;
template <>
struct DxKindOf<IDirectDrawSurface4> {
  static constexpr platform::DirectXKind kind = platform::DirectXKind::kSurface;
};
template <>
struct DxKindOf<IDirect3DMaterial3> {
  static constexpr platform::DirectXKind kind = platform::DirectXKind::kMaterial;
};
template <>
struct DxKindOf<IDirect3DTexture2> {
  static constexpr platform::DirectXKind kind = platform::DirectXKind::kTexture;
};

// The object a handle names, or null for none or a released one.
template <class T>
T* DxObjectOf(UINT32 handle) {
  return handle ? platform::DirectXObjectAs<T>(handle, DxKindOf<T>::kind) : nullptr;
}

inline UINT32 DxHandleOf(IDirectXUnknown* object) { return object ? platform::DirectXHandleOf(object) : 0; }

// Releases the object the handle names (one reference) and clears it.
template <class T>
void DxRelease(UINT32& handle) {
  if (T* object = DxObjectOf<T>(handle)) object->Release();
  handle = 0;
}

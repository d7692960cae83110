// What the Direct3D device's texture and light-pass code share: the failure
// it answers, texel reads and writes of locked surfaces and maps (rows of
// hostile maps need not be word-aligned), and whether a map has alpha.
#pragma once

#include <cstring>

#include "core/texture/rnTexMap.h"
#include "generic/Types.h"

constexpr HRESULT kDxFailed = static_cast<HRESULT>(0x80004005u);

inline UINT32 DxReadTexel(const UINT8* p) {
  UINT32 t;
  std::memcpy(&t, p, 4);
  return t;
}

inline void DxWriteTexel(UINT8* p, UINT32 t) { std::memcpy(p, &t, 4); }

inline bool DxHasAlpha(const rnTexMap* map) {
  return (map->Flags() & (txHasAlphaComp | txHasAlphaTint)) != 0;
}

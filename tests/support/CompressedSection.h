// A compressed section of an engine file read apart from the engine's file
// streams: its 4-byte seed (scrambled with the fixed header value), then a
// zlib stream scrambled with a scrambler of the seed. kdump lists the
// sections of web and stream files with it; the stream reader's benchmark
// takes the plain zlib bytes of a body as its peer's input.
#pragma once

#include <zlib.h>

#include <cstring>
#include <vector>

#include "platform/LowMemory.h"
#include "platform/spScrambler.h"

inline void* SectionScramblerAlloc(void*, UINT32 count, UINT32 size) {
  return platform::LowAlloc(size_t{count} * size);
}
inline void SectionScramblerFree(void*, void* p) { platform::LowFree(p); }

// The zlib bytes of the n-byte section at `at` (n > 4), unscrambled; false
// when no scrambler can be made.
inline bool UnscrambleSection(const UINT8* at, size_t n, std::vector<UINT8>* zlib) {
  if (n <= 4) return false;
  CHAR key[kScramblerKeyMax + 1];
  ScramblerKey(key);
  ScramblerHandle* fixed =
      ScramblerCreate(SectionScramblerAlloc, SectionScramblerFree, nullptr, key, ScramblerHeaderValue());
  if (!fixed) return false;
  UINT8 seed[4];
  std::memcpy(seed, at, 4);
  ScramblerDecrypt(fixed->state, seed, 4);
  ScramblerDestroy(fixed, SectionScramblerFree, nullptr);
  UINT32 value;
  std::memcpy(&value, seed, 4);
  ScramblerHandle* body = ScramblerCreate(SectionScramblerAlloc, SectionScramblerFree, nullptr, key, value);
  if (!body) return false;
  zlib->assign(at + 4, at + n);
  ScramblerDecrypt(body->state, zlib->data(), static_cast<INT32>(zlib->size()));
  ScramblerDestroy(body, SectionScramblerFree, nullptr);
  return true;
}

// Inflates the section at `at` (at most n bytes) into *out; *used is the
// section's length (seed and zlib stream). False when it does not inflate
// to the end of its zlib stream.
inline bool InflateSection(const UINT8* at, size_t n, std::vector<UINT8>* out, size_t* used) {
  std::vector<UINT8> zlib;
  if (!UnscrambleSection(at, n, &zlib)) return false;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = zlib.data();
  zs.avail_in = static_cast<uInt>(zlib.size());
  out->clear();
  int r = Z_OK;
  UINT8 chunk[16384];
  while (r == Z_OK) {
    zs.next_out = chunk;
    zs.avail_out = sizeof chunk;
    r = inflate(&zs, Z_NO_FLUSH);
    out->insert(out->end(), chunk, chunk + (sizeof chunk - zs.avail_out));
  }
  *used = 4 + zlib.size() - zs.avail_in;
  inflateEnd(&zs);
  return r == Z_STREAM_END;
}

// The stream scrambler: a keyed, self-synchronising byte transform that keeps
// compressed engine files, streamed content and downloaded core packages from
// reading as plain zlib data. A state is seeded from a key text and a 32-bit
// value; the same state sequence scrambles and unscrambles a stream of any
// length in pieces of any size. The platform service offers it to the engine
// through its scrambler slots. It lives in the platform library so that the
// engine, the shells and the packing tools share one algorithm and one
// setting of its key text and header value.
#pragma once

#include "generic/Types.h"
#include "generic/ptr32.h"
#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

// The state, in order; its layout is the algorithm's. The table's 1024 bytes
// are also read one by one in memory order, each number little-endian.
struct ScramblerState {
  UINT32 table[256];
  UINT32 position;  // the next table byte, 0 to 1022
  UINT32 s1;        // first generator value
  UINT32 s2;        // second generator value
  UINT8 feedback;
  UINT8 unused[3];
};
static_assert(sizeof(ScramblerState) == 1040);

// The handle: a holder that points to the state. Both come from the caller's
// allocator, which hands out engine memory (below 2 GiB).
struct ScramblerHandle {
  ptr32<ScramblerState> state;
};
static_assert(sizeof(ScramblerHandle) == 4);

// The caller's memory: count x size bytes (contents need not be cleared) or
// null, and their release.
typedef void* (*ScramblerAllocFn)(void* user, UINT32 count, UINT32 size);
typedef void (*ScramblerFreeFn)(void* user, void* address);

// Seeds a state from the key text (at most its first 256 bytes take part; null
// is the empty text) and the value, taking the holder and then the state from
// `alloc`. Null when either cannot be taken; a holder taken before the state
// failed is given back through `release`, so a handle always has a state.
ScramblerHandle* ScramblerCreate(ScramblerAllocFn alloc, ScramblerFreeFn release, void* user, const CHAR* key,
                                 UINT32 value);
// Frees the state, then the holder. A null handle is ignored.
void ScramblerDestroy(ScramblerHandle* handle, ScramblerFreeFn release, void* user);

// Scramble or unscramble `length` bytes in place, carrying the state on to
// the next call. A length of 0 or below does nothing.
void ScramblerEncrypt(ScramblerState* state, void* buffer, INT32 length);
void ScramblerDecrypt(ScramblerState* state, void* buffer, INT32 length);

// Seeds a state with the 32-bit seed h, as ScramblerCreate does after hashing.
void ScramblerSeed(ScramblerState* state, UINT32 h);
// The seed of a key text and a value.
UINT32 ScramblerHash(const CHAR* key, UINT32 value);

// The key text and the fixed header value that every component uses. They
// are obfuscation only: they keep stored files from reading as plain zlib
// data and protect nothing. Every component must use the same pair, so they
// are read from one place: the settings key HKEY_CURRENT_USER
// "Software\Kemra Entertainment\Scrambler", values "Key" (text) and
// "HeaderValue" (32-bit number), each falling back to its built-in value
// when missing or of another type. ScramblerKey fills `out`
// (kScramblerKeyMax + 1 bytes) with at most the first 256 bytes of the
// text, as many as take part in seeding.
constexpr INT32 kScramblerKeyMax = 256;
void ScramblerKey(CHAR* out);
UINT32 ScramblerHeaderValue();

// The built-in values: a 45-character text and a 32-bit number.
inline constexpr CHAR kScramblerDefaultKey[] = "Kemra stream scrambler: obfuscation, no lock.";
static_assert(sizeof(kScramblerDefaultKey) == 46);
constexpr UINT32 kScramblerDefaultHeaderValue = 0x6B3D91C5u;

KEMRA_PLATFORM_API_END

// The stream scrambler: seeding from a key text and a value, the combined
// generator that fills the table, the byte transforms, and the key text and
// header value read from the settings.
#include "platform/spScrambler.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/win/Registry.h"

namespace {

// L'Ecuyer's combined generator in Schrage's form, kept exactly as stored
// files need it: no correction of negative intermediate values and no final
// reduction, all in wrap-around 32-bit arithmetic. A zero value is replaced
// by the other generator's modulus before the step.
UINT32 Draw(ScramblerState* s) {
  if (s->s1 == 0) s->s1 = 2147483399u;
  s->s1 = 40014u * s->s1 - (s->s1 / 53668u) * 2147483563u;
  if (s->s2 == 0) s->s2 = 2147483563u;
  s->s2 = 40692u * s->s2 - (s->s2 / 52774u) * 2147483399u;
  return s->s1 - s->s2;
}

// The next table byte: the table read as bytes in memory order, each number
// little-endian. The position wraps at 1023, so the last byte is never used.
inline UINT8 NextKeyByte(ScramblerState* s) {
  UINT32 p = s->position;
  UINT8 k = static_cast<UINT8>(s->table[p >> 2] >> (8 * (p & 3)));
  s->position = p + 1 == 1023 ? 0 : p + 1;
  return k;
}

const CHAR kSettingsKey[] = "Software\\Kemra Entertainment\\Scrambler";

// The setting's text, or false when it is missing, empty or not a text.
bool ReadKeySetting(std::string* text) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  UINT32 type = 0, size = 0;
  bool ok = RegQueryValueExA(key, "Key", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
            size > 1;
  if (ok) {
    text->assign(size, '\0');
    ok = RegQueryValueExA(key, "Key", nullptr, &type, reinterpret_cast<UINT8*>(text->data()), &size) ==
             ERROR_SUCCESS &&
         type == REG_SZ;
    text->resize(std::strlen(text->c_str()));
    ok = ok && !text->empty();
  }
  RegCloseKey(key);
  return ok;
}

bool ReadHeaderSetting(UINT32* value) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  UINT8 bytes[4];
  UINT32 type = 0, size = sizeof bytes;
  bool ok = RegQueryValueExA(key, "HeaderValue", nullptr, &type, bytes, &size) == ERROR_SUCCESS &&
            type == REG_DWORD && size == 4;
  RegCloseKey(key);
  if (ok) *value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<UINT32>(bytes[3]) << 24;
  return ok;
}

}  // namespace

UINT32 ScramblerHash(const CHAR* key, UINT32 value) {
  UINT32 r = 0;
  for (UINT32 shift = 0; shift <= 30; shift += 5) r += value >> shift;
  r &= 31;
  UINT8 block[256] = {};
  for (INT32 i = 0; key && i < 256 && key[i]; ++i) block[i] = static_cast<UINT8>(key[i]);
  UINT32 h = 0;
  for (INT32 i = 0; i < 256; i += 4) {
    UINT32 w = block[i] | block[i + 1] << 8 | block[i + 2] << 16 | static_cast<UINT32>(block[i + 3]) << 24;
    h += (w >> (31 - r)) | (w << r);  // 31 - r, not 32 - r: the stored files were made so
  }
  return h;
}

void ScramblerSeed(ScramblerState* state, UINT32 h) {
  state->s1 = h;
  state->s2 = h << 5 | h >> 27;
  for (UINT32 n = (h & 15) + 7; n > 0; --n) Draw(state);
  for (UINT32& t : state->table) t = Draw(state);
  state->feedback = static_cast<UINT8>(Draw(state) >> 5);
  state->unused[0] = state->unused[1] = state->unused[2] = 0;
  state->position = 0;
}

// The text takes the holder and then the state and, when the state cannot
// be taken, returns the holder with a null state, which the scramble calls
// then read through. Here the holder is given back and the result is null.
ScramblerHandle* ScramblerCreate(ScramblerAllocFn alloc, ScramblerFreeFn release, void* user, const CHAR* key,
                                 UINT32 value) {
  UINT32 h = ScramblerHash(key, value);
  auto* handle = static_cast<ScramblerHandle*>(alloc(user, 1, sizeof(ScramblerHandle)));
  if (!handle) return nullptr;
  auto* state = static_cast<ScramblerState*>(alloc(user, 1, sizeof(ScramblerState)));
  if (!state) {
    release(user, handle);
    return nullptr;
  }
  // The holder keeps a 32-bit word: a state the allocator placed above
  // 2 GiB cannot be named, so the scrambler is not made.
  const uintptr_t address = reinterpret_cast<uintptr_t>(state);
  if (address > 0x7FFFFFFFu) {
    release(user, state);
    release(user, handle);
    return nullptr;
  }
  ScramblerSeed(state, h);
  handle->state = ptr32<ScramblerState>::FromWord(static_cast<uint32_t>(address));
  return handle;
}

void ScramblerDestroy(ScramblerHandle* handle, ScramblerFreeFn release, void* user) {
  if (!handle) return;
  if (handle->state) release(user, handle->state);
  release(user, handle);
}

void ScramblerEncrypt(ScramblerState* state, void* buffer, INT32 length) {
  UINT8* p = static_cast<UINT8*>(buffer);
  UINT8 feedback = state->feedback;
  for (INT32 i = 0; i < length; ++i) {
    feedback = static_cast<UINT8>(feedback + NextKeyByte(state) + p[i]);
    p[i] = feedback;
  }
  state->feedback = feedback;
}

void ScramblerDecrypt(ScramblerState* state, void* buffer, INT32 length) {
  // The table's bytes in the order NextKeyByte reads them.
  UINT8 bytes[1024];
  const UINT8* key = bytes;
  if constexpr (std::endian::native == std::endian::little) {
    key = reinterpret_cast<const UINT8*>(state->table);
  } else {
    for (UINT32 q = 0; q < 1024; ++q) bytes[q] = static_cast<UINT8>(state->table[q >> 2] >> (8 * (q & 3)));
  }
  UINT8* p = static_cast<UINT8*>(buffer);
  UINT32 pos = state->position;
  UINT8 feedback = state->feedback;
  // A plain byte is its scrambled byte less the key byte and the scrambled
  // byte before it. Each run up to the table's wrap is unscrambled from its
  // end backwards, so every scrambled byte is still in place when the byte
  // after it needs it (and the loop carries nothing from byte to byte).
  while (length > 0) {
    const INT32 run = std::min<INT32>(length, static_cast<INT32>(1023 - pos));
    const UINT8 last = p[run - 1];
    const UINT8* k = key + pos;
    for (INT32 j = run - 1; j > 0; --j) p[j] = static_cast<UINT8>(p[j] - k[j] - p[j - 1]);
    p[0] = static_cast<UINT8>(p[0] - k[0] - feedback);
    feedback = last;
    p += run;
    length -= run;
    pos = pos + static_cast<UINT32>(run) == 1023 ? 0 : pos + static_cast<UINT32>(run);
  }
  state->position = pos;
  state->feedback = feedback;
}

void ScramblerKey(CHAR* out) {
  std::string text;
  if (!ReadKeySetting(&text)) text = kScramblerDefaultKey;
  if (text.size() > static_cast<size_t>(kScramblerKeyMax)) text.resize(kScramblerKeyMax);
  std::memcpy(out, text.c_str(), text.size() + 1);
}

UINT32 ScramblerHeaderValue() {
  UINT32 value;
  return ReadHeaderSetting(&value) ? value : kScramblerDefaultHeaderValue;
}

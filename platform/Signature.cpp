/*
 * Checks and makes Ed25519 detached signatures through libsodium. The check of a download first
 * finds the public key, in a per-user setting or else in the built-in bytes, and then runs the
 * same verification that callers with a key of their own use. Each function that calls libsodium
 * runs sodium_init first, so callers need no set-up step.
 */
#include "platform/Signature.h"

#include <sodium.h>

#include <cstring>

#include "platform/win/Registry.h"

namespace platform {

namespace {

const char kDownloadKeySettings[] = "Software\\Kemra Entertainment\\Components";
const char kDownloadKeyValue[] = "PublicKey";
const uint8_t kBuiltInDownloadKey[kSignaturePublicKeyBytes] = {
    0xfb, 0x20, 0xc7, 0x1f, 0xf8, 0xea, 0x1f, 0x0c, 0x4b, 0xc0, 0xc0, 0xd7, 0x58, 0xa1, 0x36, 0x86,
    0x3b, 0xdc, 0x0c, 0x5e, 0xb1, 0x48, 0xf5, 0xc9, 0xb3, 0x18, 0x81, 0xbe, 0x61, 0x0b, 0xcf, 0x8e};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

static_assert(kSignatureBytes == crypto_sign_BYTES);
static_assert(kSignaturePublicKeyBytes == crypto_sign_PUBLICKEYBYTES);

bool VerifyDetached(const uint8_t* bytes, size_t size, const uint8_t* signature, const uint8_t* publicKey) {
  // An empty message is allowed: a null pointer passes as long as size is 0.
  if (!signature || !publicKey || (!bytes && size)) return false;
  // sodium_init is safe to call from several threads and more than once.
  if (sodium_init() < 0) return false;
  return crypto_sign_verify_detached(signature, bytes, size, publicKey) == 0;
}

bool DownloadPublicKey(uint8_t* key) {
  HKEY settings;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kDownloadKeySettings, 0, KEY_READ, &settings) != ERROR_SUCCESS) {
    std::memcpy(key, kBuiltInDownloadKey, sizeof(kBuiltInDownloadKey));
    return true;
  }
  // Room for 64 digits, a terminator and one spare byte: the query is offered 65 of the 66, so the
  // last byte stays zero and strlen below stops inside the array.
  char text[2 * kSignaturePublicKeyBytes + 2] = {};
  uint32_t type = 0, size = sizeof(text) - 1;
  int32_t rc =
      RegQueryValueExA(settings, kDownloadKeyValue, nullptr, &type, reinterpret_cast<uint8_t*>(text), &size);
  RegCloseKey(settings);
  if (rc == ERROR_FILE_NOT_FOUND) {
    std::memcpy(key, kBuiltInDownloadKey, sizeof(kBuiltInDownloadKey));
    return true;
  }
  if (rc != ERROR_SUCCESS || type != REG_SZ || std::strlen(text) != 2 * kSignaturePublicKeyBytes)
    return false;
  for (size_t i = 0; i < kSignaturePublicKeyBytes; ++i) {
    int high = HexDigit(text[2 * i]), low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // The first digit is the high half: "fB" gives 15 * 16 + 11 = 251. Bytes go straight into key,
    // so a bad digit further on leaves it partly written.
    key[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

bool VerifyDownloadSignature(const uint8_t* bytes, size_t size, const uint8_t* signature,
                             size_t signatureSize) {
  if (signatureSize != kSignatureBytes) return false;
  uint8_t key[kSignaturePublicKeyBytes];
  if (!DownloadPublicKey(key)) return false;
  return VerifyDetached(bytes, size, signature, key);
}

static_assert(kSignatureSecretKeyBytes == crypto_sign_SECRETKEYBYTES);

bool GenerateSigningKeys(uint8_t* publicKey, uint8_t* secretKey) {
  if (sodium_init() < 0) return false;
  return crypto_sign_keypair(publicKey, secretKey) == 0;
}

bool SignDetached(const uint8_t* bytes, size_t size, const uint8_t* secretKey, uint8_t* signature) {
  if (!secretKey || !signature || (!bytes && size) || sodium_init() < 0) return false;
  // The length pointer is null because the signature's length is fixed.
  return crypto_sign_detached(signature, nullptr, bytes, size, secretKey) == 0;
}

}  // namespace platform

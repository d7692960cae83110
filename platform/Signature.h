// Ed25519 detached signatures: the check that downloaded bytes were signed
// by the holder of the secret half of a public key the program carries, and
// the one public key that every downloaded library (a component, a core) is
// checked against.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstddef>
#include <cstdint>

namespace platform {

constexpr size_t kSignatureBytes = 64;
constexpr size_t kSignaturePublicKeyBytes = 32;

// Whether `signature` (kSignatureBytes) is a valid Ed25519 signature of the
// `size` bytes at `bytes` made with the secret key of `publicKey`
// (kSignaturePublicKeyBytes). False also when the library cannot start.
bool VerifyDetached(const uint8_t* bytes, size_t size, const uint8_t* signature, const uint8_t* publicKey);

// The public key of downloaded libraries into `key` (kSignaturePublicKeyBytes):
// the setting HKEY_CURRENT_USER "Software\Kemra Entertainment\Components",
// value "PublicKey" (64 hex digits), so that a site that signs its own
// libraries can name its key; without the setting, the key built into the
// program. A setting that is present but not 64 hex digits gives false (no
// key: nothing verifies) rather than falling back to the built-in one.
bool DownloadPublicKey(uint8_t* key);

// Whether `signature` (`signatureSize` bytes, which must be kSignatureBytes)
// signs the `size` bytes at `bytes` with the secret half of DownloadPublicKey.
bool VerifyDownloadSignature(const uint8_t* bytes, size_t size, const uint8_t* signature,
                             size_t signatureSize);

// Signing, for the packing tools and the tests only: the programs that
// download never hold a secret key.
constexpr size_t kSignatureSecretKeyBytes = 64;
// A new key pair; false when the library cannot start.
bool GenerateSigningKeys(uint8_t* publicKey, uint8_t* secretKey);
// The detached signature (kSignatureBytes) of `size` bytes with `secretKey`.
bool SignDetached(const uint8_t* bytes, size_t size, const uint8_t* secretKey, uint8_t* signature);

}  // namespace platform

KEMRA_PLATFORM_API_END

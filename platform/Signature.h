// Ed25519 detached signatures: the check that downloaded bytes were signed
// by the holder of the secret half of a public key the program carries.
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

}  // namespace platform

KEMRA_PLATFORM_API_END

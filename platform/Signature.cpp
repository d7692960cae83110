#include "platform/Signature.h"

#include <sodium.h>

namespace platform {

static_assert(kSignatureBytes == crypto_sign_BYTES);
static_assert(kSignaturePublicKeyBytes == crypto_sign_PUBLICKEYBYTES);

bool VerifyDetached(const uint8_t* bytes, size_t size, const uint8_t* signature, const uint8_t* publicKey) {
  if (!signature || !publicKey || (!bytes && size)) return false;
  // sodium_init is safe to call from several threads and more than once.
  if (sodium_init() < 0) return false;
  return crypto_sign_verify_detached(signature, bytes, size, publicKey) == 0;
}

}  // namespace platform

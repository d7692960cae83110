// The player's URL service (service 20): the kernel's record with the
// site's request companion, and the operations the player gives their work:
// every URL the engine reads after the main content file becomes a
// progressive stream (InetStream) that the host downloads and feeds, and
// whether the host can post. The page hooks live beside the factory
// (PlayerConfiguration.cpp); the drive mapping is the kernel's.
#pragma once

#include "core/net/inet.h"

struct IShellRequest;

// The kernel's record and the site's IShellRequest (one counted reference,
// taken when the service is made; none when the site has no such companion).
struct PlayerInet : inet {
  ptr32<IShellRequest> request;
};
static_assert(sizeof(PlayerInet) == 20);

// Capability bits of IShellRequest's capabilities query.
constexpr INT32 kShellCanRequest = 1;  // the host takes request records
constexpr INT32 kShellCanPost = 2;     // the host can post

// A GET URL with its query stays below this many bytes.
constexpr INT32 kPlayerMaxGetUrl = 2048;

// Opens a URL as a progressive stream filling the preload request `object`
// (an oftPreloadRec whose reserved[0] is the URL's content kind and
// reserved[1] the low word of its post data, or 0). Non-zero: requested.
// Every failure leaves no stream and no extra reference behind.
INT32 PlayerRequestUrl(inet* self, const CHAR* location, void* object);
// TRUE when the host's request companion says it can post.
BOOL PlayerCanHostPost(inet* self);
// The capability flags of the service's request companion (0 without one).
INT32 PlayerRequestCapabilities(PlayerInet* self);

// The GET URL `url` '?' `query` built into `out` (size bytes), or FALSE
// when the whole would reach kPlayerMaxGetUrl bytes or not fit.
BOOL PlayerBuildQueryUrl(const CHAR* url, const CHAR* query, CHAR* out, INT32 size);
// The size of the escape buffer for a text of n bytes (3 x n and the
// terminator), or 0 when that does not fit in an int32.
INT32 PlayerEscapeBufferSize(size_t n);

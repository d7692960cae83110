// Asynchronous pool loading: the memory manager turns a pool load request
// into one read (a plain stream: the whole image) or two (a compressed
// stream, whose pool size is not known in advance: the 68-byte header, then
// the body) through the platform service's request queue, and checks and
// binds the pool on the thread that polls the queue, before it calls the
// requester back.
#pragma once

#include "core/files/fiRequest.h"

struct Pool;
struct mmSys;

// The pool loader's request: the file request, continued by the loader's
// fields (56 bytes; the requester's own data lies around it).
struct PoolLoadRequest : fiRequest {
  spCallbackHandle doneCallback;  // fiRequestCallback: once, when the pool has loaded or the load failed
  UINT32 imageSize;               // size of the pool in memory, or 0: count + 4
  UINT32 chunkId;                 // the requester's
  ptr32<Pool> pool;               // set by the loader; null after a failure
  ptr32<mmSys> manager;           // set by the loader
  UINT32 storedChecksum;          // the checksum read from the image's header
};
static_assert(sizeof(PoolLoadRequest) == 56);

// The loader's completion callbacks (registered as fiRequestCallback): the
// header read of a compressed stream, and the image or body read. Both run
// on the thread that polls.
INT32 PoolHeaderReadDone(fiRequest* request);
INT32 PoolReadDone(fiRequest* request);

// Whether a queued request is the pool loader's (its completion is one of
// the two above), so that its loader fields may be read.
bool IsPoolLoadRequest(const fiRequest* request);

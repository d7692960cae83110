// The asynchronous file requests of the platform service: a requester fills
// a request record and hands it to QueueAsyncRead; one worker thread seeks
// and reads into the request's buffer; the requester learns of the result on
// its own thread when it calls PollRequests, which calls the completion
// callbacks in queue order. The queue's operations are fiSys slots
// (fiRequest.cpp); this header holds the record.
#pragma once

#include "core/files/fiSys.h"
#include "core/kernel/spCallbackRegistry.h"

struct fiFile;
struct fiRequest;

// The request's mode: queue it for the worker; any other value carries it
// out at once on the calling thread.
constexpr UINT16 fiRequestQueued = 1;

// The request's flags, set by the service (cleared when queued).
enum fiRequestFlags : UINT8 {
  frqDone = 0x02,
  frqSucceeded = 0x04,
  frqCancelled = 0x08,
};

// A completion callback, registered with spCallbackRegistry: it receives the
// request and answers the requester's result.
typedef INT32 fiRequestCallback(fiRequest* request);

// The request record (32 bytes). The requester keeps its own data around it
// (before it, and after it: the pool loader's fields follow, PoolAsync.h);
// the service touches only these fields. The buffer and the stream must
// stay valid until the callback has run.
struct fiRequest {
  UINT16 mode;                // fiRequestQueued, or at once
  UINT8 flags;                // fiRequestFlags
  UINT8 priority;             // higher values are served first
  ptr32<fiRequest> next;      // queue link, set by the service
  ptr32<fiFile> stream;       // the stream to read
  UINT32 position;            // byte position to seek to first (not for compressed streams)
  ptr32<void> buffer;         // where the bytes go
  UINT32 count;               // bytes to read
  spCallbackHandle callback;  // fiRequestCallback, or 0
  INT32 read;                 // bytes actually read, written by the stream's Read
};
static_assert(sizeof(fiRequest) == 32);
static_assert(offsetof(fiRequest, next) == 4);
static_assert(offsetof(fiRequest, read) == 28);

// The core's side of the host's downloads: a stream word from the host is
// trusted only when it names a live InetStream of this instance; the
// stream-data operation feeds the stream and queues start requests (tag
// 'Strt', update tasks of priority 1) that keep feeding it from later ticks.
#pragma once

#include "generic/Types.h"
#include "generic/ptr32.h"

struct CoreInstance;
struct IShellStream;
struct InetStream;
struct PlayerInstance;
struct StreamDataBlock;

// The start request (from the instance's pool).
struct StartRequest {
  ptr32<InetStream> stream;    // one counted reference
  ptr32<IShellStream> reader;  // the copy of the host's reader
  INT32 length;
  ptr32<CoreInstance> core;
  BOOL running;
  BOOL last;  // the host's last block: an MPEG stream ends once it has delivered the rest
};
static_assert(sizeof(StartRequest) == 24);

// How a stream takes bytes from the host's reader: the player's stream
// reader installs its feed (OnPreloadData over IShellStream). Until one is
// installed a stream takes nothing from a host (the feed answers FALSE, as
// for a halted stream), so no reader is ever read as another kind of object.
typedef BOOL (*PlayerStreamFeed)(InetStream* stream, INT32 length, IShellStream* reader, BOOL first,
                                 BOOL last);
PlayerStreamFeed SetPlayerStreamFeed(PlayerStreamFeed feed);
BOOL PlayerFeedStream(InetStream* stream, INT32 length, IShellStream* reader, BOOL first, BOOL last);

// The InetStream the host's word names when it is a live stream object of
// this instance's heap; else null.
InetStream* PlayerFindStream(PlayerInstance* p, UINT32 word);
// CoreInstance::StreamData's body once the block's size is accepted.
INT32 PlayerStreamData(PlayerInstance* p, CoreInstance* core, StreamDataBlock* block);
// Gives back the host's reference on the stream unless it has gone.
void PlayerDropHostReference(InetStream* stream);
// Drops every start request that has not run.
void PlayerDropStartRequests(PlayerInstance* p);

// The player's progressive stream reader: InetStream's operations that turn
// the host's byte feed of one URL into engine data while it downloads. The
// first bytes name the file kind (the 20-byte head of a web, component or
// stream file); the body segments are unscrambled and inflated into the pool
// of a package as soon as their bytes are in; a seekable stream then hands
// its time slices to the objects that play them; raw files (any other kind)
// and MPEG audio are captured as they come. Installed into the InetStream
// class by the player configuration (InstallPlayerStreamReader).
//
// Mended (sizes and offsets come from the network and are hostile):
// - Every size read from a file or given by the host is bounded before it
//   sizes a block: the stream and extra header lengths, the raw and
//   component sizes. A slice table must lie inside the stream header, rise,
//   and start at or after the header's end; a 'depd' record must lie inside
//   the extra header with its text ended there. Otherwise the stream fails.
// - A slice interval of 0 never divides: no seek point, progress from 0.
//   Percentages are computed in 64 bits and clamped to 0..100.
// - An inflate error (data, dictionary, memory, stream) fails the stream at
//   once instead of reading on until the last feed.
// - A host that reports more bytes read than it was asked for, or fewer
//   than 0, fails the stream.
// - A component file of a version without extra header goes from its head
//   straight to its payload, as one with an extra header does (it has no
//   pool header to read).
#include "player/InetStreamReader.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/files/FileTable.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spTime.h"
#include "core/net/ComponentManager.h"
#include "core/net/InetStream.h"
#include "core/net/InetStreamState.h"
#include "core/objects/PoolIterator.h"
#include "core/render/cvRender.h"
#include "core/sound/Sound.h"
#include "generic/Words.h"
#include "platform/spScrambler.h"
#include "player/InetCacheSlots.h"
#include "player/PlayerInstance.h"
#include "player/PlayerStreams.h"
#include "shell/ShellSite.h"
#include "shell/ShellStream.h"

namespace {

// clang-format off
constexpr UINT32 kMagicWeb       = FourCC("KWC2");
constexpr UINT32 kMagicComponent = FourCC("KWN2");
constexpr UINT32 kMagicStream    = FourCC("KWS2");
constexpr UINT32 kMagicContent   = FourCC("CNEK");  // 'KENC' as its bytes lie in the file
constexpr UINT32 kMinVersion     = 221;
constexpr UINT32 kMaxVersion     = 224;
constexpr UINT32 kExtraVersion   = 224;             // an extra header follows the head

constexpr UINT32 kStreamHdrTag   = FourCC("shdr");
constexpr UINT32 kExtraHdrTag    = FourCC("exth");
constexpr UINT32 kComponentTag   = FourCC("comp");
constexpr UINT32 kRawTag         = FourCC("rawd");

constexpr INT32 kHeadPushRoom    = kInetInputSize - kInetHeadSize;  // 10220: room to push the head back
constexpr INT32 kMaxStreamHdr    = 1 << 20;   // stream header: 262143 slices at most
constexpr INT32 kMaxExtraHdr     = 1 << 16;   // extra header records
constexpr INT32 kMaxRawSize      = 1 << 28;   // raw captures and component payloads
constexpr UINT32 kStreamPoolFlags = 0x04 | 0x08;  // a stream's pool while its stream lives
constexpr UINT32 kStreamPoolLive  = 0x08;
constexpr UINT8 kRequestStreamed  = 0x10;     // the request's streamed flag
const char kZlibVersion[]        = "1.0.4";   // the zlib interface version the format was made with
// clang-format on

const InetStreamMethods* g_authoringMethods = nullptr;  // the class's table before the reader's

InetStreamState* StateOf(InetStream* self) { return self->inreq; }

spInstance* HostOf(InetStream* self) { return spHandle::GetSpInstance(self); }

// The player instance of the stream's host, or null when the host is not
// a player instance (an authoring host making streams in the same program).
PlayerInstance* PlayerOf(InetStream* self) {
  spInstance* host = HostOf(self);
  if (!host || host->vtbl.get() != static_cast<const spInstanceMethods*>(PlayerInstance::Methods()))
    return nullptr;
  return static_cast<PlayerInstance*>(host);
}

fiSys* FileSvc(InetStream* self) {
  spInstance* host = HostOf(self);
  return host ? host->GetFiSys() : nullptr;
}

BOOL IsSeekable(InetStream* self) { return self->pull; }

// done of total as a percentage, 0 to 100.
INT32 Percent(int64_t done, int64_t total) {
  if (total <= 0) return 0;
  int64_t p = done * 100 / total;
  return static_cast<INT32>(std::clamp<int64_t>(p, 0, 100));
}

// --- Input ----------------------------------------------------------------------------

void AdvanceReadPtr(InetStream* self, INT32 count) {
  InetStreamState* st = StateOf(self);
  st->zs.next_in += count;
  st->zs.avail_in -= static_cast<uInt>(count);
  self->offset += count;
}

void ClearInput(InetStreamState* st) {
  st->zs.next_in = st->input;
  st->zs.avail_in = 0;
}

// Up to `available` bytes of the host (at most 10240; while the head is
// read 10220, leaving room to push it back) into the input buffer; the
// count, or -1 on a read failure.
INT32 ReadInput(InetStream* self, IShellStream* stream, INT32 available) {
  InetStreamState* st = StateOf(self);
  INT32 n = std::min(std::max(available, 0), kInetInputSize);
  if (IsSeekable(self) && n == 0) n = kInetInputSize;
  if (self->state == insFileHeader) n = std::min(n, kHeadPushRoom);
  if (n == 0 || !stream) return 0;
  INT32 count = 0;
  const INT32 r = stream->vtbl->Read(stream, st->input, n, &count);
  if ((r != 0 && r != -1) || count < 0 || count > n) return -1;
  st->zs.next_in = st->input;
  st->zs.avail_in = static_cast<uInt>(count);
  if (fiFile* entry = self->cacheFile) {
    entry->vtbl->Write(entry, st->input, count, nullptr);
  } else if (self->state == insFileHeader || self->state == insFileExtraHeader ||
             self->state == insPoolHeader) {
    const INT32 keep = std::min(count, kInetEarlySize - st->earlyCount);
    if (keep > 0) {
      std::memcpy(st->earlyBytes + st->earlyCount, st->input, static_cast<size_t>(keep));
      st->earlyCount += keep;
    }
  }
  return count;
}

// --- Heads -------------------------------------------------------------------------------

// Collects up to `want` bytes of the input into dest; answers the count.
INT32 Collect(InetStream* self, void* dest, INT32 want) {
  InetStreamState* st = StateOf(self);
  const INT32 n = std::min(want, static_cast<INT32>(st->zs.avail_in));
  if (n <= 0) return 0;
  std::memcpy(dest, st->zs.next_in, static_cast<size_t>(n));
  AdvanceReadPtr(self, n);
  return n;
}

// Puts the 20 head bytes back in front of the unread input: the file has no
// head and is read from its first byte.
void PushHeadBack(InetStream* self) {
  InetStreamState* st = StateOf(self);
  const INT32 used = static_cast<INT32>(st->zs.next_in - st->input);
  if (used >= kInetHeadSize) {
    st->zs.next_in -= kInetHeadSize;
  } else {
    std::memmove(st->input + kInetHeadSize, st->zs.next_in, st->zs.avail_in);
    std::memcpy(st->input, st->head, kInetHeadSize);
    st->zs.next_in = st->input;
  }
  st->zs.avail_in += kInetHeadSize;
  self->offset = 0;
  std::memset(st->head, 0, 4);
}

// -1: the head sizes something out of bounds (the stream fails).
INT32 ReadFileHeader(InetStream* self) {
  InetStreamState* st = StateOf(self);
  st->headCount += Collect(self, st->head + st->headCount, kInetHeadSize - st->headCount);
  if (st->headCount < kInetHeadSize) return 0;
  self->state = insPoolHeader;
  const UINT32 magic = WordAt(st->head, 0);
  const UINT32 version = WordAt(st->head, 4);
  const bool known =
      magic == kMagicWeb || magic == kMagicComponent || magic == kMagicStream || magic == kMagicContent;
  if (!known || version < kMinVersion || version > kMaxVersion) {
    PushHeadBack(self);
    return 1;
  }
  if (IsSeekable(self)) {
    if (magic == kMagicStream || (magic == kMagicContent && HalfAt(st->head, 12) != 0)) {
      self->sliceInterval = HalfAt(st->head, 14);
      const int64_t length = static_cast<int64_t>(WordAt(st->head, 8)) - kInetHeadSize;
      if (length < 0 || length > kMaxStreamHdr) return -1;
      st->streamHdrLen = static_cast<INT32>(length);
      if (length > 0) {
        Pool* pool = PoolOf(self);
        self->streamHdr =
            static_cast<oftStreamHdr*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(length), kStreamHdrTag));
        if (!self->streamHdr) return -1;
        self->state = insFileStreamHeader;
      }
    }
  } else if (version == kExtraVersion) {
    self->state = insFileExtraHeader;
  }
  return 1;
}

// Checks the slice table the stream header names and points sliceOffsets
// at it; false when it lies outside the header or does not rise.
bool TakeSliceTable(InetStream* self) {
  InetStreamState* st = StateOf(self);
  oftStreamHdr* hdr = self->streamHdr;
  // A header too short to name a table, or naming none: the stream has no
  // slice table (no seeking, no slice boundaries).
  if (st->streamHdrLen < static_cast<INT32>(sizeof(oftStreamHdr)) || hdr->tableOffset == 0) return true;
  const int64_t at = static_cast<int64_t>(hdr->tableOffset) - kInetHeadSize;
  const int64_t n = hdr->sliceCount;
  if (at < 0 || at % 4 != 0 || n < 0 || at + 4 * (n + 1) > st->streamHdrLen) return false;
  const INT32* table = reinterpret_cast<const INT32*>(reinterpret_cast<const UINT8*>(hdr) + at);
  const int64_t headerEnd = static_cast<int64_t>(st->streamHdrLen) + kInetHeadSize;
  if (table[0] < headerEnd) return false;
  for (int64_t i = 0; i < n; ++i)
    if (table[i + 1] < table[i]) return false;
  self->sliceOffsets = const_cast<INT32*>(table);
  return true;
}

INT32 ReadStreamHeader(InetStream* self) {
  InetStreamState* st = StateOf(self);
  auto* dest = reinterpret_cast<UINT8*>(self->streamHdr.get());
  st->streamHdrCount += Collect(self, dest + st->streamHdrCount, st->streamHdrLen - st->streamHdrCount);
  if (st->streamHdrCount < st->streamHdrLen) return 0;
  if (!TakeSliceTable(self)) return -1;
  self->state = WordAt(st->head, 4) < kExtraVersion ? insPoolHeader : insFileExtraHeader;
  return 1;
}

INT32 ReadExtraHeader(InetStream* self) {
  InetStreamState* st = StateOf(self);
  if (st->extraCount < 4) {
    st->extraCount +=
        Collect(self, reinterpret_cast<UINT8*>(&self->extraLen) + st->extraCount, 4 - st->extraCount);
    if (st->extraCount < 4) return 0;
    if (self->extraLen < 0 || self->extraLen > kMaxExtraHdr) return -1;
    if (self->extraLen > 0) {
      Pool* pool = PoolOf(self);
      self->extraHdr = pool->vtbl->Alloc(pool, static_cast<UINT32>(self->extraLen), kExtraHdrTag);
      if (!self->extraHdr) return -1;
    }
  }
  auto* dest = static_cast<UINT8*>(self->extraHdr.get());
  const INT32 got = st->extraCount - 4;
  if (got < self->extraLen) st->extraCount += Collect(self, dest + got, self->extraLen - got);
  if (st->extraCount - 4 < self->extraLen) return 0;
  self->state = self->isComponent ? insPoolContents : insPoolHeader;
  return 1;
}

// --- Body segments ----------------------------------------------------------------------------

// The distance from start to the first slice offset strictly between start
// and start + count, else count.
INT32 LimitSlice(InetStream* self, INT32 start, INT32 count) {
  const INT32* table = self->sliceOffsets;
  oftStreamHdr* hdr = self->streamHdr;
  if (!table || !hdr) return count;
  const int64_t end = static_cast<int64_t>(start) + count;
  for (INT32 i = 0; i < hdr->sliceCount; ++i)
    if (table[i] > start && table[i] < end) return table[i] - start;
  return count;
}

bool AtSliceOffset(InetStream* self, INT32 at) {
  const INT32* table = self->sliceOffsets;
  oftStreamHdr* hdr = self->streamHdr;
  if (!table || !hdr) return false;
  for (INT32 i = 0; i <= hdr->sliceCount; ++i)
    if (table[i] == at) return true;
  return false;
}

void DropScrambler(InetStream* self) {
  InetStreamState* st = StateOf(self);
  if (st->scrambler) {
    if (fiSys* fi = FileSvc(self)) fi->Ops()->DestroyScrambler(fi, st->scrambler);
    st->scrambler = nullptr;
  }
  st->seedCount = 0;
}

// Unscrambles the input in place: the segment's seed first (not done until
// its 4 bytes are in), then every byte not yet plain, in a seekable stream
// up to the next slice boundary.
BOOL Decrypt(InetStream* self) {
  InetStreamState* st = StateOf(self);
  fiSys* fi = FileSvc(self);
  if (!fi) return FALSE;
  if (!st->scrambler) {
    st->seedCount += Collect(self, st->seedBytes + st->seedCount, 4 - st->seedCount);
    if (st->seedCount < 4) return FALSE;
    void* fixed = fi->Ops()->CreateScrambler(fi, self->theURL, ScramblerHeaderValue());
    fi->Ops()->Unscramble(fi, fixed, st->seedBytes, 4);
    fi->Ops()->DestroyScrambler(fi, fixed);
    st->scrambler = fi->Ops()->CreateScrambler(fi, self->theURL, WordAt(st->seedBytes, 0));
    st->unscrambledEnd = self->offset;
  }
  const INT32 plain = std::max(st->unscrambledEnd - self->offset, 0);
  INT32 count = static_cast<INT32>(st->zs.avail_in) - plain;
  if (count <= 0) return TRUE;
  // A segment's own bytes start after its seed, never at a slice offset:
  // input from a slice offset on belongs to the next segment.
  if (IsSeekable(self) && AtSliceOffset(self, self->offset + plain)) return TRUE;
  if (IsSeekable(self)) count = LimitSlice(self, self->offset + plain, count);
  fi->Ops()->Unscramble(fi, st->scrambler, st->zs.next_in + plain, count);
  st->unscrambledEnd = self->offset + plain + count;
  return TRUE;
}

bool StartInflater(InetStreamState* st) {
  Bytef* out = st->zs.next_out;
  const uInt room = st->zs.avail_out;
  Bytef* in = st->zs.next_in;
  const uInt have = st->zs.avail_in;
  std::memset(static_cast<void*>(&st->zs), 0, sizeof st->zs);  // zlib's own allocator
  const int r = inflateInit_(&st->zs, kZlibVersion, static_cast<int>(sizeof(z_stream)));
  st->zs.next_out = out;
  st->zs.avail_out = room;
  st->zs.next_in = in;
  st->zs.avail_in = have;
  return r == Z_OK;
}

// Grows the raw capture so that `more` bytes fit after totalRead (and the
// terminating byte); false when the size is out of bounds.
bool GrowRaw(InetStream* self, INT32 more) {
  InetStreamState* st = StateOf(self);
  const int64_t room = static_cast<int64_t>(more) + kInetWindowSize;
  const int64_t size = static_cast<int64_t>(self->totalRead) + room + 1;
  if (size > kMaxRawSize) return false;
  Pool* pool = PoolOf(self->rawData.get());
  void* grown = pool->vtbl->ResizeBlock(pool, self->rawData, static_cast<UINT32>(size));
  if (!grown) return false;
  self->rawData = grown;
  pool->root3 = reinterpret_cast<scSymbol*>(grown);
  st->windowSize = static_cast<INT32>(size - 1);
  st->zs.next_out = static_cast<Bytef*>(grown) + self->totalRead;
  st->zs.avail_out = static_cast<uInt>(room);
  return true;
}

// The copy modes answer Z_OK (Z_MEM_ERROR when a raw capture cannot grow);
// otherwise the inflater's result.
INT32 Decompress(InetStream* self) {
  InetStreamState* st = StateOf(self);
  z_stream& zs = st->zs;
  if (zs.avail_in == 0) return Z_OK;
  if (self->raw) {
    const INT32 n = static_cast<INT32>(zs.avail_in);
    if (static_cast<INT32>(zs.avail_out) < n && !GrowRaw(self, n)) return Z_MEM_ERROR;
    std::memcpy(zs.next_out, zs.next_in, static_cast<size_t>(n));
    zs.next_out += n;
    zs.avail_out -= static_cast<uInt>(n);
    self->totalRead += n;
    AdvanceReadPtr(self, n);
    return Z_OK;
  }
  if (zs.avail_out == 0) return Z_OK;
  if (self->mp3) {
    const INT32 n = static_cast<INT32>(std::min(zs.avail_in, zs.avail_out));
    std::memcpy(zs.next_out, zs.next_in, static_cast<size_t>(n));
    zs.next_out += n;
    zs.avail_out -= static_cast<uInt>(n);
    AdvanceReadPtr(self, n);
    return Z_OK;
  }
  const uInt have = zs.avail_in;
  INT32 offered = static_cast<INT32>(have);
  if (IsSeekable(self)) offered = LimitSlice(self, self->offset, offered);
  offered = std::min(offered, std::max(st->unscrambledEnd - self->offset, 0));
  if (offered <= 0) return Z_OK;
  zs.avail_in = static_cast<uInt>(offered);
  const int r = inflate(&zs, Z_NO_FLUSH);
  const INT32 consumed = offered - static_cast<INT32>(zs.avail_in);
  zs.avail_in = have - static_cast<uInt>(consumed);
  self->offset += consumed;
  return r;
}

// --- Pool ---------------------------------------------------------------------------------

// A cacheable package (pool header flag 0x10) that is not a seekable
// stream goes into a new content-cache entry from its first byte: the early
// bytes now, later input as it is read. A file with more bytes before this
// point than the early bytes hold is not cached.
void OpenCacheEntry(InetStream* self) {
  InetStreamState* st = StateOf(self);
  oftPreloadRec* req = self->preloadReq;
  const INT32 inflated = kPoolImageHeader - static_cast<INT32>(st->zs.avail_out);
  if (!req || !req->url2 || IsSeekable(self) || self->cacheFile || inflated < 24) return;
  const UINT32 flags = st->poolHeader[1 + 5];  // header bytes 20 to 23
  if (!(flags & 0x10)) return;
  const int64_t read = static_cast<int64_t>(self->offset) + st->zs.avail_in;
  if (read > st->earlyCount) return;
  spService* cache = InetCacheOf(HostOf(self));
  if (!cache) return;
  fiFile* entry = InetCacheOps(cache)->CreateEntry(cache, req->url2);
  if (!entry) return;
  self->cacheFile = entry;
  entry->vtbl->Write(entry, st->earlyBytes, st->earlyCount, nullptr);
}

BOOL ReadPoolHeader(InetStream* self, BOOL last) {
  InetStreamState* st = StateOf(self);
  oftPreloadRec* req = self->preloadReq;
  OpenCacheEntry(self);
  if (st->zs.avail_out > 0) return last ? FALSE : TRUE;
  if (!req) return FALSE;
  spInstance* host = HostOf(self);
  mmSys* mm = host ? host->GetMmSys() : nullptr;
  if (!mm) return FALSE;
  req->imageSize = 0;
  req->pool = nullptr;
  BOOL ok = FALSE;
  exTRY {
    mm->vtbl->AllocLoadedPool(mm, req, st->poolHeader);
    ok = req->pool ? TRUE : FALSE;
    exPopTry(FALSE);
  }
  exCATCH {
    ok = FALSE;
    exPopTry(FALSE);
  }
  exEND
  if (!ok) return FALSE;
  if (IsSeekable(self)) req->pool->flags |= kStreamPoolFlags;
  st->zs.next_out = static_cast<Bytef*>(req->buffer.get());
  st->zs.avail_out = req->count;
  st->windowSize = static_cast<INT32>(req->count);
  self->state = insPoolContents;
  return TRUE;
}

BOOL ReadPool(InetStream* self, BOOL last) {
  InetStreamState* st = StateOf(self);
  oftPreloadRec* req = self->preloadReq;
  if (st->zs.avail_out > 0) return last && !self->raw ? FALSE : TRUE;
  if (!req) return FALSE;
  if (!self->raw && !self->isComponent) req->read = static_cast<INT32>(req->count);
  if (!IsSeekable(self)) {
    self->state = insEnd;
    return TRUE;
  }
  st->heldCallback = req->callerCallback;
  req->callerCallback = 0;
  self->Ops()->DoCallback(self, TRUE);
  // Components bound at once have already finished the stream pool.
  if (self->state == insPoolContents) InetStream::FinishStreamPool(self);
  return TRUE;
}

// The object of that identifier among the engine objects of the request's
// pool (models and objects outside the model trees alike), or null. The
// object of the previous record is tried first.
Object* FindObject(InetStream* self, UINT32 id) {
  oftPreloadRec* req = self->preloadReq;
  Pool* pool = req ? req->pool.get() : nullptr;
  if (!pool) return nullptr;
  Object* last = self->curObj;
  if (last && last->id == id && PoolOf(last) == pool) return last;
  mmBlockWalker walk(pool->heap);
  while (mmBlockHeader* h = walk.Next()) {
    if (h->refCount == 0 || h->pool.get() != pool || !(h->flags & mmfObject)) continue;
    auto* object = static_cast<spHandle*>(BlockData(h));
    if (object->IsA(ObjectClass()) && static_cast<Object*>(object)->id == id)
      return static_cast<Object*>(object);
  }
  return nullptr;
}

// --- Progress and completion ------------------------------------------------------------------

// MPEG mode: the stream time is the bytes delivered over the sound's bytes
// per second (once its data header is known). Past the pre-buffer the
// request completes and the stream clock starts; before it, progress.
void MpegProgress(InetStream* self, Object* obj) {
  const WaveData* data = nullptr;
  if (obj->IsA(SoundClass())) {
    auto* sound = static_cast<Sound*>(obj);
    if (sound->soundType == sndTypeWave) data = static_cast<const WaveData*>(sound->hSound.get());
  }
  if (!data || data->bytesPerSecond <= 0) return;
  const int64_t ms = static_cast<int64_t>(self->totalRead) * 1000 / data->bytesPerSecond;
  self->sliceTime = static_cast<INT32>(std::min<int64_t>(ms, INT32_MAX));
  if (self->sliceTime > self->prebufferTime) {
    InetStream::ShowProgress(self, FALSE, 0);
    self->Ops()->DoCallback(self, TRUE);
    if (self->startTime == 0.0f) {
      spInstance* host = HostOf(self);
      spTime* clock = host ? host->GetSpTime() : nullptr;
      self->startTime = clock ? clock->Ops()->GetTime(clock) : 0.0f;
    }
  } else {
    InetStream::ShowProgress(self, TRUE, Percent(self->sliceTime, self->prebufferTime));
  }
}

// Tells the MPEG stream's sound that no more bytes come: a delivery of no
// data, so that it plays the last, partial chunk it holds.
void EndMpegStream(InetStream* self) {
  InetStreamState* st = StateOf(self);
  Object* obj = self->curObj;
  if (!st || !obj) return;
  ReadStreamArgs& args = st->args;
  args.data = nullptr;
  args.count = 0;
  args.first = FALSE;
  args.seek = FALSE;
  args.last = TRUE;
  args.seekable = FALSE;
  obj->Ops()->ReadStream(obj, &args);
}

void ShowProgress(InetStream* self, BOOL show, INT32 percent) {
  PlayerInstance* p = PlayerOf(self);
  cvRender* view = p ? p->GetView() : nullptr;
  if (!view) return;
  if (IsSeekable(self)) view->flags |= cvfStreamStarted;
  oftPreloadRec* req = self->preloadReq;
  if (req && (req->preloadFlags & prufShowProgress)) view->Ops()->SetProgress(view, show, percent);
}

BOOL StreamContinue(InetStream* self) {
  if (IsSeekable(self)) return TRUE;
  InetStreamState* st = StateOf(self);
  oftPreloadRec* req = self->preloadReq;
  int64_t done = 0, total = 0;
  if (self->raw) {
    done = self->totalRead;
    total = self->totalLength;
  } else if (self->isComponent) {
    total = WordAt(st->head, 16);
    done = total - st->zs.avail_out;
  } else if (self->state > insPoolHeader && req) {
    total = req->count;
    done = total - st->zs.avail_out;
  }
  InetStream::ShowProgress(self, TRUE, Percent(done, total));
  return TRUE;
}

BOOL StreamComplete(InetStream* self) {
  if (self->state < insStreamSlice) return self->Ops()->StreamFailed(self);
  if (self->Ops()->ReadSlice(self))
    InetStream::StartBehavior(self);
  else
    self->Ops()->DoCallback(self, FALSE);
  if (!self->mp3 && self->Ops()->IsLinearStream(self)) {
    self->state = insStreamSlice;
    InetStream::ShowProgress(self, FALSE, 0);
    return TRUE;
  }
  return InetStream::StreamHalt(self);
}

// A new pool of the request's package file that becomes the pool of the
// request and of its package.
Pool* NewRequestPool(InetStream* self) {
  oftPreloadRec* req = self->preloadReq;
  KepFile* file = req ? req->file.get() : nullptr;
  if (!file) return nullptr;
  Pool* pool = file->vtbl->NewPool(file);
  if (!pool) return nullptr;
  req->pool = pool;
  if (Package* pkg = req->package) pkg->pool = pool;
  return pool;
}

// The raw and component captures: a block of `size` bytes in a new pool
// flagged as a raw-data pool that records it.
bool StartCapture(InetStream* self, INT32 size, UINT32 tag) {
  Pool* pool = NewRequestPool(self);
  if (!pool) return false;
  self->rawData = pool->vtbl->Alloc(pool, static_cast<UINT32>(size), tag);
  if (!self->rawData) return false;
  pool->flags |= kPoolRawData;
  pool->root3 = reinterpret_cast<scSymbol*>(self->rawData.get());
  oftPreloadRec* req = self->preloadReq;
  req->callback = 0;
  req->doneCallback = 0;
  self->totalRead = 0;
  return true;
}

BOOL StartStream(InetStream* self) {
  InetStreamState* st = StateOf(self);
  oftPreloadRec* req = self->preloadReq;
  if (!st || !req) return FALSE;
  ClearInput(st);
  InetStream::ShowProgress(self, TRUE, 0);
  if (self->mp3) {
    st->zs.next_out = st->window;
    st->zs.avail_out = kInetWindowSize;
    st->windowSize = kInetWindowSize;
    Pool* pool = NewRequestPool(self);
    if (!pool) return FALSE;
    pool->flags |= kStreamPoolFlags;
    req->flags |= kRequestStreamed;
    req->callback = 0;
    req->doneCallback = 0;
    spClass* cls = SoundClass();
    auto* sound = static_cast<Sound*>(cls->vtbl->New(cls, pool));
    if (!sound) return FALSE;
    self->curObj = sound;
    if (Package* pkg = req->package) {
      pkg->Ops()->AddModel(pkg, sound);
      CHAR name[kIdentSize];
      if (pkg->Ops()->GetName(pkg, name)) sound->Ops()->SetName(sound, name);
    }
    self->state = insStreamObjData;
    return TRUE;
  }
  if (self->raw) {
    if (self->totalLength < 0 || self->totalLength >= kMaxRawSize) return FALSE;
    const INT32 size = self->totalLength > 0 ? self->totalLength + 1 : kInetWindowSize + 1;
    if (!StartCapture(self, size, kRawTag)) return FALSE;
    st->zs.next_out = static_cast<Bytef*>(self->rawData.get());
    st->windowSize = size - 1;
    st->zs.avail_out = static_cast<uInt>(size - 1);
    self->state = insPoolContents;
    return TRUE;
  }
  if (self->isComponent) {
    if (!StartCapture(self, 1, kComponentTag)) return FALSE;
  } else {
    st->zs.next_out = reinterpret_cast<Bytef*>(st->poolHeader + 1);
    st->zs.avail_out = kPoolImageHeader;
    st->windowSize = kPoolImageHeader;
  }
  self->state = insFileHeader;
  return StartInflater(st) ? TRUE : FALSE;
}

// Component mode after the head: the payload of the head's total length
// becomes the output.
bool StartComponentPayload(InetStream* self) {
  InetStreamState* st = StateOf(self);
  const UINT32 total = WordAt(st->head, 16);
  if (total == 0 || total >= static_cast<UINT32>(kMaxRawSize)) return false;
  Pool* pool = PoolOf(self->rawData.get());
  void* grown = pool->vtbl->ResizeBlock(pool, self->rawData, total);
  if (!grown) return false;
  self->rawData = grown;
  pool->root3 = reinterpret_cast<scSymbol*>(grown);
  st->zs.next_out = static_cast<Bytef*>(grown);
  st->zs.avail_out = total;
  st->windowSize = static_cast<INT32>(total);
  if (self->state == insPoolHeader) self->state = insPoolContents;
  return true;
}

bool InflateFailed(INT32 r) {
  return r == Z_DATA_ERROR || r == Z_NEED_DICT || r == Z_MEM_ERROR || r == Z_STREAM_ERROR;
}

// The end of a zlib stream: finish it and, in a seekable stream with slices
// still ahead (or a linear one), start the next segment.
bool EndOfSegment(InetStream* self) {
  InetStreamState* st = StateOf(self);
  uLong before;
  do {
    before = st->zs.total_out;
  } while (inflate(&st->zs, Z_FINISH) == Z_OK && st->zs.total_out != before);
  const int ended = inflateEnd(&st->zs);
  if (ended != Z_OK) return false;
  if (!IsSeekable(self)) return true;
  const INT32* table = self->sliceOffsets;
  oftStreamHdr* hdr = self->streamHdr;
  const bool ahead = table && hdr && self->offset < table[hdr->sliceCount];
  if (!ahead && !self->Ops()->IsLinearStream(self)) return true;
  DropScrambler(self);
  return StartInflater(st);
}

// --- The operations ------------------------------------------------------------------------------

BOOL OnPreloadData(InetStream* self, INT32 len, IShellStream* stream, BOOL, BOOL last) {
  InetStreamState* st = StateOf(self);
  if (!st) return FALSE;
  self->stalled = FALSE;
  PlayerInstance* p = PlayerOf(self);
  INT32 allowed = p ? PlayerInstance::ThrottleGrant(p, len) : len;
  if (self->state == insStart && !self->abort && !StartStream(self)) return self->Ops()->StreamFailed(self);
  bool readNothing = false;  // the last read of this feed brought no bytes
  for (;;) {
    if (self->abort) return InetStream::StreamHalt(self);
    if (st->zs.avail_in == 0) {
      if (allowed == 0 && len > 0) {
        self->stalled = TRUE;
        return StreamContinue(self);
      }
      const INT32 n = ReadInput(self, stream, allowed);
      if (n < 0) return self->Ops()->StreamFailed(self);
      readNothing = n == 0;
      if (n > 0) {
        len -= n;
        allowed -= n;
      } else if (last) {
        // The last feed with any header incomplete fails (the extra header
        // too: nothing else would end the stream).
        if (self->state >= insFileHeader && self->state <= insFileExtraHeader)
          return self->Ops()->StreamFailed(self);
        if (self->raw && self->state == insPoolContents) self->state = insEnd;
        // MPEG audio has no end mark: the last feed with nothing left to
        // deliver ends the stream, and its sound hears of it.
        if (self->mp3 && self->state == insStreamObjData && st->zs.avail_out == kInetWindowSize) {
          EndMpegStream(self);
          self->state = insEnd;
        }
      } else if (self->state < insStreamSlice) {
        return StreamContinue(self);
      }
    }
    if (st->zs.avail_in > 0) {
      if (!self->mp3 && !self->raw) {
        if (self->state == insFileHeader) {
          const INT32 r = ReadFileHeader(self);
          if (r < 0) return self->Ops()->StreamFailed(self);
          if (r == 0) return StreamContinue(self);
          if (self->isComponent && self->state != insFileExtraHeader && !StartComponentPayload(self))
            return self->Ops()->StreamFailed(self);
        }
        if (self->state == insFileStreamHeader) {
          const INT32 r = ReadStreamHeader(self);
          if (r < 0) return self->Ops()->StreamFailed(self);
          if (r == 0) return StreamContinue(self);
        }
        if (self->state == insFileExtraHeader) {
          const INT32 r = ReadExtraHeader(self);
          if (r < 0) return self->Ops()->StreamFailed(self);
          if (r == 0) return StreamContinue(self);
          if (self->isComponent && !StartComponentPayload(self)) return self->Ops()->StreamFailed(self);
        }
        // A segment whose bytes all went in without its zlib stream ending
        // is damaged: the next slice offset is no place to read on from.
        if (IsSeekable(self) && st->scrambler && AtSliceOffset(self, self->offset))
          return self->Ops()->StreamFailed(self);
        if (!Decrypt(self)) return StreamContinue(self);
      }
      const INT32 r = Decompress(self);
      if (r == Z_STREAM_END) {
        if (!EndOfSegment(self)) return self->Ops()->StreamFailed(self);
      } else if (InflateFailed(r) && !(self->state == insPoolContents && st->zs.avail_out == 0)) {
        // (A body already complete is judged by its pool's own checksum: a
        // stream check that fails in the same call as the body's last bytes
        // must not decide otherwise than when those bytes came alone.)
        return self->Ops()->StreamFailed(self);
      }
    }
    switch (self->state) {
      case insPoolHeader:
        if (!ReadPoolHeader(self, last)) return self->Ops()->StreamFailed(self);
        break;
      case insPoolContents:
        if (!ReadPool(self, last)) return self->Ops()->StreamFailed(self);
        if (self->state == insPoolComponents) return StreamContinue(self);
        break;
      case insPoolComponents:
        return StreamContinue(self);
      case insStreamSlice:
      case insStreamObjId:
      case insStreamObjLen:
      case insStreamObjData:
        if (st->zs.avail_out < static_cast<uInt>(kInetWindowSize)) {
          const uInt before = st->zs.avail_out;
          if (!self->Ops()->ReadSlice(self)) return self->Ops()->StreamFailed(self);
          if (st->zs.avail_out == before && self->state != insEnd) {
            // Only a record's first words, split by the feed, wait in the
            // window: more input completes them. Otherwise the window is
            // full (or its object takes nothing now): offer the rest later.
            if (st->zs.avail_in == 0 && before > 0 && !readNothing) continue;
            if (st->zs.avail_in == 0 && before > 0) return StreamContinue(self);
            self->stalled = TRUE;
            return StreamContinue(self);
          }
        } else if (st->zs.avail_in == 0) {
          return StreamContinue(self);
        }
        break;
      case insEnd:
        return StreamComplete(self);
      default:
        break;
    }
  }
}

BOOL ReadSlice(InetStream* self) {
  InetStreamState* st = StateOf(self);
  if (!st) return FALSE;
  ReadStreamArgs& args = st->args;
  args.data = nullptr;
  args.count = 0;
  args.first = args.seek = args.last = FALSE;
  args.seekable = self->sliceOffsets ? TRUE : FALSE;
  if (self->state == insEnd) return TRUE;
  UINT8* window = st->window;
  const INT32 have = kInetWindowSize - static_cast<INT32>(st->zs.avail_out);
  INT32 at = 0;
  bool walking = true;
  while (walking) {
    const INT32 left = have - at;
    switch (self->state) {
      case insStreamSlice: {
        if (left < 4) {
          walking = false;
          break;
        }
        self->sliceTime = static_cast<INT32>(WordAt(window + at, 0));
        at += 4;
        if (self->sliceTime == -1) {
          self->state = insEnd;
          walking = false;
          break;
        }
        self->state = insStreamObjId;
        if (self->seeking && self->seekSliceTime == 0 && self->seekTime > 0.0f && self->sliceInterval > 0) {
          const int64_t ms = static_cast<int64_t>(std::trunc(self->seekTime)) * 1000;
          self->seekSliceTime = static_cast<INT32>(self->sliceInterval * (ms / self->sliceInterval));
        }
        const int64_t ahead = static_cast<int64_t>(self->sliceTime) - self->seekSliceTime;
        if (ahead <= self->prebufferTime)
          InetStream::ShowProgress(self, TRUE, Percent(ahead, self->prebufferTime));
        else
          InetStream::StartBehavior(self);
        break;
      }
      case insStreamObjId:
        if (left < 4) {
          walking = false;
          break;
        }
        self->curObjId = WordAt(window + at, 0);
        at += 4;
        if (self->curObjId == 0) {
          self->state = insStreamSlice;
          break;
        }
        self->curObj = FindObject(self, self->curObjId);
        if (!self->curObj) return FALSE;
        self->state = insStreamObjLen;
        break;
      case insStreamObjLen:
        if (left < 4) {
          walking = false;
          break;
        }
        self->curObjLen = static_cast<INT32>(WordAt(window + at, 0));
        at += 4;
        if (self->curObjLen < 0) return FALSE;
        if (self->curObjLen == 0) {
          self->state = insStreamObjId;
          break;
        }
        self->curObjFirst = TRUE;
        self->state = insStreamObjData;
        break;
      case insStreamObjData: {
        if (self->mp3) self->curObjLen = left;
        Object* obj = self->curObj;
        if (left <= 0 || !obj) {
          walking = false;
          break;
        }
        const INT32 count = std::min(left, self->curObjLen);
        args.data = window + at;
        args.count = count;
        args.first = self->curObjFirst;
        args.last = self->curObjLen <= left ? TRUE : FALSE;
        INT32 used = obj->Ops()->ReadStream(obj, &args);
        // The object's package went during the delivery: the stream lost it.
        if (!self->preloadReq) return FALSE;
        if (used < 0) return FALSE;
        used = std::min(used, count);
        if (used > 0) self->curObjFirst = FALSE;
        at += used;
        self->curObjLen -= used;
        if (self->mp3) {
          self->totalRead += used;
          MpegProgress(self, obj);
        }
        if (self->curObjLen > 0 || self->mp3 || used == 0)
          walking = false;
        else
          self->state = insStreamObjId;
        break;
      }
      default:
        walking = false;
        break;
    }
  }
  const INT32 rest = have - at;
  if (at > 0 && rest > 0) std::memmove(window, window + at, static_cast<size_t>(rest));
  st->zs.next_out = window + rest;
  st->zs.avail_out = static_cast<uInt>(kInetWindowSize - rest);
  return TRUE;
}

BOOL StreamFailed(InetStream* self) {
  self->abort = TRUE;
  if (oftPreloadRec* req = self->preloadReq) req->streamObject = nullptr;
  self->state = insEnd;
  InetStream::ShowProgress(self, FALSE, 0);
  self->Ops()->DoCallback(self, FALSE);
  return FALSE;
}

// The component list of a 'depd' record inside the extra header, its text
// ended inside the record; null when there is none.
const CHAR* DependencyList(InetStream* self) {
  if (!self->extraHdr || self->extraLen <= 0) return nullptr;
  spInstance* host = HostOf(self);
  FileTable* table = host ? host->GetFiletbl() : nullptr;
  if (!table) return nullptr;
  auto* record = static_cast<UINT8*>(table->Ops()->FindTaggedRecord(
      table, self->extraHdr, static_cast<UINT32>(self->extraLen), kDependencyTag));
  if (!record) return nullptr;
  const UINT32 length = WordAt(record - 4, 0);
  if (length == 0 || !std::memchr(record, 0, length)) return nullptr;
  return reinterpret_cast<const CHAR*>(record);
}

void DoCallback(InetStream* self, BOOL success) {
  oftPreloadRec* req = self->preloadReq;
  if (!req || (req->flags & frqDone)) return;
  if (success) {
    if (self->raw && !self->isComponent && self->rawData) {
      Pool* pool = PoolOf(self->rawData.get());
      void* trimmed = pool->vtbl->ResizeBlock(pool, self->rawData, static_cast<UINT32>(self->totalRead) + 1);
      if (trimmed) {
        self->rawData = trimmed;
        pool->root3 = reinterpret_cast<scSymbol*>(trimmed);
        static_cast<UINT8*>(trimmed)[self->totalRead] = 0;
      }
    }
    req->flags |= frqSucceeded;
    if (!self->depsResolved) {
      const CHAR* names = DependencyList(self);
      spInstance* host = HostOf(self);
      ComponentManager* cm = host ? host->GetComponentManager() : nullptr;
      if (names && cm) {
        self->state = insPoolComponents;
        self->vtbl->AddRef(self);
        cm->Ops()->RequestComponent(cm, names, ComponentBindCallbackHandle(), self);
        return;
      }
    }
  } else {
    req->flags &= static_cast<UINT8>(~frqSucceeded);
  }
  self->depsResolved = TRUE;
  req->flags |= frqDone;
  if (const spCallbackHandle routine = req->reserved[kPreloadRoutineWord])
    spCallbackRegistry::Call<oftPreloadCallback>(routine, req);
  // The first of the request's three completions that is set: the pool
  // loader's, the file's, the caller's.
  if (req->callback)
    spCallbackRegistry::Call<fiRequestCallback>(req->callback, req);
  else if (req->doneCallback)
    spCallbackRegistry::Call<fiRequestCallback>(req->doneCallback, req);
  else if (req->callerCallback)
    spCallbackRegistry::Call<oftPreloadCallback>(req->callerCallback, req);
}

void OnSeek(InetStream* self, INT32 timeMs) {
  if (!IsSeekable(self)) return;
  InetStreamState* st = StateOf(self);
  self->seeking = TRUE;
  self->seekSliceTime = 0;
  self->seekTime = self->lastTime = static_cast<REAL>(static_cast<UINT32>(timeMs)) * 0.001f;
  if (!st || !self->preloadReq || st->headCount < kInetHeadSize || !self->sliceOffsets ||
      self->sliceInterval <= 0 || self->state <= insPoolComponents)
    return;
  InetStream::RestartAt(self, self->seekTime);
  oftPreloadRec* req = self->preloadReq;
  if (req && req->pool) {
    InetStream::StopTargetBehavior(self);
    InetStream::SeekBehaviorTime(self, self->lastTime);
  }
  InetStream::SeekNotify(self);
}

BOOL IsLinearStream(InetStream* self) {
  if (!IsSeekable(self)) return FALSE;
  PlayerInstance* p = PlayerOf(self);
  cvRender* view = p ? p->GetView() : nullptr;
  KepFile* file = view ? view->openFile.get() : nullptr;
  return file && file->strings[2] && file->strings[2].get()[0] ? TRUE : FALSE;
}

void Init(spHandle* s) {
  auto* self = static_cast<InetStream*>(s);
  self->inreq = InetStreamState::Create(self);
  self->state = insStart;
  self->prebufferTime = 10000;
  if (PlayerInstance* p = PlayerOf(self)) PlayerInstance::ThrottleAddStream(p);
}

void Dispose(spHandle* s) {
  auto* self = static_cast<InetStream*>(s);
  if (fiFile* entry = self->cacheFile) {
    self->cacheFile = nullptr;
    if (spService* cache = InetCacheOf(HostOf(self)))
      InetCacheOps(cache)->CloseEntry(cache, entry, self->state == insEnd && !self->abort ? TRUE : FALSE);
    else
      entry->vtbl->Release(entry);
  }
  PlayerInstance* p = PlayerOf(self);
  if (p) {
    PlayerInstance::ThrottleRemoveStream(p);
    if (IShellSite* site = p->site) site->vtbl->DropRequests(site, self);
  }
  // A stream that goes before its request is done (the host dropped the
  // download, a start request or a stop let go of it) fails the request:
  // its package would otherwise wait for it for ever, and every later load
  // of the package would queue behind it.
  if (oftPreloadRec* req = self->preloadReq; req && !(req->flags & frqDone)) {
    self->abort = TRUE;
    self->state = insEnd;
    req->streamObject = nullptr;
    DoCallback(self, FALSE);
  }
  if (oftPreloadRec* req = self->preloadReq) {
    InetStream::ShowProgress(self, FALSE, 0);
    if (IsSeekable(self) && req->pool) req->pool->flags &= ~kStreamPoolLive;
    req->streamObject = nullptr;
    self->preloadReq = nullptr;
    PoolOf(req)->vtbl->ReleaseBlock(PoolOf(req), req);
  }
  Pool* pool = PoolOf(self);
  if (void* hdr = self->streamHdr) {
    self->streamHdr = nullptr;
    self->sliceOffsets = nullptr;
    pool->vtbl->ReleaseBlock(pool, hdr);
  }
  if (void* extra = self->extraHdr) {
    self->extraHdr = nullptr;
    pool->vtbl->ReleaseBlock(pool, extra);
  }
  InetStreamState::Free(self->inreq, FileSvc(self));
  self->inreq = nullptr;
  g_authoringMethods->Dispose(s);
}

BOOL Feed(InetStream* stream, INT32 length, IShellStream* reader, BOOL first, BOOL last) {
  return stream->Ops()->OnPreloadData(stream, length, reader, first, last);
}

void ViewProgress(InetStream* self, BOOL show, INT32 percent) { ShowProgress(self, show, percent); }

}  // namespace

void InstallPlayerStreamReader() {
  spClass* cls = InetStreamClass();
  static const InetStreamMethods* table = [cls] {
    g_authoringMethods = static_cast<const InetStreamMethods*>(cls->MethodTable());
    InetStreamMethods t = *g_authoringMethods;
    t.Init = Init;
    t.Dispose = Dispose;
    t.OnPreloadData = OnPreloadData;
    t.ReadSlice = ReadSlice;
    t.StreamFailed = StreamFailed;
    t.DoCallback = DoCallback;
    t.OnSeek = OnSeek;
    t.IsLinearStream = IsLinearStream;
    return MakeStaticTable(t);
  }();
  *cls->singleton = table;
  AddPoolDestroyHook(&InetStream::PoolDies);
  SetPlayerStreamFeed(&Feed);
  SetInetStreamProgress(&ViewProgress);
}

// The sound file readers and probes. Files come through the file service;
// every size read from a file is bounded by the bytes the file still holds
// before anything is allocated, and formats the service cannot play (rates
// outside 1 to 2^31 - 1, channels other than 1 or 2, bits other than 8 or
// 16) are refused.
//
// Chunks of odd size: these readers step over a chunk by its stated size
// (no pad byte). Writers that pad odd chunks to even sizes leave one byte
// before the next chunk id; when the id after an odd chunk is not four
// printable characters and the one a byte later is, the pad is skipped, so
// every file that reads without the pad still reads the same.
#include "core/sound/SoundFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/sound/CodecServices.h"
#include "platform/win/AviFile.h"

namespace {

// --- Streams and blocks -------------------------------------------------------

// Releases an open stream when the reader leaves, also by a raise.
struct StreamHold {
  fiFile* stream;
  explicit StreamHold(fiFile* s) : stream(s) {}
  ~StreamHold() {
    if (stream) stream->vtbl->Release(stream);
  }
  StreamHold(const StreamHold&) = delete;
  StreamHold& operator=(const StreamHold&) = delete;
};

// Frees a pool block when the reader leaves unless it was handed on.
struct BlockHold {
  void* block = nullptr;
  ~BlockHold() { Free(); }
  void Free() {
    if (!block) return;
    Pool* pool = BlockHeader(block)->pool;
    pool->vtbl->ReleaseBlock(pool, block);
    block = nullptr;
  }
  void* Take() {
    void* b = block;
    block = nullptr;
    return b;
  }
};

fiFile* OpenForRead(spInstance* host, const CHAR* path) {
  fiSys* files = host ? host->GetFiSys() : nullptr;
  if (!files || !path) return nullptr;
  return files->Ops()->OpenFile(files, path, fiModeRead, 0);
}

BOOL ReadSoundBytes(fiFile* s, void* buffer, INT32 n) { return s->vtbl->Read(s, buffer, n, nullptr); }

// The bytes after the stream's position.
int64_t BytesLeft(fiFile* s) {
  const int64_t left = int64_t{s->vtbl->GetLength(s)} - s->vtbl->Tell(s);
  return left < 0 ? 0 : left;
}

// Seeks forward by n bytes; FALSE when that passes what a position can hold.
BOOL SkipBytes(fiFile* s, int64_t n) {
  const int64_t to = int64_t{s->vtbl->Tell(s)} + n;
  if (n < 0 || to > 0x7FFFFFFF) return 0;
  return s->vtbl->Seek(s, static_cast<INT32>(to));
}

// A new WaveData of 40 + bytes from the host's pool; null when the raise
// of an exhausted memory manager returned.
WaveData* NewWaveData(spInstance* host, int64_t bytes) {
  if (bytes < 0 || bytes > 0x7FFFFFFF - 40) return nullptr;
  Pool* pool = host->pool;
  return static_cast<WaveData*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(40 + bytes), kWaveDataTag));
}

void FreeSoundBlock(void* block) {
  if (!block) return;
  Pool* pool = BlockHeader(block)->pool;
  pool->vtbl->ReleaseBlock(pool, block);
}

BOOL PlayableFormat(int64_t channels, int64_t bits, int64_t rate) {
  return (channels == 1 || channels == 2) && (bits == 8 || bits == 16) && rate >= 1 && rate <= 0x7FFFFFFF;
}

// The PCM header every reader writes.
void SetPcmHeader(WaveData* w, INT32 channels, INT32 bits, INT32 rate, INT32 dataSize) {
  w->headerSize = 40;
  w->dataSize = dataSize;
  w->loopStart = 0;
  w->loopEnd = dataSize;
  w->codec = wcPCM;
  w->channels = channels;
  w->bits = bits;
  w->rate = rate;
  w->blockAlign = channels * bits / 8;
  w->bytesPerSecond = static_cast<INT32>(std::min<int64_t>(int64_t{w->blockAlign} * rate, 0x7FFFFFFF));
}

UINT32 Le16(const UINT8* p) { return p[0] | p[1] << 8; }
UINT32 Le32(const UINT8* p) { return p[0] | p[1] << 8 | p[2] << 16 | UINT32{p[3]} << 24; }
UINT32 Be16(const UINT8* p) { return p[0] << 8 | p[1]; }
UINT32 Be32(const UINT8* p) { return UINT32{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

BOOL PrintableId(const UINT8* p) {
  for (INT32 i = 0; i < 4; ++i)
    if (p[i] < 0x20 || p[i] > 0x7E) return 0;
  return 1;
}

// Reads a chunk's 8-byte header. After a chunk of odd size whose next id
// is not printable, a printable id one byte later is taken instead (the
// pad byte of a padding writer).
BOOL ReadChunkHeader(fiFile* s, BOOL afterOdd, UINT8* head) {
  if (!ReadSoundBytes(s, head, 8)) return 0;
  if (!afterOdd || PrintableId(head)) return 1;
  UINT8 extra;
  if (!ReadSoundBytes(s, &extra, 1)) return 1;
  if (PrintableId(head + 1)) {
    std::memmove(head, head + 1, 7);
    head[7] = extra;
  } else {
    s->vtbl->Seek(s, s->vtbl->Tell(s) - 1);
  }
  return 1;
}

// Reads a chunk of `size` bytes into a record of `bytes` (the rest is
// skipped); FALSE for a shorter chunk or a failed read.
BOOL ReadRecordChunk(fiFile* s, UINT32 size, void* record, INT32 bytes) {
  if (size < static_cast<UINT32>(bytes) || !ReadSoundBytes(s, record, bytes)) return 0;
  return SkipBytes(s, int64_t{size} - bytes);
}

// --- Probes --------------------------------------------------------------------

// Reads the first n bytes at the stream's position and seeks back.
BOOL PeekBytes(fiFile* s, void* buffer, INT32 n) {
  const INT32 at = s->vtbl->Tell(s);
  const BOOL ok = ReadSoundBytes(s, buffer, n);
  s->vtbl->Seek(s, at);
  return ok;
}

// An 80-bit IEEE 754 extended number (big-endian) as a double.
double Extended80(const UINT8* p) {
  const INT32 exponent = ((p[0] & 0x7F) << 8) | p[1];
  uint64_t mantissa = 0;
  for (INT32 i = 0; i < 8; ++i) mantissa = (mantissa << 8) | p[2 + i];
  if (exponent == 0x7FFF) return NAN;
  double v = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return (p[0] & 0x80) ? -v : v;
}

// --- AIFF ------------------------------------------------------------------------

// The cue points of a "MARK" chunk: the position of the cue with this id,
// walking the chunk's bytes.
BOOL FindAiffCue(const UINT8* mark, UINT32 size, INT32 id, UINT32* position) {
  if (size < 2) return 0;
  const UINT32 count = Be16(mark);
  UINT32 p = 2;
  for (UINT32 i = 0; i < count; ++i) {
    if (p + 7 > size) return 0;
    const INT32 cueId = static_cast<INT16>(Be16(mark + p));
    const UINT32 cuePosition = Be32(mark + p + 2);
    const UINT32 nameBytes = mark[p + 6];
    // The count byte and the characters, padded to an even number of bytes.
    p += 6 + ((1 + nameBytes + 1) & ~1u);
    if (cueId == id) {
      *position = cuePosition;
      return 1;
    }
  }
  return 0;
}

}  // namespace

// --- LoadSoundFile -----------------------------------------------------------------

WaveData* LoadSoundFile(spInstance* host, const CHAR* path) {
  WaveData* w = ReadAiffFile(host, path);
  if (!w) w = ReadWaveFile(host, path);
  if (!w) w = ReadMp3File(host, path);
  if (!w) w = ReadAviAudio(host, path);
  if (!w) return nullptr;
  const INT32 rate = w->rate;
  const INT32 snapped = rate < 10000 ? 8000 : rate <= 14999 ? 11025 : rate < 33000 ? 22050 : 44100;
  if (snapped != rate && rate > 0) {
    OutputPrintf(host, "Sound %s sample rate converted from %d/sec to %d/sec\n", path, rate, snapped);
    w->bytesPerSecond =
        static_cast<INT32>(std::min<int64_t>(int64_t{w->bytesPerSecond} * snapped / rate, 0x7FFFFFFF));
    w->rate = snapped;
  }
  if (w->loopEnd == 0) w->loopEnd = w->dataSize;
  return w;
}

// --- WAV -------------------------------------------------------------------------------

WaveData* ReadWaveFile(spInstance* host, const CHAR* path) {
  fiFile* s = OpenForRead(host, path);
  if (!s) return nullptr;
  StreamHold hold(s);
  UINT8 head[12];
  if (!ReadSoundBytes(s, head, 12) || Le32(head) != FourCC("RIFF") || Le32(head + 8) != FourCC("WAVE"))
    return nullptr;
  BOOL formatKnown = 0, afterOdd = 0;
  UINT32 channels = 0, bits = 0, rate = 0;
  for (;;) {
    if (!ReadChunkHeader(s, afterOdd, head)) return nullptr;
    const UINT32 id = Le32(head), size = Le32(head + 4);
    afterOdd = size & 1;
    if (id == FourCC("fmt ")) {
      UINT8 fmt[16];
      if (size < 16 || !ReadSoundBytes(s, fmt, 16)) return nullptr;
      if (size > 16) {
        UINT8 extra[2];
        if (!ReadSoundBytes(s, extra, 2) || Le16(extra) != 0) return nullptr;
        if (!s->vtbl->Seek(
                s, static_cast<INT32>(std::min<int64_t>(int64_t{s->vtbl->Tell(s)} + size - 18, 0x7FFFFFFF))))
          return nullptr;
      }
      if (Le16(fmt) != 1) return nullptr;
      channels = Le16(fmt + 2);
      rate = Le32(fmt + 4);
      bits = Le16(fmt + 14);
      if (!PlayableFormat(channels, bits, rate)) return nullptr;
      formatKnown = 1;
    } else if (id == FourCC("data")) {
      if (!formatKnown || size > 0x7FFFFFFF || int64_t{size} > BytesLeft(s)) return nullptr;
      WaveData* w = NewWaveData(host, size);
      if (!w) return nullptr;
      SetPcmHeader(w, static_cast<INT32>(channels), static_cast<INT32>(bits), static_cast<INT32>(rate),
                   static_cast<INT32>(size));
      if (!ReadSoundBytes(s, w + 1, static_cast<INT32>(size))) {
        FreeSoundBlock(w);
        return nullptr;
      }
      return w;
    } else if (!SkipBytes(s, size)) {
      return nullptr;
    }
  }
}

// --- AIFF ---------------------------------------------------------------------------------

WaveData* ReadAiffFile(spInstance* host, const CHAR* path) {
  fiFile* s = OpenForRead(host, path);
  if (!s) return nullptr;
  StreamHold hold(s);
  UINT8 head[12];
  if (!ReadSoundBytes(s, head, 12)) return nullptr;
  const UINT32 form = Le32(head + 8);
  if (form != FourCC("AIFF") && form != FourCC("AIFC")) return nullptr;
  BOOL formatKnown = 0, instrumentKnown = 0, afterOdd = 0;
  UINT8 comm[18] = {}, inst[20] = {};
  BlockHold mark;
  UINT32 markSize = 0;
  for (;;) {
    if (!ReadChunkHeader(s, afterOdd, head)) return nullptr;
    const UINT32 id = Le32(head), size = Be32(head + 4);
    afterOdd = size & 1;
    if (id == FourCC("COMM")) {
      if (!ReadRecordChunk(s, size, comm, 18)) return nullptr;
      if (form == FourCC("AIFC")) return nullptr;
      const double rate = Extended80(comm + 8);
      if (!(rate >= 1.0 && rate < 2147483648.0)) return nullptr;
      if (!PlayableFormat(static_cast<INT16>(Be16(comm)), static_cast<INT16>(Be16(comm + 6)), 1))
        return nullptr;
      formatKnown = 1;
    } else if (id == FourCC("SSND")) {
      if (!formatKnown || size < 8) return nullptr;
      UINT8 offsets[8];
      if (!ReadSoundBytes(s, offsets, 8)) return nullptr;
      const int64_t bytes = int64_t{size} - 8;
      if (bytes > BytesLeft(s)) return nullptr;
      const INT32 channels = static_cast<INT16>(Be16(comm));
      const UINT32 frames = Be32(comm + 2);
      const INT32 bits = static_cast<INT16>(Be16(comm + 6));
      const INT32 rate = static_cast<INT32>(Extended80(comm + 8));
      WaveData* w = NewWaveData(host, bytes);
      if (!w) return nullptr;
      SetPcmHeader(w, channels, bits, rate, 0);
      // A frame count beyond the samples there plays only the samples there.
      w->dataSize = static_cast<INT32>(std::min<int64_t>(int64_t{w->blockAlign} * frames, bytes));
      int64_t loopStart = 0, loopEnd = 0;
      const INT32 beginId = static_cast<INT16>(Be16(inst + 10));
      const INT32 endId = static_cast<INT16>(Be16(inst + 12));
      UINT32 beginAt = 0, endAt = 0;
      if (mark.block && instrumentKnown && beginId != 0 && endId != 0 &&
          FindAiffCue(static_cast<UINT8*>(mark.block), markSize, beginId, &beginAt) &&
          FindAiffCue(static_cast<UINT8*>(mark.block), markSize, endId, &endAt)) {
        loopStart = beginAt < frames ? beginAt : 0;
        loopEnd = (endAt <= loopStart || endAt > frames) ? frames : endAt;
        loopStart = std::min<int64_t>(loopStart * w->blockAlign, w->dataSize);
        loopEnd = std::min<int64_t>(loopEnd * w->blockAlign, w->dataSize);
      }
      w->loopStart = static_cast<INT32>(loopStart);
      w->loopEnd = loopEnd ? static_cast<INT32>(loopEnd) : w->dataSize;
      UINT8* data = reinterpret_cast<UINT8*>(w + 1);
      if (!ReadSoundBytes(s, data, static_cast<INT32>(bytes))) {
        FreeSoundBlock(w);
        return nullptr;
      }
      if (bits == 8) {
        for (int64_t i = 0; i < bytes; ++i) data[i] = static_cast<UINT8>(data[i] - 128);
      } else {
        for (int64_t i = 0; i + 1 < bytes; i += 2) std::swap(data[i], data[i + 1]);
      }
      return w;
    } else if (id == FourCC("MARK")) {
      if (int64_t{size} > BytesLeft(s)) return nullptr;
      mark.Free();
      markSize = 0;
      Pool* pool = host->pool;
      mark.block = pool->vtbl->Alloc(pool, std::max<UINT32>(size, 1), kAiffMarkTag);
      if (!mark.block || !ReadSoundBytes(s, mark.block, static_cast<INT32>(size))) return nullptr;
      markSize = size;
    } else if (id == FourCC("INST")) {
      if (!ReadRecordChunk(s, size, inst, 20)) return nullptr;
      instrumentKnown = 1;
    } else if (id == FourCC("FVER")) {
      UINT8 version[4];
      if (!ReadRecordChunk(s, size, version, 4) || Be32(version) != kAifcVersion1) return nullptr;
    } else if (!SkipBytes(s, size)) {
      return nullptr;
    }
  }
}

// --- MP3 --------------------------------------------------------------------------------------

namespace {

// MPEG audio inside a WAV file: its "fmt " tags (MPEG, MPEG layer III).
constexpr UINT32 kWaveFormatMpeg = 0x50, kWaveFormatMpegLayer3 = 0x55;

// FALSE for an AIFF form and for a WAV file whose format is not MPEG audio:
// their own readers refused them, and their header fields (an 80-bit rate,
// a block size of 0xFFFF) hold bytes that scan as MPEG frame headers, so
// decoding them would turn a refused file into a sound made of noise.
BOOL MayHoldMpegAudio(const UINT8* bytes, INT32 size) {
  if (size < 12) return 1;
  if (Le32(bytes) == FourCC("FORM") &&
      (Le32(bytes + 8) == FourCC("AIFF") || Le32(bytes + 8) == FourCC("AIFC")))
    return 0;
  if (Le32(bytes) != FourCC("RIFF") || Le32(bytes + 8) != FourCC("WAVE")) return 1;
  for (int64_t p = 12; p + 10 <= size; p += 8 + int64_t{Le32(bytes + p + 4)}) {
    if (Le32(bytes + p) != FourCC("fmt ")) continue;
    const UINT32 tag = Le16(bytes + p + 8);
    return tag == kWaveFormatMpeg || tag == kWaveFormatMpegLayer3;
  }
  return 0;
}

WaveData* DecodeMp3(spInstance* host, mp3Codec* codec, fiFile* s, BlockHold* file, BlockHold* out) {
  const INT32 size = s->vtbl->GetLength(s);
  if (size <= 0) return nullptr;
  Pool* pool = host->pool;
  file->block = pool->vtbl->Alloc(pool, static_cast<UINT32>(size), kMp3FileTag);
  auto* bytes = static_cast<UINT8*>(file->block);
  if (!bytes || !ReadSoundBytes(s, bytes, size) || !MayHoldMpegAudio(bytes, size)) return nullptr;
  MpegStreamInfo info;
  if (!codec->Mp3Ops()->GetStreamInfo(codec, bytes, size, &info)) return nullptr;
  const INT32 length = codec->Mp3Ops()->SkipTags(codec, bytes, size);
  const int64_t room = int64_t{2} * info.channels * info.sampleCount;
  auto* w = NewWaveData(host, room);
  if (!w) return nullptr;
  out->block = w;
  CodecRec rec{};
  rec.channels = info.channels;
  rec.bitRate = info.bitRate;
  rec.rate = info.rate;
  rec.blockSize = info.maxFrameSize;
  rec.source = bytes;
  rec.sourceLength = length;
  rec.bits = 16;
  rec.destination = reinterpret_cast<UINT8*>(w + 1);
  rec.capacity = static_cast<INT32>(room);
  rec.limit = -1;
  const codecSvcMethods* ops = codec->Ops();
  if (ops->Begin(codec, &rec) != 0) {
    ops->End(codec, &rec);
    return nullptr;
  }
  ops->Decode(codec, &rec);
  ops->End(codec, &rec);
  w->headerSize = 40;
  w->codec = wcPCM;
  w->bits = 16;
  w->channels = info.channels;
  w->rate = info.rate;
  w->blockAlign = info.channels * 2;
  w->bytesPerSecond = info.channels * 2 * info.rate;
  w->dataSize = rec.produced;
  w->loopStart = 0;
  w->loopEnd = rec.produced;
  out->Take();
  auto* shrunk =
      static_cast<WaveData*>(pool->vtbl->ResizeBlock(pool, w, static_cast<UINT32>(40 + rec.produced)));
  return shrunk ? shrunk : w;
}

}  // namespace

WaveData* ReadMp3File(spInstance* host, const CHAR* path) {
  auto* codec = host ? static_cast<mp3Codec*>(host->GetService(spSvcMP3)) : nullptr;
  if (!codec) return nullptr;
  fiFile* s = OpenForRead(host, path);
  if (!s) return nullptr;
  StreamHold hold(s);
  BlockHold file, out;
  WaveData* result = nullptr;
  exTRY {
    result = DecodeMp3(host, codec, s, &file, &out);
    exPopTry(FALSE);
  }
  exCATCH {
    result = nullptr;
    exPopTry(FALSE);
  }
  exEND
  return result;
}

// --- AVI ------------------------------------------------------------------------------------------

namespace {

struct AviStreamHold {
  PAVISTREAM stream = nullptr;
  ~AviStreamHold() {
    if (stream) AVIStreamRelease(stream);
  }
};

WaveData* ReadAviBody(spInstance* host, const CHAR* path, BlockHold* out) {
  static const bool initialised = (AVIFileInit(), true);
  (void)initialised;
  AviStreamHold hold;
  if (AVIStreamOpenFromFileA(&hold.stream, path, streamtypeAUDIO, 0, OF_SHARE_DENY_WRITE, nullptr) !=
      AVIERR_OK)
    return nullptr;
  AVISTREAMINFOA info;
  INT32 formatBytes = 0;
  if (AVIStreamInfoA(hold.stream, &info, sizeof info) != AVIERR_OK ||
      AVIStreamReadFormat(hold.stream, 0, nullptr, &formatBytes) != AVIERR_OK || formatBytes < 16)
    return nullptr;
  std::vector<UINT8> format(static_cast<size_t>(formatBytes));
  if (AVIStreamReadFormat(hold.stream, 0, format.data(), &formatBytes) != AVIERR_OK || formatBytes < 16)
    return nullptr;
  const UINT32 channels = Le16(&format[2]), rate = Le32(&format[4]), bits = Le16(&format[14]);
  if (Le16(&format[0]) != 1 || !PlayableFormat(channels, bits, rate) || info.dwSampleSize == 0)
    return nullptr;
  // The samples the header claims, at most the bytes the stream holds.
  INT32 there = 0;
  if (AVIStreamRead(hold.stream, 0, 0x7FFFFFFF, nullptr, 0, &there, nullptr) != AVIERR_OK) return nullptr;
  const int64_t bytes = static_cast<int64_t>(
      std::min<uint64_t>(uint64_t{info.dwLength} * info.dwSampleSize, static_cast<uint64_t>(there)));
  const int64_t samples = bytes / info.dwSampleSize;
  const int64_t whole = samples * info.dwSampleSize;
  auto* w = NewWaveData(host, whole);
  if (!w) return nullptr;
  out->block = w;
  SetPcmHeader(w, static_cast<INT32>(channels), static_cast<INT32>(bits), static_cast<INT32>(rate),
               static_cast<INT32>(whole));
  INT32 read = 0;
  if (AVIStreamRead(hold.stream, 0, static_cast<INT32>(samples), w + 1, static_cast<INT32>(whole), &read,
                    nullptr) != AVIERR_OK ||
      read != whole)
    return nullptr;
  out->Take();
  return w;
}

}  // namespace

WaveData* ReadAviAudio(spInstance* host, const CHAR* path) {
  if (!host || !path) return nullptr;
  BlockHold out;
  WaveData* result = nullptr;
  exTRY {
    result = ReadAviBody(host, path, &out);
    exPopTry(FALSE);
  }
  exCATCH {
    result = nullptr;
    exPopTry(FALSE);
  }
  exEND
  return result;
}

// --- Probes -----------------------------------------------------------------------------------------

BOOL IsAviFile(fiFile* s) {
  UINT8 head[12];
  return PeekBytes(s, head, 12) && Le32(head) == FourCC("RIFF") && Le32(head + 8) == FourCC("AVI ");
}

BOOL IsQuickTimeFile(fiFile* s) {
  UINT8 head[8];
  return PeekBytes(s, head, 8) && (Le32(head + 4) == FourCC("moov") || Le32(head + 4) == FourCC("mdat"));
}

BOOL IsWaveFile(fiFile* s) {
  UINT8 head[12];
  return PeekBytes(s, head, 12) && Le32(head) == FourCC("RIFF") && Le32(head + 8) == FourCC("WAVE");
}

BOOL IsAiffFile(fiFile* s) {
  UINT8 head[12];
  return PeekBytes(s, head, 12) && (Le32(head + 8) == FourCC("AIFF") || Le32(head + 8) == FourCC("AIFC"));
}

BOOL IsMp3File(fiFile* s) {
  spInstance* host = s->sys ? spService::GetInst(reinterpret_cast<spService*>(s->sys.get())) : nullptr;
  auto* codec = host ? static_cast<mp3Codec*>(host->GetService(spSvcMP3)) : nullptr;
  if (!codec) return 0;
  Pool* pool = host->pool;
  BlockHold probe;
  probe.block = pool->vtbl->Alloc(pool, kMp3ProbeBytes, kMp3ProbeTag);
  if (!probe.block || !PeekBytes(s, probe.block, kMp3ProbeBytes)) return 0;
  MpegStreamInfo info;
  return codec->Mp3Ops()->GetStreamInfo(codec, static_cast<UINT8*>(probe.block), kMp3ProbeBytes, &info) == 1;
}

// The sound service's voices: taking a voice (priorities, stealing, the
// 8000-Hz rule), opening it on the device with its codec and four output
// buffers, playing and queueing sounds, refilling the buffers from the data
// (loops, codec blocks, a queued sound taking over), the stream double
// buffer, volumes, fades and 3-D gains, and the periodic update.
//
// Sound headers come from content: a voice opens only for a header that
// describes data the voice can play (CheckWaveHeader), and the loop points
// and the stored data are clamped to what the block holds before a byte is
// read.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmLow.h"
#include "core/kernel/spInstance.h"
#include "core/net/InetStream.h"
#include "core/sound/DirectSoundDevice.h"
#include "core/sound/Sound.h"
#include "core/sound/wave.h"

namespace {

// Keeps a fixed table of voices supplied with output. TakeVoice picks a record, OpenDeviceVoice
// gives it a codec, a device voice and buffers, and Play sets its state and starts it. RefillVoice
// then fills free buffers from the sound's block or from the two halves of a stream, which
// FeedStream fills on request; Update calls it again for each playing voice. CloseVoiceRecord
// undoes an opening, even one that stopped half way, and zeroes the record, which marks it free.
// The functions share the voice records, so calls from several threads need the sound lock held
// around them.
WaveTrackPositionReader g_trackPosition = nullptr;

constexpr INT32 kVoiceBuffers = 4;

Pool* HostPool(wave* self) { return spService::GetInst(self)->pool; }

void ReleasePoolBlock(void* block) {
  if (!block) return;
  // The block goes back to the pool its own header names, which need not be the host's:
  // PrepareWaveData may make a sound header in the pool of the object the stream feeds.
  Pool* pool = BlockHeader(block)->pool;
  pool->vtbl->ReleaseBlock(pool, block);
}

// A float to an integer, saturating (NaN is 0).
INT32 SaturateToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 0x7FFFFFFF;
  if (v <= -2147483648.0) return INT32(0x80000000);
  return static_cast<INT32>(v);
}

REAL ClampVolume(REAL v) {
  // Written as a negated comparison so that NaN, too, gives silence.
  if (!(v > 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

// Null for PCM, which needs no codec, as well as for a coding without one. No reference is taken
// here; the opening takes its own once the codec has begun.
codecSvc* CodecFor(wave* self, INT32 codec) {
  spInstance* host = spService::GetInst(self);
  switch (codec) {
    case wcADPCM:
      return host->GetADPCM();
    case wcGSM:
      return host->GetGSM();
    case wcMPEG:
      return host->GetMP3();
    default:
      return nullptr;
  }
}

// The end of what plays now: the loop end while loops remain, else the data's end.
INT32 VoiceEnd(const WaveVoice* v) {
  const WaveData* data = v->data;
  return v->loopsRemaining > 0 ? data->loopEnd : data->dataSize;
}

BOOL VoiceBusy(SoundDevice* dev, WaveVoice* v) {
  for (INT32 i = 0; i < kVoiceBuffers; ++i)
    if (v->headers[i] && dev->Ops()->IsBufferBusy(dev, v->headers[i].get())) return TRUE;
  return FALSE;
}

// --- Streams ------------------------------------------------------------------

// Asks the stream for the next chunk into the half.
void RequestStreamData(WaveVoice* v, INT32 half) {
  WaveData* sound = v->sound;
  InetStream* stream = v->stream;
  if (!sound || !stream || !v->request) return;
  int64_t chunk = v->chunkSize;
  if (int64_t{v->bytesReceived} + chunk > sound->dataSize)
    chunk = int64_t{sound->dataSize} - v->bytesReceived;
  v->halfStart[half] = v->bytesReceived;
  v->halfEnd[half] = v->bytesReceived;
  if (chunk <= 0) return;
  WaveStreamRequest* r = v->request;
  r->destination = v->halfData[half];
  r->length = static_cast<INT32>(chunk);
  r->voice = v;
  r->half = half;
  // Set before the stream is called, so that data handed over from within that call would already
  // find its request.
  v->pendingRequest = r;
  stream->Ops()->Request(stream, static_cast<INT32>(chunk));
}

// The stored bytes at a position (-1: the read position) up to the end;
// length in: wanted, out: given. Null when there are none (yet).
UINT8* GetSourceData(WaveVoice* v, INT32 position, INT32* length, INT32* limit) {
  if (position < 0) position = v->readPos;
  const int64_t available = int64_t{VoiceEnd(v)} - position;
  if (*length > available) *length = static_cast<INT32>(std::max<int64_t>(available, 0));
  if (limit) *limit = 0;
  if (*length <= 0) return nullptr;
  if (!v->stream) return v->source + position;

  const WaveData* sound = v->data;
  // The reader works in half c while o takes the following chunk. The start and end of each half
  // are positions in the whole sound, so subtracting halfStart gives the offset within the half.
  INT32 c = v->currentHalf, o = 1 - c;
  const INT32 curLength = v->halfEnd[c] - v->halfStart[c];
  const INT32 otherLength = v->halfEnd[o] - v->halfStart[o];
  const bool reachEnd = v->halfEnd[o] >= sound->dataSize;
  if (position == v->readPos && position < v->halfEnd[o] && position >= v->halfStart[c] &&
      (curLength >= v->chunkSize || otherLength >= v->chunkSize || reachEnd)) {
    const INT32 left = std::max(v->halfEnd[c] - position, 0);
    const INT32 region = sound->blockAlign + v->chunkSize;
    // Only onto the half that follows on, and only while both fit its region.
    if (left < sound->blockAlign && v->halfStart[o] == v->halfEnd[c] && otherLength >= 0 &&
        otherLength + left <= region) {
      // The last bytes of this half go in front of the other half's.
      UINT8* other = v->halfData[o];
      std::memmove(other + left, other, static_cast<size_t>(std::max(otherLength, 0)));
      std::memcpy(other, v->halfData[c] + (position - v->halfStart[c]), static_cast<size_t>(left));
      // With halves 0 to 4096 and 4096 to 8192 and the reader at 4000, the last 96 bytes go in
      // front, the other half now starts at 4000, and reading goes on there without a split block.
      // The extra blockAlign in each half's region is the room for this.
      v->halfStart[o] -= left;
      v->currentHalf = c = o;
      o = 1 - c;
    } else if (limit) {
      *limit = reachEnd ? -1 : otherLength;
    }
    WaveStreamRequest* pending = v->pendingRequest;
    // If the half now being read is the one still being filled, its request is dropped and the
    // rest is asked for into the other half. After a move the old destination would no longer
    // match the end of the bytes.
    if (pending && pending->half == c) {
      v->pendingRequest = nullptr;
      RequestStreamData(v, o);
    }
  }
  // Null here tells the caller to wait: the wanted bytes are not in the current half yet.
  if (position < v->halfStart[c] || position >= v->halfEnd[c]) return nullptr;
  *length = std::min(*length, v->halfEnd[c] - position);
  return v->halfData[c] + (position - v->halfStart[c]);
}

// The MPEG decoder's input ran dry: the next bytes of a streamed voice.
BOOL RefillCodec(UINT32 refillData, CodecRec* rec) {
  WaveVoice* v = FromLowWord<WaveVoice>(refillData);
  if (!v || !v->sound) return FALSE;
  // Books what the decoder has used so far and zeroes the count; otherwise RefillVoice, which adds
  // consumed after Decode returns, would move the read position twice over the same bytes.
  v->readPos += rec->consumed;
  rec->consumed = 0;
  if (v->loopsRemaining > 0 && v->readPos >= v->data->loopEnd) {
    --v->loopsRemaining;
    v->readPos = v->data->loopStart;
  }
  // Asks for as much as there is; GetSourceData cuts the length to the sound's end and to the
  // current half.
  INT32 length = 0x7FFFFFFF;
  UINT8* bytes = GetSourceData(v, v->readPos, &length, nullptr);
  rec->source = bytes;
  rec->sourceLength = bytes ? length : 0;
  return bytes != nullptr;
}

// --- Volumes --------------------------------------------------------------------

void ApplyVolume(wave* self, WaveVoice* v) {
  SoundDevice* dev = self->device;
  if (!dev || !v->deviceVoice) return;
  dev->Ops()->SetVolume(dev, v->deviceVoice.get(), ClampVolume(v->left3D * v->left),
                        ClampVolume(v->right3D * v->right));
}

// Works out one gain from the distance and lowers it on the side away from the source. Without a
// listener, a range, a tracked object or a position reader it leaves the gains alone.
void Apply3D(wave* self, WaveVoice* v) {
  if (!self->listener || !(self->range > 0.0f) || !v->trackObj || !g_trackPosition) return;
  REAL position[3];
  if (!g_trackPosition(spService::GetInst(self), v->trackObj, position)) return;
  fxVect3 p = {position[0], position[1], position[2]}, at;
  fxVect3Transform(self->listenerTransform, p, at);
  const REAL d = std::sqrt(at[0] * at[0] + at[1] * at[1] + at[2] * at[2]);
  // Falls in a straight line from 1 at the listener towards floorVolume near the range, and is 0
  // from the range on. With range 100 and floor 0.2, a distance of 50 gives 0.5 * 0.8 + 0.2 = 0.6.
  const REAL g =
      d >= self->range ? 0.0f : (1.0f - d / self->range) * (1.0f - self->floorVolume) + self->floorVolume;
  if (!(d > 0.0f)) {
    // At the listener's position there is no side: both hear the distance gain.
    v->left3D = v->right3D = g;
  } else {
    // The sideways share of the direction, from -1 to 1. At 0.5 with a panSpread of 0.5 the left
    // side gets 1 + ln(0.5) * 0.5, about 0.65 of the gain. The max with -1 keeps a gain from
    // turning negative, and the test near 1 avoids the logarithm of zero.
    const REAL t = at[0] / d;
    if (t >= 0.0f) {
      v->right3D = g;
      v->left3D = t > 0.99999f ? 0.0f : g * (1.0f + std::max(-1.0f, std::log(1.0f - t) * self->panSpread));
    } else {
      v->left3D = g;
      v->right3D = t < -0.99999f ? 0.0f : g * (1.0f + std::max(-1.0f, std::log(1.0f + t) * self->panSpread));
    }
  }
  ApplyVolume(self, v);
}

// Read position from seconds: whole blocks within the data.
void SetReadPos(WaveVoice* v, REAL seconds) {
  const WaveData* sound = v->data;
  INT32 position = SaturateToInt(static_cast<double>(sound->bytesPerSecond) * seconds);
  position = std::clamp(position, 0, std::max(sound->dataSize, 0));
  // A codec can start only at a block, and a PCM frame must not be split: at 44100 bytes a second
  // with blocks of 4, 0.5001 s is byte 22054, which becomes 22052. The modulo relies on the header
  // check having refused a block size of 0.
  v->readPos = position - position % sound->blockAlign;
}

// --- Opening -----------------------------------------------------------------------

// Whether a voice may open for the header, clamping its loop points and (for
// data held in its block) its data size to what the block holds.
BOOL PrepareHeader(WaveData* sound, BOOL streamed) {
  if (!CheckWaveHeader(sound)) return FALSE;
  // A streamed sound has just its header in the block, so its data size cannot be measured against
  // it.
  if (!streamed) {
    const int64_t stored = int64_t{BlockHeader(sound)->size} - kWaveHeaderBytes;
    if (stored < 0) return FALSE;
    if (sound->dataSize > stored) sound->dataSize = static_cast<INT32>(stored);
    // Cuts PCM to whole frames: 1003 bytes with a block size of 4 become 1000.
    if (sound->codec == wcPCM) sound->dataSize -= sound->dataSize % sound->blockAlign;
  }
  // The end is clamped first because the start is then clamped to it; this leaves 0 <= loopStart
  // <= loopEnd <= dataSize, which the refill code builds on.
  sound->loopEnd = std::clamp(sound->loopEnd, 0, sound->dataSize);
  sound->loopStart = std::clamp(sound->loopStart, 0, sound->loopEnd);
  return TRUE;
}

// Needs the device voice to be open, since the device is asked for that voice's buffer size. If
// one allocation fails, the earlier buffers are freed and nulled, so that CloseVoiceRecord does
// not free them a second time.
BOOL AllocVoiceBuffers(wave* self, WaveVoice* v) {
  SoundDevice* dev = self->device;
  mmLow* low = spService::GetInst(self)->GetMmLow();
  if (!low) return FALSE;
  v->bufferSize = dev->Ops()->GetBufferSize(dev, v->deviceVoice.get(), kVoiceBuffers);
  for (INT32 i = 0; i < kVoiceBuffers; ++i) {
    v->buffers[i] = static_cast<UINT8*>(low->vtbl->Alloc(low, v->bufferSize));
    if (!v->buffers[i]) {
      for (INT32 j = 0; j < i; ++j) {
        low->vtbl->Free(low, v->buffers[j].get());
        v->buffers[j] = nullptr;
      }
      return FALSE;
    }
  }
  return TRUE;
}

// Returns at the first step that fails without cleaning up; OpenDeviceVoice closes the record
// then. Each thing acquired must therefore be stored in the record as soon as it exists, for the
// closing to find it.
BOOL OpenDeviceVoiceSteps(wave* self, WaveVoice* v) {
  WaveData* sound = v->sound;
  v->owner = self;
  v->data = sound;
  v->readPos = 0;
  Pool* pool = HostPool(self);

  if (sound->codec != wcPCM) {
    codecSvc* codec = CodecFor(self, sound->codec);
    if (!codec) return FALSE;
    CodecRec* rec = &v->codecRec;
    std::memset(static_cast<void*>(rec), 0, sizeof *rec);
    rec->channels = sound->channels;
    rec->bits = 16;
    rec->bitRate = static_cast<INT32>(std::min<int64_t>(int64_t{sound->bytesPerSecond} * 8, 0x7FFFFFFF));
    rec->rate = sound->rate;
    rec->blockSize = sound->blockAlign;
    // Just a streamed voice can run dry in the middle of a decode and needs the refill callback;
    // the callback is registered once for all voices and finds its voice through refillData.
    if (v->stream) {
      static const spCallbackHandle refill = spCallbackRegistry::Register(&RefillCodec);
      rec->refill = refill;
      rec->refillData = LowWord(v);
    }
    if (codec->Ops()->Begin(codec, rec) < 0) return FALSE;
    // Held while the voice decodes: the host releases the codec services
    // before this one, and a voice still open then ends its conversion.
    codec->Ops()->AddRef(codec);
    // Stored only after Begin has succeeded, because CloseVoiceRecord takes a set codec to mean a
    // conversion to end and a reference to release.
    v->codec = codec;
    auto* format = static_cast<WaveData*>(pool->vtbl->Alloc(pool, sizeof(WaveData), kWaveDataTag));
    if (!format) return FALSE;
    *format = WaveData{kWaveHeaderBytes,
                       0,
                       0,
                       0,
                       wcPCM,
                       sound->channels,
                       16,
                       sound->rate,
                       sound->channels * 2,
                       sound->rate * sound->channels * 2};
    v->outputFormat = format;
    // The room one decoded block needs: a block of the stored data or of
    // the coder, whichever is larger (the coders may write a whole block
    // past the capacity they are given).
    const INT32 byAlign = codec->Ops()->GetDecodedSize(codec, rec, sound->blockAlign);
    const INT32 byCoder = codec->Ops()->GetDecodedSize(codec, rec, codec->Ops()->GetBlockSize(codec, rec));
    v->decodedBlockSize = static_cast<UINT32>(std::max(byAlign, byCoder));
    // RefillVoice decodes only when a whole decoded block fits, so one larger than a device buffer
    // could not be played.
    if (v->decodedBlockSize == 0 || v->decodedBlockSize > kSoundDeviceBufferSize) return FALSE;
  } else {
    // PCM shares the sound's own header as its format, so the format must not be freed with the
    // voice; CloseVoiceRecord tells the two cases apart by the codec.
    v->outputFormat = sound;
  }

  SoundDevice* dev = self->device;
  if (!dev) return FALSE;
  const bool narrow = v->outputFormat->rate == 8000;
  for (INT32 i = 0; i < self->voiceCount; ++i) {
    WaveVoice* other = &self->voices[i];
    if (other == v || !other->deviceVoice || !other->outputFormat) continue;
    // Voices at 8000 Hz and voices at other rates are not kept open together. TakeVoice already
    // refuses another rate while an 8000-Hz voice is open, so here it is chiefly a new 8000-Hz
    // sound that closes the rest.
    if ((other->outputFormat->rate == 8000) != narrow) wave::CloseVoiceRecord(self, other);
  }
  InetStream* stream = v->stream;
  VoiceOpenRec open{24,         v->outputFormat,
                    v->headers, kVoiceBuffers,
                    stream,     stream ? stream->Ops()->IsLinearStream(stream) : FALSE};
  v->deviceVoice = dev->Ops()->OpenVoice(dev, &open);
  if (!v->deviceVoice || !AllocVoiceBuffers(self, v)) return FALSE;

  if (stream) {
    // Milliseconds of prebuffering turned into bytes, capped, then cut to whole blocks but not
    // below one: 500 ms at 16000 bytes a second is 8000, and with blocks of 417 that becomes 7923.
    int64_t chunk = int64_t{std::max(stream->prebufferTime, 0)} * sound->bytesPerSecond / 1000;
    chunk = std::min<int64_t>(chunk, kWaveMaxStreamChunk);
    chunk -= chunk % sound->blockAlign;
    v->chunkSize = static_cast<INT32>(std::max<int64_t>(chunk, sound->blockAlign));
    auto* request =
        static_cast<WaveStreamRequest*>(pool->vtbl->Alloc(pool, sizeof(WaveStreamRequest), kWaveRequestTag));
    if (!request) return FALSE;
    std::memset(static_cast<void*>(request), 0, sizeof *request);
    v->request = request;
    // One block more than a chunk, as GetSourceData puts the unread end of one half in front of
    // the other.
    const UINT32 half = static_cast<UINT32>(sound->blockAlign + v->chunkSize);
    auto* buffer = static_cast<UINT8*>(pool->vtbl->Alloc(pool, 2 * half, kWaveStreamBufferTag));
    if (!buffer) return FALSE;
    v->streamBuffer = buffer;
    v->halfData[0] = buffer;
    v->halfData[1] = buffer + half;
    v->halfStart[0] = v->halfEnd[0] = v->halfStart[1] = v->halfEnd[1] = 0;
    v->currentHalf = 0;
    v->bytesReceived = 0;
  } else {
    v->source = reinterpret_cast<UINT8*>(sound) + kWaveHeaderBytes;
  }
  return TRUE;
}

// An exception from any step counts as a plain failure, and both end in CloseVoiceRecord, so a
// failed opening leaves a zeroed record.
BOOL OpenDeviceVoice(wave* self, WaveVoice* v) {
  BOOL ok = FALSE;
  exTRY {
    ok = OpenDeviceVoiceSteps(self, v);
    exPopTry(FALSE);
  }
  exCATCH {
    ok = FALSE;
    exPopTry(FALSE);
  }
  exEND
  if (!ok) wave::CloseVoiceRecord(self, v);
  return ok;
}

// Returns the index of an open voice, or -1. A sound that already has a voice keeps it and just
// gets the new priority. Otherwise the choice goes to an idle voice, then to one of lower
// priority, then to the most recently taken one of equal or lower priority. A priority of 0 stands
// for 128.
INT32 TakeVoice(wave* self, WavePlayRec* rec) {
  if (!rec || !rec->sound || !self->voices) return -1;
  const UINT32 priority = rec->priority ? rec->priority : 128;
  WaveData* sound = rec->sound;
  for (INT32 i = 0; i < self->voiceCount; ++i)
    if (self->voices[i].sound.get() == sound) {
      self->voices[i].priority = priority;
      return i;
    }
  // Checked before a voice is chosen, so a header that cannot be played does not cost another
  // sound its voice.
  if (!PrepareHeader(sound, rec->stream != nullptr)) return -1;
  if (sound->rate != 8000)
    for (INT32 i = 0; i < self->voiceCount; ++i) {
      const WaveVoice& v = self->voices[i];
      if (v.deviceVoice && v.outputFormat && v.outputFormat->rate == 8000) return -1;
    }
  INT32 taken = -1;
  for (INT32 i = 0; i < self->voiceCount && taken < 0; ++i) {
    const WaveVoice& v = self->voices[i];
    if (!v.playing && !v.pendingRequest && !v.stream) taken = i;
  }
  for (INT32 i = 0; i < self->voiceCount && taken < 0; ++i)
    if (self->voices[i].priority < priority) taken = i;
  if (taken < 0) {
    INT32 newest = -1;
    for (INT32 i = 0; i < self->voiceCount; ++i) {
      const WaveVoice& v = self->voices[i];
      // Reached when no voice has a lower priority: with all at 128 and a request at 128, the
      // voice with the highest sequence gives way and the longer-running ones go on.
      if (v.priority <= priority && (newest < 0 || v.sequence > self->voices[newest].sequence)) newest = i;
    }
    taken = newest;
  }
  if (taken < 0) return -1;
  WaveVoice* v = &self->voices[taken];
  // Closing zeroes the record, so the new sound, priority, sequence and stream must be set after
  // it.
  wave::CloseVoiceRecord(self, v);
  v->sound = sound;
  v->priority = priority;
  v->sequence = self->nextSequence++;
  if (InetStream* stream = rec->stream) {
    // The voice holds its own reference to the stream, which CloseVoiceRecord gives back.
    stream->Ops()->AddRef(stream);
    v->stream = stream;
  }
  return OpenDeviceVoice(self, v) ? taken : -1;
}

// Hands a filled buffer to the device.
void QueueVoiceBuffer(wave* self, WaveVoice* v, INT32 index, UINT32 length) {
  SoundDevice* dev = self->device;
  // Notes which stretch of the voice's total output each buffer holds. The spectrum and phoneme
  // analyses use these starts and lengths to find the bytes at the play position.
  v->bufferStart[index] = v->totalBytes;
  v->bufferLength[index] = length;
  v->totalBytes += length;
  if (dev->Ops()->GetVersion(dev) < 2) {
    dev->Ops()->QueueBuffer(dev, v->deviceVoice.get(), v->headers[index].get(), v->buffers[index].get(),
                            length);
    return;
  }
  UINT32 streamMs = 0;
  if (InetStream* stream = v->stream) {
    // Seconds to whole milliseconds: 1.25 becomes 1250, and a negative time becomes 0.
    const INT32 ms = SaturateToInt(static_cast<double>(stream->Ops()->GetStreamTime(stream)) * 1000.0);
    streamMs = static_cast<UINT32>(std::max(ms, 0));
  }
  QueueBufferRec rec{20, v->headers[index], v->buffers[index].get(), length, streamMs};
  dev->Ops()->QueueBufferRec(dev, v->deviceVoice.get(), &rec);
}

// Whether the loop [loopStart, loopEnd) can give any bytes; a loop that
// cannot is folded away at once instead of being run through count times.
bool LoopPlays(const WaveVoice* v) {
  const WaveData* data = v->data;
  // A codec needs a whole block to give anything, PCM a single byte: a loop of 300 bytes plays as
  // PCM but not with blocks of 512.
  return data->loopEnd - data->loopStart >= (v->codec ? data->blockAlign : 1);
}

void StartVoice(wave* self, WaveVoice* v) {
  if (!v->deviceVoice) return;
  v->started = 1;
  // Must come before the refill, which does nothing for a voice that is not playing. The started
  // flag stays set after playing is cleared, and lets Update tell a voice that has played out from
  // one that was merely opened.
  v->playing = 1;
  wave::RefillVoice(self, v);
}

}  // namespace

// Hands back the reader that was set before, so a caller can put it back. A null reader turns 3-D
// gains off.
WaveTrackPositionReader SetWaveTrackPositionReader(WaveTrackPositionReader reader) {
  WaveTrackPositionReader previous = g_trackPosition;
  g_trackPosition = reader;
  return previous;
}

BOOL CheckWaveHeader(const WaveData* sound) { return WaveHeaderVerdict(sound) == nullptr; }

// Returns the first reason a header cannot be played, or null if it can. Block size and the rates
// must be above zero because the code here divides by the one and derives positions and formats
// from the others.
const CHAR* WaveHeaderVerdict(const WaveData* s) {
  if (!s) return "no header";
  if (s->codec < wcPCM || s->codec > wcMPEG) return "unknown coding";
  if (s->channels != 1 && s->channels != 2) return "channels not 1 or 2";
  if (s->codec == wcPCM && s->bits != 8 && s->bits != 16) return "PCM sample size not 8 or 16 bits";
  if (s->rate <= 0) return "no sample rate";
  if (s->rate > kWaveMaxRate) return "sample rate out of range";
  if (s->blockAlign <= 0 || s->blockAlign > kWaveMaxBlockAlign) return "block size out of range";
  if (s->bytesPerSecond <= 0) return "no byte rate";
  if (s->dataSize < 0) return "negative data size";
  return nullptr;
}

// --- Lookup and closing -------------------------------------------------------------

WaveVoice* wave::FindVoice(wave* self, WaveData* sound) {
  if (!sound || !self->voices) return nullptr;
  for (INT32 i = 0; i < self->voiceCount; ++i) {
    WaveVoice* v = &self->voices[i];
    if (v->sound.get() == sound && v->deviceVoice) return v;
  }
  return nullptr;
}

// Works on a record in any state of opening, testing each part before it lets it go. The device
// voice is closed before the buffers and headers it was given go away, and the codec's conversion
// is ended before the codec is released.
void wave::CloseVoiceRecord(wave* self, WaveVoice* v) {
  SoundDevice* dev = self->device;
  if (v->deviceVoice && dev) dev->Ops()->CloseVoice(dev, v->deviceVoice.get(), v->headers, kVoiceBuffers);
  if (mmLow* low = spService::GetInst(self)->GetMmLow())
    for (INT32 i = 0; i < kVoiceBuffers; ++i)
      if (v->buffers[i]) low->vtbl->Free(low, v->buffers[i].get());
  v->queued = nullptr;
  if (codecSvc* codec = v->codec) codec->Ops()->End(codec, &v->codecRec);
  // The state begun by GetPhonemeData. If the host no longer has its GSM service, the state is
  // freed without it.
  if (v->phonemeRec.state) {
    codecSvc* gsm = spService::GetInst(self)->GetGSM();
    if (gsm)
      gsm->Ops()->End(gsm, &v->phonemeRec);
    else
      CodecFreeState(&v->phonemeRec);
  }
  // An encoded sound's output format is a block of its own; PCM plays in the sound's.
  if (v->codec && v->outputFormat) ReleasePoolBlock(v->outputFormat.get());
  if (InetStream* stream = v->stream) {
    Sound* current = stream->curSound;
    // The stream is told to forget its sound if that is the one this voice played; this must
    // happen before the voice gives up its reference.
    if (current && v->data && current->hSound.get() == v->data.get())
      stream->Ops()->SetSound(stream, nullptr, 0.0f);
    stream->Ops()->Release(stream);
  }
  if (codecSvc* codec = v->codec) codec->Ops()->Release(codec);
  ReleasePoolBlock(v->streamBuffer.get());
  ReleasePoolBlock(v->request.get());
  // Zeroing everything makes the record free again and leaves no pointer to what was just
  // released.
  std::memset(static_cast<void*>(v), 0, sizeof *v);
}

// --- Operations -------------------------------------------------------------------------

INT32 wave::OpenVoice(wave* self, WavePlayRec* parms) {
  Control(self, wcRetry, 0);
  return TakeVoice(self, parms);
}

void wave::CloseVoice(wave* self, WaveData* sound) {
  if (!sound || !self->voices) return;
  for (INT32 i = 0; i < self->voiceCount; ++i)
    if (self->voices[i].sound.get() == sound) CloseVoiceRecord(self, &self->voices[i]);
}

// Either queues the sound behind the one named by after, or starts it at once. A sound whose
// predecessor has no open voice is started at once too.
BOOL wave::Play(wave* self, WavePlayRec* parms) {
  if (!parms || !parms->sound) return 0;
  WaveData* sound = parms->sound;
  if (WaveData* after = parms->after; after && self->voices) {
    WaveVoice* playing = nullptr;
    for (INT32 i = 0; i < self->voiceCount && !playing; ++i) {
      WaveVoice* v = &self->voices[i];
      if (v->deviceVoice && (v->sound.get() == after || v->data.get() == after)) playing = v;
    }
    if (playing) {
      const WaveData* now = playing->data;
      if (playing->queued || playing->stream) return 0;
      // The queued sound takes over the device voice, the codec and the output format as they
      // stand, so its coding and sample format must match what plays now. There is one place in
      // the queue, and none behind a stream.
      if (sound->codec != now->codec || sound->channels != now->channels || sound->bits != now->bits ||
          sound->rate != now->rate || sound == now || !PrepareHeader(sound, FALSE))
        return 0;
      playing->queued = sound;
      playing->queuedLoops = std::max(parms->loops, 0);
      // Replaces the playing voice's callback. Update holds it back while a sound is queued, so it
      // runs once the queued sound has taken over.
      playing->callback = parms->callback;
      playing->callbackData = parms->callbackData;
      return 1;
    }
  }
  WaveVoice* v = FindVoice(self, sound);
  // A plain sound is started afresh on a newly opened voice. A streamed one keeps its voice, which
  // PrepareWaveData opened and which may already hold received data.
  if (v && !v->stream) {
    CloseVoiceRecord(self, v);
    v = nullptr;
  }
  if (!v) {
    const INT32 index = OpenVoice(self, parms);
    if (index < 0) return 0;
    v = &self->voices[index];
  }
  SoundDevice* dev = self->device;
  if (v->deviceVoice && dev) {
    dev->Ops()->Stop(dev, v->deviceVoice.get());
    v->playing = 0;
  }
  v->loopsRemaining = v->stream ? 0 : std::max(parms->loops, 0);
  v->trackObj = parms->trackObj;
  v->readPos = 0;
  v->callback = parms->callback;
  v->callbackData = parms->callbackData;
  if (v->deviceVoice && dev) dev->Ops()->Stop(dev, v->deviceVoice.get());
  if (parms->startTime > 0.00001f) SetReadPos(v, parms->startTime);
  // The pitch is set just for a finite rate above zero other than 1, so 0 leaves the device's
  // pitch alone.
  if (parms->rate != 0.0f && parms->rate != 1.0f && v->deviceVoice && dev && parms->rate > 0.0f &&
      std::isfinite(parms->rate))
    dev->Ops()->SetPitch(dev, v->deviceVoice.get(), parms->rate);
  v->left = parms->left;
  v->right = parms->right;
  v->left3D = v->right3D = 1.0f;
  if (v->trackObj)
    Apply3D(self, v);
  else
    ApplyVolume(self, v);
  StartVoice(self, v);
  // A streamed voice counts as started even while it waits for bytes. For the others, RefillVoice
  // has cleared playing if there was nothing to play.
  return v->stream || v->playing;
}

BOOL wave::IsDone(wave* self, WaveData* sound) {
  WaveVoice* v = FindVoice(self, sound);
  if (!v) return 1;
  SoundDevice* dev = self->device;
  // A paused voice or one waiting for a chunk is not done, even though no buffer may be busy at
  // that moment.
  if (dev->Ops()->IsPaused(dev, v->deviceVoice.get()) || v->pendingRequest) return 0;
  return VoiceBusy(dev, v) ? 0 : 1;
}

REAL wave::GetTime(wave* self, WaveData* sound) {
  WaveVoice* v = FindVoice(self, sound);
  return v ? self->device->Ops()->GetPosition(self->device, v->deviceVoice.get()) : 0.0f;
}

BOOL wave::SetTime(wave* self, WaveData* sound, REAL seconds) {
  WaveVoice* v = FindVoice(self, sound);
  if (!v) return 0;
  // Moves just the point from which later buffers are filled; what is already queued on the device
  // plays first.
  SetReadPos(v, seconds);
  return 1;
}

void wave::SetVolume(wave* self, WaveData* sound, REAL left, REAL right) {
  WaveVoice* v = FindVoice(self, sound);
  if (!v) return;
  v->left = left;
  v->right = right;
  // Setting a volume ends a running fade, which would otherwise go on multiplying the new values
  // at the next Update.
  v->fade = 0.0f;
  ApplyVolume(self, v);
}

BOOL wave::GetVolume(wave* self, WaveData* sound, REAL* left, REAL* right) {
  WaveVoice* v = FindVoice(self, sound);
  if (!v) return 0;
  if (left) *left = v->left;
  if (right) *right = v->right;
  return 1;
}

void wave::SetFade(wave* self, WaveData* sound, REAL multiplier) {
  // The multiplier is applied once per Update, with 0 meaning no fade. From 1.0, a multiplier of
  // 0.5 gives 0.5, 0.25, 0.125 and then 0.0625, at which Update closes the voice.
  if (WaveVoice* v = FindVoice(self, sound)) v->fade = multiplier;
}

REAL wave::GetPitch(wave* self, WaveData* sound) {
  WaveVoice* v = FindVoice(self, sound);
  return v ? self->device->Ops()->GetPitch(self->device, v->deviceVoice.get()) : 1.0f;
}

BOOL wave::SetPitch(wave* self, WaveData* sound, REAL ratio) {
  WaveVoice* v = FindVoice(self, sound);
  if (!v || !(ratio > 0.0f) || !std::isfinite(ratio)) return 0;
  return self->device->Ops()->SetPitch(self->device, v->deviceVoice.get(), ratio);
}

// To be called while the pool still stands, since closing reads the sounds and tracked objects
// that lie in it. A voice is closed if its sound or its tracked object is in the pool; if only its
// queued sound is, that is dropped and the voice plays on.
void wave::CloseVoicesOf(wave* self, Pool* pool) {
  if (!pool || !self->voices) return;
  for (INT32 i = 0; i < self->voiceCount; ++i) {
    WaveVoice* v = &self->voices[i];
    if (!v->sound) continue;
    if (BlockHeader(v->sound.get())->pool.get() == pool ||
        (v->trackObj && BlockHeader(v->trackObj.get())->pool.get() == pool)) {
      CloseVoiceRecord(self, v);
      continue;
    }
    if (v->queued && BlockHeader(v->queued.get())->pool.get() == pool) v->queued = nullptr;
  }
}

BOOL wave::Pause(wave* self, WaveData* sound) {
  SoundDevice* dev = self->device;
  if (sound) {
    WaveVoice* v = FindVoice(self, sound);
    return v ? dev->Ops()->Pause(dev, v->deviceVoice.get()) : 0;
  }
  BOOL any = 0;
  for (INT32 i = 0; self->voices && i < self->voiceCount; ++i)
    if (self->voices[i].deviceVoice) any |= dev->Ops()->Pause(dev, self->voices[i].deviceVoice.get());
  return any;
}

BOOL wave::Resume(wave* self, WaveData* sound) {
  SoundDevice* dev = self->device;
  if (sound) {
    WaveVoice* v = FindVoice(self, sound);
    return v ? dev->Ops()->Resume(dev, v->deviceVoice.get()) : 0;
  }
  BOOL any = 0;
  for (INT32 i = 0; self->voices && i < self->voiceCount; ++i)
    if (self->voices[i].deviceVoice) any |= dev->Ops()->Resume(dev, self->voices[i].deviceVoice.get());
  return any;
}

BOOL wave::IsPaused(wave* self, WaveData* sound) {
  WaveVoice* v = FindVoice(self, sound);
  return v ? self->device->Ops()->IsPaused(self->device, v->deviceVoice.get()) : 0;
}

// --- Refill ---------------------------------------------------------------------------

INT32 wave::RefillVoice(wave* self, WaveVoice* v) {
  if (!v) return 0;
  SoundDevice* dev = self->device;
  if (!dev || !v->deviceVoice || !v->playing || dev->Ops()->IsPaused(dev, v->deviceVoice.get()))
    return v->nextBuffer;
  const INT32 first = v->nextBuffer;
  INT32 index = first;
  bool stop = false;
  do {
    if (dev->Ops()->IsBufferBusy(dev, v->headers[index].get())) break;
    UINT8* buffer = v->buffers[index];
    const INT32 size = static_cast<INT32>(v->bufferSize);
    INT32 filled = 0;
    bool ended = false;  // the codec gave nothing: the sound ends here
    for (;;) {
      WaveData* data = v->data;
      // After the codec gave nothing, an end of 0 sends the next turn straight to the end handling
      // below, wherever the read position is.
      const INT32 end = ended ? 0 : VoiceEnd(v);
      if (v->readPos >= end) {
        if (!ended && v->loopsRemaining > 0) {
          // With 3 loops the count goes 3, 2, 1, 0: two jumps back, so the section is heard three
          // times. At 0 there is no jump; VoiceEnd then gives the data's end, and the part after
          // the loop plays.
          if (--v->loopsRemaining > 0) {
            if (LoopPlays(v))
              v->readPos = data->loopStart;
            else
              v->loopsRemaining = 0;
          }
          continue;
        }
        if (WaveData* next = v->queued) {
          v->sound = next;
          v->data = next;
          v->loopsRemaining = v->queuedLoops;
          v->readPos = 0;
          v->source = reinterpret_cast<UINT8*>(next) + kWaveHeaderBytes;
          if (!v->codec) v->outputFormat = next;  // the same format, in a block that lives as long
          v->queued = nullptr;
          v->queuedLoops = 0;
          ended = false;
          continue;
        }
        // The voice stops playing only when this buffer is empty and the device has finished the
        // others; until then it stays marked as playing while the rest is heard.
        if (filled == 0 && !VoiceBusy(dev, v)) v->playing = 0;
        stop = true;
        break;
      }
      const INT32 room = size - filled;
      if (!v->codec) {
        INT32 length = room;
        INT32 limit = 0;
        UINT8* bytes = GetSourceData(v, -1, &length, &limit);
        if (!bytes) {  // a stream waiting for its data
          stop = true;
          break;
        }
        std::memcpy(buffer + filled, bytes, static_cast<size_t>(length));
        filled += length;
        v->readPos += length;
        if (filled >= size) break;
        continue;
      }
      // Queues what it has when a whole decoded block no longer fits, rather than split one over
      // two buffers.
      if (room < static_cast<INT32>(v->decodedBlockSize)) break;
      if (end - v->readPos < data->blockAlign) {
        v->readPos = end;  // a partial last block is dropped
        continue;
      }
      INT32 length = end - v->readPos;
      INT32 limit = 0;
      UINT8* bytes = GetSourceData(v, -1, &length, &limit);
      if (!bytes) {
        stop = true;
        break;
      }
      CodecRec* rec = &v->codecRec;
      const INT32 before = v->readPos;
      rec->source = bytes;
      rec->sourceLength = length;
      rec->destination = buffer + filled;
      // The decoder may write up to one block past its capacity, so one block is held back: with
      // room for 4000 bytes and blocks of 1000 the capacity is 3000, and an overrun still ends
      // inside the buffer.
      rec->capacity = room - static_cast<INT32>(v->decodedBlockSize);
      rec->limit = limit;
      rec->consumed = 0;
      v->codec->Ops()->Decode(v->codec, rec);
      // Adds what was used since the last count; RefillCodec may have booked earlier bytes during
      // the decode and zeroed it.
      v->readPos += rec->consumed;
      rec->consumed = 0;
      const int64_t produced = rec->destination.get() - (buffer + filled);
      filled += static_cast<INT32>(std::clamp<int64_t>(produced, 0, room));
      // A streamed decoder that used nothing is waiting for more bytes, so the filling stops here
      // but the sound is not treated as ended.
      if (v->stream && v->readPos == before) {
        stop = true;
        break;
      }
      if (produced <= 0) {
        v->loopsRemaining = 0;
        ended = true;
      }
    }
    if (filled > 0) QueueVoiceBuffer(self, v, index, static_cast<UINT32>(filled));
    if (filled == 0 || stop) {
      // The index moves past this buffer only if it was queued; an empty one stays the next to
      // fill.
      if (filled > 0) index = (index + 1) % kVoiceBuffers;
      break;
    }
    index = (index + 1) % kVoiceBuffers;
  } while (index != first);
  v->nextBuffer = index;
  return index;
}

// --- Streams --------------------------------------------------------------------------

INT32 wave::PrepareWaveData(wave* self, WaveStreamData* streamData, WaveData** sound) {
  if (!streamData || !sound) return -1;
  UINT8* bytes = streamData->data;
  INT32 length = bytes ? std::max(streamData->length, 0) : 0;
  InetStream* stream = streamData->stream;
  INT32 consumed = 0;
  WaveData* made = nullptr;
  if (!*sound) {
    // The header belongs with the object the stream feeds (its Sound), in
    // that object's pool: when the pool goes, its file closes the voices of
    // its sounds first, and the voice gives its stream back while the
    // stream's request and pool still stand.
    Object* fed = stream ? stream->curObj.get() : nullptr;
    Pool* pool = fed ? PoolOf(fed) : HostPool(self);
    if (stream && stream->mp3) {
      mp3Codec* mp3 = spService::GetInst(self)->GetMP3();
      MpegStreamInfo info{};
      // An MPEG stream carries no sound header, so one is built from the stream's own information
      // with an open length, which FeedStream cuts down when the stream ends. No bytes count as
      // consumed, as the ones examined are sound data and still have to be decoded.
      if (!mp3 || !mp3->Mp3Ops()->GetStreamInfo(mp3, bytes, length, &info)) return -1;
      made = static_cast<WaveData*>(pool->vtbl->Alloc(pool, sizeof(WaveData), kWaveDataTag));
      if (!made) return -1;
      *made = WaveData{
          kWaveHeaderBytes,  kWaveOpenLength, 0, kWaveOpenLength, wcMPEG, info.channels, 16, info.rate,
          info.maxFrameSize, info.bitRate / 8};
    } else {
      if (length < kWaveHeaderBytes) return 0;
      made = static_cast<WaveData*>(pool->vtbl->Alloc(pool, sizeof(WaveData), kWaveDataTag));
      if (!made) return -1;
      std::memcpy(made, bytes, sizeof(WaveData));
      made->headerSize = kWaveHeaderBytes;
      consumed = kWaveHeaderBytes;
    }
    *sound = made;
  }
  WavePlayRec rec{};
  rec.sound = *sound;
  rec.priority = 128;
  rec.stream = stream;
  const INT32 index = OpenVoice(self, &rec);
  if (index < 0) {
    // Gives back just a header made in this call; one that the caller brought along stays the
    // caller's.
    if (made) {
      *sound = nullptr;
      ReleasePoolBlock(made);
    }
    return -1;
  }
  WaveVoice* v = &self->voices[index];
  // The first request, into half 0. The test keeps a repeated call from asking again while a
  // request is open or data has come.
  if (!v->pendingRequest && v->bytesReceived == 0) RequestStreamData(v, 0);
  WaveStreamData rest{bytes ? bytes + consumed : nullptr, length - consumed, stream};
  const INT32 fed = FeedStream(self, &rest, *sound);
  return consumed + std::max(fed, 0);
}

// Copies bytes into the half with the open request and returns how many it took, which may be
// fewer than offered; 0 without an open request, -1 without a voice. A null pointer with length 0
// marks the end of the stream.
INT32 wave::FeedStream(wave* self, WaveStreamData* streamData, WaveData* sound) {
  WaveVoice* v = FindVoice(self, sound);
  if (!v || !streamData) return -1;
  const UINT8* bytes = streamData->data;
  if (!bytes && streamData->length == 0) {
    // The stream has ended: the sound ends with the bytes it received, and
    // the half still waiting for a chunk holds the last of them.
    if (sound->dataSize > v->bytesReceived) sound->dataSize = v->bytesReceived;
    // The loop points follow in this order so that loopStart <= loopEnd <= dataSize still holds
    // after the size was cut.
    sound->loopEnd = std::min(sound->loopEnd, sound->dataSize);
    sound->loopStart = std::min(sound->loopStart, sound->loopEnd);
    v->pendingRequest = nullptr;
    RefillVoice(self, v);
    return 0;
  }
  WaveStreamRequest* r = v->pendingRequest;
  if (!r) return 0;
  const INT32 n = bytes ? std::clamp(std::min(streamData->length, r->length), 0, r->length) : 0;
  if (n > 0) std::memcpy(r->destination.get(), bytes, static_cast<size_t>(n));
  r->destination = r->destination + n;
  r->length -= n;
  const INT32 half = r->half & 1;
  // The end grows with each piece, so the reader can use a half before its chunk is complete.
  v->halfEnd[half] += n;
  v->bytesReceived += n;
  if (r->length <= 0) {
    v->pendingRequest = nullptr;
    // True once the reader is done with the other half. After the first chunk that half is still
    // at 0 to 0 and the read position at 0, so half 1 is requested at once; later, with the reader
    // still busy there, Update or GetSourceData makes the request.
    if (v->readPos >= v->halfEnd[1 - half]) {
      v->currentHalf = half;
      RequestStreamData(v, 1 - half);
    }
  }
  RefillVoice(self, v);
  return n;
}

// --- Update and control -----------------------------------------------------------------

void wave::Update(wave* self) {
  if (!self->voices) return;
  SoundDevice* dev = self->device;
  for (INT32 i = 0; i < self->voiceCount; ++i) {
    WaveVoice* v = &self->voices[i];
    if (!v->sound) continue;
    if (v->playing) {
      if (v->trackObj) Apply3D(self, v);
      if (v->fade != 0.0f) {
        v->left *= v->fade;
        v->right *= v->fade;
        // A fade that brings either side below 0.1 closes the voice; the negated test catches NaN
        // as well. A rising fade ends once both sides reach 1: from 0.25 with multiplier 2, after
        // 0.5 and 1.0.
        if (!(v->left >= 0.1f) || !(v->right >= 0.1f)) {
          CloseVoiceRecord(self, v);
          continue;
        }
        if (v->left >= 1.0f && v->right >= 1.0f) v->fade = 0.0f;
        ApplyVolume(self, v);
      }
      // The reader has passed the end of the other half, so that half can be overwritten with the
      // next chunk.
      if (v->stream && !v->pendingRequest && v->readPos >= v->halfEnd[1 - v->currentHalf])
        RequestStreamData(v, 1 - v->currentHalf);
      if (!v->queued && v->callback) {
        const spCallbackHandle callback = v->callback;
        // Cleared before the call, so it runs once, and a callback that queues another sound can
        // set a new one without losing it. It comes while the voice still plays, as soon as
        // nothing is queued, which leaves time to add the next sound.
        v->callback = 0;
        if (WavePlayCompletion* done = spCallbackRegistry::Find<WavePlayCompletion>(callback))
          done(v->callbackData, v->sound.get());
        // The callback may have closed this voice; its record is then zeroed and must not be
        // refilled.
        if (!v->sound) continue;
      }
      RefillVoice(self, v);
    } else if (!v->pendingRequest && v->started && v->deviceVoice) {
      if (dev && VoiceBusy(dev, v))
        RefillVoice(self, v);
      else
        CloseVoiceRecord(self, v);
    } else {
      RefillVoice(self, v);
    }
  }
}

// What the sound service tells about sounds: the spectrum and the phoneme
// parameters of what a voice plays now (read from its output buffers, or
// from stored GSM frames), the stored bytes of a time range, a waveform
// drawn on a drawing device, and the compression of a PCM sound.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxFFT.h"
#include "core/render/GdiDrawDevice.h"
#include "core/sound/Phoneme.h"
#include "core/sound/wave.h"

namespace {

// Turns sound data into figures, bytes, lines or a new sound block. The two analyses find the
// voice, turn the device's play position into a byte position rounded up to whole blocks, and read
// from there through OutputReader, which walks the voice's four output buffers; GSM data that is
// not streamed is unpacked straight from the sound's block instead. Both add up window after
// window and scale the sums at the end. The remaining operations work on the WaveData block alone
// and need no open voice. Sizes go through StoredBytes, so a header that claims too much does not
// lead past its block.
constexpr INT32 kWindowFrames = 256;

// A float to an integer, saturating (NaN is 0).
int64_t Saturate64(double v) {
  if (!(v == v)) return 0;
  // The bounds lie just inside the range of int64_t, so the cast stays defined even for
  // infinities; callers can then round, clamp or subtract in integers.
  return static_cast<int64_t>(std::clamp(v, -9.0e18, 9.0e18));
}

INT32 Saturate32(double v) {
  return static_cast<INT32>(std::clamp<int64_t>(Saturate64(v), INT32(0x80000000), 0x7FFFFFFF));
}

// Gives the next multiple of block, which must be above zero: with block 4, 5 becomes 8 and 8
// stays 8. Negative positions become 0, so a window that would begin before the sound begins at
// its start.
int64_t RoundUpTo(int64_t v, int64_t block) {
  if (v <= 0) return 0;
  return (v + block - 1) / block * block;
}

// The stored bytes of a sound held in its block: at most what the block holds.
INT32 StoredBytes(const WaveData* sound) {
  // The block's size counts the header too, so that is taken off first; a block smaller than a
  // header gives a negative number, which the clamp turns into 0.
  const int64_t held = int64_t{BlockHeader(sound)->size} - kWaveHeaderBytes;
  return static_cast<INT32>(std::clamp<int64_t>(std::min<int64_t>(sound->dataSize, held), 0, 0x7FFFFFFF));
}

// Reads a voice's output from a position on, buffer by buffer in ring order
// while each buffer follows on from the one before.
struct OutputReader {
  const WaveVoice* v;
  INT32 buffer = -1;
  UINT32 offset = 0;

  // Places the reader at the output byte position; false when no buffer holds it.
  bool Seek(int64_t position) {
    for (INT32 k = 0; k < 4; ++k) {
      // The search begins at nextBuffer, the one to be filled next, and so runs from the oldest
      // output to the newest. Buffers without length have not been queued yet and are passed over.
      const INT32 i = (v->nextBuffer + k) % 4;
      const int64_t start = v->bufferStart[i], length = v->bufferLength[i];
      if (length > 0 && position >= start && position < start + length) {
        buffer = i;
        offset = static_cast<UINT32>(position - start);
        return true;
      }
    }
    return false;
  }
  // Copies n bytes; false when the output ends before.
  bool Read(UINT8* out, UINT32 n) {
    while (n > 0) {
      if (buffer < 0) return false;
      if (offset >= v->bufferLength[buffer]) {
        const INT32 next = (buffer + 1) % 4;
        // Reading ends where the ring comes round to nextBuffer, at an unused buffer, or where the
        // next one's start is not this one's end. The last test keeps old output from being joined
        // to new. Setting buffer to -1 makes later reads fail until another Seek.
        if (next == v->nextBuffer || v->bufferLength[next] == 0 ||
            v->bufferStart[next] != v->bufferStart[buffer] + v->bufferLength[buffer]) {
          buffer = -1;
          return false;
        }
        buffer = next;
        offset = 0;
      }
      const UINT32 take = std::min(n, v->bufferLength[buffer] - offset);
      std::memcpy(out, v->buffers[buffer].get() + offset, take);
      out += take;
      offset += take;
      n -= take;
    }
    return true;
  }
};

// Joins two little-endian bytes and scales to -1 up to just below 1: the bytes 00 80 give -32768,
// which becomes -1.0, and 00 40 give 0.5.
REAL Sample16(const UINT8* p) { return static_cast<REAL>(static_cast<INT16>(p[0] | (p[1] << 8))) / 32768.0f; }

// Adds one window's power to the running band sums, leaving the division to the caller. A real
// signal of 256 samples has 129 distinct power values, hence the size of power; binned has room
// for 128 bands, the limit GetSpectrum checks before it comes here.
void AddBands(REAL* bands, const fxComplex* spectrum, INT32 nbands) {
  REAL power[kWindowFrames / 2 + 1];
  REAL binned[128];
  PowerSpectrum(spectrum, kWindowFrames, power);
  std::fill(binned, binned + 128, 0.0f);
  BinSpectrum(power, kWindowFrames / 2, binned, nbands);
  for (INT32 b = 0; b < nbands; ++b) bands[b] += binned[b];
}

}  // namespace

// Averages the power of successive 256-frame windows from the play position on. The output must be
// 16-bit, since Sample16 reads two bytes per sample. When no buffer holds the position the answer
// is still 1 and the caller's bands are left as they were.
BOOL wave::GetSpectrum(wave* self, WaveData* sound, SpectrumRequest* request) {
  if (!request || request->nbands < 1 || request->nbands > 128 || !request->left) return 0;
  WaveVoice* v = FindVoice(self, sound);
  if (!v || !v->outputFormat || v->outputFormat->bits != 16) return 0;
  const WaveData* out = v->outputFormat;
  SoundDevice* dev = self->device;
  const double seconds = dev->Ops()->GetPosition(dev, v->deviceVoice.get());
  const int64_t position = RoundUpTo(Saturate64(seconds * out->bytesPerSecond), out->blockAlign);
  OutputReader reader{v};
  if (!reader.Seek(position)) return 1;
  const bool stereo = out->channels == 2;
  const double perSecond = static_cast<double>(out->bytesPerSecond) * request->latency;
  // The number of whole windows in the latency, at least one. A stereo window takes 1024 bytes and
  // a mono one 512: at 44100 bytes a second in mono, a latency of 0.05 s is 2205 bytes, and 2207 /
  // 512 gives 4 windows.
  const int64_t windows = std::clamp<int64_t>(
      stereo ? Saturate64((perSecond + 4.0) / 1024.0) : Saturate64((perSecond + 2.0) / 512.0), 1, 0x7FFFFFFF);
  const INT32 nbands = request->nbands;
  REAL* left = request->left;
  REAL* right = request->right;
  std::fill(left, left + nbands, 0.0f);
  if (right) std::fill(right, right + nbands, 0.0f);

  UINT8 bytes[kWindowFrames * 4];
  const UINT32 windowBytes = kWindowFrames * (stereo ? 4 : 2);
  for (int64_t w = 0; w < windows && reader.Read(bytes, windowBytes); ++w) {
    fxComplex data[kWindowFrames];
    if (!stereo) {
      for (INT32 j = 0; j < kWindowFrames; ++j) data[j] = fxComplex{Sample16(bytes + 2 * j), 0.0f};
      Fft(data, kWindowFrames);
      AddBands(left, data, nbands);
    } else {
      fxComplex a[kWindowFrames], b[kWindowFrames];
      // Left goes into the real part and right into the imaginary part, so that one transform
      // serves both channels; FftTwoReal then separates the two spectra into a and b.
      for (INT32 j = 0; j < kWindowFrames; ++j)
        data[j] = fxComplex{Sample16(bytes + 4 * j), Sample16(bytes + 4 * j + 2)};
      FftTwoReal(data, kWindowFrames, a, b);
      AddBands(left, a, nbands);
      AddBands(right ? right : left, b, nbands);
    }
  }
  // The divisor is the number of windows asked for, so windows the output could not supply count
  // as silence. Without a right array both channels were added into left, and the extra half makes
  // that their mean.
  REAL scale = 1.0f / static_cast<REAL>(windows);
  if (stereo && !right) scale *= 0.5f;
  for (INT32 i = 0; i < nbands; ++i) left[i] *= scale;
  if (right)
    for (INT32 i = 0; i < nbands; ++i) right[i] *= scale;
  return 1;
}

// Sums the parameters of each frame around the play position plus a lookahead of at least 0.02 s,
// then averages them. The results are zeroed before any frame is read, so a call that fails after
// that point leaves zeros. The answer is true when at least one frame was analysed.
BOOL wave::GetPhonemeData(wave* self, WaveData* sound, Phoneme* phonemes, PhonemeParms* parms) {
  if (!parms || parms->size < static_cast<INT32>(sizeof(PhonemeParms)) || !phonemes) return 0;
  WaveVoice* v = FindVoice(self, sound);
  gsmCodec* gsm = spService::GetInst(self)->GetGSM();
  if (!v || !gsm) return 0;
  SoundDevice* dev = self->device;
  const REAL lookahead = std::max(parms->lookahead, 0.02f);
  const REAL span = std::min(parms->range, 0.1f);
  const double time = dev->Ops()->GetPosition(dev, v->deviceVoice.get()) + lookahead;
  std::fill(parms->s, parms->s + PhonemeValueCount, 0.0f);
  parms->energy = 0.0f;

  INT32 analysed = 0;
  // Analyses into a fresh record and adds it to the caller's, because parms holds the running
  // sums; analysed counts the frames that succeeded and becomes the divisor.
  auto analyse = [&](gsmFrame* frame) {
    PhonemeParms one{};
    one.size = sizeof(PhonemeParms);
    phonemes->Ops()->GetPhonemeData(phonemes, frame, &one);
    for (INT32 i = 0; i < PhonemeValueCount; ++i) parms->s[i] += one.s[i];
    parms->energy += one.energy;
    ++analysed;
  };

  const WaveData* data = v->data;
  if (data->codec == wcGSM && !v->stream) {
    // Stored GSM frames: whole frames inside the data only.
    const int64_t bps = data->bytesPerSecond;
    int64_t position = RoundUpTo(Saturate64((time - parms->range / 2.0) * bps), kGsmFrameBytes);
    const int64_t frames = std::max<int64_t>(Saturate64(bps * static_cast<double>(span)) / kGsmFrameBytes, 1);
    const int64_t stored = StoredBytes(data);
    const UINT8* bytes = reinterpret_cast<const UINT8*>(data) + kWaveHeaderBytes;
    for (int64_t f = 0; f < frames && position + kGsmFrameBytes <= stored; ++f, position += kGsmFrameBytes) {
      gsmFrame frame;
      // A frame that cannot be unpacked is left out of the mean; continue still runs the loop's
      // step, so the position moves on to the next frame.
      if (gsm->GsmOps()->UnpackFrame(gsm, bytes + position, &frame) < 0) continue;
      analyse(&frame);
    }
  } else {
    const WaveData* out = v->outputFormat;
    CodecRec* rec = &v->phonemeRec;
    // The GSM coder state is begun on the first call and kept in the voice for the later ones, so
    // that coding carries on from call to call. CloseVoiceRecord ends it with the voice.
    if (!rec->state) {
      std::memset(static_cast<void*>(rec), 0, sizeof *rec);
      rec->channels = out->channels;
      rec->bits = out->bits;
      rec->rate = out->rate;
      if (gsm->Ops()->Begin(gsm, rec) < 0) return 0;
    }
    // The output bytes that make up one GSM frame's worth of samples: for 16-bit stereo, four
    // bytes for each of the kGsmSamplesPerFrame.
    const INT32 block = kGsmSamplesPerFrame * out->channels * out->bits / 8;
    const int64_t position =
        RoundUpTo(Saturate64((time - parms->range / 2.0) * out->bytesPerSecond), out->blockAlign);
    OutputReader reader{v};
    if (!reader.Seek(position)) return 0;
    const int64_t frames =
        std::max<int64_t>(Saturate64(out->bytesPerSecond * static_cast<double>(span)) / block, 1);
    Pool* pool = spService::GetInst(self)->pool;
    auto* samples = static_cast<UINT8*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(block), 0));
    if (!samples) return 0;
    for (int64_t f = 0; f < frames && reader.Read(samples, static_cast<UINT32>(block)); ++f) {
      rec->source = samples;
      rec->sourceLength = block;
      gsmFrame frame;
      if (gsm->GsmOps()->EncodeBlockParams(gsm, rec, &frame) < 0) continue;
      analyse(&frame);
    }
    // The loop above has no return in it, so the block goes back to its pool however the reading
    // ended.
    pool->vtbl->ReleaseBlock(pool, samples);
  }
  if (analysed > 1) {
    for (INT32 i = 0; i < PhonemeValueCount; ++i) parms->s[i] /= static_cast<REAL>(analysed);
    parms->energy /= static_cast<REAL>(analysed);
  }
  return analysed > 0;
}

// Gives a pointer into the sound's own block, not a copy, so it lives no longer than the sound.
// Both ends are rounded down to whole blocks, or to 64 bytes for PCM, which keeps any 8- or 16-bit
// mono or stereo frame whole. At 22050 bytes a second, start 0.5 and duration 0.25 give 11008 to
// 16512, a length of 5504.
void* wave::GetSamples(wave*, WaveData* sound, REAL start, REAL duration, INT32* length) {
  if (length) *length = 0;
  if (!sound || sound->bytesPerSecond <= 0) return nullptr;
  const int64_t block = sound->codec != wcPCM ? sound->blockAlign : 64;
  if (block <= 0) return nullptr;
  const int64_t dataSize = StoredBytes(sound);
  const double perSecond = sound->bytesPerSecond;
  int64_t s = 0;
  if (start >= 0.00001f) {
    s = Saturate64(std::round(perSecond * start));
    s -= s % block;
  }
  if (s >= dataSize) return nullptr;
  int64_t e = Saturate64(std::round(perSecond * (static_cast<double>(start) + duration)));
  e -= e % block;
  // An end within one block of the data's end is taken as the end itself, so the last odd bytes
  // are not lost.
  const int64_t last = e < dataSize - block ? e : dataSize;
  if (length) *length = static_cast<INT32>(std::max<int64_t>(last - s, 0));
  return reinterpret_cast<UINT8*>(sound) + kWaveHeaderBytes + s;
}

// Compresses into a new block and leaves the source as it is; null means that nothing was made.
// The codec is ended on each path after Begin succeeded.
WaveData* wave::EncodeSound(wave* self, WaveData* sound, INT32 kind) {
  if (!sound || sound->codec != wcPCM || (sound->bits != 8 && sound->bits != 16) ||
      (sound->channels != 1 && sound->channels != 2) || sound->rate <= 0)
    return nullptr;
  if (kind == -1) kind = sound->rate == 8000 ? wcGSM : wcADPCM;
  if (kind != wcADPCM && kind != wcGSM) return nullptr;
  spInstance* host = spService::GetInst(self);
  codecSvc* codec = kind == wcGSM ? static_cast<codecSvc*>(host->GetGSM()) : host->GetADPCM();
  if (!codec) return nullptr;
  WaveData header = *sound;
  header.codec = kind;
  if (kind == wcGSM) {
    header.channels = 1;
    header.bits = 3;
  } else {
    header.bits = 4;
  }
  CodecRec rec{};
  rec.channels = sound->channels;
  rec.bits = sound->bits;
  rec.rate = sound->rate;
  if (codec->Ops()->Begin(codec, &rec) < 0) return nullptr;
  const INT32 blockSize = codec->Ops()->GetBlockSize(codec, &rec);
  header.blockAlign = blockSize;
  // Bytes per block times blocks per second, multiplied in 64 bits before dividing. A 512-byte
  // block of 1000 samples at 22050 Hz would give 11289.
  header.bytesPerSecond = static_cast<INT32>(
      std::min<int64_t>(int64_t{blockSize} * sound->rate / codec->samplesPerBlock, 0x7FFFFFFF));
  const INT32 decodedBlock = codec->Ops()->GetDecodedSize(codec, &rec, blockSize);
  const double ratio = blockSize > 0 ? static_cast<double>(decodedBlock) / blockSize : 0.0;
  const INT32 dataSize = StoredBytes(sound);
  const INT32 encoded = codec->Ops()->GetEncodedSize(codec, &rec, dataSize);
  // The result joins the source's pool, and so shares its lifetime; the host's pool serves for a
  // block that names none.
  Pool* pool = BlockHeader(sound)->pool;
  if (!pool) pool = host->pool;
  WaveData* result = nullptr;
  exTRY {
    result = static_cast<WaveData*>(
        pool->vtbl->Alloc(pool, static_cast<UINT32>(kWaveHeaderBytes + encoded), kWaveDataTag));
    exPopTry(FALSE);
  }
  exCATCH {
    result = nullptr;
    exPopTry(FALSE);
  }
  exEND
  if (!result) {
    codec->Ops()->End(codec, &rec);
    return nullptr;
  }
  rec.source = reinterpret_cast<UINT8*>(sound) + kWaveHeaderBytes;
  rec.sourceLength = dataSize;
  rec.destination = reinterpret_cast<UINT8*>(result) + kWaveHeaderBytes;
  rec.capacity = encoded;
  codec->Ops()->Encode(codec, &rec);
  // The space was taken for the size GetEncodedSize gave; the header records what the codec really
  // produced. This must come before the loop points, which are clamped to it.
  header.dataSize = rec.produced;
  codec->Ops()->End(codec, &rec);
  // Converts a PCM byte offset to an offset in the coded data, rounded down to a block start,
  // where decoding can begin. With ratio 4 and 256-byte blocks, 10000 becomes 2500 and then 2304.
  auto loopPoint = [&](INT32 at) {
    int64_t p = ratio > 0.0 ? Saturate64(at / ratio) : 0;
    if (blockSize > 0) p -= p % blockSize;
    return static_cast<INT32>(std::clamp<int64_t>(p, 0, header.dataSize));
  };
  header.loopStart = loopPoint(sound->loopStart);
  header.loopEnd = loopPoint(sound->loopEnd);
  header.headerSize = kWaveHeaderBytes;
  *result = header;
  return result;
}

void wave::DrawWaveform(wave*, WaveData* sound, osDevice* device, const INT32* rect, INT32 x, INT32 xOffset,
                        REAL pixelsPerSecond, INT32 loops) {
  if (!sound || !device || !rect) return;
  const osDeviceMethods* ops = device->vtbl;
  const ctColor grey{64, 64, 64, 0};
  ctColor old{};
  ops->ForeColor(device, &grey, &old);
  const INT32 left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
  const INT32 mid = static_cast<INT32>((int64_t{top} + bottom) / 2);
  ops->MoveTo(device, left, mid);
  ops->LineTo(device, right, mid);
  if (sound->codec == wcPCM && (sound->bits == 8 || sound->bits == 16) &&
      (sound->channels == 1 || sound->channels == 2) && sound->rate > 0 && pixelsPerSecond > 0.0f &&
      std::isfinite(pixelsPerSecond)) {
    const INT32 bytesPerSample = sound->bits / 8;
    const int64_t count = StoredBytes(sound) / bytesPerSample;
    const int64_t loopStart = std::clamp<int64_t>(sound->loopStart / bytesPerSample, 0, count);
    const int64_t loopEnd = std::clamp<int64_t>(sound->loopEnd / bytesPerSample, loopStart, count);
    const int64_t loopLength = loopEnd - loopStart;
    const UINT8* bytes = reinterpret_cast<const UINT8*>(sound) + kWaveHeaderBytes;
    auto sample = [&](int64_t i) -> INT32 {
      if (bytesPerSample == 1) return bytes[i];
      // Brings 16-bit samples to the 8-bit scale, where silence is 128: -32768 becomes 0 and 32767
      // becomes 255. The index i counts single samples, with both channels of a stereo sound
      // interleaved.
      return static_cast<INT16>(bytes[2 * i] | (bytes[2 * i + 1] << 8)) / 256 + 128;
    };
    auto peakOf = [&](int64_t from, int64_t to) {
      INT32 peak = 0;
      for (int64_t j = std::max<int64_t>(from, 0); j <= to && j < count; ++j)
        peak = std::max(peak, sample(j));
      return peak;
    };
    auto indexOf = [&](int64_t c) {
      // Pixels to samples: at 100 pixels a second, column 10 of a 22050-Hz stereo sound is 10 * 2
      // / 100 * 22050 = 4410.
      int64_t i = Saturate64(static_cast<double>(c - left) * sound->channels / pixelsPerSecond * sound->rate);
      if (loops > 0 && loopLength > 0 && i >= loopEnd) {
        // Folded back through the loop at once, at most `loops` times.
        const int64_t times = std::min<int64_t>(loops, (i - loopEnd) / loopLength + 1);
        i -= times * loopLength;
      }
      return i;
    };
    const double height = static_cast<double>(bottom) - top;
    const int64_t first = std::max(x, left);
    int64_t previous = indexOf(first);
    // At most one column per pixel of a screen-sized area.
    const int64_t end = std::min<int64_t>(right, first + 65536);
    for (int64_t c = first; c < end; ++c) {
      const int64_t i = indexOf(c);
      if (i < 0 || i >= count) break;
      // An index below the previous one means the column crossed the loop's seam, so the peak is
      // taken over both pieces: up to the loop's end and from its start.
      const INT32 peak =
          i >= previous ? peakOf(previous, i) : std::max(peakOf(previous, loopEnd - 1), peakOf(loopStart, i));
      // Only the distance above the middle is measured, and the line is drawn the same length both
      // ways: a peak of 192 in a rectangle 100 high gives 25 pixels up and 25 down.
      const INT32 h = Saturate32((peak - 128) * height / 256.0);
      const INT32 column =
          static_cast<INT32>(std::clamp<int64_t>(c - xOffset, INT32(0x80000000), 0x7FFFFFFF));
      ops->MoveTo(device, column, mid - h);
      ops->LineTo(device, column, mid + h);
      previous = i;
    }
  }
  ops->ForeColor(device, &old, nullptr);
}

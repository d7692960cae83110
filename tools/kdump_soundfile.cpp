// kdump's listing of sound files: the chunks of a WAV (RIFF WAVE) or AIFF
// file with the fields of their format chunks, the ID3v2 tags and frame
// headers of MPEG audio, and an AVI file's RIFF tree with its stream
// headers; then the WaveData header the engine's LoadSoundFile makes of the
// file. "kdump --wav OUT FILE" writes that sound's samples to OUT as a WAV
// file, to hear and compare.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/sound/SoundFiles.h"
#include "kdump.h"
#include "platform/Paths.h"
#include "platform/win/AviFile.h"

namespace {

// Recognises WAV, AIFF, AVI and MPEG audio by their first bytes, lists their structure, then shows
// what the engine's own loader makes of the same file. DumpSoundFile picks the listing by those
// tests: WAV, AIFF and MPEG are walked in the bytes already in memory, while the AVI listing reads
// the file again by its engine path. The listing comes before LoadSoundFile, so a file the loader
// refuses has still been described. The loaded WaveData block is printed, written out by WriteWav
// on request, and given back to its pool before the host is released.
typedef std::vector<UINT8> Bytes;

UINT32 Le16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
UINT32 Be16(const Bytes& b, size_t at) { return b[at] << 8 | b[at + 1]; }
// The top byte is widened to unsigned first, because a byte promoted to int would shift into the
// sign bit from 0x80 up. These readers check no range; the caller has to.
UINT32 Be32(const Bytes& b, size_t at) {
  return UINT32{b[at]} << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

bool IsWave(const Bytes& b) {
  return b.size() >= 12 && !std::memcmp(&b[0], "RIFF", 4) && !std::memcmp(&b[8], "WAVE", 4);
}
bool IsAvi(const Bytes& b) {
  return b.size() >= 12 && !std::memcmp(&b[0], "RIFF", 4) && !std::memcmp(&b[8], "AVI ", 4);
}
bool IsAiff(const Bytes& b) {
  return b.size() >= 12 && !std::memcmp(&b[0], "FORM", 4) &&
         (!std::memcmp(&b[8], "AIFF", 4) || !std::memcmp(&b[8], "AIFC", 4));
}
// Needs only an ID3 tag or the eleven set bits of a frame sync, a far weaker test than the other
// three: FF FB passes, as 0xFB & 0xE0 is 0xE0.
bool IsMpeg(const Bytes& b) {
  return b.size() >= 4 && ((!std::memcmp(&b[0], "ID3", 3)) || (b[0] == 0xFF && (b[1] & 0xE0) == 0xE0));
}

void ListRiffChunks(const Bytes& b, bool bigEndian) {
  // Chunks begin after the 12 bytes of container tag, container size and form type.
  size_t p = 12;
  while (p + 8 <= b.size()) {
    const UINT32 size = bigEndian ? Be32(b, p + 4) : WordAt(b, p + 4);
    std::printf("  chunk %s at %zu: %u bytes%s\n", TagText(WordAt(b, p)).c_str(), p, size,
                p + 8 + uint64_t{size} > b.size() ? " (past the end)" : "");
    const size_t data = p + 8;
    // Both the stated size and the bytes present must cover the fields, since a chunk can claim
    // more than the file holds.
    if (!bigEndian && !std::memcmp(&b[p], "fmt ", 4) && size >= 16 && data + 16 <= b.size())
      std::printf("    format %u, %u channels, %u/sec, %u bytes/sec, align %u, %u bits\n", Le16(b, data),
                  Le16(b, data + 2), WordAt(b, data + 4), WordAt(b, data + 8), Le16(b, data + 12),
                  Le16(b, data + 14));
    if (bigEndian && !std::memcmp(&b[p], "COMM", 4) && size >= 18 && data + 18 <= b.size()) {
      // The rate is an 80-bit extended float: 15 exponent bits biased by 16383, then a 64-bit
      // mantissa with 63 fraction bits. For 44100 the exponent is 0x400E and the mantissa 0xAC44
      // followed by zeros; 16398 - 16383 - 63 is -48, and 0xAC44 is 44100.
      const int exponent = ((b[data + 8] & 0x7F) << 8) | b[data + 9];
      uint64_t mantissa = 0;
      for (int i = 0; i < 8; ++i) mantissa = mantissa << 8 | b[data + 10 + i];
      std::printf("    %d channels, %u frames, %d bits, %.3f/sec\n", static_cast<INT16>(Be16(b, data)),
                  Be32(b, data + 2), static_cast<INT16>(Be16(b, data + 6)),
                  std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63));
    }
    if (bigEndian && !std::memcmp(&b[p], "FVER", 4) && size >= 4 && data + 4 <= b.size())
      std::printf("    version 0x%08X\n", Be32(b, data));
    p = data + size;
  }
}

void ListMpeg(const Bytes& b) {
  static const UINT16 kBitRates[5][16] = {
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
  };
  static const char* const kVersions[4] = {"MPEG-2.5", "?", "MPEG-2", "MPEG-1"};
  size_t p = 0, frames = 0, skipped = 0;
  while (p + 4 <= b.size()) {
    if (p + 10 <= b.size() && !std::memcmp(&b[p], "ID3", 3) && b[p + 3] != 0xFF && b[p + 4] != 0xFF &&
        !((b[p + 6] | b[p + 7] | b[p + 8] | b[p + 9]) & 0x80)) {
      // Tag sizes carry seven bits a byte, so that no size byte looks like a frame sync, and leave
      // out the 10-byte tag header. Size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, and p moves on
      // by 267.
      const size_t size = size_t{b[p + 6]} << 21 | size_t{b[p + 7]} << 14 | size_t{b[p + 8]} << 7 | b[p + 9];
      std::printf("  ID3v2.%u tag at %zu: %zu bytes\n", b[p + 3], p, 10 + size);
      p += 10 + size;
      continue;
    }
    const UINT32 h = Be32(b, p);
    const UINT32 version = (h >> 19) & 3, layer = (h >> 17) & 3, rateIndex = (h >> 12) & 15,
                 freq = (h >> 10) & 3;
    // Without a sync, or with a reserved version, layer or sampling rate, or a bit rate index of 0
    // or 15, no frame length can be worked out. The scan then moves one byte on to find the next
    // header. The test also keeps the table's zero rates out of the size below, so p moves forward
    // on each pass.
    if ((h & 0xFFE00000u) != 0xFFE00000u || version == 1 || layer == 0 || rateIndex == 0 || rateIndex == 15 ||
        freq == 3) {
      ++p;
      ++skipped;
      continue;
    }
    const UINT32 kbits = kBitRates[version == 3 ? 3 - layer : (layer == 3 ? 3 : 4)][rateIndex];
    UINT32 rate = freq == 0 ? 44100 : freq == 1 ? 48000 : 32000;
    if (version == 2) rate /= 2;
    if (version == 0) rate /= 4;
    const UINT32 pad = (h >> 9) & 1;
    const UINT32 size = layer == 3                     ? (12000 * kbits / rate + pad) * 4
                        : (layer == 1 && version != 3) ? 72000 * kbits / rate + pad
                                                       : 144000 * kbits / rate + pad;
    // Only the first eight frames are printed, but the count goes on to the end.
    if (frames < 8)
      std::printf("  frame at %zu: %s layer %u, %u kbit/s, %u/sec, mode %u, %u bytes\n", p,
                  kVersions[version], 4 - layer, kbits, rate, (h >> 6) & 3, size);
    ++frames;
    p += size;
  }
  std::printf("  %zu frames, %zu bytes outside frames and tags\n", frames, skipped);
}

void VisitAvi(void*, int depth, uint32_t id, uint32_t listType, uint64_t offset, uint32_t size) {
  if (depth > 3) return;
  std::printf("  %*s%s%s%s at %llu: %u bytes\n", 2 * depth, "", TagText(id).c_str(), listType ? " " : "",
              listType ? TagText(listType).c_str() : "", static_cast<unsigned long long>(offset), size);
}

void ListAviStreams(const std::string& enginePath) {
  for (int i = 0; i < 16; ++i) {
    PAVISTREAM s = nullptr;
    // Type 0 asks for streams of any kind, so i numbers them across audio and video; the first
    // index that fails to open ends the list.
    if (AVIStreamOpenFromFileA(&s, enginePath.c_str(), 0, i, OF_SHARE_DENY_WRITE, nullptr) != AVIERR_OK)
      break;
    AVISTREAMINFOA info;
    AVIStreamInfoA(s, &info, sizeof info);
    std::printf("  stream %d: %s, rate %u/%u, length %u, sample size %u\n", i, TagText(info.fccType).c_str(),
                info.dwRate, info.dwScale, info.dwLength, info.dwSampleSize);
    AVIStreamRelease(s);
  }
}

// Writes the low byte first whatever the host's byte order, as RIFF requires; Put32 builds on it
// by sending the low half first.
void Put16(std::ofstream& out, UINT32 v) {
  const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
  out.write(b, 2);
}
void Put32(std::ofstream& out, UINT32 v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

bool WriteWav(const char* path, const WaveData* w) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  out.write("RIFF", 4);
  // The RIFF size leaves out its own 8-byte header: 4 bytes for "WAVE", 24 for the format chunk
  // and 8 for the data chunk's header make 36, plus the samples.
  Put32(out, 36 + static_cast<UINT32>(w->dataSize));
  out.write("WAVEfmt ", 8);
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, static_cast<UINT32>(w->channels));
  Put32(out, static_cast<UINT32>(w->rate));
  Put32(out, static_cast<UINT32>(w->bytesPerSecond));
  Put16(out, static_cast<UINT32>(w->blockAlign));
  Put16(out, static_cast<UINT32>(w->bits));
  out.write("data", 4);
  Put32(out, static_cast<UINT32>(w->dataSize));
  // The samples are taken from directly behind the WaveData structure in the same block.
  out.write(reinterpret_cast<const char*>(w + 1), w->dataSize);
  return static_cast<bool>(out);
}

}  // namespace

bool IsSoundFileBytes(const std::vector<UINT8>& b) { return IsWave(b) || IsAiff(b) || IsAvi(b) || IsMpeg(b); }

int DumpSoundFile(const char* path, const std::vector<UINT8>& b, const char* wavOut) {
  const std::string enginePath = platform::EnginePath(path);
  if (IsWave(b)) {
    std::printf("WAV file, %zu bytes\n", b.size());
    ListRiffChunks(b, false);
  } else if (IsAiff(b)) {
    std::printf("%.4s file, %zu bytes\n", reinterpret_cast<const char*>(&b[8]), b.size());
    ListRiffChunks(b, true);
  } else if (IsAvi(b)) {
    std::printf("AVI file, %zu bytes\n", b.size());
    platform::WalkAviChunks(enginePath.c_str(), &VisitAvi, nullptr);
    ListAviStreams(enginePath);
  } else {
    std::printf("MPEG audio, %zu bytes\n", b.size());
    ListMpeg(b);
  }
  spInstance* host = NewDumpHost();
  if (!host) return Fail(exErrOutOfMemory);
  WaveData* w = LoadSoundFile(host, enginePath.c_str());
  int code = 0;
  if (!w) {
    code = Fail(exErrFileCorrupt, "no sound reader takes the file");
  } else {
    std::printf(
        "WaveData: header %d, data %d, loop %d to %d, codec %d, %d channels, %d bits, %d/sec, align %d, "
        "%d bytes/sec\n",
        w->headerSize, w->dataSize, w->loopStart, w->loopEnd, w->codec, w->channels, w->bits, w->rate,
        w->blockAlign, w->bytesPerSecond);
    // A failed write only sets the code, so the block and the host below are still released.
    if (wavOut && !WriteWav(wavOut, w)) code = Fail(exErrFileNotFound, wavOut);
    // The block's own header names the pool it came from, and that pool must take it back while
    // the host is still alive.
    Pool* pool = BlockHeader(w)->pool;
    pool->vtbl->ReleaseBlock(pool, w);
  }
  host->vtbl->Release(host);
  return code;
}

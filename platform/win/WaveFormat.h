// The description of a PCM stream that waveOut and DirectSound take.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

constexpr uint16_t WAVE_FORMAT_PCM = 1;

#pragma pack(push, 2)
struct WAVEFORMATEX {
  uint16_t wFormatTag;  // WAVE_FORMAT_PCM
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;  // nSamplesPerSec × nBlockAlign
  uint16_t nBlockAlign;      // nChannels × wBitsPerSample / 8
  uint16_t wBitsPerSample;   // 8 or 16
  uint16_t cbSize;           // extra bytes after the record; 0 for PCM
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

// Whether the record describes PCM the virtual output device plays: 1 or 2
// channels of 8 or 16 bits, 100 to 200,000 frames a second, and block align
// and byte rate that agree with them.
inline bool IsPlayablePcm(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= 100 &&
         f.nSamplesPerSec <= 200000 && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
         f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

KEMRA_PLATFORM_API_END

// The AVIFile calls the sound file reader makes, over a RIFF AVI reader of
// our own: the header list (each stream's 'strh' and 'strf'), the 'movi'
// data with its 'rec ' lists, and the continuation RIFF 'AVIX' lists of
// large files. No index is read: a stream's data chunks are found in file
// order. Every size is bounded by its chunk and the file.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

typedef int32_t HRESULT_AVI;
struct AviStream;
typedef AviStream* PAVISTREAM;

constexpr HRESULT_AVI AVIERR_OK = 0;
constexpr HRESULT_AVI AVIERR_NODATA = static_cast<HRESULT_AVI>(0x80044065);
constexpr HRESULT_AVI AVIERR_BADFORMAT = static_cast<HRESULT_AVI>(0x80044066);
constexpr HRESULT_AVI AVIERR_BUFFERTOOSMALL = static_cast<HRESULT_AVI>(0x8004406C);
constexpr HRESULT_AVI AVIERR_FILEOPEN = static_cast<HRESULT_AVI>(0x80044074);
constexpr HRESULT_AVI AVIERR_BADPARAM = static_cast<HRESULT_AVI>(0x80044076);

constexpr uint32_t OF_SHARE_DENY_WRITE = 0x20;
// The stream type of audio streams: 'auds', first character in the low byte.
constexpr uint32_t streamtypeAUDIO = 0x73647561;
constexpr uint32_t streamtypeVIDEO = 0x73646976;

// What AVIStreamInfoA answers of a stream.
struct AVISTREAMINFOA {
  uint32_t fccType;
  uint32_t fccHandler;
  uint32_t dwFlags;
  uint32_t dwCaps;
  uint16_t wPriority;
  uint16_t wLanguage;
  uint32_t dwScale;
  uint32_t dwRate;  // dwRate / dwScale samples per second
  uint32_t dwStart;
  uint32_t dwLength;  // in samples
  uint32_t dwInitialFrames;
  uint32_t dwSuggestedBufferSize;
  uint32_t dwQuality;
  uint32_t dwSampleSize;  // bytes of one sample; 0 when they vary
  int32_t rcFrame[4];
  uint32_t dwEditCount;
  uint32_t dwFormatChangeCount;
  char szName[64];
};

// Once per process; answers 0.
void AVIFileInit();
// Opens stream `index` of the given type (0: any) of the AVI file at the
// engine path `path`.
HRESULT_AVI AVIStreamOpenFromFileA(PAVISTREAM* out, const char* path, uint32_t type, int32_t index,
                                   uint32_t mode, const void* handler);
HRESULT_AVI AVIStreamInfoA(PAVISTREAM stream, AVISTREAMINFOA* info, int32_t size);
// The stream's format record ('strf'): with a null format, *size := its
// bytes; else copies up to *size bytes and sets *size to the bytes copied.
HRESULT_AVI AVIStreamReadFormat(PAVISTREAM stream, int32_t position, void* format, int32_t* size);
// Reads `samples` samples from `start` (fixed-size samples only) into
// buffer of bufferBytes; bytesRead and samplesRead may be null. Fewer come
// when the stream's data ends first.
HRESULT_AVI AVIStreamRead(PAVISTREAM stream, int32_t start, int32_t samples, void* buffer,
                          int32_t bufferBytes, int32_t* bytesRead, int32_t* samplesRead);
uint32_t AVIStreamRelease(PAVISTREAM stream);

namespace platform {

// Walks the RIFF tree of the file at an engine path, for tools: calls visit(depth, id,
// listType (0 for a plain chunk), offset, size) for each chunk and list in
// file order, its data bounded by its parent. False when the file cannot be
// read or is no RIFF file.
bool WalkAviChunks(const char* path,
                   void (*visit)(void* user, int depth, uint32_t id, uint32_t listType, uint64_t offset,
                                 uint32_t size),
                   void* user);

}  // namespace platform

KEMRA_PLATFORM_API_END

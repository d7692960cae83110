// Sound files read into WaveData blocks of the host's pool ('WavD', a
// 40-byte header then 8-bit unsigned or 16-bit signed little-endian PCM,
// channels interleaved): AIFF, WAV (RIFF WAVE), MP3 decoded whole through
// the MPEG audio service, and the audio stream of an AVI file through
// AVIFile. The probes recognise a file kind on an open stream and restore
// its position. Nothing here writes these formats.
#pragma once

#include "core/sound/SoundDevice.h"

struct spInstance;
struct fiFile;

// The sound service's LoadSoundFile: the four readers in turn, the rate
// snapped to 8000, 11025, 22050 or 44100 (with a message through the host's
// output when it changes; the samples are not resampled), and a loop end
// of 0 made the data size. Null when no reader takes the file.
WaveData* LoadSoundFile(spInstance* host, const CHAR* path);

// Each answers a new WaveData or null for a file it does not recognise or
// cannot read. Out of memory raised in the WAV and AIFF readers passes to
// the caller's frame (after their stream is released); the MP3 and AVI
// readers answer null. The MP3 reader takes no AIFF form and no WAV file
// whose format is other than MPEG audio, so a file its own reader refused
// is not decoded from header bytes that look like MPEG frames.
WaveData* ReadAiffFile(spInstance* host, const CHAR* path);
WaveData* ReadWaveFile(spInstance* host, const CHAR* path);
WaveData* ReadMp3File(spInstance* host, const CHAR* path);
WaveData* ReadAviAudio(spInstance* host, const CHAR* path);

// Probes on an open stream; each restores the stream's position.
BOOL IsAviFile(fiFile* stream);
BOOL IsQuickTimeFile(fiFile* stream);
// Needs the MPEG audio service of the stream's host; files shorter than
// 65536 bytes are not recognised.
BOOL IsMp3File(fiFile* stream);
BOOL IsWaveFile(fiFile* stream);
BOOL IsAiffFile(fiFile* stream);

// The bytes an MP3 probe reads.
constexpr INT32 kMp3ProbeBytes = 65536;
// Allocation tags: a whole MP3 file, the MP3 probe's bytes, AIFF cue points.
constexpr UINT32 kMp3FileTag = FourCC("bufm");
constexpr UINT32 kMp3ProbeTag = FourCC("mp3d");
constexpr UINT32 kAiffMarkTag = FourCC("MARK");
// The timestamp of an AIFC version 1 "FVER" chunk.
constexpr UINT32 kAifcVersion1 = 0xA2805140;

// The sound service (service 15): plays WaveData sounds on the voices of an
// output device (DirectSound, else waveOut). wave.cpp holds the service's own
// start, end and control; waveFront.cpp the factory, the process's list of
// sound services with the one sound lock they share, the locked entries of
// the method table and the choice of a device for the host window. Until the
// voices are built, every voice operation answers "no voice".
#pragma once

#include "core/kernel/spService.h"
#include "core/kernel/taskSvc.h"
#include "core/math/fxMat4.h"
#include "core/sound/CodecServices.h"
#include "core/sound/SoundDevice.h"

struct wave;
struct Pool;
struct spHandle;
struct osDevice;
struct Phoneme;
struct PhonemeParms;

// A play request's completion function, registered with the callback
// registry: (callbackData, sound), once when the sound plays.
typedef void WavePlayCompletion(UINT32 callbackData, WaveData* sound);

// A play request (Sound::PlayEx, OpenVoice, Play): twelve words.
struct WavePlayRec {
  ptr32<WaveData> sound;
  UINT32 priority;  // 0 counts as 128
  ptr32<InetStream> stream;
  ptr32<WaveData> after;      // a playing sound behind which this one is queued
  ptr32<spHandle> trackObj;   // a Geometry: the source of 3-D sound
  INT32 loops;                // 0x7FFFFFFF plays the loop for ever
  REAL rate;                  // playback rate ratio; 0 or 1 leaves the rate
  REAL startTime;             // seconds
  REAL left, right;           // volumes 0..1
  spCallbackHandle callback;  // (callbackData, sound), once when the sound plays
  UINT32 callbackData;
};
static_assert(sizeof(WavePlayRec) == 48);

// GetSpectrum's request: the bands of the sound playing now.
struct SpectrumRequest {
  ptr32<REAL> left;
  ptr32<REAL> right;  // or null
  INT32 nbands;       // 1..128
  REAL latency;       // seconds of sound to analyse
};
static_assert(sizeof(SpectrumRequest) == 16);

// What the stream reader delivers: bytes of a streamed sound. No data and
// a length of 0 is the stream's end: FeedStream then ends the sound where
// its bytes end, so a sound of unknown length plays its last, partial chunk.
struct WaveStreamData {
  ptr32<UINT8> data;
  INT32 length;
  ptr32<InetStream> stream;
};
static_assert(sizeof(WaveStreamData) == 12);

// A streamed voice's request record (tag 'ASYN', 108 bytes): where the
// stream's next bytes go, how many are still wanted, the voice and the half
// of its double buffer.
struct WaveStreamRequest {
  ptr32<UINT8> destination;
  INT32 length;  // bytes still wanted
  ptr32<struct WaveVoice> voice;
  INT32 half;
  UINT32 reserved[23];
};
static_assert(sizeof(WaveStreamRequest) == 108);
constexpr UINT32 kWaveRequestTag = FourCC("ASYN");
constexpr UINT32 kWaveStreamBufferTag = FourCC("spoo");

// A voice (the voice table is a 'Chan' block of voiceCount of them, zeroed
// when made). Not saved; the fields follow the voice's life: the sound it
// belongs to, its device voice and four output buffers, its queued sound,
// codec, stream double buffer, flags, loops and volumes.
struct WaveVoice {
  ptr32<wave> owner;
  ptr32<WaveData> sound;  // the key by which every operation finds the voice
  ptr32<WaveData> data;   // now playing: the sound, or a queued sound after a switch
  UINT32 priority;
  INT32 sequence;
  ptr32<void> deviceVoice;  // 0 while the voice has none
  INT32 nextBuffer;         // 0..3
  ptr32<void> headers[4];
  ptr32<UINT8> buffers[4];
  UINT32 bufferStart[4];  // position of each buffer's first byte in the voice's output
  UINT32 bufferLength[4];
  UINT32 totalBytes;
  UINT32 bufferSize;
  ptr32<WaveData> queued;
  INT32 queuedLoops;
  spCallbackHandle callback;
  UINT32 callbackData;
  ptr32<codecSvc> codec;  // null for PCM
  CodecRec codecRec;
  ptr32<WaveData> outputFormat;  // the sound, or a separate 'WavD' header of 16-bit PCM
  UINT32 decodedBlockSize;
  INT32 readPos;
  ptr32<UINT8> source;
  ptr32<UINT8> streamBuffer;  // 'spoo'
  INT32 halfStart[2];
  INT32 halfEnd[2];
  ptr32<UINT8> halfData[2];
  INT32 currentHalf;
  INT32 bytesReceived;
  INT32 chunkSize;
  ptr32<WaveStreamRequest> request;  // 'ASYN'
  ptr32<WaveStreamRequest> pendingRequest;
  ptr32<InetStream> stream;
  BOOL started;
  BOOL playing;
  INT32 loopsRemaining;
  ptr32<spHandle> trackObj;
  REAL fade;
  REAL left, right;
  REAL left3D, right3D;
  CodecRec phonemeRec;  // GSM analysis of PCM data, begun on first use
};
static_assert(sizeof(WaveVoice) == 86 * 4);
constexpr UINT32 kWaveVoiceTag = FourCC("Chan");

// The operations after the 18 of spService (whose Release it replaces), in
// slot order. The method table enters those marked "locked" through the
// sound lock (waveFront.cpp); the others run as they are.
struct waveMethods : spServiceMethods {
  WaveData* (*LoadSoundFile)(wave* self, const CHAR* path);                                    // 18
  INT32 (*OpenVoice)(wave* self, WavePlayRec* parms);                                          // 19 locked
  void (*CloseVoice)(wave* self, WaveData* sound);                                             // 20 locked
  BOOL (*Play)(wave* self, WavePlayRec* parms);                                                // 21 locked
  BOOL (*IsDone)(wave* self, WaveData* sound);                                                 // 22 locked
  void (*FreeSound)(wave* self, WaveData* sound);                                              // 23
  REAL (*GetTime)(wave* self, WaveData* sound);                                                // 24 locked
  BOOL (*SetTime)(wave* self, WaveData* sound, REAL seconds);                                  // 25 locked
  REAL (*GetDuration)(wave* self, WaveData* sound);                                            // 26
  INT32 (*GetDataSize)(wave* self, WaveData* sound);                                           // 27
  INT32 (*GetLoopTimes)(wave* self, WaveData* sound, REAL* start, REAL* end);                  // 28
  void (*SetVolume)(wave* self, WaveData* sound, REAL left, REAL right);                       // 29 locked
  BOOL (*GetVolume)(wave* self, WaveData* sound, REAL* left, REAL* right);                     // 30 locked
  void (*SetFade)(wave* self, WaveData* sound, REAL multiplier);                               // 31 locked
  REAL (*GetPitch)(wave* self, WaveData* sound);                                               // 32 locked
  BOOL (*SetPitch)(wave* self, WaveData* sound, REAL ratio);                                   // 33 locked
  INT32 (*GetLoopEnd)(wave* self, WaveData* sound);                                            // 34
  INT32 (*Control)(wave* self, INT32 command, INT32 value);                                    // 35
  void (*Update)(wave* self);                                                                  // 36 locked
  INT32 (*Unused1)(wave* self);                                                                // 37
  void (*SetSoundInfo)(wave* self, spHandle* listener, const REAL* params);                    // 38
  void (*CopyWaveInfo)(wave* self, const fxMat4* transform);                                   // 39
  void (*CloseVoicesOf)(wave* self, Pool* pool);                                               // 40 locked
  INT32 (*PrepareWaveData)(wave* self, WaveStreamData* streamData, WaveData** sound);          // 41 locked
  INT32 (*FeedStream)(wave* self, WaveStreamData* streamData, WaveData* sound);                // 42 locked
  void* (*GetSamples)(wave* self, WaveData* sound, REAL start, REAL duration, INT32* length);  // 43
  WaveData* (*EncodeSound)(wave* self, WaveData* sound, INT32 kind);                           // 44
  void (*DrawWaveform)(wave* self, WaveData* sound, osDevice* device, const INT32* rect, INT32 x,
                       INT32 xOffset, REAL pixelsPerSecond, INT32 loops);                       // 45
  void (*NoOpSoundCallback)(wave* self, WaveData* sound, void* data, INT32 length);             // 46
  BOOL (*Pause)(wave* self, WaveData* sound);                                                   // 47 locked
  BOOL (*Resume)(wave* self, WaveData* sound);                                                  // 48 locked
  BOOL (*IsPaused)(wave* self, WaveData* sound);                                                // 49 locked
  BOOL (*GetSpectrum)(wave* self, WaveData* sound, SpectrumRequest* request);                   // 50 locked
  BOOL (*GetPhonemeData)(wave* self, WaveData* sound, Phoneme* phonemes, PhonemeParms* parms);  // 51 locked
  void (*AttachWindowDevice)(wave* self);                                                       // 52
  void (*StartDevice)(wave* self);                                                              // 53 locked
  INT32 (*RefillVoice)(wave* self, WaveVoice* voice);                                           // 54
};
constexpr INT32 waveNumMethods = spServiceNumMethods + 37;
static_assert(sizeof(waveMethods) == waveNumMethods * 8);
SP_SLOT_LIST(waveMethods, spServiceMethods, LoadSoundFile, OpenVoice, CloseVoice, Play, IsDone, FreeSound,
             GetTime, SetTime, GetDuration, GetDataSize, GetLoopTimes, SetVolume, GetVolume, SetFade,
             GetPitch, SetPitch, GetLoopEnd, Control, Update, Unused1, SetSoundInfo, CopyWaveInfo,
             CloseVoicesOf, PrepareWaveData, FeedStream, GetSamples, EncodeSound, DrawWaveform,
             NoOpSoundCallback, Pause, Resume, IsPaused, GetSpectrum, GetPhonemeData, AttachWindowDevice,
             StartDevice, RefillVoice);

// Control commands; 1 to 3 are the script machine's sound control values.
enum waveControl : INT32 {
  wcEnsureDevice = 0,  // choose the device when there is none, start it
  wcOpen = 1,          // open count + 1
  wcClose = 2,         // open count - 1; below 0 closes every voice
  wcQuery = 3,         // open count >= 0
  wcResume = 4,        // after wcSuspend: find the device again
  wcSuspend = 5,       // close every voice until wcResume
  wcRetry = 6,         // choose the device when there is none; start it
  wcCloseAll = 7,      // close every voice (the Control slot also shuts the device down)
};

// The service record: 116 bytes in the host's pool.
struct wave : spService {
  INT32 voiceCount;  // the device's voice count; 0 without a device
  ptr32<WaveVoice> voices;
  INT32 nextSequence;  // given to the next voice taken
  ptr32<SoundDevice> device;
  ptr32<spHandle> listener;  // the object whose transform is the listener; 0 disables 3-D
  REAL range;                // audible range
  REAL floorVolume;          // never negative
  REAL panSpread;            // 0.125 after activation
  fxMat4 listenerTransform;
  INT32 openCount;
  BOOL suspended;
  taskHandle updateTask;
  ptr32<wave> next;  // the next sound service of the process
  INT32 lockDepth;   // lock entries of this service now open
  UINT32 reserved;

  const waveMethods* Ops() const { return static_cast<const waveMethods*>(vtbl.get()); }

  // --- The front (waveFront.cpp) ---------------------------------------------
  // The one table instance, locked entries in their slots.
  static const waveMethods* Methods();
  // Joins the process's list (making the sound lock for the first service)
  // and starts the service; nothing for a service that has a device.
  static void Init(wave* self);
  // The Release slot: the last reference takes the service out of the list,
  // releases it (its device with it) and, for the last service of the
  // process, deletes the sound lock.
  static UINT32 ReleaseAndUnlink(spService* self);
  // Enter and leave the sound lock, counting this service's depth.
  static void Lock(wave* self);
  static void Unlock(wave* self);
  // Gives the service a device for the host's main window: a DirectSound
  // device of another service on that window is shared; else a new
  // DirectSound device, else a waveOut device.
  static void AttachWindowDevice(wave* self);
  // The Control slot: Control under the lock; command 7 then shuts the
  // device down outside it. Answers Control's answer: TRUE for every
  // command but the query, which answers whether sound is on.
  static INT32 FrontControl(wave* self, INT32 command, INT32 value);

  // --- The service (wave.cpp) --------------------------------------------------
  // Pan spread, Control(0) and the update task.
  static void Activate(wave* self);
  // Runs the last release's steps before the base release.
  static UINT32 Release(spService* self);
  // The command switch; the caller holds the lock.
  static INT32 Control(wave* self, INT32 command, INT32 value);
  // Chooses the device when there is none and makes the voice table.
  static void EnsureDevice(wave* self);
  // Frees the voice table and releases the device. Takes the lock itself and
  // releases the device outside it: the caller must not hold the lock.
  static void Shutdown(wave* self);
  static void StartDevice(wave* self);
  static void Update(wave* self);

  static WaveData* LoadSoundFile(wave* self, const CHAR* path);
  static INT32 OpenVoice(wave* self, WavePlayRec* parms);
  static void CloseVoice(wave* self, WaveData* sound);
  static BOOL Play(wave* self, WavePlayRec* parms);
  static BOOL IsDone(wave* self, WaveData* sound);
  static void FreeSound(wave* self, WaveData* sound);
  static REAL GetTime(wave* self, WaveData* sound);
  static BOOL SetTime(wave* self, WaveData* sound, REAL seconds);
  static REAL GetDuration(wave* self, WaveData* sound);
  static INT32 GetDataSize(wave* self, WaveData* sound);
  static INT32 GetLoopTimes(wave* self, WaveData* sound, REAL* start, REAL* end);
  static void SetVolume(wave* self, WaveData* sound, REAL left, REAL right);
  static BOOL GetVolume(wave* self, WaveData* sound, REAL* left, REAL* right);
  static void SetFade(wave* self, WaveData* sound, REAL multiplier);
  static REAL GetPitch(wave* self, WaveData* sound);
  static BOOL SetPitch(wave* self, WaveData* sound, REAL ratio);
  static INT32 GetLoopEnd(wave* self, WaveData* sound);
  static INT32 Unused1(wave* self);
  static void SetSoundInfo(wave* self, spHandle* listener, const REAL* params);
  static void CopyWaveInfo(wave* self, const fxMat4* transform);
  static void CloseVoicesOf(wave* self, Pool* pool);
  static INT32 PrepareWaveData(wave* self, WaveStreamData* streamData, WaveData** sound);
  static INT32 FeedStream(wave* self, WaveStreamData* streamData, WaveData* sound);
  static void* GetSamples(wave* self, WaveData* sound, REAL start, REAL duration, INT32* length);
  static WaveData* EncodeSound(wave* self, WaveData* sound, INT32 kind);
  static void DrawWaveform(wave* self, WaveData* sound, osDevice* device, const INT32* rect, INT32 x,
                           INT32 xOffset, REAL pixelsPerSecond, INT32 loops);
  static void NoOpSoundCallback(wave* self, WaveData* sound, void* data, INT32 length);
  static BOOL Pause(wave* self, WaveData* sound);
  static BOOL Resume(wave* self, WaveData* sound);
  static BOOL IsPaused(wave* self, WaveData* sound);
  static BOOL GetSpectrum(wave* self, WaveData* sound, SpectrumRequest* request);
  static BOOL GetPhonemeData(wave* self, WaveData* sound, Phoneme* phonemes, PhonemeParms* parms);
  static INT32 RefillVoice(wave* self, WaveVoice* voice);

  // --- Voices (waveVoice.cpp) -----------------------------------------------------
  // The voice that plays the sound with a device voice, else null.
  static WaveVoice* FindVoice(wave* self, WaveData* sound);
  // Closes a voice record: its device voice, buffers, codec, stream; zeroed.
  static void CloseVoiceRecord(wave* self, WaveVoice* voice);
};
static_assert(sizeof(wave) == 116);

// The world position of a sound's track object: TRUE with the position (three
// floats) when the object is a live geometry of the host. The scene lies above
// the sound service, so the composition root installs the reader; until then
// no sound is placed in 3-D. Answers the reader it replaces.
typedef BOOL (*WaveTrackPositionReader)(spInstance* host, spHandle* track, REAL* position);
WaveTrackPositionReader SetWaveTrackPositionReader(WaveTrackPositionReader reader);

// Whether a voice may open for a sound header: a known coding, 1 or 2
// channels, PCM of 8 or 16 bits, a rate (up to kWaveMaxRate), a block size
// (up to kWaveMaxBlockAlign) and a byte rate above 0.
// The verdict is null for a header that passes, else what is wrong with it.
BOOL CheckWaveHeader(const WaveData* sound);
const CHAR* WaveHeaderVerdict(const WaveData* sound);

// The bytes of a WaveData header; the sample data follows it.
constexpr INT32 kWaveHeaderBytes = 40;
// The data and loop end of an MPEG audio stream of unknown length.
constexpr INT32 kWaveOpenLength = 0x7FFFFFFF;
// The highest rate a voice opens for (the devices' formats count bytes a
// second in 32 bits).
constexpr INT32 kWaveMaxRate = 1000000;
// The largest block (sample frame, encoded block or MPEG frame) a voice opens for.
constexpr INT32 kWaveMaxBlockAlign = 65536;
// The largest chunk a streamed voice asks for at a time.
constexpr INT32 kWaveMaxStreamChunk = 1 << 20;

// Holds the sound lock for a scope; an error raised inside passes through
// and still gives the lock back.
struct waveLockHold {
  explicit waveLockHold(wave* s) : self(s) { wave::Lock(self); }
  ~waveLockHold() { wave::Unlock(self); }
  waveLockHold(const waveLockHold&) = delete;
  waveLockHold& operator=(const waveLockHold&) = delete;
  wave* self;
};

// The update task's interval (frames) and priority.
constexpr INT32 kWaveUpdateInterval = 1;
constexpr UINT32 kWaveUpdatePriority = 0x8000;

// The factory of service 15: always succeeds (0).
INT32 CreateWave(spInstance* host, void** out);

// The process's sound lock while it exists (the first service's Init makes
// it, the last service's release deletes it), else null.
CRITICAL_SECTION* waveSoundLock();

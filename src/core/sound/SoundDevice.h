// The output device the sound service plays its voices through: an object
// with the SoundDevice interface that takes 32 KB buffers of 8- or 16-bit
// PCM per voice and plays them in order. Two devices implement it: the
// DirectSound device (eight voices mixed by DirectSound, fed by a thread of
// its own) and the waveOut device (one voice). Devices are plain
// reference-counted objects in the low heap (the sound service keeps its
// device in a 32-bit field), not engine blocks.
#pragma once

#include "core/kernel/piCom.h"
#include "core/kernel/spSlots.h"
#include "generic/Types.h"
#include "platform/win/CriticalSection.h"
#include "platform/win/User.h"

struct SoundDevice;
struct InetStream;
struct WAVEFORMATEX;

// The identifier of the device interface.
constexpr GUID IID_SoundDevice = {
    0x66F652A0, 0xCB69, 0x11D3, {0x84, 0xC7, 0x00, 0x50, 0x04, 0x8A, 0x67, 0x8A}};
// Both devices take buffers of this many bytes.
constexpr UINT32 kSoundDeviceBufferSize = 0x8000;

// The header of a sound's data block (tag 'WavD', 40 bytes), followed by
// the sample bytes. All fields are signed 32-bit words.
struct WaveData {
  INT32 headerSize;  // 40
  INT32 dataSize;    // bytes after the header; 0x7FFFFFFF for an MPEG audio stream of unknown length
  INT32 loopStart;   // bytes from the start of the data
  INT32 loopEnd;
  INT32 codec;  // WaveCodec
  INT32 channels;
  INT32 bits;
  INT32 rate;        // samples per second
  INT32 blockAlign;  // bytes of one sample frame or encoded block
  INT32 bytesPerSecond;
};
static_assert(sizeof(WaveData) == 40);
constexpr UINT32 kWaveDataTag = FourCC("WavD");

enum WaveCodec : INT32 {
  wcPCM = 0,
  wcADPCM = 1,
  wcGSM = 2,
  wcMPEG = 3,
};

// What the sound service hands OpenVoice (24 bytes): the format of the PCM
// that reaches the device, and the places of the voice's buffer headers,
// which the device fills with header objects of its own.
struct VoiceOpenRec {
  UINT32 size;  // 24
  ptr32<WaveData> format;
  ptr32<ptr32<void>> headers;  // headerCount places
  UINT32 headerCount;          // 4
  ptr32<InetStream> stream;
  BOOL linearStream;
};
static_assert(sizeof(VoiceOpenRec) == 24);

// QueueBufferRec's record (20 bytes); the stream time is not used by the
// devices.
struct QueueBufferRec {
  UINT32 size;  // 20
  ptr32<void> header;
  ptr32<void> data;
  UINT32 length;
  UINT32 streamTimeMs;
};
static_assert(sizeof(QueueBufferRec) == 20);

// A device voice and a buffer header are the device's own objects; the
// service holds them as opaque words.
typedef void* SoundVoice;
typedef void* SoundHeader;

struct SoundDeviceMethods {
  HRESULT (*QueryInterface)(SoundDevice* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(SoundDevice* self);
  UINT32 (*Release)(SoundDevice* self);
  INT32 (*GetVersion)(SoundDevice* self);     // 3 for both devices
  INT32 (*GetVoiceCount)(SoundDevice* self);  // 8 (DirectSound) or 1 (waveOut)
  SoundVoice (*OpenVoice)(SoundDevice* self, VoiceOpenRec* rec);
  void (*CloseVoice)(SoundDevice* self, SoundVoice voice, ptr32<void>* headers, UINT32 count);
  void (*Stop)(SoundDevice* self, SoundVoice voice);
  BOOL (*IsBufferBusy)(SoundDevice* self, SoundHeader header);
  BOOL (*SetVolume)(SoundDevice* self, SoundVoice voice, REAL left, REAL right);
  REAL (*GetPosition)(SoundDevice* self, SoundVoice voice);
  REAL (*GetPitch)(SoundDevice* self, SoundVoice voice);
  BOOL (*SetPitch)(SoundDevice* self, SoundVoice voice, REAL ratio);
  BOOL (*Pause)(SoundDevice* self, SoundVoice voice);
  BOOL (*Resume)(SoundDevice* self, SoundVoice voice);
  BOOL (*IsPaused)(SoundDevice* self, SoundVoice voice);
  BOOL (*QueueBuffer)(SoundDevice* self, SoundVoice voice, SoundHeader header, void* data, UINT32 length);
  UINT32 (*GetBufferSize)(SoundDevice* self, SoundVoice voice, UINT32 count);
  BOOL (*QueueBufferRec)(SoundDevice* self, SoundVoice voice, QueueBufferRec* rec);
  BOOL (*Start)(SoundDevice* self);
  void (*SetWindow)(SoundDevice* self, HWND window);
  HWND (*GetWindow)(SoundDevice* self);
};
static_assert(sizeof(SoundDeviceMethods) == 22 * 8);

// Every device begins with its table and its reference count.
struct SoundDevice {
  ptr32<const SoundDeviceMethods> vtbl;
  UINT32 refCount;
  HWND window;

  const SoundDeviceMethods* Ops() const { return vtbl; }

  // Shared by both devices: IID_IUnknown and IID_SoundDevice, else
  // E_NOINTERFACE.
  static HRESULT QueryInterface(SoundDevice* self, const GUID* iid, void** out);
  static UINT32 AddRef(SoundDevice* self);
  static void SetWindow(SoundDevice* self, HWND window);
  static HWND GetWindow(SoundDevice* self);
  static UINT32 GetBufferSize(SoundDevice* self, SoundVoice voice, UINT32 count);
  // The PCM description of an output format: tag 1, its channels and rate,
  // bits × rate × channels / 8 bytes a second, block align bits × channels / 8.
  static void PcmFormat(const WaveData* format, WAVEFORMATEX* pcm);
};

// The table of a device type D: the operations every device shares
// (QueryInterface, AddRef, GetBufferSize, SetWindow, GetWindow) and D's own.
template <class D>
const SoundDeviceMethods* MakeSoundDeviceTable() {
  return MakeStaticTable(SoundDeviceMethods{SoundDevice::QueryInterface,
                                            SoundDevice::AddRef,
                                            D::Release,
                                            D::GetVersion,
                                            D::GetVoiceCount,
                                            D::OpenVoice,
                                            D::CloseVoice,
                                            D::Stop,
                                            D::IsBufferBusy,
                                            D::SetVolume,
                                            D::GetPosition,
                                            D::GetPitch,
                                            D::SetPitch,
                                            D::Pause,
                                            D::Resume,
                                            D::IsPaused,
                                            D::QueueBuffer,
                                            SoundDevice::GetBufferSize,
                                            D::QueueBufferRec,
                                            D::Start,
                                            SoundDevice::SetWindow,
                                            SoundDevice::GetWindow});
}

// The waveOut device (reference count 1).
SoundDevice* CreateWaveOutDevice();
// The DirectSound device on the sound lock, or null when "dsound.dll" cannot
// be loaded. Nothing of DirectSound is touched until Start.
SoundDevice* CreateDirectSoundDevice(CRITICAL_SECTION* lock);

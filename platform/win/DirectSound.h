// DirectSound in the shape the engine's DirectSound sound device calls it,
// built into the platform as the module "dsound.dll" (platform/win/
// Library.h): its exports DirectSoundEnumerateA and DirectSoundCreate, a
// DirectSound object that makes sound buffers, a primary buffer that holds
// the output format, and secondary buffers that play on the virtual output
// device (platform/AudioDevice.h), each as a voice of its own.
//
// A secondary buffer is a ring: while it plays, its play position moves at
// its frequency × block align bytes a second against the clock, and the
// bytes it passes are played; a looping buffer wraps, another stops at its
// end. Its write position lies a fixed lead (0 unless a test sets one)
// ahead of the play position. When a DirectSound object's last reference
// goes, its buffers go with it, as the system's do.
//
// Test hooks below make the module absent, make any step fail, and set the
// devices the enumeration lists.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>
#include <vector>

#include "generic/Types.h"
#include "platform/win/User.h"
#include "platform/win/WaveFormat.h"

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_GENERIC = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DSERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT DSERR_CONTROLUNAVAIL =
    static_cast<HRESULT>(0x8878001Eu);  // the buffer lacks the control's flag
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046u);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);

constexpr uint32_t DSSCL_NORMAL = 1;
constexpr uint32_t DSSCL_PRIORITY = 2;

constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x01;
constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr uint32_t DSBCAPS_CTRLPAN = 0x40;
constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x80;

constexpr uint32_t DSBPLAY_LOOPING = 0x01;
constexpr uint32_t DSBSTATUS_PLAYING = 0x01;
constexpr uint32_t DSBSTATUS_LOOPING = 0x04;

constexpr int32_t DSBVOLUME_MIN = -10000;  // hundredths of a decibel
constexpr int32_t DSBVOLUME_MAX = 0;
constexpr int32_t DSBPAN_LEFT = -10000;  // the right channel attenuated by 100 dB
constexpr int32_t DSBPAN_RIGHT = 10000;
constexpr uint32_t DSBFREQUENCY_MIN = 100;
constexpr uint32_t DSBFREQUENCY_MAX = 100000;
constexpr uint32_t DSBSIZE_MIN = 4;
constexpr uint32_t DSBSIZE_MAX = 0x0FFFFFFF;

// A buffer's description. On the machines the engine was made for it is 20
// bytes, the size the engine puts into dwSize; here the format pointer takes
// 8 bytes (the record is never stored), and both sizes are accepted.
struct DSBUFFERDESC {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwBufferBytes;  // 0 for the primary buffer
  uint32_t dwReserved;
  WAVEFORMATEX* lpwfxFormat;  // null for the primary buffer
};
constexpr uint32_t kDsBufferDescSize32 = 20;

struct IDirectSoundBuffer {
  virtual HRESULT QueryInterface(const GUID* iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // Ring offsets of the play and write positions.
  virtual HRESULT GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
  // Copies the format (at most `size` bytes); `written` gets the bytes copied.
  virtual HRESULT GetFormat(WAVEFORMATEX* format, uint32_t size, uint32_t* written) = 0;
  virtual HRESULT GetFrequency(uint32_t* frequency) = 0;
  virtual HRESULT GetStatus(uint32_t* status) = 0;
  // Gives `bytes` of the ring from `offset` as one region, or two when they
  // wrap past its end (the second from offset 0).
  virtual HRESULT Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                       uint32_t* secondBytes, uint32_t flags) = 0;
  virtual HRESULT Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
  virtual HRESULT SetCurrentPosition(uint32_t play) = 0;
  // The primary buffer only: the output format (needs DSSCL_PRIORITY).
  virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
  virtual HRESULT SetVolume(int32_t volume) = 0;
  virtual HRESULT SetPan(int32_t pan) = 0;
  virtual HRESULT SetFrequency(uint32_t frequency) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Unlock(void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) = 0;

 protected:
  ~IDirectSoundBuffer() = default;
};

struct IDirectSound {
  virtual HRESULT QueryInterface(const GUID* iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // The primary buffer (one per object, made again for each ask) or a
  // secondary buffer; `outer` must be null.
  virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, uint32_t level) = 0;

 protected:
  ~IDirectSound() = default;
};

// The exports of "dsound.dll". The enumeration calls back with each device's
// identifier (null for the default device), description and module name,
// until the callback answers 0.
typedef BOOL (*LPDSENUMCALLBACKA)(GUID* guid, const char* description, const char* module, void* context);
typedef HRESULT (*DirectSoundEnumerateAProc)(LPDSENUMCALLBACKA callback, void* context);
typedef HRESULT (*DirectSoundCreateProc)(const GUID* device, IDirectSound** out, void* outer);

namespace platform {

// The module's exports by name, or null; what Library.cpp hands out for the
// built-in "dsound.dll".
void (*DirectSoundExport(const char* name))();
// Whether "dsound.dll" can be loaded.
bool DirectSoundPresent();

// Steps a test can make fail.
enum class DirectSoundStep {
  Create,
  CooperativeLevel,
  PrimaryBuffer,
  SetFormat,
  Play,
  SecondaryBuffer,
  Lock,
  GetCurrentPosition,
  GetStatus,
  GetFormat,
  SetVolume,
  SetPan,
  SetFrequency,
  Count,
};
void SetDirectSoundFailure(DirectSoundStep step, bool fail);
// The module absent, or one of its exports missing.
void SetDirectSoundAbsent(bool absent);
void SetDirectSoundExportMissing(const char* name, bool missing);
struct DirectSoundDeviceEntry {
  bool hasGuid;
  GUID guid;
  std::string description, module;
};
// The devices the enumeration lists (by default the default device, without
// identifier, and one virtual device).
void SetDirectSoundDevices(const std::vector<DirectSoundDeviceEntry>& devices);
// Back to the defaults above, no failures, no write lead.
void ResetDirectSound();
// Bytes by which a buffer's write position leads its play position.
void SetDirectSoundWriteLead(uint32_t bytes);

struct DirectSoundBufferState {
  bool primary;
  alignas(4) WAVEFORMATEX format;  // its 4-byte fields on 4-byte boundaries
  bool formatSet;                  // SetFormat has been called (primary buffer)
  bool playing, looping;
  uint32_t size;
  uint32_t playPosition, writePosition;
  int32_t volume, pan;
  uint32_t frequency;
  uint32_t voice;  // its voice on the virtual device (secondary buffers)
};
bool GetDirectSoundBufferState(IDirectSoundBuffer* buffer, DirectSoundBufferState* state);
// The primary buffer of the newest live DirectSound object; false when none.
bool GetDirectSoundPrimaryState(DirectSoundBufferState* state);
// Moves a buffer's ring positions without playing anything (tables of cases).
bool SetDirectSoundBufferPositions(IDirectSoundBuffer* buffer, uint32_t play, uint32_t write);
// The last region pair a buffer's Lock gave (offsets into the ring, bytes).
struct DirectSoundLockRecord {
  uint32_t offset, bytes, firstBytes, secondBytes;
  uint32_t count;  // locks so far
};
bool GetDirectSoundLastLock(IDirectSoundBuffer* buffer, DirectSoundLockRecord* record);
// Live DirectSound objects and buffers.
int DirectSoundObjectsAlive();

}  // namespace platform

KEMRA_PLATFORM_API_END

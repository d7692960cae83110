// The DirectSound output device: setting DirectSound up on Start, voices as
// 64 KB rings of secondary buffers, and the feeder thread that tops the
// rings up from the queued buffers every 250 ms while any voice is active.
// Slots, nodes and rings are only touched under the sound lock.
#include "core/sound/DirectSoundDevice.h"

#include <cmath>
#include <cstring>

#include "core/kernel/piCom.h"
#include "platform/Clock.h"
#include "platform/LowMemory.h"
#include "platform/win/Threads.h"

namespace {

// {C2AD18C0-B243-11CE-A8A4-00AA006C45D4}: a device on which the primary
// buffer is left as it is.
constexpr GUID kKeepPrimaryFormatDevice = {
    0xC2AD18C0, 0xB243, 0x11CE, {0xA8, 0xA4, 0x00, 0xAA, 0x00, 0x6C, 0x45, 0xD4}};

// The primary format the device sets: 22,050 Hz, 16 bits, stereo.
constexpr WAVEFORMATEX kDsDefaultFormat = {WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};

constexpr bool DsSucceeded(HRESULT hr) { return hr >= 0; }

DeviceBufferSlot* DsSlotOf(SoundVoice voice) {
  auto* slot = static_cast<DeviceBufferSlot*>(voice);
  return slot && slot->buffer ? slot : nullptr;
}

// A ring position brought to the cursor or past it by whole rings.
int64_t UnwrapRingPosition(int64_t p, int64_t cursor) {
  if (p < cursor)
    p += (cursor - p + kDirectSoundRingBytes - 1) / kDirectSoundRingBytes * kDirectSoundRingBytes;
  return p;
}

// Reads the ring's positions and stores them, unwrapped, in the slot.
BOOL ReadSlotCursors(DeviceBufferSlot* slot) {
  UINT32 play = 0, write = 0;
  if (!DsSucceeded(slot->buffer->GetCurrentPosition(&play, &write))) return FALSE;
  slot->playCursor = UnwrapRingPosition(play, slot->playCursor);
  slot->writeCursor = UnwrapRingPosition(write, slot->writeCursor);
  return TRUE;
}

// Fills one locked region from the queue; once the queue is dry, the rest
// is silence. The silence is not counted as written: the next buffer queued
// is written where the data ended (over the silence, where it has not played
// yet), so no gap of silence comes between buffers queued one after the
// other. Silence the device does play is counted as skipped by FillSlot.
void FillRegionFromQueue(DeviceBufferSlot* slot, UINT8* p, UINT32 bytes) {
  while (bytes > 0) {
    UINT32 got = DirectSoundDevice::TakeQueued(slot, p, bytes);
    if (got == 0) {
      memset(p, slot->pcm.wBitsPerSample == 8 ? 0x80 : 0, bytes);
      return;
    }
    slot->bytesWritten += got;
    slot->dataWritten = slot->bytesWritten - slot->bytesSkipped;
    p += got;
    bytes -= got;
  }
}

BOOL EnumerateDirectSoundDevice(GUID* guid, const char*, const char*, void* context) {
  if (!guid) return TRUE;  // the default device has no identifier
  if (*guid == kKeepPrimaryFormatDevice) {
    static_cast<DirectSoundDevice*>(context)->setPrimaryFormat = FALSE;
    return FALSE;
  }
  return TRUE;
}

void FreeDsNodes(ptr32<void>* headers, UINT32 count) {
  if (!headers) return;
  for (UINT32 i = 0; i < count; ++i) {
    platform::LowFree(headers[i].get());
    headers[i] = nullptr;
  }
}

// Upper bound of the header places a voice may be given.
constexpr UINT32 kMaxVoiceHeaders = 64;

}  // namespace

REAL AmplitudeToDecibels(REAL x) {
  if (!(x >= 0.00001f)) return -100.0f;
  double db = 20.0 * std::log2(static_cast<double>(x));
  return db < -100.0 ? -100.0f : static_cast<REAL>(db);
}

const SoundDeviceMethods* DirectSoundDevice::Methods() {
  static const SoundDeviceMethods* table = MakeSoundDeviceTable<DirectSoundDevice>();
  return table;
}

SoundDevice* CreateDirectSoundDevice(CRITICAL_SECTION* lock) {
  auto* self = platform::LowNew<DirectSoundDevice>();
  if (!self) return nullptr;
  self->vtbl = DirectSoundDevice::Methods();
  self->refCount = 1;
  self->lock = lock;
  // Only whether the module is there; nothing of it runs until Start.
  HMODULE probe = LoadLibraryExA("dsound.dll", 0, LOAD_LIBRARY_AS_DATAFILE);
  if (!probe) {
    platform::LowDelete(self);
    return nullptr;
  }
  FreeLibrary(probe);
  return self;
}

UINT32 DirectSoundDevice::Release(SoundDevice* device) {
  auto* self = static_cast<DirectSoundDevice*>(device);
  if (--self->refCount > 0) return self->refCount;
  if (self->feeder) {
    ResetEvent(self->idleEvent);
    // The stop flag and the wake-up are set under the lock: a feeder round
    // that found nothing to play resets the work event under it too, and
    // must not take this wake-up away after it (the feeder would then wait
    // for work for ever while this waits for its thread).
    EnterCriticalSection(self->lock);
    self->stop = TRUE;
    SetEvent(self->workEvent);
    LeaveCriticalSection(self->lock);
    WaitForSingleObject(self->idleEvent, INFINITE);
    CloseHandle(self->idleEvent);
    // The idle signal may also come from the feeder's last round rather than
    // from its leaving, so wait until its thread is gone too: it must not
    // touch the device once it is freed.
    WaitForSingleObject(self->feeder, INFINITE);
    CloseHandle(self->feeder);
  }
  if (self->directSound) self->directSound->Release();
  if (self->workEvent) CloseHandle(self->workEvent);
  platform::LowDelete(self);  // the module stays loaded
  return 0;
}

INT32 DirectSoundDevice::GetVersion(SoundDevice*) { return 3; }

INT32 DirectSoundDevice::GetVoiceCount(SoundDevice*) { return kDirectSoundVoices; }

BOOL DirectSoundDevice::Start(SoundDevice* self) {
  return OpenDirectSound(static_cast<DirectSoundDevice*>(self));
}

BOOL DirectSoundDevice::OpenDirectSound(DirectSoundDevice* self) {
  if (!self->failed) {
    if (!self->create) {
      self->module = LoadLibraryA("dsound.dll");
      self->enumerate =
          reinterpret_cast<DirectSoundEnumerateAProc>(GetProcAddress(self->module, "DirectSoundEnumerateA"));
      self->create =
          reinterpret_cast<DirectSoundCreateProc>(GetProcAddress(self->module, "DirectSoundCreate"));
      if (!self->enumerate || !self->create) {
        self->failed = TRUE;
        if (self->module) FreeLibrary(self->module);
        self->module = 0;
        self->enumerate = nullptr;
        self->create = nullptr;
        return FALSE;
      }
      self->setPrimaryFormat = TRUE;
      self->enumerate(EnumerateDirectSoundDevice, self);
    }
    if (!self->directSound) {
      BOOL ok = DsSucceeded(self->create(nullptr, &self->directSound, nullptr)) &&
                DsSucceeded(self->directSound->SetCooperativeLevel(self->window, DSSCL_PRIORITY));
      if (ok) {
        DSBUFFERDESC desc = {kDsBufferDescSize32, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
        ok = DsSucceeded(self->directSound->CreateSoundBuffer(&desc, &self->primary, nullptr));
      }
      if (ok && self->setPrimaryFormat &&
          (!DsSucceeded(self->primary->SetFormat(&kDsDefaultFormat)) ||
           !DsSucceeded(self->primary->Play(0, 0, DSBPLAY_LOOPING)))) {
        self->primary->Release();
        self->primary = nullptr;
        ok = FALSE;
      }
      if (!ok) {
        if (self->directSound) self->directSound->Release();  // its buffers go with it
        self->directSound = nullptr;
        self->primary = nullptr;
        FreeLibrary(self->module);
        self->module = 0;
        self->create = nullptr;
        self->failed = TRUE;
      }
    }
  }
  if (!self->directSound || self->feeder) return TRUE;
  self->workEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  self->idleEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  uintptr_t thread =
      self->workEvent && self->idleEvent ? _beginthread(DirectSoundFeeder, 0, self) : uintptr_t(-1);
  if (thread == uintptr_t(-1)) {
    CloseHandle(self->workEvent);
    CloseHandle(self->idleEvent);
    self->workEvent = 0;
    self->idleEvent = 0;
    return FALSE;
  }
  self->feeder = static_cast<HANDLE>(thread);
  SetThreadPriority(self->feeder, THREAD_PRIORITY_HIGHEST);
  return TRUE;
}

SoundVoice DirectSoundDevice::OpenVoice(SoundDevice* device, VoiceOpenRec* rec) {
  auto* self = static_cast<DirectSoundDevice*>(device);
  if (!rec || !rec->format || !rec->headers || rec->headerCount > kMaxVoiceHeaders) return nullptr;
  DeviceBufferSlot* slot = nullptr;
  for (auto& s : self->slots)
    if (!s.buffer) {
      slot = &s;
      break;
    }
  if (!slot) return nullptr;
  WAVEFORMATEX primaryFormat = {};
  UINT32 formatBytes = 0;
  if (!Start(self) || !self->primary ||
      !DsSucceeded(self->primary->GetFormat(&primaryFormat, sizeof primaryFormat, &formatBytes)))
    return nullptr;
  ptr32<void>* headers = rec->headers.get();
  for (UINT32 i = 0; i < rec->headerCount; ++i) {
    headers[i] = platform::LowAlloc(sizeof(BufferNode));
    if (!headers[i]) {
      FreeDsNodes(headers, i);
      return nullptr;
    }
  }
  slot->format = *rec->format;
  slot->playCursor = slot->writeCursor = -1;
  PcmFormat(&slot->format, &slot->pcm);
  // An 8000-Hz voice has the primary buffer to itself in its own format;
  // any other voice wants the default format back.
  const bool voiceIs8k = slot->format.rate == 8000, primaryIs8k = primaryFormat.nSamplesPerSec == 8000;
  if (voiceIs8k != primaryIs8k) self->primary->SetFormat(voiceIs8k ? &slot->pcm : &kDsDefaultFormat);
  DSBUFFERDESC desc = {kDsBufferDescSize32, DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME,
                       kDirectSoundRingBytes, 0, &slot->pcm};
  IDirectSoundBuffer* buffer = nullptr;
  if (DsSucceeded(self->directSound->CreateSoundBuffer(&desc, &buffer, nullptr)) &&
      !(DsSucceeded(buffer->SetVolume(0)) && DsSucceeded(buffer->SetPan(0)) &&
        DsSucceeded(buffer->SetFrequency(slot->pcm.nSamplesPerSec)))) {
    buffer->Release();
    buffer = nullptr;
  }
  if (!buffer) {
    // The nodes are freed too: the service closes no voice it never got.
    FreeDsNodes(headers, rec->headerCount);
    memset(slot, 0, sizeof *slot);
    return nullptr;
  }
  slot->buffer = buffer;
  return slot;
}

void DirectSoundDevice::CloseVoice(SoundDevice*, SoundVoice voice, ptr32<void>* headers, UINT32 count) {
  auto* slot = static_cast<DeviceBufferSlot*>(voice);
  if (!slot) return;
  if (slot->buffer) {
    slot->buffer->Stop();
    slot->buffer->Release();
  }
  FreeDsNodes(headers, count);
  memset(slot, 0, sizeof *slot);
}

void DirectSoundDevice::Stop(SoundDevice*, SoundVoice voice) {
  DeviceBufferSlot* slot = DsSlotOf(voice);
  if (!slot) return;
  slot->buffer->Stop();
  slot->buffer->SetCurrentPosition(0);
  // What was queued will not play: its nodes are done, and the next buffer
  // queued starts the ring afresh (else a stopped voice never played again
  // and its nodes stayed busy).
  for (BufferNode* node = slot->queue; node;) {
    BufferNode* next = node->next;
    node->busy = FALSE;
    node->next = nullptr;
    node = next;
  }
  slot->queue = nullptr;
  slot->playing = FALSE;
  slot->bytesWritten = slot->bytesSkipped = slot->dataWritten = 0;
  slot->playCursor = slot->writeCursor = -1;
}

BOOL DirectSoundDevice::IsBufferBusy(SoundDevice*, SoundHeader header) {
  return header && static_cast<BufferNode*>(header)->busy;
}

BOOL DirectSoundDevice::SetVolume(SoundDevice*, SoundVoice voice, REAL left, REAL right) {
  DeviceBufferSlot* slot = DsSlotOf(voice);
  if (!slot) return FALSE;
  REAL m = left > right ? left : right;
  INT32 volume = -10000, pan = 0;
  if (m > 0.00001f) {
    volume = static_cast<INT32>(100.0f * AmplitudeToDecibels(m));
    // Zero or negative: toward the left.
    pan = left >= right ? static_cast<INT32>(100.0f * AmplitudeToDecibels(right / m))
                        : static_cast<INT32>(-100.0f * AmplitudeToDecibels(left / m));
  }
  slot->buffer->SetVolume(volume);
  slot->buffer->SetPan(pan);
  return TRUE;
}

REAL DirectSoundDevice::GetPosition(SoundDevice*, SoundVoice voice) {
  DeviceBufferSlot* slot = DsSlotOf(voice);
  if (!slot || !ReadSlotCursors(slot) || slot->format.bytesPerSecond <= 0) return 0.0f;
  int64_t bytes = slot->writeCursor < slot->bytesSkipped + slot->dataWritten
                      ? slot->playCursor - slot->bytesSkipped
                      : slot->dataWritten;
  if (bytes < 0) bytes = 0;
  return static_cast<REAL>(static_cast<double>(bytes) / slot->format.bytesPerSecond);
}

REAL DirectSoundDevice::GetPitch(SoundDevice*, SoundVoice voice) {
  DeviceBufferSlot* slot = DsSlotOf(voice);
  UINT32 frequency = 0;
  if (!slot || slot->format.rate <= 0 || !DsSucceeded(slot->buffer->GetFrequency(&frequency))) return 1.0f;
  return static_cast<REAL>(frequency) / static_cast<REAL>(slot->format.rate);
}

BOOL DirectSoundDevice::SetPitch(SoundDevice*, SoundVoice voice, REAL ratio) {
  DeviceBufferSlot* slot = DsSlotOf(voice);
  if (!slot) return FALSE;
  double frequency = std::trunc(static_cast<double>(slot->format.rate) * ratio);
  if (!(frequency >= 0.0 && frequency <= 4294967295.0))
    return FALSE;  // the buffer refuses what it cannot play
  return DsSucceeded(slot->buffer->SetFrequency(static_cast<UINT32>(frequency)));
}

BOOL DirectSoundDevice::Pause(SoundDevice*, SoundVoice voice) {
  DeviceBufferSlot* slot = DsSlotOf(voice);
  return slot && DsSucceeded(slot->buffer->Stop());
}

BOOL DirectSoundDevice::Resume(SoundDevice*, SoundVoice voice) {
  DeviceBufferSlot* slot = DsSlotOf(voice);
  return slot && DsSucceeded(slot->buffer->Play(0, 0, DSBPLAY_LOOPING));
}

BOOL DirectSoundDevice::IsPaused(SoundDevice*, SoundVoice) { return FALSE; }

BOOL DirectSoundDevice::QueueBuffer(SoundDevice* device, SoundVoice voice, SoundHeader header, void* data,
                                    UINT32 length) {
  auto* self = static_cast<DirectSoundDevice*>(device);
  DeviceBufferSlot* slot = DsSlotOf(voice);
  auto* node = static_cast<BufferNode*>(header);
  // A node still queued is not queued again: that would tie the queue into a loop.
  if (!slot || !node || node->busy || (length > 0 && !data)) return FALSE;
  node->left = length;
  node->taken = 0;
  node->busy = TRUE;
  node->data = static_cast<const UINT8*>(data);
  node->next = nullptr;
  node->end = 0;
  if (!slot->queue) {
    slot->queue = node;
  } else {
    BufferNode* tail = slot->queue;
    while (tail->next) tail = tail->next;
    tail->next = node;
    node->end = length + tail->end;
  }
  slot->active = TRUE;
  FillSlot(slot, !slot->playing);
  if (!slot->playing) {
    slot->playing = TRUE;
    slot->buffer->SetCurrentPosition(0);
    if (!DsSucceeded(slot->buffer->Play(0, 0, DSBPLAY_LOOPING))) return FALSE;
  }
  SetEvent(self->workEvent);
  return TRUE;
}

BOOL DirectSoundDevice::QueueBufferRec(SoundDevice* self, SoundVoice voice, ::QueueBufferRec* rec) {
  if (!rec) return FALSE;
  return QueueBuffer(self, voice, rec->header.get(), rec->data.get(), rec->length);
}

BOOL DirectSoundDevice::FillSlot(DeviceBufferSlot* slot, BOOL restart) {
  UINT32 status = 0;
  if (!ReadSlotCursors(slot) || !DsSucceeded(slot->buffer->GetStatus(&status))) return FALSE;
  int64_t write;
  if (status & DSBSTATUS_PLAYING) {
    write = UnwrapRingPosition(slot->writeCursor, slot->playCursor);  // for this call only
  } else {
    if (!restart) return TRUE;
    slot->playCursor = slot->writeCursor = slot->bytesWritten = 0;
    write = 0;
  }
  if (slot->bytesWritten < write) {  // the device passed the data: underrun
    slot->bytesSkipped += write - slot->bytesWritten;
    slot->bytesWritten = write;
  }
  int64_t freeBytes = slot->playCursor + kDirectSoundRingBytes - slot->bytesWritten;
  if (freeBytes < kDirectSoundMinWrite) return TRUE;
  void* first = nullptr;
  void* second = nullptr;
  UINT32 firstBytes = 0, secondBytes = 0;
  if (!DsSucceeded(slot->buffer->Lock(static_cast<UINT32>(slot->bytesWritten % kDirectSoundRingBytes),
                                      static_cast<UINT32>(freeBytes), &first, &firstBytes, &second,
                                      &secondBytes, 0)))
    return FALSE;
  FillRegionFromQueue(slot, static_cast<UINT8*>(first), firstBytes);
  if (second) FillRegionFromQueue(slot, static_cast<UINT8*>(second), secondBytes);
  slot->buffer->Unlock(first, firstBytes, second, secondBytes);
  // Nodes whose bytes have all played are done.
  while (slot->queue && slot->queue->left == 0 && slot->queue->end <= slot->playCursor) {
    BufferNode* done = slot->queue;
    slot->queue = done->next;
    done->busy = FALSE;
    done->next = nullptr;
  }
  return slot->active;
}

UINT32 DirectSoundDevice::TakeQueued(DeviceBufferSlot* slot, UINT8* dest, UINT32 wanted) {
  BufferNode* node = slot->queue;
  while (node && node->left == 0) node = node->next;
  if (!node) return 0;
  UINT32 n = node->left < wanted ? node->left : wanted;
  memcpy(dest, node->data + node->taken, n);
  node->taken += n;
  node->left -= n;
  node->end = slot->bytesWritten + n;
  return n;
}

void DirectSoundDevice::DirectSoundFeeder(void* device) {
  auto* self = static_cast<DirectSoundDevice*>(device);
  for (;;) {
    WaitForSingleObject(self->workEvent, INFINITE);
    if (self->stop) break;
    Sleep(kDirectSoundFeederPeriod);
    if (self->stop) break;
    EnterCriticalSection(self->lock);
    BOOL anyActive = FALSE;
    for (auto& slot : self->slots) {
      if (!slot.buffer || !slot.active) continue;
      if (!FillSlot(&slot, FALSE)) {
        slot.buffer->Stop();
        slot.active = FALSE;
      }
      anyActive = anyActive || slot.active;
    }
    if (!anyActive && !self->stop) {
      ResetEvent(self->workEvent);
      SetEvent(self->idleEvent);
    }
    LeaveCriticalSection(self->lock);
  }
  CloseHandle(self->workEvent.exchange(0));
  SetEvent(self->idleEvent);
}

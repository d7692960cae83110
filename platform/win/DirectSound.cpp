// The built-in "dsound.dll": DirectSound objects and their buffers over the
// virtual output device. Everything runs under the device's lock
// (AudioLock); a secondary buffer plays what is due before every call on
// it and whenever the device catches its voices up.
#include "platform/win/DirectSound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "platform/AudioDevice.h"

namespace platform {
namespace {

// Imitates DirectSound on a virtual audio device. An object hands out a primary buffer, which
// holds the output format, and secondary buffers, each a byte ring with its own voice. Calls that
// depend on the play position first run CatchUp, which asks the voice how many bytes are due,
// hands them over and advances the position. An object needs a cooperative level before it can
// create buffers. Object and buffer point at each other without counting references, so teardown
// goes through Destroy, which unlinks the buffer. One settings record holds the injected failures,
// the device list and the live objects.
struct DsObject;

// {6B656D72-6100-4175-6469-6F4F75740001}: the virtual output device.
constexpr GUID kVirtualDeviceGuid = {
    0x6B656D72, 0x6100, 0x4175, {0x64, 0x69, 0x6F, 0x4F, 0x75, 0x74, 0x00, 0x01}};

std::vector<DirectSoundDeviceEntry> DefaultDsDevices() {
  return {{false, {}, "Primary Sound Driver", ""},
          {true, kVirtualDeviceGuid, "Kemra virtual output", "kemra"}};
}

// The test settings and the live objects; guarded by AudioLock.
struct DsConfig {
  bool absent = false;
  std::set<std::string> missingExports;
  // Indexed by the step's value; Count comes last in the enum and so gives the array its size.
  bool fail[static_cast<int>(DirectSoundStep::Count)] = {};
  std::vector<DirectSoundDeviceEntry> devices = DefaultDsDevices();
  // Read once, when a secondary buffer is created, so a change does not move the write position of
  // buffers that already exist.
  uint32_t writeLead = 0;
  // Plain pointers that own nothing: DirectSoundCreateImpl appends an object and its last Release
  // takes it out before deleting it.
  std::vector<DsObject*> objects;  // oldest first
  int alive = 0;                   // objects and buffers
};
DsConfig& DsConfigOf() {
  static DsConfig* c = new DsConfig;  // never destroyed: buffers may outlive static destruction
  return *c;
}

// Takes no lock itself; callers already hold AudioLock.
bool DsFails(DirectSoundStep step) { return DsConfigOf().fail[static_cast<int>(step)]; }

struct DsBuffer final : IDirectSoundBuffer {
  // Not a counted reference. It stays valid because the object destroys its remaining buffers
  // before it deletes itself.
  DsObject* owner = nullptr;
  uint32_t refs = 1;
  uint32_t flags = 0;
  bool primary = false;
  // Stays empty for the primary buffer, which is why offsets into it are refused there and
  // WritePosition needs its guard.
  std::vector<uint8_t> ring;
  WAVEFORMATEX format{};
  bool formatSet = false;
  bool playing = false, looping = false;
  uint32_t play = 0;
  uint32_t lead = 0;  // of the write position
  int32_t volume = 0, pan = 0;
  uint32_t frequency = 0;
  // 0 for the primary buffer, which opens no voice; Destroy closes a voice only when this is not
  // 0.
  AudioVoiceId voice = 0;
  DirectSoundLockRecord lastLock{};
  // The pointers the newest Lock handed out, kept so that Unlock can check it is given the same
  // pair. Null when nothing is locked.
  void* lockedFirst = nullptr;
  void* lockedSecond = nullptr;

  // A plain function that the device can store; it gets the buffer back through the pointer given
  // to AudioOpenVoice.
  static void CatchUpBuffer(void* self) { static_cast<DsBuffer*>(self)->CatchUp(); }

  // Plays the bytes the clock has made due since the last call.
  void CatchUp() {
    if (primary || !playing) return;
    uint32_t due = AudioDueBytes(voice);
    const uint32_t size = static_cast<uint32_t>(ring.size());
    // Plays in runs that end at the ring's end. With a size of 8, play at 6 and 5 bytes due, a
    // looping buffer plays 2 bytes, wraps to 0, then plays 3 and stands at 3. One that does not
    // loop plays the 2, goes back to 0 and stops, and the other 3 due bytes are dropped.
    while (due > 0) {
      uint32_t n = std::min(due, size - play);
      AudioPlayed(voice, ring.data() + play, n);
      play += n;
      due -= n;
      // Short of the end means the run was limited by what was due, so nothing is left to play.
      if (play < size) break;
      play = 0;
      if (!looping) {
        playing = false;
        AudioStopClock(voice);
        break;
      }
    }
  }

  void ApplyGains() {
    // Volume and pan are in hundredths of a decibel, and pan only lowers the opposite side. Volume
    // -600 with pan 1000 gives left -6 - 10 = -16 dB, a factor of about 0.158, and right -6 dB,
    // about 0.501.
    double left = volume / 100.0 + (pan > 0 ? -pan / 100.0 : 0.0);  // decibels
    double right = volume / 100.0 + (pan < 0 ? pan / 100.0 : 0.0);
    AudioSetGains(voice, static_cast<float>(std::pow(10.0, left / 20.0)),
                  static_cast<float>(std::pow(10.0, right / 20.0)));
  }

  uint32_t WritePosition() const {
    // The empty ring is tested first because the remainder would otherwise divide by zero.
    return ring.empty() ? 0 : static_cast<uint32_t>((play + lead) % ring.size());
  }

  void Destroy();

  HRESULT QueryInterface(const GUID* iid, void** out) override {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    // Only IUnknown is answered. The result is already null here, so a refused caller does not
    // keep a stale pointer.
    if (!iid || !(*iid == IID_IUnknown)) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return DS_OK;
  }
  uint32_t AddRef() override {
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    return ++refs;
  }
  uint32_t Release() override;

  HRESULT GetCurrentPosition(uint32_t* playOut, uint32_t* writeOut) override {
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    // An injected failure returns before CatchUp, so it leaves the play position as it was.
    if (DsFails(DirectSoundStep::GetCurrentPosition)) return DSERR_GENERIC;
    CatchUp();
    if (playOut) *playOut = play;
    if (writeOut) *writeOut = WritePosition();
    return DS_OK;
  }
  HRESULT GetFormat(WAVEFORMATEX* out, uint32_t size, uint32_t* written) override {
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    if (DsFails(DirectSoundStep::GetFormat)) return DSERR_GENERIC;
    // A null destination asks for the size needed, and then `written` must be given. Otherwise a
    // short `size` simply cuts the copy.
    if (!out) {
      if (!written) return DSERR_INVALIDPARAM;
      *written = sizeof(WAVEFORMATEX);
      return DS_OK;
    }
    uint32_t n = std::min<uint32_t>(size, sizeof(WAVEFORMATEX));
    memcpy(out, &format, n);
    if (written) *written = n;
    return DS_OK;
  }
  HRESULT GetFrequency(uint32_t* out) override {
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    if (!out) return DSERR_INVALIDPARAM;
    // The buffer must have been created with the control's flag; the primary buffer is refused
    // even with it.
    if (primary || !(flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    *out = frequency;
    return DS_OK;
  }
  HRESULT GetStatus(uint32_t* out) override {
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    if (!out) return DSERR_INVALIDPARAM;
    if (DsFails(DirectSoundStep::GetStatus)) return DSERR_GENERIC;
    // May clear `playing`, so a buffer that has run past its end since the last call reports
    // stopped. `looping` keeps its value after a stop, so it is reported only together with
    // `playing`.
    CatchUp();
    *out = (playing ? DSBSTATUS_PLAYING : 0) | (playing && looping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
  }
  HRESULT Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
               uint32_t* secondBytes, uint32_t lockFlags) override {
    (void)lockFlags;  // from the offset given, always
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    const uint32_t size = static_cast<uint32_t>(ring.size());
    if (!first || !firstBytes) return DSERR_INVALIDPARAM;
    if (primary) return DSERR_PRIOLEVELNEEDED;  // writing the primary buffer is not offered
    // Also keeps size - offset below from going under zero. A lock may cover the whole ring but no
    // more.
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    if (DsFails(DirectSoundStep::Lock)) return DSERR_GENERIC;
    CatchUp();  // what is due plays before the ring changes
    // Splits the range at the ring's end. With a size of 100, offset 80 and 50 bytes, the first
    // region is 20 bytes at 80 and the second 30 bytes at 0.
    uint32_t n1 = std::min(bytes, size - offset), n2 = bytes - n1;
    // A range that wraps needs somewhere to put its second region; this is tested before an output
    // is written, so a refused call leaves them untouched.
    if (n2 > 0 && (!second || !secondBytes)) return DSERR_INVALIDPARAM;
    *first = ring.data() + offset;
    *firstBytes = n1;
    if (second) *second = n2 ? ring.data() : nullptr;
    if (secondBytes) *secondBytes = n2;
    lockedFirst = *first;
    lockedSecond = n2 ? ring.data() : nullptr;
    // The count is read from the old record while the new one is built, so it goes on rising
    // across locks.
    lastLock = DirectSoundLockRecord{offset, bytes, n1, n2, lastLock.count + 1};
    return DS_OK;
  }
  HRESULT Play(uint32_t reserved, uint32_t priority, uint32_t playFlags) override {
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    if (reserved != 0 || priority != 0) return DSERR_INVALIDPARAM;
    if (DsFails(DirectSoundStep::Play)) return DSERR_GENERIC;
    // The primary buffer has no end to stop at, so it can only be started looping.
    if (primary && !(playFlags & DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
    // Runs before `looping` changes, so bytes already due on a playing buffer follow the old mode
    // at the ring's end. The play position is kept: Play resumes where the buffer stood.
    CatchUp();
    looping = (playFlags & DSBPLAY_LOOPING) != 0;
    playing = true;
    if (!primary) AudioStartClock(voice);
    return DS_OK;
  }
  HRESULT SetCurrentPosition(uint32_t position) override {
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    if (primary) return DSERR_INVALIDCALL;
    if (position >= ring.size()) return DSERR_INVALIDPARAM;
    // Due bytes are played from the old position before it moves.
    CatchUp();
    play = position;
    return DS_OK;
  }
  HRESULT SetFormat(const WAVEFORMATEX* f) override;
  HRESULT SetVolume(int32_t v) override {
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    // The primary buffer takes a volume without the flag; a secondary one must have asked for the
    // control when it was created.
    if (!primary && !(flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (v < DSBVOLUME_MIN || v > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    if (DsFails(DirectSoundStep::SetVolume)) return DSERR_GENERIC;
    // Settles the bytes already due before the gains change, so the new volume applies from here
    // on.
    CatchUp();
    volume = v;
    ApplyGains();
    return DS_OK;
  }
  HRESULT SetPan(int32_t p) override {
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    if (!primary && !(flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (p < DSBPAN_LEFT || p > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    if (DsFails(DirectSoundStep::SetPan)) return DSERR_GENERIC;
    CatchUp();
    pan = p;
    ApplyGains();
    return DS_OK;
  }
  HRESULT SetFrequency(uint32_t f) override {
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    if (primary || !(flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    // Replaced before the range test, so the format's rate has to lie within the limits too.
    if (f == 0) f = format.nSamplesPerSec;  // the format's own rate
    if (f < DSBFREQUENCY_MIN || f > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
    if (DsFails(DirectSoundStep::SetFrequency)) return DSERR_GENERIC;
    // Collects what the clock owes at the old rate; after AudioSetRate the elapsed time would be
    // counted at the new one.
    CatchUp();
    frequency = f;
    AudioSetRate(voice, f);
    return DS_OK;
  }
  HRESULT Stop() override {
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    // Must come before `playing` is cleared, because CatchUp does nothing on a stopped buffer and
    // the last due bytes would be lost.
    CatchUp();
    playing = false;
    if (!primary) AudioStopClock(voice);
    return DS_OK;
  }
  HRESULT Unlock(void* first, uint32_t, void* second, uint32_t) override {
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    // `second` must be null when the locked range did not wrap. The byte counts are ignored, and a
    // repeated Unlock fails because the stored pointers are cleared.
    if (!first || first != lockedFirst || second != lockedSecond) return DSERR_INVALIDPARAM;
    lockedFirst = lockedSecond = nullptr;
    return DS_OK;
  }
};

struct DsObject final : IDirectSound {
  uint32_t refs = 1;
  // 0 means no level has been set, which CreateSoundBuffer refuses; SetCooperativeLevel accepts 1
  // to 4 and so cannot bring 0 back.
  uint32_t level = 0;
  HWND window = 0;
  // The object owns these buffers, whatever their own reference counts. Destroy takes each out of
  // the list.
  std::vector<DsBuffer*> buffers;

  // There is at most one to find, since CreateSoundBuffer hands out the existing primary buffer
  // again.
  DsBuffer* Primary() const {
    for (DsBuffer* b : buffers)
      if (b->primary) return b;
    return nullptr;
  }

  HRESULT QueryInterface(const GUID* iid, void** out) override {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (!iid || !(*iid == IID_IUnknown)) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return DS_OK;
  }
  uint32_t AddRef() override {
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    return ++refs;
  }
  uint32_t Release() override {
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    // On the last reference the buffers go first, even those a caller still holds references to,
    // so their pointers are dead afterwards. The loop ends because each Destroy shortens the list,
    // and it needs this object alive to do so.
    if (--refs > 0) return refs;
    while (!buffers.empty()) buffers.back()->Destroy();
    std::erase(DsConfigOf().objects, this);
    --DsConfigOf().alive;
    delete this;
    return 0;
  }
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer) override {
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    // Accepts the 20-byte size that engine code fills in as well as the size of the structure
    // here.
    if (!desc || (desc->dwSize != kDsBufferDescSize32 && desc->dwSize != sizeof(DSBUFFERDESC)))
      return DSERR_INVALIDPARAM;
    if (level == 0) return DSERR_INVALIDCALL;  // no cooperative level set yet
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
      if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
      if (DsFails(DirectSoundStep::PrimaryBuffer)) return DSERR_GENERIC;
      // A second request shares the existing primary buffer and adds a reference, so each caller
      // releases its own.
      if (DsBuffer* p = Primary()) {
        ++p->refs;
        *out = p;
        return DS_OK;
      }
      auto* b = new DsBuffer;
      b->owner = this;
      b->primary = true;
      b->flags = desc->dwFlags;
      // The system's output format until one is set: 22,050 Hz, 8 bits, stereo.
      b->format = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 22050, 44100, 2, 8, 0};
      buffers.push_back(b);
      ++DsConfigOf().alive;
      *out = b;
      return DS_OK;
    }
    if (!desc->lpwfxFormat || !IsPlayablePcm(*desc->lpwfxFormat) || desc->dwBufferBytes < DSBSIZE_MIN ||
        desc->dwBufferBytes > DSBSIZE_MAX)
      return DSERR_INVALIDPARAM;
    if (DsFails(DirectSoundStep::SecondaryBuffer)) return DSERR_GENERIC;
    auto* b = new DsBuffer;
    b->owner = this;
    b->flags = desc->dwFlags;
    b->format = *desc->lpwfxFormat;
    // Starts silent: 8-bit PCM is unsigned with its middle at 0x80, while wider samples are signed
    // and rest at 0.
    b->ring.assign(desc->dwBufferBytes, b->format.wBitsPerSample == 8 ? 0x80 : 0);
    b->frequency = b->format.nSamplesPerSec;
    // Kept below the ring's size: a lead of 100 on a 64-byte buffer becomes 36.
    b->lead = DsConfigOf().writeLead % desc->dwBufferBytes;
    // From here the device can call back into `b`, so the voice must be closed before the buffer
    // is deleted.
    b->voice = AudioOpenVoice("DirectSound", b->format, &DsBuffer::CatchUpBuffer, b);
    buffers.push_back(b);
    ++DsConfigOf().alive;
    *out = b;
    return DS_OK;
  }
  HRESULT SetCooperativeLevel(HWND w, uint32_t newLevel) override {
    if (!IsWindow(w) || newLevel < 1 || newLevel > 4) return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    if (DsFails(DirectSoundStep::CooperativeLevel)) return DSERR_GENERIC;
    window = w;
    level = newLevel;
    return DS_OK;
  }
};

// Ends a buffer: it plays no more and leaves its object.
void DsBuffer::Destroy() {
  // Runs under the caller's lock. What is due is played while the voice is still open; then the
  // voice closes, the owner forgets the buffer, and the delete comes last.
  CatchUp();
  if (voice) AudioCloseVoice(voice);
  if (owner) std::erase(owner->buffers, this);
  --DsConfigOf().alive;
  delete this;
}

uint32_t DsBuffer::Release() {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  if (--refs > 0) return refs;
  Destroy();
  return 0;
}

HRESULT DsBuffer::SetFormat(const WAVEFORMATEX* f) {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  if (!primary) return DSERR_INVALIDCALL;
  if (!f || !IsPlayablePcm(*f)) return DSERR_INVALIDPARAM;
  // Level 1 is too low; 2 and above may set the format.
  if (owner->level < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
  if (DsFails(DirectSoundStep::SetFormat)) return DSERR_GENERIC;
  format = *f;
  // Only the fixed structure is copied, so the stored format must not announce extra bytes after
  // it.
  format.cbSize = 0;
  formatSet = true;
  return DS_OK;
}

// The buffer behind an interface pointer, when it is a live buffer.
DsBuffer* LiveDsBuffer(IDirectSoundBuffer* buffer) {
  // Compares addresses without reading through the argument, so a null pointer or one whose buffer
  // is gone just finds no match.
  for (DsObject* o : DsConfigOf().objects)
    for (DsBuffer* b : o->buffers)
      if (b == buffer) return b;
  return nullptr;
}

// Does not catch up itself; for a secondary buffer the caller does so first, or the positions
// would be old.
void FillDsBufferState(const DsBuffer& b, DirectSoundBufferState* s) {
  *s = DirectSoundBufferState{
      b.primary, b.format,          b.formatSet, b.playing, b.looping,   static_cast<uint32_t>(b.ring.size()),
      b.play,    b.WritePosition(), b.volume,    b.pan,     b.frequency, b.voice};
}

HRESULT DirectSoundEnumerateAImpl(LPDSENUMCALLBACKA callback, void* context) {
  if (!callback) return DSERR_INVALIDPARAM;
  // The list is copied under the lock and the callbacks run without it, so a callback may change
  // the devices without upsetting the loop.
  std::vector<DirectSoundDeviceEntry> devices;
  {
    std::lock_guard<std::recursive_mutex> g(AudioLock());
    devices = DsConfigOf().devices;
  }
  for (auto& d : devices) {
    // The callback takes a non-const pointer, so it gets a local copy. Answering 0 ends the
    // listing, still with DS_OK.
    GUID guid = d.guid;
    if (!callback(d.hasGuid ? &guid : nullptr, d.description.c_str(), d.module.c_str(), context)) break;
  }
  return DS_OK;
}

HRESULT DirectSoundCreateImpl(const GUID* device, IDirectSound** out, void* outer) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return DSERR_NOAGGREGATION;
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  if (DsFails(DirectSoundStep::Create)) return DSERR_NODRIVER;
  // A null identifier means the default device and is not looked up; any other must match a listed
  // entry that has one.
  if (device) {
    bool known = false;
    for (auto& d : DsConfigOf().devices) known = known || (d.hasGuid && d.guid == *device);
    if (!known) return DSERR_NODRIVER;
  }
  auto* o = new DsObject;
  // Appended at the end, so back() is the newest object, as GetDirectSoundPrimaryState relies on.
  DsConfigOf().objects.push_back(o);
  ++DsConfigOf().alive;
  *out = o;
  return DS_OK;
}

}  // namespace

// Returns a generic function pointer, which the caller must cast back to the export's own type
// before calling it. Names are matched exactly, case included.
void (*DirectSoundExport(const char* name))() {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  if (!name || DsConfigOf().missingExports.count(name)) return nullptr;
  if (strcmp(name, "DirectSoundEnumerateA") == 0)
    return reinterpret_cast<void (*)()>(&DirectSoundEnumerateAImpl);
  if (strcmp(name, "DirectSoundCreate") == 0) return reinterpret_cast<void (*)()>(&DirectSoundCreateImpl);
  return nullptr;
}

bool DirectSoundPresent() {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  return !DsConfigOf().absent;
}

void SetDirectSoundFailure(DirectSoundStep step, bool fail) {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  // Count is not a step and would index past the array.
  if (step < DirectSoundStep::Count) DsConfigOf().fail[static_cast<int>(step)] = fail;
}

void SetDirectSoundAbsent(bool absent) {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  DsConfigOf().absent = absent;
}

void SetDirectSoundExportMissing(const char* name, bool missing) {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  if (missing)
    DsConfigOf().missingExports.insert(name);
  else
    DsConfigOf().missingExports.erase(name);
}

void SetDirectSoundDevices(const std::vector<DirectSoundDeviceEntry>& devices) {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  DsConfigOf().devices = devices;
}

// Restores settings only: live objects, their buffers and the live count stay, and existing
// buffers keep their lead.
void ResetDirectSound() {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  DsConfig& c = DsConfigOf();
  c.absent = false;
  c.missingExports.clear();
  std::fill(std::begin(c.fail), std::end(c.fail), false);
  c.devices = DefaultDsDevices();
  c.writeLead = 0;
}

void SetDirectSoundWriteLead(uint32_t bytes) {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  DsConfigOf().writeLead = bytes;
}

bool GetDirectSoundBufferState(IDirectSoundBuffer* buffer, DirectSoundBufferState* state) {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  DsBuffer* b = LiveDsBuffer(buffer);
  if (!b || !state) return false;
  b->CatchUp();
  FillDsBufferState(*b, state);
  return true;
}

bool GetDirectSoundPrimaryState(DirectSoundBufferState* state) {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  if (DsConfigOf().objects.empty() || !state) return false;
  // Looks only at the newest object, so the answer is false when just an older one has a primary
  // buffer.
  DsBuffer* p = DsConfigOf().objects.back()->Primary();
  if (!p) return false;
  FillDsBufferState(*p, state);
  return true;
}

bool SetDirectSoundBufferPositions(IDirectSoundBuffer* buffer, uint32_t play, uint32_t write) {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  DsBuffer* b = LiveDsBuffer(buffer);
  if (!b || b->primary || play >= b->ring.size() || write >= b->ring.size()) return false;
  b->CatchUp();
  b->play = play;
  // Adding the size first keeps the difference from going below zero when the write position has
  // wrapped. With size 100, play 90 and write 10, the lead is 20.
  b->lead = static_cast<uint32_t>((write + b->ring.size() - play) % b->ring.size());
  return true;
}

bool GetDirectSoundLastLock(IDirectSoundBuffer* buffer, DirectSoundLockRecord* record) {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  DsBuffer* b = LiveDsBuffer(buffer);
  if (!b || !record) return false;
  *record = b->lastLock;
  return true;
}

// Objects and buffers share one count: an object with a primary and one secondary buffer makes 3.
int DirectSoundObjectsAlive() {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  return DsConfigOf().alive;
}

}  // namespace platform

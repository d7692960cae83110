// The record of system sounds played, shared by every thread.
#include "platform/win/PlaySound.h"

#include <mutex>

namespace {

// Appends each sndPlaySoundA call to one process-wide list, which the platform functions copy out
// or empty; every access goes through PlaySoundShared and holds the record's lock.
struct PlaySoundRecord {
  std::mutex lock;
  std::vector<platform::SoundPlayed> played;
};

PlaySoundRecord& PlaySoundShared() {
  static PlaySoundRecord record;
  return record;
}

}  // namespace

int32_t sndPlaySoundA(const char* name, uint32_t flags) {
  PlaySoundRecord& r = PlaySoundShared();
  std::lock_guard<std::mutex> g(r.lock);
  r.played.push_back({name ? name : "", flags});
  return 1;
}

namespace platform {

std::vector<SoundPlayed> SoundsPlayed() {
  PlaySoundRecord& r = PlaySoundShared();
  std::lock_guard<std::mutex> g(r.lock);
  // The copy is made before g releases the lock, so the caller can read it unlocked.
  return r.played;
}

void ClearSoundsPlayed() {
  PlaySoundRecord& r = PlaySoundShared();
  std::lock_guard<std::mutex> g(r.lock);
  r.played.clear();
}

}  // namespace platform

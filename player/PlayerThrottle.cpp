// The download throttle: at most Bandwidth / 10 bytes a second across all
// streams of the instance, split evenly, refilled once a second of game
// time.
#include "core/kernel/spTime.h"
#include "player/PlayerInstance.h"

void PlayerInstance::ThrottleAddStream(PlayerInstance* self) {
  BandwidthThrottle* t = self->throttle;
  ++t->streams;
  t->share = t->budget / t->streams;
}

void PlayerInstance::ThrottleRemoveStream(PlayerInstance* self) {
  BandwidthThrottle* t = self->throttle;
  --t->streams;
  if (t->streams != 0) t->share = t->budget / t->streams;
}

INT32 PlayerInstance::ThrottleGrant(PlayerInstance* self, INT32 wanted) {
  BandwidthThrottle* t = self->throttle;
  if (t->rate == 0) return wanted;
  spTime* time = self->GetSpTime();
  REAL now = time ? time->Ops()->GetTime(time) : 0.0f;
  if (now >= t->nextRefill) {
    t->nextRefill = now >= t->nextRefill + 1 ? now + 1 : t->nextRefill + 1;
    t->budget = t->rate;
    if (t->streams > 0) t->share = t->budget / t->streams;
  }
  INT32 allowed = wanted;
  if (t->share < allowed) allowed = t->share;
  if (t->budget < allowed) allowed = t->budget;
  t->budget -= allowed;
  return allowed;
}

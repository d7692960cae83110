// The support service of the host whose pool holds a unit, and the wait
// cursor shown while a long edit of units runs (the arrow again after it).
#pragma once

#include "core/kernel/Pool.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "frame/frObject.h"

// The support service of the host of the object's pool, or null.
inline osSupSvc* SupportOf(frObject* object) {
  spInstance* host = HostOfPool(PoolOf(object));
  return host ? host->GetOsSup() : nullptr;
}

class auWaitCursor {
 public:
  explicit auWaitCursor(frObject* unit) : sup_(SupportOf(unit)) {
    if (sup_) sup_->Ops()->SetCursorShape(sup_, kCursorWait);
  }
  ~auWaitCursor() {
    if (sup_) sup_->Ops()->SetCursorShape(sup_, kCursorArrow);
  }
  auWaitCursor(const auWaitCursor&) = delete;
  auWaitCursor& operator=(const auWaitCursor&) = delete;

 private:
  static constexpr INT32 kCursorArrow = 1;
  static constexpr INT32 kCursorWait = 4;
  osSupSvc* sup_;
};

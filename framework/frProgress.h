// frProgress ('fprs'): a progress bar over the native "msctls_progress32"
// control: a range and a position inside it. It never takes the focus.
#pragma once

#include "framework/frNativeControl.h"
#include "platform/win/CommonControls.h"

constexpr UINT32 kTagProgress = MakeTag("fprs");

class frProgress : public frNativeControl {
 public:
  // The native bar under the parent window at the bounds, its range low to
  // high. The style is not used.
  frProgress(frLink* parent, const frRect& bounds, INT32 style, INT32 low, INT32 high);
  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // Null and idle consumed; a native message goes to the native procedure
  // first; every event but frROLLOVER then goes on to the widget.
  INT32 HandleEvent(frEvent* event) override;
  BOOL CanFocus() override;

  // PBM_SETPOS: the control keeps the position inside its range.
  void SetPos(INT32 position);
  // PBM_GETPOS.
  INT32 GetPos();
  // PBM_SETRANGE32.
  void SetRange(INT32 low, INT32 high);
};

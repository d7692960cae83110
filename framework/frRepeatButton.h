// frRepeatButton ('pCon'): a momentary bitmap push button that, held down,
// tells its owner again and again: once a quarter of a second after the
// press, then once per tenth of a second, counted from the press so that
// late idle events catch up. Everything done while it is held is one undo
// group. The repeat state is program-wide: one repeat runs at a time.
#pragma once

#include "framework/frPushButton.h"

constexpr UINT32 kTagRepeatButton = MakeTag("pCon");

// Seconds: the first repeat after the press, then the period.
constexpr float kRepeatDelay = 0.25f;
constexpr float kRepeatPeriod = 0.1f;

class frRepeatButton;

// The program-wide repeat state, shared by all repeat buttons. `holder`
// is the button whose press opened the undo group; the group is closed
// when it dies or loses the mouse capture as well as on a release.
struct frRepeatState {
  BOOL active = FALSE;
  float start = 0.0f;  // seconds of the clock service at the press
  INT32 count = 0;     // repeats told so far
  frRepeatButton* holder = nullptr;
};
frRepeatState& frRepeatStateOf();

class frRepeatButton : public frPushButton {
 public:
  // A momentary push button showing the bitmap, pressed or not, with the
  // command as its control id.
  frRepeatButton(frLink* parent, const frRect& bounds, UINT32 bitmap, INT32 command);
  // Ends a repeat this button holds: its undo group is closed.
  ~frRepeatButton() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // Press and double click start a repeat (when none runs), release ends
  // it, idle tells the owner as the time has come; the rest is the push
  // button's.
  INT32 HandleEvent(frEvent* event) override;

  // Closes the undo group of the active repeat and clears the state.
  static void EndRepeat();
};

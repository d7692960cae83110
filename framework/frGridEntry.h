// frGridEntry ('Gent'): one cell of a grid control. The entries of a grid
// form a doubly linked list in display order; each holds the object its cell
// shows (not owned) and a flags word whose bit 0 is the selection (the other
// bits belong to subclasses).
#pragma once

#include "framework/frTag.h"

constexpr UINT32 kTagGent = MakeTag("Gent");  // frGridEntry

// Entry flags: bit 0 selected; the others are free for subclasses.
constexpr INT32 kGridEntrySelected = 0x1;

class frGridEntry : public frTag {
 public:
  frGridEntry(void* object, INT32 flags) : flags(flags), object(object) {}

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;

  // Fields, in order.
  frGridEntry* prev = nullptr;
  frGridEntry* next = nullptr;
  INT32 flags = 0;
  void* object = nullptr;  // not owned

 private:
  friend class frGrid;
  // The entry's place in its grid's position index (valid while the
  // grid's index is).
  INT32 position_ = -1;
  // The entry is in its grid's selection list.
  BOOL noted_ = FALSE;
};

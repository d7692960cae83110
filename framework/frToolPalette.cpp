// The tool palette: its current tool, placing buttons and turning.
#include "framework/frToolPalette.h"

#include <algorithm>
#include <cstring>

#include "core/kernel/frEvent.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "framework/frApp.h"
#include "framework/frController.h"
#include "framework/frToolButton.h"
#include "framework/osPlatformWindow.h"

namespace {

constexpr const CHAR* kToolPaletteText = "ToolBar";
// The tool buttons' class tag.
constexpr UINT32 kPaletteToolButtonTag = MakeTag("tool");

}  // namespace

// The comparison is strict, so a square palette is laid out as a row.
frToolPalette::frToolPalette(frLink* parent, const frRect& bounds, UINT32 flags)
    : frFloat(parent, bounds, flags, kTagTlwn, 0),
      vertical(bounds.right - bounds.left < bounds.bottom - bounds.top) {}

UINT32 frToolPalette::GetTag() { return kTagTlwn; }

BOOL frToolPalette::IsKindOf(UINT32 tag) { return tag == kTagTlwn || frFloat::IsKindOf(tag); }

INT32 frToolPalette::HandleEvent(frEvent* event) {
  if (event && event->type == frNOTIFY) {
    // The event's value carries the sender's address. The tag is checked before the cast, and
    // notices from other kinds of control go on to the base.
    auto* button = FromLowWord<frLink>(event->value);
    if (button && button->IsKindOf(kPaletteToolButtonTag)) {
      // The pointer is borrowed: the button owns its controller and destroys it in its destructor.
      currentController = static_cast<frToolButton*>(button)->GetController();
      return 1;
    }
  }
  return frFloat::HandleEvent(event);
}

void frToolPalette::GetText(CHAR* buffer, INT32 size) {
  if (!buffer || size <= 0) return;
  // strncpy writes no terminator when the text fills the buffer, so the last byte is set by hand.
  // A size of 5 gives "Tool".
  std::strncpy(buffer, kToolPaletteText, static_cast<size_t>(size) - 1);
  buffer[size - 1] = 0;
}

void frToolPalette::PlaceNextButton(frWindow* prev, UINT32 bitmapId, frRect* rect) {
  if (!rect) return;
  INT32 size[4] = {0, 0, 0, 0};
  frApp* app = frApp::Current();
  if (osSupSvc* input = app && app->GetHost() ? app->GetHost()->GetOsSup() : nullptr)
    input->Ops()->GetBitmapSize(input, bitmapId, size);
  const INT32 width = size[2] - size[0], height = size[3] - size[1];
  if (prev) {
    const frRect p = prev->GetBounds();
    *rect = p;
    // In a row with bitmaps of 24 by 22, a first button at {0, 0} gets {0, 0, 23, 22}. The next
    // starts at 23 and gets {23, 0, 46, 22}. Only the left and top moved here survive, because
    // right and bottom are computed afresh below.
    if (vertical) {
      rect->top += p.bottom - p.top;
    } else {
      rect->left += p.right - p.left;
    }
  }
  // One pixel less along the direction: the next button's first line is
  // this one's last.
  if (vertical) {
    rect->right = rect->left + width;
    rect->bottom = rect->top + height - 1;
  } else {
    rect->right = rect->left + width - 1;
    rect->bottom = rect->top + height;
  }
}

void frToolPalette::Turn() {
  vertical = !vertical;
  // The buttons from the last child window back to the first, which is the
  // order they were made in.
  frLink* last = nullptr;
  for (frLink* c = FirstChild(); c; c = c->Next()) last = c;
  INT32 along = 0, across = 0;
  for (frLink* c = last; c; c = c->Prev()) {
    // Children that are not windows take no room.
    if (!c->IsKindOf(kTagFwin)) continue;
    auto* button = static_cast<frWindow*>(c);
    const frRect b = button->GetBounds();
    const INT32 w = b.right - b.left, h = b.bottom - b.top;
    // Each button keeps its own size; only positions change. Two buttons of 23 by 22 turned into a
    // column end at y 22 and 44, so along is 44 and across 23, and the palette becomes 23 by 44.
    if (vertical) {
      button->SetBounds(frRect{0, along, w, along + h});
      along += h;
      across = std::max(across, w);
    } else {
      button->SetBounds(frRect{along, 0, along + w, h});
      along += w;
      across = std::max(across, h);
    }
  }
  INT32 rect[4] = {0, 0, 0, 0};
  // Only the corner is used. Without a platform window it is 0, 0.
  if (osPlatformWindow* record = platformWindow) record->vtbl->GetBounds(record, rect);
  const INT32 width = vertical ? across : along, height = vertical ? along : across;
  SetBounds(frRect{rect[0], rect[1], rect[0] + width, rect[1] + height});
}

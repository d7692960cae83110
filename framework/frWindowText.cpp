// The native window text of any window object.
#include "framework/frWindowText.h"

#include "framework/osPlatformWindow.h"

// Passes native window text to and from the platform window record's operations, with null text
// set as empty.
void frWindowSetWindowText(frWindow* window, const CHAR* text) {
  osPlatformWindow* record = window ? window->platformWindow.get() : nullptr;
  if (record) record->vtbl->SetText(record, text ? text : "");
}

void frWindowGetWindowText(frWindow* window, CHAR* buffer, INT32 size) {
  if (!buffer || size <= 0) return;
  buffer[0] = 0;
  osPlatformWindow* record = window ? window->platformWindow.get() : nullptr;
  if (record) record->vtbl->GetText(record, buffer, size);
  // Ends the text even if GetText filled every byte.
  buffer[size - 1] = 0;
}

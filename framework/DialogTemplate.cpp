// The dialog-template parser: reads a DIALOG resource of the program (the
// standard non-extended layout, little-endian) into a window's caption,
// font, size and controls, and its init data into list and combo boxes.
#include "framework/DialogTemplate.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/frCheckBox.h"
#include "framework/frComboBox.h"
#include "framework/frEdit.h"
#include "framework/frIntEdit.h"
#include "framework/frListBox.h"
#include "framework/frOsButton.h"
#include "framework/frProgress.h"
#include "framework/frRadioButton.h"
#include "framework/frRealEdit.h"
#include "framework/frTabs.h"
#include "framework/frText.h"
#include "framework/frWidget.h"
#include "framework/frWindow.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"
#include "platform/win/CodePages.h"
#include "platform/win/Resources.h"

// Turns a binary dialog resource into live controls on an existing window. BuildDialogControls
// reads the header, sets the caption, picks the font, optionally places the window, then hands the
// same reader to ParseDialogItems and lastly lets ApplyDialogInitData fill the list and combo
// boxes. The steps share one cursor, so each field has to be read in resource order even when its
// value is dropped. These base units are shared state as well: they are set from the dialog's font
// and must be current before DialogUnitsToPixels runs.
DialogUnits DialogBaseUnits = {0, 0};

// Converts the far edges, not the width and height, so controls that touch in the template still
// touch in pixels. With w = 7, x = 1 and cx = 1 the edges are 7/4 = 1 and 14/4 = 3, a width of 2,
// where converting cx alone would give 1.
frRect DialogUnitsToPixels(INT32 x, INT32 y, INT32 cx, INT32 cy) {
  const INT32 w = DialogBaseUnits.width + 1;
  const INT32 h = DialogBaseUnits.height;
  // 64-bit products: a base unit of a huge font times a unit of 32767 must
  // not wrap; the result is cut back to 32 bits as the edges are.
  auto horizontal = [w](INT32 u) { return static_cast<INT32>(static_cast<int64_t>(w) * u / 4); };
  auto vertical = [h](INT32 u) { return static_cast<INT32>(static_cast<int64_t>(h) * u / 8); };
  return frRect{horizontal(x), vertical(y), horizontal(x + cx), vertical(y + cy)};
}

// --- Reading -------------------------------------------------------------------

DialogTemplateReader::DialogTemplateReader(const UINT8* bytes, UINT32 size)
    : start(bytes), pos(bytes), end(bytes + size), failed(FALSE) {}

// The failure flag is sticky: once a read runs past the end, later reads fail too, so callers may
// chain reads and test once. The comma expression sets the flag and returns FALSE; *out is left
// untouched then.
BOOL DialogTemplateReader::Read16(UINT16* out) {
  if (failed || end - pos < 2) return failed = TRUE, FALSE;
  *out = static_cast<UINT16>(pos[0] | pos[1] << 8);
  pos += 2;
  return TRUE;
}

BOOL DialogTemplateReader::Read32(UINT32* out) {
  UINT16 lo = 0, hi = 0;
  // The low word comes first. If only the high word is missing, the low one is already consumed,
  // but the reader has failed by then and *out keeps its value.
  if (!Read16(&lo) || !Read16(&hi)) return FALSE;
  *out = static_cast<UINT32>(lo) | static_cast<UINT32>(hi) << 16;
  return TRUE;
}

BOOL DialogTemplateReader::Align4() {
  // Padding is counted from the start of the resource, not from the memory address. At offset 22
  // it is (4 - 2) % 4 = 2 bytes; at offset 24 the outer % 4 turns 4 into 0.
  const UINT32 pad = static_cast<UINT32>((4 - (pos - start) % 4) % 4);
  return Skip(pad);
}

BOOL DialogTemplateReader::Skip(UINT32 count) {
  // Compares the count with the bytes left instead of advancing first, so a huge count cannot
  // carry the pointer beyond the end.
  if (failed || static_cast<uint64_t>(end - pos) < count) return failed = TRUE, FALSE;
  pos += count;
  return TRUE;
}

// Reads UTF-16 units up to and including the zero. A null text skips the string; otherwise the
// buffer must hold kDialogTextBytes.
BOOL DialogTemplateReader::ReadText(CHAR* text) {
  INT32 n = 0;
  for (;;) {
    UINT16 unit = 0;
    if (!Read16(&unit)) break;
    if (unit == 0) break;
    // Into the ANSI code page (1252); a character it lacks becomes '?'.
    UINT8 byte = '?';
    platform::WideToCp1252(static_cast<char16_t>(unit), &byte);
    // Units beyond the buffer are dropped but still consumed, so the cursor ends behind the
    // terminator, where the next field starts.
    if (text && n < kDialogTextBytes - 1) text[n++] = static_cast<CHAR>(byte);
  }
  // Terminated on failure too, so the caller can use the part read before the resource ended.
  if (text) text[n] = 0;
  return !failed;
}

// A field is either the word 0xFFFF followed by a number, or a zero-terminated string, which may
// be just its zero. An ordinal of -1 afterwards means the field was a string; an empty text with
// an ordinal set means it was a number.
BOOL DialogTemplateReader::ReadNameOrOrdinal(CHAR* text, INT32* ordinal) {
  if (text) text[0] = 0;
  if (ordinal) *ordinal = -1;
  if (failed || end - pos < 2) return failed = TRUE, FALSE;
  if (pos[0] == 0xFF && pos[1] == 0xFF) {
    UINT16 marker = 0, value = 0;
    Read16(&marker);
    if (!Read16(&value)) return FALSE;
    if (ordinal) *ordinal = value;
    return TRUE;
  }
  return ReadText(text);
}

// Reads one item and leaves the cursor behind it. On FALSE the item may be partly overwritten and
// must not be used.
BOOL ReadDialogItem(DialogTemplateReader* r, DialogItem* item) {
  UINT32 exStyle = 0;
  UINT16 box[4] = {};
  // Items start on a 4-byte boundary, and the strings of the one before can end off it. The
  // extended style is read only to get past it.
  if (!r->Align4() || !r->Read32(&item->style) || !r->Read32(&exStyle)) return FALSE;
  for (UINT16& v : box)
    if (!r->Read16(&v)) return FALSE;
  // Coordinates are signed 16-bit values: 0xFFFF is -1, not 65535.
  item->x = static_cast<INT16>(box[0]);
  item->y = static_cast<INT16>(box[1]);
  item->cx = static_cast<INT16>(box[2]);
  item->cy = static_cast<INT16>(box[3]);
  if (!r->Read16(&item->id)) return FALSE;
  if (!r->ReadNameOrOrdinal(item->className, &item->classAtom)) return FALSE;
  // A title given as a resource number is consumed and dropped, which leaves item->title empty.
  INT32 titleOrdinal = -1;
  if (!r->ReadNameOrOrdinal(item->title, &titleOrdinal)) return FALSE;
  UINT16 extra = 0;
  if (!r->Read16(&extra) || !r->Skip(extra)) return FALSE;
  return TRUE;
}

DialogControlRow DialogRowOf(const DialogItem& item) {
  // ReadNameOrOrdinal leaves -1 when the class was given by name. A name other than these two
  // still gets a placeholder, so its place in the dialog is kept.
  if (item.classAtom < 0) {
    if (std::strcmp(item.className, "SysTabControl32") == 0) return kRowTabs;
    if (std::strcmp(item.className, "msctls_progress32") == 0) return kRowProgress;
    return kRowPlaceholder;
  }
  const UINT32 low = item.style & 0xFF;
  // The predefined classes are the atoms 0x80 (button) to 0x85 (combo box), so the low four bits
  // tell them apart.
  switch (item.classAtom & 0xF) {
    case 0:  // BUTTON
      // The low style byte holds the button type: 0 and 1 are plain and default push buttons, 2
      // and 3 check boxes, 5 and 6 three-state boxes, 4 and 9 radio buttons. A style of 0x50010009
      // gives 9, a radio button.
      if (low <= 1) return kRowPushButton;
      if (low == 2 || low == 3) return kRowCheckBox;
      if (low == 5 || low == 6) return kRowCheckBox3;
      if (low == 4 || low == 9) return kRowRadioButton;
      return kRowNone;  // group boxes, user and owner-drawn buttons
    case 1:             // EDIT
      // The item number alone decides whether an edit field holds a number: 2000 to 2021 real,
      // 2040 to 2059 integer, ends included. Renumbering an item in the template can therefore
      // change its control class.
      if (item.id >= 2000 && item.id <= 2021) return kRowRealEdit;
      if (item.id >= 2040 && item.id <= 2059) return kRowIntEdit;
      return kRowEdit;
    case 2:  // STATIC
      // Type 3 is an icon, which gets no control.
      return low == 3 ? kRowNone : kRowText;
    case 3:
      return kRowListBox;
    case 5:
      return kRowComboBox;
    default:  // SCROLLBAR and atoms of no predefined class
      return kRowNone;
  }
}

UINT32 DialogEditOptions(UINT32 style) {
  UINT32 options = 0;
  if (style & kEsReadOnly) options |= kEditReadOnly;
  // The scroll bar counts only together with multi-line; on a single-line field the bit is
  // ignored.
  if (style & kEsMultiLine) {
    options |= kEditMultiLine;
    if (style & kWsVScroll) options |= kEditVScroll;
  }
  return options;
}

// --- Resources -----------------------------------------------------------------

namespace {

// Looks in the running program's own module. *size is written only on success, so callers start it
// at 0. The bytes belong to the loaded module and are not freed.
const UINT8* FindProgramResource(UINT32 type, UINT32 id, UINT32* size) {
  HRSRC found = FindResourceA(0, MAKEINTRESOURCEA(static_cast<UINT16>(id)),
                              MAKEINTRESOURCEA(static_cast<UINT16>(type)));
  if (!found) return nullptr;
  HGLOBAL loaded = LoadResource(0, found);
  if (!loaded) return nullptr;
  const void* bytes = LockResource(loaded);
  *size = SizeofResource(0, found);
  return static_cast<const UINT8*>(bytes);
}

DialogResourceFinder g_dialogResourceFinder = FindProgramResource;

}  // namespace

// Swaps the source of both the templates and the init data. Null restores the program's resources,
// and the previous finder is returned so that a caller can put it back.
DialogResourceFinder SetDialogResourceFinder(DialogResourceFinder finder) {
  DialogResourceFinder previous = g_dialogResourceFinder;
  g_dialogResourceFinder = finder ? finder : FindProgramResource;
  return previous;
}

// --- Building ------------------------------------------------------------------

namespace {

// May be null; the callers here test for that before using it.
osWinSvcFull* DialogService() { return osWinSvcLive(); }

HWND DialogNativeWindow(osPlatformWindow* record) {
  return record ? record->vtbl->GetNativeWindow(record) : 0;
}

// The parent window's platform window as it lies on the screen; false when
// it has none.
bool ParentScreenRect(frWindow* parent, INT32* rect) {
  osPlatformWindow* record = parent ? parent->platformWindow.get() : nullptr;
  if (!record || !record->window) return false;
  // An attached pane's rectangle is relative to record->window, so both corners are mapped to the
  // screen. The other kinds get screen coordinates straight from GetWindowRect.
  if (record->kind == osKindAttached) {
    osPlatformWindowNativeRect(record, rect);
    POINT a{rect[0], rect[1]};
    POINT b{rect[2], rect[3]};
    ::ClientToScreen(record->window, &a);
    ::ClientToScreen(record->window, &b);
    rect[0] = a.x;
    rect[1] = a.y;
    rect[2] = b.x;
    rect[3] = b.y;
    return true;
  }
  RECT r{};
  if (!GetWindowRect(record->window, &r)) return false;
  rect[0] = r.left;
  rect[1] = r.top;
  rect[2] = r.right;
  rect[3] = r.bottom;
  return true;
}

// The template's rectangle in pixels, placed for the window: a child pane
// keeps its own corner; another window with a parent window is centred on
// the parent's screen rectangle, never above or left of the screen, in the
// coordinates its kind is placed in.
frRect PlaceFromTemplate(frWindow* window, const frRect& converted) {
  frRect r = converted;
  frWindow* parent = window->parentWindow;
  if (!parent) return r;
  const INT32 width = r.right - r.left;
  const INT32 height = r.bottom - r.top;
  osPlatformWindow* own = window->platformWindow.get();
  // Only the size comes from the template here; the corner is the pane's present one.
  if (own && own->kind == osKindAttached) {
    const frRect current = window->GetBounds();
    return frRect{current.left, current.top, current.left + width, current.top + height};
  }
  INT32 p[4];
  if (!ParentScreenRect(parent, p)) return r;
  // Lines up the two centres. A parent from 100 to 900 has its centre at 500; a template from 0 to
  // 300 has its at 150, so left becomes 350.
  INT32 left = (p[0] + p[2]) / 2 - (r.left + r.right) / 2;
  INT32 top = (p[1] + p[3]) / 2 - (r.top + r.bottom) / 2;
  // Clamped while still in screen coordinates. After the conversion to client coordinates below, a
  // corner may rightly be negative.
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  // That place is on the screen, where a dialog is placed; a document, a
  // palette or a tip is placed in the frame's client area.
  osWinSvcFull* svc = DialogService();
  if (own && svc && svc->frameWindow &&
      (own->kind == osKindDocument || own->kind == osKindFloating || own->kind == osKindTip)) {
    POINT corner{left, top};
    ::ScreenToClient(svc->frameWindow, &corner);
    left = corner.x;
    top = corner.y;
  }
  return frRect{left, top, left + width, top + height};
}

// The control of an item's row under the window, or none.
frWidget* MakeDialogItemControl(frWindow* window, const DialogItem& item, const frRect& rect) {
  DialogLateControls* late = DialogLateControlMakers();
  const UINT32 options = DialogEditOptions(item.style);
  // A null result means the item gets no control. Number fields start at 0 and ignore the
  // template's title.
  switch (DialogRowOf(item)) {
    case kRowNone:
      return nullptr;
    case kRowTabs:
      return late->makeTabs(window, rect);
    case kRowProgress:
      return late->makeProgress(window, rect, 0, 100);
    case kRowPlaceholder:
      return new frText(window, rect, "");
    case kRowPushButton: {
      // Button type 1 is the default push button.
      frWidget* button = new frOsButton(window, rect, item.title, (item.style & 0xFF) == 1);
      // 1 and 2 are the standard IDOK and IDCANCEL numbers.
      if (item.id == 1) button->controlFlags |= kWidgetOk;
      if (item.id == 2) button->controlFlags |= kWidgetCancel;
      return button;
    }
    case kRowCheckBox:
      return new frCheckBox(window, rect, item.title, FALSE);
    case kRowCheckBox3:
      return new frCheckBox(window, rect, item.title, TRUE);
    case kRowRadioButton:
      return new frRadioButton(window, rect, item.title);
    case kRowRealEdit:
      return late->makeRealEdit(window, rect, options, 0.0f);
    case kRowIntEdit:
      return late->makeIntEdit(window, rect, options, 0);
    case kRowEdit:
      return new frEdit(window, rect, static_cast<INT32>(options), item.title);
    case kRowText:
      return new frText(window, rect, item.title);
    case kRowListBox:
      return late->makeListBox(window, rect, (item.style & kLbsSort) != 0);
    case kRowComboBox:
      // The template's height becomes the drop height. The low two style bits are 3 for a
      // drop-down list, the one kind without an editable field.
      return late->makeComboBox(window, rect, rect.bottom - rect.top, (item.style & 3) != 3);
  }
  return nullptr;
}

// A made control takes its item number, WS_GROUP and the dialog font on its
// native window, and its tip text.
void DialogControlFinish(frWidget* control, INT32 number, UINT32 style, HFONT font, UINT32 tipId) {
  // The control's number is its 1-based position in the template, not the template's item id.
  // ApplyDialogInitData looks controls up by this same number.
  control->controlId = number;
  osPlatformWindow* record = control->platformWindow.get();
  if (record && record->kind == osKindControl) {
    HWND native = DialogNativeWindow(record);
    if (style & kWsGroup)
      SetWindowLongA(native, GWL_STYLE,
                     static_cast<LONG>(static_cast<UINT32>(GetWindowLongA(native, GWL_STYLE)) | kWsGroup));
    SendMessageA(native, WM_SETFONT, static_cast<WPARAM>(font), 0);
  }
  control->SetTipTextFromResource(tipId);
}

void DialogSetCaption(frWindow* window, const CHAR* title) { window->SetText(title); }

}  // namespace

// Works in stages and does not undo earlier ones: a header cut off before the caption leaves the
// window as it was, while a later break can leave it captioned and placed but without controls.
void BuildDialogControls(frWindow* window, UINT32 dialogId, BOOL placeFlag, BOOL createControls) {
  if (!window) return;
  // Resource ids are 16 bits wide, and the tip text numbers are computed from this id as well.
  dialogId &= 0xFFFF;
  UINT32 size = 0;
  const UINT8* bytes = g_dialogResourceFinder(kDialogResourceType, dialogId, &size);
  if (!bytes) return;
  DialogTemplateReader r(bytes, size);
  UINT32 style = 0, exStyle = 0;
  UINT16 count = 0;
  UINT16 box[4] = {};
  if (!r.Read32(&style) || !r.Read32(&exStyle) || !r.Read16(&count)) return;
  for (UINT16& v : box)
    if (!r.Read16(&v)) return;
  CHAR title[kDialogTextBytes];
  // The two skipped fields are the menu and the window class; they must be consumed to reach the
  // title.
  if (!r.ReadNameOrOrdinal(nullptr, nullptr) || !r.ReadNameOrOrdinal(nullptr, nullptr) || !r.ReadText(title))
    return;
  DialogSetCaption(window, title);

  osWinSvcFull* svc = DialogService();
  HFONT font = 0;
  UINT16 points = 0;
  CHAR face[kDialogTextBytes] = "";
  // The point size and face are in the resource only with this style bit. They are read even
  // without a service, because the first item follows them.
  if (style & kDsSetFont) {
    // A font field cut off by the resource's end leaves the default font.
    if (r.Read16(&points) && r.ReadText(face) && svc) font = svc->Ops()->CreateFontFace(svc, face, points);
  }
  if (!font && svc) font = svc->Ops()->GetDefaultFont(svc);
  if (svc) {
    // Must come before any conversion of units, both for the window's own rectangle and for its
    // items. Without a service the units stay as they were.
    svc->Ops()->GetFontMetrics(svc, font, &DialogBaseUnits.width, &DialogBaseUnits.height);
    svc->Ops()->SetWindowFont(svc, DialogNativeWindow(window->platformWindow.get()), font);
  }

  if (placeFlag) {
    const frRect converted = DialogUnitsToPixels(static_cast<INT16>(box[0]), static_cast<INT16>(box[1]),
                                                 static_cast<INT16>(box[2]), static_cast<INT16>(box[3]));
    window->SetBounds(PlaceFromTemplate(window, converted));
  }

  // A reader that failed in the font fields no longer points at an item, so no controls are made.
  if (createControls && !r.failed) {
    // One element more than the items, all zero: the search in ApplyDialogInitData stops at the
    // first zero and needs one even when every item was read.
    std::vector<UINT16> itemIds(static_cast<size_t>(count) + 1, 0);
    // Has to run before the init data is applied, which needs both the item ids and the finished
    // controls.
    ParseDialogItems(window, count, &r, itemIds.data(), font, dialogId);
    ApplyDialogInitData(window, dialogId, itemIds.data());
  }
}

// Expects the reader to stand behind the header and itemIds to have room for itemCount entries.
void ParseDialogItems(frWindow* window, INT32 itemCount, DialogTemplateReader* firstItem, UINT16* itemIds,
                      HFONT font, UINT32 dialogId) {
  DialogItem item;
  for (INT32 number = 1; number <= itemCount; ++number) {
    // A damaged item ends the walk, since the next one's start is unknown. Controls already made
    // stay.
    if (!ReadDialogItem(firstItem, &item)) return;
    itemIds[number - 1] = item.id;
    const frRect rect = DialogUnitsToPixels(item.x, item.y, item.cx, item.cy);
    frWidget* control = MakeDialogItemControl(window, item, rect);
    // An item without a control still uses up its number: in a button, group box, edit sequence
    // the edit is number 3.
    if (!control) continue;
    // Each dialog has a block of 100 tip texts: item 7 of dialog 130 takes text 13007.
    DialogControlFinish(control, number, item.style, font, dialogId * 100 + static_cast<UINT32>(number));
  }
}

// Walks records of an item id, a message word that is not looked at, a 32-bit length and the data,
// and adds each string to its list or combo box in resource order.
void ApplyDialogInitData(frWindow* window, UINT32 dialogId, const UINT16* itemIds) {
  UINT32 size = 0;
  const UINT8* bytes = g_dialogResourceFinder(kDialogInitResourceType, dialogId & 0xFFFF, &size);
  if (!bytes || size == 0) return;
  DialogLateControls* late = DialogLateControlMakers();
  // Record offsets and lengths are added in 64 bits: a length near 2^32
  // must stop the walk, not wrap it back into the resource.
  uint64_t at = 0;
  while (at + 8 <= size) {
    const UINT8* h = bytes + at;
    const UINT16 id = static_cast<UINT16>(h[0] | h[1] << 8);
    // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not
    // reach a sign bit.
    const UINT32 length = static_cast<UINT32>(h[4]) | static_cast<UINT32>(h[5]) << 8 |
                          static_cast<UINT32>(h[6]) << 16 | static_cast<UINT32>(h[7]) << 24;
    // At least one byte must follow a record, such as the zero word that closes the resource. With
    // a length of 12 at offset 0, a size of 22 passes (20 < 22), while a size of 20 stops the
    // walk.
    if (at + 8 + length >= size) return;
    INT32 number = 0;
    for (INT32 i = 0; itemIds[i] != 0; ++i)
      if (itemIds[i] == id) {
        // For a repeated id the first item wins. Index 0 becomes number 1, matching the numbering
        // in ParseDialogItems.
        number = i + 1;
        break;
      }
    // An id that no item has ends the whole walk, not just this record; strings added before it
    // stay.
    if (number == 0) return;
    frWindow* control = window->FindChild(number);
    if (!control) return;
    // The data is a zero-terminated string; a text without its zero within
    // the record, or longer than a text buffer, is cut and terminated.
    CHAR text[kDialogTextBytes];
    // The check above has shown that length bytes lie inside the resource, so the copy only has to
    // be limited to the buffer.
    const UINT32 n = length < kDialogTextBytes - 1 ? length : kDialogTextBytes - 1;
    std::memcpy(text, h + 8, n);
    text[n] = 0;
    if (control->IsKindOf(kTagComboBox)) {
      if (late->addComboString) late->addComboString(control, text, 0);
    } else if (control->IsKindOf(kTagListBox)) {
      if (late->addListString) late->addListString(control, text, 0);
    } else {
      return;
    }
    // Advances by the record's full length, even when the text was cut, to land on the next
    // header.
    at += 8 + static_cast<uint64_t>(length);
  }
}

// --- The rows of the list, combo, tab, progress and number controls -----------

namespace {

frWidget* MakeDialogTabs(frWindow* parent, const frRect& r) { return new frTabs(parent, r); }
frWidget* MakeDialogProgress(frWindow* parent, const frRect& r, INT32 low, INT32 high) {
  return new frProgress(parent, r, 0, low, high);
}
frWidget* MakeDialogRealEdit(frWindow* parent, const frRect& r, UINT32 options, float value) {
  return new frRealEdit(parent, r, static_cast<INT32>(options), value);
}
frWidget* MakeDialogIntEdit(frWindow* parent, const frRect& r, UINT32 options, INT32 value) {
  return new frIntEdit(parent, r, static_cast<INT32>(options), value);
}

frWidget* MakeDialogListBox(frWindow* parent, const frRect& r, BOOL sorted) {
  return new frListBox(parent, r, sorted);
}
frWidget* MakeDialogComboBox(frWindow* parent, const frRect& r, INT32 dropHeight, BOOL editable) {
  return new frComboBox(parent, r, dropHeight, editable);
}
// The cast relies on the caller having checked the control's kind, as ApplyDialogInitData does. A
// negative result from AddString becomes FALSE.
BOOL AddDialogComboString(frWindow* combo, const CHAR* text, UINT32 data) {
  return static_cast<frComboBox*>(combo)->AddString(text, data) >= 0;
}
BOOL AddDialogListString(frWindow* list, const CHAR* text, UINT32 data) {
  return static_cast<frListBox*>(list)->AddString(text, data) >= 0;
}
// Filled by position, so the order must match the members of DialogLateControls. The make entries
// are called without a null test; the two add entries are tested first.
DialogLateControls g_dialogLateControls = {
    MakeDialogTabs,    MakeDialogProgress, MakeDialogRealEdit,   MakeDialogIntEdit,
    MakeDialogListBox, MakeDialogComboBox, AddDialogComboString, AddDialogListString,
};

}  // namespace

// Hands out the shared table itself, so a change made through the pointer affects every dialog
// built afterwards.
DialogLateControls* DialogLateControlMakers() { return &g_dialogLateControls; }

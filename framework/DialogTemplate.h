// The dialog-template parser and control factory: a window reads a DIALOG
// resource of the program itself (caption, font, size in dialog units) and
// makes one framework control per item, numbered by its place in the
// template; the init data of the same number (type 240) fills list and
// combo boxes. Dialogs, docked panels, palettes and panes are built so.
#pragma once

#include "framework/frView.h"
#include "generic/Types.h"
#include "platform/win/Gdi.h"

class frWidget;
class frWindow;

// The classes whose controls take init-data strings.
constexpr UINT32 kTagComboBox = MakeTag("fpop");
constexpr UINT32 kTagListBox = MakeTag("flst");

// Resource types the parser reads.
constexpr UINT32 kDialogResourceType = 5;        // RT_DIALOG
constexpr UINT32 kDialogInitResourceType = 240;  // RT_DLGINIT

// Template bits the parser looks at.
constexpr UINT32 kDsSetFont = 0x40;      // the header is followed by a point size and a face
constexpr UINT32 kWsGroup = 0x20000;     // carried over to a native control's style
constexpr UINT32 kEsMultiLine = 0x4;     // ES_MULTILINE
constexpr UINT32 kEsReadOnly = 0x800;    // ES_READONLY
constexpr UINT32 kWsVScroll = 0x200000;  // WS_VSCROLL
constexpr UINT32 kLbsSort = 0x2;         // LBS_SORT

// Texts of a template are converted into buffers of this many bytes, cut
// and always terminated.
constexpr INT32 kDialogTextBytes = 256;

// The average character width and the character height of the dialog font
// of the build under way: every BuildDialogControls overwrites them, and
// they mean something only during that call.
struct DialogUnits {
  INT32 width;
  INT32 height;
};
extern DialogUnits DialogBaseUnits;

// A rectangle in dialog units (left, top, width, height as the template
// holds it) in pixels by DialogBaseUnits, each edge converted on its own
// with truncating division: x by (width + 1) / 4, y by height / 8.
frRect DialogUnitsToPixels(INT32 x, INT32 y, INT32 cx, INT32 cy);

// Reads the bytes of one resource, never past its end: every read beyond it
// fails and leaves the reader failed, so a template whose counts or texts
// overrun its size stops where its bytes do.
struct DialogTemplateReader {
  const UINT8* start;
  const UINT8* pos;
  const UINT8* end;
  BOOL failed;

  DialogTemplateReader(const UINT8* bytes, UINT32 size);
  BOOL Read16(UINT16* out);
  BOOL Read32(UINT32* out);
  // Moves to the next 4-byte boundary counted from the resource's start.
  BOOL Align4();
  BOOL Skip(UINT32 count);
  // A name or ordinal field: 0xFFFF and a 16-bit ordinal (*ordinal set,
  // text empty), or a zero-terminated UTF-16 text converted into text
  // (kDialogTextBytes, cut and terminated; *ordinal -1). Text may be null.
  BOOL ReadNameOrOrdinal(CHAR* text, INT32* ordinal);
  // A zero-terminated UTF-16 text converted to the ANSI code page.
  BOOL ReadText(CHAR* text);
};

// One item of a template as the parser reads it.
struct DialogItem {
  UINT32 style;
  INT16 x, y, cx, cy;
  UINT16 id;        // the resource control id
  INT32 classAtom;  // 0x80..0x85 for a predefined class, -1 for a named one
  CHAR className[kDialogTextBytes];
  CHAR title[kDialogTextBytes];
};
// Reads the item at the reader (aligning first); false when its bytes run
// past the resource.
BOOL ReadDialogItem(DialogTemplateReader* reader, DialogItem* item);

// The control an item makes, by its class, style and resource id.
enum DialogControlRow : INT32 {
  kRowNone = 0,     // group boxes, user and owner-drawn buttons, icons, scroll bars
  kRowTabs,         // "SysTabControl32"
  kRowProgress,     // "msctls_progress32", range 0 to 100
  kRowPlaceholder,  // any other class name: an empty static text
  kRowPushButton,   // BUTTON 0 or 1 (default)
  kRowCheckBox,     // BUTTON 2 or 3, two-state
  kRowCheckBox3,    // BUTTON 5 or 6, three-state
  kRowRadioButton,  // BUTTON 4 or 9
  kRowRealEdit,     // EDIT with resource id 2000 to 2021
  kRowIntEdit,      // EDIT with resource id 2040 to 2059
  kRowEdit,         // any other EDIT
  kRowText,         // STATIC other than an icon
  kRowListBox,      // LISTBOX
  kRowComboBox,     // COMBOBOX
};
DialogControlRow DialogRowOf(const DialogItem& item);
// The edit option bits of an edit item's style.
UINT32 DialogEditOptions(UINT32 style);

// Builds the window from DIALOG resource dialogId (low 16 bits): caption,
// font and base units; with placeFlag the size (and, with a parent window,
// the position) from the template; with createControls the item controls
// and the init data. A missing resource changes nothing.
void BuildDialogControls(frWindow* window, UINT32 dialogId, BOOL placeFlag, BOOL createControls);

// Makes the controls of itemCount items under the window, numbered from 1,
// and records each item's resource control id in itemIds (itemCount + 1
// entries, the last 0). Stops at the first item whose bytes run past the
// resource; the controls made so far stay.
void ParseDialogItems(frWindow* window, INT32 itemCount, DialogTemplateReader* firstItem, UINT16* itemIds,
                      HFONT font, UINT32 dialogId);

// Appends the strings of init-data resource dialogId to the window's list
// and combo boxes, record by record, until the first record that cannot be
// applied.
void ApplyDialogInitData(frWindow* window, UINT32 dialogId, const UINT16* itemIds);

// Where the parser finds a resource of a type and number: its bytes and
// size, or null. The program's own module by default; tests and the fuzz
// target give templates of their own. Answers the finder it replaced.
typedef const UINT8* (*DialogResourceFinder)(UINT32 type, UINT32 id, UINT32* size);
DialogResourceFinder SetDialogResourceFinder(DialogResourceFinder finder);

// The makers of the list, combo, tab, progress and number-field rows and
// the string appenders of the init data: frListBox, frComboBox, frTabs,
// frProgress, frRealEdit and frIntEdit by default. A test may install
// makers of its own and put the defaults back afterwards.
struct DialogLateControls {
  frWidget* (*makeTabs)(frWindow* parent, const frRect& r);
  frWidget* (*makeProgress)(frWindow* parent, const frRect& r, INT32 low, INT32 high);
  frWidget* (*makeRealEdit)(frWindow* parent, const frRect& r, UINT32 options, float value);
  frWidget* (*makeIntEdit)(frWindow* parent, const frRect& r, UINT32 options, INT32 value);
  frWidget* (*makeListBox)(frWindow* parent, const frRect& r, BOOL sorted);
  frWidget* (*makeComboBox)(frWindow* parent, const frRect& r, INT32 dropHeight, BOOL editable);
  // Appends a string with its data to a combo box ('fpop') or a list box
  // ('flst'); false when it could not.
  BOOL (*addComboString)(frWindow* combo, const CHAR* text, UINT32 data);
  BOOL (*addListString)(frWindow* list, const CHAR* text, UINT32 data);
};
DialogLateControls* DialogLateControlMakers();

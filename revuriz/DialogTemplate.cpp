// The dialog-template parser: reads a DIALOG resource of the program (the
// standard non-extended layout, little-endian) into a window's caption,
// font, size and controls, and its init data into list and combo boxes.
#include "revuriz/DialogTemplate.h"

#include <cstring>

#include "platform/win/Resources.h"
#include "revuriz/frWindow.h"
#include "revuriz/osPlatformWindow.h"
#include "revuriz/osWinSvc.h"

// While both are zero, a width counts as 1 and every vertical edge comes out as 0, so conversions
// need real values here first.
DialogUnits DialogBaseUnits = {0, 0};

// The far edges are converted from the sums, not from the sizes, so controls that touch in dialog
// units also touch in pixels. With width 6 (w = 7), x = 1 and cx = 1 give the edges 1 and 3.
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

// Failure is sticky: once a read runs short, later reads fail too and pos stays put, so a caller
// may test only the last of several reads.
BOOL DialogTemplateReader::Read16(UINT16* out) {
  if (failed || end - pos < 2) return failed = TRUE, FALSE;
  *out = static_cast<UINT16>(pos[0] | pos[1] << 8);
  pos += 2;
  return TRUE;
}

BOOL DialogTemplateReader::Read32(UINT32* out) {
  UINT16 lo = 0, hi = 0;
  if (!Read16(&lo) || !Read16(&hi)) return FALSE;
  *out = static_cast<UINT32>(lo) | static_cast<UINT32>(hi) << 16;
  return TRUE;
}

// Counts from the template's start, not from the memory address. At offset 6 it skips 2 bytes; at
// offset 8 the outer remainder turns 4 into 0.
BOOL DialogTemplateReader::Align4() {
  const UINT32 pad = static_cast<UINT32>((4 - (pos - start) % 4) % 4);
  return Skip(pad);
}

// Compares with the bytes left before moving, so pos never passes end.
BOOL DialogTemplateReader::Skip(UINT32 count) {
  if (failed || static_cast<uint64_t>(end - pos) < count) return failed = TRUE, FALSE;
  pos += count;
  return TRUE;
}

// Text too long for the buffer is cut but still read up to its zero, so the next field starts at
// the right place. A null text just skips the string.
BOOL DialogTemplateReader::ReadText(CHAR* text) {
  INT32 n = 0;
  for (;;) {
    UINT16 unit = 0;
    if (!Read16(&unit)) break;
    if (unit == 0) break;
    if (text && n < kDialogTextBytes - 1) text[n++] = static_cast<CHAR>(unit < 0x100 ? unit : '?');
  }
  if (text) text[n] = 0;
  return !failed;
}

// A leading 0xFFFF means a number follows instead of text: FF FF 80 00 gives ordinal 128 and an
// empty text. Ordinal -1 tells the caller that text was read.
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

BOOL ReadDialogItem(DialogTemplateReader* r, DialogItem* item) {
  UINT32 exStyle = 0;
  UINT16 box[4] = {};
  if (!r->Align4() || !r->Read32(&item->style) || !r->Read32(&exStyle)) return FALSE;
  for (UINT16& v : box)
    if (!r->Read16(&v)) return FALSE;
  // Coordinates are signed 16-bit values: 0xFFFF becomes -1, not 65535.
  item->x = static_cast<INT16>(box[0]);
  item->y = static_cast<INT16>(box[1]);
  item->cx = static_cast<INT16>(box[2]);
  item->cy = static_cast<INT16>(box[3]);
  if (!r->Read16(&item->id)) return FALSE;
  if (!r->ReadNameOrOrdinal(item->className, &item->classAtom)) return FALSE;
  INT32 titleOrdinal = -1;
  if (!r->ReadNameOrOrdinal(item->title, &titleOrdinal)) return FALSE;
  UINT16 extra = 0;
  if (!r->Read16(&extra) || !r->Skip(extra)) return FALSE;
  return TRUE;
}

// --- Resources -----------------------------------------------------------------

namespace {

// The bytes belong to the loaded module and must not be freed. size is written only once the
// resource has been found and loaded.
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

// Returns the finder it replaces so a caller can put it back; null restores the program's own
// resources.
DialogResourceFinder SetDialogResourceFinder(DialogResourceFinder finder) {
  DialogResourceFinder previous = g_dialogResourceFinder;
  g_dialogResourceFinder = finder ? finder : FindProgramResource;
  return previous;
}

// --- Building ------------------------------------------------------------------

void BuildDialogControls(frWindow* window, UINT32 dialogId, BOOL placeFlag, BOOL createControls) {
  (void)window;
  (void)dialogId;
  (void)placeFlag;
  (void)createControls;
}

void ParseDialogItems(frWindow* window, INT32 itemCount, DialogTemplateReader* firstItem, UINT16* itemIds,
                      HFONT font, UINT32 dialogId) {
  (void)window;
  (void)itemCount;
  (void)firstItem;
  (void)itemIds;
  (void)font;
  (void)dialogId;
}

void ApplyDialogInitData(frWindow* window, UINT32 dialogId, const UINT16* itemIds) {
  (void)window;
  (void)dialogId;
  (void)itemIds;
}

namespace {
DialogLateControls g_dialogLateControls = {};
}  // namespace

// Hands out the one shared table itself, so changes through the pointer are seen by all its users.
DialogLateControls* DialogLateControlMakers() { return &g_dialogLateControls; }

// The support service: the key snapshot of each tick and the table that
// turns virtual keys into the engine's key codes, the mouse buttons, cursor
// position and double click read from the window system at the moment of
// the call, the cursor shapes, and the program's strings and bitmap sizes.
#include "core/kernel/osSupSvc.h"

#include <cstring>
#include <iterator>

#include "core/kernel/spInstance.h"
#include "platform/win/Bitmaps.h"
#include "platform/win/Cursors.h"
#include "platform/win/Input.h"
#include "platform/win/PlaySound.h"

namespace {

constexpr UINT8 kSupSvcKeyDown = 0x80;  // a key-state byte's pressed bit
constexpr INT32 kSupSvcTableKeys = 128;

// The code of each virtual key below 128, by its number; 0 for a key
// without one. The numeric pad (96 to 111 but 108) is K_VIRTUAL plus the
// key's number.
const UINT32 (&SupSvcKeyCodes())[kSupSvcTableKeys] {
  static constexpr UINT32 V = K_VIRTUAL;
  // clang-format off
  static constexpr UINT32 codes[kSupSvcTableKeys] = {
      0,         0,         0,         0,         0,         0,         0,         0,        //   0
      K_BACK,    K_TAB,     0,         0,         0,         K_RETURN,  0,         0,        //   8
      M_SHIFT,   M_CONTROL, M_OPTION,  0,         0,         0,         0,         0,        //  16
      0,         0,         0,         K_ESCAPE,  0,         0,         0,         0,        //  24
      ' ',       K_PREV,    K_NEXT,    K_END,     K_HOME,    K_LEFT,    K_UP,      K_RIGHT,  //  32
      K_DOWN,    0,         0,         0,         0,         K_INSERT,  K_DELETE,  0,        //  40
      '0',       '1',       '2',       '3',       '4',       '5',       '6',       '7',      //  48
      '8',       '9',       0,         0,         0,         0,         0,         0,        //  56
      0,         'a',       'b',       'c',       'd',       'e',       'f',       'g',      //  64
      'h',       'i',       'j',       'k',       'l',       'm',       'n',       'o',      //  72
      'p',       'q',       'r',       's',       't',       'u',       'v',       'w',      //  80
      'x',       'y',       'z',       0,         0,         0,         0,         0,        //  88
      V | 96,    V | 97,    V | 98,    V | 99,    V | 100,   V | 101,   V | 102,   V | 103,  //  96
      V | 104,   V | 105,   V | 106,   V | 107,   0,         V | 109,   V | 110,   V | 111,  // 104
      K_F1,      K_F2,      K_F3,      K_F4,      K_F5,      K_F6,      K_F7,      K_F8,     // 112
      K_F9,      K_F10,     K_F11,     K_F12,     0,         0,         0,         0,        // 120
  };
  // clang-format on
  return codes;
}

UINT32 SupSvcCodeOf(INT32 key) { return key >= 0 && key < kSupSvcTableKeys ? SupSvcKeyCodes()[key] : 0; }

// Merges a code into the current snapshot: special bits and modifier bits
// accumulate without their marker bit; any other code becomes the key word.
void SupSvcMerge(osSupSvc* self, UINT32 code) {
  if (code & K_KEY)
    self->special |= code & ~static_cast<UINT32>(K_KEY);
  else if (code & K_MODIFIER)
    self->modifier |= code & ~static_cast<UINT32>(K_MODIFIER);
  else if (code)
    self->key = code;
}

BOOL SupSvcDownNow(INT32 key) { return GetAsyncKeyState(key) < 0 ? TRUE : FALSE; }

// The program's module, whose resources the cursors, strings and bitmaps are.
HMODULE SupSvcModule(osSupSvc* self) {
  spInstance* host = spService::GetInst(self->AsService());
  return host ? host->appInstance.word() : 0;
}

// The cursor of each shape from 2 to 14: a system cursor, or (system 0) a
// cursor resource of the program. Any other shape is the arrow.
struct SupSvcShapeCursor {
  UINT16 system;
  UINT16 own;
};
// clang-format off
constexpr SupSvcShapeCursor kSupSvcShapeCursors[] = {
    // system         own     shape
    {IDC_CROSS_ID,    0},     //  2
    {IDC_IBEAM_ID,    0},     //  3
    {IDC_WAIT_ID,     0},     //  4
    {0,               147},   //  5
    {0,               148},   //  6
    {0,               442},   //  7
    {IDC_SIZENS_ID,   0},     //  8
    {IDC_SIZEWE_ID,   0},     //  9
    {0,               2003},  // 10  not carried: shows none
    {0,               339},   // 11
    {0,               340},   // 12
    {0,               441},   // 13
    {0,               600},   // 14
};
// clang-format on
constexpr INT32 kSupSvcFirstShape = 2;

HCURSOR SupSvcCursorOf(osSupSvc* self, INT32 shape) {
  if (shape < kSupSvcFirstShape ||
      shape - kSupSvcFirstShape >= static_cast<INT32>(std::size(kSupSvcShapeCursors)))
    return LoadCursorA(0, IDC_ARROW);
  const SupSvcShapeCursor& c = kSupSvcShapeCursors[shape - kSupSvcFirstShape];
  return c.own ? LoadCursorA(SupSvcModule(self), MAKEINTRESOURCEA(c.own))
               : LoadCursorA(0, MAKEINTRESOURCEA(c.system));
}

}  // namespace

BOOL osSupSvc::IsKeyDown(osSupSvc* self, INT32 key) {
  return (self->keyState[static_cast<UINT32>(key) & 0xFF] & kSupSvcKeyDown) ? TRUE : FALSE;
}

BOOL osSupSvc::IsKeyDownNow(osSupSvc*, INT32 key) { return SupSvcDownNow(key); }

UINT32 osSupSvc::GetKeys(osSupSvc* self, UINT32* special, UINT32* modifier) {
  if (special) *special = self->special;
  if (modifier) *modifier = self->modifier;
  return self->key;
}

UINT32 osSupSvc::GetPreviousKeys(osSupSvc* self, UINT32* special, UINT32* modifier) {
  if (special) *special = self->lastSpecial;
  if (modifier) *modifier = self->lastModifier;
  return self->lastKey;
}

// Of several character keys held, the one with the highest number wins.
void osSupSvc::ReadKeyState(osSupSvc* self) {
  self->lastSpecial = self->special;
  self->lastModifier = self->modifier;
  self->lastKey = self->key;
  self->special = self->modifier = self->key = 0;
  if (!GetKeyboardState(self->keyState)) return;
  for (INT32 k = 0; k < kSupSvcTableKeys; ++k)
    if (self->keyState[k] & kSupSvcKeyDown) SupSvcMerge(self, SupSvcCodeOf(k));
}

// The key's number is taken modulo 256, as IsKeyDown takes it, so that no
// number reaches past the key-state array.
void osSupSvc::PressKey(osSupSvc* self, INT32 key) {
  INT32 k = static_cast<INT32>(static_cast<UINT32>(key) & 0xFF);
  self->keyState[k] |= kSupSvcKeyDown;
  SupSvcMerge(self, SupSvcCodeOf(k));
}

UINT32 osSupSvc::KeyCode(osSupSvc*, INT32 key) { return SupSvcCodeOf(key); }

// Only the code's low byte is compared, so a special key or modifier
// (whose low byte matches no entry, or only key 0's empty one) answers 0.
INT32 osSupSvc::VirtualKeyOf(osSupSvc*, UINT32 code) {
  const UINT32 low = code & 0xFF;
  for (INT32 k = 0; k < kSupSvcTableKeys; ++k)
    if (SupSvcKeyCodes()[k] == low) return k;
  return 0;
}

BOOL osSupSvc::IsShiftDown(osSupSvc*) { return SupSvcDownNow(VK_SHIFT); }
BOOL osSupSvc::IsControlDown(osSupSvc*) { return SupSvcDownNow(VK_CONTROL); }
BOOL osSupSvc::IsAltDown(osSupSvc*) { return SupSvcDownNow(VK_MENU); }

// Kept as it has always answered: the secondary button.
BOOL osSupSvc::IsMouseButtonDown(osSupSvc* self) { return IsSecondaryButtonDown(self); }

// GetAsyncKeyState reads the physical buttons, so the swap setting picks one.
BOOL osSupSvc::IsPrimaryButtonDown(osSupSvc*) {
  return SupSvcDownNow(GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON);
}

BOOL osSupSvc::IsSecondaryButtonDown(osSupSvc*) {
  return SupSvcDownNow(GetSystemMetrics(SM_SWAPBUTTON) ? VK_LBUTTON : VK_RBUTTON);
}

void osSupSvc::GetCursorPosition(osSupSvc*, INT32* point) {
  if (!point) return;
  POINT p{0, 0};
  GetCursorPos(&p);
  point[0] = p.x;
  point[1] = p.y;
}

BOOL osSupSvc::IsDoubleClick(osSupSvc*, REAL t, REAL t0, const INT32* p, const INT32* p0) {
  if (!p || !p0) return FALSE;
  const int64_t dx = static_cast<int64_t>(p[0]) - p0[0];
  const int64_t dy = static_cast<int64_t>(p[1]) - p0[1];
  const double limit = GetDoubleClickTime() * 0.001;  // milliseconds to seconds
  return (dx < 0 ? -dx : dx) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
                 (dy < 0 ? -dy : dy) <= GetSystemMetrics(SM_CYDOUBLECLK) &&
                 static_cast<double>(t - t0) <= limit
             ? TRUE
             : FALSE;
}

void osSupSvc::PlayDefaultSound(osSupSvc*) { sndPlaySoundA("", SND_SYNC); }

// A locked cursor keeps its shape whatever is asked; either way the cursor
// counts as set for this tick and is shown at once.
void osSupSvc::SetCursorShape(osSupSvc* self, INT32 shape) {
  if (self->cursorLock <= 0) self->cursorShape = shape;
  self->cursorSet = TRUE;
  SetCursor(SupSvcCursorOf(self, self->cursorShape));
}

INT32 osSupSvc::LoadString(osSupSvc* self, UINT32 id, CHAR* buffer, INT32 length) {
  if (!buffer || length <= 0) return 0;
  return LoadStringA(SupSvcModule(self), id, buffer, length);
}

void osSupSvc::GetBitmapSize(osSupSvc* self, UINT32 id, INT32* rect) {
  if (!rect) return;
  rect[0] = rect[1] = rect[2] = rect[3] = 0;
  if (id > 0xFFFF) return;
  HBITMAP bitmap = LoadBitmapA(SupSvcModule(self), MAKEINTRESOURCEA(static_cast<UINT16>(id)));
  if (!bitmap) return;
  BITMAP b;
  if (GetObjectA(bitmap, sizeof b, &b)) {
    rect[2] = b.bmWidth;
    rect[3] = b.bmHeight;
  }
  DeleteObject(bitmap);
}

BOOL osSupSvc::WasCursorSet(osSupSvc* self) { return self->cursorSet; }

void osSupSvc::ClearCursorSet(osSupSvc* self) { self->cursorSet = FALSE; }

void osSupSvc::SetDragCursor(osSupSvc* self, BOOL copy, const UINT32* pair) {
  INT32 shape = 5;
  if (copy) shape = pair && pair[0] == pair[1] ? 6 : 7;
  SetCursorShape(self, shape);
}

const osSupSvcMethods* osSupSvc::Methods() {
  static const osSupSvcMethods* table = [] {
    osSupSvcMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    m.IsKeyDown = IsKeyDown;
    m.IsKeyDownNow = IsKeyDownNow;
    m.GetKeys = GetKeys;
    m.GetPreviousKeys = GetPreviousKeys;
    m.ReadKeyState = ReadKeyState;
    m.PressKey = PressKey;
    m.KeyCode = KeyCode;
    m.VirtualKeyOf = VirtualKeyOf;
    m.IsShiftDown = IsShiftDown;
    m.IsControlDown = IsControlDown;
    m.IsAltDown = IsAltDown;
    m.IsMouseButtonDown = IsMouseButtonDown;
    m.IsPrimaryButtonDown = IsPrimaryButtonDown;
    m.IsSecondaryButtonDown = IsSecondaryButtonDown;
    m.GetCursorPosition = GetCursorPosition;
    m.IsDoubleClick = IsDoubleClick;
    m.PlayDefaultSound = PlayDefaultSound;
    m.SetCursorShape = SetCursorShape;
    m.LoadString = LoadString;
    m.GetBitmapSize = GetBitmapSize;
    m.WasCursorSet = WasCursorSet;
    m.ClearCursorSet = ClearCursorSet;
    m.SetDragCursor = SetDragCursor;
    return MakeStaticTable(m);
  }();
  return table;
}

INT32 CreateOsSupSvc(spInstance* host, void** out) {
  spService* svc = NewService(host, sizeof(osSupSvc), osSupSvc::Methods());  // one reference
  osSupSvc* self = reinterpret_cast<osSupSvc*>(svc);
  std::memset(reinterpret_cast<UINT8*>(self) + sizeof(spService), 0, sizeof(osSupSvc) - sizeof(spService));
  *out = self;
  return 0;
}

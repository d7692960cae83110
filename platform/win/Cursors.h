// Mouse cursors in the shape the engine sets them: the system's shapes and
// cursor resources of a module, loaded once and shown with SetCursor. There
// is no screen: the test driver reads which cursor is shown.
//
// A cursor resource is an entry of type RT_CURSOR in the module's tables;
// its bytes (the picture) are kept as they are and never drawn.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/Library.h"
#include "platform/win/Resources.h"

typedef HANDLE HCURSOR;  // 0 is none

// The system's shapes, asked for with module 0.
constexpr uint16_t IDC_ARROW_ID = 32512;
constexpr uint16_t IDC_IBEAM_ID = 32513;
constexpr uint16_t IDC_WAIT_ID = 32514;
constexpr uint16_t IDC_CROSS_ID = 32515;
constexpr uint16_t IDC_SIZEWE_ID = 32644;
constexpr uint16_t IDC_SIZENS_ID = 32645;
inline const char* const IDC_ARROW = MAKEINTRESOURCEA(IDC_ARROW_ID);
inline const char* const IDC_IBEAM = MAKEINTRESOURCEA(IDC_IBEAM_ID);
inline const char* const IDC_WAIT = MAKEINTRESOURCEA(IDC_WAIT_ID);
inline const char* const IDC_CROSS = MAKEINTRESOURCEA(IDC_CROSS_ID);
inline const char* const IDC_SIZEWE = MAKEINTRESOURCEA(IDC_SIZEWE_ID);
inline const char* const IDC_SIZENS = MAKEINTRESOURCEA(IDC_SIZENS_ID);

// With module 0 and one of the IDC_ numbers: that system cursor. Otherwise
// the module's cursor resource of that name (module 0: the calling
// module's own, as for every resource). Loading a cursor again gives the
// same handle; loaded cursors live as long as the process. 0 when there is
// no such cursor.
HCURSOR LoadCursorA(HMODULE module, const char* name);
// Shows the cursor (0: none) and answers the one shown before. A handle
// that names no cursor shows none.
HCURSOR SetCursor(HCURSOR cursor);

namespace platform {

// The cursor shown: none (cursor 0), a system shape (system true, id its
// IDC_ number) or a module's resource (its integer name, 0 for a named one).
struct CursorShown {
  HCURSOR cursor;
  bool system;
  uint32_t id;
};
CursorShown ShownCursor();
// Shows no cursor (the loaded cursors stay loaded).
void CursorReset();

}  // namespace platform

KEMRA_PLATFORM_API_END

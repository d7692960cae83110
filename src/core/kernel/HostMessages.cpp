// Message boxes, the log file, resources and OutputPrintf of the authoring
// side. The log handle, the logging switch and the application pointer are
// unguarded process-wide state of the user-interface thread.
//
// Every text is formatted into kHostMessageBytes with a bound (a longer one
// is cut to kHostMessageBytes - 1 characters) and written with "%s", so a
// text holding "%" reaches the log and the boxes unchanged.
#include "core/kernel/HostMessages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/kernel/AuthoringApp.h"
#include "core/kernel/HostOutput.h"
#include "core/kernel/spInstance.h"
#include "platform/Clock.h"
#include "platform/win/CrtFiles.h"
#include "platform/win/User.h"

namespace {

constexpr const CHAR* kLogFileName = "kemra.log";

CRTFILE gHostLogFile = 0;
BOOL gOutputLogging = FALSE;

void FormatHostMessage(CHAR (&text)[kHostMessageBytes], const CHAR* format, va_list args) {
  if (!format || std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = 0;
}

HMODULE HostModuleOf(spInstance* host) { return host ? host->appInstance.word() : 0; }

// The message box of ShowMessageF and AskMessageF; in batch mode the text is
// logged and the answer is 0.
INT32 ShowHostMessageBox(AuthoringApp* app, const CHAR* text, UINT32 buttons) {
  if (app->IsBatchMode()) {
    LogF("%s", text);
    return 0;
  }
  CHAR caption[kMessageCaptionBytes];
  GetMessageCaption(caption);
  return MessageBoxA(app->GetMainWindow(), text, caption, buttons);
}

}  // namespace

BOOL GetMessageCaption(CHAR* buffer) {
  AuthoringApp* app = GetAuthoringApp();
  if (app && LoadStringA(HostModuleOf(app->GetHost()), kMessageCaptionId, buffer, kMessageCaptionBytes) > 0)
    return TRUE;
  std::snprintf(buffer, kMessageCaptionBytes, "%s", kBuiltInCaption);
  return FALSE;
}

INT32 ShowMessageF(const CHAR* format, ...) {
  AuthoringApp* app = GetAuthoringApp();
  if (!app) return 0;
  CHAR text[kHostMessageBytes];
  va_list args;
  va_start(args, format);
  FormatHostMessage(text, format, args);
  va_end(args);
  return ShowHostMessageBox(app, text, MB_OK);
}

BOOL AskMessageF(const CHAR* format, ...) {
  AuthoringApp* app = GetAuthoringApp();
  if (!app) return FALSE;
  CHAR text[kHostMessageBytes];
  va_list args;
  va_start(args, format);
  FormatHostMessage(text, format, args);
  va_end(args);
  return ShowHostMessageBox(app, text, MB_OKCANCEL) == IDOK;
}

INT32 ShowMessageRes(UINT32 id) {
  AuthoringApp* app = GetAuthoringApp();
  if (!app) return 0;
  CHAR text[kMessageCaptionBytes];
  if (LoadStringA(HostModuleOf(app->GetHost()), id, text, sizeof text) <= 0) return 0;
  return ShowMessageF("%s", text);
}

void OpenLogFile(BOOL append) {
  if (!gHostLogFile) gHostLogFile = CrtOpen(kLogFileName, append ? "a" : "w");
}

void LogF(const CHAR* format, ...) {
  OpenLogFile(FALSE);
  if (!gHostLogFile) return;
  CHAR stamp[16];
  const int stampLength = std::snprintf(stamp, sizeof stamp, "%8u: ", timeGetTime());
  CHAR text[kHostMessageBytes];
  va_list args;
  va_start(args, format);
  FormatHostMessage(text, format, args);
  va_end(args);
  CrtWrite(stamp, static_cast<UINT32>(stampLength), gHostLogFile);
  CrtWrite(text, static_cast<UINT32>(std::strlen(text)), gHostLogFile);
}

INT32 CloseLogFile() {
  if (!gHostLogFile) return 0;
  const INT32 result = CrtClose(gHostLogFile);
  gHostLogFile = 0;
  return result;
}

HGLOBAL LoadResourceData(spInstance* host, HMODULE module, UINT32 typeCode, UINT32 id, UINT32* size) {
  *size = 0;
  if (!module) module = HostModuleOf(host);
  const CHAR typeName[5] = {static_cast<CHAR>(typeCode), static_cast<CHAR>(typeCode >> 8),
                            static_cast<CHAR>(typeCode >> 16), static_cast<CHAR>(typeCode >> 24), 0};
  const HRSRC found =
      id <= 0xFFFF ? FindResourceA(module, MAKEINTRESOURCEA(static_cast<uint16_t>(id)), typeName) : 0;
  const HGLOBAL loaded = found ? LoadResource(module, found) : 0;
  if (loaded) *size = SizeofResource(module, found);
  return loaded;
}

const void* LockResourceData(HGLOBAL handle) { return handle ? LockResource(handle) : nullptr; }

// Resources are not locked: their bytes stay put while the module is loaded.
void UnlockResourceData(HGLOBAL) {}

void FreeResourceData(HGLOBAL handle) {
  if (handle) FreeResource(handle);
}

INT32 OutputPrintf(spInstance* host, const CHAR* format, ...) {
  CHAR text[kHostMessageBytes];
  va_list args;
  va_start(args, format);
  FormatHostMessage(text, format, args);
  va_end(args);
  if (gOutputLogging) {
    LogF("%s", text);
    const size_t length = std::strlen(text);
    if (length == 0 || text[length - 1] != '\n') LogF("\n");
  }
  return host ? HostOutput(host, text) : 0;
}

void SetOutputLogging(BOOL on) { gOutputLogging = on; }

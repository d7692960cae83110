// File types, documentation, web links and the update check.
#include "revuriz/BuilderAppWeb.h"

#include "revuriz/BuilderApp.h"

BOOL RegisterFileType(const CHAR*, const CHAR*, const CHAR*, const CHAR*, const CHAR*) { return FALSE; }
void ParseUpdateVersionFile(const uint8_t*, size_t, UpdateVersionFile* out) {
  out->version[0] = 0;
  out->page[0] = 0;
}
BOOL IsNewerVersion(const CHAR*) { return FALSE; }
BOOL UpdateCheckDue(UINT32 now, UINT32 last) {
  return static_cast<int64_t>(now) - static_cast<int64_t>(last) > kUpdateCheckInterval;
}
void RunStartupUpdateCheck(BuilderApp*) {}

void BuilderApp::RegisterFileTypes() {}
void BuilderApp::OpenWebLink(UINT32) {}
void BuilderApp::ShowDocumentation() {}
void BuilderApp::CheckForUpdate(BOOL) {}
void BuilderApp::CheckForUpdateDaily() {}
void BuilderApp::OnUpdateDownloaded(const CHAR*) {}

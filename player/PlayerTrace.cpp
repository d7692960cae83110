// The trace writer of the player configuration.
#include "player/PlayerTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/kernel/exSys.h"
#include "platform/Clock.h"
#include "platform/win/CrtFiles.h"
#include "player/PlayerInstance.h"

namespace {
CRTFILE g_log = 0;
}  // namespace

void PlayerLogF(const CHAR* format, ...) {
  PlayerInstance* p = CurrentPlayerInstance();
  if (!p || !p->GetExSys() || !p->settings || p->settings->Trace == 0) return;
  if (!g_log) g_log = CrtOpen("kemra.log", p->settings->Trace == 2 ? "a" : "w");
  if (!g_log) return;  // tried again on the next line
  CHAR line[2048 + 16];
  int n = std::snprintf(line, 16, "%8u: ", timeGetTime());
  if (n < 0) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(line + n, 2048, format, args);
  va_end(args);
  CrtWrite(line, static_cast<uint32_t>(std::strlen(line)), g_log);
  CrtFlush(g_log);
}

void PlayerCloseTraceLog() {
  if (g_log) CrtClose(g_log);
  g_log = 0;
}

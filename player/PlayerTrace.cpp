// The trace writer of the player configuration.
#include "player/PlayerTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/objects/Object.h"
#include "core/scene/geometry/Geometry.h"
#include "platform/Clock.h"
#include "platform/win/CrtFiles.h"
#include "player/PlayerInstance.h"

namespace {
// Writes trace lines to a log that is opened on first use and flushed after each line. The handle
// is shared by the process and stays null until an instance that traces writes. The tree dump
// follows child, sibling and parent links and sends one line per object through the same writer.
CRTFILE g_log = 0;
}  // namespace

BOOL PlayerTracing() {
  PlayerInstance* p = CurrentPlayerInstance();
  return p && p->GetExSys() && p->settings && p->settings->Trace != 0;
}

void PlayerLogF(const CHAR* format, ...) {
  if (!PlayerTracing()) return;
  PlayerInstance* p = CurrentPlayerInstance();
  if (!g_log) g_log = CrtOpen("kemra.log", p->settings->Trace == 2 ? "a" : "w");
  if (!g_log) return;  // tried again on the next line
  CHAR line[2048 + 16];
  int n = std::snprintf(line, 16, "%8u: ", timeGetTime());
  if (n < 0) return;
  va_list args;
  va_start(args, format);
  // The clock prefix takes at most 12 characters, so it and these 2048 bytes fit the buffer;
  // longer text is cut, its newline included.
  std::vsnprintf(line + n, 2048, format, args);
  va_end(args);
  CrtWrite(line, static_cast<uint32_t>(std::strlen(line)), g_log);
  CrtFlush(g_log);
}

void PlayerCloseTraceLog() {
  if (g_log) CrtClose(g_log);
  g_log = 0;
}

namespace {

void DumpLine(Object* o, INT32 depth) {
  // Deeper levels keep this indentation, so that the class, the name and the
  // address still fit the 2048 bytes of a line.
  constexpr INT32 kIndentLimit = 360;
  static CHAR indent[kIndentLimit * 5 + 1];
  // At 360 levels the indentation takes 1800 bytes, leaving 247 for the rest.
  const INT32 levels = depth < kIndentLimit ? depth : kIndentLimit;
  for (INT32 i = 0; i < levels; ++i) std::memcpy(indent + 5 * i, "|    ", 5);
  indent[5 * levels] = 0;
  const spClass* cls = o->GetClass();
  CHAR name[kIdentSize] = {};
  o->Ops()->GetName(o, name);
  PlayerLogF("%s%s %s %x\n", indent, cls && cls->className ? cls->className.get() : "", name,
             static_cast<UINT32>(reinterpret_cast<uintptr_t>(o)));
}

}  // namespace

void PlayerDumpTree(Object* root) {
  if (!root || !PlayerTracing()) return;
  DumpLine(root, 0);
  Object* o = root->hChild;
  INT32 depth = 1;
  while (o) {
    DumpLine(o, depth);
    if (o->hChild && depth < kGeometryMaxDepth) {
      o = o->hChild;
      ++depth;
      continue;
    }
    // Climbs to the nearest ancestor with a next sibling: from a last child at depth 2 to its
    // parent at depth 1. Stopping at root keeps root's own siblings out.
    while (o && o != root && !o->hNext) {
      o = o->hParent;
      --depth;
    }
    o = (o && o != root && depth > 0) ? o->hNext.get() : nullptr;
  }
}

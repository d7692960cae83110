// The hand-over between the desktop tools: finding a tool's window, sending
// it a message and taking its reply, and the tool link that serves typed
// messages with its handlers.
#include "revuriz/ToolLink.h"

#include <cstring>
#include <string>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "framework/frApp.h"
#include "framework/osWinSvc.h"
#include "platform/win/Atoms.h"
#include "platform/win/Desktop.h"

namespace {

// The reply a SendToTool waits for: whom it waits for, and the last 'Rply'
// that process sent back during the wait. Messages reach the tool link on
// the user-interface thread only, so one record serves the process; a send
// made while another waits (from a handler) keeps the outer one's record
// aside until it is done.
struct ToolReplyWait {
  bool waiting = false;
  int32_t process = 0;  // the process the message went to
  bool pending = false;
  std::string reply;
};

ToolReplyWait gToolReplyWait;
ToolReplyCounts gToolReplyCounts{0, 0};

// The frame window of this tool (the sender named in its messages), or 0.
HWND ToolFrameWindow() {
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  osWinSvcFull* svc = host ? OsWinSvcOf(host) : nullptr;
  return svc ? svc->frameWindow : 0;
}

struct ToolPropertySearch {
  UINT32 type;
  HWND found;
};

int32_t MatchToolProperty(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<ToolPropertySearch*>(lParam);
  if (GetPropA(window, kToolTypeProperty) != search->type) return 1;
  search->found = window;
  return 0;
}

void FreeToolBlock(void* block) {
  if (block) PoolOf(block)->vtbl->ReleaseBlock(PoolOf(block), block);
}

}  // namespace

void ToolLink::OnToolMessage(const ToolMessage& m) {
  if (m.length && !m.data) return;
  if (m.kind == kToolKindReply) {
    ToolReplyWait& w = gToolReplyWait;
    const HWND sender = static_cast<HWND>(m.sender);
    if (!w.waiting || !sender || platform::WindowProcess(sender) != w.process) {
      ++gToolReplyCounts.dropped;
      return;
    }
    w.reply.assign(m.data ? m.data : "", m.length);
    w.pending = true;
    ++gToolReplyCounts.taken;
    return;
  }
  const ToolHandler handler = FindHandler(m.kind);
  if (!handler) return;
  void* reply = handler(m.kind, m.data, m.length);
  if (!reply) return;
  const HWND sender = static_cast<HWND>(m.sender);
  if (sender) {
    COPYDATASTRUCT cds{kToolKindReply, BlockHeader(reply)->size, reply};
    SendMessageA(sender, WM_COPYDATA, ToolFrameWindow(), reinterpret_cast<LPARAM>(&cds));
  }
  FreeToolBlock(reply);
}

void ToolLink::AddHandler(UINT32 kind, ToolHandler handler) {
  for (Entry& e : entries_)
    if (e.kind == kind) {
      e.handler = handler;
      return;
    }
  entries_.push_back(Entry{kind, handler});
}

ToolHandler ToolLink::FindHandler(UINT32 kind) const {
  for (const Entry& e : entries_)
    if (e.kind == kind) return e.handler;
  return nullptr;
}

HWND FindToolWindow(UINT32 toolType) {
  if (toolType == 0) return 0;  // every window without the property would match
  CHAR className[5];
  std::memcpy(className, &toolType, 4);
  className[4] = 0;
  if (HWND w = FindWindowA(className, nullptr)) return w;
  ToolPropertySearch search{toolType, 0};
  EnumWindows(MatchToolProperty, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

CHAR* SendToTool(UINT32 toolType, UINT32 kind, const void* data, UINT32 length, BOOL wantReply) {
  if (length && !data) return nullptr;
  const HWND tool = FindToolWindow(toolType);
  if (!tool) return nullptr;

  ToolReplyWait outer = std::move(gToolReplyWait);
  gToolReplyWait = ToolReplyWait{};
  gToolReplyWait.waiting = true;
  gToolReplyWait.process = platform::WindowProcess(tool);
  COPYDATASTRUCT cds{kind, length, const_cast<void*>(data)};
  SendMessageA(tool, WM_COPYDATA, ToolFrameWindow(), reinterpret_cast<LPARAM>(&cds));
  SetForegroundWindow(tool);
  ToolReplyWait done = std::move(gToolReplyWait);
  gToolReplyWait = std::move(outer);

  if (!done.pending || !wantReply) return nullptr;
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  Pool* pool = host ? host->pool.get() : nullptr;
  if (!pool) return nullptr;
  const auto size = static_cast<UINT32>(done.reply.size());
  auto* copy = static_cast<CHAR*>(pool->vtbl->Alloc(pool, size, kStrTag));
  if (copy && size) std::memcpy(copy, done.reply.data(), size);
  return copy;
}

ToolReplyCounts GetToolReplyCounts() { return gToolReplyCounts; }

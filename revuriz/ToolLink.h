// The hand-over between the desktop tools (the authoring tool, the script
// editor): a tool's main window is found by a window class named after its
// four-character type, or by the window property "KemraType" holding the
// type; work goes to it as WM_COPYDATA. Kind 1 carries a command line or a
// path; 'Rply' answers the typed message before it; any other kind is a
// typed message for the handler registered under that kind on the
// receiver's tool link.
//
// A reply travels as a nested WM_COPYDATA back to the sender's frame while
// the sender waits. It is taken only while a SendToTool waits, and only when
// it comes from the process the message went to; any other 'Rply' is
// dropped, so a stray reply never answers a later message.
#pragma once

#include <vector>

#include "core/kernel/piCom.h"
#include "framework/osCommandLine.h"
#include "platform/win/User.h"

// The kinds of hand-over message: a command line (kind 1) and a setting
// ('OCtx') are the window-system service's (framework/osCommandLine.h).
constexpr UINT32 kToolKindReply = FourCC("Rply");
// The window property that names a tool's type on its main window.
constexpr const CHAR* kToolTypeProperty = "KemraType";

// A message record for the tool link: {data word, kind, length, data, sender
// window (0 for none)}. The data is read during the call only.
struct ToolMessage {
  UINT32 dataWord;
  UINT32 kind;
  UINT32 length;
  const CHAR* data;
  UINT32 sender;
};

// A handler of a typed message: called with its user value (the kind it is
// registered under), the data and its length; answers a reply text (a block
// of the application's pool, which the link sends back and frees) or null.
typedef void* (*ToolHandler)(UINT32 kind, const void* data, UINT32 length);

// The tool link of an AuthApp: one handler per kind.
class ToolLink {
 public:
  ToolLink() = default;
  virtual ~ToolLink() = default;
  ToolLink(const ToolLink&) = delete;
  ToolLink& operator=(const ToolLink&) = delete;

  // 'Rply': becomes the pending reply when a SendToTool waits for the
  // sender's process, else is dropped. Another kind: its handler is called
  // and a reply it answers is sent back to the sender. A kind without a
  // handler is ignored.
  virtual void OnToolMessage(const ToolMessage& message);

  // Registers the handler of a kind, replacing the one it had.
  void AddHandler(UINT32 kind, ToolHandler handler);
  // The handler of a kind, or null.
  ToolHandler FindHandler(UINT32 kind) const;
  size_t HandlerCount() const { return entries_.size(); }

 private:
  struct Entry {
    UINT32 kind;
    ToolHandler handler;
  };
  std::vector<Entry> entries_;
};

// The main window of a running tool of the type: the first top-level window
// whose class is the type's four bytes in memory order, else (enumerating
// the top-level windows) the first whose "KemraType" property is the type;
// 0 when none.
HWND FindToolWindow(UINT32 toolType);

// Sends a message of `kind` with `length` bytes of `data` to the running
// tool of `toolType` (an editor program entry's kind) with this tool's frame
// as sender, then brings that tool to the foreground. Answers a copy of its
// reply in a new 'Str ' block of the application's pool when `wantReply` is
// set and it replied; null when no tool of the type runs (nothing is sent),
// it did not reply, or no reply was wanted.
CHAR* SendToTool(UINT32 toolType, UINT32 kind, const void* data, UINT32 length, BOOL wantReply);

// Counts of replies since the process began, for tests: taken as the
// pending reply, and dropped (no SendToTool waiting, or from another process).
struct ToolReplyCounts {
  UINT32 taken;
  UINT32 dropped;
};
ToolReplyCounts GetToolReplyCounts();

// A tool-link handler that records the typed messages it is called with
// and answers no reply, for tests of what reaches the tool link.
#pragma once

#include <string>
#include <vector>

#include "revuriz/ToolLink.h"

struct RecordedToolMessage {
  UINT32 kind;
  UINT32 length;
  std::string data;  // the bytes as they came (length of them)
};

inline std::vector<RecordedToolMessage>& ToolMessageLog() {
  static std::vector<RecordedToolMessage> log;
  return log;
}

inline void* RecordToolMessage(UINT32 kind, const void* data, UINT32 length) {
  ToolMessageLog().push_back(
      RecordedToolMessage{kind, length, data ? std::string(static_cast<const char*>(data), length) : ""});
  return nullptr;
}

// Records the kind's messages on the tool link from now on, the log emptied.
inline void RecordToolMessages(ToolLink* link, UINT32 kind) {
  ToolMessageLog().clear();
  link->AddHandler(kind, RecordToolMessage);
}

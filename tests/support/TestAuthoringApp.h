// A stand-in for the authoring application: while it lives it is the running
// application (as the application's constructor makes itself), with the
// host and batch-mode flag the test chooses; it records the update notices
// and the messages it receives.
#pragma once

#include <string>
#include <vector>

#include "core/kernel/AuthoringApp.h"

class TestAuthoringApp : public AuthoringApp {
 public:
  struct AppMessage {
    INT32 message;
    void* sender;
    std::string text;  // the parameter read as a terminated text (group names)
  };
  struct Update {
    frObject* unit;
    UINT32 reason;
    UINT32 parameter;
  };

  TestAuthoringApp(spInstance* host, BOOL batchMode);
  ~TestAuthoringApp() override;

  void SendUpdate(frObject* unit, UINT32 reason, UINT32 parameter) override;
  const std::vector<Update>& updates() const { return updates_; }
  void Message(INT32 message, void* sender, void* parameter) override;
  const std::vector<AppMessage>& messages() const { return messages_; }

 private:
  std::vector<Update> updates_;
  std::vector<AppMessage> messages_;
};

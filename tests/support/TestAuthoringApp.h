// A stand-in for the authoring application: while it lives it is the running
// application (as the application's constructor makes itself), with the
// host and batch-mode flag the test chooses; it records the update notices.
#pragma once

#include <vector>

#include "core/kernel/AuthoringApp.h"

class TestAuthoringApp : public AuthoringApp {
 public:
  struct Update {
    frObject* unit;
    UINT32 reason;
    UINT32 parameter;
  };

  TestAuthoringApp(spInstance* host, BOOL batchMode);
  ~TestAuthoringApp() override;

  void SendUpdate(frObject* unit, UINT32 reason, UINT32 parameter) override;
  const std::vector<Update>& updates() const { return updates_; }

 private:
  std::vector<Update> updates_;
};

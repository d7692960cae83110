// The tool's application with the driver's dialog script on and empty:
// modal dialogs run in a loop that does not wait, and each is answered by
// what the test queued (frDialogScript.h).
#pragma once

#include "framework/frDialogScript.h"
#include "platform/win/Input.h"
#include "tests/revuriz/RevurizFixture.h"

class DialogScriptFixture : public RevurizFixture {
 protected:
  void SetUp() override {
    RevurizFixture::SetUp();
    app->pumpWait = FALSE;
    ClearFrameworkDialogScript();
    SetFrameworkDialogScript(TRUE);
  }
  void TearDown() override {
    ClearFrameworkDialogScript();
    RevurizFixture::TearDown();
    platform::InputReset();
  }
};

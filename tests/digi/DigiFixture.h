// The digitizer tests' fixture: the platform's fake clock, a module double
// bound to COM1 and pacing that clock, and a way to run the host's side on
// a thread of its own (its waits sleep on the fake clock, which the double
// moves on).
#pragma once

#include <gtest/gtest.h>

#include <future>
#include <utility>

#include "digi/SerialPort.h"
#include "platform/Clock.h"
#include "support/HciModuleDouble.h"

class DigiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetFakeClock(1000);
    module.BindPort(1);
    module.Start();
  }
  void TearDown() override {
    module.Stop();
    for (INT32 port = 1; port <= 4; ++port) CloseSerialPort(port);
    platform::ClearFakeClock();
  }
  // Runs f on a host thread until it returns; its answer.
  template <class F>
  static auto OnHost(F f) {
    return std::async(std::launch::async, std::move(f)).get();
  }
  static UINT32 Now() { return GetTickCount(); }

  HciModuleDouble module;
};

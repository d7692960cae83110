// A host window (osWindow) for tests: a 72-byte 'oWin' block in a pool
// whose operations log "Name(args)". BeginDraw lends the drawing device the
// test gives (or none); screen points become window points by subtracting
// the window's origin. Starts unclipped (-1 in every clip word).
#pragma once

#include <string>
#include <vector>

#include "core/kernel/osWindow.h"

struct Pool;
struct TestOsWindowState;

class TestOsWindow {
 public:
  TestOsWindow(Pool* pool, osDevice* device, INT32 originX = 0, INT32 originY = 0);
  ~TestOsWindow();
  TestOsWindow(const TestOsWindow&) = delete;
  TestOsWindow& operator=(const TestOsWindow&) = delete;

  osWindow* window() const { return window_; }
  const std::vector<std::string>& Calls() const;
  std::vector<std::string> Calls(const char* name) const;
  void ClearLog();

 private:
  osWindow* window_;
  TestOsWindowState* state_;
};

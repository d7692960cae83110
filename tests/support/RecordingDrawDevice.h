// A drawing device (osDevice) for tests: a block in a pool whose operations
// log "Name(args)" (rectangles "[l t r b]", colours "(r,g,b,a)", texts
// quoted) and keep the current foreground colour, pen position (from 0, 0)
// and draw mode (from 1; DrawMode answers the previous one). Text is 6
// pixels a character; the metrics are ascent 11, descent 3, leading 0.
// The device holds no pixels: a test reads what was drawn from the log.
#pragma once

#include <string>
#include <vector>

#include "core/render/GdiDrawDevice.h"

struct Pool;
struct RecordingDrawState;

class RecordingDrawDevice {
 public:
  explicit RecordingDrawDevice(Pool* pool);
  ~RecordingDrawDevice();
  RecordingDrawDevice(const RecordingDrawDevice&) = delete;
  RecordingDrawDevice& operator=(const RecordingDrawDevice&) = delete;

  osDevice* device() const { return device_; }
  const std::vector<std::string>& Calls() const;
  std::vector<std::string> Calls(const char* name) const;  // the calls of one operation
  void ClearLog();
  ctColor Foreground() const;

 private:
  osDevice* device_;
  RecordingDrawState* state_;
};

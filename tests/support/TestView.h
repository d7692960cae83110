// A render view for scene tests: a 376-byte view record in a test's pool
// (followed by one word that finds the recording state) whose method table
// logs every view operation it receives. SetBackground, AddCommand,
// SetCamera and SetFocus also keep their arguments; the view's `render`, its
// `flags`, `lastViewMat` and its render arguments (`rargs`, a zeroed
// 224-byte "rarg" block) are the test's to set. The constructor makes it the
// host's view; the destructor puts the previous view back.
//
// Starting state: no device, flags 0, lastViewMat the identity, no model or
// camera, render and display bounds (0, 0, 320, 240).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/render/cvRender.h"

struct spInstance;
struct Pool;
struct Camera;
struct Material;
struct TestViewState;

class TestView {
 public:
  // A view in pool made the host's view; device may be null.
  TestView(spInstance* host, Pool* pool, rnRender* device = nullptr);
  ~TestView();
  TestView(const TestView&) = delete;
  TestView& operator=(const TestView&) = delete;

  cvRender* view() const { return view_; }
  RenderArgs* rargs() const { return view_->rargs; }
  // The view's device and its render arguments' `renderH` both become device.
  void SetDevice(rnRender* device);

  // Every call the view received as "Name(args)": pointers as "@hex" or
  // "null", integers in decimal, strings quoted.
  const std::vector<std::string>& Calls() const;
  std::vector<std::string> Calls(const char* name) const;  // the calls of one operation
  const std::vector<Material*>& Backgrounds() const;       // SetBackground, in order
  const std::vector<std::string>& Commands() const;        // AddCommand, in order
  const std::vector<Camera*>& Cameras() const;             // SetCamera, in order
  const std::vector<Geometry*>& Focuses() const;           // SetFocus, in order
  void ClearLog();

  // The answer of SetFocus (TRUE until set).
  void SetFocusAnswer(BOOL answer);
  // Called by HRenderGeom after it logs the call (none until set), so a
  // device test can draw in place of a world.
  void SetRenderGeomHook(std::function<void(Geometry*, RenderArgs*)> hook);

 private:
  spInstance* host_;
  cvRender* view_;
  cvRender* previous_;
  TestViewState* state_;
};

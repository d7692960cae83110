// A render device for tests: a real rnRender service in the host's pool whose
// every slot logs its name and arguments (what a pointer argument points at
// copied into the entry) and whose answers a test can set slot by slot. It
// keeps the view of the software device (screen centre, distance, hither,
// yon, orthographic; ProjectPoint clamps to the view, UnProjectPoint inverts
// the projection), keeps dirty rectangles only in update mode, and hands out
// per-frame object memory from one block of the host's pool. Scene code
// reaches it only through the table, as it will reach the software device.
//
// Starting state: a 320 x 240 view, update mode 0, no render flags, line
// colour (255, 255, 255, 255), colours keep their alpha. The clamp of
// ProjectPoint leaves a NaN coordinate as it is. SetBackImage holds a
// reference to the image's memory block until the image is replaced or the
// device goes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/render/rnRender.h"

struct spInstance;
struct RecordingRenderState;

// One argument as the device received it.
struct RecordedArg {
  std::string text;         // as the call's text shows it
  UINT32 word = 0;          // a scalar's 32-bit word; a pointer's address word (0: null)
  std::vector<REAL> reals;  // a copied REAL input: points, vertices, matrices, boxes, lines
  std::vector<INT32> ints;  // a copied integer input: rectangles, offsets, colour bytes, map words, records
};

struct RecordedCall {
  std::string name;  // the slot's operation
  UINT32 slot;       // its slot number
  std::vector<RecordedArg> args;

  // "Name(arg, arg)": integers in decimal, REALs as %g, copied inputs in
  // brackets ("[1 2 3]"), colours as "(r,g,b,a)", output pointers "out",
  // other pointers "@hex" or, inside the object block, "obj+offset"; a null
  // pointer "null".
  std::string Text() const;
};

// A handle on one recording device; it holds one reference to the service,
// which frees its state on its last release.
class RecordingRenderDevice {
 public:
  // A device in host's pool with the view of a 320 x 240 screen.
  explicit RecordingRenderDevice(spInstance* host);
  ~RecordingRenderDevice();
  RecordingRenderDevice(const RecordingRenderDevice&) = delete;
  RecordingRenderDevice& operator=(const RecordingRenderDevice&) = delete;

  rnRender* device() const { return device_; }
  const rnRenderMethods* ops() const { return device_->Ops(); }

  const std::vector<RecordedCall>& Calls() const;
  // The text of every call, or of the calls of one operation.
  std::vector<std::string> Texts() const;
  std::vector<std::string> Texts(const char* name) const;
  void ClearLog();

  // From now on the slot of that operation answers this word (a REAL by its
  // bits, a pointer by its low address) instead of what the device works
  // out; outputs through pointers are still written.
  void SetAnswer(const char* name, UINT32 word);
  void SetRealAnswer(const char* name, REAL value);
  void ClearAnswers();

  // The view takes the rectangle: centre at its middle (integers), distance
  // 4 x its width, hither -(d - d/8), yon 16384, perspective; the dirty list
  // is emptied and the update mode becomes 0.
  void SetViewport(INT32 left, INT32 top, INT32 right, INT32 bottom);
  // The rectangles InvalRect kept since the list was last emptied.
  const std::vector<std::array<INT32, 4>>& DirtyRects() const;
  ctColor LineColor() const;
  INT16 ObjectInfo() const;
  // The object block and its bytes in use (null and 0 before the first AllocObj).
  void* ObjectBlock() const;
  UINT32 ObjectUsed() const;

 private:
  rnRender* device_;
  RecordingRenderState* state_;
};

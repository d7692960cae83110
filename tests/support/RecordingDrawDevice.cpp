// The recording drawing device: one logging function per operation the
// engine's drawing code calls; the others log their name alone.
#include "support/RecordingDrawDevice.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "platform/LowMemory.h"
#include "support/CallLog.h"

// Stands in for a real drawing device by turning operations into text lines in a log. The
// constructor takes a block from the pool, links it to a separately allocated state and installs a
// method table shared by such devices. The table's functions get only the device pointer and reach
// the log through that link, so the state must outlive the block. ForeColor, MoveTo and DrawMode
// also update the state, which later calls and the test read back.
struct RecordingDrawState {
  std::vector<std::string> calls;
  ctColor fore{0, 0, 0, 0};
  INT32 x = 0, y = 0;
  INT32 mode = 1;
};

namespace {

constexpr UINT32 kRecordingDrawTag = FourCC("oDev");

// The device record and the word after it that finds the state.
struct RecordingDrawBlock : osDevice {
  ptr32<RecordingDrawState> state;
};

// Self must be a block made by RecordingDrawDevice, since the downcast reads the word behind the
// osDevice part.
RecordingDrawState& DrawStateOf(osDevice* self) { return *static_cast<RecordingDrawBlock*>(self)->state; }

// The attribute lets the compiler check the arguments against the format. A line longer than 255
// characters is cut.
__attribute__((format(printf, 2, 3))) void DrawLog(osDevice* self, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  DrawStateOf(self).calls.push_back(text);
}

std::string DrawColor(const ctColor* c) {
  if (!c) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "(%d,%d,%d,%d)", c->red, c->green, c->blue, c->alpha);
  return text;
}

const osDeviceMethods* RecordingDrawMethods() {
  static const osDeviceMethods* table = [] {
    osDeviceMethods m{};
    // References are not counted: the block lives as long as its RecordingDrawDevice, whatever the
    // drawing code releases.
    m.AddRef = [](osDevice*) -> UINT32 { return 1; };
    m.Release = [](osDevice*) -> UINT32 { return 1; };
    m.ForeColor = [](osDevice* d, const ctColor* c, ctColor* old) {
      DrawLog(d, "ForeColor(%s)", DrawColor(c).c_str());
      // The old colour goes out before the new one replaces it; a null c changes nothing and so
      // acts as a query.
      if (old) *old = DrawStateOf(d).fore;
      if (c) DrawStateOf(d).fore = *c;
    };
    m.BackColor = [](osDevice* d, const ctColor* c, ctColor*) {
      DrawLog(d, "BackColor(%s)", DrawColor(c).c_str());
    };
    // Both pointers must be valid here, while TextMetrics accepts nulls.
    m.GetPos = [](osDevice* d, INT32* x, INT32* y) {
      DrawLog(d, "GetPos()");
      *x = DrawStateOf(d).x;
      *y = DrawStateOf(d).y;
    };
    m.MoveTo = [](osDevice* d, INT32 x, INT32 y) {
      DrawLog(d, "MoveTo(%d, %d)", x, y);
      DrawStateOf(d).x = x;
      DrawStateOf(d).y = y;
    };
    m.DrawMode = [](osDevice* d, INT32 mode) -> INT32 {
      DrawLog(d, "DrawMode(%d)", mode);
      const INT32 old = DrawStateOf(d).mode;
      DrawStateOf(d).mode = mode;
      return old;
    };
    m.TextString = [](osDevice* d, const CHAR* text) { DrawLog(d, "TextString(\"%s\")", text ? text : ""); };
    m.TextOut = [](osDevice* d, const CHAR* text, INT32 length) {
      // The precision stops reading after length characters, so the text needs no terminator:
      // "Hello" with length 3 logs "Hel".
      DrawLog(d, "TextOut(\"%.*s\")", length, text ? text : "");
    };
    m.TextWidth = [](osDevice* d, const CHAR* text, INT32 length) -> INT32 {
      DrawLog(d, "TextWidth(\"%.*s\")", length, text ? text : "");
      // The width depends on the length alone: 5 characters give 30.
      return 6 * length;
    };
    m.TextMetrics = [](osDevice* d, INT32* ascent, INT32* descent, INT32* leading) {
      DrawLog(d, "TextMetrics()");
      if (ascent) *ascent = 11;
      if (descent) *descent = 3;
      if (leading) *leading = 0;
    };
    m.TextFont = [](osDevice* d, UINT32 font, UINT32 style, INT32 points) {
      DrawLog(d, "TextFont(%u, %u, %d)", font, style, points);
    };
    m.TextFontByName = [](osDevice* d, const CHAR* face, UINT32 style, INT32 points) {
      DrawLog(d, "TextFontByName(\"%s\", %u, %d)", face ? face : "", style, points);
    };
    m.TextLimit = [](osDevice* d, INT32 width, CHAR*) { DrawLog(d, "TextLimit(%d)", width); };
    m.LineTo = [](osDevice* d, INT32 x, INT32 y) { DrawLog(d, "LineTo(%d, %d)", x, y); };
    m.FrameRect = [](osDevice* d, const INT32* b) { DrawLog(d, "FrameRect(%s)", CallLogRect(b).c_str()); };
    m.EraseRect = [](osDevice* d, const INT32* b) { DrawLog(d, "EraseRect(%s)", CallLogRect(b).c_str()); };
    m.PaintRect = [](osDevice* d, const INT32* b, const ctColor* c) {
      DrawLog(d, "PaintRect(%s, %s)", CallLogRect(b).c_str(), DrawColor(c).c_str());
    };
    m.DrawPicture = [](osDevice* d, UINT32 id, const INT32* b, INT32 mode) {
      DrawLog(d, "DrawPicture(%u, %s, %d)", id, CallLogRect(b).c_str(), mode);
    };
    return MakeStaticTable(m);
  }();
  return table;
}

}  // namespace

RecordingDrawDevice::RecordingDrawDevice(Pool* pool) {
  auto* block = static_cast<RecordingDrawBlock*>(
      pool->vtbl->Alloc(pool, sizeof(RecordingDrawBlock), kRecordingDrawTag));
  std::memset(static_cast<void*>(block), 0, sizeof(RecordingDrawBlock));
  // The state comes from low memory because the block holds its address in a 32-bit word.
  state_ = platform::LowNew<RecordingDrawState>();
  block->state = state_;
  block->vtbl = RecordingDrawMethods();
  device_ = block;
}

RecordingDrawDevice::~RecordingDrawDevice() {
  // PoolOf needs the live block, so the pool is looked up before the release; state_ is the
  // object's own copy and stays usable after it.
  PoolOf(device_)->vtbl->ReleaseBlock(PoolOf(device_), device_);
  platform::LowDelete(state_);
}

// The reference is to the live log: later calls extend it and ClearLog empties it.
const std::vector<std::string>& RecordingDrawDevice::Calls() const { return state_->calls; }

std::vector<std::string> RecordingDrawDevice::Calls(const char* name) const {
  return CallLogNamed(state_->calls, name);
}

void RecordingDrawDevice::ClearLog() { state_->calls.clear(); }
ctColor RecordingDrawDevice::Foreground() const { return state_->fore; }

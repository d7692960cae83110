// The test view: one function per view slot, each logging its call; the few
// operations scene code relies on answer from the view record (the last view
// matrix, the bounds) or keep their arguments for the test to read.
#include "support/TestView.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "core/kernel/Pool.h"
#include "core/kernel/spInstance.h"
#include "core/scene/geometry/Geometry.h"
#include "platform/LowMemory.h"
#include "support/CallLog.h"

// What the view records; lives in the low heap so the view block can hold
// it in a 32-bit word.
struct TestViewState {
  // Text of each slot call in arrival order. TestViewLog is its only writer.
  std::vector<std::string> calls;
  // The pointer lists here hold bare pointers and take no reference, so an entry can be compared
  // after its object is gone but not followed. Null arguments are recorded as well.
  std::vector<Material*> backgrounds;
  std::vector<std::string> commands;
  std::vector<Camera*> cameras;
  std::vector<Geometry*> focuses;
  // A setting, not a record: ClearLog leaves it as it is.
  BOOL focusAnswer = TRUE;
  std::function<void(Geometry*, RenderArgs*)> renderGeomHook;
};

namespace {

constexpr UINT32 kTestViewTag = FourCC("tVew");
constexpr UINT32 kTestViewArgsTag = FourCC("rarg");

// The view record and the word after it that finds the recording state.
struct TestViewBlock : cvRender {
  // A 32-bit pointer, which is why the state has to be allocated in low memory.
  ptr32<TestViewState> state;
};
// The 376 bytes of the view record plus the 4-byte state word. A change in the record's size or
// padding stops the build here.
static_assert(sizeof(TestViewBlock) == 380);

// The downcast holds only for blocks the TestView constructor allocated, since a plain cvRender
// has no state word behind it.
TestViewState& TestViewStateOf(cvRender* self) { return *static_cast<TestViewBlock*>(self)->state; }

// The attribute has the compiler check the arguments against the format, which is parameter 2 with
// its values from parameter 3 on.
__attribute__((format(printf, 2, 3))) void TestViewLog(cvRender* self, const char* format, ...) {
  char text[160];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 159 characters plus the terminator. A long AddCommand is therefore
  // shortened in the call log, while the commands list keeps it whole.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  TestViewStateOf(self).calls.push_back(text);
}

// Gives upper-case hex without a 0x prefix, so address 0x1a2b becomes "@1A2B". A 64-bit address
// needs at most 18 bytes with the "@" and the terminator.
std::string TestViewPtr(const void* p) {
  if (!p) return "null";
  char text[24];
  std::snprintf(text, sizeof text, "@%" PRIXPTR, reinterpret_cast<uintptr_t>(p));
  return text;
}

struct TestViewOps {
  static void Update(cvRender* self) { TestViewLog(self, "Update()"); }
  static void Display(cvRender* self, BOOL useUpdate, BOOL updateOverlay) {
    TestViewLog(self, "Display(%d, %d)", useUpdate, updateOverlay);
  }
  static void Pump(cvRender* self) { TestViewLog(self, "Pump()"); }
  static BOOL DoEvent(cvRender* self, frEvent* event) {
    // A null event is logged as type -1 instead of being read.
    TestViewLog(self, "DoEvent(%d)", event ? event->type : -1);
    return FALSE;
  }
  static BOOL OpenModel(cvRender* self, KepFile* fid) {
    // The temporary string lives until the whole call expression ends, so its c_str() stays valid
    // while TestViewLog formats it. The other slots rely on the same rule.
    TestViewLog(self, "OpenModel(%s)", TestViewPtr(fid).c_str());
    return FALSE;
  }
  static void CloseModel(cvRender* self) { TestViewLog(self, "CloseModel()"); }
  // A given camera becomes the view's current one, as with the view.
  static void SetCamera(cvRender* self, Camera* newCamera) {
    TestViewLog(self, "SetCamera(%s)", TestViewPtr(newCamera).c_str());
    TestViewStateOf(self).cameras.push_back(newCamera);
    // A null camera is logged and recorded, but the view keeps its current one.
    if (newCamera) self->hCamera = newCamera;
  }
  static void SetBackground(cvRender* self, Material* matr) {
    TestViewLog(self, "SetBackground(%s)", TestViewPtr(matr).c_str());
    TestViewStateOf(self).backgrounds.push_back(matr);
  }
  static void Inval(cvRender* self, const INT32* bounds) {
    TestViewLog(self, "Inval(%s)", CallLogRect(bounds).c_str());
  }
  static void SetUpdateMode(cvRender* self, INT32 mode) { TestViewLog(self, "SetUpdateMode(%d)", mode); }
  static fxMat4* GetLastViewMat(cvRender* self) {
    TestViewLog(self, "GetLastViewMat()");
    // Points into the view block itself, so the caller sees whatever matrix the test has stored
    // there, and the pointer ends with the view.
    return &self->lastViewMat;
  }
  static void SetRenderBounds(cvRender* self, const INT32* bounds) {
    // Only logged: the bounds in the view record do not change, so GetRenderBounds goes on
    // answering what the record holds. SetDisplayBounds and SetBounds behave the same way.
    TestViewLog(self, "SetRenderBounds(%s)", CallLogRect(bounds).c_str());
  }
  static void GetRenderBounds(cvRender* self, INT32* bounds) {
    TestViewLog(self, "GetRenderBounds(out)");
    // The whole array is copied out. With a null target the call is still logged.
    if (bounds) std::memcpy(bounds, self->renderBounds, sizeof self->renderBounds);
  }
  static void SetDisplayBounds(cvRender* self, const INT32* bounds) {
    TestViewLog(self, "SetDisplayBounds(%s)", CallLogRect(bounds).c_str());
  }
  static void GetDisplayBounds(cvRender* self, INT32* bounds) {
    TestViewLog(self, "GetDisplayBounds(out)");
    if (bounds) std::memcpy(bounds, self->displayBounds, sizeof self->displayBounds);
  }
  static void SetBounds(cvRender* self, const INT32* rBounds, const INT32* dBounds) {
    TestViewLog(self, "SetBounds(%s, %s)", CallLogRect(rBounds).c_str(), CallLogRect(dBounds).c_str());
  }
  static uArray* InvalListNew(cvRender* self, Pool* pool) {
    TestViewLog(self, "InvalListNew(%s)", TestViewPtr(pool).c_str());
    // No list is made, so the caller gets null, and the other InvalList operations only log.
    return nullptr;
  }
  static void InvalListGeomAdd(cvRender* self, Geometry* geom) {
    TestViewLog(self, "InvalListGeomAdd(%s)", TestViewPtr(geom).c_str());
  }
  static void InvalListGeomInval(cvRender* self, Geometry* geom) {
    TestViewLog(self, "InvalListGeomInval(%s)", TestViewPtr(geom).c_str());
  }
  static void InvalListGeomRemove(cvRender* self, Geometry* geom) {
    TestViewLog(self, "InvalListGeomRemove(%s)", TestViewPtr(geom).c_str());
  }
  static void InvalListUpdate(cvRender* self) { TestViewLog(self, "InvalListUpdate()"); }
  static void InvalListClear(cvRender* self) { TestViewLog(self, "InvalListClear()"); }
  static BOOL GovernTime(cvRender* self) {
    TestViewLog(self, "GovernTime()");
    return FALSE;
  }
  static void DrawFrame(cvRender* self) { TestViewLog(self, "DrawFrame()"); }
  static void ShowPicture(cvRender* self, INT32 resid) { TestViewLog(self, "ShowPicture(%d)", resid); }
  static BOOL SetFocus(cvRender* self, Geometry* geom) {
    TestViewLog(self, "SetFocus(%s)", TestViewPtr(geom).c_str());
    TestViewStateOf(self).focuses.push_back(geom);
    // The answer is the same for every geometry, null included, and does not depend on earlier
    // calls.
    return TestViewStateOf(self).focusAnswer;
  }
  static void RenderPump(cvRender* self) { TestViewLog(self, "RenderPump()"); }
  static void CoverPump(cvRender* self) { TestViewLog(self, "CoverPump()"); }
  static void DoContextMenu(cvRender* self) { TestViewLog(self, "DoContextMenu()"); }
  static void SetProgress(cvRender* self, BOOL show, INT32 percent) {
    TestViewLog(self, "SetProgress(%d, %d)", show, percent);
  }
  static void AddCommand(cvRender* self, const CHAR* command) {
    TestViewLog(self, "AddCommand(\"%s\")", command ? command : "");
    // Null is stored as an empty string, because building a std::string from a null pointer is
    // undefined. A null and an empty command look alike in both records.
    TestViewStateOf(self).commands.push_back(command ? command : "");
  }
  static BOOL Pause(cvRender* self) {
    TestViewLog(self, "Pause()");
    return FALSE;
  }
  static void Resume(cvRender* self) { TestViewLog(self, "Resume()"); }
  static INT32 GetMaxFrameRate(cvRender* self) {
    TestViewLog(self, "GetMaxFrameRate()");
    return 0;
  }
  static BOOL SetMaxFrameRate(cvRender* self, INT32 rate) {
    TestViewLog(self, "SetMaxFrameRate(%d)", rate);
    return FALSE;
  }
  static BOOL WriteMovie(cvRender* self, INT32 kind, INT32 rate, const CHAR* file) {
    TestViewLog(self, "WriteMovie(%d, %d, \"%s\")", kind, rate, file ? file : "");
    return FALSE;
  }
  static void WriteMovieFrame(cvRender* self) { TestViewLog(self, "WriteMovieFrame()"); }
  static void CloseMovie(cvRender* self) { TestViewLog(self, "CloseMovie()"); }
  static void HRenderGeom(cvRender* self, Geometry* geom, RenderArgs* args) {
    // Logged before the hook runs, so view calls made by the hook come after this entry.
    TestViewLog(self, "HRenderGeom(%s, %s)", TestViewPtr(geom).c_str(), TestViewPtr(args).c_str());
    // A copy: the hook may replace itself.
    if (auto hook = TestViewStateOf(self).renderGeomHook) hook(geom, args);
  }

  // The view block is no engine object: the base slots are left empty.
  static const cvRenderMethods* Methods() {
    // Built on first use and shared by every TestView. That works because the functions keep
    // nothing themselves and reach their state through self.
    static const cvRenderMethods* table = [] {
      // Value-initialised, so a slot not assigned below stays null and must not be called.
      cvRenderMethods m{};
      m.Update = Update;
      m.Display = Display;
      m.Pump = Pump;
      m.DoEvent = DoEvent;
      m.OpenModel = OpenModel;
      m.CloseModel = CloseModel;
      m.SetCamera = SetCamera;
      m.SetBackground = SetBackground;
      m.Inval = Inval;
      m.SetUpdateMode = SetUpdateMode;
      m.GetLastViewMat = GetLastViewMat;
      m.SetRenderBounds = SetRenderBounds;
      m.GetRenderBounds = GetRenderBounds;
      m.SetDisplayBounds = SetDisplayBounds;
      m.GetDisplayBounds = GetDisplayBounds;
      m.SetBounds = SetBounds;
      m.InvalListNew = InvalListNew;
      m.InvalListGeomAdd = InvalListGeomAdd;
      m.InvalListGeomInval = InvalListGeomInval;
      m.InvalListGeomRemove = InvalListGeomRemove;
      m.InvalListUpdate = InvalListUpdate;
      m.InvalListClear = InvalListClear;
      m.GovernTime = GovernTime;
      m.DrawFrame = DrawFrame;
      m.ShowPicture = ShowPicture;
      m.SetFocus = SetFocus;
      m.RenderPump = RenderPump;
      m.CoverPump = CoverPump;
      m.DoContextMenu = DoContextMenu;
      m.SetProgress = SetProgress;
      m.AddCommand = AddCommand;
      m.Pause = Pause;
      m.Resume = Resume;
      m.GetMaxFrameRate = GetMaxFrameRate;
      m.SetMaxFrameRate = SetMaxFrameRate;
      m.WriteMovie = WriteMovie;
      m.WriteMovieFrame = WriteMovieFrame;
      m.CloseMovie = CloseMovie;
      m.HRenderGeom = HRenderGeom;
      return MakeStaticTable(m);
    }();
    return table;
  }
};

}  // namespace

// The host's current view is saved here, before the body replaces it.
TestView::TestView(spInstance* host, Pool* pool, rnRender* device) : host_(host), previous_(host->view) {
  // The size is that of TestViewBlock, not cvRender, so that the state word fits behind the
  // record.
  auto* block = static_cast<TestViewBlock*>(pool->vtbl->Alloc(pool, sizeof(TestViewBlock), kTestViewTag));
  // Clearing has to come before the fields below are written, or it would wipe them.
  std::memset(static_cast<void*>(block), 0, sizeof(TestViewBlock));
  state_ = platform::LowNew<TestViewState>();
  // Stored before the view reaches the host, since every slot logs through this word.
  block->state = state_;
  block->vtbl = TestViewOps::Methods();
  block->lastViewMat = fxIdentityMat4;
  const INT32 bounds[4] = {0, 0, 320, 240};
  std::memcpy(block->renderBounds, bounds, sizeof bounds);
  std::memcpy(block->displayBounds, bounds, sizeof bounds);
  auto* args = static_cast<RenderArgs*>(pool->vtbl->Alloc(pool, sizeof(RenderArgs), kTestViewArgsTag));
  std::memset(static_cast<void*>(args), 0, sizeof(RenderArgs));
  // Set after the clearing, so the block carries its own size.
  args->size = sizeof(RenderArgs);
  block->rargs = args;
  view_ = block;
  // SetDevice writes through view_ and its rargs, so both must be in place by now. The host
  // receives the view last, when it is complete.
  SetDevice(device);
  host->view = view_;
}

TestView::~TestView() {
  // If the host has been given another view since, that one stays. With view A made first and then
  // B, destroying B puts A back, and destroying A then restores what preceded A.
  if (host_->view.get() == view_) host_->view = previous_;
  // The pool is not kept as a member, so it is looked up from the block while the block still
  // exists.
  Pool* pool = PoolOf(view_);
  // Released before the view block, because the pointer to the arguments is read from that block.
  pool->vtbl->ReleaseBlock(pool, view_->rargs);
  pool->vtbl->ReleaseBlock(pool, view_);
  // Freed through the member, as the block that held the other pointer has already been released.
  platform::LowDelete(state_);
}

void TestView::SetDevice(rnRender* device) {
  // Null is accepted and clears the device in both places.
  view_->render = device;
  view_->rargs->renderH = device;
}

// A live reference: later calls are appended to it and ClearLog empties it. Copy it to keep a
// snapshot.
const std::vector<std::string>& TestView::Calls() const { return state_->calls; }

// Returns a separate filtered list, which later calls do not change.
std::vector<std::string> TestView::Calls(const char* name) const { return CallLogNamed(state_->calls, name); }

const std::vector<Material*>& TestView::Backgrounds() const { return state_->backgrounds; }
const std::vector<std::string>& TestView::Commands() const { return state_->commands; }
const std::vector<Camera*>& TestView::Cameras() const { return state_->cameras; }
const std::vector<Geometry*>& TestView::Focuses() const { return state_->focuses; }

void TestView::ClearLog() {
  // Only the recorded lists are emptied. The focus answer, the hook and the view record, with its
  // current camera, stay as they are.
  state_->calls.clear();
  state_->backgrounds.clear();
  state_->commands.clear();
  state_->cameras.clear();
  state_->focuses.clear();
}

void TestView::SetFocusAnswer(BOOL answer) { state_->focusAnswer = answer; }

void TestView::SetRenderGeomHook(std::function<void(Geometry*, RenderArgs*)> hook) {
  // An empty function turns the hook off. A hook that replaces itself while running finishes
  // first, and the new one serves the next HRenderGeom.
  state_->renderGeomHook = std::move(hook);
}

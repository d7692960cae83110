// The stand-in application: frame, pump, events and tool-link records.
#include "revuriz/AuthApp.h"

#include <algorithm>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/net/inet.h"
#include "platform/win/Desktop.h"
#include "platform/win/Resources.h"
#include "revuriz/frMenuItem.h"
#include "revuriz/osPlatformWindow.h"
#include "revuriz/osWinSvc.h"

namespace {

AuthApp* g_app = nullptr;

// The application's place in the event tree: the frame's parent, so that
// what no window handles climbs to the application's HandleEvent.
class AuthAppNode final : public frEventNode {
 public:
  explicit AuthAppNode(AuthApp* app) : app_(app) {}
  UINT32 GetTag() override { return kTagAuth; }
  INT32 HandleEvent(frEvent* event) override { return app_->HandleEvent(nullptr, event); }

 private:
  AuthApp* app_;
};
constexpr UINT32 kCaptionString = 18;
constexpr INT32 kFrameRect[4] = {0, 0, 800, 600};

}  // namespace

std::function<void()> AuthApp::onFramePublished;

AuthApp::AuthApp(spInstance* host) : AuthoringApp(host, FALSE) {
  g_app = this;
  SetAuthoringApp(this);
  service_ = OsWinSvcOf(host);
  if (!service_) return;
  frame = NewStandInWindow(host->pool, kTagFrame);
  if (!frame) return;
  node_ = new AuthAppNode(this);
  if (node_) frame->LinkFirst(node_);
  CHAR title[256] = "Kemra Revuriz";
  LoadStringA(service_->moduleInstance, kCaptionString, title, sizeof title);
  service_->Ops()->CreatePlatformWindow(service_, frame, nullptr, kFrameRect, osKindFrame, 0, title);
  // The frame is published on the desktop before the start lock goes, so a
  // second start finds it.
  if (service_->frameWindow) platform::PublishDesktopWindows();
  if (onFramePublished) onFramePublished();
}

AuthApp::~AuthApp() {
  if (frame) DestroyStandInWindow(frame);
  frame = nullptr;
  if (node_) node_->Destroy(1);
  node_ = nullptr;
  if (service_) {
    service_->frameObject = nullptr;
    service_->frameRecord = nullptr;
  }
  if (g_app == this) g_app = nullptr;
  if (GetAuthoringApp() == this) SetAuthoringApp(nullptr);
}

AuthApp* AuthApp::Current() { return g_app; }

void AuthApp::PumpOnce(BOOL wait) {
  if (!service_) return;
  // clang-format off
  exTRY
    service_->Ops()->RunMessageLoop(service_, wait);
    exPopTry(FALSE);
  exCATCH
    errorsReported.push_back(exGetErrorCode() ? exGetErrorCode() : exCaught_);
    exPopTry(FALSE);
  exEND
      // clang-format on
      if (running && onIdle) onIdle(this);
}

INT32 AuthApp::Run() {
  running = TRUE;
  // The seams of the application's start: splash, digitizer, layout, script
  // folder scan and update check have nothing to do yet.
  while (running) {
    if (beforePump) beforePump();
    PumpOnce(waitInLoop);
  }
  if (inet* net = GetHost()->GetInet()) inet::WaitForDownload(net);
  return exitCode;
}

INT32 AuthApp::HandleEvent(frWindow*, frEvent* event) {
  RecordedEvent r{event->type, event->value, event->modifiers, event->osEvent[1], {}};
  if (event->type == frOPENDOCUMENT && event->value) r.path = FromLowWord<CHAR>(event->value);
  events.push_back(r);
  if (event->type == frMENU && event->value == kCmdExit) {
    running = FALSE;
    return 1;
  }
  // The enable queries: the commands the stand-in knows stay enabled.
  if (event->type == frMENUINIT && event->value) {
    auto* item = FromLowWord<frMenuItem>(event->value);
    if (std::find(enabledCommands.begin(), enabledCommands.end(), static_cast<UINT32>(item->id)) !=
        enabledCommands.end()) {
      item->Enable(TRUE);
      return 1;
    }
  }
  return 0;
}

namespace {

void Prepend(std::vector<frWindow*>& list, frWindow* window) {
  if (window) list.insert(list.begin(), window);
}
void RemoveFrom(std::vector<frWindow*>& list, frWindow* window) {
  auto at = std::find(list.begin(), list.end(), window);
  if (at != list.end()) list.erase(at);
}

}  // namespace

void AuthApp::AddKeyListener(frWindow* window) { Prepend(keyListeners_, window); }
void AuthApp::RemoveKeyListener(frWindow* window) { RemoveFrom(keyListeners_, window); }
void AuthApp::AddCommandListener(frWindow* window) { Prepend(commandListeners_, window); }
void AuthApp::RemoveCommandListener(frWindow* window) { RemoveFrom(commandListeners_, window); }

void AuthApp::EndSplash() {
  if (!splashShown) return;
  splashShown = FALSE;
  ++splashEnds;
}

void AuthApp::OnToolMessage(const ToolMessage& m) {
  toolMessages.push_back(RecordedToolMessage{
      m.dataWord, m.kind, m.length, m.data ? std::string(m.data, m.length) : std::string(), m.sender});
}

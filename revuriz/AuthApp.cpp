// The authoring tools' application: frame publication, event delivery, the
// tool link, and what the window framework and the preferences reach of it.
#include "revuriz/AuthApp.h"

#include <algorithm>

#include "core/kernel/spInstance.h"
#include "framework/frFrameWindow.h"
#include "framework/frMenuItem.h"
#include "framework/osWinSvc.h"
#include "platform/win/Desktop.h"
#include "revuriz/videoSvc.h"

namespace {

// TRUE when the command line ends with the switch "batch".
BOOL IsBatchCommandLine(spInstance* host) {
  osWinSvcFull* svc = OsWinSvcOf(host);
  return svc && svc->Ops()->HasSwitch(svc, "batch");
}

// The window-system service's calls into the application (osWinSvcAppAccess).
frApp* ServiceApplication() { return AuthApp::Current(); }

INT32 ServiceDeliverEvent(frWindow* target, frEvent* event) {
  AuthApp* app = AuthApp::Current();
  return app ? app->HandleEvent(target, event) : 0;
}

BOOL ServiceToolMessage(UINT32 kind, UINT32 length, const CHAR* data, UINT32 sender) {
  AuthApp* app = AuthApp::Current();
  if (!app) return FALSE;
  app->OnToolMessage(ToolMessage{0, kind, length, data, sender});
  return TRUE;
}

void ServiceEventPosted() {
  AuthApp* app = AuthApp::Current();
  if (app && app->IsSplashShown()) app->EndSplash();
}

void ServiceFrameDestroyed(osWinSvcFull* svc) {
  if (videoSvc* video = spService::GetInst(svc)->GetVideo()) video->Ops()->Shutdown(video);
}

}  // namespace

void InstallAuthAppServiceAccess() {
  static const osWinSvcAppAccess access{
      .application = ServiceApplication,
      .deliverEvent = ServiceDeliverEvent,
      .toolMessage = ServiceToolMessage,
      .eventPosted = ServiceEventPosted,
      .frameDestroyed = ServiceFrameDestroyed,
  };
  osWinSvcSetAppAccess(&access);
}

std::function<void()> AuthApp::onFramePublished;

AuthApp::AuthApp(spInstance* host) : frApp(host), AuthoringApp(host, IsBatchCommandLine(host)) {
  PublishFrame();
}

AuthApp::AuthApp(spInstance* host, const INT32* frameRect)
    : frApp(host, frameRect), AuthoringApp(host, IsBatchCommandLine(host)) {
  PublishFrame();
}

void AuthApp::PublishFrame() {
  toolLink = new ToolLink;
  SetAuthoringApp(this);
  // The frame is published on the desktop before the start lock goes, so a
  // second start finds it.
  osWinSvcFull* svc = GetService();
  if (svc && svc->frameWindow) platform::PublishDesktopWindows();
  if (onFramePublished) onFramePublished();
}

AuthApp::~AuthApp() {
  delete toolLink;
  toolLink = nullptr;
  if (GetAuthoringApp() == this) SetAuthoringApp(nullptr);
}

AuthApp* AuthApp::Current() {
  frApp* app = frApp::Current();
  return app && app->IsKindOf(kTagAuth) ? static_cast<AuthApp*>(app) : nullptr;
}

UINT32 AuthApp::GetTag() { return kTagAuth; }

BOOL AuthApp::IsKindOf(UINT32 tag) { return tag == kTagAuth || frApp::IsKindOf(tag); }

INT32 AuthApp::HandleEvent(frWindow* target, frEvent* event) {
  if (!event) return 0;
  // The log grows by one entry per delivery.
  RecordedEvent& r =
      events.emplace_back(RecordedEvent{event->type, event->value, event->modifiers, event->osEvent[1], {}});
  if (event->type == frOPENDOCUMENT && event->value) r.path = FromLowWord<CHAR>(event->value);
  if (event->type == frMENUINIT && event->value) {
    auto* item = FromLowWord<frMenuItem>(event->value);
    if (std::find(enabledCommands.begin(), enabledCommands.end(), static_cast<UINT32>(item->id)) !=
        enabledCommands.end()) {
      item->Enable(TRUE);
      return 1;
    }
  }
  frEventNode* node = target ? target->GetFocusTarget() : nullptr;
  return node ? node->HandleEvent(event) : HandleEvent(event);
}

void AuthApp::EndSplash() {
  if (!splashShown) return;
  splashShown = FALSE;
  ++splashEnds;
}

void AuthApp::OnToolMessage(const ToolMessage& m) {
  if (toolLink) toolLink->OnToolMessage(m);
}

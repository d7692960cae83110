// The About box and the start-up splash: dialog 107 laid out round bitmap
// 390, the version, build and memory texts, the web buttons and the ways it
// ends (a click, the deadline, the first user event).
#include "revuriz/AboutBox.h"

#include <cstdio>

#include "core/kernel/frEvent.h"
#include "core/kernel/mmLow.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spTime.h"
#include "core/render/GdiDrawDevice.h"
#include "framework/frText.h"
#include "framework/frWidget.h"
#include "framework/osPlatformWindow.h"
#include "platform/win/ShellExecute.h"
#include "revuriz/BuilderApp.h"

namespace {

// The credits of FFmpeg: only a build that plays movies carries it.
constexpr INT32 kAboutFfmpegItems[] = {22, 23};

spInstance* AboutHost() {
  frApp* app = frApp::Current();
  return app ? app->GetHost() : nullptr;
}

// The item's text used as a format for the values (each a "%s").
void AboutFormatItem(frWindow* dialog, INT32 item, const CHAR* a, const CHAR* b) {
  frWindow* w = dialog->FindChild(item);
  if (!w) return;
  CHAR format[256] = {};
  w->GetText(format, sizeof format);
  CHAR text[512];
  std::snprintf(text, sizeof text, format, a, b);
  w->SetText(text);
}

void AboutSetNumber(frWindow* dialog, INT32 item, UINT32 value) {
  frWindow* w = dialog->FindChild(item);
  if (!w) return;
  CHAR text[16];
  std::snprintf(text, sizeof text, "%u", value);
  w->SetText(text);
}

// Opens the address of the string with the system's opener.
void AboutOpenAddress(UINT32 stringId) {
  spInstance* host = AboutHost();
  osSupSvc* sup = host ? host->GetOsSup() : nullptr;
  CHAR address[256] = {};
  if (!sup || sup->Ops()->LoadString(sup, stringId, address, sizeof address) <= 0 || !address[0]) return;
  platform::OpenWithSystem(address);
}

}  // namespace

REAL AboutHostSeconds() {
  spInstance* host = AboutHost();
  spTime* time = host ? host->GetSpTime() : nullptr;
  return time ? time->Ops()->GetTime(time) : 0.0f;
}

AboutBox::AboutBox(UINT32 dialogId, BOOL isSplash)
    : frDialog(dialogId, isSplash ? FALSE : TRUE, isSplash ? 0 : kWinSystemMenu | kWinHidden),
      splash(isSplash ? 1 : 0) {
  spInstance* host = AboutHost();
  // The picture takes item 3's corner and the bitmap's size; the box
  // becomes the picture's size, centred across where it stood and placed
  // 60 pixels below its old middle less half the picture.
  if (frWindow* placeholder = FindChild(kAboutPictureItem)) {
    const frRect item = placeholder->GetBounds();
    INT32 size[4] = {0, 0, 0, 0};
    if (osSupSvc* sup = host ? host->GetOsSup() : nullptr)
      sup->Ops()->GetBitmapSize(sup, kAboutPictureId, size);
    const INT32 w = size[2] - size[0], h = size[3] - size[1];
    picture = frRect{item.left, item.top, item.left + w, item.top + h};
    delete placeholder;
    if (platformWindow) {
      // The window as it stands on the screen; the new rectangle is the
      // content's, which the picture fills.
      const frRect outer = GetScreenRect();
      const INT32 centreX = (outer.left + outer.right) / 2;
      const INT32 centreY = (outer.top + outer.bottom) / 2;
      const INT32 left = centreX - w / 2;
      const INT32 top = centreY - h / 2 + 60;
      SetBounds(frRect{left, top, left + w, top + h});
    }
  }
  AboutFormatItem(this, kAboutVersionItem, kAboutVersion, nullptr);
  AboutFormatItem(this, kAboutBuildItem, kAboutBuildDate, kAboutBuildTime);
  mmSys* mm = host ? host->GetMmSys() : nullptr;
  mmLow* low = host ? host->GetMmLow() : nullptr;
  const UINT32 used = mm ? mm->vtbl->GetHeapSize(mm) - mm->vtbl->GetFreeBytes(mm) : 0;
  AboutSetNumber(this, kAboutMemoryUsedItem, used / 1024);
  AboutSetNumber(this, kAboutMemoryAvailableItem, low ? low->vtbl->AvailableMemory(low) / 1024 : 0);
#if !KEMRA_ABOUT_FFMPEG
  for (INT32 item : kAboutFfmpegItems)
    if (frWindow* w = FindChild(item)) w->Show(FALSE);
#endif
  // Every static text tells the box of a click.
  for (INT32 n = 1;; ++n) {
    frWindow* control = FindChild(n);
    if (!control) {
      if (n == kAboutPictureItem) continue;
      break;
    }
    if (control->IsKindOf(kTagText)) static_cast<frText*>(control)->notifyOnClick = 1;
  }
  if (!splash) return;
  // The splash loses its web buttons and ends itself at the deadline.
  for (INT32 item : {kAboutWebSiteItem, kAboutDevelopersItem})
    if (frWindow* w = FindChild(item)) w->SetBounds(frRect{0, 0, 0, 0});
  deadline = AboutHostSeconds() + kSplashSeconds;
  if (frApp* app = frApp::Current()) app->AddIdleListener(this);
}

AboutBox::~AboutBox() {
  if (!splash) return;
  if (frApp* app = frApp::Current()) app->RemoveIdleListener(this);
  if (BuilderApp* app = BuilderApp::Current()) {
    if (app->splash == this) app->splash = nullptr;
    app->splashShown = FALSE;
  }
}

UINT32 AboutBox::GetTag() { return kTagAboutBox; }

BOOL AboutBox::IsKindOf(UINT32 tag) { return tag == kTagAboutBox || frWindow::IsKindOf(tag); }

INT32 AboutBox::HandleEvent(frEvent* event) {
  switch (event->type) {
    case frNULL:
    case frIDLE:
      // A splash ends at its deadline, or once the application has ended
      // it at the first user event.
      if (splash) {
        AuthApp* app = AuthApp::Current();
        if (AboutHostSeconds() >= deadline)
          EndModal(0);
        else if (app && !app->IsSplashShown())
          EndModal(1);
        return 1;
      }
      // A modal box's idle step is the dialog's own (the driver's script).
      frDialog::HandleEvent(event);
      return 1;
    case frCLICK:
      EndModal(0);
      return 1;
    default:
      break;
  }
  return frDialog::HandleEvent(event);
}

void AboutBox::Draw() {
  if (picture.right <= picture.left || picture.bottom <= picture.top) return;
  osDevice* context = GetDrawContext();
  if (!context) return;
  INT32 target[4];
  frRectToInts(picture, target);
  context->vtbl->DrawPicture(context, kAboutPictureId, target, 0);
  ReleaseDrawContext(context);
  // The box does not clip its controls: they paint again over the picture.
  for (frLink* c = FirstChild(); c; c = c->Next())
    if (c->IsKindOf(kTagFwin)) static_cast<frWindow*>(c)->Refresh();
}

void AboutBox::OnItem(frEvent* event) {
  frTag* sender = FromLowWord<frTag>(event->value);
  const INT32 item = sender && sender->IsKindOf(kTagWidg) ? static_cast<frWidget*>(sender)->controlId : 0;
  if (item == kAboutWebSiteItem)
    AboutOpenAddress(kStrWebSite);
  else if (item == kAboutDevelopersItem)
    AboutOpenAddress(kStrDeveloperResources);
  else
    EndModal(0);
}

void ShowSplashScreen(BuilderApp* app) {
  if (!app || app->batch || app->splash) return;
  auto* box = new AboutBox(kAboutBoxDialogId, TRUE);
  app->splash = box;
  app->splashShown = TRUE;
  box->Show(TRUE);
}

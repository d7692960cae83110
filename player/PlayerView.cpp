// The player view's operations (PlayerView.h): the model's opening and the
// main-scene load, the render component's start, the loading cover, the
// pump, the overlays, the banner's mouse handling, the progress state and
// pausing through the host's frame rate.
#include "player/PlayerView.h"

#include <cstdio>
#include <cstring>

#include "core/files/Document.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/osWindow.h"
#include "core/kernel/spTime.h"
#include "core/kernel/taskSvc.h"
#include "core/net/ComponentManager.h"
#include "core/net/inet.h"
#include "core/objects/ModelArray.h"
#include "core/render/GdiDrawDevice.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/world/World.h"
#include "core/sound/wave.h"
#include "platform/LowMemory.h"
#include "platform/win/Resources.h"
#include "player/CoreInstance.h"
#include "player/PlayerInstance.h"
#include "player/PlayerMessages.h"
#include "shell/ShellSite.h"
#include "view/cvRenderView.h"

namespace {

constexpr UINT32 kCoverUpdateLow = 0x10000;  // the view's update tasks keep running under the cover
constexpr UINT32 kCoverUpdateHigh = 0x1FFFF;
constexpr UINT32 kUnsetContentVersion = 0x01020304u;
constexpr UINT32 kUnsetCountsAs = 217;
constexpr UINT32 kAlphaContentVersion = 222;
constexpr INT32 kOverlayFlag = 0x400000;  // the device keeps the overlay rows out of its frame
constexpr INT32 kCursorHand = 10;
constexpr INT32 kBannerGap = 16;  // pixels between the two banner texts
constexpr UINT32 kMainParameter = 0;
constexpr UINT32 kStartParameter = 1;
constexpr INT32 kStreamFileString = 2;  // the content header's strings, from 0
constexpr INT32 kStreamCommandString = 3;
constexpr ctColor kBlack = {0, 0, 0, 0};
constexpr ctColor kBannerFirst = {255, 255, 255, 0};  // the first text, white
constexpr ctColor kBannerSecond = {255, 255, 0, 0};   // the second text, yellow

World* AsWorld(Geometry* g) { return g && g->IsA(WorldClass()) ? static_cast<World*>(g) : nullptr; }

REAL GameTime(spInstance* host) {
  spTime* t = host ? host->GetSpTime() : nullptr;
  return t ? t->Ops()->GetTime(t) : 0.0f;
}

Pool* ContentPool(cvRender* self) {
  KepFile* file = self->openFile;
  return file ? file->directoryPool.get() : nullptr;
}

// The content's format version: the pool's version word, 217 when unset.
UINT32 ContentVersion(cvRender* self) {
  Pool* pool = ContentPool(self);
  const UINT32 v = pool ? pool->version : kUnsetContentVersion;
  return v == kUnsetContentVersion ? kUnsetCountsAs : v;
}

IShellSite* SiteOf(PlayerInstance* p) { return p ? p->site.get() : nullptr; }

void FireToPage(PlayerInstance* p, const CHAR* text) {
  if (inet* net = p ? p->GetInet() : nullptr) net->Ops()->FireEvent(net, text);
}

// The window's drawing device, borrowed for the length of the object.
class WindowDevice {
 public:
  explicit WindowDevice(osWindow* win) : win_(win) {
    if (win_) device_ = win_->vtbl->BeginDraw(win_, &saved_);
  }
  ~WindowDevice() {
    if (win_) win_->vtbl->EndDraw(win_, device_, saved_);
  }
  WindowDevice(const WindowDevice&) = delete;
  WindowDevice& operator=(const WindowDevice&) = delete;
  osDevice* get() const { return device_; }

 private:
  osWindow* win_;
  osDevice* device_ = nullptr;
  osDevice* saved_ = nullptr;
};

// Clears the in-pump flag however the pump ends.
class PumpGuard {
 public:
  explicit PumpGuard(cvRender* view) : view_(view) { view_->flags |= cvfInPump; }
  ~PumpGuard() { view_->flags &= ~cvfInPump; }
  PumpGuard(const PumpGuard&) = delete;
  PumpGuard& operator=(const PumpGuard&) = delete;

 private:
  cvRender* view_;
};

// ---- Loading cover -----------------------------------------------------------

// Shows the cover of the content, else the core's default one; with a
// cover world the "_Cover" package of the content's document holds its pool.
void SetUpCover(cvRender* self, PlayerInstance* p) {
  Pool* content = ContentPool(self);
  if (!content) return;
  if (content->root2) {
    if (spHandle* logo = content->root2->Ops()->FindObject(content->root2, LogoClass(), nullptr)) {
      self->coverLogo = static_cast<Material*>(logo);
      return;
    }
  }
  Pool* cover = PlayerInstance::LoadPoolResource(p, kPlayerCoverResource);
  if (!cover) return;
  ModelArray* models = cover->root2;
  if (spHandle* logo = models ? models->Ops()->FindObject(models, LogoClass(), nullptr) : nullptr) {
    self->coverLogo = static_cast<Material*>(logo);
    return;
  }
  spHandle* world = models ? models->Ops()->FindObject(models, WorldClass(), nullptr) : nullptr;
  KepFile* file = self->openFile;
  Document* doc = file ? file->document.get() : nullptr;
  if (world && doc) {
    auto* package = static_cast<Package*>(PackageClass()->vtbl->New(PackageClass(), content));
    if (package) {
      package->Ops()->SetName(package, "_Cover");
      package->Ops()->Attach(package, doc);
      // The package holds the pool as a chunk's package does: a reference
      // of its own beside the file's.
      cover->vtbl->AddRef(cover);
      package->pool = cover;
      self->coverWorld = static_cast<Geometry*>(world);
      return;
    }
  }
  if (KepFile* owner = cover->file)
    owner->vtbl->ReleasePool(owner, cover);
  else
    cover->vtbl->Release(cover);
}

// Takes the cover world away: detached from the view, its package's chunk
// unloaded, the package detached and released.
void RemoveCoverWorld(cvRender* self) {
  Geometry* cover = self->coverWorld;
  if (!cover) return;
  if (self->hModel.get() == cover) cvRender::DetachModel(self);
  self->coverWorld = nullptr;
  KepFile* file = self->openFile;
  Document* doc = file ? file->document.get() : nullptr;
  Package* package = doc ? doc->Ops()->FindPackageName(doc, "_Cover") : nullptr;
  if (!package) return;
  package->Ops()->UnloadChunk(package);
  package->Ops()->Detach(package);
  package->vtbl->Release(package);
}

// The main package failed, or arrived without its world.
void MainFailed(cvRender* self, PlayerInstance* p) {
  self->flags |= cvfNoMain;
  PlayerInstance::SetBanner(p, kPlayerMissingContentString);
  FireToPage(p, "Fail Main");
}

// ---- The virtual forms -----------------------------------------------------------

BOOL OpenModel(cvRender* self, KepFile* file) {
  cvRender::OpenModel(self, file);  // the view's own steps: fields, queue, list, screen mode
  Pool* content = ContentPool(self);
  if (!content || !content->root4) return FALSE;  // the content's master record
  self->vtbl->OnPreload(self, nullptr, TRUE, reinterpret_cast<void*>(uintptr_t{kStartParameter}), nullptr);
  return TRUE;
}

// The view's own close; the cover's words point into pools that the
// closing package file frees, so they go with it.
void CloseModel(cvRender* self) {
  cvRender::CloseModel(self);
  self->coverLogo = nullptr;
  self->coverWorld = nullptr;
  self->mainWorld = nullptr;
  self->coverIndex = -1;
  self->coverTime = 0.0f;
  self->flags &= ~(cvfFiredActive | cvfNoMain);
}

void OnPreload(spHandle* handle, Package* package, BOOL success, void* parameters, fiFile*) {
  auto* self = static_cast<cvRender*>(handle);
  PlayerInstance* p = PlayerOfView(self);
  if (!p) return;
  const uintptr_t parameter = reinterpret_cast<uintptr_t>(parameters);
  StartRecord* record = p->startRecord;
  if (parameter == kStartParameter && success) {
    if (record) record->master = ContentPool(self) ? ContentPool(self)->root4.get() : nullptr;
    cvRender::LoadRenderer(self);
  } else if (parameter == kMainParameter && success) {
    Pool* pool = package ? package->pool.get() : nullptr;
    ModelArray* models = pool ? pool->root2.get() : nullptr;
    spHandle* world = models ? models->Ops()->FindObject(models, WorldClass(), "World") : nullptr;
    // A main package without its world would leave the cover up and the
    // page waiting for ever: it counts as failed.
    if (!world) {
      MainFailed(self, p);
      return;
    }
    package->SetPkgFlag(pkgfMain);
    self->mainWorld = static_cast<Geometry*>(world);
  } else {
    if (parameter == kMainParameter) MainFailed(self, p);
    return;
  }
  if (self->mainWorld && record && record->master) {
    RemoveCoverWorld(self);
    self->hModel = self->mainWorld;
    self->mainWorld = nullptr;
    spInstance* host = p;
    const REAL now = GameTime(host);
    self->startTime = now;
    self->lastMouseMoveTime = now;
    self->aaStartTime = now + 1.0f;
    self->Ops()->GovernTime(self);
    if (World* w = AsWorld(self->hModel)) w->Ops()->DoPhase(w, wpStart);
    // A streamed presentation's header names its stream file in the third
    // string and the command that starts the stream in the fourth: that
    // command becomes the instance's linear-stream command and runs.
    KepFile* file = self->openFile;
    const CHAR* command =
        file && file->strings[kStreamFileString] ? file->strings[kStreamCommandString].get() : nullptr;
    if (command && self->hModel) {
      const size_t n = std::strlen(command) + 1;
      if (p->linearStreamCommand) platform::LowFree(p->linearStreamCommand);
      auto* copy = static_cast<CHAR*>(platform::LowAlloc(n));
      if (copy) std::memcpy(copy, command, n);
      p->linearStreamCommand = copy;
      if (copy) {
        Geometry* model = self->hModel;
        model->Ops()->DoCommand(model, copy);
      }
    }
  }
  self->Ops()->Inval(self, self->renderBounds);
}

void Pump(cvRender* self) {
  if (self->flags & cvfInPump) return;
  PumpGuard guard(self);
  if (self->hModel) {
    PlayerInstance* p = PlayerOfView(self);
    StartRecord* record = p ? p->startRecord.get() : nullptr;
    if (self->hModel != self->coverWorld && record && record->master && !(self->flags & cvfFiredActive)) {
      FireToPage(p, "Load Main");
      self->flags |= cvfFiredActive;
    }
    self->Ops()->RenderPump(self);
  } else {
    self->Ops()->CoverPump(self);
  }
}

void CoverPump(cvRender* self) {
  spInstance* host = spHandle::GetSpInstance(self);
  const BOOL overlays = (self->flags & (cvfProgressChanged | cvfNoMain)) != 0;
  self->Ops()->GovernTime(self);
  auto* logo = static_cast<_Logo*>(self->coverLogo.get());
  rnTexMap* image = logo ? logo->texMapH.get() : nullptr;
  if (taskSvc* tasks = host ? host->GetTask() : nullptr)
    tasks->Ops()->RunUpdateTasks(tasks, kCoverUpdateLow, kCoverUpdateHigh);
  // The strip is cut into the logo's frame count, which content sets: a
  // count below 1 or frames narrower than a pixel show no image.
  const INT32 count = logo ? logo->count : 0;
  if (image && (count < 1 || image->txWidth / count < 1)) image = nullptr;
  if (!image && !overlays) return;
  WindowDevice window(self->oswin);
  osDevice* dev = window.get();
  if (!dev) return;
  if (image) {
    const INT32 frameWidth = image->txWidth / count;
    const INT32 frameHeight = image->txHeight;
    if (self->coverIndex < 0) self->coverIndex = 0;
    const REAL now = self->vTime.relT;
    if (now >= self->coverTime) {
      self->coverTime += kPlayerCoverStep;
      if (now > self->coverTime + kPlayerCoverStep) self->coverTime = now + kPlayerCoverStep;
      self->coverIndex = (self->coverIndex + 1) % count;
    }
    const INT32 source[4] = {frameWidth * self->coverIndex, 0, frameWidth * (self->coverIndex + 1),
                             frameHeight};
    INT32 w = frameWidth, h = frameHeight;
    if (logo->logoFlags & lofDouble) w *= 2, h *= 2;
    const INT32* d = self->displayBounds;
    const INT32 left = (d[0] + d[2] - w) / 2, top = (d[1] + d[3] - h) / 2;
    const INT32 target[4] = {left, top, left + w, top + h};
    image->Ops()->StretchBlt(image, dev, source, target);
  }
  if (overlays) cvRender::DrawOverlays(self, dev);
}

void SetProgress(cvRender* self, BOOL show, INT32 percent) {
  spInstance* host = spHandle::GetSpInstance(self);
  const BOOL streamedReal = host && host->vtbl->GetAppType(host) == appRealPlayer4 &&
                            (self->flags & cvfLinearStream) && (self->flags & cvfStreamStarted);
  if (!show || streamedReal) {
    if (self->flags & cvfShowProgress) {
      self->flags &= ~cvfShowProgress;
      self->flags |= cvfProgressChanged;
    }
  } else {
    self->flags |= cvfShowProgress | cvfProgressChanged;
  }
  self->progress = percent;
}

BOOL Pause(cvRender* self) {
  PlayerInstance* p = PlayerOfView(self);
  IShellSite* site = SiteOf(p);
  if (self->pauseFrameRate || PlayerSiteVersion(site) <= 1) return FALSE;
  const INT32 rate = site->vtbl->GetFrameRate(site);
  if (!site->vtbl->SetFrameRate(site, 0)) return FALSE;
  if (spTime* t = p->GetSpTime()) t->Ops()->Stop(t);
  if (wave* w = p->GetWave()) w->Ops()->Pause(w, nullptr);
  self->pauseFrameRate = rate;
  return TRUE;
}

void Resume(cvRender* self) {
  if (self->pauseFrameRate <= 0) return;
  const INT32 rate = self->pauseFrameRate;
  self->pauseFrameRate = 0;
  PlayerInstance* p = PlayerOfView(self);
  IShellSite* site = SiteOf(p);
  if (PlayerSiteVersion(site) <= 1 || !site->vtbl->SetFrameRate(site, rate)) return;
  if (spTime* t = p->GetSpTime()) t->Ops()->Start(t);
  if (wave* w = p->GetWave()) w->Ops()->Resume(w, nullptr);
}

INT32 GetMaxFrameRate(cvRender* self) {
  IShellSite* site = SiteOf(PlayerOfView(self));
  return PlayerSiteVersion(site) > 1 ? site->vtbl->GetFrameRate(site) : -1;
}

BOOL SetMaxFrameRate(cvRender* self, INT32 rate) {
  IShellSite* site = SiteOf(PlayerOfView(self));
  return PlayerSiteVersion(site) > 1 ? site->vtbl->SetFrameRate(site, rate) : FALSE;
}

// The context menu comes from the host; the player records no movies: a
// page must not choose a path to write.
void DoContextMenu(cvRender*) {}
BOOL WriteMovie(cvRender*, INT32, INT32, const CHAR*) { return FALSE; }
void WriteMovieFrame(cvRender*) {}
void CloseMovie(cvRender*) {}

// ---- The non-virtual forms ----------------------------------------------------------

// The view's default bodies, for a view whose host is no player instance.
const cvRenderPlayerOps* g_viewDefaults = nullptr;

INT32 OnRenderLoad(cvRender* self, BOOL ok, const CHAR* name) {
  PlayerInstance* p = PlayerOfView(self);
  if (!p) return g_viewDefaults->OnRenderLoad(self, ok, name);
  if (!ok) return FALSE;
  ComponentManager* manager = p->GetComponentManager();
  // A component library hands the manager its render device (which owns
  // the component object); taking it hands the view the manager's reference.
  auto* device =
      reinterpret_cast<rnRender*>(manager ? manager->Ops()->TakeComponent(manager, name) : nullptr);
  if (!device) return FALSE;
  self->render = device;
  UINT32 rc = 1;
  exTRY {
    rc = device->Ops()->InitRender(device, self->renderBounds, self->screenMode);
    exPopTry(FALSE);
  }
  exCATCH {
    rc = 1;
    exPopTry(FALSE);
  }
  exEND
  if (rc != 0) {
    self->render = nullptr;
    device->vtbl->Release(device);
    return FALSE;
  }
  if (ContentVersion(self) >= kAlphaContentVersion) device->Ops()->SetCanAlpha(device, TRUE);
  self->startSize[0] = self->renderBounds[2];
  self->startSize[1] = self->renderBounds[3];
  self->viewDistance = static_cast<REAL>(self->renderBounds[2]);
  device->Ops()->SetViewProject(device, FALSE, self->viewDistance);
  KepFile* file = self->openFile;
  ctColor background{};
  if (file) std::memcpy(&background, &file->bgColor, sizeof background);
  device->Ops()->SetBackColor(device, &background);
  if (wave* w = p->GetWave()) {
    REAL bounds[8] = {};
    device->Ops()->GetViewBounds(device, bounds);
    const REAL params[3] = {bounds[5], 0.0f, 0.0f};  // range, floor volume, pan spread
    w->Ops()->SetSoundInfo(w, nullptr, params);
  }
  if (!self->hModel) {
    SetUpCover(self, p);
    if (Geometry* cover = self->coverWorld) {
      self->hModel = cover;
      if (World* w = AsWorld(cover)) w->Ops()->DoPhase(w, wpStart);
      self->Ops()->Inval(self, self->renderBounds);
    }
  }
  p->hardwareKnown = self->screenMode ? self->screenMode->hardware : 0;
  return TRUE;
}

void OnAllComponentsLoaded(cvRender* self, BOOL ok) {
  PlayerInstance* p = PlayerOfView(self);
  if (!p) return g_viewDefaults->OnAllComponentsLoaded(self, ok);
  if (!ok) {
    CHAR caption[256] = {};
    PlayerLoadString(kPlayerNoComponentString, caption, sizeof caption);
    CHAR text[512];
    std::snprintf(text, sizeof text, "%s: %s", caption,
                  self->failedComponent ? self->failedComponent.get() : "render");
    ShowMessage(text);
    return;
  }
  if (self->hModel != self->coverWorld) return;
  KepFile* file = self->openFile;
  Document* doc = file ? file->document.get() : nullptr;
  const CHAR* main = doc ? doc->Ops()->GetMainURL(doc) : nullptr;
  if (main && *main) p->Ops()->OpenUrl(p, main, self, kMainParameter, prufShowProgress | prufRootRelative);
}

void DrawOverlays(cvRender* self, osDevice* port) {
  PlayerInstance* p = PlayerOfView(self);
  if (!p) return g_viewDefaults->DrawOverlays(self, port);
  StartRecord* record = p->startRecord;
  const BOOL perf = (self->flags & cvfShowPerformance) != 0;
  const BOOL banner = record && record->bannerOn;
  if (!perf && !(self->flags & cvfProgressChanged) && !banner) return;
  rnRender* device = self->render;
  const BOOL hardware = self->screenMode && self->screenMode->hardware;
  osDevice* dev = port;
  osDevice *oldPort = nullptr, *oldDevice = nullptr;
  INT32 area[4];
  BOOL entered = FALSE;
  if (port) {
    std::memcpy(area, self->displayBounds, sizeof area);
  } else {
    if (!device) return;
    dev = device->Ops()->EnterDevice(device, &oldPort, &oldDevice);
    entered = TRUE;
    device->Ops()->GetDeviceBounds(device, area);
    if (hardware) {
      area[3] = area[1] + kPlayerBannerRows;
      if (!perf && !banner) device->Ops()->SetRenderFlag(device, kOverlayFlag, TRUE);
    }
  }
  if (dev) {
    if (self->textAscent == 0 && self->textDescent == 0) {
      INT32 ascent = 0, descent = 0, leading = 0;
      dev->vtbl->TextMetrics(dev, &ascent, &descent, &leading);
      self->textAscent = ascent;
      self->textDescent = descent;
    }
    if (hardware) self->textAscent = kPlayerBannerRows - self->textDescent;
    if (banner) {
      record->hover = 0;
      const INT32 width = area[2] - area[0];
      const INT32* m = self->mousePt;
      const BOOL overBanner =
          m[0] >= area[0] && m[0] < area[2] && m[1] >= area[3] - kPlayerBannerRows && m[1] < area[3];
      const BOOL scrolling = p->menuOpen || p->dialogWindow || !overBanner;
      const CHAR* first = record->bannerText;
      const CHAR* second = record->banner2Text;
      if (first && !record->bannerWidth)
        record->bannerWidth = dev->vtbl->TextWidth(dev, first, record->bannerLength);
      if (second && !record->banner2Width)
        record->banner2Width = dev->vtbl->TextWidth(dev, second, record->banner2Length);
      const INT32 period = record->bannerWidth + record->banner2Width + kBannerGap;
      if (scrolling) {
        const REAL now = GameTime(p);
        if (now >= record->nextScroll) {
          record->nextScroll = now + kPlayerBannerStep;
          if (++record->scrollOffset >= period) record->scrollOffset = 0;
        }
      } else {
        record->scrollOffset = -(width - record->banner2Width) / 2;
      }
      const INT32 x0 = area[0] + 2 - record->scrollOffset;
      // The text cell's top lies ascent + descent above the area's bottom.
      // The drawing device writes at the baseline, so the baseline is the
      // bottom less the descent; a baseline at the cell's top would put the
      // text above its bar (with a hardware device, above the device).
      const INT32 y = area[3] - self->textDescent;
      auto text = [&](const CHAR* t, INT32 length, INT32 x, const ctColor& color) {
        if (!t) return;
        dev->vtbl->ForeColor(dev, &color, nullptr);
        dev->vtbl->MoveTo(dev, x, y);
        dev->vtbl->TextOut(dev, t, length);
      };
      if (!perf) dev->vtbl->PaintRect(dev, area, &kBlack);
      text(second, record->banner2Length, x0, kBannerSecond);
      if (scrolling) {
        text(first, record->bannerLength, x0 + record->banner2Width + kBannerGap, kBannerFirst);
        text(second, record->banner2Length, x0 + period, kBannerSecond);
        text(first, record->bannerLength, x0 + period + record->banner2Width + kBannerGap, kBannerFirst);
      }
    }
    if (perf) cvRender::ShowPerf(self, dev, GameTime(p), area);
    if (self->flags & cvfProgressChanged) cvRender::ShowProgress(self, dev, area);
  }
  if (entered) {
    device->Ops()->ExitDevice(device, oldPort, oldDevice);
    device->Ops()->InvalRect(device, area);
    device->Ops()->SetRenderFlag(device, kOverlayFlag, FALSE);
  }
}

BOOL MouseEvent(cvRender* self) {
  PlayerInstance* p = PlayerOfView(self);
  if (!p) return g_viewDefaults->MouseEvent(self);
  osSupSvc* sup = p->GetOsSup();
  if (sup) sup->Ops()->ClearCursorSet(sup);
  StartRecord* record = p->startRecord;
  rnRender* device = self->render;
  if (device && record && record->bannerOn) {
    INT32 bounds[4] = {};
    device->Ops()->GetDeviceBounds(device, bounds);
    const INT32 x = self->event.mouseX - self->displayBounds[0];
    const INT32 y = self->event.mouseY - self->displayBounds[1];
    record->hover =
        x >= bounds[0] && x < bounds[2] && y >= bounds[3] - kPlayerBannerRows && y < bounds[3] ? 1 : 0;
    if (record->hover && self->event.type == frCLICK) {
      PlayerInstance::OpenUrlInNewWindow(p, kPlayerMakerPageString);
      return TRUE;
    }
    if (record->hover && self->event.type == frROLLOVER && sup) sup->Ops()->SetCursorShape(sup, kCursorHand);
  }
  // The world's own handling (its pre-event, the capturing object, the
  // objects under the pointer, the model and the camera) and the arrow
  // when no cursor was set are the view's.
  return g_viewDefaults->MouseEvent(self);
}

const void* ExtraHeader(cvRender* self, UINT32* length) { return g_viewDefaults->ExtraHeader(self, length); }

const cvRenderPlayerOps kPlayerOps = {
    .MouseEvent = MouseEvent,
    .OnRenderLoad = OnRenderLoad,
    .OnAllComponentsLoaded = OnAllComponentsLoaded,
    .DrawOverlays = DrawOverlays,
    .ExtraHeader = ExtraHeader,
};

}  // namespace

PlayerInstance* PlayerOfView(cvRender* view) {
  spInstance* host = view ? spHandle::GetSpInstance(view) : nullptr;
  if (!host || host->vtbl.get() != static_cast<const spInstanceMethods*>(PlayerInstance::Methods()))
    return nullptr;
  return static_cast<PlayerInstance*>(host);
}

const cvRenderMethods* PlayerViewMethods() {
  static const cvRenderMethods* table = [] {
    cvRenderMethods t = *cvRender::Methods();
    t.OnPreload = OnPreload;
    t.OpenModel = OpenModel;
    t.CloseModel = CloseModel;
    t.Pump = Pump;
    t.CoverPump = CoverPump;
    t.SetProgress = SetProgress;
    t.Pause = Pause;
    t.Resume = Resume;
    t.GetMaxFrameRate = GetMaxFrameRate;
    t.SetMaxFrameRate = SetMaxFrameRate;
    t.DoContextMenu = DoContextMenu;
    t.WriteMovie = WriteMovie;
    t.WriteMovieFrame = WriteMovieFrame;
    t.CloseMovie = CloseMovie;
    return MakeStaticTable(t);
  }();
  return table;
}

void PlayerInstallViewOps() {
  if (!g_viewDefaults) g_viewDefaults = cvRenderDefaultOps();
  SetcvRenderPlayerOps(&kPlayerOps);
}

// ---- Player instance operations of the view --------------------------------------------

void PlayerInstance::SetBanner(PlayerInstance* self, UINT32 id) {
  StartRecord* record = self->startRecord;
  if (!record) return;
  CHAR text[512] = {};
  const INT32 n = PlayerLoadString(id, text, sizeof text);
  for (ptr32<CHAR>* slot : {&record->bannerText, &record->banner2Text}) {
    if (*slot) platform::LowFree(slot->get());
    auto* copy = static_cast<CHAR*>(platform::LowAlloc(static_cast<size_t>(n) + 1));
    if (copy) std::memcpy(copy, text, static_cast<size_t>(n) + 1);
    *slot = copy;
  }
  record->bannerLength = record->bannerText ? n : 0;
  record->banner2Length = record->banner2Text ? n : 0;
  record->bannerWidth = 0;
  record->banner2Width = 0;
  record->bannerOn = 1;
}

Pool* PlayerInstance::LoadPoolResource(PlayerInstance* self, UINT32 id) {
  const HMODULE module = CoreModuleHandle();
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(static_cast<uint16_t>(id)), "POOL");
  const void* bytes = found ? LockResource(LoadResource(module, found)) : nullptr;
  const UINT32 size = found ? SizeofResource(module, found) : 0;
  mmSys* mm = self->GetMmSys();
  if (!bytes || size == 0 || !mm) return nullptr;
  // The pool's reader takes its source from low memory like every engine read.
  auto* copy = static_cast<UINT8*>(platform::LowAlloc(size));
  if (!copy) return nullptr;
  std::memcpy(copy, bytes, size);
  Pool* pool = nullptr;
  const UINT8* source = copy;
  exTRY {
    pool = mm->vtbl->LoadPool(mm, nullptr, &source, 0, nullptr);
    exPopTry(FALSE);
  }
  exCATCH {
    pool = nullptr;
    exPopTry(FALSE);
  }
  exEND
  platform::LowFree(copy);
  cvRender* view = self->GetView();
  if (pool && view && view->openFile) pool->file = view->openFile;
  return pool;
}

// The player instance's operations: construction and release, the view and
// its hardware policy, start and stop, page commands, input, the site, the
// menu and the deferred reference loads. Content URLs by kind and posts are
// in PlayerUrls.cpp, the throttle in PlayerThrottle.cpp.
#include "player/PlayerInstance.h"

#include <cstdio>
#include <cstring>

#include "core/files/Document.h"
#include "core/files/FileTable.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/files/fiCache.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/osWindow.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spTag.h"
#include "core/kernel/taskSvc.h"
#include "core/net/inet.h"
#include "core/objects/Object.h"
#include "core/objects/spObjRefTable.h"
#include "core/render/cvRender.h"
#include "core/render/rnRender.h"
#include "core/sound/wave.h"
#include "frame/frPopupMenu.h"
#include "platform/LowMemory.h"
#include "player/CoreInstance.h"
#include "player/PlayerProfile.h"
#include "player/PlayerTrace.h"
#include "player/PlayerView.h"
#include "player/PlayerWindow.h"
#include "script/ScriptSvc.h"
#include "shell/HostInterfaces.h"
#include "shell/ShellSite.h"

namespace {

constexpr UINT32 kPendingLoadTag = FourCC("prfp");
// The position in this array plus one is the item number that MenuCommand switches on, so the
// order here must match its cases 1 to 3.
constexpr UINT32 kMenuStrings[3] = {11, 18, 12};  // Settings..., Credits..., About Kemra Player...
constexpr UINT32 WM_USER_ = 0x400;

// Takes the field by reference and clears it, so a second call on the same field does nothing. The
// text must have come from the platform::LowAlloc heap.
void FreeText(ptr32<CHAR>& text) {
  if (text) platform::LowFree(text);
  text = nullptr;
}

// A view whose class carries the render view's whole table; a class row
// without the view's operations answers no view.
cvRender* NewView(PlayerInstance* self) {
  // Null comes back when the class table, the class or the new object is missing, and the callers
  // treat that as having no view.
  spClassTable* classes = self->GetSpClassTable();
  spClass* cls = classes ? classes->Ops()->FindClassByName(classes, "cvRender") : nullptr;
  if (!cls) return nullptr;
  spHandle* h = cls->vtbl->New(cls, self->pool);
  if (!h) return nullptr;
  UINT32 slots = 0;
  // The cast below lets callers reach every slot up to methNumcvRender. A shorter table would be
  // read past its end, so the object is given back instead.
  if (!MethodTableSlots(h->vtbl.get(), &slots) || slots < static_cast<UINT32>(methNumcvRender)) {
    h->vtbl->Release(h);
    return nullptr;
  }
  // The player's view carries the player's forms of the view's operations.
  if (h->vtbl.get() == cvRender::Methods())
    h->vtbl = static_cast<const spHandleMethods*>(PlayerViewMethods());
  // Only an object with the stock cvRender table gets the player's table above. A class that
  // brought its own table keeps it.
  return static_cast<cvRender*>(h);
}

// Releases the screen and clears it in the instance and in the view.
void ReleaseScreen(PlayerInstance* self) {
  auto* screen = static_cast<osWindow*>(self->screen.get());
  if (!screen) return;
  // The field is cleared before the release, so code reached from the release finds no dying
  // window through the instance.
  self->screen = nullptr;
  // The view lets go only if it draws through this very screen; a window set from elsewhere is
  // left in place.
  if (cvRender* view = self->GetView())
    if (view->GetWindow() == screen) view->SetWindow(nullptr);
  screen->vtbl->Release(screen);
}

// Sets the class table up afresh in a fixed order: the table itself, the authoring classes, then
// the info resource. OpenPackage runs it before reading a header and ReleasePackageFile before
// closing a file. Without a class table it does nothing.
void ReinitClassTable(PlayerInstance* self) {
  spClassTable* classes = self->GetSpClassTable();
  if (!classes) return;
  classes->Ops()->CreateTable(classes, self->pool);
  classes->Ops()->InitAuthoringClasses(classes);
  classes->Ops()->LoadInfoResource(classes, self->pool);
}

// The steps of a start that may raise; the frame is the caller's.
void StartContent(PlayerInstance* self, CoreStartBlock* b, CHAR** url, KepFile** opened) {
  const void* data = nullptr;
  UINT32 length = 0;
  // The block's size tells whether it reaches as far as contentData and contentLength. For a
  // shorter block those fields lie outside the caller's memory, so the content can come from the
  // file only.
  if (b->size > kCoreStartDataSize) {
    data = b->contentData;
    length = b->contentLength;
  }
  // The record is made on the first start and reused by later ones; Release frees it together with
  // its two banner texts.
  if (!self->startRecord) {
    auto* record = static_cast<StartRecord*>(platform::LowAlloc(sizeof(StartRecord)));
    if (!record) {
      exTHROW(exErrOutOfMemory);
      return;
    }
    std::memset(static_cast<void*>(record), 0, sizeof *record);
    self->startRecord = record;
  }
  inet* net = self->GetInet();
  *url = net ? net->Ops()->ResolveAgainstBase(net, b->contentUrl) : nullptr;
  PlayerLogF("Start '%s'\n", *url ? *url : "");
  KepFile* package = self->Ops()->OpenPackage(self, *url, b->contentFile, data, length);
  // OpenPackage reports every failure as null, so the error is raised here. Content passed in
  // memory may have no file name to put in the message.
  if (!package) {
    if (b->contentFile) exSetErrorMessage(b->contentFile);
    exThrow(exErrOpenFailed, exNoWhere);
    return;
  }
  *opened = package;
  // The view must exist before OpenModel below. Until OpenModel succeeds, *opened leaves the
  // package to Start, which releases it if anything raises.
  self->Ops()->AttachView(self, b, package);
  cvRender* view = self->GetView();
  // AttachView returns 0 whether or not it made a view, so failure shows only here.
  if (!view) {
    exSetErrorMessage(b->contentFile);
    exThrow(exErrOpenFailed, exNoWhere);
    return;
  }
  if (!view->Ops()->OpenModel(view, package)) {
    exSetErrorMessage(b->contentFile);
    exThrow(exErrOpenFailed, exNoWhere);
    return;
  }
  *opened = nullptr;  // the view holds it now
  if (b->background) {
    // The three bytes are packed with the first one lowest: 0x12, 0x34, 0x56 become 0x563412.
    const UINT8* c = b->background;
    package->bgColor =
        static_cast<UINT32>(c[0]) | static_cast<UINT32>(c[1]) << 8 | static_cast<UINT32>(c[2]) << 16;
  }
  // These bounds from the start block replace the centred display that AttachView has just set.
  INT32 bounds[4] = {b->left, b->top, b->right, b->bottom};
  view->Ops()->SetDisplayBounds(view, bounds);
  if (b->command) view->Ops()->AddCommand(view, b->command);
}

}  // namespace

// Gives back an instance with one reference, held by the caller, or null. Zeroing the memory
// matters because Release and the other methods test fields such as site, view and startRecord for
// null before using them.
PlayerInstance* PlayerInstance::Create(CoreInstance* core) {
  auto* self = static_cast<PlayerInstance*>(platform::LowAlloc(sizeof(PlayerInstance)));
  if (!self) return nullptr;
  std::memset(static_cast<void*>(self), 0, sizeof *self);
  self->vtbl = Methods();
  self->refCount = 1;
  self->coreObject = core;
  auto* settings = static_cast<ProfileSettings*>(platform::LowAlloc(sizeof(ProfileSettings)));
  auto* throttle = static_cast<BandwidthThrottle*>(platform::LowAlloc(sizeof(BandwidthThrottle)));
  // Either both blocks exist or nothing is kept. The instance is freed directly, not through
  // Release, because so far it is only raw memory with a few fields set.
  if (!settings || !throttle) {
    if (settings) platform::LowFree(settings);
    if (throttle) platform::LowFree(throttle);
    platform::LowFree(self);
    return nullptr;
  }
  std::memset(settings, 0, sizeof *settings);
  std::memset(throttle, 0, sizeof *throttle);
  self->settings = settings;
  self->throttle = throttle;
  return self;
}

UINT32 PlayerInstance::Release(spInstance* base) {
  auto* self = static_cast<PlayerInstance*>(base);
  // The count is tested before the base class lowers it, because the player's own parts have to be
  // taken down while the instance is still whole. Dialogs go first, since they refer back to the
  // instance.
  if (self->refCount == 1) {
    CloseDialogs(self);
    if (StartRecord* r = self->startRecord) {
      FreeText(r->bannerText);
      FreeText(r->banner2Text);
      platform::LowFree(r);
      self->startRecord = nullptr;
    }
    if (IShellSite* site = self->site) {
      self->site = nullptr;
      site->vtbl->Release(site);
    }
    FreeText(self->linearStreamCommand);
    FreeText(self->dialogText);
    // Both pointers are copied out because the instance may no longer be readable after the base
    // release. The blocks are freed last, so they are still there while the base class tears down.
    ProfileSettings* settings = self->settings;
    BandwidthThrottle* throttle = self->throttle;
    spInstance::Release(self);
    platform::LowFree(settings);
    platform::LowFree(throttle);
    return 0;
  }
  return spInstance::Release(self);
}

// The answer follows the kind of site that hosts the player. No site and an unknown kind both
// count as the plain player.
INT32 PlayerInstance::GetAppType(spInstance* base) {
  auto* self = static_cast<PlayerInstance*>(base);
  IShellSite* site = self->site;
  if (!site) return appPlayer;
  switch (site->vtbl->GetSiteKind(site)) {
    case shellKindControl:
      return appAXPlayer3;
    case shellKindPlugin:
      return appNSPlayer3;
    case shellKindQuickTime:
      return appQTPlayer4;
    case shellKindReal:
      return appRealPlayer4;
    default:
      return appPlayer;
  }
}

// The user's setting wins: 1 forces hardware on and 3 forces it off. Otherwise the request
// decides: 1 is yes, 2 takes bit 0 of the package header flags, and anything else is no. With
// setting 2, request 2 and flags 5, 5 & 1 gives TRUE; with setting 3, even request 1 gives FALSE.
INT32 PlayerHardwareDecision(INT32 setting, INT32 request, UINT32 headerFlags) {
  BOOL wish = request == 1 ? TRUE : request == 2 ? static_cast<BOOL>(headerFlags & 1) : FALSE;
  if (setting == 1) return TRUE;
  if (setting == 3) return FALSE;
  return wish;
}

// The result is relative to the screen's top left corner. A 640 wide display on a screen from 0 to
// 650 has 10 to spare: 10 / 2 is 5, which drops to 4, so it spans 4 to 644. On a screen 630 wide,
// -10 / 2 is -5, which drops to -8.
void PlayerCentreDisplay(const INT32* screen, INT32 width, INT32 height, INT32* display) {
  // Offsets truncate toward zero, then lose their low two bits (a negative
  // offset rounds further down).
  INT32 dx = ((screen[2] - width - screen[0]) / 2) & ~3;
  INT32 dy = ((screen[3] - height - screen[1]) / 2) & ~3;
  display[0] = dx;
  display[1] = dy;
  display[2] = width + dx;
  display[3] = height + dy;
}

INT32 PlayerInstance::AttachView(PlayerInstance* self, CoreStartBlock* b, KepFile* package) {
  INT32 width = b->right - b->left;
  INT32 height = b->bottom - b->top;
  // Without a window the host's hardware request is dropped in the block itself. A setting of 1
  // still turns hardware on in PlayerHardwareDecision.
  if (!b->window) b->hardware = 0;
  cvRender* view = NewView(self);
  self->view = view;
  if (!view) return 0;
  // With no package the flags count as 0, so a request of 2 comes out as FALSE.
  BOOL hardware = PlayerHardwareDecision(self->settings->Hardware, b->hardware, package ? package->flags : 0);
  // The mode is filled in before the view is given its screen, so size and hardware choice are
  // already in place when SetWindow runs.
  if (rnScreenMode* mode = view->screenMode) {
    mode->size[0] = width;
    mode->size[1] = height;
    mode->stretchMode = static_cast<rnStretchMode>(0);  // rnStretchNone
    mode->fullscreen = FALSE;
    mode->hardware = hardware;
  }
  self->screenRect[0] = 0;
  self->screenRect[1] = 0;
  self->screenRect[2] = width;
  self->screenRect[3] = height;
  // The screen: the window object the view draws through, on the host's
  // window (or the context the host handed in instead).
  ReleaseScreen(self);
  osWindow* screen = PlayerCreateWindowObject(self, LowWord(self), b->window, b->dc);
  self->screen = screen;
  view->SetWindow(screen);
  INT32 bounds[4] = {0, 0, width, height};
  view->Ops()->SetRenderBounds(view, bounds);
  INT32 display[4];
  // screenRect was just set to the same width and height, so both offsets are 0 here and the
  // display fills the screen.
  PlayerCentreDisplay(self->screenRect, width, height, display);
  view->Ops()->SetDisplayBounds(view, display);
  return 0;
}

INT32 PlayerInstance::Refresh(PlayerInstance* self) {
  if (cvRender* view = self->GetView()) {
    // A copy of the view's current event with only the type changed, so the other fields keep
    // their values and the view's own record is not altered.
    frEvent idle = view->event;
    idle.type = frIDLE;
    view->Ops()->DoEvent(view, &idle);
  }
  if (taskSvc* tasks = self->GetTask()) tasks->Ops()->RunUpdateTasks(tasks, 1, 0xFFFF);
  // Runs last, so loads queued during the idle event or the tasks above go out in this same
  // refresh.
  RunPendingLoads(self);
  return 0;
}

// The order matters: CloseContent and ReleaseScreen both find the view through GetView, so the
// field is cleared only after them. The result is what the view's Release returned, or 0 if there
// was no view.
INT32 PlayerInstance::Stop(PlayerInstance* self) {
  PlayerLogF("Stop\n");
  CloseContent(self);
  ReleaseScreen(self);
  cvRender* view = self->GetView();
  self->view = nullptr;
  return view ? static_cast<INT32>(view->vtbl->Release(view)) : 0;
}

// Returns 0 or the code of the error that was caught; no error from StartContent leaves this
// method. The URL and package pointers live outside the frame, so they can still be released after
// a raise.
INT32 PlayerInstance::Start(PlayerInstance* self, CoreStartBlock* b) {
  CHAR* url = nullptr;
  KepFile* opened = nullptr;
  INT32 code = 0;
  exTRY {
    StartContent(self, b, &url, &opened);
    exPopTry(FALSE);
  }
  exCATCH {
    code = exCaught_;
    exPopTry(FALSE);
  }
  exEND
  if (url) PoolOf(url)->vtbl->ReleaseBlock(PoolOf(url), url);
  // After a successful OpenModel the package is reached through the view, and opened is null.
  // Before that, opened is what leads to it. The view and the screen are left in place for Stop to
  // take down.
  if (code != exErrNone) {
    CloseContent(self);
    if (opened) ReleasePackageFile(self, opened);  // opened, but no view took it
    return code;
  }
  return 0;
}

// Sounds are closed first, and even when there is no view. Calling this with nothing open is
// harmless, so Start can use it after a failure at any stage.
void PlayerInstance::CloseContent(PlayerInstance* self) {
  if (wave* w = self->GetWave()) w->Ops()->Control(w, wcCloseAll, 0);
  cvRender* view = self->GetView();
  if (!view) return;
  // Read before CloseModel, since the view may no longer name its file afterwards.
  KepFile* file = view->openFile;
  view->Ops()->CloseModel(view);
  if (file) ReleasePackageFile(self, file);
}

KepFile* PlayerInstance::OpenPackage(PlayerInstance* self, const CHAR* url, const CHAR* file,
                                     const void* data, UINT32 length) {
  // Either a file name or a block of memory is enough; with neither there is nothing to read.
  if (!file && !data) return nullptr;
  FileTable* table = self->GetFiletbl();
  if (!table) return nullptr;
  KepFile* package = nullptr;
  // The file table's own errors (10 not found, 12 corrupt, 16 version) end
  // here: the start reports every unreadable content as 11.
  exTRY {
    ReinitClassTable(self);
    package = table->Ops()->ReadPackageHeader(table, file, data, length, TRUE);
    if (package && url) package->vtbl->SetURL(package, url);
    exPopTry(FALSE);
  }
  exCATCH {
    package = nullptr;
    exPopTry(FALSE);
  }
  exEND
  return package;
}

void PlayerInstance::ReleasePackageFile(PlayerInstance* self, KepFile* file) {
  if (!file) return;
  ReinitClassTable(self);
  file->vtbl->Close(file);
}

// A hook that is found takes the event in place of the view, and only the hook sees value and
// hookData. If the handle finds no function, the event goes to the view. An error raised by either
// one ends here and does not reach the caller.
void PlayerInstance::HandleInput(PlayerInstance* self, INT32 value, frEvent* event) {
  // Set by ShowContextMenu, so input is dropped while the popup is up.
  if (self->menuOpen) return;
  exTRY {
    if (auto* hook = spCallbackRegistry::Find<void(INT32, frEvent*, UINT32)>(self->eventHook))
      hook(value, event, self->hookData);
    else if (cvRender* view = self->GetView())
      view->Ops()->DoEvent(view, event);
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
}

// Only the handle is stored, and HandleInput looks it up at each event. Setting a handle that
// names no callback therefore gives input back to the view.
PlayerInstance* PlayerInstance::SetEventHook(PlayerInstance* self, spCallbackHandle hook, UINT32 data) {
  self->eventHook = hook;
  self->hookData = data;
  return self;
}

// Runs the command on the open world from a copy pushed on the script service's stack. It returns
// 0 even when there is no view, world or copy and nothing ran.
INT32 PlayerInstance::Do(PlayerInstance* self, const CHAR* command) {
  if (!command) return 0;
  PlayerLogF("Do '%s'\n", command);
  ScriptSvc* script = self->GetScriptSvc();
  // Counts the ending zero, so "go" takes 3 bytes. The same number must be given to Pop.
  UINT32 bytes = static_cast<UINT32>(std::strlen(command) + 1);
  CHAR* copy = script ? static_cast<CHAR*>(script->vtbl->Push(script, bytes)) : nullptr;
  if (copy) std::memcpy(copy, command, bytes);
  exTRY {
    cvRender* view = self->GetView();
    if (view && view->hModel && copy) {
      Object* world = reinterpret_cast<Object*>(view->hModel.get());
      world->Ops()->DoCommand(world, copy);
    }
  }
  // The error is only marked here, so the Pop below still takes the copy off the stack before the
  // closing exPopTry ends the frame.
  exCATCH {
    exMarkRethrow();
  }
  exEND
  if (copy) script->vtbl->Pop(script, bytes);
  exPopTry(FALSE);
  return 0;
}

// prufPermitData is cleared whatever the caller passes, here and in LoadUrl. This form reports to
// a notify object, while LoadUrl reports to a callback handle.
Package* PlayerInstance::OpenUrl(PlayerInstance* self, const CHAR* url, spHandle* notify, UINT32 notifyData,
                                 UINT32 flags) {
  return PreloadContentUrl(self, url, nullptr, notify, 0, notifyData, flags & ~prufPermitData);
}

Package* PlayerInstance::LoadUrl(PlayerInstance* self, const CHAR* url, spCallbackHandle callback,
                                 UINT32 data, UINT32 flags) {
  return PreloadContentUrl(self, url, nullptr, nullptr, callback, data, flags & ~prufPermitData);
}

INT32 PlayerInstance::SetSite(PlayerInstance* self, IShellSite* site) {
  // The new site is referenced before the old one is released; if both are the same object, its
  // count cannot fall to zero in between.
  if (site) site->vtbl->AddRef(site);
  if (IShellSite* old = self->site) old->vtbl->Release(old);
  self->site = site;
  // Before the services are up, only the site is stored; the cache folder and the profile are left
  // alone.
  if (self->numServices < 1) return 0;
  fiCache* cache = self->GetCache();
  fiSys* fs = self->GetFiSys();
  if (cache && fs && site) {
    // The shared folder for older sites, the user's folder from version 4.
    const CHAR* base = site->vtbl->GetSiteVersion(site) < 4 ? site->vtbl->GetSharedFolder(site)
                                                            : site->vtbl->GetUserFolder(site);
    CHAR folder[256];
    fs->Ops()->JoinPath(fs, folder, base ? base : "", "Cache");
    cache->Ops()->AttachFolder(cache, folder);
  }
  // Read through the method table on every call that gets this far, including one that sets a null
  // site.
  self->Ops()->ReadCoreProfile(self);
  return 0;
}

void PlayerInstance::ReadCoreProfile(PlayerInstance* self) { PlayerReadCoreProfile(self); }
void PlayerInstance::WriteCoreProfile(PlayerInstance* self) { PlayerWriteCoreProfile(self); }

// Takes the item numbers handed out by ShowContextMenu. The dialog cases leave menuOpen as it is,
// so after a popup choice the dialog opens with HandleInput still dropping input; any other number
// just clears it.
void PlayerInstance::MenuCommand(PlayerInstance* self, INT32 item) {
  switch (item) {
    case 1:
      self->Ops()->ShowSettings(self);
      break;
    case 2:
      self->Ops()->ShowCredits(self);
      break;
    case 3:
      self->Ops()->ShowAbout(self);
      break;
    default:
      self->menuOpen = 0;
      break;
  }
}

void PlayerInstance::CloseDialogs(PlayerInstance* self) {
  if (!self->dialogWindow) return;
  HWND dialog = self->dialogWindow;
  // Cleared before the message goes out, so a nested call made while the dialog closes returns at
  // once.
  self->dialogWindow = 0;
  // Handed to the dialog's procedure at once, as a sent message is.
  MSG message{};
  message.hwnd = dialog;
  // Must stay equal to kPlayerCloseDialogMessage, which is also WM_USER + 1 (0x401); otherwise the
  // dialog would not recognise it.
  message.message = WM_USER_ + 1;
  message.lParam = static_cast<LPARAM>(LowWord(self));
  DispatchMessageA(&message);
}

// A site that offers IHostMenu shows the menu itself. Otherwise the player tracks its own popup
// and carries out the choice before returning.
void PlayerInstance::ShowContextMenu(PlayerInstance* self, INT32 x, INT32 y) {
  CoreBindInstance(self);
  osSupSvc* sup = self->GetOsSup();
  CHAR text[256];
  auto load = [&](UINT32 id) {
    // Emptied first, so a failed load cannot leave the previous item's string in the buffer.
    text[0] = 0;
    return sup ? sup->Ops()->LoadString(sup, id, text, sizeof text) : 0;
  };
  IShellSite* site = self->site;
  IHostMenu* menu = nullptr;
  if (site && site->vtbl->QueryInterface(site, &IID_IHostMenu, reinterpret_cast<void**>(&menu)) == S_OK &&
      menu) {
    menu->vtbl->BeginMenu(menu);
    for (INT32 i = 0; i < 3; ++i)
      if (load(kMenuStrings[i]) > 0) menu->vtbl->AddItem(menu, i + 1, text, 0, 0);
    // On this route no choice comes back here and menuOpen is not touched. The host holds items
    // numbered 1 to 3, the numbers MenuCommand takes.
    menu->vtbl->ShowMenu(menu);
    menu->vtbl->Release(menu);
    return;
  }
  PlayerWinSvc* win = static_cast<PlayerWinSvc*>(self->GetOsWin());
  // On the view's screen window; before there is a screen, the host's.
  auto* screen = static_cast<osWindow*>(self->screen.get());
  HWND owner = screen && screen->window ? screen->window : win ? win->window : 0;
  frPopupMenu popup(self, owner, 0, 0);
  if (!popup.GetMenu()) return;
  // Set only once the popup exists, so the early return above cannot leave input blocked.
  self->menuOpen = 1;
  // Each item keeps its command as its data, so a missing string shifts
  // no later item onto another command.
  for (INT32 i = 0; i < 3; ++i) popup.AddItemFromResource(kMenuStrings[i], static_cast<UINT32>(i + 1));
  const INT32 chosen = popup.Track(x, y, -1);
  // A negative index means nothing was chosen. The data has to be read before Destroy. If string
  // 18 is missing, the second row is About: index 1 gives data 3, not 2.
  const UINT32 command = chosen >= 0 ? popup.GetItemData(chosen) : 0;
  popup.Destroy();
  if (command > 0)
    MenuCommand(self, static_cast<INT32>(command));
  else
    self->menuOpen = 0;
}

// The error goes two ways: to the site's error sink, if it has one, and as an "Error code text"
// event through inet. Either can be absent without stopping the other.
void PlayerInstance::ReportError(PlayerInstance* self, INT32 code, const CHAR* text) {
  if (!text) text = "";
  if (IShellSite* site = self->site) {
    IHostErrorSink* sink = nullptr;
    if (site->vtbl->QueryInterface(site, &IID_IHostErrorSink, reinterpret_cast<void**>(&sink)) == S_OK &&
        sink) {
      sink->vtbl->Report(sink, code, text);
      sink->vtbl->Release(sink);
    }
  }
  inet* net = self->GetInet();
  if (!net) return;
  // The code and a message near its 255-character limit may not fit
  // together: the text is cut to the 256 bytes.
  CHAR report[256];
  std::snprintf(report, sizeof report, "Error %d %s", code, text);
  net->Ops()->FireEvent(net, report);
}

INT32 PlayerSiteVersion(IShellSite* site) { return site ? site->vtbl->GetSiteVersion(site) : 0; }

// One walk both looks for the package and finds the end of the list, so loads run in the order
// they were queued. A package waits at most once and keeps its first value: queueing 5 and then 9
// for it leaves 5.
void PlayerInstance::QueueReferenceLoad(PlayerInstance* self, Package* package, UINT32 value) {
  ptr32<PendingLoad>* link = &self->pendingLoads;
  for (PendingLoad* r = *link; r; r = r->next) {
    if (r->package.get() == package) return;
    link = &r->next;
  }
  auto* r =
      static_cast<PendingLoad*>(self->pool->vtbl->Alloc(self->pool, sizeof(PendingLoad), kPendingLoadTag));
  if (!r) return;  // the reference binds again and asks again
  r->next = nullptr;
  r->package = package;
  r->value = value;
  *link = r;
}

// Whether the package is still one of the open content's. A package can
// go (its content closed, a world letting it go) between the bind that
// queued it and the refresh that runs the load.
namespace {
// Compares addresses only and never reads through package, which may already be gone. With no
// view, file or document the answer is FALSE.
bool IsOpenPackage(PlayerInstance* self, Package* package) {
  cvRender* view = self->GetView();
  KepFile* file = view ? view->openFile.get() : nullptr;
  Document* doc = file ? file->document.get() : nullptr;
  for (Object* child = doc ? doc->GetChild() : nullptr; child; child = child->GetNext())
    if (child == package) return true;
  return false;
}
}  // namespace

// Mended: a record whose package had gone was read through its stale
// address; only a package of the open content is used.
void PlayerInstance::RunPendingLoads(PlayerInstance* self) {
  while (PendingLoad* r = self->pendingLoads) {
    // The record is unlinked and freed before the load runs. LoadRef may therefore queue more
    // loads safely, and this loop picks them up too.
    self->pendingLoads = r->next;
    Package* package = r->package;
    UINT32 value = r->value;
    self->pool->vtbl->ReleaseBlock(self->pool, r);
    // IsOpenPackage has to come before package->pool, because only its answer makes reading the
    // package valid.
    if (package && IsOpenPackage(self, package) && package->pool && package->pool->root1) {
      spObjRefTable* refs = package->pool->root1;
      static_cast<const spObjRefTableMethods*>(refs->vtbl.get())->LoadRef(refs, value);
    }
  }
}

// The table is built once, on the first call. It starts as a copy of the base class's table, so
// base slots not replaced here keep their behaviour. A slot the player adds stays null until it is
// assigned here.
const PlayerInstanceMethods* PlayerInstance::Methods() {
  static const PlayerInstanceMethods* table = [] {
    PlayerInstanceMethods m{};
    static_cast<spInstanceMethods&>(m) = *spInstance::Methods();
    m.Release = Release;
    m.GetAppType = GetAppType;
    m.AttachView = AttachView;
    m.Refresh = Refresh;
    m.Stop = Stop;
    m.Start = Start;
    m.CloseContent = CloseContent;
    m.OpenPackage = OpenPackage;
    m.ReleasePackageFile = ReleasePackageFile;
    m.HandleInput = HandleInput;
    m.SetEventHook = SetEventHook;
    m.Do = Do;
    m.OpenUrl = OpenUrl;
    m.ShowSettings = ShowSettings;
    m.ShowAbout = ShowAbout;
    m.ShowCredits = ShowCredits;
    m.SetSite = SetSite;
    m.ReadCoreProfile = ReadCoreProfile;
    m.WriteCoreProfile = WriteCoreProfile;
    m.MenuCommand = MenuCommand;
    m.CloseDialogs = CloseDialogs;
    m.PostUrl = PostUrl;
    return MakeStaticTable(m);
  }();
  return table;
}

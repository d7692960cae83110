// NPKemra's plug-in operations (NpPlugin.h): the entry table, the browser
// table, the instances and their streams before a core, the core's loading
// and download, and the site operations.
//
// Mended against the plug-in's first form:
// - The content was copied at browser-given offsets into a buffer of the
//   announced length without a check: bytes are copied only inside the
//   buffer; an announced length of 0 (unknown) grows the buffer up to the
//   downloads' limit (32 MiB), beyond which the content fails, and bytes
//   past an announced length are ignored.
// - The page URL when the relative `src` begins with "../": each "../"
//   takes one more folder off, never above the host's root (NpUrl.h).
// - A downloaded core package becomes the core only when its detached
//   signature (the package's URL + ".sig", fetched first) verifies.
// - A download that cannot start, or an instance that goes while its
//   download runs, clears the process's download mark and restarts the
//   waiting instances, so none waits for ever.
#include "shell/netscape/NpPlugin.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/win/Files.h"
#include "platform/win/Gdi.h"
#include "platform/win/Library.h"
#include "platform/win/LocalMemory.h"
#include "platform/win/Resources.h"
#include "platform/win/User.h"
#include "shell/CoreDownload.h"
#include "shell/CorePackage.h"
#include "shell/DownloadProgress.h"
#include "shell/ShellObject.h"
#include "shell/ShellOwner.h"
#include "shell/netscape/NpCore.h"
#include "shell/netscape/NpJava.h"
#include "shell/netscape/NpText.h"
#include "shell/netscape/NpUrl.h"

namespace {

// The page's address is asked for by running this script URL. Its answer comes back as a stream
// whose URL begins with "j", which is how NPP_Write and NPP_URLNotify tell it from the content.
constexpr const char* kLocationUrl = "javascript:document.location;";
// While a core download runs, a stream of this type is not taken for a download file in
// NPP_NewStream.
constexpr const char* kPlayerType = "application/x-kemra-player";
constexpr UINT32 kMostPageUrl = 4096;
constexpr UINT32 kMostSignature = 256;
// The write size offered by NPP_WriteReady when the remaining length is not known, and the cap
// (plus one) when it is.
constexpr INT32 kCollectChunk = 64 * 1024;

// A copy of the browser's table. It stays filled after NP_ShutdownImpl, so gHaveBrowser, not the
// table, says whether a browser is there; single entries may still be null.
NPNetscapeFuncs gBrowser{};
bool gHaveBrowser = false;
INT32 gMinor = 0;

// The process-wide core download: its mark, the instance that runs it and
// the instances waiting for it.
bool gDownloadRunning = false;
// Head of a list linked through nextWaiting. An instance must be unlinked before its memory goes,
// which NPP_Destroy does through LeaveWaiting.
NpInstance* gWaiting = nullptr;
// The notification data of the download's two requests.
char gSignatureTag;
// The addresses of the two tags matter, not their values: they travel as notifyData and are
// compared when bytes, a file or a notification come back.
char gPackageTag;

// The live instances.
std::vector<NpInstance*>& LiveInstances() {
  // Built on first use. The list does not own the instances, whose memory comes from the browser's
  // allocator.
  static std::vector<NpInstance*> live;
  return live;
}

bool EqualNoCase(const char* a, const char* b) {
  // The loop stops at the end of the shorter text, and the final comparison then refuses a mere
  // prefix: "src" against "srcx" ends with 0 against 'x'. The unsigned char casts are needed
  // because tolower is undefined for negative values.
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

// A message box with the library's caption (string 64).
void ShowBox(const char* text) {
  CHAR caption[256] = {};
  LoadStringA(platform::OwnModule(), shellTextCaption, caption, sizeof caption);
  MessageBoxA(0, text, caption, MB_OK);
}

HWND WindowOf(NpInstance* inst) {
  // Null until NPP_SetWindow has stored a window, so callers test the result before painting or
  // invalidating.
  return inst->hasWindow ? static_cast<HWND>(reinterpret_cast<uintptr_t>(inst->window.window)) : 0;
}

void ClearCollection(NpInstance* inst) {
  // LocalFree accepts null, so this may run on an empty collection. The content stream's URL and
  // npAwaitContent are left alone.
  LocalFree(inst->collected);
  inst->collected = nullptr;
  inst->collectedCount = inst->collectedSize = inst->announced = 0;
  inst->collecting = nullptr;
  inst->flags &= ~npCollecting;
}

void LeaveWaiting(NpInstance* inst) {
  // Walking the links rather than the nodes lets the head and a middle entry be unlinked by the
  // same assignment.
  for (NpInstance** p = &gWaiting; *p; p = &(*p)->nextWaiting)
    if (*p == inst) {
      *p = inst->nextWaiting;
      inst->nextWaiting = nullptr;
      return;
    }
}

void JoinWaiting(NpInstance* inst) {
  // Joining twice must do nothing: pushing the head again would link the instance to itself and
  // the walks over the list would never end.
  for (NpInstance* p = gWaiting; p; p = p->nextWaiting)
    if (p == inst) return;
  inst->nextWaiting = gWaiting;
  gWaiting = inst;
}

// The download mark ends: every waiting instance asks for its content again.
void EndDownload() {
  // The mark falls and the list is detached before any instance restarts, because a restarted
  // instance can reach LoadCore and join gWaiting again. For the same reason the next link is read
  // before NpRequestContent is called.
  gDownloadRunning = false;
  NpInstance* waiting = gWaiting;
  gWaiting = nullptr;
  while (waiting) {
    NpInstance* next = waiting->nextWaiting;
    waiting->nextWaiting = nullptr;
    NpRequestContent(waiting);
    waiting = next;
  }
}

void FailDownload(NpInstance* inst) {
  // Clears the instance's own flags but not the process-wide mark: a caller that has set
  // gDownloadRunning must call EndDownload as well. The repaint wipes the progress drawing from
  // the window.
  inst->flags &= ~(npDownloadingCore | npDownloadTried);
  if (inst->site) ShowMessage(inst->site, shellTextDownloadFailed);
  if (HWND w = WindowOf(inst)) InvalidateRect(w, nullptr, TRUE);
}

void ReleaseCore(NpInstance* inst) {
  if (NpCore* core = inst->core) {
    // The pointer is cleared before the release, so a call that comes back into the plug-in
    // meanwhile finds no core to forward to.
    inst->core = nullptr;
    core->vtbl->Release(core);
  }
}

NpInitRecord InitRecordOf(NpInstance* inst) {
  NpInitRecord r{};
  // The texts are handed over as the instance's own pointers without copying here, so the record
  // must not be used after the instance replaces or frees them.
  r.size = kNpInitRecordSize;
  r.instance = inst->npp;
  r.mode = inst->mode;
  r.site = inst->site;
  r.name = inst->name;
  r.src = inst->src;
  r.width = inst->width;
  r.height = inst->height;
  r.framerate = inst->framerate;
  r.bgcolor = inst->bgcolor;
  r.buffertime = inst->buffertime;
  r.pageUrl = inst->pageUrl;
  r.hardware = inst->hardware;
  r.command = inst->command;
  return r;
}

// Loading the core once the header was accepted.
void LoadCore(NpInstance* inst) {
  // Expects collected content whose header was accepted. It ends in one of four ways: waiting for
  // another instance's download, a running core, a message after a failed second try, or a newly
  // started download.
  ShellSite* site = inst->site;
  if (!site) return;
  // 1. Another instance downloads a core: wait for it.
  if (gDownloadRunning) {
    // Nothing is kept for resuming here. EndDownload asks for the content again, and the new
    // collection leads back to this method, which then looks for the core afresh.
    JoinWaiting(inst);
    return;
  }
  // The lock covers both choosing the core and loading its library, and is given back before the
  // core's Init runs. Loading goes on even if the lock was not obtained, hence the test before the
  // release.
  const BOOL locked = TakeCoreDownloadLock();
  CHAR required[32];
  RequiredVersionText(site, inst->coreVersion, required);
  // An empty version text means no requirement and is passed as null.
  const CHAR* exportName = ChooseCore(site, shellPlugin, required[0] ? required : nullptr);
  void* create = exportName ? LoadCoreLibrary(site, exportName) : nullptr;
  NpCore* core = nullptr;
  if (create && site->contentVersion < kFirstRudoContentVersion) {
    // 2. An "NPKemr" core takes the plug-in's calls itself.
    if (reinterpret_cast<NpCoreCreateFn>(create)(&core) != 0) core = nullptr;
  } else if (create) {
    // 3. A "rudo" core through the adapter.
    core = NpCoreAdapter_Create(create, NpUrlNotifyAvailable(), gMinor);
  }
  if (locked) ReleaseCoreDownloadLock();
  if (core) {
    // From here on the NPP_ calls for windows, streams and printing go to the core, so it is set
    // before Init, during which the browser may already call in.
    inst->core = core;
    const NpInitRecord record = InitRecordOf(inst);
    core->vtbl->Init(core, &record);
    // The window may have come before the core existed; NPP_SetWindow kept it for this moment.
    if (inst->hasWindow) core->vtbl->SetWindow(core, &inst->window);
    inst->flags |= npCoreTried;
    // The content collected in memory goes to the core object, which starts.
    if (inst->core == core && inst->collected)
      core->vtbl->ContentInMemory(core, inst->collected, inst->collectedCount, inst->contentStreamUrl);
    ClearCollection(inst);
    return;
  }
  // 4. A core was tried already: the download did not help.
  if (inst->flags & npCoreTried) {
    ShowMessage(site, shellTextDownloadFailed);
    if (HWND w = WindowOf(inst)) InvalidateRect(w, nullptr, TRUE);
    return;
  }
  // 5. The core download, its signature first.
  if (!AskDownloadPermission(site)) return;
  CHAR url[2 * kShellPathSize];
  if (!BuildCoreDownloadUrl(site, url, sizeof url)) {
    FailDownload(inst);
    return;
  }
  // Kept so that a request that cannot start leaves the flags as they were before the attempt.
  const UINT32 flags = inst->flags;
  gDownloadRunning = true;
  // Set before the request goes out, since NPP_NewStream and NPP_Write recognise the download's
  // streams by npDownloadingCore.
  inst->flags |= npDownloadingCore | npDownloadTried;
  // Bytes of an earlier signature must go, because NPP_Write extends whatever is stored here.
  LocalFree(inst->signature);
  inst->signature = nullptr;
  inst->signatureCount = 0;
  const std::string signatureUrl = std::string(url) + ".sig";
  if (NpGetUrl(inst->npp, signatureUrl.c_str(), nullptr, &gSignatureTag) != NPERR_NO_ERROR) {
    inst->flags = flags;
    FailDownload(inst);
    EndDownload();
  }
}

// The signature ended: the package itself is asked for.
void RequestPackage(NpInstance* inst) {
  CHAR url[2 * kShellPathSize];
  // The flag is gone when the download has already ended for this instance; a late notification
  // then starts nothing. How the signature request ended is not examined: without any bytes the
  // package is still fetched, and the unpacking receives a null signature of length 0.
  if (!(inst->flags & npDownloadingCore)) return;
  if (!BuildCoreDownloadUrl(inst->site, url, sizeof url) ||
      NpGetUrl(inst->npp, url, nullptr, &gPackageTag) != NPERR_NO_ERROR) {
    FailDownload(inst);
    EndDownload();
  }
}

// The core package arrived as a file (or did not arrive: fileName null).
void PackageArrived(NpInstance* inst, const char* fileName) {
  // Both NPP_StreamAsFile and the package's notification can lead here. The first call clears the
  // flag, so the second does nothing.
  if (!(inst->flags & npDownloadingCore)) return;
  const bool ok = fileName && inst->site &&
                  UnpackCorePackage(inst->site, fileName, nullptr, nullptr, inst->signature,
                                    static_cast<INT32>(inst->signatureCount)) != 0;
  inst->flags &= ~(npDownloadingCore | npDownloadTried);
  // The signature belongs to this one package and is dropped whether or not the unpacking
  // succeeded.
  LocalFree(inst->signature);
  inst->signature = nullptr;
  inst->signatureCount = 0;
  if (ok) {
    // npCoreTried is set before the content is asked for again: if the unpacked core still does
    // not load, LoadCore shows a message instead of starting the same download once more.
    inst->flags |= npAwaitContent | npCoreTried;
    NpRequestContent(inst);
  } else {
    FailDownload(inst);
  }
  // Comes last, after this instance's flags are settled. Should its content already have arrived
  // while the mark stood, LoadCore put it on the waiting list and it is restarted here with the
  // others.
  EndDownload();
}

// The collection is complete: with the page URL known and the header
// accepted, the core is loaded.
void FinishCollection(NpInstance* inst) {
  // Reached from Collect when the last announced byte is in, or from NPP_DestroyStream when the
  // stream ends. Clearing `collecting` keeps the stream's end from finishing the same collection
  // twice.
  inst->flags &= ~npCollecting;
  inst->collecting = nullptr;
  // If the page URL is not known yet, the content is not used; the location's arrival makes
  // TakePageLocation request it again.
  if ((inst->flags & npPageUrlKnown) && inst->site &&
      ParseContentHeader(inst->site, inst->collected, static_cast<INT32>(inst->collectedCount))) {
    inst->flags |= npHeaderAccepted;
    inst->flags &= ~npAwaitContent;
    LoadCore(inst);
  }
}

// The page location arrived (its text, in pieces).
void TakePageLocation(NpInstance* inst, INT32 offset, const char* bytes, INT32 length) {
  std::string text = offset > 0 && inst->pageUrl ? inst->pageUrl : "";
  text.append(bytes, static_cast<size_t>(length));
  // Cuts at the first null character or at the limit, whichever comes first; find answers the
  // largest size_t when there is no null.
  text = text.substr(0, std::min<size_t>(text.find('\0'), kMostPageUrl));
  NpLowReplace(&inst->pageUrl, text.c_str());
  inst->flags |= npPageUrlKnown;
  // Just the first piece triggers the request, so a location split into several pieces does not
  // restart the content for each of them.
  if (offset == 0 && !(inst->flags & npHeaderAccepted)) NpRequestContent(inst);
}

// Bytes of the collected content at a browser-given offset: only inside
// the buffer.
INT32 Collect(NpInstance* inst, INT32 offset, INT32 length, const void* buffer) {
  // Answering the full length reports the bytes as consumed although none are stored; an empty or
  // negative length answers 0.
  if (offset < 0 || length <= 0) return std::max(length, 0);
  // Summed in 64 bits, since offset plus length can exceed what an INT32 holds.
  const uint64_t end = uint64_t{static_cast<UINT32>(offset)} + static_cast<UINT32>(length);
  // With 100 bytes announced, a write of 20 at offset 90 has end 110 and limit 100: 10 bytes are
  // copied, yet 20 are reported as taken.
  uint64_t limit = inst->announced ? inst->announced : kNpMostContent;
  if (!inst->announced && end > kNpMostContent) {
    // Beyond the downloads' limit the content fails.
    ClearCollection(inst);
    // A negative answer tells the browser that the write failed, and it gives up the stream.
    return -1;
  }
  const uint64_t copyEnd = std::min(end, limit);
  if (copyEnd > static_cast<UINT32>(offset)) {
    if (copyEnd > inst->collectedSize) {
      // At least doubling keeps many small writes from copying the whole buffer each time: with 64
      // KiB held and 70 KiB needed, 128 KiB is allocated. The limit caps the result. With an
      // announced length the buffer already has its full size and this branch is not taken.
      uint64_t size = std::max<uint64_t>(copyEnd, uint64_t{inst->collectedSize} * 2);
      size = std::min(size, limit);
      auto* grown = static_cast<UINT8*>(LocalAlloc(LPTR, static_cast<size_t>(size)));
      if (!grown) {
        ClearCollection(inst);
        return -1;
      }
      // LPTR memory is zero-filled, so a range skipped by the browser's offsets reads as zeros.
      if (inst->collected) std::memcpy(grown, inst->collected, inst->collectedCount);
      LocalFree(inst->collected);
      inst->collected = grown;
      inst->collectedSize = static_cast<UINT32>(size);
    }
    std::memcpy(inst->collected + offset, buffer, static_cast<size_t>(copyEnd - static_cast<UINT32>(offset)));
    // The count is the highest end reached, not the sum of the writes, so a repeated earlier range
    // does not change it.
    inst->collectedCount = std::max(inst->collectedCount, static_cast<UINT32>(copyEnd));
  }
  // May load the core and free the buffer, so nothing of the collection may be touched afterwards.
  if (inst->announced && inst->collectedCount >= inst->announced) FinishCollection(inst);
  return length;
}

}  // namespace

// The shell object's owner: the plug-in's rows of the site.
struct NpSiteOwner final : ShellOwner {
  // Set to null by NPP_Destroy when a core still holds the site; the owner then outlives its
  // instance, which is why its methods test this pointer.
  NpInstance* inst = nullptr;

  INT32 SiteKind() override { return shellPlugin; }
  const CHAR* PageUrl() override { return inst && inst->pageUrl ? inst->pageUrl : ""; }
  INT32 RequestUrl(const CHAR* url, void* request, BOOL) override {
    if (!inst || !inst->core || !url) return 0;
    // A file URL in the browser's form first.
    const CHAR* translated =
        inst->site->vtbl->TranslateFileUrl(reinterpret_cast<IShellSite*>(inst->site), url);
    // Copied because the translation is freed on the next line. The translation may be the given
    // pointer itself, which belongs to the caller and must not be freed.
    const std::string target = translated ? translated : url;
    if (translated && translated != url) LocalFree(const_cast<CHAR*>(translated));
    // The low 32 bits of the request pointer serve as its key. PostUrl and DropRequests shorten it
    // the same way, so that the core finds the same entry.
    const UINT32 object = static_cast<UINT32>(reinterpret_cast<uintptr_t>(request));
    // The record has to exist before the request, as it travels as the notification data and
    // returns to the core through NPP_URLNotify. If the request cannot start, no notification will
    // follow, so the record is removed at once.
    void* record = inst->core->vtbl->AddRequest(inst->core, object, target.c_str());
    if (!record) return 0;
    if (NpGetUrl(inst->npp, target.c_str(), nullptr, record) != NPERR_NO_ERROR) {
      inst->core->vtbl->RemoveRequest(inst->core, object);
      return 0;
    }
    return 1;
  }
  BOOL PostUrl(const ShellPostRecord* record) override {
    if (!inst || !inst->core || !NpUrlNotifyAvailable() || !gBrowser.posturlnotify || !record->url) return 0;
    const UINT32 object = static_cast<UINT32>(reinterpret_cast<uintptr_t>(record->request.get()));
    // A negative body length counts as 0.
    const INT32 length = std::max(record->bodyLength, 0);
    const char* body = static_cast<const char*>(record->body.get());
    // The browser expects the headers in front of the body, parted by an empty line. The body
    // "a=1" gives "Content-Length: 3"; the newline added after the body is not counted.
    std::string buffer =
        "Content-Type: application/x-www-form-urlencoded\nContent-Length: " + std::to_string(length) + "\n\n";
    if (body && length) buffer.append(body, static_cast<size_t>(length));
    buffer += "\n";
    void* data = inst->core->vtbl->AddRequest(inst->core, object, record->url.get());
    if (!data) return 0;
    // FALSE says that the buffer holds the data itself and not the name of a file to send.
    if (gBrowser.posturlnotify(inst->npp, record->url.get(), nullptr, static_cast<UINT32>(buffer.size()),
                               buffer.data(), FALSE, data) != NPERR_NO_ERROR) {
      inst->core->vtbl->RemoveRequest(inst->core, object);
      return 0;
    }
    return 1;
  }
  void FireEvent(const CHAR* text) override { NpJavaFireEvent(inst, text); }
  void Navigate(const CHAR* url, const CHAR* target) override {
    // Sent without notification, so no record is registered with the core. A null or empty target
    // loads into the plug-in's own frame.
    if (inst && url && gBrowser.geturl) gBrowser.geturl(inst->npp, url, target && *target ? target : "_self");
  }
  void SetStatusText(const CHAR* text) override {
    if (inst && gBrowser.status) gBrowser.status(inst->npp, text ? text : "");
  }
  void DropRequests(void* request) override {
    if (inst && inst->core)
      inst->core->vtbl->PurgeRequests(inst->core, static_cast<UINT32>(reinterpret_cast<uintptr_t>(request)));
  }
  INT32 GetFrameRate() override { return inst ? NpCoreAdapter_FrameRate(inst->core) : -1; }
  INT32 SetFrameRate(INT32 rate) override { return inst ? NpCoreAdapter_SetFrameRate(inst->core, rate) : 0; }
};

const NPNetscapeFuncs* NpBrowser() { return gHaveBrowser ? &gBrowser : nullptr; }
INT32 NpBrowserMinor() { return gMinor; }
bool NpUrlNotifyAvailable() { return gMinor >= kNpMinorUrlNotify; }
INT32 NpWaitingCount() {
  INT32 n = 0;
  for (NpInstance* p = gWaiting; p; p = p->nextWaiting) ++n;
  return n;
}
bool NpCoreDownloadRunning() { return gDownloadRunning; }
INT32 NpLiveInstances() { return static_cast<INT32>(LiveInstances().size()); }

NpInstance* NpInstanceOf(NPP instance) {
  if (!instance) return nullptr;
  // The pdata pointer is compared with the live instances and never followed on its own, so a call
  // for an instance already destroyed finds null. Entry points start with this lookup.
  for (NpInstance* inst : LiveInstances())
    if (inst->npp == instance && inst == instance->pdata) return inst;
  return nullptr;
}

// The word carries the low 32 bits of the NPP pointer; it is a key for NpInstanceOfPeer and is not
// turned back into a pointer.
INT32 NpPeerWord(NPP instance) { return static_cast<INT32>(reinterpret_cast<uintptr_t>(instance)); }

NpInstance* NpInstanceOfPeer(INT32 peer) {
  // Only a live instance matches: a stale or made-up word finds none.
  for (NpInstance* inst : LiveInstances())
    if (NpPeerWord(inst->npp) == peer) return inst;
  return nullptr;
}

NPError NpGetUrl(NPP instance, const char* url, const char* target, void* notifyData) {
  if (!gHaveBrowser || !url) return NPERR_GENERIC_ERROR;
  // The plain geturl fallback cannot carry notifyData, so no NPP_URLNotify follows from it.
  if (NpUrlNotifyAvailable() && gBrowser.geturlnotify)
    return gBrowser.geturlnotify(instance, url, target, notifyData);
  return gBrowser.geturl ? gBrowser.geturl(instance, url, target) : NPERR_GENERIC_ERROR;
}

void NpRequestContent(NpInstance* inst) {
  if (!inst->src) return;
  // The flag makes NPP_NewStream accept the coming stream as content. The page URL and npCoreTried
  // marks survive, so a repeated request still remembers an earlier core.
  inst->flags |= npAwaitContent;
  inst->flags &= ~npHeaderAccepted;
  ClearCollection(inst);
  if (gBrowser.geturl) gBrowser.geturl(inst->npp, inst->src, nullptr);
}

void NpRestartContent(NpInstance* inst) {
  // The core must go first: while one is set, NPP_NewStream hands it the new stream and nothing is
  // collected here.
  ReleaseCore(inst);
  ClearCollection(inst);
  // Assigned, not added: npCoreTried is forgotten too, so a restarted instance may download a core
  // again.
  inst->flags = npAwaitContent | npPageUrlKnown;
  NpRequestContent(inst);
}

// ---- The exports' bodies -------------------------------------------------------------

namespace {
// The browser's copy of the entry table: NP_Initialize completes it.
NPPluginFuncs* gEntryTable = nullptr;

// URL notifications and the Java class, for browsers of minor version 9
// and above.
void CompleteEntryTable() {
  // Called from both NP_GetEntryPointsImpl and NP_InitializeImpl, because the table and the
  // browser's version can arrive in either order; whichever call comes second fills the entries.
  if (!gEntryTable || !NpUrlNotifyAvailable()) return;
  gEntryTable->urlnotify = NPP_URLNotify;
  gEntryTable->javaClass = NpKemraPlayerClass().clazz;
}
}  // namespace

NPError NP_GetEntryPointsImpl(NPPluginFuncs* functions) {
  if (!functions) return NPERR_INVALID_PARAM;
  const NPPluginFuncs table{static_cast<UINT16>(sizeof(NPPluginFuncs)),
                            static_cast<UINT16>(kNpVersionMajor << 8 | kNpVersionMinor),
                            NPP_New,
                            NPP_Destroy,
                            NPP_SetWindow,
                            NPP_NewStream,
                            NPP_DestroyStream,
                            NPP_StreamAsFile,
                            NPP_WriteReady,
                            NPP_Write,
                            NPP_Print,
                            nullptr,  // no event handler
                            nullptr,
                            nullptr};
  *functions = table;
  // The browser's table is kept by pointer and written to later, so it must stay valid until
  // NP_ShutdownImpl drops it.
  gEntryTable = functions;
  if (gHaveBrowser) CompleteEntryTable();
  return NPERR_NO_ERROR;
}

NPError NP_InitializeImpl(NPNetscapeFuncs* browser) {
  if (!browser) return NPERR_INVALID_PARAM;
  gBrowser = *browser;
  gHaveBrowser = true;
  // The high byte is the major version and the low byte the minor: 0x000B gives major 0 and minor
  // 11.
  const INT32 major = browser->version >> 8;
  gMinor = browser->version & 0xFF;
  if (major > 0 || gMinor < kNpMinorUrlNotify) {
    gHaveBrowser = false;
    return NPERR_INCOMPATIBLE_VERSION_ERROR;
  }
  // The Java classes, bound through the browser's Java environment.
  if (gBrowser.getJavaEnv) {
    if (JRIEnv* env = gBrowser.getJavaEnv()) {
      use_netscape_plugin_Plugin(env);
      use_KemraPlayer(env);
    }
  }
  // Follows the binding, since the table's javaClass is read from the bound class.
  CompleteEntryTable();
  return NPERR_NO_ERROR;
}

NPError NP_ShutdownImpl() {
  // The classes are unbound while the browser's table still counts as present, in the reverse
  // order of their binding.
  if (gHaveBrowser && gBrowser.getJavaEnv) {
    if (JRIEnv* env = gBrowser.getJavaEnv()) {
      unuse_KemraPlayer(env);
      unuse_netscape_plugin_Plugin(env);
    }
  }
  CloseCoreDownloadLock();
  gHaveBrowser = false;
  gEntryTable = nullptr;
  return NPERR_NO_ERROR;
}

NPError NPP_New(NPMIMEType, NPP instance, UINT16 mode, INT16 argc, char* argn[], char* argv[], NPSavedData*) {
  if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
  if (!gHaveBrowser || !gBrowser.memalloc) return NPERR_OUT_OF_MEMORY_ERROR;
  auto* inst = static_cast<NpInstance*>(gBrowser.memalloc(sizeof(NpInstance)));
  if (!inst) return NPERR_OUT_OF_MEMORY_ERROR;
  // No constructor runs on the browser's memory. Zeroing supplies the null texts, cleared flags
  // and empty collection that the other methods start from.
  std::memset(static_cast<void*>(inst), 0, sizeof *inst);
  inst->npp = instance;
  inst->mode = mode;
  struct Attribute {
    const char* name;
    CHAR** field;
  };
  // "url" and "src" fill the same field, so the later one in the tag wins. Names are matched
  // without regard to case.
  const Attribute attributes[] = {{"name", &inst->name},         {"url", &inst->src},
                                  {"src", &inst->src},           {"framerate", &inst->framerate},
                                  {"width", &inst->width},       {"height", &inst->height},
                                  {"bgcolor", &inst->bgcolor},   {"buffertime", &inst->buffertime},
                                  {"hardware", &inst->hardware}, {"command", &inst->command}};
  for (INT16 i = 0; i < argc && argn && argv; ++i) {
    if (!argn[i]) continue;
    const char* value = argv[i] ? argv[i] : "";
    if (EqualNoCase(argn[i], "coreversion")) {
      // At most 19 characters of the version are kept.
      std::snprintf(inst->coreVersion, sizeof inst->coreVersion, "%.19s", value);
      continue;
    }
    for (const Attribute& a : attributes)
      if (EqualNoCase(argn[i], a.name)) NpLowReplace(a.field, value);
  }
  const char* missing = nullptr;
  NPError error = NPERR_NO_ERROR;
  // The checks run in this order and report the first failure: a tag lacking both height and name
  // is told about the height.
  if (!inst->width || !inst->height) {
    missing = "Width or Height parameter missing";
    error = NPERR_INVALID_PARAM;
  } else if (!inst->name) {
    missing = "Name parameter missing";
    error = NPERR_INVALID_PARAM;
  } else if (!inst->src) {
    missing = "SRC parameter missing";
    error = NPERR_INVALID_URL;
  }
  if (!missing) {
    auto* owner = new NpSiteOwner;
    if (owner) {
      owner->inst = inst;
      inst->owner = owner;
      inst->site = ShellSite_Create(owner);
    }
    if (!inst->site) {
      error = NPERR_OUT_OF_MEMORY_ERROR;
    } else {
      InitShellFolders(inst->site);
      ReadShellProfile(inst->site);
    }
  }
  if (error != NPERR_NO_ERROR) {
    if (missing) ShowBox(missing);
    // The instance is not in the live list yet and NPP_Destroy will not find it, so all it holds
    // so far is freed here.
    for (CHAR** field : {&inst->name, &inst->src, &inst->framerate, &inst->width, &inst->height,
                         &inst->bgcolor, &inst->buffertime, &inst->hardware, &inst->command})
      LocalFree(*field);
    delete inst->owner;
    gBrowser.memfree(inst);
    return error;
  }
  // Both pdata and the live list must be set before the browser is asked for anything, since
  // NpInstanceOf needs the two to agree when a stream arrives.
  instance->pdata = inst;
  inst->live = 1;
  LiveInstances().push_back(inst);
  const char* agent = gBrowser.uagent ? gBrowser.uagent(instance) : nullptr;
  if (agent && std::strstr(agent, "MSIE")) {
    // No location is requested here and the flags stay 0, so NPP_NewStream refuses streams other
    // than text/html until content is asked for or a core exists.
    inst->msie = TRUE;
    return NPERR_NO_ERROR;
  }
  inst->flags = npAwaitContent;
  if (gBrowser.geturl) gBrowser.geturl(instance, kLocationUrl, nullptr);
  return NPERR_NO_ERROR;
}

NPError NPP_Destroy(NPP instance, NPSavedData**) {
  NpInstance* inst = NpInstanceOf(instance);
  if (!inst) return NPERR_INVALID_INSTANCE_ERROR;
  auto& live = LiveInstances();
  // Taken off the live list before anything is released, so calls arriving during the teardown no
  // longer find the instance.
  live.erase(std::remove(live.begin(), live.end(), inst), live.end());
  inst->live = 0;
  LeaveWaiting(inst);
  // Read now because the instance's memory is gone by the time EndDownload runs. That call comes
  // last, so that it restarts the other instances alone.
  const bool downloading = (inst->flags & npDownloadingCore) != 0;
  ReleaseCore(inst);
  // The owner goes with the site; a site a core still holds keeps an owner
  // that answers for no instance.
  if (inst->owner) inst->owner->inst = nullptr;
  // The release answers how many holders remain. At 0 the owner is deleted; otherwise it stays
  // behind for the site with its instance pointer already null.
  const UINT32 left = inst->site ? ShellSite_Release(inst->site) : 0;
  inst->site = nullptr;
  if (left == 0) delete inst->owner;
  inst->owner = nullptr;
  if (inst->tempFile[0]) DeleteFileA(inst->tempFile);
  ClearCollection(inst);
  for (CHAR** field :
       {&inst->name, &inst->src, &inst->framerate, &inst->width, &inst->height, &inst->bgcolor,
        &inst->buffertime, &inst->hardware, &inst->command, &inst->pageUrl, &inst->contentStreamUrl})
    LocalFree(*field);
  LocalFree(inst->signature);
  instance->pdata = nullptr;
  gBrowser.memfree(inst);
  if (downloading) EndDownload();
  return NPERR_NO_ERROR;
}

NPError NPP_SetWindow(NPP instance, NPWindow* window) {
  NpInstance* inst = NpInstanceOf(instance);
  if (!inst) return NPERR_INVALID_INSTANCE_ERROR;
  // A null window is ignored and the last one stays in force.
  if (!window || !window->window) return NPERR_NO_ERROR;
  // Stored by value, as LoadCore may need it long after this call.
  inst->window = *window;
  inst->hasWindow = TRUE;
  if (inst->site) inst->site->window = static_cast<HWND>(reinterpret_cast<uintptr_t>(window->window));
  if (inst->core) inst->core->vtbl->SetWindow(inst->core, &inst->window);
  return NPERR_NO_ERROR;
}

NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream* stream, BOOL seekable, UINT16* stype) {
  NpInstance* inst = NpInstanceOf(instance);
  if (!inst) return NPERR_INVALID_INSTANCE_ERROR;
  if (!stream || !stype) return NPERR_GENERIC_ERROR;
  // The order of the tests decides the stream's fate: a core takes everything, then come page
  // text, the files of a running core download, and finally the awaited content.
  if (inst->core) return inst->core->vtbl->NewStream(inst->core, type, stream, seekable, stype);
  const char* mime = type ? type : "";
  if (std::strcmp(mime, "text/html") == 0) {
    *stype = NP_NORMAL;
    return NPERR_NO_ERROR;
  }
  if ((inst->flags & npDownloadingCore) && std::strcmp(mime, kPlayerType) != 0) {
    *stype = NP_ASFILE;
    return NPERR_NO_ERROR;
  }
  if (inst->flags & npAwaitContent) {
    // The content: collected into a buffer of the announced length (grown
    // when the length is unknown).
    if (stream->end > kNpMostContent) return NPERR_GENERIC_ERROR;
    // Must precede the settings below, since it resets the same flag, pointer and length.
    ClearCollection(inst);
    inst->flags |= npCollecting;
    inst->collecting = stream;
    // An end of 0 means the length is unknown; Collect then grows the buffer as bytes arrive.
    inst->announced = stream->end;
    if (inst->announced) {
      inst->collected = static_cast<UINT8*>(LocalAlloc(LPTR, inst->announced));
      if (!inst->collected) {
        ClearCollection(inst);
        return NPERR_OUT_OF_MEMORY_ERROR;
      }
      inst->collectedSize = inst->announced;
    }
    // Kept as a copy for the later ContentInMemory call, when the browser's stream object may be
    // gone.
    NpLowReplace(&inst->contentStreamUrl, stream->url);
    *stype = NP_NORMAL;
    return NPERR_NO_ERROR;
  }
  return NPERR_GENERIC_ERROR;
}

NPError NPP_DestroyStream(NPP instance, NPStream* stream, NPReason reason) {
  NpInstance* inst = NpInstanceOf(instance);
  if (!inst) return NPERR_INVALID_INSTANCE_ERROR;
  if (inst->core) return inst->core->vtbl->DestroyStream(inst->core, stream, reason);
  // A collection already finished by its last byte has `collecting` null and is passed over. With
  // 1000 bytes announced and 600 received, the collection is dropped.
  if (stream && stream == inst->collecting) {
    // A stream of unknown length ends the collection; a cut one fails it.
    if (reason == NPRES_DONE && (!inst->announced || inst->collectedCount >= inst->announced))
      FinishCollection(inst);
    else
      ClearCollection(inst);
  }
  return NPERR_NO_ERROR;
}

void NPP_StreamAsFile(NPP instance, NPStream* stream, const char* fileName) {
  NpInstance* inst = NpInstanceOf(instance);
  if (!inst || !stream) return;
  if (inst->core) {
    inst->core->vtbl->StreamAsFile(inst->core, stream, fileName);
    return;
  }
  // The signature stream may also end as a file, but its bytes were taken in NPP_Write, so the tag
  // lets just the package through.
  if ((inst->flags & npDownloadingCore) && stream->notifyData == &gPackageTag) PackageArrived(inst, fileName);
}

INT32 NPP_WriteReady(NPP instance, NPStream* stream) {
  NpInstance* inst = NpInstanceOf(instance);
  if (!inst) return 0;
  if (inst->core) return inst->core->vtbl->WriteReady(inst->core, stream);
  // The added 1 keeps the answer above 0, which would make the browser hold its data back. With
  // 100 bytes announced and 40 collected the answer is 61; with all 100 collected it is 1, and
  // Collect ignores the surplus.
  if (stream && stream == inst->collecting && inst->announced)
    return static_cast<INT32>(std::min<UINT32>(
               inst->announced - std::min(inst->announced, inst->collectedCount), kCollectChunk)) +
           1;
  return kCollectChunk;
}

INT32 NPP_Write(NPP instance, NPStream* stream, INT32 offset, INT32 length, void* buffer) {
  NpInstance* inst = NpInstanceOf(instance);
  if (!inst) return -1;
  if (inst->core) return inst->core->vtbl->Write(inst->core, stream, offset, length, buffer);
  if (!stream || !buffer || length <= 0) return std::max(length, 0);
  const char* url = stream->url ? stream->url : "";
  if (url[0] == 'j' || url[0] == 'J') {
    // Handled before the content test, because the location can arrive while no collection is
    // running.
    if (offset >= 0) TakePageLocation(inst, offset, static_cast<const char*>(buffer), length);
    return length;
  }
  if (stream == inst->collecting) return Collect(inst, offset, length, buffer);
  if (inst->flags & npDownloadingCore) {
    if (stream->notifyData == &gSignatureTag) {
      // The package's signature, kept for its check.
      if (offset < 0 || static_cast<uint64_t>(offset) + static_cast<UINT32>(length) > kMostSignature)
        return length;
      // The check above keeps this sum within the signature limit, so it fits an INT32. A piece
      // reaching past the limit is dropped whole but reported as taken, and the download goes on.
      const UINT32 end = static_cast<UINT32>(offset + length);
      if (end > inst->signatureCount) {
        auto* grown = static_cast<UINT8*>(LocalAlloc(LPTR, end));
        if (!grown) return length;
        if (inst->signature) std::memcpy(grown, inst->signature, inst->signatureCount);
        LocalFree(inst->signature);
        inst->signature = grown;
        inst->signatureCount = end;
      }
      std::memcpy(inst->signature + offset, buffer, static_cast<size_t>(length));
      return length;
    }
    // The package's progress over the plug-in window.
    if (HWND w = WindowOf(inst)) {
      // Computed in 64 bits because the product with 100 would pass 32 bits from about 43 million
      // bytes on. Offset 300, length 100 and an end of 800 give 50 percent; an unknown end shows
      // 0.
      const uint64_t done = uint64_t{static_cast<UINT32>(std::max(offset, 0))} + static_cast<UINT32>(length);
      const INT32 percent =
          stream->end ? static_cast<INT32>(std::min<uint64_t>(100, done * 100 / stream->end)) : 0;
      RECT rect{};
      GetClientRect(w, &rect);
      if (HDC dc = GetDC(w)) {
        DrawDownloadProgress(dc, &rect, percent);
        ReleaseDC(w, dc);
      }
    }
  }
  // Bytes nobody here wants are still reported as consumed, so their stream can run to its end.
  return length;
}

void NPP_Print(NPP instance, NPPrint* print) {
  NpInstance* inst = NpInstanceOf(instance);
  if (inst && inst->core) inst->core->vtbl->Print(inst->core, print);
}

void NPP_URLNotify(NPP instance, const char* url, NPReason reason, void* notifyData) {
  NpInstance* inst = NpInstanceOf(instance);
  if (!inst) return;
  if (!(inst->flags & npPageUrlKnown) && url && (url[0] == 'j' || url[0] == 'J')) {
    // No location from the page: the content's URL stands for it.
    NpLowReplace(&inst->pageUrl, inst->src);
    inst->flags |= npPageUrlKnown;
    // The same restart as in TakePageLocation: content that came before the page URL was known has
    // not been used.
    if (!(inst->flags & npHeaderAccepted)) NpRequestContent(inst);
    return;
  }
  // The two download tags are tested before the core, since they belong to the plug-in and are not
  // records the core could interpret.
  if (notifyData == &gSignatureTag) {
    RequestPackage(inst);
    return;
  }
  if (notifyData == &gPackageTag) {
    // A package that never came as a file.
    if (inst->flags & npDownloadingCore) PackageArrived(inst, nullptr);
    return;
  }
  // What remains carries a record made by the core's AddRequest, or no data at all, and the core
  // matches it to its request.
  if (inst->core) inst->core->vtbl->URLNotify(inst->core, url, reason, notifyData);
}

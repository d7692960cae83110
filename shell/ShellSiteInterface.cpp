// The shell object as the core's site: the IShellSite tables (the
// control's ends after LoadText, the plug-in's adds TranslateFileUrl and
// PostUrl), the IShellRequest companion for requests and posts with a
// record, the plug-in's IShellAllocator companion, and the object's making
// and last release. Shell-specific rows go to the owner (ShellOwner.h).
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/LowMemory.h"
#include "platform/win/LocalMemory.h"
#include "shell/DownloadProgress.h"
#include "shell/ShellObject.h"
#include "shell/ShellOwner.h"
#include "shell/ShellUrl.h"

// The shell code keeps 32-bit pointer fields without the engine: a module
// that also links the engine's kernel takes the kernel's report of a
// pointer above 2 GiB (a strong definition wins), a shell alone this one.
__attribute__((weak)) void ptr32Overflow(const void* p) {
  // A pointer field holds only 32 bits, so the process ends here rather than go on with an address
  // cut short; the message goes out first because abort returns to nobody.
  std::fprintf(stderr, "shell pointer %p lies above 2 GiB\n", p);
  std::abort();
}

// The table word must stay first, since the core's IShellRequest pointer and this object are cast
// into each other. The site word is an uncounted back pointer: a counted one would form a ring
// with the site's own reference to this object, and neither count could reach zero. Site_Destroy
// clears it, so it is tested before each use.
struct ShellRequestObject {
  ptr32<const IShellRequestMethods> vtbl;
  ptr32<ShellSite> site;
  INT32 refCount;
};
static_assert(sizeof(ShellRequestObject) == 12);

// Unlike the request companion this one has no way back to the site. Its operations need only the
// local heap, so a reference held after the site's end still works without any clearing.
struct ShellAllocatorObject {
  ptr32<const IShellAllocatorMethods> vtbl;
  INT32 refCount;
};
static_assert(sizeof(ShellAllocatorObject) == 8);

namespace {

// The cast holds only while ShellSite begins with its table word, as IShellSite does.
ShellSite* SiteOf(IShellSite* s) { return reinterpret_cast<ShellSite*>(s); }

// "file:" requests only for a local page (ShellUrl.h).
bool MayRequest(ShellSite* site, const CHAR* url) {
  // Without an owner there is no page to compare with, so the rule gets a null page address. The
  // requests and posts in this file pass through here before they reach the owner.
  return MayRequestUrl(site->owner ? site->owner->PageUrl() : nullptr, url);
}

// IShellSite.
HRESULT Site_QueryInterface(IShellSite* s, const GUID* iid, void** out) {
  ShellSite* site = SiteOf(s);
  *out = nullptr;
  // The site answers for its companions too, but each companion counts its own references: the
  // AddRef goes to the object handed out, and the caller must release that same object. The out
  // pointer is cleared beforehand, so a refused interface leaves null.
  if (*iid == IID_IUnknown || *iid == IID_IShellSite) {
    ShellSite_AddRef(site);
    *out = site;
  } else if (*iid == IID_IShellRequest && site->request) {
    ShellRequestObject* r = site->request;
    r->vtbl->AddRef(reinterpret_cast<IShellRequest*>(r));
    *out = r;
  } else if (*iid == IID_IShellAllocator && site->allocator) {
    ShellAllocatorObject* a = site->allocator;
    a->vtbl->AddRef(reinterpret_cast<IShellAllocator*>(a));
    *out = a;
  } else {
    return E_NOINTERFACE;
  }
  return S_OK;
}
UINT32 Site_AddRef(IShellSite* s) { return ShellSite_AddRef(SiteOf(s)); }
UINT32 Site_Release(IShellSite* s) { return ShellSite_Release(SiteOf(s)); }
// One empty function serves all nine reserved slots, which keeps the later operations at their
// fixed places in the table.
void Site_Reserved(IShellSite*) {}
void Site_SaveShellProfile(IShellSite* s) { SaveShellProfile(SiteOf(s)); }
const CHAR* Site_GetSharedFolder(IShellSite* s) { return SiteOf(s)->sharedFolder; }
INT32 Site_GetSiteVersion(IShellSite*) { return kShellSiteVersion; }
INT32 Site_RequestUrl(IShellSite* s, const CHAR* url, void* request) {
  ShellSite* site = SiteOf(s);
  if (!MayRequest(site, url)) return 0;
  // A request without a record has no flags, so it never asks for a fresh fetch; Request_Request
  // can, through bit 0.
  return site->owner->RequestUrl(url, request, FALSE);
}
// A null text becomes an empty one, so the owner always gets a readable string; Site_SetStatusText
// does the same.
void Site_FireEvent(IShellSite* s, const CHAR* text) { SiteOf(s)->owner->FireEvent(text ? text : ""); }
void Site_Navigate(IShellSite* s, const CHAR* url, const CHAR* target) {
  SiteOf(s)->owner->Navigate(url, target);
}
void Site_SetStatusText(IShellSite* s, const CHAR* text) {
  SiteOf(s)->owner->SetStatusText(text ? text : "");
}
BOOL Site_MustAskBeforeDownload(IShellSite* s) { return MustAskBeforeDownload(SiteOf(s)); }
void Site_SetDownloadWithoutAsking(IShellSite* s, BOOL ask) { SetDownloadWithoutAsking(SiteOf(s), ask); }
void Site_DropRequests(IShellSite* s, void* request) { SiteOf(s)->owner->DropRequests(request); }
void Site_GetCoreFile(IShellSite* s, CHAR* out) {
  // No size is passed, so the caller's buffer must have room for the whole path and its
  // terminator. A null buffer is ignored.
  if (out) std::strcpy(out, SiteOf(s)->coreFile);
}
INT32 Site_GetSiteKind(IShellSite* s) { return SiteOf(s)->owner->SiteKind(); }
INT32 Site_GetFrameRate(IShellSite* s) { return SiteOf(s)->owner->GetFrameRate(); }
INT32 Site_SetFrameRate(IShellSite* s, INT32 rate) { return SiteOf(s)->owner->SetFrameRate(rate); }
BOOL Site_AskDownloadPermission(IShellSite* s) { return AskDownloadPermission(SiteOf(s)); }
// This only leaves a mark in the site; nothing is restarted during the core's call.
void Site_RequestRestart(IShellSite* s) { SiteOf(s)->restartRequested = 1; }
BOOL Site_GetDownloadBase(IShellSite* s, CHAR* out) { return out ? GetDownloadBase(SiteOf(s), out) : 0; }
// The caller gets the site's own text, not a copy. Site_Destroy frees it, so the pointer must not
// be used beyond the site's life.
const CHAR* Site_GetUserFolder(IShellSite* s) { return SiteOf(s)->userFolder; }
// The core's rectangle is four int32 words in RECT's order.
static_assert(sizeof(RECT) == 16 && offsetof(RECT, bottom) == 12);
void Site_DrawDownloadProgress(IShellSite*, UINT32 dc, const INT32* rect, INT32 percent) {
  DrawDownloadProgress(dc, reinterpret_cast<const RECT*>(rect), percent);
}
void Site_Destroy(IShellSite* s);
INT32 Site_ShowMessage(IShellSite* s, INT32 id) { return ShowMessage(SiteOf(s), id); }
INT32 Site_LoadText(IShellSite* s, INT32 id, CHAR* buffer, INT32 size) {
  return LoadText(SiteOf(s), id, buffer, size);
}

// A URL beginning "file:" in the browser's form: its first seven characters
// kept, a '/' inserted when the eighth is not one, then every ':' as '|'
// and every backslash as '/'; a new text in the local heap. Other URLs
// come back as they are.
const CHAR* Site_TranslateFileUrl(IShellSite*, const CHAR* url) {
  // At least seven characters are needed because the copy below takes seven unconditionally. With
  // exactly seven, url[7] is the terminator, which still leads to an inserted '/'.
  if (!url || std::strncmp(url, "file:", 5) != 0 || std::strlen(url) < 7) return url;
  size_t length = std::strlen(url);
  // The two extra bytes are for the '/' that may be inserted and for the terminator, which LPTR's
  // zero filling supplies. If the allocation fails, the caller gets its own pointer back, so a
  // result equal to the input is not a new block.
  auto* out = static_cast<CHAR*>(LocalAlloc(LPTR, length + 2));
  if (!out) return url;
  std::memcpy(out, url, 7);
  size_t at = 7;
  if (url[7] != '/') out[at++] = '/';
  for (const CHAR* p = url + 7; *p; ++p) out[at++] = *p == ':' ? '|' : *p == '\\' ? '/' : *p;
  return out;
}

BOOL Site_PostUrl(IShellSite* s, const void* record) {
  ShellSite* site = SiteOf(s);
  auto* post = static_cast<const ShellPostRecord*>(record);
  // The size is tested before any other field is read. The request word starts at offset 20, so a
  // record of 20 bytes ends just before it and is refused, while the full 24 bytes pass.
  if (!post || post->size <= kShellPostRecordAbove || !MayRequest(site, post->url)) return 0;
  return site->owner->PostUrl(post);
}

// IShellRequest.
ShellRequestObject* RequestOf(IShellRequest* r) { return reinterpret_cast<ShellRequestObject*>(r); }
HRESULT Request_QueryInterface(IShellRequest* r, const GUID* iid, void** out) {
  *out = nullptr;
  // A companion answers only for itself: IUnknown yields this object, and the site cannot be
  // reached from here.
  if (!(*iid == IID_IUnknown || *iid == IID_IShellRequest)) return E_NOINTERFACE;
  r->vtbl->AddRef(r);
  *out = r;
  return S_OK;
}
UINT32 Request_AddRef(IShellRequest* r) {
  return static_cast<UINT32>(__atomic_add_fetch(&RequestOf(r)->refCount, 1, __ATOMIC_SEQ_CST));
}
UINT32 Request_Release(IShellRequest* r) {
  // The decision rests on the value the atomic step returned. Reading refCount again could show
  // another thread's change, and two threads might both see zero or neither.
  INT32 left = __atomic_sub_fetch(&RequestOf(r)->refCount, 1, __ATOMIC_SEQ_CST);
  if (left == 0) LocalFree(r);
  return static_cast<UINT32>(left);
}
INT32 Request_Query(IShellRequest*) { return 1; }
INT32 Request_Capabilities(IShellRequest*, INT32* record) {
  auto* caps = reinterpret_cast<ShellCapabilitiesRecord*>(record);
  // A size above 4 says that the caller's record reaches into the flags word; a shorter one is
  // left untouched. The answer is 1 in either case, so the caller learns the capabilities from the
  // flags and not from the result.
  if (caps && caps->size > 4) caps->flags = kShellCapRequests;
  return 1;
}
INT32 Request_Request(IShellRequest* r, const void* record) {
  auto* request = static_cast<const ShellRequestRecord*>(record);
  ShellSite* site = RequestOf(r)->site;
  // The site is null once it has been destroyed while the core kept this companion; the request is
  // then refused with 0, as are a missing or short record and a URL that may not be requested.
  if (!request || request->size < kShellRequestRecordMinimum || !site || !MayRequest(site, request->url))
    return 0;
  // Only bit 0 counts: flags of 3 ask for a fresh fetch, flags of 2 do not.
  return site->owner->RequestUrl(request->url, request->request, (request->flags & 1) != 0);
}
INT32 Request_Post(IShellRequest* r, const void* record) {
  auto* post = static_cast<const ShellPostRecord*>(record);
  ShellSite* site = RequestOf(r)->site;
  if (!post || post->size <= kShellPostRecordAbove || !site || !MayRequest(site, post->url)) return 0;
  return site->owner->PostUrl(post);
}

// IShellAllocator: blocks from the local heap, so they lie in low memory.
HRESULT Allocator_QueryInterface(IShellAllocator* a, const GUID* iid, void** out) {
  *out = nullptr;
  if (!(*iid == IID_IUnknown || *iid == IID_IShellAllocator)) return E_NOINTERFACE;
  a->vtbl->AddRef(a);
  *out = a;
  return S_OK;
}
UINT32 Allocator_AddRef(IShellAllocator* a) {
  return static_cast<UINT32>(
      __atomic_add_fetch(&reinterpret_cast<ShellAllocatorObject*>(a)->refCount, 1, __ATOMIC_SEQ_CST));
}
UINT32 Allocator_Release(IShellAllocator* a) {
  INT32 left = __atomic_sub_fetch(&reinterpret_cast<ShellAllocatorObject*>(a)->refCount, 1, __ATOMIC_SEQ_CST);
  if (left == 0) LocalFree(a);
  return static_cast<UINT32>(left);
}
INT32 Allocator_Query(IShellAllocator*) { return 1; }
// LPTR returns the block filled with zeros, or null when the heap has no room. It must go back
// through Allocator_Free, which uses the same heap.
void* Allocator_Allocate(IShellAllocator*, UINT32 size) { return LocalAlloc(LPTR, size); }
INT32 Allocator_Free(IShellAllocator*, void* block) {
  LocalFree(block);
  return 1;
}

// Copies a table, or only its first bytes, into the static low region, where a 32-bit word can
// name it. The source need not outlive the call, so a temporary will do.
template <class T>
const T* StaticTable(const T& table, size_t bytes = sizeof(T)) {
  void* p = platform::StaticAlloc(bytes, 8);
  std::memcpy(p, &table, bytes);
  return static_cast<const T*>(p);
}

// The rows are matched to IShellSiteMethods by position alone. Many share a signature, so two
// exchanged rows would still compile and the core would call the wrong operation; the size check
// in the header does not notice that either.
const IShellSiteMethods kPluginSiteMethods = {Site_QueryInterface,
                                              Site_AddRef,
                                              Site_Release,
                                              Site_Reserved,
                                              Site_Reserved,
                                              Site_Reserved,
                                              Site_Reserved,
                                              Site_Reserved,
                                              Site_Reserved,
                                              Site_SaveShellProfile,
                                              Site_Reserved,
                                              Site_Reserved,
                                              Site_GetSharedFolder,
                                              Site_Reserved,
                                              Site_GetSiteVersion,
                                              Site_RequestUrl,
                                              Site_FireEvent,
                                              Site_Navigate,
                                              Site_SetStatusText,
                                              Site_MustAskBeforeDownload,
                                              Site_SetDownloadWithoutAsking,
                                              Site_DropRequests,
                                              Site_GetCoreFile,
                                              Site_GetSiteKind,
                                              Site_GetFrameRate,
                                              Site_SetFrameRate,
                                              Site_AskDownloadPermission,
                                              Site_RequestRestart,
                                              Site_GetDownloadBase,
                                              Site_GetUserFolder,
                                              Site_DrawDownloadProgress,
                                              Site_Destroy,
                                              Site_ShowMessage,
                                              Site_LoadText,
                                              Site_TranslateFileUrl,
                                              Site_PostUrl};

// The tables live in the static low region: objects name them by a 32-bit word.
const IShellSiteMethods* ControlSiteMethods() {
  // The control's table is the front of the plug-in's: 34 slots of 8 bytes, 272 of the 288. A
  // change to one of those rows therefore reaches both shells. The function's static makes the
  // copy once, on the first call, and all later sites share it.
  static const IShellSiteMethods* table = StaticTable(kPluginSiteMethods, kControlSiteSlots * 8);
  return table;
}
const IShellSiteMethods* PluginSiteMethods() {
  static const IShellSiteMethods* table = StaticTable(kPluginSiteMethods);
  return table;
}
const IShellRequestMethods* RequestMethods() {
  static const IShellRequestMethods* table =
      StaticTable(IShellRequestMethods{Request_QueryInterface, Request_AddRef, Request_Release, Request_Query,
                                       Request_Capabilities, Request_Request, Request_Post});
  return table;
}
const IShellAllocatorMethods* AllocatorMethods() {
  static const IShellAllocatorMethods* table =
      StaticTable(IShellAllocatorMethods{Allocator_QueryInterface, Allocator_AddRef, Allocator_Release,
                                         Allocator_Query, Allocator_Allocate, Allocator_Free});
  return table;
}

// Runs from the table slot when ShellSite_Release counts down to zero. It does not look at the
// count itself, so a direct call ends the site whatever references remain. The owner is left
// alone, since the site only borrows it.
void Site_Destroy(IShellSite* s) {
  ShellSite* site = SiteOf(s);
  FreeShellText(&site->userFolder);
  FreeShellText(&site->moduleFolder);
  FreeShellText(&site->windowsFolder);
  FreeShellText(&site->downloadBase);
  FreeShellText(&site->progressText);
  if (ShellRequestObject* r = site->request) {
    // This must come before the Release, which may free the companion.
    r->site = nullptr;  // a reference the core still holds outlives the site
    r->vtbl->Release(reinterpret_cast<IShellRequest*>(r));
  }
  // Gives up only the site's own reference; the block goes now or with the core's last Release.
  if (ShellAllocatorObject* a = site->allocator) a->vtbl->Release(reinterpret_cast<IShellAllocator*>(a));
  // Last, because the steps above still read the site's fields.
  LocalFree(site);
}

}  // namespace

// Returns a site holding one reference, which belongs to the caller, or null when memory runs out.
// The owner must already be able to answer SiteKind, as that decides the table and whether there
// is an allocator, and it must outlive its use through the site.
ShellSite* ShellSite_Create(ShellOwner* owner) {
  // LPTR clears the block, so fields not set below start as null or zero; the control's allocator
  // field relies on this.
  auto* site = static_cast<ShellSite*>(LocalAlloc(LPTR, sizeof(ShellSite)));
  auto* request = static_cast<ShellRequestObject*>(LocalAlloc(LPTR, sizeof(ShellRequestObject)));
  bool plugin = owner->SiteKind() == shellPlugin;
  auto* allocator =
      plugin ? static_cast<ShellAllocatorObject*>(LocalAlloc(LPTR, sizeof(ShellAllocatorObject))) : nullptr;
  // All the blocks are obtained before any is filled in, so a failure needs only these frees.
  // LocalFree accepts null, which covers those that were not obtained.
  if (!site || !request || (plugin && !allocator)) {
    LocalFree(site);
    LocalFree(request);
    LocalFree(allocator);
    return nullptr;
  }
  site->vtbl = plugin ? PluginSiteMethods() : ControlSiteMethods();
  site->owner = owner;
  site->refCount = 1;
  request->vtbl = RequestMethods();
  request->site = site;
  // This first reference is the site's own, given back in Site_Destroy; the core's references come
  // on top of it.
  request->refCount = 1;
  site->request = request;
  if (allocator) {
    allocator->vtbl = AllocatorMethods();
    allocator->refCount = 1;
    site->allocator = allocator;
  }
  return site;
}

UINT32 ShellSite_AddRef(ShellSite* site) {
  return static_cast<UINT32>(__atomic_add_fetch(&site->refCount, 1, __ATOMIC_SEQ_CST));
}

UINT32 ShellSite_Release(ShellSite* site) {
  INT32 left = __atomic_sub_fetch(&site->refCount, 1, __ATOMIC_SEQ_CST);
  // Going through the table works for both kinds, since Destroy lies before LoadText and so is in
  // the control's shorter table too. The site is gone afterwards, so the result comes from the
  // local count.
  if (left == 0) site->vtbl->Destroy(reinterpret_cast<IShellSite*>(site));
  return static_cast<UINT32>(left);
}

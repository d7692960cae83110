// The recording site and the byte-source reader.
#include "support/TestShellSite.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/LowMemory.h"

#if defined(__SANITIZE_ADDRESS__)
#define KEMRA_LSAN_ROOTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in an inner #if because a compiler without __has_feature could not parse
// the call, even behind a defined() check on the same line.
#define KEMRA_LSAN_ROOTS 1
#endif
#endif
#ifdef KEMRA_LSAN_ROOTS
#include <sanitizer/lsan_interface.h>
#endif

namespace {

TestShellSite* Site(IShellSite* s) { return static_cast<TestShellSite*>(s); }
// The sink is a separate object inside the site with its own method table, so a cast cannot lead
// to the site; the owner pointer set in Create does.
TestShellSite* SiteOfSink(IHostErrorSink* s) { return static_cast<TestSinkFace*>(s)->owner; }
TestShellSite* SiteOfMenu(IHostMenu* s) { return static_cast<TestMenuFace*>(s)->owner; }

UINT32 AddRef(IShellSite* s) { return static_cast<UINT32>(++Site(s)->refCount); }
// The count is only kept for tests to read. Reaching zero does not delete the site; Destroy does
// that.
UINT32 Release(IShellSite* s) { return static_cast<UINT32>(--Site(s)->refCount); }

// The one query routine behind the site and all its faces. The optional interfaces are answered
// only while their answer flag is set; one that is switched off ends in the last branch like an
// unknown one, is logged and gets E_NOINTERFACE with a null result.
HRESULT QueryInterface(IShellSite* s, const GUID* iid, void** out) {
  TestShellSite* site = Site(s);
  *out = nullptr;
  // IUnknown gives the site itself whichever face was asked, which keeps the COM rule that one
  // object has one identity.
  if (*iid == IID_IUnknown || *iid == IID_IShellSite) {
    *out = s;
  } else if (*iid == IID_IHostErrorSink && site->answerErrorSink) {
    *out = &site->sinkFace;
  } else if (*iid == IID_IHostMenu && site->answerMenu) {
    *out = &site->menuFace;
  } else if (*iid == IID_IShellTime && site->answerClock) {
    *out = &site->clockFace;
  } else if (*iid == IID_IShellAllocator && site->answerAllocator) {
    *out = &site->allocatorFace;
  } else if (*iid == IID_IShellRequest && site->answerRequest) {
    *out = &site->requestFace;
  } else {
    site->calls.push_back("QueryInterface other");
    return E_NOINTERFACE;
  }
  // The reference is counted on the site even when a face was handed out, and the faces' Release
  // operations lower that same count.
  AddRef(s);
  return S_OK;
}

// Expands to a use of the parameter s, so it works only in functions whose site parameter has that
// name.
#define RECORD(name) Site(s)->calls.push_back(name)
// Fills every slot of the table that has no behaviour of its own. They share one log text, so the
// log cannot tell which of these slots was called.
void Reserved(IShellSite* s) { RECORD("Reserved"); }
void SaveShellProfile(IShellSite* s) { RECORD("SaveShellProfile"); }
const CHAR* GetSharedFolder(IShellSite* s) {
  RECORD("GetSharedFolder");
  // The pointer leads into the site's own string and holds until a test changes that string or
  // destroys the site.
  return Site(s)->sharedFolder.c_str();
}
INT32 GetSiteVersion(IShellSite* s) {
  RECORD("GetSiteVersion");
  return Site(s)->version;
}
// The address becomes part of the log text, so a request for "a.bin" is logged as "RequestUrl
// a.bin". The request pointer is kept as its low word and never followed, and the answer is
// whatever the test chose.
INT32 RequestUrl(IShellSite* s, const CHAR* url, void* request) {
  RECORD(std::string("RequestUrl ") + (url ? url : ""));
  Site(s)->requested.push_back(LowWord(request));
  return Site(s)->requestAnswer;
}
void FireEvent(IShellSite* s, const CHAR* text) {
  RECORD("FireEvent");
  Site(s)->events.push_back(text ? text : "");
}
void Navigate(IShellSite* s, const CHAR* url, const CHAR* target) {
  RECORD("Navigate");
  // Both parts go into one entry with a bar between them: "a.htm" with a null target is kept as
  // "a.htm|".
  Site(s)->navigations.push_back(std::string(url ? url : "") + "|" + (target ? target : ""));
}
void SetStatusText(IShellSite* s, const CHAR* text) {
  RECORD("SetStatusText");
  Site(s)->status.push_back(text ? text : "");
}
BOOL MustAskBeforeDownload(IShellSite* s) {
  RECORD("MustAskBeforeDownload");
  return FALSE;
}
void SetDownloadWithoutAsking(IShellSite* s, BOOL) { RECORD("SetDownloadWithoutAsking"); }
void DropRequests(IShellSite* s, void*) { RECORD("DropRequests"); }
void GetCoreFile(IShellSite* s, CHAR* out) {
  RECORD("GetCoreFile");
  if (out) out[0] = 0;
}
INT32 GetSiteKind(IShellSite* s) {
  RECORD("GetSiteKind");
  return Site(s)->kind;
}
INT32 GetFrameRate(IShellSite* s) {
  RECORD("GetFrameRate");
  return Site(s)->frameRate;
}
INT32 SetFrameRate(IShellSite* s, INT32 rate) {
  RECORD("SetFrameRate");
  // The rate is only noted. GetFrameRate goes on answering the site's frameRate field, so a test
  // that wants the new rate seen must set that field itself.
  Site(s)->frameRates.push_back(rate);
  return Site(s)->setFrameRateAnswer;
}
BOOL AskDownloadPermission(IShellSite* s) {
  RECORD("AskDownloadPermission");
  return Site(s)->grantDownload;
}
void RequestRestart(IShellSite* s) { RECORD("RequestRestart"); }
BOOL GetDownloadBase(IShellSite* s, CHAR* out) {
  RECORD("GetDownloadBase");
  const std::string& base = Site(s)->downloadBase;
  if (!out) return FALSE;
  // Writes at most 256 characters and the terminator, so the caller's buffer must have room for
  // 257 bytes. An empty base still writes an empty text, but the answer is then FALSE.
  std::snprintf(out, 257, "%s", base.c_str());
  return base.empty() ? FALSE : TRUE;
}
const CHAR* GetUserFolder(IShellSite* s) {
  RECORD("GetUserFolder");
  return Site(s)->userFolder.c_str();
}
void DrawDownloadProgress(IShellSite* s, UINT32, const INT32*, INT32) { RECORD("DrawDownloadProgress"); }
void DestroySlot(IShellSite* s) { RECORD("Destroy"); }
INT32 ShowMessage(IShellSite* s, INT32) {
  RECORD("ShowMessage");
  return 0;
}
INT32 LoadText(IShellSite* s, INT32, CHAR* buffer, INT32 size) {
  RECORD("LoadText");
  // Leaves a terminated empty text, so a caller that ignores the zero answer does not read an
  // unset buffer.
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}
const CHAR* TranslateFileUrl(IShellSite* s, const CHAR* url) {
  RECORD("TranslateFileUrl");
  // Answers the caller's own pointer, not a copy, so the result lives just as long as the
  // argument.
  return url;
}
BOOL PostUrl(IShellSite* s, const void*) {
  RECORD("PostUrl");
  return FALSE;
}
#undef RECORD

HRESULT SinkQuery(IHostErrorSink* s, const GUID* iid, void** out) {
  // The faces pass queries and reference counts on to the site, so a caller can get from any face
  // to any other and all of them share one count.
  return QueryInterface(SiteOfSink(s), iid, out);
}
UINT32 SinkAddRef(IHostErrorSink* s) { return AddRef(SiteOfSink(s)); }
UINT32 SinkRelease(IHostErrorSink* s) { return Release(SiteOfSink(s)); }
void SinkReserved(IHostErrorSink*) {}
void SinkReport(IHostErrorSink* s, INT32 code, const CHAR* text) {
  // Code 5 with the text "bad" is kept as "5 bad"; with a null text the entry is "5 " and still
  // ends in the blank.
  SiteOfSink(s)->errors.push_back(std::to_string(code) + " " + (text ? text : ""));
}

HRESULT MenuQuery(IHostMenu* s, const GUID* iid, void** out) {
  return QueryInterface(SiteOfMenu(s), iid, out);
}
UINT32 MenuAddRef(IHostMenu* s) { return AddRef(SiteOfMenu(s)); }
UINT32 MenuRelease(IHostMenu* s) { return Release(SiteOfMenu(s)); }
void MenuReserved(IHostMenu*) {}
void MenuBegin(IHostMenu* s) { SiteOfMenu(s)->menu.push_back("Begin"); }
void MenuAdd(IHostMenu* s, INT32 number, const CHAR* text, INT32, INT32) {
  // Number 3 with the text "Play" is kept as "Item 3 Play". The two last arguments are not
  // recorded, so tests cannot check them here.
  SiteOfMenu(s)->menu.push_back("Item " + std::to_string(number) + " " + (text ? text : ""));
}
void MenuShow(IHostMenu* s) { SiteOfMenu(s)->menu.push_back("Show"); }

TestShellSite* SiteOfClock(IShellTime* s) { return static_cast<TestClockFace*>(s)->owner; }
TestShellSite* SiteOfAllocator(IShellAllocator* s) { return static_cast<TestAllocatorFace*>(s)->owner; }

HRESULT ClockQuery(IShellTime* s, const GUID* iid, void** out) {
  return QueryInterface(SiteOfClock(s), iid, out);
}
UINT32 ClockAddRef(IShellTime* s) { return AddRef(SiteOfClock(s)); }
UINT32 ClockRelease(IShellTime* s) { return Release(SiteOfClock(s)); }
INT32 ClockQueryWord(IShellTime*) { return 1; }
// The clock stands still until the test changes clockMs, which makes time-dependent results
// repeatable.
UINT32 ClockTime(IShellTime* s) { return SiteOfClock(s)->clockMs; }

HRESULT AllocatorQuery(IShellAllocator* s, const GUID* iid, void** out) {
  return QueryInterface(SiteOfAllocator(s), iid, out);
}
UINT32 AllocatorAddRef(IShellAllocator* s) { return AddRef(SiteOfAllocator(s)); }
UINT32 AllocatorRelease(IShellAllocator* s) { return Release(SiteOfAllocator(s)); }
INT32 AllocatorQueryWord(IShellAllocator*) { return 1; }
// Low blocks, or one from the ordinary heap (above 2 GiB) when asked.
void* Allocate(IShellAllocator* s, UINT32 size) {
  TestShellSite* site = SiteOfAllocator(s);
  void* p = nullptr;
  if (site->allocateHigh) {
    // The request for a high block holds for one allocation; the next one comes from low memory
    // again unless the test sets the flag anew.
    site->allocateHigh = false;
    // A size of zero is raised to one byte, so that a null result means failure and not an empty
    // request.
    p = std::malloc(size ? size : 1);
    ++site->highBlocks;
  } else {
    p = platform::LowAlloc(size ? size : 1);
  }
  if (p) {
    // Remembered so that AllocatorFree can tell its own blocks from others. A failed allocation is
    // neither remembered nor counted.
    site->liveBlocks.insert(p);
    ++site->allocations;
  }
  return p;
}
INT32 AllocatorFree(IShellAllocator* s, void* block) {
  TestShellSite* site = SiteOfAllocator(s);
  // Erasing comes first and also serves as the check: null, a foreign pointer or a block already
  // freed is not in the set, so 0 is answered and no memory is touched.
  if (!site->liveBlocks.erase(block)) return 0;
  // The address tells which heap the block came from, so no mark is needed: 0x10002000 goes to
  // LowFree, 0x7F0000001000 to free. This holds as long as low blocks lie below 0x80000000 and
  // ordinary ones at or above it.
  if (reinterpret_cast<uintptr_t>(block) >= 0x80000000u)
    std::free(block);
  else
    platform::LowFree(block);
  return 1;
}

TestShellSite* SiteOfRequest(IShellRequest* s) { return static_cast<TestRequestFace*>(s)->owner; }
HRESULT RequestQuery(IShellRequest* s, const GUID* iid, void** out) {
  return QueryInterface(SiteOfRequest(s), iid, out);
}
UINT32 RequestAddRef(IShellRequest* s) { return AddRef(SiteOfRequest(s)); }
UINT32 RequestRelease(IShellRequest* s) { return Release(SiteOfRequest(s)); }
INT32 RequestQueryWord(IShellRequest*) { return 1; }
INT32 RequestCapabilities(IShellRequest* s, INT32* record) {
  // Word 1 is written only if word 0 is at least 8, the bytes that two INT32 words take. A shorter
  // record is left as it is, yet the answer is still 1.
  if (record && record[0] >= 8) record[1] = SiteOfRequest(s)->requestCaps;
  return 1;
}
INT32 RequestRecord(IShellRequest* s, const void* record) {
  TestShellSite* site = SiteOfRequest(s);
  const auto* r = static_cast<const ShellRequestRecord*>(record);
  // The address is copied into a string of the site's own, so the test can read it after the
  // caller's record is gone. The empty body and zero length let both kinds of record share one
  // list.
  site->records.push_back(TestShellRecord{"Request", r->size, r->flags, r->url ? r->url.get() : "", "", 0,
                                          LowWord(r->request.get())});
  return site->recordAnswer;
}
INT32 RequestPost(IShellRequest* s, const void* record) {
  TestShellSite* site = SiteOfRequest(s);
  const auto* r = static_cast<const ShellPostRecord*>(record);
  // The body is taken by its length, not up to a terminator, so zero bytes inside it are kept. A
  // null body is recorded as empty, while bodyLength is still recorded as given.
  const auto* body = static_cast<const CHAR*>(r->body.get());
  site->records.push_back(TestShellRecord{"Post", r->size, r->flags, r->url ? r->url.get() : "",
                                          body ? std::string(body, static_cast<size_t>(r->bodyLength)) : "",
                                          r->bodyLength, LowWord(r->request.get())});
  return site->recordAnswer;
}

const IShellRequestMethods* RequestMethods() {
  // The table is built on the first call and shared by every site. The initializer goes by
  // position, so its order must match the slots of the interface; functions with the same
  // signature could be swapped without a compile error.
  static const IShellRequestMethods* table = new (platform::StaticAlloc(sizeof(IShellRequestMethods), 8))
      IShellRequestMethods{RequestQuery,        RequestAddRef, RequestRelease, RequestQueryWord,
                           RequestCapabilities, RequestRecord, RequestPost};
  return table;
}

const IShellTimeMethods* ClockMethods() {
  static const IShellTimeMethods* table = new (platform::StaticAlloc(sizeof(IShellTimeMethods), 8))
      IShellTimeMethods{ClockQuery, ClockAddRef, ClockRelease, ClockQueryWord, ClockTime};
  return table;
}

const IShellAllocatorMethods* AllocatorMethods() {
  static const IShellAllocatorMethods* table =
      new (platform::StaticAlloc(sizeof(IShellAllocatorMethods), 8)) IShellAllocatorMethods{
          AllocatorQuery, AllocatorAddRef, AllocatorRelease, AllocatorQueryWord, Allocate, AllocatorFree};
  return table;
}

const IShellSiteMethods* SiteMethods() {
  // Position decides which operation a caller reaches, so each Reserved entry holds a place:
  // removing one would move all later operations down a slot.
  static const IShellSiteMethods* table =
      new (platform::StaticAlloc(sizeof(IShellSiteMethods), 8)) IShellSiteMethods{QueryInterface,
                                                                                  AddRef,
                                                                                  Release,
                                                                                  Reserved,
                                                                                  Reserved,
                                                                                  Reserved,
                                                                                  Reserved,
                                                                                  Reserved,
                                                                                  Reserved,
                                                                                  SaveShellProfile,
                                                                                  Reserved,
                                                                                  Reserved,
                                                                                  GetSharedFolder,
                                                                                  Reserved,
                                                                                  GetSiteVersion,
                                                                                  RequestUrl,
                                                                                  FireEvent,
                                                                                  Navigate,
                                                                                  SetStatusText,
                                                                                  MustAskBeforeDownload,
                                                                                  SetDownloadWithoutAsking,
                                                                                  DropRequests,
                                                                                  GetCoreFile,
                                                                                  GetSiteKind,
                                                                                  GetFrameRate,
                                                                                  SetFrameRate,
                                                                                  AskDownloadPermission,
                                                                                  RequestRestart,
                                                                                  GetDownloadBase,
                                                                                  GetUserFolder,
                                                                                  DrawDownloadProgress,
                                                                                  DestroySlot,
                                                                                  ShowMessage,
                                                                                  LoadText,
                                                                                  TranslateFileUrl,
                                                                                  PostUrl};
  return table;
}

const IHostErrorSinkMethods* SinkMethods() {
  static const IHostErrorSinkMethods* table = new (platform::StaticAlloc(sizeof(IHostErrorSinkMethods), 8))
      IHostErrorSinkMethods{SinkQuery, SinkAddRef, SinkRelease, SinkReserved, SinkReport};
  return table;
}

const IHostMenuMethods* MenuMethods() {
  // MenuReserved stands at two places, after Release and between Add and Show, and both are needed
  // to keep Begin, Add and Show at their slots.
  static const IHostMenuMethods* table =
      new (platform::StaticAlloc(sizeof(IHostMenuMethods), 8)) IHostMenuMethods{
          MenuQuery, MenuAddRef, MenuRelease, MenuReserved, MenuBegin, MenuAdd, MenuReserved, MenuShow};
  return table;
}

TestShellStream* Stream(IShellStream* s) { return static_cast<TestShellStream*>(s); }
// Every interface id is answered with the stream itself, so a query here cannot fail; it does take
// a reference that the caller must release.
HRESULT StreamQuery(IShellStream* s, const GUID*, void** out) {
  *out = s;
  ++Stream(s)->refCount;
  return S_OK;
}
UINT32 StreamAddRef(IShellStream* s) { return static_cast<UINT32>(++Stream(s)->refCount); }
UINT32 StreamRelease(IShellStream* s) {
  // The new count is kept in a local because the stream may be deleted before the function answers
  // it.
  INT32 n = --Stream(s)->refCount;
  if (n == 0) {
    // Read before the deletion, as the field is gone afterwards.
    TestShellStream* origin = Stream(s)->origin;
#ifdef KEMRA_LSAN_ROOTS
    __lsan_unregister_root_region(Stream(s), sizeof(TestShellStream));
#endif
    platform::LowDelete(Stream(s));
    // Gives back the reference the copy took in StreamCopy. If that was the last one, the origin
    // is deleted too and releases its own origin in turn, so a chain of copies unwinds from the
    // newest end.
    if (origin) StreamRelease(origin);
  }
  return static_cast<UINT32>(n);
}
INT32 StreamQueryWord(IShellStream*) { return 1; }
IShellStream* StreamCopy(IShellStream* s) {
  // The copy has its own bytes and starts where the source stands now; after that the two
  // positions move apart. Copying a copy links to that copy, not to the first stream.
  TestShellStream* copy = TestShellStream::Create(Stream(s)->bytes);
  copy->position = Stream(s)->position;
  copy->origin = Stream(s);
  // Keeps the source alive while the copy exists, because StreamAbort and StreamRelease follow the
  // origin pointer.
  ++Stream(s)->refCount;
  ++Stream(s)->copies;
  return copy;
}
void StreamAbort(IShellStream* s) {
  // Aborting is only counted; the stream can still be read. The count also goes to the direct
  // origin, so a test holding the first stream can see that its copy was aborted.
  ++Stream(s)->aborts;
  if (TestShellStream* origin = Stream(s)->origin) ++origin->copyAborts;
}
INT32 StreamRead(IShellStream* s, void* buffer, INT32 maximum, INT32* count) {
  TestShellStream* t = Stream(s);
  // A zero or negative maximum reads nothing; without the test a negative value would turn into a
  // huge size_t.
  size_t n = maximum > 0 ? static_cast<size_t>(maximum) : 0;
  // Cuts the read to what is left. With 10 bytes, position 8 and a maximum of 4, two bytes are
  // copied and the position becomes 10; the next read gives a count of 0. The position must never
  // pass the size, or this subtraction would wrap.
  if (n > t->bytes.size() - t->position) n = t->bytes.size() - t->position;
  if (n) std::memcpy(buffer, t->bytes.data() + t->position, n);
  t->position += n;
  if (count) *count = static_cast<INT32>(n);
  // The end of the data is not an error: the answer stays 0, and the count alone shows that
  // nothing was read.
  return 0;
}

const IShellStreamMethods* StreamMethods() {
  static const IShellStreamMethods* table =
      new (platform::StaticAlloc(sizeof(IShellStreamMethods), 8)) IShellStreamMethods{
          StreamQuery, StreamAddRef, StreamRelease, StreamQueryWord, StreamCopy, StreamAbort, StreamRead};
  return table;
}

}  // namespace

TestShellSite* TestShellSite::Create() {
  TestShellSite* site = platform::LowNew<TestShellSite>();
#ifdef KEMRA_LSAN_ROOTS
  // The site lies in low memory, which the leak checker does not scan: what
  // its members hold on the ordinary heap is reachable through it.
  __lsan_register_root_region(site, sizeof *site);
#endif
  // Every face needs both its method table and its owner before the site is handed out, since
  // calls on a face reach the site through the owner.
  site->vtbl = SiteMethods();
  site->sinkFace.vtbl = SinkMethods();
  site->menuFace.vtbl = MenuMethods();
  site->sinkFace.owner = site;
  site->menuFace.owner = site;
  site->clockFace.vtbl = ClockMethods();
  site->allocatorFace.vtbl = AllocatorMethods();
  site->clockFace.owner = site;
  site->allocatorFace.owner = site;
  site->requestFace.vtbl = RequestMethods();
  site->requestFace.owner = site;
  // The clock value goes into the folder's name to keep sites made at different times apart.
  auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
  site->root = std::filesystem::temp_directory_path() / ("shell-site-" + std::to_string(tick));
  std::filesystem::create_directories(site->root / "shared");
  std::filesystem::create_directories(site->root / "user");
  // The closing slash lets a file name be added directly to the text.
  site->sharedFolder = (site->root / "shared").string() + "/";
  site->userFolder = (site->root / "user").string() + "/";
  return site;
}

const CHAR* TestShellSite::Text(const char* text) {
  // The extra byte takes the terminator along, so the low copy is a complete C text.
  return reinterpret_cast<const CHAR*>(Bytes(text, std::strlen(text) + 1));
}

const UINT8* TestShellSite::Bytes(const void* bytes, size_t size) {
  void* p = platform::LowAlloc(size ? size : 1);
  std::memcpy(p, bytes, size);
  // The site owns the copy and frees it in Destroy; callers must not free it or use it after that.
  lowCopies.push_back(p);
  return static_cast<const UINT8*>(p);
}

void TestShellSite::Destroy(TestShellSite* site) {
  if (!site) return;
  for (void* p : site->lowCopies) platform::LowFree(p);
#ifdef KEMRA_LSAN_ROOTS
  // The region is withdrawn before its memory is freed, or the leak checker would go on scanning
  // memory that is no longer the site's.
  __lsan_unregister_root_region(site, sizeof *site);
#endif
  std::error_code ec;
  // The error_code form does not throw when a folder cannot be removed, and the result is ignored,
  // so a leftover file does not stop the clean-up.
  std::filesystem::remove_all(site->root, ec);
  platform::LowDelete(site);
}

TestShellStream* TestShellStream::Create(std::vector<UINT8> bytes) {
  TestShellStream* s = platform::LowNew<TestShellStream>();
#ifdef KEMRA_LSAN_ROOTS
  // The vector keeps its bytes on the ordinary heap, and the sole pointer to them lies in this low
  // block, so without the registration they would be reported as leaked.
  __lsan_register_root_region(s, sizeof *s);
#endif
  s->vtbl = StreamMethods();
  s->bytes = std::move(bytes);
  return s;
}

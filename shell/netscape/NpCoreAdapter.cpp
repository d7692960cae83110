// The core adapter: drives a "rudo" core's CoreInstance for one plug-in
// instance. It subclasses the plug-in window (the adapter named by the
// window property "KemraPtr"), starts the core once it has both a window
// and the content, ticks it from a window timer with the frame pump's delay
// rule, and turns the browser's streams for the core's requests into
// stream-data blocks read through the shell's reader.
//
// Mended against the plug-in's first form:
// - WM_COMMAND 5001 carried a heap address in lParam that the window
//   procedure read and freed, so any sender of that message could make the
//   plug-in read or free any address: the command texts are queued in the
//   adapter, the message carries no pointer, and a 5001 with an empty queue
//   does nothing.
// - Notification data and streams the browser hands back are looked up in
//   the table of pending requests, never followed blindly: a request given
//   up, or one that ended, is not touched again.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/win/Atoms.h"
#include "platform/win/Files.h"
#include "platform/win/Gdi.h"
#include "platform/win/Library.h"
#include "platform/win/LocalMemory.h"
#include "platform/win/Palettes.h"
#include "platform/win/User.h"
#include "platform/win/WindowMessages.h"
#include "player/CoreBlocks.h"
#include "shell/FramePump.h"
#include "shell/ShellObject.h"
#include "shell/ShellReader.h"
#include "shell/netscape/NpCore.h"
#include "shell/netscape/NpPlugin.h"
#include "shell/netscape/NpText.h"
#include "shell/netscape/NpUrl.h"

namespace {

constexpr INT32 kDefaultFrameRate = 15;
constexpr INT32 kDefaultBufferTime = 10;
constexpr INT32 kRequestChunk = 64 * 1024;  // what WriteReady asks for at a time
constexpr int32_t kRasterCaps = 38;         // GetDeviceCaps: RASTERCAPS
constexpr int32_t kRasterPalette = 0x0100;  // RC_PALETTE
constexpr size_t kMostQueuedCommands = 256;

const CoreInstanceMethods* CoreOps(CoreInstance* core) {
  return *reinterpret_cast<const ptr32<const CoreInstanceMethods>*>(core);
}

// A pending request: the core's request object, the browser stream it is
// bound to, the URL tail it is matched by, and its buffering state.
struct NpRequest {
  UINT32 request = 0;
  NPStream* stream = nullptr;
  std::string url;
  std::string tail;
  bool keepFile = false;  // ".kws" and ".mp3" data goes through a temporary file
  CHAR tempFile[MAX_PATH] = {};
  HANDLE file = INVALID_HANDLE_VALUE;
  UINT32 written = 0;   // bytes in the file
  UINT32 readBack = 0;  // bytes read back from it
  std::shared_ptr<ShellReaderSource> source = std::make_shared<ShellReaderSource>();
  IShellStream* reader = nullptr;
  bool firstSent = false;
  UINT32 total = 0;

  ~NpRequest() {
    if (reader) reader->vtbl->Release(reader);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (tempFile[0]) DeleteFileA(tempFile);
  }
};

struct NpCoreAdapter;

// The adapter as the frame pump's owner: one Idle per tick.
struct AdapterPump final : FramePumpOwner {
  NpCoreAdapter* adapter = nullptr;
  void Tick() override;
  BOOL RestartRequested() override { return FALSE; }
  void SetFrameRateProperty(INT32) override {}
};

struct NpCoreAdapter {
  NpCore core;  // first: the object the plug-in holds
  INT32 refCount = 1;
  UINT32 key = 0;  // the window property's value
  KemraCreateInstanceProc create = nullptr;
  CoreInstance* instance = nullptr;
  NPP npp = nullptr;
  ShellSite* site = nullptr;
  BOOL urlNotify = FALSE;
  INT32 minor = 0;
  HWND window = 0;
  WNDPROC previousProc = nullptr;
  RECT rect{};
  INT32 frameRate = kDefaultFrameRate;
  INT32 hardware = 2;
  INT32 bufferTime = kDefaultBufferTime;
  UINT8* background = nullptr;  // low: red, green, blue, 0
  CHAR* name = nullptr;
  CHAR* url = nullptr;
  CHAR* pageUrl = nullptr;
  CHAR* command = nullptr;
  CHAR* src = nullptr;
  INT32 keptResult = 0;
  bool timerRunning = false;
  INT32 period = 1000 / kDefaultFrameRate;
  NpRequest* pending[kNpPendingRequests] = {};
  CHAR* contentFile = nullptr;
  UINT8* content = nullptr;  // low copy of content bytes
  UINT32 contentCount = 0;
  bool hasContent = false;
  bool started = false;
  std::deque<std::string> commands;
  AdapterPump pump;
};

NpCoreAdapter* AdapterOf(NpCore* c) { return reinterpret_cast<NpCoreAdapter*>(c); }

// The live adapters and their window-property keys.
std::map<UINT32, NpCoreAdapter*>& Adapters() {
  static std::map<UINT32, NpCoreAdapter*> adapters;
  return adapters;
}
UINT32 gNextKey = 1;

// The plug-in's own share of tick times (its own live count and average).
FramePumpShare& PluginShare() {
  static FramePumpShare share;
  return share;
}

LRESULT AdapterWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

NpCoreAdapter* AdapterOfWindow(HWND window) {
  const UINT32 key = GetPropA(window, kNpWindowProperty);
  auto& all = Adapters();
  auto it = all.find(key);
  return it == all.end() ? nullptr : it->second;
}

INT32 ReadNumber(const CHAR* text, INT32 otherwise) {
  if (!text || !*text) return otherwise;
  return static_cast<INT32>(std::strtol(text, nullptr, 10));
}

// The background colour text: '#' and hexadecimal digits, "0x" or "0X" and
// hexadecimal digits, else a decimal number; bits 16 to 23 red, 8 to 15
// green, 0 to 7 blue. False for an empty text.
bool ParseColour(const CHAR* text, UINT32* value) {
  if (!text || !*text) return false;
  if (text[0] == '#')
    *value = static_cast<UINT32>(std::strtoul(text + 1, nullptr, 16));
  else if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    *value = static_cast<UINT32>(std::strtoul(text + 2, nullptr, 16));
  else
    *value = static_cast<UINT32>(std::strtoul(text, nullptr, 10));
  return true;
}

void KillFrameTimer(NpCoreAdapter* a) {
  if (a->timerRunning && a->window) KillTimer(a->window, kNpFrameTimerId);
  a->timerRunning = false;
}

void StartFrameTimer(NpCoreAdapter* a, UINT32 delay) {
  if (!a->window || !a->instance) return;
  a->timerRunning = SetTimer(a->window, kNpFrameTimerId, delay, nullptr) != 0;
}

// The core starts once the adapter has a window and the content.
void StartCore(NpCoreAdapter* a) {
  if (a->started || !a->window || !a->hasContent || !a->create) return;
  a->started = true;
  CoreInstance* core = nullptr;
  if (a->create(&core) != 0 || !core) {
    a->keptResult = 1;
    InvalidateRect(a->window, nullptr, TRUE);
    return;
  }
  auto* block = static_cast<CoreStartBlock*>(LocalAlloc(LPTR, sizeof(CoreStartBlock)));
  if (!block) {
    CoreOps(core)->Release(core);
    a->keptResult = 1;
    return;
  }
  // A palette only on a palette-based screen; this screen is true-colour
  // wherever GetDeviceCaps says it has no palette.
  UINT32 palette = 0;
  if (HDC dc = GetDC(a->window)) {
    const bool paletted = (GetDeviceCaps(dc, kRasterCaps) & kRasterPalette) != 0;
    ReleaseDC(a->window, dc);
    if (paletted) {
      std::vector<UINT8> bytes(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
      auto* description = reinterpret_cast<LOGPALETTE*>(bytes.data());
      description->palVersion = 0x300;
      description->palNumEntries = 256;
      palette = CreatePalette(description);
    }
  }
  GetClientRect(a->window, &a->rect);
  block->size = sizeof(CoreStartBlock);
  block->hostWord1 = platform::OwnModule();
  block->palette = palette;
  block->window = a->window;
  block->dc = 0;
  block->site = reinterpret_cast<IShellSite*>(a->site);
  block->left = a->rect.left, block->top = a->rect.top;
  block->right = a->rect.right, block->bottom = a->rect.bottom;
  block->background = a->background;
  block->pageUrl = a->pageUrl;
  block->contentFile = a->contentFile;
  // The instance's name at offset 52 (a word the core does not read); the
  // text lies in low memory.
  static_assert(offsetof(CoreStartBlock, hostWord2) == 52);
  block->hostWord2 = static_cast<UINT32>(reinterpret_cast<uintptr_t>(a->name));
  block->contentUrl = a->url;
  block->command = a->command;
  block->hardware = a->hardware;
  block->hostWord3 = 0;
  if (!a->contentFile) {
    block->contentData = a->content;
    block->contentLength = a->contentCount;
  }
  a->instance = core;
  const INT32 result = CoreOps(core)->Start(core, block);
  LocalFree(block);
  if (result != 0) {
    a->keptResult = result;
    a->instance = nullptr;
    CoreOps(core)->Release(core);
    InvalidateRect(a->window, nullptr, TRUE);
    return;
  }
  a->keptResult = 0;
  if (a->frameRate > 0) StartFrameTimer(a, static_cast<UINT32>(a->period));
}

void StopCore(NpCoreAdapter* a) {
  KillFrameTimer(a);
  if (a->instance) {
    CoreInstance* core = a->instance;
    a->instance = nullptr;
    CoreOps(core)->Stop(core);
    CoreOps(core)->Release(core);
  }
}

// ---- Requests -----------------------------------------------------------------------

INT32 IndexOfRecord(NpCoreAdapter* a, const void* record) {
  if (!record) return -1;
  for (INT32 i = 0; i < kNpPendingRequests; ++i)
    if (a->pending[i] == record) return i;
  return -1;
}

// One stream-data block of a request: the bytes the reader has now.
INT32 SendBlock(NpCoreAdapter* a, NpRequest* r, BOOL last, BOOL failed) {
  if (!a->instance) return -1;
  if (!r->reader) r->reader = ShellReader_Create(r->source);
  auto* block = static_cast<StreamDataBlock*>(LocalAlloc(LPTR, sizeof(StreamDataBlock)));
  CHAR* url = NpLowCopy(r->url.c_str());
  if (!r->reader || !block || !url) {
    LocalFree(block);
    LocalFree(url);
    return -1;
  }
  block->size = sizeof(StreamDataBlock);
  block->stream = r->request;
  block->reader = r->reader;
  block->url = url;
  block->length = failed ? 0 : static_cast<INT32>(r->source->Unread());
  block->first = r->firstSent ? 0 : 1;
  block->last = last;
  block->failed = failed;
  block->bufferTime = a->bufferTime * 1000;
  block->totalLength = r->total;
  r->firstSent = true;
  const INT32 result = CoreOps(a->instance)->StreamData(a->instance, block);
  LocalFree(block);
  LocalFree(url);
  return result;
}

// Frees the entry at `index`; the table stays packed, oldest first.
void FreeRequestAt(NpCoreAdapter* a, INT32 index) {
  NpRequest* r = a->pending[index];
  for (INT32 i = index; i + 1 < kNpPendingRequests; ++i) a->pending[i] = a->pending[i + 1];
  a->pending[kNpPendingRequests - 1] = nullptr;
  if (r && r->stream && r->stream->pdata == r) r->stream->pdata = nullptr;
  delete r;
}

// ---- The operations ---------------------------------------------------------------------

HRESULT Adapter_QueryInterface(NpCore* self, const GUID* iid, void** out) {
  *out = nullptr;
  if (!(*iid == IID_IUnknown)) return E_NOINTERFACE;
  self->vtbl->AddRef(self);
  *out = self;
  return S_OK;
}

UINT32 Adapter_AddRef(NpCore* self) { return static_cast<UINT32>(++AdapterOf(self)->refCount); }

UINT32 Adapter_Release(NpCore* self) {
  NpCoreAdapter* a = AdapterOf(self);
  const INT32 left = --a->refCount;
  if (left > 0) return static_cast<UINT32>(left);
  // The requests end first (the core lets go of its streams), then the core.
  while (a->pending[0]) {
    if (a->instance) CoreOps(a->instance)->ReleaseStream(a->instance, a->pending[0]->request);
    FreeRequestAt(a, 0);
  }
  StopCore(a);
  if (a->window) {
    if (a->previousProc)
      SetWindowLongPtrA(a->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(a->previousProc));
    RemovePropA(a->window, kNpWindowProperty);
    InvalidateRect(a->window, nullptr, TRUE);
  }
  Adapters().erase(a->key);
  LocalFree(a->background);
  LocalFree(a->name);
  LocalFree(a->url);
  LocalFree(a->pageUrl);
  LocalFree(a->command);
  LocalFree(a->src);
  LocalFree(a->contentFile);
  LocalFree(a->content);
  delete a;
  return 0;
}

INT32 Adapter_Init(NpCore* self, const NpInitRecord* record) {
  NpCoreAdapter* a = AdapterOf(self);
  if (!record) return 0;
  a->npp = record->instance;
  a->site = record->site;
  a->name = NpLowCopy(record->name);
  a->url = NpLowCopy(record->src);
  a->src = NpLowCopy(record->src);
  a->pageUrl = NpLowCopy(record->pageUrl);
  a->command = NpLowCopy(record->command);
  if (record->framerate && *record->framerate) a->frameRate = std::max(0, ReadNumber(record->framerate, 15));
  a->period = a->frameRate > 0 ? 1000 / a->frameRate : 1000 / kDefaultFrameRate;
  a->hardware = record->hardware && *record->hardware ? (ReadNumber(record->hardware, 0) != 0 ? 1 : 0) : 2;
  INT32 buffer = ReadNumber(record->buffertime, kDefaultBufferTime);
  a->bufferTime = std::max(buffer, 2) & ~1;
  UINT32 colour = 0;
  if (ParseColour(record->bgcolor, &colour)) {
    a->background = static_cast<UINT8*>(LocalAlloc(LPTR, 4));
    if (a->background) {
      a->background[0] = static_cast<UINT8>(colour >> 16);
      a->background[1] = static_cast<UINT8>(colour >> 8);
      a->background[2] = static_cast<UINT8>(colour);
    }
  }
  return 1;
}

INT32 Adapter_SetWindow(NpCore* self, NPWindow* npWindow) {
  NpCoreAdapter* a = AdapterOf(self);
  const HWND window = npWindow ? static_cast<HWND>(reinterpret_cast<uintptr_t>(npWindow->window)) : 0;
  if (!window) return 0;
  if (!a->window) {
    a->window = window;
    SetPropA(window, kNpWindowProperty, a->key);
    a->previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AdapterWindowProc)));
  }
  GetClientRect(a->window, &a->rect);
  if (a->hasContent) StartCore(a);
  InvalidateRect(a->window, nullptr, TRUE);
  // Browsers from minor version 11 on hear of it too.
  const NPNetscapeFuncs* browser = NpBrowser();
  if (browser && a->minor >= kNpMinorInvalidateRect && browser->invalidaterect) {
    NPRect whole{0, 0, static_cast<UINT16>(a->rect.bottom), static_cast<UINT16>(a->rect.right)};
    browser->invalidaterect(a->npp, &whole);
  }
  UpdateWindow(a->window);
  return 1;
}

void Adapter_Print(NpCore* self, NPPrint* print) {
  NpCoreAdapter* a = AdapterOf(self);
  if (!print) return;
  if (print->mode == NP_FULL) {
    print->fullPrint.pluginPrinted = FALSE;  // the browser prints the page
    return;
  }
  if (!a->instance) return;
  auto* block = static_cast<PaintBlock*>(LocalAlloc(LPTR, 32));
  if (!block) return;
  const NPWindow& w = print->embedPrint.window;
  block->size = 32;
  block->left = w.x;
  block->top = w.y;
  block->right = w.x + static_cast<INT32>(w.width);
  block->bottom = w.y + static_cast<INT32>(w.height);
  block->dc = static_cast<UINT32>(reinterpret_cast<uintptr_t>(print->embedPrint.platformPrint));
  block->window = 0;
  CoreOps(a->instance)->Paint(a->instance, block);
  LocalFree(block);
}

INT32 Adapter_Do(NpCore* self, const CHAR* text) {
  NpCoreAdapter* a = AdapterOf(self);
  if (!a->instance || !text) return 0;
  CHAR* low = NpLowCopy(text);
  if (!low) return 0;
  const INT32 result = CoreOps(a->instance)->Do(a->instance, low);
  LocalFree(low);
  return result;
}

bool KeptInFile(const std::string& url) {
  return NpUrlHasExtension(url, "kws") || NpUrlHasExtension(url, "mp3");
}

bool ErrorPageFor(const char* type, const std::string& url) {
  if (!type || std::strcmp(type, "text/html") != 0) return false;
  static const char* const kExtensions[] = {"kws", "mp3", "kwc", "kwn", "jpg", "jpeg", "xml"};
  for (const char* e : kExtensions)
    if (NpUrlHasExtension(url, e)) return true;
  return false;
}

INT32 Adapter_FindRequest(NpCore* self, NPStream* stream);

NPError Adapter_NewStream(NpCore* self, NPMIMEType type, NPStream* stream, BOOL, UINT16* stype) {
  NpCoreAdapter* a = AdapterOf(self);
  if (!stream) return NPERR_GENERIC_ERROR;
  const INT32 index = Adapter_FindRequest(self, stream);
  if (index < 0) {
    if (stype) *stype = NP_ASFILE;
    return NPERR_NO_ERROR;
  }
  NpRequest* r = a->pending[index];
  const std::string url = stream->url ? stream->url : "";
  if (!url.empty()) r->url = url;
  r->total = stream->end;
  // An error page in place of content fails the request at once.
  if (ErrorPageFor(type, url)) {
    self->vtbl->FinishRequest(self, index, TRUE);
    if (stype) *stype = NP_NORMAL;
    return NPERR_GENERIC_ERROR;
  }
  r->keepFile = KeptInFile(url);
  if (r->keepFile) {
    CHAR folder[MAX_PATH] = {};
    const uint32_t n = GetTempPathA(sizeof folder, folder);
    if (n && n < sizeof folder && GetTempFileNameA(folder, "kws", 0, r->tempFile))
      r->file = CreateFileA(r->tempFile, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, 0);
    if (r->file == INVALID_HANDLE_VALUE) {
      self->vtbl->FinishRequest(self, index, TRUE);
      return NPERR_GENERIC_ERROR;
    }
  }
  if (stype) *stype = r->keepFile ? NP_NORMAL : a->urlNotify ? NP_ASFILE : NP_NORMAL;
  return NPERR_NO_ERROR;
}

void Adapter_StreamAsFile(NpCore* self, NPStream* stream, const char* fileName) {
  NpCoreAdapter* a = AdapterOf(self);
  // The content as a file: the adapter keeps its name, and starts.
  if (!stream || !fileName || a->hasContent || Adapter_FindRequest(self, stream) >= 0) return;
  if (!stream->url || !a->src || NpUrlTail(stream->url) != NpUrlTail(a->src)) return;
  NpLowReplace(&a->contentFile, fileName);
  NpLowReplace(&a->url, stream->url);
  if (!a->pageUrl || !*a->pageUrl) NpLowReplace(&a->pageUrl, NpDerivePageUrl(stream->url, a->src).c_str());
  a->hasContent = true;
  StartCore(a);
}

INT32 Adapter_ContentInMemory(NpCore* self, const UINT8* bytes, UINT32 count, const char* url) {
  NpCoreAdapter* a = AdapterOf(self);
  auto* copy = static_cast<UINT8*>(LocalAlloc(LPTR, std::max<UINT32>(count, 1)));
  if (!copy) return 0;
  if (count) std::memcpy(copy, bytes, count);
  LocalFree(a->content);
  a->content = copy;
  a->contentCount = count;
  if (url && *url) {
    NpLowReplace(&a->url, url);
    if (!a->pageUrl || !*a->pageUrl)
      NpLowReplace(&a->pageUrl, NpDerivePageUrl(url, a->src ? a->src : "").c_str());
  }
  a->hasContent = true;
  StartCore(a);
  return 1;
}

INT32 Adapter_WriteReady(NpCore*, NPStream*) { return kRequestChunk; }

INT32 Adapter_Write(NpCore* self, NPStream* stream, INT32, INT32 length, void* buffer) {
  NpCoreAdapter* a = AdapterOf(self);
  if (length <= 0 || !buffer) return std::max(length, 0);
  const INT32 index = stream ? IndexOfRecord(a, stream->pdata) : -1;
  if (index < 0) return length;  // an unknown stream's bytes are dropped
  NpRequest* r = a->pending[index];
  const auto* bytes = static_cast<const UINT8*>(buffer);
  if (r->keepFile) {
    // Through the temporary file: written at its end, read back from where
    // the last read ended.
    uint32_t done = 0;
    SetFilePointer(r->file, static_cast<int32_t>(r->written), nullptr, FILE_BEGIN);
    if (!WriteFile(r->file, bytes, static_cast<uint32_t>(length), &done, nullptr) ||
        done != static_cast<uint32_t>(length)) {
      self->vtbl->FinishRequest(self, index, TRUE);
      return -1;
    }
    r->written += done;
    std::vector<UINT8> back(r->written - r->readBack);
    SetFilePointer(r->file, static_cast<int32_t>(r->readBack), nullptr, FILE_BEGIN);
    uint32_t got = 0;
    if (!back.empty() && ReadFile(r->file, back.data(), static_cast<uint32_t>(back.size()), &got, nullptr)) {
      r->source->bytes.insert(r->source->bytes.end(), back.begin(), back.begin() + got);
      r->readBack += got;
    }
  } else {
    r->source->bytes.insert(r->source->bytes.end(), bytes, bytes + length);
  }
  const INT32 result = SendBlock(a, r, FALSE, FALSE);
  if (result == -1) {
    // The core gave the stream up (and with it the host's reference): the
    // request ends here without a further block, and the browser stops.
    const INT32 now = IndexOfRecord(a, r);
    if (now >= 0) FreeRequestAt(a, now);
    return -1;
  }
  return length;
}

// The end of a request's stream: a final block; a network error counts as a
// normal end for browsers before minor version 11.
void EndRequest(NpCore* self, INT32 index, NPReason reason) {
  NpCoreAdapter* a = AdapterOf(self);
  const BOOL failed =
      reason != NPRES_DONE && !(reason == NPRES_NETWORK_ERR && a->minor < kNpMinorNetworkErrorFails);
  self->vtbl->FinishRequest(self, index, failed);
}

NPError Adapter_DestroyStream(NpCore* self, NPStream* stream, NPReason reason) {
  NpCoreAdapter* a = AdapterOf(self);
  const INT32 index = stream ? IndexOfRecord(a, stream->pdata) : -1;
  if (index < 0) return NPERR_NO_ERROR;
  if (a->urlNotify) {
    // The end comes with the URL notification.
    a->pending[index]->stream = nullptr;
    stream->pdata = nullptr;
    return NPERR_NO_ERROR;
  }
  EndRequest(self, index, reason);
  return NPERR_NO_ERROR;
}

void Adapter_URLNotify(NpCore* self, const char*, NPReason reason, void* notifyData) {
  NpCoreAdapter* a = AdapterOf(self);
  const INT32 index = IndexOfRecord(a, notifyData);
  if (index >= 0) EndRequest(self, index, reason);
}

void Adapter_FinishRequest(NpCore* self, INT32 index, BOOL failed) {
  NpCoreAdapter* a = AdapterOf(self);
  if (index < 0 || index >= kNpPendingRequests || !a->pending[index]) return;
  NpRequest* r = a->pending[index];
  r->source->complete = !failed;
  r->source->failed = failed != 0;
  SendBlock(a, r, TRUE, failed);
  // The core may have added or dropped requests meanwhile.
  const INT32 now = IndexOfRecord(a, r);
  if (now >= 0) FreeRequestAt(a, now);
}

INT32 Adapter_FindRequest(NpCore* self, NPStream* stream) {
  NpCoreAdapter* a = AdapterOf(self);
  if (!stream) return -1;
  INT32 index = -1;
  if (a->urlNotify) {
    index = IndexOfRecord(a, stream->notifyData);
  } else {
    index = IndexOfRecord(a, stream->pdata);
    if (index < 0) {
      const std::string tail = NpUrlTail(stream->url ? stream->url : "");
      for (INT32 i = 0; i < kNpPendingRequests && index < 0; ++i) {
        NpRequest* r = a->pending[i];
        if (r && !r->stream && r->tail.size() == tail.size() &&
            std::equal(tail.begin(), tail.end(), r->tail.begin(), [](char x, char y) {
              return std::tolower(static_cast<unsigned char>(x)) ==
                     std::tolower(static_cast<unsigned char>(y));
            }))
          index = i;
      }
    }
  }
  if (index >= 0) {
    a->pending[index]->stream = stream;
    stream->pdata = a->pending[index];
  }
  return index;
}

void* Adapter_AddRequest(NpCore* self, UINT32 request, const CHAR* url) {
  NpCoreAdapter* a = AdapterOf(self);
  if (!url) return nullptr;
  if (a->pending[kNpPendingRequests - 1]) {
    // Full: the newest entry without a stream is given up for the new one.
    INT32 given = -1;
    for (INT32 i = kNpPendingRequests - 1; i >= 0 && given < 0; --i)
      if (!a->pending[i]->stream) given = i;
    if (given < 0) return nullptr;
    const UINT32 old = a->pending[given]->request;
    FreeRequestAt(a, given);
    if (a->instance) CoreOps(a->instance)->ReleaseStream(a->instance, old);
  }
  auto* r = new (std::nothrow) NpRequest;
  if (!r) return nullptr;
  r->request = request;
  r->url = url;
  r->tail = NpUrlTail(url);
  for (INT32 i = 0; i < kNpPendingRequests; ++i)
    if (!a->pending[i]) {
      a->pending[i] = r;
      return r;
    }
  delete r;
  return nullptr;
}

void Adapter_RemoveRequest(NpCore* self, UINT32 request) {
  NpCoreAdapter* a = AdapterOf(self);
  for (INT32 i = kNpPendingRequests - 1; i >= 0; --i)
    if (a->pending[i] && a->pending[i]->request == request) {
      self->vtbl->RemoveRequestAt(self, i);
      return;
    }
}

void Adapter_PurgeRequests(NpCore* self, UINT32 key) {
  NpCoreAdapter* a = AdapterOf(self);
  for (INT32 i = kNpPendingRequests - 1; i >= 0; --i)
    if (a->pending[i] && (key == 0 || a->pending[i]->request == key)) self->vtbl->RemoveRequestAt(self, i);
}

void Adapter_RemoveRequestAt(NpCore* self, INT32 index) {
  NpCoreAdapter* a = AdapterOf(self);
  if (index < 0 || index >= kNpPendingRequests || !a->pending[index]) return;
  FreeRequestAt(a, index);
}

const NpCoreMethods kAdapterMethods = {Adapter_QueryInterface,
                                       Adapter_AddRef,
                                       Adapter_Release,
                                       Adapter_Init,
                                       Adapter_SetWindow,
                                       Adapter_Print,
                                       Adapter_Do,
                                       Adapter_NewStream,
                                       Adapter_StreamAsFile,
                                       Adapter_ContentInMemory,
                                       Adapter_WriteReady,
                                       Adapter_Write,
                                       Adapter_DestroyStream,
                                       Adapter_URLNotify,
                                       Adapter_FinishRequest,
                                       Adapter_FindRequest,
                                       Adapter_AddRequest,
                                       Adapter_RemoveRequest,
                                       Adapter_PurgeRequests,
                                       Adapter_RemoveRequestAt};

void AdapterPump::Tick() {
  NpCoreAdapter* a = adapter;
  if (!a->instance) return;
  const INT32 result = CoreOps(a->instance)->Idle(a->instance);
  if (result != 0) {
    a->keptResult = result;
    InvalidateRect(a->window, nullptr, TRUE);
  }
}

// One frame on WM_TIMER.
void FrameTick(NpCoreAdapter* a) {
  KillFrameTimer(a);
  if (a->site && a->site->restartRequested) {
    a->site->restartRequested = 0;
    if (NpInstance* inst = NpInstanceOf(a->npp)) NpRestartContent(inst);  // releases this adapter
    return;
  }
  if (a->frameRate <= 0 || !a->instance) return;
  FramePumpShare& share = PluginShare();
  share.live.store(std::max(1, NpCoreAdapter_Live()));
  const UINT32 delay = RunFramePumpTick(&a->pump, a->period, &share);
  // The tick may have stopped the core or the timer (SetFrameRate 0).
  if (a->instance && a->frameRate > 0) StartFrameTimer(a, delay);
}

void PaintKeptResult(NpCoreAdapter* a, HWND window) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window, &paint);
  if (dc && a->keptResult != 0) {
    CHAR text[16];
    const int n = std::snprintf(text, sizeof text, "%d", a->keptResult);
    TextOutA(dc, paint.rcPaint.left, paint.rcPaint.top, text, n);
  }
  EndPaint(window, &paint);
}

LRESULT AdapterWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  NpCoreAdapter* a = AdapterOfWindow(window);
  if (!a) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
      PaintKeptResult(a, window);
      return 0;
    case WM_COMMAND:
      if ((wParam & 0xFFFF) == static_cast<WPARAM>(kNpCommandId)) {
        if (a->commands.empty()) return 0;
        const std::string text = std::move(a->commands.front());
        a->commands.pop_front();
        a->core.vtbl->Do(&a->core, text.c_str());
        return 0;
      }
      break;
    case WM_TIMER:
      if (wParam == kNpFrameTimerId) {
        FrameTick(a);
        return 0;
      }
      break;
    case WM_PALETTECHANGED:
      return 0;
    default:
      break;
  }
  if (a->instance) {
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) SetFocus(window);
    auto* block = static_cast<WindowMessageBlock*>(LocalAlloc(LPTR, sizeof(WindowMessageBlock)));
    if (block) {
      block->size = sizeof(WindowMessageBlock);
      block->window = window;
      block->message = message;
      block->wParam = static_cast<UINT32>(wParam);
      block->lParam = static_cast<UINT32>(lParam);
      CoreOps(a->instance)->WindowMessage(a->instance, block);
      const bool handled = block->handled != 0;
      const LRESULT result = block->result;
      LocalFree(block);
      if (handled) return result;
    }
  }
  return a->previousProc ? CallWindowProcA(a->previousProc, window, message, wParam, lParam)
                         : DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

NpCore* NpCoreAdapter_Create(void* createExport, BOOL urlNotify, INT32 browserMinor) {
  auto* a = new (std::nothrow) NpCoreAdapter;
  if (!a) return nullptr;
  a->core.vtbl = &kAdapterMethods;
  a->create = reinterpret_cast<KemraCreateInstanceProc>(createExport);
  a->urlNotify = urlNotify;
  a->minor = browserMinor;
  a->pump.adapter = a;
  a->key = gNextKey++;
  if (gNextKey == 0) gNextKey = 1;
  Adapters()[a->key] = a;
  return &a->core;
}

INT32 NpCoreAdapter_Live() { return static_cast<INT32>(Adapters().size()); }

bool NpCoreIsAdapter(NpCore* core) { return core && core->vtbl == &kAdapterMethods; }

CoreInstance* NpCoreAdapter_Instance(NpCore* core) {
  return NpCoreIsAdapter(core) ? AdapterOf(core)->instance : nullptr;
}

bool NpCoreAdapter_TimerRunning(NpCore* core) {
  return NpCoreIsAdapter(core) && AdapterOf(core)->timerRunning;
}

INT32 NpCoreAdapter_FrameRate(NpCore* core) {
  return NpCoreIsAdapter(core) ? AdapterOf(core)->frameRate : -1;
}

INT32 NpCoreAdapter_SetFrameRate(NpCore* core, INT32 rate) {
  if (!NpCoreIsAdapter(core)) return 0;
  NpCoreAdapter* a = AdapterOf(core);
  a->frameRate = std::max(rate, 0);
  KillFrameTimer(a);
  if (a->frameRate > 0) {
    a->period = 1000 / a->frameRate;
    StartFrameTimer(a, static_cast<UINT32>(a->period));
  }
  return 1;
}

INT32 NpCoreAdapter_KeptResult(NpCore* core) {
  return NpCoreIsAdapter(core) ? AdapterOf(core)->keptResult : 0;
}

void NpCoreAdapter_QueueCommand(NpCore* core, const CHAR* text, UINT32 length) {
  if (!NpCoreIsAdapter(core) || !text) return;
  NpCoreAdapter* a = AdapterOf(core);
  if (!a->window || a->commands.size() >= kMostQueuedCommands) return;
  a->commands.emplace_back(text, length);
  PostMessageA(a->window, WM_COMMAND, kNpCommandId, 0);
}

UINT32 NpCoreAdapter_Window(NpCore* core) { return NpCoreIsAdapter(core) ? AdapterOf(core)->window : 0; }

INT32 NpCoreAdapter_PendingCount(NpCore* core) {
  if (!NpCoreIsAdapter(core)) return 0;
  INT32 n = 0;
  for (NpRequest* r : AdapterOf(core)->pending) n += r != nullptr;
  return n;
}

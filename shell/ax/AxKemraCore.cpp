// The control's core hosting: the content start, the core's creation and
// start with its start block, the frame, the URL feeding, commands, input
// and painting, and the shutdown.
//
// Mended against the control's first form:
// - "file:" requests (the content URL, the old core's requests) follow the
//   shells' rule: only a local page may have local files fetched.
// - The old core's window-information record receives words only within
//   the size it states.
// - A relative URL whose page is not known is refused before any download
//   is tried (the same rule the start applies).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/LowMemory.h"
#include "platform/win/Files.h"
#include "platform/win/Library.h"
#include "platform/win/LocalMemory.h"
#include "platform/win/Module.h"
#include "shell/DownloadProgress.h"
#include "shell/ShellUrl.h"
#include "shell/ax/AxDownload.h"
#include "shell/ax/AxKemra.h"
#include "shell/ax/PictureFile.h"

namespace {

// GetTempFileNameA puts at most the first three characters of a prefix into the name, so a longer
// one would be cut.
constexpr const CHAR* kContentFilePrefix = "kmr";
constexpr uint32_t kStreamDataFirstVersion = 2;  // new cores above version 1 hear the shell's own abort

const CoreInstanceMethods* CoreOps(CoreInstance* core) { return CoreInstanceOps(core); }

// The old core's callbacks. Their words in the start block name low cells
// holding their addresses.
INT32 OldCoreRequestUrlProc(UINT32 owner, const CHAR* url, UINT32 request) {
  // The word is the control's own address, put into the start block's owner field by InitCore. The
  // cast back gives the same control only because the control lies where 32 bits hold its address.
  return reinterpret_cast<AxKemra*>(static_cast<uintptr_t>(owner))->OldCoreRequestUrl(url, request);
}
void OldCoreEventProc(UINT32 owner, const CHAR* text) {
  reinterpret_cast<AxKemra*>(static_cast<uintptr_t>(owner))->FireEvent(text);
}
void OldCoreWindowInfoProc(UINT32 owner, UINT32* record) {
  reinterpret_cast<AxKemra*>(static_cast<uintptr_t>(owner))->WindowInformation(record);
}

// The static cell exists once for each Proc type, so the first function passed for a type is the
// one its cell keeps. The three callbacks here have different signatures and therefore separate
// cells. A second callback with a signature already in use would be handed the first one's cell.
template <class Proc>
UINT32 CallbackCell(Proc proc) {
  static Proc* cell = [proc] {
    auto* p = static_cast<Proc*>(platform::StaticAlloc(sizeof(Proc), 8));
    *p = proc;
    return p;
  }();
  return static_cast<UINT32>(reinterpret_cast<uintptr_t>(cell));
}

// A low object's 32-bit word (the control, its downloads, readers, blocks).
UINT32 Word(const void* p) { return static_cast<UINT32>(reinterpret_cast<uintptr_t>(p)); }
// A container interface's address as a 32-bit word: 0 when it lies beyond
// what the word holds (never a cut address).
UINT32 FitWord(const void* p) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(p);
  return v <= 0xFFFFFFFFu ? static_cast<UINT32>(v) : 0;
}

}  // namespace

// ---- content start -------------------------------------------------------------

void AxKemra::ReleaseShell() {
  // The loader was built with site_, so it goes before the site is released. Neither a core nor
  // the content file is touched here; callers on a failure path drop those themselves.
  loader_.reset();
  waitingForCore_ = false;
  if (site_) ShellSite_Release(site_);
  site_ = nullptr;
}

// Takes over the file at path: the control deletes it later. The file recorded before is deleted
// first, so at most one temporary file is owned at a time.
void AxKemra::SetContentFile(const std::string& path) {
  RemoveContentFile();
  contentFile_ = path;
}

// Clearing the path makes a second call do nothing, so the failure paths may call this without
// knowing whether the file is already gone.
void AxKemra::RemoveContentFile() {
  if (contentFile_.empty()) return;
  DeleteFileA(contentFile_.c_str());
  contentFile_.clear();
}

// S_OK does not promise a running core: it also covers a core that is still being fetched. A
// failed content download returns the downloader's own code and keeps the site, while the failures
// after the site is made release it.
HRESULT AxKemra::StartContent() {
  // 1. No URL.
  if (!props_.url || props_.url->empty()) return E_FAIL;
  // 2. The shell object, its folders and profile.
  if (!site_) {
    site_ = ShellSite_Create(this);
    if (!site_) return E_FAIL;
  }
  InitShellFolders(site_);
  ReadShellProfile(site_);
  // 3. The container window.
  if (!FindContainerWindow()) {
    ReleaseShell();
    return E_FAIL;
  }
  // 4. The page URL, from the browser when it is not known yet.
  site_->window = containerWindow_;
  if (pageUrl_.empty()) AskBrowserForPageUrl();
  const std::string url = AxAnsi(props_.url);
  const bool pageKnown = !pageUrl_.empty();
  // Without a page there is nothing to resolve a relative name such as intro/main.bin against, so
  // only a URL with its own scheme goes on.
  if (!pageKnown && !HasUrlScheme(url)) {
    ReleaseShell();
    return E_FAIL;
  }
  // The resolved URL serves this download only. InitCore works out contentUrl_ from the property
  // again, because it may run much later, when a core has arrived.
  const std::string fetch = pageKnown ? ResolveShellUrl(pageUrl_, url) : url;
  // The check follows the resolving, so a relative URL is judged by the absolute address it leads
  // to.
  if (pageKnown && !MayRequestUrl(pageUrl_.c_str(), fetch.c_str())) {
    ReleaseShell();
    return E_FAIL;
  }
  // 5. The content into a temporary "kmr" file, synchronously.
  CHAR folder[MAX_PATH] = {}, name[MAX_PATH] = {};
  const uint32_t n = GetTempPathA(sizeof folder, folder);
  // GetTempPathA answers 0 on failure and the size it needs when the buffer is too small, so both
  // ends are checked. With a unique number of 0, GetTempFileNameA also creates the empty file on
  // disk.
  if (n == 0 || n >= sizeof folder || GetTempFileNameA(folder, kContentFilePrefix, 0, name) == 0) {
    ReleaseShell();
    return E_FAIL;
  }
  // Recorded before the download starts, since the file already exists and every later failure has
  // to be able to delete it.
  SetContentFile(name);
  // The call blocks until the content is complete. The control passes itself as the caller only
  // when a page is known; otherwise the download runs without a container.
  const HRESULT hr =
      URLDownloadToFileA(pageKnown ? static_cast<IAxKemra*>(this) : nullptr, fetch.c_str(), name, 0, nullptr);
  if (FAILED(hr)) {
    RemoveContentFile();
    return hr;
  }
  // 6. The header and the core.
  if (!ReadContentHeaderFile(site_, name) || FAILED(CreateCore())) {
    RemoveContentFile();
    ReleaseShell();
    return E_FAIL;
  }
  // 7. Start it when it is there; else a download or a wait runs.
  if (HasCore()) return InitCore();
  return S_OK;
}

// Has three outcomes: failure, a core stored in newCore_ or oldCore_, or S_OK with no core yet.
// Callers must therefore ask HasCore() after a success. It may be called repeatedly, and the
// loader is kept between calls.
HRESULT AxKemra::CreateCore() {
  if (!site_) return E_FAIL;
  if (!loader_) loader_ = std::make_unique<CoreLoader>(site_, shellControl, this);
  CHAR required[32] = {};
  const std::string page = AxAnsi(props_.coreVersion);
  RequiredVersionText(site_, page.empty() ? nullptr : page.c_str(), required);
  void* instance = nullptr;
  const CHAR* madeBy = nullptr;
  const CoreStartResult r = loader_->CreateCore(required[0] ? required : nullptr, &instance, &madeBy);
  if (r == coreStartFailed) return E_FAIL;
  if (r == coreStartCreated) {
    waitingForCore_ = false;
    // The instance arrives untyped, and the name of the export that made it is the only sign of
    // its interface. The wrong cast would send later calls through the wrong method table.
    if (std::strcmp(madeBy, kCoreCreateExport) == 0)
      newCore_ = static_cast<CoreInstance*>(instance);
    else
      oldCore_ = static_cast<AxCoreInstance*>(instance);
    if (!HasCore()) return E_FAIL;
  }
  return S_OK;
}

// Borrows the frame pump as a retry timer: while waitingForCore_ is set and no core exists, each
// tick in DisplayScene calls CreateCore again. InitCore later replaces this period with the frame
// rate's.
void AxKemra::WaitForCore() {
  waitingForCore_ = true;
  pump_.period = kCoreWaitPeriodMs;
  StartFramePump(&pump_);
}

void AxKemra::StopWaitingForCore() {
  waitingForCore_ = false;
  StopFramePump(&pump_);
}

void AxKemra::StartDownloadedCore(void* instance, const CHAR* createExport) {
  // A negative percentage ends the progress bar, because OnDraw paints it only from 0 upwards.
  percent_ = -1;
  if (!instance || !createExport) return;
  if (std::strcmp(createExport, kCoreCreateExport) == 0)
    newCore_ = static_cast<CoreInstance*>(instance);
  else
    oldCore_ = static_cast<AxCoreInstance*>(instance);
  // The result has no caller to go to. If the core refuses to start, its number remains in
  // lastResult_ for OnDraw to show.
  InitCore();
}

void AxKemra::ShowDownloadProgress(INT32 percent) {
  // Stored before the window is looked for, so a later OnDraw can show the value even if nothing
  // can be painted now.
  percent_ = percent;
  // The bar is painted over the instance's window at once, and again with
  // every draw until the core runs.
  RECT rect{};
  if (!ComputeControlRect(&rect) || !containerWindow_) return;
  if (HDC dc = GetDC(containerWindow_)) {
    DrawDownloadProgress(dc, &rect, percent);
    ReleaseDC(containerWindow_, dc);
  }
}

// LPTR zeroes the memory and one byte more than the text is reserved, so the copy is terminated
// and an empty text gives a valid empty string, not null. The copy belongs to lowTexts_ and
// outlives the block that points to it. Callers must not free it.
const CHAR* AxKemra::LowText(const std::string& text) {
  auto* p = static_cast<CHAR*>(LocalAlloc(LPTR, text.size() + 1));
  if (!p) return nullptr;
  std::memcpy(p, text.c_str(), text.size());
  lowTexts_.push_back(p);
  return p;
}

// Call this only once the core has been released, since its start block pointed at these texts.
// The list also holds the four background bytes given to a new core.
void AxKemra::FreeLowTexts() {
  for (void* p : lowTexts_) LocalFree(p);
  lowTexts_.clear();
}

// A zero leaves an earlier number standing, so a good frame does not wipe out an error. The calls
// that assign lastResult_ directly, such as Do, can reset it to 0.
void AxKemra::NoteResult(INT32 result) {
  if (result != 0) lastResult_ = result;
}

// Needs newCore_ or oldCore_ to be set already, as step 7 takes the new core whenever there is no
// old one. On failure the core is released and both pointers are null, so HasCore() is false
// afterwards.
HRESULT AxKemra::InitCore() {
  // Releases without Stop, because this serves only cores whose start did not succeed. A running
  // core goes through ShutdownCore, which stops it first.
  auto dropCore = [this] {
    if (newCore_) CoreOps(newCore_)->Release(newCore_);
    if (oldCore_) oldCore_->vtbl->Release(oldCore_);
    newCore_ = nullptr;
    oldCore_ = nullptr;
  };
  // 1. The content URL.
  if (!props_.url || props_.url->empty()) {
    dropCore();
    return E_FAIL;
  }
  contentUrl_ = UnescapeShellUrl(AxAnsi(props_.url).c_str());
  // 2. The page URL; outside a browser an absolute URL is its own page.
  if (pageUrl_.empty()) AskBrowserForPageUrl();
  if (pageUrl_.empty()) {
    if (!HasUrlScheme(contentUrl_)) {
      dropCore();
      RemoveContentFile();
      return E_FAIL;
    }
    // With browserHosted_ false, step 6 does not look for a debug control.
    pageUrl_ = contentUrl_;
    browserHosted_ = false;
  } else if (!HasUrlScheme(contentUrl_)) {
    contentUrl_ = ResolveShellUrl(pageUrl_, contentUrl_);
  }
  // 3. The control rectangle.
  ComputeControlRect(&rect_);
  // 4. The old core must be able to run.
  if (oldCore_ && !oldCore_->vtbl->Init(oldCore_)) {
    dropCore();
    RemoveContentFile();
    return E_FAIL;
  }
  // 5. Background colour and palette.
  UINT8 background[4] = {0, 0, 0, 0};
  if (const std::optional<UINT32> colour = ParseBGColor(props_.bgColor)) {
    // The bytes are stored red, green, blue, so the parsed colour is read from its high end:
    // 0xFF8000 becomes 255, 128, 0.
    background[0] = static_cast<UINT8>(*colour >> 16);
    background[1] = static_cast<UINT8>(*colour >> 8);
    background[2] = static_cast<UINT8>(*colour);
  } else {
    VARIANT v;
    VariantInit(&v);
    COLORREF rgb = 0;
    // The container's colour may be a system colour index instead of an RGB value, which
    // OleTranslateColor resolves. If any of the three steps fails, the background stays black.
    if (AmbientProperty(DISPID_AMBIENT_BACKCOLOR, &v) && SUCCEEDED(VariantChangeType(&v, &v, 0, VT_I4)) &&
        SUCCEEDED(OleTranslateColor(static_cast<OLE_COLOR>(v.lVal), 0, &rgb))) {
      // A COLORREF keeps red in its lowest byte, so the shifts run the other way: 0x0080FF also
      // becomes 255, 128, 0.
      background[0] = static_cast<UINT8>(rgb);
      background[1] = static_cast<UINT8>(rgb >> 8);
      background[2] = static_cast<UINT8>(rgb >> 16);
    }
    VariantClear(&v);
  }
  UINT32 palette = 0;
  {
    VARIANT v;
    VariantInit(&v);
    if (AmbientProperty(DISPID_AMBIENT_PALETTE, &v) && SUCCEEDED(VariantChangeType(&v, &v, 0, VT_I4)))
      palette = static_cast<UINT32>(v.lVal);
    VariantClear(&v);
  }
  // 6. The debug control: for a browser-hosted page of content 220 and later.
  IDebugControl2* debug = nullptr;
  if (browserHosted_ && site_ && site_->contentVersion >= kAxDebugContentVersion &&
      FAILED(FindDebugControl(&debug)))
    debug = nullptr;
  const std::string command = AxAnsi(props_.command);
  // 7. The start.
  INT32 result = 0;
  if (oldCore_) {
    if (debug) oldCore_->vtbl->SetDebugControl(oldCore_, debug);
    // LPTR zeroes the block, so a field not set below reaches the core as 0.
    auto* block = static_cast<AxStartBlock*>(LocalAlloc(LPTR, sizeof(AxStartBlock)));
    if (!block) {
      dropCore();
      return E_FAIL;
    }
    block->size = sizeof(AxStartBlock);
    block->owner = Word(this);
    block->module = platform::OwnModule();
    block->window = containerWindow_;
    block->left = rect_.left, block->top = rect_.top, block->right = rect_.right,
    block->bottom = rect_.bottom;
    std::memcpy(block->background, background, sizeof background);
    block->pageUrl = LowText(pageUrl_);
    block->contentUrl = LowText(contentUrl_);
    block->contentFile = LowText(contentFile_);
    block->site = reinterpret_cast<IShellSite*>(site_);
    block->requestUrl = CallbackCell<AxRequestUrlProc>(OldCoreRequestUrlProc);
    block->event = CallbackCell<AxEventProc>(OldCoreEventProc);
    block->hardware = AxHardwareAnswer(props_.hardware);
    block->windowInfo = CallbackCell<AxWindowInfoProc>(OldCoreWindowInfoProc);
    block->command = command.empty() ? nullptr : LowText(command);
    block->palette = palette;
    result = oldCore_->vtbl->OpenPlayer(oldCore_, block);
    // Only the block itself is freed. The texts it pointed to stay in lowTexts_ while the core
    // runs.
    LocalFree(block);
  } else {
    CoreOps(newCore_)->SetDebugControl(newCore_, debug);
    auto* block = static_cast<CoreStartBlock*>(LocalAlloc(LPTR, sizeof(CoreStartBlock)));
    auto* colour = static_cast<UINT8*>(LocalAlloc(LPTR, sizeof background));
    // Either allocation may have failed alone; LocalFree accepts null, so both are handed to it
    // without a test.
    if (!block || !colour) {
      LocalFree(block);
      LocalFree(colour);
      DisconnectDebugControl();
      dropCore();
      return E_FAIL;
    }
    std::memcpy(colour, background, sizeof background);
    // From here lowTexts_ owns the colour bytes, so they stay valid after the block is freed and
    // go together with the texts.
    lowTexts_.push_back(colour);
    block->size = sizeof(CoreStartBlock);
    block->hostWord1 = platform::OwnModule();
    block->palette = palette;
    block->window = containerWindow_;
    block->dc = 0;
    block->site = reinterpret_cast<IShellSite*>(site_);
    block->left = rect_.left, block->top = rect_.top, block->right = rect_.right,
    block->bottom = rect_.bottom;
    block->background = colour;
    block->pageUrl = LowText(pageUrl_);
    block->contentFile = LowText(contentFile_);
    block->hostWord2 = 0;
    block->contentUrl = LowText(contentUrl_);
    block->command = command.empty() ? nullptr : LowText(command);
    block->hardware = props_.hardware;
    block->hostWord3 = 1;
    // The content is handed over by file name, so the pair for content in memory stays empty.
    block->contentData = nullptr;
    block->contentLength = 0;
    result = CoreOps(newCore_)->Start(newCore_, block);
    LocalFree(block);
  }
  // The temporary file is given up whether the start succeeded or not, so a core can count on the
  // name in contentFile only during its start call.
  RemoveContentFile();
  // 8. A start that failed: its number is drawn.
  if (result != 0) {
    lastResult_ = result;
    // The core is dropped before its texts are freed, so it never holds pointers to freed memory,
    // not even during its Release.
    DisconnectDebugControl();
    dropCore();
    FreeLowTexts();
    return E_FAIL;
  }
  // 9. The frame pump.
  waitingForCore_ = false;
  pump_.period = FramePeriod(props_.frameRate);
  StartFramePump(&pump_);
  return S_OK;
}

// The order matters: each core is stopped before it is released, and the texts are freed last,
// when no core can read them. The site is kept, which lets DisplayScene call StartContent on the
// same site straight afterwards.
void AxKemra::ShutdownCore() {
  DisconnectDebugControl();
  if (newCore_) {
    CoreOps(newCore_)->Stop(newCore_);
    CoreOps(newCore_)->Release(newCore_);
    newCore_ = nullptr;
  }
  if (oldCore_) {
    oldCore_->vtbl->Stop(oldCore_);
    oldCore_->vtbl->Release(oldCore_);
    oldCore_ = nullptr;
  }
  // Every download is abandoned.
  std::vector<AxDownload*> downloads;
  // The list is emptied before the first Abandon, so code that comes back into the control finds
  // no downloads. StartDownload relies on this: not finding its download in the list tells it that
  // the list's reference is already gone.
  downloads.swap(downloads_);
  for (AxDownload* d : downloads) {
    d->Abandon();
    d->Release();
  }
  StopFramePump(&pump_);
  FreeLowTexts();
}

// ---- the frame -----------------------------------------------------------------------

HRESULT AxKemra::DisplayScene() {
  AddRef();  // the tick may release the page's last hold on a shutdown
  HRESULT hr = S_OK;
  if (site_ && site_->restartRequested) {
    // 1. The content starts over.
    site_->restartRequested = 0;
    // Only a new core is taken down. While an old core runs, HasCore() stays true and the content
    // does not start over.
    if (newCore_) ShutdownCore();
    if (!HasCore()) {
      // The pump rests while the content is fetched; InitCore or WaitForCore starts it again.
      StopFramePump(&pump_);
      hr = StartContent();
    }
  } else if (HasCore()) {
    // 2. One frame.
    RECT r{};
    ComputeControlRect(&r);
    const INT32 width = r.right - r.left, height = r.bottom - r.top;
    auto* words = static_cast<INT32*>(LocalAlloc(LPTR, 8 * sizeof(INT32)));
    if (words) {
      if (width != rect_.right - rect_.left || height != rect_.bottom - rect_.top) {
        // The first four words are the size at origin 0, the last four the place in the container.
        // A rectangle of 10, 20, 110, 70 gives 0, 0, 100, 50 and then 10, 20, 110, 70.
        const INT32 sizes[8] = {0, 0, width, height, r.left, r.top, r.right, r.bottom};
        std::memcpy(words, sizes, sizeof sizes);
        // Assigned directly, so a successful resize also clears an error number drawn before.
        lastResult_ = newCore_ ? CoreOps(newCore_)->SetBounds(newCore_, words, words + 4)
                               : oldCore_->vtbl->SetSize(oldCore_, words, words + 4);
      }
      const INT32 dx = r.left - rect_.left, dy = r.top - rect_.top;
      if (dx != 0 || dy != 0) {
        // A pure move from 10, 20, 110, 70 to 15, 20, 115, 70 gives dx 5 and dy 0, and the core is
        // told 15, 20, 115, 70.
        const INT32 moved[4] = {rect_.left + dx, rect_.top + dy, rect_.right + dx, rect_.bottom + dy};
        std::memcpy(words, moved, sizeof moved);
        lastResult_ = newCore_ ? CoreOps(newCore_)->SetDisplayBounds(newCore_, words)
                               : oldCore_->vtbl->SetPosition(oldCore_, words);
      }
      LocalFree(words);
    }
    rect_ = r;
    if (oldCore_) {
      auto* clip = static_cast<INT32*>(LocalAlloc(LPTR, 4 * sizeof(INT32)));
      if (clip) {
        const INT32 c[4] = {clip_.left, clip_.top, clip_.right, clip_.bottom};
        std::memcpy(clip, c, sizeof c);
        if (AxCoreView* view = oldCore_->vtbl->GetView(oldCore_)) view->vtbl->SetClipRect(view, clip);
        LocalFree(clip);
      }
      // While the flag is set, OnUrlData holds back data from the old core, so a notification that
      // arrives during RunFrame does not enter the core a second time.
      frameInProgress_ = true;
      NoteResult(oldCore_->vtbl->RunFrame(oldCore_));
      frameInProgress_ = false;
    } else {
      // A windowless control draws in the container's window, so the new core is told the clip and
      // that window again before each Idle.
      if (windowless_ && containerWindow_) {
        auto* clip = static_cast<INT32*>(LocalAlloc(LPTR, 4 * sizeof(INT32)));
        auto* place = static_cast<WindowPlaceBlock*>(LocalAlloc(LPTR, sizeof(WindowPlaceBlock)));
        if (clip && place) {
          const INT32 c[4] = {clip_.left, clip_.top, clip_.right, clip_.bottom};
          std::memcpy(clip, c, sizeof c);
          CoreOps(newCore_)->SetRect(newCore_, clip);
          place->size = sizeof(WindowPlaceBlock);
          place->dc = 0;
          place->window = containerWindow_;
          place->x = 0, place->y = 0;
          place->left = clip_.left, place->top = clip_.top, place->right = clip_.right,
          place->bottom = clip_.bottom;
          CoreOps(newCore_)->SetWindow(newCore_, place);
        }
        LocalFree(clip);
        LocalFree(place);
      }
      if (newCore_) NoteResult(CoreOps(newCore_)->Idle(newCore_));
    }
    // Ended downloads are let go here, after the core's calls have returned. OnUrlData only marks
    // them, because it may be running on behalf of the very download that ended.
    PurgeDownloads();
  } else if (waitingForCore_) {
    // 3. Another instance's core download may have ended.
    if (FAILED(CreateCore())) {
      ReleaseShell();
      hr = E_FAIL;
    } else if (HasCore()) {
      StopFramePump(&pump_);
      hr = InitCore();
    }
  }
  // This may destroy the control, so nothing after it may touch a member; hr is a local for that
  // reason.
  Release();
  return hr;
}

// ---- drawing --------------------------------------------------------------------------

HRESULT AxKemra::OnDraw(HDC dc, const RECT& rect, bool screen) {
  if (screen) {
    // An error number takes the place of the core's picture on the screen until lastResult_ is 0
    // again.
    if (lastResult_ != 0) {
      // The longest value, -2147483648, needs 11 characters and a terminator, so 16 bytes are
      // enough.
      CHAR text[16];
      std::snprintf(text, sizeof text, "%d", lastResult_);
      const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
      const int32_t oldMode = SetBkMode(dc, OPAQUE);
      TextOutA(dc, rect.left, rect.top, text, static_cast<int32_t>(std::strlen(text)));
      // The device context belongs to the caller, so its text mode and colour are put back as they
      // were.
      SetBkMode(dc, oldMode);
      SetTextColor(dc, oldText);
      return S_OK;
    }
    auto* words = static_cast<INT32*>(LocalAlloc(LPTR, 8 * sizeof(INT32)));
    if (!words) return E_OUTOFMEMORY;
    if (newCore_) {
      auto* block = reinterpret_cast<PaintBlock*>(words);
      // The eight words allocated above make these 32 bytes; an old core uses only the first four
      // words, for the rectangle.
      block->size = 32;
      block->left = rect.left, block->top = rect.top, block->right = rect.right, block->bottom = rect.bottom;
      block->dc = dc;
      block->window = 0;
      CoreOps(newCore_)->Paint(newCore_, block);
    } else if (oldCore_) {
      const INT32 r[4] = {rect.left, rect.top, rect.right, rect.bottom};
      std::memcpy(words, r, sizeof r);
      oldCore_->vtbl->Paint(oldCore_, dc, words);
    } else if (percent_ >= 0) {
      DrawDownloadProgress(dc, &rect, percent_);
    }
    LocalFree(words);
    return S_OK;
  }
  // Another device (printing): a core paints, else the picture file this
  // control wrote, used once.
  auto* words = static_cast<INT32*>(LocalAlloc(LPTR, 8 * sizeof(INT32)));
  if (!words) return E_OUTOFMEMORY;
  // Unlike on the screen, an error number is not drawn here, so lastResult_ does not keep a core
  // from printing.
  if (oldCore_) {
    const INT32 r[4] = {rect.left, rect.top, rect.right, rect.bottom};
    std::memcpy(words, r, sizeof r);
    oldCore_->vtbl->Paint(oldCore_, dc, words);
  } else if (newCore_) {
    auto* block = reinterpret_cast<PaintBlock*>(words);
    block->size = 32;
    block->left = rect.left, block->top = rect.top, block->right = rect.right, block->bottom = rect.bottom;
    block->dc = dc;
    block->window = 0;
    CoreOps(newCore_)->Paint(newCore_, block);
  } else if (!pictureFile_.empty() && props_.picture && AxAnsi(props_.picture) == pictureFile_) {
    // Only the control's own "Pct" file, named as the page last read it,
    // is drawn and deleted: a page's own text is never opened.
    DrawPictureFile(dc, rect, pictureFile_.c_str());
    pictureFile_.clear();
    props_.picture.reset();
  }
  LocalFree(words);
  return S_OK;
}

// ---- window messages ----------------------------------------------------------------------

HRESULT AxKemra::OnWindowMessage(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The ranges start at WM_KEYDOWN and WM_MOUSEMOVE and the second ends at WM_MOUSEWHEEL. Other
  // messages return S_FALSE and leave result untouched.
  const bool keys = message >= 0x100 && message <= 0x108;
  const bool mouse = message >= 0x200 && message <= 0x20A;
  if (!keys && !mouse) return S_FALSE;
  bool handled = false;
  LRESULT answer = 0;
  if (oldCore_) {
    auto* out = static_cast<INT32*>(LocalAlloc(LPTR, sizeof(INT32)));
    if (out) {
      // The return value is the message's answer; whether the core handled the message comes back
      // separately through out.
      answer = oldCore_->vtbl->WindowMessage(oldCore_, containerWindow_, message, static_cast<UINT32>(wParam),
                                             static_cast<UINT32>(lParam), out);
      handled = *out != 0;
      LocalFree(out);
    }
  } else if (newCore_) {
    auto* block = static_cast<WindowMessageBlock*>(LocalAlloc(LPTR, sizeof(WindowMessageBlock)));
    if (block) {
      block->size = sizeof(WindowMessageBlock);
      block->window = containerWindow_;
      block->message = message;
      // Key and mouse messages carry their data in the low 32 bits of both parameters, so the
      // narrowing loses nothing they use.
      block->wParam = static_cast<UINT32>(wParam);
      block->lParam = static_cast<UINT32>(lParam);
      CoreOps(newCore_)->WindowMessage(newCore_, block);
      handled = block->handled != 0;
      answer = block->result;
      LocalFree(block);
    }
  }
  if (result) *result = answer;
  constexpr uint32_t kLeftButtonUp = 0x202;
  // Activation follows the core's call and does not depend on whether the core handled the click.
  if (message == kLeftButtonUp) {
    // A click activates the control.
    if (windowless_) {
      if (uiActive_ || SUCCEEDED(UIActivate())) {
        if (windowlessSite_) windowlessSite_->SetFocus(TRUE);
      }
    } else if (inPlaceActive_) {
      if (!uiActive_) {
        UIActivate();
      } else if (window_) {
        const HWND focus = GetFocus();
        // Focus already inside a child of the control's window is left alone; taking it back would
        // pull it away from that child.
        if (focus != window_ && !IsChild(window_, focus)) SetFocus(window_);
      }
    }
  }
  return handled ? S_OK : S_FALSE;
}

// ---- commands and events ----------------------------------------------------------------

HRESULT AxKemra::Do(BSTR command) {
  // A command sent before a core exists is dropped, and the page still sees success.
  if (!HasCore()) return S_OK;
  const std::string text = platform::BstrToAnsi(command);
  auto* low = static_cast<CHAR*>(LocalAlloc(LPTR, text.size() + 1));
  if (!low) return S_OK;
  std::memcpy(low, text.c_str(), text.size());
  lastResult_ = newCore_ ? CoreOps(newCore_)->Do(newCore_, low) : oldCore_->vtbl->Do(oldCore_, low);
  LocalFree(low);
  return S_OK;
}

void AxKemra::FireEvent(const CHAR* text) {
  BSTR b = platform::BstrFromAnsi(text ? text : "");
  // A handler in the page may release the control during the event, so a reference is held until
  // all sinks have been called.
  AddRef();
  platform::FireDispatchEvent(events_.Sinks(), kAxDispOnEvent, LOCALE_USER_DEFAULT, b);
  Release();
  SysFreeString(b);
}

void AxKemra::Navigate(const CHAR* url, const CHAR* target) {
  IServiceProvider* services = nullptr;
  if (!clientSite_ ||
      FAILED(clientSite_->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services))) ||
      !services)
    return;
  IWebBrowserApp* app = nullptr;
  if (SUCCEEDED(
          services->QueryService(SID_SWebBrowserApp, IID_IWebBrowserApp, reinterpret_cast<void**>(&app))) &&
      app) {
    BSTR where = platform::BstrFromAnsi(url ? url : "");
    // A null or empty target becomes "_self", so the page's own frame is navigated.
    VARIANT frame = platform::VariantAnsi(target && *target ? target : "_self");
    app->Navigate(where, nullptr, &frame, nullptr, nullptr);
    VariantClear(&frame);
    SysFreeString(where);
    app->Release();
  }
  services->Release();
}

void AxKemra::SetStatusText(const CHAR* text) {
  BSTR b = platform::BstrFromAnsi(text ? text : "");
  bool shown = false;
  IServiceProvider* services = nullptr;
  if (clientSite_ &&
      SUCCEEDED(clientSite_->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services))) &&
      services) {
    IWebBrowserApp* app = nullptr;
    if (SUCCEEDED(
            services->QueryService(SID_SWebBrowserApp, IID_IWebBrowserApp, reinterpret_cast<void**>(&app))) &&
        app) {
      shown = SUCCEEDED(app->put_StatusText(b));
      app->Release();
    }
    services->Release();
  }
  // The container's frame is the fallback, used when no browser was found or when it refused the
  // text.
  if (!shown && frame_) frame_->SetStatusText(b);
  SysFreeString(b);
}

// ---- downloads for the core ----------------------------------------------------------------

INT32 AxKemra::StartDownload(const std::string& url, UINT32 request, bool fresh, const UINT8* body,
                             INT32 bodyLength) {
  AxDownload* d = AxDownload::Create(this, url, request, fresh, body, bodyLength);
  if (!d) return 0;
  // The container's bind host is optional: it stays null without a client site or when the service
  // is not offered, and the download starts all the same.
  IBindHost* bindHost = nullptr;
  IServiceProvider* services = nullptr;
  if (clientSite_ &&
      SUCCEEDED(clientSite_->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services))) &&
      services) {
    if (FAILED(services->QueryService(SID_IBindHost, IID_IBindHost, reinterpret_cast<void**>(&bindHost))))
      bindHost = nullptr;
    services->Release();
  }
  // The reference from Create now belongs to the list. The download is listed before Start, so a
  // notification or a shutdown during Start already finds it there.
  downloads_.push_back(d);
  d->AddRef();  // the start may already end it
  const HRESULT hr = d->Start(bindHost);
  if (bindHost) bindHost->Release();
  const bool failed = FAILED(hr);
  if (failed) {
    // The request's completion with failure, then it is released.
    const INT32 version = site_ ? site_->contentVersion : 0;
    // The core hears of the failure for a plain E_FAIL or for older content; with other codes it
    // learns only from the 0 returned. The ended test prevents a second completion when the start
    // has already reported one.
    if ((hr == E_FAIL || version < kAxDebugContentVersion) && !d->ended)
      OnUrlData(d, 0, nullptr, true, true, true);
    d->ended = true;
    // Searched for again because the completion call may have led to ShutdownCore, which empties
    // the list and releases its reference. Releasing without this test could do so twice.
    auto it = std::find(downloads_.begin(), downloads_.end(), d);
    if (it != downloads_.end()) {
      downloads_.erase(it);
      d->Abandon();
      d->Release();
    }
  }
  d->Release();
  return failed ? 0 : 1;
}

INT32 AxKemra::RequestUrl(const CHAR* url, void* request, BOOL fresh) {
  if (!url) return 0;
  return StartDownload(url, Word(request), fresh != 0, nullptr, 0);
}

BOOL AxKemra::PostUrl(const ShellPostRecord* record) {
  if (!record || !record->url) return 0;
  // Bit 0 of flags asks for a fresh copy. The stated length counts only when a body is present, so
  // a length without data is taken as 0.
  return StartDownload(record->url.get(), record->request.word(), (record->flags & 1) != 0,
                       static_cast<const UINT8*>(record->body.get()), record->body ? record->bodyLength : 0);
}

INT32 AxKemra::OldCoreRequestUrl(const CHAR* url, UINT32 request) {
  // The old core calls the control directly: the shells' "file:" rule
  // applies here as it does at the site.
  if (!url || !MayRequestUrl(pageUrl_.c_str(), url)) return 0;
  return StartDownload(url, request, false, nullptr, 0);
}

void AxKemra::OnUrlData(AxDownload* d, uint32_t available, IStream* stream, bool first, bool last,
                        bool failed) {
  // The started flag keeps the first facts from being taken twice if a notification is marked as
  // first again.
  if (first && !d->started) {
    d->started = true;
    d->TakeFirstFacts(stream);
  }
  bool stop = false;
  if (failed) {
    d->source->failed = true;
  } else if (stream && !d->Pull(stream)) {
    d->source->failed = true;
    failed = true;
    // If the download never reported a start, this failure has to serve as the core's first block
    // as well as its last.
    first = first || !d->started;
    last = true;
  }
  if (last && !failed) d->source->complete = true;
  const INT32 version = site_ ? site_->contentVersion : 0;
  if (newCore_) {
    if (d->shellAborted && !failed) {
      // The shell's own abort: a last block without data for cores above 1.
      if (CoreOps(newCore_)->GetVersion(newCore_) < static_cast<INT32>(kStreamDataFirstVersion)) return;
    }
    IShellStream* reader = ShellReader_Create(d->source);
    auto* block = static_cast<StreamDataBlock*>(LocalAlloc(LPTR, sizeof(StreamDataBlock)));
    const CHAR* url = LowText(UnescapeShellUrl(d->url.c_str()));
    if (!reader || !block || !url) {
      if (reader) reader->vtbl->Release(reader);
      LocalFree(block);
      return;
    }
    block->size = sizeof(StreamDataBlock);
    block->stream = d->request;
    block->reader = reader;
    block->url = url;
    // The length is what the source holds unread, not the count in the notification. A failed or
    // aborted download announces 0.
    block->length = failed || d->shellAborted ? 0 : static_cast<INT32>(d->source->Unread());
    block->first = first ? 1 : 0;
    block->last = last ? 1 : 0;
    block->failed = failed ? 1 : 0;
    block->bufferTime = props_.bufferTime * 1000;
    block->hostWord = 0;
    block->finished = 0;
    block->totalLength = d->totalLength;
    const INT32 result = CoreOps(newCore_)->StreamData(newCore_, block);
    const INT32 answer = block->finished;
    LocalFree(block);
    reader->vtbl->Release(reader);
    // A result of -1 stops the download without being kept as an error to draw; another nonzero
    // result both stops it and is kept.
    if (result != 0 && result != -1) lastResult_ = result;
    stop = result != 0 || answer != 0;
  } else if (oldCore_) {
    if (d->shellAborted) return;              // an old core hears nothing of the shell's abort
    if (frameInProgress_ && !failed) return;  // offered again with the next notification
    // For older content an old core is told nothing of a failure; the download is simply marked as
    // ended below.
    if (!(failed && version < kAxDebugContentVersion)) {
      auto* block = static_cast<AxDataBlock*>(LocalAlloc(LPTR, sizeof(AxDataBlock)));
      IShellStream* reader = failed ? nullptr : ShellReader_Create(d->source);
      if (block) {
        block->size = sizeof(AxDataBlock);
        block->request = d->request;
        block->url = LowText(UnescapeShellUrl(d->url.c_str()));
        // The larger count wins: with 100 in the notification and 4096 bytes already stored, the
        // core is told 4096.
        block->available = static_cast<INT32>(std::max<size_t>(available, d->source->bytes.size()));
        // A failure is told through this marker in place of a reader, so no reader is made for it.
        block->stream = failed ? kAxFailedStream : Word(reader);
        block->binding = Word(d);
        block->first = first ? 1 : 0;
        block->last = last ? 1 : 0;
        oldCore_->vtbl->DataArrived(oldCore_, block);
        LocalFree(block);
      }
      if (reader) reader->vtbl->Release(reader);
    }
  }
  if (stop) {
    // Set before Abort, so a notification that Abort causes is already recognised as the shell's
    // own.
    d->shellAborted = true;
    if (!last) {
      d->Abort();
      last = true;
    }
  }
  if (last || failed) d->ended = true;
}

// Drops the list's reference to each ended download and keeps the others in their order.
void AxKemra::PurgeDownloads() {
  std::vector<AxDownload*> keep;
  for (AxDownload* d : downloads_) {
    if (d->ended) {
      d->Stop();
      d->Release();
    } else {
      keep.push_back(d);
    }
  }
  downloads_.swap(keep);
}

void AxKemra::WindowInformation(UINT32* record) {
  if (!record) return;
  const INT32 size = static_cast<INT32>(record[0]);
  // The size is read as signed, so a value from 0x80000000 upwards counts as negative and is
  // refused here too.
  if (size <= 24) return;
  // Only the words the record's size holds.
  const UINT32 words[kAxWindowInfoWords - 1] = {windowless_ ? 0u : window_,
                                                FitWord(inPlaceSite_),
                                                0u /* data advise holder: none kept */,
                                                0u /* OLE advise holder: none kept */,
                                                FitWord(clientSite_),
                                                FitWord(viewSink_)};
  // The size counts bytes and includes its own word: 28 gives 28 / 4 - 1 = 6 words, written to
  // record[1] through record[6]. A larger size is capped at the number of words there are.
  const INT32 room = std::min<INT32>(size / 4 - 1, kAxWindowInfoWords - 1);
  for (INT32 i = 0; i < room; ++i) record[1 + i] = words[i];
}

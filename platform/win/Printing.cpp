// The one printer: the print dialog answered from a test's queue, page
// contexts over a 32-bit page bitmap, and each finished page written as a
// PNG file into the print folder.
#include "platform/win/Printing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/PngFile.h"
#include "platform/win/UserStore.h"

namespace platform {
namespace {

// US Letter, 8.5 x 11 inches.
constexpr int32_t kSheetShort = kPrinterDpi * 17 / 2;
// 150 * 11 = 1650 pixels. The short side is 150 * 17 / 2 = 1275, exact because the halving comes
// last.
constexpr int32_t kSheetLong = kPrinterDpi * 11;

// Lives in PrintState::jobs from StartDocA to EndDoc. pages is the number last given out by
// EndPage, and pageOpen makes StartPage and EndPage alternate.
struct Job {
  int32_t number = 0;
  std::string document;
  int32_t pages = 0;
  bool pageOpen = false;
};

struct PrintState {
  std::mutex lock;
  std::string folder;  // set by SetPrintFolder; "" for the default
  std::deque<PrintDialogAnswer> answers;
  std::vector<PrintDialogShown> shown;
  std::vector<PrintedPage> printed;
  std::map<HDC, Job> jobs;  // the open jobs by context
  // ClearPrintedPages leaves this count alone, so two jobs of one process never share a number,
  // nor a file name in the same folder.
  int32_t lastJob = 0;
};

PrintState& Printing() {
  static PrintState s;
  return s;
}

// The default device mode and names, as global memory blocks.
HGLOBAL MakeDevMode(int16_t orientation) {
  // The block starts zeroed and the copy below stops at 31 of the 32 characters, so the device
  // name is terminated whatever its length.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEA));
  if (auto* mode = static_cast<DEVMODEA*>(GlobalLock(block))) {
    std::strncpy(mode->dmDeviceName, kPrinterName, sizeof mode->dmDeviceName - 1);
    mode->dmFields = DM_ORIENTATION;
    mode->dmOrientation = orientation;
    GlobalUnlock(block);
  }
  return block;
}

// Lays the three names out behind the 8-byte record. "winspool" and its zero take 9 bytes, so the
// device name starts at 8 + 9 = 17; that name takes 18 + 1, so the output starts at 36. The 9 here
// must follow any change to the driver's name.
HGLOBAL MakeDevNames() {
  // "winspool", the printer's name and the output "KEMRA:", after the record.
  const std::string names = std::string("winspool") + '\0' + kPrinterName + '\0' + "KEMRA:" + '\0';
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVNAMES) + names.size());
  if (auto* record = static_cast<DEVNAMES*>(GlobalLock(block))) {
    const auto base = static_cast<uint16_t>(sizeof(DEVNAMES));
    record->wDriverOffset = base;
    record->wDeviceOffset = static_cast<uint16_t>(base + 9);
    record->wOutputOffset = static_cast<uint16_t>(base + 9 + std::strlen(kPrinterName) + 1);
    record->wDefault = 1;
    std::memcpy(reinterpret_cast<char*>(record) + base, names.data(), names.size());
    GlobalUnlock(block);
  }
  return block;
}

// Portrait is the answer whenever the block cannot be locked, lacks the DM_ORIENTATION flag or
// holds any value but landscape.
int16_t OrientationOf(HGLOBAL devMode) {
  int16_t orientation = DMORIENT_PORTRAIT;
  if (const auto* mode = static_cast<const DEVMODEA*>(GlobalLock(devMode))) {
    if ((mode->dmFields & DM_ORIENTATION) != 0 && mode->dmOrientation == DMORIENT_LANDSCAPE)
      orientation = DMORIENT_LANDSCAPE;
    GlobalUnlock(devMode);
  }
  return orientation;
}

void SetOrientation(HGLOBAL devMode, int16_t orientation) {
  if (auto* mode = static_cast<DEVMODEA*>(GlobalLock(devMode))) {
    // OrientationOf and CreateDCA ignore dmOrientation without this flag, so it is set along with
    // the value.
    mode->dmFields |= DM_ORIENTATION;
    mode->dmOrientation = orientation;
    GlobalUnlock(devMode);
  }
}

// Repacks the context's page as 3-byte RGB and writes it as a PNG. The sizes are set once the
// pixels are readable, even if the write then fails.
bool WritePage(HDC dc, const std::string& path, int32_t* width, int32_t* height) {
  GdiBitmapView view{};
  // The loop below reads whole 32-bit pixels and takes row 0 as the top, so any other layout is
  // refused.
  if (!GdiContextPixels(dc, &view) || view.bitsPerPixel != 32 || !view.topDown) return false;
  std::vector<uint8_t> rgb(static_cast<size_t>(view.width) * view.height * 3);
  for (int32_t y = 0; y < view.height; ++y) {
    // Source rows are rowBytes apart, while the output rows are packed at width * 3.
    const auto* row = reinterpret_cast<const uint32_t*>(view.bits + static_cast<size_t>(y) * view.rowBytes);
    uint8_t* out = &rgb[static_cast<size_t>(y) * view.width * 3];
    for (int32_t x = 0; x < view.width; ++x) {
      // A pixel 0x00112233 becomes the bytes 11, 22, 33 (hex); its top byte is dropped.
      out[x * 3] = static_cast<uint8_t>(row[x] >> 16);
      out[x * 3 + 1] = static_cast<uint8_t>(row[x] >> 8);
      out[x * 3 + 2] = static_cast<uint8_t>(row[x]);
    }
  }
  *width = view.width;
  *height = view.height;
  std::error_code error;
  // With the error argument a failure does not throw; the result rests on WritePngFile alone.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  return WritePngFile(path, view.width, view.height, 3, rgb.data(), view.width * 3);
}

}  // namespace

void SetPrintFolder(const char* folder) {
  std::lock_guard<std::mutex> g(Printing().lock);
  Printing().folder = folder ? folder : "";
}

std::string PrintFolder() {
  {
    std::lock_guard<std::mutex> g(Printing().lock);
    if (!Printing().folder.empty()) return Printing().folder;
  }
  const char* set = std::getenv("KEMRA_PRINT_DIR");
  if (set && *set) return set;
  return UserCacheFolder() + "/printed";
}

void QueuePrintDialogAnswer(const PrintDialogAnswer& answer) {
  std::lock_guard<std::mutex> g(Printing().lock);
  Printing().answers.push_back(answer);
}

const std::vector<PrintDialogShown>& PrintDialogsShown() { return Printing().shown; }

// Answers still queued go too, so none is left to answer a later dialog.
void ClearPrintDialogs() {
  std::lock_guard<std::mutex> g(Printing().lock);
  Printing().shown.clear();
  Printing().answers.clear();
}

const std::vector<PrintedPage>& PrintedPages() { return Printing().printed; }

void ClearPrintedPages() {
  std::lock_guard<std::mutex> g(Printing().lock);
  Printing().printed.clear();
}

}  // namespace platform

int32_t PrintDlgA(PRINTDLGA* dialog) {
  if (!dialog || dialog->lStructSize != sizeof(PRINTDLGA)) return 0;
  platform::PrintState& s = platform::Printing();
  // A block the caller passes in is kept, which carries an earlier setup's orientation into this
  // call. Blocks made here stay in the record even when the dialog is then cancelled.
  if (!dialog->hDevMode) dialog->hDevMode = platform::MakeDevMode(DMORIENT_PORTRAIT);
  if (!dialog->hDevNames) dialog->hDevNames = platform::MakeDevNames();
  if ((dialog->Flags & PD_RETURNDEFAULT) == 0) {
    // Starts as cancelled, which is what an empty queue leaves it.
    platform::PrintDialogAnswer answer{false};
    {
      std::lock_guard<std::mutex> g(s.lock);
      // Recorded before the answer changes Flags; the result of 0 is a placeholder until the
      // answer is known.
      s.shown.push_back({dialog->hwndOwner, dialog->Flags, dialog->nMinPage, dialog->nMaxPage, 0});
      if (!s.answers.empty()) {
        answer = s.answers.front();
        s.answers.pop_front();
      }
      s.shown.back().result = answer.ok ? 1 : 0;
    }
    if (!answer.ok) return 0;
    if (answer.orientation != 0) platform::SetOrientation(dialog->hDevMode, answer.orientation);
    if ((dialog->Flags & PD_PRINTSETUP) == 0) {
      // PD_ALLPAGES is 0 and cannot be set as a bit, so both range bits are cleared first and a
      // choice of all pages leaves them clear.
      dialog->Flags &= ~(PD_SELECTION | PD_PAGENUMS);
      dialog->Flags |= answer.range & (PD_SELECTION | PD_PAGENUMS);
      if (answer.range == PD_PAGENUMS) {
        // A range is kept inside the pages the caller offered.
        const uint16_t low = dialog->nMinPage, high = std::max(dialog->nMinPage, dialog->nMaxPage);
        // With 1 to 10 offered, an answer of 0 to 15 becomes 1 to 10, and 8 to 3 becomes 8 to 8.
        // high is never below low, as std::clamp requires.
        dialog->nFromPage = std::clamp(answer.fromPage, low, high);
        dialog->nToPage = std::clamp(answer.toPage, dialog->nFromPage, high);
      }
    }
  }
  // Also reached with PD_RETURNDEFAULT, which skips only the dialog.
  if (dialog->Flags & PD_RETURNDC) {
    DEVMODEA mode{};
    mode.dmFields = DM_ORIENTATION;
    mode.dmOrientation = platform::OrientationOf(dialog->hDevMode);
    dialog->hDC = CreateDCA("winspool", platform::kPrinterName, nullptr, &mode);
  }
  return 1;
}

HDC CreateDCA(const char*, const char* device, const char*, const DEVMODEA* mode) {
  if (device && *device && std::strcmp(device, platform::kPrinterName) != 0) return 0;
  const bool landscape =
      mode && (mode->dmFields & DM_ORIENTATION) != 0 && mode->dmOrientation == DMORIENT_LANDSCAPE;
  const int32_t width = landscape ? platform::kSheetLong : platform::kSheetShort;
  const int32_t height = landscape ? platform::kSheetShort : platform::kSheetLong;
  HDC dc = CreateCompatibleDC(0);
  if (!dc) return 0;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP page = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, 0, 0);
  if (!page) {
    DeleteDC(dc);
    return 0;
  }
  SelectObject(dc, page);
  // All bytes 0xFF make every pixel white. A sheet takes 1275 * 1650 * 4 = 8,415,000 bytes in
  // either orientation.
  std::memset(bits, 0xFF, static_cast<size_t>(width) * height * 4);
  platform::GdiSetPrinterPage(dc, platform::kPrinterDpi, width, height, page);
  return dc;
}

int32_t StartDocA(HDC dc, const DOCINFOA* info) {
  if (GetDeviceCaps(dc, TECHNOLOGY) != DT_RASPRINTER || GetDeviceCaps(dc, HORZRES) <= 0) return SP_ERROR;
  platform::PrintState& s = platform::Printing();
  std::lock_guard<std::mutex> g(s.lock);
  // Checked before jobs[dc] below, which creates the entry: a refused call leaves the open job
  // untouched and uses up no number.
  if (s.jobs.count(dc)) return SP_ERROR;
  platform::Job& job = s.jobs[dc];
  job.number = ++s.lastJob;
  job.document = info && info->lpszDocName ? info->lpszDocName : "";
  return job.number;
}

int32_t StartPage(HDC dc) {
  platform::PrintState& s = platform::Printing();
  {
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.jobs.find(dc);
    if (it == s.jobs.end() || it->second.pageOpen) return SP_ERROR;
    it->second.pageOpen = true;
  }
  // One bitmap serves every page of the context, so without this fill the previous page's drawing
  // would show through.
  const RECT page{0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
  FillRect(dc, &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  return 1;
}

// Closes the page and takes its number under the lock, writes the file without it, then locks
// again to list the page. If the write fails the page is still closed and its number spent: after
// a failed page 2 the next is page 3.
int32_t EndPage(HDC dc) {
  platform::PrintState& s = platform::Printing();
  platform::PrintedPage printed;
  {
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.jobs.find(dc);
    if (it == s.jobs.end() || !it->second.pageOpen) return SP_ERROR;
    it->second.pageOpen = false;
    printed.document = it->second.document;
    printed.job = it->second.number;
    printed.page = ++it->second.pages;
  }
  // The lock must be free here, since PrintFolder takes the same non-recursive mutex.
  printed.path = platform::PrintFolder() + "/job" + std::to_string(printed.job) + "-page" +
                 std::to_string(printed.page) + ".png";
  if (!platform::WritePage(dc, printed.path, &printed.width, &printed.height)) return SP_ERROR;
  std::lock_guard<std::mutex> g(s.lock);
  s.printed.push_back(printed);
  return 1;
}

// A page still open is dropped with the job, unwritten.
int32_t EndDoc(HDC dc) {
  platform::PrintState& s = platform::Printing();
  std::lock_guard<std::mutex> g(s.lock);
  return s.jobs.erase(dc) != 0 ? 1 : SP_ERROR;
}

int32_t AbortDoc(HDC dc) { return EndDoc(dc); }

// Printing in the shape the class library calls it: the print and print
// setup dialog (PrintDlgA), printer contexts (CreateDCA) and the document
// and page calls. There is one printer, "Kemra Page Printer": a sheet of
// US Letter (8.5 x 11 inches, turned for landscape) at 150 pixels an inch,
// each page of which is written as a PNG file into the print folder, so a
// person can look at what was printed. The dialog is recorded and answered
// from a queue a test fills (cancelled when it is empty).
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Gdi.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/Library.h"

// The printer's settings that a print setup changes (the device mode).
constexpr int16_t DMORIENT_PORTRAIT = 1;
constexpr int16_t DMORIENT_LANDSCAPE = 2;
constexpr uint32_t DM_ORIENTATION = 0x00000001;
struct DEVMODEA {
  char dmDeviceName[32];
  uint32_t dmFields;  // DM_ORIENTATION when dmOrientation is given
  int16_t dmOrientation;
};

// The printer's names: offsets (in characters from the record's start) of
// the driver's, the device's and the output's zero-terminated names.
struct DEVNAMES {
  uint16_t wDriverOffset;
  uint16_t wDeviceOffset;
  uint16_t wOutputOffset;
  uint16_t wDefault;
};

// PrintDlgA's flags.
constexpr uint32_t PD_ALLPAGES = 0x00000000;
constexpr uint32_t PD_SELECTION = 0x00000001;
constexpr uint32_t PD_PAGENUMS = 0x00000002;  // nFromPage to nToPage
constexpr uint32_t PD_NOSELECTION = 0x00000004;
constexpr uint32_t PD_NOPAGENUMS = 0x00000008;
constexpr uint32_t PD_PRINTSETUP = 0x00000040;     // the setup dialog: the printer and its sheet
constexpr uint32_t PD_RETURNDC = 0x00000100;       // hDC: a context of the printer chosen
constexpr uint32_t PD_RETURNDEFAULT = 0x00000400;  // no dialog: the default printer's mode and names

// The print dialog's record in its natural 64-bit layout.
struct PRINTDLGA {
  uint32_t lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;   // a DEVMODEA, in and out (made when 0)
  HGLOBAL hDevNames;  // a DEVNAMES and its names, in and out (made when 0)
  HDC hDC;            // out with PD_RETURNDC
  uint32_t Flags;
  uint16_t nFromPage;
  uint16_t nToPage;
  uint16_t nMinPage;
  uint16_t nMaxPage;
  uint16_t nCopies;
};

// Nonzero when the user confirmed (or PD_RETURNDEFAULT asked no one): the
// record holds the printer's mode and names, the range chosen and, with
// PD_RETURNDC, a printer context; 0 when cancelled or for a record of
// another size.
int32_t PrintDlgA(PRINTDLGA* dialog);

// A context of the printer named device (null or "" for the one printer)
// with the mode's orientation (null: portrait): a page of its size in
// white, DT_RASPRINTER, 150 for LOGPIXELSX and LOGPIXELSY. 0 for another
// printer. DeleteDC ends it.
HDC CreateDCA(const char* driver, const char* device, const char* output, const DEVMODEA* mode);

// A print job on a printer context.
struct DOCINFOA {
  int32_t cbSize;
  const char* lpszDocName;
  const char* lpszOutput;  // not used
};
constexpr int32_t SP_ERROR = -1;
// StartDocA: the job's number (above 0), SP_ERROR for no printer context or
// a job already open. StartPage clears the page to white; EndPage writes it
// as the file "job<N>-page<P>.png" of the print folder (SP_ERROR when it
// cannot be written); EndDoc ends the job; AbortDoc ends it too, its pages
// already written staying. Each answers above 0 on success.
int32_t StartDocA(HDC dc, const DOCINFOA* info);
int32_t StartPage(HDC dc);
int32_t EndPage(HDC dc);
int32_t EndDoc(HDC dc);
int32_t AbortDoc(HDC dc);

namespace platform {

constexpr const char* kPrinterName = "Kemra Page Printer";
constexpr int32_t kPrinterDpi = 150;

// The folder the pages go to: the one set here, else $KEMRA_PRINT_DIR,
// else "kemra/printed" in the user's cache folder ($XDG_CACHE_HOME or
// ~/.cache). Null sets it back. It is made when the first page is written.
void SetPrintFolder(const char* folder);
std::string PrintFolder();

// What a test answers the next print dialog: confirmed (with the range's
// flag PD_ALLPAGES, PD_PAGENUMS or PD_SELECTION, its pages, and for a
// setup the orientation, 0 to keep it) or cancelled.
struct PrintDialogAnswer {
  bool ok;
  uint32_t range = PD_ALLPAGES;
  uint16_t fromPage = 0;
  uint16_t toPage = 0;
  int16_t orientation = 0;
};
void QueuePrintDialogAnswer(const PrintDialogAnswer& answer);
// Each print dialog shown, as the record stood when it opened, and its answer.
struct PrintDialogShown {
  HWND owner;
  uint32_t flags;
  uint16_t minPage;
  uint16_t maxPage;
  int32_t result;
};
const std::vector<PrintDialogShown>& PrintDialogsShown();
void ClearPrintDialogs();

// Each page written, in order.
struct PrintedPage {
  std::string document;  // the job's document name
  int32_t job;
  int32_t page;  // from 1 in its job
  std::string path;
  int32_t width;
  int32_t height;
};
const std::vector<PrintedPage>& PrintedPages();
void ClearPrintedPages();

}  // namespace platform

KEMRA_PLATFORM_API_END

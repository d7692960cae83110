// Printing through a view: the job's page loop, the preview window, and
// the application's printer settings and Print Setup.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/mfc/Document.h"
#include "platform/mfc/PrintInfo.h"
#include "platform/mfc/View.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/DefDlgProc.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Resources.h"
#include "platform/win/User.h"
#include "platform/win/WindowTree.h"

namespace {

// Runs a view's print jobs, on paper or in a modal preview. Both paths get a printer context
// through OnPreparePrinting, call OnBeginPrinting, then OnPrepareDC and OnPrint for a page, and
// finish with OnEndPrinting. The preview draws onto the printer context without starting a
// document, and a child window scales that sheet to the screen. Its Print button only sets a flag;
// OnFilePrint then runs a separate job. The application object keeps the printer settings blocks
// that these jobs and Print Setup share.
constexpr uint16_t kUnknownLastPage = 0xFFFF;
constexpr const char* kPreviewPageClass = "KemraPreviewPage";

// The preview under way: the view, the job, the page shown.
struct Preview {
  // These pointers are borrowed from locals of OnFilePrintPreview, which outlive the modal dialog
  // that uses them.
  CView* view;
  CPrintInfo* info;
  CDC* dc;
  UINT page;
  bool print = false;  // Print was pressed: the job goes to the printer after
};

// Draws a page of the job on its context's page.
bool RenderPage(CView& view, CPrintInfo& info, CDC& dc, UINT page) {
  const int32_t width = GetDeviceCaps(dc.m_hDC, HORZRES);
  const int32_t height = GetDeviceCaps(dc.m_hDC, VERTRES);
  const RECT sheet{0, 0, width, height};
  // The preview reuses one context for its pages, so the previous page must be painted over first.
  FillRect(dc.m_hDC, &sheet, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  info.m_nCurPage = page;
  // Set again for each page: the default OnPrepareDC leaves the flag alone when the length is
  // known, so an earlier refusal would otherwise persist.
  info.m_bContinuePrinting = TRUE;
  view.OnPrepareDC(&dc, &info);
  // A refused page leaves the sheet blank, so the caller has to render another page before showing
  // it.
  if (!info.m_bContinuePrinting) return false;
  info.m_rectDraw = CRect(0, 0, width, height);
  view.OnPrint(&dc, &info);
  return true;
}

Preview* PreviewOf(HWND dialog) { return reinterpret_cast<Preview*>(GetWindowLongPtrA(dialog, DWLP_USER)); }

// The page's picture: the sheet scaled to fit, on grey.
LRESULT PreviewPageProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProcA(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client{};
  GetClientRect(window, &client);
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  FillRect(dc, &client, grey);
  DeleteObject(grey);
  // Null until WM_INITDIALOG has stored the job; a paint before that shows plain grey.
  if (const Preview* preview = PreviewOf(GetParent(window))) {
    const HDC page = preview->dc->m_hDC;
    const int32_t width = GetDeviceCaps(page, HORZRES), height = GetDeviceCaps(page, VERTRES);
    // Eight pixels less than the client area leaves at least four on each side once the sheet is
    // centred.
    const int32_t roomW = client.right - 8, roomH = client.bottom - 8;
    if (width > 0 && height > 0 && roomW > 0 && roomH > 0) {
      // The whole sheet, its sides in proportion.
      int32_t w = roomW, h = static_cast<int32_t>(int64_t{roomW} * height / width);
      // Width is fitted first, then height if needed. A 2400 x 3200 sheet in a room of 400 x 300
      // gives 400 x 533, which is too tall, so it becomes 225 x 300. The 64-bit products keep the
      // multiplication from overflowing.
      if (h > roomH) {
        h = roomH;
        w = static_cast<int32_t>(int64_t{roomH} * width / height);
      }
      StretchBlt(dc, (client.right - w) / 2, (client.bottom - h) / 2, w, h, page, 0, 0, width, height,
                 SRCCOPY);
    }
  }
  EndPaint(window, &paint);
  return 0;
}

void ShowPage(HWND dialog, Preview& preview) {
  // Rendering comes before the invalidation below, because the picture's paint handler only copies
  // what the context already holds.
  RenderPage(*preview.view, *preview.info, *preview.dc, preview.page);
  char text[32];
  std::snprintf(text, sizeof text, "Page %u", preview.page);
  SetDlgItemTextA(dialog, AFX_ID_PREVIEW_NUMPAGE, text);
  const UINT last = preview.info->GetMaxPage();
  EnableWindow(GetDlgItem(dialog, AFX_ID_PREVIEW_PREV), preview.page > preview.info->GetMinPage());
  // With an unknown last page Next stays enabled, and the end is found by trying the next page.
  EnableWindow(GetDlgItem(dialog, AFX_ID_PREVIEW_NEXT), last == kUnknownLastPage || preview.page < last);
  InvalidateRect(GetDlgItem(dialog, AFX_ID_PREVIEW_PAGE), nullptr, FALSE);
}

intptr_t PreviewProc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Stored before anything is shown, since the commands and the picture's paint procedure find
    // the job here.
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    ShowPage(dialog, *reinterpret_cast<Preview*>(lParam));
    return 1;
  }
  Preview* preview = PreviewOf(dialog);
  if (message != WM_COMMAND || !preview) return 0;
  switch (static_cast<int32_t>(wParam & 0xFFFF)) {
    case AFX_ID_PREVIEW_NEXT: {
      const UINT last = preview->info->GetMaxPage();
      if (last != kUnknownLastPage && preview->page >= last) return 1;
      // The new page is tried by rendering it. With the default OnPrepareDC and an unknown length,
      // page 2 is refused, the number returns to 1, and ShowPage draws page 1 again over the
      // blanked sheet.
      ++preview->page;
      // A page past the end of a job of unknown length is not there.
      if (!RenderPage(*preview->view, *preview->info, *preview->dc, preview->page)) --preview->page;
      ShowPage(dialog, *preview);
      return 1;
    }
    case AFX_ID_PREVIEW_PREV:
      if (preview->page > preview->info->GetMinPage()) --preview->page;
      ShowPage(dialog, *preview);
      return 1;
    case AFX_ID_PREVIEW_PRINT:
      // The flag carries the choice out, as OnFilePrintPreview does not look at the dialog's
      // result.
      preview->print = true;
      EndDialog(dialog, AFX_ID_PREVIEW_PRINT);
      return 1;
    case AFX_ID_PREVIEW_CLOSE:
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

CPrintInfo::CPrintInfo() {
  m_pd = PRINTDLGA{};
  m_pd.lStructSize = sizeof(PRINTDLGA);
  m_pd.Flags = PD_ALLPAGES | PD_NOSELECTION | PD_RETURNDC;
  m_pd.nFromPage = 1;
  m_pd.nToPage = kUnknownLastPage;
  m_pd.nMinPage = 1;
  // A view that knows its length replaces this through SetMaxPage, normally in OnPreparePrinting
  // or OnBeginPrinting.
  m_pd.nMaxPage = kUnknownLastPage;
  m_pd.nCopies = 1;
}

CPrintInfo::~CPrintInfo() {
  if (m_pd.hDC) DeleteDC(m_pd.hDC);
}

UINT CPrintInfo::GetFromPage() const { return (m_pd.Flags & PD_PAGENUMS) ? m_pd.nFromPage : GetMinPage(); }

UINT CPrintInfo::GetToPage() const { return (m_pd.Flags & PD_PAGENUMS) ? m_pd.nToPage : GetMaxPage(); }

BOOL CWinApp::GetPrinterDeviceDefaults(PRINTDLGA* pPrintDlg) {
  // The default printer is asked for only while a block is lacking; afterwards the same handles
  // are given out, so choices from Print Setup carry over to later jobs.
  if (!m_hDevMode || !m_hDevNames) {
    PRINTDLGA defaults{};
    defaults.lStructSize = sizeof defaults;
    defaults.Flags = PD_RETURNDEFAULT;
    if (!PrintDlgA(&defaults)) return FALSE;
    m_hDevMode = defaults.hDevMode;
    m_hDevNames = defaults.hDevNames;
  }
  pPrintDlg->hDevMode = m_hDevMode;
  pPrintDlg->hDevNames = m_hDevNames;
  return TRUE;
}

BOOL CWinApp::DoPrintDialog(PRINTDLGA* pPrintDlg) {
  // A failure is let through: the record's handles are then unchanged and the dialog opens with
  // those.
  GetPrinterDeviceDefaults(pPrintDlg);
  // The handles are taken back whatever the answer, because PrintDlgA may replace the blocks it
  // was given.
  const BOOL chosen = PrintDlgA(pPrintDlg) ? TRUE : FALSE;
  // The dialog works on the application's own blocks: what was changed stays.
  m_hDevMode = pPrintDlg->hDevMode;
  m_hDevNames = pPrintDlg->hDevNames;
  return chosen;
}

void CWinApp::OnFilePrintSetup() {
  PRINTDLGA setup{};
  setup.lStructSize = sizeof setup;
  setup.hwndOwner = m_pMainWnd ? m_pMainWnd->m_hWnd : 0;
  setup.Flags = PD_PRINTSETUP;
  DoPrintDialog(&setup);
}

BOOL CView::OnPreparePrinting(CPrintInfo* pInfo) { return DoPreparePrinting(pInfo); }

BOOL CView::DoPreparePrinting(CPrintInfo* pInfo) {
  CWinApp* app = AfxGetApp();
  if (!app) return FALSE;
  PRINTDLGA& pd = pInfo->m_pd;
  pd.hwndOwner = m_hWnd;
  if (pInfo->m_bPreview || pInfo->m_bDirect) {
    // The default printer, without asking.
    if (!app->GetPrinterDeviceDefaults(&pd)) return FALSE;
    // Without this flag GetFromPage and GetToPage fall back to the job's minimum and maximum.
    pd.Flags &= ~PD_PAGENUMS;
    DEVMODEA* mode = static_cast<DEVMODEA*>(GlobalLock(pd.hDevMode));
    // Copied so that the block can be unlocked before the context is made.
    DEVMODEA copy = mode ? *mode : DEVMODEA{};
    if (mode) GlobalUnlock(pd.hDevMode);
    pd.hDC = CreateDCA("winspool", platform::kPrinterName, nullptr, &copy);
  } else {
    pd.Flags |= PD_RETURNDC;
    if (!app->DoPrintDialog(&pd)) return FALSE;
  }
  // The context now belongs to the CPrintInfo, whose destructor deletes it on each way out of the
  // job.
  return pd.hDC != 0;
}

void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}

// With an unknown length this overwrites m_bContinuePrinting, so an override with its own end test
// must set the flag after calling this one.
void CView::OnPrepareDC(CDC*, CPrintInfo* pInfo) {
  // A job of unknown length prints its first page only.
  if (pInfo && pInfo->GetMaxPage() == kUnknownLastPage) pInfo->m_bContinuePrinting = pInfo->m_nCurPage == 1;
}

void CView::OnPrint(CDC* pDC, CPrintInfo*) { OnDraw(pDC); }

void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

void CView::OnFilePrint() {
  CPrintInfo info;
  if (!OnPreparePrinting(&info)) return;
  CDC dc;
  dc.m_hDC = info.m_pd.hDC;
  dc.m_bPrinting = TRUE;
  const std::string title = m_pDocument ? m_pDocument->GetTitle() : std::string();
  const DOCINFOA doc{sizeof(DOCINFOA), title.c_str(), nullptr};
  // On success StartDocA gives a job id above zero. A refusal returns before OnBeginPrinting, so
  // OnEndPrinting is not owed.
  if (StartDocA(dc.m_hDC, &doc) <= 0) {
    AfxMessageBox(AFX_IDP_FAILED_TO_START_PRINT);
    return;
  }
  OnBeginPrinting(&dc, &info);
  bool failed = false;
  // Read after OnBeginPrinting, so a maximum the view sets there counts unless the user chose a
  // page range.
  const UINT last = info.GetToPage();
  // The counter is wider than the 16-bit last page, so even with 0xFFFF it passes the end at 65536
  // instead of wrapping to 0.
  for (info.m_nCurPage = info.GetFromPage(); info.m_nCurPage <= last; ++info.m_nCurPage) {
    OnPrepareDC(&dc, &info);
    // Tested before StartPage, so a refused page does not come out as a blank sheet.
    if (!info.m_bContinuePrinting) break;
    StartPage(dc.m_hDC);
    // Renewed for each page, so an OnPrint that shrinks the rectangle does not affect the next
    // one.
    info.m_rectDraw = CRect(0, 0, GetDeviceCaps(dc.m_hDC, HORZRES), GetDeviceCaps(dc.m_hDC, VERTRES));
    OnPrint(&dc, &info);
    if (EndPage(dc.m_hDC) <= 0) {
      failed = true;
      break;
    }
  }
  if (failed)
    AbortDoc(dc.m_hDC);
  else
    EndDoc(dc.m_hDC);
  // Runs after a failed job too, so that whatever OnBeginPrinting set up can be released.
  OnEndPrinting(&dc, &info);
  if (failed) AfxMessageBox(AFX_IDP_FAILED_TO_START_PRINT);
}

void CView::OnFilePrintPreview() {
  bool print = false;
  {
    // The inner scope destroys this job, and its printer context with it, before OnFilePrint opens
    // another.
    CPrintInfo info;
    info.m_bPreview = TRUE;
    if (!OnPreparePrinting(&info)) return;
    CDC dc;
    dc.m_hDC = info.m_pd.hDC;
    dc.m_bPrinting = TRUE;
    OnBeginPrinting(&dc, &info);
    WNDCLASSA pageClass{};
    // The first preview registers the class and later ones find it; registering the same name
    // again would fail.
    if (!GetClassInfoA(0, kPreviewPageClass, &pageClass)) {
      pageClass.lpfnWndProc = PreviewPageProc;
      pageClass.lpszClassName = kPreviewPageClass;
      RegisterClassA(&pageClass);
    }
    Preview preview{this, &info, &dc, info.GetMinPage()};
    CWnd* owner = AfxGetMainWnd() ? AfxGetMainWnd() : static_cast<CWnd*>(this);
    DialogBoxParamA(0, MAKEINTRESOURCEA(AFX_IDD_PREVIEW_TOOLBAR), owner->m_hWnd, PreviewProc,
                    reinterpret_cast<LPARAM>(&preview));
    OnEndPrinting(&dc, &info);
    print = preview.print;
  }
  // Print from the preview prints the document as the File menu does.
  if (print) OnFilePrint();
}

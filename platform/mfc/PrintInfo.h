// Printing through a view: the print job's state (CPrintInfo), which the
// view's OnFilePrint and OnFilePrintPreview hand to its printing hooks
// (CView: OnPreparePrinting, OnBeginPrinting, OnPrepareDC, OnPrint,
// OnEndPrinting), and the application's printer settings, which Print
// Setup changes. Print Preview shows the pages in a modal window (template
// AFX_IDD_PREVIEW_TOOLBAR) with Print, Next Page, Prev Page and Close.
#pragma once

#include <cstdint>

#include "platform/mfc/AfxTypes.h"
#include "platform/win/Printing.h"

constexpr UINT ID_FILE_PRINT_SETUP = 57606;
constexpr UINT ID_FILE_PRINT = 57607;
constexpr UINT ID_FILE_PRINT_PREVIEW = 57609;
// The preview window and its controls.
constexpr UINT AFX_IDD_PREVIEW_TOOLBAR = 30721;
constexpr int32_t AFX_ID_PREVIEW_CLOSE = 0xE300;
constexpr int32_t AFX_ID_PREVIEW_NUMPAGE = 0xE301;  // the "Page %u" text
constexpr int32_t AFX_ID_PREVIEW_NEXT = 0xE302;
constexpr int32_t AFX_ID_PREVIEW_PREV = 0xE303;
constexpr int32_t AFX_ID_PREVIEW_PRINT = 0xE304;
constexpr int32_t AFX_ID_PREVIEW_PAGE = 0xE310;  // the page's picture
// The message of a print job the printer refused.
constexpr UINT AFX_IDP_FAILED_TO_START_PRINT = 61729;

class CPrintInfo {
 public:
  CPrintInfo();
  ~CPrintInfo();  // deletes a printer context still held
  CPrintInfo(const CPrintInfo&) = delete;
  CPrintInfo& operator=(const CPrintInfo&) = delete;

  void SetMinPage(UINT nMinPage) { m_pd.nMinPage = static_cast<uint16_t>(nMinPage); }
  void SetMaxPage(UINT nMaxPage) { m_pd.nMaxPage = static_cast<uint16_t>(nMaxPage); }
  UINT GetMinPage() const { return m_pd.nMinPage; }
  UINT GetMaxPage() const { return m_pd.nMaxPage; }
  // The range asked for: the pages chosen in the dialog, else all of them.
  UINT GetFromPage() const;
  UINT GetToPage() const;

  PRINTDLGA m_pd;                   // the print dialog's record; hDC the printer context
  BOOL m_bDirect = FALSE;           // print without the dialog (the default printer)
  BOOL m_bPreview = FALSE;          // the pages go to the preview
  BOOL m_bContinuePrinting = TRUE;  // OnPrepareDC clears it to stop
  UINT m_nCurPage = 1;
  CRect m_rectDraw;  // the page's printable area in the context's pixels
  void* m_lpUserData = nullptr;
};

// Views: a child window of a frame that shows a document. It joins the
// document given in the creation context, gets OnInitialUpdate once the
// frame is ready and OnUpdate for every UpdateAllViews of its document,
// draws through OnDraw, and passes the commands it does not handle on to
// its document.
#pragma once

#include "platform/mfc/Wnd.h"

class CDocument;
class CPrintInfo;

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
 public:
  CView() = default;
  // Leaves its document.
  ~CView() override;

  CDocument* GetDocument() const { return m_pDocument; }
  // OnUpdate(null, 0, null) by default.
  virtual void OnInitialUpdate();
  // Redraws the whole view by default.
  virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
  virtual void OnDraw(CDC* pDC) = 0;
  virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);

  // Printing (PrintInfo.h). OnPreparePrinting runs DoPreparePrinting: the
  // print dialog (the default printer for the preview or a direct print),
  // FALSE when cancelled. OnPrepareDC stops after the first page when the
  // last page is not known (0xFFFF). OnPrint draws through OnDraw.
  virtual BOOL OnPreparePrinting(CPrintInfo* pInfo);
  BOOL DoPreparePrinting(CPrintInfo* pInfo);
  virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
  virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr);
  virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
  virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo);
  // The File menu's Print and Print Preview, which a program's view maps.
  afx_msg void OnFilePrint();
  afx_msg void OnFilePrintPreview();

  BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
  // The view's maps, then its document's.
  BOOL OnCmdMsg(UINT nID, int32_t nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  // The view object goes with its window.
  void PostNcDestroy() override;

  afx_msg int32_t OnCreate(LPCREATESTRUCT lpCreateStruct);
  afx_msg void OnDestroy();
  afx_msg void OnPaint();
  afx_msg void OnSetFocus(CWnd* pOldWnd);
  afx_msg LRESULT OnInitialUpdateMessage(WPARAM wParam, LPARAM lParam);  // WM_INITIALUPDATE

 protected:
  CDocument* m_pDocument = nullptr;
  friend class CDocument;

  DECLARE_MESSAGE_MAP()
};

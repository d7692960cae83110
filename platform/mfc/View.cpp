// Views: joining the document, the updates, painting through OnDraw, and
// the command route to the document.
#include "platform/mfc/View.h"

#include "platform/mfc/Document.h"
#include "platform/mfc/FrameWnd.h"

// Ties a child window to a document and a frame for as long as the window lives. OnCreate adds the
// view to the document of the creation context, OnDestroy gives up its place as the frame's active
// view, and PostNcDestroy deletes the object, whose destructor leaves the document. The default
// updates end in Invalidate, so the drawing comes later, in OnPaint through OnDraw.
IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_SETFOCUS()
ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMessage)
END_MESSAGE_MAP()

CView::~CView() {
  if (m_pDocument) m_pDocument->RemoveView(this);
}

BOOL CView::PreCreateWindow(CREATESTRUCTA& cs) {
  if (!cs.lpszClass) cs.lpszClass = AfxFrameOrViewClassName();
  // A bordered view shows a sunken edge instead.
  if (cs.style & WS_BORDER) {
    cs.style &= ~WS_BORDER;
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
  }
  return TRUE;
}

int32_t CView::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CWnd::OnCreate(lpCreateStruct) == -1) return -1;
  const auto* context = static_cast<const CCreateContext*>(lpCreateStruct->lpCreateParams);
  if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
  return 0;
}

void CView::OnDestroy() {
  // Done while the object still exists, so the frame does not keep a pointer to a deleted view.
  if (CFrameWnd* frame = GetParentFrame())
    if (frame->GetActiveView() == this) frame->SetActiveView(nullptr, FALSE);
  CWnd::OnDestroy();
}

// A view must therefore be allocated with new, and nothing may use it after this call.
void CView::PostNcDestroy() { delete this; }

void CView::OnPaint() {
  PAINTSTRUCT paint;
  CDC dc;
  dc.m_hDC = BeginPaint(m_hWnd, &paint);
  OnDraw(&dc);
  EndPaint(m_hWnd, &paint);
}

void CView::OnSetFocus(CWnd* pOldWnd) {
  CWnd::OnSetFocus(pOldWnd);
  // The test breaks a circle: OnActivateView sets the focus, and getting the focus activates the
  // view.
  if (CFrameWnd* frame = GetParentFrame())
    if (frame->GetActiveView() != this) frame->SetActiveView(this, FALSE);
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM) {
  OnInitialUpdate();
  return 0;
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }

void CView::OnActivateView(BOOL bActivate, CView*, CView*) {
  if (bActivate && m_hWnd) SetFocus();
}

BOOL CView::OnCmdMsg(UINT nID, int32_t nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

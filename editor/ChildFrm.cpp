// The script editor's child frame.
#include "editor/ChildFrm.h"

IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)

BOOL CChildFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
  if (!pContext || !pContext->m_pNewViewClass) return FALSE;
  if (!m_wndSplitter.CreatePanes(this, 1, 1, pContext->m_pNewViewClass, pContext)) return FALSE;
  // The splitter must have its pane by now, since GetPane(0, 0) supplies the view that the frame
  // makes active.
  SetActiveView(static_cast<CView*>(m_wndSplitter.GetPane(0, 0)), FALSE);
  return TRUE;
}

// The script editor's child frame: one per window of a script document, its
// client a splitter of source views.
#pragma once

#include "editor/component/SourceViewMfc.h"
#include "platform/mfc/MDIFrameWnd.h"

class CChildFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(CChildFrame)
 public:
  CChildFrame() = default;
  CSourceSplitterWnd& Splitter() { return m_wndSplitter; }

 protected:
  // The splitter with the document's first view (id AFX_IDW_PANE_FIRST),
  // its panes with both scroll bars. The splitter here is a static one of
  // one pane: it has no splitting by dragging, so the up to two rows and
  // two columns that dynamic splitting would give are not offered.
  BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;

 private:
  CSourceSplitterWnd m_wndSplitter;
};

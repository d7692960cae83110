// The dialog bar: a control bar made from a dialog template (made a child
// of the frame without caption or border whatever the template's style),
// docked across the top or bottom of the frame like the
// other bars, as tall as the template's dialog. Its items' commands go to
// the frame's command route; at idle time each item with an id is enabled
// by the route's handler of that id (or its update handler, which may also
// check a button or set the item's text). A button without a handler is
// disabled; other controls are left as they are.
#pragma once

#include "platform/mfc/ControlBars.h"

class CDialogBar : public CControlBar {
  DECLARE_DYNAMIC(CDialogBar)
 public:
  CDialogBar() = default;
  ~CDialogBar() override;

  // The bar from the template (an integer id) with the CBRS_ style and the
  // id; FALSE when the template is missing or malformed.
  BOOL Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID);
  // The dialog's own size, the whole width of the room when bStretch.
  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
  // Its items' commands go to the frame.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  CSize m_sizeDefault;
};

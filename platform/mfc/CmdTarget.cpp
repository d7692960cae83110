// Message-map look-up for commands, the dispatch of command handlers by
// their signature, and the menu form of the command user interface.
#include "platform/mfc/CmdTarget.h"

#include "platform/mfc/Wnd.h"

// Finds the handler of a command by walking the message maps from the most derived class to the
// root, then calls it by its signature or merely reports it. CCmdUI::DoUpdate uses the same path
// for update queries: it sends itself through OnCmdMsg as pExtra, and the handler calls back into
// Enable, SetCheck or SetText. The flags m_bEnableChanged and m_bContinueRouting carry the
// handler's answer back.
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CCmdTarget::OnCmdMsg(UINT nID, int32_t nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  UINT message = WM_COMMAND;
  UINT code = static_cast<UINT>(nCode);
  if (nCode == CN_NOTIFY) {
    const auto* notify = static_cast<const AFX_NOTIFY*>(pExtra);
    // The code to match is in the header, so a notification without one cannot be looked up.
    if (!notify || !notify->pNMHDR) return FALSE;
    message = WM_NOTIFY;
    code = static_cast<UINT>(notify->pNMHDR->code);
  }
  for (const AFX_MSGMAP* map = GetMessageMap(); map;
       map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
      // The first match ends the search: if its handler declines, FALSE goes back to the caller
      // and the base maps are not tried.
      if (e->nMessage == message && e->nCode == code && nID >= e->nID && nID <= e->nLastID)
        return DispatchCmdMsg(nID, nCode, e->pfn, pExtra, e->nSig, pHandlerInfo);
    }
  }
  return FALSE;
}

BOOL CCmdTarget::DispatchCmdMsg(UINT nID, int32_t, AFX_PMSG pfn, void* pExtra, UINT nSig,
                                AFX_CMDHANDLERINFO* pHandlerInfo) {
  // With handler info the target and handler are recorded and nothing runs, which lets DoUpdate
  // ask whether a command has a handler.
  if (pHandlerInfo) {
    pHandlerInfo->pTarget = this;
    pHandlerInfo->pmf = pfn;
    return TRUE;
  }
  switch (nSig) {
    case AfxSigCmd_v:
      (this->*AfxHandlerOf<void (CCmdTarget::*)()>(pfn))();
      return TRUE;
    case AfxSigCmd_b:
      return (this->*AfxHandlerOf<BOOL (CCmdTarget::*)(UINT)>(pfn))(nID);
    case AfxSigCmd_RANGE:
      (this->*AfxHandlerOf<void (CCmdTarget::*)(UINT)>(pfn))(nID);
      return TRUE;
    case AfxSigCmdUI: {
      auto* ui = static_cast<CCmdUI*>(pExtra);
      // Cleared first so that only this handler's ContinueRouting counts, and again afterwards so
      // that the next target starts fresh.
      ui->m_bContinueRouting = FALSE;
      (this->*AfxHandlerOf<void (CCmdTarget::*)(CCmdUI*)>(pfn))(ui);
      const BOOL handled = !ui->m_bContinueRouting;
      ui->m_bContinueRouting = FALSE;
      return handled;
    }
    case AfxSigNotify_v: {
      auto* notify = static_cast<AFX_NOTIFY*>(pExtra);
      (this->*AfxHandlerOf<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(pfn))(notify->pNMHDR, notify->pResult);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void CCmdUI::Enable(BOOL bOn) {
  if (m_pMenu) {
    m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
  } else if (m_pOther) {
    m_pOther->EnableWindow(bOn);
  }
  m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int32_t nCheck) {
  if (m_pMenu) m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
}

void CCmdUI::SetRadio(BOOL bOn) { SetCheck(bOn ? 1 : 0); }

void CCmdUI::SetText(LPCTSTR lpszText) {
  if (m_pMenu) {
    // The new text keeps the item's enabled and checked state.
    const UINT state =
        m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | state, m_nID, lpszText);
  } else if (m_pOther) {
    m_pOther->SetWindowText(lpszText);
  }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
  if (m_nID == 0 || (m_nID & 0xFFFF) == 0xFFFF) return TRUE;  // separators and sub-menus
  m_bEnableChanged = FALSE;
  const BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
  // The test is whether Enable was called, not whether a handler ran: a handler that only sets the
  // check mark still gets its item enabled or disabled here.
  if (disableIfNoHandler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO info{};
    // Because info is passed, the command is looked up but not carried out.
    Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
  }
  return handled;
}

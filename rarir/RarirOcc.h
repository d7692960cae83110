// Control containment of the debugger's debug thread: the occ manager that
// makes the debugger's own control site, and that site, which answers one
// interface beyond a control site's through its interface map: the
// document-host handler (IDocHostUIHandler) the browser control asks its
// site for, and through which the page finds the debugger's external object.
#pragma once

#include "platform/mfc/Occ.h"
#include "rarir/DocHostUIHandler.h"

class DebugSession;

class CRarirControlSite : public COleControlSite {
 public:
  // A site of the container for the session (the process's one by default).
  explicit CRarirControlSite(COleControlContainer* pCtrlCont, DebugSession* session = nullptr);

  // The document-host handler part; its IUnknown is the site's.
  RarirDocHostUIHandler m_xDocHostUIHandler;

  DECLARE_INTERFACE_MAP()
};

class CRarirOccManager : public COccManager {
 public:
  explicit CRarirOccManager(DebugSession* session = nullptr) : session_(session) {}
  // Every control site this manager makes is the debugger's.
  COleControlSite* CreateSite(COleControlContainer* pCtrlCont) override;

 private:
  DebugSession* session_;
};

// The debugger's control site and its occ manager.
#include "rarir/RarirOcc.h"

// Routes queries for IID_IDocHostUIHandler to the handler embedded in the site, built with the
// session the occ manager passes down; the base map answers the rest.
BEGIN_INTERFACE_MAP(CRarirControlSite, COleControlSite)
INTERFACE_PART(CRarirControlSite, IID_IDocHostUIHandler, DocHostUIHandler)
END_INTERFACE_MAP()

CRarirControlSite::CRarirControlSite(COleControlContainer* pCtrlCont, DebugSession* session)
    : COleControlSite(pCtrlCont), m_xDocHostUIHandler(&m_xOleClientSite, session) {}

COleControlSite* CRarirOccManager::CreateSite(COleControlContainer* pCtrlCont) {
  return new CRarirControlSite(pCtrlCont, session_);
}

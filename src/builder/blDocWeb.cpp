// blDoc's web save: the main web file, the packages' web files and streams,
// the checks of a save for the 4.3 player, and compressed components.
#include "builder/blDoc.h"
#include "builder/blWebSave.h"

BOOL blDoc::SaveAsWeb(blDoc*, blSaveWebParms*) { return FALSE; }

const CHAR* blDoc::GetWebFolder(blDoc*, blSaveWebParms* parms) {
  return parms && parms->streamPkg ? "WebSeekable" : "Web";
}

CHAR* blDoc::MakeLoadPackageList(blDoc*, const CHAR*) { return nullptr; }

BOOL blDoc::CheckWebFileVersion(blDoc*, INT32 version) { return version == 224; }

BOOL blDoc::Check43Scripts(blDoc*, blPackage*, Pool*) { return TRUE; }

BOOL blDoc::Check43Objects(blDoc*, blPackage*, Pool*) { return TRUE; }

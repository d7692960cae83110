// blPackage's stream files: the writer of a stream package and the check
// of its tracks for seeking.
#include "builder/blPackage.h"
#include "builder/blWebSave.h"

BOOL blPackage::SaveAsStream(blPackage*, const CHAR*, blSaveWebParms*) { return FALSE; }

BOOL blPackage::CheckForNonSeekableTracks(blPackage*) { return TRUE; }

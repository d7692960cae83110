// blDoc's web save: the main web file, the packages' web files and streams,
// the checks of a save for the 4.3 player, and compressed components.
#include "builder/blDoc.h"
#include "builder/blWebSave.h"

BOOL blDoc::SaveAsWeb(blDoc*, blSaveWebParms*) { return FALSE; }

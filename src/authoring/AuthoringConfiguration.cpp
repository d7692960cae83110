// The authoring layer's installs, in the order of the rows that reach up.
#include "authoring/AuthoringConfiguration.h"

#include "authoring/host/BuilderHost.h"
#include "builder/RecentMenuList.h"
#include "builder/blFrameAccess.h"
#include "builder/blSound.h"
#include "core/prefs/BuilderPrefs.h"
#include "frame/auUnitOps.h"

void InstallAuthoringConfiguration() {
  SetBuilderPrefsListAccess(RecentMenuList::PrefsAccess());  // kernel: the builder preferences' recent lists
  InstallBuilderFrameAccess();                               // frame: a unit's project and packages
  InstallAuObjectUnitOps();                                  // frame: what any unit answers the application
  InstallAuthoringRecorders();                               // frame: edits into the host's undo history
  InstallBuilderHostScriptLookup();                          // builder: the script file of a class
  InstallSoundItemAccess();                                  // sound: its unit's and its sound item's answers
}

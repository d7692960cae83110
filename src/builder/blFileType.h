// DetectFileType: what kind of file a path holds, as the file type code of
// its kind (the four characters of a dotted extension in memory order,
// FourCC(".mdl")). Scripts are known by their extension, everything else
// by its contents, so a file whose extension does not match them is still
// recognised.
#pragma once

#include "core/text/trText.h"

struct spInstance;

// The codes answered: ".ksc" (a ".tav", ".ksc" or ".sym" name, whatever it
// holds); by the kind of a text property file's header ".mdl" (Geometry),
// ".bld" (Builder), ".prf" (BuilderPrefs), ".bvr" (Behavior), ".tsk"
// (BeTask), ".phn" (Phoneme); ".ras" for any picture the picture readers
// take; then by the first probe that takes the bytes ".kep", ".aif",
// ".wav", ".mp3", ".mid", ".mov", ".avi", ".dxf"; 0 for anything else or a
// file that cannot be opened. The file is opened and closed here, nothing
// is reported, and no error passes on.
trFileType DetectFileType(spInstance* host, const CHAR* path);

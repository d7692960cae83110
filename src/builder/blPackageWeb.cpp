// blPackage's web packages: the clean-up of a pool before it is written,
// the web package writer, the user's save of one package and its web size.
#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "builder/blWebSave.h"

BOOL blPackage::SaveAsWeb(blPackage*, const CHAR*, blSaveWebParms*) { return FALSE; }

void blPackage::UpdateWebSize(blPackage*) {}

void blPackage::UISaveWeb(blPackage*, BOOL) {}

void blPackage::FlattenBehaviors(blPackage*, Pool*) {}

void blPackage::RemoveViews(blPackage*, Pool*) {}

void blPackage::RemoveObjects(blPackage*, Pool*, spClass*) {}

void blPackage::GatherComponents(blPackage*, Pool*) {}

BOOL blDoc::CompressComponent(blDoc*, const CHAR*, const CHAR*) { return FALSE; }

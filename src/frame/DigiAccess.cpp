// The world model's answers from the tool's application (see the header).
#include "frame/DigiAccess.h"

namespace {

// No entry is null, so callers call through the table without testing a pointer. The answers that
// return FALSE leave their output arguments unwritten.
constexpr DigiAccess kNoDigiAccess = {
    .HasApplication = []() -> BOOL { return FALSE; },
    .DigitizerOpen = []() -> BOOL { return FALSE; },
    .ReadDigitizerPose = [](fxMat4*) -> BOOL { return FALSE; },
    .OpenParticlePalette = [](frObject*) {},
    .OpenModelViewer = [](auModel*) {},
    .AddFileToProject = [](frObject*, blPackage*) -> frObject* { return nullptr; },
    .ToolAxisLine = [](const fxMat4*, fxLine*) -> BOOL { return FALSE; },
    .LoadItemMaterial = [](frObject*) -> auMaterial* { return nullptr; },
    .UnloadItemMaterial = [](frObject*) {},
    .ItemIndex = [](frObject*) -> INT32 { return 0; },
    .ApplyItem = [](frObject*, frObject*) {},
    .ChoosePictureFile = [](const CHAR*, CHAR*) -> BOOL { return FALSE; },
};
const DigiAccess* g_digiAccess = &kNoDigiAccess;

}  // namespace

const DigiAccess* SetDigiAccess(const DigiAccess* access) {
  const DigiAccess* previous = g_digiAccess;
  // The pointer is stored, not the table's contents, so an installed table must outlive its use.
  // Null puts the "none" table back, which keeps the dereference in GetDigiAccess valid.
  g_digiAccess = access ? access : &kNoDigiAccess;
  return previous;
}

const DigiAccess& GetDigiAccess() { return *g_digiAccess; }

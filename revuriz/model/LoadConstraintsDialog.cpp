// LoadConstraintsDialog: the settings, the model file read and the
// constraint records set from it and from the units' placements.
#include "revuriz/model/LoadConstraintsDialog.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "authoring/undo/GeometryEditCommands.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/exSys.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spStdFile.h"
#include "core/text/trText.h"
#include "frame/auGeometry.h"
#include "frame/frObjectClass.h"
#include "frame/frTreeWalker.h"
#include "framework/DialogTemplate.h"
#include "framework/frApp.h"
#include "framework/frRadioButton.h"
#include "framework/frWidget.h"

namespace {

constexpr INT32 kConstraintsOk = 1;
constexpr INT32 kConstraintsCancel = 2;
constexpr INT32 kConstraintColumns = 6;  // the top level's three, then the children's
constexpr const CHAR* kConstraintsChooseFile = "Choose a model file";

// A radio button's row gives its setting.
constexpr INT32 kConstraintRowSetting[3] = {kConstraintFromFile, kConstraintFromTarget, kConstraintNoChange};

// The placement components of each channel (bits of the flag words).
struct ConstraintChannelParts {
  INT32 first;
  INT32 count;
};
constexpr ConstraintChannelParts kConstraintChannel[3] = {
    {3, 3},  // Pos: position X, Y, Z
    {0, 3},  // Rot: rotation X, Y, Z
    {6, 1},  // Scale
};

INT32 ConstraintChannelMask(INT32 channel) {
  return ((1 << kConstraintChannel[channel].count) - 1) << kConstraintChannel[channel].first;
}

// The unit's name (up to 63 characters).
void ConstraintUnitName(frObject* o, CHAR* name) {
  name[0] = 0;
  o->Ops()->GetName(o, name);
  name[kIdentSize - 1] = 0;
}

// The model file's root read with properties only into the host's scratch
// pool, with what lies below it; null when the file cannot be opened, is
// no geometry file of versions 200 to 202, or fails to read. Whatever a
// failed read had made is disposed of.
frObject* ReadConstraintsFile(const CHAR* path) {
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  if (!host || !path || !path[0]) return nullptr;
  frObject* root = nullptr;
  exTRY {
    trText in(host);
    in.OpenRead(path);
    frObjectClass* readers = frObjectClassDesc();
    if (exGetErrorCode() == exErrNone &&
        readers->Ops()->ReadFileStart(readers, &in, kGeometryFileKind, kGeometryFileLowestVersion,
                                      kGeometryFileVersion) &&
        exGetErrorCode() == exErrNone) {
      ReadArgs args{&in, host->pool, nullptr, rfPropsOnly};
      root = readers->Ops()->ReadObjectMemo(readers, &args);
    }
    // An error raised while the frame already held one comes back here
    // instead of jumping: what was read then is not kept either.
    if (exGetErrorCode() != exErrNone && root) {
      root->Ops()->HDispose(root);
      root = nullptr;
    }
    exPopTry(FALSE);
  }
  exCATCH {
    if (root) root->Ops()->HDispose(root);
    root = nullptr;
    exPopTry(FALSE);
  }
  exEND
  return root;
}

// The seven current placement values of a unit in the record's rotation
// form.
void ConstraintCurrentValues(auGeometry* unit, INT32 dofType, REAL* values) {
  fxMat4 rel{};
  unit->GeoOps()->GetRelMatrix(unit, &rel);
  unit->GeoOps()->MatrixToDOF(unit, dofType, &rel, values);
}

// One channel of a unit's record from the setting. Answers whether the
// channel was set.
BOOL SetConstraintChannel(INT32 channel, INT32 setting, const geoConstraint* source, const REAL* current,
                          geoConstraint* r) {
  const INT32 mask = ConstraintChannelMask(channel);
  const ConstraintChannelParts c = kConstraintChannel[channel];
  if (setting == kConstraintFromFile) {
    if (!source) return FALSE;
    if (channel == kConstraintRot) r->dofType = source->dofType;
    r->lockFlags = (r->lockFlags & ~mask) | (source->lockFlags & mask);
    r->gridFlags = (r->gridFlags & ~mask) | (source->gridFlags & mask);
    for (INT32 k = c.first; k < c.first + c.count; ++k) {
      if (!(source->lockFlags & (1 << k))) continue;
      r->minRange[k] = source->minRange[k];
      r->maxRange[k] = source->maxRange[k];
      r->grids[k] = source->grids[k];
    }
    return TRUE;
  }
  if (setting == kConstraintFromTarget) {
    r->lockFlags |= mask;
    for (INT32 k = c.first; k < c.first + c.count; ++k) r->minRange[k] = r->maxRange[k] = current[k];
    return TRUE;
  }
  return FALSE;
}

}  // namespace

frObject* BestNameMatch(frObject* root, const CHAR* name) {
  if (!root || !name) return nullptr;
  const INT32 length = static_cast<INT32>(std::strlen(name));
  frObject* bestBegin = nullptr;
  frObject* bestEnd = nullptr;
  INT32 begin = 0, end = 0;
  frTreeWalker walk(root, frWalkStart | frWalkChildren, nullptr);
  for (frObject* o = walk.Next(); o; o = walk.Next()) {
    CHAR other[kIdentSize];
    ConstraintUnitName(o, other);
    const INT32 otherLength = static_cast<INT32>(std::strlen(other));
    INT32 b = 0;
    while (b < length && b < otherLength && name[b] == other[b]) ++b;
    // The ending stops one character short of the shorter name.
    const INT32 most = (length < otherLength ? length : otherLength) - 1;
    INT32 e = 0;
    while (e < most && name[length - 1 - e] == other[otherLength - 1 - e]) ++e;
    if (b > begin) {
      begin = b;
      bestBegin = o;
    }
    if (e > end) {
      end = e;
      bestEnd = o;
    }
  }
  if (begin == end) return nullptr;
  return begin > end ? bestBegin : bestEnd;
}

LoadConstraintsDialog::LoadConstraintsDialog(UINT32 dialogId, auGeometry* unit)
    : frDialog(dialogId, TRUE, 0), target(unit) {
  CHAR format[kDialogTextBytes] = {};
  GetText(format, sizeof format);
  CHAR name[kIdentSize] = "";
  if (unit) ConstraintUnitName(unit, name);
  CHAR caption[kDialogTextBytes + kIdentSize];
  // The caption's one %s takes the name; a caption without one stays.
  const CHAR* at = std::strstr(format, "%s");
  if (at)
    std::snprintf(caption, sizeof caption, "%.*s%s%s", static_cast<int>(at - format), format, name, at + 2);
  else
    std::snprintf(caption, sizeof caption, "%s", format);
  SetText(caption);
  for (INT32 column = 0; column < kConstraintColumns; ++column) ShowColumn(column);
}

void LoadConstraintsDialog::ShowColumn(INT32 column) {
  const INT32 setting = column < 3 ? topSettings[column] : childSettings[column - 3];
  for (INT32 row = 0; row < 3; ++row) {
    frWindow* w = FindChild(kConstraintsFirstRadioItem + 3 * column + row);
    if (w && w->IsKindOf(kTagRado))
      static_cast<frRadioButton*>(w)->SetValue(kConstraintRowSetting[row] == setting ? 1 : 0);
  }
}

void LoadConstraintsDialog::OnItem(frEvent* event) {
  frTag* sender = FromLowWord<frTag>(event->value);
  if (!sender || !sender->IsKindOf(kTagWidg)) return;
  auto* control = static_cast<frWidget*>(sender);
  const INT32 item = control->controlId;
  const INT32 radio = item - kConstraintsFirstRadioItem;
  if (radio >= 0 && radio < 3 * kConstraintColumns) {
    // A button that went off tells too.
    if (!control->IsKindOf(kTagRado) || !static_cast<frRadioButton*>(control)->GetValue()) return;
    const INT32 column = radio / 3;
    INT32* settings = column < 3 ? &topSettings[column] : &childSettings[column - 3];
    *settings = kConstraintRowSetting[radio % 3];
    ShowColumn(column);
    return;
  }
  switch (item) {
    case kConstraintsBrowseItem: {
      frApp* app = frApp::Current();
      spInstance* host = app ? app->GetHost() : nullptr;
      spStdFile* dialogs = host ? host->GetStdFile() : nullptr;
      if (!dialogs) return;
      const UINT32 kinds[1] = {StdFileType(".mdl")};
      spStdFileResult chosen{};
      if (!dialogs->Ops()->OpenFile(dialogs, 1, kinds, kConstraintsChooseFile, nullptr, &chosen, nullptr))
        return;
      chosen.path[kStdFilePathBytes - 1] = 0;
      if (frWindow* field = FindChild(kConstraintsFileItem)) field->SetText(chosen.path);
      return;
    }
    case kConstraintsOk:
      if (frWindow* field = FindChild(kConstraintsFileItem)) field->GetText(path, sizeof path);
      path[kConstraintsPathChars] = 0;
      Apply();
      EndModal(kConstraintsOk);
      return;
    case kConstraintsCancel:
      EndModal(kConstraintsCancel);
      return;
    default:
      return;
  }
}

void LoadConstraintsDialog::Apply() {
  if (!target) return;
  frObject* loaded = ReadConstraintsFile(path);
  frApp* app = frApp::Current();
  UndoHistory* undo = app ? app->GetUndoHistory() : nullptr;
  BOOL grouped = FALSE;
  frTreeWalker walk(target, frWalkStart | frWalkChildren, nullptr);
  for (frObject* o = walk.Next(); o; o = walk.Next()) {
    if (!auGeometry::IsGeometry(o)) continue;
    auto* unit = static_cast<auGeometry*>(o);
    const INT32* settings = unit == target ? topSettings : childSettings;
    geoConstraint r{};
    unit->GetConstraints(&r);
    REAL current[geoComponents] = {};
    ConstraintCurrentValues(unit, r.dofType, current);
    frObject* source = nullptr;
    if (loaded) {
      CHAR name[kIdentSize];
      ConstraintUnitName(unit, name);
      source = unit == target ? loaded : BestNameMatch(loaded, name);
    }
    geoConstraint sourceRecord{};
    const geoConstraint* s = nullptr;
    if (auGeometry::IsGeometry(source)) {
      static_cast<auGeometry*>(source)->GetConstraints(&sourceRecord);
      s = &sourceRecord;
    }
    BOOL set = FALSE;
    for (INT32 channel = kConstraintPos; channel <= kConstraintScale; ++channel)
      set |= SetConstraintChannel(channel, settings[channel], s, current, &r);
    if (!set) continue;
    UndoCommandPtr command(new ConstraintsCommand(unit, r));
    if (!command) continue;
    if (undo && !grouped) {
      undo->BeginGroup();
      grouped = TRUE;
    }
    command->Apply();
    if (undo) undo->Record(std::move(command));
  }
  if (grouped) undo->EndGroup();
  if (loaded) loaded->Ops()->HDispose(loaded);
}

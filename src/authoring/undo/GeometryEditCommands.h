// The undo commands of geometry unit edits: the material, the edit level,
// a mirroring, the constraint record, the relative matrix and two corners
// of an action box. Each application puts the held state into the unit and
// holds the state it replaced, so the same call undoes and redoes (a mirror
// is its own inverse). Each command holds a reference on the unit's pool
// for its whole life; the material command also on the pools of both
// materials.
#pragma once

#include "authoring/undo/UndoCommand.h"
#include "authoring/undo/UndoPoolRef.h"
#include "frame/auActBox.h"

class MaterialChangeCommand : public UndoCommand {
 public:
  // material: the material unit to put in, or null (the unit's material is
  // cleared).
  MaterialChangeCommand(auGeometry* unit, auMaterial* material);
  void Apply() override;

 private:
  ptr32<auGeometry> unit_;
  UndoPoolRef poolRef_;
  ptr32<auMaterial> material_;
  UndoPoolRef materialPoolRef_;  // the pool of the material to put in
  UndoPoolRef oldPoolRef_;       // the pool of the unit's material at construction
};

class EditLevelCommand : public UndoCommand {
 public:
  EditLevelCommand(auGeometry* unit, INT32 level);
  void Apply() override;

 private:
  ptr32<auGeometry> unit_;
  UndoPoolRef poolRef_;
  INT32 level_;  // geoEditLevel
};

class MirrorCommand : public UndoCommand {
 public:
  MirrorCommand(auGeometry* unit, const fxMat4& matrix);
  void Apply() override;

 private:
  fxMat4 matrix_;
  ptr32<auGeometry> unit_;
  UndoPoolRef poolRef_;
};

class ConstraintsCommand : public UndoCommand {
 public:
  // Holds the constraint record and the unit's relative matrix as it is now.
  ConstraintsCommand(auGeometry* unit, const geoConstraint& constraint);
  void Apply() override;

 private:
  geoConstraint constraint_;
  ptr32<auGeometry> unit_;
  UndoPoolRef poolRef_;
  fxMat4 relMat_;
};

class RelMatrixCommand : public UndoCommand {
 public:
  // applyMat: a drag matrix exchanged with the unit's applyMat, or null
  // (applyMat is left alone).
  RelMatrixCommand(auGeometry* unit, const fxMat4& relMat, const fxMat4* applyMat);
  void Apply() override;

 private:
  fxMat4 relMat_;
  fxMat4 applyMat_{};
  BOOL hasApplyMat_;
  ptr32<auGeometry> unit_;
  UndoPoolRef poolRef_;
};

class BoxCornersCommand : public UndoCommand {
 public:
  BoxCornersCommand(auActBox* unit, const bVertInfo& first, const bVertInfo& second);
  void Apply() override;

 private:
  bVertInfo corners_[2];
  ptr32<auActBox> unit_;
  UndoPoolRef poolRef_;
};

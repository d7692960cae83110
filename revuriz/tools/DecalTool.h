// DecalTool: stand-in for the tool "Apply a bitmap decal" until the
// painting tools come: a controller that records its options calls and
// events (StandInTool) and, of the tool's work, applies a decal with
// Return: the model of its pane transfers the decal's rectangle from the
// pane's render device into the textures under it (DigiModel::CompositeSTs),
// the rectangle is redrawn and the decal is gone. Choosing, placing and
// drawing the decal picture come with the painting tools; until then the
// decal is its rectangle in pane coordinates, placed by Place.
#pragma once

#include "framework/frView.h"
#include "revuriz/tools/StandInTool.h"

class DecalTool : public StandInTool {
 public:
  INT32 HandleEvent(frEvent* event) override;

  // The decal at the rectangle (pane coordinates).
  void Place(const frRect& bounds);
  BOOL HasDecal() const { return hasDecal; }

 private:
  BOOL hasDecal = FALSE;
  frRect decal{};
};

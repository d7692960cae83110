// PolygonReductionPanel ('rDux'): stand-in for the Polygon Reduction panel
// of a model until the model windows come: a docked panel holding the
// model, its threshold field (a real-number field, 2000) and its Reduce
// button (1), with the panel's texts (object name, vertex, polygon and
// selected-vertex counts) kept as texts. The reduction itself is the
// panel's own: the button's notification thins the selected vertices of
// the first selected polygon mesh down to the threshold, one vertex at a
// time, as one undo step (a snapshot of the mesh first). The real panel
// builds the same controls from its dialog and replaces this one.
#pragma once

#include "revuriz/StandInPanel.h"

class frOsButton;
class frRealEdit;
struct auModel;
struct auPoly;

constexpr UINT32 kTagPolygonReduction = MakeTag("rDux");
// The panel's controls.
constexpr INT32 kReduceThresholdId = 2000;
constexpr INT32 kReduceButtonId = 1;

class PolygonReductionPanel : public StandInPanel {
 public:
  // Under the application's frame, the threshold 0, shown; the texts and
  // the threshold refreshed.
  PolygonReductionPanel(BuilderApp* app, const frRect& bounds, INT32 style, auModel* model);

  INT32 HandleEvent(frEvent* event) override;

  // The first mesh of the selection (any part kind) that is a polygon
  // mesh, or null.
  auPoly* FindMesh() const;
  // The counts of the mesh into the texts ("none", "0", "0" without one;
  // the selected-vertex text then stays).
  void RefreshTexts();
  // The threshold shows the selected-vertex count times 0.75, truncated.
  void RefreshThreshold();
  // The Reduce button's work (see the header).
  void Reduce();

  frRealEdit* threshold = nullptr;
  frOsButton* reduce = nullptr;
  CHAR objectName[64] = "";
  CHAR numVerts[16] = "";
  CHAR numPolys[16] = "";
  CHAR numSelVerts[16] = "";

 private:
  auModel* Model() const;
  INT32 SelectedVertexCount(auPoly* mesh) const;
};

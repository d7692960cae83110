// PolygonReductionPanel ('rDux'): the modeless Polygon Reduction panel of a
// model, behind "&Auto Reduce...". A docked panel built from dialog 175: the
// first polygon mesh of the model's selection with its name, vertex,
// polygon and selected-vertex counts, a threshold and the Reduce button,
// which removes the flattest selected vertices one at a time down to the
// threshold as one undo step. It stays open across selection changes and
// closes with the model.
#pragma once

#include "framework/frDock.h"

class frOsButton;
class frRealEdit;
class frText;
struct auModel;
struct auPoly;

constexpr UINT32 kTagPolygonReduction = MakeTag("rDux");
constexpr UINT32 kPolygonReductionDialogId = 175;

// The panel's controls by item number.
constexpr INT32 kReduceObjectNameItem = 1;
constexpr INT32 kReduceNumVertsItem = 2;
constexpr INT32 kReduceNumPolysItem = 3;
constexpr INT32 kReduceNumSelVertsItem = 4;
constexpr INT32 kReduceThresholdItem = 5;
constexpr INT32 kReduceButtonItem = 6;

class PolygonReductionPanel : public frDock {
 public:
  // Built from dialog 175 under the parent at the frame rectangle; the
  // threshold 0; on the application's window list; shown; the texts and
  // the threshold refreshed.
  PolygonReductionPanel(frLink* parent, const frRect& bounds, INT32 style, auModel* model);
  // Off the application's window list.
  ~PolygonReductionPanel() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // The Reduce button's notification reduces (any notification finds the
  // mesh anew); idle events are taken; a selection change refreshes the
  // texts; other events go to the model's editors (a world model's), then
  // to the panel.
  INT32 HandleEvent(frEvent* event) override;
  // Reasons 2 and 12 about the model, and 31, close the panel; reasons 3,
  // 6, 7 and 11 of a geometry unit of the model refresh the texts, 9 the
  // threshold and the texts.
  void Notify(void* source, INT32 type, void* data) override;

  // The object of the first entry of the model's selection (any part kind)
  // that is a polygon mesh, or null.
  auPoly* FindMesh() const;
  // The mesh's name and counts as "%d" ("none", "0", "0" without a mesh,
  // the selected-vertex text then kept).
  void RefreshTexts();
  // The threshold becomes the selected-vertex count times 0.75, truncated.
  void RefreshThreshold();
  // The Reduce button's work.
  void Reduce();

  // Fields, in order.
  auModel* model = nullptr;  // not owned
  frText* objectName = nullptr;
  frText* numVerts = nullptr;
  frText* numPolys = nullptr;
  frText* numSelVerts = nullptr;
  frRealEdit* threshold = nullptr;
  frOsButton* reduce = nullptr;

 private:
  INT32 SelectedVertexCount(auPoly* mesh) const;
  // The model's view windows repaint, at most once a frame.
  void RedrawViews();
  float lastViewRedraw_ = -1.0f;
};

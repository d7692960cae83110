// ModelDocument ('mdoc'): the model panel that edits one unit: it keeps the
// unit it was opened for (the unit points back at its open document while
// the document lives), titles itself "package: unit", retitles itself to
// the bare name when the model is renamed, and disposes of the unit when
// it goes. Its document event hook handles nothing.
#pragma once

#include "revuriz/model/ModelPanel.h"

constexpr UINT32 kTagModelDocumentWindow = MakeTag("mdoc");

class ModelDocument : public ModelPanel {
 public:
  ModelDocument(BuilderApp* app, frLink* parent, const frRect& bounds, UINT32 style, frObject* unit);
  // Notifies the unit (reason 12), empties the undo history, clears the
  // unit's open-document pointer and disposes of the unit; nothing of it
  // when the document no longer has one.
  ~ModelDocument() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  void Notify(void* source, INT32 type, void* data) override;
  INT32 DocumentHook(frEvent* event) override;

  // "%s: %s" with the unit's package name and the unit's name, " *"
  // appended when starred.
  void SetFullTitle(BOOL starred);
  // The unit's open-document pointer set to the window (null: cleared).
  static void SetOpenDocument(frObject* unit, frView* document);

  // The title shows the bare name since a rename: the next change of state
  // writes the full title again.
  BOOL bareTitle = FALSE;
};

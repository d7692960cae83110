// The source view's stand-in in the main frame: a plain listing of the
// shown script's loaded text, one line a row with its marker character,
// redrawn at every update hint of the document. The current line is the
// stop line when the shown script is the one the engine stopped in.
#pragma once

#include "platform/mfc/View.h"

class CRarirDoc;

class CRarirSrc : public CView {
  DECLARE_DYNCREATE(CRarirSrc)
 public:
  CRarirSrc() = default;
  CRarirDoc* GetDocument() const;
  // The 1-based line the view points at; 0 for none.
  INT32 CurrentLine() const;

  void OnDraw(CDC* pDC) override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
};

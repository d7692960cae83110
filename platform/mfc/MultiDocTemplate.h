// The multiple-document template: any number of documents, each opened or
// made new in a child frame of its own (CMDIChildWnd) in the main frame. It
// loads its menu bar and accelerators, which the main frame shows while
// one of its children is active.
#pragma once

#include <vector>

#include "platform/mfc/DocTemplate.h"

class CMultiDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CMultiDocTemplate)
 public:
  CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                    CRuntimeClass* pViewClass);
  // Closes the documents still open; frees the menu and accelerators.
  ~CMultiDocTemplate() override;

  void LoadTemplate() override;
  void AddDocument(CDocument* pDoc) override;
  void RemoveDocument(CDocument* pDoc) override;
  POSITION GetFirstDocPosition() const override;
  CDocument* GetNextDoc(POSITION& rPos) const override;
  // Closes each document in turn (each leaves the list as it closes).
  void CloseAllDocuments(BOOL bEndSession) override;
  // A new document in a new child frame: made new (null path) or read
  // from the path; on failure the document goes with its frame and the
  // standard failure box is shown.
  CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
  // The template's document name and a number: "Script1", "Script2".
  void SetDefaultTitle(CDocument* pDocument) override;

 protected:
  std::vector<CDocument*> m_docList;
  UINT m_nUntitledCount = 0;
};

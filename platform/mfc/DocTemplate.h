// Document templates: a template joins a resource id (the menu, the
// accelerators, the icon and the template string of seven fields) with the
// run-time classes of its document, frame and view, and makes them when a
// document is opened or made new. The single-document template keeps one
// document and one frame, which every later open or new reuses.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/CmdTarget.h"
#include "platform/win/Accelerators.h"
#include "platform/win/ControlMessages.h"
#include "platform/win/Menus.h"

class CDocument;
class CFrameWnd;

class CDocTemplate : public CCmdTarget {
  DECLARE_DYNAMIC(CDocTemplate)
 public:
  // The template string's fields, separated by '\n'.
  enum DocStringIndex {
    windowTitle,      // the main frame's title
    docName,          // the default document name ("Untitled" when empty)
    fileNewName,      // the type's name in File New
    filterName,       // the open dialog's filter text
    filterExt,        // the extension (".scp")
    regFileTypeId,    // the type's registered id
    regFileTypeName,  // the type's registered name
  };
  enum Confidence {
    noAttempt,
    maybeAttemptForeign,
    maybeAttemptNative,
    yesAttemptForeign,
    yesAttemptNative,
    yesAlreadyOpen,
  };

  ~CDocTemplate() override;
  // Loads the template string, the menu and the accelerator table of the id.
  virtual void LoadTemplate();
  // A field of the template string; FALSE (and empty) when it is missing.
  virtual BOOL GetDocString(std::string& rString, enum DocStringIndex index) const;

  virtual void AddDocument(CDocument* pDoc);
  virtual void RemoveDocument(CDocument* pDoc);
  virtual POSITION GetFirstDocPosition() const = 0;
  virtual CDocument* GetNextDoc(POSITION& rPos) const = 0;
  // How well the template takes the file: already open, its extension, any.
  virtual Confidence MatchDocType(LPCTSTR lpszPathName, CDocument*& rpDocMatch);
  virtual CDocument* CreateNewDocument();
  // A new frame of the template's frame class loaded from the resource id,
  // its view made for the document; null when it fails.
  virtual CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
  virtual void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);
  virtual BOOL SaveAllModified();
  virtual void CloseAllDocuments(BOOL bEndSession);
  // Opens the path (a new document for null) in a document of the template.
  virtual CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) = 0;
  virtual void SetDefaultTitle(CDocument* pDocument) = 0;

  UINT m_nIDResource;
  CRuntimeClass* m_pDocClass;
  CRuntimeClass* m_pFrameClass;
  CRuntimeClass* m_pViewClass;
  std::string m_strDocStrings;
  HMENU m_hMenuShared = 0;
  HACCEL m_hAccelTable = 0;
  HICON m_hIcon = 0;

 protected:
  CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
               CRuntimeClass* pViewClass);
};

class CSingleDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CSingleDocTemplate)
 public:
  CSingleDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                     CRuntimeClass* pViewClass);
  ~CSingleDocTemplate() override;

  void AddDocument(CDocument* pDoc) override;
  void RemoveDocument(CDocument* pDoc) override;
  POSITION GetFirstDocPosition() const override;
  CDocument* GetNextDoc(POSITION& rPos) const override;
  // The one document: saved or dropped first (SaveModified), then reused
  // with its frame, or made with a new frame for the first time. A failed
  // open of the first document destroys its frame; a failed open later
  // keeps the document as it was.
  CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
  void SetDefaultTitle(CDocument* pDocument) override;

 protected:
  CDocument* m_pOnlyDoc = nullptr;
};

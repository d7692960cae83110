// Document templates: the template string, matching a path, and making a
// document with its frame and view.
#include "platform/mfc/DocTemplate.h"

#include <strings.h>

#include <cstring>

#include "platform/mfc/Document.h"
#include "platform/mfc/FrameWnd.h"
#include "platform/mfc/View.h"
#include "platform/mfc/WinApp.h"

// Matches a path to a document and opens it with a frame and view made from run-time classes.
// LoadTemplate fills the string whose substrings give the filter extension and the default title.
// The base class walks its documents through GetFirstDocPosition and GetNextDoc, which the
// single-document template answers from m_pOnlyDoc. OpenDocumentFile runs in a fixed order: reuse
// or create the document, find or make the frame, fill the contents, then update the views.
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource),
      m_pDocClass(pDocClass),
      m_pFrameClass(pFrameClass),
      m_pViewClass(pViewClass) {}

CDocTemplate::~CDocTemplate() = default;

// A string already loaded is kept; a load that leaves it empty is tried again on the next call.
void CDocTemplate::LoadTemplate() {
  if (m_strDocStrings.empty()) AfxLoadString(m_nIDResource, m_strDocStrings);
}

BOOL CDocTemplate::GetDocString(std::string& rString, enum DocStringIndex index) const {
  return AfxExtractSubString(rString, m_strDocStrings.c_str(), static_cast<int32_t>(index));
}

void CDocTemplate::AddDocument(CDocument* pDoc) { pDoc->m_pDocTemplate = this; }

void CDocTemplate::RemoveDocument(CDocument* pDoc) { pDoc->m_pDocTemplate = nullptr; }

// An open document outranks an extension match, and case is ignored in both tests. The path must
// not be null.
CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCTSTR lpszPathName, CDocument*& rpDocMatch) {
  rpDocMatch = nullptr;
  POSITION pos = GetFirstDocPosition();
  while (pos) {
    CDocument* doc = GetNextDoc(pos);
    if (strcasecmp(doc->GetPathName().c_str(), lpszPathName) == 0) {
      rpDocMatch = doc;
      return yesAlreadyOpen;
    }
  }
  std::string ext;
  if (GetDocString(ext, filterExt) && !ext.empty()) {
    const size_t n = std::strlen(lpszPathName);
    // The length test keeps the pointer from falling before the path's start. With ".txt" and
    // "NOTES.TXT", n is 9 and the comparison starts at offset 5.
    if (n >= ext.size() && strcasecmp(lpszPathName + n - ext.size(), ext.c_str()) == 0)
      return yesAttemptNative;
  }
  return yesAttemptForeign;
}

CDocument* CDocTemplate::CreateNewDocument() {
  // The class check is what makes the static_cast below valid.
  if (!m_pDocClass || !m_pDocClass->IsDerivedFrom(RUNTIME_CLASS(CDocument))) return nullptr;
  auto* doc = static_cast<CDocument*>(m_pDocClass->CreateObject());
  if (doc) AddDocument(doc);
  return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther) {
  if (!m_pFrameClass || !m_pFrameClass->IsDerivedFrom(RUNTIME_CLASS(CFrameWnd))) return nullptr;
  // The context carries the document and view class to LoadFrame; it is a local, so it lasts only
  // for that call.
  CCreateContext context;
  context.m_pCurrentFrame = pOther;
  context.m_pCurrentDoc = pDoc;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pNewDocTemplate = this;
  auto* frame = static_cast<CFrameWnd*>(m_pFrameClass->CreateObject());
  if (!frame) return nullptr;
  // A frame that cannot be made has deleted itself with its window.
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context))
    return nullptr;
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible) {
  pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

// Stops at the first document that refuses, leaving later ones unasked.
BOOL CDocTemplate::SaveAllModified() {
  POSITION pos = GetFirstDocPosition();
  while (pos)
    if (!GetNextDoc(pos)->SaveModified()) return FALSE;
  return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL) {
  // GetNextDoc moves the position on before the document closes, so the walk does not depend on a
  // closed document.
  POSITION pos = GetFirstDocPosition();
  while (pos) GetNextDoc(pos)->OnCloseDocument();
}

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                       CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass) {}

CSingleDocTemplate::~CSingleDocTemplate() {
  // A document still open at the end goes with its frame.
  if (m_pOnlyDoc) m_pOnlyDoc->OnCloseDocument();
  // Tested again because closing may have cleared m_pOnlyDoc through RemoveDocument; a document
  // that remains must not point at a destroyed template.
  if (m_pOnlyDoc) m_pOnlyDoc->m_pDocTemplate = nullptr;
}

void CSingleDocTemplate::AddDocument(CDocument* pDoc) {
  CDocTemplate::AddDocument(pDoc);
  m_pOnlyDoc = pDoc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* pDoc) {
  CDocTemplate::RemoveDocument(pDoc);
  if (m_pOnlyDoc == pDoc) m_pOnlyDoc = nullptr;
}

POSITION CSingleDocTemplate::GetFirstDocPosition() const {
  // The 1 is only a non-null marker, not an address; GetNextDoc sets it to null, so a walk takes
  // one step.
  return m_pOnlyDoc ? reinterpret_cast<POSITION>(1) : nullptr;
}

CDocument* CSingleDocTemplate::GetNextDoc(POSITION& rPos) const {
  rPos = nullptr;
  return m_pOnlyDoc;
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible) {
  CDocument* doc = nullptr;
  CFrameWnd* frame = nullptr;
  bool created = false;
  bool frameCreated = false;
  if (m_pOnlyDoc) {
    // The one document is reused once it may go.
    doc = m_pOnlyDoc;
    // A refusal returns before the document or its frame is touched.
    if (!doc->SaveModified()) return nullptr;
    CWnd* main = AfxGetMainWnd();
    if (main && main->IsFrameWnd()) frame = static_cast<CFrameWnd*>(main);
  } else {
    doc = CreateNewDocument();
    created = true;
  }
  if (!doc) {
    AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
    return nullptr;
  }
  if (!frame) {
    // The document must not go while its first view is made.
    const BOOL autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = FALSE;
    frame = CreateNewFrame(doc, nullptr);
    // Restored before the failure test, so both outcomes leave the flag as it was.
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
      AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
      // Only a document made in this call is deleted; a reused one stays.
      if (created) delete doc;
      return nullptr;
    }
    frameCreated = true;
  }
  if (!lpszPathName) {
    SetDefaultTitle(doc);
    if (!doc->OnNewDocument()) {
      if (frameCreated) frame->DestroyWindow();
      return nullptr;
    }
  } else {
    const BOOL wasModified = doc->IsModified();
    // Cleared first so that, after a failed open, the flag tells whether loading altered the
    // document. Still clear, the earlier value is put back; set, the contents are replaced by a
    // new, untitled document.
    doc->SetModifiedFlag(FALSE);
    if (!doc->OnOpenDocument(lpszPathName)) {
      if (frameCreated) {
        frame->DestroyWindow();  // the document goes with its view
      } else if (!doc->IsModified()) {
        doc->SetModifiedFlag(wasModified);  // the old document stays as it was
      } else {
        SetDefaultTitle(doc);
        doc->OnNewDocument();
      }
      return nullptr;
    }
    doc->SetPathName(lpszPathName);
  }
  CWinThread* thread = AfxGetThread();
  // Set before the initial update, so code run by it can reach the frame through AfxGetMainWnd; an
  // existing main window is kept.
  if (frameCreated && thread && !thread->m_pMainWnd) thread->m_pMainWnd = frame;
  InitialUpdateFrame(frame, doc, bMakeVisible);
  return doc;
}

void CSingleDocTemplate::SetDefaultTitle(CDocument* pDocument) {
  std::string name;
  // Falls back to the AFX_IDS_UNTITLED string when the template names no document.
  if (!GetDocString(name, docName) || name.empty()) AfxLoadString(AFX_IDS_UNTITLED, name);
  pDocument->SetTitle(name.c_str());
}

// The multiple-document template: a document and a child frame for each
// open or new.
#include "platform/mfc/MultiDocTemplate.h"

#include <algorithm>
#include <string>

#include "platform/mfc/Document.h"
#include "platform/mfc/FrameWnd.h"
#include "platform/mfc/WinApp.h"

// Keeps a list of open documents and makes a child frame for each one it opens. OpenDocumentFile
// builds the document and frame first, then fills the document, and shows the frame only once that
// has worked. Closing a document changes m_docList through RemoveDocument, so the loops that close
// documents must allow for the list shrinking under them. The menu and accelerators loaded here
// are lent to the child frames and freed with the template.
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                     CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass) {}

CMultiDocTemplate::~CMultiDocTemplate() {
  while (!m_docList.empty()) {
    CDocument* doc = m_docList.front();
    doc->OnCloseDocument();
    // A document that keeps itself stays, no longer of this template.
    if (!m_docList.empty() && m_docList.front() == doc) RemoveDocument(doc);
  }
  // Freed after the documents are closed, because their frames hold these same handles.
  if (m_hMenuShared) DestroyMenu(m_hMenuShared);
  if (m_hAccelTable) DestroyAcceleratorTable(m_hAccelTable);
}

void CMultiDocTemplate::LoadTemplate() {
  CDocTemplate::LoadTemplate();
  const HMODULE resources = AfxGetResourceHandle();
  const LPCTSTR id = MAKEINTRESOURCEA(static_cast<uint16_t>(m_nIDResource));
  // The tests make a repeated call harmless: a handle already loaded is kept, not overwritten and
  // leaked.
  if (!m_hMenuShared) m_hMenuShared = LoadMenuA(resources, id);
  if (!m_hAccelTable) m_hAccelTable = LoadAcceleratorsA(resources, id);
}

void CMultiDocTemplate::AddDocument(CDocument* pDoc) {
  CDocTemplate::AddDocument(pDoc);
  m_docList.push_back(pDoc);
}

void CMultiDocTemplate::RemoveDocument(CDocument* pDoc) {
  CDocTemplate::RemoveDocument(pDoc);
  std::erase(m_docList, pDoc);
}

POSITION CMultiDocTemplate::GetFirstDocPosition() const {
  // A position is the list index plus one, so that null can mean the end.
  return m_docList.empty() ? nullptr : reinterpret_cast<POSITION>(1);
}

CDocument* CMultiDocTemplate::GetNextDoc(POSITION& rPos) const {
  // With two documents, position 1 returns index 0 and moves to 2; position 2 returns index 1 and
  // moves to null. A null position wraps to the largest size_t and fails the range test. Removing
  // a document during the walk shifts the later ones.
  const size_t index = reinterpret_cast<size_t>(rPos) - 1;
  if (index >= m_docList.size()) {
    rPos = nullptr;
    return nullptr;
  }
  rPos = index + 1 < m_docList.size() ? reinterpret_cast<POSITION>(index + 2) : nullptr;
  return m_docList[index];
}

void CMultiDocTemplate::CloseAllDocuments(BOOL) {
  // Works on a copy, as closing edits the list. Each document is looked up again first, since
  // closing one may have removed another.
  const std::vector<CDocument*> docs = m_docList;
  for (CDocument* doc : docs)
    if (std::find(m_docList.begin(), m_docList.end(), doc) != m_docList.end()) doc->OnCloseDocument();
}

CDocument* CMultiDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible) {
  CDocument* doc = CreateNewDocument();
  if (!doc) {
    AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
    return nullptr;
  }
  // The document must not go while its first view is made.
  const BOOL autoDelete = doc->m_bAutoDelete;
  doc->m_bAutoDelete = FALSE;
  CFrameWnd* frame = CreateNewFrame(doc, nullptr);
  doc->m_bAutoDelete = autoDelete;
  if (!frame) {
    AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
    // With no frame there is no view whose closing would take the document along, so it is deleted
    // directly.
    delete doc;
    return nullptr;
  }
  if (!lpszPathName) {
    SetDefaultTitle(doc);
    if (!doc->OnNewDocument()) {
      frame->DestroyWindow();  // the document goes with its view
      return nullptr;
    }
    // Counted only after success, so a failed new document leaves its number for the next.
    m_nUntitledCount++;
  } else {
    if (!doc->OnOpenDocument(lpszPathName)) {
      frame->DestroyWindow();
      return nullptr;
    }
    doc->SetPathName(lpszPathName);
  }
  InitialUpdateFrame(frame, doc, bMakeVisible);
  return doc;
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* pDocument) {
  std::string name;
  if (!GetDocString(name, docName) || name.empty()) AfxLoadString(AFX_IDS_UNTITLED, name);
  // With "Script" as the name and a count of 2, the title is "Script3".
  name += std::to_string(m_nUntitledCount + 1);
  pDocument->SetTitle(name.c_str());
}

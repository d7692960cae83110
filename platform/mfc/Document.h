// Documents: a document has a path and a title (the path's file name, or
// the template's default name), a modified flag, its views, and its data,
// which Serialize reads and writes through a CArchive (Archive.h). Opening
// reads the file whole into a loading archive; saving writes a storing
// archive's bytes to the file. A failure shows the framework's standard
// message. SaveModified asks "Save changes to …?" before a modified document
// goes; UpdateAllViews tells the views what changed through a hint.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/CmdTarget.h"

class CArchive;
class CDocTemplate;
class CFrameWnd;
class CView;

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)
 public:
  CDocument();
  // Leaves its template.
  ~CDocument() override;

  const std::string& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(LPCTSTR lpszTitle);  // and the frames' titles
  const std::string& GetPathName() const { return m_strPathName; }
  // The path made full, the title its file name, and (bAddToMRU) the path
  // put first in the recent-file list.
  virtual void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE);
  void ClearPathName();
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
  virtual BOOL IsModified() { return m_bModified; }
  virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }

  virtual void AddView(CView* pView);
  virtual void RemoveView(CView* pView);
  POSITION GetFirstViewPosition() const;
  CView* GetNextView(POSITION& rPosition) const;
  // OnUpdate(pSender, lHint, pHint) on every view but the sender.
  void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);

  virtual void DeleteContents();
  // DeleteContents, the path cleared, not modified.
  virtual BOOL OnNewDocument();
  // Reads the file whole and Serialize from it; a path that names no
  // regular file of at most 256 MiB, a file that cannot be read or a
  // damaged archive shows the standard failure and answers FALSE.
  virtual BOOL OnOpenDocument(LPCTSTR lpszPathName);
  // Serialize into a storing archive and writes the bytes to the file.
  virtual BOOL OnSaveDocument(LPCTSTR lpszPathName);
  // Destroys the document's frames; deletes the document when it deletes itself.
  virtual void OnCloseDocument();
  // TRUE when the document may go: not modified, or the user answered No,
  // or Yes and it was saved; FALSE on Cancel or a failed save.
  virtual BOOL SaveModified();
  virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
  virtual void PreCloseFrame(CFrameWnd* pFrame);
  // Shows the standard message of a failed load or save (the archive's
  // cause, or nIDPDefault).
  virtual void ReportSaveLoadException(LPCTSTR lpszPathName, int32_t cause, BOOL bSaving, UINT nIDPDefault);
  // Saves to the path, or asks for one (the save dialog) when it is empty;
  // bReplace makes it the document's path.
  virtual BOOL DoSave(LPCTSTR lpszPathName, BOOL bReplace = TRUE);
  virtual BOOL DoFileSave();
  virtual void OnChangedViewList();
  // The document's maps, then its template's.
  BOOL OnCmdMsg(UINT nID, int32_t nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

  afx_msg void OnFileClose();
  afx_msg void OnFileSave();
  afx_msg void OnFileSaveAs();

  BOOL m_bAutoDelete = TRUE;  // deleted when its last view goes

 protected:
  std::string m_strTitle;
  std::string m_strPathName;
  CDocTemplate* m_pDocTemplate = nullptr;
  std::vector<CView*> m_viewList;
  BOOL m_bModified = FALSE;
  friend class CDocTemplate;
  friend class CSingleDocTemplate;

  DECLARE_MESSAGE_MAP()
};

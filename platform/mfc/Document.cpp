// Documents: path and title, views and their updates, reading and writing
// through the archive, and the save prompt.
#include "platform/mfc/Document.h"

#include <algorithm>

#include "platform/mfc/Archive.h"
#include "platform/mfc/DocTemplate.h"
#include "platform/mfc/FrameWnd.h"
#include "platform/mfc/View.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Files.h"
#include "platform/win/Folders.h"

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

namespace {

// The most bytes a document's file may hold: it is read whole into memory.
constexpr int64_t kMostDocumentBytes = int64_t(256) << 20;

// The whole file, or false when the path names no regular file (a folder,
// a device or a FIFO is refused before it is opened: a FIFO's opening would
// wait for a writer and a device's reading might never end), the file is
// larger than kMostDocumentBytes, or it cannot be read.
bool ReadWholeFile(LPCTSTR path, std::vector<uint8_t>* out) {
  platform::FileStamp stamp;
  if (!platform::GetFileStamp(path, &stamp) || stamp.size > kMostDocumentBytes) return false;
  const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Read straight into the vector, sized for the file and one byte more so
  // that the read which finds the end needs no room of its own; a file that
  // grew since its size was taken makes the vector grow.
  out->assign(static_cast<size_t>(stamp.size) + 1, 0);
  size_t have = 0;
  bool ok = true;
  for (;;) {
    if (have == out->size()) out->resize(std::min<size_t>(have * 2, kMostDocumentBytes + 1));
    const auto want = static_cast<uint32_t>(std::min<size_t>(out->size() - have, size_t(1) << 30));
    uint32_t done = 0;
    if (!ReadFile(file, out->data() + have, want, &done, nullptr)) {
      ok = false;
      break;
    }
    if (done == 0) break;
    have += done;
    if (have > static_cast<size_t>(kMostDocumentBytes)) {
      ok = false;
      break;
    }
  }
  CloseHandle(file);
  out->resize(have);
  return ok;
}

// Writes the bytes to a new file beside the path and then puts it in the
// path's place in one step, so a failed save leaves the old file whole.
bool ReplaceFile(LPCTSTR path, const std::vector<uint8_t>& bytes) {
  std::string folder = path;
  const size_t slash = folder.find_last_of("\\/");
  folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
  char temp[MAX_PATH + 16] = {};
  if (!GetTempFileNameA(folder.c_str(), "afx", 0, temp)) return false;
  const HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  bool ok = file != INVALID_HANDLE_VALUE;
  if (ok) {
    size_t at = 0;
    while (ok && at < bytes.size()) {
      const uint32_t count = static_cast<uint32_t>(std::min<size_t>(bytes.size() - at, 1u << 20));
      uint32_t done = 0;
      ok = WriteFile(file, bytes.data() + at, count, &done, nullptr) && done == count;
      at += done;
    }
    CloseHandle(file);
  }
  ok = ok && MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING);
  if (!ok) DeleteFileA(temp);
  return ok;
}

}  // namespace

CDocument::CDocument() = default;

CDocument::~CDocument() {
  for (CView* view : m_viewList) view->m_pDocument = nullptr;
  m_viewList.clear();
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR lpszTitle) {
  m_strTitle = lpszTitle ? lpszTitle : "";
  for (CView* view : m_viewList)
    if (CFrameWnd* frame = view->GetParentFrame()) frame->OnUpdateFrameTitle(TRUE);
}

void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU) {
  char full[1024];
  const uint32_t n = GetFullPathNameA(lpszPathName, sizeof full, full, nullptr);
  m_strPathName = n > 0 && n < sizeof full ? std::string(full, n) : std::string(lpszPathName);
  const size_t slash = m_strPathName.find_last_of("\\/");
  SetTitle((slash == std::string::npos ? m_strPathName : m_strPathName.substr(slash + 1)).c_str());
  if (bAddToMRU)
    if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(m_strPathName.c_str());
}

void CDocument::ClearPathName() { m_strPathName.clear(); }

void CDocument::AddView(CView* pView) {
  m_viewList.push_back(pView);
  pView->m_pDocument = this;
  OnChangedViewList();
}

void CDocument::RemoveView(CView* pView) {
  std::erase(m_viewList, pView);
  pView->m_pDocument = nullptr;
  OnChangedViewList();  // may delete the document: nothing follows
}

POSITION CDocument::GetFirstViewPosition() const {
  return m_viewList.empty() ? nullptr : reinterpret_cast<POSITION>(1);
}

CView* CDocument::GetNextView(POSITION& rPosition) const {
  const size_t index = reinterpret_cast<uintptr_t>(rPosition) - 1;
  if (index >= m_viewList.size()) {
    rPosition = nullptr;
    return nullptr;
  }
  rPosition = index + 1 < m_viewList.size() ? reinterpret_cast<POSITION>(index + 2) : nullptr;
  return m_viewList[index];
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint) {
  const std::vector<CView*> views = m_viewList;
  for (CView* view : views)
    if (view != pSender) view->OnUpdate(pSender, lHint, pHint);
}

void CDocument::OnChangedViewList() {
  if (m_viewList.empty() && m_bAutoDelete) {
    OnCloseDocument();
    return;
  }
  for (CView* view : m_viewList)
    if (CFrameWnd* frame = view->GetParentFrame()) frame->OnUpdateFrameTitle(TRUE);
}

void CDocument::DeleteContents() {}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.clear();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCTSTR lpszPathName) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(lpszPathName, &bytes)) {
    ReportSaveLoadException(lpszPathName, CArchiveException::genericException, FALSE,
                            AFX_IDP_FAILED_TO_OPEN_DOC);
    return FALSE;
  }
  DeleteContents();
  SetModifiedFlag(TRUE);  // dirty while it is read
  try {
    CArchive ar(std::move(bytes));
    Serialize(ar);
  } catch (const CArchiveException& e) {
    DeleteContents();
    ReportSaveLoadException(lpszPathName, e.m_cause, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR lpszPathName) {
  std::vector<uint8_t> bytes;
  try {
    CArchive ar(&bytes);
    Serialize(ar);
  } catch (const CArchiveException& e) {
    ReportSaveLoadException(lpszPathName, e.m_cause, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
    return FALSE;
  }
  if (!ReplaceFile(lpszPathName, bytes)) {
    ReportSaveLoadException(lpszPathName, CArchiveException::genericException, TRUE,
                            AFX_IDP_FAILED_TO_SAVE_DOC);
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::OnCloseDocument() {
  // The frames go first; the document must stay while its views leave it.
  const BOOL autoDelete = m_bAutoDelete;
  m_bAutoDelete = FALSE;
  while (!m_viewList.empty()) {
    CView* view = m_viewList.front();
    CFrameWnd* frame = view->GetParentFrame();
    if (frame) {
      PreCloseFrame(frame);
      frame->DestroyWindow();
    } else {
      view->DestroyWindow();
    }
    if (!m_viewList.empty() && m_viewList.front() == view) RemoveView(view);  // a view without a window
  }
  m_bAutoDelete = autoDelete;
  DeleteContents();
  if (m_bAutoDelete) delete this;
}

void CDocument::ReportSaveLoadException(LPCTSTR, int32_t, BOOL, UINT nIDPDefault) {
  AfxMessageBox(nIDPDefault, MB_OK | MB_ICONEXCLAMATION);
}

BOOL CDocument::SaveModified() {
  if (!IsModified()) return TRUE;
  std::string name = m_strTitle;
  if (!m_strPathName.empty()) {
    const size_t slash = m_strPathName.find_last_of("\\/");
    name = slash == std::string::npos ? m_strPathName : m_strPathName.substr(slash + 1);
  }
  if (name.empty()) AfxLoadString(AFX_IDS_UNTITLED, name);
  std::string prompt;
  AfxFormatString1(prompt, AFX_IDP_ASK_TO_SAVE, name.c_str());
  switch (AfxMessageBox(prompt.c_str(), MB_YESNOCANCEL, AFX_IDP_ASK_TO_SAVE)) {
    case IDCANCEL:
      return FALSE;
    case IDYES:
      return DoFileSave();
    default:
      return TRUE;
  }
}

BOOL CDocument::CanCloseFrame(CFrameWnd*) { return SaveModified(); }

void CDocument::PreCloseFrame(CFrameWnd*) {}

BOOL CDocument::DoFileSave() {
  const uint32_t attributes =
      m_strPathName.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(m_strPathName.c_str());
  const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
  return DoSave(m_strPathName.empty() || readOnly ? nullptr : m_strPathName.c_str());
}

BOOL CDocument::DoSave(LPCTSTR lpszPathName, BOOL bReplace) {
  std::string name = lpszPathName ? lpszPathName : "";
  if (name.empty()) {
    name = m_strPathName;
    if (bReplace && name.empty()) {
      // A new document is offered under its title, cut at the first
      // character a file name cannot hold, with the type's extension.
      name = m_strTitle.substr(0, m_strTitle.find_first_of(" #%;/\\"));
      std::string ext;
      if (m_pDocTemplate && m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt) && !ext.empty() &&
          name.find('.') == std::string::npos)
        name += ext;
    }
    CWinApp* app = AfxGetApp();
    if (!app || !app->DoPromptFileName(name, AFX_IDS_SAVEFILE, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, FALSE,
                                       m_pDocTemplate))
      return FALSE;
  }
  if (!OnSaveDocument(name.c_str())) return FALSE;
  if (bReplace) SetPathName(name.c_str());
  return TRUE;
}

BOOL CDocument::OnCmdMsg(UINT nID, int32_t nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDocument::OnFileClose() {
  if (!SaveModified()) return;
  OnCloseDocument();
}

void CDocument::OnFileSave() { DoFileSave(); }

void CDocument::OnFileSaveAs() { DoSave(nullptr); }

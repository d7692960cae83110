// The source view's stand-in: the shown script listed line by line.
#include "rarir/RarirSrc.h"

#include <cstring>

#include "rarir/DebugSession.h"
#include "rarir/RarirDoc.h"
#include "rarir/ScriptText.h"

IMPLEMENT_DYNCREATE(CRarirSrc, CView)

namespace {

constexpr int32_t kLineHeight = 16;

}  // namespace

CRarirDoc* CRarirSrc::GetDocument() const { return static_cast<CRarirDoc*>(m_pDocument); }

INT32 CRarirSrc::CurrentLine() const {
  const CRarirDoc* doc = GetDocument();
  if (!doc || doc->GetShownScript() < 0 || doc->GetShownScript() != doc->GetBreakScript()) return 0;
  return doc->GetBreakLine();
}

void CRarirSrc::OnDraw(CDC* pDC) {
  CRarirDoc* doc = GetDocument();
  if (!doc || doc->GetShownScript() < 0) return;
  DebugSession& session = doc->Session();
  session.Lock();
  if (const ScriptText* text = session.GetScriptText(doc->GetShownScript())) {
    RECT client;
    GetClientRect(&client);
    for (INT32 i = 0; i < text->lineCount && i * kLineHeight < client.bottom; ++i)
      TextOutA(pDC->m_hDC, 2, i * kLineHeight, text->lines[i],
               static_cast<int32_t>(std::strlen(text->lines[i])));
  }
  session.Unlock();
}

void CRarirSrc::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(); }

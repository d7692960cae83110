// The URL service's player request: every URL the engine reads after the
// main content file becomes a progressive stream (InetStream) that the host
// downloads and feeds through the core instance's stream-data operation.
#include <cstring>

#include "core/files/KepFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/net/InetStream.h"
#include "core/net/inet.h"
#include "core/render/cvRender.h"
#include "core/text/spString.h"
#include "player/PlayerInstance.h"
#include "player/PlayerRequestUrl.h"
#include "shell/ShellSite.h"

namespace {

constexpr INT32 kMaxGetUrl = 2048;  // a GET URL with its query stays below this
constexpr INT32 kCanRequest = 1;    // IShellRequest capability bits
constexpr INT32 kCanPost = 2;

CHAR* NewText(Pool* pool, INT32 bytes) {
  return static_cast<CHAR*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(bytes), kStrTag));
}

void FreeText(CHAR* text) {
  if (text) PoolOf(text)->vtbl->ReleaseBlock(PoolOf(text), text);
}

// The modes of the stream by the request's content kind.
void SetModes(InetStream* s, UINT32 kind) {
  if (kind & pckStreamedBit) s->pull = TRUE;
  if (kind == pckMp3) s->mp3 = TRUE;
  if (kind == pckRaw) s->raw = TRUE;
  if (kind == pckComponent) s->isComponent = TRUE;
}

// Hands the URL to the host: through IShellRequest's request operation
// when it has one, else the site's own request, where the host reads the
// stream's pull word as its fetch-fresh flag.
INT32 Send(IShellSite* site, IShellRequest* rq, INT32 caps, const CHAR* url, InetStream* s) {
  if (rq && (caps & kCanRequest)) {
    ShellRequestRecord record{static_cast<INT32>(sizeof(ShellRequestRecord)), s->pull ? 1 : 0, url, s};
    return rq->vtbl->Request(rq, &record);
  }
  return site->vtbl->RequestUrl(site, url, s);
}

INT32 Request(PlayerInstance* p, IShellSite* site, oftPreloadRec* r, const CHAR* url, InetStream* s) {
  IShellRequest* rq = nullptr;
  if (site->vtbl->QueryInterface(site, &IID_IShellRequest, reinterpret_cast<void**>(&rq)) != 0) rq = nullptr;
  INT32 caps = 0;
  if (rq) {
    INT32 record[2] = {8, 0};
    rq->vtbl->Capabilities(rq, record);
    caps = record[1];
  }
  const auto* post = FromLowWord<const CHAR>(r->reserved[1]);
  const BOOL permit = (r->preloadFlags & prufPermitData) != 0;
  INT32 result = 0;
  CHAR* escaped = nullptr;
  CHAR* query = nullptr;
  if ((!post && !permit) || (caps & kCanPost)) {
    if (!post) {
      result = Send(site, rq, caps, url, s);
    } else if (!std::strchr(url, '?')) {
      const INT32 n = static_cast<INT32>(std::strlen(post));
      escaped = NewText(p->pool, 3 * n + 1);
      if (escaped && EscapeUrl(post, escaped, 3 * n + 1, TRUE)) {
        const INT32 e = static_cast<INT32>(std::strlen(escaped));
        if (r->preloadFlags & prufGet) {
          const INT32 u = static_cast<INT32>(std::strlen(url));
          if (u + 1 + e < kMaxGetUrl && (query = NewText(p->pool, u + e + 2)) != nullptr) {
            std::memcpy(query, url, static_cast<size_t>(u));
            query[u] = '?';
            std::memcpy(query + u + 1, escaped, static_cast<size_t>(e) + 1);
            result = Send(site, rq, caps, query, s);
          }
        } else if (rq) {
          ShellPostRecord record{static_cast<INT32>(sizeof(ShellPostRecord)), s->pull ? 1 : 0, url, escaped, e, s};
          result = rq->vtbl->Post(rq, &record);
        }
      }
    }
  }
  FreeText(query);
  FreeText(escaped);
  if (rq) rq->vtbl->Release(rq);
  return result;
}

}  // namespace

INT32 PlayerRequestUrl(inet* self, const CHAR* location, void* object) {
  auto* p = static_cast<PlayerInstance*>(spService::GetInst(self));
  auto* r = static_cast<oftPreloadRec*>(object);
  IShellSite* site = p ? p->site.get() : nullptr;
  if (!site || !r || !location) return 0;
  CHAR* url = self->Ops()->ResolveAgainstBase(self, location);
  if (!url) return 0;
  spClass* cls = InetStreamClass();
  auto* s = static_cast<InetStream*>(cls->vtbl->New(cls, p->pool));
  if (!s) {
    FreeText(url);
    return 0;
  }
  // The request lives as long as its stream: the stream's Dispose gives
  // this reference back. The stream's one reference is the host's.
  PoolOf(r)->vtbl->AddRefBlock(PoolOf(r), r);
  r->streamObject = s;
  s->preloadReq = r;
  s->Ops()->SetURL(s, url);
  const UINT32 kind = r->reserved[0];
  SetModes(s, kind);
  cvRender* view = p->GetView();
  if (view && ((r->preloadFlags & prufShowProgress) || (kind & pckStreamedBit)))
    view->Ops()->SetProgress(view, TRUE, 0);
  const INT32 result = Request(p, site, r, url, s);
  FreeText(url);
  if (result == 0) s->vtbl->Release(s);
  return result;
}

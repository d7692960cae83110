// The URL service's player request: every URL the engine reads after the
// main content file becomes a progressive stream (InetStream) that the host
// downloads and feeds through the core instance's stream-data operation.
//
// Mended: the escape buffer of post data (3 bytes a byte) is sized with an
// overflow check, and every failure path gives back exactly what it took
// (the stream with the request's reference, the texts), once.
#include "player/PlayerRequestUrl.h"

#include <cstring>

#include "core/files/KepFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/net/InetStream.h"
#include "core/render/cvRender.h"
#include "core/text/spString.h"
#include "player/PlayerInstance.h"
#include "shell/ShellSite.h"

namespace {

CHAR* NewText(Pool* pool, INT32 bytes) {
  return static_cast<CHAR*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(bytes), kStrTag));
}

void FreeLowText(CHAR* text) {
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
// when it takes records, else the site's own request, where the host reads
// the stream's pull word as its fetch-fresh flag.
INT32 Send(IShellSite* site, IShellRequest* rq, INT32 caps, const CHAR* url, InetStream* s) {
  if (rq && (caps & kShellCanRequest)) {
    ShellRequestRecord record{static_cast<INT32>(sizeof(ShellRequestRecord)), s->pull ? 1 : 0, url, s};
    return rq->vtbl->Request(rq, &record);
  }
  return site->vtbl->RequestUrl(site, url, s);
}

// Steps 5 and 6 of a request: the answer of the host, or 0 when the
// request fails before it reaches the host.
INT32 Request(PlayerInet* self, Pool* pool, IShellSite* site, oftPreloadRec* r, const CHAR* url,
              InetStream* s) {
  IShellRequest* rq = self->request;
  const INT32 caps = PlayerRequestCapabilities(self);
  const auto* post = FromLowWord<const CHAR>(r->reserved[1]);
  const BOOL permit = (r->preloadFlags & prufPermitData) != 0;
  // Data (or the permission to carry it) needs a host that can post.
  if ((post || permit) && !(caps & kShellCanPost)) return 0;
  if (!post) return Send(site, rq, caps, url, s);
  if (std::strchr(url, '?')) return 0;  // a query URL carries no post data
  const INT32 size = PlayerEscapeBufferSize(std::strlen(post));
  CHAR* escaped = size > 0 ? NewText(pool, size) : nullptr;
  if (!escaped) return 0;
  INT32 result = 0;
  if (EscapeUrl(post, escaped, size, TRUE)) {
    if (r->preloadFlags & prufGet) {
      const size_t bytes = std::strlen(url) + std::strlen(escaped) + 2;
      // The whole stays below the limit; bytes counts its terminator too.
      CHAR* query =
          bytes <= static_cast<size_t>(kPlayerMaxGetUrl) ? NewText(pool, static_cast<INT32>(bytes)) : nullptr;
      if (query && PlayerBuildQueryUrl(url, escaped, query, static_cast<INT32>(bytes)))
        result = Send(site, rq, caps, query, s);
      FreeLowText(query);
    } else {
      ShellPostRecord record{static_cast<INT32>(sizeof(ShellPostRecord)),
                             s->pull ? 1 : 0,
                             url,
                             escaped,
                             static_cast<INT32>(std::strlen(escaped)),
                             s};
      result = rq->vtbl->Post(rq, &record);
    }
  }
  FreeLowText(escaped);
  return result;
}

}  // namespace

INT32 PlayerEscapeBufferSize(size_t n) {
  constexpr size_t kMax = 0x7FFFFFFF;
  if (n > (kMax - 1) / 3) return 0;
  return static_cast<INT32>(3 * n + 1);
}

BOOL PlayerBuildQueryUrl(const CHAR* url, const CHAR* query, CHAR* out, INT32 size) {
  const size_t u = std::strlen(url);
  const size_t q = std::strlen(query);
  const size_t whole = u + 1 + q;  // without the terminator
  if (whole >= static_cast<size_t>(kPlayerMaxGetUrl) || size < 0 || whole + 1 > static_cast<size_t>(size))
    return FALSE;
  std::memcpy(out, url, u);
  out[u] = '?';
  std::memcpy(out + u + 1, query, q + 1);
  return TRUE;
}

INT32 PlayerRequestCapabilities(PlayerInet* self) {
  IShellRequest* rq = self ? self->request.get() : nullptr;
  if (!rq) return 0;
  INT32 record[2] = {8, 0};
  rq->vtbl->Capabilities(rq, record);
  return record[1];
}

BOOL PlayerCanHostPost(inet* self) {
  return (PlayerRequestCapabilities(static_cast<PlayerInet*>(self)) & kShellCanPost) ? TRUE : FALSE;
}

INT32 PlayerRequestUrl(inet* base, const CHAR* location, void* object) {
  auto* self = static_cast<PlayerInet*>(base);
  auto* p = static_cast<PlayerInstance*>(spService::GetInst(self));
  auto* r = static_cast<oftPreloadRec*>(object);
  IShellSite* site = p ? p->site.get() : nullptr;
  if (!site || !r || !location) return 0;
  CHAR* url = self->Ops()->ResolveAgainstBase(self, location);
  if (!url) return 0;
  spClass* cls = InetStreamClass();
  InetStream* s = nullptr;
  exTRY {
    s = static_cast<InetStream*>(cls->vtbl->New(cls, p->pool));
    exPopTry(FALSE);
  }
  exCATCH {
    FreeLowText(url);
    exRethrow();
    return 0;
  }
  exEND
  if (!s) {
    FreeLowText(url);
    return 0;
  }
  // The request lives as long as its stream: the stream's Dispose gives
  // this reference back. The stream's one reference is the host's.
  PoolOf(r)->vtbl->AddRefBlock(PoolOf(r), r);
  r->streamObject = s;
  s->preloadReq = r;
  INT32 result = 0;
  exTRY {
    s->Ops()->SetURL(s, url);
    const UINT32 kind = r->reserved[0];
    SetModes(s, kind);
    cvRender* view = p->GetView();
    if (view && ((r->preloadFlags & prufShowProgress) || (kind & pckStreamedBit)))
      view->Ops()->SetProgress(view, TRUE, 0);
    result = Request(self, p->pool, site, r, url, s);
    exPopTry(FALSE);
  }
  exCATCH {
    FreeLowText(url);
    s->vtbl->Release(s);
    exRethrow();
    return 0;
  }
  exEND
  FreeLowText(url);
  // A refused request: the host's reference ends, and with the stream the
  // request's reference and its link to the stream.
  if (result == 0) s->vtbl->Release(s);
  return result;
}

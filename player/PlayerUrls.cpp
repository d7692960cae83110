// Content URLs by kind: which URLs the player opens, the package each one
// loads into, reloads of streams, and posts to the content's own site.
#include <cstring>

#include "core/files/Document.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/net/inet.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/render/cvRender.h"
#include "core/text/spString.h"
#include "player/PlayerInstance.h"
#include "player/PlayerProfile.h"
#include "player/PlayerTrace.h"

namespace {

// clang-format off
const struct { const CHAR* extension; UINT32 kind; } kKinds[] = {
    // extension  kind
    {".kwc",      pckWebFile},
    {".kws",      pckStream},
    {".kwn",      pckComponent},
    {".mp3",      pckMp3},
};
const CHAR* const kLocalExtensions[] = {".kwc", ".kws", ".kwn", ".jpg", ".jpeg", ".mp3", ".ktx", ".xml", ".wts", ".dxf"};
// clang-format on

constexpr UINT32 kPoolMidLoad = 8;  // a seekable stream's pool while its stream lives
constexpr INT32 kNameLength = 64;

BOOL HasPrefixNoCase(const CHAR* text, const CHAR* prefix) {
  return text && CompareNoCaseN(text, prefix, static_cast<INT32>(std::strlen(prefix))) == 0;
}

// The extension from the last '.' of the last path component up to '#',
// '=' or '?', at most 7 characters; empty when there is none.
void UrlExtension(const CHAR* url, CHAR* out) {
  out[0] = 0;
  const CHAR* end = url + std::strcspn(url, "#=?");
  const CHAR* dot = nullptr;
  for (const CHAR* p = url; p < end; ++p) {
    if (*p == '/' || *p == '\\') dot = nullptr;
    if (*p == '.') dot = p;
  }
  if (!dot) return;
  size_t n = static_cast<size_t>(end - dot);
  if (n > 7) n = 7;
  std::memcpy(out, dot, n);
  out[n] = 0;
}

void FreeString(CHAR* text) {
  if (text) PoolOf(text)->vtbl->ReleaseBlock(PoolOf(text), text);
}

KepFile* ViewFile(PlayerInstance* self) {
  cvRender* view = self->GetView();
  return view ? view->openFile.get() : nullptr;
}

// The steps that may raise; the frame is the caller's.
Package* Preload(PlayerInstance* self, const CHAR* url, const void* postData, spHandle* notify,
                 spCallbackHandle callback, UINT32 notifyData, UINT32 flags) {
  inet* net = self->GetInet();
  KepFile* file = ViewFile(self);
  if (!net || !file || !file->document) return nullptr;
  CHAR name[kNameLength];
  net->Ops()->GetUrlFileName(net, url, name, sizeof name);
  CHAR extension[8];
  UrlExtension(url, extension);
  UINT32 kind = PlayerContentKind(extension);
  if (CHAR* dot = std::strrchr(name, '.')) *dot = 0;
  CHAR* absolute = (flags & prufRootRelative) && file->url ? net->Ops()->ResolveUrl(net, file->url, url)
                                                           : net->Ops()->ResolveAgainstBase(net, url);
  if (!absolute) return nullptr;
  // Given back however this ends, a raise of the steps below included.
  struct Owned {
    CHAR* text;
    ~Owned() { FreeString(text); }
  } owned{absolute};
  PlayerLogF("Preload '%s'\n", absolute);
  Document* document = file->document;
  Package* package = document->Ops()->FindPackageURL(document, absolute);
  BOOL streamed = (kind & pckStreamedBit) != 0;
  if (package && (streamed || (flags & prufPermitData))) {
    if (Pool* pool = package->pool) {
      if (pool->flags & kPoolMidLoad) return package;
      while (pool->refCount > 2) pool->vtbl->Release(pool);
      package->Ops()->UnloadChunk(package);
      package->ResetStream();
    } else if (package->IsStream()) {
      return package;
    }
  }
  if (!package) {
    spClass* cls = PackageClass();
    package = static_cast<Package*>(
        cls->vtbl->New(cls, file->directoryPool ? file->directoryPool.get() : self->pool.get()));
    // Given back when naming or attaching it raises; attached, the document holds it.
    struct Made {
      Package* package;
      ~Made() {
        if (package) package->vtbl->Release(package);
      }
    } made{package};
    package->Ops()->SetName(package, name);
    package->Ops()->Attach(package, document);
    made.package = nullptr;
  }
  if (streamed)
    package->SetStream();
  else
    package->ResetStream();
  if (kind == pckComponent)
    package->SetPkgFlag(pkgfComponent);
  else
    package->ResetPkgFlag(pkgfComponent);
  if (package->pool && !(package->pool->flags & poolfLoading)) {
    Package::AddRefPool(package);  // counted as the package's own
    if (notify) notify->vtbl->OnPreload(notify, package, TRUE, FromLowWord<void>(notifyData), nullptr);
    return package;
  }
  oftPreloadRec request{};
  request.preloadFlags = flags;
  request.mode = 1;
  request.url = absolute;
  request.reserved[0] = kind;               // the URL's content kind, which the stream reader reads
  request.reserved[1] = LowWord(postData);  // the post data the URL service sends, or 0
  request.reserved[kPreloadRoutineWord] = callback;
  request.reserved[kPreloadRoutineDataWord] = notifyData;
  PendingPreload* pending =
      package->Ops()->PreloadEx(package, &request, notify, callback, FromLowWord<void>(notifyData));
  return pending ? package : nullptr;
}

}  // namespace

UINT32 PlayerContentKind(const CHAR* extension) {
  if (!extension) return pckRaw;
  for (const auto& k : kKinds)
    if (CompareNoCase(extension, k.extension) == 0) return k.kind;
  return pckRaw;
}

BOOL PlayerLocalFileAllowed(const CHAR* url) {
  CHAR extension[8];
  UrlExtension(url, extension);
  for (const CHAR* allowed : kLocalExtensions)
    if (CompareNoCase(extension, allowed) == 0) return TRUE;
  return FALSE;
}

BOOL PlayerRefusesUrl(const CHAR* pageUrl, const CHAR* url, const void* postData, UINT32 flags) {
  if (!url) return TRUE;
  if (!(flags & prufPermitData) && (postData || std::strchr(url, '?'))) return TRUE;
  // Web content never reads the user's disk: a local file is opened only
  // for a page that is itself a local file, and only by its extension.
  if (HasPrefixNoCase(url, "file:/"))
    return !HasPrefixNoCase(pageUrl, "file:/") || !PlayerLocalFileAllowed(url);
  return FALSE;
}

Package* PreloadContentUrl(PlayerInstance* self, const CHAR* url, const void* postData, spHandle* notify,
                           spCallbackHandle callback, UINT32 notifyData, UINT32 flags) {
  inet* net = self->GetInet();
  if (PlayerRefusesUrl(net ? net->baseUrl.get() : nullptr, url, postData, flags)) return nullptr;
  Package* package = nullptr;
  exTRY {
    package = Preload(self, url, postData, notify, callback, notifyData, flags);
    exPopTry(FALSE);
  }
  exCATCH {
    package = nullptr;
    exPopTry(FALSE);
  }
  exEND
  return package;
}

Package* PlayerInstance::PostUrl(PlayerInstance* self, const CHAR* url, const void* postData,
                                 spHandle* notify, UINT32 notifyData, UINT32 flags) {
  KepFile* file = ViewFile(self);
  inet* net = self->GetInet();
  if (!file || !net || !url) return nullptr;
  BOOL same = (file->url && net->Ops()->IsSameSite(net, url, file->url)) ||
              (net->baseUrl && net->Ops()->IsSameSite(net, url, net->baseUrl));
  if (!same) return nullptr;
  flags |= prufPermitData;
  switch (self->settings->Security) {
    case 1:
      break;
    case 2:
      return nullptr;
    default:
      if (!PlayerAskPostPermission(self, url)) return nullptr;
      break;
  }
  return PreloadContentUrl(self, url, postData, notify, 0, notifyData, flags);
}

// ---- Reference loads -------------------------------------------------------------------

namespace {

const spObjRefTableMethods* g_authoringRefTable = nullptr;

PlayerInstance* PlayerOfTable(spObjRefTable* table) {
  spInstance* host = spHandle::GetSpInstance(table);
  if (!host || host->vtbl.get() != static_cast<const spInstanceMethods*>(PlayerInstance::Methods()))
    return nullptr;
  return static_cast<PlayerInstance*>(host);
}

// The URL a reference names: as stored when flagged absolute, else resolved
// against the URL of the package that holds the table. A relative name must
// be a plain file name, so content cannot climb out of its package's folder.
CHAR* ReferenceUrl(spObjRefTable* table, const ObjRefRec* rec, inet* net) {
  StrTable* strings =
      (rec->itsURL & strIndexMask) != 0 ? StrTableOfHandle(PoolOf(table), rec->itsURL) : nullptr;
  UINT32 length = 0;
  const CHAR* text = strings ? StrTable::Text(strings, rec->itsURL, &length) : nullptr;
  if (!text || !*text) return nullptr;
  if (rec->itsFlags & orfPageRelative) return net->Ops()->ResolveUrl(net, nullptr, text);
  if (!IsPlainName(text)) return nullptr;
  Package* holder = table->vtbl->GetPackage(table);
  return net->Ops()->ResolveUrl(net, holder ? holder->url.get() : nullptr, text);
}

// The player opens a reference's package: the table hears of the load with
// the reference as its data, and the request is kept in the reference.
void PlayerLoadRef(spObjRefTable* self, spObjRef ref) {
  PlayerInstance* player = PlayerOfTable(self);
  if (!player) return g_authoringRefTable->LoadRef(self, ref);
  ObjRefRec* rec = self->Ops()->GetRefPtr(self, ref);
  inet* net = player->GetInet();
  if (!rec || rec->itsName == 0 || !net) return;
  Package* request = nullptr;
  exTRY {
    if (CHAR* url = ReferenceUrl(self, rec, net)) {
      request = player->Ops()->OpenUrl(player, url, self, static_cast<UINT32>(ref), 0);
      FreeString(url);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    request = nullptr;
    exPopTry(FALSE);
  }
  exEND
  // Opening may have moved the table; its pool's root follows it.
  spObjRefTable* table = ObjRefTableOfPool(PoolOf(self));
  rec = table ? table->Ops()->GetRefPtr(table, ref) : nullptr;
  if (!rec) return;
  if (request)
    rec->preloadPkg = request;
  else
    rec->itsFlags |= orfLoadFailed;
}

// The player binds a reference without loading at once: a target that no
// loaded package holds is queued with the player instance as (the package
// that holds the table, the reference), and the next refresh hands the
// reference to the table's LoadRef, which opens its package's URL. A
// reference whose load is under way or has failed is not queued again, and
// one whose target turns up no longer counts as loading, so that letting it
// go forgets the target.
spHandle* PlayerBindRef(spObjRefTable* self, spObjRef ref, spHandle* context, BOOL load) {
  PlayerInstance* player = PlayerOfTable(self);
  if (!player) return g_authoringRefTable->BindRef(self, ref, context, load);
  spHandle* found = g_authoringRefTable->BindRef(self, ref, context, FALSE);
  ObjRefRec* rec = self->Ops()->GetRefPtr(self, ref);
  if (found || !rec) {
    if (rec) rec->preloadPkg = nullptr;
    return found;
  }
  if (!load || rec->itsName == 0 || rec->preloadPkg || (rec->itsFlags & orfLoadFailed)) return nullptr;
  if (rec->itsClass != 0 && !self->Ops()->FindClass(self, rec->itsClass)) return nullptr;
  if (Package* holder = self->vtbl->GetPackage(self)) PlayerInstance::QueueReferenceLoad(player, holder, ref);
  return nullptr;
}

}  // namespace

void InstallPlayerReferenceLoads() {
  spClass* cls = spObjRefTableClassDesc();
  static const spObjRefTableMethods* table = [cls] {
    g_authoringRefTable = static_cast<const spObjRefTableMethods*>(cls->MethodTable());
    spObjRefTableMethods t = *g_authoringRefTable;
    t.BindRef = PlayerBindRef;
    t.LoadRef = PlayerLoadRef;
    return MakeStaticTable(t);
  }();
  *cls->singleton = table;
}

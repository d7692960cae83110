// blDoc's web save: every package written as a web package or stream file
// into the web folder beside the project file, the preview page and the
// main web file (a content file naming the main package, and for a seekable
// stream the stream, its start command, bit rate and duration); the checks
// of a save for the 4.3 player.
//
// Mended: a package's file name comes from its URL text or its name, both
// project content, and is joined onto the web folder. A name with a ".."
// component, a leading separator, a drive colon or a NUL in its stored text
// would name a file outside the web folder (or another file than the text
// says); such a save is refused before anything is written. So is a stream
// file name holding a double quote, which would end the quoted name in the
// stream's start command.
#include <cstdio>
#include <cstring>
#include <string>

#include "builder/WebPagePublisher.h"
#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "builder/blWebSave.h"
#include "core/files/Document.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/files/fiSys.h"
#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spInstance.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/prefs/BuilderPrefs.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/meshes/PolyStore.h"
#include "core/scene/meshes/Wing.h"
#include "core/text/spString.h"
#include "frame/frSelect.h"
#include "frame/frTreeWalker.h"
#include "script/scSymbol.h"

namespace {

constexpr INT32 kDocWebCursorNormal = 1;
constexpr INT32 kDocWebCursorWait = 4;
constexpr REAL kDocWebTangentTolerance = 0.00001f;
constexpr UINT32 kDocWebTexFilterLimit = 31;  // the 4.3 player's highest texture filtering value
constexpr const CHAR* kDocWebStreamCommand = "play obj=%s pkg=%s behave=%s transition=0.0";
constexpr const CHAR* kDocWebStreamCommandQuoted = "play obj=%s pkg=\"%s\" behave=%s transition=0.0";

void DocWebCursor(blDoc* self, INT32 shape) {
  spInstance* host = HostOfPool(PoolOf(self));
  if (osSupSvc* support = host ? host->GetOsSup() : nullptr) support->Ops()->SetCursorShape(support, shape);
}

std::string DocWebItemName(frObject* item) {
  CHAR name[blNameSize] = "";
  item->Ops()->GetName(item, name);
  return name;
}

// The stored text of a string handle with every byte the table holds for
// it but its terminating zero, so that a NUL inside it shows; empty for 0.
std::string DocWebStoredText(Pool* pool, strHandle handle) {
  if (!handle) return std::string();
  StrTable* table = StrTableOfHandle(pool, handle);
  UINT32 length = 0;
  const CHAR* text = table ? StrTable::Text(table, handle, &length) : nullptr;
  return text && length > 0 ? std::string(text, length - 1) : std::string();
}

// The package's URL text as stored; empty when it has none.
std::string DocWebPackageURL(blPackage* package) { return DocWebStoredText(PoolOf(package), package->myurl); }

// The package's name as stored: its item name, or the name the item
// answers when none is stored ("Untitled").
std::string DocWebPackageName(blPackage* package) {
  std::string stored = DocWebStoredText(PoolOf(package), package->hName);
  return stored.empty() ? DocWebItemName(package) : stored;
}

BOOL DocWebIsStream(blPackage* package) { return (package->pkgFlags & blPkgfStream) != 0; }

// The name a package's web file is saved under, before its extension: its
// URL text, or its name when it has none or the URL is a full one (holds
// ":"). A URL text that already ends in the file's extension loses it, so
// that the file is found under the URL the main web file and the other
// packages' references give for it (and not with the extension twice).
std::string DocWebPackageFileName(blPackage* package) {
  std::string url = DocWebPackageURL(package);
  if (url.empty() || url.find(':') != std::string::npos) return DocWebPackageName(package);
  const CHAR* extension = DocWebIsStream(package) ? ".kws" : ".kwc";
  if (url.size() > 4 && url.find('\0') == std::string::npos &&
      StrCmpNoCase(url.c_str() + url.size() - 4, extension) == 0)
    url.resize(url.size() - 4);
  return url;
}

// Whether a file name from the project stays inside the folder it is
// joined to: not empty, no NUL, no drive colon, no leading separator and no
// component made of ".." (or more dots, which Windows reads alike).
BOOL DocWebNameStaysInside(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos || name.find(':') != std::string::npos)
    return FALSE;
  if (name[0] == '\\' || name[0] == '/') return FALSE;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part.size() >= 2 && part.find_first_not_of('.') == std::string::npos) return FALSE;
    start = end + 1;
  }
  return TRUE;
}

// folder + "\" + name + extension; empty when it does not fit a path or
// the name holds a NUL.
std::string DocWebJoin(fiSys* fs, const std::string& folder, const std::string& name, const CHAR* extension) {
  const std::string file = name + extension;
  if (file.size() >= static_cast<size_t>(blPathSize) || folder.size() >= static_cast<size_t>(blPathSize) ||
      name.find('\0') != std::string::npos)
    return std::string();
  CHAR joined[blPathSize] = "";
  fs->Ops()->JoinPath(fs, joined, folder.c_str(), file.c_str());
  return joined;
}

// Whether the save writes the package: with singlePkg that one alone; with
// a seekable stream its stream package, and of the other packages those
// selected, or the main one, or all when none is selected; else all.
BOOL DocWebWritesPackage(blDoc* self, const blSaveWebParms* parms, blPackage* package, blPackage* main,
                         BOOL anySelected) {
  if (parms->singlePkg && parms->singlePkg != package) return FALSE;
  if (!parms->streamPkg) return TRUE;
  if (DocWebIsStream(package)) return package == parms->streamPkg;
  return !anySelected || package == main || self->DocOps()->IsObjectSelected(self, package);
}

// The packages of the project in tree order.
template <class F>
void DocWebForEachPackage(blDoc* self, F&& visit) {
  frTreeWalker walk(self, frWalkChildren, blPackageClass());
  while (frObject* o = walk.Next())
    if (!visit(static_cast<blPackage*>(o))) return;
}

// The name of an attribute record, or of the value of one.
std::string DocWebSymbolText(scSymbol* table, SymStr name) {
  CHAR* text = name ? table->Ops()->GetNamePtr(table, name) : nullptr;
  return text ? text : "";
}

// The value of the attribute named `attribute` of the record, when it has
// one (its chain is followed for at most as many records as the table holds).
BOOL DocWebAttributeValue(scSymbol* table, SymRecord* record, const CHAR* attribute, std::string* value) {
  SymTok tok = record->attrs;
  for (UINT32 steps = table->index; tok && steps; --steps) {
    auto* a = static_cast<SymRecord*>(table->Ops()->GetSymbolPtr(table, tok));
    if (!a || a->tag != scTagAttr) return FALSE;
    if (DocWebSymbolText(table, a->name) == attribute) {
      *value = DocWebSymbolText(table, static_cast<SymAttr*>(a)->value);
      return TRUE;
    }
    tok = a->next;
  }
  return FALSE;
}

// Every record of the pool's script symbol table that is not an attribute
// itself, in table order, until visit answers FALSE.
template <class F>
void DocWebForEachSymbol(Pool* pool, F&& visit) {
  scSymbol* table = PoolSymbolTable(pool);
  if (!table) return;
  for (UINT32 word = kSymHeaderWords; word < table->index;) {
    auto* record = static_cast<SymRecord*>(table->Ops()->GetSymbolPtr(table, MakeSymTok(table->type, word)));
    const UINT32 size = record ? scSymbol::RecordSize(record->tag) : 0;
    if (size == 0) return;
    if (record->tag != scTagAttr && !visit(table, record)) return;
    word += size / 4;
  }
}

// Whether a curve track holds a key whose in and out tangents differ.
BOOL DocWebHasBrokenTangent(BeKey* track) {
  uArray* keys = track->GetArray();
  if (!keys || keys->elemSize < static_cast<INT32>(sizeof(mdCurvePt))) return FALSE;
  for (INT32 i = 0; i < keys->numElems; ++i) {
    const auto* key = static_cast<const mdCurvePt*>(keys->Ops()->GetElemPtr(keys, i));
    REAL difference = key->dvdt - key->dv2dt;
    if (difference < 0) difference = -difference;
    if (difference >= kDocWebTangentTolerance) return TRUE;
  }
  return FALSE;
}

// What the main web file's header takes from the project (its window, the
// background colour, the player flags and version, the title, author and
// copyright strings, the components): the content-file writer reads these
// from the project its host registers. A save registers the document for
// the write when the host has none registered, and takes it back after.
class WebProjectInfo {
 public:
  WebProjectInfo(blDoc* self, spInstance* host) : host_(host) {
    if (!host_ || KepProjectInfo::Of(host_)) {
      host_ = nullptr;
      return;
    }
    info_.pool = PoolOf(self);
    info_.title = self->title;
    info_.authorName = self->authorName;
    info_.authorCopyright = self->authorCopyright;
    info_.components = self->components;
    info_.windowWidth = self->windowWidth;
    info_.windowHeight = self->windowHeight;
    info_.bgColor = static_cast<UINT32>(self->bgColor.red) | static_cast<UINT32>(self->bgColor.green) << 8 |
                    static_cast<UINT32>(self->bgColor.blue) << 16 |
                    static_cast<UINT32>(self->bgColor.alpha) << 24;
    info_.hardware = self->hardware;
    info_.useNativeSound = self->useNativeSound;
    info_.use32BitPlayer = self->use32BitPlayer;
    info_.globalAntiAlias = self->globalAntiAlias;
    const blVerStruct& v = self->playerVersion;
    info_.playerVersion[0] = v.major;
    info_.playerVersion[1] = v.minor;
    info_.playerVersion[2] = v.release;
    info_.playerVersion[3] = v.build;
    KepProjectInfo::Register(host_, &info_);
  }
  ~WebProjectInfo() {
    if (host_) KepProjectInfo::Register(host_, nullptr);
  }
  WebProjectInfo(const WebProjectInfo&) = delete;
  WebProjectInfo& operator=(const WebProjectInfo&) = delete;

 private:
  spInstance* host_;
  KepProjectInfo info_{};
};

// The player opens a content file only when its pool carries a master
// record (the pool's fifth root), which the project's scratch file does not
// hold by itself: the main web file gets one, a plain object named as the
// project, kept in the scratch file's directory pool for later saves.
void WebGiveMasterRecord(KepFile* kep, const std::string& name) {
  Pool* pool = kep->directoryPool;
  if (!pool || pool->root4) return;
  auto* master = static_cast<Object*>(ObjectClass()->vtbl->New(ObjectClass(), pool));
  if (!master) return;
  master->Ops()->SetName(master, name.c_str());
  pool->root4 = master;
}

}  // namespace

BOOL blDoc::SaveAsWeb(blDoc* self, blSaveWebParms* parms) {
  parms->bandwidth = 0;
  parms->duration = 0;
  if (parms->singlePkg && parms->streamPkg && parms->singlePkg != parms->streamPkg) return FALSE;
  KepFile* kep = self->outFile;
  spInstance* host = HostOfPool(PoolOf(self));
  fiSys* fs = host ? host->GetFiSys() : nullptr;
  if (!kep || !fs) return FALSE;

  UINT32 version = parms->version;
  BuilderPrefs* prefs = BuilderPrefs::Of(host);
  if (parms->streamPkg && version == 0 && prefs && prefs->save43SeekableFiles) version = kWebVersion43;
  if (version == 0) version = self->webVersion == WebSaveVers43 ? kWebVersion43 : kWebVersion50;
  CHAR projectPath[blPathSize] = "";
  self->Ops()->GetFilename(self, projectPath);
  // The checks load pools: an engine error on the way fails the save too.
  BOOL checked = FALSE;
  INT32 checkError = exErrNone;
  exTRY {
    checked = CheckWebFileVersion(self, static_cast<INT32>(version)) &&
              (!parms->streamPkg || parms->streamPkg->PkgOps()->CheckForNonSeekableTracks(parms->streamPkg));
    exPopTry(FALSE);
  }
  exCATCH {
    checkError = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  if (!checked) {
    if (checkError != exErrNone) ShowMessageF("Error saving to file %s", projectPath);
    return FALSE;
  }

  CHAR projectFolder[blPathSize] = "";
  CHAR projectFile[blPathSize] = "";
  fs->Ops()->SplitPath(fs, projectPath, projectFolder, projectFile);
  std::string baseName = projectFile;
  if (const size_t dot = baseName.find_last_of('.'); dot != std::string::npos) baseName.resize(dot);
  const std::string webFolder = DocWebJoin(fs, projectFolder, self->DocOps()->GetWebFolder(self, parms), "");
  const std::string mainPath = DocWebJoin(fs, webFolder, baseName, self->use32BitPlayer ? ".kw3" : ".kwc");

  // Every file name is checked before anything is written.
  blPackage* main = self->DocOps()->FindMainPackage(self);
  const BOOL anySelected = self->DocOps()->GetFirstSelectedObj(self, blPackageClass()) != nullptr;
  std::string lastPath = mainPath;
  BOOL namesOk = !webFolder.empty() && !mainPath.empty();
  DocWebForEachPackage(self, [&](blPackage* package) {
    if (!DocWebWritesPackage(self, parms, package, main, anySelected)) return TRUE;
    const std::string name = DocWebPackageFileName(package);
    const CHAR* extension = DocWebIsStream(package) ? ".kws" : ".kwc";
    namesOk = DocWebNameStaysInside(name);
    const std::string path = namesOk ? DocWebJoin(fs, webFolder, name, extension) : std::string();
    // A refused name is shown as it would have been joined, up to a NUL.
    lastPath = path.empty() ? webFolder + "\\" + name.c_str() + extension : path;
    namesOk = !path.empty();
    return namesOk;
  });
  if (namesOk && parms->streamPkg) {
    const std::string url = DocWebPackageURL(parms->streamPkg);
    const std::string streamName = url.empty() ? DocWebPackageName(parms->streamPkg) + ".kws" : url;
    lastPath = DocWebJoin(fs, webFolder, DocWebPackageFileName(parms->streamPkg), ".kws");
    namesOk = streamName.find('"') == std::string::npos && streamName.find('\0') == std::string::npos;
  }
  if (!namesOk) {
    ShowMessageF("Error saving to file %s", lastPath.c_str());
    return FALSE;
  }
  fs->Ops()->CreateFolders(fs, webFolder.c_str());
  lastPath = mainPath;

  DocWebCursor(self, kDocWebCursorWait);
  const BOOL wasSelectLocked = self->selectLocked;
  const BOOL wasFileStateLocked = self->fileStateLocked;
  CHAR* loadList = nullptr;
  BOOL ok = FALSE;
  // The page's own error, when the page could not be written: the save
  // fails before any file is written, and the message says why (a program
  // folder without its page template), not which web file was next.
  BOOL writingPage = FALSE;
  CHAR pageError[256] = "";
  exTRY {
    // The page names the main web file; it is written first, and a failure
    // to write it fails the save.
    if (!parms->singlePkg && !parms->streamPkg)
      if (WebPagePublisher* publisher = Authoring().PublisherOf(host)) {
        writingPage = TRUE;
        publisher->WriteWebPage(self, mainPath.c_str());
        writingPage = FALSE;
      }

    if (!main) exTHROW(exErrInvalidParam);
    PoolOf(self)->version = version;
    self->selectLocked = TRUE;
    self->fileStateLocked = TRUE;

    ok = TRUE;
    DocWebForEachPackage(self, [&](blPackage* package) {
      if (parms->singlePkg && parms->singlePkg != package) return TRUE;
      const std::string name = DocWebPackageFileName(package);
      if (StrCmpNoCase(name.c_str(), baseName.c_str()) == 0) {
        ShowMessageF("A package has the same name as the project.  Correct it and save again");
        ok = FALSE;
        return FALSE;
      }
      const BOOL stream = DocWebIsStream(package);
      lastPath = DocWebJoin(fs, webFolder, name, stream ? ".kws" : ".kwc");
      if (DocWebWritesPackage(self, parms, package, main, anySelected)) {
        const blPackageMethods* ops = package->PkgOps();
        ok = stream ? ops->SaveAsStream(package, lastPath.c_str(), parms)
                    : ops->SaveAsWeb(package, lastPath.c_str(), parms);
      }
      return ok;
    });

    if (ok && !parms->singlePkg) {
      lastPath = mainPath;
      Document* document = kep->document;
      if (!document) exTHROW(exErrFileCorrupt);
      document->Ops()->SetMainURL(document, nullptr);
      const std::string mainUrl = [&] {
        const std::string url = DocWebPackageURL(main);
        return url.empty() ? DocWebPackageName(main) + ".kwc" : url;
      }();
      document->Ops()->SetMainURL(document, mainUrl.c_str());
      if (blPackage* streamPkg = parms->streamPkg) {
        const std::string url = DocWebPackageURL(streamPkg);
        const std::string streamName = url.empty() ? DocWebPackageName(streamPkg) + ".kws" : url;
        if (!parms->streamCmd[0])
          std::snprintf(
              parms->streamCmd, sizeof parms->streamCmd,
              streamName.find(' ') != std::string::npos ? kDocWebStreamCommandQuoted : kDocWebStreamCommand,
              parms->geomName, streamName.c_str(), parms->behaveName);
        loadList = self->DocOps()->MakeLoadPackageList(self, parms->streamCmd);
        kep->vtbl->SetHeaderStrings(kep, mainUrl.c_str(), nullptr, streamName.c_str(), loadList);
        kep->bandwidth = parms->bandwidth;
        kep->duration = parms->duration;
      }
      WebGiveMasterRecord(kep, baseName);
      const WebProjectInfo project(self, host);
      MarkArgs web{mtMarkWeb, FALSE};
      kep->vtbl->WritePackageFile(kep, mainPath.c_str(), &web);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    ok = FALSE;
    if (writingPage) exGetErrorMessage(pageError, sizeof pageError);
    exPopTry(FALSE);
  }
  exEND

  kep->vtbl->SetHeaderStrings(kep, nullptr, nullptr, nullptr, nullptr);
  kep->bandwidth = 0;
  kep->duration = 0;
  delete[] loadList;
  DocWebCursor(self, kDocWebCursorNormal);
  self->selectLocked = wasSelectLocked;
  self->fileStateLocked = wasFileStateLocked;
  if (ok && !parms->singlePkg) self->needsWebSave = FALSE;
  if (!ok && pageError[0])
    ShowMessageF("%s", pageError);
  else if (!ok)
    ShowMessageF("Error saving to file %s", lastPath.c_str());
  return ok;
}

const CHAR* blDoc::GetWebFolder(blDoc*, blSaveWebParms* parms) {
  return parms && parms->streamPkg ? "WebSeekable" : "Web";
}

CHAR* blDoc::MakeLoadPackageList(blDoc*, const CHAR* streamCmd) {
  const std::string list = streamCmd ? streamCmd : "";
  auto* copy = new CHAR[list.size() + 1];
  std::memcpy(copy, list.c_str(), list.size() + 1);
  return copy;
}

BOOL blDoc::CheckWebFileVersion(blDoc* self, INT32 version) {
  if (version == static_cast<INT32>(kWebVersion50)) return TRUE;
  if (version != static_cast<INT32>(kWebVersion43)) return FALSE;
  spInstance* host = HostOfPool(PoolOf(self));
  BOOL ok = TRUE;
  const blVerStruct& wanted = self->playerVersion;
  if (wanted.major > 4 || (wanted.major == 4 && wanted.minor > 3)) {
    OutputPrintf(host, "Error: Player minimum version is greater than 4.3.\n");
    ok = FALSE;
  }
  if (!DocWebStoredText(PoolOf(self), self->components).empty())
    OutputPrintf(host, "Warning: Project component list will not be saved to 4.3 web files.\n");
  if (self->globalAntiAlias != GlobalAANone)
    OutputPrintf(host, "Warning: Global anti-alias setting will not be saved to 4.3 web files.\n");
  DocWebForEachPackage(self, [&](blPackage* package) {
    if (Pool* pool = package->BlOps()->LoadChunk(package)) {
      if (!Check43Scripts(self, package, pool)) ok = FALSE;
      if (!Check43Objects(self, package, pool)) ok = FALSE;
      package->BlOps()->UnloadChunk(package);
    }
    return TRUE;
  });
  if (!ok) ShowMessageF("Cannot save 4.3 web files.  See message window for details");
  return ok;
}

BOOL blDoc::Check43Scripts(blDoc* self, blPackage* package, Pool* pool) {
  spInstance* host = HostOfPool(PoolOf(self));
  const std::string name = DocWebItemName(package);
  BOOL component = FALSE;
  BOOL player = FALSE;
  DocWebForEachSymbol(pool, [&](scSymbol* table, SymRecord* record) {
    std::string value;
    if (!component && DocWebAttributeValue(table, record, "component", &value)) {
      OutputPrintf(host, "Error: Package '%s' has a component dependency on '%s'.\n", name.c_str(),
                   value.c_str());
      component = TRUE;
    }
    if (!player && DocWebAttributeValue(table, record, "playerVersion", &value) &&
        CompareVersions(value.c_str(), "5.0.0.0") >= 0) {
      OutputPrintf(host, "Error: Package '%s' requires player version %s.\n", name.c_str(), value.c_str());
      player = TRUE;
    }
    return !(component && player);
  });
  return !component && !player;
}

BOOL blDoc::Check43Objects(blDoc* self, blPackage* package, Pool* pool) {
  spInstance* host = HostOfPool(PoolOf(self));
  const std::string packageName = DocWebItemName(package);
  BOOL ok = TRUE;
  PoolIterator objects(pool, nullptr, piDeep);
  while (spHandle* handle = objects.Next()) {
    spClass* cls = handle->GetClass();
    if (!IsKindNamed(cls, "Object")) continue;
    auto* object = static_cast<Object*>(handle);
    CHAR className[kIdentSize] = "";
    cls->vtbl->GetName(cls, className);
    CHAR objectName[kIdentSize] = "";
    object->Ops()->GetName(object, objectName);
    const CHAR* names[3] = {packageName.c_str(), className, objectName};
    if (IsKindNamed(cls, "Poly")) {
      auto* poly = static_cast<Poly*>(object);
      const PolyCompressOptions options = PolyGetCompressOptions(poly);
      if (PolyExtraCompress(poly) || options.compressVerts || options.compressInterps ||
          options.compressShades) {
        OutputPrintf(host, "Error: Package '%s' %s object '%s': compression setting not allowed.\n", names[0],
                     names[1], names[2]);
        ok = FALSE;
      }
      if (poly->GetTexFilterType() > kDocWebTexFilterLimit)
        OutputPrintf(host, "Warning: Package '%s' %s object '%s': texture filtering will be ignored.\n",
                     names[0], names[1], names[2]);
    } else if (IsKindNamed(cls, "Wing")) {
      if (Wing::GetTexFilterType(static_cast<Wing*>(object)) > kDocWebTexFilterLimit)
        OutputPrintf(host, "Warning: Package '%s' %s object '%s': texture filtering will be ignored.\n",
                     names[0], names[1], names[2]);
    } else if (IsKindNamed(cls, "Deformer") || IsKindNamed(cls, "Skindef")) {
      OutputPrintf(host, "Error: Package '%s' %s object '%s' is not allowed.\n", names[0], names[1],
                   names[2]);
      ok = FALSE;
    } else if (IsKindNamed(cls, "BeKey")) {
      auto* track = static_cast<BeKey*>(object);
      if (track->BeGetFlag(BF_CURVE) && DocWebHasBrokenTangent(track))
        OutputPrintf(host,
                     "Warning: Package '%s' %s behavior '%s' has broken tangent(s), the tangents will be "
                     "combined.\n",
                     names[0], names[1], names[2]);
    }
  }
  return ok;
}

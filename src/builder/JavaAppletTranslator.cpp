// The Java applet export: records of the model tree and the project's
// behaviour, material and sound items as .qvb scene files, the class files,
// the archive and the page.
#include "builder/JavaAppletTranslator.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builder/HtmlText.h"
#include "builder/QvbWriter.h"
#include "builder/blBehavior.h"
#include "builder/blDoc.h"
#include "builder/blMaterial.h"
#include "builder/blSound.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxEuler.h"
#include "core/math/fxMat4.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/prefs/BuilderPrefs.h"
#include "core/prefs/DigiPrefs.h"
#include "core/scene/behaviors/BeTask.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/Link.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/meshes/VertArray.h"
#include "core/scene/world/Camera.h"
#include "core/sound/Sound.h"
#include "core/text/spString.h"
#include "core/texture/rnTexMap.h"
#include "frame/auBeKey.h"
#include "frame/auBehavior.h"
#include "frame/auGeometry.h"
#include "frame/auMaterial.h"
#include "frame/auPoly.h"
#include "frame/auSound.h"
#include "frame/frTreeWalker.h"
#include "platform/win/ShellExecute.h"
#include "script/GetTypeModel.h"
#include "script/TypeModel.h"
#include "script/typed/trTyped.h"

namespace java_applet {

constexpr INT32 kAppletPathSize = 260;  // path buffers

// A class file found in one of the script folder's class folders.
struct ClassFile {
  std::string name;  // up to 63 characters
  bool used;
};
struct ClassList {
  std::string folder;
  std::vector<ClassFile> files;
};

// What one Write works with.
struct Export {
  JavaAppletTranslator* self;
  fiSys* files;
  ClassList javaClasses;
  ClassList baseClasses;
};

// The kind names in the order they are tested, with the authoring class
// that selects each.
struct KindName {
  const CHAR* name;
  const CHAR* unitClass;
};
constexpr KindName kKindNames[] = {
    {"Link", "auLink"},           {"Poly", "auPoly"},         {"Camera", "dgRnCamera"},
    {"Geometry", "auGeometry"},   {"BeSound", "auBeSound"},   {"BeXform", "auBeXform"},
    {"BeTexture", "auBeTexture"}, {"Behavior", "auBehavior"}, {"Material", "auMaterial"},
    {"Sound", "auSound"},         {"mdObject", "auObject"},
};
// The script types whose fields are written as the kind chunk of that name.
constexpr const CHAR* kKindTypes[] = {"Link",     "Poly",      "Camera",  "Geometry", "BeXform", "Behavior",
                                      "Material", "BeTexture", "BeSound", "Sound",    "BeKey",   "Object"};

bool IsKind(frObject* o, const CHAR* unitClass) { return o && IsKindNamed(o->GetClass(), unitClass); }

std::string Join(fiSys* files, const std::string& folder, const std::string& name) {
  CHAR out[kAppletPathSize];
  files->Ops()->JoinPath(files, out, folder.c_str(), name.c_str());
  return out;
}

// The files of a folder whose names end in ".class" (letter case as it
// stands). The current folder is kept.
void ListClassFiles(fiSys* files, const std::string& folder, bool used, ClassList* list) {
  list->folder = folder;
  CHAR saved[kAppletPathSize];
  files->Ops()->GetCurrentFolder(files, saved);
  if (files->Ops()->SetCurrentFolder(files, folder.c_str())) {
    CHAR name[kAppletPathSize];
    if (fiFindHandle h = files->Ops()->FindFirstFile(files, 0, name)) {
      do {
        const size_t n = std::strlen(name);
        if (n > 6 && n <= 63 && std::strcmp(name + n - 6, ".class") == 0) list->files.push_back({name, used});
      } while (files->Ops()->FindNextFile(files, h, name));
      files->Ops()->FindClose(files, h);
    }
  }
  files->Ops()->SetCurrentFolder(files, saved);
}

ClassFile* FindClass(ClassList& list, const std::string& fileName) {
  for (ClassFile& f : list.files)
    if (f.name == fileName) return &f;
  return nullptr;
}

// --- Kind chunks ------------------------------------------------------------

void ObjectChunk(QvbWriter& w, frObject* o) {
  w.out.U8(o->Ops()->GetRightObj(o) ? 1 : 0);
  w.out.U8(o->Ops()->GetDownObj(o) ? 1 : 0);
  CHAR name[64] = "";
  o->Ops()->GetName(o, name);
  w.String(name);
  Object* engine = static_cast<auObject*>(o)->GetMdObj();
  w.out.U32(engine ? engine->flags : 0);
}

void BehaviorChunk(QvbWriter& w, auBehavior* b) {
  auto* engine = static_cast<Behavior*>(b->GetMdObj());
  w.out.U32(engine ? static_cast<UINT32>(engine->beFlags) : 0);
  CHAR name[64] = "", geometry[64] = "";
  b->BeOps()->GetRootName(b, name);
  b->BeOps()->GetGeomName(b, geometry);
  w.String(name);
  w.String(geometry);
  w.out.Real(engine ? engine->timeBase : 0.0f);
}

// Transform keys: the times in 1/32767, then the rotations (Euler angles
// x, y, z in degrees), positions and scales as three packed lists.
bool XformChunk(QvbWriter& w, auBeKey* track) {
  const INT32 n = track->KeyOps()->GetNumKeys(track);
  if (n < 0 || n > 65535) return false;
  w.out.U16(static_cast<UINT32>(n));
  std::vector<REAL> rotations, positions, scales;
  static const INT32 kAxes[3] = {0, 1, 2};
  for (INT32 i = 0; i < n; ++i) {
    mdXformKey key{};
    track->KeyOps()->GetKey(track, i, &key);
    w.out.U16(static_cast<UINT32>(static_cast<INT32>(key.t * 32767.0f)) & 0xFFFF);
    fxVect3 angles;
    fxMat4ToEuler(key.mat, angles, kAxes);
    rotations.insert(rotations.end(), angles, angles + 3);
    positions.insert(positions.end(), key.mat.Row(3), key.mat.Row(3) + 3);
    for (INT32 r = 0; r < 3; ++r) scales.push_back(fxVect3Magnitude(key.mat.Row(r)));
  }
  return w.PackedVectors(rotations.data(), n) && w.PackedVectors(positions.data(), n) &&
         w.PackedVectors(scales.data(), n);
}

void GeometryChunk(QvbWriter& w, auGeometry* g) {
  auto* engine = static_cast<Geometry*>(g->GetMdObj());
  w.out.U32(engine ? engine->geomFlags : 0);
  const ctColor c = engine ? engine->wireColor : ctColor{};
  w.out.U32(0xFF000000u + c.red * 65536u + c.green * 256u + c.blue);
  CHAR material[64] = "";
  if (auMaterial* m = g->GeoOps()->GetMaterial(g)) m->Ops()->GetName(m, material);
  w.String(material);
  w.out.Tag("MTRX");
  fxMat4 rel = engine ? engine->relMat : fxIdentityMat4;
  for (INT32 k = 0; k < 12; ++k) w.out.Real((&rel.mXX)[k]);
}

INT32 Count(uArray* a) { return a ? a->GetNumElements() : 0; }

// The reals of an array of vectors, laid end to end.
std::vector<REAL> Reals(uArray* a) {
  std::vector<REAL> out;
  const INT32 n = Count(a);
  if (n == 0) return out;
  const UINT32 bytes = static_cast<UINT32>(n) * a->GetElemSize();
  out.resize(bytes / sizeof(REAL));
  std::memcpy(out.data(), uArray::GetElemPtr(a, 0), out.size() * sizeof(REAL));
  return out;
}

bool PolyChunk(QvbWriter& w, auPoly* unit) {
  Poly* poly = unit->GetMdPoly();
  if (!poly) return false;
  // The flag bytes, sign-extended: a light map index of 255 (none) is 0xFFFF.
  w.out.U16(static_cast<UINT16>(static_cast<INT16>(static_cast<INT8>(poly->polyFlags & 0xFF))));
  w.out.U16(static_cast<UINT16>(static_cast<INT16>(static_cast<INT8>(poly->lightMapIndex))));
  const std::vector<REAL> verts = Reals(poly->hRelVerts);
  if (!verts.empty()) {
    w.out.Tag("VERT");
    if (!w.PackedVectors(verts.data(), static_cast<INT32>(verts.size() / 3))) return false;
  }
  const INT32 polys = Count(poly->hPolys);
  std::vector<REAL> sts = Reals(poly->hInterps);
  if (!sts.empty()) {
    if (sts.size() > static_cast<size_t>(polys) * 6) sts.resize(static_cast<size_t>(polys) * 6);
    w.out.Tag("STS ");
    if (!w.PackedVectors(sts.data(), static_cast<INT32>(sts.size() / 3))) return false;
  }
  if (polys > 0) {
    if (polys * 3 > 65535) return false;
    w.out.Tag("PLYI");
    w.out.U16(static_cast<UINT32>(3 * polys));
    for (INT32 p = 0; p < polys; ++p) {
      const auto* corners = static_cast<const INT32*>(uArray::GetElemPtr(poly->hPolys, p));
      for (INT32 k = 0; k < 3; ++k) w.out.U16(static_cast<UINT32>(corners[k] / 3));
    }
  }
  return true;
}

// The texture names of the material's project item, each saved as a JPEG
// file under outFolder at the material's own quality.
void MaterialChunk(Export& e, QvbWriter& w, auMaterial* m) {
  blDoc* doc = m->UnitOps()->GetBlDoc(m);
  blObject* item = doc ? doc->DocOps()->FindObject(doc, m->itsMdObj) : nullptr;
  auto* material = blMaterial::IsMaterialItem(item) ? static_cast<blMaterial*>(item) : nullptr;
  const INT32 n = material ? blMaterial::GetNumFiles(material) : 0;
  w.out.U16(static_cast<UINT32>(n));
  spInstance* host = spService::GetInst(e.self);
  DigiPrefs* prefs = Authoring().DigiPrefsOf ? Authoring().DigiPrefsOf(host) : nullptr;
  for (INT32 i = 0; i < n; ++i) {
    rnTexMap* map = m->MatOps()->GetTexMap(m, i);
    w.out.U16(map ? map->txWidth : 0);
    w.out.U16(map ? map->txHeight : 0);
    CHAR path[kAppletPathSize] = "", folder[kAppletPathSize], name[kAppletPathSize];
    blMaterial::GetNthFile(material, i, path);
    e.files->Ops()->SplitPath(e.files, path, folder, name);
    // The extension is set whole: "a.b.tga" becomes "a.b.jpg", "map"
    // "map.jpg".
    e.files->Ops()->ForceExtension(e.files, name, ".jpg");
    w.String(name);
    if (!map || !name[0] || !IsPlainName(name)) continue;
    const INT32 quality = prefs ? prefs->jpegQuality : 0;
    if (prefs) prefs->jpegQuality = m->compressOptions.jpegQuality;
    map->Ops()->WriteTextureFile(map, Join(e.files, e.self->outFolder, name).c_str());
    if (prefs) prefs->jpegQuality = quality;
  }
}

void SoundChunk(Export& e, QvbWriter& w, auSound* s) {
  CHAR path[kAppletPathSize] = "", folder[kAppletPathSize], name[kAppletPathSize];
  s->Ops()->GetFilename(s, path);
  e.files->Ops()->SplitPath(e.files, path, folder, name);
  e.files->Ops()->ForceExtension(e.files, name, ".au");
  w.String(name);
  auto* sound = static_cast<Sound*>(s->GetMdObj());
  w.out.Real(sound && sound->vtbl ? sound->Ops()->GetDuration(sound) : 0.0f);
  // The sound's own path with ".au", copied beside the scene (an existing
  // file is kept).
  if (path[0] && IsPlainName(name)) {
    CHAR source[kAppletPathSize];
    std::strcpy(source, path);
    e.files->Ops()->ForceExtension(e.files, source, ".au");
    e.files->Ops()->CopyFile(e.files, source, Join(e.files, e.self->outFolder, name).c_str());
  }
}

// Texture keys: the count, and unless it carries bit 0x40000000 each key's
// time and texture index.
void TextureChunk(QvbWriter& w, auBeKey* track) {
  const INT32 n = track->KeyOps()->GetNumKeys(track);
  w.out.U32(static_cast<UINT32>(n));
  if (static_cast<UINT32>(n) & 0x40000000u) return;
  for (INT32 i = 0; i < n; ++i) {
    mdTextureKey key{};
    track->KeyOps()->GetKey(track, i, &key);
    w.out.Real(key.t);
    w.out.U32(static_cast<UINT32>(key.index));
  }
}

// Sound keys: time, the key's name, the name of its sound, loops, priority
// and flags.
void SoundKeysChunk(QvbWriter& w, auBeKey* track) {
  const INT32 n = track->KeyOps()->GetNumKeys(track);
  w.out.U32(static_cast<UINT32>(n));
  Pool* pool = PoolOf(track);
  spObjRefTable* refs = ObjRefTableOfPool(pool);
  for (INT32 i = 0; i < n; ++i) {
    mdSoundKey key{};
    track->KeyOps()->GetKey(track, i, &key);
    CHAR keyName[256] = "", soundName[256] = "";
    if (key.name) PoolStringText(pool, key.name, keyName, sizeof keyName);
    if (key.sndRef && refs) refs->Ops()->GetRefName(refs, key.sndRef, soundName, sizeof soundName);
    w.out.Real(key.t);
    w.String(keyName);
    w.String(soundName);
    w.out.U32(key.loops);
    w.out.U16(key.priority);
    w.out.U16(key.flags);
  }
}

// A camera's view distance, hither, yon, orthographic flag and the low
// halves of its size words.
void CameraChunk(QvbWriter& w, frObject* unit) {
  auto* camera = static_cast<Camera*>(static_cast<auObject*>(unit)->GetMdObj());
  const mdCameraSettings a = camera ? camera->attributes : mdCameraSettings{};
  w.out.Real(a.viewDistance);
  w.out.Real(a.hither);
  w.out.Real(a.yon);
  w.out.U16(a.orthographic ? 1 : 0);
  w.out.U16(static_cast<UINT32>(a.size[0]) & 0xFFFF);
  w.out.U16(static_cast<UINT32>(a.size[1]) & 0xFFFF);
}

// A link's bind pose and its weighted vertices: fraction x 4096 and the
// vertex (its offset / 3).
bool LinkChunk(QvbWriter& w, frObject* unit) {
  auto* link = static_cast<Link*>(static_cast<auObject*>(unit)->GetMdObj());
  const fxMat4 m = link ? link->polyToLinkXform : fxIdentityMat4;
  for (INT32 k = 0; k < 12; ++k) w.out.Real((&m.mXX)[k]);
  uArray* fractions = link ? link->hFracVertsArray.get() : nullptr;
  const INT32 n = Count(fractions);
  if (n > 65535) return false;
  w.out.U16(static_cast<UINT32>(n));
  for (INT32 i = 0; i < n; ++i) {
    mdFracVert v;
    std::memcpy(&v, uArray::GetElemPtr(fractions, i), sizeof v);
    w.out.U16(static_cast<UINT32>(static_cast<INT32>(v.fraction * 4096.0f)) & 0xFFFF);
    w.out.U16(static_cast<UINT32>(v.connect / 3) & 0xFFFF);
  }
  return true;
}

// A key track written in place of a script's "BeKey" type: the chunk of its
// own track class, or the key count and each key as the class's key type
// (its name followed by "Key", on the class or a base), or one word per key
// when there is none.
void KeyTrackChunk(QvbWriter& w, auBeKey* track) {
  if (IsKind(track, "auBeXform")) {
    XformChunk(w, track);
    return;
  }
  if (IsKind(track, "auBeTexture")) return TextureChunk(w, track);
  if (IsKind(track, "auBeSound")) return SoundKeysChunk(w, track);
  const INT32 n = track->KeyOps()->GetNumKeys(track);
  w.out.U32(static_cast<UINT32>(n));
  Object* engine = track->GetMdObj();
  TypeModel* types = engine ? GetTypeModel(engine) : nullptr;
  spClass* cls = engine ? engine->GetClass() : nullptr;
  SymTok type = 0;
  if (types && cls) FindClassTypeWithSuffix(types, &cls, "Key", &type);
  const INT32 size = track->KeyOps()->GetKeySize(track);
  for (INT32 i = 0; i < n; ++i) {
    void* key = track->KeyOps()->GetKeyPtr(track, i);
    if (!key) break;
    if (type) {
      WriteTypedObject(types, type, &w, key, static_cast<UINT32>(size), PoolOf(engine), engine);
    } else {
      UINT32 word = 0;
      std::memcpy(&word, key, size >= 4 ? 4 : 0);
      w.out.U32(word);
    }
  }
  if (types) types->Release();
}

// The kind chunks of an object without a script class, one per class it
// belongs to, in the fixed order.
bool KindChunks(Export& e, QvbWriter& w, frObject* o) {
  ObjectChunk(w, o);
  if (IsKind(o, "auBehavior")) BehaviorChunk(w, static_cast<auBehavior*>(o));
  if (IsKind(o, "auMaterial")) MaterialChunk(e, w, static_cast<auMaterial*>(o));
  if (IsKind(o, "auSound")) SoundChunk(e, w, static_cast<auSound*>(o));
  if (IsKind(o, "auBeTexture")) TextureChunk(w, static_cast<auBeKey*>(o));
  if (IsKind(o, "auBeXform") && !XformChunk(w, static_cast<auBeKey*>(o))) return false;
  if (IsKind(o, "auBeSound")) SoundKeysChunk(w, static_cast<auBeKey*>(o));
  if (IsKind(o, "auGeometry")) GeometryChunk(w, static_cast<auGeometry*>(o));
  if (IsKind(o, "dgRnCamera")) CameraChunk(w, o);
  if (IsKind(o, "auLink") && !LinkChunk(w, o)) return false;
  if (IsKind(o, "auPoly") && !PolyChunk(w, static_cast<auPoly*>(o))) return false;
  return w.out.ok();
}

// The end-type hook: a known type's fields give way to its kind chunk;
// another type marks its class file used.
void EndType(void* context, QvbWriter* w, const CHAR* typeName, INT32 position) {
  auto* e = static_cast<Export*>(context);
  frObject* o = e->self->currentObject;
  for (const CHAR* kind : kKindTypes) {
    if (std::strcmp(typeName, kind) != 0) continue;
    w->out.Seek(position);
    if (std::strcmp(kind, "Object") == 0)
      ObjectChunk(*w, o);
    else if (std::strcmp(kind, "Behavior") == 0 && IsKind(o, "auBehavior"))
      BehaviorChunk(*w, static_cast<auBehavior*>(o));
    else if (std::strcmp(kind, "BeXform") == 0 && IsKind(o, "auBeXform"))
      XformChunk(*w, static_cast<auBeKey*>(o));
    else if (std::strcmp(kind, "Geometry") == 0 && IsKind(o, "auGeometry"))
      GeometryChunk(*w, static_cast<auGeometry*>(o));
    else if (std::strcmp(kind, "Poly") == 0 && IsKind(o, "auPoly"))
      PolyChunk(*w, static_cast<auPoly*>(o));
    else if (std::strcmp(kind, "Material") == 0 && IsKind(o, "auMaterial"))
      MaterialChunk(*e, *w, static_cast<auMaterial*>(o));
    else if (std::strcmp(kind, "Sound") == 0 && IsKind(o, "auSound"))
      SoundChunk(*e, *w, static_cast<auSound*>(o));
    else if (std::strcmp(kind, "BeTexture") == 0 && IsKind(o, "auBeTexture"))
      TextureChunk(*w, static_cast<auBeKey*>(o));
    else if (std::strcmp(kind, "BeSound") == 0 && IsKind(o, "auBeSound"))
      SoundKeysChunk(*w, static_cast<auBeKey*>(o));
    else if (std::strcmp(kind, "Camera") == 0 && IsKind(o, "dgRnCamera"))
      CameraChunk(*w, o);
    else if (std::strcmp(kind, "Link") == 0 && IsKind(o, "auLink"))
      LinkChunk(*w, o);
    else if (std::strcmp(kind, "BeKey") == 0 && IsKind(o, "auBeKey"))
      KeyTrackChunk(*w, static_cast<auBeKey*>(o));
    return;
  }
  if (ClassFile* f = FindClass(e->javaClasses, std::string(typeName) + ".class")) f->used = true;
}

// One record: the header, the body (a script object's fields or the kind
// chunks), the children, the length patched at the end.
bool WriteRecord(Export& e, QvbWriter& w, frObject* o) {
  if (!o || !IsKind(o, "auObject")) return true;  // no record for what is no unit
  e.self->currentObject = o;
  Object* engine = static_cast<auObject*>(o)->GetMdObj();
  CHAR className[64] = "";
  if (spClass* c = engine ? engine->GetClass() : nullptr) c->vtbl->GetName(c, className);
  ClassFile* script = className[0] ? FindClass(e.javaClasses, std::string(className) + ".class") : nullptr;
  const CHAR* recordName = className;
  if (script) {
    script->used = true;
  } else {
    recordName = "mdObject";
    for (const KindName& k : kKindNames)
      if (IsKind(o, k.unitClass)) {
        recordName = k.name;
        break;
      }
  }
  INT32 at = 0;
  QvbWriter::BeginEmbed(&w, recordName, &at);
  // A geometry's task is attached while the record is written.
  Object* task = nullptr;
  if (IsKind(o, "auGeometry") && engine) {
    auto* g = static_cast<Geometry*>(engine);
    task = g->Ops()->GetTask(g);
    // A task that already lies in a tree stays where it is: attaching it
    // here and detaching it after would take it out of its own tree.
    if (task && task->GetParent()) task = nullptr;
    if (task) task->Ops()->Attach(task, engine);
  }
  bool ok = true;
  if (script) {
    TypeModel* types = GetTypeModel(engine);
    const SymTok type = types ? types->FindTypeByName(className) : 0;
    if (types && type) {
      w.endType = EndType;
      w.hookContext = &e;
      WriteTypedObject(types, type, &w, engine, BlockHeader(engine)->size, PoolOf(engine), engine);
      w.endType = nullptr;
    }
    if (types) types->Release();
  } else {
    ok = KindChunks(e, w, o);
  }
  if (task) task->Ops()->Detach(task);
  for (frObject* child = o->Ops()->GetDownObj(o); ok && child; child = child->Ops()->GetRightObj(child))
    ok = WriteRecord(e, w, child);
  QvbWriter::EndEmbed(&w, at);
  return ok && w.out.ok();
}

// Creates the scene file, then opens it for update so that lengths can be
// patched. Raises 36 for a read-only file, else 11, the path as message.
fiFile* OpenScene(fiSys* files, const std::string& path) {
  fiFile* made = files->Ops()->OpenFile(files, path.c_str(), fiModeWrite, 0);
  if (made) made->vtbl->Release(made);
  fiFile* f = made ? files->Ops()->OpenFile(files, path.c_str(), fiModeReadWrite, 0) : nullptr;
  if (!f) {
    exSetErrorMessage(path.c_str());
    exTHROW(files->Ops()->IsReadOnly(files, path.c_str()) ? exErrReadOnlyFile : exErrOpenFailed);
  }
  return f;
}

// Writes one scene file holding the record of o; a file that fails is
// deleted.
bool WriteScene(Export& e, const std::string& path, frObject* o) {
  fiFile* f = OpenScene(e.files, path);
  if (!f) return false;
  bool ok = false;
  exTRY {
    QvbWriter w(spService::GetInst(e.self), f);
    e.self->outStream = f;
    ok = WriteRecord(e, w, o) && f->vtbl->Flush(f);
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  e.self->outStream = nullptr;
  e.self->currentObject = nullptr;
  f->vtbl->Release(f);
  if (!ok) e.files->Ops()->DeleteFile(e.files, path.c_str());
  exPopTry(FALSE);
  return ok;
}

// The files of the output folder the archive takes, in the order of the
// patterns *.class *.qvb *.jpg *.au.
std::vector<std::string> ArchiveFiles(fiSys* files, const std::string& folder) {
  std::vector<std::string> names;
  CHAR saved[kAppletPathSize];
  files->Ops()->GetCurrentFolder(files, saved);
  if (files->Ops()->SetCurrentFolder(files, folder.c_str())) {
    for (const CHAR* suffix : {".class", ".qvb", ".jpg", ".au"}) {
      CHAR name[kAppletPathSize];
      if (fiFindHandle h = files->Ops()->FindFirstFile(files, 0, name)) {
        do {
          const size_t n = std::strlen(name), s = std::strlen(suffix);
          if (n > s && StrCmpNoCase(name + n - s, suffix) == 0) names.push_back(name);
        } while (files->Ops()->FindNextFile(files, h, name));
        files->Ops()->FindClose(files, h);
      }
    }
  }
  files->Ops()->SetCurrentFolder(files, saved);
  return names;
}

}  // namespace java_applet

ModelExporter* CreateJavaAppletTranslator(spInstance* host) {
  static const ModelExporterMethods* methods = ModelExporter::MakeMethods(JavaAppletTranslator::Write);
  return ModelExporter::New(host, sizeof(JavaAppletTranslator), methods);
}

BOOL WriteAppletPage(spInstance* host, const CHAR* outFolder, const CHAR* title, INT32 width, INT32 height) {
  fiSys* files = host ? host->GetFiSys() : nullptr;
  if (!files) return FALSE;
  const std::string page = java_applet::Join(files, outFolder, "index.html");
  fiFile* f = files->Ops()->OpenFile(files, page.c_str(), fiModeWrite, 0);
  if (!f) return FALSE;
  const std::string t = HtmlText(title ? title : "");
  const std::string lines[] = {
      "<HTML>",
      "\t<HEAD>",
      "\t\t<META NAME=\"GENERATOR\" Content=\"Kemra Java Engine\">",
      "\t</HEAD>",
      "\t<BODY>",
      "\t\t<P>&nbsp;</P>",
      "\t\t<!-- Insert HTML here -->",
      "\t\t<applet",
      "\t\t\tcode=CVRender.class",
      "\t\t\tname=CVRender",
      "\t\t\tarchive=" + t + ".jar",
      "\t\t\twidth=" + std::to_string(width),
      "\t\t\theight=" + std::to_string(height) + " >",
      "\t\t\t<param name=load value=\"" + t + "\">",
      "\t\t\t<param name=antialias value=\"false\">",
      "\t\t\t<param name=background value=\"0xFFFFFF\">",
      "\t\t</applet>",
      "\t</BODY>",
      "</HTML>",
  };
  BOOL ok = TRUE;
  for (const std::string& line : lines) {
    const std::string text = line + "\r\n";
    ok = ok && f->vtbl->Write(f, text.data(), static_cast<INT32>(text.size()), nullptr);
  }
  ok = ok && f->vtbl->Flush(f);
  f->vtbl->Release(f);
  return ok;
}

INT32 JavaAppletTranslator::Write(ModelExporter* exporter) {
  using namespace java_applet;
  auto* self = static_cast<JavaAppletTranslator*>(exporter);
  spInstance* host = GetInst(self);
  fiSys* files = host ? host->GetFiSys() : nullptr;
  spClass* cls = self->objectClass;
  spClass* geometry = nullptr;
  if (host) {
    spClassTable* classes = host->GetSpClassTable();
    geometry = classes ? classes->Ops()->FindClassByName(classes, "auGeometry") : nullptr;
  }
  if (!files || !self->fileName[0] || !self->root || !cls || !geometry || !cls->vtbl->IsAEx(cls, geometry))
    return 0;

  Export e{self, files, {}, {}};
  // The class files of the script folder's "Java" and "JavaBase" folders.
  if (BuilderPrefs* prefs = Authoring().BuilderPrefsOf ? Authoring().BuilderPrefsOf(host) : nullptr) {
    CHAR scripts[kAppletPathSize] = "";
    prefs->GetScriptPath(scripts);
    CHAR java[kAppletPathSize];
    files->Ops()->JoinPath(files, java, scripts, "Java");
    files->Ops()->ResolveIfLink(files, java);
    ListClassFiles(files, java, false, &e.javaClasses);
    files->Ops()->JoinPath(files, java, scripts, "JavaBase");
    files->Ops()->ResolveIfLink(files, java);
    ListClassFiles(files, java, true, &e.baseClasses);
  }

  CHAR name[kAppletPathSize];
  files->Ops()->SplitPath(files, self->fileName, self->outFolder, name);
  const bool written = WriteScene(e, self->fileName, self->root);

  // One scene file per behaviour, material and sound item, named after the
  // item; a name that would leave the folder (a separator, a drive, "..")
  // is not written.
  blDoc* doc = IsKind(self->root, "auObject") ? static_cast<auObject*>(self->root.get())
                                                    ->UnitOps()
                                                    ->GetBlDoc(static_cast<auObject*>(self->root.get()))
                                              : nullptr;
  if (doc) {
    frTreeWalker walk(doc, frWalkStart | frWalkChildren);
    while (frObject* o = walk.Next()) {
      if (!IsKind(o, "blBehavior") && !IsKind(o, "blMaterial") && !IsKind(o, "blSound")) continue;
      auto* item = static_cast<blObject*>(o);
      auObject* unit = item->BlOps()->GetAuObject(item);
      if (!unit) continue;
      CHAR itemName[64] = "";
      item->Ops()->GetName(item, itemName);
      const std::string file = std::string(itemName) + ".qvb";
      if (!itemName[0] || !IsPlainName(file.c_str())) continue;
      WriteScene(e, Join(files, self->outFolder, file), unit);
    }
  }

  // The class files beside the scenes (an existing file is kept).
  for (ClassList* list : {&e.baseClasses, &e.javaClasses})
    for (const ClassFile& f : list->files)
      if (f.used)
        files->Ops()->CopyFile(files, Join(files, list->folder, f.name).c_str(),
                               Join(files, self->outFolder, f.name).c_str());

  // The archive, made in the output folder from the files the patterns
  // *.class *.qvb *.jpg *.au name there; the export waits for it.
  std::string title(name);
  title = title.size() > 4 ? title.substr(0, title.size() - 4) : std::string();
  std::vector<std::string> parameters = {"cf", title + ".jar"};
  for (const std::string& f : ArchiveFiles(files, self->outFolder)) parameters.push_back(f);
  int status = -1;
  const bool archived =
      platform::ShellRun("jar.exe", parameters, self->outFolder, &status) > 32 && status == 0;

  INT32 width = 0, height = 0;
  if (doc) width = doc->windowWidth, height = doc->windowHeight;
  WriteAppletPage(host, self->outFolder, title.c_str(), width, height);
  return written && archived ? 1 : 0;
}

// kcontent [--debug] SOURCE OUT: builds one package of content from its text
// property file (the format is in docs/sample-content.md): a block
// per object (its class named by a "Class" statement before it, its
// "Properties" read through the engine's declarations, its children nested
// inside), and the statements that typed text cannot carry: a box mesh, a
// checkerboard written as BMP by the picture writer and read back as a
// texture map, a light map, a synthesised tone, transform key records, and
// scripts compiled by the engine's compiler into the package.
//
// A source with a "Project" statement is a content file (the kernel's
// content-file writer: header, strings, the document with its main URL and
// the master record); any other is a web package ("KWC2", the web file
// writer). Sources are trusted build input. Exit status 0, else the engine
// error (or 1) after a message naming the source line.
//
// --debug turns the builder preference debugWeb on for the run, so the
// written file keeps the scripts' debugging records (each class's
// Debugcode) and the package's symbol table, as a debugger needs them.
// Without it the preference is off whatever the user's Builder.prf says:
// a build's output never depends on the settings of whoever runs it.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "core/files/KepFile.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/HostOutput.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxMat4.h"
#include "core/objects/ModelArray.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/picture/Picture.h"
#include "core/prefs/BuilderPrefs.h"
#include "core/render/mdMaterialAttrs.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/world/Camera.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundDevice.h"
#include "core/text/trText.h"
#include "core/texture/rnTexMap.h"
#include "engine/EngineConfiguration.h"
#include "generic/ProgramInfo.h"
#include "platform/LowThread.h"
#include "platform/Paths.h"
#include "script/GetTypeModel.h"
#include "script/LoadTypeSymbols.h"
#include "script/Script.h"
#include "script/ScriptCompile.h"
#include "script/TypeModel.h"
#include "script/scSymbol.h"
#include "script/typed/ObjectProperties.h"
#include "tools/ContentPackage.h"

namespace {

constexpr INT32 kNameRoom = 256;
constexpr INT32 kMaxSide = 1024;       // the largest checkerboard or light map side
constexpr INT32 kMaxToneRate = 48000;  // samples per second
constexpr REAL kMaxToneSeconds = 10.0f;

// What one run builds.
struct Build {
  BuilderHost* host = nullptr;
  Pool* pool = nullptr;        // the package's pool
  TypeModel* types = nullptr;  // the engine's declarations
  Script* script = nullptr;    // the compiled classes, when the source has scripts
  trText* in = nullptr;
  std::filesystem::path sourceDir;
  std::filesystem::path outDir;
  std::map<std::string, spHandle*> named;  // every object made, by name
  std::string lastError;
  // Content files only.
  bool content = false;
  KepProjectInfo project{};
  std::string mainUrl;
  Object* master = nullptr;
};

std::string Peek(Build& b) {
  CHAR token[kNameRoom] = {};
  if (!b.in->vtbl->PeekToken(b.in, token, sizeof token)) return std::string();
  return token;
}

std::string ReadString(Build& b) {
  CHAR text[kNameRoom] = {};
  b.in->vtbl->ReadString(b.in, text, sizeof text);
  return text;
}

INT32 ReadInt(Build& b) {
  INT32 v = 0;
  b.in->vtbl->ReadInt(b.in, &v, TRUE);
  return v;
}

REAL ReadReal(Build& b) {
  REAL v = 0;
  b.in->vtbl->ReadReal(b.in, &v);
  return v;
}

// Raises 4 with a message naming the source line.
void Refuse(Build& b, const std::string& what) {
  b.lastError = what + " (line " + std::to_string(b.in->vtbl->GetLine(b.in)) + ")";
  exTHROW(exErrInvalidParam);
}

strHandle AddString(Pool* pool, const std::string& text) {
  strHandle handle = 0;
  if (text.empty()) return 0;
  StrTable* table = StrTableOfPool(pool);
  table->Ops()->Add(table, text.c_str(), &handle);
  return handle;
}

// ---- Statements inside an object's block -------------------------------------------

// Box { half } ; eight corners, two triangles a face, each face showing
// the whole texture; its box bounds.
void ReadBox(Build& b, spHandle* object) {
  if (!object->IsA(PolyClass())) Refuse(b, "Box needs a mesh");
  b.in->vtbl->ExpectListBegin(b.in);
  const REAL h = ReadReal(b);
  b.in->vtbl->ExpectListEnd(b.in);
  b.in->vtbl->ExpectStatementEnd(b.in);
  if (!(h > 0.0f)) Refuse(b, "Box needs a positive half-size");
  ContentMakeBox(static_cast<Poly*>(object), h);
}

// Matrix { 12 reals } ; the relative matrix, rows x, y, z, then position.
void ReadMatrixStatement(Build& b, spHandle* object) {
  if (!object->IsA(GeometryClass())) Refuse(b, "Matrix needs a geometry");
  fxMat4 m = fxIdentityMat4;
  trStruct::ReadMatrix(b.in, reinterpret_cast<REAL*>(&m));
  b.in->vtbl->ExpectStatementEnd(b.in);
  auto* g = static_cast<Geometry*>(object);
  g->Ops()->SetRelMat(g, &m);
}

// Material NAME ; the geometry's (or camera's light) material, made before.
void ReadMaterialStatement(Build& b, spHandle* object) {
  const std::string name = ReadString(b);
  b.in->vtbl->ExpectStatementEnd(b.in);
  auto found = b.named.find(name);
  if (found == b.named.end() || !found->second->IsA(MaterialClass())) Refuse(b, "no material " + name);
  if (!object->IsA(GeometryClass())) Refuse(b, "Material needs a geometry");
  auto* g = static_cast<Geometry*>(object);
  g->Ops()->SetMaterial(g, static_cast<Material*>(found->second));
}

// Checker { side, square, r, g, b, r, g, b } ; a checkerboard of side x
// side pixels in squares of `square`, the first colour at the top left,
// written as a BMP file beside the output by the picture writer and read
// back into the material's first map.
void ReadChecker(Build& b, spHandle* object) {
  if (!object->IsA(MaterialClass())) Refuse(b, "Checker needs a material");
  b.in->vtbl->ExpectListBegin(b.in);
  const INT32 side = ReadInt(b), square = ReadInt(b);
  INT32 rgb[6];
  for (INT32& c : rgb) c = ReadInt(b);
  b.in->vtbl->ExpectListEnd(b.in);
  b.in->vtbl->ExpectStatementEnd(b.in);
  if (side < 1 || side > kMaxSide || square < 1) Refuse(b, "bad checkerboard size");
  std::vector<UINT32> pixels(static_cast<size_t>(side) * side);
  for (INT32 y = 0; y < side; ++y)
    for (INT32 x = 0; x < side; ++x) {
      const INT32* c = ((x / square + y / square) % 2 == 0) ? rgb : rgb + 3;
      pixels[static_cast<size_t>(y) * side + x] =
          0xFF000000u | (UINT32(c[0]) & 255) << 16 | (UINT32(c[1]) & 255) << 8 | (UINT32(c[2]) & 255);
    }
  CHAR name[kNameRoom] = {};
  auto* material = static_cast<Material*>(object);
  material->Ops()->GetName(material, name);
  const std::string bmp = ContentEnginePath(b.outDir / (std::string(name) + ".bmp"));
  if (!WritePictureFile(b.host, bmp.c_str(), 32, 24, pixels.data(), side, side, side * 4, nullptr))
    Refuse(b, "cannot write " + bmp);
  rnTexMapClass* maps = rnTexMapClassDesc();
  rnTexMap* map = maps->Ops()->ReadPictureTexMap(maps, b.pool, bmp.c_str(), FALSE);
  if (!map) Refuse(b, "cannot read back " + bmp);
  material->Ops()->AttachMap(material, map, 0);
}

// LightMap { side, ka, kd, ks, roughness } ; a square light map that the
// device shades each frame from the lights (a grey ramp).
void ReadLightMap(Build& b, spHandle* object) {
  if (!object->IsA(MaterialClass())) Refuse(b, "LightMap needs a material");
  b.in->vtbl->ExpectListBegin(b.in);
  const INT32 side = ReadInt(b);
  mdMaterialAttrs attrs{};
  attrs.ka = ReadReal(b);
  attrs.kd = ReadReal(b);
  attrs.ks = ReadReal(b);
  attrs.roughness = ReadReal(b);
  b.in->vtbl->ExpectListEnd(b.in);
  b.in->vtbl->ExpectStatementEnd(b.in);
  if (side < 1 || side > kMaxSide) Refuse(b, "bad light map size");
  auto* material = static_cast<Material*>(object);
  material->Ops()->AttachMap(material, NewTexMap(b.pool, side, side, 32), 0);
  Material::SyncAttrs(material, FALSE);
  attrs.flags = maAutoUpdate;
  for (INT32 i = 0; i < 256; ++i)
    attrs.ramp[i] = ctIndexColor{static_cast<UINT8>(i), static_cast<UINT8>(i), static_cast<UINT8>(i), 0};
  material->Ops()->SetNthAttr(material, 0, &attrs);
}

// Tone { hertz, seconds, rate, amplitude } ; a sine of 16-bit mono PCM.
void ReadTone(Build& b, spHandle* object) {
  if (!object->IsA(SoundClass())) Refuse(b, "Tone needs a sound");
  b.in->vtbl->ExpectListBegin(b.in);
  const REAL hertz = ReadReal(b), seconds = ReadReal(b);
  const INT32 rate = ReadInt(b);
  const REAL amplitude = ReadReal(b);
  b.in->vtbl->ExpectListEnd(b.in);
  b.in->vtbl->ExpectStatementEnd(b.in);
  if (rate < 1 || rate > kMaxToneRate || !(seconds > 0.0f) || seconds > kMaxToneSeconds ||
      !(amplitude >= 0.0f && amplitude <= 1.0f) || !(hertz > 0.0f))
    Refuse(b, "bad tone");
  const INT32 samples = static_cast<INT32>(std::lround(seconds * static_cast<REAL>(rate)));
  const INT32 bytes = samples * 2;
  auto* data = static_cast<WaveData*>(b.pool->vtbl->Alloc(b.pool, sizeof(WaveData) + bytes, kSoundWaveTag));
  std::memset(data, 0, sizeof(WaveData));
  data->headerSize = sizeof(WaveData);
  data->dataSize = bytes;
  data->codec = wcPCM;
  data->channels = 1;
  data->bits = 16;
  data->rate = rate;
  data->blockAlign = 2;
  data->bytesPerSecond = rate * 2;
  auto* pcm = reinterpret_cast<UINT8*>(data + 1);
  const double pi = 3.14159265358979323846;
  for (INT32 i = 0; i < samples; ++i) {
    const double v = amplitude * 32767.0 * std::sin(2.0 * pi * hertz * i / rate);
    const auto s = static_cast<INT16>(std::lround(v));
    pcm[2 * i] = static_cast<UINT8>(s & 0xFF);
    pcm[2 * i + 1] = static_cast<UINT8>((s >> 8) & 0xFF);
  }
  auto* sound = static_cast<Sound*>(object);
  sound->soundType = sndTypeWave;
  sound->hSound = data;
}

// Key { t, rx, ry, rz, x, y, z } ; a transform key at relative time t:
// turns in degrees about x, then y, then z, then the position.
void ReadKey(Build& b, spHandle* object) {
  if (!object->IsA(BeXformClass())) Refuse(b, "Key needs a transform track");
  b.in->vtbl->ExpectListBegin(b.in);
  REAL v[7];
  for (REAL& r : v) r = ReadReal(b);
  b.in->vtbl->ExpectListEnd(b.in);
  b.in->vtbl->ExpectStatementEnd(b.in);
  mdXformKey key{};
  key.t = v[0];
  key.mat = fxIdentityMat4;
  fxMat4RotateX(key.mat, v[1]);
  fxMat4RotateY(key.mat, v[2]);
  fxMat4RotateZ(key.mat, v[3]);
  key.mat.mX = v[4];
  key.mat.mY = v[5];
  key.mat.mZ = v[6];
  auto* track = static_cast<BeXform*>(object);
  uArray* keys = track->hKeys;
  if (!keys) Refuse(b, "the track has no key array");
  if (keys->numElems > 0) {
    mdXformKey last{};
    std::memcpy(&last, keys->Ops()->GetElemPtr(keys, keys->numElems - 1), sizeof last);
    if (!(key.t > last.t)) Refuse(b, "keys must follow in time");
  }
  track->hKeys = keys->Ops()->AddElems(keys, &key, 1, nullptr);
}

void ReadObject(Build& b, const std::string& className, Object* parent);

// The statements of an object's block up to its end.
void ReadObjectBody(Build& b, spHandle* object) {
  for (;;) {
    const std::string token = Peek(b);
    if (token.empty()) Refuse(b, "the block does not end");
    if (token == "}") return;
    if (token == "Properties") {
      TypeModel* own = GetTypeModel(object);
      ReadObjectProperties(object, b.pool, b.in, own ? own : b.types);
      if (own) own->Release();
    } else if (token == "Class") {
      b.in->vtbl->ExpectName(b.in, "Class");
      CHAR cls[kNameRoom] = {};
      b.in->vtbl->ReadIdentifier(b.in, cls, sizeof cls);
      b.in->vtbl->ExpectStatementEnd(b.in);
      if (!object->IsA(ObjectClass())) Refuse(b, "only tree objects have children");
      ReadObject(b, cls, static_cast<Object*>(object));
    } else {
      b.in->vtbl->ExpectName(b.in, token.c_str());
      if (token == "Box")
        ReadBox(b, object);
      else if (token == "Matrix")
        ReadMatrixStatement(b, object);
      else if (token == "Material")
        ReadMaterialStatement(b, object);
      else if (token == "Checker")
        ReadChecker(b, object);
      else if (token == "LightMap")
        ReadLightMap(b, object);
      else if (token == "Tone")
        ReadTone(b, object);
      else if (token == "Key")
        ReadKey(b, object);
      else if (token == "Master" && b.content && object->IsA(ObjectClass())) {
        b.in->vtbl->ExpectStatementEnd(b.in);
        b.master = static_cast<Object*>(object);
      } else {
        Refuse(b, "unknown statement " + token);
      }
    }
  }
}

// CLASS NAME { ... } ; one object of the class, named; a child of parent,
// or a model of the package at the top level.
void ReadObject(Build& b, const std::string& className, Object* parent) {
  CHAR name[kNameRoom] = {};
  b.in->vtbl->ReadBlockBegin(b.in, className.c_str(), name, sizeof name);
  spClassTable* classes = b.host->GetSpClassTable();
  spClass* cls = classes->Ops()->FindClassByName(classes, className.c_str());
  if (!cls) Refuse(b, "no class " + className);
  if (b.named.count(name)) Refuse(b, std::string("a second object ") + name);
  spHandle* object = cls->vtbl->New(cls, b.pool);
  if (!object) Refuse(b, "cannot make " + className);
  if (object->IsA(ObjectClass())) {
    auto* o = static_cast<Object*>(object);
    o->Ops()->SetName(o, name);
  }
  b.named[name] = object;
  ReadObjectBody(b, object);
  b.in->vtbl->ReadBlockEnd(b.in);
  if (parent) {
    static_cast<Object*>(object)->Ops()->Attach(static_cast<Object*>(object), parent);
  } else if (object != b.master) {
    b.pool->root2 = b.pool->root2->Ops()->AddModel(b.pool->root2, object);
  }
}

// ---- Top-level statements ----------------------------------------------------------

// Script "FILE" ; compiled into the package (its classes travel in the
// Script object of the model list).
void ReadScript(Build& b) {
  b.in->vtbl->ExpectName(b.in, "Script");
  const std::string file = ReadString(b);
  b.in->vtbl->ExpectStatementEnd(b.in);
  if (!b.script) {
    spClass* cls = ScriptClass();
    b.script = static_cast<Script*>(cls->vtbl->New(cls, b.pool));
    b.script->Ops()->SetName(b.script, "Scripts");
    b.pool->root2 = b.pool->root2->Ops()->AddModel(b.pool->root2, b.script);
  }
  const std::string path = ContentEnginePath(b.sourceDir / file);
  if (!CompileScriptSource({b.pool, "content", b.script, nullptr}, path.c_str(), scLocLocal, nullptr))
    Refuse(b, "the script " + file + " does not compile");
}

// Project { title, "..", authorName, "..", authorCopyright, "..", windowWidth, N,
// windowHeight, N, mainURL, ".." } ; what the content file's header carries.
void ReadProject(Build& b) {
  b.in->vtbl->ExpectName(b.in, "Project");
  b.in->vtbl->ExpectListBegin(b.in);
  for (;;) {
    std::string key = Peek(b);
    if (key == ",") {
      CHAR skip[8];
      b.in->vtbl->ReadToken(b.in, skip, sizeof skip);
      continue;
    }
    if (key == "}" || key.empty()) break;
    CHAR field[kNameRoom] = {};
    b.in->vtbl->ReadIdentifier(b.in, field, sizeof field);
    key = field;
    if (Peek(b) == ",") {
      CHAR skip[8];
      b.in->vtbl->ReadToken(b.in, skip, sizeof skip);
    }
    if (key == "title")
      b.project.title = AddString(b.pool, ReadString(b));
    else if (key == "authorName")
      b.project.authorName = AddString(b.pool, ReadString(b));
    else if (key == "authorCopyright")
      b.project.authorCopyright = AddString(b.pool, ReadString(b));
    else if (key == "components")
      b.project.components = AddString(b.pool, ReadString(b));
    else if (key == "windowWidth")
      b.project.windowWidth = ReadInt(b);
    else if (key == "windowHeight")
      b.project.windowHeight = ReadInt(b);
    else if (key == "mainURL")
      b.mainUrl = ReadString(b);
    else
      Refuse(b, "unknown project field " + key);
  }
  b.in->vtbl->ExpectListEnd(b.in);
  b.in->vtbl->ExpectStatementEnd(b.in);
  b.content = true;
}

// The whole source, statement by statement.
void ReadSource(Build& b) {
  for (;;) {
    const std::string token = Peek(b);
    if (token.empty()) return;
    if (token == "Script") {
      ReadScript(b);
    } else if (token == "Project") {
      ReadProject(b);
    } else if (token == "Class") {
      b.in->vtbl->ExpectName(b.in, "Class");
      CHAR cls[kNameRoom] = {};
      b.in->vtbl->ReadIdentifier(b.in, cls, sizeof cls);
      b.in->vtbl->ExpectStatementEnd(b.in);
      ReadObject(b, cls, nullptr);
    } else {
      Refuse(b, "unknown statement " + token);
    }
  }
}

// ---- Output --------------------------------------------------------------------------

// The content file: the built pool with a document naming the main URL.
void WriteContentFile(Build& b, const std::string& out) {
  if (!b.master) Refuse(b, "a content file needs its master record");
  ContentWriteContentFile(b.host, b.pool, b.master, &b.project, b.mainUrl, out, &b.lastError);
}

void KcontentPrint(spInstance*, const CHAR* text, void*) { std::fputs(text, stderr); }

int KcontentRun(const std::string& source, const std::string& out, bool debug) {
  BuilderHost* host = OpenBuilderHost(0);
  if (!host || !host->builderPrefs) {
    std::fprintf(stderr, "kcontent: the engine does not start\n");
    CloseBuilderHost(host);
    return 1;
  }
  // The host has no application object, so its preferences are never
  // written back: the run's setting stays with the run.
  host->builderPrefs->debugWeb = debug ? TRUE : FALSE;
  SetHostOutputHook(&KcontentPrint, nullptr, nullptr, nullptr);
  Build b;
  b.host = host;
  b.sourceDir = std::filesystem::path(source).parent_path();
  b.outDir = std::filesystem::path(out).parent_path();
  if (b.outDir.empty()) b.outDir = ".";
  INT32 code = 0;
  trText text(host);
  b.in = &text;
  exTRY {
    if (!LoadTypeSymbols(host->pool)) {
      b.lastError = "no engine declarations";
      exTHROW(exErrFileCorrupt);
    }
    b.types = TypeModel::Create(host->pool, scLocSystem, nullptr);
    mmSys* mm = host->GetMmSys();
    b.pool = mm->vtbl->NewPool(mm);
    StrTableClassDesc()->vtbl->New(StrTableClassDesc(), b.pool);
    spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), b.pool);
    ModelArrayClassDesc()->vtbl->New(ModelArrayClassDesc(), b.pool);
    text.OpenRead(ContentEnginePath(source).c_str());
    ReadSource(b);
    if (b.content)
      WriteContentFile(b, out);
    else
      ContentWriteWebPackage(b.host, b.pool, out, &b.lastError);
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  if (code) {
    const CHAR* what = exErrorText(code);
    std::fprintf(stderr, "kcontent: %s: error %d %s%s%s\n", source.c_str(), code, what ? what : "",
                 b.lastError.empty() ? "" : ": ", b.lastError.c_str());
  }
  // The compiled classes and the package's pool go before the host: the
  // classes' verified code lives outside the engine's heap. A content
  // file's pool went with its package file.
  if (b.script) b.script->vtbl->Release(b.script);
  if (b.pool && !b.content) b.pool->vtbl->Release(b.pool);
  if (b.types) b.types->Release();
  SetHostOutputHook(nullptr, nullptr, nullptr, nullptr);
  CloseBuilderHost(host);
  return code;
}

}  // namespace

constexpr const char* kKcontentUsage =
    "usage: kcontent [--debug] SOURCE OUT\n"
    "       kcontent --help | -h | --version\n"
    "  --debug  keep the scripts' debugging records and symbol tables\n";

int main(int argc, char** argv) {
  if (AnswerProgramInfo(argc, argv, "kcontent", kKcontentUsage, kEngineVersion)) return 0;
  InstallEngineConfiguration();  // the tool's composition root: the engine's part alone
  const bool debug = argc > 1 && std::strcmp(argv[1], "--debug") == 0;
  const int first = debug ? 2 : 1;
  if (argc - first != 2) {
    std::fputs(kKcontentUsage, stderr);
    return 4;
  }
  const std::string source = argv[first], out = argv[first + 1];
  return platform::RunOnLowStack([&] { return KcontentRun(source, out, debug); });
}

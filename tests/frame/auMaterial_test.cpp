// The material unit on pictures ImageMagick made (tests/data/mesh): a
// numbered sequence read as a chain of maps (and one whose number runs out
// of room ending), the crop question, the JPEG alpha question, two
// geometries sharing a material written once and read back (pictures
// referenced and embedded), missing pictures, the locate-file dialog's
// answers, an Embed block longer than its file, and cropping a material.
#include "frame/auMaterial.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "builder/blDoc.h"
#include "builder/blObject.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/picture/Picture.h"
#include "core/scene/meshes/Material.h"
#include "core/text/trText.h"
#include "frame/HostInFolder.h"
#include "frame/UnitFileText.h"
#include "frame/auClassOps.h"
#include "frame/auGeometry.h"
#include "frame/auPoly.h"
#include "frame/auToolAccess.h"
#include "frame/frBuilderAccess.h"
#include "frame/frObjectClass.h"

namespace material_unit_test {

namespace fs = std::filesystem;

// The answers the tests give the application's questions, and the
// questions asked.
struct Answers {
  std::deque<INT32> yesNo;
  std::vector<std::string> asked;
  INT32 locate = 1;
  std::string located;
  INT32 locateAsked = 0;
};
Answers& TheAnswers() {
  static Answers answers;
  return answers;
}

INT32 AnswerYesNo(const CHAR* text) {
  Answers& a = TheAnswers();
  a.asked.emplace_back(text);
  if (a.yesNo.empty()) return 0;
  const INT32 answer = a.yesNo.front();
  a.yesNo.pop_front();
  return answer;
}

INT32 AnswerLocate(const CHAR*, const CHAR*, CHAR* path) {
  Answers& a = TheAnswers();
  ++a.locateAsked;
  if (a.locate == blLocateFound) std::snprintf(path, 260, "%s", a.located.c_str());
  return a.locate;
}

class MaterialTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("aumaterial-", &dir_);
    ASSERT_NE(host_, nullptr);
    host_->Ops()->LoadScriptTypes(host_, host_->pool);
    TheAnswers() = Answers{};
    tool_ = ToolAccess();
    tool_.AskYesNo = AnswerYesNo;
    previousTool_ = SetToolAccess(&tool_);
    app_ = blAppAccess{AnswerLocate, nullptr, nullptr};
    previousApp_ = GetBuilderAppAccess();
    SetBuilderAppAccess(&app_);
    for (const char* name :
         {"brick001.bmp", "brick002.bmp", "brick003.bmp", "wall100x64.tga", "brick_alpha.tga"})
      fs::copy_file(fs::path(KEMRA_MESH_DATA) / name, dir_ / name);
  }
  void TearDown() override {
    SetBuilderAppAccess(previousApp_);
    SetToolAccess(previousTool_);
    for (frObject* o : made_) o->Ops()->HDispose(o);
    CloseHostInFolder(host_, dir_);
  }

  spClass* Find(const CHAR* name) {
    spClassTable* classes = host_->GetSpClassTable();
    return classes->Ops()->FindClassByName(classes, name);
  }
  auObject* NewUnit(const CHAR* className) {
    auObject* unit =
        auClassOps::NewUnit(static_cast<auClass*>(Find(className)), nullptr, host_->pool, nullptr);
    if (unit) made_.push_back(unit);
    return unit;
  }
  auMaterial* NewMaterial(const CHAR* name) {
    auto* material = static_cast<auMaterial*>(NewUnit("auMaterial"));
    material->Ops()->SetName(material, name);
    return material;
  }
  // The material's maps read from file (a sequence when it is one).
  auMaterial* MaterialFrom(const CHAR* name, const CHAR* file) {
    auMaterial* material = NewMaterial(name);
    material->Ops()->SetFilename(material, file);
    uArray* names = nullptr;
    material->MatOps()->LoadTextureList(material, nullptr, &names, file, FALSE);
    if (names) names->vtbl->Release(names);
    return material;
  }
  INT32 LiveMaps() {
    INT32 n = 0;
    PoolIterator walk(host_->pool, rnTexMapClassDesc(), 0);
    while (walk.Next()) ++n;
    return n;
  }
  std::vector<std::string> Names(uArray* names) {
    std::vector<std::string> out;
    StrTable* strings = StrTableOfPool(host_->pool);
    for (INT32 i = 0; names && i < names->numElems; ++i) {
      CHAR text[260] = "";
      strings->Ops()->Get(strings, *static_cast<strHandle*>(names->Ops()->GetElemPtr(names, i)), text, 260);
      out.emplace_back(text);
    }
    return out;
  }
  // A name list of the host's pool.
  uArray* NameList(const std::vector<std::string>& texts) {
    uArray* names = NewArray(uArrayClassDesc(), host_->pool, 8, sizeof(strHandle), 0);
    StrTable* strings = StrTableOfPool(host_->pool);
    for (const std::string& t : texts) {
      strHandle h = 0;
      strings->Ops()->Add(strings, t.c_str(), &h);
      names = uArray::AddOne(names, h, nullptr);
    }
    return names;
  }
  // ReadTextureList under an error frame: the maps and the code raised.
  rnTexMap* ReadList(auMaterial* material, trStruct* stream, uArray** names, const CHAR* file, BOOL crop,
                     INT32* code) {
    rnTexMap* maps = nullptr;
    *code = 0;
    message_[0] = 0;
    exTRY {
      maps = material->MatOps()->ReadTextureList(material, stream, host_->pool, names, file, crop);
      exPopTry(FALSE);
    }
    exCATCH {
      *code = exGetErrorCode();
      exGetErrorMessage(message_, sizeof message_);
      exPopTry(FALSE);
    }
    exEND
    return maps;
  }
  // Writes the units' records under a geometry file header into K:\name.
  void WriteRecords(const std::vector<frObject*>& units, const CHAR* name, UINT32 flags) {
    EXPECT_EQ(WriteTextFile(host_, std::string("K:\\") + name,
                            [&](trText* out) {
                              trStruct::WriteFileHeader(out, kGeometryFileKind, kGeometryFileVersion);
                              WriteArgs args{out, flags, 0x3F800000u};
                              for (frObject* u : units) {
                                u->Ops()->WriteTagBegin(u, &args);
                                u->Ops()->Write(u, &args);
                                u->Ops()->WriteTagEnd(u, &args);
                              }
                            }),
              0)
        << "write error";
  }
  // Reads the records of K:\name; the code raised, 0 when none.
  INT32 ReadRecords(const CHAR* name, UINT32 flags) {
    frObjectClass* readers = frObjectClassDesc();
    trText in(host_);
    INT32 code = 0;
    exTRY {
      in.OpenRead((std::string("K:\\") + name).c_str());
      if (readers->Ops()->ReadFileStart(readers, &in, kGeometryFileKind, kGeometryFileLowestVersion,
                                        kGeometryFileVersion)) {
        ReadArgs args{&in, host_->pool, nullptr, flags};
        readers->Ops()->ReadObjectList(readers, &args);
      }
      exPopTry(FALSE);
    }
    exCATCH {
      code = exGetErrorCode();
      exGetErrorMessage(message_, sizeof message_);
      exPopTry(FALSE);
    }
    exEND
    return code;
  }
  std::string Text(const CHAR* name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The pool's units of a class, by name.
  frObject* UnitNamed(const CHAR* className, const CHAR* name) {
    PoolIterator walk(host_->pool, Find(className), 0);
    while (spHandle* u = walk.Next()) {
      auto* unit = static_cast<frObject*>(u);
      CHAR n[64] = "";
      unit->Ops()->GetName(unit, n);
      if (std::strcmp(n, name) == 0) return unit;
    }
    return nullptr;
  }

  BuilderHost* host_ = nullptr;
  fs::path dir_;
  auToolAccess tool_{};
  const auToolAccess* previousTool_ = nullptr;
  blAppAccess app_{};
  const blAppAccess* previousApp_ = nullptr;
  std::vector<frObject*> made_;
  CHAR message_[260] = "";  // the message of the error ReadList caught
};

TEST_F(MaterialTest, NumberedSequenceLoadsAsChainOfThree) {
  auMaterial* material = NewMaterial("Brick");
  uArray* names = nullptr;
  material->MatOps()->LoadTextureList(material, nullptr, &names, "K:\\brick001.bmp", FALSE);
  EXPECT_EQ(material->MatOps()->GetNumMaps(material), 3);
  EXPECT_EQ(Names(names),
            (std::vector<std::string>{"K:\\brick001.bmp", "K:\\brick002.bmp", "K:\\brick003.bmp"}));
  // Each frame is its own picture.
  rnTexMap* first = material->MatOps()->GetTexMap(material, 0);
  rnTexMap* third = material->MatOps()->GetTexMap(material, 2);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(first->txWidth, 32);
  EXPECT_NE(
      std::memcmp(first->Data(), third->Data(), static_cast<size_t>(first->txRowBytes) * first->txHeight), 0);
  if (names) names->vtbl->Release(names);
}

// The next name of a sequence whose number no longer fits the path is the
// name just read: the sequence ends there (it read the same picture
// forever).
TEST_F(MaterialTest, SequenceEndsWhereTheNumberRunsOutOfRoom) {
  const std::string stem(247, 'w');  // "K:\" + stem + digit + ".bmp" = 255 characters
  for (int i = 1; i <= 9; ++i)
    fs::copy_file(dir_ / "brick001.bmp", dir_ / (stem + std::to_string(i) + ".bmp"));
  auMaterial* material = NewMaterial("Wall");
  uArray* names = nullptr;
  INT32 code = 0;
  rnTexMap* maps = ReadList(material, nullptr, &names, ("K:\\" + stem + "1.bmp").c_str(), FALSE, &code);
  EXPECT_EQ(code, 0);
  ASSERT_NE(maps, nullptr);
  EXPECT_EQ(maps->Ops()->GetNumMaps(maps), 9);
  EXPECT_EQ(Names(names).size(), 9u);
  maps->Ops()->DisposeTextureList(maps);
  if (names) names->vtbl->Release(names);
}

TEST_F(MaterialTest, CropQuestionOnlyWithCrop) {
  TheAnswers().yesNo = {1};
  rnTexMap* cropped = auMaterial::ReadTextureFile(host_->pool, "K:\\wall100x64.tga", TRUE);
  ASSERT_NE(cropped, nullptr);
  EXPECT_EQ(TheAnswers().asked.size(), 1u);
  EXPECT_EQ(cropped->txWidth, 64);
  EXPECT_EQ(cropped->txHeight, 64);
  cropped->vtbl->Release(cropped);

  rnTexMap* whole = auMaterial::ReadTextureFile(host_->pool, "K:\\wall100x64.tga", FALSE);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(TheAnswers().asked.size(), 1u);
  EXPECT_EQ(whole->txWidth, 100);
  whole->vtbl->Release(whole);

  // A power-of-two picture is not asked about; a refused crop raises 24.
  rnTexMap* even = auMaterial::ReadTextureFile(host_->pool, "K:\\brick001.bmp", TRUE);
  ASSERT_NE(even, nullptr);
  even->vtbl->Release(even);
  EXPECT_EQ(TheAnswers().asked.size(), 1u);
  TheAnswers().yesNo = {0};
  INT32 code = 0;
  exTRY {
    auMaterial::ReadTextureFile(host_->pool, "K:\\wall100x64.tga", TRUE);
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  EXPECT_EQ(code, exErrCancelled);
  EXPECT_EQ(TheAnswers().asked.size(), 2u);
}

TEST_F(MaterialTest, JpegSaveAsksAboutAlpha) {
  struct Case {
    INT32 answer;
    BOOL alphaLeft;
  };
  for (const Case c : {Case{1, FALSE}, Case{0, TRUE}}) {
    SCOPED_TRACE(c.answer);
    TheAnswers() = Answers{};
    TheAnswers().yesNo = {c.answer};
    auMaterial* material = NewMaterial("Glass");
    material->MatOps()->LoadTexture(material, "K:\\brick_alpha.tga", FALSE);
    rnTexMap* map = material->MatOps()->GetTexMap(material, 0);
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->HasAlpha());
    // Another type keeps its alpha without a question.
    material->MatOps()->SaveTexture(material, "K:\\glass.tga", 0);
    EXPECT_TRUE(TheAnswers().asked.empty());
    material->MatOps()->SaveTexture(material, "K:\\glass.jpg", 0);
    ASSERT_EQ(TheAnswers().asked.size(), 1u);
    EXPECT_EQ(TheAnswers().asked[0], "Save texture as JPEG and lose Alpha channel data?");
    EXPECT_EQ(map->HasAlpha(), c.alphaLeft);
    CHAR file[260];
    material->Ops()->GetFilename(material, file);
    EXPECT_STREQ(file, "K:\\glass.jpg");
    // The saved file reads back through the engine's JPEG reader.
    INT32 depth = 0, width = 0, height = 0;
    ASSERT_TRUE(GetPictureFileInfo(host_, "K:\\glass.jpg", &depth, &width, &height));
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    rnTexMap* back = auMaterial::ReadTextureFile(host_->pool, "K:\\glass.jpg", FALSE);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->txWidth, 32);
    back->vtbl->Release(back);
  }
}

// Two meshes sharing a material: its record once, a "Material" reference
// the second time; read back, both meshes use one material with its three
// maps, found again from the picture file or taken from the embedded
// blocks.
TEST_F(MaterialTest, SharedMaterialWrittenOnceAndReadBack) {
  struct Case {
    const CHAR* file;
    UINT32 writeFlags;
    UINT32 readFlags;
    INT32 embeds;
  };
  for (const Case c : {Case{"refer.mdl", 0, 0, 0}, Case{"embed.mdl", wfEmbedFiles, rfReadEmbeds, 3}}) {
    SCOPED_TRACE(c.file);
    auMaterial* material = MaterialFrom("BrickMat", "K:\\brick001.bmp");
    auto* first = static_cast<auGeometry*>(NewUnit("auPoly"));
    auto* second = static_cast<auGeometry*>(NewUnit("auPoly"));
    first->Ops()->SetName(first, "First");
    second->Ops()->SetName(second, "Second");
    first->GeoOps()->SetMaterial(first, material);
    second->GeoOps()->SetMaterial(second, material);
    EXPECT_EQ(material->GetUseCount(), 2);
    WriteRecords({first, second}, c.file, c.writeFlags);
    const std::string text = Text(c.file);
    const auto count = [&](const std::string& pattern) {
      const std::regex re(pattern);
      return std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator());
    };
    EXPECT_EQ(count("auMaterial \"?BrickMat\"?\\s"), 1);
    EXPECT_EQ(count("\\bMaterial \"BrickMat\"\\s*;"), 1);
    EXPECT_EQ(count("Embed \"?PICT\"?\\s"), c.embeds);

    for (frObject* o : made_) o->Ops()->HDispose(o);
    made_.clear();
    ASSERT_EQ(ReadRecords(c.file, c.readFlags), 0);
    auto* readFirst = static_cast<auGeometry*>(UnitNamed("auPoly", "First"));
    auto* readSecond = static_cast<auGeometry*>(UnitNamed("auPoly", "Second"));
    ASSERT_NE(readFirst, nullptr);
    ASSERT_NE(readSecond, nullptr);
    auMaterial* read = readFirst->GeoOps()->GetMaterial(readFirst);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(readSecond->GeoOps()->GetMaterial(readSecond), read);
    EXPECT_EQ(read->MatOps()->GetNumMaps(read), 3);
    EXPECT_EQ(read->GetUseCount(), 2);
    made_ = {readFirst, readSecond, read};
    for (frObject* o : made_) o->Ops()->HDispose(o);
    made_.clear();
  }
}

TEST_F(MaterialTest, MissingPictures) {
  auMaterial* material = NewMaterial("Gone");
  // The only map missing: 10 with its name.
  uArray* only = NameList({"K:\\gone.bmp"});
  INT32 code = 0;
  EXPECT_EQ(ReadList(material, nullptr, &only, "", FALSE, &code), nullptr);
  EXPECT_EQ(code, exErrFileNotFound);
  EXPECT_STREQ(message_, "K:\\gone.bmp");
  only->vtbl->Release(only);
  // A second map missing: its line is written and its name dropped.
  uArray* two = NameList({"K:\\brick001.bmp", "K:\\gone.bmp"});
  rnTexMap* maps = ReadList(material, nullptr, &two, "", FALSE, &code);
  EXPECT_EQ(code, 0);
  ASSERT_NE(maps, nullptr);
  EXPECT_EQ(maps->Ops()->GetNumMaps(maps), 1);
  EXPECT_EQ(Names(two), (std::vector<std::string>{"K:\\brick001.bmp"}));
  maps->Ops()->DisposeTextureList(maps);
  two->vtbl->Release(two);
  // A sequence's first picture missing: 10.
  uArray* none = nullptr;
  EXPECT_EQ(ReadList(material, nullptr, &none, "K:\\gone001.bmp", FALSE, &code), nullptr);
  EXPECT_EQ(code, exErrFileNotFound);
  if (none) none->vtbl->Release(none);
}

// A picture that moved and is not found beside the file being read: the
// locate dialog's cancel raises 24, skip leaves it missing (only map: 10),
// a chosen file is read and its name kept.
TEST_F(MaterialTest, LocateDialogAnswers) {
  std::ofstream(dir_ / "scene.mdl", std::ios::binary)
      << "File Geometry\r\n{\r\n\tfileVersion 202;\r\n\tversion { 5, 0 } ;\r\n\tauthor \"test\";\r\n"
         "\tcopyright \"\";\r\n};\r\n";
  auMaterial* material = NewMaterial("Moved");
  struct Case {
    INT32 answer;
    INT32 code;
    INT32 maps;
  };
  for (const Case c : {Case{blLocateCancel, exErrCancelled, 0}, Case{blLocateSkip, exErrFileNotFound, 0},
                       Case{blLocateFound, 0, 1}}) {
    SCOPED_TRACE(c.answer);
    TheAnswers().locate = c.answer;
    TheAnswers().located = "K:\\brick002.bmp";
    TheAnswers().locateAsked = 0;
    trText in(host_);
    in.OpenRead("K:\\scene.mdl");
    uArray* names = NameList({"K:\\away\\brick002.bmp"});
    INT32 code = 0;
    rnTexMap* maps = ReadList(material, &in, &names, "", FALSE, &code);
    EXPECT_EQ(TheAnswers().locateAsked, 1);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(maps ? maps->Ops()->GetNumMaps(maps) : 0, c.maps);
    if (c.maps) EXPECT_EQ(Names(names), (std::vector<std::string>{"K:\\brick002.bmp"}));
    if (maps) maps->Ops()->DisposeTextureList(maps);
    names->vtbl->Release(names);
  }
  // FindFile itself: skip answers FALSE; a file beside the one read is
  // found without a question.
  TheAnswers().locate = blLocateSkip;
  TheAnswers().locateAsked = 0;
  trText in(host_);
  in.OpenRead("K:\\scene.mdl");
  CHAR found[260] = "";
  EXPECT_FALSE(material->MatOps()->FindFile(material, &in, "K:\\away\\brick009.bmp", found));
  EXPECT_EQ(TheAnswers().locateAsked, 1);
  EXPECT_TRUE(material->MatOps()->FindFile(material, &in, "K:\\brick003.bmp", found));
  EXPECT_STREQ(found, "K:\\brick003.bmp");
  EXPECT_EQ(TheAnswers().locateAsked, 1);
}

// An Embed block whose length runs past the end of the file raises 12, and
// the maps read before it are released.
TEST_F(MaterialTest, EmbedLongerThanFileRaises12) {
  auMaterial* material = MaterialFrom("Long", "K:\\brick001.bmp");
  auto* mesh = static_cast<auGeometry*>(NewUnit("auPoly"));
  mesh->GeoOps()->SetMaterial(mesh, material);
  WriteRecords({mesh}, "long.mdl", wfEmbedFiles);
  for (frObject* o : made_) o->Ops()->HDispose(o);
  made_.clear();
  std::string text = Text("long.mdl");
  // The third block's length field (12 characters after its "{").
  size_t at = 0;
  for (int i = 0; i < 3; ++i) at = text.find("Embed PICT", at + 1);
  ASSERT_NE(at, std::string::npos);
  at = text.find('{', at) + 1;
  text.replace(at, 12, " 99999999   ");
  std::ofstream(dir_ / "long.mdl", std::ios::binary) << text;
  const INT32 before = LiveMaps();
  EXPECT_EQ(ReadRecords("long.mdl", rfReadEmbeds), exErrFileCorrupt);
  EXPECT_EQ(LiveMaps(), before);
}

TEST_F(MaterialTest, CropTexturesAsksAndCrops) {
  struct Case {
    INT32 answer;
    BOOL result;
    INT32 width;
  };
  for (const Case c : {Case{0, FALSE, 100}, Case{1, TRUE, 64}}) {
    SCOPED_TRACE(c.answer);
    TheAnswers() = Answers{};
    TheAnswers().yesNo = {c.answer};
    auMaterial* material = MaterialFrom("Wall", "K:\\wall100x64.tga");
    ASSERT_EQ(material->MatOps()->GetTexMap(material, 0)->txWidth, 100);
    EXPECT_EQ(material->MatOps()->CropTextures(material), c.result);
    EXPECT_EQ(TheAnswers().asked.size(), 1u);
    EXPECT_EQ(material->MatOps()->GetTexMap(material, 0)->txWidth, c.width);
    EXPECT_EQ(material->GetCrop(), c.result);
    // Nothing left to crop: no question.
    if (c.result) {
      EXPECT_TRUE(material->MatOps()->CropTextures(material));
      EXPECT_EQ(TheAnswers().asked.size(), 1u);
    }
  }
}

// The unit-file fuzzer's material seeds: a material after the word
// "Embed" named after its mesh with its two embedded pictures; material
// records whose pictures are missing reported and left out, a record of a
// material the pool holds merged into it (its embedded block passed over);
// an Embed block longer than the file raising 12.
TEST_F(MaterialTest, FuzzSeedsRead) {
  const fs::path seeds = fs::path(KEMRA_MESH_DATA) / "../fuzz/unitfile";
  for (const char* name : {"material_embedded.mdl", "material_records.mdl", "material_embed_too_long.mdl"})
    fs::copy_file(seeds / name, dir_ / name);
  const INT32 before = LiveMaps();
  ASSERT_EQ(ReadRecords("material_embedded.mdl", 0), 0) << message_;
  auto* skinned = static_cast<auGeometry*>(UnitNamed("auPoly", "Skinned"));
  ASSERT_NE(skinned, nullptr);
  auMaterial* skin = skinned->GeoOps()->GetMaterial(skinned);
  ASSERT_NE(skin, nullptr);
  CHAR name[64] = "";
  skin->Ops()->GetName(skin, name);
  EXPECT_STREQ(name, "SkinnedMat");
  EXPECT_EQ(skin->MatOps()->GetNumMaps(skin), 2);
  EXPECT_TRUE(skin->GetCrop());
  EXPECT_EQ(skin->compressOptions.jpegQuality, 80);
  made_ = {skinned, skin};

  ASSERT_EQ(ReadRecords("material_records.mdl", 0), 0) << message_;
  auto* painted = static_cast<auGeometry*>(UnitNamed("auPoly", "Painted"));
  auto* other = static_cast<auGeometry*>(UnitNamed("auPoly", "Other"));
  auto* paint = static_cast<auMaterial*>(UnitNamed("auMaterial", "Paint"));
  ASSERT_NE(painted, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(paint, nullptr);
  EXPECT_EQ(painted->GeoOps()->GetMaterial(painted), paint);
  EXPECT_EQ(other->GeoOps()->GetMaterial(other), paint);
  auto* lost = static_cast<auGeometry*>(UnitNamed("auPoly", "Lost"));
  ASSERT_NE(lost, nullptr);
  EXPECT_EQ(lost->GeoOps()->GetMaterial(lost), nullptr);
  EXPECT_EQ(UnitNamed("auMaterial", "Fresh"), nullptr);
  made_.insert(made_.end(), {painted, other, lost, paint});
  for (frObject* o : made_) o->Ops()->HDispose(o);
  made_.clear();
  EXPECT_EQ(LiveMaps(), before);

  EXPECT_EQ(ReadRecords("material_embed_too_long.mdl", 0), exErrFileCorrupt);
  EXPECT_EQ(LiveMaps(), before);
}

// Update 3 of a material goes to the geometries that use it, not to the
// material's own listeners; its size counts its maps' bytes.
TEST_F(MaterialTest, ChangeReachesItsGeometriesAndSizeCountsMaps) {
  static std::vector<std::pair<frObject*, INT32>> notices;
  notices.clear();
  const frUpdateSink previous = frObject::GetUpdateSink();
  frObject::SetUpdateSink([](frObject* o, INT32 reason, INT32) { notices.emplace_back(o, reason); });
  auMaterial* material = MaterialFrom("Shared", "K:\\brick001.bmp");
  auto* user = static_cast<auGeometry*>(NewUnit("auPoly"));
  auto* other = static_cast<auGeometry*>(NewUnit("auPoly"));
  user->GeoOps()->SetMaterial(user, material);
  notices.clear();
  material->Ops()->SendUpdate(material, frUpdChanged, 0);
  frObject::SetUpdateSink(previous);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].first, user);
  EXPECT_EQ(notices[0].second, frUpdChanged);
  (void)other;
  // Three 32 x 32 maps of 4 bytes a pixel beside the engine object.
  EXPECT_EQ(material->MatOps()->GetTotalSize(material), 3 * 32 * 32 * 4);
  EXPECT_GE(material->UnitOps()->GetSize(material), static_cast<UINT32>(3 * 32 * 32 * 4 + sizeof(Material)));
}

// Bound under a mesh, a material becomes the mesh's and leaves the tree.
TEST_F(MaterialTest, BoundUnderAMeshBecomesItsMaterial) {
  auto* mesh = static_cast<auGeometry*>(NewUnit("auPoly"));
  auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(Find("auMaterial")), mesh, host_->pool, nullptr);
  ASSERT_NE(unit, nullptr);
  made_.push_back(unit);
  auto* material = static_cast<auMaterial*>(unit);
  EXPECT_EQ(mesh->GeoOps()->GetMaterial(mesh), material);
  EXPECT_EQ(material->Ops()->GetUpObj(material), nullptr);
  EXPECT_EQ(mesh->Ops()->GetDownObj(mesh), nullptr);
  EXPECT_EQ(material->GetUseCount(), 1);
}

// A picture file added without a material makes a new material named after
// it, with the file as its own.
TEST_F(MaterialTest, AddFileMakesAMaterialNamedAfterThePicture) {
  INT32 position = 0;
  auMaterial::AddFile(host_->pool, nullptr, &position, "K:\\wall100x64.tga");
  auto* made = static_cast<auMaterial*>(UnitNamed("auMaterial", "wall100x64"));
  ASSERT_NE(made, nullptr);
  made_.push_back(made);
  EXPECT_EQ(made->MatOps()->GetNumMaps(made), 1);
  CHAR file[260];
  made->Ops()->GetFilename(made, file);
  EXPECT_STREQ(file, "K:\\wall100x64.tga");
  // A file that is not there adds nothing.
  auMaterial::AddFile(host_->pool, nullptr, &position, "K:\\none.tga");
  EXPECT_EQ(UnitNamed("auMaterial", "none"), nullptr);
}

// Saving every map under a name chosen in the save dialog: the names
// after the first count up from it, and the first becomes the unit's file.
TEST_F(MaterialTest, SaveTextureListNumbersTheNames) {
  tool_.AskSaveFile = [](const CHAR* title, const CHAR*, CHAR* path) -> BOOL {
    TheAnswers().asked.emplace_back(title);
    std::snprintf(path, 260, "K:\\copy01.bmp");
    return TRUE;
  };
  auMaterial* material = MaterialFrom("Copied", "K:\\brick001.bmp");
  material->MatOps()->UISaveTextureList(material);
  EXPECT_EQ(TheAnswers().asked, (std::vector<std::string>{"Save Material As"}));
  for (const char* name : {"copy01.bmp", "copy02.bmp", "copy03.bmp"})
    EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  CHAR file[260];
  material->Ops()->GetFilename(material, file);
  EXPECT_STREQ(file, "K:\\copy01.bmp");
  rnTexMap* back = auMaterial::ReadTextureFile(host_->pool, "K:\\copy03.bmp", FALSE);
  ASSERT_NE(back, nullptr);
  rnTexMap* third = material->MatOps()->GetTexMap(material, 2);
  EXPECT_EQ(
      std::memcmp(back->Data(), third->Data(), static_cast<size_t>(third->txRowBytes) * third->txHeight), 0);
  back->vtbl->Release(back);
}

// A "Material" statement naming a material the pool does not hold takes the
// one the project document loads.
TEST_F(MaterialTest, MaterialStatementTakesTheDocumentsMaterial) {
  static auMaterial* loaded = nullptr;
  static blDoc* doc = nullptr;
  fs::create_directories(dir_ / "proj");
  doc = blDoc::Create(host_, "K:\\proj\\game.bld");
  ASSERT_NE(doc, nullptr);
  mmSys* mm = host_->GetMmSys();
  Pool* other = mm->vtbl->NewPool(mm);
  auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(Find("auMaterial")), nullptr, other, nullptr);
  ASSERT_NE(unit, nullptr);
  loaded = static_cast<auMaterial*>(unit);
  loaded->Ops()->SetName(loaded, "Stone");
  frBuilderAccess access = FrameBuilderAccess();
  access.GetBlDoc = [](auObject*) -> blDoc* { return doc; };
  access.LoadModel = [](blDoc*, spClass*, const CHAR* name) -> spHandle* {
    return std::strcmp(name, "Stone") == 0 ? loaded->itsMdObj.get() : nullptr;
  };
  const frBuilderAccess* previous = SetFrameBuilderAccess(&access);
  std::ofstream(dir_ / "stone.mdl", std::ios::binary)
      << "File Geometry\r\n{\r\n\tfileVersion 202;\r\n\tversion { 5, 0 } ;\r\n\tauthor \"test\";\r\n"
         "\tcopyright \"\";\r\n};\r\nauPoly Wall\r\n{\r\n\tClass { \"auPoly\", \"Poly\" } ;\r\n"
         "\tProperties { } ;\r\n\tProperties { } ;\r\n\tBounds { } ;\r\n\tMaterial \"Stone\";\r\n};\r\n";
  const INT32 code = ReadRecords("stone.mdl", 0);
  SetFrameBuilderAccess(previous);
  EXPECT_EQ(code, 0) << message_;
  auto* wall = static_cast<auGeometry*>(UnitNamed("auPoly", "Wall"));
  ASSERT_NE(wall, nullptr);
  made_.push_back(wall);
  EXPECT_EQ(wall->GeoOps()->GetMaterial(wall), loaded);
  EXPECT_EQ(loaded->GetUseCount(), 1);
  wall->GeoOps()->SetMaterial(wall, nullptr);
  loaded->Ops()->HDispose(loaded);
  other->vtbl->Release(other);
  blDoc::Release(doc);
}

// Files added to a material go in at the position given (clamped to its
// maps) in the list's order, as one undo step.
TEST_F(MaterialTest, AddFilesInsertsTheirMapsAsOneStep) {
  auto* history = new UndoHistory;
  history->SetLimit(-1);
  UndoHistory* previous = frObject::SetEditHistory(history);
  auMaterial* material = NewMaterial("Mixed");
  material->MatOps()->LoadTexture(material, "K:\\wall100x64.tga", FALSE);
  static const CHAR kList[] = "K:\\\0brick003.bmp\0missing.bmp\0brick_alpha.tga\0";
  auMaterial::AddFiles(host_->pool, material, 7, kList);
  ASSERT_EQ(material->MatOps()->GetNumMaps(material), 3);
  EXPECT_EQ(material->MatOps()->GetTexMap(material, 0)->txWidth, 100);
  EXPECT_TRUE(material->MatOps()->GetTexMap(material, 2)->HasAlpha());
  history->Undo();
  EXPECT_EQ(material->MatOps()->GetNumMaps(material), 1);
  frObject::SetEditHistory(previous);
  delete history;
}

// A mapped render style on a mesh without a material gives it a new
// material named after it with one blank 64 x 64 map of 32 bits, in the
// style's undo step: one undo takes the style, the material and its map
// back.
TEST_F(MaterialTest, MappedStyleGivesAMeshANewMaterial) {
  auto* history = new UndoHistory;
  history->SetLimit(-1);
  UndoHistory* previous = frObject::SetEditHistory(history);
  auto* mesh = static_cast<auPoly*>(NewUnit("auPoly"));
  mesh->Ops()->SetName(mesh, "Box");
  const INT32 style = mesh->GeoOps()->GetRenderStyle(mesh);
  mesh->MeshOps()->UISetRenderStyle(mesh, 1);
  auMaterial* material = mesh->GeoOps()->GetMaterial(mesh);
  ASSERT_NE(material, nullptr);
  CHAR name[64] = "";
  material->Ops()->GetName(material, name);
  EXPECT_STREQ(name, "BoxMat");
  ASSERT_EQ(material->MatOps()->GetNumMaps(material), 1);
  rnTexMap* map = material->MatOps()->GetTexMap(material, 0);
  EXPECT_EQ(map->txWidth, 64);
  EXPECT_EQ(map->txHeight, 64);
  EXPECT_EQ(map->txDepth, 32);
  EXPECT_EQ(mesh->GeoOps()->GetRenderStyle(mesh) & 0x1F, 1);
  history->Undo();
  EXPECT_EQ(mesh->GeoOps()->GetMaterial(mesh), nullptr);
  EXPECT_EQ(mesh->GeoOps()->GetRenderStyle(mesh), style);
  EXPECT_EQ(UnitNamed("auMaterial", "BoxMat"), nullptr);
  frObject::SetEditHistory(previous);
  delete history;
}

}  // namespace material_unit_test

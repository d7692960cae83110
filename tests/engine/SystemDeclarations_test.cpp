// The engine's declaration files (src/sym/system.sym and the files it
// includes) compiled into a System table as the host compiles them: they
// compile without a message, every kernel class and record they declare
// lays out as its C++ structure (size, each field's offset, the class
// descriptor's instance size), each class's slots carry the names of its
// method-table struct in slot order with the argument words and result
// kind its entries pass, and the class information the class
// table derives from them is the worked Object record and the record each
// class carries (from the program's 'Info' resource).
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "builder/blBeTask.h"
#include "builder/blBehavior.h"
#include "builder/blDoc.h"
#include "builder/blFile.h"
#include "builder/blGeometry.h"
#include "builder/blGroup.h"
#include "builder/blMaterial.h"
#include "builder/blMaterialIndex.h"
#include "builder/blPackage.h"
#include "builder/blPhoneme.h"
#include "builder/blScript.h"
#include "builder/blSound.h"
#include "core/files/Document.h"
#include "core/files/Package.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spService.h"
#include "core/math/fxMat4.h"
#include "core/math/fxTransformXYZ.h"
#include "core/net/InetStream.h"
#include "core/objects/ModelArray.h"
#include "core/objects/ObjArray.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/physics/mdPhysSvc.h"
#include "core/scene/behaviors/BeCompound.h"
#include "core/scene/behaviors/BeCue.h"
#include "core/scene/behaviors/BeScript.h"
#include "core/scene/behaviors/BeSound.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/behaviors/BeTask.h"
#include "core/scene/behaviors/BeTexture.h"
#include "core/scene/behaviors/BeWarp.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/scene/characters/BiPed.h"
#include "core/scene/characters/Character.h"
#include "core/scene/characters/CharacterTask.h"
#include "core/scene/characters/FollowCam.h"
#include "core/scene/characters/GenericWorld.h"
#include "core/scene/characters/GeoConstraint.h"
#include "core/scene/characters/IKEffector.h"
#include "core/scene/characters/RuntimeBases.h"
#include "core/scene/geometry/Box.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/geometry/Transform.h"
#include "core/scene/meshes/Deformer.h"
#include "core/scene/meshes/Link.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/meshes/Morph.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/meshes/Skindef.h"
#include "core/scene/meshes/SubMap.h"
#include "core/scene/meshes/Wing.h"
#include "core/scene/meshes/WingParticle.h"
#include "core/scene/meshes/deformArgs.h"
#include "core/scene/world/Camera.h"
#include "core/scene/world/Ground.h"
#include "core/scene/world/Light.h"
#include "core/scene/world/MultiuserWorld.h"
#include "core/scene/world/Particle.h"
#include "core/scene/world/Proxy.h"
#include "core/scene/world/World.h"
#include "core/scene/world/mdSprite.h"
#include "core/sound/CodecServices.h"
#include "core/sound/Phoneme.h"
#include "core/sound/Sound.h"
#include "core/texture/rnTexMap.h"
#include "engine/EngineConfiguration.h"
#include "frame/DigiModel.h"
#include "frame/IKGeom.h"
#include "frame/auActBox.h"
#include "frame/auBBox.h"
#include "frame/auBeCompound.h"
#include "frame/auBeCue.h"
#include "frame/auBeKey.h"
#include "frame/auBeScript.h"
#include "frame/auBeSound.h"
#include "frame/auBeTask.h"
#include "frame/auBeTexture.h"
#include "frame/auBeWarp.h"
#include "frame/auBeXform.h"
#include "frame/auCube.h"
#include "frame/auCursor3.h"
#include "frame/auDeformer.h"
#include "frame/auGeometry.h"
#include "frame/auGroup.h"
#include "frame/auLayer.h"
#include "frame/auLight.h"
#include "frame/auLink.h"
#include "frame/auMaqBox.h"
#include "frame/auMaterial.h"
#include "frame/auModel.h"
#include "frame/auMorph.h"
#include "frame/auParticle.h"
#include "frame/auPhoneme.h"
#include "frame/auPoly.h"
#include "frame/auPolyBase.h"
#include "frame/auPolyBones.h"
#include "frame/auProxy.h"
#include "frame/auRnView.h"
#include "frame/auScript.h"
#include "frame/auSound.h"
#include "frame/auSprite.h"
#include "frame/auSubMap.h"
#include "frame/auWing.h"
#include "frame/frObject.h"
#include "platform/Paths.h"
#include "player/PlayerInstance.h"
#include "script/Script.h"
#include "script/ScriptParser.h"
#include "script/ScriptSvc.h"
#include "script/scMemory.h"
#include "script/scModel.h"
#include "script/scSymbol.h"
#include "script/scSystem.h"
#include "script/scTokens.h"
#include "support/ScriptCompileFixture.h"
#include "view/cvRenderView.h"

// offsetof on the derived engine structures (a method-table word in the base,
// fields in the class): GCC lays them out as plain structures and supports it.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

// The folder of the declaration files in the source tree, reached as drive S.
std::string SysDeclFolder() {
  // The path is worked out from where this source was compiled, so the test needs no setting or
  // copied data. For a source at tests/engine/X.cpp the parent is tests/engine, the joined path is
  // tests/engine/../../src/sym, and lexically_normal shortens that to src/sym by text alone,
  // without asking the disk. If __FILE__ is a relative path, the result is relative too and holds
  // only while the process runs from the folder the compiler ran in. Moving this source to another
  // depth means changing the number of steps up.
  return (std::filesystem::path(__FILE__).parent_path() / "../../src/sym").lexically_normal().string();
}

// The fixture compiles the declaration files once for each test, because the test framework makes
// a new fixture object per test. Its constructor does the whole compile and keeps three things:
// the filled type model in system_, and the parse result and error count in parsed_ and errors_.
// The reader, parse tree and parser are gone before a test body starts, so the tests work by
// asking the model through Compound, SlotMethod and SlotName, or by having the class table derive
// a record from it.
class SystemDeclarationsTest : public ScriptSourceFixture {
 protected:
  // The steps build on each other: services first, then the class registration, then the drive
  // mapping that makes the source path resolve, then the model with its reader and tree, then the
  // parse, and last the removal of the helpers. The checks in here are EXPECT and not ASSERT,
  // since an ASSERT returns from its function and cannot be used in a constructor. A failed step
  // is therefore reported, yet the constructor runs on and the test body still executes, so one
  // early failure can bring a train of later ones.
  SystemDeclarationsTest() {
    // The table sits in a local variable so that one of its entries can be changed before
    // InitServices reads it. The rest of the entries stay as the authoring host has them, which
    // gives the compile the same services the host would start with.
    spFactoryTable factories = AuthoringFactoryTable();
    factories.factory[spSvcFILE] = nullptr;  // the fixture's platform service stays
    // The call has to come after the file entry is cleared. In the other order the host would
    // already have been given a factory for that service, and the declaration files are read
    // through the platform service that the base fixture set up.
    EXPECT_TRUE(host()->InitServices(factories));
    // The start-up's class registration: the kernel classes take their
    // records from the program's 'Info' resource.
    spClassTable* classes = host()->GetSpClassTable();
    // This has to happen before the declarations are parsed and before a test looks at a
    // descriptor. ModuleRecord reads the record hanging on a class descriptor, and the layout test
    // compares that record with one derived from the declarations. The two sides of the comparison
    // thus come from different sources, the resource on one side and the compiled text on the
    // other.
    classes->Ops()->InitAuthoringClasses(classes);
    // The mapping must be in place before OpenSource below, which names the file by a path on
    // drive S. The main source pulls in further files, and the reader looks for an include in the
    // folder of the source that includes it, so this one mapping serves the nested files as well.
    platform::SetDriveFolder('S', SysDeclFolder().c_str());
    Pool* hostPool = host()->pool;
    // The model is the one object of this block that outlives the constructor. It comes from the
    // host's pool, and the destructor gives it back with Release while the base fixture, and with
    // it the host, still exists.
    system_ = TypeModel::Create(hostPool, scLocSystem, nullptr);
    SourceReader* reader = SourceReader::New(hostPool);
    // The reader needs the model to tell names apart: the same spelling comes back as an
    // identifier, a type name or a constant depending on what the model already holds.
    // Declarations parsed early therefore change how later text is read, which is why the order of
    // the includes in the declaration files matters.
    reader->model = system_;
    // The tree is made from the model and the reader, and then both are given a pointer to it, so
    // the three refer to one another while the parse runs. Both links are set before the source is
    // opened. The model's link has to be taken down again afterwards, because the model lives
    // longer than the tree.
    ParseTree* tree = ParseTree::New(system_, reader);
    reader->tree = tree;
    system_->tree = tree;
    // Whatever the host printed while its services and classes were set up is dropped here.
    // Messages() then returns just what came out from the opening of the source onward, and the
    // test that expects an empty text is not upset by start-up lines.
    out_.Clear();
    // Opening only queues the main source, and the text is read when the parser asks for tokens.
    // If the file is not found the check fails here and the parse below still runs, so the later
    // tests report missing declarations as well. In that case look at this failure first.
    EXPECT_TRUE(reader->OpenSource("S:\\system.sym"));
    // The package is opened before the first declaration is parsed and closed by EndPackage after
    // the last, so the declarations from the main source and its includes all fall within one
    // package named system. Parsing outside this pair would leave them without it.
    system_->BeginPackage("system");
    ScriptParser parser(ScriptParser::kCompileDepth);
    // The return value is kept and not checked on the spot. CompilesWithoutMessages compares it
    // with 0, while the other tests go straight to the model, so a broken declaration file shows
    // up once as a compile failure and then as whatever declarations are missing.
    parsed_ = parser.ParseScript(reader);
    // The count has to be copied now, because the reader that holds it is deleted a few lines
    // below. It covers errors and leaves warnings out; those can be seen only in the message text.
    errors_ = reader->errorCount;
    system_->EndPackage(TRUE);
    // The model goes on living after the tree is deleted on the next line. Clearing the link first
    // keeps it from holding a pointer to freed memory, which a later query or the release in the
    // destructor could otherwise follow.
    system_->tree = nullptr;
    ParseTree::Delete(tree);
    // The reader goes last of the helpers, after its error count was saved and after the tree that
    // was made with it is gone. From here on no source text is open, and the tests depend on the
    // model alone.
    SourceReader::Delete(reader);
    // The model found scBuiltin when it was made, before the declarations.
    system_->builtins = system_->FindTypeByName("scBuiltin");
  }
  // A derived destructor's body runs before the base destructor, so the model is released while
  // the host and its pool are still there. Moving the release into something destroyed later than
  // the base fixture would break that order.
  ~SystemDeclarationsTest() override {
    // The test for null covers a fixture whose model was never made. Release gives up the
    // reference obtained from Create; the fixture does not delete the model itself.
    if (system_) system_->Release();
  }

  // The host's message lines, joined.
  std::string Messages() const {
    // The lines are joined with nothing put between them, and an empty result means that no text
    // was printed. Returning the text in place of a yes or no is useful when a declaration file
    // breaks: the comparison with the empty string then prints the compiler messages, with file
    // and line, as part of the test failure.
    std::string all;
    for (const std::string& line : out_.lines()) all += line;
    return all;
  }

  // The Class or Struct record declared under the name, or 0.
  SymTok Compound(const char* name) {
    // The look-up has two steps, from the name to a type and from the type to the symbol record
    // that holds the members. The record is what GetSize, GetSlotCount, GetFirstChild and
    // FindAttribute are asked about in the tests.
    SymTok type = system_->FindTypeByName(name);
    // An undeclared name gives type 0, and the condition keeps that 0 from being handed on to
    // GetCompoundSymbol. Callers receive 0 in turn, which is why the layout and module tests check
    // the result with an ASSERT before they use it.
    return type ? system_->GetCompoundSymbol(type) : 0;
  }

  // The virtual method of slot in the class or its nearest superclass that
  // declares it (0 for none).
  SymTok SlotMethod(SymTok cls, UINT32 slot) {
    // The walk starts at the class itself and goes up through super, so an override in a subclass
    // is found before the method it replaces, and a slot the class leaves alone is found where it
    // was first declared. As gives null for a token that is not a class, which ends the loop above
    // the root class and also makes the result 0 when cls is a record or 0.
    for (SymClass* c = system_->As<SymClass>(cls, scTagClass); c;
         c = system_->As<SymClass>(c->super, scTagClass)) {
      // A class keeps its methods as a chain linked through next, in which virtual and other
      // methods stand together. The chain holds the methods declared in that one class, so the
      // inherited ones are reached only by the outer loop.
      for (SymTok m = c->methods; m; m = system_->GetSymbol(m)->next) {
        // The kind is tested before the index, so the index of a method that is not virtual is not
        // compared with a slot number. The index is a signed value and is cast for the comparison;
        // a negative one would turn into a very large unsigned number and match no real slot.
        if (system_->IsVirtualMethod(m) && static_cast<UINT32>(system_->GetMethodIndex(m)) == slot) return m;
      }
    }
    // Reached when neither the class nor a superclass declares a virtual method with that number,
    // for example when slot is equal to or above the slot count. SlotName turns this 0 into an
    // empty name.
    return 0;
  }
  // An empty string stands for a slot without a method. Since the expected names are real method
  // names, a gap in a declaration comes out as an ordinary mismatch that shows the expected name
  // and the slot number, and the loop over the remaining slots continues.
  std::string SlotName(SymTok cls, UINT32 slot) {
    const SymTok m = SlotMethod(cls, slot);
    return m ? system_->NameText(system_->GetSymbol(m)->name) : "";
  }

  // Holds the compiled declarations for the length of one test. The pointer starts as null so that
  // the destructor can tell whether there is something to release.
  TypeModel* system_ = nullptr;
  // Starts at -1 because 0 is the value expected after a good parse. A constructor that lost its
  // parse call would leave -1 here and fail the first test, where a start value of 0 would let it
  // pass unnoticed.
  INT32 parsed_ = -1;
  // Follows the same rule as the parse result: -1 cannot be mistaken for a count of zero errors,
  // so the check proves that the count was really taken from the reader.
  INT32 errors_ = -1;
};

// The checks overlap on purpose, as each can catch something the others miss. The parse result
// tells whether the parser got through, the error count whether the reader reported errors, and
// the text whether anything at all was printed. When many tests of this fixture fail together,
// this is the one to read first, since the rest assume that the compile went well.
TEST_F(SystemDeclarationsTest, CompilesWithoutMessages) {
  EXPECT_EQ(parsed_, 0);
  EXPECT_EQ(errors_, 0);
  // This is the check that notices warnings. A warning line does not raise the reader's error
  // count, so a declaration file that only warns, for instance about a source it cannot open,
  // would pass the two checks before this one.
  EXPECT_EQ(Messages(), "");
  // The constructor looks scBuiltin up a second time after the parse, since the type was not yet
  // declared when the model was made. A value other than 0 here shows that the declarations do
  // define it and that the second look-up found it.
  EXPECT_NE(system_->builtins, 0u);
}

// One expected field. SP_FIELD produces the name by turning the C++ member's own spelling into
// text, so the declaration has to use exactly the same spelling, with the same case. A member
// renamed in the header stops this table from compiling until the row follows, and then fails the
// test until the declaration does too.
struct FieldRow {
  const char* name;
  UINT32 offset;  // offsetof in the C++ structure
};

// A class or record: its size and own fields in the C++ structure, the slot
// list of its method table (none for a record), its class descriptor (none
// for a record and a class without one) and the class information record
// the class carries before the declarations are loaded (none when it has
// none).
struct LayoutRow {
  // The declared name by which the row is found through Compound. It is written out by hand and
  // need not match the C++ type in the same row: auTransform, for example, is measured with the
  // structure auGeometry.
  const char* name;
  // The size in bytes that the declaration must come to, and for a row with a descriptor also the
  // instance size that descriptor must state. It is normally a sizeof; mdWFace uses a plain 16,
  // because there the declared size differs from that of the C++ record.
  UINT32 size;
  // The fields the class adds itself, in declaration order and without those of its superclass. An
  // empty list is a statement too: the test compares the number of fields, so a declaration that
  // has gained a field of its own fails against an empty list.
  std::vector<FieldRow> fields;
  // A function and not a pointer to the data, so the list is fetched when the test runs. Null
  // marks a plain record and makes the test skip the slot checks for that row.
  const spSlotInfo* (*slots)();
  // Counts the whole method table, inherited slots included. A class that adds no slots is
  // therefore given its superclass's table: Morph, with no methods of its own, uses
  // GeometryMethods and is expected to have the same count as Geometry.
  UINT32 slotCount;
  // Null makes the test skip both the instance size and the derived class information. That is the
  // case for the plain records and also for some classes with a method table, such as spService
  // and the codec services.
  spClass* (*descriptor)();
  // Null skips the comparison of bytes and nothing more. StrTable and the authoring classes have a
  // descriptor but no carried record, so their class information is still derived and its method
  // count still checked.
  spClassInfo* (*carried)();
};

// clang-format off
#define SP_FIELD(T, f) FieldRow{#f, static_cast<UINT32>(offsetof(T, f))}
// clang-format on
#define SP_SLOTS(Table) &spSlotList<Table>::Infos, spSlotList<Table>::kCount
// Expands to two initialisers, one for slots and one for slotCount, exactly as SP_SLOTS does. The
// rows depend on this, because they fill LayoutRow by position: a macro giving one value would
// shift the descriptor and the carried record into the wrong members.
#define SP_NO_SLOTS nullptr, 0

// A class information record's bytes, to its record length.
std::vector<UINT8> RecordBytes(const spClassInfo* info) {
  // The record is a fixed head followed by tables whose lengths stand in the head, so sizeof would
  // miss the tables. The length is computed from the record's own two counts, 7 and 1 in the case
  // of Object, which means that info must not be null and its counts must already be filled in.
  // The bytes are copied into a vector because comparing vectors compares contents and prints the
  // differing bytes on failure, where comparing the pointers would only ask whether it is the same
  // block.
  const auto* bytes = reinterpret_cast<const UINT8*>(info);
  return std::vector<UINT8>(bytes, bytes + ClassInfoLength(info->numHandleOffsets, info->swapInfoLen));
}

// The descriptor function is a template argument, so every use makes a separate plain function
// without parameters, which is the shape LayoutRow::carried needs. A lambda capturing the
// descriptor would not convert to such a pointer. The argument must have exactly the type of a
// function returning spClass*, since a function with another pointer type as its result is not
// converted; this is why the texture map goes through TexMapDescriptor.
template <spClass* (*Descriptor)()>
spClassInfo* ModuleRecord() {
  // The handle is read at the moment of the call and not when the table of rows is built, so the
  // row sees whatever the fixture's class registration has put there. If the handle yields null,
  // the caller treats the row as one without a carried record and skips the comparison of bytes.
  return static_cast<spClassInfo*>(Descriptor()->hClassInfo.get());
}

// The texture map's descriptor is of its own kind.
spClass* TexMapDescriptor() { return rnTexMapClassDesc(); }

// The table is a static local, built on the first call and then shared. It holds names, numbers
// and function pointers and nothing from a host or pool, so it stays valid from one fixture to the
// next. The fields of a row must stand in the order of the declaration, because the test pairs
// them by position. To add a field to a class, change the C++ structure, the declaration and the
// row together. A row with an empty list and the structure of another class, such as auSkindef
// with auDeformer, says that the class adds no fields.
const std::vector<LayoutRow>& Layouts() {
  // clang-format off
  static const std::vector<LayoutRow> rows = {
    {"spHandle", sizeof(spHandle), {}, SP_SLOTS(spHandleMethods), &spHandleClass,
     &ModuleRecord<spHandleClass>},
    {"Object", sizeof(Object),
     {SP_FIELD(Object, hName), SP_FIELD(Object, hPrev), SP_FIELD(Object, hNext), SP_FIELD(Object, hChild),
      SP_FIELD(Object, hParent), SP_FIELD(Object, flags), SP_FIELD(Object, itsAuObj), SP_FIELD(Object, id),
      SP_FIELD(Object, patchObject)},
     SP_SLOTS(ObjectMethods), &ObjectClass, &ModuleRecord<ObjectClass>},
    {"uArray", sizeof(uArray),
     {SP_FIELD(uArray, numElems), SP_FIELD(uArray, elemAlloc), SP_FIELD(uArray, elemSize)},
     SP_SLOTS(uArrayMethods), &uArrayClassDesc, &ModuleRecord<uArrayClassDesc>},
    {"ModelArray", sizeof(ModelArray), {}, SP_SLOTS(ModelArrayMethods), &ModelArrayClassDesc,
     &ModuleRecord<ModelArrayClassDesc>},
    {"ObjArray", sizeof(ObjArray), {}, SP_SLOTS(uArrayMethods), &ObjArrayClassDesc,
     &ModuleRecord<ObjArrayClassDesc>},
    {"spObjRefTable", sizeof(spObjRefTable), {}, SP_SLOTS(spObjRefTableMethods), &spObjRefTableClassDesc,
     nullptr},
    {"StrTable", sizeof(StrTable), {SP_FIELD(StrTable, buftab)}, SP_SLOTS(StrTableMethods),
     &StrTableClassDesc, nullptr},
    {"scSymbol", sizeof(scSymbol),
     {SP_FIELD(scSymbol, index), SP_FIELD(scSymbol, rootId), SP_FIELD(scSymbol, type),
      SP_FIELD(scSymbol, strTab)},
     SP_SLOTS(scSymbolMethods), &scSymbolClassDesc, &ModuleRecord<scSymbolClassDesc>},
    {"Package", sizeof(Package),
     {SP_FIELD(Package, chunk), SP_FIELD(Package, pool), SP_FIELD(Package, url), SP_FIELD(Package, pkgFlags),
      SP_FIELD(Package, pendingRequest)},
     SP_SLOTS(PackageMethods), &PackageClass, &ModuleRecord<PackageClass>},
    {"Document", sizeof(Document),
     {SP_FIELD(Document, timestamp), SP_FIELD(Document, mainURL), SP_FIELD(Document, patchDocument)},
     SP_SLOTS(DocumentMethods), &DocumentClass, &ModuleRecord<DocumentClass>},
    {"Bytecode", sizeof(Bytecode),
     {SP_FIELD(Bytecode, nextCode), SP_FIELD(Bytecode, debugObj), SP_FIELD(Bytecode, hClassInfo),
      SP_FIELD(Bytecode, extraInfo), SP_FIELD(Bytecode, classRec), SP_FIELD(Bytecode, numMethods),
      SP_FIELD(Bytecode, numSuperMethods), SP_FIELD(Bytecode, instanceSize), SP_FIELD(Bytecode, ourUuid),
      SP_FIELD(Bytecode, superUuid), SP_FIELD(Bytecode, offClassName), SP_FIELD(Bytecode, offSuperName),
      SP_FIELD(Bytecode, offIndex), SP_FIELD(Bytecode, offMethods), SP_FIELD(Bytecode, offLiterals),
      SP_FIELD(Bytecode, offCode)},
     SP_SLOTS(BytecodeMethods), &BytecodeClassDesc, &ModuleRecord<BytecodeClassDesc>},
    {"Debugcode", sizeof(Debugcode),
     {SP_FIELD(Debugcode, byteCode), SP_FIELD(Debugcode, parent), SP_FIELD(Debugcode, filename),
      SP_FIELD(Debugcode, offSymInfo)},
     SP_SLOTS(DebugcodeMethods), &DebugcodeClassDesc, &ModuleRecord<DebugcodeClassDesc>},
    {"Script", sizeof(Script), {SP_FIELD(Script, hFirst)}, SP_SLOTS(ScriptMethods), &ScriptClass, nullptr},
    {"spClass", sizeof(spClass),
     {SP_FIELD(spClass, singleton), SP_FIELD(spClass, hClassInfo), SP_FIELD(spClass, byteCode),
      SP_FIELD(spClass, className), SP_FIELD(spClass, superName), SP_FIELD(spClass, superClass),
      SP_FIELD(spClass, instanceSize), SP_FIELD(spClass, numMethods), SP_FIELD(spClass, numHandleOffsets),
      SP_FIELD(spClass, swapInfoLen), SP_FIELD(spClass, handleOffsets), SP_FIELD(spClass, swapInfo),
      SP_FIELD(spClass, flags), SP_FIELD(spClass, guid)},
     SP_SLOTS(spClassMethods), nullptr, nullptr},
    {"spService", sizeof(spService), {SP_FIELD(spService, refCount), SP_FIELD(spService, component)},
     SP_SLOTS(spServiceMethods), nullptr, nullptr},
    {"spInstance", sizeof(spInstance),
     {SP_FIELD(spInstance, refCount), SP_FIELD(spInstance, pool), SP_FIELD(spInstance, appInstance),
      SP_FIELD(spInstance, numServices), SP_FIELD(spInstance, services), SP_FIELD(spInstance, unused2),
      SP_FIELD(spInstance, view), SP_FIELD(spInstance, unused3), SP_FIELD(spInstance, unused4),
      SP_FIELD(spInstance, sysInfo)},
     SP_SLOTS(spInstanceMethods), nullptr, nullptr},
    {"PlayerInstance", sizeof(PlayerInstance),
     {SP_FIELD(PlayerInstance, screenRect), SP_FIELD(PlayerInstance, screen), SP_FIELD(PlayerInstance, eventHook),
      SP_FIELD(PlayerInstance, hookData), SP_FIELD(PlayerInstance, site), SP_FIELD(PlayerInstance, settings),
      SP_FIELD(PlayerInstance, throttle), SP_FIELD(PlayerInstance, startRecord),
      SP_FIELD(PlayerInstance, coreObject), SP_FIELD(PlayerInstance, dialogWindow),
      SP_FIELD(PlayerInstance, menuOpen), SP_FIELD(PlayerInstance, linearStreamCommand),
      SP_FIELD(PlayerInstance, pendingLoads), SP_FIELD(PlayerInstance, debugControl),
      SP_FIELD(PlayerInstance, singleStep), SP_FIELD(PlayerInstance, dialogText),
      SP_FIELD(PlayerInstance, hardwareKnown)},
     SP_SLOTS(PlayerInstanceMethods), nullptr, nullptr},
    {"ProfileSettings", sizeof(ProfileSettings),
     {SP_FIELD(ProfileSettings, Hardware), SP_FIELD(ProfileSettings, Trace), SP_FIELD(ProfileSettings, Security),
      SP_FIELD(ProfileSettings, ForceUpdate), SP_FIELD(ProfileSettings, Test)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"BandwidthThrottle", sizeof(BandwidthThrottle),
     {SP_FIELD(BandwidthThrottle, rate), SP_FIELD(BandwidthThrottle, streams), SP_FIELD(BandwidthThrottle, budget),
      SP_FIELD(BandwidthThrottle, share), SP_FIELD(BandwidthThrottle, nextRefill)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"StartRecord", sizeof(StartRecord),
     {SP_FIELD(StartRecord, master), SP_FIELD(StartRecord, bannerOn), SP_FIELD(StartRecord, bannerText),
      SP_FIELD(StartRecord, bannerLength), SP_FIELD(StartRecord, bannerWidth), SP_FIELD(StartRecord, banner2Text),
      SP_FIELD(StartRecord, banner2Length), SP_FIELD(StartRecord, banner2Width), SP_FIELD(StartRecord, nextScroll),
      SP_FIELD(StartRecord, scrollOffset), SP_FIELD(StartRecord, hover)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"PendingLoad", sizeof(PendingLoad),
     {SP_FIELD(PendingLoad, next), SP_FIELD(PendingLoad, package), SP_FIELD(PendingLoad, value)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"Geometry", sizeof(Geometry),
     {SP_FIELD(Geometry, hBehaveState), SP_FIELD(Geometry, relCenter), SP_FIELD(Geometry, relCube),
      SP_FIELD(Geometry, relRadius), SP_FIELD(Geometry, absRadius), SP_FIELD(Geometry, planeCenter),
      SP_FIELD(Geometry, relNormal), SP_FIELD(Geometry, absNormal), SP_FIELD(Geometry, absOffset),
      SP_FIELD(Geometry, relMat), SP_FIELD(Geometry, absMat), SP_FIELD(Geometry, geomFlags),
      SP_FIELD(Geometry, objectId), SP_FIELD(Geometry, level), SP_FIELD(Geometry, textureIndex),
      SP_FIELD(Geometry, wireColor), SP_FIELD(Geometry, task), SP_FIELD(Geometry, patchGeometry)},
     SP_SLOTS(GeometryMethods), &GeometryClass, &ModuleRecord<GeometryClass>},
    {"Box", sizeof(Box), {SP_FIELD(Box, boxData)}, SP_SLOTS(BoxMethods), &BoxClass,
     &ModuleRecord<BoxClass>},
    {"World", sizeof(World), {SP_FIELD(World, lastRolloverGeom), SP_FIELD(World, hitHandle)},
     SP_SLOTS(WorldMethods), &WorldClass, &ModuleRecord<WorldClass>},
    {"MultiuserWorld", sizeof(MultiuserWorld),
     {SP_FIELD(MultiuserWorld, connectOnStartup), SP_FIELD(MultiuserWorld, serverName),
      SP_FIELD(MultiuserWorld, port), SP_FIELD(MultiuserWorld, gameID), SP_FIELD(MultiuserWorld, pServer),
      SP_FIELD(MultiuserWorld, pService), SP_FIELD(MultiuserWorld, pSharedObjArray),
      SP_FIELD(MultiuserWorld, pSharedScene), SP_FIELD(MultiuserWorld, pObjTemplate)},
     SP_SLOTS(MultiuserWorldMethods), &MultiuserWorldClass, &ModuleRecord<MultiuserWorldClass>},
    {"Poly", sizeof(Poly),
     {SP_FIELD(Poly, hPolys), SP_FIELD(Poly, hRelVerts), SP_FIELD(Poly, hInterps), SP_FIELD(Poly, hMaterial),
      SP_FIELD(Poly, hShadeArray), SP_FIELD(Poly, interpSize), SP_FIELD(Poly, cull),
      SP_FIELD(Poly, renderStyle), SP_FIELD(Poly, lightMapIndex), SP_FIELD(Poly, polyFlags),
      SP_FIELD(Poly, normsOnPoly), SP_FIELD(Poly, curveThresh), SP_FIELD(Poly, patchPoly)},
     SP_SLOTS(PolyMethods), &PolyClass, &ModuleRecord<PolyClass>},
    {"Morph", sizeof(Morph), {SP_FIELD(Morph, hMorphVerts)}, SP_SLOTS(GeometryMethods), &MorphClass,
     &ModuleRecord<MorphClass>},
    {"Deformer", sizeof(Deformer), {SP_FIELD(Deformer, weight)}, SP_SLOTS(DeformerMethods), &DeformerClass,
     &ModuleRecord<DeformerClass>},
    {"Skindef", sizeof(Skindef),
     {SP_FIELD(Skindef, skinFlags), SP_FIELD(Skindef, influencerList), SP_FIELD(Skindef, bindPoses),
      SP_FIELD(Skindef, influenceCounts), SP_FIELD(Skindef, contributeList), SP_FIELD(Skindef, meshBindPose),
      SP_FIELD(Skindef, deltaPoses), SP_FIELD(Skindef, deltaQuat), SP_FIELD(Skindef, orients)},
     SP_SLOTS(DeformerMethods), &SkindefClass, &ModuleRecord<SkindefClass>},
    {"Proxy", sizeof(Proxy), {SP_FIELD(Proxy, target), SP_FIELD(Proxy, autoLoad), SP_FIELD(Proxy, mode)},
     SP_SLOTS(ProxyMethods), &ProxyClass, &ModuleRecord<ProxyClass>},
    {"PedBase", sizeof(PedBase), {}, SP_SLOTS(PedBaseMethods), &PedBaseClass, &ModuleRecord<PedBaseClass>},
    {"BiPed", sizeof(BiPed),
     {SP_FIELD(BiPed, pedFlags), SP_FIELD(BiPed, leftFootTarget), SP_FIELD(BiPed, rightFootTarget),
      SP_FIELD(BiPed, leftHandTarget), SP_FIELD(BiPed, rightHandTarget), SP_FIELD(BiPed, headTarget),
      SP_FIELD(BiPed, cgTarget), SP_FIELD(BiPed, cg), SP_FIELD(BiPed, head), SP_FIELD(BiPed, neck),
      SP_FIELD(BiPed, chest), SP_FIELD(BiPed, back), SP_FIELD(BiPed, rightHip), SP_FIELD(BiPed, rightKnee),
      SP_FIELD(BiPed, rightFoot), SP_FIELD(BiPed, leftHip), SP_FIELD(BiPed, leftKnee), SP_FIELD(BiPed, leftFoot),
      SP_FIELD(BiPed, rightScapula), SP_FIELD(BiPed, rightShoulder), SP_FIELD(BiPed, rightElbow),
      SP_FIELD(BiPed, rightWrist), SP_FIELD(BiPed, leftScapula), SP_FIELD(BiPed, leftShoulder),
      SP_FIELD(BiPed, leftElbow), SP_FIELD(BiPed, leftWrist), SP_FIELD(BiPed, cgH), SP_FIELD(BiPed, headH),
      SP_FIELD(BiPed, neckH), SP_FIELD(BiPed, chestH), SP_FIELD(BiPed, backH), SP_FIELD(BiPed, leftFootTargetH),
      SP_FIELD(BiPed, rightFootTargetH), SP_FIELD(BiPed, leftHandTargetH), SP_FIELD(BiPed, rightHandTargetH),
      SP_FIELD(BiPed, cgTargetH), SP_FIELD(BiPed, headTargetH), SP_FIELD(BiPed, rightHipH),
      SP_FIELD(BiPed, rightKneeH), SP_FIELD(BiPed, rightFootH), SP_FIELD(BiPed, leftHipH),
      SP_FIELD(BiPed, leftKneeH), SP_FIELD(BiPed, leftFootH), SP_FIELD(BiPed, rightScapulaH),
      SP_FIELD(BiPed, rightShoulderH), SP_FIELD(BiPed, rightElbowH), SP_FIELD(BiPed, rightWristH),
      SP_FIELD(BiPed, leftScapulaH), SP_FIELD(BiPed, leftShoulderH), SP_FIELD(BiPed, leftElbowH),
      SP_FIELD(BiPed, leftWristH), SP_FIELD(BiPed, headLimits), SP_FIELD(BiPed, neckLimits),
      SP_FIELD(BiPed, chestLimits), SP_FIELD(BiPed, backLimits), SP_FIELD(BiPed, rightHipLimits),
      SP_FIELD(BiPed, rightKneeLimits), SP_FIELD(BiPed, rightFootLimits), SP_FIELD(BiPed, leftHipLimits),
      SP_FIELD(BiPed, leftKneeLimits), SP_FIELD(BiPed, leftFootLimits), SP_FIELD(BiPed, rightScapulaLimits),
      SP_FIELD(BiPed, rightShoulderLimits), SP_FIELD(BiPed, rightElbowLimits), SP_FIELD(BiPed, rightWristLimits),
      SP_FIELD(BiPed, leftScapulaLimits), SP_FIELD(BiPed, leftShoulderLimits), SP_FIELD(BiPed, leftElbowLimits),
      SP_FIELD(BiPed, leftWristLimits)},
     SP_SLOTS(BiPedMethods), &BiPedClass, &ModuleRecord<BiPedClass>},
    {"SubMap", sizeof(SubMap),
     {SP_FIELD(SubMap, hMaterial), SP_FIELD(SubMap, renderStyle), SP_FIELD(SubMap, lastTexture)},
     SP_SLOTS(SubMapMethods), &SubMapClass, &ModuleRecord<SubMapClass>},
    {"Transform", sizeof(Transform),
     {SP_FIELD(Transform, flags), SP_FIELD(Transform, Sp), SP_FIELD(Transform, S), SP_FIELD(Transform, Sh),
      SP_FIELD(Transform, Spt), SP_FIELD(Transform, Rp), SP_FIELD(Transform, R), SP_FIELD(Transform, Ro),
      SP_FIELD(Transform, Rpt), SP_FIELD(Transform, T)},
     SP_SLOTS(GeometryMethods), &TransformClass, &ModuleRecord<TransformClass>},
    {"PolyEx", sizeof(PolyEx), {}, SP_SLOTS(PolyMethods), &PolyExClass, &ModuleRecord<PolyExClass>},
    {"WorldEx", sizeof(WorldEx), {}, SP_SLOTS(WorldMethods), &WorldExClass, &ModuleRecord<WorldExClass>},
    {"CameraEx", sizeof(CameraEx), {}, SP_SLOTS(CameraMethods), &CameraExClass, &ModuleRecord<CameraExClass>},
    {"Character", sizeof(Character), {}, SP_SLOTS(CharacterMethods), &CharacterClass, &ModuleRecord<CharacterClass>},
    {"FollowCam", sizeof(FollowCam),
     {SP_FIELD(FollowCam, targetObj), SP_FIELD(FollowCam, target), SP_FIELD(FollowCam, interpSpeed)},
     SP_SLOTS(CameraMethods), &FollowCamClass, &ModuleRecord<FollowCamClass>},
    {"GenericWorld", sizeof(GenericWorld), {}, SP_SLOTS(WorldMethods), &GenericWorldClass,
     &ModuleRecord<GenericWorldClass>},
    {"Link", sizeof(Link),
     {SP_FIELD(Link, hAbsVertsArray), SP_FIELD(Link, hFracVertsArray), SP_FIELD(Link, linkToPolyXform),
      SP_FIELD(Link, polyToLinkXform), SP_FIELD(Link, patchLink)},
     SP_SLOTS(LinkMethods), &LinkClass, &ModuleRecord<LinkClass>},
    {"GeoConstraint", sizeof(GeoConstraint),
     {SP_FIELD(GeoConstraint, positionMin), SP_FIELD(GeoConstraint, rotationMin),
      SP_FIELD(GeoConstraint, positionMax), SP_FIELD(GeoConstraint, rotationMax)},
     SP_SLOTS(PolyMethods), &GeoConstraintClass, &ModuleRecord<GeoConstraintClass>},
    // targetObj: a hidden handle, not saved.
    {"IKEffector", sizeof(IKEffector),
     {SP_FIELD(IKEffector, targetObj), SP_FIELD(IKEffector, target), SP_FIELD(IKEffector, ikDepth)},
     SP_SLOTS(PolyMethods), &IKEffectorClass, &ModuleRecord<IKEffectorClass>},
    {"LinkConstraint", sizeof(LinkConstraint),
     {SP_FIELD(LinkConstraint, positionMin), SP_FIELD(LinkConstraint, rotationMin),
      SP_FIELD(LinkConstraint, positionMax), SP_FIELD(LinkConstraint, rotationMax)},
     SP_SLOTS(LinkMethods), &LinkConstraintClass, &ModuleRecord<LinkConstraintClass>},
    {"IKLink", sizeof(IKLink),
     {SP_FIELD(IKLink, targetObj), SP_FIELD(IKLink, target), SP_FIELD(IKLink, ikDepth)},
     SP_SLOTS(LinkMethods), &IKLinkClass, &ModuleRecord<IKLinkClass>},
    {"Particle", sizeof(Particle),
     {SP_FIELD(Particle, drag), SP_FIELD(Particle, bounce), SP_FIELD(Particle, gravity), SP_FIELD(Particle, life),
      SP_FIELD(Particle, relParticles), SP_FIELD(Particle, absParticles), SP_FIELD(Particle, activeIndex),
      SP_FIELD(Particle, waitingIndex), SP_FIELD(Particle, time), SP_FIELD(Particle, timeInc),
      SP_FIELD(Particle, lastPos), SP_FIELD(Particle, particleBounds), SP_FIELD(Particle, particleSize),
      SP_FIELD(Particle, subMaps), SP_FIELD(Particle, renderStyle), SP_FIELD(Particle, hMaterial),
      SP_FIELD(Particle, active), SP_FIELD(Particle, loop), SP_FIELD(Particle, patchParticle)},
     SP_SLOTS(ParticleMethods), &ParticleClass, &ModuleRecord<ParticleClass>},
    {"mdSprite", sizeof(mdSprite),
     {SP_FIELD(mdSprite, hMaterial), SP_FIELD(mdSprite, renderStyle), SP_FIELD(mdSprite, patchSprite)},
     SP_SLOTS(GeometryMethods), &mdSpriteClass, &ModuleRecord<mdSpriteClass>},
    {"Wing", sizeof(Wing),
     {SP_FIELD(Wing, lightMapIndex), SP_FIELD(Wing, boundryWeight), SP_FIELD(Wing, surfaceWeight),
      SP_FIELD(Wing, edgeSharpness), SP_FIELD(Wing, detail), SP_FIELD(Wing, LodDepth), SP_FIELD(Wing, useAutoLod),
      SP_FIELD(Wing, AutoLodSize), SP_FIELD(Wing, wingFlags), SP_FIELD(Wing, cull), SP_FIELD(Wing, maxParticleIndex),
      SP_FIELD(Wing, hMaterial), SP_FIELD(Wing, nPolys), SP_FIELD(Wing, nVerts), SP_FIELD(Wing, polyPtr),
      SP_FIELD(Wing, polyBuff), SP_FIELD(Wing, vertValueBuff0), SP_FIELD(Wing, vertValueBuff1),
      SP_FIELD(Wing, normalValueBuff0), SP_FIELD(Wing, normalValueBuff1), SP_FIELD(Wing, faceValueBuff),
      SP_FIELD(Wing, particleCenter), SP_FIELD(Wing, particleIndex), SP_FIELD(Wing, particleMat),
      SP_FIELD(Wing, particleOrient), SP_FIELD(Wing, renderStyle), SP_FIELD(Wing, allocLodDepth),
      SP_FIELD(Wing, updateLodDepth), SP_FIELD(Wing, uiLodDepth), SP_FIELD(Wing, stNormBase),
      SP_FIELD(Wing, STNorms), SP_FIELD(Wing, wingVertValues), SP_FIELD(Wing, wingFacesLod0),
      SP_FIELD(Wing, wingFacesLod1), SP_FIELD(Wing, wingFacesLod2), SP_FIELD(Wing, wingFacesLod3),
      SP_FIELD(Wing, wingFacesLod4), SP_FIELD(Wing, wingEdgesLod0), SP_FIELD(Wing, wingEdgesLod1),
      SP_FIELD(Wing, wingEdgesLod2), SP_FIELD(Wing, wingEdgesLod3), SP_FIELD(Wing, wingEdgesLod4),
      SP_FIELD(Wing, wingVertsLod0), SP_FIELD(Wing, wingVertsLod1), SP_FIELD(Wing, wingVertsLod2),
      SP_FIELD(Wing, wingVertsLod3), SP_FIELD(Wing, wingVertsLod4)},
     SP_SLOTS(WingMethods), &WingClass, &ModuleRecord<WingClass>},
    {"WingParticle", sizeof(WingParticle),
     {SP_FIELD(WingParticle, particles), SP_FIELD(WingParticle, force), SP_FIELD(WingParticle, forceVariation),
      SP_FIELD(WingParticle, torque), SP_FIELD(WingParticle, torqueVariation), SP_FIELD(WingParticle, life),
      SP_FIELD(WingParticle, lifeVariation), SP_FIELD(WingParticle, lifeScale), SP_FIELD(WingParticle, drag),
      SP_FIELD(WingParticle, gravityVector), SP_FIELD(WingParticle, fire), SP_FIELD(WingParticle, run),
      SP_FIELD(WingParticle, lifeTime)},
     SP_SLOTS(WingParticleMethods), &WingParticleClass, &ModuleRecord<WingParticleClass>},
    {"ParticleState", sizeof(ParticleState),
     {SP_FIELD(ParticleState, absMat), SP_FIELD(ParticleState, deltaMat), SP_FIELD(ParticleState, life)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdWVert", sizeof(mdWVert),
     {SP_FIELD(mdWVert, weight), SP_FIELD(mdWVert, updateSeed), SP_FIELD(mdWVert, firstVedge),
      SP_FIELD(mdWVert, pad)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdWEdge", sizeof(mdWEdge),
     {SP_FIELD(mdWEdge, weight), SP_FIELD(mdWEdge, displace), SP_FIELD(mdWEdge, face0), SP_FIELD(mdWEdge, face1),
      SP_FIELD(mdWEdge, nextFedge), SP_FIELD(mdWEdge, vert0), SP_FIELD(mdWEdge, vert1),
      SP_FIELD(mdWEdge, nextVedge), SP_FIELD(mdWEdge, stNorms), SP_FIELD(mdWEdge, subMidVert),
      SP_FIELD(mdWEdge, subMidSTNorms), SP_FIELD(mdWEdge, subEdges), SP_FIELD(mdWEdge, vizFlags)},
     SP_NO_SLOTS, nullptr, nullptr},
    // The face record is 14 bytes in the arrays; the declaration rounds it to 16.
    {"mdWFace", 16,
     {SP_FIELD(mdWFace, particleIndex), SP_FIELD(mdWFace, nSubFaces), SP_FIELD(mdWFace, firstFedge),
      SP_FIELD(mdWFace, subMidVert), SP_FIELD(mdWFace, subMidSTNorm), SP_FIELD(mdWFace, subFaceOffset),
      SP_FIELD(mdWFace, vizFlags)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdWSTNorm", sizeof(mdWSTNorm), {SP_FIELD(mdWSTNorm, st)}, SP_NO_SLOTS, nullptr, nullptr},
    {"mdValues", sizeof(mdValues), {SP_FIELD(mdValues, values)}, SP_NO_SLOTS, nullptr, nullptr},
    {"Behavior", sizeof(Behavior),
     {SP_FIELD(Behavior, beFlags), SP_FIELD(Behavior, tag), SP_FIELD(Behavior, geomTag),
      SP_FIELD(Behavior, timeBase), SP_FIELD(Behavior, patchBehavior)},
     SP_SLOTS(BehaviorMethods), &BehaviorClass, &ModuleRecord<BehaviorClass>},
    {"BeKey", sizeof(BeKey), {SP_FIELD(BeKey, hKeys)}, SP_SLOTS(BeKeyMethods), &BeKeyClass,
     &ModuleRecord<BeKeyClass>},
    {"BeState", sizeof(BeState),
     {SP_FIELD(BeState, hGeom), SP_FIELD(BeState, hCompound), SP_FIELD(BeState, hXform),
      SP_FIELD(BeState, hScript), SP_FIELD(BeState, hTexture), SP_FIELD(BeState, hSound),
      SP_FIELD(BeState, hWarp), SP_FIELD(BeState, hObsolete), SP_FIELD(BeState, startTime),
      SP_FIELD(BeState, relTime), SP_FIELD(BeState, flags), SP_FIELD(BeState, obsolete1),
      SP_FIELD(BeState, obsolete2), SP_FIELD(BeState, unused), SP_FIELD(BeState, transTime),
      SP_FIELD(BeState, hTransData), SP_FIELD(BeState, hBehaveMat), SP_FIELD(BeState, interpVars),
      SP_FIELD(BeState, stream), SP_FIELD(BeState, paused), SP_FIELD(BeState, lastSound),
      SP_FIELD(BeState, commandParms)},
     SP_SLOTS(BeStateMethods), &BeStateClass, &ModuleRecord<BeStateClass>},
    {"BeXform", sizeof(BeXform), {SP_FIELD(BeXform, curve), SP_FIELD(BeXform, patchBeXform)},
     SP_SLOTS(BeXformMethods), &BeXformClass, &ModuleRecord<BeXformClass>},
    {"BeWarp", sizeof(BeWarp), {SP_FIELD(BeWarp, patchBeWarp)}, SP_SLOTS(BeWarpMethods), &BeWarpClass,
     &ModuleRecord<BeWarpClass>},
    {"BeTexture", sizeof(BeTexture), {SP_FIELD(BeTexture, patchBeTexture)}, SP_SLOTS(BeTextureMethods),
     &BeTextureClass, &ModuleRecord<BeTextureClass>},
    {"BeSound", sizeof(BeSound), {SP_FIELD(BeSound, rate), SP_FIELD(BeSound, patchBeSound)},
     SP_SLOTS(BeSoundMethods), &BeSoundClass, &ModuleRecord<BeSoundClass>},
    {"BeCompound", sizeof(BeCompound), {SP_FIELD(BeCompound, patchBeCompound)}, SP_SLOTS(BeCompoundMethods),
     &BeCompoundClass, &ModuleRecord<BeCompoundClass>},
    {"BeScript", sizeof(BeScript), {SP_FIELD(BeScript, keySize), SP_FIELD(BeScript, patchBeScript)},
     SP_SLOTS(BeScriptMethods), &BeScriptClass, &ModuleRecord<BeScriptClass>},
    {"BeCue", sizeof(BeCue), {SP_FIELD(BeCue, code), SP_FIELD(BeCue, patchBeCue)}, SP_SLOTS(BeCueMethods),
     &BeCueClass, &ModuleRecord<BeCueClass>},
    {"BeTask", sizeof(BeTask),
     {SP_FIELD(BeTask, tasks), SP_FIELD(BeTask, parent), SP_FIELD(BeTask, geom), SP_FIELD(BeTask, current)},
     SP_SLOTS(BeTaskMethods), &BeTaskClass, &ModuleRecord<BeTaskClass>},
    {"CharacterTask", sizeof(CharacterTask), {SP_FIELD(CharacterTask, idleBehavior)}, SP_SLOTS(BeTaskMethods),
     &CharacterTaskClass, &ModuleRecord<CharacterTaskClass>},
    {"Phoneme", sizeof(Phoneme),
     {SP_FIELD(Phoneme, phonemes), SP_FIELD(Phoneme, changed), SP_FIELD(Phoneme, patchPhoneme)},
     SP_SLOTS(PhonemeMethods), &PhonemeClass, &ModuleRecord<PhonemeClass>},
    {"cvRender", sizeof(cvRender),
     {SP_FIELD(cvRender, render), SP_FIELD(cvRender, viewDistance), SP_FIELD(cvRender, hModel),
      SP_FIELD(cvRender, openFile), SP_FIELD(cvRender, hCamera), SP_FIELD(cvRender, hPalette),
      SP_FIELD(cvRender, renderBounds), SP_FIELD(cvRender, displayBounds), SP_FIELD(cvRender, startTime),
      SP_FIELD(cvRender, frames), SP_FIELD(cvRender, oldEvent), SP_FIELD(cvRender, vTime),
      SP_FIELD(cvRender, oswin), SP_FIELD(cvRender, flags), SP_FIELD(cvRender, hInvalList),
      SP_FIELD(cvRender, obsolete), SP_FIELD(cvRender, lastViewMat), SP_FIELD(cvRender, focusObject),
      SP_FIELD(cvRender, mouseCapture), SP_FIELD(cvRender, lastTime), SP_FIELD(cvRender, frameTime),
      SP_FIELD(cvRender, totalTime), SP_FIELD(cvRender, coverTime), SP_FIELD(cvRender, coverIndex),
      SP_FIELD(cvRender, lastPerfTime), SP_FIELD(cvRender, lastFrames), SP_FIELD(cvRender, polysPerFrame),
      SP_FIELD(cvRender, framesPerSec), SP_FIELD(cvRender, progress), SP_FIELD(cvRender, textAscent),
      SP_FIELD(cvRender, textDescent), SP_FIELD(cvRender, coverLogo), SP_FIELD(cvRender, commands),
      SP_FIELD(cvRender, mousePt), SP_FIELD(cvRender, coverWorld), SP_FIELD(cvRender, event),
      SP_FIELD(cvRender, mainWorld), SP_FIELD(cvRender, startSize), SP_FIELD(cvRender, pauseFrameRate),
      SP_FIELD(cvRender, rargs), SP_FIELD(cvRender, eargs), SP_FIELD(cvRender, movieState),
      SP_FIELD(cvRender, screenMode), SP_FIELD(cvRender, lastMouseMoveTime), SP_FIELD(cvRender, aaStartTime),
      SP_FIELD(cvRender, failedComponent)},
     SP_SLOTS(cvRenderMethods), &cvRenderClass, &ModuleRecord<cvRenderClass>},
    {"gameTime", sizeof(gameTime),
     {SP_FIELD(gameTime, absT), SP_FIELD(gameTime, relT), SP_FIELD(gameTime, relDeltaT),
      SP_FIELD(gameTime, maxFrame), SP_FIELD(gameTime, midFrame), SP_FIELD(gameTime, minFrame),
      SP_FIELD(gameTime, debugState)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"cvInvalRec", sizeof(cvInvalRec),
     {SP_FIELD(cvInvalRec, hObj), SP_FIELD(cvInvalRec, shObjName), SP_FIELD(cvInvalRec, iLastBounds),
      SP_FIELD(cvInvalRec, bDirty)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"cvMovieInfo", sizeof(cvMovieInfo),
     {SP_FIELD(cvMovieInfo, frameRate), SP_FIELD(cvMovieInfo, frameNumber), SP_FIELD(cvMovieInfo, startTime)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"cvOldEvent", sizeof(cvOldEvent),
     {SP_FIELD(cvOldEvent, type), SP_FIELD(cvOldEvent, value), SP_FIELD(cvOldEvent, modifiers),
      SP_FIELD(cvOldEvent, mouseX), SP_FIELD(cvOldEvent, mouseY), SP_FIELD(cvOldEvent, osEvent)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"frEvent", sizeof(frEvent),
     {SP_FIELD(frEvent, size), SP_FIELD(frEvent, type), SP_FIELD(frEvent, value), SP_FIELD(frEvent, modifiers),
      SP_FIELD(frEvent, mouseX), SP_FIELD(frEvent, mouseY), SP_FIELD(frEvent, osEvent)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"rnScreenMode", sizeof(rnScreenMode),
     {SP_FIELD(rnScreenMode, structSize), SP_FIELD(rnScreenMode, size), SP_FIELD(rnScreenMode, stretchMode),
      SP_FIELD(rnScreenMode, fullscreen), SP_FIELD(rnScreenMode, hardware), SP_FIELD(rnScreenMode, bpp),
      SP_FIELD(rnScreenMode, win), SP_FIELD(rnScreenMode, overlayHeight), SP_FIELD(rnScreenMode, globalAA)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"InetStream", sizeof(InetStream),
     {SP_FIELD(InetStream, state), SP_FIELD(InetStream, abort), SP_FIELD(InetStream, pull),
      SP_FIELD(InetStream, mp3), SP_FIELD(InetStream, sliceTime), SP_FIELD(InetStream, curObjId),
      SP_FIELD(InetStream, curObj), SP_FIELD(InetStream, curObjLen), SP_FIELD(InetStream, prebufferTime),
      SP_FIELD(InetStream, offset), SP_FIELD(InetStream, stalled), SP_FIELD(InetStream, startTime),
      SP_FIELD(InetStream, lastStall), SP_FIELD(InetStream, lastTime), SP_FIELD(InetStream, totalRead),
      SP_FIELD(InetStream, curSound), SP_FIELD(InetStream, curSoundStart), SP_FIELD(InetStream, preloadReq),
      SP_FIELD(InetStream, inreq), SP_FIELD(InetStream, theURL), SP_FIELD(InetStream, dead),
      SP_FIELD(InetStream, cacheFile), SP_FIELD(InetStream, totalLength), SP_FIELD(InetStream, raw),
      SP_FIELD(InetStream, rawData), SP_FIELD(InetStream, streamHdr), SP_FIELD(InetStream, sliceOffsets),
      SP_FIELD(InetStream, seeking), SP_FIELD(InetStream, seekTime), SP_FIELD(InetStream, seekSliceTime),
      SP_FIELD(InetStream, sliceInterval), SP_FIELD(InetStream, target), SP_FIELD(InetStream, curObjFirst),
      SP_FIELD(InetStream, extraLen), SP_FIELD(InetStream, extraHdr), SP_FIELD(InetStream, depsResolved),
      SP_FIELD(InetStream, isComponent), SP_FIELD(InetStream, nstream)},
     SP_SLOTS(InetStreamMethods), &InetStreamClass, &ModuleRecord<InetStreamClass>},
    {"rnTexMap", sizeof(rnTexMap),
     {SP_FIELD(rnTexMap, next), SP_FIELD(rnTexMap, txType), SP_FIELD(rnTexMap, txFlags),
      SP_FIELD(rnTexMap, txDepth), SP_FIELD(rnTexMap, txColors), SP_FIELD(rnTexMap, txWidth),
      SP_FIELD(rnTexMap, txHeight), SP_FIELD(rnTexMap, txRowBytes), SP_FIELD(rnTexMap, txHShift),
      SP_FIELD(rnTexMap, txVShift), SP_FIELD(rnTexMap, txRef), SP_FIELD(rnTexMap, txAlphaRef)},
     SP_SLOTS(rnTexMapMethods), &TexMapDescriptor, &ModuleRecord<TexMapDescriptor>},
    {"Material", sizeof(Material), {SP_FIELD(Material, texMapH), SP_FIELD(Material, attributes)},
     SP_SLOTS(MaterialMethods), &MaterialClass, &ModuleRecord<MaterialClass>},
    {"_Logo", sizeof(_Logo), {SP_FIELD(_Logo, count), SP_FIELD(_Logo, logoFlags)}, SP_SLOTS(MaterialMethods),
     &LogoClass, &ModuleRecord<LogoClass>},
    {"Sound", sizeof(Sound),
     {SP_FIELD(Sound, soundType), SP_FIELD(Sound, leftVolume), SP_FIELD(Sound, rightVolume),
      SP_FIELD(Sound, hSound), SP_FIELD(Sound, patchSound)},
     SP_SLOTS(SoundMethods), &SoundClass, &ModuleRecord<SoundClass>},
    {"Camera", sizeof(Camera),
     {SP_FIELD(Camera, attributes), SP_FIELD(Camera, lightModel), SP_FIELD(Camera, hMaterial),
      SP_FIELD(Camera, patchCamera)},
     SP_SLOTS(CameraMethods), &CameraClass, &ModuleRecord<CameraClass>},
    {"Ground", sizeof(Ground), {SP_FIELD(Ground, style), SP_FIELD(Ground, size), SP_FIELD(Ground, extent)},
     SP_SLOTS(GeometryMethods), &GroundClass, &ModuleRecord<GroundClass>},
    {"Light", sizeof(Light), {SP_FIELD(Light, lightAttrs), SP_FIELD(Light, patchLight)},
     SP_SLOTS(LightMethods), &LightClass, &ModuleRecord<LightClass>},
    {"scMemory", sizeof(scMemory), {}, SP_SLOTS(scMemoryMethods), nullptr, nullptr},
    {"scModel", sizeof(scModel), {}, SP_SLOTS(scModelMethods), nullptr, nullptr},
    {"scSystem", sizeof(scSystem), {}, SP_SLOTS(scSystemMethods), nullptr, nullptr},
    {"mdPhysSvc", sizeof(mdPhysSvc),
     {SP_FIELD(mdPhysSvc, hTestCollideObjs), SP_FIELD(mdPhysSvc, LastCollideParms),
      SP_FIELD(mdPhysSvc, gravityVect)},
     SP_SLOTS(mdPhysSvcMethods), nullptr, nullptr},
    {"CodecRec", sizeof(CodecRec),
     {SP_FIELD(CodecRec, source), SP_FIELD(CodecRec, destination), SP_FIELD(CodecRec, sourceLength),
      SP_FIELD(CodecRec, channels), SP_FIELD(CodecRec, bits), SP_FIELD(CodecRec, bitRate), SP_FIELD(CodecRec, rate),
      SP_FIELD(CodecRec, blockSize), SP_FIELD(CodecRec, consumed), SP_FIELD(CodecRec, produced),
      SP_FIELD(CodecRec, capacity), SP_FIELD(CodecRec, limit), SP_FIELD(CodecRec, refill),
      SP_FIELD(CodecRec, refillData), SP_FIELD(CodecRec, state)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"MpegStreamInfo", sizeof(MpegStreamInfo),
     {SP_FIELD(MpegStreamInfo, reserved), SP_FIELD(MpegStreamInfo, bitRate), SP_FIELD(MpegStreamInfo, channels),
      SP_FIELD(MpegStreamInfo, rate), SP_FIELD(MpegStreamInfo, maxFrameSize), SP_FIELD(MpegStreamInfo, frameCount),
      SP_FIELD(MpegStreamInfo, sampleCount)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"codecSvc", sizeof(codecSvc), {SP_FIELD(codecSvc, samplesPerBlock)}, SP_SLOTS(codecSvcMethods), nullptr,
     nullptr},
    {"adpcmCodec", sizeof(adpcmCodec), {}, SP_SLOTS(codecSvcMethods), nullptr, nullptr},
    {"gsmCodec", sizeof(gsmCodec), {}, SP_SLOTS(gsmCodecMethods), nullptr, nullptr},
    {"mp3Codec", sizeof(mp3Codec), {}, SP_SLOTS(mp3CodecMethods), nullptr, nullptr},
    {"mdPhysics", sizeof(mdPhysics),
     {SP_FIELD(mdPhysics, flags), SP_FIELD(mdPhysics, bounce), SP_FIELD(mdPhysics, mass),
      SP_FIELD(mdPhysics, gravity), SP_FIELD(mdPhysics, rotDrag), SP_FIELD(mdPhysics, transDrag),
      SP_FIELD(mdPhysics, imass), SP_FIELD(mdPhysics, IInvRel), SP_FIELD(mdPhysics, x), SP_FIELD(mdPhysics, q),
      SP_FIELD(mdPhysics, P), SP_FIELD(mdPhysics, L), SP_FIELD(mdPhysics, IInvAbs), SP_FIELD(mdPhysics, R),
      SP_FIELD(mdPhysics, v), SP_FIELD(mdPhysics, w), SP_FIELD(mdPhysics, lastx), SP_FIELD(mdPhysics, absScale),
      SP_FIELD(mdPhysics, collSpeedThresh)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdPhysicsTime", sizeof(mdPhysicsTime), {SP_FIELD(mdPhysicsTime, baseT), SP_FIELD(mdPhysicsTime, deltaT)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdPhysicsParms", sizeof(mdPhysicsParms),
     {SP_FIELD(mdPhysicsParms, absForce), SP_FIELD(mdPhysicsParms, absTorque), SP_FIELD(mdPhysicsParms, relForce),
      SP_FIELD(mdPhysicsParms, relTorque), SP_FIELD(mdPhysicsParms, absTime)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"fxRayHit", sizeof(fxRayHit),
     {SP_FIELD(fxRayHit, HObj), SP_FIELD(fxRayHit, absPos), SP_FIELD(fxRayHit, dist)}, SP_NO_SLOTS, nullptr, nullptr},
    {"RayHitRec", sizeof(RayHitRec),
     {SP_FIELD(RayHitRec, ray), SP_FIELD(RayHitRec, hitArray), SP_FIELD(RayHitRec, level)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"fxLine", sizeof(fxLine),
     {SP_FIELD(fxLine, fromPt), SP_FIELD(fxLine, toPt), SP_FIELD(fxLine, dir), SP_FIELD(fxLine, dirNorm),
      SP_FIELD(fxLine, length), SP_FIELD(fxLine, lengthSq2), SP_FIELD(fxLine, fromMagSq)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"fxCollideParms", sizeof(fxCollideParms),
     {SP_FIELD(fxCollideParms, v1), SP_FIELD(fxCollideParms, v2), SP_FIELD(fxCollideParms, overlap),
      SP_FIELD(fxCollideParms, collisionPt), SP_FIELD(fxCollideParms, normal), SP_FIELD(fxCollideParms, part)},
     SP_NO_SLOTS, nullptr, nullptr},
    // Records.
    {"GUID", sizeof(GUID),
     {SP_FIELD(GUID, Data1), SP_FIELD(GUID, Data2), SP_FIELD(GUID, Data3), SP_FIELD(GUID, Data4)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"CopyArgs", sizeof(CopyArgs),
     {SP_FIELD(CopyArgs, options), SP_FIELD(CopyArgs, toPool), SP_FIELD(CopyArgs, hBinds),
      SP_FIELD(CopyArgs, hFixups), SP_FIELD(CopyArgs, hCopyPools), SP_FIELD(CopyArgs, pCopyPools),
      SP_FIELD(CopyArgs, poolCount), SP_FIELD(CopyArgs, level)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"MarkArgs", sizeof(MarkArgs), {SP_FIELD(MarkArgs, type), SP_FIELD(MarkArgs, restart)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"PkgModel", sizeof(PkgModel),
     {SP_FIELD(PkgModel, hModel), SP_FIELD(PkgModel, refCount), SP_FIELD(PkgModel, attachCount)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"ObjRefRec", sizeof(ObjRefRec),
     {SP_FIELD(ObjRefRec, itsFlags), SP_FIELD(ObjRefRec, itsOwner), SP_FIELD(ObjRefRec, itsHandle),
      SP_FIELD(ObjRefRec, itsClass), SP_FIELD(ObjRefRec, itsName), SP_FIELD(ObjRefRec, itsURL),
      SP_FIELD(ObjRefRec, preloadPkg)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"spSysInfo", sizeof(spSysInfo),
     {SP_FIELD(spSysInfo, size), SP_FIELD(spSysInfo, processorType), SP_FIELD(spSysInfo, processorLevel),
      SP_FIELD(spSysInfo, os), SP_FIELD(spSysInfo, majorVersion), SP_FIELD(spSysInfo, minorVersion),
      SP_FIELD(spSysInfo, step), SP_FIELD(spSysInfo, build)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"frObject", sizeof(frObject),
     {SP_FIELD(frObject, frameFlags), SP_FIELD(frObject, modTime), SP_FIELD(frObject, filename)},
     SP_SLOTS(frObjectMethods), nullptr, nullptr},
    {"auObject", sizeof(auObject), {SP_FIELD(auObject, itsMdObj)}, SP_SLOTS(auObjectMethods), nullptr, nullptr},
    {"geoConstraint", sizeof(geoConstraint),
     {SP_FIELD(geoConstraint, dofType), SP_FIELD(geoConstraint, lockFlags), SP_FIELD(geoConstraint, gridFlags),
      SP_FIELD(geoConstraint, minRange), SP_FIELD(geoConstraint, maxRange), SP_FIELD(geoConstraint, grids)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"auGeometry", sizeof(auGeometry),
     {SP_FIELD(auGeometry, editLevel), SP_FIELD(auGeometry, layer), SP_FIELD(auGeometry, startMat),
      SP_FIELD(auGeometry, absStartMat), SP_FIELD(auGeometry, hMatrixPresets), SP_FIELD(auGeometry, polhmSensor),
      SP_FIELD(auGeometry, polhmFlags), SP_FIELD(auGeometry, polhmGroups), SP_FIELD(auGeometry, constraint),
      SP_FIELD(auGeometry, applyMat), SP_FIELD(auGeometry, ikRef)},
     SP_SLOTS(auGeometryMethods), auGeometryClass, nullptr},
    {"auGroup", sizeof(auGroup), {}, SP_SLOTS(auGeometryMethods), auGroupClass, nullptr},
    {"bVertInfo", sizeof(bVertInfo), {SP_FIELD(bVertInfo, index), SP_FIELD(bVertInfo, point)}, SP_NO_SLOTS,
     nullptr, nullptr},
    {"auActBox", sizeof(auActBox),
     {SP_FIELD(auActBox, deltaFlags), SP_FIELD(auActBox, firstIndex), SP_FIELD(auActBox, boxVerts)},
     SP_SLOTS(auActBoxMethods), auActBoxClass, nullptr},
    {"vertInfo", sizeof(vertInfo),
     {SP_FIELD(vertInfo, index), SP_FIELD(vertInfo, point), SP_FIELD(vertInfo, interp)}, SP_NO_SLOTS, nullptr,
     nullptr},
    {"polyInfo", sizeof(polyInfo),
     {SP_FIELD(polyInfo, index), SP_FIELD(polyInfo, nVerts), SP_FIELD(polyInfo, vertInd), SP_FIELD(polyInfo, stInd),
      SP_FIELD(polyInfo, interps)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"edgeInfo", sizeof(edgeInfo),
     {SP_FIELD(edgeInfo, index), SP_FIELD(edgeInfo, EdgeVertInds), SP_FIELD(edgeInfo, EdgeStInds),
      SP_FIELD(edgeInfo, weight)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mapInfo", sizeof(mapInfo), {SP_FIELD(mapInfo, scale), SP_FIELD(mapInfo, style)}, SP_NO_SLOTS, nullptr, nullptr},
    {"mapTile", sizeof(mapTile),
     {SP_FIELD(mapTile, offset), SP_FIELD(mapTile, scale), SP_FIELD(mapTile, normal), SP_FIELD(mapTile, stMap)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"auPolyBase", sizeof(auPolyBase),
     {SP_FIELD(auPolyBase, inTransformUse), SP_FIELD(auPolyBase, currentTransformUse),
      SP_FIELD(auPolyBase, itsMdProxy), SP_FIELD(auPolyBase, normalTransformArray), SP_FIELD(auPolyBase, hSplayVerts),
      SP_FIELD(auPolyBase, itsMappingInfo), SP_FIELD(auPolyBase, vertColor)},
     SP_SLOTS(auPolyBaseMethods), auPolyBaseClass, nullptr},
    {"cOptions", sizeof(cOptions),
     {SP_FIELD(cOptions, compressVerts), SP_FIELD(cOptions, compressInterps), SP_FIELD(cOptions, compressShades)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"geoInfo", sizeof(geoInfo),
     {SP_FIELD(geoInfo, numObjects), SP_FIELD(geoInfo, numPolys), SP_FIELD(geoInfo, numVerts),
      SP_FIELD(geoInfo, numMaps), SP_FIELD(geoInfo, texturePixels)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"auPoly", sizeof(auPoly), {SP_FIELD(auPoly, extraCompress), SP_FIELD(auPoly, compressOptions)},
     SP_SLOTS(auPolyMethods), auPolyClass, nullptr},
    {"auMaterial", sizeof(auMaterial),
     {SP_FIELD(auMaterial, lastWrote), SP_FIELD(auMaterial, useCount), SP_FIELD(auMaterial, crop),
      SP_FIELD(auMaterial, compressOptions), SP_FIELD(auMaterial, fnames)},
     SP_SLOTS(auMaterialMethods), auMaterialClass, nullptr},
    {"auModel", sizeof(auModel),
     {SP_FIELD(auModel, itsDocument), SP_FIELD(auModel, itsLayers), SP_FIELD(auModel, curLayer),
      SP_FIELD(auModel, event), SP_FIELD(auModel, hObjIds), SP_FIELD(auModel, hLightArray), SP_FIELD(auModel, frames),
      SP_FIELD(auModel, renderSelected), SP_FIELD(auModel, editScale), SP_FIELD(auModel, posNudge),
      SP_FIELD(auModel, attNudge)},
     SP_SLOTS(auModelMethods), auModelClass, nullptr},
    {"DigiModel", sizeof(DigiModel),
     {SP_FIELD(DigiModel, updateHandlers), SP_FIELD(DigiModel, itsCursor), SP_FIELD(DigiModel, iKArray),
      SP_FIELD(DigiModel, calcIK), SP_FIELD(DigiModel, constraintsOff), SP_FIELD(DigiModel, rolloverSelect),
      SP_FIELD(DigiModel, renderRollover)},
     SP_SLOTS(DigiModelMethods), DigiModelClass, nullptr},
    {"auLayer", sizeof(auLayer), {SP_FIELD(auLayer, visible), SP_FIELD(auLayer, locked)},
     SP_SLOTS(auObjectMethods), auLayerClass, nullptr},
    {"auBehavior", sizeof(auBehavior),
     {SP_FIELD(auBehavior, loaded), SP_FIELD(auBehavior, transTime), SP_FIELD(auBehavior, heading),
      SP_FIELD(auBehavior, locked), SP_FIELD(auBehavior, compress)},
     SP_SLOTS(auBehaviorMethods), auBehaviorClass, nullptr},
    {"auBeKey", sizeof(auBeKey), {}, SP_SLOTS(auBeKeyMethods), auBeKeyClass, nullptr},
    {"auBeXform", sizeof(auBeXform),
     {SP_FIELD(auBeXform, uiCurveType), SP_FIELD(auBeXform, groupName), SP_FIELD(auBeXform, trackHeights)},
     SP_SLOTS(auBeXformMethods), auBeXformClass, nullptr},
    {"auBeSound", sizeof(auBeSound), {SP_FIELD(auBeSound, trackHeight)}, SP_SLOTS(auBeSoundMethods), auBeSoundClass,
     nullptr},
    {"auBeSndLipSyncParms", sizeof(auBeSndLipSyncParms),
     {SP_FIELD(auBeSndLipSyncParms, geom), SP_FIELD(auBeSndLipSyncParms, rootBehave),
      SP_FIELD(auBeSndLipSyncParms, phonemes), SP_FIELD(auBeSndLipSyncParms, startTime),
      SP_FIELD(auBeSndLipSyncParms, endTime), SP_FIELD(auBeSndLipSyncParms, minPhonemeTime),
      SP_FIELD(auBeSndLipSyncParms, hysteresis), SP_FIELD(auBeSndLipSyncParms, minEnergy),
      SP_FIELD(auBeSndLipSyncParms, sampleWeight), SP_FIELD(auBeSndLipSyncParms, period),
      SP_FIELD(auBeSndLipSyncParms, prefix), SP_FIELD(auBeSndLipSyncParms, suffix),
      SP_FIELD(auBeSndLipSyncParms, progress), SP_FIELD(auBeSndLipSyncParms, context)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"auBeSndLearnParms", sizeof(auBeSndLearnParms),
     {SP_FIELD(auBeSndLearnParms, phonemes), SP_FIELD(auBeSndLearnParms, fraction),
      SP_FIELD(auBeSndLearnParms, startTime), SP_FIELD(auBeSndLearnParms, endTime), SP_FIELD(auBeSndLearnParms, name),
      SP_FIELD(auBeSndLearnParms, geom), SP_FIELD(auBeSndLearnParms, prefix), SP_FIELD(auBeSndLearnParms, suffix),
      SP_FIELD(auBeSndLearnParms, progress), SP_FIELD(auBeSndLearnParms, context)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"auBeScript", sizeof(auBeScript), {}, SP_SLOTS(auBeKeyMethods), auBeScriptClass, nullptr},
    {"auBeTexture", sizeof(auBeTexture), {}, SP_SLOTS(auBeKeyMethods), auBeTextureClass, nullptr},
    {"auBeCompound", sizeof(auBeCompound), {}, SP_SLOTS(auBeCompoundMethods), auBeCompoundClass, nullptr},
    {"auBeWarp", sizeof(auBeWarp), {SP_FIELD(auBeWarp, trackHeight)}, SP_SLOTS(auBeWarpMethods), auBeWarpClass,
     nullptr},
    {"auBeCue", sizeof(auBeCue), {}, SP_SLOTS(auBeCueMethods), auBeCueClass, nullptr},
    {"auBeTask", sizeof(auBeTask), {}, SP_SLOTS(auObjectMethods), auBeTaskClass, nullptr},
    {"auSound", sizeof(auSound), {SP_FIELD(auSound, saveSound)}, SP_SLOTS(auSoundMethods), auSoundClass, nullptr},
    {"auScript", sizeof(auScript), {SP_FIELD(auScript, loc)}, SP_SLOTS(auObjectMethods), auScriptClass, nullptr},
    {"auPhoneme", sizeof(auPhoneme), {}, SP_SLOTS(auObjectMethods), auPhonemeClass, nullptr},
    {"KeyframeParms", sizeof(KeyframeParms),
     {SP_FIELD(KeyframeParms, theGeom), SP_FIELD(KeyframeParms, time), SP_FIELD(KeyframeParms, range)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"XformKeyRec", sizeof(XformKeyRec),
     {SP_FIELD(XformKeyRec, theGeom), SP_FIELD(XformKeyRec, track), SP_FIELD(XformKeyRec, trackType),
      SP_FIELD(XformKeyRec, deltaT), SP_FIELD(XformKeyRec, deltaV)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"ScaleKeyRec", sizeof(ScaleKeyRec),
     {SP_FIELD(ScaleKeyRec, theGeom), SP_FIELD(ScaleKeyRec, anchorTime), SP_FIELD(ScaleKeyRec, scale),
      SP_FIELD(ScaleKeyRec, tick)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"CopyKeyRec", sizeof(CopyKeyRec),
     {SP_FIELD(CopyKeyRec, wr), SP_FIELD(CopyKeyRec, theBehave), SP_FIELD(CopyKeyRec, flags)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"auProxy", sizeof(auProxy), {}, SP_SLOTS(auProxyMethods), auProxyClass, nullptr},
    {"contribInfo", sizeof(contribInfo), {SP_FIELD(contribInfo, point), SP_FIELD(contribInfo, contrib)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"auMaqBox", sizeof(auMaqBox), {SP_FIELD(auMaqBox, contribArray)}, SP_SLOTS(auActBoxMethods), auMaqBoxClass,
     nullptr},
    {"auSubMap", sizeof(auSubMap), {}, SP_SLOTS(auSubMapMethods), auSubMapClass, nullptr},
    {"auBBox", sizeof(auBBox), {SP_FIELD(auBBox, deltaFlags), SP_FIELD(auBBox, firstIndex)}, SP_SLOTS(auBBoxMethods),
     auBBoxClass, nullptr},
    {"auCube", sizeof(auCube), {}, SP_SLOTS(auPolyMethods), auCubeClass, nullptr},
    {"auMorph", sizeof(auMorph), {}, SP_SLOTS(auMorphMethods), auMorphClass, nullptr},
    {"auWing", sizeof(auWing),
     {SP_FIELD(auWing, vertColor), SP_FIELD(auWing, lastLOD), SP_FIELD(auWing, lastDetail)},
     SP_SLOTS(auWingMethods), auWingClass, nullptr},
    {"contribVect", sizeof(contribVect),
     {SP_FIELD(contribVect, obj), SP_FIELD(contribVect, part), SP_FIELD(contribVect, origin),
      SP_FIELD(contribVect, pos), SP_FIELD(contribVect, contrib)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"contribSpace", sizeof(contribSpace),
     {SP_FIELD(contribSpace, index), SP_FIELD(contribSpace, spaces), SP_FIELD(contribSpace, links),
      SP_FIELD(contribSpace, origin), SP_FIELD(contribSpace, pos)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdLinkVert", sizeof(mdLinkVert),
     {SP_FIELD(mdLinkVert, type), SP_FIELD(mdLinkVert, index), SP_FIELD(mdLinkVert, offset),
      SP_FIELD(mdLinkVert, fraction)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"boneContrib", sizeof(boneContrib), {SP_FIELD(boneContrib, link), SP_FIELD(boneContrib, contrib)}, SP_NO_SLOTS,
     nullptr, nullptr},
    {"auLink", sizeof(auLink),
     {SP_FIELD(auLink, contribBounds), SP_FIELD(auLink, contribArray), SP_FIELD(auLink, falloff),
      SP_FIELD(auLink, insideRadius), SP_FIELD(auLink, outsideRadius), SP_FIELD(auLink, notBone),
      SP_FIELD(auLink, hitPoints), SP_FIELD(auLink, compress)},
     SP_SLOTS(auLinkMethods), auLinkClass, nullptr},
    {"auSprite", sizeof(auSprite), {}, SP_SLOTS(auSpriteMethods), auSpriteClass, nullptr},
    {"mdParticleSetting", sizeof(mdParticleSetting),
     {SP_FIELD(mdParticleSetting, nParticles), SP_FIELD(mdParticleSetting, life), SP_FIELD(mdParticleSetting, bounce),
      SP_FIELD(mdParticleSetting, gravity), SP_FIELD(mdParticleSetting, drag),
      SP_FIELD(mdParticleSetting, posDistribution), SP_FIELD(mdParticleSetting, angleDistribution),
      SP_FIELD(mdParticleSetting, angleOneDimension), SP_FIELD(mdParticleSetting, particleLife),
      SP_FIELD(mdParticleSetting, lifeDeviation), SP_FIELD(mdParticleSetting, force),
      SP_FIELD(mdParticleSetting, forceDeviation), SP_FIELD(mdParticleSetting, particleAnim),
      SP_FIELD(mdParticleSetting, animDeviation), SP_FIELD(mdParticleSetting, renderStyle),
      SP_FIELD(mdParticleSetting, subMaps), SP_FIELD(mdParticleSetting, loop)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"auParticle", sizeof(auParticle), {SP_FIELD(auParticle, itsSettings)}, SP_SLOTS(auParticleMethods),
     auParticleClass, nullptr},
    {"auLight", sizeof(auLight), {}, SP_SLOTS(auGeometryMethods), auLightClass, nullptr},
    {"IKGeom", sizeof(IKGeom), {SP_FIELD(IKGeom, lastTarget)}, SP_SLOTS(IKGeomMethods), IKGeomClass, nullptr},
    {"auDeformer", sizeof(auDeformer), {}, SP_SLOTS(auGeometryMethods), auDeformerClass, nullptr},
    {"auSkindef", sizeof(auDeformer), {}, SP_SLOTS(auGeometryMethods), auSkindefClass, nullptr},
    {"auTransform", sizeof(auGeometry), {}, SP_SLOTS(auGeometryMethods), auTransformClass, nullptr},
    {"auCursor3", sizeof(auCursor3), {}, SP_SLOTS(auCursor3Methods), auCursor3Class, nullptr},
    {"auRnView", sizeof(auRnView),
     {SP_FIELD(auRnView, position), SP_FIELD(auRnView, viewStyle), SP_FIELD(auRnView, backColor)},
     SP_SLOTS(auRnViewMethods), auRnViewClass, nullptr},
    {"dgRnView", sizeof(dgRnView), {}, SP_SLOTS(dgRnViewMethods), dgRnViewClass, nullptr},
    {"dgRnCamera", sizeof(dgRnCamera), {}, SP_SLOTS(dgRnCameraMethods), dgRnCameraClass, nullptr},
    {"auGround", sizeof(auGround), {}, SP_SLOTS(auGeometryMethods), auGroundClass, nullptr},
    {"blObject", sizeof(blObject),
     {SP_FIELD(blObject, buildSize), SP_FIELD(blObject, hName), SP_FIELD(blObject, clsName),
      SP_FIELD(blObject, auclsName), SP_FIELD(blObject, itsId), SP_FIELD(blObject, up), SP_FIELD(blObject, down),
      SP_FIELD(blObject, left), SP_FIELD(blObject, right), SP_FIELD(blObject, excludeWeb)},
     SP_SLOTS(blObjectMethods), blObjectClass, nullptr},
    {"blGroup", sizeof(blGroup), {}, SP_SLOTS(blGroupMethods), blGroupClass, nullptr},
    {"blPackage", sizeof(blPackage),
     {SP_FIELD(blPackage, instanceSize), SP_FIELD(blPackage, diskSize), SP_FIELD(blPackage, status),
      SP_FIELD(blPackage, pkgFlags), SP_FIELD(blPackage, mdpkg), SP_FIELD(blPackage, myurl),
      SP_FIELD(blPackage, maxBehaveBitRate), SP_FIELD(blPackage, avgBehaveBitRate),
      SP_FIELD(blPackage, maxSoundBitRate), SP_FIELD(blPackage, rates), SP_FIELD(blPackage, components)},
     SP_SLOTS(blPackageMethods), blPackageClass, nullptr},
    {"blBitRateElem", sizeof(blBitRateElem),
     {SP_FIELD(blBitRateElem, msec), SP_FIELD(blBitRateElem, behaveBits), SP_FIELD(blBitRateElem, soundBits)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"blFile", sizeof(blFile), {SP_FIELD(blFile, filename)}, SP_SLOTS(spHandleMethods), blFileClass, nullptr},
    {"blGeometry", sizeof(blGeometry), {}, SP_SLOTS(blGeometryMethods), blGeometryClass, nullptr},
    {"blBehavior", sizeof(blBehavior), {SP_FIELD(blBehavior, makeButton), SP_FIELD(blBehavior, compression)},
     SP_SLOTS(blBehaviorMethods), blBehaviorClass, nullptr},
    {"blBeTask", sizeof(blBeTask), {}, SP_SLOTS(blBeTaskMethods), blBeTaskClass, nullptr},
    {"blSound", sizeof(blSound),
     {SP_FIELD(blSound, soundKind), SP_FIELD(blSound, audioType), SP_FIELD(blSound, leftVolume),
      SP_FIELD(blSound, rightVolume)},
     SP_SLOTS(blSoundMethods), blSoundClass, nullptr},
    {"blPhoneme", sizeof(blPhoneme), {}, SP_SLOTS(blPhonemeMethods), blPhonemeClass, nullptr},
    {"blMaterial", sizeof(blMaterial),
     {SP_FIELD(blMaterial, filenames), SP_FIELD(blMaterial, extension), SP_FIELD(blMaterial, compressOptions)},
     SP_SLOTS(blMaterialMethods), blMaterialClass, nullptr},
    {"blMaterialIndex", sizeof(blMaterialIndex),
     {SP_FIELD(blMaterialIndex, material), SP_FIELD(blMaterialIndex, index)}, SP_SLOTS(spHandleMethods),
     blMaterialIndexClass, nullptr},
    {"blScript", sizeof(blScript),
     {SP_FIELD(blScript, used), SP_FIELD(blScript, keep), SP_FIELD(blScript, resolving),
      SP_FIELD(blScript, onScriptPath)},
     SP_SLOTS(blScriptMethods), blScriptClass, nullptr},
    {"blDoc", sizeof(blDoc),
     {SP_FIELD(blDoc, outFile), SP_FIELD(blDoc, selected), SP_FIELD(blDoc, storedFilename),
      SP_FIELD(blDoc, fileVersion), SP_FIELD(blDoc, htmlFile), SP_FIELD(blDoc, phonemeFile), SP_FIELD(blDoc, diskSize),
      SP_FIELD(blDoc, needsWebSave), SP_FIELD(blDoc, selectLocked), SP_FIELD(blDoc, removeLocked),
      SP_FIELD(blDoc, fileStateLocked), SP_FIELD(blDoc, untitled), SP_FIELD(blDoc, title), SP_FIELD(blDoc, authorName),
      SP_FIELD(blDoc, authorCopyright), SP_FIELD(blDoc, authorCredits), SP_FIELD(blDoc, windowWidth),
      SP_FIELD(blDoc, windowHeight), SP_FIELD(blDoc, bgColor), SP_FIELD(blDoc, hardware),
      SP_FIELD(blDoc, globalAntiAlias), SP_FIELD(blDoc, playerVersion), SP_FIELD(blDoc, useNativeSound),
      SP_FIELD(blDoc, use32BitPlayer), SP_FIELD(blDoc, components), SP_FIELD(blDoc, webVersion)},
     SP_SLOTS(blDocMethods), blDocClass, nullptr},
    {"blVerStruct", sizeof(blVerStruct),
     {SP_FIELD(blVerStruct, major), SP_FIELD(blVerStruct, minor), SP_FIELD(blVerStruct, release),
      SP_FIELD(blVerStruct, build)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"XformRec", sizeof(XformRec),
     {SP_FIELD(XformRec, xformHow), SP_FIELD(XformRec, xformRef), SP_FIELD(XformRec, xformInfo),
      SP_FIELD(XformRec, xformWhere)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdObjSettings", sizeof(mdObjSettings), {SP_FIELD(mdObjSettings, layer), SP_FIELD(mdObjSettings, setit)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"moPropId", sizeof(moPropId),
     {SP_FIELD(moPropId, handle), SP_FIELD(moPropId, arrayOffset), SP_FIELD(moPropId, offset),
      SP_FIELD(moPropId, size), SP_FIELD(moPropId, index), SP_FIELD(moPropId, type)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"transformXYZ", sizeof(transformXYZ),
     {SP_FIELD(transformXYZ, rotation), SP_FIELD(transformXYZ, rotateX), SP_FIELD(transformXYZ, rotateY),
      SP_FIELD(transformXYZ, rotateZ), SP_FIELD(transformXYZ, translateX), SP_FIELD(transformXYZ, translateY),
      SP_FIELD(transformXYZ, translateZ), SP_FIELD(transformXYZ, scaleX), SP_FIELD(transformXYZ, scaleY),
      SP_FIELD(transformXYZ, scaleZ)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"fxMat4", sizeof(fxMat4),
     {SP_FIELD(fxMat4, mXX), SP_FIELD(fxMat4, mXY), SP_FIELD(fxMat4, mXZ), SP_FIELD(fxMat4, mYX),
      SP_FIELD(fxMat4, mYY), SP_FIELD(fxMat4, mYZ), SP_FIELD(fxMat4, mZX), SP_FIELD(fxMat4, mZY),
      SP_FIELD(fxMat4, mZZ), SP_FIELD(fxMat4, mX), SP_FIELD(fxMat4, mY), SP_FIELD(fxMat4, mZ)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"RenderArgs", sizeof(RenderArgs),
     {SP_FIELD(RenderArgs, renderH), SP_FIELD(RenderArgs, size), SP_FIELD(RenderArgs, viewBounds),
      SP_FIELD(RenderArgs, viewPlanes), SP_FIELD(RenderArgs, viewMat), SP_FIELD(RenderArgs, viewScale),
      SP_FIELD(RenderArgs, eyePt), SP_FIELD(RenderArgs, parentMat), SP_FIELD(RenderArgs, parentChanged),
      SP_FIELD(RenderArgs, numVerts), SP_FIELD(RenderArgs, srcVerts), SP_FIELD(RenderArgs, objOffset),
      SP_FIELD(RenderArgs, objectId), SP_FIELD(RenderArgs, lightMap), SP_FIELD(RenderArgs, numShades),
      SP_FIELD(RenderArgs, srcShades), SP_FIELD(RenderArgs, lockObjectId),
      SP_FIELD(RenderArgs, objectSortArray), SP_FIELD(RenderArgs, mousePt), SP_FIELD(RenderArgs, isActiveView),
      SP_FIELD(RenderArgs, winding), SP_FIELD(RenderArgs, motion)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"deformArgs", sizeof(deformArgs),
     {SP_FIELD(deformArgs, hPolys), SP_FIELD(deformArgs, normsOnPoly), SP_FIELD(deformArgs, viewMat),
      SP_FIELD(deformArgs, absMat), SP_FIELD(deformArgs, numVerts), SP_FIELD(deformArgs, pVertsSrc),
      SP_FIELD(deformArgs, pVertsDst), SP_FIELD(deformArgs, numShade), SP_FIELD(deformArgs, pShadeSrc),
      SP_FIELD(deformArgs, pShadeDst)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"deformProps", sizeof(deformProps), {SP_FIELD(deformProps, linkOrder)}, SP_NO_SLOTS, nullptr, nullptr},
    {"inflWeightStruct", sizeof(inflWeightStruct),
     {SP_FIELD(inflWeightStruct, index), SP_FIELD(inflWeightStruct, weight)}, SP_NO_SLOTS, nullptr, nullptr},
    {"mdAxisAmount", sizeof(mdAxisAmount),
     {SP_FIELD(mdAxisAmount, t), SP_FIELD(mdAxisAmount, axis), SP_FIELD(mdAxisAmount, amount),
      SP_FIELD(mdAxisAmount, translation), SP_FIELD(mdAxisAmount, scale)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"ParticleRec", sizeof(ParticleRec),
     {SP_FIELD(ParticleRec, next), SP_FIELD(ParticleRec, life), SP_FIELD(ParticleRec, lifeStep),
      SP_FIELD(ParticleRec, pos), SP_FIELD(ParticleRec, lastPos), SP_FIELD(ParticleRec, vel),
      SP_FIELD(ParticleRec, phase), SP_FIELD(ParticleRec, phaseStep)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdGovernedTime", sizeof(mdGovernedTime),
     {SP_FIELD(mdGovernedTime, baseT), SP_FIELD(mdGovernedTime, deltaT)}, SP_NO_SLOTS, nullptr, nullptr},
    {"mdBeTransData", sizeof(mdBeTransData),
     {SP_FIELD(mdBeTransData, transMat1), SP_FIELD(mdBeTransData, transMat2)}, SP_NO_SLOTS, nullptr, nullptr},
    {"fxCubeBounds", sizeof(fxCubeBounds),
     {SP_FIELD(fxCubeBounds, minx), SP_FIELD(fxCubeBounds, miny), SP_FIELD(fxCubeBounds, minz),
      SP_FIELD(fxCubeBounds, maxx), SP_FIELD(fxCubeBounds, maxy), SP_FIELD(fxCubeBounds, maxz)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"ctColor", sizeof(ctColor),
     {SP_FIELD(ctColor, red), SP_FIELD(ctColor, green), SP_FIELD(ctColor, blue), SP_FIELD(ctColor, alpha)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"rnCompressOptions", sizeof(rnCompressOptions),
     {SP_FIELD(rnCompressOptions, type), SP_FIELD(rnCompressOptions, grayscale),
      SP_FIELD(rnCompressOptions, jpegBits), SP_FIELD(rnCompressOptions, jpegScale),
      SP_FIELD(rnCompressOptions, jpegQuality)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"ctIndexColor", sizeof(ctIndexColor),
     {SP_FIELD(ctIndexColor, red), SP_FIELD(ctIndexColor, green), SP_FIELD(ctIndexColor, blue),
      SP_FIELD(ctIndexColor, index)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdMaterialAttrs", sizeof(mdMaterialAttrs),
     {SP_FIELD(mdMaterialAttrs, ka), SP_FIELD(mdMaterialAttrs, kd), SP_FIELD(mdMaterialAttrs, ks),
      SP_FIELD(mdMaterialAttrs, roughness), SP_FIELD(mdMaterialAttrs, ramp), SP_FIELD(mdMaterialAttrs, custom),
      SP_FIELD(mdMaterialAttrs, flags)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdCameraSettings", sizeof(mdCameraSettings),
     {SP_FIELD(mdCameraSettings, viewDistance), SP_FIELD(mdCameraSettings, hither),
      SP_FIELD(mdCameraSettings, yon), SP_FIELD(mdCameraSettings, orthographic), SP_FIELD(mdCameraSettings, size)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdLightModelAttributes", sizeof(mdLightModelAttributes),
     {SP_FIELD(mdLightModelAttributes, fogBounds), SP_FIELD(mdLightModelAttributes, fogColor),
      SP_FIELD(mdLightModelAttributes, fogActive), SP_FIELD(mdLightModelAttributes, lightsActive)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdCameraGeom", sizeof(mdCameraGeom),
     {SP_FIELD(mdCameraGeom, hitherRect), SP_FIELD(mdCameraGeom, yonRect), SP_FIELD(mdCameraGeom, hitherPoint),
      SP_FIELD(mdCameraGeom, yonPoint)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdLightAttributes", sizeof(mdLightAttributes),
     {SP_FIELD(mdLightAttributes, shadeNormals), SP_FIELD(mdLightAttributes, shadeFalloff),
      SP_FIELD(mdLightAttributes, shadeSpotlight), SP_FIELD(mdLightAttributes, color),
      SP_FIELD(mdLightAttributes, brightness), SP_FIELD(mdLightAttributes, falloffDist),
      SP_FIELD(mdLightAttributes, SpotAngle), SP_FIELD(mdLightAttributes, SpotFalloffAngle),
      SP_FIELD(mdLightAttributes, noFalloffDist)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdLightGeom", sizeof(mdLightGeom),
     {SP_FIELD(mdLightGeom, falloffPoint), SP_FIELD(mdLightGeom, noFalloffPoint), SP_FIELD(mdLightGeom, spotEdge),
      SP_FIELD(mdLightGeom, falloffEdge), SP_FIELD(mdLightGeom, spotEdgeMirror),
      SP_FIELD(mdLightGeom, falloffEdgeMirror), SP_FIELD(mdLightGeom, kind), SP_FIELD(mdLightGeom, range),
      SP_FIELD(mdLightGeom, spotRadius), SP_FIELD(mdLightGeom, falloffRadius), SP_FIELD(mdLightGeom, noFalloff)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"GeomHit", sizeof(GeomHit),
     {SP_FIELD(GeomHit, hitObj), SP_FIELD(GeomHit, part), SP_FIELD(GeomHit, index), SP_FIELD(GeomHit, hitPos),
      SP_FIELD(GeomHit, depth)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"RayHit", sizeof(RayHit),
     {SP_FIELD(RayHit, active), SP_FIELD(RayHit, ray), SP_FIELD(RayHit, hitRecs), SP_FIELD(RayHit, screenPt)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"rnPlane", sizeof(rnPlane), {SP_FIELD(rnPlane, normal), SP_FIELD(rnPlane, offset)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"scBuiltin", sizeof(scBuiltin),
     {SP_FIELD(scBuiltin, Sys), SP_FIELD(scBuiltin, Mem), SP_FIELD(scBuiltin, Mdl), SP_FIELD(scBuiltin, Util),
      SP_FIELD(scBuiltin, Math)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdKey", sizeof(mdKey), {SP_FIELD(mdKey, t)}, SP_NO_SLOTS, nullptr, nullptr},
    {"mdXformKey", sizeof(mdXformKey), {SP_FIELD(mdXformKey, t), SP_FIELD(mdXformKey, mat)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdCurvePt", sizeof(mdCurvePt),
     {SP_FIELD(mdCurvePt, t), SP_FIELD(mdCurvePt, v), SP_FIELD(mdCurvePt, dvdt), SP_FIELD(mdCurvePt, dv2dt)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdCurvePt4x", sizeof(mdCurvePt4x),
     {SP_FIELD(mdCurvePt4x, t), SP_FIELD(mdCurvePt4x, v), SP_FIELD(mdCurvePt4x, dvdt)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdTextureKey", sizeof(mdTextureKey), {SP_FIELD(mdTextureKey, t), SP_FIELD(mdTextureKey, index)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdScriptKey", sizeof(mdScriptKey), {SP_FIELD(mdScriptKey, t), SP_FIELD(mdScriptKey, values)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"WavePlayRec", sizeof(WavePlayRec),
     {SP_FIELD(WavePlayRec, sound), SP_FIELD(WavePlayRec, priority), SP_FIELD(WavePlayRec, stream),
      SP_FIELD(WavePlayRec, after), SP_FIELD(WavePlayRec, trackObj), SP_FIELD(WavePlayRec, loops),
      SP_FIELD(WavePlayRec, rate), SP_FIELD(WavePlayRec, startTime), SP_FIELD(WavePlayRec, left),
      SP_FIELD(WavePlayRec, right), SP_FIELD(WavePlayRec, callback), SP_FIELD(WavePlayRec, callbackData)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdSoundKey", sizeof(mdSoundKey),
     {SP_FIELD(mdSoundKey, t), SP_FIELD(mdSoundKey, name), SP_FIELD(mdSoundKey, sndRef),
      SP_FIELD(mdSoundKey, loops), SP_FIELD(mdSoundKey, priority), SP_FIELD(mdSoundKey, flags)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdCompoundKey", sizeof(mdCompoundKey), {SP_FIELD(mdCompoundKey, t), SP_FIELD(mdCompoundKey, ref)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdCueKey", sizeof(mdCueKey),
     {SP_FIELD(mdCueKey, t), SP_FIELD(mdCueKey, name), SP_FIELD(mdCueKey, methodIndex),
      SP_FIELD(mdCueKey, flags), SP_FIELD(mdCueKey, source)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"BeKeyPair", sizeof(BeKeyPair),
     {SP_FIELD(BeKeyPair, itsClass), SP_FIELD(BeKeyPair, exact), SP_FIELD(BeKeyPair, geomName),
      SP_FIELD(BeKeyPair, index), SP_FIELD(BeKeyPair, bvr1), SP_FIELD(BeKeyPair, key1),
      SP_FIELD(BeKeyPair, time1), SP_FIELD(BeKeyPair, bvr2), SP_FIELD(BeKeyPair, key2),
      SP_FIELD(BeKeyPair, time2)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"mdCurveHdr", sizeof(mdCurveHdr), {SP_FIELD(mdCurveHdr, curveType), SP_FIELD(mdCurveHdr, trackCounts)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"PhonemeData", sizeof(PhonemeData), {SP_FIELD(PhonemeData, name), SP_FIELD(PhonemeData, s)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"PhonemeParms", sizeof(PhonemeParms),
     {SP_FIELD(PhonemeParms, size), SP_FIELD(PhonemeParms, lookahead), SP_FIELD(PhonemeParms, range),
      SP_FIELD(PhonemeParms, name), SP_FIELD(PhonemeParms, distance), SP_FIELD(PhonemeParms, energy),
      SP_FIELD(PhonemeParms, s)},
     SP_NO_SLOTS, nullptr, nullptr},
    {"gsmFrame", sizeof(gsmFrame), {SP_FIELD(gsmFrame, fields)}, SP_NO_SLOTS, nullptr, nullptr},
    {"scsPostPermissions", sizeof(scsPostPermissions),
     {SP_FIELD(scsPostPermissions, size), SP_FIELD(scsPostPermissions, canPost),
      SP_FIELD(scsPostPermissions, sameDomain), SP_FIELD(scsPostPermissions, diffDomain)},
     SP_NO_SLOTS, nullptr, nullptr},
  };
  // clang-format on
  return rows;
}

// Each declaration against its C++ structure, slot by slot against its
// method-table struct (name, argument words, result kind), and its derived class information against the
// record the class carries.
TEST_F(SystemDeclarationsTest, DeclarationsMatchTheStructures) {
  // The class table is asked to derive a record for the rows that have a descriptor. It takes the
  // class by name and reads the model passed to it, so what it returns reflects the declarations
  // just compiled and not the C++ structures.
  spClassTable* classes = host()->GetSpClassTable();
  // The derived records are allocated here and have to be released to the same pool. It is the
  // host's pool, which lasts for the whole test and not just for one row.
  Pool* pool = host()->pool;
  for (const LayoutRow& row : Layouts()) {
    // Adds the class name to each failure reported within this turn of the loop. Without it a
    // message such as a wrong size would not say which of the many rows it belongs to, as the
    // checks below are shared by all of them.
    SCOPED_TRACE(row.name);
    const SymTok decl = Compound(row.name);
    // An ASSERT leaves the whole test and not just this turn of the loop, so a missing declaration
    // also hides the results of the rows after it. After repairing one, run the test again before
    // concluding that the rest is in order.
    ASSERT_NE(decl, 0u);
    // The declared size comes from the model's own layout rules, and this is where they are held
    // against the compiler's. mdWFace shows that the two may differ: its array records are 14
    // bytes, the declaration rounds them to 16, and the row expects the 16.
    EXPECT_EQ(system_->GetSize(decl), row.size);
    // Names and offsets are gathered first and compared afterwards. That way the number of fields
    // can be checked before two lists are read side by side.
    std::vector<std::string> names;
    std::vector<UINT32> offsets;
    // The walk over the children gives the fields declared in this class or record, in the order
    // of the declaration. Inherited fields do not appear, which is why a row for a subclass starts
    // with the first field it adds and why its first offset lies past the end of the superclass.
    for (SymTok f = system_->GetFirstChild(decl); f; f = system_->GetNextSibling(f)) {
      names.push_back(system_->NameText(system_->GetSymbol(f)->name));
      offsets.push_back(system_->GetFieldOffset(f));
    }
    // This has to be an ASSERT, because the loop below uses one index for both lists and takes its
    // limit from the row. Were the declaration short of a field, the loop would read past the end
    // of names and offsets.
    ASSERT_EQ(names.size(), row.fields.size());
    for (size_t i = 0; i < row.fields.size(); ++i) {
      // Name and offset are checked separately, since each finds a different mistake. Two
      // neighbouring fields of equal size that changed places keep the same set of offsets and
      // show up by name, while a field of the wrong width keeps its name and moves the offsets
      // after it. The field number is printed because the name itself is in doubt here.
      EXPECT_EQ(names[i], row.fields[i].name) << "field " << i;
      EXPECT_EQ(offsets[i], row.fields[i].offset) << row.fields[i].name;
    }
    // Rows for plain records stop here as far as slots go. Nothing checks that such a row really
    // is declared as a record; only the presence of a slot list leads to a test of the kind of
    // declaration.
    if (row.slots) {
      // The slot queries make sense for a class only: SlotMethod finds nothing for a record, and
      // each slot would then fail with an empty name. Stopping at the kind of the declaration
      // gives one clear message in place of a long list.
      ASSERT_EQ(system_->GetTag(decl), static_cast<UINT32>(scTagClass));
      // Compares the length of the whole table, inherited slots included. The loop below runs to
      // the count of the C++ table, so extra slots at the end of a declaration would go unseen if
      // this check were missing.
      EXPECT_EQ(system_->GetSlotCount(decl), row.slotCount);
      // The array is indexed by slot number, so infos[slot] describes the entry the C++ method
      // table has at that place: its name, its adapter, the argument words and the kind of result.
      const spSlotInfo* infos = row.slots();
      for (UINT32 slot = 0; slot < row.slotCount; ++slot) {
        // Position is the point of this check. Compiled scripts and native code meet at a slot
        // number, so a method inserted in the middle of a declaration moves all those after it,
        // and the failures then begin at the inserted slot and run to the end of the table. The
        // first failing slot is the place to look.
        EXPECT_EQ(SlotName(decl, slot), infos[slot].name) << "slot " << slot;
        // What the slot's entry passes: native-only slots pass nothing.
        const SymTok method = SlotMethod(decl, slot);
        // Two cases are passed over. A slot without a method has already failed by its empty name,
        // and going on would ask the model about symbol 0. A slot without an adapter has no
        // argument words or result kind to hold the declaration to, so its name is all that can be
        // compared.
        if (!method || !infos[slot].adapter) continue;
        // The words a script pushes follow from the declared parameters, and the native entry
        // takes the number stated in its slot information. If the two disagree, the call would
        // read arguments that were not passed or leave some behind, so a changed parameter list
        // has to be changed on both sides.
        EXPECT_EQ(system_->GetArgWords(method), infos[slot].argWords) << infos[slot].name;
        // The result kind decides how the returned value is handed back. It is checked apart from
        // the argument words, because a method can keep its parameters and change what it returns.
        EXPECT_EQ(system_->GetResultKind(method), infos[slot].resultKind) << infos[slot].name;
      }
    }
    if (row.descriptor) {
      // The descriptor states the size a second time, as the number used when an instance is made.
      // Since the declared size was compared with the same row value above, passing both checks
      // means that descriptor, declaration and C++ structure agree.
      EXPECT_EQ(row.descriptor()->instanceSize, row.size);
      // Builds the class information from the declaration alone. The returned block belongs to the
      // caller and comes out of the pool passed as the last argument, so each turn of the loop
      // that gets one gives it back at its end.
      spClassInfo* derived = classes->Ops()->BuildClassLayout(classes, row.name, system_, pool);
      ASSERT_NE(derived, nullptr);
      // The record keeps its method count as a signed number and the row as an unsigned one, hence
      // the cast. This check also covers classes without a carried record, for which it is the
      // only one made on the derived block.
      EXPECT_EQ(derived->numMethods, static_cast<INT32>(row.slotCount));
      // Both ways of having no record end up as null here: a row without a carried function, and a
      // function whose descriptor holds none. The comparison is then left out, without a failure.
      if (spClassInfo* carried = row.carried ? row.carried() : nullptr) {
        // The whole records are compared byte for byte, so the check takes in the counts, the
        // handle entries with their flags, and the swap information. A field whose declaration
        // changes from owned to temporary alters neither its size nor its offset and would pass
        // everything above, but it changes a flag in its entry and fails here.
        EXPECT_EQ(RecordBytes(derived), RecordBytes(carried));
      }
      // Released once per row and not at the end of the test, so the blocks do not pile up over
      // the rows. EXPECT failures do not leave the loop, and a row with a mismatch still reaches
      // this line.
      pool->vtbl->ReleaseBlock(pool, derived);
    }
  }
}

// The Object record derived from the declarations is the worked one: seven
// entries (the name, the four tree links, the authoring link, the patch
// object), one swap byte for nine words, 44 slots, 44 bytes.
TEST_F(SystemDeclarationsTest, ObjectRecordIsTheWorkedExample) {
  // The layout test compares two records with each other; this one holds the derived record of the
  // root class to fixed numbers. A mistake shared by the derivation and the stored record would
  // slip through the first test and be caught by this one.
  spClassTable* classes = host()->GetSpClassTable();
  Pool* pool = host()->pool;
  // The class is named by its declared name, and the result is a new block from the host's pool
  // that this test must release. It is separate from the record carried by the Object descriptor.
  spClassInfo* info = classes->Ops()->BuildClassLayout(classes, "Object", system_, pool);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->numHandleOffsets, 7);
  EXPECT_EQ(info->swapInfoLen, 1);
  EXPECT_EQ(info->numMethods, 44);
  // The entries are compared as a list, so their order counts as well as their values. They follow
  // the order of the fields in the declaration. Object has nine fields and seven entries: flags
  // and id are plain numbers and have none. A new handle field in Object would change this list,
  // the count above and the records of the classes built on it.
  EXPECT_EQ(std::vector<spHandleOffset>(info->HandleOffsets(), info->HandleOffsets() + 7),
            (std::vector<spHandleOffset>{0x1B, 0x20, 0x30, 0x40, 0x50, 0x70, 0x90}));
  EXPECT_EQ(info->SwapInfo()[0], 0x88);
  // This reads the size from the header of the pool block and not from the record itself, so it
  // tests how much was allocated. The number 44 also appears as the method count above, but the
  // two have nothing to do with each other: that one counts slots, this one bytes.
  EXPECT_EQ(BlockHeader(info)->size, 44u);
  pool->vtbl->ReleaseBlock(pool, info);
}

// The five script modules, which have no C++ structures of their own:
// their sizes, slot counts and last slots, the counts also declared as
// enumerators; the math module's constants; and the class attribute of
// Script.
TEST_F(SystemDeclarationsTest, ScriptModules) {
  // One row per script module. Sizes and counts are plain numbers here, while Layouts() takes them
  // from the C++ types. scModel, scMemory and scSystem appear in both tables; for these a change
  // made alike in the declaration and in the C++ header still fails here until the number is
  // changed as well, which makes such a change a deliberate one.
  struct ModuleRow {
    const char* name;
    // The declared size in bytes, the same for the five modules.
    UINT32 size;
    // The length of the module's whole method table, and also the value the enumerator named next
    // must have. One number serves both checks, so the table and the constant cannot drift apart
    // unnoticed.
    UINT32 slots;
    const char* countName;  // the enumerator of the slot count
    const char* lastSlot;   // the name of the last slot
  };
  // clang-format off
  const ModuleRow rows[] = {
  //  class        size  slots  count enumerator      last slot
    {"scModel",    12,   27,    "scModelNumMethods",   "FindTask"},
    {"scMemory",   12,   24,    "scMemoryNumMethods",  "Resize"},
    {"scSystem",   12,   36,    "scSystemNumMethods",  "GetComponent"},
    {"scUtility",  12,   49,    "scUtilityNumMethods", "KvalAppend"},
    {"scMath",     12,   91,    "scMathNumMethods",    "Noise"},
  };
  // clang-format on
  for (const ModuleRow& row : rows) {
    // Puts the module's name into the failures of this turn, as the checks below are the same for
    // each row.
    SCOPED_TRACE(row.name);
    const SymTok decl = Compound(row.name);
    ASSERT_NE(decl, 0u);
    EXPECT_EQ(system_->GetSize(decl), row.size);
    // Counts the slots as the model numbered them. A method added to a module means raising this
    // number in the row and the enumerator in the declarations together.
    EXPECT_EQ(system_->GetSlotCount(decl), row.slots);
    // Slots are numbered from 0, so the last one is the count less 1: scModel has 27 slots, and
    // slot 26 must be FindTask. Together with the count this fixes the end of the table, and a
    // method appended after the known last one fails both checks. The names in between are not
    // looked at here.
    EXPECT_EQ(SlotName(decl, row.slots - 1), row.lastSlot);
    UINT32 value = 0;
    // Asks the model the way the reader does when it meets a name in a source. An enumerator comes
    // back as an integer constant with its number in value, whereas an undeclared name gives a
    // different token and fails here. Starting value at 0 makes sure that a failed look-up cannot
    // match the count by accident.
    EXPECT_EQ(system_->ClassifyIdentifier(row.countName, &value), tkIntegerConstant);
    EXPECT_EQ(value, row.slots);
  }
  // The math module's constants, bit for bit.
  const std::pair<const char*, UINT32> constants[] = {
      {"Pi", 0x40490FDBu}, {"DegToRad", 0x3C8EFA35u}, {"RadToDeg", 0x42652EE1u}, {"Epsilon", 0x3727C5ACu}};
  // A real constant is delivered as the bit pattern of a 32-bit float, and comparing patterns
  // avoids any tolerance or rounding. For Pi the pattern 0x40490FDB has exponent 128, a factor of
  // 2, and a fraction that makes 1.5707964, together 3.1415927. A constant written with too few
  // digits in the declarations gives a neighbouring pattern and fails.
  for (const auto& [name, bits] : constants) {
    UINT32 value = 0;
    // The token matters as well as the value. A constant declared as an integer would be
    // classified as such, and scripts using it would compute with whole numbers, even if its bits
    // happened to be right.
    EXPECT_EQ(system_->ClassifyIdentifier(name, &value), tkFloatConstant) << name;
    EXPECT_EQ(value, bits) << name;
  }
  // FindAttribute returns 0 when the attribute is absent. The look-up is made on the class record
  // itself, so an attribute attached to one of the class's fields or methods would not satisfy it.
  EXPECT_NE(system_->FindAttribute(Compound("Script"), "uiLockClass"), 0u);
}

// The codec services' slot counts as scripts see them.
TEST_F(SystemDeclarationsTest, CodecConstants) {
  // The expected values are the C++ constants themselves and not numbers written out. A slot added
  // to a codec service in the header changes the expectation at once, and the test fails until the
  // enumerator in the declarations follows.
  const std::pair<const char*, UINT32> constants[] = {{"codecSvcNumMethods", codecSvcNumMethods},
                                                      {"gsmCodecNumMethods", gsmCodecNumMethods},
                                                      {"mp3CodecNumMethods", mp3CodecNumMethods}};
  for (const auto& [name, want] : constants) {
    // Set afresh for each name. With one variable kept across the loop, a look-up that wrote
    // nothing could pass on the value left by the name before it.
    UINT32 value = 0;
    // The name is passed as the message because these loops set no trace, and without it a failure
    // would not tell which constant is meant.
    EXPECT_EQ(system_->ClassifyIdentifier(name, &value), tkIntegerConstant) << name;
    EXPECT_EQ(value, want) << name;
  }
}

// The physics service's constants as scripts see them: its slot count, the
// gravity directions (GD_NULL is -1 as a 32-bit word), flags and ray flags.
TEST_F(SystemDeclarationsTest, PhysicsConstants) {
  // Unlike the codec counts these are written as numbers, so they pin the values that scripts are
  // compiled with. The value is delivered as an unsigned 32-bit word; that is why the -1 of
  // GD_NULL has to be written as 0xFFFFFFFF for the comparison to hold. Only the listed names are
  // covered, and an enumerator added to the service needs a line of its own.
  const std::pair<const char*, UINT32> constants[] = {
      {"mdPhysSvcNumMethods", 48}, {"GD_NULL", 0xFFFFFFFFu}, {"GD_MINUSY", 3}, {"GD_MINUSZ", 5},
      {"mdFCollisionAtt", 0x38},   {"mdFInContact", 0x80},   {"rhfTestAll", 4}};
  for (const auto& [name, want] : constants) {
    // Starting from 0 is enough to expose a look-up that writes nothing, since none of the
    // expected values in this table is 0.
    UINT32 value = 0;
    EXPECT_EQ(system_->ClassifyIdentifier(name, &value), tkIntegerConstant) << name;
    EXPECT_EQ(value, want) << name;
  }
}

// The behaviour classes carry the class attribute uiLockClass, and the
// behaviour's locked fields aLock.
TEST_F(SystemDeclarationsTest, BehaviourAttributes) {
  // The class attribute is looked up on each class by itself. BeKey is tested next to Behavior, so
  // that the test does not rest on whether attributes pass from one class to another.
  for (const char* name : {"Behavior", "BeKey"})
    EXPECT_NE(system_->FindAttribute(Compound(name), "uiLockClass"), 0u) << name;
  // The record of the class is fetched once and then serves as the scope in which the field names
  // are looked up.
  const SymTok behavior = Compound("Behavior");
  for (const char* field : {"tag", "geomTag", "timeBase"}) {
    // The look-up is by name number and scope: FindName turns the text into the model's number for
    // it, and Lookup finds the symbol with that name in Behavior. Giving the scope matters for a
    // common word such as tag, which other classes or records may use for something else.
    const SymTok f = system_->Lookup(system_->FindName(field), behavior);
    // Stops before the attribute query if the field is not there, so that FindAttribute is not
    // asked about symbol 0. The message names the field, which tells a renamed field apart from a
    // lost attribute.
    ASSERT_NE(f, 0u) << field;
    // Here the query goes to the field's symbol and not to the class, because the attribute
    // belongs to single fields. beFlags and patchBehavior are left out of the list, and the test
    // says nothing about them.
    EXPECT_NE(system_->FindAttribute(f, "aLock"), 0u) << field;
  }
}

// The multiuser world's run-time fields are temporary: its class record
// marks every one of its five handle fields so, and a save writes them as 0.
TEST_F(SystemDeclarationsTest, MultiuserWorldHiddenFieldsAreNeverSaved) {
  // The record is derived from the declaration as in the layout test, but here the meaning of
  // single entries is examined. The layout test would also pass if the declaration and the stored
  // record had both lost the flag; this one would not.
  spClassTable* classes = host()->GetSpClassTable();
  Pool* pool = host()->pool;
  spClassInfo* info = classes->Ops()->BuildClassLayout(classes, "MultiuserWorld", system_, pool);
  ASSERT_NE(info, nullptr);
  // Collects the byte offsets of temporary entries from the whole record, inherited ones included.
  // The comparison below therefore also states that the classes above MultiuserWorld add no
  // temporary handle of their own.
  std::vector<UINT32> temporary;
  for (INT32 i = 0; i < info->numHandleOffsets; ++i) {
    // An entry packs a word number together with kind and flag bits into one small value, so it is
    // taken apart with the helper and the flag masks and is not used as an offset directly.
    const spHandleOffset e = info->HandleOffsets()[i];
    // The position in an entry counts in words of 4 bytes, and multiplying by 4 gives an offset
    // that can be compared with offsetof. Word 67, for example, is byte 268, the first offset
    // expected below.
    if (e & hoTemp) temporary.push_back(HandleOffsetWord(e) * 4);
  }
  // The five offsets are 4 bytes apart, words 67 to 71, as the five handle fields stand side by
  // side. The list is compared whole, so a missing flag, an extra one and a changed order all
  // fail. The numbers are fixed, and a field added to a superclass or ahead of these five moves
  // them and calls for new ones here.
  EXPECT_EQ(temporary, (std::vector<UINT32>{268, 272, 276, 280, 284}));
  pool->vtbl->ReleaseBlock(pool, info);
}

// The biped's 25 handles are temporary (a save writes them as 0); its names
// are string handles.
TEST_F(SystemDeclarationsTest, BiPedHandlesAreNeverSaved) {
  // Checks the two groups of fields in which BiPed refers to its parts: a run of names, which are
  // kept, and a run of handles, which are not. The record is derived from the declaration and gone
  // through once, and both groups are gathered in that pass.
  spClassTable* classes = host()->GetSpClassTable();
  Pool* pool = host()->pool;
  spClassInfo* info = classes->Ops()->BuildClassLayout(classes, "BiPed", system_, pool);
  ASSERT_NE(info, nullptr);
  // Two lists filled independently of each other. An entry that is a string and also marked
  // temporary would land in both, and would then fail the comparison of the temporary ones as an
  // offset too many.
  std::vector<UINT32> temporary, strings;
  for (INT32 i = 0; i < info->numHandleOffsets; ++i) {
    const spHandleOffset e = info->HandleOffsets()[i];
    const UINT32 offset = HandleOffsetWord(e) * 4;
    // pedFlags is the first field BiPed adds, so a smaller offset belongs to a superclass. Those
    // entries are passed over, because an inherited handle such as the object's name would
    // otherwise turn up in the lists and upset the comparison.
    if (offset < offsetof(BiPed, pedFlags)) continue;
    if (e & hoTemp) temporary.push_back(offset);
    // Tests the kind and not a flag. The kind is a value held in several bits, so it is extracted
    // and compared for equality, whereas the temporary mark on the line before can be masked
    // directly.
    if (HandleOffsetKind(e) == hoKindString) strings.push_back(offset);
  }
  std::vector<UINT32> handles, names;
  // Builds the expected offsets on the assumption that each group is an unbroken run of 4-byte
  // fields. The two runs are not in the same order: the names begin with the six targets, while
  // the handles begin with the body parts cgH to backH. The same i therefore stands for different
  // parts in the two lists.
  for (UINT32 i = 0; i < kBiPedNames; ++i) {
    // With i from 0 to 24 the offsets go from cgH to 96 bytes past it, which is where leftWristH
    // stands. A field put into the middle of the run breaks the step of 4 and is noticed in the
    // comparison.
    handles.push_back(offsetof(BiPed, cgH) + 4 * i);
    names.push_back(offsetof(BiPed, leftFootTarget) + 4 * i);
  }
  // The order must agree as well, which it does because the entries follow the order of the
  // fields. A handle that lost its temporary mark is missing from the first list, and a save would
  // then write out a reference that has meaning only while the scene runs.
  EXPECT_EQ(temporary, handles);
  EXPECT_EQ(strings, names);
  pool->vtbl->ReleaseBlock(pool, info);
}

// A bursting mesh's state block is temporary: a save writes its field as 0.
TEST_F(SystemDeclarationsTest, WingParticleStateIsNeverSaved) {
  // One field is of interest here, so the record is searched for that entry and the others are
  // ignored. Further temporary fields in WingParticle would not disturb the test.
  spClassTable* classes = host()->GetSpClassTable();
  Pool* pool = host()->pool;
  spClassInfo* info = classes->Ops()->BuildClassLayout(classes, "WingParticle", system_, pool);
  ASSERT_NE(info, nullptr);
  // Starts as false and is set only from the matching entry. A field without an entry in the
  // record therefore fails just like one whose entry lacks the mark.
  bool particlesTemporary = false;
  for (INT32 i = 0; i < info->numHandleOffsets; ++i) {
    const spHandleOffset e = info->HandleOffsets()[i];
    // The entry is found by its byte offset, taken from the C++ structure, and not by a name,
    // since the record holds no names. The test relies on the layout test having shown that
    // declared and C++ offsets agree.
    if (HandleOffsetWord(e) * 4 == offsetof(WingParticle, particles)) particlesTemporary = (e & hoTemp) != 0;
  }
  EXPECT_TRUE(particlesTemporary);
  pool->vtbl->ReleaseBlock(pool, info);
}

// The target a follow camera or an IK effector holds by name is a hidden
// handle held only while the scene runs: temporary, so a save writes it as 0,
// and not owned, so no copy, mark or dispose of the layout follows it.
TEST_F(SystemDeclarationsTest, HeldTargetsAreNeverSaved) {
  // Three classes hold their target in the same way, and the test goes through them with one loop.
  // For each it derives the record, finds the entry for targetObj, and checks one flag that must
  // be set and one that must not.
  spClassTable* classes = host()->GetSpClassTable();
  Pool* pool = host()->pool;
  // Each class has its own offset although the field has the same name. FollowCam, IKEffector and
  // IKLink add it after different superclass fields, so an offset taken from one of them would
  // point at something else in the others.
  const std::pair<const char*, UINT32> holders[] = {{"FollowCam", offsetof(FollowCam, targetObj)},
                                                    {"IKEffector", offsetof(IKEffector, targetObj)},
                                                    {"IKLink", offsetof(IKLink, targetObj)}};
  for (const auto& [name, offset] : holders) {
    SCOPED_TRACE(name);
    // A new record is made for each class and released at the end of the same turn. Declaring it
    // inside the loop keeps the records from being mixed up between classes.
    spClassInfo* info = classes->Ops()->BuildClassLayout(classes, name, system_, pool);
    ASSERT_NE(info, nullptr);
    bool found = false;
    for (INT32 i = 0; i < info->numHandleOffsets; ++i) {
      const spHandleOffset e = info->HandleOffsets()[i];
      // Entries for other fields are skipped, and the two flag checks below run just for the
      // target's entry. The comparison is on byte offsets, hence the multiplication of the word
      // number by 4.
      if (HandleOffsetWord(e) * 4 != offset) continue;
      found = true;
      // Both flags are needed for the behaviour described above, and they are independent of each
      // other. A handle that is temporary but still owned would not be written by a save, yet
      // disposing of the camera or effector would take the target object with it.
      EXPECT_NE(e & hoTemp, 0u);
      EXPECT_EQ(e & hoOwned, 0u);
    }
    // Guards against a test that passes without having tested anything. If the field had no entry
    // in the record, the loop would skip every entry, the flag checks would not run, and without
    // this line the class would count as correct.
    EXPECT_TRUE(found);
    pool->vtbl->ReleaseBlock(pool, info);
  }
}

}  // namespace

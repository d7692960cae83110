// The "Properties" statement of engine objects: an authoring layer written
// against a golden text and read back from it; an object holding every
// value form written, read into a fresh object and written again to the
// same text; and the errors of classes without a usable type (4), of a
// class too small for its type (18) and of bad statements (9).
#include "script/typed/ObjectProperties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/TypedTextTestKit.h"
#include "core/kernel/exSys.h"
#include "core/objects/spObjRefTable.h"

namespace {

class ObjectPropertiesTest : public TypedTextFixture {
 protected:
  // A new object of an unregistered class of that name and instance size.
  template <class T>
  T* New(const CHAR* className, UINT32 size = sizeof(T)) {
    spClass* cls = spClass::Create(spHandle::Methods(), className, "", size, nullptr);
    return reinterpret_cast<T*>(cls->vtbl->New(cls, pool_));
  }
  std::string WriteProperties(void* object) {
    return Write([&](trStruct* out) { WriteObjectProperties(static_cast<spHandle*>(object), out, types_); });
  }
  INT32 ReadProperties(void* object, const std::string& text) {
    return Read(
        text, [&](trStruct* in) { ReadObjectProperties(static_cast<spHandle*>(object), pool_, in, types_); });
  }
};

// The golden text, typed from the stream's layout rules: "Properties" and a
// blank (WriteName, no line end before the first output); "{ " (BeginList);
// the members of frObject, auObject and auLayer in that order, each name a
// token followed by ", " and its value, with ", " between members;
// itsMdObj, a plain pointer, left out; the null string handle as ""; the
// booleans TRUE and FALSE; "} " (EndList, written straight after the last
// value) and ";" (EndStatement). Columns: "locked" ends at 75 and the ", "
// after it reaches 77 > 75, so a line break (CR LF, no indentation at block
// depth 0) follows that separator and FALSE starts the second line. No line
// end follows the statement.
TEST_F(ObjectPropertiesTest, AnAuthoringLayerIsWrittenAsTheGoldenTextAndReadBack) {
  auto* layer = New<auLayerData>("auLayer");
  layer->visible = TRUE;
  layer->itsMdObj = layer;
  std::string text = WriteProperties(layer);
  std::vector<UINT8> golden =
      Bytes(std::filesystem::path(__FILE__).parent_path() / "../data/core/auLayer_properties.golden");
  EXPECT_EQ(text, std::string(golden.begin(), golden.end()));

  auto* back = New<auLayerData>("auLayer");
  back->frameFlags = 5;
  back->locked = TRUE;
  ASSERT_EQ(ReadProperties(back, text), 0);
  EXPECT_EQ(back->frameFlags, 0u);
  EXPECT_EQ(back->filename, 0u);
  EXPECT_EQ(back->visible, TRUE);
  EXPECT_EQ(back->locked, FALSE);
  EXPECT_EQ(back->itsMdObj.get(), nullptr);
}

TEST_F(ObjectPropertiesTest, AnObjectReadBackFromItsPropertiesIsEqual) {
  auto* s = New<TypedSample>("TypedSample");
  s->small = -7;
  s->tiny = 250;
  s->medium = -300;
  s->count = 123456789;
  s->ratio = -1.5e-3f;
  s->flag = TRUE;
  s->mode = 1;
  std::strcpy(s->name, "ident");
  const UINT8 bytes[4] = {0xDE, 0xAD, 0x00, 0x0F};
  std::memcpy(s->hex, bytes, 4);
  std::strcpy(s->file, "K:\\maps\\stone.png");
  std::string longLabel(300, 'q');  // longer than a token: the scanner's long text
  StrTable* strings = StrTableOfPool(pool_);
  strings = strings->Ops()->Add(strings, longLabel.c_str(), &s->label);
  strings->Ops()->Add(strings, "K:\\sounds\\rain.wav", &s->path);
  std::memcpy(s->color, bytes, 4);
  s->where[0] = -1;
  s->where[1] = 2147483647;
  for (INT32 i = 0; i < 6; ++i) s->grid[i] = -i;
  uArray* a = NewArray(uArrayClassDesc(), pool_, 1, 4, 0);
  for (INT32 v : {5, -5, 0, 9}) a = a->Ops()->AddElems(a, &v, 1, nullptr);
  s->values = a;
  spClass* refs = spObjRefTableClassDesc();
  refs->vtbl->New(refs, pool_);
  spObjRefTable* table = ObjRefTableOfPool(pool_);
  s->target =
      table->Ops()->NewRefEx(table, reinterpret_cast<spHandle*>(s), "Sun", "Light", 0, "web:lights.kep");
  s->hidden = 3;

  std::string text = WriteProperties(s);
  auto* back = New<TypedSample>("TypedSample");
  ASSERT_EQ(ReadProperties(back, text), 0) << text;
  EXPECT_EQ(WriteProperties(back), text);

  // The plain members byte for byte, the handles, arrays and references by
  // what they name.
  EXPECT_EQ(std::memcmp(&back->small, &s->small, offsetof(TypedSample, label) - offsetof(TypedSample, small)),
            0);
  EXPECT_EQ(std::memcmp(back->color, s->color, offsetof(TypedSample, values) - offsetof(TypedSample, color)),
            0);
  EXPECT_EQ(Text(back->label), longLabel);
  EXPECT_EQ(Text(back->path), "K:\\sounds\\rain.wav");
  EXPECT_EQ(Elements(back->values), (std::vector<INT32>{5, -5, 0, 9}));
  table = ObjRefTableOfPool(pool_);
  ObjRefRec* ref = table->Ops()->GetRefPtr(table, back->target);
  ASSERT_NE(ref, nullptr);
  EXPECT_NE(back->target, s->target);
  EXPECT_EQ(Text(ref->itsName), "Sun");
  EXPECT_EQ(Text(ref->itsURL), "web:lights.kep");
  EXPECT_EQ(ref->itsOwner.get(), static_cast<void*>(back));
  EXPECT_EQ(back->hidden, 0);
}

TEST_F(ObjectPropertiesTest, ASealedTypeIsAnEmptyList) {
  auto* sealed = New<UINT32>("Sealed", 8);
  std::string text = WriteProperties(sealed);
  EXPECT_EQ(text, "Properties { } ;");
  EXPECT_EQ(ReadProperties(sealed, text), 0);
}

TEST_F(ObjectPropertiesTest, ClassesWithoutAUsableTypeAndBadStatementsRaise) {
  struct Case {
    const CHAR* className;
    UINT32 size;
    const char* text;  // read; null: written
    INT32 code;
  };
  const Case cases[] = {
      // class          size  text                                  error
      {"Unknown", 8, nullptr, exErrInvalidParam},  // no type of that name
      {"Unknown", 8, "Properties { frameFlags, 1 } ;", exErrInvalidParam},
      {"spObjRef", 8, nullptr, exErrInvalidParam},  // a type, but neither a struct nor a class
      {"spObjRef", 8, "Properties { x } ;", exErrInvalidParam},
      {"auLayer", 24, nullptr, exErrBufferTooSmall},  // the instance is smaller than the type
      {"auLayer", 24, "Properties { visible, TRUE } ;", exErrBufferTooSmall},
      {"auLayer", 28, "Properties { visible, TRUE ;", exErrSyntax},
      {"auLayer", 28, "Properties { visible, TRUE }", exErrSyntax},
      {"auLayer", 28, "Propertys { } ;", exErrSyntax},
      {"auLayer", 28, "Properties visible, TRUE } ;", exErrSyntax},
  };
  for (const Case& c : cases) {
    void* object = New<UINT8>(c.className, c.size);
    INT32 code = c.text ? ReadProperties(object, c.text) : RaisedCode([&] { WriteProperties(object); });
    EXPECT_EQ(code, c.code) << c.className << " " << (c.text ? c.text : "(write)");
  }
}

}  // namespace

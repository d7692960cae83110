// A fixture for the typed text reader and writer: the text-file host with
// the declarations of TypedTestTypes.h in its System table, a type model
// over it, a pool for strings, references and arrays, and helpers that
// write a text through a trText file and read one from memory.
#pragma once

#include <string>
#include <vector>

#include "core/TextFileTestKit.h"
#include "core/kernel/Pool.h"
#include "core/text/trText.h"
#include "script/TypeModel.h"
#include "script/typed/trTyped.h"
#include "support/SymbolBuilder.h"
#include "support/TypedTestTypes.h"

class TypedTextFixture : public TextFileFixture {
 protected:
  TypedTextFixture() : builder_(host()->pool, scLocSystem), t_(BuildTypedTestTypes(builder_)) {
    types_ = TypeModel::Create(host()->pool, scLocSystem, nullptr);
    pool_ = host_.mm()->vtbl->NewPool(host_.mm());
    pool_->vtbl->AddRef(pool_);
  }
  ~TypedTextFixture() override {
    types_->Release();
    pool_->vtbl->Release(pool_);
  }

  // What body writes, as the file's text.
  template <class F>
  std::string Write(F&& body) {
    {
      trText out(host());
      out.OpenWrite("K:\\typed.txt", 0);
      body(static_cast<trStruct*>(&out));
    }
    std::vector<UINT8> bytes = Bytes(dir_ / "typed.txt");
    return std::string(bytes.begin(), bytes.end());
  }
  // Runs body over a stream reading text; answers the error code raised (0 for none).
  template <class F>
  INT32 Read(const std::string& text, F&& body) {
    std::string name = Memory(text);
    trText in(host());
    return RaisedCode([&] {
      in.OpenRead(name.c_str());
      body(static_cast<trStruct*>(&in));
    });
  }

  // The whole text of a string handle of the pool ("" for none).
  std::string Text(strHandle handle) {
    StrTable* table = StrTableOfHandle(pool_, handle);
    UINT32 length = 0;
    const CHAR* text = table ? StrTable::Text(table, handle, &length) : nullptr;
    return text ? text : "";
  }

  SymbolBuilder builder_;
  TypedTestTypes t_;
  TypeModel* types_ = nullptr;
  Pool* pool_ = nullptr;
};

// The elements of an array of INT32 (none for a null array).
inline std::vector<INT32> Elements(uArray* array) {
  std::vector<INT32> out;
  for (INT32 i = 0; array && i < array->numElems; ++i)
    out.push_back(*static_cast<INT32*>(array->Ops()->GetElemPtr(array, i)));
  return out;
}

// Text with its line breaks taken out (the writer breaks long lists after a
// separator; at block depth 0 the next line has no indentation).
inline std::string Unwrapped(std::string text) {
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 2);
  return text;
}

// The bases of the fixtures that read script sources. ScriptSourceFixture
// gives, per source, a fresh pool with its own Local table, a source reader
// and a parse tree wired together as a compile wires them, and records the
// host's message lines; ScriptCompileFixture adds a System table of the
// tests' sample types.
#pragma once

#include "core/TextFileTestKit.h"
#include "core/kernel/Pool.h"
#include "core/objects/StrTable.h"
#include "script/ParseTree.h"
#include "script/SourceReader.h"
#include "script/TypeModel.h"
#include "support/HostOutputRecorder.h"
#include "support/SymbolBuilder.h"

class ScriptSourceFixture : public TextFileFixture {
 protected:
  ~ScriptSourceFixture() override { Close(); }

  // A fresh pool, model, reader and tree (what an earlier source made is gone).
  void OpenCompile() {
    Close();
    pool_ = host_.mm()->vtbl->NewPool(host_.mm());
    StrTableOfPool(pool_);
    model_ = TypeModel::Create(pool_, scLocLocal, nullptr);
    reader_ = SourceReader::New(pool_);
    reader_->model = model_;
    tree_ = ParseTree::New(model_, reader_);
    reader_->tree = tree_;
    model_->tree = tree_;
  }

  void Close() {
    if (tree_) ParseTree::Delete(tree_);
    if (reader_) SourceReader::Delete(reader_);
    if (model_) model_->Release();
    if (pool_) pool_->vtbl->Release(pool_);
    tree_ = nullptr;
    reader_ = nullptr;
    model_ = nullptr;
    pool_ = nullptr;
  }

  HostOutputRecorder out_;
  Pool* pool_ = nullptr;
  TypeModel* model_ = nullptr;
  SourceReader* reader_ = nullptr;
  ParseTree* tree_ = nullptr;
};

class ScriptCompileFixture : public ScriptSourceFixture {
 protected:
  ScriptCompileFixture() : system_(host()->pool, scLocSystem), s_(BuildSampleSystem(system_)) {}

  SymbolBuilder system_;
  SampleSystem s_;
};

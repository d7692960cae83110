// The fixture of the world model's units: a builder host in its own folder
// (drive K:), an unlimited undo history, a batch authoring application, units
// made by class name (roots disposed at the end), a geometry file written
// and read back, and the application's answers to the world model replaced
// for one test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/spObjRefTable.h"
#include "frame/DigiAccess.h"
#include "frame/DigiModel.h"
#include "frame/HostInFolder.h"
#include "frame/UnitFileText.h"
#include "frame/auClassOps.h"
#include "support/TestAuthoringApp.h"
#include "support/TestHost.h"

class DigiFixture : public testing::Test {
 protected:
  void SetUp() override {
    oldFolder_ = std::filesystem::current_path();
    host_ = OpenHostInFolder("digi-", &dir_);
    ASSERT_NE(host_, nullptr);
    std::filesystem::current_path(dir_);  // the batch application's log goes here
    history_ = host_->undoHistory;
    history_->SetLimit(-1);
    app_ = std::make_unique<TestAuthoringApp>(host_, TRUE);
    // The script types the unit files' properties are written and read by,
    // and the reference table of the pool.
    host_->Ops()->LoadScriptTypes(host_, host_->pool);
    if (!ObjRefTableOfPool(host_->pool))
      spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), host_->pool);
  }
  void TearDown() override {
    SetDigiAccess(savedAccess_);
    app_.reset();
    CloseLogFile();
    if (history_) history_->Clear();
    for (auto o = made_.rbegin(); o != made_.rend(); ++o) (*o)->Ops()->HDispose(*o);
    std::filesystem::current_path(oldFolder_);
    CloseHostInFolder(host_, dir_);
  }

  // A unit of the class named cls under parent (null: a root, disposed at
  // the end), named name when one is given.
  template <typename T = auGeometry>
  T* NewUnit(const CHAR* cls, frObject* parent, const CHAR* name = nullptr) {
    spClassTable* classes = host_->GetSpClassTable();
    auto* unitClass = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, cls));
    auObject* unit = auClassOps::NewUnit(unitClass, parent, host_->pool, nullptr);
    EXPECT_NE(unit, nullptr) << cls;
    if (!unit) return nullptr;
    if (name) unit->Ops()->SetName(unit, name);
    if (!parent) made_.push_back(unit);
    return static_cast<T*>(unit);
  }
  DigiModel* NewModel(const CHAR* name = "World") { return NewUnit<DigiModel>("DigiModel", nullptr, name); }

  // The tree written to the geometry file K:\name and read back (the read
  // root disposed at the end); null when either fails.
  frObject* WriteAndRead(frObject* root, const std::string& name) {
    const std::string path = "K:\\" + name;
    WriteArgs wr{nullptr, 0, 0};
    BOOL written = FALSE;
    const INT32 writeCode = RaisedCode([&] { written = root->Ops()->WriteFile(root, path.c_str(), &wr); });
    EXPECT_EQ(writeCode, 0);
    EXPECT_TRUE(written);
    if (writeCode != 0 || !written) return nullptr;
    frObject* read = nullptr;
    const INT32 readCode = ReadGeometryFile(host_, path, &read);
    EXPECT_EQ(readCode, 0);
    if (readCode != 0 || !read) return nullptr;
    made_.push_back(read);
    return read;
  }

  // The application's answers for the rest of the test.
  void UseAccess(const DigiAccess* access) {
    const DigiAccess* previous = SetDigiAccess(access);
    if (!accessSet_) savedAccess_ = previous;
    accessSet_ = true;
  }

  std::filesystem::path oldFolder_;
  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  UndoHistory* history_ = nullptr;
  std::unique_ptr<TestAuthoringApp> app_;
  std::vector<frObject*> made_;
  const DigiAccess* savedAccess_ = nullptr;
  bool accessSet_ = false;
};

// A fixture for tests of text property files: a host with the platform
// service, a temporary folder that the drive K: stands for (so that engine
// paths and their colon forms are the same on every machine), registered
// in-memory texts, file bytes and a count of live blocks by tag.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/spInstance.h"
#include "core/text/Scanner.h"
#include "platform/LowMemory.h"
#include "platform/Paths.h"
#include "support/EngineProbes.h"
#include "support/FileTestHost.h"
#include "support/TestHost.h"

class TextFileFixture : public testing::Test {
 protected:
  TextFileFixture() {
    fi_ = NewFiSys(host_.host());
    host_.host()->SetService(spSvcFILE, fi_);
    dir_ = NewTempFolder("trtext-");
    platform::SetDriveFolder('K', dir_.c_str());
  }
  ~TextFileFixture() override {
    EXPECT_EQ(Blocks(kScanTextTag), 0) << "scanner text left";
    EXPECT_EQ(Blocks(kFileStreamTag), 0) << "file stream left";
    EXPECT_EQ(Blocks(kMemoryStreamTag), 0) << "memory stream left";
    platform::SetDriveFolder('K', nullptr);
    for (UINT32 id : ids_) Scanner::UnregisterText(id);
    for (CHAR* t : lowTexts_) platform::LowFree(t);
    host_.host()->SetService(spSvcFILE, nullptr);
    fi_->vtbl->Release(fi_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  spInstance* host() const { return host_.host(); }

  // A zero-terminated low copy of text, registered; answers its name "#id".
  std::string Memory(const std::string& text) {
    CHAR* low = static_cast<CHAR*>(platform::LowAlloc(text.size() + 1));
    std::memcpy(low, text.c_str(), text.size() + 1);
    lowTexts_.push_back(low);
    UINT32 id = Scanner::RegisterText(low);
    EXPECT_NE(id, 0u);
    ids_.push_back(id);
    std::string name = "#";
    return name += std::to_string(id);
  }

  // The bytes of a file given by its Linux path.
  static std::vector<UINT8> Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Writes bytes to a file of the folder; answers its engine path on K:.
  std::string Put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return "K:\\" + name;
  }

  INT32 Blocks(UINT32 tag) { return LiveBlocksTagged(host_.mm(), tag); }

  TestHost host_;
  fiSys* fi_ = nullptr;
  std::filesystem::path dir_;
  std::vector<CHAR*> lowTexts_;
  std::vector<UINT32> ids_;
};

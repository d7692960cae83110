// What tests of files share: the platform service made for a test host, and
// a fresh folder under the system's temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/files/fiSys.h"
#include "core/kernel/spInstance.h"

// A new platform service of host (not set as the host's service); the caller
// releases it.
inline fiSys* NewFiSys(spInstance* host) {
  void* svc = nullptr;
  EXPECT_EQ(CreateFiSys(host, &svc), 0);
  return static_cast<fiSys*>(svc);
}

// Makes a folder under the temporary folder named prefix and the clock's
// tick, so that runs differ; the caller removes it.
inline std::filesystem::path NewTempFolder(const std::string& prefix) {
  auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
  std::filesystem::path dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(tick));
  std::filesystem::create_directories(dir);
  return dir;
}

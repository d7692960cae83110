// Reads a unit record as a geometry file holds it: the record written
// under the file's header as mesh.mdl in the host's folder (mapped to K:,
// see HostInFolder.h), then read back with the program's declarations
// loaded for the unit's properties.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "authoring/host/BuilderHost.h"
#include "core/kernel/exSys.h"
#include "core/text/trText.h"
#include "frame/UnitFileText.h"
#include "frame/frObject.h"
#include "frame/frObjectClass.h"

// The object read, or null; an error raised while reading is a test
// failure.
inline frObject* ReadGeometryRecord(BuilderHost* host, const std::filesystem::path& folder,
                                    const std::string& record) {
  host->Ops()->LoadScriptTypes(host, host->pool);
  const std::string text =
      "File Geometry\r\n{\r\n\tfileVersion 202;\r\n\tversion { 5, 0 } ;\r\n\tauthor \"test\";\r\n"
      "\tcopyright \"\";\r\n};\r\n" +
      record;
  std::ofstream(folder / "mesh.mdl", std::ios::binary) << text;
  frObject* read = nullptr;
  const INT32 code = ReadGeometryFile(host, "K:\\mesh.mdl", &read);
  if (code) ADD_FAILURE() << "error " << code;
  return read;
}

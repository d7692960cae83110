// Text files of a test's host folder (its K: drive, see HostInFolder.h)
// written and read through the frame's text streams, an error raised while
// doing so answered as its code (0 when none was raised).
#pragma once

#include <string>

#include "authoring/host/BuilderHost.h"
#include "core/text/trText.h"
#include "frame/frObject.h"
#include "frame/frObjectClass.h"
#include "support/TestHost.h"

// The text file at path (a K: path) as write, given the open stream,
// writes it; the file is closed after write returns.
template <class Write>
INT32 WriteTextFile(BuilderHost* host, const std::string& path, Write&& write) {
  trText out(host);
  return RaisedCode([&] {
    out.OpenWrite(path.c_str(), 0);
    write(&out);
    out.Close();
  });
}

// The object list of the unit file at path (a K: path), read as a file of
// the kind between the versions with the read flags into pool (the host's
// when null) and answered in *read (null when the file's head is not of
// that kind, or an error came first).
inline INT32 ReadUnitFile(spInstance* host, const std::string& path, const CHAR* kind, UINT32 lowest,
                          UINT32 highest, frObject** read, UINT32 flags = 0, Pool* pool = nullptr) {
  frObjectClass* readers = frObjectClassDesc();
  trText in(host);
  *read = nullptr;
  return RaisedCode([&] {
    in.OpenRead(path.c_str());
    if (readers->Ops()->ReadFileStart(readers, &in, kind, lowest, highest)) {
      ReadArgs args{&in, pool ? pool : host->pool.get(), nullptr, flags};
      *read = readers->Ops()->ReadObjectList(readers, &args);
    }
  });
}

// The same for a geometry file (".mdl"), of any version the reader takes.
inline INT32 ReadGeometryFile(spInstance* host, const std::string& path, frObject** read, UINT32 flags = 0,
                              Pool* pool = nullptr) {
  return ReadUnitFile(host, path, kGeometryFileKind, kGeometryFileLowestVersion, kGeometryFileVersion, read,
                      flags, pool);
}

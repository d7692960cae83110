// Motion-capture import (auBehavior::UIReadFile): onto the geometry given,
// else the current document's selected one; the file's first token chooses
// the reader, BVH ("HIERARCHY") or an Acclaim skeleton ('#' or ':'),
// and the builder's readers (frBuilderAccess) bind the joints to the
// geometry's parts and read the frames into a new behaviour named after the
// file. The streams and the joint or bone tree are let go on every path.
#include <cstring>

#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spStdFile.h"
#include "core/text/spString.h"
#include "core/text/trText.h"
#include "frame/auBehavior.h"
#include "frame/auGeometry.h"
#include "frame/frBuilderAccess.h"
#include "frame/frEditRecorder.h"

namespace {

constexpr const CHAR* kBiNeedGeometry = "Need to select a geometry object to import the behavior file";
constexpr const CHAR* kBiChooseAcclaim = "Choose an Acclaim file";
// The first token read of a file (with its terminator).
constexpr INT32 kBiTokenSize = 256;

// The file's name without folder and extension: the behaviour's name.
void biBaseName(const CHAR* path, CHAR* out, INT32 size) {
  const CHAR* name = path;
  for (const CHAR* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  const CHAR* dot = std::strrchr(name, '.');
  const size_t length = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
  const size_t kept = length < static_cast<size_t>(size - 1) ? length : static_cast<size_t>(size - 1);
  std::memcpy(out, name, kept);
  out[kept] = 0;
}

// The stream's first token; empty at the end of the text.
void biFirstToken(trText& in, CHAR* token) {
  token[0] = 0;
  in.vtbl->ReadToken(&in, token, kBiTokenSize);
}

bool biAcclaimToken(const CHAR* token) { return token[0] == '#' || token[0] == ':'; }

// The new behaviour on the geometry, named after the file, told it is in
// its tree once the reader has filled it.
auBehavior* biCreateBehavior(auGeometry* geometry, const CHAR* file) {
  CHAR name[auBehaviorNameSize];
  biBaseName(file, name, auBehaviorNameSize);
  return geometry->GeoOps()->HCreateBehavior(geometry, nullptr, name);
}

// The behaviour window shows the behaviour made.
void biShowBehavior(auBehavior* made) {
  if (FrameBuilderAccess().ShowBehavior) FrameBuilderAccess().ShowBehavior(HostOfPool(PoolOf(made)), made);
}

// A BVH file whose first token has been read: its joints.
auBehavior* biReadBvh(trText& in, const CHAR* file, auGeometry* geometry, UINT32 flags) {
  const frBuilderAccess& readers = FrameBuilderAccess();
  if (!readers.ReadBvh) return nullptr;
  BvhJoint* root = nullptr;
  auBehavior* made = nullptr;
  exTRY {
    root = readers.ReadBvh(&in);
    if (root) {
      made = biCreateBehavior(geometry, file);
      if (made) {
        readers.BvhBindTree(root, geometry, made, flags);
        readers.BvhComputeScale(root);
        readers.BvhReadMotion(root, &in, made);
        made->Ops()->SendUpdate(made, frUpdAttached, 0);
        biShowBehavior(made);
      }
    }
    exPopTry(FALSE);
  }
  exCATCH {
    if (root) readers.BvhFreeTree(root);
    exRethrow();
    return nullptr;
  }
  exEND
  if (root) readers.BvhFreeTree(root);
  return made;
}

// An Acclaim skeleton whose first token has been read: its bones, and the
// motion file the open dialog names.
auBehavior* biReadAcclaim(spInstance* host, trText& in, auGeometry* geometry, UINT32 flags) {
  const frBuilderAccess& readers = FrameBuilderAccess();
  if (!readers.ReadAcclaimSkeleton) return nullptr;
  AcclaimBone* root = nullptr;
  auBehavior* made = nullptr;
  trText motion(host);
  exTRY {
    root = readers.ReadAcclaimSkeleton(&in);
    spStdFile* dialogs = host->GetStdFile();
    spStdFileResult chosen{};
    const UINT32 anyFile = 0;
    if (root && dialogs &&
        dialogs->Ops()->OpenFile(dialogs, 1, &anyFile, kBiChooseAcclaim, "", &chosen, nullptr)) {
      motion.OpenRead(chosen.path);
      CHAR token[kBiTokenSize];
      biFirstToken(motion, token);
      if (biAcclaimToken(token)) {
        made = biCreateBehavior(geometry, chosen.path);
        if (made) {
          readers.AcclaimBindTree(root, geometry, made, flags);
          readers.AcclaimComputeScale(root);
          readers.AcclaimReadMotion(root, &motion, made);
          made->Ops()->SendUpdate(made, frUpdAttached, 0);
          biShowBehavior(made);
        }
      }
    }
    exPopTry(FALSE);
  }
  exCATCH {
    if (root) readers.AcclaimFreeTree(root);
    exRethrow();
    return nullptr;
  }
  exEND
  if (root) readers.AcclaimFreeTree(root);
  return made;
}

}  // namespace

auBehavior* auBehavior::UIReadFile(Pool* pool, auGeometry* geometry, const CHAR* fileName, UINT32 flags) {
  spInstance* host = HostOfPool(pool ? pool : geometry ? PoolOf(geometry) : nullptr);
  if (!host || !fileName || !fileName[0]) return nullptr;
  const frBuilderAccess& builder = FrameBuilderAccess();
  if (!geometry && builder.ImportTarget) geometry = builder.ImportTarget(host, fileName);
  if (!geometry) {
    OutputPrintf(host, "%s", kBiNeedGeometry);
    return nullptr;
  }
  // The import's edits (the tracks the readers fill) are one undo step.
  frEditGroup group(EditHistoryOf(geometry));
  // The stream is let go when a reader's error passes on.
  trText in(host);
  in.OpenRead(fileName);
  CHAR token[kBiTokenSize];
  biFirstToken(in, token);
  if (std::strcmp(token, "HIERARCHY") == 0) return biReadBvh(in, fileName, geometry, flags);
  if (biAcclaimToken(token)) return biReadAcclaim(host, in, geometry, flags);
  return nullptr;
}

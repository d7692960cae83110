// The installed table of the authoring units' operations.
#include "frame/auUnitOps.h"

namespace {

const auUnitOps* g_auUnitOps = nullptr;

}  // namespace

const auUnitOps& GetAuUnitOps() {
  static const auUnitOps kNoUnitOps{};
  return g_auUnitOps ? *g_auUnitOps : kNoUnitOps;
}

void SetAuUnitOps(const auUnitOps* ops) { g_auUnitOps = ops; }

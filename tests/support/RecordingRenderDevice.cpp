// The recording render device: one function per slot, each logging its call
// and then doing what the device keeps track of (view, projection, update
// mode and dirty rectangles, render flags, line colour, object memory).
#include "support/RecordingRenderDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string_view>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/render/cvRender.h"
#include "core/render/rnPolyList.h"
#include "core/scene/geometry/Geometry.h"
#include "platform/LowMemory.h"

// What the device keeps; lives in the low heap, so the service block can
// hold it in a 32-bit word.
struct RecordingRenderState {
  // In order of entry: a call made from inside another one follows it in the log.
  std::vector<RecordedCall> calls;
  std::map<UINT32, UINT32> answers;  // slot -> answer word

  // The view: rectangle (also the clip box), centre, distance, near and far z.
  REAL left = 0, top = 0, right = 0, bottom = 0;
  // Where the projection puts x = 0 and y = 0 on the screen.
  REAL centerX = 0, centerY = 0;
  // The eye lies at z = -distance. Viewport sets four times the view's width, and SetViewProject
  // uses 14000 for an orthographic view.
  REAL distance = 0;
  // Near depths are usually negative, between the eye and z = 0; ApplyHither keeps hither in front
  // of the eye, where the projection would divide by zero.
  REAL hither = 0, yon = 0;
  BOOL orthographic = FALSE;

  // Above 0, InvalRect collects dirty rectangles; at 0 or below, the whole view counts as needing
  // a redraw.
  INT32 updateMode = 0;
  // Left, top, right, bottom; already clipped to the view and not empty.
  std::vector<std::array<INT32, 4>> dirty;
  INT32 renderFlags = 0;
  INT16 objectInfo = 0;
  ctColor lineColor{255, 255, 255, 255};
  // While FALSE, SetLineColor stores its colours as opaque.
  BOOL canAlpha = TRUE;
  void* backImage = nullptr;  // one reference held
  REAL levelOfDetail[4] = {0, 0, 0, 0};

  UINT8* objectBase = nullptr;  // one block of the host's pool, grown on demand
  // The offset of the next free byte, a multiple of 4. Sort groups set it back to 0 without giving
  // up the block.
  UINT32 objectUsed = 0;

  // A test's answer replaces the natural one at the return. The caller has computed natural by
  // then, so the side effects of an expression passed here happen even when an answer is set.
  template <class R>
  R Answer(UINT32 slot, R natural) const {
    auto it = answers.find(slot);
    return it == answers.end() ? natural : spFromWord<R>(it->second);
  }
  // Read from the pool's block header, so no second copy of the size can drift from the real one;
  // 0 before the first allocation.
  UINT32 ObjectBlockSize() const { return objectBase ? BlockHeader(objectBase)->size : 0; }
};

namespace {

constexpr UINT32 kRecObjectTag = FourCC("rObj");
// Small first requests share one block of this many bytes, which avoids a resize for each of them.
constexpr UINT32 kRecFirstObjectBlock = 1024;

// The slot of an operation, from the table's slot list (0: none).
constexpr UINT32 RecSlotOf(std::string_view name) {
  using L = spSlotList<rnRenderMethods>;
  // The table's own operations follow those of the base service, so own index i is slot
  // spServiceNumMethods + i. That leaves 0 free to mean an unknown name.
  for (UINT32 i = 0; i < L::kOwn; ++i)
    if (name == L::kNames[i]) return static_cast<UINT32>(spServiceNumMethods) + i;
  return 0;
}

// Holds up to 95 characters, enough for one value or one colour. Lists are built by appending one
// formatted item at a time, so their length has no such limit.
__attribute__((format(printf, 1, 2))) std::string RecFormat(const char* format, ...) {
  char text[96];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Keeps the low 32 bits of an address; the word equals the whole pointer just for memory below 4
// GB.
UINT32 RecAddressWord(const void* p) { return static_cast<UINT32>(reinterpret_cast<uintptr_t>(p)); }

// The four initialisers are text, word, reals and ints. For -1 the text is "-1" and the word
// 0xFFFFFFFF.
RecordedArg RecInt(INT32 v) { return RecordedArg{RecFormat("%d", v), static_cast<UINT32>(v), {}, {}}; }
RecordedArg RecUInt(UINT32 v) { return RecordedArg{RecFormat("%u", v), v, {}, {}}; }
// The text has six significant digits, so 1234567 reads 1.23457e+06; compare the word where the
// exact value matters.
RecordedArg RecReal(REAL v) {
  return RecordedArg{RecFormat("%g", static_cast<double>(v)), spToWord<REAL>(v), {}, {}};
}

// An input of n REALs, copied.
RecordedArg RecReals(const REAL* p, int64_t n) {
  // A null input logs "null" with word 0, while a valid pointer with n of 0 or less logs "[]", so
  // a test can tell the two apart.
  if (!p) return RecordedArg{"null", 0, {}, {}};
  RecordedArg a{"[", RecAddressWord(p), {}, {}};
  for (int64_t i = 0; i < n; ++i) {
    // The values are copied during the call, so the log stays right when the caller reuses its
    // buffer.
    a.reals.push_back(p[i]);
    // The separator is part of the format of every item but the first: 1 and 2.5 give "[1 2.5]".
    a.text += RecFormat(i ? " %g" : "%g", static_cast<double>(p[i]));
  }
  a.text += "]";
  return a;
}
// An input of n INT32s, copied.
RecordedArg RecInts(const INT32* p, int64_t n) {
  // Null and empty inputs are told apart in the same way as in RecReals.
  if (!p) return RecordedArg{"null", 0, {}, {}};
  RecordedArg a{"[", RecAddressWord(p), {}, {}};
  for (int64_t i = 0; i < n; ++i) {
    a.ints.push_back(p[i]);
    a.text += RecFormat(i ? " %d" : "%d", p[i]);
  }
  a.text += "]";
  return a;
}
// The components go into the ints as well as the text, so a test can check one channel without
// parsing.
RecordedArg RecColor(const ctColor* c) {
  if (!c) return RecordedArg{"null", 0, {}, {}};
  return RecordedArg{RecFormat("(%u,%u,%u,%u)", c->red, c->green, c->blue, c->alpha),
                     RecAddressWord(c),
                     {},
                     {c->red, c->green, c->blue, c->alpha}};
}
// Reads 12 REALs on from mXX, which relies on the matrix members lying next to each other in
// memory.
RecordedArg RecMat(const fxMat4* m) { return RecReals(m ? &m->mXX : nullptr, 12); }
// Six REALs on from minx; the bounds must be laid out without gaps.
RecordedArg RecCube(const fxCubeBounds* c) { return RecReals(c ? &c->minx : nullptr, 6); }
// Six REALs from pt1 run on into the second point, so the two points must stay adjacent in rnLine.
RecordedArg RecLine(const rnLine* l) { return RecReals(l ? l->pt1 : nullptr, 6); }
RecordedArg RecScreenMode(const rnScreenMode* m) {
  // The mode is logged as a row of INT32 words, as many as its size holds, so a field added to
  // rnScreenMode lengthens the logged list.
  return RecInts(reinterpret_cast<const INT32*>(m), m ? sizeof(rnScreenMode) / 4 : 0);
}
// An output the device writes through.
RecordedArg RecOut(const void* p) { return RecordedArg{p ? "out" : "null", RecAddressWord(p), {}, {}}; }
// The four map words of RenderPolys and RenderEdges.
RecordedArg RecMaps(const ptr32<rnTexMap>* maps) {
  // A non-null maps must point to four entries, since all four are read whatever the number of
  // polygons or edges.
  if (!maps) return RecordedArg{"null", 0, {}, {}};
  RecordedArg a{"[", RecAddressWord(maps), {}, {}};
  for (int i = 0; i < 4; ++i) {
    // The stored word is logged without following it, so a map that is no longer valid can still
    // be recorded.
    const UINT32 w = maps[i].word();
    a.ints.push_back(static_cast<INT32>(w));
    if (i) a.text += ' ';
    a.text += w ? RecFormat("@%X", w) : std::string("null");
  }
  a.text += "]";
  return a;
}

}  // namespace

// The service block: the render service's words, then the state.
struct rnRecordingDevice : rnRender {
  ptr32<RecordingRenderState> state;

  // Usable from the moment the constructor links the state until the last Release clears the link;
  // self must be a recording device.
  static RecordingRenderState& StateOf(rnRender* self) {
    return *static_cast<rnRecordingDevice*>(self)->state;
  }

  // An opaque pointer: its address, or its offset when it lies in the object block.
  static RecordedArg Ptr(const RecordingRenderState& s, const void* p) {
    if (!p) return RecordedArg{"null", 0, {}, {}};
    const auto* b = static_cast<const UINT8*>(p);
    // The end is exclusive, and the whole block counts, not just the part in use. A pointer 164
    // bytes in logs as "obj+164", a text that stays the same wherever the pool puts the block.
    if (s.objectBase && b >= s.objectBase && b < s.objectBase + s.ObjectBlockSize())
      return RecordedArg{
          RecFormat("obj+%u", static_cast<UINT32>(b - s.objectBase)), RecAddressWord(p), {}, {}};
    // The text shows the full address, while the word beside it keeps the low 32 bits.
    return RecordedArg{RecFormat("@%llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p))),
                       RecAddressWord(p),
                       {},
                       {}};
  }

  static void Log(RecordingRenderState& s, UINT32 slot, const char* name,
                  std::initializer_list<RecordedArg> args) {
    // The arguments are copied into the log, so the temporary list of the caller may go away.
    s.calls.push_back(RecordedCall{name, slot, std::vector<RecordedArg>(args)});
  }

  // --- View -----------------------------------------------------------------

  static void Viewport(RecordingRenderState& s, INT32 l, INT32 t, INT32 r, INT32 b) {
    // Sets the default perspective view for a rectangle. For 0, 0, 320, 240 the centre is 160,
    // 120, the distance 1280, hither -1120 and yon 16384.
    s.left = static_cast<REAL>(l);
    s.top = static_cast<REAL>(t);
    s.right = static_cast<REAL>(r);
    s.bottom = static_cast<REAL>(b);
    // The halving is done on integers, so a view from 0 to 321 has its centre at 160 and not
    // 160.5.
    s.centerX = static_cast<REAL>((l + r) / 2);
    s.centerY = static_cast<REAL>((t + b) / 2);
    s.distance = static_cast<REAL>(4 * (r - l));
    // Seven eighths of the way from z = 0 to the eye, which is inside the limit that ApplyHither
    // enforces.
    s.hither = -(s.distance - s.distance / 8);
    s.yon = 16384;
    // Callers that must keep an orthographic view save the flag first, as SetScreenMode does.
    s.orthographic = FALSE;
  }

  // The hither limit: never nearer to the eye than 1/32 of the distance.
  static void ApplyHither(RecordingRenderState& s, REAL h) {
    const REAL d = s.distance;
    // With distance 1280 the limit is -1240: -1300 becomes -1240 and -1000 stays. This keeps z +
    // distance at 1/32 of the distance or more, so the division in ProjectNoClip holds for a
    // positive distance.
    s.hither = -h > d - d / 32 ? -(d - d / 32) : h;
  }

  // dst = the first dim floats of src, depth raised to hither, projected.
  // Answers whether the depth was raised. src and dst may be the same.
  static bool ProjectNoClip(const RecordingRenderState& s, INT32 dim, REAL depth, const REAL* src,
                            REAL* dst) {
    // Rejected before the copy, because a negative dim would turn into a huge byte count.
    if (dim <= 0 || !src || !dst) return false;
    // A memmove, since the source and target may overlap when points are projected in place.
    std::memmove(dst, src, static_cast<size_t>(dim) * sizeof(REAL));
    // Points with three or more values carry their own depth; the depth argument serves shorter
    // ones.
    REAL z = dim >= 3 ? dst[2] : depth;
    bool raised = false;
    // Points nearer than hither are pushed out to it, not dropped; the caller learns of this from
    // the result.
    if (z < s.hither) {
      z = s.hither;
      if (dim >= 3) dst[2] = z;
      raised = true;
    }
    if (!s.orthographic) {
      // The scale is 1 at z = 0 and 0.5 at z = distance. The loop scales the depth too, and
      // UnProjectPoint counts on that. With distance 1280 and centre 160, 120 the point (100, 50,
      // 1280) becomes (210, 95, 640).
      const REAL scale = s.distance / (z + s.distance);
      for (INT32 i = 0; i < dim; ++i) dst[i] *= scale;
    }
    dst[0] = s.centerX + dst[0];
    // Y is subtracted because it grows upwards in the view and downwards on the screen.
    if (dim >= 2) dst[1] = s.centerY - dst[1];
    return raised;
  }

  // As ProjectNoClip, then clamped to the view; TRUE when nothing was
  // raised or clamped.
  static BOOL ProjectClamped(const RecordingRenderState& s, INT32 dim, REAL depth, const REAL* src,
                             REAL* dst) {
    if (dim <= 0 || !src || !dst) return FALSE;
    // A raised depth counts as clamped even if the projected point falls inside the view.
    bool clamped = ProjectNoClip(s, dim, depth, src, dst);
    // Both limits are inclusive: a point exactly on the right or bottom edge passes unchanged.
    auto clamp = [&clamped](REAL& v, REAL lo, REAL hi) {
      if (v < lo) {
        v = lo;
        clamped = true;
      } else if (v > hi) {
        v = hi;
        clamped = true;
      }
    };
    clamp(dst[0], s.left, s.right);
    // The depth is not clamped against yon.
    if (dim >= 2) clamp(dst[1], s.top, s.bottom);
    return clamped ? FALSE : TRUE;
  }

  // The four side planes of the perspective frustum, top, left, bottom, right.
  static void Planes(const RecordingRenderState& s, rnPlane* planes) {
    const REAL d = s.distance;
    // Here u is the distance from the centre to one edge, measured at z = 0. The normal has length
    // 1 and points into the view, and the plane passes through the eye. For a half width of 160,
    // the point (-160, 0, 0) gives exactly 0 on the left plane.
    auto plane = [d](rnPlane& p, REAL u, REAL nx, REAL ny) {
      const REAL f = std::sqrt(d * d + u * u);
      p.normal[0] = nx * d / f;
      p.normal[1] = ny * d / f;
      p.normal[2] = u / f;
      p.offset = d * u / f;
    };
    // The half sizes are taken edge by edge, because the truncated centre can leave them unequal:
    // a width of 321 has 160 on the left and 161 on the right.
    plane(planes[rnTOP], s.centerY - s.top, 0, -1);
    plane(planes[rnLEFT], s.centerX - s.left, 1, 0);
    plane(planes[rnBOTTOM], s.bottom - s.centerY, 0, 1);
    plane(planes[rnRIGHT], s.right - s.centerX, -1, 0);
  }

  // --- Object memory ------------------------------------------------------

  // Reserves size bytes (rounded up to 4) in the object block, growing it
  // through the host's pool; answers their offset. Raises 1 past a block's
  // largest size.
  static UINT32 Reserve(rnRender* self, uint64_t size) {
    RecordingRenderState& s = StateOf(self);
    // Done in 64 bits so that a size near 4 GB cannot wrap round and pass the check below. A size
    // of 5 takes 8 bytes.
    const uint64_t need = s.objectUsed + ((size + 3) & ~uint64_t{3});
    // Checked before anything changes, so a refused request leaves the block and objectUsed as
    // they were.
    if (need > mmMaxBlockSize) {
      exTHROW(exErrOutOfMemory);
      return 0;
    }
    if (need > s.ObjectBlockSize()) {
      // At least doubling keeps the number of resizes low. With 1000 of 1024 bytes used, a request
      // for 100 needs 1100 and grows the block to 2048.
      const uint64_t grown =
          std::max<uint64_t>({need, uint64_t{2} * s.ObjectBlockSize(), kRecFirstObjectBlock});
      // The cap cannot cut below need, which has already been checked against the same maximum.
      const UINT32 bytes = static_cast<UINT32>(std::min<uint64_t>(grown, mmMaxBlockSize));
      Pool* pool = spService::GetInst(self)->pool;
      // A resize may move the block. Offsets stay valid, but pointers into the block must be
      // fetched again afterwards.
      void* block = s.objectBase ? pool->vtbl->ResizeBlock(PoolOf(s.objectBase), s.objectBase, bytes)
                                 : AllocOrRaise(pool, bytes, kRecObjectTag);
      if (!block) return 0;  // a raise that returned
      s.objectBase = static_cast<UINT8*>(block);
    }
    const UINT32 offset = s.objectUsed;
    // Moved on only once the memory is there; AllocPolylist detects a failure by finding this
    // value unchanged.
    s.objectUsed = static_cast<UINT32>(need);
    return offset;
  }

  // --- The slots ------------------------------------------------------------

#define REC_ENTER(op, ...)                             \
  constexpr UINT32 kSlot = RecSlotOf(#op);             \
  static_assert(kSlot != 0, "not an operation: " #op); \
  RecordingRenderState& s = StateOf(self);             \
  Log(s, kSlot, #op, {__VA_ARGS__})

  static void SetViewProject(rnRender* self, BOOL orthographic, REAL viewDistance) {
    // REC_ENTER comes first in the operations: it declares kSlot and s for the rest of the body
    // and logs the arguments as they arrived. An operation name that is not in the slot list stops
    // the build.
    REC_ENTER(SetViewProject, RecInt(orthographic), RecReal(viewDistance));
    // An orthographic view ignores the distance passed in.
    const REAL d = orthographic ? 14000.0f : viewDistance;
    // The two flags are compared by truth, so 1 and 2 count as the same kind. An unchanged
    // projection returns here and leaves hither alone.
    if ((orthographic != 0) == (s.orthographic != 0) && std::fabs(d - s.distance) < 0.00001f) return;
    s.distance = d;
    s.orthographic = orthographic ? TRUE : FALSE;
    // The limit depends on the distance, so the old hither is checked again: going from distance
    // 1280 to 640 turns -1120 into -620.
    ApplyHither(s, s.hither);
  }
  static void InvalRect(rnRender* self, const INT32* bounds) {
    REC_ENTER(InvalRect, RecInts(bounds, 4));
    // Outside update mode the call is logged but no rectangle is kept.
    if (s.updateMode <= 0 || !bounds) return;
    // In a view of 320 by 240, the rectangle -10, -10, 50, 50 is stored as 0, 0, 50, 50.
    const std::array<INT32, 4> r = {
        std::max(bounds[0], static_cast<INT32>(s.left)), std::max(bounds[1], static_cast<INT32>(s.top)),
        std::min(bounds[2], static_cast<INT32>(s.right)), std::min(bounds[3], static_cast<INT32>(s.bottom))};
    // A rectangle that merely touches the view, such as one starting at x = 320, has no width left
    // and is dropped.
    if (r[0] < r[2] && r[1] < r[3]) s.dirty.push_back(r);
  }
  static void SetUpdateMode(rnRender* self, BOOL useUpdate) {
    REC_ENTER(SetUpdateMode, RecInt(useUpdate));
    if (s.updateMode > 0 && useUpdate <= 0) s.dirty.clear();  // ends the pending update
    s.updateMode = useUpdate;
    // Modes 0 and 1 clear the anti-alias flag; 2 and above, or a negative mode, set it. A value
    // given earlier through SetRenderFlag is overwritten.
    if (useUpdate > 1 || useUpdate < 0)
      s.renderFlags |= rlFlags_ANTI_ALIAS;
    else
      s.renderFlags &= ~rlFlags_ANTI_ALIAS;
  }
  static BOOL GetUpdateMode(rnRender* self) {
    REC_ENTER(GetUpdateMode);
    // Answers the stored mode itself, which may be a number other than 0 or 1.
    return s.Answer<BOOL>(kSlot, s.updateMode);
  }
  static BOOL BeginUpdate(rnRender* self) {
    REC_ENTER(BeginUpdate);
    // The natural answer is FALSE just when update mode is on and nothing is dirty; without update
    // mode there is always something to draw.
    return s.Answer<BOOL>(kSlot, s.updateMode > 0 && s.dirty.empty() ? FALSE : TRUE);
  }
  static void EndUpdate(rnRender* self) {
    REC_ENTER(EndUpdate);
    // The collected rectangles count as drawn, so a following BeginUpdate answers FALSE until
    // InvalRect adds another.
    if (s.updateMode > 0) s.dirty.clear();
  }
  static void ClearDisplay(rnRender* self) { REC_ENTER(ClearDisplay); }
  static void DisplayRender(rnRender* self, osDevice* device, const INT32* bounds, BOOL displayAll,
                            BOOL updateOverlay) {
    REC_ENTER(DisplayRender, Ptr(StateOf(self), device), RecInts(bounds, 4), RecInt(displayAll),
              RecInt(updateOverlay));
  }
  static void SetObjectInfo(rnRender* self, INT16 info) {
    REC_ENTER(SetObjectInfo, RecInt(info));
    // Kept for the test to read through ObjectInfo; GetObjectInfo does not answer from it.
    s.objectInfo = info;
  }
  // The recording device keeps no per-pixel buffer: 0 unless an answer is set.
  static INT16 GetObjectInfo(rnRender* self, const INT32* point) {
    REC_ENTER(GetObjectInfo, RecInts(point, 2));
    return s.Answer<INT16>(kSlot, 0);
  }
  static INT32 GetZDepth(rnRender* self, const INT32* point) {
    REC_ENTER(GetZDepth, RecInts(point, 2));
    return s.Answer<INT32>(kSlot, 0);
  }
  static INT32 GetRenderInfo(rnRender* self, const INT32* point) {
    REC_ENTER(GetRenderInfo, RecInts(point, 2));
    return s.Answer<INT32>(kSlot, 0);
  }
  static void ProjectPointNoClip(rnRender* self, INT32 dim, REAL depth, const REAL* srcPt, REAL* dstPt) {
    // The source is logged before the projection runs, so a call that projects in place still
    // shows the original values.
    REC_ENTER(ProjectPointNoClip, RecInt(dim), RecReal(depth), RecReals(srcPt, dim), RecOut(dstPt));
    ProjectNoClip(s, dim, depth, srcPt, dstPt);
  }
  static void ProjectVerts(rnRender* self, INT32 n, INT32 dim, INT32 depth, const REAL* src, REAL* dst) {
    // The count is widened before the multiplication, so large n and dim do not overflow.
    REC_ENTER(ProjectVerts, RecInt(n), RecInt(dim), RecInt(depth), RecReals(src, int64_t{n} * dim),
              RecOut(dst));
    // Vertices are packed, dim REALs apiece. Unlike the single-point call, depth is an integer
    // here and is converted for each vertex.
    for (INT32 i = 0; i < n && dim > 0; ++i)
      ProjectNoClip(s, dim, static_cast<REAL>(depth), src + int64_t{i} * dim, dst + int64_t{i} * dim);
  }
  static BOOL ProjectPoint(rnRender* self, INT32 dim, REAL depth, const REAL* srcPt, REAL* dstPt) {
    REC_ENTER(ProjectPoint, RecInt(dim), RecReal(depth), RecReals(srcPt, dim), RecOut(dstPt));
    // The projection is an argument of Answer, so dstPt is written even when a test has fixed the
    // result.
    return s.Answer<BOOL>(kSlot, ProjectClamped(s, dim, depth, srcPt, dstPt));
  }
  static BOOL ProjectandClipVerts(rnRender* self, INT32 n, INT32 dim, INT32 depth, const REAL* src,
                                  REAL* dst) {
    REC_ENTER(ProjectandClipVerts, RecInt(n), RecInt(dim), RecInt(depth), RecReals(src, int64_t{n} * dim),
              RecOut(dst));
    // TRUE as soon as one vertex needed neither raising nor clamping; no vertices at all give
    // FALSE. The loop still runs to the end, because every vertex has to be written.
    BOOL any = FALSE;
    for (INT32 i = 0; i < n && dim > 0; ++i)
      if (ProjectClamped(s, dim, static_cast<REAL>(depth), src + int64_t{i} * dim, dst + int64_t{i} * dim))
        any = TRUE;
    return s.Answer<BOOL>(kSlot, any);
  }
  // Something remains of a line unless both ends lie nearer than hither.
  static BOOL RenderLine(rnRender* self, const rnLine* line) {
    REC_ENTER(RenderLine, RecLine(line));
    // A null line counts as nothing kept. One end at or beyond hither is enough for TRUE.
    const BOOL kept = line && !(line->pt1[2] < s.hither && line->pt2[2] < s.hither);
    return s.Answer<BOOL>(kSlot, kept);
  }
  static void RenderCircle(rnRender* self, const REAL* center, REAL radius) {
    REC_ENTER(RenderCircle, RecReals(center, 3), RecReal(radius));
  }
  static void RenderPolyList(rnRender* self, rnStyle style, rnPolyList* list) {
    // The list is logged by pointer and its contents are not copied; a test that needs them must
    // read them while the object memory is still in use.
    REC_ENTER(RenderPolyList, RecInt(style), Ptr(StateOf(self), list));
  }
  static void RenderPolys(rnRender* self, rnStyle style, REAL* polys, INT32 vertSize, INT32 nPolys,
                          ptr32<rnTexMap>* maps) {
    // Three vertices of vertSize REALs per polygon: 2 polygons of size 8 log 48 values. The buffer
    // must really hold that many.
    REC_ENTER(RenderPolys, RecInt(style), RecReals(polys, int64_t{3} * nPolys * vertSize), RecInt(vertSize),
              RecInt(nPolys), RecMaps(maps));
  }
  static void RenderSprite(rnRender* self, void* hMap, const REAL* srcPt, INT32 style) {
    REC_ENTER(RenderSprite, Ptr(StateOf(self), hMap), RecReals(srcPt, 3), RecInt(style));
  }
  static void RenderParticle(rnRender* self, const REAL* lastPos, const REAL* pos, const INT32* srcBounds,
                             INT32 style, const ctColor* color, void* info) {
    REC_ENTER(RenderParticle, RecReals(lastPos, 3), RecReals(pos, 3), RecInts(srcBounds, 4), RecInt(style),
              RecColor(color), Ptr(StateOf(self), info));
  }
  static pVOID BeginParticleSystem(rnRender* self, void* map, INT32 style) {
    REC_ENTER(BeginParticleSystem, Ptr(StateOf(self), map), RecInt(style));
    // Null unless a test sets an answer; that answer is a 32-bit word, so a pointer given this way
    // must lie in low memory.
    return s.Answer<pVOID>(kSlot, nullptr);
  }
  static void EndParticleSystem(rnRender* self, pVOID info) {
    REC_ENTER(EndParticleSystem, Ptr(StateOf(self), info));
  }
  static void GetViewPlanes(rnRender* self, rnPlane* planes) {
    REC_ENTER(GetViewPlanes, RecOut(planes));
    if (planes) Planes(s, planes);
  }
  static void GetViewBounds(rnRender* self, REAL* bounds) {
    REC_ENTER(GetViewBounds, RecOut(bounds));
    if (!bounds) return;
    // The lower limits come first and the upper ones after, with depth third in both groups.
    // PerformUpdateRender fills viewBounds in the same order.
    const REAL b[6] = {s.left, s.top, s.hither, s.right, s.bottom, s.yon};
    std::memcpy(bounds, b, sizeof b);
  }
  static REAL GetViewDistance(rnRender* self) {
    REC_ENTER(GetViewDistance);
    return s.Answer<REAL>(kSlot, s.distance);
  }
  static void GetViewOffset(rnRender* self, REAL* offset) {
    REC_ENTER(GetViewOffset, RecOut(offset));
    if (!offset) return;
    // The offset is the screen centre that the projection adds, so the caller must provide room
    // for two REALs.
    offset[0] = s.centerX;
    offset[1] = s.centerY;
  }
  static void ResetPolyCount(rnRender* self) { REC_ENTER(ResetPolyCount); }
  // The recording device rasterises nothing.
  static INT32 GetPolyCount(rnRender* self) {
    REC_ENTER(GetPolyCount);
    return s.Answer<INT32>(kSlot, 0);
  }
  static rnBackPort* EnterBackPort(rnRender* self) {
    REC_ENTER(EnterBackPort);
    // With no answer set, callers get null and should be exercised on their path without a back
    // port.
    return s.Answer<rnBackPort*>(kSlot, nullptr);
  }
  static void ExitBackPort(rnRender* self) { REC_ENTER(ExitBackPort); }
  static void GetDeviceBounds(rnRender* self, INT32* bounds) {
    REC_ENTER(GetDeviceBounds, RecOut(bounds));
    if (!bounds) return;
    bounds[0] = static_cast<INT32>(s.left);
    bounds[1] = static_cast<INT32>(s.top);
    bounds[2] = static_cast<INT32>(s.right);
    bounds[3] = static_cast<INT32>(s.bottom);
  }
  static osDevice* EnterDevice(rnRender* self, osDevice** oldPort, osDevice** oldDevice) {
    REC_ENTER(EnterDevice, RecOut(oldPort), RecOut(oldDevice));
    // The outputs are cleared even when a test supplies a device, so the caller has defined values
    // to pass on to ExitDevice.
    if (oldPort) *oldPort = nullptr;
    if (oldDevice) *oldDevice = nullptr;
    return s.Answer<osDevice*>(kSlot, nullptr);
  }
  static void ExitDevice(rnRender* self, osDevice* oldPort, osDevice* oldDevice) {
    REC_ENTER(ExitDevice, Ptr(StateOf(self), oldPort), Ptr(StateOf(self), oldDevice));
  }
  static void PerformRender(rnRender* self) { REC_ENTER(PerformRender); }
  // The inverse of the projection, for a screen point with its projected depth.
  static void UnProjectPoint(rnRender* self, const REAL* srcPt, REAL* dstPt) {
    REC_ENTER(UnProjectPoint, RecReals(srcPt, 3), RecOut(dstPt));
    if (!srcPt || !dstPt) return;
    // Undoes the centring and the flip of y. Working in a local array lets srcPt and dstPt be the
    // same.
    REAL p[3] = {srcPt[0] - s.centerX, -(srcPt[1] - s.centerY), srcPt[2]};
    if (!s.orthographic) {
      // Solving z' = z * d / (z + d) for z gives the factor d / (d - z'). With distance 1280 the
      // screen point (210, 95, 640) has factor 2 and returns to (100, 50, 1280).
      const REAL c = -s.distance / (srcPt[2] - s.distance);
      for (REAL& v : p) v *= c;
    }
    std::memcpy(dstPt, p, sizeof p);
  }
  static void SetBackImageOffset(rnRender* self, const INT32* offset) {
    REC_ENTER(SetBackImageOffset, RecInts(offset, 2));
  }
  // The device holds its own reference to the image block.
  static void SetBackImage(rnRender* self, void* imageH) {
    REC_ENTER(SetBackImage, Ptr(StateOf(self), imageH));
    // The new reference is taken before the old one is dropped, so setting the same image twice
    // cannot free it in between. A null image just drops the old one.
    if (imageH) PoolOf(imageH)->vtbl->AddRefBlock(PoolOf(imageH), imageH);
    if (s.backImage) PoolOf(s.backImage)->vtbl->ReleaseBlock(PoolOf(s.backImage), s.backImage);
    s.backImage = imageH;
  }
  static void* GetBackImage(rnRender* self) {
    REC_ENTER(GetBackImage);
    // No reference is added for the caller, so the image is held by the device until the next
    // SetBackImage.
    return s.Answer<void*>(kSlot, s.backImage);
  }
  // scale and center: two REALs each.
  static void SetBackgroundView(rnRender* self, const fxMat4* headMat, const REAL* scale,
                                const REAL* center) {
    REC_ENTER(SetBackgroundView, RecMat(headMat), RecReals(scale, 2), RecReals(center, 2));
  }
  static void SetRenderStyle(rnRender* self, INT32 style) { REC_ENTER(SetRenderStyle, RecInt(style)); }
  static void SetLineColor(rnRender* self, const ctColor* theColor, ctColor* oldColor) {
    REC_ENTER(SetLineColor, RecColor(theColor), RecOut(oldColor));
    // Handed out before the change; a null theColor ends the call after this and so acts as a
    // query.
    if (oldColor) *oldColor = s.lineColor;
    if (!theColor) return;
    s.lineColor = *theColor;
    // Alpha 0 is taken as opaque: (10, 20, 30, 0) is stored as (10, 20, 30, 255). With alpha
    // switched off, other alpha values become 255 too.
    if (theColor->alpha == 0 || !s.canAlpha) s.lineColor.alpha = 255;
  }
  // Takes the mode's size as the view, keeping the update mode and the projection kind.
  static void SetScreenMode(rnRender* self, const rnScreenMode* mode) {
    REC_ENTER(SetScreenMode, RecScreenMode(mode));
    if (!mode) return;
    // Saved because Viewport switches to perspective.
    const BOOL orthographic = s.orthographic;
    Viewport(s, 0, 0, mode->size[0], mode->size[1]);
    s.orthographic = orthographic;
  }
  static INT32 GetScreenDepth(rnRender* self) {
    REC_ENTER(GetScreenDepth);
    return s.Answer<INT32>(kSlot, 32);
  }
  static rnStretchMode GetStretchMode(rnRender* self) {
    REC_ENTER(GetStretchMode);
    return s.Answer<rnStretchMode>(kSlot, rnStretchNone);
  }
  static void GetScreenSize(rnRender* self, INT32* size) {
    REC_ENTER(GetScreenSize, RecOut(size));
    if (!size) return;
    // Computed from the view, so it follows SetScreenMode, InitRender and SetViewport.
    size[0] = static_cast<INT32>(s.right - s.left);
    size[1] = static_cast<INT32>(s.bottom - s.top);
  }
  static void BeginScreenMode(rnRender* self) { REC_ENTER(BeginScreenMode); }
  static void EndScreenMode(rnRender* self) { REC_ENTER(EndScreenMode); }
  static void SetRenderFlag(rnRender* self, INT32 flag, BOOL setIt) {
    REC_ENTER(SetRenderFlag, RecInt(flag), RecInt(setIt));
    // The flag may combine several bits, which are then set or cleared together.
    if (setIt)
      s.renderFlags |= flag;
    else
      s.renderFlags &= ~flag;
  }
  static BOOL GetRenderFlag(rnRender* self, INT32 flag) {
    REC_ENTER(GetRenderFlag, RecInt(flag));
    // For a combined flag one set bit is enough for TRUE.
    return s.Answer<BOOL>(kSlot, (s.renderFlags & flag) ? TRUE : FALSE);
  }
  static void SetBackColor(rnRender* self, const ctColor* theColor) {
    REC_ENTER(SetBackColor, RecColor(theColor));
  }
  static void GetViewProject(rnRender* self, BOOL* orthographic, REAL* viewDistance) {
    REC_ENTER(GetViewProject, RecOut(orthographic), RecOut(viewDistance));
    if (orthographic) *orthographic = s.orthographic;
    if (viewDistance) *viewDistance = s.distance;
  }
  static void Render3Line(rnRender* self, const rnLine* theLine, const ctColor* color) {
    REC_ENTER(Render3Line, RecLine(theLine), RecColor(color));
  }
  static void SetViewHither(rnRender* self, REAL hither) {
    REC_ENTER(SetViewHither, RecReal(hither));
    // The limit applies here as well, so GetViewHither may answer a value other than the one set.
    ApplyHither(s, hither);
  }
  static REAL GetViewHither(rnRender* self) {
    REC_ENTER(GetViewHither);
    return s.Answer<REAL>(kSlot, s.hither);
  }
  // A far plane nearer than hither becomes hither + 1.
  static void SetViewYon(rnRender* self, REAL yon) {
    REC_ENTER(SetViewYon, RecReal(yon));
    // With hither at -1120, a yon of -2000 becomes -1119, which keeps the depth range from turning
    // inside out. A later change of hither does not repeat this check.
    s.yon = s.hither > yon ? s.hither + 1 : yon;
  }
  static REAL GetViewYon(rnRender* self) {
    REC_ENTER(GetViewYon);
    return s.Answer<REAL>(kSlot, s.yon);
  }
  static void SetViewClearBackground(rnRender* self, BOOL on) {
    REC_ENTER(SetViewClearBackground, RecInt(on));
  }
  // As the software device: the arguments take the view's planes and
  // bounds, and the host's current view draws the model once, its calls
  // logged inside this one.
  static void PerformUpdateRender(rnRender* self, void* model, void* parms) {
    REC_ENTER(PerformUpdateRender, Ptr(StateOf(self), model), Ptr(StateOf(self), parms));
    spInstance* host = self->vtbl->GetInst(self);
    // The view is looked up at the time of the call, so a test must install one in the host before
    // it expects drawing.
    cvRender* view = host ? host->GetView() : nullptr;
    // Without a view or parms the call is logged and nothing is drawn.
    if (!view || !parms) return;
    auto* args = static_cast<RenderArgs*>(parms);
    // Written into the caller's own arguments before the view is called, because HRenderGeom
    // receives that same block.
    Planes(s, args->viewPlanes);
    const REAL b[6] = {s.left, s.top, s.hither, s.right, s.bottom, s.yon};
    std::memcpy(args->viewBounds, b, sizeof b);
    view->Ops()->HRenderGeom(view, static_cast<Geometry*>(model), args);
  }
  // The attribute records belong to the scene model: logged by address.
  static void LightObjBind(rnRender* self, const mdLightAttributes* attrs, const fxMat4* mat) {
    REC_ENTER(LightObjBind, Ptr(StateOf(self), attrs), RecMat(mat));
  }
  static void LightViewBind(rnRender* self, const mdLightModelAttributes* attrs) {
    REC_ENTER(LightViewBind, Ptr(StateOf(self), attrs));
  }
  static UINT32 AllocObj(rnRender* self, UINT32 size) {
    REC_ENTER(AllocObj, RecUInt(size));
    // Memory is reserved even when an answer is set. The first object has offset 0, the same value
    // as a failed reservation, so 0 alone does not tell them apart.
    return s.Answer<UINT32>(kSlot, Reserve(self, size));
  }
  static rnObj* GetObjPtr(rnRender* self, UINT32 offset) {
    REC_ENTER(GetObjPtr, RecUInt(offset));
    // Null until the first reservation. The pointer holds until the block next grows, so keep the
    // offset and ask again after further allocations.
    return s.Answer<rnObj*>(kSlot, s.objectBase ? reinterpret_cast<rnObj*>(s.objectBase + offset) : nullptr);
  }
  // As the software device: (round8(numVerts) + numShadeInfo) x 16 +
  // numPolys x 25 + 164 bytes; the 33-word header cleared, then its size,
  // numPolys, numVerts and numShadeInfo written.
  static UINT32 AllocPolylist(rnRender* self, UINT32 numPolys, UINT32 numVerts, UINT32 numShadeInfo) {
    REC_ENTER(AllocPolylist, RecUInt(numPolys), RecUInt(numVerts), RecUInt(numShadeInfo));
    // For 4 polygons, 10 vertices and 2 shade infos: 10 rounds up to 16, (16 + 2) * 16 is 288, 4 *
    // 25 is 100, and with 164 the size is 552.
    const uint64_t size =
        ((uint64_t{numVerts} + 7) / 8 * 8 + numShadeInfo) * 16 + uint64_t{numPolys} * 25 + 164;
    // Offset 0 is valid for the first list, so failure is recognised by objectUsed not moving; a
    // successful call moves it by at least 164.
    const UINT32 used = s.objectUsed;
    const UINT32 offset = Reserve(self, size);
    if (s.objectUsed == used) return 0;  // a raise that returned
    // Taken after Reserve, which may have moved the block.
    auto* list = reinterpret_cast<rnPolyList*>(s.objectBase + offset);
    *list = rnPolyList{};
    // The exact size, before rounding: one polygon without vertices or shade infos gives 189,
    // while objectUsed moves on by 192.
    list->size = static_cast<UINT32>(size);
    list->numPolys = numPolys;
    list->numVerts = numVerts;
    list->numShadeInfo = numShadeInfo;
    return s.Answer<UINT32>(kSlot, offset);
  }
  // A sort group reuses the object memory from its start.
  static void BeginSortGroup(rnRender* self) {
    REC_ENTER(BeginSortGroup);
    // The block itself stays allocated. Offsets handed out earlier now overlap the new ones, so
    // they must not be used past this point.
    s.objectUsed = 0;
  }
  static void EndSortGroup(rnRender* self) {
    REC_ENTER(EndSortGroup);
    // Cleared here too, so objects allocated in the group end with it; a test must read them
    // before this call.
    s.objectUsed = 0;
  }
  static INT32 GetPixelCount(rnRender* self) {
    REC_ENTER(GetPixelCount);
    return s.Answer<INT32>(kSlot, 0);
  }
  static void SetBumpScale(rnRender* self, REAL scale) { REC_ENTER(SetBumpScale, RecReal(scale)); }
  static void SetCanAlpha(rnRender* self, BOOL canAlpha) {
    REC_ENTER(SetCanAlpha, RecInt(canAlpha));
    // Affects colours set from now on; the stored line colour is not changed.
    s.canAlpha = canAlpha;
  }
  static void RenderEdges(rnRender* self, rnStyle style, REAL* edges, INT32 vertSize, INT32 nEdges,
                          ptr32<rnTexMap>* maps) {
    // Two vertices per edge, where RenderPolys has three per polygon.
    REC_ENTER(RenderEdges, RecInt(style), RecReals(edges, int64_t{2} * nEdges * vertSize), RecInt(vertSize),
              RecInt(nEdges), RecMaps(maps));
  }
  // Takes tbounds as the view; answers 0 (success).
  static UINT32 InitRender(rnRender* self, const INT32* tbounds, rnScreenMode* mode) {
    REC_ENTER(InitRender, RecInts(tbounds, 4), RecScreenMode(mode));
    // Viewport also brings back the default distance, depth range and perspective projection, so
    // settings made before this call are lost.
    if (tbounds) Viewport(s, tbounds[0], tbounds[1], tbounds[2], tbounds[3]);
    return s.Answer<UINT32>(kSlot, 0);
  }
  static void RenderVert(rnRender* self, const REAL* vert) { REC_ENTER(RenderVert, RecReals(vert, 3)); }
  static void Render3Bounds(rnRender* self, const fxMat4* mat, const fxCubeBounds* cube) {
    REC_ENTER(Render3Bounds, RecMat(mat), RecCube(cube));
  }
  static void SaveBackPort(rnRender* self, BitmapExporter* exporter) {
    REC_ENTER(SaveBackPort, Ptr(StateOf(self), exporter));
  }
  static void RenderBounds(rnRender* self, const fxMat4* mat, const fxCubeBounds* cube) {
    REC_ENTER(RenderBounds, RecMat(mat), RecCube(cube));
  }
  static void RenderAxis(rnRender* self, const fxMat4* mat) { REC_ENTER(RenderAxis, RecMat(mat)); }
  static void SetBackImageTime(rnRender* self, REAL time) { REC_ENTER(SetBackImageTime, RecReal(time)); }
  static void RenderCenter(rnRender* self, const REAL* vert) { REC_ENTER(RenderCenter, RecReals(vert, 3)); }
  static void RenderVerts(rnRender* self, rnPolyList* list) {
    REC_ENTER(RenderVerts, Ptr(StateOf(self), list));
  }
  // A triangle: three points.
  static void RenderSelectPoly(rnRender* self, const REAL* verts) {
    REC_ENTER(RenderSelectPoly, RecReals(verts, 9));
  }
  static void RenderSelectVert(rnRender* self, const REAL* vert) {
    REC_ENTER(RenderSelectVert, RecReals(vert, 3));
  }
  static void Render3Axis(rnRender* self, const fxMat4* mat) { REC_ENTER(Render3Axis, RecMat(mat)); }
  static INT32 InitInfoBuffer(rnRender* self, Pool* pool, rnInfoBuffer* iBuffer, const INT32* bounds) {
    REC_ENTER(InitInfoBuffer, Ptr(StateOf(self), pool), Ptr(StateOf(self), iBuffer), RecInts(bounds, 4));
    // Answers 1 unless a test sets something else; the buffer is neither filled in nor read.
    return s.Answer<INT32>(kSlot, 1);
  }
  static void DisposeInfoBuffer(rnRender* self, rnInfoBuffer* iBuffer) {
    REC_ENTER(DisposeInfoBuffer, Ptr(StateOf(self), iBuffer));
  }
  static void SetInfoBuffer(rnRender* self, rnInfoBuffer* iBuffer, const INT32* bounds) {
    REC_ENTER(SetInfoBuffer, Ptr(StateOf(self), iBuffer), RecInts(bounds, 4));
  }
  static void ClearInfoBuffer(rnRender* self, rnInfoBuffer* iBuffer) {
    REC_ENTER(ClearInfoBuffer, Ptr(StateOf(self), iBuffer));
  }
  static void GetTextureCount(rnRender* self, INT32* pNumTextures, INT32* pNumTexturesDumped) {
    REC_ENTER(GetTextureCount, RecOut(pNumTextures), RecOut(pNumTexturesDumped));
    // Nothing is loaded here, so both counts are 0. They are outputs, which SetAnswer cannot
    // replace.
    if (pNumTextures) *pNumTextures = 0;
    if (pNumTexturesDumped) *pNumTexturesDumped = 0;
  }
  static void SetLevelOfDetail(rnRender* self, REAL minPixel, REAL minAngle, REAL minDeflect,
                               REAL maxLevels) {
    REC_ENTER(SetLevelOfDetail, RecReal(minPixel), RecReal(minAngle), RecReal(minDeflect),
              RecReal(maxLevels));
    // The order of these four must match the output list in GetLevelOfDetail.
    const REAL lod[4] = {minPixel, minAngle, minDeflect, maxLevels};
    std::memcpy(s.levelOfDetail, lod, sizeof lod);
  }
  static void LightUpdateMap(rnRender* self, void* map, const mdMaterialAttrs* attrs, const REAL* pos) {
    REC_ENTER(LightUpdateMap, Ptr(StateOf(self), map), Ptr(StateOf(self), attrs), RecReals(pos, 3));
  }
  static void GetLevelOfDetail(rnRender* self, REAL* minPixel, REAL* minAngle, REAL* minDeflect,
                               REAL* maxLevels) {
    REC_ENTER(GetLevelOfDetail, RecOut(minPixel), RecOut(minAngle), RecOut(minDeflect), RecOut(maxLevels));
    REAL* out[4] = {minPixel, minAngle, minDeflect, maxLevels};
    // The outputs are independent: a null one is skipped and the others are still written.
    for (int i = 0; i < 4; ++i)
      if (out[i]) *out[i] = s.levelOfDetail[i];
  }
  static void BindMap(rnRender* self, void* map) { REC_ENTER(BindMap, Ptr(StateOf(self), map)); }
  static void UnBindMap(rnRender* self, void* map) { REC_ENTER(UnBindMap, Ptr(StateOf(self), map)); }
  static void UnLoadMaps(rnRender* self, Pool* pool) { REC_ENTER(UnLoadMaps, Ptr(StateOf(self), pool)); }

#undef REC_ENTER

  // The last release frees the object block, the image reference and the state.
  static UINT32 Release(spService* self) {
    auto* device = static_cast<rnRecordingDevice*>(self);
    // The count has to be tested before the base Release lowers it, since the block may be gone
    // afterwards. The check on state covers a device whose state was not linked.
    if (self->refCount == 1 && device->state) {
      RecordingRenderState* s = device->state;
      // Unlinked first, so the block does not point at freed memory while the rest is taken down.
      device->state = nullptr;
      // The object block and the image are reachable only through the state, so they are released
      // before it is deleted.
      if (s->objectBase) PoolOf(s->objectBase)->vtbl->ReleaseBlock(PoolOf(s->objectBase), s->objectBase);
      if (s->backImage) PoolOf(s->backImage)->vtbl->ReleaseBlock(PoolOf(s->backImage), s->backImage);
      platform::LowDelete(s);
    }
    // Comes last because it may free self; nothing may touch the device after it.
    return spService::Release(self);
  }

  static const rnRenderMethods* Methods() {
    // Built on the first call and shared by every recording device; what differs between devices
    // is in their state.
    static const rnRenderMethods* table = [] {
      rnRenderMethods m{};
      // The base operations are copied first and Release is replaced after that; the other way
      // round the copy would undo the replacement and leak the state.
      static_cast<spServiceMethods&>(m) = spService::BaseMethods();
      m.Release = Release;
      // Each entry gets the function of the same name. A new operation needs its function and a
      // line here, or the slot stays empty in the table.
      m.SetViewProject = SetViewProject;
      m.InvalRect = InvalRect;
      m.SetUpdateMode = SetUpdateMode;
      m.GetUpdateMode = GetUpdateMode;
      m.BeginUpdate = BeginUpdate;
      m.EndUpdate = EndUpdate;
      m.ClearDisplay = ClearDisplay;
      m.DisplayRender = DisplayRender;
      m.SetObjectInfo = SetObjectInfo;
      m.GetObjectInfo = GetObjectInfo;
      m.GetZDepth = GetZDepth;
      m.GetRenderInfo = GetRenderInfo;
      m.ProjectPointNoClip = ProjectPointNoClip;
      m.ProjectVerts = ProjectVerts;
      m.ProjectPoint = ProjectPoint;
      m.ProjectandClipVerts = ProjectandClipVerts;
      m.RenderLine = RenderLine;
      m.RenderCircle = RenderCircle;
      m.RenderPolyList = RenderPolyList;
      m.RenderPolys = RenderPolys;
      m.RenderSprite = RenderSprite;
      m.RenderParticle = RenderParticle;
      m.BeginParticleSystem = BeginParticleSystem;
      m.EndParticleSystem = EndParticleSystem;
      m.GetViewPlanes = GetViewPlanes;
      m.GetViewBounds = GetViewBounds;
      m.GetViewDistance = GetViewDistance;
      m.GetViewOffset = GetViewOffset;
      m.ResetPolyCount = ResetPolyCount;
      m.GetPolyCount = GetPolyCount;
      m.EnterBackPort = EnterBackPort;
      m.ExitBackPort = ExitBackPort;
      m.GetDeviceBounds = GetDeviceBounds;
      m.EnterDevice = EnterDevice;
      m.ExitDevice = ExitDevice;
      m.PerformRender = PerformRender;
      m.UnProjectPoint = UnProjectPoint;
      m.SetBackImageOffset = SetBackImageOffset;
      m.SetBackImage = SetBackImage;
      m.GetBackImage = GetBackImage;
      m.SetBackgroundView = SetBackgroundView;
      m.SetRenderStyle = SetRenderStyle;
      m.SetLineColor = SetLineColor;
      m.SetScreenMode = SetScreenMode;
      m.GetScreenDepth = GetScreenDepth;
      m.GetStretchMode = GetStretchMode;
      m.GetScreenSize = GetScreenSize;
      m.BeginScreenMode = BeginScreenMode;
      m.EndScreenMode = EndScreenMode;
      m.SetRenderFlag = SetRenderFlag;
      m.GetRenderFlag = GetRenderFlag;
      m.SetBackColor = SetBackColor;
      m.GetViewProject = GetViewProject;
      m.Render3Line = Render3Line;
      m.SetViewHither = SetViewHither;
      m.GetViewHither = GetViewHither;
      m.SetViewYon = SetViewYon;
      m.GetViewYon = GetViewYon;
      m.SetViewClearBackground = SetViewClearBackground;
      m.PerformUpdateRender = PerformUpdateRender;
      m.LightObjBind = LightObjBind;
      m.LightViewBind = LightViewBind;
      m.AllocObj = AllocObj;
      m.GetObjPtr = GetObjPtr;
      m.AllocPolylist = AllocPolylist;
      m.BeginSortGroup = BeginSortGroup;
      m.EndSortGroup = EndSortGroup;
      m.GetPixelCount = GetPixelCount;
      m.SetBumpScale = SetBumpScale;
      m.SetCanAlpha = SetCanAlpha;
      m.RenderEdges = RenderEdges;
      m.InitRender = InitRender;
      m.RenderVert = RenderVert;
      m.Render3Bounds = Render3Bounds;
      m.SaveBackPort = SaveBackPort;
      m.RenderBounds = RenderBounds;
      m.RenderAxis = RenderAxis;
      m.SetBackImageTime = SetBackImageTime;
      m.RenderCenter = RenderCenter;
      m.RenderVerts = RenderVerts;
      m.RenderSelectPoly = RenderSelectPoly;
      m.RenderSelectVert = RenderSelectVert;
      m.Render3Axis = Render3Axis;
      m.InitInfoBuffer = InitInfoBuffer;
      m.DisposeInfoBuffer = DisposeInfoBuffer;
      m.SetInfoBuffer = SetInfoBuffer;
      m.ClearInfoBuffer = ClearInfoBuffer;
      m.GetTextureCount = GetTextureCount;
      m.SetLevelOfDetail = SetLevelOfDetail;
      m.LightUpdateMap = LightUpdateMap;
      m.GetLevelOfDetail = GetLevelOfDetail;
      m.BindMap = BindMap;
      m.UnBindMap = UnBindMap;
      m.UnLoadMaps = UnLoadMaps;
      return MakeStaticTable(m);
    }();
    return table;
  }
};
// The block holds nothing beyond the service's words and one 32-bit pointer. Further device data
// belongs in RecordingRenderState.
static_assert(sizeof(rnRecordingDevice) == 16);

std::string RecordedCall::Text() const {
  // Joins the argument texts with commas, which gives lines such as SetLineColor((255,0,0,255),
  // out).
  std::string text = name + "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) text += ", ";
    text += args[i].text;
  }
  return text + ")";
}

RecordingRenderDevice::RecordingRenderDevice(spInstance* host) {
  auto* device = static_cast<rnRecordingDevice*>(
      NewService(host, sizeof(rnRecordingDevice), rnRecordingDevice::Methods()));  // one reference
  state_ = platform::LowNew<RecordingRenderState>();
  // No operation may be called before this, because each one reaches its log through the link.
  device->state = state_;
  device_ = device;
  // Gives tests a known start: distance 1280, hither -1120 and centre 160, 120.
  SetViewport(0, 0, 320, 240);
}

// Drops the constructor's reference. If other code still holds one, the device and its state live
// on until that is released, but this object's accessors are gone.
RecordingRenderDevice::~RecordingRenderDevice() { device_->Ops()->Release(device_); }

// The live log, not a copy: calls made later can move its elements, so do not hold on to a
// reference to one entry across them.
const std::vector<RecordedCall>& RecordingRenderDevice::Calls() const { return state_->calls; }

std::vector<std::string> RecordingRenderDevice::Texts() const {
  std::vector<std::string> texts;
  // The texts are built afresh on each request and stay unchanged when the log is cleared.
  for (const RecordedCall& c : state_->calls) texts.push_back(c.Text());
  return texts;
}

std::vector<std::string> RecordingRenderDevice::Texts(const char* name) const {
  std::vector<std::string> texts;
  // The comparison is by the exact operation name, so RenderVert does not pick up RenderVerts.
  for (const RecordedCall& c : state_->calls)
    if (c.name == name) texts.push_back(c.Text());
  return texts;
}

// The view, the set answers and the object memory stay as they are, so a test can prepare the
// device first and then clear the log.
void RecordingRenderDevice::ClearLog() { state_->calls.clear(); }

void RecordingRenderDevice::SetAnswer(const char* name, UINT32 word) {
  const UINT32 slot = RecSlotOf(name);
  // A misspelt name fails the running test at once instead of leaving an answer that is never
  // used.
  if (!slot) {
    ADD_FAILURE() << "the render device has no operation " << name;
    return;
  }
  // A second answer for the same operation replaces the first and holds until ClearAnswers.
  // Operations without a result log their call and ignore it.
  state_->answers[slot] = word;
}

void RecordingRenderDevice::SetRealAnswer(const char* name, REAL value) {
  // For operations that answer a REAL, such as GetViewDistance; the value is packed into a word
  // and Answer unpacks it again.
  SetAnswer(name, spToWord<REAL>(value));
}

void RecordingRenderDevice::ClearAnswers() { state_->answers.clear(); }

void RecordingRenderDevice::SetViewport(INT32 left, INT32 top, INT32 right, INT32 bottom) {
  rnRecordingDevice::Viewport(*state_, left, top, right, bottom);
  // The collected rectangles were clipped to the old view, so they are dropped along with the
  // update mode; SetScreenMode and InitRender leave both alone.
  state_->dirty.clear();
  state_->updateMode = 0;
}

// Live data: SetUpdateMode, EndUpdate and SetViewport can empty it, so check it before calling
// them.
const std::vector<std::array<INT32, 4>>& RecordingRenderDevice::DirtyRects() const { return state_->dirty; }
ctColor RecordingRenderDevice::LineColor() const { return state_->lineColor; }
INT16 RecordingRenderDevice::ObjectInfo() const { return state_->objectInfo; }
// Null before the first reservation, and the address may change whenever the block grows.
void* RecordingRenderDevice::ObjectBlock() const { return state_->objectBase; }
// Includes the rounding to 4 bytes and is 0 again after BeginSortGroup or EndSortGroup.
UINT32 RecordingRenderDevice::ObjectUsed() const { return state_->objectUsed; }

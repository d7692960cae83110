// Link's class operations: set-up of its lists, the list accessors, the
// stored forms written by web and stream marks and read back by Load, the
// matrix pass, clipping, the plain vertex transform, reference swapping,
// and its descriptor and method table.
#include "core/scene/meshes/Link.h"

#include <algorithm>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/math/fxPacked.h"
#include "core/math/fxVect3.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/meshes/Wing.h"

namespace {

// The element size also tells the two forms of a list apart: 4-byte offsets and 8-byte mdFracVert
// entries are the memory form, anything else is a stored one.
constexpr INT32 kLinkAbsSize = 4, kLinkAbsGrowth = 16;
constexpr INT32 kLinkFracSize = 8, kLinkFracGrowth = 16;
constexpr INT32 kLinkClipIn = 0x555, kLinkClipAll = 0xFFF;

// Stays null until SetLinkUnitSource is called; the setting queries below then answer their fixed
// defaults.
LinkUnitSource g_linkUnitSource = nullptr;

bool LinkUnit(Link* self, LinkUnitSettings* s) { return g_linkUnitSource && g_linkUnitSource(self, s); }

// An engine-object array (not a plain block such as the 'fcmp' form).
bool LinkIsArray(const void* p) { return p && (BlockHeader(p)->flags & mmfObject); }

// Takes over the caller's reference to with, which may be null. The field is rewritten before the
// old array is released, so it never names a released array.
void LinkReplace(ptr32<uArray>& field, uArray* with) {
  uArray* old = field;
  field = with;
  if (old) old->vtbl->Release(old);
}

// A list field can hold either an engine array, which is released through its own table, or a
// plain pool block, which goes back to the pool it came from.
void LinkFreeBlock(void* block) {
  if (!block) return;
  if (LinkIsArray(block)) {
    auto* a = static_cast<uArray*>(block);
    a->vtbl->Release(a);
    return;
  }
  Pool* pool = PoolOf(block);
  pool->vtbl->ReleaseBlock(pool, block);
}

// The elements follow the uArray header directly. T must match elemSize, and the pointer must be
// fetched again after an insertion, which can hand back another array.
template <class T>
T* LinkElems(uArray* a) {
  return reinterpret_cast<T*>(reinterpret_cast<UINT8*>(a) + sizeof(uArray));
}

// The false result lets a caller raise the error and fail in one return statement.
bool LinkRefuse() {
  exTHROW(exErrFileCorrupt);
  return false;
}

// The loaded block a list field names: a live block of the link's pool at
// exactly that address, else 12.
bool LinkOwnBlock(Link* self, void* p) {
  // This has to pass before LinkIsArray or BlockHeader looks at a loaded word, since both read the
  // header in front of the address.
  mmBlockHeader* h = FindLiveBlock(PoolOf(self)->heap, p);
  if (!h || h->pool.get() != PoolOf(self)) return LinkRefuse();
  return true;
}

// Web and stream forms of the abs list: 1 or 2 bytes per offset when the
// largest offset fits. Answers the new array or null when the list stays.
uArray* LinkStoreAbs(Link* self, uArray* abs) {
  const INT32 n = abs->numElems;
  const INT32* src = LinkElems<INT32>(abs);
  INT32 m = 0;
  for (INT32 i = 0; i < n; ++i) m = std::max(m, src[i]);
  // A largest offset of 255 gives 1 byte, 256 gives 2, and 65536 gives 0, which keeps the 4-byte
  // list.
  const INT32 width = m < 256 ? 1 : m < 65536 ? 2 : 0;
  if (!width) return nullptr;
  uArray* out = NewArray(uArrayClassDesc(), PoolOf(self), abs->elemAlloc, width, n);
  if (!out) return nullptr;
  for (INT32 i = 0; i < n; ++i) {
    if (width == 1)
      LinkElems<UINT8>(out)[i] = static_cast<UINT8>(src[i]);
    else
      LinkElems<UINT16>(out)[i] = static_cast<UINT16>(src[i]);
  }
  return out;
}

// The 'fcmp' block of the fractional list, or null when it would not be
// smaller than 8 bytes an entry.
void* LinkStoreFrac(Link* self, uArray* frac) {
  // Expects the negative entries to be gone already; Mark cuts them off before it calls this.
  const INT32 n = frac->numElems;
  const mdFracVert* src = LinkElems<mdFracVert>(frac);
  INT32 m = 0;
  for (INT32 i = 0; i < n; ++i) m = std::max(m, src[i].connect);
  const INT32 w = m < 256 ? 1 : m < 65536 ? 2 : 4;
  const INT32 f = LinkCompress(self) ? 2 : 4;
  // Index widths 1, 2 and 4 with 2-byte fractions take 3, 4 and 6 bytes an entry. With 4-byte
  // fractions they take 5, 6 and 8, so only the last pairing is turned down.
  if (w + f >= kLinkFracSize) return nullptr;
  // Ten entries with 1-byte indices and 2-byte fractions take 8 + 10 * 3 = 38 bytes.
  const UINT32 size = sizeof(LinkFracHeader) + static_cast<UINT32>(n) * static_cast<UINT32>(w + f);
  Pool* pool = PoolOf(self);
  auto* block = static_cast<UINT8*>(pool->vtbl->Alloc(pool, size, kLinkFracTag));
  if (!block) return nullptr;
  LinkFracHeader header{n, static_cast<INT16>(w), static_cast<INT16>(f)};
  std::memcpy(block, &header, sizeof header);
  UINT8* idx = block + sizeof header;
  // All indices come first, then all fractions. With three 1-byte indices the fractions start at
  // byte 11, which is unaligned, hence the memcpy for the wider values.
  UINT8* fr = idx + static_cast<size_t>(n) * w;
  for (INT32 i = 0; i < n; ++i) {
    const UINT32 c = static_cast<UINT32>(src[i].connect);
    if (w == 1) {
      idx[i] = static_cast<UINT8>(c);
    } else if (w == 2) {
      const UINT16 v = static_cast<UINT16>(c);
      std::memcpy(idx + 2 * i, &v, 2);
    } else {
      std::memcpy(idx + 4 * i, &c, 4);
    }
    if (f == 2) {
      // Two bytes cannot keep every bit of the float, so a fraction may come back slightly changed
      // after a save and load.
      const UINT16 u = fxPackUnit16(src[i].fraction);
      std::memcpy(fr + 2 * i, &u, 2);
    } else {
      std::memcpy(fr + 4 * i, &src[i].fraction, 4);
    }
  }
  return block;
}

// The memory form of a loaded abs list, or null when it is one already.
// Stored forms have 1- or 2-byte entries; anything else is refused.
bool LinkReadAbs(Link* self, uArray** out) {
  *out = nullptr;
  // TRUE with *out null means there is nothing to convert; false means a refusal or a failed
  // allocation. The link's own field is not changed here, so the caller decides when to swap.
  uArray* abs = self->hAbsVertsArray;
  if (!abs) return true;
  if (!LinkOwnBlock(self, abs) || !LinkIsArray(abs)) return LinkRefuse();
  if (!uArray::CheckLoadedOwnedArray(abs)) return false;
  if (abs->elemSize == kLinkAbsSize) return true;
  if (abs->elemSize != 1 && abs->elemSize != 2) return LinkRefuse();
  const INT32 n = abs->numElems;
  uArray* a = NewArray(uArrayClassDesc(), PoolOf(self), kLinkAbsGrowth, kLinkAbsSize, n);
  if (!a) return false;
  for (INT32 i = 0; i < n; ++i)
    LinkElems<INT32>(a)[i] = abs->elemSize == 1 ? LinkElems<UINT8>(abs)[i] : LinkElems<UINT16>(abs)[i];
  *out = a;
  return true;
}

// The memory form of a loaded fractional list, or null when it is one
// already. The 'fcmp' block must be exactly 8 + n (w + f) bytes with w in
// {1, 2, 4} and f in {2, 4}.
bool LinkReadFrac(Link* self, uArray** out) {
  *out = nullptr;
  // The field is typed as an array but may name a plain 'fcmp' block, so it is handled as an
  // untyped pointer until LinkIsArray has decided.
  void* p = self->hFracVertsArray.get();
  if (!p) return true;
  if (!LinkOwnBlock(self, p)) return false;
  if (LinkIsArray(p)) {
    auto* frac = static_cast<uArray*>(p);
    if (!uArray::CheckLoadedOwnedArray(frac)) return false;
    return frac->elemSize == kLinkFracSize ? true : LinkRefuse();
  }
  const mmBlockHeader* h = BlockHeader(p);
  // The size is checked first so that copying the header cannot read past a shorter block.
  if (h->tag != kLinkFracTag || h->size < sizeof(LinkFracHeader)) return LinkRefuse();
  LinkFracHeader header;
  std::memcpy(&header, p, sizeof header);
  const INT32 n = header.count, w = header.indexWidth, f = header.fractionWidth;
  if (n < 0 || (w != 1 && w != 2 && w != 4) || (f != 2 && f != 4)) return LinkRefuse();
  // The product needs 64 bits: 536870912 entries of 8 bytes make 2^32, which in 32 bits would wrap
  // to 0 and match a block holding nothing but the header. The negative count is ruled out above,
  // before the cast.
  const uint64_t want = sizeof(LinkFracHeader) + static_cast<uint64_t>(n) * static_cast<uint64_t>(w + f);
  if (want != h->size) return LinkRefuse();
  uArray* a = NewArray(uArrayClassDesc(), PoolOf(self), kLinkFracGrowth, kLinkFracSize, n);
  if (!a) return false;
  // The exact size match guarantees that both runs, n * w bytes of indices and n * f bytes of
  // fractions, lie inside the block.
  const UINT8* idx = static_cast<const UINT8*>(p) + sizeof header;
  const UINT8* fr = idx + static_cast<size_t>(n) * w;
  mdFracVert* dst = LinkElems<mdFracVert>(a);
  for (INT32 i = 0; i < n; ++i) {
    if (w == 1) {
      dst[i].connect = idx[i];
    } else if (w == 2) {
      UINT16 v;
      std::memcpy(&v, idx + 2 * i, 2);
      dst[i].connect = v;
    } else {
      std::memcpy(&dst[i].connect, idx + 4 * i, 4);
    }
    if (f == 2) {
      UINT16 u;
      std::memcpy(&u, fr + 2 * i, 2);
      dst[i].fraction = fxUnpackUnit16(u);
    } else {
      std::memcpy(&dst[i].fraction, fr + 4 * i, 4);
    }
  }
  *out = a;
  return true;
}

}  // namespace

void SetLinkUnitSource(LinkUnitSource source) { g_linkUnitSource = source; }

// With a source the setting is scaled by s, so a radius of 2 and an s of 3 give 6. Without one the
// answer is 70 whatever s is.
REAL LinkInsideRadius(Link* self, REAL s) {
  LinkUnitSettings u{};
  return LinkUnit(self, &u) ? u.insideRadius * s : 70.0f;
}
REAL LinkOutsideRadius(Link* self, REAL s) {
  LinkUnitSettings u{};
  return LinkUnit(self, &u) ? u.outsideRadius * s : 70.0f;
}
// Bones are drawn by default; only a source that sets notBone turns them off.
BOOL LinkDrawsBones(Link* self) {
  LinkUnitSettings u{};
  return LinkUnit(self, &u) ? !u.notBone : TRUE;
}
// Without a source, fractions are stored at their full 4 bytes.
BOOL LinkCompress(Link* self) {
  LinkUnitSettings u{};
  return LinkUnit(self, &u) ? u.compress != FALSE : FALSE;
}

// ---- Lists ----

uArray* Link::AbsList() const {
  // Null while the field holds the 1- or 2-byte stored form, so the accessors below never read
  // narrow entries as 4-byte ones.
  uArray* a = hAbsVertsArray;
  return a && a->elemSize == kLinkAbsSize ? a : nullptr;
}
uArray* Link::FracList() const {
  uArray* a = hFracVertsArray;
  // The array test comes first because an 'fcmp' block has no elemSize to read; it also covers a
  // null field.
  return LinkIsArray(a) && a->elemSize == kLinkFracSize ? a : nullptr;
}

INT32 Link::FractNum() const {
  uArray* a = FracList();
  return a ? a->numElems : 0;
}
void Link::FractGetElem(INT32 index, mdFracVert* out) const { uArray::GetElem(FracList(), index, out); }
void Link::FractSetElem(INT32 index, const mdFracVert& elem) { uArray::SetElem(FracList(), index, &elem); }
void Link::FractRemoveElem(INT32 index) { uArray::RemoveElem(FracList(), index, nullptr); }
// The insertion may move the list to another array, so its result has to be stored back in the
// field.
void Link::FractInsertElem(INT32 index, const mdFracVert& elem) {
  hFracVertsArray = uArray::InsertElem(FracList(), index, &elem);
}
void Link::FractAddElem(const mdFracVert& elem) { FractInsertElem(FractNum(), elem); }

INT32 Link::AbsNum() const {
  uArray* a = AbsList();
  return a ? a->numElems : 0;
}
INT32 Link::mdLinkAbsGetElem(INT32 index) const {
  // Starts at 0 so that the answer is defined even when GetElem writes nothing.
  INT32 v = 0;
  uArray::GetElem(AbsList(), index, &v);
  return v;
}
void Link::AbsSetElem(INT32 index, INT32 offset) { uArray::SetElem(AbsList(), index, &offset); }
void Link::AbsRemoveElem(INT32 index) { uArray::RemoveElem(AbsList(), index, nullptr); }
// As with the fractional list, the array returned by the insertion replaces the one in the field.
void Link::AbsInsertElem(INT32 index, INT32 offset) {
  hAbsVertsArray = uArray::InsertElem(AbsList(), index, &offset);
}
void Link::AbsAddElem(INT32 offset) { AbsInsertElem(AbsNum(), offset); }

// ---- Class operations ----

void Link::Init(spHandle* self) {
  auto* l = static_cast<Link*>(self);
  l->linkToPolyXform = fxIdentityMat4;
  l->polyToLinkXform = fxIdentityMat4;
  Pool* pool = PoolOf(self);
  exTRY {
    l->hAbsVertsArray = NewArray(uArrayClassDesc(), pool, kLinkAbsGrowth, kLinkAbsSize, 0);
    l->hFracVertsArray = NewArray(uArrayClassDesc(), pool, kLinkFracGrowth, kLinkFracSize, 0);
    exPopTry(FALSE);
  }
  // The link ends up with both lists or neither: whichever array was made is released, both fields
  // are cleared, and the error goes on to the caller.
  exCATCH {
    LinkReplace(l->hAbsVertsArray, nullptr);
    LinkReplace(l->hFracVertsArray, nullptr);
    exRethrow();
    return;
  }
  exEND
}

// Tidies the lists before marking, and for web and stream marks swaps them for their compact
// forms. Those stay in the fields until ReadLists widens them again, and until then AbsList and
// FracList answer null for a converted list.
void Link::Mark(spHandle* self, MarkArgs* args) {
  auto* l = static_cast<Link*>(self);
  if (void* patch = l->patchLink.get()) {
    l->patchLink = nullptr;
    LinkFreeBlock(patch);
  }
  uArray* abs = l->hAbsVertsArray;
  if (abs && abs->elemSize == kLinkAbsSize && abs->numElems > 1)
    std::sort(LinkElems<INT32>(abs), LinkElems<INT32>(abs) + abs->numElems);
  // Sorting by falling connect gathers the negative entries at the end, where one truncation drops
  // them: 5, -1, 9 becomes 9, 5, -1 and two are kept. The stable sort keeps entries of the same
  // vertex in their order.
  if (uArray* frac = l->FracList()) {
    mdFracVert* e = LinkElems<mdFracVert>(frac);
    std::stable_sort(e, e + frac->numElems,
                     [](const mdFracVert& a, const mdFracVert& b) { return a.connect > b.connect; });
    INT32 kept = 0;
    while (kept < frac->numElems && e[kept].connect >= 0) ++kept;
    uArray::Truncate(frac, kept);
  }
  // Other kinds of mark leave the lists in memory form. restart is set whenever a list's block has
  // been exchanged for a new one.
  if (args && (args->type == mtMarkWeb || args->type == mtMarkStream)) {
    if (abs && abs->elemSize == kLinkAbsSize && abs->numElems > 0)
      if (uArray* stored = LinkStoreAbs(l, abs)) {
        LinkReplace(l->hAbsVertsArray, stored);
        args->restart = TRUE;
      }
    if (uArray* frac = l->FracList(); frac && frac->numElems > 0)
      if (void* stored = LinkStoreFrac(l, frac)) {
        // The cast only fits the block into the field's type; it is no array, and every reader has
        // to test with LinkIsArray first.
        l->hFracVertsArray = static_cast<uArray*>(stored);
        frac->vtbl->Release(frac);
        args->restart = TRUE;
      }
  }
  // Runs last, when the fields already name the blocks that are to be marked.
  Object::Mark(self, args);
}

void Link::Load(spHandle* self, INT32 fixup, uArray* bindList) {
  if (!spHandle::LoadFields(self, fixup, bindList, nullptr)) return;
  auto* l = static_cast<Link*>(self);
  // The file's word names no block of ours: never free it at the next mark.
  l->patchLink = nullptr;
  ReadLists(l);
}

// Both lists are converted before either field changes, so a failure in the second leaves the link
// with the blocks it was loaded with.
BOOL Link::ReadLists(Link* self) {
  // One block named by both fields would be read in two formats and released twice.
  if (self->hAbsVertsArray && self->hAbsVertsArray.get() == self->hFracVertsArray.get()) return LinkRefuse();
  uArray* abs = nullptr;
  uArray* frac = nullptr;
  if (!LinkReadAbs(self, &abs)) return FALSE;
  if (!LinkReadFrac(self, &frac)) {
    // The widened offsets are not yet owned by the link, so they must be released here or they
    // would leak.
    if (abs) abs->vtbl->Release(abs);
    return FALSE;
  }
  if (abs) LinkReplace(self->hAbsVertsArray, abs);
  if (frac) {
    void* old = self->hFracVertsArray.get();
    self->hFracVertsArray = frac;
    // What is replaced here is the plain 'fcmp' block, which LinkReplace could not release.
    LinkFreeBlock(old);
  }
  return TRUE;
}

// Without args only this link's matrix is set, from relMat alone, and the children are not
// visited.
BOOL Link::ComputeAbsMat(Geometry* self, RenderArgs* args) {
  const fxMat4* parent = args ? args->parentMat.get() : nullptr;
  if (parent)
    fxMat4Mul(self->relMat, *parent, self->absMat);
  else
    self->absMat = self->relMat;
  if (!args) return TRUE;
  // The children take their parent matrix from args, so it points at this link's absMat during the
  // loop. It is put back afterwards, or the next sibling would be placed relative to this link.
  args->parentMat = &self->absMat;
  for (Link* c = FirstChildLink(self); c; c = c->Ops()->GetNextLink(c)) c->Ops()->ComputeAbsMat(c, args);
  args->parentMat = parent;
  return TRUE;
}

// Together with GetNextLink this walks the child links in list order, passing over children of
// other classes.
Link* Link::FirstChildLink(Geometry* self) {
  for (Object* c = self->hChild; c; c = c->hNext)
    if (IsLink(c)) return static_cast<Link*>(c);
  return nullptr;
}

Link* Link::GetNextLink(Link* self) {
  for (Object* c = self->hNext; c; c = c->hNext)
    if (IsLink(c)) return static_cast<Link*>(c);
  return nullptr;
}

// The farthest reach of the chain below, with row 3 of relMat as each child's offset. A child at
// (3, 4, 0) whose own radius is 2 gives 5 + 2 = 7; a link without child links gives 0.
REAL Link::GetBoundingRadius(Link* self) {
  REAL r = 0;
  for (Link* c = FirstChildLink(self); c; c = c->Ops()->GetNextLink(c))
    r = std::max(r, c->Ops()->GetBoundingRadius(c) + fxVect3Magnitude(c->relMat.Row(3)));
  return r;
}

INT32 Link::Clip(Geometry* self, RenderArgs* args) {
  const INT32 r = Geometry::Clip(self, args);
  Link* c = FirstChildLink(self);
  // The link's own result stands when it has none of the kLinkClipIn bits or there are no child
  // links to ask.
  if (!(r & kLinkClipIn) || !c) return r;
  INT32 all = 0;
  // The children's bits are joined and replace the link's own result: 0x001 and 0x400 give 0x401.
  // Once all twelve bits are set, further children could add nothing, so the loop stops.
  for (; c && all != kLinkClipAll; c = c->Ops()->GetNextLink(c)) all |= c->Ops()->Clip(c, args);
  return all;
}

// The nearest Poly or Wing above the link counts as its mesh, however many links lie between; 0
// when there is neither.
INT32 Link::MeshVertexCount(Link* self) {
  for (Object* p = self->hParent; p; p = p->hParent) {
    if (IsPoly(p)) return static_cast<Poly*>(p)->NumVerts();
    if (IsWing(p)) return static_cast<Wing*>(p)->NumVertValues();
  }
  return 0;
}

void Link::TransformVerts(Link* self, const fxMat4* vMat, const REAL* pSrc, REAL* pDst) {
  if (!pSrc || !pDst || !vMat) return;
  fxMat4 M;
  // A vertex goes through polyToLinkXform first and then through vMat, both folded into one matrix
  // for the whole list.
  fxMat4Mul(self->polyToLinkXform, *vMat, M);
  // Offsets are content: only those of the owning mesh's vertices are used.
  const INT32 count = MeshVertexCount(self);
  if (uArray* abs = self->AbsList()) {
    // Each entry is an offset in REALs, not a vertex number, and the same offset is used in the
    // source and the destination.
    const INT32* a = LinkElems<INT32>(abs);
    for (INT32 i = 0; i < abs->numElems; ++i)
      if (LinkVertexInMesh(a[i], count)) VertTransformPoint(M, pSrc + a[i], pDst + a[i]);
  }
  if (uArray* frac = self->FracList())
    VertWeightedPoints(M, frac->numElems, count, LinkElems<mdFracVert>(frac), pSrc, pDst);
}

// Child links are handled first, so the swap reaches the whole chain even where this link has no
// fractional list. The offsets in the abs list are not touched.
void Link::SwapVertRef(Link* self, INT32 vertRef0, INT32 vertRef1) {
  for (Link* c = FirstChildLink(self); c; c = c->Ops()->GetNextLink(c)) SwapVertRef(c, vertRef0, vertRef1);
  uArray* frac = self->FracList();
  if (!frac) return;
  // Magnitudes in 64 bits: INT32_MIN has none in 32.
  auto mag = [](INT32 v) { return v < 0 ? -static_cast<int64_t>(v) : static_cast<int64_t>(v); };
  const int64_t m0 = mag(vertRef0), m1 = mag(vertRef1);
  mdFracVert* e = LinkElems<mdFracVert>(frac);
  for (INT32 i = 0; i < frac->numElems; ++i) {
    // Entries match by magnitude but receive the new reference with the sign it was passed with.
    // Swapping 6 and -9 turns -6 into -9 and 9 into 6. The else keeps an entry just changed from
    // being changed back.
    const int64_t m = mag(e[i].connect);
    if (m == m0)
      e[i].connect = vertRef1;
    else if (m == m1)
      e[i].connect = vertRef0;
  }
}

const LinkMethods* Link::Methods() {
  static const LinkMethods* table = [] {
    LinkMethods t{};
    // Geometry's table is copied first so that every slot not assigned below keeps Geometry's
    // operation; copying it later would wipe out Link's own.
    static_cast<GeometryMethods&>(t) = *Geometry::Methods();
    t.Init = Init;
    t.Mark = Mark;
    t.Load = Load;
    t.Display = Display;
    t.Clip = Clip;
    t.ComputeAbsMat = ComputeAbsMat;
    t.GetNextLink = GetNextLink;
    t.GetBoundingRadius = GetBoundingRadius;
    t.TransformVerts = TransformVerts;
    return MakeStaticTable(t);
  }();
  return table;
}

void LinkPolyDisplay(Geometry* link, RenderArgs* args, const REAL* parentCenter, REAL polyScale) {
  // Geometry that is not a Link is ignored; the test must come before the cast.
  if (IsLink(link)) Link::DisplayPoly(static_cast<Link*>(link), args, parentCenter, polyScale);
}

spClass* LinkClass() {
  // Built once, on the first call, which also builds the method table. Since IsLink calls this
  // function, the first class test is enough to set both up.
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227AE, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Link::Methods()), "Link", "Geometry", sizeof(Link),
                               &kGuid);
    return self;
  }();
  return cls;
}

BOOL IsLink(const spHandle* object) { return object && object->IsA(LinkClass()); }

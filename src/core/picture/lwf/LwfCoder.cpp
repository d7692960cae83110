// LwfCoder: the bit-plane coder of one strip's coefficients. The encoder
// and the decoder run the same walk (one template, writing or reading each
// bit), so both sides agree bit for bit: J in 5 bits, then for each plane
// from J down to s + 1 the significance pass over the listed nodes, the set
// splitting pass and the refinement pass, then the raw tail of the lowest
// planes, until the pass budget passes(q, J) or the byte limit ends it.
//
// Work buffer 1 holds two tables of N = 4^L entries: the sample offset of
// each block entry (quadtree order) and its x, y in the block. Work buffer 2
// holds per node the list link and the flag word (bits 0-3 S, 4-7 D, 8-15
// their copy for the plane, 16-23 the weight, 24-31 the smallest finest
// weight below), and per node the largest plane count in its subtree.
#include <bit>
#include <cstring>

#include "core/picture/lwf/LwfLanes.h"
#include "core/picture/lwf/LwfStrip.h"

namespace {

constexpr UINT32 kLwfNone = 0xFFFFFFFFu;
constexpr UINT32 kLwfS = 0x0F;
constexpr UINT32 kLwfD = 0xF0;
constexpr UINT32 kLwfFlags = 0xFF;
constexpr INT32 kLwfMaxPlanes = 31;  // J fits 5 bits
constexpr INT32 kLwfMagnitude = 0x7FFF;

inline UINT32 LwfSBit(INT32 e) { return 1u << e; }
inline UINT32 LwfDBit(INT32 e) { return 0x10u << e; }
inline UINT32 LwfWeightOf(UINT32 f) { return f >> 16 & 0xFF; }
inline UINT32 LwfSmallestOf(UINT32 f) { return f >> 24; }

INT32 LwfBitLength(UINT32 v) { return static_cast<INT32>(std::bit_width(v)); }

// A region of interest as stored: x, y, width, height.
struct LwfRegion {
  int64_t x, y, w, h;
};

template <bool kDecode>
struct LwfCoder {
  LwfStream* s;
  INT16* slot;
  UINT32* link;
  UINT32* flags;
  UINT8* sub;            // encoder: largest plane count in a node's subtree
  const UINT32* offset;  // entry -> sample offset in its block
  const UINT32* place;   // entry -> x | y << 16 in its block
  INT32 levels;
  INT32 comps;
  INT32 block;     // B
  INT32 perBlock;  // nodes of a block, N / 4
  INT32 blocksPerRow;
  INT32 blocks;      // per component
  INT32 rowSamples;  // samples of a coded row (all components)
  UINT32 head, tail;
  bool stopped;

  // One bit: written (and answered) or read.
  UINT32 Bit(UINT32 v) {
    if (kDecode) {
      v = LwfStreamGetBit(s);
    } else {
      LwfStreamPutBit(s, v & 1);
    }
    if (s->stop) stopped = true;
    return v & 1;
  }

  UINT32 NodeOf(INT32 comp, INT32 b, INT32 k) const {
    return static_cast<UINT32>((comp * blocks + b) * perBlock + k);
  }
  // The coefficient of a node's entry; the node's place is kept for the
  // calls that follow for the same node.
  UINT32 cachedNode = kLwfNone;
  int64_t cachedBase = 0;
  INT32 cachedEntry = 0;
  INT16& Coef(UINT32 node, INT32 e) {
    if (node != cachedNode) {
      cachedNode = node;
      cachedEntry = 4 * static_cast<INT32>(node & static_cast<UINT32>(perBlock - 1));
      const UINT32 q = node / static_cast<UINT32>(perBlock);
      const UINT32 comp = q / static_cast<UINT32>(blocks);
      const UINT32 b = q - comp * static_cast<UINT32>(blocks);
      const UINT32 by = b / static_cast<UINT32>(blocksPerRow);
      const UINT32 bx = b - by * static_cast<UINT32>(blocksPerRow);
      cachedBase =
          static_cast<int64_t>(by) * block * rowSamples + static_cast<int64_t>(bx) * block * comps + comp;
    }
    return slot[cachedBase + offset[cachedEntry + e]];
  }
  static INT32 Magnitude(INT16 c) { return c & kLwfMagnitude; }

  // Node 0's entries 1, 2 weigh one less than the node, entry 3 two less.
  static INT32 Adjust(INT32 k, INT32 e) { return k == 0 ? (e == 3 ? 2 : e == 0 ? 0 : 1) : 0; }

  INT32 Planes(UINT32 node, INT32 e) {
    const INT32 m = Magnitude(Coef(node, e));
    if (!m) return 0;
    return LwfBitLength(static_cast<UINT32>(m)) + static_cast<INT32>(LwfWeightOf(flags[node])) -
           Adjust(static_cast<INT32>(node & static_cast<UINT32>(perBlock - 1)), e);
  }
  // Largest plane count among the descendants of entry e (encoder).
  INT32 Descendants(UINT32 node, INT32 e) {
    const INT32 k = static_cast<INT32>(node & static_cast<UINT32>(perBlock - 1));
    const UINT32 base = node - k;
    if (k == 0 && e == 0) {
      INT32 m = 0;
      for (INT32 t = 1; t < 4; ++t) {
        const INT32 p = Planes(node, t);
        if (p > m) m = p;
        if (sub[base + t] > m) m = sub[base + t];
      }
      return m;
    }
    const INT32 child = k == 0 ? e : 4 * k + e;
    return child < perBlock ? sub[base + child] : 0;
  }

  // The decoder's values; magnitudes beyond 15 bits saturate.
  void Significant(UINT32 node, INT32 e, INT32 i, UINT32 sign) {
    const uint64_t m = LwfSignificantMagnitude(i);
    Coef(node, e) = static_cast<INT16>((m > kLwfMagnitude ? kLwfMagnitude : m) | (sign ? 0x8000 : 0));
  }
  void Refine(UINT32 node, INT32 e, INT32 v, UINT32 bit) {
    INT16& c = Coef(node, e);
    const uint64_t m = LwfRefinedMagnitude(static_cast<uint64_t>(Magnitude(c)), v, bit);
    c = static_cast<INT16>((m > kLwfMagnitude ? kLwfMagnitude : m) | (c & 0x8000));
  }

  // Sends (or reads) whether entry e is significant at bit i, and its sign.
  void SignificanceBit(UINT32 node, INT32 e, INT32 i) {
    const INT32 m = kDecode ? 0 : Magnitude(Coef(node, e));
    const UINT32 sig = Bit(kDecode ? 0 : static_cast<UINT32>(m >> i));
    if (stopped || !sig) return;
    const UINT32 sign = Bit(kDecode ? 0 : static_cast<UINT32>(Coef(node, e)) >> 15);
    if (stopped) return;
    if (kDecode) Significant(node, e, i, sign);
    flags[node] |= LwfSBit(e) << 8;
  }

  void Append(UINT32 node) {
    link[node] = kLwfNone;
    if (tail == kLwfNone)
      head = node;
    else
      link[tail] = node;
    tail = node;
  }

  void Pass1(INT32 j) {
    for (UINT32 n = head; n != kLwfNone && !stopped; n = link[n]) {
      const UINT32 f = flags[n];
      if ((f & kLwfS) == kLwfS) continue;
      const INT32 k = static_cast<INT32>(n & static_cast<UINT32>(perBlock - 1));
      INT32 i = j - static_cast<INT32>(LwfWeightOf(f)) - 1;
      for (INT32 e = 0; e < 4 && !stopped; ++e) {
        if (k == 0 && e == 1) {
          if (f & LwfDBit(0)) break;
          ++i;
        }
        if (k == 0 && e == 3) ++i;
        if (f & LwfSBit(e)) continue;
        if (i < 0) {
          flags[n] |= LwfSBit(e) | LwfSBit(e) << 8;
          continue;
        }
        SignificanceBit(n, e, i);
      }
    }
  }

  void Pass2(INT32 j) {
    for (UINT32 n = head; n != kLwfNone && !stopped; n = link[n]) {
      const INT32 k = static_cast<INT32>(n & static_cast<UINT32>(perBlock - 1));
      bool again = true;
      while (again && !stopped) {
        again = false;
        const UINT32 f = flags[n];
        if (!(f & kLwfD)) break;
        const UINT32 lowSet = LwfDBit(1) | LwfDBit(2) | LwfDBit(3);
        if ((k == 0 && (f & lowSet) == lowSet) || (f & kLwfD) == kLwfD) {
          const INT32 from = (f & kLwfD) == kLwfD ? 0 : 1;
          UINT32 any = 0;
          if (!kDecode)
            for (INT32 e = from; e < 4; ++e) any |= Descendants(n, e) >= j;
          if (!Bit(any) || stopped) break;
        }
        if (j - 1 < static_cast<INT32>(LwfSmallestOf(f))) {
          flags[n] &= ~(kLwfD | kLwfD << 8);
          break;
        }
        const INT32 w = static_cast<INT32>(LwfWeightOf(f));
        for (INT32 e = 0; e < 4 && !stopped; ++e) {
          if (!(flags[n] & LwfDBit(e))) continue;
          if (!Bit(kDecode ? 0 : Descendants(n, e) >= j) || stopped) continue;
          flags[n] &= ~((LwfDBit(e)) | LwfDBit(e) << 8);
          if (k == 0 && e == 0) {  // the low band's set: the node's own entries 1 to 3
            flags[n] |= lowSet | lowSet << 8;
            for (INT32 t = 1; t < 4 && !stopped; ++t) {
              const INT32 b = j - w - 1 + Adjust(0, t);
              if (b >= 0) SignificanceBit(n, t, b);
            }
            again = true;  // taken up again at once with its three sets
            break;
          }
          const UINT32 child = n - k + (k == 0 ? e : 4 * k + e);
          const INT32 levelCount = k == 0 ? levels - 2 : LevelOf(k) - 2;
          flags[child] = (flags[child] & ~0xFFFFu) | (levelCount > 0 ? (kLwfD | kLwfD << 8) : 0);
          const INT32 wc = static_cast<INT32>(LwfWeightOf(flags[child]));
          for (INT32 t = 0; t < 4 && !stopped; ++t) {
            const INT32 b = j - wc - 1;
            if (b >= 0) SignificanceBit(child, t, b);
          }
          Append(child);
        }
      }
    }
  }

  void Pass3(INT32 j) {
    UINT32 prev = kLwfNone;
    for (UINT32 n = head; n != kLwfNone && !stopped;) {
      const UINT32 next = link[n];
      const UINT32 f = flags[n];
      const INT32 k = static_cast<INT32>(n & static_cast<UINT32>(perBlock - 1));
      if (f & kLwfS) {
        const INT32 o = j - static_cast<INT32>(LwfWeightOf(f)) - 1;
        for (INT32 e = 0; e < 4 && !stopped; ++e) {
          const INT32 v = o + Adjust(k, e);
          if (!(f & LwfSBit(e)) || v < 0) continue;
          const UINT32 bit = Bit(kDecode ? 0 : static_cast<UINT32>(Magnitude(Coef(n, e)) >> v));
          if (!stopped && kDecode) Refine(n, e, v, bit);
        }
        if (stopped) return;
        if (o + Adjust(k, 3) <= 0 && !(flags[n] & kLwfD)) {
          if (prev == kLwfNone)
            head = next;
          else
            link[prev] = next;
          if (tail == n) tail = prev;
          flags[n] = (flags[n] & ~kLwfFlags) | (flags[n] >> 8 & kLwfFlags);
          n = next;
          continue;
        }
      }
      flags[n] = (flags[n] & ~kLwfFlags) | (flags[n] >> 8 & kLwfFlags);
      prev = n;
      n = next;
    }
  }

  // The level of node k >= 1's entries (node 0: its details at L): one
  // less for each power of 4 up to k.
  INT32 LevelOf(INT32 k) const { return levels - 1 - (LwfBitLength(static_cast<UINT32>(k)) - 1) / 2; }

  // The raw tail at plane j with a passes allowed; answers the passes used.
  INT32 RawTail(INT32 j, INT32 a) {
    if (a <= 1) return a < 0 ? 0 : a;
    INT32 counter = 1;
    for (INT32 level = levels - 1; level >= 1; --level) {
      const INT32 q = 1 << (2 * (levels - 1 - level));
      for (INT32 t = 0; t < 3; ++t) {
        for (INT32 comp = 0; comp < comps; ++comp)
          for (INT32 b = 0; b < blocks; ++b)
            for (INT32 k = q + t * q; k < q + (t + 1) * q; ++k) {
              const UINT32 n = NodeOf(comp, b, k);
              const INT32 m = j - static_cast<INT32>(LwfWeightOf(flags[n]));
              if (m <= 0) continue;
              INT32 before[4];
              for (INT32 e = 0; e < 4; ++e) {
                before[e] = Magnitude(Coef(n, e));
                if (kDecode) {
                  const uint64_t low = (uint64_t{1} << m) - 1;
                  Coef(n, e) = static_cast<INT16>((Coef(n, e) & 0x8000) | (before[e] & ~low & kLwfMagnitude));
                }
              }
              for (INT32 pos = m - 1; pos >= 0 && !stopped; --pos)
                for (INT32 e = 0; e < 4 && !stopped; ++e) {
                  const UINT32 bit = Bit(kDecode ? 0 : static_cast<UINT32>(before[e] >> pos));
                  if (kDecode && bit && pos < 15) Coef(n, e) = static_cast<INT16>(Coef(n, e) | (1 << pos));
                }
              for (INT32 e = 0; e < 4 && !stopped; ++e) {
                const INT32 now = Magnitude(Coef(n, e));
                const bool sends = kDecode ? before[e] == 0 && now != 0
                                           : (static_cast<uint64_t>(before[e]) >> m) == 0 && before[e] != 0;
                if (!sends) continue;
                const UINT32 sign = Bit(static_cast<UINT32>(static_cast<UINT16>(Coef(n, e))) >> 15);
                if (kDecode && !stopped)
                  Coef(n, e) =
                      static_cast<INT16>(sign ? (Coef(n, e) | 0x8000) : (Coef(n, e) & kLwfMagnitude));
              }
              if (stopped) return counter;
            }
        if (3 * level - t <= 3 * j - 2 && ++counter == a) return a;
      }
    }
    return a;
  }

  INT32 planes = 0;
  INT32 passesDone = 0;

  // Codes the strip: answers its quality (0: not even J was read).
  INT32 Run(INT32 j, INT32 quality, INT32 rawPlanes) {
    for (INT32 b = 0; b < 5; ++b) {
      const UINT32 bit = Bit(static_cast<UINT32>(j >> b));
      if (kDecode) j |= static_cast<INT32>(bit) << b;
    }
    if (stopped) return 0;
    planes = j;
    if (j == 0) return 1024;  // nothing more: the strip is all zeros
    const INT32 g = LwfPasses(quality, j);
    INT32 d = 0;
    INT32 plane = j;
    bool complete = true;
    for (; plane > rawPlanes && complete; --plane) {
      void (LwfCoder::*passes[3])(INT32) = {&LwfCoder::Pass1, &LwfCoder::Pass2, &LwfCoder::Pass3};
      for (auto pass : passes) {
        if (d >= g) {
          complete = false;
          break;
        }
        (this->*pass)(plane);
        if (stopped) return Finish(d, j);
        ++d;
      }
    }
    if (complete && d < g) d += RawTail(j <= rawPlanes ? j : rawPlanes, g - d);
    return Finish(d, j);
  }
  INT32 Finish(INT32 d, INT32 j) {
    passesDone = d;
    const INT32 q = LwfQuality(d, j);
    return q > 0 ? q : 1;
  }
};

// Sets the coder up over a strip: entry tables, node words with weights,
// the list of block roots. The encoder also turns the coefficients into
// sign and magnitude and finds the plane counts (answers J, or -12 when a
// region bonus would need more than 31 planes).
template <bool kDecode>
INT32 LwfCoderSetUp(LwfCoder<kDecode>* c, LwfState* st, LwfWorkBuffers* work, INT32 strip,
                    const UINT8* regions, bool nativeRegions) {
  const INT32 L = st->levels;
  const INT32 B = 1 << L;
  const INT32 N = B * B;
  c->s = &st->stream;
  c->slot = LwfStripSamples(st, work, strip);
  c->levels = L;
  c->comps = st->components;
  c->block = B;
  c->perBlock = N / 4;
  c->blocksPerRow = st->codedWidth / B;
  c->blocks = c->blocksPerRow * (st->stripRows / B);
  c->rowSamples = st->codedWidth * st->components;
  c->stopped = false;
  const INT32 nodes = c->comps * c->blocks * c->perBlock;
  UINT8* nodeWords = static_cast<UINT8*>(work->buffers[2]) + 8 * st->components;
  c->link = reinterpret_cast<UINT32*>(nodeWords);
  c->flags = c->link + nodes;
  c->sub = reinterpret_cast<UINT8*>(c->flags + nodes);

  // Entry tables: entry 0 at the corner, 1 to 3 the level-L details, entry
  // n's children 4n to 4n + 3 one level finer at (2u, 2v) to (2u + 1, 2v + 1).
  // They depend on the image's layout alone: built with its first strip,
  // which both sides code first, and kept in work buffer 1 for the others.
  UINT32* offset = static_cast<UINT32*>(work->buffers[1]);
  UINT32* place = offset + N;
  place[0] = 0;
  for (INT32 n = strip == 0 ? 1 : N; n < N; ++n) {
    INT32 level, ox, oy, u, v;
    if (n < 4) {
      level = L, ox = n & 1, oy = n >> 1, u = 0, v = 0;
    } else {
      const INT32 p = n >> 2, t = n & 3;
      const INT32 depth = (LwfBitLength(static_cast<UINT32>(p)) - 1) / 2;  // powers of 4 up to p
      const INT32 top = p >> (2 * depth);                                  // p's ancestor among 1 to 3
      ox = top & 1, oy = top >> 1;
      const INT32 pl = L - depth;
      const INT32 px = static_cast<INT32>(place[p] & 0xFFFF), py = static_cast<INT32>(place[p] >> 16);
      level = pl - 1;
      u = 2 * (px >> pl) + (t & 1);
      v = 2 * (py >> pl) + (t >> 1);
    }
    const INT32 x = (u << level) + (ox << (level - 1));
    const INT32 y = (v << level) + (oy << (level - 1));
    place[n] = static_cast<UINT32>(x | y << 16);
  }
  for (INT32 n = 0; n < N && strip == 0; ++n) {
    const int64_t x = place[n] & 0xFFFF, y = place[n] >> 16;
    offset[n] = static_cast<UINT32>(y * c->rowSamples + x * c->comps);
  }
  c->offset = offset;
  c->place = place;

  // Regions (count, bonus, then x, y, w, h each) in the caller's native form
  // or as the stream stores them.
  const INT32 regionCount = regions ? regions[0] : 0;
  const INT32 bonus = regions ? regions[1] : 0;
  auto regionAt = [&](INT32 r) {
    const UINT8* p = regions + 2 + 12 * r;
    LwfRegion g;
    if (nativeRegions) {
      INT32 x, y;
      INT16 w, h;
      std::memcpy(&x, p, 4), std::memcpy(&y, p + 4, 4), std::memcpy(&w, p + 8, 2), std::memcpy(&h, p + 10, 2);
      g = {static_cast<UINT32>(x), static_cast<UINT32>(y), static_cast<UINT16>(w), static_cast<UINT16>(h)};
    } else {
      g = {static_cast<int64_t>(static_cast<UINT32>(p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3])),
           static_cast<int64_t>(static_cast<UINT32>(p[4] << 24 | p[5] << 16 | p[6] << 8 | p[7])),
           static_cast<int64_t>(p[8] << 8 | p[9]), static_cast<int64_t>(p[10] << 8 | p[11])};
    }
    return g;
  };

  // Weights: finest nodes take their base (HH subtree c, HL and LH c + 1,
  // or the region's); a node above takes the largest base below plus its
  // height, node 0 the largest of the block plus L. Largest and smallest
  // bases gather bottom-up through the sub bytes and the weight field.
  const INT32 firstFinest = N / 16;  // nodes from here on hold level-1 entries
  c->head = c->tail = kLwfNone;
  INT32 j = 0;
  for (INT32 comp = 0; comp < c->comps; ++comp) {
    INT32 cw = 0;
    if (comp == 0 && (st->header.colourSpace == 6 || st->header.colourSpace == 8)) cw = 1;
    if (comp == 0 && st->header.colourSpace == 7) cw = 2;
    for (INT32 b = 0; b < c->blocks; ++b) {
      const UINT32 base = c->NodeOf(comp, b, 0);
      if (b > 0 && !regionCount) {  // without regions every block weighs alike
        std::memcpy(c->flags + base, c->flags + c->NodeOf(comp, 0, 0), 4 * static_cast<size_t>(c->perBlock));
        c->Append(base);
        continue;
      }
      const int64_t bx = static_cast<int64_t>(b % c->blocksPerRow) * B;
      const int64_t by = static_cast<int64_t>(b / c->blocksPerRow) * B;
      // Largest base (low byte) and smallest base (high byte) per node, kept in sub-words.
      for (INT32 k = c->perBlock - 1; k >= 1; --k) {
        INT32 hi, lo;
        if (k >= firstFinest) {
          const INT32 orient = k < 2 * firstFinest ? 1 : k < 3 * firstFinest ? 2 : 3;  // HL, LH, HH
          INT32 baseWeight = orient == 3 ? cw : cw + 1;
          if (regionCount) {
            const UINT32 last = place[4 * k + 3];
            const int64_t x = bx + (last & 0xFFFF), y = by + (last >> 16);
            for (INT32 r = 0; r < regionCount; ++r) {
              const LwfRegion g = regionAt(r);
              if (x >= g.x && y >= g.y && x <= g.x + g.w && y <= g.y + g.h) {
                baseWeight += bonus;
                break;
              }
            }
          }
          hi = lo = baseWeight;
        } else {
          hi = 0, lo = 0x7FFFFFFF;
          for (INT32 e = 0; e < 4; ++e) {
            const UINT32 ch = c->flags[base + 4 * k + e];
            hi = hi > static_cast<INT32>(ch & 0xFFFF) ? hi : static_cast<INT32>(ch & 0xFFFF);
            lo = lo < static_cast<INT32>(ch >> 16) ? lo : static_cast<INT32>(ch >> 16);
          }
        }
        // Temporarily: largest and smallest base in the flag word's halves.
        c->flags[base + k] = static_cast<UINT32>(hi | lo << 16);
      }
      // Now the final words, top-down so that children still hold their bases.
      INT32 blockHi = 0, blockLo = 0x7FFFFFFF;
      for (INT32 e = 1; e < 4; ++e) {
        const UINT32 ch = c->flags[base + e];
        blockHi = blockHi > static_cast<INT32>(ch & 0xFFFF) ? blockHi : static_cast<INT32>(ch & 0xFFFF);
        blockLo = blockLo < static_cast<INT32>(ch >> 16) ? blockLo : static_cast<INT32>(ch >> 16);
      }
      for (INT32 k = 0; k < c->perBlock; ++k) {
        INT32 hi, lo, height;
        if (k == 0) {
          hi = blockHi, lo = blockLo, height = L;
        } else {
          hi = static_cast<INT32>(c->flags[base + k] & 0xFFFF);
          lo = static_cast<INT32>(c->flags[base + k] >> 16);
          height = c->LevelOf(k) - 1;
        }
        const INT32 w = hi + height > 255 ? 255 : hi + height;
        const INT32 s = lo > 255 ? 255 : lo;
        c->flags[base + k] = static_cast<UINT32>(w) << 16 | static_cast<UINT32>(s) << 24;
      }
      c->flags[base] |= LwfDBit(0) | LwfDBit(0) << 8;
      c->Append(base);
    }
  }
  if (kDecode) return 0;

  // Encoder: sign and magnitude, plane counts, subtree maxima, J.
  for (INT32 comp = 0; comp < c->comps; ++comp)
    for (INT32 b = 0; b < c->blocks; ++b) {
      const UINT32 base = c->NodeOf(comp, b, 0);
      for (INT32 k = c->perBlock - 1; k >= 0; --k) {
        INT32 m = 0;
        for (INT32 e = 0; e < 4; ++e) {
          INT16& v = c->Coef(base + k, e);
          const INT32 value = v;
          const INT32 mag = value < 0 ? (-value > kLwfMagnitude ? kLwfMagnitude : -value) : value;
          v = static_cast<INT16>(mag | (value < 0 ? 0x8000 : 0));
          const INT32 p = c->Planes(base + k, e);
          if (p > m) m = p;
          const INT32 child = k == 0 ? e : 4 * k + e;
          if (child >= 1 && child < c->perBlock && (k != 0 || e != 0) && c->sub[base + child] > m)
            m = c->sub[base + child];
        }
        if (m > j) j = m;
        c->sub[base + k] = static_cast<UINT8>(m > 255 ? 255 : m);
      }
    }
  return j > kLwfMaxPlanes ? kLwfErrCoderParams : j;
}

}  // namespace

INT32 LwfPasses(INT32 q, INT32 j) {
  const INT32 h = j / 2;
  if (q <= 512) return h + q * (j - h + 1) / 512 - 1;
  if (q <= 900) return j + j * (q - 512) / 388;
  return 2 * j + j * (q - 900) / 124;
}

INT32 LwfQuality(INT32 d, INT32 j) {
  const INT32 h = j / 2;
  if (d < h - 1) return 0;
  if (d <= j) return ((d - h + 1) * 512) / (j - h + 1);
  if (d <= 2 * j) return (d - j) * 388 / j + 512;
  return (d - 2 * j) * 124 / j + 900;
}

// Found significant at bit i: 2^i and the bits i - 2 and i - 3 that exist.
uint64_t LwfSignificantMagnitude(INT32 i) {
  uint64_t m = uint64_t{1} << i;
  if (i >= 2) m |= uint64_t{1} << (i - 2);
  if (i >= 3) m |= uint64_t{1} << (i - 3);
  return m;
}

// A refinement bit at v: bits v and v - 1 cleared, v set by the bit, v - 3
// set, so that the value sits 3/8 into the interval still unknown.
uint64_t LwfRefinedMagnitude(uint64_t m, INT32 v, UINT32 bit) {
  m &= ~(uint64_t{1} << v);
  if (v >= 1) m &= ~(uint64_t{1} << (v - 1));
  if (bit) m |= uint64_t{1} << v;
  if (v >= 3) m |= uint64_t{1} << (v - 3);
  return m;
}

INT32 LwfStripEncode(LwfState* st, LwfWorkBuffers* work, INT32 strip, const LwfEncodeParams* params) {
  LwfCoder<false> c;
  const INT32 j = LwfCoderSetUp(&c, st, work, strip, params->regions, true);
  if (j < 0) return j;
  st->lastQuality = c.Run(j, params->coderQuality, LwfRawPlanes(st->header.rawPlanes));
  st->lastPlanes = c.planes;
  st->lastPasses = c.passesDone;
  return st->lastQuality;
}

INT32 LwfStripDecode(LwfState* st, LwfWorkBuffers* work, INT32 strip) {
  LwfCoder<true> c;
  const UINT8* regions = st->header.regionCount ? LwfDecoderRegions(st, work) : nullptr;
  LwfCoderSetUp(&c, st, work, strip, regions, false);
  const INT32 quality = c.Run(0, st->qualityLimit, LwfRawPlanes(st->header.rawPlanes));
  st->lastPlanes = c.planes;
  st->lastPasses = c.passesDone;
  st->lastQuality = quality;
  // Sign and magnitude back into numbers: with s the sign spread over the
  // lane, (m ^ s) - s is m, or -m when the sign is set.
  INT16* slot = c.slot;
  INT32 i = 0;
  const __m128i magnitude = _mm_set1_epi16(kLwfMagnitude);
  for (; i + 8 <= st->slotSamples; i += 8) {
    const __m128i v = LwfLanesLoad(slot + i);
    const __m128i sign = _mm_srai_epi16(v, 15);
    LwfLanesStore(slot + i, _mm_sub_epi16(_mm_xor_si128(_mm_and_si128(v, magnitude), sign), sign));
  }
  for (; i < st->slotSamples; ++i) {
    const INT32 v = slot[i];
    if (v < 0) slot[i] = static_cast<INT16>(-(v & kLwfMagnitude));
  }
  return quality;
}

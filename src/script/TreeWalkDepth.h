// The bound on the depth of recursive walks over a parse tree. Left
// association and postfix chains build trees far deeper than the parser's
// stack (a+b+c+... of 100,000 terms, x++++...), so every recursive walk (the
// dump, the checks, the generator) counts its depth and, past the bound,
// reports kTreeTooComplex and does not descend, instead of overflowing the
// native stack.
#pragma once

#include "generic/Types.h"

// Levels a walk may descend. Engine stacks are 8 MB; a level of any walk
// stays far below 8 KB even with sanitizers.
constexpr INT32 kTreeWalkMaxDepth = 1000;
inline constexpr CHAR kTreeTooComplex[] = "expression too complex";

// The state of one walk.
struct TreeWalkDepth {
  INT32 depth = 0;
  BOOL refused = FALSE;  // the walk met the bound at least once
};

// One level of a walk: while it lives the walk is one level deeper. Past
// the bound it takes no level and ok() is false; FirstRefusal() is true only
// for the first refusal of the walk, so the walk reports once.
class TreeWalkLevel {
 public:
  explicit TreeWalkLevel(TreeWalkDepth& walk) : walk_(walk), entered_(walk.depth < kTreeWalkMaxDepth) {
    if (entered_) {
      ++walk_.depth;
    } else {
      first_ = !walk_.refused;
      walk_.refused = TRUE;
    }
  }
  ~TreeWalkLevel() {
    if (entered_) --walk_.depth;
  }
  TreeWalkLevel(const TreeWalkLevel&) = delete;
  TreeWalkLevel& operator=(const TreeWalkLevel&) = delete;

  bool ok() const { return entered_; }
  bool FirstRefusal() const { return first_; }

 private:
  TreeWalkDepth& walk_;
  bool entered_;
  bool first_ = false;
};

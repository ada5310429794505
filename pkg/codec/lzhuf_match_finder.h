// The encoder's match finder: one binary search tree per first byte over the ring positions,
// each keyed by the kLookAhead bytes that start there.
#pragma once

#include <array>
#include <cstdint>

#include "pkg/codec/lzhuf_constants.h"

namespace pkg::lzhuf {

class MatchFinder {
 public:
  // Empties every tree.
  void Start();

  // Adds ring position r to the tree of its first byte and records the longest match among the
  // positions visited (the nearest of equally long ones). A position with an identical key takes
  // the old one's place. `ring` holds kRingBytes + kCompareSlack bytes, mirror included.
  void Insert(const uint8_t* ring, int r);

  // Takes position p out of its tree; a position in no tree is left alone.
  void Delete(int p);

  // Result of the last Insert: distance minus one (0..4095) and length (0, or 3..kLookAhead).
  int MatchPosition() const { return m_matchPosition; }
  int MatchLength() const { return m_matchLength; }

 private:
  static constexpr int kTreeRoots = kRingSize + 1;  // the right link of kTreeRoots + b roots byte
                                                    // b's tree
  static constexpr int kLeft = 0;
  static constexpr int kRight = 1;

  // Puts r, which has p's key, in p's place; p leaves the tree.
  void ReplaceNode(int p, int r);
  // Puts q where p hangs under its parent (q may be kEmptyLink) and marks p as in no tree.
  void ReplaceChild(int p, int q);

  int m_matchPosition = 0;
  int m_matchLength = 0;
  // Left and right links side by side, so the walk picks a side by index rather than by branch.
  std::array<std::array<int16_t, 2>, kTreeRoots + 256> m_links{};
  std::array<int16_t, kRingSize + 1> m_dad{};  // the last slot absorbs writes through kEmptyLink
};

}  // namespace pkg::lzhuf

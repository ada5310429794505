// The encoder's match finder: one binary search tree per first byte over the ring positions,
// each keyed by the kLookAhead bytes that start there. Inline: the encoder calls it for every
// input byte.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "pkg/codec/lzhuf_constants.h"

namespace pkg::lzhuf {

class MatchFinder {
 public:
  // Empties every tree.
  void Start();

  // Adds ring position r to the tree of its first byte. A position with an identical key takes
  // the old one's place. `ring` holds kRingBytes + kCompareSlack bytes, mirror included. The
  // match result is left as it was: the encoder only reads the result of the last insertion
  // before it codes a symbol.
  void Insert(const uint8_t* ring, int r) { Walk<false>(ring, r); }

  // Insert, recording the longest match among the positions visited (the nearest of equally
  // long ones).
  void InsertAndMatch(const uint8_t* ring, int r) { Walk<true>(ring, r); }

  // Takes position p out of its tree; a position in no tree is left alone.
  void Delete(int p);

  // Result of the last InsertAndMatch: distance minus one (0..4095) and length (0, or
  // 3..kLookAhead).
  int MatchPosition() const { return m_matchPosition; }
  int MatchLength() const { return m_matchLength; }

 private:
  static constexpr int kTreeRoots = kRingSize + 1;  // the right link of kTreeRoots + b roots byte
                                                    // b's tree
  static constexpr int kLeft = 0;
  static constexpr int kRight = 1;

  // A key is compared from its second byte (the first picks the tree): kLookAhead - 1 bytes,
  // read as big-endian words so that comparing words orders keys as comparing their bytes in
  // turn.
  static constexpr int kKeyWords = (kLookAhead - 1 + 7) / 8;
  static constexpr int kLastWordBytes = (kLookAhead - 1) - 8 * (kKeyWords - 1);
  static constexpr uint64_t kLastWordMask = ~uint64_t{0} << (64 - 8 * kLastWordBytes);
  static_assert(8 * kKeyWords - (kLookAhead - 1) < kCompareSlack);
  // A first-word difference below this leaves the key's second and third bytes equal: a match
  // of 3 bytes or more.
  static constexpr uint64_t kMatchDiffLimit = uint64_t{1} << (64 - 8 * kThreshold);

  static uint64_t LoadKeyWord(const uint8_t* key, int j) {
    uint64_t word;
    std::memcpy(&word, key + 1 + 8 * j, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return j == kKeyWords - 1 ? word & kLastWordMask : word;
  }

  template <bool kMatch>
  void Walk(const uint8_t* ring, int r);

  // Puts r, which has p's key, in p's place; p leaves the tree.
  void ReplaceNode(int p, int r);
  // Puts q where p hangs under its parent (q may be kEmptyLink) and marks p as in no tree.
  void ReplaceChild(size_t p, size_t q);

  int m_matchPosition = 0;
  int m_matchLength = 0;
  // Left and right links side by side, so the walk picks a side by index rather than by branch.
  std::array<std::array<uint16_t, 2>, kTreeRoots + 256> m_links{};
  std::array<uint16_t, kRingSize + 1> m_dad{};  // the last slot absorbs writes through kEmptyLink
  // The first key word of each position in a tree, as LoadKeyWord gave it. A key cannot change
  // while its position is in a tree: the only keys that cover the ring byte the encoder writes
  // next are that position's own, taken out just before, and those of the 59 positions before
  // it, which wait in the look-ahead and are in no tree.
  // The slot of kEmptyLink holds the word of the key being inserted.
  std::array<uint64_t, kRingSize + 1> m_firstWords{};
};

template <bool kMatch>
inline void MatchFinder::Walk(const uint8_t* ring, int r) {
  assert(r >= 0 && r < kRingSize);
  const uint8_t* const key = ring + r;
  const uint64_t firstKeyWord = LoadKeyWord(key, 0);

  // Unsigned and pointer-wide, so that indexing needs no widening inside the loop.
  size_t p = kTreeRoots + key[0];
  size_t side = kRight;  // a tree hangs off its root slot's right link
  m_links[r] = {kEmptyLink, kEmptyLink};
  m_firstWords[r] = firstKeyWord;
  m_firstWords[kEmptyLink] = firstKeyWord;
  // The best match so far as one number, length above nearness, so that the longest match wins
  // and, among equally long ones, the nearest: (length << 12) | ((p - r) mod 4096), the second
  // part being 4095 - position.
  int best = 0;
  for (;;) {
    const size_t next = static_cast<uint16_t>(m_links[p][side]);
    // Most nodes differ from the key within the first word. The empty link's slot holds the key's
    // own word, so the end of the walk needs no test of its own in the common case.
    const uint64_t nodeWord = m_firstWords[next];
    if (firstKeyWord != nodeWord) [[likely]] {
      p = next;
      side = firstKeyWord > nodeWord ? kRight : kLeft;
      if constexpr (kMatch) {
        const uint64_t diff = firstKeyWord ^ nodeWord;
        const int equal = 1 + std::countl_zero(diff) / 8;
        const int score = (equal << 12) | ((static_cast<int>(p) - r) & kRingMask);
        // A conditional move: whether a node matches 3 bytes or more is hard to predict.
        best = diff < kMatchDiffLimit ? std::max(best, score) : best;
      }
      continue;
    }
    if (next == kEmptyLink) {
      m_links[p][side] = static_cast<uint16_t>(r);
      m_dad[r] = static_cast<uint16_t>(p);
      break;
    }
    p = next;
    const uint8_t* const node = ring + p;
    uint64_t keyWord = 0;
    uint64_t otherWord = 0;
    int j = 1;
    for (; j < kKeyWords; ++j) {
      keyWord = LoadKeyWord(key, j);
      otherWord = LoadKeyWord(node, j);
      if (keyWord != otherWord) break;
    }
    if (j == kKeyWords) {
      // Same key: r replaces p in the tree, so the tree keeps the nearer position.
      if constexpr (kMatch) best = (kLookAhead << 12) | ((static_cast<int>(p) - r) & kRingMask);
      ReplaceNode(static_cast<int>(p), r);
      break;
    }
    side = keyWord > otherWord ? kRight : kLeft;
    if constexpr (kMatch) {
      const int equal = 1 + 8 * j + std::countl_zero(keyWord ^ otherWord) / 8;
      best = std::max(best, (equal << 12) | ((static_cast<int>(p) - r) & kRingMask));
    }
  }
  if constexpr (kMatch) {
    m_matchLength = best >> 12;
    m_matchPosition = kRingMask - (best & kRingMask);  // ((r - p) mod 4096) - 1
  }
}

inline void MatchFinder::ReplaceNode(int p, int r) {
  m_links[r] = m_links[p];
  m_dad[m_links[p][kLeft]] = static_cast<uint16_t>(r);
  m_dad[m_links[p][kRight]] = static_cast<uint16_t>(r);
  ReplaceChild(p, r);
}

inline void MatchFinder::Delete(int position) {
  const size_t p = static_cast<size_t>(position);
  if (m_dad[p] == kEmptyLink) return;
  size_t q;
  if (m_links[p][kRight] == kEmptyLink) {
    q = m_links[p][kLeft];
  } else if (m_links[p][kLeft] == kEmptyLink) {
    q = m_links[p][kRight];
  } else {
    q = m_links[p][kLeft];
    if (m_links[q][kRight] != kEmptyLink) {
      // Bring up the rightmost node of the left subtree, p's in-order predecessor.
      do q = m_links[q][kRight];
      while (m_links[q][kRight] != kEmptyLink);
      m_links[m_dad[q]][kRight] = m_links[q][kLeft];
      m_dad[m_links[q][kLeft]] = m_dad[q];
      m_links[q][kLeft] = m_links[p][kLeft];
      m_dad[m_links[p][kLeft]] = static_cast<uint16_t>(q);
    }
    m_links[q][kRight] = m_links[p][kRight];
    m_dad[m_links[p][kRight]] = static_cast<uint16_t>(q);
  }
  ReplaceChild(p, q);
}

inline void MatchFinder::ReplaceChild(size_t p, size_t q) {
  const size_t parent = m_dad[p];
  m_dad[q] = static_cast<uint16_t>(parent);
  // A tree's root is its root slot's right child, so the left side is only taken inside trees.
  const size_t side = m_links[parent][kRight] == p ? kRight : kLeft;
  m_links[parent][side] = static_cast<uint16_t>(q);
  m_dad[p] = kEmptyLink;
}

}  // namespace pkg::lzhuf

// Binary-tree match finder over the ring: insertion with longest/nearest match, and deletion.
#include "pkg/codec/lzhuf_match_finder.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace pkg::lzhuf {

namespace {

struct KeyComparison {
  int equalBytes;  // leading bytes that are equal, up to the limit
  int sign;        // key byte minus node byte at the first difference; 0 when all are equal
};

// Compares a[from..limit) with b[from..limit) in whole 8-byte words, so both sides must be
// readable up to limit + 7.
inline KeyComparison CompareKeys(const uint8_t* a, const uint8_t* b, int from, int limit) {
  for (int i = from; i < limit; i += 8) {
    uint64_t wordA;
    uint64_t wordB;
    std::memcpy(&wordA, a + i, sizeof wordA);
    std::memcpy(&wordB, b + i, sizeof wordB);
    if (const uint64_t diff = wordA ^ wordB; diff != 0) {
      const int equal = std::endian::native == std::endian::little ? std::countr_zero(diff) / 8
                                                                    : std::countl_zero(diff) / 8;
      if (i + equal >= limit) break;
      return {i + equal, a[i + equal] - b[i + equal]};
    }
  }
  return {limit, 0};
}

}  // namespace

void MatchFinder::Start() {
  for (int b = 0; b < 256; ++b) m_links[kTreeRoots + b][kRight] = kEmptyLink;
  std::fill(m_dad.begin(), m_dad.begin() + kRingSize, kEmptyLink);
  m_matchPosition = 0;
  m_matchLength = 0;
}

void MatchFinder::Insert(const uint8_t* ring, int r) {
  assert(r >= 0 && r < kRingSize);
  const uint8_t* const key = ring + r;
  int p = kTreeRoots + key[0];
  int side = kRight;  // a tree hangs off its root slot's right link
  m_links[r] = {kEmptyLink, kEmptyLink};
  m_matchLength = 0;
  for (;;) {
    const int next = m_links[p][side];
    if (next == kEmptyLink) {
      m_links[p][side] = static_cast<int16_t>(r);
      m_dad[r] = static_cast<int16_t>(p);
      return;
    }
    p = next;
    const KeyComparison cmp = CompareKeys(key, ring + p, 1, kLookAhead);
    side = cmp.sign >= 0 ? kRight : kLeft;
    const int i = cmp.equalBytes;
    if (i > kThreshold) {
      const int position = ((r - p) & kRingMask) - 1;
      if (i > m_matchLength) {
        m_matchPosition = position;
        m_matchLength = i;
        if (i >= kLookAhead) break;
      }
      if (i == m_matchLength && position < m_matchPosition) m_matchPosition = position;
    }
  }
  // Same key: r replaces p in the tree, so the tree keeps the nearer position.
  m_dad[r] = m_dad[p];
  m_links[r] = m_links[p];
  m_dad[m_links[p][kLeft]] = static_cast<int16_t>(r);
  m_dad[m_links[p][kRight]] = static_cast<int16_t>(r);
  ReplaceChild(p, r);
}

void MatchFinder::Delete(int p) {
  if (m_dad[p] == kEmptyLink) return;
  int q;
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
      m_dad[m_links[p][kLeft]] = static_cast<int16_t>(q);
    }
    m_links[q][kRight] = m_links[p][kRight];
    m_dad[m_links[p][kRight]] = static_cast<int16_t>(q);
  }
  ReplaceChild(p, q);
}

void MatchFinder::ReplaceChild(int p, int q) {
  const int parent = m_dad[p];
  m_dad[q] = static_cast<int16_t>(parent);
  // A tree's root is its root slot's right child, so the left side is only taken inside trees.
  const int side = m_links[parent][kRight] == p ? kRight : kLeft;
  m_links[parent][side] = static_cast<int16_t>(q);
  m_dad[p] = kEmptyLink;
}

}  // namespace pkg::lzhuf

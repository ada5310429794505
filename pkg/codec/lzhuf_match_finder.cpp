// Binary-tree match finder over the ring: insertion with longest/nearest match, and deletion.
#include "pkg/codec/lzhuf_match_finder.h"

#include <algorithm>
#include <cassert>

namespace pkg::lzhuf {

void MatchFinder::Start() {
  std::fill(m_right.begin() + kTreeRoots, m_right.end(), kEmptyLink);
  std::fill(m_dad.begin(), m_dad.begin() + kRingSize, kEmptyLink);
  m_matchPosition = 0;
  m_matchLength = 0;
}

void MatchFinder::Insert(const uint8_t* ring, int r) {
  assert(r >= 0 && r < kRingSize);
  const uint8_t* key = ring + r;
  int cmp = 1;
  int p = kTreeRoots + key[0];
  m_left[r] = m_right[r] = kEmptyLink;
  m_matchLength = 0;
  for (;;) {
    if (cmp >= 0) {
      if (m_right[p] == kEmptyLink) {
        m_right[p] = static_cast<int16_t>(r);
        m_dad[r] = static_cast<int16_t>(p);
        return;
      }
      p = m_right[p];
    } else {
      if (m_left[p] == kEmptyLink) {
        m_left[p] = static_cast<int16_t>(r);
        m_dad[r] = static_cast<int16_t>(p);
        return;
      }
      p = m_left[p];
    }
    int i = 1;
    for (; i < kLookAhead; ++i) {
      cmp = key[i] - ring[p + i];
      if (cmp != 0) break;
    }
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
  m_left[r] = m_left[p];
  m_right[r] = m_right[p];
  m_dad[m_left[p]] = static_cast<int16_t>(r);
  m_dad[m_right[p]] = static_cast<int16_t>(r);
  if (m_right[m_dad[p]] == p)
    m_right[m_dad[p]] = static_cast<int16_t>(r);
  else
    m_left[m_dad[p]] = static_cast<int16_t>(r);
  m_dad[p] = kEmptyLink;
}

void MatchFinder::Delete(int p) {
  if (m_dad[p] == kEmptyLink) return;
  int q;
  if (m_right[p] == kEmptyLink) {
    q = m_left[p];
  } else if (m_left[p] == kEmptyLink) {
    q = m_right[p];
  } else {
    q = m_left[p];
    if (m_right[q] != kEmptyLink) {
      // Bring up the rightmost node of the left subtree, p's in-order predecessor.
      do q = m_right[q];
      while (m_right[q] != kEmptyLink);
      m_right[m_dad[q]] = m_left[q];
      m_dad[m_left[q]] = m_dad[q];
      m_left[q] = m_left[p];
      m_dad[m_left[p]] = static_cast<int16_t>(q);
    }
    m_right[q] = m_right[p];
    m_dad[m_right[p]] = static_cast<int16_t>(q);
  }
  m_dad[q] = m_dad[p];
  if (m_right[m_dad[p]] == p)
    m_right[m_dad[p]] = static_cast<int16_t>(q);
  else
    m_left[m_dad[p]] = static_cast<int16_t>(q);
  m_dad[p] = kEmptyLink;
}

}  // namespace pkg::lzhuf
